// The 81 vector kernels of colour burn over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncColorBurn, with p1 = c1 a1 and p2 = c2 a2:
//   p2 == 0: (1 - a2) p1, plus m where p1 == a1 (a white backdrop)
//   else     ((p1 (1 - a2) + p2 (1 - a1)) + m) - min(1, (1 - c1) / c2) m
// where the minimum is 1 only where 1 < the quotient (minps with 1 first, so
// a NaN quotient stays NaN as in the scalar loop). A group whose source adds
// no colour in any lane divides nothing.
struct ColorBurnTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 p1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 p2 = _mm_mul_ps(e.c2, e.a2);
        const __m128 uncoveredBackdrop = _mm_mul_ps(_mm_sub_ps(one, e.a2), p1);
        const __m128 white = _mm_cmpeq_ps(p1, e.a1);
        const __m128 noSource = _mm_add_ps(uncoveredBackdrop, _mm_and_ps(white, e.m));
        const __m128 blank = _mm_cmpeq_ps(p2, _mm_setzero_ps());
        if (allLanes(blank))
            return noSource;
        const __m128 s = _mm_add_ps(
            _mm_add_ps(_mm_mul_ps(p1, _mm_sub_ps(one, e.a2)), _mm_mul_ps(p2, _mm_sub_ps(one, e.a1))), e.m);
        const __m128 t = _mm_div_ps(_mm_sub_ps(one, e.c1), e.c2);
        const __m128 burn = _mm_sub_ps(s, _mm_mul_ps(_mm_min_ps(one, t), e.m));
        return selectLanes(blank, noSource, burn);
    }
};

PELOR_COMBINER_KERNELS(ColorBurnFn, ColorBurnTerm)

} // namespace Pelor::DataStorage::Simd
