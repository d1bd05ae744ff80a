/*
 * Copies and fills planes one channel at a time, handing the pixel work to the channel-level
 * copyRect and fillRect. The overloads that take a channel set first test whether the result would
 * equal the source, and then simply assign it; otherwise the area is clipped and the channel ids
 * are walked. Copies ask for write access to a plane's channel only once a piece is left after
 * clipping, so channels that receive nothing stay shared with their other holders. Fills convert
 * the pixel for every channel before the first write, so a refused conversion leaves the plane
 * unchanged.
 */
#include "datastorage/planes/PlaneCopy.h"

#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/Region.h"

#include <QString>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Pelor::DataStorage {

namespace {

// Ids 1..30 of a plane, ids 1..17 of a pyramid level.
constexpr uint32_t kLevelIds = 0x3fffe;

// srcRect placed at dstPos: the part d inside the destination bounds and the
// source rectangle s that maps onto it. False when nothing lands inside.
bool placeClipped(const IRect& srcRect, const IPoint& dstPos, const IRect& bounds, IRect& s, IRect& d)
{
    if (srcRect.isEmpty())
        return false;
    // Example: a 100 x 100 srcRect at (10, 10) placed at (-20, 5) in bounds of 64 x 64 gives d
    // from (0, 5) to (64, 64). d starts 20 columns right of dstPos, so s starts at (30, 10) and
    // measures 64 x 59.
    d = IRect(dstPos, srcRect.size()).intersected(bounds);
    if (d.isEmpty())
        return false;
    // Only the destination bounds are applied; s can still reach beyond the source, which is left
    // to the channel copy.
    s = IRect(srcRect.topLeft() + (d.topLeft() - dstPos), d.size());
    return true;
}

// What the whole-plane shortcut compares of a source.
struct SourceFacts {
    ISize size;
    // 0 when the channels differ in type, which rules the shortcut out.
    int type;
    // Compared by address only: two profile objects with equal content count as different.
    const void* profile;
    bool hasPalette;
    ChannelSet channels;
};

SourceFacts factsOf(const PixelPlane& p)
{
    return {p.size(), p.commonType(), p.profile().get(), bool(p.palette()), p.presentChannels(kPlaneChannels)};
}

SourceFacts factsOf(const DataPyramid::Level& l)
{
    return {l.size(), l.channelType(0), l.profile().get(), bool(l.palette()), l.presentChannels(kLevelIds)};
}

// Whether a copy of srcRect to dstPos over the set is a copy of the whole
// source onto an equal destination.
bool copiesWholePlane(const PixelPlane& dst, const SourceFacts& src, ChannelSet set, const IRect& srcRect,
                      const IPoint& dstPos)
{
    // The set has to equal the channels present on both sides because an assignment replaces every
    // slot: a channel outside the set would be overwritten, or dropped if the source lacks it. Two
    // mixed planes both report type 0, which would not prove that their channels match one by one,
    // so 0 is refused. Of the palette only its presence is compared; the destination ends up with
    // the source's.
    return srcRect == IRect(src.size) && dstPos == IPoint() && dst.size() == src.size && src.type != 0 &&
           src.type == dst.commonType() && src.profile == dst.profile().get() &&
           src.hasPalette == bool(dst.palette()) && set == src.channels &&
           set == dst.presentChannels(kPlaneChannels);
}

bool copiesWholePlane(const PixelPlane& dst, const SourceFacts& src, ChannelSet set, const Region& region,
                      const IPoint& offset)
{
    // isSingleRect() comes first, so front() is not reached for an empty region.
    return region.isSingleRect() && copiesWholePlane(dst, src, set, region.rects().front(), offset);
}

// Copies one channel over the rectangles of a region, source-side: each
// rectangle moved by the offset and clipped to the destination.
void copySourceSide(PixelPlane& dst, int id, const DataChannel& src, const Region& region, const IPoint& offset)
{
    for (const IRect& r : region.rects()) {
        // Example: a rectangle over columns 0..20 moved by 10 covers 10..30; a destination 25 wide
        // leaves 10..25, which is read back from source columns 0..15.
        const IRect piece = r.translated(offset).intersected(dst.rect());
        if (piece.isEmpty())
            continue;
        // channelForWrite sits behind the empty test, so a channel in which no rectangle lands is
        // not made private.
        copyRect(*dst.channelForWrite(id), src, piece.translated(-offset.x, -offset.y), piece.topLeft());
    }
}

// Destination-side: each rectangle moved against the offset and clipped to
// the source.
template <class Dst>
void copyDestinationSide(Dst&& dstChannel, const DataChannel& src, const Region& region, const IPoint& offset)
{
    // dstChannel is a callable and runs once per piece that is left. A plane's channel can thus be
    // made private on the first such piece, while a single channel is just returned.
    for (const IRect& r : region.rects()) {
        const IRect piece = r.translated(-offset.x, -offset.y).intersected(src.rect());
        if (piece.isEmpty())
            continue;
        copyRect(dstChannel(), src, piece, piece.topLeft() + offset);
    }
}

} // namespace

