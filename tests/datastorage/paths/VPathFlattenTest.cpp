// Path flattening against the exact curves, length against QPainterPath, the
// point-in-path test against QPainterPath::contains for both fill rules, and
// transformPainterPath against QTransform.

#include "PathTestSupport.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace VPathFlattenTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;

namespace {

// The largest distance from a dense sampling of the cubic to the polyline.
double deviation(const CubicPts& c, const Polyline& line)
{
    double worst = 0;
    for (int i = 0; i <= 1000; ++i)
        worst = std::max(worst, distanceToPolyline(cubicAt(c, i / 1000.0L), line));
    return worst;
}

VPath rectPath(double l, double t, double r, double b, bool clockwise)
{
    VPath p;
    p.moveTo(l, t);
    if (clockwise) {
        p.lineTo(r, t);
        p.lineTo(r, b);
        p.lineTo(l, b);
    } else {
        p.lineTo(l, b);
        p.lineTo(r, b);
        p.lineTo(r, t);
    }
    p.lineTo(l, t);
    return p;
}

// A random closed shape of lines and cubics in [0, 100]^2, one or two
// subpaths.
QPainterPath randomShape(std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(0, 100);
    std::uniform_int_distribution<int> segs(3, 6), kind(0, 1), subpaths(1, 2);
    // One draw per statement: the shapes must not depend on the compiler's
    // order of evaluating arguments.
    auto point = [&] {
        const double x = d(rng);
        const double y = d(rng);
        return QPointF(x, y);
    };
    QPainterPath q;
    const int n = subpaths(rng);
    for (int s = 0; s < n; ++s) {
        const QPointF start = point();
        q.moveTo(start);
        const int count = segs(rng);
        for (int i = 0; i < count; ++i) {
            const QPointF end = i + 1 == count ? start : point();
            if (kind(rng)) {
                const QPointF c1 = point();
                const QPointF c2 = point();
                q.cubicTo(c1, c2, end);
            } else {
                q.lineTo(end);
            }
        }
    }
    return q;
}

} // namespace

TEST(VPathFlatten, PolylinesStayWithinTheToleranceOfRandomCubics)
{
    std::mt19937 rng(11);
    for (double tolerance : {0.5, 0.1, 2.0}) {
        for (int trial = 0; trial < 100; ++trial) {
            const CubicPts c = randomCubic(rng, 200);
            VPath p;
            p.moveTo(c.p0.x, c.p0.y);
            p.cubicTo(c.p1, c.p2, c.p3);
            std::vector<Polyline> lines;
            p.flatten(lines, -1, tolerance);
            ASSERT_EQ(lines.size(), 1u);
            const Polyline& line = lines[0];
            ASSERT_GE(line.size(), 2u);
            EXPECT_EQ(line.front(), c.p0);
            EXPECT_EQ(line.back(), c.p3);
            // The flatness test bounds the control points' distance from the
            // chord's line (d1 + d2 < sqrt(2) x tolerance, keeping the piece
            // within 3/4 of that); near a cusp a piece may also run past an
            // end of its chord along the line, so allow twice the tolerance.
            EXPECT_LE(deviation(c, line), 2 * tolerance) << trial;
        }
    }
}

