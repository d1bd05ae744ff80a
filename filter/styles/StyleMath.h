#pragma once

// Small helpers shared by the option records of the painting styles.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Pelor::Filter {

// Rounding to the nearest integer with halves going up, in double precision.
inline int32_t roundHalfUp(double x)
{
    const double r = std::floor(x + 0.5);
    if (!(r == r))
        return 0;
    return int32_t(std::clamp(r, -2147483648.0, 2147483647.0));
}

// Truncation toward zero, saturated to the int32 range; NaN gives 0.
inline int32_t truncSaturated(double x)
{
    if (!(x == x))
        return 0;
    return int32_t(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0));
}

// Truncation toward zero into a byte, saturated to 0..255; NaN gives 0.
inline uint8_t truncToByte(float x)
{
    return x > 0.0f ? (x < 255.0f ? uint8_t(x) : uint8_t(255)) : uint8_t(0);
}

// A colour value on the 0..255 scale as a byte: rounded to the nearest
// integer with halves away from zero, then clamped; NaN gives 0.
inline uint8_t roundToByte(float v)
{
    if (!(v >= 0.0f))
        return 0;
    if (v >= 254.5f)
        return 255;
    return uint8_t(std::round(v));
}

// A float read from outside: limited to its range, NaN gives the fallback.
inline float limited(float v, float lo, float hi, float fallback)
{
    return v == v ? std::clamp(v, lo, hi) : fallback;
}

} // namespace Pelor::Filter
