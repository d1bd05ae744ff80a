#pragma once

// Summing rescale: shrinks an image by area averaging. Every destination
// pixel is the mean of the source pixels it covers, each weighted by the
// fraction of its area inside the destination pixel, so any reduction factor
// is handled. With an alpha channel (id 13) the other channels are averaged
// with alpha as an extra weight (a pixel whose mean alpha is below 1e-6 gets
// 0). Channels that hold one value are filled with it.
//
// Forms: plane to plane (channels 1 to 30), pyramid to plane and pyramid to
// pyramid (channels 1 to 17). A pyramid is read and written at its current
// level, whose size is the image size. T is unsigned char, unsigned short or
// float; every processed channel, in both images, holds T. Integer results
// round half away from zero and saturate; float results are clamped to 0..1
// only with clampFloat.
//
// Work runs on the job pool, one destination tile per unit (on the calling
// thread, in order, when source and destination are the same object).
// Progress: a nested stage of one step per tile and channel; cancellation
// stops every job after its current (tile, channel).
//
// An empty source or destination returns at once (an empty pyramid has no
// levels). A destination larger than the source
// on either axis, or a processed channel missing or of another type, throws
// std::invalid_argument before anything is written.

#include "datastorage/core/ElementTypes.h"

#include <utility>

namespace Pelor::DataStorage {

class PixelPlane;
class ProgressData;

template <class T, class Source, class Destination>
void rescaleSumming(const Source& src, Destination& dst, ProgressData* progress, bool clampFloat);

// The plane form for destination rows [top, bottom) only (clipped to the
// destination) and the given channels, each present in both planes (alpha
// among them weights the others), without the uniform fills: the caller
// leaves out, and fills, the channels that hold one value. The other rows
// keep what they hold. The rows it reads: summingSourceRows.
template <class T>
void rescaleSummingRows(const PixelPlane& src, PixelPlane& dst, ChannelSet channels, int top, int bottom,
                        ProgressData* progress, bool clampFloat);
// The source rows [first, second) that destination rows [top, bottom) read,
// for a source of srcHeight rows summed into dstHeight.
std::pair<int, int> summingSourceRows(int srcHeight, int dstHeight, int top, int bottom);

} // namespace Pelor::DataStorage
