/*
 * Maps a row of pixels through a transform to positions, then turns positions into nearest-sample
 * indices or into bilinear indices and weights, and blends grid samples with those. Each step has
 * a scalar and an AVX2 form: the vector one takes whole groups of four or eight from the start and
 * returns how many it did, and the scalar one finishes the row, or does all of it without AVX2.
 * bilinearTaps has to fill the BilinearTaps before bilinearSamples reads it, for a grid of the
 * same width. No state is kept between calls; the caller's arrays need room for n entries.
 */
#include "datastorage/resample/TransformRows.h"

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/simd/Avx2Lines.h" // PELOR_AVX2
#include "datastorage/simd/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace Pelor::DataStorage::TransformRows {

// Names of this file, apart from those of the files it is compiled with.
namespace TransformRowsDetail {
namespace {

// ---- Scalar forms: the reference the vector forms follow ----

void projectiveRowScalar(const DAffineTransform& m, int x0, int y, int n, double* px, double* py)
{
    for (int k = 0; k < n; ++k) {
        double X, Y;
        // Pixels are mapped at their centres, hence + 0.5. Taking 0.5 off again below gives
        // positions where a whole number is the centre of a pixel.
        m.map(x0 + k + 0.5, y + 0.5, X, Y);
        px[k] = X - 0.5;
        py[k] = Y - 0.5;
    }
}

void nearestIndicesScalar(const double* px, const double* py, int from, int n, int left, int top, int right,
                          int bottom, int64_t* index)
{
    // Widened before subtracting, so neither the width nor the row product below is limited to 32
    // bits.
    const int64_t width = int64_t(right) - left;
    for (int k = from; k < n; ++k) {
        int i = 0, j = 0;
        // Row-major index counted from the patch's corner, or -1 when either coordinate is off it.
        // With left 10, right 14 and top 5, column 12 and row 7 give 2 * 4 + 2 = 10.
        index[k] = roundedIndex(px[k], left, right, i) && roundedIndex(py[k], top, bottom, j)
                       ? int64_t(j - top) * width + (i - left)
                       : -1;
    }
}

void bilinearTapsScalar(const double* px, const double* py, int from, int n, double left, double top, double fx,
                        double fy, int gw, int gh, BilinearTaps& t)
{
    // The last cell starts one sample before the grid's end, so that it has a right and a lower
    // neighbour. A grid one sample wide or high has the single start 0.
    const int hiI = std::max(gw - 2, 0), hiJ = std::max(gh - 2, 0);
    for (int k = from; k < n; ++k) {
        // The origin is subtracted and the factor divided out in double; only the quotient is
        // narrowed, which keeps the fraction precise when the coordinates are large.
        const float u = float((px[k] - left) / fx), v = float((py[k] - top) / fy);
        const int i = std::clamp(int(u), 0, hiI), j = std::clamp(int(v), 0, hiJ);
        // Only the cell is clamped, not the fraction. With gw 4, u = 3 gives i = 2 and a = 1, all
        // weight on the last sample; u = -0.25 gives i = 0 and a = -0.25, which extrapolates with
        // weights 1.25 and -0.25.
        const float a = u - float(i), b = v - float(j);
        // On a grid one sample wide i1 equals i, so both taps read the same sample and the weights
        // still add up to one.
        const int i1 = std::min(i + 1, gw - 1), j1 = std::min(j + 1, gh - 1);
        // Indices are 32-bit, so gw * gh has to fit in an int.
        t.at00[k] = j * gw + i;
        t.at10[k] = j * gw + i1;
        t.at01[k] = j1 * gw + i;
        t.at11[k] = j1 * gw + i1;
        t.w00[k] = (1 - a) * (1 - b);
        t.w10[k] = a * (1 - b);
        t.w01[k] = (1 - a) * b;
        t.w11[k] = a * b;
    }
}

template <class T>
void bilinearSamplesScalar(const T* g, const BilinearTaps& t, int from, int n, T* out)
{
    for (int k = from; k < n; ++k) {
        auto at = [&](const int32_t* index) { return sampleToScaledFloat(g[index[k]]); };
        // Summed in the same order as the vector form; float addition depends on order, and
        // another one could make the tail of a row differ from its start.
        const float value = t.w00[k] * at(t.at00) + t.w10[k] * at(t.at10) + t.w01[k] * at(t.at01) + t.w11[k] * at(t.at11);
        out[k] = scaledFloatToSample<T>(value);
    }
}

// ---- 256-bit forms ----

PELOR_AVX2 int projectiveRowAvx2(const DAffineTransform& m, int x0, int y, int n, double* px, double* py)
{
    const double yc = y + 0.5;
    const __m256d m11 = _mm256_set1_pd(m.m11), m12 = _mm256_set1_pd(m.m12), m13 = _mm256_set1_pd(m.m13);
    // The terms in y are constant along the row, so they are multiplied once here.
    const __m256d yx = _mm256_set1_pd(m.m21 * yc), yy = _mm256_set1_pd(m.m22 * yc), yw = _mm256_set1_pd(m.m23 * yc);
    const __m256d m31 = _mm256_set1_pd(m.m31), m32 = _mm256_set1_pd(m.m32), m33 = _mm256_set1_pd(m.m33);
    const __m256d half = _mm256_set1_pd(0.5), steps = _mm256_set_pd(3.0, 2.0, 1.0, 0.0);
    int k = 0;
    // Whole groups of four only: n = 10 runs for k = 0 and 4 and returns 8, leaving two positions
    // to the scalar form.
    for (; k + 4 <= n; k += 4) {
        // x0 + k + 0.5 + lane: whole numbers plus a half, exact.
        const __m256d x = _mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(double(x0 + k)), steps), half);
        const __m256d X = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m11, x), yx), m31);
        const __m256d Y = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m12, x), yy), m32);
        // The divisor varies with x, so each lane is divided by its own W.
        const __m256d W = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(m13, x), yw), m33);
        _mm256_storeu_pd(px + k, _mm256_sub_pd(_mm256_div_pd(X, W), half));
        _mm256_storeu_pd(py + k, _mm256_sub_pd(_mm256_div_pd(Y, W), half));
    }
    return k;
}

