#pragma once
// Rounding and saturating conversions shared by the colour engine. Every
// float-to-integer conversion saturates to the target range and maps NaN to 0,
// so hostile inputs can never reach an undefined conversion.

#include <cmath>
#include <cstdint>

namespace Pelor::CMM {

// Rounds half away from zero and truncates; saturates to int32, NaN gives 0.
inline int32_t RoundToInt32(double v)
{
    if (!(v == v))
        return 0;
    v = v >= 0 ? v + 0.5 : v - 0.5;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

// Rounds half away from zero and clamps to 0..65535; NaN gives 0.
inline uint16_t RoundToWord(double v)
{
    if (!(v > 0))
        return 0;
    v += 0.5;
    if (v >= 65535.0)
        return 0xFFFF;
    return uint16_t(v);
}

// A float as s15Fixed16: the nearest integer to v * 65536, halves away from zero.
inline int32_t DoubleToS15Fixed16(double v)
{
    return RoundToInt32(v * 65536.0);
}

inline double S15Fixed16ToDouble(int32_t v)
{
    return double(v) / 65536.0;
}

inline bool IsFinite(float v)
{
    return std::isfinite(v);
}

} // namespace Pelor::CMM
