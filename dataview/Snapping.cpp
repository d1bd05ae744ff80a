/*
 * Finds the nearest snap targets for a point and the lines that show the result. canSnap tells
 * whether a scene offers a target at all; snapPoint passes the enabled targets one after another
 * to a SnapRun, where an accepted line moves the point and narrows the distance that later ones
 * may have; snapIndicatorLines turns the finished SnapOutcome into pairs of points. The x and y
 * coordinates are decided separately, except by angled guidelines, which set both. Distances are
 * in image pixels, so screen lengths are divided by the zoom. Nothing is kept between calls.
 */
#include "dataview/Snapping.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Pelor::DataView {

namespace SnappingDetail {
namespace {

constexpr double kSnapEpsilon = 1e-6;
constexpr double kIndicatorExtension = 50.0;

// The state of one snap while the targets are visited.
struct SnapRun {
    // The point as given, which stays fixed: distances are measured from here and not from
    // out.point, which moves with each accepted target.
    DPoint point;
    bool allowX = true;
    bool allowY = true;
    bool centres = false;
    int nx = 0;
    int ny = 0;
    SnapOutcome out;

    // A vertical line at x = c with segment s (snaps x).
    void acceptX(double c, const DRect& s)
    {
        // tx starts as the tolerance and shrinks to the distance of the best line. With the point
        // at 100 and tx at 4, a line at 103 gives d = 3 and tx = 3, then one at 98 gives d = 2 and
        // wins. The negated comparison also turns away a NaN.
        const double d = std::fabs(c - point.x);
        if (!(d <= out.tx))
            return;
        ++nx;
        // On a tie the line visited last sets the point: with lines at 97 and 103 around 100 the
        // result is 103, and the record runs from x1 = 97 to x2 = 103.
        out.point.x = c;
        SnapRecord& r = out.lineX;
        // The first line is taken as a whole even when d equals tx exactly, as it does at the very
        // edge of the tolerance.
        if (r.isEmpty() || d < out.tx) {
            if (r.isEmpty())
                out.snapped[0] = 1;
            r.x1 = s.left;
            r.y1 = s.top;
            r.x2 = s.right;
            r.y2 = s.bottom;
            r.dx = d;
            r.kind = 1;
            out.tx = d;
        } else {
            // An equally near line: the record spans both.
            r.x1 = std::min({r.x1, r.x2, c});
            r.x2 = std::max(r.x2, c);
        }
    }

    // A horizontal line at y = c with segment s (snaps y).
    void acceptY(double c, const DRect& s)
    {
        // Mirrors acceptX with its own limit ty, so x and y can snap to different targets.
        const double d = std::fabs(c - point.y);
        if (!(d <= out.ty))
            return;
        ++ny;
        out.point.y = c;
        SnapRecord& r = out.lineY;
        if (r.isEmpty() || d < out.ty) {
            if (r.isEmpty())
                out.snapped[1] = 1;
            r.x1 = s.left;
            r.y1 = s.top;
            r.x2 = s.right;
            r.y2 = s.bottom;
            r.dy = d;
            r.kind = 0;
            out.ty = d;
        } else {
            r.y1 = std::min({r.y1, r.y2, c});
            r.y2 = std::max(r.y2, c);
        }
    }

    // Segments are passed as DRect (x1, y1, x2, y2) for brevity.
    void rectangle(double l, double t, double r, double b)
    {
        if (allowX) {
            acceptX(l, DRect(l, t, l, b));
            acceptX(r, DRect(r, t, r, b));
            if (centres) {
                const double c = (l + r) / 2;
                acceptX(c, DRect(c, t, c, b));
            }
        }
        if (allowY) {
            acceptY(t, DRect(l, t, r, t));
            acceptY(b, DRect(l, b, r, b));
            if (centres) {
                const double c = (t + b) / 2;
                acceptY(c, DRect(l, c, r, c));
            }
        }
    }

    void points(const std::vector<DPoint>& p)
    {
        // Four corners in the order top-left, top-right, bottom-right,
        // bottom-left are a rectangle.
        if (p.size() == 4 && p[0].y == p[1].y && p[2].y == p[3].y && p[0].x == p[3].x && p[1].x == p[2].x) {
            // The comparisons are exact, as for (0, 0), (10, 0), (10, 5), (0, 5). p[0] and p[2]
            // are then opposite corners, and the centre lines take part when centres is set.
            rectangle(p[0].x, p[0].y, p[2].x, p[2].y);
            return;
        }
        for (const DPoint& q : p) {
            // A lone point gives a segment of zero length; snapPoint and snapIndicatorLines
            // lengthen it later.
            const DRect s(q.x, q.y, q.x, q.y);
            if (allowX)
                acceptX(q.x, s);
            if (allowY)
                acceptY(q.y, s);
        }
    }

