// The 81 vector kernels of hard light over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncHardLight, with X1 = c1 a1 and X2 = c2 a2: P + P with
// P = X1 X2 where a2 >= X2 + X2 (source at most 1/2), else m - (Q + Q) with
// Q = (a1 - X1)(a2 - X2) (also for a NaN, whose comparison fails).
struct HardLightTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 x1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        const __m128 low = _mm_cmpge_ps(e.a2, _mm_add_ps(x2, x2));
        const __m128 product = _mm_mul_ps(x1, x2);
        const __m128 q = _mm_mul_ps(_mm_sub_ps(e.a1, x1), _mm_sub_ps(e.a2, x2));
        const __m128 screen = _mm_sub_ps(e.m, _mm_add_ps(q, q));
        return separableNumerator(e, x1, x2, selectLanes(low, _mm_add_ps(product, product), screen));
    }
};

PELOR_COMBINER_KERNELS(HardLightFn, HardLightTerm)

} // namespace Pelor::DataStorage::Simd
