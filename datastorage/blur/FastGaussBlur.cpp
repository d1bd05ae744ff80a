/*
 * Blurs float buffers by repeated running-sum box passes, one 64-row strip at a time. The
 * constructor turns each sigma into an Axis; for a pass, startAccumulators seeds one sum per
 * column in acc, and the function chosen by selectBoxPass moves these sums down the rows, writing
 * each new sum out as the filtered sample. acc carries the state between strips, so the strips of
 * a pass must run in ascending order with the same acc and an unchanged src. The scalar, SSE and
 * AVX2 variants follow the same arithmetic order.
 */
#include "datastorage/blur/FastGaussBlur.h"

#include "datastorage/simd/Avx2Lines.h"
#include "datastorage/simd/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <cpuid.h>
#include <cstddef>
#include <xmmintrin.h>

namespace Pelor::DataStorage {

namespace {

// Leaf 1 is read only after CPUID itself is known to exist: a highest leaf of 0 means there is
// nothing to ask. Either failed query counts as no SSE, which leaves the scalar pass.
bool probeSSE()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) == 0)
        return false;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return false;
    return (d & (1u << 25)) != 0;
}

// Row k of the source with the edge rows repeated beyond both ends.
inline const float* clampedRow(const float* src, int k, int count, int stride)
{
    // count must be at least 1, or the clamp range is empty. With count 10, k = -3 gives row 0 and
    // k = 12 gives row 9. The row is widened before the multiplication so that row times stride
    // cannot overflow int.
    return src + ptrdiff_t(std::clamp(k, 0, count - 1)) * stride;
}

} // namespace

FastGaussBlur::FastGaussBlur(int passes, float sigmaX, float sigmaY)
    : x(axisFor(passes, sigmaX))
    , y(axisFor(passes, sigmaY))
{
}

// A box of width m has variance (m*m - 1) / 12, so n passes need a mean squared width of 12 *
// sigma^2 / n + 1, which is `ideal`. Sigma 2 with 3 passes gives ideal 17, w 4, squares 9 and 25,
// smallShare 0.5, innerWeight 0.5 / 3, outerWeight 0.5 / 5 and radius 2. Only the square of sigma
// enters, so its sign has no effect on the weights.
FastGaussBlur::Axis FastGaussBlur::axisFor(int passes, float sigma)
{
    const int n = std::max(passes, 1);
    // Must come before the clamp, which lets NaN through; the conversion of the root to int would
    // then be undefined.
    if (std::isnan(sigma))
        sigma = 0.0f;
    sigma = std::clamp(sigma, -kMaxSigma, kMaxSigma);

    // Two boxes of widths w-1 and w+1 mixed so that n passes have variance sigma^2.
    const float ideal = ((sigma * 12.0f) * sigma) / float(n) + 1.0f;
    // w ends up even and at least 2, so both boxes have odd widths and a centre row. The root lies
    // between w-1 and w+1: 4.1 stays 4 (boxes 3 and 5), while 5.3 truncates to 5 and becomes 6
    // (boxes 5 and 7). This keeps both shares within 0..1.
    int w = int(std::sqrt(ideal));
    if (w & 1)
        ++w;
    const float small = float((w - 1) * (w - 1));
    const float large = float((w + 1) * (w + 1));
    const float smallShare = (large - ideal) / (large - small);
    const float largeShare = 1.0f - smallShare;

    Axis a;
    // Each share is spread over the samples of its box, so the weights of a pass add up to 1 and a
    // constant area keeps its level: 3 * 0.1667 + 5 * 0.1 = 1 for sigma 2 and 3 passes.
    a.innerWeight = smallShare / float(w - 1);
    a.outerWeight = largeShare / float(w + 1);
    a.weightSum = a.outerWeight + a.innerWeight;
    a.radius = w / 2;
    a.passes = n;
    // The farthest row a pass reads is the one leaving the outer box, radius + 1 rows above the
    // current one. Width 126 has radius 63 and reaches 64 rows, one strip; width 128 has radius 64
    // and reaches 65 rows, two strips.
    a.passReachStrips = w / 128 + 1;
    // The pass count has no upper limit, so the product is formed in 64 bits and the result capped
    // to fit the field.
    a.totalReachStrips = int32_t(std::min<int64_t>(int64_t(n) * a.radius / 64 + 1, INT32_MAX));
    a.identity = std::fabs(sigma) <= 1e-6f;
    return a;
}

