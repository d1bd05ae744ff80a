// The guide tool's geometry against double-precision references computed
// here from the guideline's angle (not from its cached segment): distances,
// hover choice and parts with their tolerances, rotation handles, the four
// kinds of drag step and the outcome of a release for the window's list,
// including a move onto an equal guideline, which must not leave the hidden
// angle behind.

#include "dataview/GuideToolGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace GuideToolGeometryTestFile {

using namespace Pelor;
using namespace Pelor::DataView;

namespace {

const DRect kView(0, 0, 200, 100);

Guideline guideline(double x, double y, float angle, const DRect& view = kView)
{
    Guideline g;
    g.x = x;
    g.y = y;
    g.angle = angle;
    updateVisibleSegment(g, view);
    return g;
}

DPoint direction(double degrees)
{
    const double r = degrees * M_PI / 180.0;
    return {std::cos(r), std::sin(r)};
}

// Distance from p to the line through (x, y) at the angle.
double referenceDistance(double x, double y, double degrees, const DPoint& p)
{
    const DPoint u = direction(degrees);
    return std::fabs((p.x - x) * u.y - (p.y - y) * u.x);
}

double round2(double v)
{
    return std::round(v * 100.0) / 100.0;
}

double steppedDegrees(double a)
{
    while (a > 180.0)
        a -= 360.0;
    while (a < -180.0)
        a += 360.0;
    return a;
}

bool hasHiddenAngle(const std::vector<Guideline>& list)
{
    for (const Guideline& g : list)
        if (isHiddenGuideline(g))
            return true;
    return false;
}

} // namespace

TEST(GuideToolGeometry, DistanceByOrientation)
{
    const DPoint p(37.5, 61.25);
    EXPECT_DOUBLE_EQ(guidelineDistance(guideline(40, 10, 90), p), 2.5);
    EXPECT_DOUBLE_EQ(guidelineDistance(guideline(40, 10, -90), p), 2.5);
    EXPECT_DOUBLE_EQ(guidelineDistance(guideline(40, 60, 0), p), 1.25);
    EXPECT_DOUBLE_EQ(guidelineDistance(guideline(40, 60, 180), p), 1.25);
    for (float a : {30.0f, -45.0f, 12.34f, 135.0f, -170.5f}) {
        const Guideline g = guideline(100, 50, a);
        ASSERT_FALSE(isSegmentEmpty(g)) << a;
        for (const DPoint q : {p, DPoint(0, 0), DPoint(199, 3), DPoint(100, 50)})
            EXPECT_NEAR(guidelineDistance(g, q), referenceDistance(100, 50, a, q), 1e-9) << a;
    }
}

TEST(GuideToolGeometry, HoverPicksTheNearestWithinTheTolerance)
{
    const double tol = 4.0 / 2.0;  // 4 viewport pixels at zoom 2
    std::vector<Guideline> list = {guideline(50, 0, 90), guideline(0, 40, 0), guideline(54, 0, 90)};
    // Strictly closer than tol + 0.1.
    EXPECT_EQ(hoveredGuideline(list, DPoint(47.95, 90), tol), 0);
    EXPECT_EQ(hoveredGuideline(list, DPoint(50 - (tol + 0.15), 90), tol), -1);
    EXPECT_EQ(hoveredGuideline(list, DPoint(50 - (tol + 0.05), 90), tol), 0);
    // Ties keep the earlier guideline; a closer later one wins.
    EXPECT_EQ(hoveredGuideline(list, DPoint(52, 90), tol), 0);
    EXPECT_EQ(hoveredGuideline(list, DPoint(52.5, 90), tol), 2);
    EXPECT_EQ(hoveredGuideline(list, DPoint(150, 41), tol), 1);
    // Nearer to the horizontal one than to the vertical one.
    EXPECT_EQ(hoveredGuideline(list, DPoint(51.5, 40.5), tol), 1);

    // Hidden entries and entries outside the visible image are skipped.
    list[0].angle = kHiddenGuidelineAngle;
    EXPECT_EQ(hoveredGuideline(list, DPoint(50.5, 90), tol), -1);
    std::vector<Guideline> outside = {guideline(500, 0, 90)};
    ASSERT_TRUE(isSegmentEmpty(outside[0]));
    EXPECT_EQ(hoveredGuideline(outside, DPoint(500, 10), tol), -1);
    EXPECT_EQ(hoveredGuideline({}, DPoint(0, 0), tol), -1);
}

