#include "document/effects/ColorStroke.h"

#include "app/SettingsGroup.h"
#include "datastorage/blur/BlurTiles.h"
#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/core/RequestRegions.h"
#include "document/effects/BufferManager.h"
#include "document/effects/EffectContour.h"
#include "document/effects/EffectMaskPasses.h"
#include "document/effects/SoftMaskRender.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace Pelor::Document {

using namespace DataStorage;

namespace ColorStrokeDetail {
namespace {

constexpr uint8_t kMeasured = 1;
constexpr uint8_t kOpposite = 2;
constexpr uint8_t kEdge = 4;

int strokeRound(float v)
{
    return int(v >= 0.0f ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f));
}

template <class T>
constexpr T fullOf()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 255;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 65535;
    else
        return 1.0f;
}

template <class T>
float fractionOf(T s)
{
    if constexpr (std::is_same_v<T, float>)
        return s;
    else
        return float(s) / float(fullOf<T>());
}

template <class T>
T rampOf(float v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return T(std::clamp(v * float(fullOf<T>()), 0.0f, float(fullOf<T>())));
}

template <class T>
void renderColorStroke(const Region& r, IRect& bounds, const DataChannel& layerAlpha, PixelPlane& target,
                       const ColorStroke::EffectParams& p, int* cancel, LayerEffect::Buffers* buffers)
{
    const int pos = p.position;
    const float f = pos == ColorStroke::CentrePosition ? 0.5f : 1.0f;
    const float rr = float(p.size) * f;
    const int e = p.Reach();
    const int m = p.Margin();
    const float limit = (rr + 0.5f) * (rr + 0.5f);
    const T full = fullOf<T>();
    const uint8_t outsideClass = pos == ColorStroke::InnerPosition ? 0 : kMeasured;
    const IRect whole = layerAlpha.rect();

    bounds = IRect(bounds.left - m, bounds.top - m, bounds.right + m, bounds.bottom + m).intersected(whole);
    if (r.isEmpty())
        return;
    const Region a = Region::intersected(r.grown(m, m), bounds);
    if (a.isEmpty())
        return;
    if (pos < 0 || pos > 2)
        return;
    IRect work = Region::intersected(a.grown(m, m), whole).boundingRect();
    if (work.isEmpty())
        return;
    // The smoothing blur keeps running sums down each column and along each
    // row from the layer's top-left corner, and rounds differently when they
    // start elsewhere or pass through other samples. So that a part comes out
    // as the whole stroke does, with smoothing the blur starts at the corner
    // and the stroke is computed over all the blur reads: up to the part's
    // far sides plus the blur's reach, rounded up to the blur's 64-pixel
    // tiles, plus the reach again (a tile's neighbourhood).
    const float smoothSigma = float(p.smooth) / 3.0f;
    IRect blurRect = work;
    if (p.smooth > 0) {
        const FastGaussBlur blur(3, smoothSigma, smoothSigma);
        const int gx = blur.x.passes * blur.x.radius, gy = blur.y.passes * blur.y.radius;
        const IRect part = a.boundingRect();
        const IRect tiles = BlurTiles::tilesOf(IRect(whole.left, whole.top, part.right + gx, part.bottom + gy));
        blurRect = IRect(whole.left, whole.top, part.right, part.bottom);
        work = IRect(whole.left, whole.top, BlurTiles::saturatedInt(int64_t(tiles.right) * BlurTiles::kTile + gx),
                     BlurTiles::saturatedInt(int64_t(tiles.bottom) * BlurTiles::kTile + gy))
                   .intersected(whole);
    }
    PixelPlane* qp = buffers->GetBuffer(QStringLiteral("tmp_pp"), layerAlpha.elementType(), layerAlpha.size(),
                                        ChannelSet(0x2000u), true);
    DataChannel* q = qp ? qp->channelForWrite(ChannelId::Alpha) : nullptr;
    if (!q)
        return;

    const int w = work.width(), h = work.height();
    const int nx = (w + 1023) / 1024, ny = (h + 1023) / 1024;
    const int tw = (w + nx - 1) / nx, th = (h + ny - 1) / ny;
    const int pad = pos == ColorStroke::InnerPosition ? 2 : 0;
    for (int ty = work.top; ty < work.bottom; ty += th)
        for (int tx = work.left; tx < work.right; tx += tw) {
            if (EffectCancelled(cancel))
                return;
            const IRect tile = IRect(tx, ty, tx + tw, ty + th).intersected(work);
            const IRect d = IRect(tile.left - m, tile.top - m, tile.right + m, tile.bottom + m).intersected(whole);
            const int bw = d.width() + pad, bh = d.height() + pad;
            const size_t n = size_t(bw) * size_t(bh);
            T* data = buffers->GetArray<T>(QStringLiteral("Data_buf"), n, true);
            uint8_t* flags = buffers->GetArray<uint8_t>(QStringLiteral("Mask_buf"), n, true);
            float* dist = buffers->GetArray<float>(QStringLiteral("Float_buf"), n, true);
            if (!data || !flags || !dist)
                return;
            std::fill(data, data + n, T(0));
            getData(layerAlpha, d, data + (pad / 2) * bw + pad / 2, unsigned(bw * sizeof(T)), CopyThreads::Caller);
            for (size_t i = 0; i < n; ++i) {
                const T s = data[i];
                uint8_t fl = 0;
                if (pos == ColorStroke::InnerPosition)
                    fl = s == full ? kMeasured : 0;
                else if (pos == ColorStroke::OuterPosition)
                    fl = s == T(0) ? kMeasured : 0;
                else
                    fl = s == T(0) ? kMeasured : s == full ? kOpposite : 0;
                flags[i] = fl;
                dist[i] = limit;
            }
            const auto classAt = [&](int x, int y) -> uint8_t {
                if (x < 0 || y < 0 || x >= bw || y >= bh)
                    return outsideClass;
                return flags[size_t(y) * bw + x] & 3;
            };
            if (EffectCancelled(cancel))
                return;
            // Edge pixels: off the measured side and touching it (at the
            // centre also the partly transparent ones touching the opaque
            // side). Only bits 1 and 2 are read, so the order is free.
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x) {
                    uint8_t& fl = flags[size_t(y) * bw + x];
                    if (fl & kMeasured)
                        continue;
                    const uint8_t nb = classAt(x - 1, y) | classAt(x + 1, y) | classAt(x, y - 1) | classAt(x, y + 1);
                    if (nb & kMeasured)
                        fl |= kEdge;
                    else if ((nb & kOpposite) && fl == 0)
                        fl = kEdge;
                }
            const auto blocked = [&](int x, int y) {
                return x < 0 || y < 0 || x >= bw || y >= bh || (flags[size_t(y) * bw + x] & kEdge);
            };
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x) {
                    if (!(flags[size_t(y) * bw + x] & kEdge))
                        continue;
                    if (EffectCancelled(cancel))
                        return;
                    const float av = fractionOf<T>(data[size_t(y) * bw + x]);
                    const uint8_t kL = classAt(x - 1, y), kR = classAt(x + 1, y);
                    const uint8_t kU = classAt(x, y - 1), kD = classAt(x, y + 1);
                    float dx = 0.0f, dy = 0.0f, cx = 0.0f, cy = 0.0f;
                    const uint8_t own = flags[size_t(y) * bw + x] & 3;
                    if (pos != ColorStroke::CentrePosition) {
                        const float t = pos == ColorStroke::InnerPosition ? 1.0f - av : av;
                        dx = kR != 0 ? t : kL != 0 ? -t : 0.0f;
                        dy = kD != 0 ? t : kU != 0 ? -t : 0.0f;
                        if (std::fabs(dx) > 1e-6f && std::fabs(dy) > 1e-6f) {
                            cx = dx * 0.78539819f;
                            cy = dy * 0.78539819f;
                        } else {
                            cx = dx;
                            cy = dy;
                        }
                    } else if (own == kOpposite) {
                        dx = kR == 1 ? 0.5f : kL == 1 ? -0.5f : 0.0f;
                        dy = kD == 1 ? 0.5f : kU == 1 ? -0.5f : 0.0f;
                        cx = dx;
                        cy = dy;
                    } else {
                        const auto g = [av](uint8_t k) { return k == 1 ? av - 0.5f : 0.5f - av; };
                        dx = kR != 0 ? g(kR) : kL != 0 ? -g(kL) : 0.0f;
                        dy = kD != 0 ? g(kD) : kU != 0 ? -g(kU) : 0.0f;
                        cx = dx;
                        cy = dy;
                    }
                    // The seed as an offset from its pixel: distances are
                    // measured from integer offsets, so that they do not
                    // depend on where the buffer starts (a partial render
                    // gives the samples of a whole one).
                    const int nn = e + 1;
                    const int xl = std::max(x - nn, 0), xr = std::min(x + nn, bw - 1);
                    const int yt = std::max(y - nn, 0), yb = std::min(y + nn, bh - 1);
                    const bool bl = blocked(x - 1, y), br = blocked(x + 1, y);
                    const bool bu = blocked(x, y - 1), bd = blocked(x, y + 1);
                    if (!bl && !bu && !blocked(x - 1, y - 1))
                        PropagateEdgeDistance(dist, flags, x, y, bw, xl, cx, cy, limit, yt);
                    if (!bu)
                        PropagateEdgeDistance(dist, flags, x, y, bw, x, 0.0f, dy, limit, yt);
                    if (!bu && !br && !blocked(x + 1, y - 1))
                        PropagateEdgeDistance(dist, flags, x, y, bw, xr, cx, cy, limit, yt);
                    if (!bl)
                        PropagateEdgeDistance(dist, flags, x, y, bw, xl, dx, 0.0f, limit, y);
                    {
                        float& self = dist[size_t(y) * bw + x];
                        const float d2 = cx * cx + cy * cy;
                        self = std::min(self, d2);
                    }
                    if (!br)
                        PropagateEdgeDistance(dist, flags, x, y, bw, xr, dx, 0.0f, limit, y);
                    if (!bl && !bd && !blocked(x - 1, y + 1))
                        PropagateEdgeDistance(dist, flags, x, y, bw, xl, cx, cy, limit, yb);
                    if (!bd)
                        PropagateEdgeDistance(dist, flags, x, y, bw, x, 0.0f, dy, limit, yb);
                    if (!bd && !br && !blocked(x + 1, y + 1))
                        PropagateEdgeDistance(dist, flags, x, y, bw, xr, cx, cy, limit, yb);
                }
            if (EffectCancelled(cancel))
                return;
            for (size_t i = 0; i < n; ++i) {
                const float dd = std::sqrt(dist[i]);
                T c;
                if (pos != ColorStroke::CentrePosition) {
                    if ((flags[i] & 3) == 0)
                        c = full;
                    else if (dd >= rr)
                        c = T(0);
                    else if (dd <= rr - 1.0f)
                        c = full;
                    else
                        c = rampOf<T>(rr - dd);
                } else {
                    if (flags[i] == 0)
                        c = full;
                    else if (dd >= rr + 0.5f)
                        c = T(0);
                    else if (dd <= rr - 0.5f)
                        c = full;
                    else
                        c = rampOf<T>(rr + 0.5f - dd);
                }
                data[i] = c;
            }
            if (EffectCancelled(cancel))
                return;
            // Only the tile itself goes back; its margin was context.
            const T* origin = data + size_t(tile.top - d.top + pad / 2) * bw + (tile.left - d.left + pad / 2);
            setData(*q, tile, origin, unsigned(bw * sizeof(T)), CopyThreads::Caller);
        }
    if (p.smooth > 0) {
        const float sigma[2] = {smoothSigma, smoothSigma};
        gaussianBlurChannel<T>(q, q, sigma, blurRect, whole, nullptr, true);
        if (EffectCancelled(cancel))
            return;
    }
    const PixelFormat format = target.pixelFormat(ChannelSet(0x1ffeu));
    std::vector<uint8_t> pixel(size_t(std::max(format.pixelSize(), 1)) + 16, 0);
    p.color.convertTo(format, CMM::profileOf(target.profile()), pixel.data(), sXFormOptions{});
    fillRegion(target, a, pixel.data(), format);
    if (EffectCancelled(cancel))
        return;
    if (!target.hasChannel(ChannelId::Alpha))
        return;
    copyRegion(target, a, *q, ChannelId::Alpha, IPoint());
    if (EffectCancelled(cancel))
        return;
    const Region z = Region::intersected(r.grown(m, m), whole).subtracted(a);
    DataChannel* alpha = target.channelForWrite(ChannelId::Alpha);
    for (const IRect& piece : z.rects())
        alpha->fillRect(piece, nullptr);
}

} // namespace
} // namespace ColorStrokeDetail

