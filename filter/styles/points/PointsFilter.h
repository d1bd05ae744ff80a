#pragma once

// The points painting style (mode 7): the picture painted as a field of
// small coloured dots on a light, tinted ground, with a relief that makes
// them look like raised paint.
//
// FilterCore runs in stages: median, colour and gradient analysis (kept in
// the caller's cache and rerun only when the rectangle or the median radius
// changes), distortion grid, dot painting and compose. Buffers hold the
// rectangle's pixels as packed rows of interleaved 8-bit pixels with red,
// green and blue (alpha optional; other layouts are refused). Only the red,
// green and blue bytes of the destination are written.
//
// Results: true for a finished picture, also when the progress record's stop
// flag ends the painting early; false when the rectangle is narrower or lower
// than the style's least side (Filter::leastSide, 16 pixels; the destination
// then gets a copy of the source), when the
// progress record is cancelled (the destination holds what the finished
// stages wrote), or when memory runs out.

#include "app/Geometry.h"
#include "datastorage/planes/PixelFormat.h"
#include "filter/styles/PointsParams.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/points/PointsCache.h"

#include <cstdint>

class QObject;

namespace Pelor {
class DataUtils;
namespace DataStorage {
class PixelPlane;
class ProgressData;
} // namespace DataStorage
} // namespace Pelor

namespace Points {

// Paints the rectangle `rect` of a full image of `fullSize` from source into
// destination (they may be the same buffer). owner receives the intermediate
// pictures when showReceiver (an object with the slot OnShow()) is given;
// both may be null. progress may be null. A failed allocation empties the
// cache and passes on (std::bad_alloc).
bool FilterCore(Cache& cache, Pelor::DataUtils* owner, const Params& params, const uint8_t* source,
                uint8_t* destination, const Pelor::IRect& rect, const Pelor::ISize& fullSize,
                const Pelor::DataStorage::PixelFormat& format, Pelor::DataStorage::ProgressData* progress,
                QObject* showReceiver);

// The preview: paints the rectangle of sourcePlane (read as 8-bit R, G, B, A)
// and, when that finishes, replaces resultPlane by a plane of the
// rectangle's size holding the painting, with the channels and the profile of
// sourcePlane. False (resultPlane untouched) when the painting does not
// finish.
bool FilterPreview(Cache& cache, Pelor::DataUtils* owner, const Params& params,
                   const Pelor::DataStorage::PixelPlane& sourcePlane, Pelor::DataStorage::PixelPlane& resultPlane,
                   const Pelor::IRect& rect, Pelor::DataStorage::ProgressData* progress);

// The record for a preset thumbnail `width` pixels wide when the preset's
// look is set for pictures `referenceWidth` wide: when 2 x width is below the
// reference width, medianRadius and pointSize scale by k = 2 x width /
// referenceWidth (rounded, halves away from zero; pointSize at least 10).
void scaleForThumbnail(Params& params, int width, int referenceWidth);

} // namespace Points
