#pragma once

// Transforming a mask (an alpha channel, a layer mask, a smart filter's mask)
// by a free-transform record, and the placement of a transformed rectangle
// on the 64-pixel tile grid that the layer transforms share.
//
// Sizes come from doubles: a non-finite placement, or one beyond the
// library's picture limits (300,000 pixels a side, 2^30 pixels), is refused
// and the mask or layer stays as it is.

#include "app/DGeometry.h"
#include "app/Geometry.h"

namespace Pelor::DataStorage {
class DataChannel;
class ProgressData;
} // namespace Pelor::DataStorage

namespace Pelor::Document {

class LayerXForm;
class Selection;

// Where a rectangle lands under a transform: the integer target rectangle
// (document pixels), the size of a channel whose whole-pixel origin lies on
// the 64-pixel grid and holds the target at the alignment, and that origin
// (with the fractional part of the mapped top-left kept).
struct TilePlacement {
    IRect target;
    ISize size;
    DPoint origin;
    IPoint alignment;
};

// The bounding box of r mapped through m, its edges snapped to integers
// within 1e-6 (a zero width or height becomes one pixel), placed on the tile
// grid. False for a non-finite box or one beyond the picture limits.
bool MapRectToTiles(const IRect& r, const DAffineTransform& m, TilePlacement& out);

// The matrix that takes a channel placed by its own record `placed` through
// the free-transform record `x`: placed's matrix into the document, then
// into x's frame (less its origin), then x's matrix. A record framed on the
// channel itself thus leaves it where it is.
DAffineTransform TransformThroughRecord(const LayerXForm& placed, const LayerXForm& x);

// The resampling kind of transform flags: 0 nearest neighbour for any bit of
// 0x401, 1 bilinear for 0x800, else 2 (bicubic).
int SamplingKind(int flags);

// Resamples src over srcRect into dstRect of dst through the destination-to-
// source transform, by the source's element type (8-bit, 16-bit, float) and
// mode (0 nearest, 1 bilinear, 2 bicubic); other types do nothing.
void ResampleChannel(const DataStorage::DataChannel& src, DataStorage::DataChannel& dst, const IRect& srcRect,
                     const IRect& dstRect, const DAffineTransform& inverse, int mode,
                     DataStorage::ProgressData* progress);

// Transforms the source selection's mask by the record (about the record's
// frame, as layers are transformed) into dst (which may be the source): dst gets a new channel covering the transformed content at
// the placement's origin, marked to be fitted to its document. The result is
// rendered into a fresh channel and installed only when the run was not
// cancelled; a cancelled run leaves dst as it was.
void TransformMask(Selection& dst, Selection& src, const LayerXForm& xform, int flags,
                   DataStorage::ProgressData* progress);

} // namespace Pelor::Document
