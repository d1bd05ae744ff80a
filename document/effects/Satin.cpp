#include "document/effects/Satin.h"

#include "app/SettingsGroup.h"
#include "cmm/manager/ManagerXForm.h"
#include "datastorage/blur/BlurTiles.h"
#include "datastorage/blur/FastGaussBlur.h"
#include "document/effects/PlaneBlur.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/core/RequestRegions.h"
#include "document/effects/BufferManager.h"
#include "document/effects/EffectMaskPasses.h"
#include "document/effects/SoftMaskRender.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace Pelor::Document {

using namespace DataStorage;

namespace SatinDetail {
namespace {

IRect spreadBox(const IRect& r, const IPoint& o)
{
    if (r.isEmpty())
        return r;
    const int ax = std::abs(o.x), ay = std::abs(o.y);
    return {r.left - ax, r.top - ay, r.right + ax, r.bottom + ay};
}

IRect grownRect(const IRect& r, int g)
{
    return {r.left - g, r.top - g, r.right + g, r.bottom + g};
}

// first := |first - second|, or 1 - that, over the rectangle.
void satinDifference(const IRect& rect, DataChannel& first, const DataChannel& second, bool invert)
{
    constexpr int kTile = DataChannel::kTileSize;
    const IRect r = rect.intersected(first.rect());
    if (r.isEmpty())
        return;
    const auto combine = [invert](float a, float b) {
        const float d = std::fabs(a - b);
        return invert ? 1.0f - d : d;
    };
    for (int ty = r.top / kTile; ty <= (r.bottom - 1) / kTile; ++ty)
        for (int tx = r.left / kTile; tx <= (r.right - 1) / kTile; ++tx) {
            const int tileNum = first.tileNumber(tx, ty);
            const IRect tileRect = first.tileRect(tileNum);
            const IRect part = r.intersected(tileRect);
            if (part.isEmpty())
                continue;
            if (first.isTileUniform(tileNum) && second.isTileUniform(tileNum)) {
                float a = 0.0f, b = 0.0f;
                first.tileValue(tileNum, &a);
                second.tileValue(tileNum, &b);
                const float v = combine(a, b);
                first.fillRect(part, &v);
                continue;
            }
            DataChannel::TileReadOnly reader(&second, tileNum);
            float uniformB = 0.0f;
            const float* rowsB = static_cast<const float*>(reader.data());
            if (second.isTileUniform(tileNum) || !rowsB) {
                second.tileValue(tileNum, &uniformB);
                rowsB = nullptr;
            }
            DataChannel::TileReadWrite writer(&first, tileNum, 0);
            float* rowsA = static_cast<float*>(writer.data());
            if (!rowsA)
                continue;
            for (int y = part.top; y < part.bottom; ++y) {
                const size_t base = size_t(y - tileRect.top) * kTile;
                for (int x = part.left; x < part.right; ++x) {
                    const size_t i = base + size_t(x - tileRect.left);
                    rowsA[i] = combine(rowsA[i], rowsB ? rowsB[i] : uniformB);
                }
            }
        }
}

} // namespace
} // namespace SatinDetail

using namespace SatinDetail;

Satin::EffectParams::EffectParams() : combiner(new LayerCombiner), color(ColorExchange::fromQColor(QColor(Qt::black)))
{
    combiner->SetOpacity(0.6f);
}

bool Satin::EffectParams::IsEqual(const EffectParams& o) const
{
    const bool combinersEqual =
        combiner && o.combiner ? combiner->IsEqual(*o.combiner) : combiner.get() == o.combiner.get();
    return combinersEqual && color.isEqual(o.color, false) && distance == o.distance && angle == o.angle &&
           size == o.size && invert == o.invert && contour.IsEqual(o.contour);
}

void Satin::EffectParams::Clamp()
{
    distance = std::clamp(distance, 0, kEffectMaxDistance);
    size = std::clamp(size, 0, kEffectMaxSize);
}

void Satin::WriteParams(SettingsGroupRW& parent) const
{
    SettingsGroupRW group(parent, QStringLiteral("Satin"));
    LayerEffect::WriteParams(group);
    if (params.combiner)
        params.combiner->WriteParams(group);
    saveColor(group, "OverlayColor", params.color);
    group.setValue(QStringLiteral("Distance"), params.distance);
    group.setValue(QStringLiteral("Angle"), params.angle);
    group.setValue(QStringLiteral("Size"), params.size);
    group.setValue(QStringLiteral("Invert"), params.invert);
    params.contour.WriteParams(group);
}

void Satin::ReadParams(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, QStringLiteral("Satin"));
    LayerEffect::ReadParams(group);
    const EffectParams d;
    if (!params.combiner)
        params.combiner = LayerCombiner::ptr_t(new LayerCombiner);
    params.combiner.Detach()->ReadParams(group);
    params.color = loadColor(group, "OverlayColor", d.color);
    params.distance = group.value(QStringLiteral("Distance"), d.distance).toInt();
    params.angle = group.value(QStringLiteral("Angle"), d.angle).toInt();
    params.size = group.value(QStringLiteral("Size"), d.size).toInt();
    params.invert = group.value(QStringLiteral("Invert"), d.invert).toBool();
    params.contour = d.contour;
    params.contour.ReadParams(group);
    params.Clamp();
}

bool Satin::IsEqual(const QObject* other) const
{
    const Satin* o = qobject_cast<const Satin*>(other);
    return o && params.IsEqual(o->params);
}

