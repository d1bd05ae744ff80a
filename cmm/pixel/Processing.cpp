#include "cmm/pixel/Processing.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Pelor::CMM {

template <class In, class Out>
void tDynamicProcessor<In, Out>::Run(const void* src, void* dst, int count, const cXForm& xform) const
{
    const In& in = Input();
    const Out& out = Output();
    const int C = in.ExtraSlot(true), extrasIn = in.Extras();
    const int K = out.Colors(), extrasOut = out.Extras();
    const int carried = std::max(0, std::min({extrasOut, Detail::WorkingSlots - C, Detail::WorkingSlots - K}));

    uint16_t vin[Detail::WorkingSlots] = {}, vout[Detail::WorkingSlots] = {};
    // Extra channels the input lacks come out fully opaque.
    for (int s = C + extrasIn; s < C + extrasOut && s < Detail::WorkingSlots; ++s)
        vin[s] = 0xFFFF;
    if (count <= 0)
        return;

    const size_t inSize = size_t(in.PixelSize()), outSize = size_t(out.PixelSize());
    const uint8_t* s = static_cast<const uint8_t*>(src);
    uint8_t* d = static_cast<uint8_t*>(dst);
    const size_t n = size_t(count);

    // Writing pixel i in place must never reach input not yet read: fine when
    // the output starts no later and grows no faster than the input.
    const uintptr_t sa = reinterpret_cast<uintptr_t>(s), da = reinterpret_cast<uintptr_t>(d);
    const bool overlap = da < sa + n * inSize && sa < da + n * outSize;
    std::vector<uint8_t> temporary;
    uint8_t* target = d;
    if (overlap && !(da <= sa && outSize <= inSize)) {
        temporary.resize(n * outSize);
        target = temporary.data();
    }

    const auto unpack = in.Unpack;
    const auto pack = out.Pack;
    uint8_t* w = target;
    for (size_t i = 0; i < n; ++i) {
        s = unpack(in, s, vin);
        xform.Transform(vin, vout);
        for (int e = 0; e < carried; ++e)
            vout[K + e] = vin[C + e];
        w = pack(out, vout, w);
    }
    if (target != d)
        std::memmove(d, target, n * outSize);
}

template struct tDynamicProcessor<Detail::sInputConv, Detail::sOutputConv>;

cProcessing::~cProcessing() = default;

cInternalProcessing::cInternalProcessing(cXForm& t)
    : tDynamicProcessor(t.inputFormat, t.outputFormat)
{
    xform = &t;
}

cInternalProcessing::~cInternalProcessing() = default;

void cInternalProcessing::transform(const void* src, void* dst, int count)
{
    const cXForm* t = Transform();
    if (!t || !t->IsUsable() || !IsRunnable())
        return;
    Run(src, dst, count, *t);
}

} // namespace Pelor::CMM
