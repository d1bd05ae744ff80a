#pragma once

// Helpers for the vector-path tests: random cubic segments, dense sampling of
// a cubic, the distance from a point to a polyline, and sampling the inside
// of a QPainterPath on a grid.

#include "datastorage/paths/VPath.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace Pelor::DataStorage::Test {

struct CubicPts {
    DPoint p0, p1, p2, p3;
};

inline DPoint cubicAt(const CubicPts& c, long double t)
{
    const long double u = 1 - t;
    const long double a = u * u * u, b = 3 * u * u * t, cc = 3 * u * t * t, d = t * t * t;
    return {double(a * c.p0.x + b * c.p1.x + cc * c.p2.x + d * c.p3.x),
            double(a * c.p0.y + b * c.p1.y + cc * c.p2.y + d * c.p3.y)};
}

inline CubicPts randomCubic(std::mt19937& rng, double range)
{
    std::uniform_real_distribution<double> d(-range, range);
    return {{d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}, {d(rng), d(rng)}};
}

inline double distanceToSegment(const DPoint& p, const DPoint& a, const DPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

inline double distanceToPolyline(const DPoint& p, const Polyline& line)
{
    double best = std::numeric_limits<double>::infinity();
    for (size_t i = 1; i < line.size(); ++i)
        best = std::min(best, distanceToSegment(p, line[i - 1], line[i]));
    return best;
}

// Builds a path from a QPainterPath's elements (same point types).
inline VPath pathFrom(const QPainterPath& q, bool winding)
{
    VPath p;
    for (int i = 0; i < q.elementCount(); ++i) {
        const auto e = q.elementAt(i);
        p.points().push_back({e.x, e.y, int(e.type)});
    }
    p.setWindingFill(winding);
    p.invalidate(true);
    return p;
}

} // namespace Pelor::DataStorage::Test