// Starting one row early lets the pass treat its first row like the others. Around row firstRow -
// 1, r + 1 rows of the outer box and r rows of the inner box fall on the repeated edge row, which
// gives the factor `start`. With radius 2 and weights 0.1 and 0.1667 the factors are 0.6333,
// 0.2667 and 0.1, together 1.
void FastGaussBlur::startAccumulators(const float* src, float* acc, const Axis& axis, int firstRow, int count,
                                      int width, int srcStride)
{
    // Per column: S = (r * weightSum + outerWeight) * x[L]; then
    // S = x[min(l, e)] * weightSum + S for l = L .. L+r-2; finally
    // acc = outerWeight * x[min(L+r-1, e)] + S. Rows outer, columns inner, so
    // that each row is read once; every column sees the same operations in the
    // same order.
    const int r = axis.radius;
    const int e = count - 1;
    const float* edge = src + ptrdiff_t(firstRow) * srcStride;
    const float start = float(r) * axis.weightSum + axis.outerWeight;
    for (int j = 0; j < width; ++j)
        acc[j] = start * edge[j];
    // These r - 1 rows lie in both boxes; radius 1 has none. In a buffer shorter than the radius,
    // min repeats the last row.
    for (int l = firstRow; l <= firstRow + r - 2; ++l) {
        const float* row = src + ptrdiff_t(std::min(l, e)) * srcStride;
        for (int j = 0; j < width; ++j)
            acc[j] = row[j] * axis.weightSum + acc[j];
    }
    // The one row below that only the outer box reaches, hence outerWeight alone.
    const float* far = src + ptrdiff_t(std::min(firstRow + r - 1, e)) * srcStride;
    for (int j = 0; j < width; ++j)
        acc[j] = axis.outerWeight * far[j] + acc[j];
}

// Each row is the previous sum plus what enters and minus what leaves, so the rows depend on one
// another and only the columns are independent. src and dst must not be the same rows: row i-r-1
// is read again long after its own result was written.
void FastGaussBlur::boxPassFloat(const float* src, float* dst, float* acc, const Axis& axis, int strip, int count,
                                 int width, int srcStride, int dstStride, bool transposed)
{
    const int r = axis.radius;
    const int first = 64 * strip;
    // The last strip may be short: with count 70, strip 1 covers rows 64 to 69.
    const int end = std::min(first + 64, count);
    const float outer = axis.outerWeight;
    const float inner = axis.innerWeight;
    for (int i = first; i < end; ++i) {
        // acc moves from the value centred on row i-1 to the one centred on row i:
        // the outer box gains row i+r and loses row i-r-1, the inner box gains
        // row i+r-1 and loses row i-r.
        const float* enterOuter = clampedRow(src, i + r, count, srcStride);
        // For row 10 and radius 2, row 12 enters and row 7 leaves the outer box, while row 11
        // enters and row 8 leaves the inner one.
        const float* leaveOuter = clampedRow(src, i - r - 1, count, srcStride);
        const float* enterInner = clampedRow(src, i + r - 1, count, srcStride);
        const float* leaveInner = clampedRow(src, i - r, count, srcStride);
        for (int j = 0; j < width; ++j) {
            // The outer difference is added before the inner one. Float rounding depends on this
            // order, so the vector steps must keep it to match bit for bit.
            const float t = (enterOuter[j] - leaveOuter[j]) * outer + acc[j];
            const float s = (enterInner[j] - leaveInner[j]) * inner + t;
            acc[j] = s;
            if (transposed)
                dst[ptrdiff_t(j) * dstStride + i] = s;
            else
                dst[ptrdiff_t(i) * dstStride + j] = s;
        }
    }
}

