// The 81 vector kernels of colour dodge over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncColorDodge, with x1 = c1 a1, x2 = c2 a2 and the uncovered
// parts S = x1 (1 - a2) + x2 (1 - a1), tested in this order per lane:
//   a2 > x2 (a visible source below white): S + m min(1, c1 / (1 - c2)),
//           the minimum 1 only where 1 < the quotient (a NaN stays NaN)
//   x1 == 0 (a black or transparent backdrop): x2 (1 - a1)
//   else:   S + m
// A group with no visible source below white divides nothing; one whose
// backdrop is black or transparent throughout as well needs only x2 (1 - a1).
struct ColorDodgeTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 x1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        const __m128 sourceOnly = _mm_mul_ps(x2, _mm_sub_ps(one, e.a1));
        const __m128 dodge = _mm_cmpgt_ps(e.a2, x2);
        const __m128 black = _mm_cmpeq_ps(x1, _mm_setzero_ps());
        if (!anyLane(dodge) && allLanes(black))
            return sourceOnly;
        const __m128 s = _mm_add_ps(_mm_mul_ps(x1, _mm_sub_ps(one, e.a2)), sourceOnly);
        const __m128 rest = selectLanes(black, sourceOnly, _mm_add_ps(s, e.m));
        if (!anyLane(dodge))
            return rest;
        const __m128 q = _mm_div_ps(e.c1, _mm_sub_ps(one, e.c2));
        const __m128 dodged = _mm_add_ps(s, _mm_mul_ps(e.m, _mm_min_ps(one, q)));
        return selectLanes(dodge, dodged, rest);
    }
};

PELOR_COMBINER_KERNELS(ColorDodgeFn, ColorDodgeTerm)

} // namespace Pelor::DataStorage::Simd
