// The 81 vector kernels of multiply over the combiner kernel frame.

#include "datastorage/simd/CombinerKernel.h"

namespace Pelor::DataStorage::Simd {

// As internalFuncMultiply: the overlap term is the product of the
// premultiplied colours, (c1 a1)(c2 a2).
struct MultiplyTerm {
    PELOR_SSE2 static __m128 numerator(const TermLanes& e)
    {
        const __m128 x1 = _mm_mul_ps(e.c1, e.a1);
        const __m128 x2 = _mm_mul_ps(e.c2, e.a2);
        return separableNumerator(e, x1, x2, _mm_mul_ps(x1, x2));
    }
};

PELOR_COMBINER_KERNELS(MultiplyFn, MultiplyTerm)

} // namespace Pelor::DataStorage::Simd
