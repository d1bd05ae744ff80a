// The band filter's inner loops. The vector forms keep each output's order of
// operations (0, then tap 0, tap 1, ...) and convert integer samples to float
// exactly, so they match the scalar loops bit for bit.

#include "datastorage/resample/FilterRows.h"

#include "datastorage/resample/ResampleSupport.h"

#include "datastorage/simd/AddToSum.h"
#include "datastorage/simd/SimdLevel.h"

#include <emmintrin.h>

#include <algorithm>
#include <stdexcept>
#include <type_traits>

namespace Pelor::DataStorage::Resample {

namespace {

// Computes samples from..n-1 of one output row, each the sum over the taps of rows[k][x] *
// weights[k]. The starting index lets weightedRowSum hand over just the tail that the vector loop
// left, or the whole row with from = 0.
template <class T>
void weightedRowSumScalar(float* out, const T* const* rows, const float* weights, int taps, int from, int n)
{
    for (int x = from; x < n; ++x) {
        float v = 0.0f;
        for (int k = 0; k < taps; ++k)
            v += float(rows[k][x]) * weights[k];
        out[x] = v;
    }
}

// Four samples from x on as floats.
template <class T>
__attribute__((target("sse2"))) inline __m128 load4(const T* p)
{
    if constexpr (std::is_same_v<T, float>) {
        return _mm_loadu_ps(p);
    } else if constexpr (std::is_same_v<T, unsigned short>) {
        // Reads exactly eight bytes, that is four 16-bit samples, so the load stays within the
        // four samples the caller has checked for. Interleaving with zero widens them without
        // sign: 65535 stays 65535 and does not turn into -1.
        const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128()));
    } else {
        // Just four bytes are read, through a copy, because p may have any alignment and a wider
        // load could run past the end of the row. Two interleavings with zero then widen bytes to
        // 16 and to 32 bits.
        int32_t word;
        __builtin_memcpy(&word, p, 4);
        const __m128i v = _mm_cvtsi32_si128(word);
        const __m128i zero = _mm_setzero_si128();
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(v, zero), zero));
    }
}

// Vector part of weightedRowSum. It returns how many samples it has written, a multiple of 4, and
// the caller finishes the rest: with n = 10 it writes 0..7 and returns 8.
template <class T>
__attribute__((target("sse2"))) int weightedRowSumSSE2(float* out, const T* const* rows, const float* weights,
                                                      int taps, int n)
{
    int x = 0;
    // The bound x + 4 <= n keeps load4 within the n samples of each row and the store within out.
    for (; x + 4 <= n; x += 4) {
        __m128 v = _mm_setzero_ps();
        for (int k = 0; k < taps; ++k)
            v = _mm_add_ps(v, _mm_mul_ps(load4(rows[k] + x), _mm_set1_ps(weights[k])));
        _mm_storeu_ps(out + x, v);
    }
    return x;
}

// Transposes a rows x cols block (rows and cols multiples of 4) from `in`
// (rows inStride apart) to `out` (rows outStride apart).
__attribute__((target("sse2"))) void transpose4(float* out, int outStride, const float* in, int inStride, int rows,
                                                int cols)
{
    // Each step reads a 4 x 4 block and writes it mirrored, so input row r + i becomes output
    // column r + i. Loads and stores are unaligned, so neither stride has to be a multiple of 4.
    // With rows or cols 0 nothing is touched.
    for (int r = 0; r < rows; r += 4)
        for (int c = 0; c < cols; c += 4) {
            __m128 a = _mm_loadu_ps(in + (r + 0) * inStride + c);
            __m128 b = _mm_loadu_ps(in + (r + 1) * inStride + c);
            __m128 d = _mm_loadu_ps(in + (r + 2) * inStride + c);
            __m128 e = _mm_loadu_ps(in + (r + 3) * inStride + c);
            _MM_TRANSPOSE4_PS(a, b, d, e);
            _mm_storeu_ps(out + (c + 0) * outStride + r, a);
            _mm_storeu_ps(out + (c + 1) * outStride + r, b);
            _mm_storeu_ps(out + (c + 2) * outStride + r, d);
            _mm_storeu_ps(out + (c + 3) * outStride + r, e);
        }
}