using namespace ColorStrokeDetail;

void PropagateEdgeDistance(float* dist, const uint8_t* flags, int x, int y, int bw, int xEnd, float ox, float oy,
                           float limit, int yEnd)
{
    const int sxd = (xEnd > x) - (xEnd < x);
    const int syd = (yEnd > y) - (yEnd < y);
    const auto update = [&](int i, int j) {
        float& v = dist[size_t(j) * bw + i];
        const float ux = float(i - x) - ox, uy = float(j - y) - oy;
        const float d2 = ux * ux + uy * uy;
        v = std::min(v, d2);
        return d2;
    };
    const auto isEdge = [&](int i, int j) { return (flags[size_t(j) * bw + i] & kEdge) != 0; };
    if (sxd == 0 && syd == 0) {
        update(x, y);
        return;
    }
    if (sxd == 0) {
        for (int j = y + syd;; j += syd) {
            if (isEdge(x, j) || update(x, j) > limit || j == yEnd)
                return;
        }
    }
    if (syd == 0) {
        for (int i = x + sxd;; i += sxd) {
            if (isEdge(i, y) || update(i, y) > limit || i == xEnd)
                return;
        }
    }
    for (int i = x + sxd;; i += sxd) {
        for (int j = y + syd;; j += syd) {
            if (isEdge(i, j))
                return;
            if (update(i, j) > limit || j == yEnd)
                break;
        }
        if (i == xEnd)
            return;
    }
}

