// The 81 vector kernels of plus over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncPlus: the blend value c1 + c2 limited to 0..1 (1 where it
// exceeds 1, then 0 where it is below 0; a NaN stays NaN), weighed as
// (B a1) a2.
struct PlusTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 b = _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(one, _mm_add_ps(e.c1, e.c2)));
        const __m128 x1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        return separableNumerator(e, x1, x2, _mm_mul_ps(_mm_mul_ps(b, e.a1), e.a2));
    }
};

PELOR_COMBINER_KERNELS(PlusFn, PlusTerm)

} // namespace Pelor::DataStorage::Simd
