#include "document/effects/PlaneBlur.h"

#include "datastorage/blur/BlurTiles.h"
#include "datastorage/blur/BoxBlurBuffers.h"
#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Pelor::Document {

using namespace DataStorage;
using DataStorage::BlurTiles::kTile;
using DataStorage::BlurTiles::saturatedInt;
using DataStorage::BlurTiles::tilesOf;

// Names of this file, apart from those of the files it is compiled with.
namespace PlaneBlurDetail {
namespace {

constexpr int kPlaneBlurAlpha = 13;

IRect planeBlurTilePixels(const IRect& tiles)
{
    return {saturatedInt(int64_t(tiles.left) * kTile), saturatedInt(int64_t(tiles.top) * kTile),
            saturatedInt(int64_t(tiles.right) * kTile), saturatedInt(int64_t(tiles.bottom) * kTile)};
}

bool planeBlurCancelled(const ProgressData* progress)
{
    return progress && progress->isCanceled();
}

} // namespace
} // namespace PlaneBlurDetail

using namespace PlaneBlurDetail;

template <class T>
void GaussBlurPlane(const PixelPlane& src, PixelPlane& dst, const float sigma[2], const IRect& rect,
                    ChannelSet channels, const IRect& clip, ProgressData* progress, bool clampResult, bool alphaMode)
{
    ProgressStage stage(progress);
    const int type = elementCodeOf<T>();
    // The channels of the set that both planes hold in the element type.
    std::vector<int> ids;
    for (int id = 1; id < 32; ++id) {
        if (!(channels.bits() & (1u << id)))
            continue;
        const DataChannel* s = src.channel(id);
        const DataChannel* d = dst.channel(id);
        if (s && d && s->elementType() == type && d->elementType() == type)
            ids.push_back(id);
    }
    if (ids.empty())
        return;
    const float sx = sigma && !std::isnan(sigma[0]) ? std::fabs(sigma[0]) : 0.0f;
    const float sy = sigma && !std::isnan(sigma[1]) ? std::fabs(sigma[1]) : 0.0f;
    const float sigmas[2] = {sx, sy};
    if (sx <= 0.0f && sy <= 0.0f) {
        if (&src != &dst)
            for (int id : ids)
                copyRect(*dst.channelForWrite(id), *src.channel(id), rect, rect.topLeft());
        return;
    }
    const IRect valid = clip.intersected(IRect(src.size()));
    const IRect out = rect.intersected(valid).intersected(IRect(dst.size()));
    if (out.isEmpty())
        return;

    const FastGaussBlur params(3, sx, sy);
    const int64_t reachX = int64_t(params.x.passes) * params.x.radius;
    const int64_t reachY = int64_t(params.y.passes) * params.y.radius;
    const IRect first = IRect{saturatedInt(out.left - reachX), saturatedInt(out.top - reachY),
                              saturatedInt(out.right + reachX), saturatedInt(out.bottom + reachY)}
                            .intersected(valid);

    // Alpha: premultiplied colours only for a varying Alpha of the type in
    // both planes, asked for, and with colours to blur.
    const DataChannel* srcAlpha = src.channel(kPlaneBlurAlpha);
    const bool alphaInSet = std::find(ids.begin(), ids.end(), kPlaneBlurAlpha) != ids.end();
    bool premultiply = false;
    bool alphaUniform = false;
    if (alphaMode && srcAlpha && dst.channel(kPlaneBlurAlpha) && !(ids.size() == 1 && alphaInSet)) {
        T value{};
        alphaUniform = srcAlpha->isUniform(first, &value);
        premultiply = !alphaUniform && srcAlpha->elementType() == type &&
                      dst.channel(kPlaneBlurAlpha)->elementType() == type;
        if (alphaUniform || premultiply)
            ids.erase(std::remove(ids.begin(), ids.end(), kPlaneBlurAlpha), ids.end());
    }
    const double share = 1.0 / double(ids.size() + (premultiply ? 1 : 0));

    // The blurred Alpha, as a fraction of full coverage.
    DataChannel blurredAlpha;
    if (premultiply) {
        blurredAlpha = DataChannel(src.size(), ElementType::Float);
        copyRect(blurredAlpha, *srcAlpha, first, first.topLeft());
        if (progress)
            progress->nextStage(share);
        gaussianBlurChannel<float>(&blurredAlpha, &blurredAlpha, sigmas, out, valid, progress, clampResult);
        if (planeBlurCancelled(progress))
            return;
    }

    // One scratch for every channel: the transposed intermediate of the
    // tile-aligned read area and the strip buffers.
    const IRect aligned = planeBlurTilePixels(tilesOf(first)).intersected(valid);
    DataChannel temp(ISize{aligned.height(), aligned.width()}, ElementType::Float);
    const IRect tempRect = temp.rect();
    const IRect tempTiles = tilesOf(tempRect);
    const IRect flagTiles{0, 0, std::max(tilesOf(first).width(), tempTiles.width()),
                          std::max(tilesOf(first).height(), tempTiles.height())};
    BoxBlurBuffers<T> buffers(valid.size(), flagTiles);
    const DataChannel* weights = premultiply ? srcAlpha : nullptr;
    const DataChannel* divisor = premultiply ? &blurredAlpha : nullptr;
    for (int id : ids) {
        // Read before writing: with src and dst one plane, the channel's
        // writable copy is made only for the second pass.
        const DataChannel* s = src.channel(id);
        if (progress)
            progress->nextStage(share / 2);
        blurStripPass<T, float>(s, &temp, weights, nullptr, params.y, buffers, first, tempRect, valid,
                                IPoint{aligned.left, aligned.top}, progress, false);
        if (planeBlurCancelled(progress))
            return;
        if (progress)
            progress->nextStage(share / 2);
        blurStripPass<float, T>(&temp, dst.channelForWrite(id), nullptr, divisor, params.x, buffers, tempRect, out,
                                tempRect, IPoint{-aligned.top, -aligned.left}, progress, clampResult);
        if (planeBlurCancelled(progress))
            return;
    }

    if (premultiply)
        copyRect(*dst.channelForWrite(kPlaneBlurAlpha), blurredAlpha, out, out.topLeft());
    else if (alphaInSet && alphaUniform && &src != &dst)
        copyRect(*dst.channelForWrite(kPlaneBlurAlpha), *srcAlpha, out, out.topLeft());
}

template void GaussBlurPlane<uint8_t>(const PixelPlane&, PixelPlane&, const float[2], const IRect&, ChannelSet,
                                      const IRect&, ProgressData*, bool, bool);
template void GaussBlurPlane<uint16_t>(const PixelPlane&, PixelPlane&, const float[2], const IRect&, ChannelSet,
                                       const IRect&, ProgressData*, bool, bool);
template void GaussBlurPlane<float>(const PixelPlane&, PixelPlane&, const float[2], const IRect&, ChannelSet,
                                    const IRect&, ProgressData*, bool, bool);

} // namespace Pelor::Document
