/*
 * Averages each 2 x 2 block of two adjacent rows into one sample of a row half as wide, for 8-bit,
 * 16-bit and float samples. Each overload handles whole vector steps only and returns the number
 * of outputs written, so the outputs from there up to n are left to the caller. Integer means
 * round to nearest with halves up, while float means are the plain sum times 0.25.
 */
#include "datastorage/simd/HalveRows.h"

#include <emmintrin.h>

#define PELOR_SSE2 __attribute__((target("sse2")))

namespace Pelor::DataStorage::Simd {

// 16 outputs from 32 bytes of each row: the bytes of each pair are summed in
// 16-bit lanes (even bytes masked, odd bytes shifted down).
PELOR_SSE2 int halveRowPair(int n, uint8_t* dst, const uint8_t* upper, const uint8_t* lower)
{
    const int m = n & ~15;
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i two = _mm_set1_epi16(2);
    auto pairs = [&](const uint8_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_add_epi16(_mm_and_si128(v, low), _mm_srli_epi16(v, 8));
    };
    for (int i = 0; i < m; i += 16) {
        // Adding 2 before the shift by 2 rounds halves up: 1, 1, 2, 2 sum to 6, and 8 >> 2 is 2.
        // The largest sum, 4 x 255 + 2 = 1022, fits a 16-bit lane.
        const __m128i a = _mm_add_epi16(_mm_add_epi16(pairs(upper + 2 * i), pairs(lower + 2 * i)), two);
        const __m128i b = _mm_add_epi16(_mm_add_epi16(pairs(upper + 2 * i + 16), pairs(lower + 2 * i + 16)), two);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_packus_epi16(_mm_srli_epi16(a, 2), _mm_srli_epi16(b, 2)));
    }
    return m;
}

// 8 outputs from 16 samples of each row, summed in 32-bit lanes; the results
// (at most 65535) are packed through the signed range.
PELOR_SSE2 int halveRowPair(int n, uint16_t* dst, const uint16_t* upper, const uint16_t* lower)
{
    const int m = n & ~7;
    const __m128i low = _mm_set1_epi32(0xFFFF);
    const __m128i two = _mm_set1_epi32(2);
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i bias16 = _mm_set1_epi16(int16_t(0x8000));
    auto pairs = [&](const uint16_t* p) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        return _mm_add_epi32(_mm_and_si128(v, low), _mm_srli_epi32(v, 16));
    };
    for (int i = 0; i < m; i += 8) {
        const __m128i a = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(pairs(upper + 2 * i), pairs(lower + 2 * i)), two), 2);
        const __m128i b = _mm_srli_epi32(
            _mm_add_epi32(_mm_add_epi32(pairs(upper + 2 * i + 8), pairs(lower + 2 * i + 8)), two), 2);
        // SSE2 packs 32-bit lanes only with signed saturation, which would clamp means above
        // 32767. Shifting the range down by 32768 avoids that, and flipping the top bit restores
        // it: 65535 becomes 32767, then 0xFFFF.
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_xor_si128(packed, bias16));
    }
    return m;
}

// 4 outputs from 8 samples of each row, in the scalar order of additions.
PELOR_SSE2 int halveRowPair(int n, float* dst, const float* upper, const float* lower)
{
    const int m = n & ~3;
    const __m128 quarter = _mm_set1_ps(0.25f);
    for (int i = 0; i < m; i += 4) {
        const __m128 u0 = _mm_loadu_ps(upper + 2 * i), u1 = _mm_loadu_ps(upper + 2 * i + 4);
        const __m128 l0 = _mm_loadu_ps(lower + 2 * i), l1 = _mm_loadu_ps(lower + 2 * i + 4);
        // a and c take the even samples of the upper and lower row, b and d the odd ones, so lane
        // k holds the four samples of output i + k.
        const __m128 a = _mm_shuffle_ps(u0, u1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 b = _mm_shuffle_ps(u0, u1, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 c = _mm_shuffle_ps(l0, l1, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 d = _mm_shuffle_ps(l0, l1, _MM_SHUFFLE(3, 1, 3, 1));
        // Float addition is not associative, so regrouping as (a + b) + (c + d) could change the
        // last bits.
        _mm_storeu_ps(dst + i, _mm_mul_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(a, b), c), d), quarter));
    }
    return m;
}

} // namespace Pelor::DataStorage::Simd
