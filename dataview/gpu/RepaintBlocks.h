#pragma once

// Integer geometry of overlay repaints: the integer box around a double
// rectangle, and the widening of a rectangle to the 8-pixel blocks with one
// pixel of margin in which overlays repaint (so that small moves repaint few
// regular rectangles and antialiased edges are covered).

#include "app/DGeometry.h"
#include "app/Geometry.h"

namespace Pelor::GPU {

// Coordinates saturate to this magnitude, so that the block arithmetic and
// later sums cannot overflow an int; NaN becomes 0.
constexpr int kMaxViewCoordinate = 1 << 29;

// floor and ceil of a double as a saturated int.
int floorToInt(double v);
int ceilToInt(double v);
// Rounding half away from zero to a saturated int.
int roundToInt(double v);

// floor of left and top, ceiling of right and bottom.
IRect outerIntRect(const DRect& r);
// Each coordinate rounded half away from zero.
IRect roundIntRect(const DRect& r);

// (left - 1, top - 1) rounded down to multiples of 8, (right, bottom) rounded
// down to multiples of 8 plus 8.
IRect widenToRepaintBlocks(const IRect& r);

// Whether the two rectangles touch or overlap (shared edges count).
constexpr bool touches(const IRect& a, const IRect& view)
{
    return a.right >= view.left && a.bottom >= view.top && a.left <= view.right && a.top <= view.bottom;
}

} // namespace Pelor::GPU
