#pragma once

// The passe-partout frame: a mat board of one colour over the picture with a
// window cut into it, the window's corners cut diagonally, notched square,
// rounded or rounded inwards, and its edge either a bevel sloping from the
// board down to the picture and shaded by a light ("Outside") or a soft
// shadow the board casts onto the picture ("Inside").
//
// The frame plane becomes an 8-bit BGRA plane of the picture's size: opaque
// on the board, transparent in the window, alpha 127 on the window's
// outermost ring and along the corner cuts. Geometry in PassePartoutGeometry.h.
//
// Edge rules: a picture too small for a window gets the board alone; corners
// of size 0 are skipped; the shadow's shifted source may leave the picture,
// where it counts as board.

#include "app/Geometry.h"

struct PassePartoutOptions;

namespace Pelor::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Pelor::DataStorage

// Renders the frame into `frame` (replaced by a BGRA8 plane when it has
// another format, resized to `size`). True when the plane is complete, false
// when cancelled (a cancel during the bevel's shading only ends the shading).
bool makePassePartout(const PassePartoutOptions& options, const Pelor::ISize& size,
                      Pelor::DataStorage::PixelPlane& frame, Pelor::DataStorage::ProgressData* progress);