namespace {

// One row of the running sum for four columns: the operations of
// boxPassFloat, four columns per instruction.
[[gnu::always_inline]] inline __m128 sumStep(__m128 enterOuter, __m128 leaveOuter, __m128 enterInner, __m128 leaveInner,
                                   __m128 sum, __m128 outer, __m128 inner)
{
    // Multiplication and addition stay separate: a fused operation would round once instead of
    // twice and could change the last bits.
    const __m128 t = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(enterOuter, leaveOuter), outer), sum);
    return _mm_add_ps(_mm_mul_ps(_mm_sub_ps(enterInner, leaveInner), inner), t);
}

// Source rows of one box step for four columns, rows clamped to the buffer.
struct Window {
    const float* src;
    int count;
    int stride;
    int r;
    __m128 outer;
    __m128 inner;

    // Handles one row at any position, including near the ends. The loads are aligned, so column
    // must be a multiple of four.
    [[gnu::always_inline]] inline __m128 clampedStep(int i, int column, __m128 sum) const
    {
        return sumStep(_mm_load_ps(clampedRow(src, i + r, count, stride) + column),
                       _mm_load_ps(clampedRow(src, i - r - 1, count, stride) + column),
                       _mm_load_ps(clampedRow(src, i + r - 1, count, stride) + column),
                       _mm_load_ps(clampedRow(src, i - r, count, stride) + column), sum, outer, inner);
    }

    // Whether rows i..i+3 read no row outside the buffer.
    bool interior(int i) const { return i >= r + 1 && i + 3 + r <= count - 1; }

    // Rows i..i+3 away from both ends: the rows entering lie at i+r-1 .. i+r+3
    // and those leaving at i-r-1 .. i-r+3, so ten loads serve four rows.
    [[gnu::always_inline]] inline void interiorQuad(int i, int column, __m128& sum, __m128& o0, __m128& o1, __m128& o2,
                                          __m128& o3) const
    {
        // p is the first of five consecutive rows that enter, q the first of five that leave.
        // Valid only where interior(i) holds, as nothing is clamped here.
        const float* p = src + ptrdiff_t(i + r - 1) * stride + column;
        const float* q = src + ptrdiff_t(i - r - 1) * stride + column;
        const ptrdiff_t s = stride;
        // Each result is the starting sum of the next row, so the four steps form a chain and
        // equal four single-row steps. Neighbouring steps share rows: the row entering the outer
        // box now enters the inner box one step later.
        o0 = sumStep(_mm_load_ps(p + s), _mm_load_ps(q), _mm_load_ps(p), _mm_load_ps(q + s), sum, outer, inner);
        o1 = sumStep(_mm_load_ps(p + 2 * s), _mm_load_ps(q + s), _mm_load_ps(p + s), _mm_load_ps(q + 2 * s), o0, outer,
                     inner);
        o2 = sumStep(_mm_load_ps(p + 3 * s), _mm_load_ps(q + 2 * s), _mm_load_ps(p + 2 * s), _mm_load_ps(q + 3 * s), o1,
                     outer, inner);
        o3 = sumStep(_mm_load_ps(p + 4 * s), _mm_load_ps(q + 3 * s), _mm_load_ps(p + 3 * s), _mm_load_ps(q + 4 * s), o2,
                     outer, inner);
        sum = o3;
    }
};

} // namespace

