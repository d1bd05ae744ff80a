#pragma once

// Premultiplying colour by alpha for resampling, and dividing it out again.
// Three channels of one size: an input, a float alpha channel and an output.
//
// multiplyByAlpha: float out = c x alpha, c the colour normalised to 0..1
// (v / 255, v / 65535, float, double rounded to float). A tile whose alpha is
// uniformly 0 becomes a shared uniform tile of 0.0 without reading colour.
//
// divideByAlpha: q = p / alpha clamped to 0..1 (NaN passes), written in the
// output's type (integers: q x full + 0.5 truncated, NaN as 0). Elements whose
// |alpha| is at most 0.000001, and tiles of uniformly zero alpha, keep their
// values.
//
// colourType / dstType is the element type of the colour channel (-1..-4);
// any other does nothing. Cancellation stops after the current tile.

#include "app/Geometry.h"

namespace Pelor::DataStorage {

class DataChannel;
class ProgressData;

void multiplyByAlpha(int colourType, const IRect& rect, ProgressData* progress, const DataChannel& colour,
                     const DataChannel& alpha, DataChannel& dst);
void divideByAlpha(int dstType, const IRect& rect, ProgressData* progress, const DataChannel& premultiplied,
                   const DataChannel& alpha, DataChannel& dst);

} // namespace Pelor::DataStorage
