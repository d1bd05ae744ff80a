#include "document/effects/OuterGlow.h"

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

OuterGlow::EffectParams::EffectParams()
    : combiner(new LayerCombiner), color(ColorExchange::fromQColor(QColor(Qt::white)))
{
    combiner->SetOpacity(0.35f);
}

bool OuterGlow::EffectParams::IsEqual(const EffectParams& o) const
{
    const bool combinersEqual =
        combiner && o.combiner ? combiner->IsEqual(*o.combiner) : combiner.get() == o.combiner.get();
    return combinersEqual && color.isEqual(o.color, false) && spread == o.spread && range == o.range &&
           size == o.size && contour.IsEqual(o.contour);
}

void OuterGlow::EffectParams::Clamp()
{
    spread = std::clamp(spread, 0, 100);
    if (range < 1 || range > 100)
        range = 100;
    size = std::clamp(size, 0, kEffectMaxSize);
}

void OuterGlow::WriteParams(SettingsGroupRW& parent) const
{
    SettingsGroupRW group(parent, QStringLiteral("OuterGlow"));
    LayerEffect::WriteParams(group);
    if (params.combiner)
        params.combiner->WriteParams(group);
    saveColor(group, "GlowColor", params.color);
    group.setValue(QStringLiteral("Range"), params.range);
    group.setValue(QStringLiteral("Spread"), params.spread);
    group.setValue(QStringLiteral("Size"), params.size);
    params.contour.WriteParams(group);
}

void OuterGlow::ReadParams(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, QStringLiteral("OuterGlow"));
    LayerEffect::ReadParams(group);
    const EffectParams d;
    if (!params.combiner)
        params.combiner = LayerCombiner::ptr_t(new LayerCombiner);
    params.combiner.Detach()->ReadParams(group);
    params.color = loadColor(group, "GlowColor", d.color);
    params.range = group.value(QStringLiteral("Range"), d.range).toInt();
    params.spread = group.value(QStringLiteral("Spread"), d.spread).toInt();
    params.size = group.value(QStringLiteral("Size"), d.size).toInt();
    params.contour = d.contour;
    params.contour.ReadParams(group);
    params.Clamp();
}

bool OuterGlow::IsEqual(const QObject* other) const
{
    const OuterGlow* o = qobject_cast<const OuterGlow*>(other);
    return o && params.IsEqual(o->params);
}

void OuterGlow::Scale(float factor)
{
    params.size = ScaleEffectSize(params.size, factor, kEffectMaxSize);
}

OuterGlow::EffectParams OuterGlow::ParamsAt(float zoom) const
{
    EffectParams p = params;
    if (zoom != 1.0f)
        p.size = ScaleEffectSize(p.size, zoom, kEffectMaxSize);
    p.Clamp();
    return p;
}

void OuterGlow::ExpandRegion(const IRect& clip, ChannelSet channels, ChannelRegions& request) const
{
    EffectParams p = params;
    p.Clamp();
    ExpandSoftMaskRegion(IPoint(), p.size, clip, channels, request);
}

IRect OuterGlow::EffectBounds(const IRect& outputRect, float zoom) const
{
    const int g = BlurExtent(ParamsAt(zoom).size);
    return IRect(outputRect.left - g, outputRect.top - g, outputRect.right + g, outputRect.bottom + g);
}

void OuterGlow::Render(ChannelRegions& request, const DataChannel& layerAlpha, PixelPlane& target, IRect& bounds,
                   int* cancel, float zoom, Buffers* buffers) const
{
    const EffectParams p = ParamsAt(zoom);
    sSoftMaskJob job;
    job.size = p.size;
    job.spread = p.spread;
    job.outer = true;
    job.invert = false;
    job.contour.contour = p.contour;
    job.contour.startAtZero = true;
    job.contour.range = p.range;
    job.contour.seed = 1001;
    job.color = p.color;
    RenderSoftMask(job, request, layerAlpha, target, bounds, cancel, buffers);
}

} // namespace Pelor::Document