void copyRect(PixelPlane& dst, const PixelPlane& src, ChannelSet set, const IRect& srcRect, const IPoint& dstPos)
{
    if (copiesWholePlane(dst, factsOf(src), set, srcRect, dstPos)) {
        dst = src;
        return;
    }
    IRect s, d;
    if (!placeClipped(srcRect, dstPos, dst.rect(), s, d))
        return;
    for (int id = 0; id < PixelPlane::kSlots; ++id) {
        if (!set.contains(id) || !dst.hasChannel(id))
            continue;
        // A handle keeps the source alive when src and dst are one plane.
        const DataChannel::shared_ptr_t source = src.channelHandle(id);
        // When src and dst are one plane the handle also counts as a second holder, so
        // channelForWrite puts a copy into the slot and writes there. The pixels are read from the
        // channel as it was before, even where s and d overlap.
        if (source)
            copyRect(*dst.channelForWrite(id), *source, s, d.topLeft());
    }
}

void copyRect(PixelPlane& dst, const DataPyramid::Level& constSrc, ChannelSet set, const IRect& srcRect,
              const IPoint& dstPos)
{
    // Bringing the level up to date caches content; its image does not change.
    auto& src = const_cast<DataPyramid::Level&>(constSrc);
    if (copiesWholePlane(dst, factsOf(src), set, srcRect, dstPos)) {
        dst = src;
        return;
    }
    IRect s, d;
    if (!placeClipped(srcRect, dstPos, dst.rect(), s, d))
        return;
    for (int id = 0; id < DataPyramid::kLevelSlots; ++id) {
        if (!set.contains(id) || !dst.hasChannel(id) || !src.hasChannel(id))
            continue;
        // The clipped s is requested rather than srcRect, so the level is brought up to date only
        // where pixels will be taken.
        if (const DataChannel* source = src.channel(s, id))
            copyRect(*dst.channelForWrite(id), *source, s, d.topLeft());
    }
}

void copyRegion(PixelPlane& dst, const PixelPlane& src, ChannelSet set, const Region& region, const IPoint& offset)
{
    if (copiesWholePlane(dst, factsOf(src), set, region, offset)) {
        dst = src;
        return;
    }
    // A cheap rejection for the whole region before any channel is looked up. Passing it proves
    // little: the bounding rectangle of an L-shaped region can touch the plane where no rectangle
    // does, so each piece is tested again.
    if (region.boundingRect().translated(offset).intersected(dst.rect()).isEmpty())
        return;
    for (int id = 0; id < PixelPlane::kSlots; ++id) {
        if (!set.contains(id) || !dst.hasChannel(id))
            continue;
        if (const DataChannel::shared_ptr_t source = src.channelHandle(id))
            copySourceSide(dst, id, *source, region, offset);
    }
}

void copyRegion(PixelPlane& dst, const Region& region, const PixelPlane& src, ChannelSet set, const IPoint& offset)
{
    if (copiesWholePlane(dst, factsOf(src), set, region, offset)) {
        dst = src;
        return;
    }
    // The region is in destination coordinates here, so it moves back by the offset and is held
    // against the source: with an offset of 80, columns 100..150 are read from 20..70.
    if (region.boundingRect().translated(-offset.x, -offset.y).intersected(src.rect()).isEmpty())
        return;
    for (int id = 0; id < PixelPlane::kSlots; ++id) {
        if (!set.contains(id) || !dst.hasChannel(id))
            continue;
        if (const DataChannel::shared_ptr_t source = src.channelHandle(id))
            copyDestinationSide([&]() -> DataChannel& { return *dst.channelForWrite(id); }, *source, region, offset);
    }
}

void copyRegion(PixelPlane& dst, const Region& region, const DataChannel& src, int id, const IPoint& offset)
{
    // channelForWrite gives null for an absent channel and the lambda below dereferences it, so
    // absence has to be settled first.
    if (!dst.hasChannel(id))
        return;
    copyDestinationSide([&]() -> DataChannel& { return *dst.channelForWrite(id); }, src, region, offset);
}

void copyRegion(DataChannel& dst, const Region& region, const PixelPlane& src, int id, const IPoint& offset)
{
    const DataChannel::shared_ptr_t source = src.channelHandle(id);
    if (!source)
        return;
    if (region.boundingRect().translated(-offset.x, -offset.y).intersected(src.rect()).isEmpty())
        return;
    // dst is written as it is handed in; making the channel object private, if others hold it, is
    // left to the caller.
    copyDestinationSide([&]() -> DataChannel& { return dst; }, *source, region, offset);
}

