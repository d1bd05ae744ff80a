/*
 * Describes an inner shadow and hands its drawing to the shared soft-mask renderer. The stored
 * record is kept at full scale; EffectBounds and Render work on a clamped copy scaled by ParamsAt,
 * so that they agree on offset and size at a given zoom. WriteParams and ReadParams carry the
 * record to and from one settings sub-group and must use the same keys.
 */
#include "document/effects/InnerShadow.h"

#include "app/SettingsGroup.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/core/Region.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/effects/EffectMaskPasses.h"
#include "document/effects/SoftMaskRender.h"

#include <QColor>

#include <algorithm>

namespace Pelor::Document {

using namespace DataStorage;

// ReadParams builds a fresh record to fill in missing keys, so a changed default colour also
// changes how stored groups without that key load.
InnerShadow::EffectParams::EffectParams()
    : combiner(new LayerCombiner), color(ColorExchange::fromQColor(QColor(Qt::black)))
{
    combiner->SetMode(BlendMode::Multiply);
    combiner->SetOpacity(0.5f);
}

bool InnerShadow::EffectParams::IsEqual(const EffectParams& o) const
{
    // Two combiners are compared by content. If either is null, the pointers are compared, so the
    // records match only when both are null.
    const bool combinersEqual =
        combiner && o.combiner ? combiner->IsEqual(*o.combiner) : combiner.get() == o.combiner.get();
    return combinersEqual && color.isEqual(o.color, false) && distance == o.distance && angle == o.angle &&
           choke == o.choke && size == o.size && contour.IsEqual(o.contour);
}

// The angle is left as it is; only the lengths and the choke have limits.
void InnerShadow::EffectParams::Clamp()
{
    distance = std::clamp(distance, 0, kEffectMaxDistance);
    choke = std::clamp(choke, 0, 100);
    size = std::clamp(size, 0, kEffectMaxSize);
}

void InnerShadow::WriteParams(SettingsGroupRW& parent) const
{
    SettingsGroupRW group(parent, QStringLiteral("InnerShadow"));
    LayerEffect::WriteParams(group);
    if (params.combiner)
        params.combiner->WriteParams(group);
    saveColor(group, "OverlayColor", params.color);
    group.setValue(QStringLiteral("Distance"), params.distance);
    group.setValue(QStringLiteral("Angle"), params.angle);
    group.setValue(QStringLiteral("Choke"), params.choke);
    group.setValue(QStringLiteral("Size"), params.size);
    params.contour.WriteParams(group);
}

void InnerShadow::ReadParams(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, QStringLiteral("InnerShadow"));
    LayerEffect::ReadParams(group);
    const EffectParams d;
    if (!params.combiner)
        params.combiner = LayerCombiner::ptr_t(new LayerCombiner);
    params.combiner.Detach()->ReadParams(group);
    params.color = loadColor(group, "OverlayColor", d.color);
    params.distance = group.value(QStringLiteral("Distance"), d.distance).toInt();
    params.angle = group.value(QStringLiteral("Angle"), d.angle).toInt();
    params.choke = group.value(QStringLiteral("Choke"), d.choke).toInt();
    params.size = group.value(QStringLiteral("Size"), d.size).toInt();
    // Reset first, so that the contour is read over the defaults and not over what this effect
    // held before.
    params.contour = d.contour;
    params.contour.ReadParams(group);
    // Stored values may lie outside the ranges; a choke of 140, for instance, becomes 100.
    params.Clamp();
}

// The cast gives null for a null pointer or another class, and both compare as unequal.
bool InnerShadow::IsEqual(const QObject* other) const
{
    const InnerShadow* o = qobject_cast<const InnerShadow*>(other);
    return o && params.IsEqual(o->params);
}

// Changes the stored record for good, unlike ParamsAt. Angle and choke are not lengths and stay
// the same.
void InnerShadow::Scale(float factor)
{
    params.distance = ScaleEffectSize(params.distance, factor, kEffectMaxDistance);
    params.size = ScaleEffectSize(params.size, factor, kEffectMaxSize);
}

InnerShadow::EffectParams InnerShadow::ParamsAt(float zoom) const
{
    EffectParams p = params;
    if (zoom != 1.0f) {
        p.distance = ScaleEffectSize(p.distance, zoom, kEffectMaxDistance);
        p.size = ScaleEffectSize(p.size, zoom, kEffectMaxSize);
    }
    p.Clamp();
    return p;
}

void InnerShadow::ExpandRegion(const IRect& clip, ChannelSet channels, ChannelRegions& request) const
{
    EffectParams p = params;
    p.Clamp();
    ExpandSoftMaskRegion(EffectOffset(p.angle, p.distance), p.size, clip, ChannelSet(channels & 0x1ffeu), request);
}

IRect InnerShadow::EffectBounds(const IRect& outputRect, float zoom) const
{
    const EffectParams p = ParamsAt(zoom);
    const IPoint o = EffectOffset(p.angle, p.distance);
    const int g = BlurExtent(p.size);
    // The rectangle moves against the offset and then grows by the blur extent on every side. With
    // o.x = 4 and g = 7, a left edge of 100 becomes 89 and a right edge of 200 becomes 203.
    return IRect(outputRect.left - o.x - g, outputRect.top - o.y - g, outputRect.right - o.x + g,
                 outputRect.bottom - o.y + g);
}

void InnerShadow::Render(ChannelRegions& request, const DataChannel& layerAlpha, PixelPlane& target, IRect& bounds,
                         int* cancel, float zoom, Buffers* buffers) const
{
    const EffectParams p = ParamsAt(zoom);
    sSoftMaskJob job;
    // Offset, size, choke, contour and colour come from the scaled record; the other job fields
    // are fixed for this effect. The combiner is not part of the job, so blend mode and opacity do
    // not reach the renderer through it.
    job.offset = EffectOffset(p.angle, p.distance);
    job.size = p.size;
    job.choke = p.choke;
    job.outer = false;
    job.invert = true;
    job.unite = true;
    job.contour.contour = p.contour;
    job.contour.startAtZero = false;
    job.contour.range = 100;
    job.contour.seed = 1001;
    job.color = p.color;
    RenderSoftMask(job, request, layerAlpha, target, bounds, cancel, buffers);
}

} // namespace Pelor::Document
