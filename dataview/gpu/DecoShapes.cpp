// Bounds, hit tests and viewport geometry of the decoration shapes.

#include "dataview/gpu/DecoShapes.h"

#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "dataview/DataViewLog.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/RepaintBlocks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::GPU {

namespace DecoShapesDetail {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

// right or bottom that is never equal to left or top.
double exclusiveEnd(double largest)
{
    const double end = largest + 1;
    return end == largest ? std::nextafter(largest, kInfinity) : end;
}

// The point rule of dots, lines and the line: the box of the points with an
// exclusive end, widened by half the width.
DRect pointBounds(const DPoint* points, size_t count, double width)
{
    if (count == 0)
        return {};
    DRect r(points[0].x, points[0].y, points[0].x, points[0].y);
    for (size_t i = 1; i < count; ++i) {
        r.left = std::min(r.left, points[i].x);
        r.top = std::min(r.top, points[i].y);
        r.right = std::max(r.right, points[i].x);
        r.bottom = std::max(r.bottom, points[i].y);
    }
    r.right = exclusiveEnd(r.right);
    r.bottom = exclusiveEnd(r.bottom);
    if (!r.isEmpty()) {
        const double h = width / 2;
        r = DRect(r.left - h, r.top - h, r.right + h, r.bottom + h);
    }
    return r;
}

bool containsPoint(const DRect& r, const DPoint& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

bool overlapsStrictly(const DRect& r, const IRect& view)
{
    return r.right > double(view.left) && r.left < double(view.right) && r.bottom > double(view.top) &&
           r.top < double(view.bottom);
}

// Whether a shape with these bounds shows in the viewport rectangle.
bool passesCulling(const Decoration& owner, const DRect& bounds, const IRect& view)
{
    if (owner.HasIdentityTransform())
        return overlapsStrictly(bounds, view);
    DRect mapped;
    DAffineTransform::MapRect(owner.Transform(), bounds, mapped);
    return overlapsStrictly(mapped, view);
}

// A decoration point in viewport pixels, snapped to whole pixels.
FPoint snap(const Decoration& owner, const DPoint& p)
{
    const DPoint v = owner.HasIdentityTransform() ? p : DAffineTransform::MapPoint(owner.Transform(), p);
    return {float(std::round(v.x)), float(std::round(v.y))};
}

double lineTolerance(double width)
{
    return std::max(width / 2 + DecoHit::kLineSlack, DecoHit::kLineMinimum);
}

// The distance from p to the segment a-b; NaN (never within a tolerance)
// for a segment of zero length.
double segmentDistance(const DPoint& p, const DPoint& a, const DPoint& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (!(len2 > 0))
        return std::numeric_limits<double>::quiet_NaN();
    const double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
    DPoint q = a;
    if (t > 1)
        q = b;
    else if (t >= 0)
        q = DPoint(a.x + t * dx, a.y + t * dy);
    return std::hypot(p.x - q.x, p.y - q.y);
}

DPoint toDPoint(const FPoint& p)
{
    return {double(p.x), double(p.y)};
}

} // namespace
} // namespace DecoShapesDetail

// ---------------------------------------------------------------- base

cDecoShape::cDecoShape(Decoration* shapeOwner, int shapeId, bool shapeVisible)
    : owner(shapeOwner), id(shapeId), visible(shapeVisible ? 1 : 0)
{
    if (owner) {
        const Decoration::Pen& pen = owner->CurrentPen();
        style = pen.style;
        opacity = pen.opacity;
        color = pen.color;
        stipple = pen.stipple;
        width = pen.width;
    }
}

cDecoShape::~cDecoShape() = default;

QColor cDecoShape::drawColor() const
{
    QColor c = color;
    const double a = std::clamp(c.alphaF() * double(opacity), 0.0, 1.0);
    c.setAlphaF(std::isnan(a) ? 0.0 : a);
    return c;
}

// ---------------------------------------------------------------- dots

cShapeDots::cShapeDots(Decoration* shapeOwner, int shapeId, bool shapeVisible, const DPoint* pts, size_t count)
    : cDecoShape(shapeOwner, shapeId, shapeVisible)
{
    if (pts && count)
        points.assign(pts, pts + count);
    built.resize(points.size());
}

DRect cShapeDots::bounds()
{
    if (visible != 1)
        return {};
    box = DecoShapesDetail::pointBounds(points.data(), points.size(), width);
    return box;
}

void cShapeDots::hitTest(const DPoint& p, int mode, std::vector<int>& ids)
{
    if (!isHittable() || !DecoShapesDetail::containsPoint(box, p))
        return;
    if (mode == 0) {
        ids.push_back(id);
        return;
    }
    const double tolerance = width / 2 + DecoHit::kDotSlack;
    for (const DPoint& q : points)
        if (std::hypot(p.x - q.x, p.y - q.y) <= tolerance) {
            ids.push_back(id);
            return;
        }
}

