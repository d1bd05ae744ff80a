// The tile drivers for one to five inputs: one template over the input count.

#include "datastorage/processing/TileDrivers.h"

#include "app/PixelFill.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/processing/BaseDataProcessing.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Pelor::DataStorage {

namespace {

using Tile = DataChannel::Tile;

inline size_t offsetInTile(int x, int y, int elementSize)
{
    return (size_t(y & 63) * 64 + size_t(x & 63)) * size_t(elementSize);
}

[[noreturn]] void throwTypeMismatch(int index, int channelType, int functionType)
{
    const std::string text = "Different type of argument" + std::to_string(index) +
                             " ( DataChannel: " + std::to_string(channelType) +
                             ", Function: " + std::to_string(functionType) + " )";
    qCritical("%s", text.c_str());
    throw std::logic_error(text);
}

void checkArgument(const BaseDataProcessing* op, unsigned index, const DataChannel* channel)
{
    if (!channel)
        throw std::logic_error("Missing channel for argument " + std::to_string(index));
    const int expected = op->argType(index);
    if (channel->elementType() != expected)
        throwTypeMismatch(int(index), channel->elementType(), expected);
}

// The uniformity of the tile an accessor holds, settled (and remembered in
// the tile) when it is undecided.
bool heldTileUniform(const DataChannel::TileReadOnly& accessor)
{
    const Tile* tile = accessor.tile();
    return tile && const_cast<Tile*>(tile)->checkUniform() != 0;
}

void splitTileRectsN(const IRect& rect, IRect* parts, int& count, int capacity, const IRect& clip,
                     const IRect* sourceRects, const IPoint* deltas, int n)
{
    IRect piece = rect;
    for (int k = 0; k < n && !piece.isEmpty(); ++k) {
        const IPoint& d = deltas[k];
        const IRect& s = sourceRects[k];
        const int tx = (rect.left + d.x) & ~63;
        const int ty = (rect.top + d.y) & ~63;
        piece.left = std::max(piece.left, std::max(s.left, tx) - d.x);
        piece.top = std::max(piece.top, std::max(s.top, ty) - d.y);
        piece.right = std::min(piece.right, std::min(s.right, tx + 64) - d.x);
        piece.bottom = std::min(piece.bottom, std::min(s.bottom, ty + 64) - d.y);
    }
    if (!piece.isEmpty())
        piece = piece.intersected(clip);
    if (count >= capacity)
        throw std::logic_error("splitTileRects: more parts than the tile grid allows");
    parts[count++] = piece;
    IRect rest[4];
    const int restCount = subtractRect(rect, piece, rest);
    for (int i = 0; i < restCount; ++i)
        splitTileRectsN(rest[i], parts, count, capacity, clip, sourceRects, deltas, n);
}

// Fills a part of a destination tile with one element value; a whole tile
// becomes the shared uniform tile of that value.
void fillPart(DataChannel* dst, int tileNum, const IRect& part, bool full, const void* value)
{
    if (full) {
        dst->fillTile(tileNum, value);
        return;
    }
    DataChannel::TileReadWrite writer(dst, tileNum, 0);
    const int es = dst->elementSize();
    fillPixels(static_cast<uint8_t*>(writer.data()) + offsetInTile(part.left, part.top, es), value, es,
               part.width(), part.height(), 64 * es);
}

template <int N>
void runDataProcessing(BaseDataProcessing* op, ProcessingTarget& target, const ProcessingSource* const* in,
                       ProgressData* progress)
{
    if (progress && progress->isCanceled())
        return;
    DataChannel* dst = target.channel;
    checkArgument(op, 0, dst);
    if (target.region.isEmpty())
        return;
    const IRect bounds = target.region.boundingRect();
    for (int k = 0; k < N; ++k)
        checkArgument(op, unsigned(k + 1), in[k]->channel);

    IRect clip = bounds.intersected(dst->rect());
    for (int k = 0; k < N; ++k)
        clip = clip.intersected(IRect(in[k]->offset, in[k]->channel->size()));
    if (clip.isEmpty())
        return;

    Region work(target.region);
    const bool clipped = clip != bounds;
    if (clipped) {
        work.adjust(clip.left - bounds.left, clip.top - bounds.top, clip.right - bounds.right,
                    clip.bottom - bounds.bottom);
        if (work.isEmpty())
            return;
        clip = work.boundingRect();
        if (clip.isEmpty())
            return;
    }

    IRect sourceRects[N];
    IPoint deltas[N];
    bool aligned = true;
    for (int k = 0; k < N; ++k) {
        deltas[k] = IPoint(-in[k]->offset.x, -in[k]->offset.y);
        sourceRects[k] = clip.translated(deltas[k]);
        aligned = aligned && (in[k]->offset.x & 63) == 0 && (in[k]->offset.y & 63) == 0;
    }

    if (progress) {
        int64_t visits = 0;
        for (const IRect& r : work.rects()) {
            const int64_t nx = std::max(1, ((r.right + 63) >> 6) - (r.left >> 6));
            const int64_t ny = std::max(1, ((r.bottom + 63) >> 6) - (r.top >> 6));
            visits += nx * ny;
        }
        progress->setTotal(int(std::min<int64_t>(visits, INT_MAX)));
    }

    const bool trivial = op->isTrivial();
    const int dstType = dst->elementType();
    const int dstSize = dst->elementSize();

    DataChannel::TileReadOnly readers[N];
    bool isDst[N];
    for (int k = 0; k < N; ++k) {
        readers[k].setChannel(in[k]->channel);
        isDst[k] = in[k]->channel == dst;
    }

    constexpr int kMaxParts = (N + 1) * (N + 1);
    IRect parts[kMaxParts];
    bool uniform[N] = {};
    const void* p[N];
    const void* u[N];
    alignas(16) uint8_t scratch[16];

    for (const IRect& r : work.rects()) {
        const int tx0 = r.left >> 6;
        const int tx1 = std::max(tx0 + 1, (r.right + 63) >> 6);
        const int ty0 = r.top >> 6;
        const int ty1 = std::max(ty0 + 1, (r.bottom + 63) >> 6);
        for (int ty = ty0; ty < ty1; ++ty) {
            for (int tx = tx0; tx < tx1; ++tx) {
                for (int k = 0; k < N; ++k)
                    readers[k].switchTo(-1);
                const int t = dst->tileNumber(tx, ty);
                const IRect tileRect = IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(clip);
                int count = 0;
                if (aligned) {
                    parts[count++] = tileRect;
                } else if (!tileRect.isEmpty()) {
                    splitTileRectsN(tileRect, parts, count, kMaxParts, clip, sourceRects, deltas, N);
                }

                for (int i = 0; i < count; ++i) {
                    const IRect part = parts[i].intersected(r);
                    if (part.isEmpty())
                        continue;
                    const int w = part.width();
                    const int h = part.height();
                    bool anyUniform = false;
                    for (int k = 0; k < N; ++k) {
                        const int sx = part.left + deltas[k].x;
                        const int sy = part.top + deltas[k].y;
                        const DataChannel* ch = in[k]->channel;
                        const int st = ch->tileNumber(sx >> 6, sy >> 6);
                        if (readers[k].tileNumber() == st) {
                            uniform[k] = uniform[k] && !isDst[k];
                        } else {
                            readers[k].switchTo(st);
                            uniform[k] = heldTileUniform(readers[k]);
                        }
                        p[k] = static_cast<const uint8_t*>(readers[k].data()) +
                               offsetInTile(sx, sy, ch->elementSize());
                        u[k] = uniform[k] ? p[k] : nullptr;
                        anyUniform = anyUniform || uniform[k];
                    }
                    const bool full = w == 64 && h == 64;

                    int c = 0;
                    int path = 0;
                    if (trivial || anyUniform)
                        c = op->classifyPart(N, u, path);

                    if (c == -2)
                        continue;
                    if (c == -1) {
                        const int one[2] = {1, 1};
                        op->processPart(N, scratch, p, one, t, path);
                        fillPart(dst, t, part, full, scratch);
                        continue;
                    }
                    if (c >= 1 && c <= N) {
                        const int k = c - 1;
                        const DataChannel* src = in[k]->channel;
                        if (isDst[k] && readers[k].tileNumber() == t && in[k]->offset == IPoint(0, 0)) {
                            // The part already holds its result; the write
                            // accessor only settles the tile's state.
                            DataChannel::TileReadWrite writer(dst, t, 0);
                        } else if (uniform[k]) {
                            if (src->elementType() == dstType)
                                std::memcpy(scratch, u[k], size_t(dstSize));
                            else
                                convertMemory(scratch, u[k], dstType, src->elementType(), 1);
                            fillPart(dst, t, part, full, scratch);
                        } else if (full && src->elementType() == dstType) {
                            dst->shareTile(t, *src, readers[k].tileNumber());
                        } else {
                            DataChannel::TileReadWrite writer(dst, t, 0);
                            uint8_t* d = static_cast<uint8_t*>(writer.data()) + offsetInTile(part.left, part.top, dstSize);
                            const int srcSize = src->elementSize();
                            convertMemory2D(d, p[k], dstType, src->elementType(), w, h, dstSize, srcSize, 64 * dstSize,
                                            64 * srcSize);
                        }
                        continue;
                    }

                    DataChannel::TileReadWrite writer(dst, t, 0);
                    void* d = static_cast<uint8_t*>(writer.data()) + offsetInTile(part.left, part.top, dstSize);
                    int size[2] = {w, h};
                    if (w == 64) {
                        size[0] = 64 * h;
                        size[1] = 1;
                    }
                    op->processPart(N, d, p, size, t, path);
                }

                if (progress) {
                    progress->step();
                    if (progress->isCanceled())
                        return;
                }
            }
        }
    }

    if (clipped && target.fillOutside) {
        uint8_t value[16] = {};
        value[0] = target.fillValue;
        if (dstType != -1 && !convertMemory(value, &target.fillValue, dstType, -1, 1))
            return;
        Region outside(target.region);
        outside.subtract(work);
        for (const IRect& r : outside.rects())
            dst->fillRect(r, value);
    }
}

} // namespace