// Rows near the ends go through clampedStep, the rest through interiorQuad; both advance the same
// sums in acc, so the two can alternate freely within a strip.
void FastGaussBlur::boxPassSSE(const float* src, float* dst, float* acc, const Axis& axis, int strip, int count,
                               int width, int srcStride, int dstStride, bool transposed)
{
    const int first = 64 * strip;
    const int end = std::min(first + 64, count);
    // Width 10 gives three groups and touches 12 columns, so acc and the rows of both buffers need
    // room for the rounded-up width.
    const int groups = (width + 3) / 4;
    const Window w{src, count, srcStride, axis.radius, _mm_set1_ps(axis.outerWeight), _mm_set1_ps(axis.innerWeight)};
    const ptrdiff_t ds = dstStride;

    if (!transposed) {
        int i = first;
        while (i < end) {
            float* out = dst + ptrdiff_t(i) * ds;
            // The first test keeps straight output from writing at or beyond `end`. With count 64
            // and radius 2, rows 0 to 2 go singly, quads cover rows 3 to 58, and rows 59 to 63 go
            // singly again.
            if (i + 4 <= end && w.interior(i)) {
                for (int c = 0; c < 4 * groups; c += 4) {
                    __m128 sum = _mm_load_ps(acc + c);
                    __m128 r0, r1, r2, r3;
                    w.interiorQuad(i, c, sum, r0, r1, r2, r3);
                    _mm_store_ps(acc + c, sum);
                    _mm_store_ps(out + c, r0);
                    _mm_store_ps(out + ds + c, r1);
                    _mm_store_ps(out + 2 * ds + c, r2);
                    _mm_store_ps(out + 3 * ds + c, r3);
                }
                i += 4;
            } else {
                for (int c = 0; c < 4 * groups; c += 4) {
                    const __m128 sum = w.clampedStep(i, c, _mm_load_ps(acc + c));
                    _mm_store_ps(acc + c, sum);
                    _mm_store_ps(out + c, sum);
                }
                ++i;
            }
        }
        return;
    }

    // Transposed: four rows per step (the last group may run past count, from
    // clamped rows), each four-by-four block transposed in registers so that
    // column j+k of rows i..i+3 lands at dst[(j+k)*dstStride + i].
    for (int i = first; i < end; i += 4) {
        // With count 70, the second strip has groups at rows 64 and 68, the latter writing up to
        // row 71, so dst needs that room. A full strip divides evenly by four, which leaves acc
        // exactly at its last row for the next strip.
        const bool interior = w.interior(i);
        for (int c = 0; c < 4 * groups; c += 4) {
            __m128 sum = _mm_load_ps(acc + c);
            __m128 r0, r1, r2, r3;
            if (interior) {
                w.interiorQuad(i, c, sum, r0, r1, r2, r3);
            } else {
                r0 = w.clampedStep(i, c, sum);
                r1 = w.clampedStep(i + 1, c, r0);
                r2 = w.clampedStep(i + 2, c, r1);
                r3 = sum = w.clampedStep(i + 3, c, r2);
            }
            // The sum of row i+3 is where the next group of four rows continues in these columns.
            _mm_store_ps(acc + c, sum);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            float* out = dst + ptrdiff_t(c) * ds + i;
            _mm_store_ps(out, r0);
            _mm_store_ps(out + ds, r1);
            _mm_store_ps(out + 2 * ds, r2);
            _mm_store_ps(out + 3 * ds, r3);
        }
    }
}

namespace {

// sumStep on eight columns.
PELOR_AVX2 inline __m256 sumStep8(__m256 enterOuter, __m256 leaveOuter, __m256 enterInner, __m256 leaveInner,
                                  __m256 sum, __m256 outer, __m256 inner)
{
    // The same order and the same separate rounding steps as sumStep, on which the match between
    // the variants rests.
    const __m256 t = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(enterOuter, leaveOuter), outer), sum);
    return _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(enterInner, leaveInner), inner), t);
}

// Window's steps on eight columns.
struct Window8 {
    // Loads are unaligned because the callers promise only 16-byte alignment, while an aligned
    // eight-float load needs 32.
    const float* src;
    int count;
    int stride;
    int r;
    __m256 outer;
    __m256 inner;

    PELOR_AVX2 inline __m256 clampedStep(int i, int column, __m256 sum) const
    {
        return sumStep8(_mm256_loadu_ps(clampedRow(src, i + r, count, stride) + column),
                        _mm256_loadu_ps(clampedRow(src, i - r - 1, count, stride) + column),
                        _mm256_loadu_ps(clampedRow(src, i + r - 1, count, stride) + column),
                        _mm256_loadu_ps(clampedRow(src, i - r, count, stride) + column), sum, outer, inner);
    }

