#pragma once

// The units of measure as the rulers, the grid and grid snapping use them:
// the rows of the units table (app/Units.h) by index, the document
// resolution made safe to divide by, and the length of one unit in image
// pixels.

#include "app/DGeometry.h"
#include "app/Units.h"

namespace Pelor::DataView {

// Indices into the units table.
enum ViewUnit : int {
    kUnitPixels = 0,
    kUnitInches = 1,
    kUnitMillimetres = 2,
    kUnitCentimetres = 3,
    kUnitPoints = 4,
    kUnitPicas = 5,
    kUnitPercent = 6,
};
static_assert(kUnitCount == 7, "the rulers and the grid know seven units");

// The resolution documents fall back to.
constexpr double kFallbackResolution = 72.0;

// A resolution in pixels per inch that can be divided by: values that are
// not finite or not above 0 become 72.
double usableResolution(double pixelsPerInch);
DPoint usableResolution(const DPoint& pixelsPerInch);

// The image pixels in one unit of length at the given resolution (pixels
// per inch): 1 for pixels, r for inches, r / 25.4 for millimetres, r / 2.54
// for centimetres, r / 72 for points, r / 6 for picas, with r made usable
// first. False for percent and
// unknown units, which have no length of their own.
bool unitLengthInPixels(int unit, double resolution, double& pixels);

} // namespace Pelor::DataView
