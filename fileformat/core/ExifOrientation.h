#pragma once

// Turns a decoded plane upright by an EXIF/TIFF "Orientation" value. Each
// value selects mirror left-right (X), mirror top-bottom (Y) and transpose
// (T, width and height swap):
//   1 -, 2 X, 3 XY, 4 Y, 5 T, 6 YT, 7 XYT, 8 XT; any other value copies.
// Result pixel (x, y) is source (X ? W-1-x : x, Y ? H-1-y : y) without T and
// (X ? W-1-y : y, Y ? H-1-x : x) with T.
//
// Value 1 returns without touching the plane. Otherwise a new plane with
// every channel, the common element type and the profile replaces the old
// one through PixelPlane::swap; uniform channels and uniform tiles become
// fills, other tiles move through one 64 x 64 scratch block. Element sizes
// 1, 2, 4 and 8 bytes are copied; channels of any other type stay blank.

#include "datastorage/planes/PixelPlane.h"

#include <QTransform>

namespace Pelor::Document::FileFormat {

void ApplyExifOrientation(DataStorage::PixelPlane& plane, unsigned orientation);

// The same turn of a picture as a transform for QImage::transformed (which
// moves the result back to the origin): identity for 1 and other values.
QTransform ExifOrientationTransform(unsigned orientation);

} // namespace Pelor::Document::FileFormat
