// The 81 vector kernels of darken over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncDarken: the source term w2 = a1 (c2 a2) and the backdrop
// term w1 = a2 (c1 a1); w2 where w2 < w1, else w1 (minps with w2 first, so
// equal terms and a NaN on either side give w1).
struct DarkenTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 x1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        const __m128 w2 = _mm_mul_ps(e.a1, x2);
        const __m128 w1 = _mm_mul_ps(e.a2, x1);
        return separableNumerator(e, x1, x2, _mm_min_ps(w2, w1));
    }
};

PELOR_COMBINER_KERNELS(DarkenFn, DarkenTerm)

} // namespace Pelor::DataStorage::Simd
