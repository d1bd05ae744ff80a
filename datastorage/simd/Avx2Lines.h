#pragma once

// The 256-bit forms of the passes that run several lines at once (the blur's
// box passes, the circular filter's line passes): each lane follows its own
// line with the same operations in the same order as the 128-bit and scalar
// forms, so every form gives the same bits. Functions that use these
// instructions carry PELOR_AVX2 and run only when Simd::hasAVX2() reports
// it; nothing is built with AVX2 flags and no FMA is enabled, so products and
// sums stay separately rounded.

#include <immintrin.h>

#include <cstddef>

#define PELOR_AVX2 __attribute__((target("avx2")))

namespace Pelor::DataStorage::Simd {

// Four rows of eight floats (r0..r3) stored transposed: column j of the four
// rows goes to out + j * stride as four consecutive floats (16-byte stores).
PELOR_AVX2 inline void storeTransposed4x8(__m256 r0, __m256 r1, __m256 r2, __m256 r3, float* out, ptrdiff_t stride)
{
    const __m256 t0 = _mm256_unpacklo_ps(r0, r1); // columns 0, 1 | 4, 5 of rows 0, 1
    const __m256 t1 = _mm256_unpackhi_ps(r0, r1); // columns 2, 3 | 6, 7 of rows 0, 1
    const __m256 t2 = _mm256_unpacklo_ps(r2, r3);
    const __m256 t3 = _mm256_unpackhi_ps(r2, r3);
    const __m256 c04 = _mm256_shuffle_ps(t0, t2, 0x44);
    const __m256 c15 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 c26 = _mm256_shuffle_ps(t1, t3, 0x44);
    const __m256 c37 = _mm256_shuffle_ps(t1, t3, 0xEE);
    _mm_storeu_ps(out, _mm256_castps256_ps128(c04));
    _mm_storeu_ps(out + stride, _mm256_castps256_ps128(c15));
    _mm_storeu_ps(out + 2 * stride, _mm256_castps256_ps128(c26));
    _mm_storeu_ps(out + 3 * stride, _mm256_castps256_ps128(c37));
    _mm_storeu_ps(out + 4 * stride, _mm256_extractf128_ps(c04, 1));
    _mm_storeu_ps(out + 5 * stride, _mm256_extractf128_ps(c15, 1));
    _mm_storeu_ps(out + 6 * stride, _mm256_extractf128_ps(c26, 1));
    _mm_storeu_ps(out + 7 * stride, _mm256_extractf128_ps(c37, 1));
}

} // namespace Pelor::DataStorage::Simd
