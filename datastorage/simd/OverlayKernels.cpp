// The 81 vector kernels of overlay over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncOverlay, with X1 = c1 a1 and X2 = c2 a2: (X1 X2) 2 where
// a1 >= X1 + X1 (backdrop at most 1/2), else m - ((a2 - X2)(a1 - X1)) 2 (also
// for a NaN, whose comparison fails). Both forms are computed and one is
// selected per lane.
struct OverlayTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 two = _mm_set1_ps(2.0f);
        const __m128 x1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        const __m128 low = _mm_cmpge_ps(e.a1, _mm_add_ps(x1, x1));
        const __m128 multiply = _mm_mul_ps(_mm_mul_ps(x1, x2), two);
        const __m128 screen =
            _mm_sub_ps(e.m, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(e.a2, x2), _mm_sub_ps(e.a1, x1)), two));
        return separableNumerator(e, x1, x2, selectLanes(low, multiply, screen));
    }
};

PELOR_COMBINER_KERNELS(OverlayFn, OverlayTerm)

} // namespace Pelor::DataStorage::Simd
