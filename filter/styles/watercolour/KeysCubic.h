#pragma once

// The cubic convolution kernel of Keys with a = -0.5, in single precision,
// which the watercolour style's paper noise and its final enlargement
// interpolate with:
//   K(t) = (1.5 |t| - 2.5) t^2 + 1              for |t| < 1,
//   K(t) = (-0.5 |t| + 2.5) t^2 - 4 |t| + 2     for 1 <= |t| < 2,
//   K(t) = 0                                    otherwise (NaN too).
// K(0) = 1 and K is 0 at every other integer, so sampling at a lattice point
// gives the lattice value.

#include <cmath>

namespace Watercolor {

inline float keysCubic(float t)
{
    const float a = std::fabs(t);
    const float t2 = t * t;
    if (a < 1.0f)
        return (1.5f * a - 2.5f) * t2 + 1.0f;
    if (a < 2.0f)
        return (-0.5f * a + 2.5f) * t2 - 4.0f * a + 2.0f;
    return 0.0f;
}

} // namespace Watercolor
