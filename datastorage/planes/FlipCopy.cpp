#include "datastorage/planes/FlipCopy.h"

#include "app/JobsPool.h"
#include "app/PixelFill.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/channels/TileGeometry.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace Pelor::DataStorage {

namespace {

using ElementBuffer = uint8_t[256];

using Detail::offsetInTile;
using Detail::tileSquare;

template <class E>
void reverseRow(uint8_t* dst, const uint8_t* src, int count)
{
    auto* d = reinterpret_cast<E*>(dst);
    const auto* s = reinterpret_cast<const E*>(src);
    for (int i = 0; i < count; ++i)
        std::memcpy(d + (count - 1 - i), s + i, sizeof(E));
}

// dst[count - 1 - i] = src[i] for elements of `size` bytes.
void reverseElements(uint8_t* dst, const uint8_t* src, int count, int size)
{
    switch (size) {
    case 1:
        return reverseRow<uint8_t>(dst, src, count);
    case 2:
        return reverseRow<uint16_t>(dst, src, count);
    case 4:
        return reverseRow<uint32_t>(dst, src, count);
    case 8:
        return reverseRow<uint64_t>(dst, src, count);
    default:
        for (int i = 0; i < count; ++i)
            std::memcpy(dst + size_t(count - 1 - i) * size_t(size), src + size_t(i) * size_t(size), size_t(size));
    }
}

// The clipped rectangles of a copy: source (L, T, R, B) and destination
// (X0, Y0, X1, Y1), equal in size.
struct FlipGeometry {
    IRect src;
    IRect dst;
    bool h, v;

    // The source rectangle that destination part p reads.
    IRect sourceOf(const IRect& p) const
    {
        const int l = h ? src.left + (dst.right - p.right) : src.left + (p.left - dst.left);
        const int t = v ? src.top + (dst.bottom - p.bottom) : src.top + (p.top - dst.top);
        return IRect(l, t, l + p.width(), t + p.height());
    }
    // The destination rectangle that source part q lands on.
    IRect destinationOf(const IRect& q) const
    {
        const int l = h ? dst.right - (q.right - src.left) : dst.left + (q.left - src.left);
        const int t = v ? dst.bottom - (q.bottom - src.top) : dst.top + (q.top - src.top);
        return IRect(l, t, l + q.width(), t + q.height());
    }
};

// One axis of clip: source [lo, hi) maps onto destination [dlo, dhi),
// mirrored when flip. Each edge clipped moves the matching edge of the other
// interval so that the mapping stays.
void clipAxis(int64_t& lo, int64_t& hi, int64_t& dlo, int64_t& dhi, bool flip, int64_t srcLength, int64_t dstLength)
{
    if (lo < 0) {
        (flip ? dhi : dlo) += flip ? lo : -lo;
        lo = 0;
    }
    if (hi > srcLength) {
        (flip ? dlo : dhi) += flip ? hi - srcLength : srcLength - hi;
        hi = srcLength;
    }
    if (dlo < 0) {
        (flip ? hi : lo) += flip ? dlo : -dlo;
        dlo = 0;
    }
    if (dhi > dstLength) {
        (flip ? lo : hi) += flip ? dhi - dstLength : dstLength - dhi;
        dhi = dstLength;
    }
}

// Clips both rectangles, each edge moving the matching edge of the other
// rectangle so that the mapping stays. False when nothing is left.
bool clip(FlipGeometry& g, const IRect& srcRect, const IPoint& dstPos, const ISize& srcSize, const ISize& dstSize)
{
    int64_t L = srcRect.left, T = srcRect.top, R = srcRect.right, B = srcRect.bottom;
    if (R <= L || B <= T)
        return false;
    int64_t X0 = dstPos.x, Y0 = dstPos.y, X1 = X0 + (R - L), Y1 = Y0 + (B - T);
    clipAxis(L, R, X0, X1, g.h, srcSize.w, dstSize.w);
    clipAxis(T, B, Y0, Y1, g.v, srcSize.h, dstSize.h);
    if (R <= L || B <= T || X1 <= X0 || Y1 <= Y0)
        return false;
    g.src = IRect(int(L), int(T), int(R), int(B));
    g.dst = IRect(int(X0), int(Y0), int(X1), int(Y1));
    return true;
}

// Copies source part q of one source tile into its mirrored place in the
// open destination tile.
void copyPart(const FlipGeometry& g, DataChannel::TileReadWrite& out, const DataChannel& src, int srcTile,
              DataChannel::TileReadOnly& in, const IRect& q)
{
    const DataChannel& dst = *out.channel();
    const int dt = dst.elementType(), st = src.elementType();
    const int des = dst.elementSize(), ses = src.elementSize();
    const IRect d = g.destinationOf(q);
    auto* tile = static_cast<uint8_t*>(out.data());

    if (src.isTileUniform(srcTile)) {
        ElementBuffer value, converted;
        src.tileValue(srcTile, value);
        const void* fill = value;
        if (dt != st) {
            convertMemory(converted, value, dt, st, 1);
            fill = converted;
        }
        fillPixels(tile + offsetInTile(d.left, d.top, des), fill, des, d.width(), d.height(), 64 * des);
        return;
    }
    in.switchTo(srcTile);
    const auto* from = static_cast<const uint8_t*>(in.data());
    const int w = q.width();
    // One converted row: 64 elements of a standard type.
    alignas(8) uint8_t rowBuffer[64 * 8];
    for (int j = 0; j < q.height(); ++j) {
        const uint8_t* s = from + offsetInTile(q.left, q.top + j, ses);
        const int dy = g.v ? d.bottom - 1 - j : d.top + j;
        uint8_t* o = tile + offsetInTile(d.left, dy, des);
        if (dt == st) {
            if (g.h)
                reverseElements(o, s, w, des);
            else
                std::memcpy(o, s, size_t(w) * size_t(des));
        } else if (g.h) {
            convertMemory(rowBuffer, s, dt, st, w);
            reverseElements(o, rowBuffer, w, des);
        } else {
            convertMemory(o, s, dt, st, w);
        }
    }
}

} // namespace

