// The tile drivers for one to five inputs: one template over the input count.

#include "datastorage/processing/TileDrivers.h"

#include "app/PixelFill.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/processing/BaseDataProcessing.h"
#include "datastorage/channels/TileGeometry.h"

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace Pelor::DataStorage {

namespace {

using Tile = DataChannel::Tile;

using Detail::offsetInTile;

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

constexpr int kMaxSources = 16;
constexpr int kMaxLanes = 8;
constexpr int kMaxParts = (kMaxSources + 1) * (kMaxSources + 1);

// A lane as the walk keeps it: its operation, destination and inputs, and
// which inputs are its destination channel.
struct WalkLane {
    BaseDataProcessing* op = nullptr;
    DataChannel* dst = nullptr;
    int count = 0;
    int inputs[5] = {};
    bool isDst[5] = {};
    bool trivial = false;
};

// Where a run writes and what it cuts its tiles by: the area inside every
// channel, and the tile grids of the inputs that do not lie on the
// destination's (offsets modulo 64, one entry per grid).
struct WalkArea {
    Region work;
    IRect clip;
    bool clipped = false;
    int gridCount = 0;
    IPoint grids[kMaxSources];
};

// Where an input placed at `offset` lies on the destination, saturated to the
// int range: an input placed near the edge of that range lies partly beyond
// it, and its far edge must not wrap round to the other side.
IRect placedRect(const IPoint& offset, const ISize& size)
{
    const auto clampToInt = [](int64_t v) {
        return int(std::clamp<int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    };
    return IRect(offset.x, offset.y, clampToInt(int64_t(offset.x) + size.w), clampToInt(int64_t(offset.y) + size.h));
}

// The area of a run over `region` with destination dst and the inputs;
// false when nothing lies inside every channel.
bool walkArea(const Region& region, const DataChannel* dst, const ProcessingSource* const* in, int n, WalkArea& area)
{
    const IRect bounds = region.boundingRect();
    IRect clip = bounds.intersected(dst->rect());
    for (int k = 0; k < n; ++k)
        clip = clip.intersected(placedRect(in[k]->offset, in[k]->channel->size()));
    if (clip.isEmpty())
        return false;
    area.work = region;
    area.clipped = clip != bounds;
    if (area.clipped) {
        area.work.adjust(clip.left - bounds.left, clip.top - bounds.top, clip.right - bounds.right,
                         clip.bottom - bounds.bottom);
        if (area.work.isEmpty())
            return false;
        clip = area.work.boundingRect();
        if (clip.isEmpty())
            return false;
    }
    area.clip = clip;
    area.gridCount = 0;
    for (int k = 0; k < n; ++k) {
        // Negated in unsigned arithmetic: an offset of INT_MIN has no int negation.
        const IPoint d(int((0u - unsigned(in[k]->offset.x)) & 63u), int((0u - unsigned(in[k]->offset.y)) & 63u));
        if (d == IPoint(0, 0) || std::find(area.grids, area.grids + area.gridCount, d) != area.grids + area.gridCount)
            continue;
        area.grids[area.gridCount++] = d;
    }
    return true;
}

// One part's inputs as a lane sees them.
struct PartInputs {
    const ProcessingSource* source[5];
    const DataChannel::TileReadOnly* reader[5];
    const void* p[5];
    const void* u[5];
};

// What a classified part becomes: nothing (-2), one computed value (-1), an
// input (1..count: shared, filled, copied or converted), or the computed
// part (0 and any other value).
void settlePart(const WalkLane& lane, int t, const IRect& part, const PartInputs& in, int c, int path)
{
    DataChannel* dst = lane.dst;
    const int dstType = dst->elementType();
    const int dstSize = dst->elementSize();
    const int w = part.width();
    const int h = part.height();
    const bool full = w == 64 && h == 64;
    alignas(16) uint8_t scratch[16];
    if (c == -2)
        return;
    if (c == -1) {
        const int one[2] = {1, 1};
        lane.op->processPart(lane.count, scratch, in.p, one, t, path);
        fillPart(dst, t, part, full, scratch);
        return;
    }
    if (c >= 1 && c <= lane.count) {
        const int k = c - 1;
        const DataChannel* src = in.source[k]->channel;
        if (lane.isDst[k] && in.reader[k]->tileNumber() == t && in.source[k]->offset == IPoint(0, 0)) {
            // The part already holds its result: nothing is written, so a
            // uniform tile (shared with every tile of its value) stays
            // shared instead of being copied out to be written over with
            // what it holds. A transparent layer over a large empty canvas
            // thus costs no memory where it leaves the canvas alone.
        } else if (in.u[k]) {
            if (src->elementType() == dstType)
                std::memcpy(scratch, in.u[k], size_t(dstSize));
            else
                convertMemory(scratch, in.u[k], dstType, src->elementType(), 1);
            fillPart(dst, t, part, full, scratch);
        } else if (full && src->elementType() == dstType) {
            dst->shareTile(t, *src, in.reader[k]->tileNumber());
        } else {
            DataChannel::TileReadWrite writer(dst, t, 0);
            uint8_t* d = static_cast<uint8_t*>(writer.data()) + offsetInTile(part.left, part.top, dstSize);
            const int srcSize = src->elementSize();
            convertMemory2D(d, in.p[k], dstType, src->elementType(), w, h, dstSize, srcSize, 64 * dstSize,
                            64 * srcSize);
        }
        return;
    }
    DataChannel::TileReadWrite writer(dst, t, 0);
    void* d = static_cast<uint8_t*>(writer.data()) + offsetInTile(part.left, part.top, dstSize);
    int size[2] = {w, h};
    if (w == 64) {
        size[0] = 64 * h;
        size[1] = 1;
    }
    lane.op->processPart(lane.count, d, in.p, size, t, path);
}

// The walk of every driver: the destination tiles of the area one by one,
// each cut into parts that lie inside one tile of every source; every part
// classified and settled lane by lane, or for the leading lanes a kernel
// accepts, computed by it. Returns false when cancelled.
bool walkTiles(const WalkArea& area, const ProcessingSource* const* sources, int sourceCount, const WalkLane* lanes,
               int laneCount, LaneKernel* kernel, ProgressData* progress)
{
    if (progress) {
        int64_t visits = 0;
        for (const IRect& r : area.work.rects()) {
            const int64_t nx = std::max(1, ((r.right + 63) >> 6) - (r.left >> 6));
            const int64_t ny = std::max(1, ((r.bottom + 63) >> 6) - (r.top >> 6));
            visits += nx * ny;
        }
        progress->setTotal(int(std::min<int64_t>(visits, INT_MAX)));
    }

    IRect sourceRects[kMaxSources];
    IPoint deltas[kMaxSources];
    for (int g = 0; g < area.gridCount; ++g) {
        deltas[g] = area.grids[g];
        sourceRects[g] = area.clip.translated(deltas[g]);
    }

    // The sources the lanes read; the others are not visited.
    int used[kMaxSources];
    int usedCount = 0;
    for (int k = 0; k < sourceCount; ++k)
        for (int l = 0; l < laneCount; ++l)
            if (std::find(lanes[l].inputs, lanes[l].inputs + lanes[l].count, k) != lanes[l].inputs + lanes[l].count) {
                used[usedCount++] = k;
                break;
            }
    DataChannel::TileReadOnly readers[kMaxSources];
    for (int k = 0; k < sourceCount; ++k)
        readers[k].setChannel(sources[k]->channel);

    IRect parts[kMaxParts];
    // Per source: the part's first element, whether its tile was uniform
    // when the reader moved to it, and whether an earlier part of this
    // destination tile already read that tile (a tile that is also the
    // destination may have been written since).
    const void* p[kMaxSources] = {};
    bool uniformAtSwitch[kMaxSources] = {};
    bool reread[kMaxSources] = {};
    int results[kMaxLanes];
    int paths[kMaxLanes];
    PartInputs inputs[kMaxLanes];
    for (int l = 0; l < laneCount; ++l)
        for (int j = 0; j < lanes[l].count; ++j) {
            inputs[l].source[j] = sources[lanes[l].inputs[j]];
            inputs[l].reader[j] = &readers[lanes[l].inputs[j]];
        }

    for (const IRect& r : area.work.rects()) {
        const int tx0 = r.left >> 6;
        const int tx1 = std::max(tx0 + 1, (r.right + 63) >> 6);
        const int ty0 = r.top >> 6;
        const int ty1 = std::max(ty0 + 1, (r.bottom + 63) >> 6);
        for (int ty = ty0; ty < ty1; ++ty) {
            for (int tx = tx0; tx < tx1; ++tx) {
                for (int i = 0; i < usedCount; ++i)
                    readers[used[i]].switchTo(-1);
                int t[kMaxLanes];
                for (int l = 0; l < laneCount; ++l)
                    t[l] = lanes[l].dst->tileNumber(tx, ty);
                const IRect tileRect = IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(area.clip);
                int count = 0;
                if (area.gridCount == 0) {
                    parts[count++] = tileRect;
                } else if (!tileRect.isEmpty()) {
                    splitTileRectsN(tileRect, parts, count, kMaxParts, area.clip, sourceRects, deltas,
                                    area.gridCount);
                }

                for (int i = 0; i < count; ++i) {
                    const IRect part = parts[i].intersected(r);
                    if (part.isEmpty())
                        continue;
                    for (int i = 0; i < usedCount; ++i) {
                        const int k = used[i];
                        const int sx = part.left - sources[k]->offset.x;
                        const int sy = part.top - sources[k]->offset.y;
                        const DataChannel* ch = sources[k]->channel;
                        const int st = ch->tileNumber(sx >> 6, sy >> 6);
                        if (readers[k].tileNumber() == st) {
                            reread[k] = true;
                        } else {
                            readers[k].switchTo(st);
                            uniformAtSwitch[k] = heldTileUniform(readers[k]);
                            reread[k] = false;
                        }
                        p[k] = static_cast<const uint8_t*>(readers[k].data()) +
                               offsetInTile(sx, sy, ch->elementSize());
                    }
                    for (int l = 0; l < laneCount; ++l) {
                        const WalkLane& lane = lanes[l];
                        PartInputs& in = inputs[l];
                        bool anyUniform = false;
                        for (int j = 0; j < lane.count; ++j) {
                            const int k = lane.inputs[j];
                            in.p[j] = p[k];
                            const bool uniform = uniformAtSwitch[k] && !(reread[k] && lane.isDst[j]);
                            in.u[j] = uniform ? p[k] : nullptr;
                            anyUniform = anyUniform || uniform;
                        }
                        results[l] = 0;
                        paths[l] = 0;
                        if (lane.trivial || anyUniform)
                            results[l] = lane.op->classifyPart(lane.count, in.u, paths[l]);
                    }

                    int size[2] = {part.width(), part.height()};
                    if (size[0] == 64) {
                        size[0] = 64 * size[1];
                        size[1] = 1;
                    }
                    int computed = kernel ? std::min(kernel->accept(laneCount, size, results, paths), laneCount) : 0;
                    if (computed > 0) {
                        DataChannel::TileReadWrite writers[kMaxLanes];
                        void* d[kMaxLanes];
                        for (int l = 0; l < computed; ++l) {
                            writers[l].setChannel(lanes[l].dst);
                            writers[l].switchTo(t[l]);
                            d[l] = static_cast<uint8_t*>(writers[l].data()) +
                                   offsetInTile(part.left, part.top, lanes[l].dst->elementSize());
                        }
                        kernel->compute(computed, d, p, size, paths);
                    }
                    for (int l = std::max(computed, 0); l < laneCount; ++l)
                        settlePart(lanes[l], t[l], part, inputs[l], results[l], paths[l]);
                }

                if (progress) {
                    progress->step();
                    if (progress->isCanceled())
                        return false;
                }
            }
        }
    }
    return true;
}

WalkLane walkLane(BaseDataProcessing* op, DataChannel* dst, const ProcessingSource* const* in, int n)
{
    WalkLane lane;
    lane.op = op;
    lane.dst = dst;
    lane.count = n;
    for (int k = 0; k < n; ++k) {
        lane.inputs[k] = k;
        lane.isDst[k] = in[k]->channel == dst;
    }
    lane.trivial = op->isTrivial();
    return lane;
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
    for (int k = 0; k < N; ++k)
        checkArgument(op, unsigned(k + 1), in[k]->channel);

    WalkArea area;
    if (!walkArea(target.region, dst, in, N, area))
        return;
    const WalkLane lane = walkLane(op, dst, in, N);
    if (!walkTiles(area, in, N, &lane, 1, nullptr, progress))
        return;

    if (area.clipped && target.fillOutside) {
        uint8_t value[16] = {};
        value[0] = target.fillValue;
        const int dstType = dst->elementType();
        if (dstType != -1 && !convertMemory(value, &target.fillValue, dstType, -1, 1))
            return;
        Region outside(target.region);
        outside.subtract(area.work);
        for (const IRect& r : outside.rects())
            dst->fillRect(r, value);
    }
}

// Whether one walk gives what the lanes give one after the other: every lane
// covers the group's area with the group's tile grids, no two lanes write one
// channel, and a channel a lane writes is read by no later lane and by
// earlier lanes only at offset 0.
bool lanesWalkTogether(const WalkArea& area, const ProcessingSource* sources, const WalkLane* lanes, int laneCount,
                       const Region& region)
{
    for (int l = 0; l < laneCount; ++l) {
        const ProcessingSource* in[5];
        for (int j = 0; j < lanes[l].count; ++j)
            in[j] = &sources[lanes[l].inputs[j]];
        WalkArea own;
        if (!walkArea(region, lanes[l].dst, in, lanes[l].count, own) || own.clip != area.clip ||
            own.gridCount != area.gridCount)
            return false;
        for (int g = 0; g < own.gridCount; ++g)
            if (std::find(area.grids, area.grids + area.gridCount, own.grids[g]) == area.grids + area.gridCount)
                return false;
        for (int m = 0; m < laneCount; ++m) {
            if (m == l)
                continue;
            if (lanes[m].dst == lanes[l].dst)
                return false;
            for (int j = 0; j < lanes[m].count; ++j) {
                const ProcessingSource& s = sources[lanes[m].inputs[j]];
                if (s.channel == lanes[l].dst && (m > l || s.offset != IPoint(0, 0)))
                    return false;
            }
        }
    }
    return true;
}

// The area of a walk of lanes: over the sources they read. False when
// nothing lies inside every channel.
bool lanesArea(const Region& region, const ProcessingSource* sources, const WalkLane* lanes, int laneCount,
               WalkArea& area)
{
    const ProcessingSource* in[kMaxSources];
    int n = 0;
    bool used[kMaxSources] = {};
    for (int l = 0; l < laneCount; ++l)
        for (int j = 0; j < lanes[l].count; ++j)
            if (!used[lanes[l].inputs[j]]) {
                used[lanes[l].inputs[j]] = true;
                in[n++] = &sources[lanes[l].inputs[j]];
            }
    return walkArea(region, lanes[0].dst, in, n, area);
}

} // namespace

void runDataProcessingLanes(const Region& region, const ProcessingSource* sources, int sourceCount,
                            const ProcessingLane* lanes, int laneCount, LaneKernel* kernel, ProgressData* progress)
{
    if (sourceCount < 0 || sourceCount > kMaxSources || laneCount < 0 || laneCount > kMaxLanes)
        throw std::logic_error("runDataProcessingLanes: at most 16 sources and 8 lanes");
    if (laneCount == 0 || (progress && progress->isCanceled()))
        return;
    const ProcessingSource* in[kMaxLanes][5];
    for (int l = 0; l < laneCount; ++l) {
        const ProcessingLane& lane = lanes[l];
        if (lane.count < 1 || lane.count > 5)
            throw std::logic_error("A lane takes 1 to 5 inputs");
        checkArgument(lane.op, 0, lane.channel);
        for (int j = 0; j < lane.count; ++j) {
            if (lane.inputs[j] < 0 || lane.inputs[j] >= sourceCount)
                throw std::logic_error("A lane input names no source");
            in[l][j] = &sources[lane.inputs[j]];
        }
    }
    if (region.isEmpty())
        return;
    WalkLane walk[kMaxLanes];
    for (int l = 0; l < laneCount; ++l) {
        for (int j = 0; j < lanes[l].count; ++j)
            checkArgument(lanes[l].op, unsigned(j + 1), in[l][j]->channel);
        walk[l] = walkLane(lanes[l].op, lanes[l].channel, in[l], lanes[l].count);
        for (int j = 0; j < lanes[l].count; ++j)
            walk[l].inputs[j] = lanes[l].inputs[j];
    }

    const ProcessingSource* all[kMaxSources];
    for (int k = 0; k < sourceCount; ++k)
        all[k] = &sources[k];
    // The longest run of lanes from the first one not done that walks
    // together, then the next; the kernel goes with the run of the first lane.
    for (int done = 0; done < laneCount;) {
        int end = laneCount;
        WalkArea area;
        bool any = false;
        for (; end > done; --end) {
            any = lanesArea(region, sources, walk + done, end - done, area);
            if (any && (end == done + 1 || lanesWalkTogether(area, sources, walk + done, end - done, region)))
                break;
        }
        if (end == done) {
            // No lane from here reaches inside all its channels.
            ++done;
            continue;
        }
        if (!walkTiles(area, all, sourceCount, walk + done, end - done, done == 0 ? kernel : nullptr, progress))
            return;
        done = end;
    }
}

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
