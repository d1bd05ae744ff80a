/*
 * Resamples a rectangle in four stages that hand over plain float rows. A source row is widened to
 * floats with its edge samples repeated, its horizontal products are laid out in four planes of 64
 * columns, four such rows are summed under the row weights, and the sums are stored as samples.
 * The products don't depend on the row weights, so one source row's products can serve several
 * destination rows. Weights, products and sums must be 16-byte aligned; widened rows and sample
 * output need not be.
 */
#include "datastorage/simd/BicubicKernels.h"

#include "datastorage/simd/AddToSum.h"

#include <emmintrin.h>

#include <cstring>

namespace Pelor::DataStorage::Simd {

namespace {

// For n of 0 or more: 17 to a multiple of 16 gives 32, 16 stays 16, 0 stays 0.
int roundUp(int n, int to) { return (n + to - 1) / to * to; }

// Runs after the samples are in place, since it copies from them, and needs a count of at least 1.
// With count 3, entries 0 and 1 repeat entry 2, and entries 5 and 6 repeat entry 4.
void pad(int count, float* out)
{
    for (int i = 0; i < BicubicPad; ++i) {
        out[i] = out[BicubicPad];
        out[BicubicPad + count + i] = out[BicubicPad + count - 1];
    }
}

// Stores four vectors of sums as 8 or 16-bit samples: 0.5 added to
// non-negative sums, then clamped to the full value and truncated;
// negative sums and NaN give 0.
__attribute__((target("sse2"))) __m128i roundedSamples(__m128 sum, __m128 full)
{
    // The comparison is false for NaN as well as for negatives, so this one mask zeroes both.
    const __m128 nonNegative = _mm_cmpge_ps(sum, _mm_setzero_ps());
    // The clamp comes before the conversion, which can't represent very large floats. For 8 bits,
    // 254.5 becomes 255 and 300 is cut to 255.
    const __m128 r = _mm_min_ps(_mm_add_ps(sum, _mm_set1_ps(0.5f)), full);
    return _mm_and_si128(_mm_cvttps_epi32(r), _mm_castps_si128(nonNegative));
}

} // namespace

__attribute__((target("sse2"))) void bicubicWidenRow(const uint8_t* in, int count, float* out)
{
    float* o = out + BicubicPad;
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    // Whole groups only, so nothing past the input's end is read; the scalar loop takes the rest.
    for (; i + 16 <= count; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
        _mm_storeu_ps(o + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)));
        _mm_storeu_ps(o + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)));
        _mm_storeu_ps(o + i + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)));
        _mm_storeu_ps(o + i + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)));
    }
    for (; i < count; ++i)
        o[i] = float(in[i]);
    pad(count, out);
}

__attribute__((target("sse2"))) void bicubicWidenRow(const uint16_t* in, int count, float* out)
{
    float* o = out + BicubicPad;
    int i = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; i + 8 <= count; i += 8) {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_ps(o + i, _mm_cvtepi32_ps(_mm_unpacklo_epi16(w, zero)));
        _mm_storeu_ps(o + i + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(w, zero)));
    }
    for (; i < count; ++i)
        o[i] = float(in[i]);
    pad(count, out);
}

void bicubicWidenRow(const float* in, int count, float* out)
{
    std::memcpy(out + BicubicPad, in, size_t(count) * sizeof(float));
    pad(count, out);
}

// Each load takes four samples, so a start must lie between -BicubicPad and the source count less
// 2 to stay within the padded row.
__attribute__((target("sse2"))) void bicubicProducts(const float* row, const int* start, const float (*weights)[4],
                                                     int count, float* products)
{
    // Whole groups of sixteen, as the sums read them.
    for (int i = 0; i < roundUp(count, 16); i += 4) {
        // Lane k of p<q>: the product of window sample k of column i + q.
        __m128 p0 = _mm_mul_ps(_mm_loadu_ps(row + start[i]), _mm_load_ps(weights[i]));
        __m128 p1 = _mm_mul_ps(_mm_loadu_ps(row + start[i + 1]), _mm_load_ps(weights[i + 1]));
        __m128 p2 = _mm_mul_ps(_mm_loadu_ps(row + start[i + 2]), _mm_load_ps(weights[i + 2]));
        __m128 p3 = _mm_mul_ps(_mm_loadu_ps(row + start[i + 3]), _mm_load_ps(weights[i + 3]));
        // Afterwards p<k> holds product k of columns i to i + 3, ready for plane k.
        _MM_TRANSPOSE4_PS(p0, p1, p2, p3);
        _mm_store_ps(products + i, p0);
        _mm_store_ps(products + 64 + i, p1);
        _mm_store_ps(products + 128 + i, p2);
        _mm_store_ps(products + 192 + i, p3);
    }
}