    void grid(const SnapScene& scene)
    {
        double step = 0, a = 0, b = 0;
        if (allowX && gridSnapStep(scene.grid, 0, scene.baseWidth, step)) {
            gridSnapCandidates(scene.grid.origin.x, step, point.x, a, b);
            acceptX(a, DRect(a, point.y, a, point.y));
            acceptX(b, DRect(b, point.y, b, point.y));
        }
        if (allowY && gridSnapStep(scene.grid, 1, scene.baseHeight, step)) {
            gridSnapCandidates(scene.grid.origin.y, step, point.y, a, b);
            acceptY(a, DRect(point.x, a, point.x, a));
            acceptY(b, DRect(point.x, b, point.x, b));
        }
    }

    void guidelines(const std::vector<Guideline>& list)
    {
        for (const Guideline& g : list) {
            if (isHiddenGuideline(g) || isSegmentEmpty(g))
                continue;
            const DRect s(g.x1, g.y1, g.x2, g.y2);
            switch (guidelineOrientation(g.angle)) {
            case GuidelineOrientation::Vertical:
                if (allowX)
                    acceptX(g.x1, s);
                break;
            case GuidelineOrientation::Horizontal:
                if (allowY)
                    acceptY(g.y1, s);
                break;
            case GuidelineOrientation::Angled:
                if (allowX || allowY)
                    angled(g);
                break;
            }
        }
    }