// Filters each band row horizontally: destination column x is the weighted sum of taps source
// columns starting at first[x], with its weights at weights + x * taps. Unlike the vector form it
// needs no scratch and sets no limit on height or taps.
void filterBandRowsScalar(float* out, int outWidth, const float* band, int width, int height, const int* first,
                          const uint8_t* edge, const float* weights, int taps)
{
    for (int r = 0; r < height; ++r) {
        const float* f = band + size_t(r) * size_t(width);
        float* o = out + size_t(r) * size_t(outWidth);
        for (int x = 0; x < outWidth; ++x) {
            const float* w = weights + size_t(x) * size_t(taps);
            float v = 0.0f;
            // Where edge[x] is set, each tap's column is clamped, so the border sample repeats:
            // with width 10, first[x] = -1 and 4 taps the columns read are 0, 0, 1, 2. Where it is
            // 0 nothing is checked, so first[x] >= 0 and first[x] + taps <= width must hold.
            if (edge[x]) {
                for (int k = 0; k < taps; ++k)
                    v += f[std::clamp(first[x] + k, 0, width - 1)] * w[k];
            } else {
                const float* s = f + first[x];
                for (int k = 0; k < taps; ++k)
                    v += s[k] * w[k];
            }
            o[x] = v;
        }
    }
}

// The band is transposed so that one source column of all rows is
// contiguous; every destination column is then a weighted sum of whole
// columns, four rows at a time; the result is transposed back.
__attribute__((target("sse2"))) void filterBandRowsSSE2(float* out, int outWidth, const float* band, int width,
                                                        int height, const int* first, const uint8_t* edge,
                                                        const float* weights, int taps, float* scratch)
{
    // Height rounded up to whole groups of four. For height 13, rows is 16: rows 0..11 go through
    // transpose4, row 12 is copied singly and rows 13..15 are the zero padding. Every column has
    // 64 slots, so height must not exceed 64.
    const int rows = (height + 3) & ~3;
    const int cols = width & ~3;
    float* columns = scratch;                         // width x 64
    float* result = scratch + size_t(width) * 64;     // outWidth x 64
    // Rows beyond the band are zero so that whole groups of four compute.
    for (int r = height; r < rows; ++r)
        for (int c = 0; c < width; ++c)
            columns[size_t(c) * 64 + size_t(r)] = 0.0f;
    // Only complete groups of four rows and columns go through transpose4, since it would
    // otherwise read past the band. The two loops after it copy the remaining rows, then the
    // remaining columns over the full height.
    transpose4(columns, 64, band, width, height & ~3, cols);
    for (int r = height & ~3; r < height; ++r)
        for (int c = 0; c < cols; ++c)
            columns[size_t(c) * 64 + size_t(r)] = band[size_t(r) * size_t(width) + size_t(c)];
    for (int c = cols; c < width; ++c)
        for (int r = 0; r < height; ++r)
            columns[size_t(c) * 64 + size_t(r)] = band[size_t(r) * size_t(width) + size_t(c)];

    for (int x = 0; x < outWidth; ++x) {
        const float* w = weights + size_t(x) * size_t(taps);
        // Room for eight taps, which is why filterBandRows takes this path only for taps <= 8.
        const float* src[8];
        for (int k = 0; k < taps; ++k) {
            // The column choice, clamped or not, is the same for all rows, so it is settled once
            // per destination column and the loop over rows just follows the pointers.
            const int c = edge[x] ? std::clamp(first[x] + k, 0, width - 1) : first[x] + k;
            src[k] = columns + size_t(c) * 64;
        }
        float* o = result + size_t(x) * 64;
        for (int r = 0; r < rows; r += 4) {
            __m128 v = _mm_setzero_ps();
            for (int k = 0; k < taps; ++k)
                v = _mm_add_ps(v, _mm_mul_ps(_mm_loadu_ps(src[k] + r), _mm_set1_ps(w[k])));
            _mm_storeu_ps(o + r, v);
        }
    }

    // The way back is split like the way in: transpose4 writes whole 4 x 4 blocks, and the
    // leftover rows and columns are copied singly so that nothing is written outside the height x
    // outWidth output. The padding rows of result are dropped here.
    const int outCols = outWidth & ~3;
    transpose4(out, outWidth, result, 64, outCols, height & ~3);
    for (int r = height & ~3; r < height; ++r)
        for (int x = 0; x < outCols; ++x)
            out[size_t(r) * size_t(outWidth) + size_t(x)] = result[size_t(x) * 64 + size_t(r)];
    for (int x = outCols; x < outWidth; ++x)
        for (int r = 0; r < height; ++r)
            out[size_t(r) * size_t(outWidth) + size_t(x)] = result[size_t(x) * 64 + size_t(r)];
}