void copyChannels(PixelPlane& dst, const PixelPlane& src, const ChannelRegions& regions, const IPoint& offset)
{
    const ChannelSet flags = regions.flags();
    for (int id = 0; id < PixelPlane::kSlots; ++id) {
        if (!flags.contains(id) || !dst.hasChannel(id))
            continue;
        const Region& region = regions.region(id);
        // Each channel has its own region, so the rejection is made per channel and skips only
        // this id, not the whole copy.
        if (region.boundingRect().translated(offset).intersected(dst.rect()).isEmpty())
            continue;
        if (const DataChannel::shared_ptr_t source = src.channelHandle(id))
            copySourceSide(dst, id, *source, region, offset);
    }
}

void copyChannels(PixelPlane& dst, const ChannelRegions& regions, const PixelPlane& src, const IPoint& offset)
{
    const ChannelSet flags = regions.flags();
    for (int id = 0; id < PixelPlane::kSlots; ++id) {
        if (!flags.contains(id) || !dst.hasChannel(id))
            continue;
        const Region& region = regions.region(id);
        if (region.boundingRect().translated(-offset.x, -offset.y).intersected(src.rect()).isEmpty())
            continue;
        if (const DataChannel::shared_ptr_t source = src.channelHandle(id))
            copyDestinationSide([&]() -> DataChannel& { return *dst.channelForWrite(id); }, *source, region,
                                offset);
    }
}

// ---------------------------------------------------------------------------
// Fills

namespace {

// One channel's fill: the channel id and its value in the channel's type
// (absent for a null pixel, which fills zeros).
struct ChannelFill {
    int id;
    bool hasValue;
    alignas(8) uint8_t value[256];
};

// The fills of the format's entries whose channels the plane holds, in
// format order. Every conversion is checked before anything is written.
std::vector<ChannelFill> planFills(const PixelPlane& plane, const void* pixel, const PixelFormat& format)
{
    std::vector<ChannelFill> fills;
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        // For id 0 channelType returns the plane's common type, not 0, so a gap entry needs its
        // own test below.
        const int type = plane.channelType(id);
        if (id == 0 || type == 0)
            continue;
        ChannelFill f{id, pixel != nullptr, {}};
        if (pixel) {
            const int entry = format.indexOf(id);
            const auto* element = static_cast<const uint8_t*>(pixel) + format.offset(entry);
            // The size test runs first, so an element larger than the value buffer is refused
            // before convertMemory could write past its end.
            if (elementTypeSize(type) > int(sizeof f.value) ||
                !convertMemory(f.value, element, type, format.type(entry), 1))
                throw std::invalid_argument(QString("fillRect(): can't fill a channel of type %1 from type %2")
                                                .arg(type)
                                                .arg(format.type(entry))
                                                .toStdString());
        }
        fills.push_back(f);
    }
    return fills;
}

} // namespace

void fillRect(PixelPlane& plane, const IRect& rect, const void* pixel, const PixelFormat& format)
{
    if (rect.isEmpty())
        return;
    // planFills lists only channels that the plane holds, so channelForWrite does not return null
    // here.
    for (const ChannelFill& f : planFills(plane, pixel, format))
        plane.channelForWrite(f.id)->fillRect(rect, f.hasValue ? f.value : nullptr);
}

void fillRegion(PixelPlane& plane, const Region& region, const void* pixel, const PixelFormat& format)
{
    if (region.isEmpty())
        return;
    for (const ChannelFill& f : planFills(plane, pixel, format)) {
        DataChannel* ch = plane.channelForWrite(f.id);
        for (const IRect& r : region.rects()) {
            const IRect piece = r.intersected(plane.rect());
            if (!piece.isEmpty())
                ch->fillRect(piece, f.hasValue ? f.value : nullptr);
        }
    }
}

void fillRegions(PixelPlane& plane, const ChannelRegions& regions, const void* pixel, const PixelFormat& format)
{
    if (regions.flags().isEmpty())
        return;
    // A channel is filled only if the format names it and the plane holds it; the record then says
    // where. One pixel thus serves channels with different regions.
    for (const ChannelFill& f : planFills(plane, pixel, format)) {
        DataChannel* ch = plane.channelForWrite(f.id);
        for (const IRect& r : regions.region(f.id).rects()) {
            const IRect piece = r.intersected(plane.rect());
            if (!piece.isEmpty())
                ch->fillRect(piece, f.hasValue ? f.value : nullptr);
        }
    }
}

} // namespace Pelor::DataStorage
