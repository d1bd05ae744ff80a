#pragma once

// The numeric rules the SVG reader and writer share: the quarter-ellipse
// constant of their outlines, degrees per radian, the single-precision
// tolerance, and rounding half away from zero into an int (saturated, not a
// number as 0).

#include <cmath>
#include <limits>

namespace Pelor::Document::FileFormat::SvgNumbers {

// 4 (sqrt 2 - 1) / 3, the handle length of a quarter ellipse as one cubic.
inline constexpr double kCurve = 0.5522847498307932;
inline constexpr double kDegreesPerRadian = 57.29577951308232;
inline constexpr double kEps = double(1e-6f);

inline double RoundHalfAway(double v) { return v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

// A value truncated into an int, saturated; not a number gives 0.
inline int Saturated(double v)
{
    if (std::isnan(v))
        return 0;
    if (v <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (v >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(v);
}

inline int RoundedInt(double v) { return Saturated(RoundHalfAway(v)); }

} // namespace Pelor::Document::FileFormat::SvgNumbers
