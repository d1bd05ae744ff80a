/*
 * Turns the layer's coverage into the alpha of an effect plane and fills that plane's colour
 * channels with one colour. Both region functions take their reach from BlurExtent: one widens a
 * request by it, the other uses it to work back from the area to paint to the layer pixels needed.
 * The mask has its own coordinates, starting at zero in the frame's corner, and a layer pixel
 * lands in the target moved by the job's offset. Spread and blur, inversion and contour run in
 * that order and change the same mask in place.
 */
#include "document/effects/SoftMaskRender.h"

#include "cmm/manager/ManagerXForm.h"
#include "datastorage/blur/BlurTiles.h"
#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/core/RequestRegions.h"
#include "document/effects/BufferManager.h"
#include "document/effects/EffectMaskPasses.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pelor::Document {

using namespace DataStorage;

int ScaleEffectSize(int value, float factor, int limit)
{
    // The product in single precision, rounded half away from zero: 0.875
    // (size 7 at an eighth) is 1, so a small size still blurs at a coarse
    // level. Nothing below 0; NaN is 0.
    const float v = float(value) * factor;
    // Written as a negated comparison so that NaN, for which v > 0 is false, ends here together
    // with zero and negative products.
    if (!(v > 0.0f) || limit <= 0)
        return 0;
    const float r = std::trunc(std::min(v, float(limit)) + 0.5f);
    // The largest int becomes 2^31 as a float, which an int cannot hold, so a result at the limit
    // returns the limit itself instead of being converted.
    return r >= float(limit) ? limit : int(r);
}

namespace SoftMaskRenderDetail {
namespace {

// 1 - v over the region of a float mask.
void invertMask(const Region& region, DataChannel& mask)
{
    constexpr int kTile = DataChannel::kTileSize;
    for (const IRect& piece : region.rects()) {
        const IRect r = piece.intersected(mask.rect());
        if (r.isEmpty())
            continue;
        for (int ty = r.top / kTile; ty <= (r.bottom - 1) / kTile; ++ty)
            for (int tx = r.left / kTile; tx <= (r.right - 1) / kTile; ++tx) {
                const int tileNum = mask.tileNumber(tx, ty);
                const IRect tileRect = mask.tileRect(tileNum);
                const IRect part = r.intersected(tileRect);
                if (part.isEmpty())
                    continue;
                if (mask.isTileUniform(tileNum)) {
                    float v = 0.0f;
                    mask.tileValue(tileNum, &v);
                    const float w = 1.0f - v;
                    mask.fillRect(part, &w);
                    continue;
                }
                DataChannel::TileReadWrite writer(&mask, tileNum, 0);
                float* data = static_cast<float*>(writer.data());
                if (!data)
                    continue;
                for (int y = part.top; y < part.bottom; ++y) {
                    // The row pointer is shifted back by the tile's left edge so that x can stay
                    // in mask coordinates: in a tile whose left is 128, x = 130 reaches the third
                    // element of the row.
                    float* row = data + size_t(y - tileRect.top) * kTile - tileRect.left;
                    for (int x = part.left; x < part.right; ++x)
                        row[x] = 1.0f - row[x];
                }
            }
    }
}

IPoint negated(const IPoint& p)
{
    return {-p.x, -p.y};
}

} // namespace
} // namespace SoftMaskRenderDetail

using namespace SoftMaskRenderDetail;

void ExpandSoftMaskRegion(const IPoint& offset, int size, const IRect& clip, ChannelSet channels,
                          ChannelRegions& request)
{
    const int g = BlurExtent(size);
    const Region r = UniteRequestRegions(request).translated(offset).grown(g, g);
    request.add(channels, Region::intersected(r, clip));
}