// Four filtered values rounded half away from zero and clamped to 0..full:
// + or - 0.5 by the sign, clamped before the truncating conversion (NaN
// becomes 0, as max returns its second operand for NaN).
__attribute__((target("sse2"))) inline __m128i roundClamped(__m128 v, float full)
{
    // Takes over the sign bit of v so that 0.5 is added away from zero: 2.5 becomes 3.0 and yields
    // 3, while -0.3 becomes -0.8 and is clamped to 0. The upper clamp turns 255.2 into 255 when
    // full is 255.
    const __m128 sign = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(int(0x80000000u))));
    const __m128 r = _mm_add_ps(v, _mm_or_ps(_mm_set1_ps(0.5f), sign));
    return _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(r, _mm_setzero_ps()), _mm_set1_ps(full)));
}

// Vector part of storeFiltered. It handles whole groups of 16, 8 or 4 samples for 8-bit, 16-bit
// and float output and returns the number written; the caller converts the remainder.
template <class T>
__attribute__((target("sse2"))) int storeFilteredSSE2(T* out, const float* in, int n, bool clampFloat)
{
    int x = 0;
    if constexpr (std::is_same_v<T, unsigned char>) {
        for (; x + 16 <= n; x += 16) {
            // The values already lie in 0..255, so neither the signed pack to 16 bits nor the
            // unsigned pack to bytes changes one; the packs merely narrow and keep the order.
            const __m128i a = _mm_packs_epi32(roundClamped(_mm_loadu_ps(in + x), 255.0f),
                                              roundClamped(_mm_loadu_ps(in + x + 4), 255.0f));
            const __m128i b = _mm_packs_epi32(roundClamped(_mm_loadu_ps(in + x + 8), 255.0f),
                                              roundClamped(_mm_loadu_ps(in + x + 12), 255.0f));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(a, b));
        }
    } else if constexpr (std::is_same_v<T, unsigned short>) {
        // 0..65535 through the signed pack: biased by 32768 and back.
        const __m128i bias = _mm_set1_epi32(32768);
        // Flipping the top bit undoes the bias after packing. 65535 - 32768 = 32767 fits a signed
        // 16-bit value, and 0x7FFF with the bit flipped is 0xFFFF; 0 goes through -32768 (0x8000)
        // back to 0. Without the bias, values above 32767 would saturate in the pack.
        const __m128i flip = _mm_set1_epi16(short(0x8000));
        for (; x + 8 <= n; x += 8) {
            const __m128i a = _mm_sub_epi32(roundClamped(_mm_loadu_ps(in + x), 65535.0f), bias);
            const __m128i b = _mm_sub_epi32(roundClamped(_mm_loadu_ps(in + x + 4), 65535.0f), bias);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_xor_si128(_mm_packs_epi32(a, b), flip));
        }
    } else {
        // max(0, v) and min(1, v) keep a NaN (the second operand) and -0.0.
        for (; x + 4 <= n; x += 4) {
            __m128 v = _mm_loadu_ps(in + x);
            if (clampFloat)
                v = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_setzero_ps(), v));
            _mm_storeu_ps(out + x, v);
        }
    }
    return x;
}

} // namespace