ColorStroke::EffectParams::EffectParams() : combiner(new LayerCombiner), color(2)
{
    color.values[0] = color.values[1] = color.values[2] = 0.0f;
    color.values[3] = 1.0f;
}

bool ColorStroke::EffectParams::IsEqual(const EffectParams& o) const
{
    const bool combinersEqual =
        combiner && o.combiner ? combiner->IsEqual(*o.combiner) : combiner.get() == o.combiner.get();
    return combinersEqual && color.isEqual(o.color, false) && size == o.size && smooth == o.smooth &&
           position == o.position;
}

void ColorStroke::EffectParams::Clamp()
{
    size = std::clamp(size, 1, kEffectMaxSize);
    smooth = std::clamp(smooth, 0, 50);
    position = std::clamp(position, 0, 2);
}

int ColorStroke::EffectParams::Reach() const
{
    const float f = position == CentrePosition ? 0.5f : 1.0f;
    return strokeRound(float(size) * f + 0.5f);
}

void ColorStroke::WriteParams(SettingsGroupRW& parent) const
{
    SettingsGroupRW group(parent, QStringLiteral("ColorStroke"));
    LayerEffect::WriteParams(group);
    if (params.combiner)
        params.combiner->WriteParams(group);
    saveColor(group, "OverlayColor", params.color);
    group.setValue(QStringLiteral("Size"), params.size);
    group.setValue(QStringLiteral("Smooth"), params.smooth);
    group.setValue(QStringLiteral("Position"), params.position);
}