void RenderSoftMask(const sSoftMaskJob& job, ChannelRegions& request, const DataChannel& layerAlpha,
                    PixelPlane& target, IRect& bounds, int* cancel, LayerEffect::Buffers* buffers)
{
    if (bounds.isEmpty() || !buffers)
        return;
    const IPoint o = job.offset;
    const int g = BlurExtent(job.size);
    if (job.outer) {
        // The layer's bounds moved by the offset and grown by the reach: bounds of 100 to 200 with
        // offset 10 and reach 5 give 105 to 215, and the union with the old bounds is 100 to 215.
        IRect s(bounds.left - g + o.x, bounds.top - g + o.y, bounds.right + g + o.x, bounds.bottom + g + o.y);
        if (!s.isEmpty()) {
            s = s.intersected(layerAlpha.rect());
            if (!s.isEmpty())
                bounds = bounds.united(s);
        }
        // Tested after the bounds have grown, so a caller that requests no channel still gets the
        // new bounds back.
        if (ChannelSet(request.flags()).isEmpty())
            return;
    }
    const Region r = UniteRequestRegions(request);
    if (r.isEmpty())
        return;
    Region moved = r.translated(o);
    if (job.unite)
        moved.unite(r);
    // For an inner effect bounds is still the caller's rectangle here, so this intersection is
    // what keeps the paint inside it.
    const Region paint = Region::intersected(moved.grown(g, g), bounds);
    if (paint.isEmpty())
        return;
    // The layer pixels that reach the paint area, within a frame fixed by the
    // bounds (the size and distance limits keep it within their reach). The
    // mask's (0, 0) is the frame's corner, not the request's: the blur keeps
    // running sums from the mask's corner and rounds differently when they
    // start elsewhere, so only then does a part come out as the whole does.
    // The mask reaches as far as the passes read beyond the part: its far
    // sides plus the reach (blur, spread or choke), rounded up to the blur's
    // 64-pixel tiles, plus the reach again.
    const Region source = paint.translated(negated(o)).grown(g, g);
    const IRect need = source.boundingRect();
    const IRect frame =
        IRect(bounds.left - o.x - g, bounds.top - o.y - g, bounds.right - o.x + g, bounds.bottom - o.y + g).united(need);
    const int size = std::clamp(job.size, 0, kEffectMaxSize);
    const float widest = std::max(1.0f, float(size) / 2.5f);
    const FastGaussBlur widestBlur(3, widest, widest);
    const int reach = g + size + widestBlur.x.passes * widestBlur.x.radius;
    const IRect painted = paint.boundingRect();
    const auto farSide = [reach](int start, int end) {
        // With a start of 0, an end of 100 and a reach of 30, 130 rounds up to three tiles, 192,
        // and the far side is 222. The difference is taken in 64 bits so that distant coordinates
        // cannot overflow it.
        return start + int(BlurTiles::ceilTiles(int64_t(end) - start + reach)) * BlurTiles::kTile + reach;
    };
    const IRect b(frame.left, frame.top, std::min(frame.right, farSide(frame.left, painted.right - o.x)),
                  std::min(frame.bottom, farSide(frame.top, painted.bottom - o.y)));
    PixelPlane* w = buffers->GetBuffer(QStringLiteral("tmp_pp"), ElementType::Float, b.size(), ChannelSet(0x2000u),
                                       true);
    DataChannel* mask = w ? w->channelForWrite(ChannelId::Alpha) : nullptr;
    if (!mask)
        return;
    const IPoint corner = b.topLeft();
    const Region readable = Region::intersected(Region(b), layerAlpha.rect());
    const float zero = 0.0f;
    // Mask elements with no layer pixel behind them are set to zero and the rest are copied, so
    // nothing left in the work buffer reaches the blur.
    const Region unreadable = Region(b).subtracted(readable).translated(negated(corner));
    for (const IRect& piece : unreadable.rects())
        mask->fillRect(piece, &zero);
    // The last argument takes a source position to its destination: with the corner at 90, layer x
    // = 100 lands at mask x = 10.
    copyRegion(*w, readable.translated(negated(corner)), layerAlpha, ChannelId::Alpha, negated(corner));
    if (EffectCancelled(cancel))
        return;
    mask = w->channelForWrite(ChannelId::Alpha);
    Region local = paint.translated(IPoint(-corner.x - o.x, -corner.y - o.y));
    SpreadAndBlur(job.size, job.spread, job.choke, local, *mask, cancel);
    if (EffectCancelled(cancel))
        return;
    if (job.invert)
        invertMask(local, *mask);
    const EffectContour& c = job.contour.contour;
    if (!(c.IsLinear() && c.noise == 0 && job.contour.range >= 100)) {
        ApplyContour(job.contour, local, *mask, cancel);
        if (EffectCancelled(cancel))
            return;
    }
    const PixelFormat format = target.pixelFormat(ChannelSet(0x1ffeu));
    std::vector<uint8_t> pixel(size_t(std::max(format.pixelSize(), 1)) + 16, 0);
    job.color.convertTo(format, CMM::profileOf(target.profile()), pixel.data(), sXFormOptions{});
    const ChannelSet colours(request.flags() & 0x1ffeu);
    if (!colours.isEmpty())
        fillRegions(target, ChannelRegions(colours, paint), pixel.data(), format);
    if (EffectCancelled(cancel))
        return;
    if (!target.hasChannel(ChannelId::Alpha))
        return;
    // The way back adds the corner and the offset: with a corner of 90 and an offset of 5, mask x
    // = 10 becomes target x = 105, which is layer x = 100 moved by 5.
    copyRegion(target, paint, *mask, ChannelId::Alpha, IPoint(corner.x + o.x, corner.y + o.y));
    if (job.outer) {
        // Covers the whole layer area outside the grown bounds, not just the requested part.
        const Region outside = Region(layerAlpha.rect()).subtracted(bounds);
        DataChannel* alpha = target.channelForWrite(ChannelId::Alpha);
        const double zeros[2] = {0.0, 0.0};
        for (const IRect& piece : outside.rects())
            alpha->fillRect(piece.intersected(alpha->rect()), zeros);
    }
}

} // namespace Pelor::Document