// Whole shapes: the subpaths are Qt's (same count, same ends), and every
// vertex lies on the exact outline. How far chords may stray is the flatness
// rule's business (tested on single cubics above); neither Qt's polygons nor
// ours bound it for curves whose control points run along the chord past its
// ends, so vertex positions are what two flattenings must agree on.
TEST(VPathFlatten, ShapesSplitIntoQtsSubpathsWithVerticesOnTheExactOutline)
{
    const double tolerance = 0.25;
    std::mt19937 rng(5);
    for (int trial = 0; trial < 200; ++trial) {
        const QPainterPath q = randomShape(rng);
        // The exact outline, densely sampled, one polyline per subpath.
        std::vector<Polyline> exact;
        for (int i = 0; i < q.elementCount(); ++i) {
            const QPainterPath::Element e = q.elementAt(i);
            if (e.isMoveTo()) {
                exact.emplace_back();
                exact.back().push_back({e.x, e.y});
            } else if (e.isLineTo()) {
                exact.back().push_back({e.x, e.y});
            } else if (e.isCurveTo()) {
                const QPainterPath::Element c2 = q.elementAt(i + 1), p3 = q.elementAt(i + 2);
                const CubicPts c{exact.back().back(), {e.x, e.y}, {c2.x, c2.y}, {p3.x, p3.y}};
                for (int k = 1; k <= 1000; ++k) {
                    const auto pt = cubicAt(c, k / 1000.0L);
                    exact.back().push_back({double(pt.x), double(pt.y)});
                }
                i += 2;
            }
        }
        const VPath p = pathFrom(q, false);
        std::vector<Polyline> ours;
        p.flatten(ours, -1, tolerance);
        const QList<QPolygonF> qt = q.toSubpathPolygons();
        ASSERT_EQ(ours.size(), size_t(qt.size())) << trial;
        ASSERT_EQ(ours.size(), exact.size()) << trial;
        for (size_t s = 0; s < ours.size(); ++s) {
            ASSERT_FALSE(ours[s].empty());
            EXPECT_EQ(ours[s].front(), (DPoint{qt[int(s)].first().x(), qt[int(s)].first().y()})) << trial;
            EXPECT_EQ(ours[s].back(), (DPoint{qt[int(s)].last().x(), qt[int(s)].last().y()})) << trial;
            for (const DPoint& pt : ours[s])
                EXPECT_LE(distanceToPolyline(pt, exact[s]), 1e-3) << trial;
        }
    }
}

TEST(VPathFlatten, StraightCubicYieldsOnlyItsEndPoint)
{
    VPath p;
    p.moveTo(0, 0);
    p.cubicTo(DPoint(0, 0), DPoint(5000, 3000), DPoint(5000, 3000));
    std::vector<Polyline> lines;
    p.flatten(lines, -1, 0.5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (Polyline{{0, 0}, {5000, 3000}}));
}

TEST(VPathFlatten, ShortChordIsJudgedByTheControlPointsDistanceFromTheStart)
{
    // By distance from the chord this segment would be flat (0.2 < 0.5 x 0.5);
    // its control points lie 0.9 from the start, so it is split.
    VPath p;
    p.moveTo(0, 0);
    p.cubicTo(DPoint(0.3, 0.3), DPoint(0.2, -0.1), DPoint(0.5, 0));
    std::vector<Polyline> lines;
    p.flatten(lines, -1, 0.5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_GT(lines[0].size(), 2u);
}

TEST(VPathFlatten, MaxPointsStopsAfterThePointThatReachesIt)
{
    VPath p;
    p.moveTo(0, 0);
    for (int i = 1; i <= 20; ++i)
        p.lineTo(i, i % 2);
    p.moveTo(50, 50);
    p.lineTo(60, 60);
    std::vector<Polyline> lines;
    p.flatten(lines, 10, 0.5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 10u);
    for (int limit : {-1, 0, 1}) {
        p.flatten(lines, limit, 0.5);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].size(), 21u);
    }
}

TEST(VPathFlatten, LoneMovePointsYieldNoPolyline)
{
    VPath p;
    p.points() = {{0, 0, 0}, {5, 5, 0}, {6, 6, 1}, {9, 9, 0}};
    p.invalidate(true);
    std::vector<Polyline> lines;
    p.flatten(lines, -1, 0.5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (Polyline{{5, 5}, {6, 6}}));
    VPath empty;
    lines.resize(3);
    empty.flatten(lines, -1, 0.5);
    EXPECT_TRUE(lines.empty());
}

TEST(VPathFlatten, NonFiniteCoordinatesCostOnePoint)
{
    VPath p;
    p.moveTo(0, 0);
    p.cubicTo(DPoint(NAN, 1), DPoint(2, 2), DPoint(3, 0));
    p.cubicTo(DPoint(INFINITY, 1), DPoint(2, -INFINITY), DPoint(5, 0));
    std::vector<Polyline> lines;
    p.flatten(lines, -1, 0.5);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), 3u);
    EXPECT_FALSE(p.contains(DPoint(1, 0.5)));
}

