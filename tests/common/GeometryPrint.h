#pragma once

// GoogleTest printers of the geometry types: one definition for every file of
// a test program that prints rectangles and sizes in its failure messages.

#include "app/Geometry.h"

#include <ostream>

namespace Pelor {
inline void PrintTo(const IRect& r, std::ostream* os)
{
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}
inline void PrintTo(const ISize& s, std::ostream* os)
{
    *os << s.w << " x " << s.h;
}
} // namespace Pelor
