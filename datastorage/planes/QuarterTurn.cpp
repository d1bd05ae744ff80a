#include "datastorage/planes/QuarterTurn.h"

#include "app/JobsPool.h"
#include "app/PixelFill.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace Pelor::DataStorage {

namespace {

constexpr int kTile = DataChannel::kTileSize;

// The source rectangle that the turn maps onto the destination rectangle d.
IRect sourceRectOf(bool ccw, const IRect& d, int srcW, int srcH)
{
    if (ccw) // source x = W - 1 - Y, source y = X
        return IRect{srcW - d.bottom, d.left, srcW - d.top, d.right};
    // source x = Y, source y = H - 1 - X
    return IRect{d.top, srcH - d.right, d.bottom, srcH - d.left};
}

// The destination rectangle that the source rectangle s lands on.
IRect destinationRectOf(bool ccw, const IRect& s, int srcW, int srcH)
{
    if (ccw) // X = source y, Y = W - 1 - source x
        return IRect{s.top, srcW - s.right, s.bottom, srcW - s.left};
    // X = H - 1 - source y, Y = source x
    return IRect{srcH - s.bottom, s.left, srcH - s.top, s.right};
}

// The turn of typed elements. `stage` receives the stage and steps; `cancel`
// is only asked for the flag (the plane turn passes its record there, since
// parallel channels cannot open nested stages on one record).
template <class T>
void turnChannel(bool ccw, const DataChannel& src, DataChannel& dst, ProgressData* stage, const ProgressData* cancel)
{
    const int W = src.width(), H = src.height();
    ProgressStage guard(stage);
    if (W <= 0 || H <= 0)
        return;
    T value{};
    if (src.isUniform(&value)) {
        if (stage)
            stage->setTotal(1);
        dst.fillRect(dst.rect(), &value);
        if (stage)
            stage->step();
        return;
    }
    const ISize dstTiles = dst.sizeInTiles();
    if (stage)
        stage->setTotal(std::max(1, dstTiles.w) * std::max(1, dstTiles.h));

    for (int ty = 0; ty < dstTiles.h; ++ty) {
        for (int tx = 0; tx < dstTiles.w; ++tx) {
            if (cancel && cancel->isCanceled())
                return;
            const int dstTile = dst.tileNumber(tx, ty);
            const IRect d = dst.tileRect(dstTile).intersected(dst.rect());
            const IRect s = sourceRectOf(ccw, d, W, H);
            const int sx0 = s.left / kTile, sx1 = (s.right - 1) / kTile;
            const int sy0 = s.top / kTile, sy1 = (s.bottom - 1) / kTile;

            // One value over every source tile the area touches: a uniform tile.
            bool uniform = true;
            T first{};
            for (int sy = sy0; sy <= sy1 && uniform; ++sy)
                for (int sx = sx0; sx <= sx1 && uniform; ++sx) {
                    const int n = src.tileNumber(sx, sy);
                    if (!src.isTileUniform(n)) {
                        uniform = false;
                        break;
                    }
                    T v{};
                    src.tileValue(n, &v);
                    if (sx == sx0 && sy == sy0)
                        first = v;
                    else if (std::memcmp(&v, &first, sizeof(T)) != 0)
                        uniform = false;
                }
            if (uniform) {
                dst.fillTile(dstTile, &first);
            } else {
                DataChannel::TileReadWrite out(&dst, dstTile, 1);
                T* const outData = static_cast<T*>(out.data());
                const IRect dstTileRect = dst.tileRect(dstTile);
                DataChannel::TileReadOnly in(&src);
                for (int sy = sy0; sy <= sy1; ++sy)
                    for (int sx = sx0; sx <= sx1; ++sx) {
                        const int n = src.tileNumber(sx, sy);
                        const IRect srcTileRect = src.tileRect(n);
                        const IRect part = s.intersected(srcTileRect);
                        if (part.isEmpty())
                            continue;
                        if (src.isTileUniform(n)) {
                            T v{};
                            src.tileValue(n, &v);
                            const IRect block = destinationRectOf(ccw, part, W, H);
                            fillPixels(outData + (block.top - dstTileRect.top) * kTile +
                                           (block.left - dstTileRect.left),
                                       &v, int(sizeof(T)), block.width(), block.height(), kTile * int(sizeof(T)));
                            continue;
                        }
                        in.switchTo(n);
                        const T* const inData = static_cast<const T*>(in.data());
                        for (int y = part.top; y < part.bottom; ++y) {
                            const T* row = inData + (y - srcTileRect.top) * kTile;
                            if (ccw) {
                                // Source row y becomes destination column y, read upward.
                                T* col = outData + (y - dstTileRect.left);
                                for (int x = part.left; x < part.right; ++x)
                                    col[(W - 1 - x - dstTileRect.top) * kTile] = row[x - srcTileRect.left];
                            } else {
                                T* col = outData + (H - 1 - y - dstTileRect.left);
                                for (int x = part.left; x < part.right; ++x)
                                    col[(x - dstTileRect.top) * kTile] = row[x - srcTileRect.left];
                            }
                        }
                    }
            }
            if (stage)
                stage->step();
        }
    }
}

void turnTyped(bool ccw, const DataChannel& src, DataChannel& dst, ProgressData* stage, const ProgressData* cancel)
{
    if (dst.width() != src.height() || dst.height() != src.width())
        throw std::invalid_argument("rotateChannel90: the destination is not the turned size of the source");
    if (dst.elementType() != src.elementType())
        throw std::invalid_argument("rotateChannel90: the channels differ in element type");
    switch (src.elementType()) {
    case ElementType::UInt8: turnChannel<uint8_t>(ccw, src, dst, stage, cancel); break;
    case ElementType::UInt16: turnChannel<uint16_t>(ccw, src, dst, stage, cancel); break;
    case ElementType::Float: turnChannel<float>(ccw, src, dst, stage, cancel); break;
    case ElementType::Double: turnChannel<double>(ccw, src, dst, stage, cancel); break;
    default: throw std::invalid_argument("rotateChannel90: unsupported element type");
    }
}

} // namespace

void rotateChannel90(bool counterClockwise, const DataChannel& source, DataChannel& destination,
                     ProgressData* progress)
{
    turnTyped(counterClockwise, source, destination, progress, progress);
}

void rotateStorage90(bool counterClockwise, PixelPlane& plane, ProgressData* progress)
{
    ProgressStage stage(progress);
    PixelPlane turned(plane);
    turned.resize(ISize{plane.height(), plane.width()}, false);

    std::vector<int> ids;
    for (int id = 1; id <= 30; ++id)
        if (plane.hasChannel(id))
            ids.push_back(id);
    if (progress)
        progress->setTotal(int(ids.size()));

    if (plane.commonType() != 0 && !ids.empty()) {
        // Every channel is taken on this thread; the workers only turn pixels.
        std::vector<const DataChannel*> sources;
        std::vector<DataChannel*> targets;
        for (int id : ids) {
            sources.push_back(plane.channel(id));
            targets.push_back(turned.channelForWrite(id));
        }
        parallel_for(
            0, unsigned(ids.size()),
            [&](unsigned from, unsigned to) {
                for (unsigned i = from; i < to; ++i) {
                    if (progress && progress->isCanceled())
                        return;
                    if (sources[i] && targets[i])
                        turnTyped(counterClockwise, *sources[i], *targets[i], nullptr, progress);
                    if (progress)
                        progress->step();
                }
            },
            1, 0);
    }
    plane.swap(turned);
}

} // namespace Pelor::DataStorage