// Vertical pass: sample (x, r) of the band is the sum over k of rows[r * Taps + k][x] * weights[r
// * Taps + k], stored at columns[64 * x + r]. This is the layout filterColumnsToRows reads, so no
// separate transposition is needed between the passes. Height may be at most 64, because columns
// start 64 floats apart.
template <class T, int Taps>
__attribute__((target("sse2"))) void weightedRowSumsToColumns(float* columns, const T* const* rows,
                                                              const float* weights, int height, int width)
{
    const int whole = width & ~3;
    const int rowsUsed = (height + 3) & ~3;
    // Sixty-four columns at a time, so that what is written stays in the
    // cache; within them four rows at a time, whose sums of four columns are
    // transposed into the columns.
    for (int x0 = 0; x0 < whole; x0 += 64) {
        // Both whole and x0 are multiples of 4, so x1 is too, and the loads of four never pass the
        // last whole group. A full block covers 64 x 64 floats, 16 KiB of output.
        const int x1 = std::min(whole, x0 + 64);
        for (int r = 0; r < rowsUsed; r += 4) {
            const T* p[4][Taps];
            __m128 w[4][Taps];
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < Taps; ++k) {
                    // Rows below the band repeat its first row with zero
                    // weights; their sums are never stored as samples.
                    const bool real = r + i < height;
                    // A padding row still needs a readable pointer, because load4 reads through it
                    // even though its weight is 0.
                    p[i][k] = rows[size_t(real ? r + i : 0) * Taps + size_t(k)];
                    w[i][k] = _mm_set1_ps(real ? weights[size_t(r + i) * Taps + size_t(k)] : 0.0f);
                }
            for (int x = x0; x < x1; x += 4) {
                const auto rowSum = [&](int i) {
                    __m128 v = _mm_setzero_ps();
#pragma GCC unroll 8
                    for (int k = 0; k < Taps; ++k)
                        v = Simd::addToSum(v, _mm_mul_ps(load4(p[i][k] + x), w[i][k]));
                    return v;
                };
                __m128 a = rowSum(0), b = rowSum(1), c = rowSum(2), d = rowSum(3);
                _MM_TRANSPOSE4_PS(a, b, c, d);
                // After the transposition a holds rows r..r + 3 of column x, b those of column x +
                // 1, and so on. For x = 8 and r = 4 the four stores start at offsets 516, 580, 644
                // and 708.
                float* o = columns + 64 * size_t(x) + size_t(r);
                _mm_storeu_ps(o, a);
                _mm_storeu_ps(o + 64, b);
                _mm_storeu_ps(o + 128, c);
                _mm_storeu_ps(o + 192, d);
            }
        }
    }
    // The last width % 4 columns are computed one sample at a time, since a load of four would run
    // past the row. Their padding rows are written as 0, because filterColumnsToRows reads every
    // column in groups of four rows.
    for (int x = whole; x < width; ++x)
        for (int r = 0; r < rowsUsed; ++r) {
            float v = 0.0f;
            if (r < height)
                for (int k = 0; k < Taps; ++k)
                    v += float(rows[size_t(r) * Taps + size_t(k)][x]) * weights[size_t(r) * Taps + size_t(k)];
            columns[64 * size_t(x) + size_t(r)] = v;
        }
}