__attribute__((target("sse2"))) void bicubicSums(const float* const* products, const float* v, int count,
                                                 float* sums)
{
    // Sixteen columns at a time: four independent sums keep the adder busy.
    for (int i = 0; i < roundUp(count, 16); i += 16) {
        __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps(), s2 = _mm_setzero_ps(), s3 = _mm_setzero_ps();
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const __m128 vj = _mm_set1_ps(v[j]);
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                // Row 1, window sample 2, column 16 is read at products[1] + 144. Adding a row's
                // four products first and scaling once by v[j] would round differently.
                const float* p = products[j] + 64 * k + i;
                s0 = addToSum(s0, _mm_mul_ps(_mm_load_ps(p), vj));
                s1 = addToSum(s1, _mm_mul_ps(_mm_load_ps(p + 4), vj));
                s2 = addToSum(s2, _mm_mul_ps(_mm_load_ps(p + 8), vj));
                s3 = addToSum(s3, _mm_mul_ps(_mm_load_ps(p + 12), vj));
            }
        }
        _mm_store_ps(sums + i, s0);
        _mm_store_ps(sums + i + 4, s1);
        _mm_store_ps(sums + i + 8, s2);
        _mm_store_ps(sums + i + 12, s3);
    }
}

__attribute__((target("sse2"))) void bicubicStore(const float* sums, int count, uint8_t* out)
{
    const __m128 full = _mm_set1_ps(255.0f);
    // Whole groups are written: a count of 20 stores 32 samples, so the output needs that room.
    for (int i = 0; i < roundUp(count, 16); i += 16) {
        const __m128i a = _mm_packs_epi32(roundedSamples(_mm_load_ps(sums + i), full),
                                          roundedSamples(_mm_load_ps(sums + i + 4), full));
        const __m128i b = _mm_packs_epi32(roundedSamples(_mm_load_ps(sums + i + 8), full),
                                          roundedSamples(_mm_load_ps(sums + i + 12), full));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
}

__attribute__((target("sse2"))) void bicubicStore(const float* sums, int count, uint16_t* out)
{
    const __m128 full = _mm_set1_ps(65535.0f);
    // Signed packing: shift 0..65535 into the int16 range and back.
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(int16_t(-32768));
    for (int i = 0; i < roundUp(count, 8); i += 8) {
        // Without the shift the signed pack would cut everything above 32767. 65535 goes through
        // as 32767 and the final xor turns it back into 65535.
        const __m128i a = _mm_sub_epi32(roundedSamples(_mm_load_ps(sums + i), full), bias32);
        const __m128i b = _mm_sub_epi32(roundedSamples(_mm_load_ps(sums + i + 4), full), bias32);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_xor_si128(_mm_packs_epi32(a, b), bias16));
    }
}

__attribute__((target("sse2"))) void bicubicStore(const float* sums, int count, float* out)
{
    const __m128 one = _mm_set1_ps(1.0f);
    for (int i = 0; i < roundUp(count, 4); i += 4) {
        const __m128 s = _mm_load_ps(sums + i);
        // The mask clears NaN, which the minimum alone would turn into 1, along with negatives.
        _mm_storeu_ps(out + i, _mm_and_ps(_mm_min_ps(s, one), _mm_cmpgt_ps(s, _mm_setzero_ps())));
    }
}

} // namespace Pelor::DataStorage::Simd