void Satin::Scale(float factor)
{
    // Unlike the shadows' and glows', the satin's scaled sizes have no
    // upper limit of their own (what renders them holds them to the
    // ranges).
    params.distance = ScaleEffectSize(params.distance, factor);
    params.size = ScaleEffectSize(params.size, factor);
}

Satin::EffectParams Satin::ParamsAt(float zoom) const
{
    EffectParams p = params;
    if (zoom != 1.0f) {
        p.distance = ScaleEffectSize(p.distance, zoom);
        p.size = ScaleEffectSize(p.size, zoom);
    }
    p.Clamp();
    return p;
}

void Satin::ExpandRegion(const IRect& clip, ChannelSet channels, ChannelRegions& request) const
{
    EffectParams p = params;
    p.Clamp();
    const IRect b = UniteRequestRegions(request).boundingRect();
    if (b.isEmpty())
        return;
    const IRect r = grownRect(spreadBox(b, EffectOffset(p.angle, p.distance)), BlurExtent(p.size)).intersected(clip);
    request.add(ChannelSet(channels & 0x1ffeu), Region(r));
}

IRect Satin::EffectBounds(const IRect& outputRect, float zoom) const
{
    const EffectParams p = ParamsAt(zoom);
    return grownRect(spreadBox(outputRect, EffectOffset(p.angle, p.distance)), BlurExtent(p.size));
}

void Satin::Render(ChannelRegions& request, const DataChannel& layerAlpha, PixelPlane& target, IRect& bounds,
                   int* cancel, float zoom, Buffers* buffers) const
{
    if (bounds.isEmpty() || !buffers)
        return;
    const EffectParams p = ParamsAt(zoom);
    const IRect b = UniteRequestRegions(request).boundingRect();
    if (b.isEmpty())
        return;
    const IPoint o = EffectOffset(p.angle, p.distance);
    const int e = BlurExtent(p.size);
    const IRect out = grownRect(spreadBox(b, o), e).intersected(bounds);
    if (out.isEmpty())
        return;
    const Region q(out);
    // The blur keeps running sums from the corner of what it blurs and
    // rounds differently when they start elsewhere. So that a part comes out
    // as the whole does, the blur starts at the layer's corner, over the two
    // shifted copies up to the part's far sides plus the blur's reach,
    // rounded up to its 64-pixel tiles.
    const IRect whole = layerAlpha.rect();
    const float sigma[2] = {float(p.size) / 2.5f, float(p.size) / 2.5f};
    IRect blurRect = out;
    IRect s = grownRect(spreadBox(b, o), 2 * e).intersected(whole);
    if (p.size > 0) {
        const FastGaussBlur blur(3, sigma[0], sigma[1]);
        const int gx = blur.x.passes * blur.x.radius, gy = blur.y.passes * blur.y.radius;
        const IRect tiles = BlurTiles::tilesOf(IRect(whole.left, whole.top, out.right + gx, out.bottom + gy));
        blurRect = IRect(whole.left, whole.top, out.right, out.bottom);
        s = IRect(whole.left, whole.top, BlurTiles::saturatedInt(int64_t(tiles.right) * BlurTiles::kTile + 2 * gx),
                  BlurTiles::saturatedInt(int64_t(tiles.bottom) * BlurTiles::kTile + 2 * gy))
                .intersected(whole);
    }
    PixelPlane* w = buffers->GetBuffer(QStringLiteral("tmp_pp"), ElementType::Float, layerAlpha.size(),
                                       ChannelSet(0xc00u), true);
    if (!w)
        return;
    DataChannel* second = w->channelForWrite(11);
    second->fillRect(second->rect(), nullptr);
    copyRect(*second, layerAlpha, s.translated(o.x, o.y), s.topLeft());
    if (EffectCancelled(cancel))
        return;
    DataChannel* first = w->channelForWrite(10);
    first->fillRect(first->rect(), nullptr);
    copyRect(*first, layerAlpha, s.translated(-o.x, -o.y), s.topLeft());
    if (EffectCancelled(cancel))
        return;
    GaussBlurPlane<float>(*w, *w, sigma, blurRect, ChannelSet(0xc00u), IRect(w->size()), nullptr, true, false);
    if (EffectCancelled(cancel))
        return;
    if (!(p.contour.IsLinear() && p.contour.noise == 0)) {
        ContourPass pass;
        pass.contour = p.contour;
        pass.startAtZero = false;
        pass.range = 100;
        pass.seed = 1001;
        ApplyContourPlane(pass, q, *w, cancel);
        if (EffectCancelled(cancel))
            return;
    }
    satinDifference(out, *w->channelForWrite(10), *w->channel(11), p.invert);
    if (EffectCancelled(cancel))
        return;
    const PixelFormat format = target.pixelFormat(ChannelSet(0x1ffeu));
    std::vector<uint8_t> pixel(size_t(std::max(format.pixelSize(), 1)) + 16, 0);
    p.color.convertTo(format, CMM::profileOf(target.profile()), pixel.data(), sXFormOptions{});
    fillRegion(target, q, pixel.data(), format);
    if (EffectCancelled(cancel))
        return;
    if (target.hasChannel(ChannelId::Alpha))
        copyRegion(target, q, *w->channel(10), ChannelId::Alpha, IPoint());
}

} // namespace Pelor::Document
