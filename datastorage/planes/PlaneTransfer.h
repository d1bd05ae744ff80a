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
#include "datastorage/planes/PixelFormat.h"

#include <cstddef>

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
