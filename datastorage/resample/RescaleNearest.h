#pragma once

// Nearest-neighbour resampling of a channel rectangle onto another: the
// doubling step of the pyramid, plane rescaling and thumbnails.
//
// Destination column x reads source column srcRect.left + round((x -
// dstRect.left + 0.5) x fx - 0.5), fx = srcRect width / dstRect width in
// single precision, rounding half away from zero; rows likewise. Elements
// outside dstRect, and those whose source falls outside srcRect clipped to
// src, keep their values. A uniform source area becomes one fill.
//
// Returns false for an element type other than -1..-4 (nothing written) or a
// cancellation (tiles done so far stay written); true otherwise.

#include "app/Geometry.h"

namespace Pelor::DataStorage {

class DataChannel;
class ProgressData;

bool rescaleNearestRect(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
                        ProgressData* progress);

} // namespace Pelor::DataStorage