TEST(VPathFlatten, TransformingOverloadSubdividesInTheTargetSpace)
{
    std::mt19937 rng(3);
    for (int trial = 0; trial < 40; ++trial) {
        const CubicPts c = randomCubic(rng, 20);
        VPath p;
        p.moveTo(c.p0.x, c.p0.y);
        p.cubicTo(c.p1, c.p2, c.p3);
        p.lineTo(0, 0);
        const DAffineTransform t(8, 1, 0, -2, 6, 0, 100, 50, 1);
        std::vector<Polyline> mapped, direct;
        p.flatten(mapped, t, -1, 0.5);
        VPath copy(p);
        copy.transform(t, false);
        copy.flatten(direct, -1, 0.5);
        EXPECT_EQ(mapped, direct) << trial;
    }
    // A projective map: the points lie on the mapped curve within the
    // tolerance in the target space.
    const CubicPts c{{0, 0}, {10, 40}, {30, -40}, {40, 0}};
    VPath p;
    p.moveTo(c.p0.x, c.p0.y);
    p.cubicTo(c.p1, c.p2, c.p3);
    const DAffineTransform t(10, 0, 0.01, 0, 10, 0.002, 5, 5, 1);
    std::vector<Polyline> lines;
    p.flatten(lines, t, -1, 0.5);
    ASSERT_EQ(lines.size(), 1u);
    double worst = 0;
    for (int i = 0; i <= 4000; ++i) {
        const DPoint q = cubicAt(c, i / 4000.0L);
        DPoint m;
        t.map(q.x, q.y, m.x, m.y);
        worst = std::max(worst, distanceToPolyline(m, lines[0]));
    }
    // The projective image of a cubic is a rational curve: the midpoint
    // subdivision of the mapped control points approximates it, not exactly.
    EXPECT_LT(worst, 40.0);
    DPoint end;
    t.map(40, 0, end.x, end.y);
    EXPECT_EQ(lines[0].back(), end);
}

TEST(VPathLength, IsTheLengthOfTheFirstFlattenedSubpath)
{
    // A circle of radius 100 from four cubics, then a second subpath. The
    // reference is a dense sampling of the four cubics.
    QPainterPath circle;
    circle.addEllipse(QPointF(200, 200), 100, 100);
    VPath p = pathFrom(circle, false);
    double dense = 0;
    for (int s = 1; s + 2 < circle.elementCount(); s += 3) {
        const auto e = [&](int i) { return DPoint(circle.elementAt(i).x, circle.elementAt(i).y); };
        const CubicPts c{e(s - 1), e(s), e(s + 1), e(s + 2)};
        DPoint prev = c.p0;
        for (int i = 1; i <= 100000; ++i) {
            const DPoint q = cubicAt(c, i / 100000.0L);
            dense += std::hypot(q.x - prev.x, q.y - prev.y);
            prev = q;
        }
    }
    const double one = p.length();
    // Chords of pieces flat to 0.5 fall short of the arc by a fraction of a
    // unit over the whole circle.
    EXPECT_LE(one, dense);
    EXPECT_GT(one, dense - 0.5);
    p.moveTo(0, 0);
    p.lineTo(1000, 0);
    EXPECT_DOUBLE_EQ(p.length(), one);
    EXPECT_EQ(VPath().length(), 0);
}

TEST(VPathContains, AgreesWithQtAwayFromTheOutline)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> d(-5, 105);
    int tested = 0;
    for (int trial = 0; trial < 60; ++trial) {
        for (bool winding : {false, true}) {
            QPainterPath q = randomShape(rng);
            q.setFillRule(winding ? Qt::WindingFill : Qt::OddEvenFill);
            const VPath p = pathFrom(q, winding);
            // The outline, finely flattened, with its closing edges.
            std::vector<Polyline> outline;
            p.flatten(outline, -1, 0.1);
            for (auto& line : outline)
                line.push_back(line.front());
            for (int i = 0; i < 200; ++i) {
                const DPoint pt(d(rng), d(rng));
                bool nearEdge = false;
                for (const auto& line : outline)
                    nearEdge = nearEdge || distanceToPolyline(pt, line) < 0.3;
                if (nearEdge)
                    continue;
                ++tested;
                EXPECT_EQ(p.contains(pt), q.contains(QPointF(pt.x, pt.y)))
                    << "trial " << trial << " winding " << winding << " at " << pt.x << ", " << pt.y;
            }
        }
    }
    EXPECT_GT(tested, 20000);
}

