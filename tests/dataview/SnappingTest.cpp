#include "dataview/Snapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace SnappingTestFile {

using namespace Pelor;
using namespace Pelor::DataView;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// A scene with a 200 x 100 image at zoom 1 and nothing else.
SnapScene imageScene(double zoom = 1.0)
{
    SnapScene s;
    s.zoom = zoom;
    s.baseWidth = 200;
    s.baseHeight = 100;
    return s;
}

// A guideline with its visible segment inside the image rectangle.
Guideline guideline(double x, double y, float angle, const DRect& visible = DRect(0, 0, 200, 100))
{
    Guideline g;
    g.x = x;
    g.y = y;
    g.angle = angle;
    updateVisibleSegment(g, visible);
    return g;
}

TEST(Snapping, ImageEdgesWithinTolerance)
{
    const SnapScene s = imageScene();
    struct Case {
        DPoint point;
        DPoint snapped;
        int sx, sy;
    } cases[] = {
        {{3, 50}, {0, 50}, 1, 0},
        {{197.5, 98}, {200, 100}, 1, 1},
        {{5, 95}, {0, 100}, 1, 1},        // exactly at the tolerance: taken
        {{5.000001, 50}, {5.000001, 50}, 0, 0},
        {{100, 50}, {100, 50}, 0, 0},
        {{-4, -4}, {0, 0}, 1, 1},         // outside the image too
    };
    for (const Case& c : cases) {
        const SnapOutcome o = snapPoint(s, c.point, kSnapImageEdges);
        EXPECT_EQ(o.point, c.snapped) << c.point.x << "," << c.point.y;
        EXPECT_EQ(o.correction, c.snapped - c.point);
        EXPECT_EQ(o.snapped[0], c.sx);
        EXPECT_EQ(o.snapped[1], c.sy);
    }
}

TEST(Snapping, ToleranceIsFiveViewportPixels)
{
    // At zoom 2 the tolerance is 2.5 image pixels; a candidate exactly there
    // is taken, one a hair farther is not.
    for (double zoom : {2.0, 0.5, 8.0, 0.25}) {
        const SnapScene s = imageScene(zoom);
        const double tol = 5.0 / zoom;
        const SnapOutcome at = snapPoint(s, {tol, 50}, kSnapImageEdges);
        EXPECT_EQ(at.point.x, 0) << zoom;
        const SnapOutcome beyond = snapPoint(s, {std::nextafter(tol, 1e9), 50}, kSnapImageEdges);
        EXPECT_EQ(beyond.point.x, std::nextafter(tol, 1e9)) << zoom;
        EXPECT_EQ(beyond.snapped[0], 0);
    }
    EXPECT_EQ(snapPoint(imageScene(2.0), {202.5, 50}, kSnapImageEdges).point.x, 200);
}

TEST(Snapping, EqualDistancesTakeTheLaterCandidateAndKeepTheFirstLine)
{
    // Two rectangles whose facing edges lie 5 pixels either side of the point.
    const std::vector<DRect> rects = {{0, 0, 10, 40}, {20, 60, 30, 90}};
    SnapScene s = imageScene();
    s.rects = &rects;
    const SnapOutcome o = snapPoint(s, {15, 50}, kSnapRects);
    EXPECT_EQ(o.point.x, 20);  // visited later
    EXPECT_EQ(o.snapped[0], 1);
    EXPECT_EQ(o.lineX.x1, 10);  // the record keeps the first line and spans both
    EXPECT_EQ(o.lineX.x2, 20);
    EXPECT_EQ(o.lineX.y1, 0);   // from the first rectangle's edge, widened to the point
    EXPECT_EQ(o.lineX.y2, 50);
    std::vector<DPoint> lines;
    snapIndicatorLines(o, s.zoom, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], DPoint(10, 0));  // drawn at the leftmost
    EXPECT_EQ(lines[1], DPoint(10, 50));

    // Horizontal lines: the indicator shows the topmost.
    const std::vector<DRect> rows = {{0, 0, 40, 10}, {60, 20, 90, 30}};
    s.rects = &rows;
    const SnapOutcome h = snapPoint(s, {150, 15}, kSnapRects);
    EXPECT_EQ(h.point.y, 20);
    EXPECT_EQ(h.lineY.y1, 10);
    EXPECT_EQ(h.lineY.x1, 0);
    EXPECT_EQ(h.lineY.x2, 150);  // widened to the snapped x
    lines.clear();
    snapIndicatorLines(h, s.zoom, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], DPoint(0, 10));
    EXPECT_EQ(lines[1], DPoint(150, 10));

    // A nearer candidate after a tie replaces the record.
    const std::vector<DRect> three = {{0, 0, 10, 40}, {20, 0, 30, 40}, {16, 0, 17, 40}};
    s.rects = &three;
    const SnapOutcome n = snapPoint(s, {15, 50}, kSnapRects);
    EXPECT_EQ(n.point.x, 16);
    EXPECT_EQ(n.lineX.x1, 16);
    EXPECT_EQ(n.lineX.x2, 16);
    EXPECT_EQ(n.tx, 1);
}