TEST(GuideToolGeometry, RotationHandlesSitAlongTheSegment)
{
    for (float a : {0.0f, 90.0f, 30.0f, -60.0f, 150.0f}) {
        const Guideline g = guideline(100, 50, a);
        DPoint h1, h2;
        ASSERT_TRUE(guidelineRotationHandles(g, 17.0, h1, h2)) << a;
        // The segment runs from the point's side at angle + 180 to the side at
        // angle; the first end may be either, so compare with the direction to
        // it.
        const DPoint u = direction(a);
        const double side1 = (g.x1 - g.x) * u.x + (g.y1 - g.y) * u.y > 0 ? 1.0 : -1.0;
        EXPECT_NEAR(h1.x, 100 + side1 * 17.0 * u.x, 1e-9) << a;
        EXPECT_NEAR(h1.y, 50 + side1 * 17.0 * u.y, 1e-9) << a;
        EXPECT_NEAR(h2.x, 100 - side1 * 17.0 * u.x, 1e-9) << a;
        EXPECT_NEAR(h2.y, 50 - side1 * 17.0 * u.y, 1e-9) << a;
    }
    // A point on an end: that handle stays on the point.
    Guideline edge = guideline(0, 50, 0);
    DPoint h1(-1, -1), h2(-1, -1);
    ASSERT_TRUE(guidelineRotationHandles(edge, 10.0, h1, h2));
    EXPECT_EQ(h1, DPoint(0, 50));
    EXPECT_EQ(h2, DPoint(10, 50));
    // An empty segment leaves the handles alone.
    const Guideline outside = guideline(500, 50, 90);
    h1 = h2 = DPoint(7, 7);
    EXPECT_FALSE(guidelineRotationHandles(outside, 10.0, h1, h2));
    EXPECT_EQ(h1, DPoint(7, 7));
}

TEST(GuideToolGeometry, HoverPartsInPriorityOrder)
{
    // A horizontal guideline across a 200-wide view with handles 3 pixels
    // from its point: pivot, handles and ends all near each other.
    const DRect narrow(0, 0, 8, 100);
    const Guideline g = guideline(4, 50, 0, narrow);
    DPoint h1, h2;
    ASSERT_TRUE(guidelineRotationHandles(g, 3.0, h1, h2));
    const double tol = 2.0;
    struct Case {
        DPoint p;
        int part;
    } cases[] = {
        {{4, 50}, kGuidePartPivot},
        {{5.9, 50}, kGuidePartPivot},   // 1.9 from the pivot, 1.1 from a handle
        {{6.0, 50}, kGuidePartRotate},  // exactly tol from the pivot: not near it
        {{1.5, 50}, kGuidePartRotate},  // 0.5 from a handle, 1.5 from an end
        {{0.1, 50}, kGuidePartRotate},  // 0.9 from handle 1 at x = 1
        {{-1.0, 50}, kGuidePartEnd1},   // exactly tol from handle 1, 1 from the end at 0
        {{9.5, 50}, kGuidePartEnd2},
        {{4, 52.5}, kGuidePartLine},
        {{20, 50}, kGuidePartLine},
    };
    ASSERT_EQ(h1, DPoint(1, 50));
    for (const Case& c : cases)
        EXPECT_EQ(guidelineHoverPart(g, h1, h2, c.p, tol), c.part) << c.p.x << "," << c.p.y;
}

TEST(GuideToolGeometry, MoveFollowsTheOrientation)
{
    const DPoint delta(12.5, -7.25);
    Guideline v = guideline(40, 30, 90);
    Guideline d = v;
    moveGuideline(v, d, delta);
    EXPECT_EQ(d.x, 52.5);
    EXPECT_EQ(d.y, 30);
    Guideline h = guideline(40, 30, 180);
    d = h;
    moveGuideline(h, d, delta);
    EXPECT_EQ(d.x, 40);
    EXPECT_EQ(d.y, 22.75);
    Guideline a = guideline(40, 30, 33);
    d = a;
    moveGuideline(a, d, delta);
    EXPECT_EQ(d.x, 52.5);
    EXPECT_EQ(d.y, 22.75);
    // The orientation is the dragged copy's.
    d = a;
    d.angle = 90;
    moveGuideline(a, d, delta);
    EXPECT_EQ(d.x, 52.5);
    EXPECT_EQ(d.y, 30);
}

