// The 81 vector kernels of exclusion over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncExclusion, with P1, P2, Q1 and Q2 as for difference:
// N = ((Q2 + Q1) - ((P2 + P2) P1)) + ((((1 - a1) P2) + ((1 - a2) P1)) + 0).
struct ExclusionTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 zero = _mm_setzero_ps();
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 p1 = _mm_add_ps(_mm_mul_ps(e.c1, e.a1), zero);
        const __m128 p2 = _mm_add_ps(_mm_mul_ps(e.c2, e.a2), zero);
        const __m128 q1 = _mm_add_ps(_mm_mul_ps(p1, e.a2), zero);
        const __m128 q2 = _mm_add_ps(_mm_mul_ps(p2, e.a1), zero);
        const __m128 overlap = _mm_sub_ps(_mm_add_ps(q2, q1), _mm_mul_ps(_mm_add_ps(p2, p2), p1));
        const __m128 uncovered =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, e.a1), p2), _mm_mul_ps(_mm_sub_ps(one, e.a2), p1)), zero);
        return _mm_add_ps(overlap, uncovered);
    }
};

PELOR_COMBINER_KERNELS(ExclusionFn, ExclusionTerm)

} // namespace Pelor::DataStorage::Simd