void ColorStroke::ReadParams(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, QStringLiteral("ColorStroke"));
    LayerEffect::ReadParams(group);
    const EffectParams d;
    if (!params.combiner)
        params.combiner = LayerCombiner::ptr_t(new LayerCombiner);
    params.combiner.Detach()->ReadParams(group);
    params.color = loadColor(group, "OverlayColor", d.color);
    params.size = group.value(QStringLiteral("Size"), d.size).toInt();
    params.smooth = group.value(QStringLiteral("Smooth"), d.smooth).toInt();
    params.position = group.value(QStringLiteral("Position"), d.position).toInt();
    params.Clamp();
}

bool ColorStroke::IsEqual(const QObject* other) const
{
    const ColorStroke* o = qobject_cast<const ColorStroke*>(other);
    return o && params.IsEqual(o->params);
}

void ColorStroke::Scale(float factor)
{
    params.size = std::clamp(strokeRound(float(params.size) * factor), 1, kEffectMaxSize);
    params.smooth = std::clamp(strokeRound(float(params.smooth) * factor), 0, 50);
}

ColorStroke::EffectParams ColorStroke::ParamsAt(float zoom) const
{
    EffectParams p = params;
    if (zoom != 1.0f) {
        p.size = std::clamp(strokeRound(float(p.size) * zoom), 1, kEffectMaxSize);
        p.smooth = std::clamp(strokeRound(float(p.smooth) * zoom), 0, 50);
    }
    p.Clamp();
    return p;
}

void ColorStroke::ExpandRegion(const IRect& clip, ChannelSet channels, ChannelRegions& request) const
{
    EffectParams p = params;
    p.Clamp();
    const int d = 2 * p.Margin();
    const Region m = Region::intersected(UniteRequestRegions(request).grown(d, d), clip);
    if (m.isEmpty())
        return;
    request.add(ChannelSet(channels | 0x2000u), m);
}

IRect ColorStroke::EffectBounds(const IRect& outputRect, float zoom) const
{
    const int g = 2 * ParamsAt(zoom).Margin();
    return IRect(outputRect.left - g, outputRect.top - g, outputRect.right + g, outputRect.bottom + g);
}

void ColorStroke::Render(ChannelRegions& request, const DataChannel& layerAlpha, PixelPlane& target, IRect& bounds,
                         int* cancel, float zoom, Buffers* buffers) const
{
    if (bounds.isEmpty() || !buffers)
        return;
    const EffectParams p = ParamsAt(zoom);
    const Region r = UniteRequestRegions(request);
    switch (layerAlpha.elementType()) {
    case ElementType::UInt8:
        renderColorStroke<uint8_t>(r, bounds, layerAlpha, target, p, cancel, buffers);
        break;
    case ElementType::UInt16:
        renderColorStroke<uint16_t>(r, bounds, layerAlpha, target, p, cancel, buffers);
        break;
    case ElementType::Float:
        renderColorStroke<float>(r, bounds, layerAlpha, target, p, cancel, buffers);
        break;
    default:
        break;
    }
}

} // namespace Pelor::Document
