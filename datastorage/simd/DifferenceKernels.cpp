// The 81 vector kernels of difference over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncDifference, from the premultiplied colours (+ 0 turns -0
// into +0): P1 = c1 a1, P2 = c2 a2, Q1 = P1 a2, Q2 = P2 a1; m = Q2 where
// Q2 < Q1, else Q1 (minps with Q2 first: Q1 for equal terms and for a NaN on
// either side, as the scalar loop); N = (P2 + P1) - (m + m).
struct DifferenceTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 zero = _mm_setzero_ps();
        const __m128 p1 = _mm_add_ps(_mm_mul_ps(e.c1, e.a1), zero);
        const __m128 p2 = _mm_add_ps(_mm_mul_ps(e.c2, e.a2), zero);
        const __m128 q1 = _mm_add_ps(_mm_mul_ps(p1, e.a2), zero);
        const __m128 q2 = _mm_add_ps(_mm_mul_ps(p2, e.a1), zero);
        const __m128 m = _mm_min_ps(q2, q1);
        return _mm_sub_ps(_mm_add_ps(p2, p1), _mm_add_ps(m, m));
    }
};

PELOR_COMBINER_KERNELS(DifferenceFn, DifferenceTerm)

} // namespace Pelor::DataStorage::Simd