TEST(GuideToolGeometry, SlideProjectsThePointOntoTheLine)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> coordinate(-30, 30);
    for (float a : {20.0f, -75.0f, 0.0f, 90.0f, 144.0f}) {
        const Guideline start = guideline(100, 50, a);
        for (int i = 0; i < 20; ++i) {
            const DPoint delta(coordinate(random), coordinate(random));
            Guideline drag = start;
            slideGuidelinePivot(start, drag, delta);
            // Reference: the moved point's component along the direction.
            const DPoint u = direction(a);
            const double t = delta.x * u.x + delta.y * u.y;
            EXPECT_NEAR(drag.x, 100 + t * u.x, 1e-9);
            EXPECT_NEAR(drag.y, 50 + t * u.y, 1e-9);
            EXPECT_EQ(drag.angle, a);
        }
    }
    Guideline outside = guideline(500, 50, 90);
    Guideline drag = outside;
    slideGuidelinePivot(outside, drag, DPoint(3, 3));
    EXPECT_EQ(drag.x, 500);
    EXPECT_EQ(drag.y, 50);
}

// An end on the top or bottom edge slides horizontally; the angle is the
// direction towards the lower end, in [0, 180].
TEST(GuideToolGeometry, EndOnTopOrBottomSlidesSideways)
{
    const DRect view(0, 0, 200, 200);
    for (float a : {60.0f, 120.0f, 80.0f}) {
        const Guideline start = guideline(100, 100, a, view);
        for (bool second : {false, true}) {
            for (double dx : {15.0, -25.0, 3.5}) {
                Guideline drag = start;
                ASSERT_TRUE(dragGuidelineEnd(start, drag, second, DPoint(dx, 40), view)) << a;
                DPoint e = second ? DPoint(start.x2, start.y2) : DPoint(start.x1, start.y1);
                const DPoint f = second ? DPoint(start.x1, start.y1) : DPoint(start.x2, start.y2);
                ASSERT_TRUE(std::fabs(e.y) < 1e-9 || std::fabs(e.y - 200) < 1e-9);
                const double share = std::hypot(100 - e.x, 100 - e.y) / std::hypot(f.x - e.x, f.y - e.y);
                e.x += dx;  // stays inside the view for these angles
                const DPoint c(e.x + share * (f.x - e.x), e.y + share * (f.y - e.y));
                EXPECT_NEAR(drag.x, c.x, 1e-9);
                EXPECT_NEAR(drag.y, c.y, 1e-9);
                const DPoint low = e.y > f.y ? e : f;
                const DPoint high = e.y > f.y ? f : e;
                const double expected = round2(std::atan2(low.y - high.y, low.x - high.x) * 180.0 / M_PI);
                EXPECT_NEAR(drag.angle, expected, 1e-4) << a << " " << dx;
            }
        }
    }
}

// An end on the left or right edge slides vertically; the angle is the
// direction towards the right end, in [-90, 90].
TEST(GuideToolGeometry, EndOnLeftOrRightSlidesUpAndDown)
{
    const DRect view(0, 0, 200, 200);
    for (float a : {20.0f, -30.0f, 160.0f}) {
        const Guideline start = guideline(100, 100, a, view);
        for (bool second : {false, true}) {
            for (double dy : {20.0, -35.0}) {
                Guideline drag = start;
                ASSERT_TRUE(dragGuidelineEnd(start, drag, second, DPoint(55, dy), view));
                DPoint e = second ? DPoint(start.x2, start.y2) : DPoint(start.x1, start.y1);
                const DPoint f = second ? DPoint(start.x1, start.y1) : DPoint(start.x2, start.y2);
                const double share = std::hypot(100 - e.x, 100 - e.y) / std::hypot(f.x - e.x, f.y - e.y);
                e.y += dy;
                const DPoint c(e.x + share * (f.x - e.x), e.y + share * (f.y - e.y));
                EXPECT_NEAR(drag.x, c.x, 1e-9);
                EXPECT_NEAR(drag.y, c.y, 1e-9);
                const DPoint right = e.x > f.x ? e : f;
                const DPoint left = e.x > f.x ? f : e;
                const double expected = round2(std::atan2(right.y - left.y, right.x - left.x) * 180.0 / M_PI);
                EXPECT_NEAR(drag.angle, expected, 1e-4) << a << " " << dy;
                EXPECT_LE(std::fabs(drag.angle), 90.0f);
            }
        }
    }
}