    // Reads the same ten rows as Window::interiorQuad, under the same precondition on i.
    PELOR_AVX2 inline void interiorQuad(int i, int column, __m256& sum, __m256& o0, __m256& o1, __m256& o2,
                                        __m256& o3) const
    {
        const float* p = src + ptrdiff_t(i + r - 1) * stride + column;
        const float* q = src + ptrdiff_t(i - r - 1) * stride + column;
        const ptrdiff_t s = stride;
        o0 = sumStep8(_mm256_loadu_ps(p + s), _mm256_loadu_ps(q), _mm256_loadu_ps(p), _mm256_loadu_ps(q + s), sum,
                      outer, inner);
        o1 = sumStep8(_mm256_loadu_ps(p + 2 * s), _mm256_loadu_ps(q + s), _mm256_loadu_ps(p + s),
                      _mm256_loadu_ps(q + 2 * s), o0, outer, inner);
        o2 = sumStep8(_mm256_loadu_ps(p + 3 * s), _mm256_loadu_ps(q + 2 * s), _mm256_loadu_ps(p + 2 * s),
                      _mm256_loadu_ps(q + 3 * s), o1, outer, inner);
        o3 = sumStep8(_mm256_loadu_ps(p + 4 * s), _mm256_loadu_ps(q + 3 * s), _mm256_loadu_ps(p + 3 * s),
                      _mm256_loadu_ps(q + 4 * s), o2, outer, inner);
        sum = o3;
    }
};

} // namespace

