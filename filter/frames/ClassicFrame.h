#pragma once

// The classic frame: a moulding cut from a texture image laid around the four
// edges of a picture. The texture's top row lies on the outer edge of every
// side, the strip runs clockwise, and the sides meet in mitred corners (the
// top and bottom sides own the corner diagonals). Optionally the texture is
// brightened or darkened, levelled along its rows, flipped, mirrored on every
// second repetition, and shaded with a raised bevel on both band edges.
//
// The band depth is N = round(min(W, H) x 0.25 x width / 100), never more
// than half the shorter side. The result is a BGRA8 plane of the picture's
// size whose alpha is 0 inside the frame.

#include "app/Geometry.h"

class QImage;
class QString;
struct ClassicFrameOptions;

namespace Pelor::DataStorage {
class PixelPlane;
class ProgressData;
} // namespace Pelor::DataStorage

// The band depth N of the options at a picture size, in pixels (0 for an
// empty size).
int classicBandDepth(const ClassicFrameOptions& options, Pelor::ISize size);

// True when the plane holds the complete frame (also when the band is empty
// and the plane fully transparent); false for an empty picture size, an empty
// texture (the plane is cleared first), a texture whose strip would dwarf the
// picture, a failed allocation or a cancel. The last three say why in
// `failure` when one is given.
bool makeClassicFrame(const ClassicFrameOptions& options, const QImage& texture, Pelor::ISize size,
                      Pelor::DataStorage::PixelPlane& plane, Pelor::DataStorage::ProgressData* progress,
                      QString* failure = nullptr);
