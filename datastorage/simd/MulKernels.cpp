// The two-factor multiply kernels (see MulKernels.h): one template over the
// type codes, instantiated for the 27 combinations.

#include "datastorage/simd/MulKernels.h"

#include "datastorage/interpolation/DomainArithmetic.h"
#include "datastorage/simd/KernelPrimitives.h"

namespace Pelor::DataStorage::Simd {

namespace MulKernelDetail {

// The members whose loop sits in the entry rather than in a row kernel.
constexpr bool inlinedLoop(int t0, int t1, int t2)
{
    // Both inputs 8-bit with an integer result, or both float with any result; (-3, -1, -1) fails
    // the t0 test and keeps its row kernel.
    return (t1 == -1 && t2 == -1 && t0 != -3) || (t1 == -3 && t2 == -3);
}

// Aligned = true is a promise that all three pointers are 16-byte aligned, since it selects the
// loads as well as the store; run makes that choice.
template <int T0, int T1, int T2, bool Aligned>
PELOR_SSE2 int rows(const int size[2], int step, void* dst, const void* a, const void* b)
{
    // T0 has no say here: with an 8-bit and a float input, even a float result takes at most 256
    // distinct values.
    constexpr int W = promotedType(T1, T2);
    constexpr Store S = kResultStore<T0, Aligned>;
    auto* d = static_cast<SampleOf<T0>*>(dst);
    const auto* pa = static_cast<const SampleOf<T1>*>(a);
    const auto* pb = static_cast<const SampleOf<T2>*>(b);
    // The offset o counts samples, not bytes, so one value serves buffers of different element
    // sizes: 16 samples are 16, 32 or 64 bytes.
    return forEachStep(size, step, [&](long o) {
        const Samples16<W> p =
            mulSamples<W>(loadSamplesAs<W, T1, Aligned>(pa + o), loadSamplesAs<W, T2, Aligned>(pb + o));
        // For example, 8-bit 200 times 16-bit 65535 is formed as 51400 x 65535 / 65535 = 51400,
        // and an 8-bit result gets floor((51400 + 128) / 257) = 200.
        storeSamples<T0, S>(d + o, convertSamples<T0, W>(p));
    });
}

template <int T0, int T1, int T2>
PELOR_SSE2 int run(const int size[2], int step, void* dst, const void* a, const void* b)
{
    if (streamable(dst, a, b)) {
        const int r = rows<T0, T1, T2, true>(size, step, dst, a, b);
        // Streaming stores are weakly ordered, so the fence has to come after the last row and
        // before the caller can announce the tile as written.
        storeFence();
        return r;
    }
    return rows<T0, T1, T2, false>(size, step, dst, a, b);
}

} // namespace MulKernelDetail

template <int T0, int T1, int T2>
int MulFn::applyStep(const int size[2], int step, void* dst, const void* a, const void* b)
{
    static_assert(!MulKernelDetail::inlinedLoop(T0, T1, T2), "this member runs its loop in apply");
    return MulKernelDetail::run<T0, T1, T2>(size, step, dst, a, b);
}

template <int T0, int T1, int T2>
int MulFn::apply(const int size[2], void* dst, const void* a, const void* b)
{
    // This must stay if constexpr: a plain if would instantiate applyStep for the inlined members
    // too and trip its static_assert.
    if constexpr (MulKernelDetail::inlinedLoop(T0, T1, T2))
        return MulKernelDetail::run<T0, T1, T2>(size, 16, dst, a, b);
    else
        return applyStep<T0, T1, T2>(size, 16, dst, a, b);
}

#define PELOR_MUL_MEMBER(T0, T1, T2)                                                                                \
    template int MulFn::apply<T0, T1, T2>(const int[2], void*, const void*, const void*);                          \
    template int MulFn::applyStep<T0, T1, T2>(const int[2], int, void*, const void*, const void*);
#define PELOR_MUL_ENTRY(T0, T1, T2) template int MulFn::apply<T0, T1, T2>(const int[2], void*, const void*, const void*);

// The templates are defined only in this source file, so other files link against these
// instantiations; a member for which inlinedLoop is true must use the ENTRY form.
PELOR_MUL_ENTRY(-1, -1, -1)
PELOR_MUL_MEMBER(-1, -1, -2)
PELOR_MUL_MEMBER(-1, -1, -3)
PELOR_MUL_MEMBER(-1, -2, -1)
PELOR_MUL_MEMBER(-1, -2, -2)
PELOR_MUL_MEMBER(-1, -2, -3)
PELOR_MUL_MEMBER(-1, -3, -1)
PELOR_MUL_MEMBER(-1, -3, -2)
PELOR_MUL_ENTRY(-1, -3, -3)
PELOR_MUL_ENTRY(-2, -1, -1)
PELOR_MUL_MEMBER(-2, -1, -2)
PELOR_MUL_MEMBER(-2, -1, -3)
PELOR_MUL_MEMBER(-2, -2, -1)
PELOR_MUL_MEMBER(-2, -2, -2)
PELOR_MUL_MEMBER(-2, -2, -3)
PELOR_MUL_MEMBER(-2, -3, -1)
PELOR_MUL_MEMBER(-2, -3, -2)
PELOR_MUL_ENTRY(-2, -3, -3)
PELOR_MUL_MEMBER(-3, -1, -1)
PELOR_MUL_MEMBER(-3, -1, -2)
PELOR_MUL_MEMBER(-3, -1, -3)
PELOR_MUL_MEMBER(-3, -2, -1)
PELOR_MUL_MEMBER(-3, -2, -2)
PELOR_MUL_MEMBER(-3, -2, -3)
PELOR_MUL_MEMBER(-3, -3, -1)
PELOR_MUL_MEMBER(-3, -3, -2)
PELOR_MUL_ENTRY(-3, -3, -3)

#undef PELOR_MUL_MEMBER
#undef PELOR_MUL_ENTRY

} // namespace Pelor::DataStorage::Simd