// Four positions rounded half away from zero.
PELOR_AVX2 inline __m256d roundedAway(__m256d v)
{
    // The offset takes the sign of v, then truncation drops the fraction: 2.5 becomes 3 and -2.5
    // becomes -3. NaN stays NaN.
    const __m256d offset =
        _mm256_blendv_pd(_mm256_set1_pd(-0.5), _mm256_set1_pd(0.5), _mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_GE_OQ));
    return _mm256_round_pd(_mm256_add_pd(v, offset), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
}

// Whether each of four whole numbers lies on [lo, hi).
PELOR_AVX2 inline __m256d onRange(__m256d r, double lo, double hi)
{
    // Ordered comparisons are false for NaN, so such a position counts as off the range.
    return _mm256_and_pd(_mm256_cmp_pd(r, _mm256_set1_pd(lo), _CMP_GE_OQ),
                         _mm256_cmp_pd(r, _mm256_set1_pd(hi), _CMP_LT_OQ));
}

PELOR_AVX2 int nearestIndicesAvx2(const double* px, const double* py, int n, int left, int top, int right, int bottom,
                                  int64_t* index)
{
    const __m256i width = _mm256_set1_epi64x(int64_t(right) - left);
    const __m128i l = _mm_set1_epi32(left), t = _mm_set1_epi32(top);
    int k = 0;
    for (; k + 4 <= n; k += 4) {
        const __m256d ri = roundedAway(_mm256_loadu_pd(px + k)), rj = roundedAway(_mm256_loadu_pd(py + k));
        // Tested while still double: a position too large for an int fails here and is never
        // converted.
        const __m256d valid = _mm256_and_pd(onRange(ri, left, right), onRange(rj, top, bottom));
        // Lanes off the patch are converted from zero, then replaced.
        const __m128i i = _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_and_pd(ri, valid)), l);
        const __m128i j = _mm_sub_epi32(_mm256_cvttpd_epi32(_mm256_and_pd(rj, valid)), t);
        // _mm256_mul_epi32 multiplies the low signed halves of the 64-bit lanes into full 64-bit
        // products, so the index may pass 32 bits but the width itself must fit in them.
        const __m256i at =
            _mm256_add_epi64(_mm256_mul_epi32(_mm256_cvtepi32_epi64(j), width), _mm256_cvtepi32_epi64(i));
        const __m256i result = _mm256_blendv_epi8(_mm256_set1_epi64x(-1), at, _mm256_castpd_si256(valid));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + k), result);
    }
    return k;
}

// Eight positions on the grid: (p - origin) / factor, in single precision.
PELOR_AVX2 inline __m256 gridPositions(const double* p, __m256d origin, __m256d factor)
{
    // Four doubles narrow to four floats, so eight positions take two halves, joined in order
    // below.
    const __m128 lo = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(p), origin), factor));
    const __m128 hi = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(p + 4), origin), factor));
    return _mm256_insertf128_ps(_mm256_castps128_ps256(lo), hi, 1);
}

