#pragma once
// Fills the channels of a pixel plane with a gradient in one of five shapes.
//
// computeGradientGeometry turns a placement (shape, angle, centre offset,
// scale) and the rectangle to fill into a start and an end point;
// renderGradient evaluates the gradient at every pixel of a region (only where
// a mask is non-zero, when one is given), on planes of 8-bit, 16-bit, float
// and double samples, at any pyramid level, with optional dithering of
// integer samples and with progress and cancellation.
//
// Edge rules:
//  - with wholePixelEnds the start and end points lie on whole pixels
//    (rounded down, within 1e-6 of a whole one that one);
//  - the gradient is made safe first (GradientData::sanitize): clamped, sorted
//    points, the default gradient when fewer than two are left;
//  - positions at or below the first point take its value, at or above the
//    last point the last one's (also when those points lie inside 0..1);
//  - levels above 64 count as 64;
//  - a start equal to its end (scale 0, an empty rectangle) or a non-finite
//    geometry has no direction: every
//    pixel lies at the end (position 1, so the last point with reverse off);
//    the angle shape then measures from the +x direction;
//  - dithering draws from a generator of its own per call (seeded with 1), so
//    a call's output depends only on its arguments;
//  - rectangles of the region are clipped to the plane.

#include "cmm/gradient/GradientData.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"

namespace Pelor::DataStorage {

// The shape codes; any other code puts every pixel at position 0.
struct GradientShape {
    enum : int32_t {
        Linear = 0,    // projection onto start..end
        Radial = 1,    // distance from the start over |end - start|
        Angle = 2,     // turn around the start from the end's direction
        Reflected = 3, // |linear|
        Diamond = 4,   // |along| + |across|
    };
};

struct GradientPlacement {
    int32_t shape = GradientShape::Linear;
    // Carried unchanged into the geometry for the caller; rendering ignores them.
    int32_t value1 = 100;
    int32_t value2 = 2;
    bool reverse = false;
    bool dither = true;
    double offsetX = 0.0; // centre shift as a fraction of the width
    double offsetY = 0.0; // centre shift as a fraction of the height
    double angle = 0.0;   // degrees, counter-clockwise on screen from +x
    double scale = 1.0;   // 1 reaches the rectangle's edge from its middle
    // The start and end on whole pixels, the lower ones, as a PSD editor
    // places its fill layers' gradients (false: where they fall).
    bool wholePixelEnds = false;
};

struct GradientGeometry {
    int32_t shape = GradientShape::Linear;
    int32_t value1 = 0;
    int32_t value2 = 0;
    bool reverse = false;
    bool dither = false;
    double startX = 0.0;
    double startY = 0.0;
    double endX = 0.0;
    double endY = 0.0;
};

GradientGeometry computeGradientGeometry(const GradientPlacement& placement, const IRect& rect);

// Renders into every channel of the plane (channels shared with another plane
// are replaced by blank ones first). mask and progress may be null; a negative
// level counts as 0.
void renderGradient(PixelPlane& plane, const GradientData& gradient, const GradientGeometry& geometry,
    const Region& region, const DataChannel* mask, int level, ProgressData* progress);

} // namespace Pelor::DataStorage
