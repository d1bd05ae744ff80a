/*
 * Converts runs of pixels in one of two ways: through a transform's fast path, or pixel by pixel
 * with an unpacker, the transform and a packer. cInternalProcessing::transform picks the way, and
 * both go through RunThroughRows, which copes with output that overlaps its input. The processing
 * holds a bare pointer to its transform, so the transform must outlive it.
 */
#include "cmm/pixel/Processing.h"

#include "cmm/pixel/FastPaths.h"
#include "cmm/pixel/RunRows.h"
#include "cmm/processing/StorageConverters.h"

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
    // Limits the copy to the slots left after the colours in both vectors. With RGB in (C 3, no
    // extra) and CMYK plus alpha out (K 4), carried is min(1, 13, 12) = 1, and the opaque vin[3]
    // goes to vout[4].
    const int carried = std::max(0, std::min({extrasOut, Detail::WorkingSlots - C, Detail::WorkingSlots - K}));

    uint16_t vin[Detail::WorkingSlots] = {}, vout[Detail::WorkingSlots] = {};
    // Extra channels the input lacks come out fully opaque.
    for (int s = C + extrasIn; s < C + extrasOut && s < Detail::WorkingSlots; ++s)
        vin[s] = 0xFFFF;
    // Must come before the cast to size_t below, where a negative count would become a huge one.
    if (count <= 0)
        return;

    const auto unpack = in.Unpack;
    const auto pack = out.Pack;
    Detail::RunThroughRows(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), size_t(count),
        size_t(in.PixelSize()), size_t(out.PixelSize()), [&](const uint8_t* s, uint8_t* w, size_t n) {
            for (size_t i = 0; i < n; ++i) {
                s = unpack(in, s, vin);
                xform.Transform(vin, vout);
                for (int e = 0; e < carried; ++e)
                    vout[K + e] = vin[C + e];
                w = pack(out, vout, w);
            }
        });
}

template struct tDynamicProcessor<Detail::sInputConv, Detail::sOutputConv>;
template struct tDynamicProcessor<DataStorage::Detail::sInputConv, DataStorage::Detail::sOutputConv>;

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
    // The records keep the format words they were built with; if the transform's words differ from
    // them, Run takes over.
    if (t->fastPath && count > 0 && Input().Word() == t->inputFormat && Output().Word() == t->outputFormat) {
        const Detail::sFastPath& fast = *t->fastPath;
        Detail::RunThroughRows(static_cast<const uint8_t*>(src), static_cast<uint8_t*>(dst), size_t(count),
            size_t(Input().PixelSize()), size_t(Output().PixelSize()),
            [&](const uint8_t* s, uint8_t* d, size_t n) { fast.Run(*t, s, d, n); });
        return;
    }
    Run(src, dst, count, *t);
}

} // namespace Pelor::CMM