void cShapeDots::build(const IRect& view)
{
    builtCount = 0;
    if (visible != 1 || !DecoShapesDetail::passesCulling(*owner, box, view))
        return;
    built.resize(points.size());
    for (const DPoint& q : points) {
        const FPoint s = DecoShapesDetail::snap(*owner, q);
        if (s.x >= float(view.left) && s.x < float(view.right) && s.y >= float(view.top) && s.y < float(view.bottom))
            built[size_t(builtCount++)] = s;
    }
}

// ---------------------------------------------------------------- line

cShapeLine::cShapeLine(Decoration* shapeOwner, int shapeId, bool shapeVisible, DPoint a, DPoint b)
    : cDecoShape(shapeOwner, shapeId, shapeVisible), from(a), to(b)
{
}

void cShapeLine::setPoints(DPoint a, DPoint b)
{
    from = a;
    to = b;
    box = DRect();
    builtCount = 0;
}

DRect cShapeLine::bounds()
{
    if (visible != 1)
        return {};
    const DPoint ends[2] = {from, to};
    box = DecoShapesDetail::pointBounds(ends, 2, width);
    return box;
}

void cShapeLine::hitTest(const DPoint& p, int mode, std::vector<int>& ids)
{
    if (!isHittable() || !DecoShapesDetail::containsPoint(box, p))
        return;
    if (mode == 0 || DecoShapesDetail::segmentDistance(p, from, to) <= DecoShapesDetail::lineTolerance(width))
        ids.push_back(id);
}

void cShapeLine::build(const IRect& view)
{
    builtCount = 0;
    if (visible != 1 || !DecoShapesDetail::passesCulling(*owner, box, view))
        return;
    built[0] = DecoShapesDetail::snap(*owner, from);
    built[1] = DecoShapesDetail::snap(*owner, to);
    builtCount = 2;
}

// ---------------------------------------------------------------- lines

cShapeLines::cShapeLines(Decoration* shapeOwner, int shapeId, bool shapeVisible, const DPoint* pts, size_t count)
    : cDecoShape(shapeOwner, shapeId, shapeVisible)
{
    setPoints(pts, count);
}

void cShapeLines::setPoints(const DPoint* pts, size_t count)
{
    points.clear();
    if (pts && count)
        points.assign(pts, pts + count);
    built.assign(points.size(), FPoint());
    builtCount = 0;
    box = DRect();
}

DRect cShapeLines::bounds()
{
    if (visible != 1)
        return {};
    box = DecoShapesDetail::pointBounds(points.data(), points.size(), width);
    return box;
}

void cShapeLines::hitTest(const DPoint& p, int mode, std::vector<int>& ids)
{
    if (!isHittable() || !DecoShapesDetail::containsPoint(box, p))
        return;
    if (mode == 0) {
        ids.push_back(id);
        return;
    }
    const double tolerance = DecoShapesDetail::lineTolerance(width);
    for (size_t i = 0; i + 1 < points.size(); i += 2)
        if (DecoShapesDetail::segmentDistance(p, points[i], points[i + 1]) <= tolerance) {
            ids.push_back(id);
            return;
        }
}

void cShapeLines::build(const IRect& view)
{
    builtCount = 0;
    if (visible != 1 || !DecoShapesDetail::passesCulling(*owner, box, view))
        return;
    built.resize(points.size());
    for (const DPoint& q : points)
        built[size_t(builtCount++)] = DecoShapesDetail::snap(*owner, q);
}

// ---------------------------------------------------------------- area

cShapeArea::cShapeArea(Decoration* shapeOwner, int shapeId, bool shapeVisible, bool isFilled, double l, double t,
                       double r, double b)
    : cDecoShape(shapeOwner, shapeId, shapeVisible)
{
    setRect(isFilled, l, t, r, b);
}

void cShapeArea::setRect(bool isFilled, double l, double t, double r, double b)
{
    filled = isFilled ? 1 : 0;
    left = l;
    top = t;
    right = r;
    bottom = b;
    builtCount = 0;
}

DRect cShapeArea::bounds()
{
    if (visible != 1)
        return {};
    return {left, top, right, bottom};
}

void cShapeArea::hitTest(const DPoint& p, int mode, std::vector<int>& ids)
{
    if (!isHittable() || !DecoShapesDetail::containsPoint(DRect(left, top, right, bottom), p))
        return;
    const double e = DecoHit::kEdge;
    if (mode == 0 || std::abs(p.x - left) <= e || std::abs(p.x - (right - 1)) <= e || std::abs(p.y - top) <= e ||
        std::abs(p.y - (bottom - 1)) <= e)
        ids.push_back(id);
}

