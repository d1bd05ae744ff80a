#pragma once

// The path and alpha-channel records of the native format.
//
// Path record (leaf block): UTF-16 name; the path's placement: double frame
// origin x, y, float angle, double scale x, y and the four further terms of
// the free transform (shears, then perspective terms); uint32 count; the
// vector paths in form 4:
//
//   uint32 group, uint32 start index, double 0.5, double 0.5 (ignored),
//   uint8 kind (0..3), uint8 closed, uint8 winding, uint32 point count,
//   points (double x, double y, uint8 type 0..3), 8-bit name ended by 0.
//
// Older vector-path forms (shapes records, read only): 3 = form 4 without
// the name; 2 = start index, kind, closed, point count, points; 1 = kind,
// closed, point count, points.
//
// Alpha-channel record (block 0x80000e): UTF-16 name, uint32 flag word (bit
// 0 is read back), int32 floored offset x, y, four int32 bounds (left, top,
// right, bottom), then the mask as sub-block 25 (tile references; older
// form 2 read only) when there is one, and the directory.
//
// Neither record stores an id: documents give ids as the records are added
// back. The kind 3 (exclude: the union without the overlap) joins the three
// kinds of the older writers, whose readers take it as 0 (add); kind bytes of
// 4 or more and point types above 3 read as 0. Point
// counts larger than the bytes left can hold are "Damaged file!".

#include "document/core/DocPath.h"
#include "document/core/Selection.h"
#include "fileformat/native/PelorContainer.h"

namespace Pelor::Document::FileFormat {

// Whether paths of the bounds start at (0, 0), as this writer stores them.
// A curve's extreme is found to a few units in the last place of the
// paths' size: paths placed at (0, 0) may start a hair's breadth beside it,
// and moving them there through their transform again would shift their
// origin by units in the last place at every save. Paths within the
// distance that moving paths passes over (VPath::eps) are at (0, 0) too:
// placing them would shift their origin by their corner and leave them
// where they are, at every save again.
// Bounds of a combined shape (a subtraction, intersection or exclusion that
// changes them) hold only to the combination's flattening, and move within
// it with the paths' position: within it, such paths are at (0, 0) too, or
// each read would place them again by a fraction of a pixel.
bool StartsAtOrigin(const DRect& bounds, bool combined = false);
// Whether the paths are placed as this writer stores them: their bounds
// start at (0, 0) (StartsAtOrigin), or, for a combined shape, the bounds of
// its paths themselves do. The second is how PlaceAtOrigin places a
// combination whose bounds do not follow a move of its paths (the
// combination of damaged paths far past the page can change its bounds by
// many pixels with their position, so that placing by them moved the paths
// again at every read).
bool PlacedAtOrigin(const DataStorage::VPaths& paths);
// Moves geometry that is not placed (PlacedAtOrigin) to (0, 0) through the
// path's transform record, its origin becoming the transformed corner: by
// the bounds of its combined shape, else, where those do not hold under the
// move, by its paths' own bounds.
void PlaceAtOrigin(DocPath::sDataHolder& data);

int64_t WritePathRecord(PelorFileStruct& structure, const DocPath* path);
// Into a new, empty path: name, placement and vector paths; geometry that
// is not placed is placed (PlaceAtOrigin), and the path's mask is drawn.
void ReadPathRecord(BlockFileStruct& view, DocPath& path);

int64_t WriteVectorPath(BaseReadWrite& structure, const DataStorage::VPath& path);
// A uint32 count and that many paths of the form (1..4), appended to the
// list, which is made unshared first.
void ReadVectorPaths(BlockFileStruct& view, DataStorage::VPaths::shared_ptr_t& paths, int form);

int64_t WriteAlphaChannelRecord(PelorFileStruct& structure, const Selection* channel);
void ReadAlphaChannelRecord(BlockFileStruct& view, BlockReadContext& context, Selection& channel);

} // namespace Pelor::Document::FileFormat
