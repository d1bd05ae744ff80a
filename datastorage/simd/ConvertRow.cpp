// The row converters (see ConvertRow.h): one template over the two type
// codes on the shared loads, conversions and stores of KernelPrimitives.h.

#include "datastorage/simd/ConvertRow.h"

#include "datastorage/simd/KernelPrimitives.h"

namespace Pelor::DataStorage::Simd {

namespace ConvertRowDetail {

// n must be a multiple of 16, because each pass writes sixteen samples. Aligned needs both
// pointers on 16-byte boundaries; sixteen samples of 1, 2 or 4 bytes are a multiple of 16 bytes,
// so every later step stays aligned too.
template <int Dst, int Src, bool Aligned>
PELOR_SSE2 void groups(int n, void* dst, const void* src)
{
    constexpr Store S = Aligned ? Store::Stream : Store::Unaligned;
    auto* d = static_cast<SampleOf<Dst>*>(dst);
    const auto* s = static_cast<const SampleOf<Src>*>(src);
    for (int i = 0; i < n; i += 16)
        storeSamples<Dst, S>(d + i, loadSamplesAs<Dst, Src, Aligned>(s + i));
}

} // namespace ConvertRowDetail

template <int Dst, int Src>
PELOR_SSE2 int convertRow(int count, void* dst, const void* src)
{
    static_assert(Dst != Src, "a run of one type is copied, not converted");
    // For a count of 37 this gives 32, leaving samples 32 to 36 to the caller.
    const int n = count / 16 * 16;
    if (count < 16)
        return n;
    if (streamable(dst, src)) {
        ConvertRowDetail::groups<Dst, Src, true>(n, dst, src);
        // Streaming stores are weakly ordered; without the fence another thread could see a later
        // store, such as a ready flag, before the converted samples.
        storeFence();
    } else {
        ConvertRowDetail::groups<Dst, Src, false>(n, dst, src);
    }
    return n;
}

template int convertRow<ElementType::UInt16, ElementType::UInt8>(int, void*, const void*);
template int convertRow<ElementType::Float, ElementType::UInt8>(int, void*, const void*);
template int convertRow<ElementType::UInt8, ElementType::UInt16>(int, void*, const void*);
template int convertRow<ElementType::Float, ElementType::UInt16>(int, void*, const void*);
template int convertRow<ElementType::UInt8, ElementType::Float>(int, void*, const void*);
template int convertRow<ElementType::UInt16, ElementType::Float>(int, void*, const void*);

} // namespace Pelor::DataStorage::Simd
