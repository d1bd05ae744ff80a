// Moving pixels into a pyramid's current level (or a given level) from
// planes, channels and pixel values, and out of its levels into buffers.
// Writes go through channelForWrite, so they invalidate the other levels and
// collect the dirty region; the caller announces.

#include "datastorage/pyramids/DataPyramid.h"

#include "app/PixelFill.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include <cstring>

namespace Pelor::DataStorage {

namespace {

const ChannelSet kIds1To17(0x3FFFEu);

IRect clipTo(const IRect& r, const ISize& size)
{
    return r.isEmpty() ? r : r.intersected(IRect(size));
}

} // namespace

// Copies srcRect of the plane so that its top left lands on dstPos. When the whole plane covers
// the whole level and type, profile object, palette presence and channel ids all match, the
// channels are adopted instead; that path also announces, which the copying path leaves to the
// caller.
void DataPyramid::setData(const PixelPlane& plane, ChannelSet channels, const IRect& srcRect, const IPoint& dstPos)
{
    if (levels_.empty())
        return;
    Level& cur = *levels_[size_t(currentLevel_)];
    const int type = plane.commonType();
    if (srcRect == plane.rect() && plane.size() == cur.size_ && dstPos == IPoint() && type != 0 &&
        type == levels_[0]->channelType(0) && plane.profile().get() == profile_.get() &&
        bool(plane.palette()) == bool(palette_) && channels == plane.presentChannels(kPlaneChannels) &&
        channels == presentChannels(kIds1To17)) {
        adoptChannels(plane, Region(srcRect));
        return;
    }
    IRect D(dstPos, srcRect.size());
    if (!srcRect.isEmpty())
        D = D.intersected(cur.rect());
    if (D.isEmpty())
        return;
    // Shifts the clipped destination back into the plane. For srcRect 10,10..110,110 and dstPos
    // -20,0 on a large level, D starts as -20,0..80,100 and is cut to 0,0..80,100; the shift by
    // 30,10 gives S = 30,10..110,110.
    const IRect S = D.translated(srcRect.left - dstPos.x, srcRect.top - dstPos.y);
    for (int id = 0; id < 31; ++id) {
        if (!channels.contains(id) || !levels_[0]->hasChannel(id) || !plane.hasChannel(id))
            continue;
        copyRect(*cur.channelForWrite(D, id), *plane.channel(id), S, D.topLeft());
    }
}

void DataPyramid::setData(const PixelPlane& plane, ChannelSet channels, const Region& region, const IPoint& offset)
{
    if (levels_.empty())
        return;
    Level& cur = *levels_[size_t(currentLevel_)];
    const int type = plane.commonType();
    if (region.isSingleRect() && region.rects().front() == plane.rect() && plane.size() == cur.size_ &&
        offset == IPoint() && type != 0 && type == levels_[0]->channelType(0) &&
        plane.profile().get() == profile_.get() && bool(plane.palette()) == bool(palette_) &&
        channels == plane.presentChannels(kPlaneChannels) && channels == presentChannels(kIds1To17)) {
        adoptChannels(plane, region);
        return;
    }
    cur.setData(plane, channels, region, offset);
}

// The offset leads from plane to level coordinates. Each rectangle is clipped and written by
// itself, so only the region's own rectangles, not its bounding box, pass through channelForWrite.
void DataPyramid::Level::setData(const PixelPlane& plane, ChannelSet channels, const Region& region,
                                 const IPoint& offset)
{
    const IRect B = region.boundingRect();
    const IRect D = clipTo(B.translated(offset), size_);
    if (D.isEmpty() || channels.isEmpty())
        return;
    for (int id = 0; id < 31; ++id) {
        if (!channels.contains(id) || !hasChannel(id) || !plane.hasChannel(id))
            continue;
        const DataChannel* source = plane.channel(id);
        for (const IRect& r : region.rects()) {
            const IRect Dr = clipTo(r.translated(offset), size_);
            if (Dr.isEmpty())
                continue;
            copyRect(*channelForWrite(Dr, id), *source, Dr.translated(-offset.x, -offset.y), Dr.topLeft());
        }
    }
}

// The region is in level coordinates and offset is where the channel's origin lies. The shortcut
// through setChannel replaces the whole channel and uses the region for invalidation only, so the
// channel given must hold the wanted pixels outside the region too.
void DataPyramid::setChannelData(const Region& region, const DataChannel& channel, int id, const IPoint& offset)
{
    if (levels_.empty())
        return;
    Level& cur = *levels_[size_t(currentLevel_)];
    const int type = levels_[0]->channelType(0);
    if (channel.size() == cur.size_ && offset == IPoint() && channel.elementType() == type && type != 0 &&
        levels_[0]->hasChannel(id)) {
        setChannel(id, channel, region);
        return;
    }
    if (!levels_[0]->hasChannel(id))
        return;
    for (const IRect& r : region.rects()) {
        // With offset 100,0 and a channel 50 wide, a rectangle 90..120 turns into -10..20, is cut
        // to 0..20, and lands at 100..120.
        const IRect L = clipTo(r.translated(-offset.x, -offset.y), channel.size());
        if (L.isEmpty())
            continue;
        const IRect at = L.translated(offset);
        copyRect(*cur.channelForWrite(at, id), channel, L, at.topLeft());
    }
}

// Fills the region with one pixel laid out as format says; entries with id 0 or an id level 0
// lacks are passed over. A null pixel is handed on to fillRect as a null value.
void DataPyramid::fill(const Region& region, const void* pixel, const PixelFormat& format)
{
    if (levels_.empty())
        return;
    Level& cur = *levels_[size_t(currentLevel_)];
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        if (id == 0 || !levels_[0]->hasChannel(id))
            continue;
        for (const IRect& r : region.rects()) {
            const IRect D = cur.size_.w >= 1 && cur.size_.h >= 1 ? r.intersected(cur.rect()) : IRect();
            if (D.isEmpty())
                continue;
            DataChannel* ch = cur.channelForWrite(D, id);
            if (!pixel) {
                ch->fillRect(D, nullptr);
                continue;
            }
            const auto* value = static_cast<const uint8_t*>(pixel) + format.offset(k);
            // Room for one converted sample. It has to live as long as the fillRect below, since
            // value may point into it; a conversion that fails leaves this channel's rectangle
            // unfilled.
            uint8_t converted[256];
            if (format.type(k) != ch->elementType()) {
                if (!convertMemory(converted, value, ch->elementType(), format.type(k), 1))
                    continue;
                value = converted;
            }
            ch->fillRect(D, value);
        }
    }
}

