/*
 * Turns pointer positions and movements into guideline changes, without touching a window or
 * keeping state between calls. A hover first picks the nearest entry of the list, then the handle
 * positions, then the part under the pointer; that part decides which drag step applies. The drag
 * steps write only the point or angle of the dragged guideline, so its segment ends x1 to y2 keep
 * their values until a caller recomputes them. The release then rounds the point, compares it with
 * the start and the list, and edits the list at most once.
 */
#include "dataview/GuideToolGeometry.h"

#include <algorithm>
#include <cmath>

namespace Pelor::DataView {

namespace GuideToolGeometryDetail {
namespace {

// Shared bound for lengths in image pixels and for angle differences in degrees.
constexpr double kGeometryTolerance = 1e-6;

double length(const DPoint& v)
{
    return std::hypot(v.x, v.y);
}

// The unit vector of v; (0, 0) for a vector without length.
DPoint unit(const DPoint& v)
{
    const double l = length(v);
    // The negated comparison also catches NaN, so callers can test the result against (0, 0)
    // before dividing or projecting.
    if (!(l > 0.0) || !std::isfinite(l))
        return {};
    return {v.x / l, v.y / l};
}

DPoint scaled(const DPoint& v, double s)
{
    return {v.x * s, v.y * s};
}

double dot(const DPoint& a, const DPoint& b)
{
    return a.x * b.x + a.y * b.y;
}

DPoint segmentStart(const Guideline& g)
{
    return {g.x1, g.y1};
}

DPoint segmentEnd(const Guideline& g)
{
    return {g.x2, g.y2};
}

DPoint pivot(const Guideline& g)
{
    return {g.x, g.y};
}

double roundedTo(double v, double step)
{
    // Halves round away from zero: with step 5, 43 becomes 45 and -2.5 becomes -5. The step must
    // not be zero.
    return std::round(v / step) * step;
}

} // namespace
} // namespace GuideToolGeometryDetail

using namespace GuideToolGeometryDetail;

QString guidelineNewName()
{
    return QStringLiteral("New Guidelines");
}

QString guidelineRefreshName()
{
    return QStringLiteral("Refresh Guidelines");
}

QString guidelineDeleteName()
{
    return QStringLiteral("Delete Guideline");
}

QString guidelineChangingName()
{
    return QStringLiteral("Changing Guidelines");
}

double guidelineDistance(const Guideline& g, const DPoint& p)
{
    switch (guidelineOrientation(g.angle)) {
    case GuidelineOrientation::Vertical:
        return std::fabs(g.x - p.x);
    case GuidelineOrientation::Horizontal:
        return std::fabs(g.y - p.y);
    case GuidelineOrientation::Angled:
        break;
    }
    const DPoint a = segmentStart(g);
    const DPoint d = segmentEnd(g) - a;
    const double l = length(d);
    if (!(l > kGeometryTolerance))
        return length(p - pivot(g));
    // |cross(d, p - a)| / |d|
    const DPoint w = p - a;
    // The line is treated as endless, so a point beyond either segment end can still have distance
    // 0.
    return std::fabs(d.x * w.y - d.y * w.x) / l;
}

int hoveredGuideline(const std::vector<Guideline>& list, const DPoint& p, double tolerance)
{
    int found = -1;
    // Starting at the limit lets one comparison test both reach and nearness: with tolerance 4, a
    // line at 4.05 is found and one at 4.2 is not.
    double best = tolerance + 0.1;
    for (size_t i = 0; i < list.size(); ++i) {
        const Guideline& g = list[i];
        if (isHiddenGuideline(g) || isSegmentEmpty(g))
            continue;
        const double distance = guidelineDistance(g, p);
        if (best > distance) {
            best = distance;
            found = int(i);
        }
    }
    return found;
}

bool guidelineRotationHandles(const Guideline& g, double d, DPoint& handle1, DPoint& handle2)
{
    if (isSegmentEmpty(g))
        return false;
    const DPoint c = pivot(g);
    handle1 = c + scaled(unit(segmentStart(g) - c), d);
    handle2 = c + scaled(unit(segmentEnd(g) - c), d);
    return true;
}

int guidelineHoverPart(const Guideline& g, const DPoint& handle1, const DPoint& handle2, const DPoint& p,
                       double tolerance)
{
    // The order settles overlaps. A rotation handle that fell onto the pivot for lack of a
    // direction can't hide it, because the pivot is tested first.
    if (length(pivot(g) - p) < tolerance)
        return kGuidePartPivot;
    if (length(handle1 - p) < tolerance || length(handle2 - p) < tolerance)
        return kGuidePartRotate;
    if (length(segmentStart(g) - p) < tolerance)
        return kGuidePartEnd1;
    if (length(segmentEnd(g) - p) < tolerance)
        return kGuidePartEnd2;
    // Distance to the line isn't checked here, so g must already have been found under the
    // pointer.
    return kGuidePartLine;
}

void moveGuideline(const Guideline& start, Guideline& drag, const DPoint& delta)
{
    // Each step adds the whole movement since the press to the start point, so repeated steps
    // don't accumulate. For a vertical or horizontal guideline the other coordinate of drag stays
    // as it is.
    switch (guidelineOrientation(drag.angle)) {
    case GuidelineOrientation::Vertical:
        drag.x = start.x + delta.x;
        return;
    case GuidelineOrientation::Horizontal:
        drag.y = start.y + delta.y;
        return;
    case GuidelineOrientation::Angled:
        drag.x = start.x + delta.x;
        drag.y = start.y + delta.y;
        return;
    }
}

void slideGuidelinePivot(const Guideline& start, Guideline& drag, const DPoint& delta)
{
    const DPoint p1 = segmentStart(drag);
    const DPoint u = unit(segmentEnd(drag) - p1);
    if (u == DPoint())
        return;
    const DPoint moved = pivot(start) + delta;
    // With a segment from (0, 0) to (100, 100), a start point of (50, 50) and a delta of (10, 0),
    // the moved point (60, 50) lands on (55, 55). The result isn't limited to the segment's ends.
    const DPoint c = p1 + scaled(u, dot(moved - p1, u));
    drag.x = c.x;
    drag.y = c.y;
}

bool dragGuidelineEnd(const Guideline& start, Guideline& drag, bool second, const DPoint& delta,
                      const DRect& visible)
{
    DPoint e = second ? segmentEnd(start) : segmentStart(start);
    DPoint f = second ? segmentStart(start) : segmentEnd(start);
    const double toPivot = length(pivot(start) - e);
    const double span = length(f - e);
    if (toPivot <= kGeometryTolerance || !(span > kGeometryTolerance))
        return false;
    // Taken before the end moves, because this ratio places the point on the new segment. For a
    // segment (0, 50) to (100, 50) with its point at (25, 50), it is 0.25.
    const double share = toPivot / span;
    const bool slidesVertically =
        std::fabs(e.x - visible.left) <= kGeometryTolerance || std::fabs(e.x - visible.right) <= kGeometryTolerance;
    if (slidesVertically)
        e.y += delta.y;
    else
        e.x += delta.x;
    if (!clipSegmentToRect(visible, e, f))
        return false;
    // Direction and length are measured after clipping, so the share applies to the visible part.
    // Dragging the first end of that segment down by 20 gives (0, 70) to (100, 50) and puts the
    // point at (25, 65).
    const DPoint w0 = unit(f - e);
    const double clippedSpan = length(f - e);
    const DPoint c = e + scaled(w0, share * clippedSpan);
    DPoint w = w0;
    // The direction is turned to point right for a vertical slide and down otherwise, so the angle
    // doesn't depend on which end is dragged.
    const bool keep = slidesVertically ? f.x > e.x : f.y > e.y;
    if (!keep)
        w = scaled(w, -1.0);
    double degrees = 0.0;
    if (w != DPoint())
        degrees = std::acos(std::clamp(w.x, -1.0, 1.0)) * (180.0 / M_PI);
    degrees = roundedTo(degrees, 0.01);
    // acos loses the sign of y. In the example the direction (100, -20) gives 11.31 degrees, which
    // becomes -11.31 here.
    if (slidesVertically && ((w.x < 0 && w.y > 0) || (w.x > 0 && w.y < 0)))
        degrees = -degrees;
    drag.x = c.x;
    drag.y = c.y;
    drag.angle = float(degrees);
    return true;
}

bool rotatedGuidelineAngle(float startAngle, const DPoint& pivotView, const DPoint& pressView,
                           const DPoint& pointView, bool fiveDegrees, float current, float& angle)
{
    const DPoint from = pressView - pivotView;
    const DPoint to = pointView - pivotView;
    // The difference can jump by a full turn where atan2 wraps: from 170 to -170 degrees it is
    // -340 instead of 20. Reducing the sum below removes that jump.
    const double turn = (std::atan2(to.y, to.x) - std::atan2(from.y, from.x)) * (180.0 / M_PI);
    float reduced = 0.0f;
    if (!normalizedGuidelineAngle(double(startAngle) + turn, reduced))
        return false;
    const double rounded = roundedTo(double(reduced), fiveDegrees ? 5.0 : 0.01);
    // Rounding keeps the angle within [-180, 180]: both ends are multiples of
    // either step.
    const float result = float(rounded);
    // Compared with the angle currently shown, not the start angle, so turning back to the start
    // still counts as a change.
    if (std::fabs(double(result) - double(current)) <= 0.01)
        return false;
    angle = result;
    return true;
}

DPoint projectOntoGuideline(const Guideline& g, const DPoint& p)
{
    const DPoint a = segmentStart(g);
    const DPoint u = unit(segmentEnd(g) - a);
    if (u == DPoint())
        return pivot(g);
    const DPoint q = a + scaled(u, dot(p - a, u));
    // Rounding comes after the projection, so on an angled line the result can lie slightly beside
    // it.
    return {std::round(q.x), std::round(q.y)};
}

bool sameGuideline(const Guideline& a, const Guideline& b)
{
    // The segment ends are ignored; only point and angle identify a guideline.
    return std::fabs(a.x - b.x) <= kGeometryTolerance && std::fabs(a.y - b.y) <= kGeometryTolerance &&
           std::fabs(double(a.angle) - double(b.angle)) <= kGeometryTolerance;
}

int findGuideline(const std::vector<Guideline>& list, const Guideline& g)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (sameGuideline(list[i], g))
            return int(i);
    return -1;
}

