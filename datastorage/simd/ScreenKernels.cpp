// The 81 vector kernels of screen over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncScreen: the whole numerator (x1 + x2) - x1 x2 with the
// premultiplied colours x1 = c1 a1 and x2 = c2 a2, the shape of the union
// alpha, so white over white gives exactly the union alpha.
struct ScreenTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 x1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        return _mm_sub_ps(_mm_add_ps(x1, x2), _mm_mul_ps(x1, x2));
    }
};

PELOR_COMBINER_KERNELS(ScreenFn, ScreenTerm)

} // namespace Pelor::DataStorage::Simd
