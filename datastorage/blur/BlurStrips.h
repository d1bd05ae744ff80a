#pragma once

// Helpers of the strip-based blur drivers beside the box passes.

#include "app/Geometry.h"
#include "datastorage/blur/BoxBlurBuffers.h"

#include <vector>

namespace Pelor::DataStorage {

class DataChannel;

// One-dimensional erosion of a row of flag bits: afterwards dst bit k
// (0 <= k < count) is set exactly when src bits max(0, k-n) .. min(count-1, k+n)
// are all set; bits outside 0..count-1 take no part. With n <= 0 dst becomes a
// copy of the first count bits of src; count <= 0 touches nothing. Rows are not
// resized: both must hold at least count bits (std::invalid_argument
// otherwise), and they must be different rows. Runs in time proportional to
// count whatever n is.
//
// The blur drivers keep one bit per tile row of a column strip, set for a
// uniform tile that continues the current run of one value, and erode it by
// the blur's reach in strips to find the strips the blur cannot change.
void erodeBitRow(std::vector<bool>& dst, const std::vector<bool>& src, int count, int n);

// Reads the rectangle of a float channel into strip buffer A as rows of 64
// floats starting at A + offset (one row per channel row). With a weight
// channel it also reads the weight into B at the same places and multiplies
// each loaded sample by its weight, so that the blur works on weighted
// samples. The rectangle must lie inside the channels, be at most 64 wide and
// fit the buffers from offset on; channels of another element type than float
// and rectangles that do not fit throw std::invalid_argument. An empty
// rectangle does nothing.
template <class T>
void loadWeightedStrip(const DataChannel& channel, const DataChannel* weight, BoxBlurBuffers<T>& buffers,
                       const IRect& rect, int offset);

// Writes the rectangle of a float channel from strip buffer B (rows `stride`
// floats apart from B + offset). With a weight channel it first reads the
// weight into A at the same places and divides each B sample by its weight,
// except where the weight is at most 1e-6 in magnitude (the sample stays as
// blurred); with clamp every sample is then limited to 0..1 (NaN stays NaN).
// Together with loadWeightedStrip this makes the blur a normalised one. Checks
// as loadWeightedStrip; the rectangle may be up to stride wide.
template <class T>
void storeWeightedStrip(DataChannel& channel, const DataChannel* weight, BoxBlurBuffers<T>& buffers,
                        const IRect& rect, int offset, int stride, bool clamp);

} // namespace Pelor::DataStorage