void cShapeArea::build(const IRect& view)
{
    builtCount = 0;
    if (visible != 1 || !DecoShapesDetail::passesCulling(*owner, DRect(left, top, right, bottom), view))
        return;
    built[0] = DecoShapesDetail::snap(*owner, {left, top});
    built[1] = DecoShapesDetail::snap(*owner, {right, top});
    built[2] = DecoShapesDetail::snap(*owner, {right, bottom});
    built[3] = DecoShapesDetail::snap(*owner, {left, bottom});
    if (!filled) {
        // Pull the corners on the exclusive sides in by one pixel; which
        // corners those are depends on how the rectangle turns on screen.
        const double dx = double(built[1].x) - double(built[0].x), dy = double(built[1].y) - double(built[0].y);
        const double len = std::hypot(dx, dy);
        const double degrees = len > 0 ? std::atan2(dy / len, dx / len) * 57.295780181884766 : 0.0;
        const int angle = int(std::round(degrees));
        // x of corner a; x and y of corner b; y of corner c (corners 0-3).
        // With y downward, a first edge at 90 degrees (a quarter turn
        // clockwise on screen) puts the exclusive right side at corners 0
        // and 1 and the exclusive bottom at corners 1 and 2; at -90 degrees
        // they are corners 2, 3 and 3, 0.
        int a = 1, b = 2, c = 3;
        if (angle >= 0 && angle <= 89) {
            a = 1, b = 2, c = 3;
        } else if (angle >= 90 && angle <= 179) {
            a = 0, b = 1, c = 2;
        } else if (angle >= -90 && angle <= -1) {
            a = 2, b = 3, c = 0;
        } else {
            a = 3, b = 0, c = 1;
        }
        built[size_t(a)].x -= 1;
        built[size_t(b)].x -= 1;
        built[size_t(b)].y -= 1;
        built[size_t(c)].y -= 1;
    }
    built[4] = built[0];
    builtCount = 5;
}

// ---------------------------------------------------------------- pie

cShapePie::cShapePie(Decoration* shapeOwner, int shapeId, bool shapeVisible, const DPoint& c, bool isFilled,
                     double r, double q, double a0, double a1)
    : cDecoShape(shapeOwner, shapeId, shapeVisible)
{
    setGeometry(c, isFilled, r, q, a0, a1);
}

void cShapePie::setGeometry(const DPoint& c, bool isFilled, double r, double q, double a0, double a1)
{
    filled = isFilled ? 1 : 0;
    centre = c;
    radius = r;
    ratio = q;
    startAngle = a0;
    endAngle = a1;
    builtCount = 0;
    box = DRect();
}

DRect cShapePie::bounds()
{
    if (visible != 1)
        return {};
    if (!(radius > 0)) {
        box = DRect();
        return box;
    }
    box = DRect(centre.x - radius, centre.y - ratio * radius, centre.x + radius, centre.y + ratio * radius);
    if (box.right == box.left)
        box.right = std::nextafter(box.right, DecoShapesDetail::kInfinity);
    if (box.bottom == box.top)
        box.bottom = std::nextafter(box.bottom, DecoShapesDetail::kInfinity);
    return box;
}

int cShapePie::segmentCount(double scale, double r)
{
    double n = std::round(250.0 * std::sqrt(std::abs(scale * r) / 600.0));
    if (!(n >= 6)) // also a NaN scale
        n = 6;
    return int(std::min(n, 250.0));
}

void cShapePie::hitTest(const DPoint& p, int mode, std::vector<int>& ids)
{
    if (!isHittable() || !DecoShapesDetail::containsPoint(box, p) || !(startAngle < endAngle))
        return;
    const double dy = p.y - centre.y;
    const double sy = ratio != 0 ? dy / ratio : (dy == 0 ? 0.0 : DecoShapesDetail::kInfinity);
    const double t = std::sqrt((p.x - centre.x) * (p.x - centre.x) + sy * sy);
    if (mode != 0) {
        if (radius - DecoHit::kEdge <= t && t <= radius + DecoHit::kEdge)
            ids.push_back(id);
        return;
    }
    if (!(t <= radius))
        return;
    if (endAngle - startAngle < 6.233185307179586) {
        auto at = [&](double a) {
            return DPoint(centre.x + radius * std::cos(a), centre.y - ratio * radius * std::sin(a));
        };
        const DPoint s = at(startAngle), e = at(endAngle), m = at((startAngle + endAngle) / 2);
        auto area = [&](const DPoint& a) { return (s.x - a.x) * (e.y - a.y) - (s.y - a.y) * (e.x - a.x); };
        if ((area(p) >= 0) != (area(m) >= 0))
            return;
    }
    ids.push_back(id);
}

