#pragma once

// Fast Gaussian blur of float strip buffers.
//
// Each axis is blurred by `passes` box passes. One pass mixes two centred
// boxes of odd widths w-1 and w+1 by fractional weights and runs as a running
// sum, so its cost per sample does not depend on sigma. The blur drivers load
// 64-column strips into float buffers (64 floats per row, one 64 x 64 block
// per tile row), run the passes strip by strip and store the result; the last
// pass of an axis writes transposed, so the next axis again works down columns.
//
// Both pass variants perform the same single-precision operations in the same
// order and give bit-identical results on the rows and columns both produce.

#include <cstdint>

namespace Pelor::DataStorage {

class FastGaussBlur {
public:
    // Box parameters of one axis.
    struct Axis {
        int32_t radius = 1;           // w / 2: radius of the outer box (inner box: radius - 1)
        int32_t passes = 1;           // number of box passes of this axis
        float innerWeight = 1.0f;     // weight of every sample of the inner box (width w - 1)
        float outerWeight = 0.0f;     // weight of every sample of the outer box (width w + 1)
        float weightSum = 1.0f;       // outerWeight + innerWeight
        int32_t passReachStrips = 1;  // strips one pass reaches on each side of a strip
        int32_t totalReachStrips = 1; // strips all passes together reach on each side
        bool identity = true;         // |sigma| <= 1e-6: the axis needs no filtering
    };

    // Largest sigma the blur accepts. Larger values (and infinities) are
    // clamped to it: beyond it the outer box width squared leaves the 32-bit
    // range for a single pass. A NaN sigma counts as 0.
    static constexpr float kMaxSigma = 13000.0f;

    // passes below 1 count as 1.
    FastGaussBlur(int passes, float sigmaX, float sigmaY);

    // The parameters of one axis for a sigma and a pass count, with the same
    // clamping as the constructor.
    static Axis axisFor(int passes, float sigma);

    // One box pass over strip `strip` (rows 64*strip .. min(64*strip+64, count)-1)
    // of src, `width` columns, rows srcStride floats apart. Writes the filtered
    // rows to dst straight (dst[i*dstStride + j]) or transposed
    // (dst[j*dstStride + i]); acc carries the running sums from strip to strip.
    //
    // boxPassSSE needs 16-byte aligned src, dst and acc and strides that are
    // multiples of four; it produces `width` rounded up to four columns and, when
    // transposed, whole groups of four rows (up to three rows at and beyond
    // `count` in the last strip). boxPassFloat produces exactly the strip's rows
    // and `width` columns.
    static void boxPassSSE(const float* src, float* dst, float* acc, const Axis& axis, int strip, int count,
                           int width, int srcStride, int dstStride, bool transposed);
    static void boxPassFloat(const float* src, float* dst, float* acc, const Axis& axis, int strip, int count,
                             int width, int srcStride, int dstStride, bool transposed);
    // boxPassSSE with eight columns per instruction (AVX2), same requirements
    // and the same results bit for bit. Only to be called when
    // Simd::hasAVX2() reports AVX2.
    static void boxPassAVX2(const float* src, float* dst, float* acc, const Axis& axis, int strip, int count,
                            int width, int srcStride, int dstStride, bool transposed);

    using BoxPass = void (*)(const float*, float*, float*, const Axis&, int, int, int, int, int, bool);
    // The pass the drivers run: boxPassAVX2 when Simd::hasAVX2(), else
    // boxPassSSE when hasSSE(), else boxPassFloat. Asked once per stage.
    static BoxPass selectBoxPass();

    // Fills acc before the first strip a pass processes (first row firstRow):
    // the filter value centred on row firstRow - 1 with every row above
    // firstRow replaced by row firstRow. Source rows are srcStride floats apart
    // (64 in the strip layout).
    static void startAccumulators(const float* src, float* acc, const Axis& axis, int firstRow, int count, int width,
                                  int srcStride = 64);

    Axis x; // horizontal, from sigmaX
    Axis y; // vertical, from sigmaY
};

// True when the processor has SSE (CPUID leaf 1, EDX bit 25), false while the
// scalar paths are forced (Simd::setScalarOnly).
bool hasSSE();

// Copies strip `strip` of src (rows as in the box pass, `width` columns)
// transposed into dst: element (i, j) goes to j * dstStride + i. Used for an
// axis whose sigma needs no filtering, so the next stage finds the layout the
// transposed last pass would have left.
void transposeStrip(const float* src, float* dst, int strip, int count, int width, int srcStride, int dstStride);

} // namespace Pelor::DataStorage