// boxPassSSE with eight columns per instruction; a last group of four
// columns takes the four-column steps.
PELOR_AVX2 void FastGaussBlur::boxPassAVX2(const float* src, float* dst, float* acc, const Axis& axis, int strip,
                                           int count, int width, int srcStride, int dstStride, bool transposed)
{
    const int first = 64 * strip;
    const int end = std::min(first + 64, count);
    const int columns = (width + 3) / 4 * 4;
    // Width 10 gives columns 12 and wide 8: one eight-column step, then one four-column step at
    // column 8. At most one such rest group remains, since columns is a multiple of four.
    const int wide = columns / 8 * 8; // columns of the eight-column steps
    const Window w{src, count, srcStride, axis.radius, _mm_set1_ps(axis.outerWeight), _mm_set1_ps(axis.innerWeight)};
    const Window8 w8{src,          count, srcStride, axis.radius, _mm256_set1_ps(axis.outerWeight),
                     _mm256_set1_ps(axis.innerWeight)};
    const ptrdiff_t ds = dstStride;

    if (!transposed) {
        int i = first;
        while (i < end) {
            float* out = dst + ptrdiff_t(i) * ds;
            // interior depends on rows alone, so the answer of the four-column window holds for
            // the eight-column one too.
            if (i + 4 <= end && w.interior(i)) {
                for (int c = 0; c < wide; c += 8) {
                    __m256 sum = _mm256_loadu_ps(acc + c);
                    __m256 r0, r1, r2, r3;
                    w8.interiorQuad(i, c, sum, r0, r1, r2, r3);
                    _mm256_storeu_ps(acc + c, sum);
                    _mm256_storeu_ps(out + c, r0);
                    _mm256_storeu_ps(out + ds + c, r1);
                    _mm256_storeu_ps(out + 2 * ds + c, r2);
                    _mm256_storeu_ps(out + 3 * ds + c, r3);
                }
                if (wide < columns) {
                    // The rest group must advance over the same rows before i moves on, or its
                    // sums in acc would lag behind the other columns.
                    __m128 sum = _mm_load_ps(acc + wide);
                    __m128 r0, r1, r2, r3;
                    w.interiorQuad(i, wide, sum, r0, r1, r2, r3);
                    _mm_store_ps(acc + wide, sum);
                    _mm_store_ps(out + wide, r0);
                    _mm_store_ps(out + ds + wide, r1);
                    _mm_store_ps(out + 2 * ds + wide, r2);
                    _mm_store_ps(out + 3 * ds + wide, r3);
                }
                i += 4;
            } else {
                for (int c = 0; c < wide; c += 8) {
                    const __m256 sum = w8.clampedStep(i, c, _mm256_loadu_ps(acc + c));
                    _mm256_storeu_ps(acc + c, sum);
                    _mm256_storeu_ps(out + c, sum);
                }
                if (wide < columns) {
                    const __m128 sum = w.clampedStep(i, wide, _mm_load_ps(acc + wide));
                    _mm_store_ps(acc + wide, sum);
                    _mm_store_ps(out + wide, sum);
                }
                ++i;
            }
        }
        return;
    }

    // Transposed: four rows per step as in boxPassSSE; each four-by-eight
    // block is transposed in registers.
    for (int i = first; i < end; i += 4) {
        const bool interior = w.interior(i);
        for (int c = 0; c < wide; c += 8) {
            __m256 sum = _mm256_loadu_ps(acc + c);
            __m256 r0, r1, r2, r3;
            if (interior) {
                w8.interiorQuad(i, c, sum, r0, r1, r2, r3);
            } else {
                r0 = w8.clampedStep(i, c, sum);
                r1 = w8.clampedStep(i + 1, c, r0);
                r2 = w8.clampedStep(i + 2, c, r1);
                r3 = sum = w8.clampedStep(i + 3, c, r2);
            }
            _mm256_storeu_ps(acc + c, sum);
            // The four registers hold one source row each; they become eight dst rows of four
            // floats, beginning at row c and position i.
            Simd::storeTransposed4x8(r0, r1, r2, r3, dst + ptrdiff_t(c) * ds + i, ds);
        }
        if (wide < columns) {
            __m128 sum = _mm_load_ps(acc + wide);
            __m128 r0, r1, r2, r3;
            if (interior) {
                w.interiorQuad(i, wide, sum, r0, r1, r2, r3);
            } else {
                r0 = w.clampedStep(i, wide, sum);
                r1 = w.clampedStep(i + 1, wide, r0);
                r2 = w.clampedStep(i + 2, wide, r1);
                r3 = sum = w.clampedStep(i + 3, wide, r2);
            }
            _mm_store_ps(acc + wide, sum);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            float* out = dst + ptrdiff_t(wide) * ds + i;
            _mm_store_ps(out, r0);
            _mm_store_ps(out + ds, r1);
            _mm_store_ps(out + 2 * ds, r2);
            _mm_store_ps(out + 3 * ds, r3);
        }
    }
}

FastGaussBlur::BoxPass FastGaussBlur::selectBoxPass()
{
    // Any of the three may be returned, so callers must meet the alignment, stride and padding
    // needs of the vector passes regardless of the processor.
    if (Simd::hasAVX2())
        return &FastGaussBlur::boxPassAVX2;
    return hasSSE() ? &FastGaussBlur::boxPassSSE : &FastGaussBlur::boxPassFloat;
}

bool hasSSE()
{
    // The processor is probed once, on the first call, but scalarOnly is asked each time, so
    // forcing the scalar paths takes effect on later calls.
    static const bool present = probeSSE();
    return present && !Simd::scalarOnly();
}

void transposeStrip(const float* src, float* dst, int strip, int count, int width, int srcStride, int dstStride)
{
    const int first = 64 * strip;
    const int end = std::min(first + 64, count);
    // Writes exactly the strip's rows and `width` columns, with no rounding up to groups of four.
    // src and dst must not overlap, since elements are written far from where they were read.
    for (int i = first; i < end; ++i) {
        const float* in = src + ptrdiff_t(i) * srcStride;
        for (int j = 0; j < width; ++j)
            dst[ptrdiff_t(j) * dstStride + i] = in[j];
    }
}

} // namespace Pelor::DataStorage