    // An angled guideline moves both coordinates onto the foot of the
    // perpendicular, when that is nearer than every line taken so far.
    void angled(const Guideline& g)
    {
        // The limit is the smallest distance on either axis, so a near vertical line keeps out a
        // farther angled one even while y is still free.
        double t = std::min(out.tx, out.ty);
        if (!out.lineX.isEmpty())
            t = std::min(t, out.lineX.dx);
        if (!out.lineY.isEmpty())
            t = std::min(t, out.lineY.dy);
        if (!out.lineA.isEmpty())
            t = std::min(t, std::hypot(out.lineA.dx, out.lineA.dy));
        const double ex = g.x2 - g.x1;
        const double ey = g.y2 - g.y1;
        const double len = std::hypot(ex, ey);
        // A guideline of zero length gets a zero direction instead of a division by zero, and the
        // foot is then its first end.
        const double ux = len > 0 ? ex / len : 0.0;
        const double uy = len > 0 ? ey / len : 0.0;
        // For a guideline from (0, 0) to (10, 10) and the point (6, 4), along is about 7.07, the
        // foot is (5, 5) and m is about 1.41.
        const double along = (point.x - g.x1) * ux + (point.y - g.y1) * uy;
        const DPoint foot(g.x1 + along * ux, g.y1 + along * uy);
        const double m = std::hypot(foot.x - point.x, foot.y - point.y);
        if (!(m <= t))
            return;
        if (out.lineA.isEmpty()) {
            out.snapped[0] = std::fabs(ux) > kSnapEpsilon ? 1 : 0;
            out.snapped[1] = std::fabs(uy) > kSnapEpsilon ? 1 : 0;
        } else if (!(m < t)) {
            // Between equally near angled guidelines the first one visited stays, unlike vertical
            // and horizontal lines, where the last one sets the point.
            return;
        }
        out.point = foot;
        // The limits become the two parts of the move, 1 and 1 in the example above, so a later
        // vertical or horizontal guideline can still take over one coordinate.
        out.tx = std::fabs(foot.x - point.x);
        out.ty = std::fabs(foot.y - point.y);
        out.lineA.x1 = g.x1;
        out.lineA.y1 = g.y1;
        out.lineA.x2 = g.x2;
        out.lineA.y2 = g.y2;
        out.lineA.dx = out.tx;
        out.lineA.dy = out.ty;
        out.lineA.kind = 2;
    }
};

bool finitePoint(const DPoint& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

} // namespace
} // namespace SnappingDetail

using namespace SnappingDetail;

bool SnapRecord::isEmpty() const
{
    // acceptX writes only dx and acceptY only dy, so either distance alone marks the record as
    // taken.
    return dx == DBL_MAX && dy == DBL_MAX;
}

// Each bit counts only when its target is really there: a mask with just kSnapGrid gives false
// while the grid is hidden. snapPoint sees neither snapping nor allowed, so these two are applied
// only here.
bool canSnap(const SnapScene& scene, bool snapping, int allowed, int mask)
{
    if (!snapping)
        return false;
    const int m = mask & allowed;
    if (m == 0)
        return false;
    if ((m & kSnapGrid) && scene.gridShown)
        return true;
    if ((m & kSnapImageEdges) && scene.baseWidth > 0 && scene.baseHeight > 0)
        return true;
    if ((m & kSnapGuidelines) && scene.guidelinesShown && scene.guidelines && !scene.guidelines->empty())
        return true;
    if ((m & kSnapRects) && scene.rects && !scene.rects->empty())
        return true;
    if ((m & kSnapPointsB) && scene.pointsB && !scene.pointsB->empty())
        return true;
    if ((m & kSnapPointsA) && scene.pointsA && !scene.pointsA->empty())
        return true;
    const DRect& s = scene.selectionBounds;
    return (m & kSnapSelectionBounds) && s.left < s.right && s.top < s.bottom;
}

SnapOutcome snapPoint(const SnapScene& scene, const DPoint& point, int mask)
{
    SnapRun run;
    run.point = point;
    run.out.point = point;
    // An unusable point or zoom returns the point unmoved, before the zoom is used as a divisor.
    if (!finitePoint(point) || !std::isfinite(scene.zoom) || !(scene.zoom > 0))
        return run.out;
    // Dividing by the zoom keeps the reach constant on screen: at zoom 2 it covers half as many
    // image pixels as at zoom 1.
    run.out.tx = run.out.ty = kSnapTolerance / scene.zoom;
    run.allowX = !(mask & kSnapKeepX);
    run.allowY = !(mask & kSnapKeepY);
    run.centres = (mask & kSnapRectCentres) != 0;

    if (mask & kSnapImageEdges)
        run.rectangle(0, 0, scene.baseWidth, scene.baseHeight);
    if ((mask & kSnapGrid) && scene.gridShown)
        run.grid(scene);
    if ((mask & kSnapRects) && scene.rects)
        for (const DRect& r : *scene.rects)
            run.rectangle(r.left, r.top, r.right, r.bottom);
    if (mask & kSnapSelectionBounds) {
        const DRect& s = scene.selectionBounds;
        if (s.left < s.right && s.top < s.bottom)
            run.rectangle(s.left, s.top, s.right, s.bottom);
    }
    if ((mask & kSnapPointsA) && scene.pointsA)
        run.points(*scene.pointsA);
    if ((mask & kSnapPointsB) && scene.pointsB)
        run.points(*scene.pointsB);
    // Guidelines come last because an angled one is measured against the lines already taken from
    // the other targets.
    if ((mask & kSnapGuidelines) && scene.guidelinesShown && scene.guidelines && !scene.guidelines->empty())
        run.guidelines(*scene.guidelines);

    SnapOutcome& out = run.out;
    // The winning lines reach the snapped point.
    if (run.nx > 0) {
        out.lineX.y1 = std::min({out.lineX.y1, out.lineX.y2, out.point.y});
        out.lineX.y2 = std::max(out.lineX.y2, out.point.y);
    }
    if (run.ny > 0) {
        out.lineY.x1 = std::min({out.lineY.x1, out.lineY.x2, out.point.x});
        out.lineY.x2 = std::max(out.lineY.x2, out.point.x);
    }
    out.correction = out.point - point;
    return out;
}

void snapIndicatorLines(const SnapOutcome& o, double zoom, std::vector<DPoint>& lines)
{
    if (!std::isfinite(zoom) || !(zoom > 0))
        return;
    // At zoom 2 the extension is 25 image pixels at each end, so a segment of zero length at 30 is
    // drawn from 5 to 55.
    const double ext = kIndicatorExtension / zoom;
    const double shortLine = kSnapTolerance / zoom;
    // A record is drawn only if its distance still matches the final one. A line that an angled
    // guideline has overtaken keeps its older, larger distance and drops out here.
    if (!o.lineY.isEmpty() && std::fabs(o.lineY.dy - o.ty) <= kSnapEpsilon) {
        double x1 = o.lineY.x1, x2 = o.lineY.x2;
        if (std::fabs(x2 - x1) < shortLine) {
            x1 -= ext;
            x2 += ext;
        }
        lines.emplace_back(x1, o.lineY.y1);
        lines.emplace_back(x2, o.lineY.y1);
    }
    if (!o.lineX.isEmpty() && std::fabs(o.lineX.dx - o.tx) <= kSnapEpsilon) {
        double y1 = o.lineX.y1, y2 = o.lineX.y2;
        if (std::fabs(y2 - y1) < shortLine) {
            y1 -= ext;
            y2 += ext;
        }
        lines.emplace_back(o.lineX.x1, y1);
        lines.emplace_back(o.lineX.x1, y2);
    }
    // Both parts must match, so the angled guideline is left out once a nearer line has replaced
    // one of its coordinates.
    if (!o.lineA.isEmpty() && std::fabs(o.lineA.dx - o.tx) <= kSnapEpsilon && std::fabs(o.lineA.dy - o.ty) <= kSnapEpsilon) {
        lines.emplace_back(o.lineA.x1, o.lineA.y1);
        lines.emplace_back(o.lineA.x2, o.lineA.y2);
    }
}

} // namespace Pelor::DataView
