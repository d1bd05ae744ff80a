#pragma once

// What the brush tools' overlays share: the full-circle span their pies are
// drawn with and the transform that puts an overlay at a viewport point.

#include "app/DGeometry.h"

namespace Pelor {

constexpr double kToolFullCircle = 6.2831854820251465;

inline DAffineTransform viewTranslation(double x, double y)
{
    return DAffineTransform(1, 0, 0, 0, 1, 0, x, y, 1);
}

} // namespace Pelor
