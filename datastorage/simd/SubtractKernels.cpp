// The 81 vector kernels of subtract over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncSubtract: B = c1 - c2 where the source is below the
// backdrop, else 0 (a NaN comparison gives 0), weighted (a1 B) a2.
struct SubtractTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 x1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        const __m128 b = _mm_and_ps(_mm_cmplt_ps(e.c2, e.c1), _mm_sub_ps(e.c1, e.c2));
        return separableNumerator(e, x1, x2, _mm_mul_ps(_mm_mul_ps(e.a1, b), e.a2));
    }
};

PELOR_COMBINER_KERNELS(SubtractFn, SubtractTerm)

} // namespace Pelor::DataStorage::Simd