// Horizontal pass over the columns filled by weightedRowSumsToColumns: each destination column is
// a weighted sum of whole source columns, and the result is converted to T on storing. The input
// must be filled down to height rounded up to a multiple of 4, and height may be at most 64, the
// rows of block.
template <class T, int Taps>
__attribute__((target("sse2"))) void filterColumnsToRows(T* out, int outStride, int outWidth, const float* columns,
                                                         int width, int height, const int* first, const uint8_t* edge,
                                                         const float* weights, bool clampFloat)
{
    const int rowsUsed = (height + 3) & ~3;
    // Sixty-four destination columns at a time: their filtered rows gather
    // in a block that stays in the cache and is then stored row by row.
    alignas(16) float block[64][64];
    for (int x0 = 0; x0 < outWidth; x0 += 64) {
        const int x1 = std::min(outWidth, x0 + 64);
        for (int x = x0; x < x1; x += 4) {
            // Up to four destination columns: their source columns and
            // weights (a column past the end repeats the last one).
            const float* src[4][Taps];
            __m128 w[4][Taps];
            for (int i = 0; i < 4; ++i) {
                // With outWidth 70 the second block spans 64..69, and its last group uses columns
                // 68, 69, 69, 69. The two repeats land in block columns 6 and 7, which are not
                // stored, as only x1 - x0 = 6 samples per row are copied out.
                const int xi = std::min(x + i, x1 - 1);
                for (int k = 0; k < Taps; ++k) {
                    const int c = edge[xi] ? std::clamp(first[xi] + k, 0, width - 1) : first[xi] + k;
                    src[i][k] = columns + 64 * size_t(c);
                    w[i][k] = _mm_set1_ps(weights[size_t(xi) * Taps + size_t(k)]);
                }
            }
            for (int r = 0; r < rowsUsed; r += 4) {
                const auto columnSum = [&](int i) {
                    __m128 v = _mm_setzero_ps();
#pragma GCC unroll 8
                    for (int k = 0; k < Taps; ++k)
                        v = Simd::addToSum(v, _mm_mul_ps(_mm_loadu_ps(src[i][k] + r), w[i][k]));
                    return v;
                };
                __m128 a = columnSum(0), b = columnSum(1), c = columnSum(2), d = columnSum(3);
                _MM_TRANSPOSE4_PS(a, b, c, d);
                // The aligned stores hold because x - x0 is a multiple of 4 and a row of block is
                // 256 bytes long, so each target lies on a 16-byte boundary. A step other than 4,
                // or a block without alignas, would break this.
                _mm_store_ps(&block[r][x - x0], a);
                _mm_store_ps(&block[r + 1][x - x0], b);
                _mm_store_ps(&block[r + 2][x - x0], c);
                _mm_store_ps(&block[r + 3][x - x0], d);
            }
        }
        // Only the real rows are stored, and only x1 - x0 samples of each, so the padding never
        // reaches out and the gap between outWidth and outStride stays untouched.
        for (int r = 0; r < height; ++r)
            storeFiltered(out + size_t(r) * size_t(outStride) + size_t(x0), block[r], x1 - x0, clampFloat);
    }
}

// Turns the run-time tap count into a template argument, so that the tap loops have a constant
// length. A count other than 4, 5 or 7 throws before anything is written; a new kernel size needs
// a branch here and in filterColumnsToRows.
template <class T>
void weightedRowSumsToColumns(float* columns, const T* const* rows, const float* weights, int taps, int height,
                              int width)
{
    if (taps == 4)
        weightedRowSumsToColumns<T, 4>(columns, rows, weights, height, width);
    else if (taps == 5)
        weightedRowSumsToColumns<T, 5>(columns, rows, weights, height, width);
    else if (taps == 7)
        weightedRowSumsToColumns<T, 7>(columns, rows, weights, height, width);
    else
        throw std::invalid_argument("weightedRowSumsToColumns: 4, 5 or 7 taps");
}

