// Flattening a vector path into polylines, its length, the point-in-path
// test, and mapping a QPainterPath through a 3 x 3 transform.
//
// Cubic segments are subdivided at their midpoint, depth first and start side
// first, on a fixed stack of 32 records (no recursion, no allocation); a
// record at the bottom of the stack counts as flat. A record whose flatness
// measure is not a number (NaN or infinite coordinates) also counts as flat,
// so that such a segment costs one point instead of 2^31.

#include "datastorage/paths/VPath.h"

#include <algorithm>
#include <cmath>

namespace Pelor::DataStorage {

namespace {

constexpr int kStackDepth = 32;

struct Cubic {
    DPoint p0, p1, p2, p3;
};

DPoint mid(const DPoint& a, const DPoint& b)
{
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

// Splits c at t = 0.5: c becomes the end half, the start half is returned.
Cubic splitHalf(Cubic& c)
{
    const DPoint l1 = mid(c.p0, c.p1), m = mid(c.p1, c.p2), r2 = mid(c.p2, c.p3);
    const DPoint l2 = mid(l1, m), r1 = mid(m, r2);
    const DPoint q = mid(l2, r1);
    const Cubic start{c.p0, l1, l2, q};
    c = Cubic{q, r1, r2, c.p3};
    return start;
}

bool isFlat(const Cubic& c, double tolerance)
{
    const DPoint d = c.p3 - c.p0;
    const double g = std::abs(d.x) + std::abs(d.y);
    const DPoint a = c.p0 - c.p1, b = c.p0 - c.p2;
    double measure, limit;
    if (g > 1) {
        const double c1 = d.x * a.y - d.y * a.x;
        const double c2 = d.x * b.y - d.y * b.x;
        measure = std::abs(c1) + std::abs(c2);
        limit = g * tolerance;
    } else {
        measure = std::abs(a.x) + std::abs(a.y) + std::abs(b.x) + std::abs(b.y);
        limit = tolerance;
    }
    if (!std::isfinite(measure) || !std::isfinite(limit))
        return true;
    return limit > measure;
}

// Appends the end point of every flat piece of the segment to w.
void subdivide(const Cubic& segment, double tolerance, Polyline& w)
{
    Cubic stack[kStackDepth];
    int top = 0;
    stack[0] = segment;
    while (top >= 0) {
        Cubic& c = stack[top];
        if (top == kStackDepth - 1 || isFlat(c, tolerance)) {
            w.push_back(c.p3);
            --top;
        } else {
            const Cubic start = splitHalf(c);
            stack[++top] = start;
        }
    }
}

template <class Map>
void flattenPoints(const std::vector<VPath::Point>& points, std::vector<Polyline>& out, int maxPoints,
                   double tolerance, Map map)
{
    out.clear();
    if (points.empty())
        return;
    Polyline w;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const VPath::Point& p = points[i];
        if (p.type == VPath::MovePoint) {
            if (w.size() >= 2)
                out.push_back(w);
            w.clear();
            if (w.capacity() < 16)
                w.reserve(16);
            w.push_back(map(p.pos()));
        } else if (p.type == VPath::LinePoint) {
            w.push_back(map(p.pos()));
        } else if (p.type == VPath::FirstControlPoint) {
            // A segment needs the point before it and the two after it.
            if (i == 0 || i + 2 >= n)
                continue;
            const DPoint p0 = points[i - 1].pos(), p1 = p.pos(), p2 = points[i + 1].pos(), p3 = points[i + 2].pos();
            if (VPath::equal(p0.x, p0.y, p1.x, p1.y) && VPath::equal(p2.x, p2.y, p3.x, p3.y))
                w.push_back(map(p3));
            else
                subdivide(Cubic{map(p0), map(p1), map(p2), map(p3)}, tolerance, w);
            i += 2;
        } else {
            continue;
        }
        if (maxPoints >= 2 && w.size() >= size_t(maxPoints))
            break;
    }
    if (w.size() >= 2)
        out.push_back(w);
}

// Adds to the winding counter the crossing of the edge a -> b with the ray
// from p towards negative x.
void countEdge(const DPoint& a, const DPoint& b, const DPoint& p, int& winding)
{
    if (std::abs(a.y - b.y) <= VPath::eps)
        return;
    const int dir = a.y < b.y ? 1 : -1;
    const DPoint& lo = a.y < b.y ? a : b;
    const DPoint& hi = a.y < b.y ? b : a;
    if (lo.y <= p.y && p.y < hi.y && p.x >= lo.x + (p.y - lo.y) * (hi.x - lo.x) / (hi.y - lo.y))
        winding += dir;
}

void countCubic(const Cubic& c, const DPoint& p, int depth, int& winding)
{
    const double minY = std::min({c.p0.y, c.p1.y, c.p2.y, c.p3.y});
    const double maxY = std::max({c.p0.y, c.p1.y, c.p2.y, c.p3.y});
    // A box that is not a number cannot be located against p: the segment
    // adds nothing (splitting it would never narrow it).
    if (!std::isfinite(minY) || !std::isfinite(maxY))
        return;
    if (p.y < minY || p.y >= maxY)
        return;
    const double minX = std::min({c.p0.x, c.p1.x, c.p2.x, c.p3.x});
    const double maxX = std::max({c.p0.x, c.p1.x, c.p2.x, c.p3.x});
    if (!std::isfinite(minX) || !std::isfinite(maxX))
        return;
    if (depth == kStackDepth || (maxX - minX < 0.001 && maxY - minY < 0.001)) {
        if (p.x >= c.p0.x)
            winding += c.p3.y > c.p0.y ? 1 : -1;
        return;
    }
    Cubic end = c;
    const Cubic start = splitHalf(end);
    countCubic(start, p, depth + 1, winding);
    countCubic(end, p, depth + 1, winding);
}

} // namespace

void VPath::flatten(std::vector<Polyline>& out, int maxPoints, double tolerance) const
{
    flattenPoints(points_, out, maxPoints, tolerance, [](const DPoint& p) { return p; });
}

void VPath::flatten(std::vector<Polyline>& out, const DAffineTransform& t, int maxPoints, double tolerance) const
{
    flattenPoints(points_, out, maxPoints, tolerance, [&t](const DPoint& p) {
        DPoint q;
        t.map(p.x, p.y, q.x, q.y);
        return q;
    });
}

double VPath::length() const
{
    std::vector<Polyline> lines;
    flatten(lines, -1, 0.5);
    if (lines.empty())
        return 0;
    double sum = 0;
    const Polyline& first = lines.front();
    for (size_t i = 1; i < first.size(); ++i)
        sum += std::hypot(first[i].x - first[i - 1].x, first[i].y - first[i - 1].y);
    return sum;
}

bool VPath::contains(const DPoint& p) const
{
    if (points_.empty())
        return false;
    const DRect r = boundingRect();
    if (!(r.left <= p.x && p.x < r.right && r.top <= p.y && p.y < r.bottom))
        return false;

    int winding = 0;
    DPoint current = points_[0].pos();
    DPoint start = current;
    const size_t n = points_.size();
    for (size_t i = 0; i < n; ++i) {
        const Point& pt = points_[i];
        if (pt.type == MovePoint) {
            if (equal(pt.x, pt.y, p.x, p.y))
                return true;
            if (i != 0)
                countEdge(current, start, p, winding);
            current = start = pt.pos();
        } else if (pt.type == LinePoint) {
            if (equal(pt.x, pt.y, p.x, p.y))
                return true;
            countEdge(current, pt.pos(), p, winding);
            current = pt.pos();
        } else if (pt.type == FirstControlPoint && segmentComplete(i)) {
            const Cubic c{current, pt.pos(), points_[i + 1].pos(), points_[i + 2].pos()};
            countCubic(c, p, 0, winding);
            current = c.p3;
            i += 2;
        }
    }
    if (current.x != start.x || current.y != start.y)
        countEdge(current, start, p, winding);
    return (flags_ & Winding) ? winding != 0 : (winding & 1) != 0;
}

void transformPainterPath(QPainterPath& dst, const QPainterPath& src, const DAffineTransform& t)
{
    const bool linearIdentity =
        t.m11 == 1 && t.m12 == 0 && t.m13 == 0 && t.m21 == 0 && t.m22 == 1 && t.m23 == 0 && t.m33 == 1;
    if (linearIdentity && t.m31 == 0 && t.m32 == 0) {
        dst = src;
        return;
    }
    if (linearIdentity) {
        dst = src.translated(t.m31, t.m32);
        return;
    }
    const int n = src.elementCount();
    auto mapped = [&](int i) {
        const QPainterPath::Element e = src.elementAt(i);
        DPoint q;
        t.map(e.x, e.y, q.x, q.y);
        return q;
    };
    for (int i = 0; i < n; ++i) {
        const QPainterPath::Element e = src.elementAt(i);
        if (e.type == QPainterPath::MoveToElement) {
            const DPoint q = mapped(i);
            dst.moveTo(q.x, q.y);
        } else if (e.type == QPainterPath::LineToElement) {
            const DPoint q = mapped(i);
            dst.lineTo(q.x, q.y);
        } else if (e.type == QPainterPath::CurveToElement && i + 2 < n) {
            const DPoint c1 = mapped(i), c2 = mapped(i + 1), end = mapped(i + 2);
            dst.cubicTo(c1.x, c1.y, c2.x, c2.y, end.x, end.y);
            i += 2;
        }
    }
}

} // namespace Pelor::DataStorage
