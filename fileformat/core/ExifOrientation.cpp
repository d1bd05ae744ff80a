// EXIF orientation of a plane: per channel, uniform channels and tiles as
// fills, other tiles remapped through a scratch block of 64 x 64 elements.

#include "fileformat/core/ExifOrientation.h"

#include <cstdint>
#include <cstring>

namespace Pelor::Document::FileFormat {

namespace {

struct OrientationFlags {
    bool x = false;
    bool y = false;
    bool t = false;
};

OrientationFlags orientationFlags(unsigned orientation)
{
    switch (orientation) {
    case 2: return {true, false, false};
    case 3: return {true, true, false};
    case 4: return {false, true, false};
    case 5: return {false, false, true};
    case 6: return {false, true, true};
    case 7: return {true, true, true};
    case 8: return {true, false, true};
    default: return {};
    }
}

// The result rectangle that a source rectangle maps to in a W x H source.
IRect mappedRect(const IRect& src, const OrientationFlags& f, int w, int h)
{
    // Along the result's x axis runs the source's x (or y with T).
    const int sx0 = f.t ? src.top : src.left;
    const int sx1 = f.t ? src.bottom : src.right;
    const int sy0 = f.t ? src.left : src.top;
    const int sy1 = f.t ? src.right : src.bottom;
    // Mirroring follows the source axis that became the result axis.
    const int extentX = f.t ? h : w;
    const int extentY = f.t ? w : h;
    const bool mirrorX = f.t ? f.y : f.x;
    const bool mirrorY = f.t ? f.x : f.y;
    const int rx0 = mirrorX ? extentX - sx1 : sx0;
    const int rx1 = mirrorX ? extentX - sx0 : sx1;
    const int ry0 = mirrorY ? extentY - sy1 : sy0;
    const int ry1 = mirrorY ? extentY - sy0 : sy1;
    return IRect(rx0, ry0, rx1, ry1);
}

// Copies one source tile rectangle (packed in `in`, tw x th elements) into
// `out`, packed as the mapped rectangle.
template <size_t Size>
void remapTile(const uint8_t* in, uint8_t* out, int tw, int th, const OrientationFlags& f)
{
    const int outW = f.t ? th : tw;
    for (int sy = 0; sy < th; ++sy) {
        for (int sx = 0; sx < tw; ++sx) {
            // Position of the source element inside the mapped rectangle.
            int ox = f.t ? sy : sx;
            int oy = f.t ? sx : sy;
            const bool mirrorX = f.t ? f.y : f.x;
            const bool mirrorY = f.t ? f.x : f.y;
            if (mirrorX)
                ox = (f.t ? th : tw) - 1 - ox;
            if (mirrorY)
                oy = (f.t ? tw : th) - 1 - oy;
            std::memcpy(out + (size_t(oy) * size_t(outW) + size_t(ox)) * Size,
                        in + (size_t(sy) * size_t(tw) + size_t(sx)) * Size, Size);
        }
    }
}

void remapTileBySize(int elementSize, const uint8_t* in, uint8_t* out, int tw, int th, const OrientationFlags& f)
{
    switch (elementSize) {
    case 1: remapTile<1>(in, out, tw, th, f); break;
    case 2: remapTile<2>(in, out, tw, th, f); break;
    case 4: remapTile<4>(in, out, tw, th, f); break;
    case 8: remapTile<8>(in, out, tw, th, f); break;
    default: break;
    }
}

} // namespace

QTransform ExifOrientationTransform(unsigned orientation)
{
    // A source point (x, y) lands at (+-x, +-y), or at (+-y, +-x) with T,
    // each axis negated where the axis it came from is mirrored.
    const OrientationFlags f = orientationFlags(orientation);
    const qreal sx = f.x ? -1 : 1, sy = f.y ? -1 : 1;
    if (f.t)
        return QTransform(0, sx, sy, 0, 0, 0);
    return QTransform(sx, 0, 0, sy, 0, 0);
}

void ApplyExifOrientation(DataStorage::PixelPlane& plane, unsigned orientation)
{
    if (orientation == 1)
        return;
    const OrientationFlags f = orientationFlags(orientation);
    const int w = plane.width();
    const int h = plane.height();
    const ISize resultSize = f.t ? ISize(h, w) : ISize(w, h);

    DataStorage::PixelPlane result(DataStorage::ChannelSet(0), plane.commonType(), resultSize, plane.profile());
    for (int id = 1; id < DataStorage::PixelPlane::kSlots; ++id) {
        const DataStorage::DataChannel* src = plane.channel(id);
        if (!src)
            continue;
        result.addChannel(id, src->elementType());
        DataStorage::DataChannel* dst = result.channelForWrite(id);
        const int elementSize = src->elementSize();
        if (elementSize != 1 && elementSize != 2 && elementSize != 4 && elementSize != 8)
            continue;

        uint64_t value[1] = {};
        if (src->isUniform(value)) {
            dst->fillRect(dst->rect(), value);
            continue;
        }
        alignas(8) uint8_t in[DataStorage::DataChannel::kTileElements * 8];
        alignas(8) uint8_t out[DataStorage::DataChannel::kTileElements * 8];
        for (int tile = 0; tile < src->tileCount(); ++tile) {
            const IRect srcRect = src->tileRect(tile);
            if (srcRect.isEmpty())
                continue;
            const IRect dstRect = mappedRect(srcRect, f, w, h);
            if (src->isTileUniform(tile)) {
                src->tileValue(tile, value);
                dst->fillRect(dstRect, value);
                continue;
            }
            const int tw = srcRect.width();
            const int th = srcRect.height();
            DataStorage::getData(*src, srcRect, in, unsigned(tw * elementSize), DataStorage::CopyThreads::Caller);
            remapTileBySize(elementSize, in, out, tw, th, f);
            DataStorage::setData(*dst, dstRect, out, unsigned(dstRect.width() * elementSize),
                                 DataStorage::CopyThreads::Caller);
        }
    }
    plane.swap(result);
}

} // namespace Pelor::Document::FileFormat