void cShapePie::build(const IRect& view)
{
    builtCount = 0;
    if (visible != 1 || !(startAngle < endAngle) || !DecoShapesDetail::passesCulling(*owner, box, view))
        return;
    const bool identity = owner->HasIdentityTransform();
    const DAffineTransform& m = owner->Transform();
    const int n = segmentCount(DAffineTransform::ScaleAtOrigin(m), radius);
    const double step = (endAngle - startAngle) / n;
    for (int i = 0; i <= n; ++i) {
        const double a = startAngle + i * step;
        DPoint q(centre.x + radius * std::cos(a), centre.y - ratio * radius * std::sin(a));
        if (!identity)
            q = DAffineTransform::MapPoint(m, q);
        rim[size_t(i)] = {float(q.x), float(q.y)};
    }
    builtCount = n + 1;
    const FPoint first = rim[0], last = rim[size_t(n)];
    if (std::round(first.x) != std::round(last.x) || std::round(first.y) != std::round(last.y))
        rim[size_t(builtCount++)] = first;
    builtCentre = DecoShapesDetail::snap(*owner, centre);
}

// ---------------------------------------------------------------- path

cShapePath::cShapePath(Decoration* shapeOwner, int shapeId, bool shapeVisible,
                       const DataStorage::VPaths::shared_ptr_t& p)
    : cDecoShape(shapeOwner, shapeId, shapeVisible), paths(p)
{
}

void cShapePath::setPaths(const DataStorage::VPaths::shared_ptr_t& p)
{
    paths = p;
    box = DRect();
    built.clear();
}

DRect cShapePath::bounds()
{
    if (visible != 1)
        return {};
    box = paths ? paths->boundingRect(true) : DRect();
    if (!box.isEmpty()) {
        const double h = width / 2;
        box = DRect(box.left - h, box.top - h, box.right + h, box.bottom + h);
    }
    return box;
}

void cShapePath::hitTest(const DPoint& p, int mode, std::vector<int>& ids)
{
    if (!isHittable())
        return;
    if (mode == 2) {
        if (paths)
            for (const auto& path : *paths)
                if (path && path->contains(p)) {
                    ids.push_back(id);
                    return;
                }
        return;
    }
    const DPoint v = DAffineTransform::MapPoint(owner->Transform(), p);
    const double tolerance = DecoShapesDetail::lineTolerance(width);
    for (const auto& line : built)
        for (size_t i = 0; i + 1 < line.size(); ++i)
            if (DecoShapesDetail::segmentDistance(v, DecoShapesDetail::toDPoint(line[i]), DecoShapesDetail::toDPoint(line[i + 1])) <= tolerance) {
                ids.push_back(id);
                return;
            }
}

void cShapePath::build(const IRect& view)
{
    built.clear();
    if (visible != 1 || !paths || !DecoShapesDetail::passesCulling(*owner, box, view))
        return;
    const bool identity = owner->HasIdentityTransform();
    const int grow = int(std::clamp(width / 2, 0.0, double(kMaxViewCoordinate)));
    std::vector<DataStorage::Polyline> lines;
    for (const auto& path : *paths) {
        if (!path)
            continue;
        lines.clear();
        if (identity)
            path->flatten(lines, 0, 0.5);
        else
            path->flatten(lines, owner->Transform(), 0, 0.5);
        for (const auto& line : lines) {
            if (line.empty())
                continue;
            std::vector<FPoint> snapped;
            snapped.reserve(line.size());
            DRect r(DecoShapesDetail::kInfinity, DecoShapesDetail::kInfinity, -DecoShapesDetail::kInfinity, -DecoShapesDetail::kInfinity);
            for (const DPoint& q : line) {
                const FPoint s{float(std::round(q.x)), float(std::round(q.y))};
                snapped.push_back(s);
                r.left = std::min(r.left, double(s.x));
                r.top = std::min(r.top, double(s.y));
                r.right = std::max(r.right, double(s.x));
                r.bottom = std::max(r.bottom, double(s.y));
            }
            r.right = DecoShapesDetail::exclusiveEnd(r.right);
            r.bottom = DecoShapesDetail::exclusiveEnd(r.bottom);
            IRect ibox = outerIntRect(r);
            if (!ibox.isEmpty())
                ibox = IRect(ibox.left - grow, ibox.top - grow, ibox.right + grow, ibox.bottom + grow);
            if (ibox.intersects(view))
                built.push_back(std::move(snapped));
        }
    }
}

} // namespace Pelor::GPU
