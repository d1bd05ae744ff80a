#pragma once

// The dot painting of the points filter. Dots are ellipses painted one after
// another onto the float canvas: each takes the colour of the unfiltered
// source pixel under it (hue shifted at random, saturation raised), lies
// along the contour through its centre (across the lightness gradient),
// raises a small dome of paint in the height plane, and goes preferably where
// little paint has landed yet (the least covered of up to 1000 random
// candidates). Every random choice comes from streams seeded by randomSeed,
// so a record and a picture always give the same dots.

#include "app/Geometry.h"
#include "datastorage/planes/PixelFormat.h"

#include <cstdint>

class QElapsedTimer;

namespace Pelor {
class PointsCallback;
namespace DataStorage {
class ProgressData;
}
} // namespace Pelor

namespace Points {

struct Cache;
struct Params;

// The number of dots on a width x height rectangle:
// trunc(numPoints / 200 x w x h / ((0.6 a0 + 0.4) x s^2)) with
// a0 = 1 - aspect / 100 and s = pointSize / 10; 0 when not positive, and 1
// where the count is above 0 and below 1 (a picture too small for one dot
// at the density and size asked, which would stay a page of its light
// ground).
int64_t dotCount(const Params& params, int width, int height);

// Paints the dots onto the cache's canvas, height and coverage (on entry the
// canvas holds the ground colour, height and coverage are 0). source is the
// unfiltered rectangle in `format`. Opens its own progress range of one step
// per dot; false when cancelled. A set stop flag ends the painting early
// (true). With a display callback, the flat canvas is shown each time the
// timer has run 1000 ms, and the timer restarted.
bool paintDots(Cache& cache, const Params& params, const Pelor::IRect& rect, const Pelor::ISize& fullSize,
               const uint8_t* source, const Pelor::DataStorage::PixelFormat& format,
               Pelor::DataStorage::ProgressData* progress, Pelor::PointsCallback* display, QElapsedTimer* timer);

} // namespace Points
