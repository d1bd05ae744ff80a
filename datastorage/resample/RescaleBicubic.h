#pragma once

// Bicubic resampling of a channel rectangle onto another of any size, by
// cubic convolution over 4 x 4 source samples (Keys' kernel, a = -0.75),
// with independent scales for the two axes. Destination column i samples
// around x = max(0, (i + 0.5) x sw / dw - 0.5); the window is clamped at the
// source channel's borders. Integer results are rounded half away from zero
// and clamped to the type's range, float and double results clamped to
// 0..1; a uniform source area is copied as a fill without clamping.
//
// srcRect must lie inside src (otherwise false, nothing touched); dstRect
// defines the destination size and is written where it overlaps dst. Returns
// false for an element type other than -1..-4 or a cancellation (tiles done
// so far stay written); throws std::length_error for a dstRect with right
// before left or bottom above top.

#include "app/Geometry.h"

namespace Pelor::DataStorage {

class DataChannel;
class ProgressData;

bool rescaleBicubicRect(DataChannel* dst, const DataChannel* src, const IRect& dstRect, const IRect& srcRect,
                        ProgressData* progress);

} // namespace Pelor::DataStorage
