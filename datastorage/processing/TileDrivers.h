#pragma once

// The tile drivers: apply an operation (BaseDataProcessing.h) to a region of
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

// Several runs over one region in one walk: lane l applies lanes[l].op to
// lanes[l].channel, reading the sources its inputs name (indexes into the
// run's sources, in the operation's argument order). Each tile part is
// settled lane after lane, as the lane's own run would settle it, so the
// channels end as if the lanes ran one after the other in their order, while
// the inputs the lanes share are read once per tile, still in the caches.
// That holds when every lane covers the same area, cut into the same parts,
// and no lane writes a channel that another lane reads, except at the sample
// it writes (offset 0) and after the lanes before it have read it (a colour
// lane reading the backdrop alpha that a later alpha lane writes). Groups
// outside these rules run lane after lane.
//
// A kernel may compute a part of the leading lanes together (the normal
// blend's whole pixels): it is asked once per part with every lane's
// classification and gives the number of leading lanes it computes; those
// lanes are computed by it and the others settled after it.
//
// Types are checked for every lane before anything is written (the texts of
// the single drivers). Progress counts the tile visits of one walk. At most
// 16 sources and 8 lanes.
struct ProcessingLane {
    BaseDataProcessing* op = nullptr;
    DataChannel* channel = nullptr;
    int count = 0;
    int inputs[5] = {};
};

class LaneKernel {
public:
    virtual ~LaneKernel() = default;
    // How many leading lanes compute() computes for this part of a walk of
    // `lanes` lanes: results[l] and paths[l] are lane l's classification (0
    // when not classified).
    virtual int accept(int lanes, const int size[2], const int results[], const int paths[]) const = 0;
    // Computes the part for lanes 0..lanes-1 into dst[l], from the first
    // elements of the part in every source; rows 64 elements apart, size as
    // process receives it.
    virtual void compute(int lanes, void* const dst[], const void* const sources[], const int size[2],
                         const int paths[]) = 0;
};

void runDataProcessingLanes(const Region& region, const ProcessingSource* sources, int sourceCount,
                            const ProcessingLane* lanes, int laneCount, LaneKernel* kernel, ProgressData* progress);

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