TEST(GuideToolGeometry, EndDragRefusals)
{
    const DRect view(0, 0, 200, 200);
    // The point on the dragged end.
    Guideline start = guideline(0, 100, 30, view);
    start.x = start.x1;
    start.y = start.y1;
    Guideline drag = start;
    EXPECT_FALSE(dragGuidelineEnd(start, drag, false, DPoint(0, 10), view));
    EXPECT_EQ(drag.angle, 30.0f);
    // A segment without length.
    Guideline flat = start;
    flat.x = 50;
    flat.x2 = flat.x1;
    flat.y2 = flat.y1;
    drag = flat;
    EXPECT_FALSE(dragGuidelineEnd(flat, drag, true, DPoint(0, 10), view));
    // An end dragged so far that the segment misses the view: a vertical
    // slide along the left edge far below, with the fixed end also moved out.
    Guideline g = guideline(100, 100, 0.5f, view);
    drag = g;
    const DRect shrunk(0, 0, 200, 50);
    EXPECT_FALSE(dragGuidelineEnd(g, drag, false, DPoint(0, 5000), shrunk));
    EXPECT_EQ(drag.x, g.x);
    EXPECT_EQ(drag.angle, g.angle);
}

TEST(GuideToolGeometry, RotationAgainstTheReference)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-300, 300);
    std::uniform_real_distribution<double> start(-180, 180);
    int changed = 0;
    for (int i = 0; i < 400; ++i) {
        const float a0 = float(start(random));
        const DPoint k(coordinate(random), coordinate(random));
        const DPoint press(coordinate(random), coordinate(random));
        const DPoint point(coordinate(random), coordinate(random));
        const bool five = (i % 3) == 0;
        const double turn = (std::atan2(point.y - k.y, point.x - k.x) - std::atan2(press.y - k.y, press.x - k.x)) *
                            180.0 / M_PI;
        const double reduced = steppedDegrees(double(a0) + turn);
        const double expected = five ? std::round(reduced / 5.0) * 5.0 : round2(reduced);
        float angle = 1000.0f;
        const bool moved = rotatedGuidelineAngle(a0, k, press, point, five, 1000.0f, angle);
        ASSERT_TRUE(moved);
        ++changed;
        // The stored angle is a float: a value within its precision of a
        // rounding boundary may round to the neighbouring step.
        const double step = five ? 5.0 : 0.01;
        const double fraction = std::fabs(reduced / step - std::floor(reduced / step) - 0.5);
        const double slack = fraction < 1e-3 ? step + 1e-4 : 1e-4;
        EXPECT_NEAR(angle, expected, slack) << i;
        EXPECT_GE(angle, -180.0f);
        EXPECT_LE(angle, 180.0f);
        if (five) {
            EXPECT_EQ(std::fmod(double(angle), 5.0), 0.0) << angle;
        }
    }
    EXPECT_EQ(changed, 400);
}

