#pragma once

// Nearest-neighbour rescaling of a rectangle of one plane into a rectangle of
// another, channel by channel (rescaleNearestRect), optionally treating alpha
// as premultiplying the colour channels: each colour channel is multiplied by
// alpha before it is resampled and divided by the resampled alpha afterwards.
//
// Returns true when everything asked was done (also when there was nothing to
// do), false on refusal (the same plane with overlapping rectangles,
// different colour formats over ids 1..12, no common channel), on a failed
// channel or on cancellation. With premultiplication only dstRect of the
// destination alpha is replaced.

#include "app/Geometry.h"

namespace Pelor::DataStorage {

class PixelPlane;
class ProgressData;

bool rescalePlaneNearest(PixelPlane* dst, IRect dstRect, const PixelPlane* src, IRect srcRect, bool premultiplied,
                         ProgressData* progress);

} // namespace Pelor::DataStorage
