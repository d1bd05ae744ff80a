#pragma once

// The smallest rectangle holding every element of a channel that differs
// from a background value (0 unless given) inside a rectangle. Works tile by
// tile, judging uniform tiles by their single value, and scans inward from
// the four sides: whole rows only in the first and last rows of tiles with
// content, between them only the margins outside the bounds found so far.
// For float and double an element counts when it does not compare equal to
// the background: NaN counts, -0.0 does not against 0.
//
// With no content the result is the clipped rectangle with its corners
// exchanged, (right, bottom, left, top): empty, so callers test it with
// isEmpty. An empty clipped rectangle, or a user element type, gives
// (0, 0, 0, 0). Runs on the calling thread and only reads.

#include "app/Geometry.h"

#include <cstdint>

namespace Pelor::DataStorage {

class DataChannel;

IRect contentBounds(const DataChannel& channel, const IRect& rect);

// One instance per element type: uint8_t (-1), uint16_t (-2), float (-3),
// double (-4). The channel must have that element type; the rectangle is
// clipped to the channel. A null background means 0.
template <class T>
IRect tContentBounds(const DataChannel& channel, const IRect& rect, const T* background);

extern template IRect tContentBounds<uint8_t>(const DataChannel&, const IRect&, const uint8_t*);
extern template IRect tContentBounds<uint16_t>(const DataChannel&, const IRect&, const uint16_t*);
extern template IRect tContentBounds<float>(const DataChannel&, const IRect&, const float*);
extern template IRect tContentBounds<double>(const DataChannel&, const IRect&, const double*);

} // namespace Pelor::DataStorage