TEST(GuideToolGeometry, RotationIgnoresSmallChanges)
{
    const DPoint k(100, 100);
    const DPoint press(200, 100);
    float angle = 12.0f;
    // A quarter turn from 30 degrees.
    ASSERT_TRUE(rotatedGuidelineAngle(30.0f, k, press, DPoint(100, 200), false, 30.0f, angle));
    EXPECT_FLOAT_EQ(angle, 120.0f);
    // Half a turn beyond 170 wraps into the range.
    ASSERT_TRUE(rotatedGuidelineAngle(170.0f, k, press, DPoint(0, 100.0001), false, 0.0f, angle));
    EXPECT_NEAR(angle, -10.0f, 1e-4);
    // A change of 0.01 or less is no step.
    angle = 5.0f;
    const DPoint tiny(100 + 100 * std::cos(0.003 * M_PI / 180), 100 + 100 * std::sin(0.003 * M_PI / 180));
    EXPECT_FALSE(rotatedGuidelineAngle(30.0f, k, press, tiny, false, 30.0f, angle));
    EXPECT_EQ(angle, 5.0f);
    // With five-degree steps 2 degrees of turn stay at the start angle.
    const DPoint two(100 + 100 * std::cos(2 * M_PI / 180), 100 + 100 * std::sin(2 * M_PI / 180));
    EXPECT_FALSE(rotatedGuidelineAngle(30.0f, k, press, two, true, 30.0f, angle));
    ASSERT_TRUE(rotatedGuidelineAngle(30.0f, k, press, two, false, 30.0f, angle));
    EXPECT_FLOAT_EQ(angle, 32.0f);
}

TEST(GuideToolGeometry, DoubleClickProjectsOntoTheLine)
{
    const Guideline g = guideline(100, 50, 45);
    // (130, 40) lies 20 / √2 along the 45-degree direction from (100, 50):
    // its foot on the line is (110, 60).
    EXPECT_EQ(projectOntoGuideline(g, DPoint(130, 40)), DPoint(110, 60));
    EXPECT_EQ(projectOntoGuideline(g, DPoint(100.2, 50.3)), DPoint(100, 50));
    const Guideline v = guideline(70.4, 0, 90);
    EXPECT_EQ(projectOntoGuideline(v, DPoint(10, 33.6)), DPoint(70, 34));
    const Guideline outside = guideline(500, 0, 90);
    EXPECT_EQ(projectOntoGuideline(outside, DPoint(10, 10)), DPoint(500, 0));
}

// The outcome of a release for each kind of drag.
TEST(GuideToolGeometry, ReleaseOutcomes)
{
    const std::vector<Guideline> base = {guideline(100, 0, 90), guideline(0, 40, 0)};

    {   // A new guideline: appended at whole pixels.
        std::vector<Guideline> list = base;
        const Guideline start = guideline(30, 50, 90);
        Guideline drag = guideline(60.4, 50, 90);
        const GuidelineReleaseResult r = releaseGuidelineDrag(list, -1, start, drag, false);
        EXPECT_EQ(r.undoName, QStringLiteral("New Guidelines"));
        EXPECT_TRUE(r.added);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[2].x, 60);
    }
    {   // A new guideline dropped outside the image: nothing.
        std::vector<Guideline> list = base;
        const Guideline start = guideline(30, 50, 0);
        Guideline drag = guideline(30, -6, 0);
        const GuidelineReleaseResult r = releaseGuidelineDrag(list, -1, start, drag, false);
        EXPECT_TRUE(r.undoName.isEmpty());
        EXPECT_EQ(list.size(), 2u);
    }
    {   // A new guideline equal to an existing one is not added.
        std::vector<Guideline> list = base;
        Guideline drag = guideline(100.3, 0, 90);
        const GuidelineReleaseResult r = releaseGuidelineDrag(list, -1, guideline(30, 0, 90), drag, false);
        EXPECT_TRUE(r.undoName.isEmpty());
        EXPECT_EQ(list.size(), 2u);
    }
    {   // A move: the entry is replaced.
        std::vector<Guideline> list = base;
        const Guideline start = list[1];
        list[1].angle = kHiddenGuidelineAngle;
        Guideline drag = guideline(0, 72.6, 0);
        const GuidelineReleaseResult r = releaseGuidelineDrag(list, 1, start, drag, true);
        EXPECT_EQ(r.undoName, QStringLiteral("Refresh Guidelines"));
        EXPECT_TRUE(r.replaced);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].y, 73);
        EXPECT_EQ(list[1].angle, 0.0f);
    }
    {   // A move that ends where it started restores the hidden entry.
        std::vector<Guideline> list = base;
        const Guideline start = list[0];
        list[0].angle = kHiddenGuidelineAngle;
        Guideline drag = guideline(100.2, 0, 90);
        const GuidelineReleaseResult r = releaseGuidelineDrag(list, 0, start, drag, true);
        EXPECT_TRUE(r.undoName.isEmpty());
        EXPECT_TRUE(r.restored);
        EXPECT_EQ(list[0].angle, 90.0f);
        EXPECT_FALSE(hasHiddenAngle(list));
    }
    {   // A move off the image deletes the entry.
        std::vector<Guideline> list = base;
        const Guideline start = list[0];
        list[0].angle = kHiddenGuidelineAngle;
        Guideline drag = guideline(-20, 0, 90);
        const GuidelineReleaseResult r = releaseGuidelineDrag(list, 0, start, drag, true);
        EXPECT_EQ(r.undoName, QStringLiteral("Delete Guideline"));
        EXPECT_TRUE(r.erased);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].y, 40);
    }
    {   // A copy off the image does nothing; the original stays.
        std::vector<Guideline> list = base;
        Guideline drag = guideline(-20, 0, 90);
        const GuidelineReleaseResult r = releaseGuidelineDrag(list, 0, list[0], drag, false);
        EXPECT_TRUE(r.undoName.isEmpty());
        EXPECT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].x, 100);
    }
    {   // A copy elsewhere is added.
        std::vector<Guideline> list = base;
        Guideline drag = guideline(150, 0, 90);
        const GuidelineReleaseResult r = releaseGuidelineDrag(list, 0, list[0], drag, false);
        EXPECT_EQ(r.undoName, QStringLiteral("New Guidelines"));
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].x, 100);
        EXPECT_EQ(list[2].x, 150);
    }
    {   // A rotation (the point unchanged, the angle changed) replaces.
        std::vector<Guideline> list = base;
        const Guideline start = list[1];
        list[1].angle = kHiddenGuidelineAngle;
        Guideline drag = start;
        drag.angle = 25.0f;
        updateVisibleSegment(drag, kView);
        const GuidelineReleaseResult r = releaseGuidelineDrag(list, 1, start, drag, true);
        EXPECT_EQ(r.undoName, QStringLiteral("Refresh Guidelines"));
        EXPECT_EQ(list[1].angle, 25.0f);
    }
}