template <class T>
void filterColumnsToRows(T* out, int outStride, int outWidth, const float* columns, int width, int height,
                         const int* first, const uint8_t* edge, const float* weights, int taps, bool clampFloat)
{
    if (taps == 4)
        filterColumnsToRows<T, 4>(out, outStride, outWidth, columns, width, height, first, edge, weights, clampFloat);
    else if (taps == 5)
        filterColumnsToRows<T, 5>(out, outStride, outWidth, columns, width, height, first, edge, weights, clampFloat);
    else if (taps == 7)
        filterColumnsToRows<T, 7>(out, outStride, outWidth, columns, width, height, first, edge, weights, clampFloat);
    else
        throw std::invalid_argument("filterColumnsToRows: 4, 5 or 7 taps");
}

// The templates are defined in this source file, so other translation units can link only against
// the sample types instantiated here. A further type needs its own lines for each function.
template void weightedRowSumsToColumns<unsigned char>(float*, const unsigned char* const*, const float*, int, int,
                                                      int);
template void weightedRowSumsToColumns<unsigned short>(float*, const unsigned short* const*, const float*, int, int,
                                                       int);
template void weightedRowSumsToColumns<float>(float*, const float* const*, const float*, int, int, int);
template void filterColumnsToRows<unsigned char>(unsigned char*, int, int, const float*, int, int, const int*,
                                                 const uint8_t*, const float*, int, bool);
template void filterColumnsToRows<unsigned short>(unsigned short*, int, int, const float*, int, int, const int*,
                                                  const uint8_t*, const float*, int, bool);
template void filterColumnsToRows<float>(float*, int, int, const float*, int, int, const int*, const uint8_t*,
                                         const float*, int, bool);

// Converts n filtered values to samples. The vector part takes whole groups and fromFiltered the
// rest: 20 bytes are split into 16 and 4. Both must round and clamp alike, or a sample's value
// would depend on its position in the row.
template <class T>
void storeFiltered(T* out, const float* in, int n, bool clampFloat)
{
    int x = 0;
    if (Simd::level() > 0)
        x = storeFilteredSSE2(out, in, n, clampFloat);
    for (; x < n; ++x)
        out[x] = fromFiltered<T>(in[x], clampFloat);
}

template void storeFiltered<unsigned char>(unsigned char*, const float*, int, bool);
template void storeFiltered<unsigned short>(unsigned short*, const float*, int, bool);
template void storeFiltered<float>(float*, const float*, int, bool);

// Blends taps source rows into one row of n floats; no rounding or clamping happens here. At level
// 0 x stays 0 and the scalar loop does the whole row.
template <class T>
void weightedRowSum(float* out, const T* const* rows, const float* weights, int taps, int n)
{
    int x = 0;
    if (Simd::level() > 0)
        x = weightedRowSumSSE2(out, rows, weights, taps, n);
    weightedRowSumScalar(out, rows, weights, taps, x, n);
}

template void weightedRowSum<unsigned char>(float*, const unsigned char* const*, const float*, int, int);
template void weightedRowSum<unsigned short>(float*, const unsigned short* const*, const float*, int, int);
template void weightedRowSum<float>(float*, const float* const*, const float*, int, int);

// Horizontal filtering of a band of float rows, packed width apart, into rows packed outWidth
// apart. The vector path needs scratch for (width + outWidth) * 64 floats and a height of at most
// 64; the scalar path leaves scratch unused. More than 8 taps go to the scalar path at any level.
void filterBandRows(float* out, int outWidth, const float* band, int width, int height, const int* first,
                    const uint8_t* edge, const float* weights, int taps, float* scratch)
{
    if (Simd::level() > 0 && taps <= 8)
        filterBandRowsSSE2(out, outWidth, band, width, height, first, edge, weights, taps, scratch);
    else
        filterBandRowsScalar(out, outWidth, band, width, height, first, edge, weights, taps);
}

} // namespace Pelor::DataStorage::Resample