TEST(Snapping, TargetOrderDecidesBetweenEqualCandidates)
{
    // An image edge at x = 0 and a snap point at x = 4, the point at x = 2:
    // the point list is visited later and wins.
    const std::vector<DPoint> points = {{4, 500}};
    SnapScene s = imageScene();
    s.pointsB = &points;
    EXPECT_EQ(snapPoint(s, {2, 50}, kSnapImageEdges | kSnapPointsB).point.x, 4);
    EXPECT_EQ(snapPoint(s, {2, 50}, kSnapImageEdges).point.x, 0);
    s.pointsA = &points;
    s.pointsB = nullptr;
    EXPECT_EQ(snapPoint(s, {2, 50}, kSnapImageEdges | kSnapPointsA).point.x, 4);
}

TEST(Snapping, GridSnapsToSubdivisionsAlsoAtNegativeOffsets)
{
    SnapScene s = imageScene(0.2);  // tolerance 25 image pixels: every point reaches a grid line
    s.gridShown = true;
    for (IPoint origin : {IPoint(0, 0), IPoint(7, 3), IPoint(-40, 130)}) {
        s.grid.origin = origin;
        for (double v = -260.3; v < 260; v += 0.9) {
            const SnapOutcome o = snapPoint(s, {v, v + 0.4}, kSnapGrid);
            // The nearest multiple of 25 from the origin; halfway points
            // (never hit here) would take the later, upper one.
            const double ex = origin.x + std::round((v - origin.x) / 25.0) * 25.0;
            const double ey = origin.y + std::round((v + 0.4 - origin.y) / 25.0) * 25.0;
            ASSERT_NEAR(o.point.x, ex, 1e-9) << v << " origin " << origin.x;
            ASSERT_NEAR(o.point.y, ey, 1e-9) << v << " origin " << origin.y;
        }
    }
    // Exactly halfway between two lines the later (upper) candidate wins.
    s.grid.origin = IPoint(0, 0);
    EXPECT_EQ(snapPoint(s, {-12.5, 12.5}, kSnapGrid).point, DPoint(0, 25));
    // At zoom 1 points farther than 5 pixels from a line stay.
    s.zoom = 1;
    EXPECT_EQ(snapPoint(s, {-37.5, 10}, kSnapGrid).point, DPoint(-37.5, 10));
    EXPECT_EQ(snapPoint(s, {-27, 10}, kSnapGrid).point, DPoint(-25, 10));
    // Not shown: no grid snapping.
    s.gridShown = false;
    EXPECT_EQ(snapPoint(s, {-27, 10}, kSnapGrid).point, DPoint(-27, 10));
}

TEST(Snapping, GridStepPerUnit)
{
    GridGeometry g;
    g.resolution = {300, 150};
    g.spacing = 1;
    g.subdivisions = 4;
    struct Case {
        int unit;
        double x, y;  // expected steps
    } cases[] = {
        {0, 0.25, 0.25},
        {1, 75, 37.5},
        {2, 300 / 25.4 / 4, 150 / 25.4 / 4},
        {3, 300 / 2.54 / 4, 150 / 2.54 / 4},
        {4, 300.0 / 72 / 4, 150.0 / 72 / 4},
        {5, 300.0 / 6 / 4, 150.0 / 6 / 4},
        {6, 400 * 0.01 / 4, 50 * 0.01 / 4},  // percent of the 400 x 50 image
        {9, 0.25, 0.25},                     // unknown units count one pixel
    };
    for (const Case& c : cases) {
        g.unit = c.unit;
        double sx = 0, sy = 0;
        ASSERT_TRUE(gridSnapStep(g, 0, 400, sx));
        ASSERT_TRUE(gridSnapStep(g, 1, 50, sy));
        EXPECT_DOUBLE_EQ(sx, c.x) << c.unit;
        EXPECT_DOUBLE_EQ(sy, c.y) << c.unit;
    }
    // Percent of an image without extent: one pixel per unit.
    g.unit = 6;
    double s = 0;
    ASSERT_TRUE(gridSnapStep(g, 0, 0, s));
    EXPECT_EQ(s, 0.25);
}