// Moving one guideline onto another: nothing is committed and the moved
// entry comes back with its start angle; the hidden angle is never left in
// the list.
TEST(GuideToolGeometry, MoveOntoAnEqualGuidelineRestoresIt)
{
    std::vector<Guideline> list = {guideline(100, 0, 90), guideline(160, 0, 90), guideline(0, 40, 0)};
    const Guideline start = list[1];
    list[1].angle = kHiddenGuidelineAngle;
    Guideline drag = start;
    moveGuideline(start, drag, DPoint(-59.7, 3));
    updateVisibleSegment(drag, kView);
    const GuidelineReleaseResult r = releaseGuidelineDrag(list, 1, start, drag, true);
    EXPECT_TRUE(r.undoName.isEmpty());
    EXPECT_TRUE(r.restored);
    EXPECT_FALSE(r.replaced);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_FALSE(hasHiddenAngle(list));
    EXPECT_EQ(list[1].x, 160);
    EXPECT_EQ(list[1].angle, 90.0f);
    EXPECT_EQ(list[0].x, 100);
    // The text the document would receive carries no 777.
    EXPECT_FALSE(GuidelinesToText(list).contains(QStringLiteral("777")));
}

TEST(GuideToolGeometry, ReleaseWithAnIndexOutsideTheListChangesNothing)
{
    std::vector<Guideline> list = {guideline(100, 0, 90)};
    const Guideline start = list[0];
    Guideline drag = guideline(50, 0, 90);
    GuidelineReleaseResult r = releaseGuidelineDrag(list, 5, start, drag, true);
    EXPECT_TRUE(r.undoName.isEmpty());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].x, 100);
    drag = guideline(-50, 0, 90);
    r = releaseGuidelineDrag(list, 5, start, drag, true);
    EXPECT_TRUE(r.undoName.isEmpty());
    EXPECT_EQ(list.size(), 1u);
}

} // namespace GuideToolGeometryTestFile
