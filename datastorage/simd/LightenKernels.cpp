// The 81 vector kernels of lighten over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncLighten: the source term s = (c2 a2) a1 and the backdrop
// term b = (c1 a1) a2; s where s > b, else b (maxps with s first, so equal
// terms and a NaN on either side give b).
struct LightenTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 x1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        const __m128 s = _mm_mul_ps(x2, e.a1);
        const __m128 b = _mm_mul_ps(x1, e.a2);
        return separableNumerator(e, x1, x2, _mm_max_ps(s, b));
    }
};

PELOR_COMBINER_KERNELS(LightenFn, LightenTerm)

} // namespace Pelor::DataStorage::Simd