TEST(Snapping, GridWithBadSettingsOrResolutionNeverDividesByZero)
{
    GridGeometry g;
    g.unit = 1;  // inches
    g.spacing = 1;
    g.subdivisions = 4;
    double step = 0;
    for (DPoint r : {DPoint(0, 0), DPoint(-300, -1), DPoint(kNaN, kNaN), DPoint(kInf, -kInf)}) {
        g.resolution = r;
        ASSERT_TRUE(gridSnapStep(g, 0, 100, step));
        EXPECT_EQ(step, 18);  // 72 pixels per inch, in 4
        ASSERT_TRUE(gridSnapStep(g, 1, 100, step));
        EXPECT_EQ(step, 18);
    }
    g.resolution = {72, 72};
    for (double spacing : {0.0, -10.0, kNaN, kInf}) {
        g.spacing = spacing;
        EXPECT_FALSE(gridSnapStep(g, 0, 100, step)) << spacing;
    }
    g.spacing = 1;
    for (int divisions : {0, -3}) {
        g.subdivisions = divisions;
        ASSERT_TRUE(gridSnapStep(g, 0, 100, step));
        EXPECT_EQ(step, 72);  // the major lines
    }

    // Snapping with such a grid offers nothing and ends.
    SnapScene s = imageScene();
    s.gridShown = true;
    s.grid.spacing = 0;
    EXPECT_EQ(snapPoint(s, {51, 52}, kSnapGrid).point, DPoint(51, 52));
    s.grid.spacing = 100;
    s.grid.subdivisions = 0;
    EXPECT_EQ(snapPoint(s, {98, 52}, kSnapGrid).point, DPoint(100, 52));
    s.grid.resolution = {0, kNaN};
    s.grid.unit = 1;
    s.grid.spacing = 1;
    s.grid.subdivisions = 4;
    EXPECT_EQ(snapPoint(s, {35, 37}, kSnapGrid).point, DPoint(36, 36));
}

TEST(Snapping, KeepMasksHoldCoordinates)
{
    SnapScene s = imageScene();
    EXPECT_EQ(snapPoint(s, {2, 98}, kSnapImageEdges | kSnapKeepX).point, DPoint(2, 100));
    EXPECT_EQ(snapPoint(s, {2, 98}, kSnapImageEdges | kSnapKeepY).point, DPoint(0, 98));
    EXPECT_EQ(snapPoint(s, {2, 98}, kSnapImageEdges | kSnapKeepX | kSnapKeepY).point, DPoint(2, 98));

    // An angled guideline still moves both coordinates.
    const std::vector<Guideline> list = {guideline(100, 50, 45)};
    s.guidelinesShown = true;
    s.guidelines = &list;
    const SnapOutcome o = snapPoint(s, {102, 50}, kSnapGuidelines | kSnapKeepX);
    EXPECT_NEAR(o.point.x, 101, 1e-9);
    EXPECT_NEAR(o.point.y, 51, 1e-9);
    EXPECT_EQ(o.snapped[0], 1);
    EXPECT_EQ(o.snapped[1], 1);
}

