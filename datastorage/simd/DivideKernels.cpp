// The 81 vector kernels of divide over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncDivide: B = 1 where the backdrop is at least the source (a
// black source included, so integer samples never divide by zero) and not
// black, 0 where it is black, else c1 / c2 by a correctly rounded division,
// weighted (a1 B) a2. A group of four at least its source in every lane
// does not divide.
struct DivideTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 x1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        const __m128 atLeast = _mm_cmpge_ps(e.c1, e.c2);
        const __m128 whole = _mm_and_ps(one, _mm_cmpneq_ps(e.c1, _mm_setzero_ps()));
        const __m128 b = allLanes(atLeast) ? whole : selectLanes(atLeast, whole, _mm_div_ps(e.c1, e.c2));
        return separableNumerator(e, x1, x2, _mm_mul_ps(_mm_mul_ps(e.a1, b), e.a2));
    }
};

PELOR_COMBINER_KERNELS(DivideFn, DivideTerm)

} // namespace Pelor::DataStorage::Simd
