#pragma once

// Rounding of the frame engines' sizes and positions: half away from zero,
// saturated to the int range, NaN as 0.

#include <climits>
#include <cmath>

namespace Frames {

inline int roundHalfAway(float v)
{
    const float r = std::round(v);
    if (!(r == r))
        return 0;
    if (r >= 2147483520.0f)
        return INT_MAX;
    if (r <= -2147483648.0f)
        return INT_MIN;
    return int(r);
}

} // namespace Frames
