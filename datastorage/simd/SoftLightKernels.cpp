// The 81 vector kernels of soft light over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncSoftLight, with cb = c1 (the backdrop colour itself),
// X1 = cb a1, X2 = c2 a2, S = X2 + X2 and o = (S - a2) a1:
//   a2 >= S (source at most 1/2):           t = (1 - cb)(o cb)
//   else a1 >= X1 4 (backdrop at most 1/4): t = (((cb - 1)(cb 16 + 4)) + 7)(o cb)
//   else                                    t = (sqrt(cb) - cb) o
// and the overlap X1 a2 + t. The same ordered comparisons choose per lane (a
// NaN falls through to the square root, as in the scalar loop); the square
// root form is computed only for a group of four in which some lane takes it.
struct SoftLightTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 cb = e.c1;
        const __m128 x1 = _mm_mul_ps(cb, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        const __m128 s = _mm_add_ps(x2, x2);
        const __m128 o = _mm_mul_ps(_mm_sub_ps(s, e.a2), e.a1);
        const __m128 ocb = _mm_mul_ps(o, cb);
        const __m128 darkSource = _mm_cmpge_ps(e.a2, s);
        const __m128 darkBackdrop = _mm_cmpge_ps(e.a1, _mm_mul_ps(x1, _mm_set1_ps(4.0f)));
        const __m128 low = _mm_mul_ps(_mm_sub_ps(one, cb), ocb);
        const __m128 poly = _mm_add_ps(_mm_mul_ps(_mm_add_ps(cb, _mm_set1_ps(-1.0f)),
                                                  _mm_add_ps(_mm_mul_ps(cb, _mm_set1_ps(16.0f)), _mm_set1_ps(4.0f))),
                                       _mm_set1_ps(7.0f));
        __m128 t = selectLanes(darkSource, low, _mm_mul_ps(poly, ocb));
        const __m128 noRoot = _mm_or_ps(darkSource, darkBackdrop);
        if (!allLanes(noRoot))
            t = selectLanes(noRoot, t, _mm_mul_ps(_mm_sub_ps(_mm_sqrt_ps(cb), cb), o));
        return separableNumerator(e, x1, x2, _mm_add_ps(_mm_mul_ps(x1, e.a2), t));
    }
};

PELOR_COMBINER_KERNELS(SoftLightFn, SoftLightTerm)

} // namespace Pelor::DataStorage::Simd
