/*
 * Paints one colour into the requested channels of a target plane without looking at the layer's
 * alpha. Render converts the colour once to the target's pixel format and hands fillRegions a
 * region for each channel. The settings methods keep the colour and the combiner together in a
 * group of their own.
 */
#include "document/effects/ColorOverlay.h"

#include "app/SettingsGroup.h"
#include "cmm/manager/ManagerXForm.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/core/RequestRegions.h"

#include <QColor>

#include <algorithm>
#include <vector>

namespace Pelor::Document {

using namespace DataStorage;

ColorOverlay::EffectParams::EffectParams() : combiner(new LayerCombiner), color(ColorExchange::fromQColor(QColor(Qt::red)))
{
}

bool ColorOverlay::EffectParams::IsEqual(const EffectParams& o) const
{
    // Two present combiners compare by content. With one missing the pointers decide, so two nulls
    // are equal and a null differs from any combiner.
    const bool combinersEqual =
        combiner && o.combiner ? combiner->IsEqual(*o.combiner) : combiner.get() == o.combiner.get();
    return combinersEqual && color.isEqual(o.color, false);
}

void ColorOverlay::WriteParams(SettingsGroupRW& parent) const
{
    SettingsGroupRW group(parent, QStringLiteral("ColorOverlay"));
    LayerEffect::WriteParams(group);
    if (params.combiner)
        params.combiner->WriteParams(group);
    saveColor(group, "OverlayColor", params.color);
}

void ColorOverlay::ReadParams(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, QStringLiteral("ColorOverlay"));
    LayerEffect::ReadParams(group);
    if (!params.combiner)
        params.combiner = LayerCombiner::ptr_t(new LayerCombiner);
    // Copying the effect copies only the combiner pointer; without the detach, reading settings
    // here would also change a clone that shares it.
    params.combiner.Detach()->ReadParams(group);
    params.color = loadColor(group, "OverlayColor", EffectParams().color);
}

bool ColorOverlay::IsEqual(const QObject* other) const
{
    const ColorOverlay* o = qobject_cast<const ColorOverlay*>(other);
    return o && params.IsEqual(o->params);
}

void ColorOverlay::Render(ChannelRegions& request, const DataChannel&, PixelPlane& target, IRect& bounds, int*, float,
                          Buffers*) const
{
    if (bounds.isEmpty() || ChannelSet(request.flags()).isEmpty())
        return;
    const Region r = Region::intersected(UniteRequestRegions(request), bounds);
    if (r.isEmpty())
        return;
    const PixelFormat format = target.pixelFormat(ChannelSet(0x7ffffffeu));
    // Zeroed, with 16 bytes to spare, and never of length 0 even if the format reports no pixel
    // size.
    std::vector<uint8_t> pixel(size_t(std::max(format.pixelSize(), 1)) + 16, 0);
    params.color.convertTo(format, CMM::profileOf(target.profile()), pixel.data(), sXFormOptions{});
    // Each channel of the request over its own region, clipped to bounds.
    ChannelRegions clipped;
    // Channels that the target does not have are left out, so the fill only meets existing ones.
    for (int id = 1; id <= ChannelId::MaxId; ++id)
        if (ChannelSet(request.flags()).contains(id) && target.hasChannel(id))
            clipped.add(ChannelSet::of({id}), Region::intersected(request.region(id), bounds));
    fillRegions(target, clipped, pixel.data(), format);
}

} // namespace Pelor::Document