GuidelineReleaseResult releaseGuidelineDrag(std::vector<Guideline>& list, int index, const Guideline& start,
                                            Guideline& drag, bool isMove)
{
    GuidelineReleaseResult result;
    const bool hasEntry = index >= 0 && size_t(index) < list.size();
    // Only the angle needs putting back, since the list entry's point isn't written before the
    // replacement at the end.
    const auto restore = [&] {
        if (isMove && hasEntry) {
            list[size_t(index)].angle = start.angle;
            result.restored = true;
        }
    };
    // Rounding must precede the comparisons: a guideline started at x = 100 and dropped at 100.4
    // counts as unmoved and leaves no undo name.
    drag.x = std::round(drag.x);
    drag.y = std::round(drag.y);
    if (sameGuideline(drag, start)) {
        restore();
        return result;
    }
    if (isSegmentEmpty(drag)) {
        // Dropped outside the visible image: a moved entry goes away, a new
        // guideline or a copy is not made.
        if (isMove && hasEntry) {
            // Later entries move down by one, so the caller's index no longer refers to this
            // guideline.
            list.erase(list.begin() + index);
            result.erased = true;
            result.undoName = guidelineDeleteName();
        }
        return result;
    }
    if (findGuideline(list, drag) >= 0) {
        // An equal guideline exists: nothing is added, and a moved entry
        // stays where it was.
        restore();
        return result;
    }
    if (!isMove) {
        list.push_back(drag);
        result.added = true;
        result.undoName = guidelineNewName();
        return result;
    }
    if (!hasEntry)
        return result;
    // Overwrites the whole entry, including the angle it had during the drag, so no separate
    // restore is needed.
    list[size_t(index)] = drag;
    result.replaced = true;
    result.undoName = guidelineRefreshName();
    return result;
}

} // namespace Pelor::DataView
