/*
 * Turns a unit index and a document resolution into image pixels per unit, passing the resolution
 * through usableResolution first so that zero, negative or non-finite values never reach a result.
 */
#include "dataview/ViewUnits.h"

#include <cmath>

namespace Pelor::DataView {

double usableResolution(double pixelsPerInch)
{
    return std::isfinite(pixelsPerInch) && pixelsPerInch > 0 ? pixelsPerInch : kFallbackResolution;
}

DPoint usableResolution(const DPoint& pixelsPerInch)
{
    return {usableResolution(pixelsPerInch.x), usableResolution(pixelsPerInch.y)};
}

// At 254 pixels per inch a millimetre gives 254 / 25.4 = 10 pixels; at 0 the fallback makes an
// inch 72. On false, pixels keeps the caller's value.
bool unitLengthInPixels(int unit, double resolution, double& pixels)
{
    resolution = usableResolution(resolution);
    switch (unit) {
    case kUnitPixels:
        pixels = 1.0;
        return true;
    case kUnitInches:
        pixels = resolution;
        return true;
    case kUnitMillimetres:
        pixels = resolution / 25.4;
        return true;
    case kUnitCentimetres:
        pixels = resolution / 2.54;
        return true;
    case kUnitPoints:
        pixels = resolution / 72.0;
        return true;
    case kUnitPicas:
        pixels = resolution / 6.0;
        return true;
    default:
        return false;
    }
}

} // namespace Pelor::DataView