TEST(Snapping, Guidelines)
{
    SnapScene s = imageScene();
    std::vector<Guideline> list = {guideline(40, 0, 90), guideline(0, 30, 0), guideline(100, 50, 45)};
    s.guidelines = &list;
    // Not shown: nothing.
    EXPECT_EQ(snapPoint(s, {42, 31}, kSnapGuidelines).point, DPoint(42, 31));
    s.guidelinesShown = true;
    EXPECT_EQ(snapPoint(s, {42, 31}, kSnapGuidelines).point, DPoint(40, 30));

    // The foot of the perpendicular on an angled guideline.
    const SnapOutcome a = snapPoint(s, {150, 96}, kSnapGuidelines);
    EXPECT_NEAR(a.point.x, 148, 1e-9);
    EXPECT_NEAR(a.point.y, 98, 1e-9);
    EXPECT_NEAR(a.correction.x, -2, 1e-9);
    EXPECT_EQ(a.lineA.kind, 2);
    std::vector<DPoint> lines;
    snapIndicatorLines(a, s.zoom, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], DPoint(list[2].x1, list[2].y1));

    // An angled guideline farther than a straight line taken before it
    // loses; a nearer one wins and moves both coordinates.
    const SnapOutcome b = snapPoint(s, {41, 91}, kSnapGuidelines);  // 1 from x = 40; the 45-degree line is far
    EXPECT_EQ(b.point, DPoint(40, 91));
    list.push_back(guideline(41.5, 91.5, -45));  // the line x + y = 133, 0.71 away
    const SnapOutcome c = snapPoint(s, {41, 91}, kSnapGuidelines);
    EXPECT_NEAR(c.point.x, 41.5, 1e-9);
    EXPECT_NEAR(c.point.y, 91.5, 1e-9);

    // Hidden entries and guidelines scrolled out of view offer nothing.
    std::vector<Guideline> hidden = {guideline(40, 0, 90)};
    hidden[0].angle = kHiddenGuidelineAngle;
    s.guidelines = &hidden;
    EXPECT_EQ(snapPoint(s, {42, 31}, kSnapGuidelines).point, DPoint(42, 31));
    std::vector<Guideline> away = {guideline(400, 0, 90)};
    EXPECT_TRUE(isSegmentEmpty(away[0]));
    s.guidelines = &away;
    EXPECT_EQ(snapPoint(s, {399, 31}, kSnapGuidelines).point, DPoint(399, 31));
}

TEST(Snapping, FourPointsInRectangleOrderSnapLikeARectangle)
{
    SnapScene s = imageScene(0.5);  // tolerance 10
    const std::vector<DPoint> rect = {{20, 30}, {80, 30}, {80, 70}, {20, 70}};
    s.pointsB = &rect;
    // Edges and, with centres, the centre lines.
    EXPECT_EQ(snapPoint(s, {55, 45}, kSnapPointsB).point, DPoint(55, 45));
    EXPECT_EQ(snapPoint(s, {55, 45}, kSnapPointsB | kSnapRectCentres).point, DPoint(50, 50));
    EXPECT_EQ(snapPoint(s, {24, 100}, kSnapPointsB).point, DPoint(20, 100));  // the edge reaches any y
    // In another order they are four separate points.
    const std::vector<DPoint> other = {{20, 30}, {80, 30}, {20, 70}, {80, 70}};
    s.pointsB = &other;
    EXPECT_EQ(snapPoint(s, {55, 45}, kSnapPointsB | kSnapRectCentres).point, DPoint(55, 45));
    const SnapOutcome p = snapPoint(s, {24, 100}, kSnapPointsB);
    EXPECT_EQ(p.point, DPoint(20, 100));  // a point's x is a candidate on its own
    // The line of equally near points spans them and the snapped point.
    std::vector<DPoint> lines;
    snapIndicatorLines(p, s.zoom, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], DPoint(20, 30));
    EXPECT_EQ(lines[1], DPoint(20, 100));

    // A single point snapped on both axes: both lines are zero long and the
    // indicator lengthens them by 50 / zoom beyond each end.
    const std::vector<DPoint> one = {{20, 100}};
    s.pointsB = &one;
    const SnapOutcome q = snapPoint(s, {24, 97}, kSnapPointsB);
    EXPECT_EQ(q.point, DPoint(20, 100));
    lines.clear();
    snapIndicatorLines(q, s.zoom, lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], DPoint(-80, 100));
    EXPECT_EQ(lines[1], DPoint(120, 100));
    EXPECT_EQ(lines[2], DPoint(20, 0));
    EXPECT_EQ(lines[3], DPoint(20, 200));
}

TEST(Snapping, SelectionBounds)
{
    SnapScene s = imageScene();
    EXPECT_EQ(snapPoint(s, {52, 52}, kSnapSelectionBounds).point, DPoint(52, 52));
    EXPECT_FALSE(canSnap(s, true, kSnapAllTargets, kSnapSelectionBounds));
    s.selectionBounds = DRect(50, 10, 90, 20);
    EXPECT_EQ(snapPoint(s, {52, 17}, kSnapSelectionBounds).point, DPoint(50, 20));
    EXPECT_TRUE(canSnap(s, true, kSnapAllTargets, kSnapSelectionBounds));
    s.selectionBounds = DRect(50, 10, 50, 20);  // empty
    EXPECT_EQ(snapPoint(s, {52, 17}, kSnapSelectionBounds).point, DPoint(52, 17));
}