PELOR_AVX2 int bilinearTapsAvx2(const double* px, const double* py, int n, double left, double top, double fx,
                                double fy, int gw, int gh, BilinearTaps& t)
{
    const __m256d l = _mm256_set1_pd(left), tp = _mm256_set1_pd(top);
    const __m256d dx = _mm256_set1_pd(fx), dy = _mm256_set1_pd(fy);
    const __m256i hiI = _mm256_set1_epi32(std::max(gw - 2, 0)), hiJ = _mm256_set1_epi32(std::max(gh - 2, 0));
    const __m256i lastI = _mm256_set1_epi32(gw - 1), lastJ = _mm256_set1_epi32(gh - 1);
    const __m256i one = _mm256_set1_epi32(1), zero = _mm256_setzero_si256(), width = _mm256_set1_epi32(gw);
    const __m256 unit = _mm256_set1_ps(1.0f);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        const __m256 u = gridPositions(px + k, l, dx), v = gridPositions(py + k, tp, dy);
        // Max with zero, then min with the last start, is the clamp of the scalar form.
        const __m256i i = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(u), zero), hiI);
        const __m256i j = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvttps_epi32(v), zero), hiJ);
        const __m256 a = _mm256_sub_ps(u, _mm256_cvtepi32_ps(i)), b = _mm256_sub_ps(v, _mm256_cvtepi32_ps(j));
        // The limit gw - 1 only matters on a grid one sample wide, where it keeps i1 at 0.
        const __m256i i1 = _mm256_min_epi32(_mm256_add_epi32(i, one), lastI);
        const __m256i j1 = _mm256_min_epi32(_mm256_add_epi32(j, one), lastJ);
        const __m256i row = _mm256_mullo_epi32(j, width), row1 = _mm256_mullo_epi32(j1, width);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.at00 + k), _mm256_add_epi32(row, i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.at10 + k), _mm256_add_epi32(row, i1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.at01 + k), _mm256_add_epi32(row1, i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(t.at11 + k), _mm256_add_epi32(row1, i1));
        const __m256 na = _mm256_sub_ps(unit, a), nb = _mm256_sub_ps(unit, b);
        _mm256_storeu_ps(t.w00 + k, _mm256_mul_ps(na, nb));
        _mm256_storeu_ps(t.w10 + k, _mm256_mul_ps(a, nb));
        _mm256_storeu_ps(t.w01 + k, _mm256_mul_ps(na, b));
        _mm256_storeu_ps(t.w11 + k, _mm256_mul_ps(a, b));
    }
    return k;
}

// Four bytes at the address of each of eight 8- or 16-bit samples (the
// grid's slack covers the last): the sample in the low bits, its right
// neighbour above it.
template <class T>
PELOR_AVX2 inline __m256i gatheredWords(const T* g, const int32_t* at)
{
    // A float fills all four bytes and would leave no room for a neighbour.
    static_assert(!std::is_same_v<T, float>);
    const __m256i index = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    // The scale makes the index count samples rather than ints. A read runs past its sample by
    // three bytes for 8-bit and two for 16-bit data, which must be readable.
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(g), index, int(sizeof(T)));
}

// The sample of each word (Shift 0) or its right neighbour's (Shift the
// sample's bits), as floats.
template <class T, int Shift>
PELOR_AVX2 inline __m256 sampleOfWords(__m256i words)
{
    // The mask drops what lies above the wanted sample: from the 8-bit word 0xDDCCBBAA, Shift 0
    // gives 0xAA and Shift 8 gives 0xBB.
    const __m256i mask = _mm256_set1_epi32(std::is_same_v<T, uint8_t> ? 0xff : 0xffff);
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(words, Shift), mask));
}

// Eight samples at the indices, as floats.
template <class T>
PELOR_AVX2 inline __m256 gathered(const T* g, const int32_t* at)
{
    if constexpr (std::is_same_v<T, float>)
        return _mm256_i32gather_ps(g, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)), 4);
    else
        return sampleOfWords<T, 0>(gatheredWords(g, at));
}

