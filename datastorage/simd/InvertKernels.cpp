// The invert kernels (see InvertKernels.h): one template over the type
// codes, instantiated for the nine combinations.

#include "datastorage/simd/InvertKernels.h"

#include "datastorage/simd/KernelPrimitives.h"

namespace Pelor::DataStorage::Simd {

namespace InvertKernelDetail {

// Full scale minus each sample: the complement of an integer sample, 1.0 - x
// in single precision for a float.
template <int Code>
PELOR_SSE2 inline Samples16<Code> inverted(Samples16<Code> s)
{
    const __m128i ones = _mm_set1_epi32(-1);
    if constexpr (Code == ElementType::UInt8) {
        s.v = _mm_xor_si128(s.v, ones);
    } else if constexpr (Code == ElementType::UInt16) {
        s.lo = _mm_xor_si128(s.lo, ones);
        s.hi = _mm_xor_si128(s.hi, ones);
    } else {
        const __m128 one = _mm_set1_ps(1.0f);
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            s.f.q[k] = _mm_sub_ps(one, s.f.q[k]);
    }
    return s;
}

template <int T0, int T1, bool Aligned>
PELOR_SSE2 int rows(const int size[2], void* dst, const void* src)
{
    constexpr Store S = kResultStore<T0, Aligned>;
    auto* d = static_cast<SampleOf<T0>*>(dst);
    const auto* s = static_cast<const SampleOf<T1>*>(src);
    return forEachStep(size, 16, [&](long o) {
        storeSamples<T0, S>(d + o, convertSamples<T0, T1>(inverted<T1>(loadSamples<T1, Aligned>(s + o))));
    });
}

} // namespace InvertKernelDetail

template <int T0, int T1>
int InvertFn::apply(const int size[2], void* dst, const void* src)
{
    if (streamable(dst, src)) {
        const int r = InvertKernelDetail::rows<T0, T1, true>(size, dst, src);
        storeFence();
        return r;
    }
    return InvertKernelDetail::rows<T0, T1, false>(size, dst, src);
}

#define PELOR_INVERT_MEMBER(T0, T1) template int InvertFn::apply<T0, T1>(const int[2], void*, const void*);

PELOR_INVERT_MEMBER(-1, -1)
PELOR_INVERT_MEMBER(-1, -2)
PELOR_INVERT_MEMBER(-1, -3)
PELOR_INVERT_MEMBER(-2, -1)
PELOR_INVERT_MEMBER(-2, -2)
PELOR_INVERT_MEMBER(-2, -3)
PELOR_INVERT_MEMBER(-3, -1)
PELOR_INVERT_MEMBER(-3, -2)
PELOR_INVERT_MEMBER(-3, -3)

#undef PELOR_INVERT_MEMBER

} // namespace Pelor::DataStorage::Simd