TEST(Snapping, CanSnapTable)
{
    const std::vector<DRect> rects = {{1, 2, 3, 4}};
    const std::vector<DPoint> points = {{1, 2}};
    const std::vector<Guideline> list = {guideline(5, 5, 90)};
    SnapScene empty;
    empty.baseWidth = 0;
    SnapScene full = imageScene();
    full.gridShown = true;
    full.guidelinesShown = true;
    full.guidelines = &list;
    full.rects = &rects;
    full.pointsA = &points;
    full.pointsB = &points;
    full.selectionBounds = DRect(0, 0, 5, 5);
    for (int bit : {kSnapImageEdges, kSnapGrid, kSnapSelectionBounds, kSnapGuidelines, kSnapRects, kSnapPointsA,
                    kSnapPointsB}) {
        EXPECT_TRUE(canSnap(full, true, kSnapAllTargets, bit)) << bit;
        EXPECT_FALSE(canSnap(full, false, kSnapAllTargets, bit)) << bit;         // snapping off
        EXPECT_FALSE(canSnap(full, true, kSnapAllTargets & ~bit, bit)) << bit;   // not allowed
        EXPECT_FALSE(canSnap(empty, true, kSnapAllTargets, bit)) << bit;
    }
    EXPECT_FALSE(canSnap(full, true, kSnapAllTargets, 0x10));
    EXPECT_FALSE(canSnap(full, true, kSnapAllTargets, kSnapRectCentres | kSnapKeepX));
    SnapScene noGuides = full;
    noGuides.guidelinesShown = false;
    EXPECT_FALSE(canSnap(noGuides, true, kSnapAllTargets, kSnapGuidelines));
    SnapScene noGrid = full;
    noGrid.gridShown = false;
    EXPECT_FALSE(canSnap(noGrid, true, kSnapAllTargets, kSnapGrid));
    SnapScene flat = full;
    flat.baseHeight = 0;
    EXPECT_FALSE(canSnap(flat, true, kSnapAllTargets, kSnapImageEdges));
}

TEST(Snapping, NonFiniteInputSnapsToNothing)
{
    SnapScene s = imageScene();
    for (DPoint p : {DPoint(kNaN, 3), DPoint(3, kInf), DPoint(-kInf, kNaN)}) {
        const SnapOutcome o = snapPoint(s, p, kSnapAllTargets);
        EXPECT_EQ(o.correction, DPoint(0, 0));
        EXPECT_EQ(o.snapped[0], 0);
    }
    for (double zoom : {0.0, -1.0, kNaN, kInf}) {
        s.zoom = zoom;
        const SnapOutcome o = snapPoint(s, {1, 1}, kSnapAllTargets);
        EXPECT_EQ(o.point, DPoint(1, 1)) << zoom;
        std::vector<DPoint> lines;
        snapIndicatorLines(o, zoom, lines);
        EXPECT_TRUE(lines.empty());
    }
    // Rectangles and points that are not finite are never nearer.
    const std::vector<DRect> rects = {{kNaN, kNaN, kNaN, kNaN}, {-kInf, -kInf, kInf, kInf}};
    const std::vector<DPoint> points = {{kNaN, kInf}};
    s.zoom = 1;
    s.rects = &rects;
    s.pointsB = &points;
    EXPECT_EQ(snapPoint(s, {100, 50}, kSnapRects | kSnapPointsB).point, DPoint(100, 50));
}

TEST(Snapping, IndicatorShowsOnlyTheWinningLines)
{
    // A vertical edge snaps x, then an angled guideline nearer than it takes
    // both coordinates: only the angled line is shown.
    SnapScene s = imageScene();
    const std::vector<Guideline> list = {guideline(3, 50, 60)};
    s.guidelinesShown = true;
    s.guidelines = &list;
    const SnapOutcome o = snapPoint(s, {3.2, 50}, kSnapImageEdges | kSnapGuidelines);
    std::vector<DPoint> lines;
    snapIndicatorLines(o, s.zoom, lines);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], DPoint(list[0].x1, list[0].y1));
    EXPECT_EQ(lines[1], DPoint(list[0].x2, list[0].y2));
    // A snap to both edges shows both lines, horizontal first.
    lines.clear();
    const SnapOutcome c = snapPoint(imageScene(), {1, 99}, kSnapImageEdges);
    snapIndicatorLines(c, 1.0, lines);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], DPoint(0, 100));
    EXPECT_EQ(lines[1], DPoint(200, 100));
    EXPECT_EQ(lines[2], DPoint(0, 0));
    EXPECT_EQ(lines[3], DPoint(0, 100));
}

} // namespace
} // namespace SnappingTestFile