TEST(VPathContains, OverlappingSubpathsFollowTheFillRule)
{
    for (bool sameOrientation : {true, false}) {
        VPath p = rectPath(0, 0, 10, 10, true);
        const VPath b = rectPath(5, 5, 15, 15, sameOrientation);
        for (const auto& pt : b.points())
            p.points().push_back(pt);
        p.invalidate(true);
        p.setOddEvenFill(true);
        EXPECT_FALSE(p.contains(DPoint(7, 7)));
        EXPECT_TRUE(p.contains(DPoint(2, 2)));
        p.setWindingFill(true);
        EXPECT_EQ(p.contains(DPoint(7, 7)), sameOrientation);
        EXPECT_TRUE(p.contains(DPoint(12, 12)));
    }
}

TEST(VPathContains, VerticesCountAndTheRightAndBottomEdgesDoNot)
{
    VPath p = rectPath(0, 0, 10, 10, true);
    // A line subpath outside the square's fill but inside the bounds.
    p.moveTo(20, 5);
    p.lineTo(30, 5);
    EXPECT_TRUE(p.contains(DPoint(20, 5)));
    EXPECT_FALSE(p.contains(DPoint(25, 5.5)));
    EXPECT_TRUE(p.contains(DPoint(5, 5)));
    EXPECT_FALSE(p.contains(DPoint(30, 5)));
    EXPECT_FALSE(p.contains(DPoint(5, 10)));
    EXPECT_FALSE(p.contains(DPoint(10 + 1e-9, 10)));
    EXPECT_FALSE(VPath().contains(DPoint(0, 0)));
}

TEST(VPathContains, CurvedOutlineFollowsTheCurveNotTheControlPolygon)
{
    QPainterPath circle;
    circle.addEllipse(QPointF(0, 0), 10, 10);
    const VPath p = pathFrom(circle, true);
    EXPECT_TRUE(p.contains(DPoint(7, 7)));   // radius 9.9
    EXPECT_FALSE(p.contains(DPoint(7.2, 7.2))); // radius 10.18, inside the control polygon
}

TEST(TransformPainterPath, IdentityAndTranslationCopyTheSource)
{
    QPainterPath src;
    src.moveTo(1, 2);
    src.cubicTo(3, 4, 5, 6, 7, 8);
    QPainterPath dst;
    dst.moveTo(100, 100);
    transformPainterPath(dst, src, DAffineTransform());
    EXPECT_EQ(dst, src);
    transformPainterPath(dst, src, DAffineTransform(1, 0, 0, 0, 1, 0, 10, -5, 1));
    EXPECT_EQ(dst, src.translated(10, -5));
}

TEST(TransformPainterPath, GeneralTransformsMapEveryElementAndAppend)
{
    QPainterPath src;
    src.moveTo(1, 2);
    src.lineTo(4, 2);
    src.cubicTo(5, 3, 6, 5, 7, 8);
    const DAffineTransform t(2, 0.5, 0, -0.25, 3, 0, 10, 20, 1);
    QPainterPath dst;
    dst.moveTo(-1, -1);
    dst.lineTo(-2, -2);
    transformPainterPath(dst, src, t);
    const QPainterPath want = QTransform(2, 0.5, -0.25, 3, 10, 20).map(src);
    ASSERT_EQ(dst.elementCount(), want.elementCount() + 2);
    EXPECT_EQ(dst.elementAt(1).x, -2);
    for (int i = 0; i < want.elementCount(); ++i) {
        EXPECT_EQ(dst.elementAt(i + 2).type, want.elementAt(i).type);
        EXPECT_DOUBLE_EQ(dst.elementAt(i + 2).x, want.elementAt(i).x);
        EXPECT_DOUBLE_EQ(dst.elementAt(i + 2).y, want.elementAt(i).y);
    }

    // Projective: each point divided by w = 0.1 x + 1.
    const DAffineTransform proj(1, 0, 0.1, 0, 1, 0, 0, 0, 1);
    QPainterPath out;
    transformPainterPath(out, src, proj);
    ASSERT_EQ(out.elementCount(), src.elementCount());
    for (int i = 0; i < src.elementCount(); ++i) {
        const double w = 0.1 * src.elementAt(i).x + 1;
        EXPECT_DOUBLE_EQ(out.elementAt(i).x, src.elementAt(i).x / w);
        EXPECT_DOUBLE_EQ(out.elementAt(i).y, src.elementAt(i).y / w);
    }
}

} // namespace VPathFlattenTestFile