void flipCopy(DataChannel& dst, const DataChannel& srcChannel, IRect srcRect, IPoint dstPos,
              QFlags<eFlipMode> flags)
{
    if (!canConvert(dst.elementType(), srcChannel.elementType()))
        throw std::invalid_argument(QString("flipCopy(): can't convert element type %1 to %2")
                                        .arg(srcChannel.elementType())
                                        .arg(dst.elementType())
                                        .toStdString());
    FlipGeometry g{IRect(), IRect(), flags.testFlag(eFlipHorizontal), flags.testFlag(eFlipVertical)};
    if (!clip(g, srcRect, dstPos, srcChannel.size(), dst.size()))
        return;

    // Within one channel the source is a snapshot sharing the tiles: every
    // destination tile is then copied before it is written, so no job reads
    // what another writes, and overlapping rectangles read the old content.
    std::unique_ptr<DataChannel> snapshot;
    if (&dst == &srcChannel)
        snapshot = std::make_unique<DataChannel>(srcChannel);
    const DataChannel& src = snapshot ? *snapshot : srcChannel;

    const int c0 = g.dst.left >> 6, c1 = (g.dst.right + 63) >> 6;
    const int r0 = g.dst.top >> 6, r1 = (g.dst.bottom + 63) >> 6;
    const int columns = c1 - c0;
    const unsigned count = unsigned(columns) * unsigned(r1 - r0);
    parallel_for(
        0, count,
        [&](unsigned from, unsigned to) {
            DataChannel::TileReadWrite out(&dst);
            DataChannel::TileReadOnly in(&src);
            for (unsigned i = from; i < to; ++i) {
                const int col = c0 + int(i % unsigned(columns)), row = r0 + int(i / unsigned(columns));
                const IRect p = tileSquare(col, row).intersected(g.dst);
                out.switchTo(dst.tileNumber(col, row));
                const IRect s = g.sourceOf(p);
                for (int sr = s.top >> 6; sr < (s.bottom + 63) >> 6; ++sr)
                    for (int sc = s.left >> 6; sc < (s.right + 63) >> 6; ++sc)
                        copyPart(g, out, src, src.tileNumber(sc, sr), in, tileSquare(sc, sr).intersected(s));
            }
        },
        1, hardware_threads);
}

} // namespace Pelor::DataStorage