template <class T>
PELOR_AVX2 int bilinearSamplesAvx2(const T* g, const BilinearTaps& t, int n, T* out)
{
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        // One of the two branches below sets them; clang does not see that
        // the second runs whenever the first does not, and would warn.
        __m256 g00 = _mm256_setzero_ps(), g10 = g00, g01 = g00, g11 = g00;
        bool paired = false;
        if constexpr (!std::is_same_v<T, float>) {
            // Holds only where at10 is at00 + 1 and at11 is at01 + 1; elsewhere the upper bits
            // would be the wrong sample.
            if (t.adjacent) {
                // One read gives both samples of a row of the cell.
                constexpr int bits = int(sizeof(T)) * 8;
                const __m256i top = gatheredWords(g, t.at00 + k), bottom = gatheredWords(g, t.at01 + k);
                g00 = sampleOfWords<T, 0>(top), g10 = sampleOfWords<T, bits>(top);
                g01 = sampleOfWords<T, 0>(bottom), g11 = sampleOfWords<T, bits>(bottom);
                paired = true;
            }
        }
        if (!paired) {
            g00 = gathered(g, t.at00 + k), g10 = gathered(g, t.at10 + k);
            g01 = gathered(g, t.at01 + k), g11 = gathered(g, t.at11 + k);
        }
        __m256 value = _mm256_mul_ps(_mm256_loadu_ps(t.w00 + k), g00);
        value = _mm256_add_ps(value, _mm256_mul_ps(_mm256_loadu_ps(t.w10 + k), g10));
        value = _mm256_add_ps(value, _mm256_mul_ps(_mm256_loadu_ps(t.w01 + k), g01));
        value = _mm256_add_ps(value, _mm256_mul_ps(_mm256_loadu_ps(t.w11 + k), g11));
        if constexpr (std::is_same_v<T, float>) {
            // Floats are stored as blended, neither rounded nor limited, so extrapolated values
            // pass through.
            _mm256_storeu_ps(out + k, value);
        } else {
            // + 0.5, then 0 below 1 (and for NaN: max takes its second
            // operand then), the full value from it on, else truncated.
            constexpr float full = std::is_same_v<T, uint8_t> ? 255.0f : 65535.0f;
            __m256 r = _mm256_add_ps(value, _mm256_set1_ps(0.5f));
            r = _mm256_min_ps(_mm256_max_ps(r, _mm256_setzero_ps()), _mm256_set1_ps(full));
            // Truncation after the added 0.5 rounds halves up: 12.5 becomes 13, 12.4 becomes 12.
            const __m256i whole = _mm256_cvttps_epi32(r);
            // The halves are packed as two 128-bit operands to keep the samples in order; a
            // 256-bit pack works within each half and would interleave them. Values are already
            // limited, so packing doesn't alter them.
            const __m128i words =
                _mm_packus_epi32(_mm256_castsi256_si128(whole), _mm256_extracti128_si256(whole, 1));
            if constexpr (std::is_same_v<T, uint8_t>)
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(words, words));
            else
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), words);
        }
    }
    return k;
}

template <class T>
void bilinearSamplesOf(const T* grid, const BilinearTaps& taps, int n, T* out)
{
    // Zero done without AVX2, which makes the scalar form below start at the first sample.
    const int done = Simd::hasAVX2() ? bilinearSamplesAvx2(grid, taps, n, out) : 0;
    bilinearSamplesScalar(grid, taps, done, n, out);
}

} // namespace
} // namespace TransformRowsDetail

namespace TRD = TransformRowsDetail;

void projectiveRow(const DAffineTransform& m, int x0, int y, int n, double* px, double* py)
{
    // Affine transforms go wholly to the scalar form.
    const int done = Simd::hasAVX2() && !m.isAffine() ? TRD::projectiveRowAvx2(m, x0, y, n, px, py) : 0;
    // The scalar form counts from zero, so the start and both outputs move on together: with x0 =
    // 100, n = 10 and 8 done, it gets x0 = 108 and n = 2.
    TRD::projectiveRowScalar(m, x0 + done, y, n - done, px + done, py + done);
}

void nearestIndices(const double* px, const double* py, int n, int left, int top, int right, int bottom,
                    int64_t* index)
{
    const int done = Simd::hasAVX2() ? TRD::nearestIndicesAvx2(px, py, n, left, top, right, bottom, index) : 0;
    // Here the start index is passed instead, as the positions and results share it.
    TRD::nearestIndicesScalar(px, py, done, n, left, top, right, bottom, index);
}

void bilinearTaps(const double* px, const double* py, int n, double left, double top, double fx, double fy, int gw,
                  int gh, BilinearTaps& taps)
{
    // With gw at least 2, cells start at gw - 2 or before, so the right tap is always the next
    // sample. With gw 1 both taps coincide, and bilinearSamples has to gather each one separately.
    taps.adjacent = gw >= 2 && gh >= 2;
    const int done = Simd::hasAVX2() ? TRD::bilinearTapsAvx2(px, py, n, left, top, fx, fy, gw, gh, taps) : 0;
    TRD::bilinearTapsScalar(px, py, done, n, left, top, fx, fy, gw, gh, taps);
}

// For 8- and 16-bit grids the AVX2 form reads four bytes per sample, so the grid needs slack
// behind its last one.
void bilinearSamples(const uint8_t* grid, const BilinearTaps& taps, int n, uint8_t* out)
{
    TRD::bilinearSamplesOf(grid, taps, n, out);
}
void bilinearSamples(const uint16_t* grid, const BilinearTaps& taps, int n, uint16_t* out)
{
    TRD::bilinearSamplesOf(grid, taps, n, out);
}
// Each float is gathered on its own at exactly its four bytes, so no slack is read here.
void bilinearSamples(const float* grid, const BilinearTaps& taps, int n, float* out)
{
    TRD::bilinearSamplesOf(grid, taps, n, out);
}

} // namespace Pelor::DataStorage::TransformRows
