#pragma once

// The tile drivers: apply one operation (BaseDataProcessing.h) to a region of
// a destination channel, reading one to five input channels each placed at an
// offset. A driver walks the destination tile by tile, cuts every tile into
// parts that lie inside one tile of every input, and for each part lets the
// operation compute it, or fills, shares, copies or skips it on the strength
// of the operation's classification of uniform input tiles.
//
// A run executes on the caller's thread and starts no jobs. The operation is
// not owned; the caller keeps it alive. An operation whose path travels
// through classifyPart and processPart (BaseDataProcessing.h), as the blend
// operations do, may serve several runs on several threads at once; one that
// keeps its choice in the object serves no other run meanwhile.
// An input may be the destination channel itself: process then sees aliasing
// buffers.
//
// Failures: a channel whose element type differs from the operation's argType
// for its position throws std::logic_error "Different type of argument%d
// ( DataChannel: %d, Function: %d )" (the destination is tested first, the
// inputs only when the region is not empty) before anything is written.
// Cancellation through the progress record is seen at entry and after every
// tile visit; the tiles already written stay, and the outside fill is not
// done.

#include "app/Geometry.h"
#include "datastorage/core/Region.h"

#include <cstdint>

namespace Pelor::DataStorage {

class BaseDataProcessing;
class DataChannel;
class ProgressData;

// The destination of a run.
struct ProcessingTarget {
    DataChannel* channel = nullptr;
    // The area to compute, in destination coordinates.
    Region region;
    // When set, the part of the region inside the destination that lies
    // outside some input is filled with fillValue (an 8-bit sample, converted
    // to the destination's element type).
    bool fillOutside = false;
    uint8_t fillValue = 0;
};

// One input: destination element (x, y) reads input element
// (x - offset.x, y - offset.y).
struct ProcessingSource {
    const DataChannel* channel = nullptr;
    IPoint offset;
};

void runDataProcessing1(BaseDataProcessing* op, ProcessingTarget& dst, const ProcessingSource& in1,
                        ProgressData* progress);
void runDataProcessing2(BaseDataProcessing* op, ProcessingTarget& dst, const ProcessingSource& in1,
                        const ProcessingSource& in2, ProgressData* progress);
void runDataProcessing3(BaseDataProcessing* op, ProcessingTarget& dst, const ProcessingSource& in1,
                        const ProcessingSource& in2, const ProcessingSource& in3, ProgressData* progress);
void runDataProcessing4(BaseDataProcessing* op, ProcessingTarget& dst, const ProcessingSource& in1,
                        const ProcessingSource& in2, const ProcessingSource& in3, const ProcessingSource& in4,
                        ProgressData* progress);
void runDataProcessing5(BaseDataProcessing* op, ProcessingTarget& dst, const ProcessingSource& in1,
                        const ProcessingSource& in2, const ProcessingSource& in3, const ProcessingSource& in4,
                        const ProcessingSource& in5, ProgressData* progress);

// The splitters behind the drivers: append to parts (growing count) the
// cells into which the tile borders of every input cut rect, row by row and
// left to right; at most (N + 1)^2 of them. clip is the run's clip
// rectangle, sourceRects[k] the clip in input k's coordinates and deltas[k]
// minus input k's offset. parts must hold (N + 1)^2 rectangles beyond count.
void splitTileRects1(const IRect& rect, IRect* parts, int& count, const IRect& clip, const IRect sourceRects[1],
                     const IPoint deltas[1]);
void splitTileRects2(const IRect& rect, IRect* parts, int& count, const IRect& clip, const IRect sourceRects[2],
                     const IPoint deltas[2]);
void splitTileRects3(const IRect& rect, IRect* parts, int& count, const IRect& clip, const IRect sourceRects[3],
                     const IPoint deltas[3]);
void splitTileRects4(const IRect& rect, IRect* parts, int& count, const IRect& clip, const IRect sourceRects[4],
                     const IPoint deltas[4]);
void splitTileRects5(const IRect& rect, IRect* parts, int& count, const IRect& clip, const IRect sourceRects[5],
                     const IPoint deltas[5]);

} // namespace Pelor::DataStorage
