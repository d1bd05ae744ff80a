#pragma once

// Copies between planes (and between a plane and a single channel) over a
// rectangle, a Region or a ChannelRegions record, and fills of a plane's
// channels with one pixel. They work channel by channel through the channel
// copyRect and fillRect, which share whole aligned tiles, convert element
// types and write uniform tiles where they can.
//
// Source pixel (x, y) lands on destination pixel (x + dx, y + dy). Two
// families differ in where the area is given:
//   - source-side: the rectangle or region is in source coordinates with a
//     destination position or offset; each piece is clipped to the
//     destination plane;
//   - destination-side: the region is in destination coordinates, the source
//     piece is the piece minus the offset; each piece is clipped to the
//     source.
// The channel copy clips once more against both channels. Only channels
// present on both sides are copied; a copy never creates a channel, and
// channels outside the given set are not touched.
//
// Whole-plane shortcut: a copy of all of a source onto an equal destination
// (same size, common type, profile object, palette presence and channel set,
// position (0, 0)) assigns the source to the destination, sharing every
// channel, the palette and the profile.
//
// A pair of element types that cannot be converted throws
// std::invalid_argument.

#include "app/Geometry.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelFormat.h"

namespace Pelor::DataStorage {

class ChannelRegions;
class DataChannel;
class PixelPlane;
class Region;

// Source-side: srcRect of every member channel to dstPos.
void copyRect(PixelPlane& dst, const PixelPlane& src, ChannelSet set, const IRect& srcRect, const IPoint& dstPos);
// The same from one pyramid level, brought up to date over the rectangle
// first (levels hold ids 0..16).
void copyRect(PixelPlane& dst, const DataPyramid::Level& src, ChannelSet set, const IRect& srcRect,
              const IPoint& dstPos);
// Source-side: every rectangle of the region to itself plus offset.
void copyRegion(PixelPlane& dst, const PixelPlane& src, ChannelSet set, const Region& region, const IPoint& offset);
// Destination-side: every rectangle of the region from the source at the
// rectangle minus offset.
void copyRegion(PixelPlane& dst, const Region& region, const PixelPlane& src, ChannelSet set, const IPoint& offset);
// Destination-side, one channel into the plane's channel id.
void copyRegion(PixelPlane& dst, const Region& region, const DataChannel& src, int id, const IPoint& offset);
// Destination-side, the plane's channel id into one channel.
void copyRegion(DataChannel& dst, const Region& region, const PixelPlane& src, int id, const IPoint& offset);
// For every flagged channel of the record, a copy over that channel's
// region: source-side, then destination-side.
void copyChannels(PixelPlane& dst, const PixelPlane& src, const ChannelRegions& regions, const IPoint& offset);
void copyChannels(PixelPlane& dst, const ChannelRegions& regions, const PixelPlane& src, const IPoint& offset);

// Fills the rectangle of every channel that the format names (and the plane
// holds) with that channel's element of one pixel laid out in the format,
// converted to the channel's type; a null pixel fills zeros.
void fillRect(PixelPlane& plane, const IRect& rect, const void* pixel, const PixelFormat& format);
// The same over every rectangle of a region, each clipped to the plane.
void fillRegion(PixelPlane& plane, const Region& region, const void* pixel, const PixelFormat& format);
// The same with each channel filled over its region of the record; nothing
// when the record has no flags.
void fillRegions(PixelPlane& plane, const ChannelRegions& regions, const void* pixel, const PixelFormat& format);

} // namespace Pelor::DataStorage
