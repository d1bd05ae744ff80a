#pragma once

// Moving pixels between the tiled channels of a plane and plain interleaved
// buffers described by a PixelFormat, and per-thread scratch memory.
//
// A buffer covers the requested rectangle: pixel (x, y) starts at
// buffer + (y - top) x stride + (x - left) x pixel size, the entry's element
// at its offset inside the pixel. A stride of 0 means packed rows of the
// requested rectangle's width. Only the part of the rectangle inside the
// plane is read or written, each pixel at its own place in the buffer. Gaps
// (id 0) are skipped; elements are converted between the entry's and the
// channel's types. The work is split over the job pool by tile rows.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/channels/TileSlabs.h"
#include "datastorage/planes/PixelFormat.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {

class PixelPlane;

// Channels by id (0..30), all of one size, for the transfer frames: a view of
// channels that some other holder keeps alive.
struct ChannelTable {
    ISize extent;
    DataChannel* channels[31] = {};

    const ISize& size() const { return extent; }
    const DataChannel* channel(int id) const { return id >= 0 && id < 31 ? channels[id] : nullptr; }
    DataChannel* channelForWrite(int id) { return id >= 0 && id < 31 ? channels[id] : nullptr; }
};

// Reads the rectangle into the buffer. Uniform tiles are spread as one value;
// a format entry whose channel the plane lacks is left as it was, except
// Alpha, which reads as opaque.
void getData(const PixelPlane& plane, const IRect& rect, void* dst, unsigned stride, const PixelFormat& format);
// Writes the buffer into the rectangle of the channels the plane holds
// (absent channels are not created); tiles that end up holding one value
// become shared uniform tiles.
void setData(PixelPlane& plane, const IRect& rect, const void* src, unsigned stride, const PixelFormat& format);

// Rows of a plane written straight into the tiles of their band (the row of
// tiles they lie in), for readers that produce one row after another: a few
// rows at a time are split into the channels' tiles while they are still in
// the caches, instead of collecting 64 rows and storing them with setData. The band's
// tiles are opened when its first row is written and closed when a row of
// another band comes or at close(). A tile that the band covers whole is
// opened without copying what it held; rows of it that were not written are
// copied from that old content when the band is closed. Closing a tile runs
// setData's full uniformity check, so the plane ends as setData of the same
// rows would leave it. Rows are `width` pixels of the format from column 0,
// in any order; absent channels are not created. The tiles the writer makes
// come from slabs (TileSlabs.h): use it on the thread that made it.
class PlaneRowWriter {
public:
    PlaneRowWriter(PixelPlane& plane, const PixelFormat& format, int width);
    PlaneRowWriter(const PlaneRowWriter&) = delete;
    PlaneRowWriter& operator=(const PlaneRowWriter&) = delete;
    // Closes the open band (nothing throws out of it).
    ~PlaneRowWriter();

    // Writes rows top .. bottom - 1 (clipped to the plane) from `rows`,
    // pixels packed, rows `stride` bytes apart.
    void writeRows(int top, int bottom, const void* rows, size_t stride);
    // Closes the open band: unwritten rows of whole tiles restored, every
    // tile released with the uniformity check.
    void close();

private:
    struct Entry {
        int id;
        int type;
        int offset;
        DataChannel* channel;
        std::vector<DataChannel::TileReadWrite> tiles;
        // Per tile column, the replaced tile whose unwritten rows are copied
        // back at close (none when the tile was written in place).
        std::vector<DataChannel::TileReadOnly> old;
    };

    void open(int band);

    TileSlabScope slabs_;
    PixelPlane& plane_;
    PixelFormat format_;
    int width_;
    int columns_;
    int band_ = -1;
    uint64_t written_ = 0; // rows of the open band written, bit y mod 64
    bool split_ = false;
    int byOffset_[4] = {-1, -1, -1, -1};
    std::vector<Entry> entries_;
};

// The frames behind getData and setData, for any image class that offers
// size(), channel(id) and (for writing) channelForWrite(id). Instances exist
// for PixelPlane and ChannelTable.
template <class Image>
void tGetData(const Image& image, const IRect& rect, void* dst, unsigned stride, const PixelFormat& format);
template <class Image>
void tSetData(Image& image, const IRect& rect, const void* src, unsigned stride, const PixelFormat& format);

// Copies count elements from element `offset` of each open tile into the
// interleaved buffer, one per pixel; the non-gap entries use the accessors in
// order. Only for formats whose common type is -1, -2 or -3 (no conversion:
// the tiles hold that type); other formats copy nothing.
void interleave(void* dst, const DataChannel::TileReadOnly* tiles, const PixelFormat& format, int offset, int count);
// The reverse: count pixels of the buffer into each open write accessor's
// tile from element `offset` on.
void deinterleave(DataChannel::TileReadWrite* tiles, const void* src, const PixelFormat& format, int offset,
                  int count);

// The calling thread's two independent scratch buffers, at least 65536 and
// at least `bytes` bytes long; with `zero` the first `bytes` bytes are
// cleared. A buffer only grows. A pointer once handed out stays valid until
// the thread ends, also when a nested user on the same thread makes the
// buffer grow (the outgrown storage is kept until then).
void* threadLocalBuffer(size_t bytes, bool zero);
void* threadLocalBuffer2(size_t bytes, bool zero);

} // namespace Pelor::DataStorage
