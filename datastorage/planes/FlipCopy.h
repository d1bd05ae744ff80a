#pragma once

// A rectangle of one channel copied to a position in another (or the same)
// channel, mirrored left to right, top to bottom, or both, converting the
// element type when the channels differ. With neither flag it is a plain
// converting copy.
//
// Destination column x takes source column L + (x - X), or with
// eFlipHorizontal L + (right - 1 - x), for the clipped source left L and the
// clipped destination left X and right; rows likewise. The source rectangle
// is clipped to the source and the destination to the destination, each
// clip moving the matching edge of the other rectangle so that the mapping
// stays. The work runs on the job pool, one job per group of destination
// tiles. Within one channel the source is read from a snapshot that shares
// its tiles, so overlapping rectangles copy as if through a temporary.
// Throws std::invalid_argument when the element types cannot be converted.

#include "app/Geometry.h"

#include <QFlags>

namespace Pelor {

enum eFlipMode {
    eFlipHorizontal = 1,
    eFlipVertical = 2,
};
Q_DECLARE_FLAGS(FlipModes, eFlipMode)

} // namespace Pelor

Q_DECLARE_OPERATORS_FOR_FLAGS(Pelor::FlipModes)

namespace Pelor::DataStorage {

class DataChannel;

void flipCopy(DataChannel& dst, const DataChannel& src, IRect srcRect, IPoint dstPos, QFlags<eFlipMode> flags);

} // namespace Pelor::DataStorage