void runDataProcessing1(BaseDataProcessing* op, ProcessingTarget& dst, const ProcessingSource& in1,
                        ProgressData* progress)
{
    const ProcessingSource* in[] = {&in1};
    runDataProcessing<1>(op, dst, in, progress);
}

void runDataProcessing2(BaseDataProcessing* op, ProcessingTarget& dst, const ProcessingSource& in1,
                        const ProcessingSource& in2, ProgressData* progress)
{
    const ProcessingSource* in[] = {&in1, &in2};
    runDataProcessing<2>(op, dst, in, progress);
}

void runDataProcessing3(BaseDataProcessing* op, ProcessingTarget& dst, const ProcessingSource& in1,
                        const ProcessingSource& in2, const ProcessingSource& in3, ProgressData* progress)
{
    const ProcessingSource* in[] = {&in1, &in2, &in3};
    runDataProcessing<3>(op, dst, in, progress);
}

void runDataProcessing4(BaseDataProcessing* op, ProcessingTarget& dst, const ProcessingSource& in1,
                        const ProcessingSource& in2, const ProcessingSource& in3, const ProcessingSource& in4,
                        ProgressData* progress)
{
    const ProcessingSource* in[] = {&in1, &in2, &in3, &in4};
    runDataProcessing<4>(op, dst, in, progress);
}