void DataPyramid::getData(const IRect& rect, void* dst, unsigned stride, const PixelFormat& format)
{
    if (!levels_.empty())
        levels_[size_t(currentLevel_)]->getData(rect, dst, stride, format);
}

// Collects the requested channels in a table indexed by id; ids outside the slots or not held are
// left out. The clipped K only selects what to bring up to date, while the unclipped rect goes on
// to tGetData together with the dst and stride that belong to it.
void DataPyramid::Level::getData(const IRect& rect, void* dst, unsigned stride, const PixelFormat& format)
{
    const IRect K = clipTo(rect, size_);
    if (K.isEmpty())
        return;
    // Derive the tiles the rectangle touches, then read them in parallel.
    ChannelTable table;
    table.extent = size_;
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        if (id <= 0 || id >= kLevelSlots || !hasChannel(id))
            continue;
        table.channels[id] = const_cast<DataChannel*>(channel(K, id));
    }
    tGetData(table, rect, dst, stride, format);
}

// Writes one 4-byte colour per pixel by looking its index up in the palette; without a palette the
// colour is 0. Pixels of rect outside the level are not written, so dst keeps what it held there.
void DataPyramid::Level::getIndexedData(const IRect& rect, void* dst, unsigned stride, const DataPalette* palette)
{
    const IRect K = clipTo(rect, size_);
    if (K.isEmpty())
        return;
    if (stride == 0)
        stride = unsigned(rect.width()) * 4u;
    const DataChannel* c = channel(K, ChannelId::Indexed);
    if (!c)
        return;
    auto colour = [palette](unsigned index) { return palette ? palette->color(index) : 0u; };
    auto* out = static_cast<uint8_t*>(dst);
    DataChannel::TileReadOnly reader(c);
    // The tile range is rounded outwards: K from 70 to 130 gives tx 1 and 2, as (130 + 63) >> 6 is
    // 3.
    for (int ty = K.top >> 6; ty < (K.bottom + 63) >> 6; ++ty) {
        for (int tx = K.left >> 6; tx < (K.right + 63) >> 6; ++tx) {
            const IRect T = IRect(tx * 64, ty * 64, tx * 64 + 64, ty * 64 + 64).intersected(K);
            // Addressed from the unclipped rect: with rect.left at -10, a tile starting at 0 goes
            // 40 bytes into the row.
            uint8_t* p = out + size_t(T.top - rect.top) * stride + size_t(T.left - rect.left) * 4u;
            const int n = c->tileNumber(tx, ty);
            if (c->isTileUniform(n)) {
                uint8_t index;
                c->tileValue(n, &index);
                const uint32_t v = colour(index);
                fillPixels(p, &v, 4, T.width(), T.height(), int(stride));
                continue;
            }
            reader.switchTo(n);
            const auto* tile = static_cast<const uint8_t*>(reader.data());
            for (int y = T.top; y < T.bottom; ++y, p += stride) {
                // Rows of a tile are 64 samples apart whatever part of it T covers; a left edge of
                // 70 starts at sample 6.
                const uint8_t* in = tile + size_t(y & 63) * 64 + size_t(T.left & 63);
                for (int x = 0; x < T.width(); ++x) {
                    const uint32_t v = colour(in[x]);
                    // Copied as bytes because dst and stride need not be multiples of 4.
                    std::memcpy(p + size_t(x) * 4, &v, 4);
                }
            }
        }
    }
}

} // namespace Pelor::DataStorage
