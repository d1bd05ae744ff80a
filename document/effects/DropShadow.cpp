/*
 * Holds the drop shadow's settings and turns them into a job for the shared soft mask renderer,
 * which does the pixel work. Render and EffectBounds both take their values from ParamsAt, so the
 * painted shadow and its reported bounds agree on offset and size at a given zoom. ExpandRegion
 * uses the stored sizes without a zoom. Settings live in their own sub-group, with the base
 * class's and the combiner's keys beside them.
 */
#include "document/effects/DropShadow.h"

#include "app/SettingsGroup.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "document/effects/EffectMaskPasses.h"
#include "document/effects/SoftMaskRender.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace Pelor::Document {

using namespace DataStorage;

DropShadow::EffectParams::EffectParams()
    : combiner(new LayerCombiner), color(ColorExchange::fromQColor(QColor(0, 0, 0)))
{
    combiner->SetMode(BlendMode::Multiply);
    combiner->SetOpacity(0.65f);
    combiner->SetFillOpacity(1.0f);
}

bool DropShadow::EffectParams::IsEqual(const EffectParams& o) const
{
    // Two combiners are compared by their settings; if either is missing, the pointers are
    // compared, which is equal only when both are null.
    const bool combinersEqual =
        combiner && o.combiner ? combiner->IsEqual(*o.combiner) : combiner.get() == o.combiner.get();
    return combinersEqual && color.isEqual(o.color, false) && distance == o.distance && angle == o.angle &&
           spread == o.spread && size == o.size && layerKnocks == o.layerKnocks && contour.IsEqual(o.contour);
}

// The angle has no limit here and reaches EffectOffset as stored.
void DropShadow::EffectParams::Clamp()
{
    distance = std::clamp(distance, 0, kEffectMaxDistance);
    spread = std::clamp(spread, 0, 100);
    size = std::clamp(size, 0, kEffectMaxSize);
}

void DropShadow::WriteParams(SettingsGroupRW& parent) const
{
    SettingsGroupRW group(parent, QStringLiteral("DropShadow"));
    LayerEffect::WriteParams(group);
    if (params.combiner)
        params.combiner->WriteParams(group);
    saveColor(group, "OverlayColor", params.color);
    group.setValue(QStringLiteral("Distance"), params.distance);
    group.setValue(QStringLiteral("Angle"), params.angle);
    group.setValue(QStringLiteral("Spread"), params.spread);
    group.setValue(QStringLiteral("Size"), params.size);
    group.setValue(QStringLiteral("LayerKnocks"), params.layerKnocks);
    params.contour.WriteParams(group);
}

void DropShadow::ReadParams(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, QStringLiteral("DropShadow"));
    LayerEffect::ReadParams(group);
    const EffectParams d;
    if (!params.combiner)
        params.combiner = LayerCombiner::ptr_t(new LayerCombiner);
    // Clones copy the combiner pointer, so the settings are read through Detach() and not straight
    // into an object that another effect may hold too.
    params.combiner.Detach()->ReadParams(group);
    params.color = loadColor(group, "OverlayColor", d.color);
    params.distance = group.value(QStringLiteral("Distance"), d.distance).toInt();
    params.angle = group.value(QStringLiteral("Angle"), d.angle).toInt();
    params.spread = group.value(QStringLiteral("Spread"), d.spread).toInt();
    params.size = group.value(QStringLiteral("Size"), d.size).toInt();
    params.layerKnocks = group.value(QStringLiteral("LayerKnocks"), d.layerKnocks).toBool();
    // Reset first, because the contour's ReadParams keeps the points it has when fewer than two
    // are stored; the previous curve would otherwise survive the load.
    params.contour = d.contour;
    params.contour.ReadParams(group);
    params.Clamp();
}

bool DropShadow::IsEqual(const QObject* other) const
{
    const DropShadow* o = qobject_cast<const DropShadow*>(other);
    return o && params.IsEqual(o->params);
}

// Angle and spread stay as they are: one is a direction, the other a percentage.
void DropShadow::Scale(float factor)
{
    params.distance = ScaleEffectSize(params.distance, factor, kEffectMaxDistance);
    params.size = ScaleEffectSize(params.size, factor, kEffectMaxSize);
}

void DropShadow::ExpandRegion(const IRect& clip, ChannelSet channels, ChannelRegions& request) const
{
    // A clamped copy, since params is public and may have been set outside its ranges.
    EffectParams p = params;
    p.Clamp();
    ExpandSoftMaskRegion(EffectOffset(p.angle, p.distance), p.size, clip, channels, request);
}

DropShadow::EffectParams DropShadow::ParamsAt(float zoom) const
{
    EffectParams p = params;
    if (zoom != 1.0f) {
        p.distance = ScaleEffectSize(p.distance, zoom, kEffectMaxDistance);
        p.size = ScaleEffectSize(p.size, zoom, kEffectMaxSize);
    }
    p.Clamp();
    return p;
}

IRect DropShadow::EffectBounds(const IRect& outputRect, float zoom) const
{
    const EffectParams p = ParamsAt(zoom);
    const IPoint o = EffectOffset(p.angle, p.distance);
    // The shadow lies at the layer's place minus the offset, grown by the blur on each side. With
    // left 100, right 200, g 20 and o.x 10 the bounds run from 70 to 210.
    const int g = BlurExtent(p.size);
    return IRect(outputRect.left - g - o.x, outputRect.top - g - o.y, outputRect.right + g - o.x,
                 outputRect.bottom + g - o.y);
}

void DropShadow::Render(ChannelRegions& request, const DataChannel& layerAlpha, PixelPlane& target, IRect& bounds,
                        int* cancel, float zoom, Buffers* buffers) const
{
    const EffectParams p = ParamsAt(zoom);
    sSoftMaskJob job;
    job.offset = EffectOffset(p.angle, p.distance);
    job.size = p.size;
    job.spread = p.spread;
    job.outer = true;
    // The shadow over the request itself, not only where the request's own
    // pixels cast it: a part asked for near the side the shadow falls away
    // from would otherwise be left unpainted there.
    job.unite = true;
    job.contour.contour = p.contour;
    // Keeps uncovered pixels free of shadow even with a curve that starts high: Cone - Inverted
    // maps 0 to 1 and would otherwise fill them with colour.
    job.contour.startAtZero = true;
    job.contour.range = 100;
    // A fixed seed restarts the contour's noise from the same sequence on every render.
    job.contour.seed = 1001;
    job.color = p.color;
    RenderSoftMask(job, request, layerAlpha, target, bounds, cancel, buffers);
}

} // namespace Pelor::Document
