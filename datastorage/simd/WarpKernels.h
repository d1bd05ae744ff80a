#pragma once

// Vector kernels of the perspective warp's opaque inner path for three and
// four colour channels. A source pixel is held as four float lanes (lane 3
// is 0 for three channels), so one vector carries every channel of a tap.
// Each lane repeats the scalar loop's operations in its order: the mapping in
// doubles (division by w per pixel, or the caller's linear steps), the
// reduced coordinates, the floor bounded to -4 .. size + 4, the cubic
// weights (a = -0.75) in doubles rounded to float, each row of four taps
// summed left to right with its column weights and the rows added to a sum
// from 0 by their row weights. The results equal the scalar loop's bit for
// bit.
//
// Call only when Simd::level() is above 0.

#include <cstdint>

namespace Pelor::DataStorage::Simd {

// `count` pixels of `channels` (3 or 4) 8-bit planes as pixels of four float
// lanes (16-byte aligned); lane 3 is 0 for three channels.
void warpGatherPixels(const uint8_t* const* planes, int channels, int count, float* out);

// One destination row of the warp's inner path.
struct WarpRow {
    // The transform m11, m12, m13, m21, m22, m23, m31, m32, m33.
    const double* matrix = nullptr;
    // true: every pixel centre (x + 0.5, y + 0.5) is mapped with the division
    // by w; false: the first centre maps to (startX, startY) and each column
    // adds (stepX, stepY).
    bool projective = false;
    int x = 0, y = 0;
    double startX = 0, startY = 0, stepX = 0, stepY = 0;
    // The block's source origin and box factors: u = (px - 0.5 - left) / fx.
    double left = 0, top = 0, fx = 1, fy = 1;
    // The reduced block: width x height pixels of four floats, rows packed.
    const float* quads = nullptr;
    int width = 0, height = 0;
};

// Samples `count` (1 .. 64) pixels of a row. sums holds four planes of 64
// floats (16-byte aligned): sums[64 c + k] is channel lane c of pixel k;
// planes are written up to count rounded up to 4 (the extra entries 0).
// skipped[k] is set to 1 for a pixel whose reduced coordinates are not
// finite (it gets no sample), else 0. Returns the number of skipped pixels.
int warpCubicRow(const WarpRow& row, int count, float* sums, uint8_t* skipped);

} // namespace Pelor::DataStorage::Simd