void runDataProcessing5(BaseDataProcessing* op, ProcessingTarget& dst, const ProcessingSource& in1,
                        const ProcessingSource& in2, const ProcessingSource& in3, const ProcessingSource& in4,
                        const ProcessingSource& in5, ProgressData* progress)
{
    const ProcessingSource* in[] = {&in1, &in2, &in3, &in4, &in5};
    runDataProcessing<5>(op, dst, in, progress);
}

void splitTileRects1(const IRect& rect, IRect* parts, int& count, const IRect& clip, const IRect sourceRects[1],
                     const IPoint deltas[1])
{
    splitTileRectsN(rect, parts, count, count + 4, clip, sourceRects, deltas, 1);
}

void splitTileRects2(const IRect& rect, IRect* parts, int& count, const IRect& clip, const IRect sourceRects[2],
                     const IPoint deltas[2])
{
    splitTileRectsN(rect, parts, count, count + 9, clip, sourceRects, deltas, 2);
}

void splitTileRects3(const IRect& rect, IRect* parts, int& count, const IRect& clip, const IRect sourceRects[3],
                     const IPoint deltas[3])
{
    splitTileRectsN(rect, parts, count, count + 16, clip, sourceRects, deltas, 3);
}

void splitTileRects4(const IRect& rect, IRect* parts, int& count, const IRect& clip, const IRect sourceRects[4],
                     const IPoint deltas[4])
{
    splitTileRectsN(rect, parts, count, count + 25, clip, sourceRects, deltas, 4);
}

void splitTileRects5(const IRect& rect, IRect* parts, int& count, const IRect& clip, const IRect sourceRects[5],
                     const IPoint deltas[5])
{
    splitTileRectsN(rect, parts, count, count + 36, clip, sourceRects, deltas, 5);
}

} // namespace Pelor::DataStorage
