// The window's view aids over a real viewport (a shown GPU widget on the
// offscreen platform): decorations set up and torn down, guidelines drawn
// with their segments recomputed when the view moves, snapping through the
// window's targets with its indicator, the grid and the pixel grid in their
// decorations, and the refusals for a missing or hidden viewport, a locked
// list and a resolution that cannot be divided by.

#include "dataview/RulersAndGuides.h"
#include "dataview/Ruler.h"
#include "dataview/RulerSegment.h"

#include "app/Units.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/common/TestApplication.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace RulersAndGuidesTestFile {

using namespace Pelor;
using namespace Pelor::DataView;
using Pelor::DataStorage::DataPyramid;
using Pelor::GPU::cDecoShape;
using Pelor::GPU::cShapeLines;
using Pelor::GPU::Decoration;
using Pelor::GPU::FastViewport;
using Pelor::GPU::GPUWidget;

namespace {

// Goes in as a resolution component below, where the tests expect 72 to be used in its place.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The static_cast passes a null from FindShape through unchanged, so a wrong id gives null here
// and not a test failure. In the grid decoration id 1 holds the major lines and id 2 the minor
// ones.
cShapeLines* lines(Decoration& d, int id)
{
    return static_cast<cShapeLines*>(d.FindShape(cDecoShape::Lines, id));
}

// Line positions of one direction in viewport coordinates, sorted.
std::vector<double> positions(const std::vector<DPoint>& list, bool horizontal)
{
    std::vector<double> out;
    // The list holds two end points per line. Testing i + 1 < size() also copes with an empty
    // list, where size() - 1 would wrap around.
    for (size_t i = 0; i + 1 < list.size(); i += 2) {
        // Exact comparison is intended: a line counts as horizontal when both ends have the same
        // y, so a slanted one would appear in neither direction.
        if (horizontal && list[i].y == list[i + 1].y)
            out.push_back(list[i].y);
        if (!horizontal && list[i].x == list[i + 1].x)
            out.push_back(list[i].x);
    }
    // Sorting keeps the expected lists independent of the order in which the lines were drawn.
    std::sort(out.begin(), out.end());
    return out;
}

// Builds a 400 x 300 view on a 200 x 100 image at zoom 1 for each test. The objects refer to one
// another through plain pointers, so the order in SetUp and TearDown matters.
class RulersAndGuidesView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs an application object before the first widget is constructed.
        Pelor::Test::widgetApplication();
        widget = std::make_unique<GPUWidget>();
        widget->resize(400, 300);
        widget->show();
        // A failed ASSERT here skips the test body, but TearDown still runs, with the later
        // members still null.
        ASSERT_TRUE(widget->isVisible());
        viewport = std::make_unique<FastViewport>();
        viewport->SetGPUWidget(widget.get());
        viewport->SetGeometry(IRect(0, 0, 400, 300));
        viewport->show();
        image = std::make_unique<DataPyramid>(-1, ISize(200, 100));
        viewport->ConnectSource(image.get(), DPoint(), 0);
        // At zoom 1 the 200 x 100 image is centred: viewport (100, 100) - (300, 200).
        viewport->SetImagePivotScale(DPoint(100, 50), DPoint(1, 1), false);
        ASSERT_TRUE(viewport->IsVisible());
        aids = std::make_unique<RulersAndGuides>(widget.get(), viewport.get());
    }
    void TearDown() override
    {
        // Goes first because its destructor takes its decorations out of the viewport, which must
        // still exist at that point.
        aids.reset();
        // Null when SetUp stopped before creating the viewport. Disconnecting comes before the
        // image is freed, since the viewport was given a plain pointer to it.
        if (viewport)
            viewport->DisconnectAll();
        viewport.reset();
        image.reset();
        widget.reset();
    }

    // Left to the implicit destructors, these would go in reverse order, with the image before the
    // viewport. TearDown therefore resets them explicitly.
    std::unique_ptr<GPUWidget> widget;
    std::unique_ptr<FastViewport> viewport;
    std::unique_ptr<DataPyramid> image;
    std::unique_ptr<RulersAndGuides> aids;
};

TEST_F(RulersAndGuidesView, DecorationsAreConnectedHiddenOnTheirLayersAndDisconnectedAtTheEnd)
{
    // The pivot (100, 50) sits at the view centre (200, 150), so image (0, 0) lands at 200 - 100 =
    // 100 and 150 - 50 = 100.
    EXPECT_EQ(viewport->ImageToViewport(DPoint(0, 0)), DPoint(100, 100));
    // The pointers lead into the object held by aids and are valid until the reset at the end of
    // this test.
    struct Case {
        Decoration* d;
        int layer;
    } cases[] = {{&aids->PixelGridDecoration(0), 0},
                 {&aids->GridDecoration(0), 2},
                 {&aids->GuidelineDecoration(), 2},
                 {&aids->SnapIndicator(), 3}};
    for (const Case& c : cases) {
        EXPECT_TRUE(viewport->IsConnected(c.d));
        EXPECT_EQ(c.d->Layer(), c.layer);
        EXPECT_FALSE(c.d->IsShown());
        // Fatal on purpose: the checks after the loop dereference shape 1 without testing it
        // again.
        ASSERT_NE(lines(*c.d, 1), nullptr);
    }
    EXPECT_FLOAT_EQ(lines(aids->GridDecoration(0), 1)->opacity, 0.8f);
    ASSERT_NE(lines(aids->GridDecoration(0), 2), nullptr);
    EXPECT_FLOAT_EQ(lines(aids->GridDecoration(0), 2)->opacity, 0.4f);
    EXPECT_EQ(lines(aids->SnapIndicator(), 1)->color, QColor(255, 0, 255));
    EXPECT_EQ(aids->SnapTargets(), 0x1ff);
    EXPECT_EQ(aids->Resolution(), DPoint(72, 72));
    EXPECT_EQ(aids->Origin(), IPoint(0, 0));
    // The colour starts invalid and the stipple 0, so the values below prove that both output
    // arguments are written.
    QColor color;
    int stipple = 0;
    aids->GuidelineStyle(color, stipple);
    EXPECT_EQ(color, QColor(0, 255, 255));
    EXPECT_EQ(stipple, 0x1ffff);

    // The viewport may carry decorations of its own, so the teardown check compares with this
    // count and not with a fixed total.
    const size_t before = viewport->Decorations().size();
    EXPECT_GE(before, 4u);
    aids.reset();
    EXPECT_EQ(viewport->Decorations().size(), before - 4);
}

TEST_F(RulersAndGuidesView, GuidelinesAreDrawnThroughTheirVisibleSegments)
{
    // Angle 90 is a vertical line placed by x, and angle 0 a horizontal line placed by y.
    std::vector<Guideline> list(4);
    list[0].x = 50;
    list[0].angle = 90;
    list[1].y = 30;
    list[1].angle = 0;
    list[2].x = 60;
    // The special angle hides an entry without removing it, so the indices of the entries after it
    // stay the same.
    list[2].angle = kHiddenGuidelineAngle;
    list[3].x = 500;  // beyond the visible part of the view
    list[3].angle = 90;
    aids->SetGuidelines(list);
    // Not shown: nothing computed or drawn.
    EXPECT_FALSE(aids->GuidelineDecoration().IsShown());
    EXPECT_TRUE(lines(aids->GuidelineDecoration(), 1)->points.empty());

    // Turning the guidelines on recomputes the segments and draws them at once; no Update call is
    // needed.
    aids->SetGuidelinesVisible(true);
    EXPECT_TRUE(aids->GuidelineDecoration().IsShown());
    // The viewport shows image pixels (-100, -100) - (300, 200).
    const std::vector<Guideline>& g = aids->Guidelines();
    // Half the view is 200 x 150 pixels around the pivot (100, 50), so the segment at x = 50 is
    // cut to y = 50 - 150 = -100 and 50 + 150 = 200.
    EXPECT_EQ(g[0].x1, 50);
    EXPECT_EQ(g[0].y1, -100);
    EXPECT_EQ(g[0].y2, 200);
    EXPECT_EQ(g[1].x1, -100);
    EXPECT_EQ(g[1].x2, 300);
    EXPECT_TRUE(isSegmentEmpty(g[3]));
    const std::vector<DPoint>& drawn = lines(aids->GuidelineDecoration(), 1)->points;
    // Two points for each of the two drawn lines: the hidden entry and the one beyond the right
    // bound of 300 add nothing.
    ASSERT_EQ(drawn.size(), 4u);
    // The segment is stored in image pixels and drawn in viewport pixels: x = 50 + 100 = 150, y
    // from -100 + 100 = 0 to 200 + 100 = 300.
    EXPECT_EQ(drawn[0], DPoint(150, 0));
    EXPECT_EQ(drawn[1], DPoint(150, 300));
    EXPECT_EQ(drawn[2], DPoint(0, 130));
    EXPECT_EQ(drawn[3], DPoint(400, 130));

    // Zoomed in so that x = 50 leaves the view: no line and no snap; back
    // again: recomputed.
    viewport->SetImagePivotScale(DPoint(180, 50), DPoint(8, 8), false);
    aids->Update(true, true, true, true);
    // At zoom 8 half the width is 200 / 8 = 25 image pixels, so x runs from 155 to 205 and the
    // line at 50 is outside.
    EXPECT_TRUE(isSegmentEmpty(aids->Guidelines()[0]));
    // Starting from -1 shows that Snap writes 0 when it finds nothing, not that it leaves the
    // values alone.
    int snapped[2] = {-1, -1};
    // The point is 0.1 from x = 50, well within the tolerance of 5 / 8 = 0.625. It stays put
    // because the guideline has an empty segment, not because it is too far away.
    EXPECT_EQ(aids->Snap(DPoint(50.1, 37.3), snapped, kSnapGuidelines), DPoint(0, 0));
    EXPECT_EQ(snapped[0], 0);
    viewport->SetImagePivotScale(DPoint(100, 50), DPoint(1, 1), false);
    // The last flag alone is enough to recompute the guideline segments after the view has moved.
    aids->Update(false, false, false, true);
    EXPECT_FALSE(isSegmentEmpty(aids->Guidelines()[0]));
    // Snap returns the correction, not the snapped point. 52 is 2 from the line at 50, while y =
    // 70 is 40 from the line at 30 and keeps its value.
    EXPECT_EQ(aids->Snap(DPoint(52, 70), snapped, kSnapGuidelines), DPoint(-2, 0));
    EXPECT_EQ(snapped[0], 1);
    EXPECT_EQ(snapped[1], 0);

    // Hiding them clears the drawing; a viewport that is not visible is left alone.
    aids->SetGuidelinesVisible(false);
    EXPECT_FALSE(aids->GuidelineDecoration().IsShown());
    EXPECT_TRUE(lines(aids->GuidelineDecoration(), 1)->points.empty());
    viewport->hide();
    aids->SetGuidelinesVisible(true);
    EXPECT_FALSE(aids->GuidelineDecoration().IsShown());
}

TEST_F(RulersAndGuidesView, SnapUsesTheViewportZoomAndShowsTheIndicator)
{
    viewport->SetImagePivotScale(DPoint(100, 50), DPoint(2, 2), false);
    ASSERT_EQ(viewport->ImageZoom(), 2);
    int snapped[2] = {-1, -1};
    // Tolerance 2.5 image pixels at zoom 2: exactly there is taken.
    EXPECT_EQ(aids->Snap(DPoint(2.5, 40), snapped, kSnapImageEdges), DPoint(-2.5, 0));
    EXPECT_EQ(snapped[0], 1);
    EXPECT_EQ(snapped[1], 0);
    EXPECT_TRUE(aids->SnapIndicator().IsShown());
    const std::vector<DPoint>& ind = lines(aids->SnapIndicator(), 1)->points;
    ASSERT_EQ(ind.size(), 2u);
    // The indicator runs along the whole left edge of the image, from y = 0 to 100, and is given
    // in viewport coordinates.
    EXPECT_EQ(ind[0], viewport->ImageToViewport(DPoint(0, 0)));
    EXPECT_EQ(ind[1], viewport->ImageToViewport(DPoint(0, 100)));
    EXPECT_EQ(aids->Snap(DPoint(2.6, 40), snapped, kSnapImageEdges), DPoint(0, 0));
    EXPECT_EQ(snapped[0], 0);
    // A miss empties the indicator's lines; hiding the decoration itself is the separate call
    // below.
    EXPECT_TRUE(lines(aids->SnapIndicator(), 1)->points.empty());
    aids->HideSnapIndicator();
    EXPECT_FALSE(aids->SnapIndicator().IsShown());

    // Layer rectangles and path points through the window's lists.
    aids->SetSnapRects({DRect(20, 10, 60, 50)});
    // The left edge at 20 pulls x back by 1 and the bottom edge at 50 pulls y forward by 1, so the
    // two axes may take different edges.
    EXPECT_EQ(aids->Snap(DPoint(21, 49), snapped, kSnapRects), DPoint(-1, 1));
    aids->SetSnapPoints({DPoint(70, 70)});
    EXPECT_EQ(aids->Snap(DPoint(71, 69.5), snapped, kSnapPointsB), DPoint(-1, 0.5));
    EXPECT_TRUE(aids->CanSnap(kSnapPointsB, 0));
    aids->SetSnapPoints({});
    // Whether a target can be used follows the data present: with the list emptied the answer
    // turns to false although the target itself is still allowed.
    EXPECT_FALSE(aids->CanSnap(kSnapPointsB, 0));
    EXPECT_TRUE(aids->CanSnap(kSnapImageEdges, 0));
    EXPECT_FALSE(aids->CanSnap(kSnapSelectionBounds, 0));  // no selection outline
    EXPECT_FALSE(aids->CanSnap(kSnapGrid, 0));
    aids->SetGridVisible(true);
    EXPECT_TRUE(aids->CanSnap(kSnapGrid, 0));
    // 100-pixel spacing in 4 parts gives a step of 25: -26 goes to -25 and 76 to 75. The grid
    // therefore also catches points left of the image.
    EXPECT_EQ(aids->Snap(DPoint(-26, 76), snapped, kSnapGrid), DPoint(1, -1));
}

TEST_F(RulersAndGuidesView, GridLinesInTheDecoration)
{
    // An explicit draw has no effect while the grid is switched off.
    aids->DrawGrid(0);
    EXPECT_FALSE(aids->GridDecoration(0).IsShown());
    EXPECT_TRUE(lines(aids->GridDecoration(0), 1)->points.empty());

    aids->SetGridVisible(true);
    aids->Update(false, true, false, false);
    Decoration& d = aids->GridDecoration(0);
    EXPECT_TRUE(d.IsShown());
    // The image covers viewport (100, 100) - (300, 200); 100-pixel majors and
    // 25-pixel minors from the origin, one pixel before their places.
    const std::vector<DPoint>& major = lines(d, 1)->points;
    const std::vector<DPoint>& minor = lines(d, 2)->points;
    // The majors are due at viewport 200 and 300, drawn at 199 and 299. Vertically the image ends
    // at 200, which leaves one. The line through the origin would fall at 99, outside the image,
    // and is missing.
    EXPECT_EQ(positions(major, true), (std::vector<double>{199}));
    EXPECT_EQ(positions(major, false), (std::vector<double>{199, 299}));
    // Steps of 25 from 100 give 125, 150 and 175, each drawn one pixel earlier. The next place,
    // 200, belongs to a major line and is not repeated among the minors.
    EXPECT_EQ(positions(minor, true), (std::vector<double>{124, 149, 174}));
    EXPECT_EQ(positions(minor, false), (std::vector<double>{124, 149, 174, 224, 249, 274}));
    EXPECT_EQ(lines(d, 1)->color, QColor(Qt::gray));
    EXPECT_EQ(lines(d, 1)->stipple, 0x17777);
    EXPECT_EQ(lines(d, 2)->stipple, 0x15555);
    ASSERT_FALSE(major.empty());
    EXPECT_EQ(major[0].x, 100);  // across the visible image
    EXPECT_EQ(major[1].x, 300);

    // The grid follows the origin.
    aids->SetOrigin(IPoint(10, 20));
    // SetOrigin redraws without a DrawGrid call. The line through the origin is now inside the
    // image: 100 + 20 - 1 = 119, and the next, at 219, is past the bottom edge.
    EXPECT_EQ(positions(lines(d, 1)->points, true), (std::vector<double>{119}));
    EXPECT_EQ(positions(lines(d, 1)->points, false), (std::vector<double>{109, 209}));

    // Inches with a resolution that cannot be divided by: 72 pixels per inch.
    aids->SetOrigin(IPoint(0, 0));
    aids->SetResolution(DPoint(0, kNaN));
    EXPECT_EQ(aids->Resolution(), DPoint(72, 72));
    aids->SetResolution(DPoint(-300, 150));
    // The components are judged separately: the negative one becomes 72 and the usable 150 is
    // kept.
    EXPECT_EQ(aids->Resolution(), DPoint(72, 150));
    aids->SetResolution(DPoint(std::numeric_limits<double>::infinity(), kNaN));
    EXPECT_EQ(aids->Resolution(), DPoint(72, 72));
    aids->SetGridSpacing(1, 4, 1);
    aids->DrawGrid(0);
    // One inch is 72 pixels: 100 + 72 - 1 = 171, then 243; 315 would lie beyond the image.
    EXPECT_EQ(positions(lines(d, 1)->points, false), (std::vector<double>{171, 243}));
    // A quarter inch is 18 pixels, giving 117, 135 and 153. The gap before 189 is the major line
    // at 171.
    EXPECT_EQ(positions(lines(d, 2)->points, true), (std::vector<double>{117, 135, 153, 189}));

    // Spacing 0: shown but empty, and no endless loop.
    aids->SetGridSpacing(0, 4, 0);
    aids->DrawGrid(0);
    EXPECT_TRUE(lines(d, 1)->points.empty());
    aids->SetGridSpacing(100, 0, 0);
    aids->DrawGrid(0);
    // Without subdivisions the major lines remain, whereas a spacing of 0 leaves no lines at all.
    EXPECT_EQ(positions(lines(d, 1)->points, false), (std::vector<double>{199, 299}));
    EXPECT_TRUE(lines(d, 2)->points.empty());

    // A missing second viewport is ignored.
    aids->DrawGrid(1);
    aids->DrawPixelGrid(1);
}

TEST_F(RulersAndGuidesView, PixelGridFromZoom6)
{
    aids->SetPixelGridVisible(true);
    // Just below the zoom of 6 from which the pixel grid is drawn.
    viewport->SetImagePivotScale(DPoint(100, 50), DPoint(5.99, 5.99), false);
    aids->DrawPixelGrid(0);
    EXPECT_FALSE(aids->PixelGridDecoration(0).IsShown());
    EXPECT_TRUE(lines(aids->PixelGridDecoration(0), 1)->points.empty());

    viewport->SetImagePivotScale(DPoint(100, 50), DPoint(6, 6), false);
    aids->DrawPixelGrid(0);
    Decoration& d = aids->PixelGridDecoration(0);
    EXPECT_TRUE(d.IsShown());
    EXPECT_FLOAT_EQ(lines(d, 1)->opacity, 0.125f);
    EXPECT_EQ(lines(d, 1)->color, QColor(Qt::white));
    // One line per visible row and column boundary, 6 pixels apart.
    const std::vector<double> rows = positions(lines(d, 1)->points, true);
    // 300 viewport pixels at 6 per image row leave room for 50 rows, so 40 is a loose lower bound.
    // It also makes sure the loops below have something to compare.
    ASSERT_GE(rows.size(), 40u);
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i] - rows[i - 1], 6);
    for (double r : rows) {
        // Unlike the grid lines, these have no one-pixel shift: row 25 falls at (25 - 50) * 6 +
        // 150 = 0, exactly on a boundary. The small margin covers rounding in the conversion.
        const DPoint p = viewport->ViewportToImage(DPoint(0, r));
        EXPECT_NEAR(p.y, std::round(p.y), 1e-9);
        EXPECT_GE(r, 0);
        EXPECT_LT(r, 300);
    }

    viewport->SetImagePivotScale(DPoint(100, 50), DPoint(12, 12), false);
    // The third flag alone redraws the pixel grid. Its opacity follows the zoom, 0.125 at 6 and
    // 0.25 at 12.
    aids->Update(false, false, true, false);
    EXPECT_FLOAT_EQ(lines(d, 1)->opacity, 0.25f);
}

TEST_F(RulersAndGuidesView, LockedGuidelinesAreRefused)
{
    EXPECT_TRUE(aids->CheckGuidelinesUnlocked(nullptr));
    aids->SetGuidelinesLocked(true);
    // The environment belongs to the whole process, so the variable must be removed again before
    // other tests run. EXPECT does not return on failure, which guarantees that qunsetenv is
    // reached.
    qputenv("PELOR_HEADLESS", "1");
    EXPECT_FALSE(aids->CheckGuidelinesUnlocked(nullptr));
    EXPECT_FALSE(aids->CheckGuidelinesUnlocked(widget.get()));
    qunsetenv("PELOR_HEADLESS");
    aids->SetGuidelinesLocked(false);
    EXPECT_TRUE(aids->CheckGuidelinesUnlocked(widget.get()));
}

TEST_F(RulersAndGuidesView, RulerColoursAndThickness)
{
    RulerColors c;
    aids->GetRulerColors(c);
    EXPECT_EQ(c.unit, 0);
    // The colours are read, changed and written back as a whole, so fields not touched here keep
    // their values.
    c.unit = 3;
    c.marks = QColor(1, 2, 3);
    aids->SetRulerColors(c);
    RulerColors back;
    aids->GetRulerColors(back);
    EXPECT_EQ(back.unit, 3);
    EXPECT_EQ(back.marks, QColor(1, 2, 3));
    EXPECT_EQ(aids->RulerThickness(), 13);  // interface scale 1 outside the skin styles
}

// The ruler pixmaps of the test view: 400 x 13 (top) and 13 x 300 (left).
struct RulerImages {
    QImage top;
    QImage left;
};

// Paints both rulers for viewport 0 with black marks on white. The pixmaps start out red, so a
// white pixel later on proves that the segment fills its own background. The orientation is 1 for
// the top ruler and 2 for the left one.
RulerImages paintRulers(const FastViewport& viewport, const RulersAndGuides& aids, int unit, DPoint resolution)
{
    RulerColors colors;
    colors.background = QColor(255, 255, 255);
    colors.marks = QColor(0, 0, 0);
    colors.unit = unit;
    QPixmap top(400, 13), left(13, 300);
    top.fill(Qt::red);
    left.fill(Qt::red);
    DrawRulerSegment(top, 1, viewport, 0, aids, colors, resolution.x, resolution.y);
    DrawRulerSegment(left, 2, viewport, 0, aids, colors, resolution.x, resolution.y);
    // Pixels can be read from a QImage but not from a QPixmap, hence the conversion.
    return {top.toImage(), left.toImage()};
}

bool black(const QImage& image, int x, int y)
{
    // An exact match, so a softened or half-transparent mark does not count as black.
    return image.pixelColor(x, y) == QColor(0, 0, 0);
}

bool white(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y) == QColor(255, 255, 255);
}

TEST_F(RulersAndGuidesView, RulerSegmentsInPixels)
{
    // The image starts at viewport (100, 100): labels every 50 pixels, each
    // line one pixel after its place, major ticks every 10 and minor ticks
    // every 5 pixels.
    const RulerAxis axis = rulerAxis(*viewport, 1, 0, 0, 72);
    EXPECT_EQ(axis.unitPixels, 1);
    // Image x = 0 lies at viewport 100 in the centred view, and the ruler counts from there in
    // both directions.
    EXPECT_EQ(axis.originPixels, 100);
    EXPECT_EQ(axis.length, 400);
    const RulerImages r = paintRulers(*viewport, *aids, 0, DPoint(72, 72));
    // Place 0 is 100 pixels left of the image start and its line is drawn in column 1; the image
    // start itself is labelled at 101.
    for (int p = 1; p < 400; p += 50) {
        // A labelled line crosses the full thickness of 13 pixels, which tells it apart from the
        // ticks.
        for (int y = 0; y < 13; ++y)
            EXPECT_TRUE(black(r.top, p, y)) << p << "," << y;
        EXPECT_TRUE(black(r.top, p + 10, 9)) << p;   // major tick, 4 pixels long
        EXPECT_TRUE(black(r.top, p + 10, 11)) << p;
        EXPECT_TRUE(black(r.top, p + 5, 10)) << p;   // minor tick, 3 pixels long
        // Row 9 separates the two tick lengths: a major tick covers rows 9 to 12, a minor one
        // starts at row 10.
        EXPECT_TRUE(white(r.top, p + 5, 9)) << p;
        EXPECT_TRUE(white(r.top, p + 3, 11)) << p;   // between ticks
    }
    for (int x = 0; x < 400; ++x)
        EXPECT_TRUE(black(r.top, x, 12)) << x;       // bottom edge
    const QColor edge = r.top.pixelColor(0, 5);      // faint left edge
    // Grey rather than black: equal red and blue near 170, with a little room for rounding when
    // the colours are blended.
    EXPECT_NEAR(edge.red(), 170, 2);
    EXPECT_EQ(edge.red(), edge.blue());

    for (int p = 1; p < 300; p += 50) {
        for (int x = 0; x < 13; ++x)
            EXPECT_TRUE(black(r.left, x, p)) << x << "," << p;
        EXPECT_TRUE(black(r.left, 9, p + 10)) << p;
        EXPECT_TRUE(black(r.left, 10, p + 5)) << p;
        EXPECT_TRUE(white(r.left, 9, p + 5)) << p;
        EXPECT_TRUE(white(r.left, 11, p + 3)) << p;
    }
    for (int y = 0; y < 300; ++y)
        EXPECT_TRUE(black(r.left, 12, y)) << y;      // right edge
}

TEST_F(RulersAndGuidesView, RulerSegmentsWithAResolutionThatCannotBeUsed)
{
    // Inches at 72 pixels per inch instead of 0 or NaN: a label every 72
    // pixels, counted from the image's left edge at 100.
    for (DPoint resolution : {DPoint(0, kNaN), DPoint(-5, 0), DPoint(kNaN, -1)}) {
        const RulerImages r = paintRulers(*viewport, *aids, 1, resolution);
        // Steps of 72 either side of column 101: 101 - 72 = 29 to the left, then 173, 245, 317 and
        // 389 to the right.
        for (int p : {29, 101, 173, 245, 317, 389})
            EXPECT_TRUE(black(r.top, p, 11)) << p;
        // The same places as on the top ruler, ending at 245 because 317 is past the height of
        // 300.
        for (int p : {29, 101, 173, 245})
            EXPECT_TRUE(black(r.left, 11, p)) << p;
        // Column 65 is midway between the labels at 29 and 101. A labelled line would be black at
        // row 4 as well.
        EXPECT_TRUE(white(r.top, 65, 4)) << "no label at 65";
    }
    // Origin moved: labels follow it.
    aids->SetOrigin(IPoint(30, 0));
    const RulerImages moved = paintRulers(*viewport, *aids, 0, DPoint(72, 72));
    // The origin moves the labels to 100 + 30 + 1 = 131, and steps of 50 back from there reach 31.
    for (int p = 31; p < 400; p += 50)
        EXPECT_TRUE(black(moved.top, p, 11)) << p;
    // The origin's y is still 0, so the left ruler keeps its label at 101.
    EXPECT_TRUE(black(moved.left, 11, 101));
}

TEST_F(RulersAndGuidesView, RulersAndCornerAreLaidOutAlongTheView)
{
    Ruler* vertical = aids->VerticalRuler();
    Ruler* horizontal = aids->HorizontalRuler();
    CornerWidget* corner = aids->Corner();
    ASSERT_TRUE(vertical && horizontal && corner);
    EXPECT_EQ(vertical->Orientation(), 2);
    EXPECT_EQ(horizontal->Orientation(), 1);
    EXPECT_EQ(vertical->parentWidget(), widget.get());
    // isVisibleTo asks about the ruler relative to its parent, so the answer does not depend on
    // the window being on screen.
    EXPECT_FALSE(horizontal->isVisibleTo(widget.get()));

    // Not shown: hidden, and the area keeps its room.
    QRect area(0, 0, 400, 300);
    aids->LayoutRulers(area);
    EXPECT_EQ(area, QRect(0, 0, 400, 300));
    EXPECT_FALSE(corner->isVisibleTo(widget.get()));

    // Shown: 13 pixels each (interface scale 1) along the top and the left.
    aids->SetRulersVisible(true);
    aids->LayoutRulers(area);
    // A QRect made from two points includes both of them, so this corner is 12 pixels wide and
    // high.
    EXPECT_EQ(corner->geometry(), QRect(QPoint(0, 0), QPoint(11, 11)));
    EXPECT_EQ(horizontal->geometry(), QRect(QPoint(12, 0), QPoint(397, 12)));
    EXPECT_EQ(vertical->geometry(), QRect(QPoint(0, 12), QPoint(12, 297)));
    // LayoutRulers changes its argument: what remains for the view starts after the 13 pixels of
    // each ruler and is 387 x 287.
    EXPECT_EQ(area, QRect(QPoint(13, 13), QPoint(399, 299)));
    EXPECT_TRUE(corner->isVisibleTo(widget.get()));
    EXPECT_TRUE(horizontal->isVisibleTo(widget.get()));
    EXPECT_TRUE(vertical->isVisibleTo(widget.get()));

    aids->SetRulersVisible(false);
    // A fresh rectangle, because area was already reduced by the call above.
    QRect again(0, 0, 400, 300);
    aids->LayoutRulers(again);
    EXPECT_FALSE(vertical->isVisibleTo(widget.get()));
}

TEST_F(RulersAndGuidesView, RulerPaintsItsCachedGraduationAndTheMouseMark)
{
    Ruler* ruler = aids->HorizontalRuler();
    ruler->setGeometry(0, 0, 400, 13);
    ASSERT_TRUE(ruler->IsDirty());
    // grab() paints the widget at once without waiting for the event loop. That painting builds
    // the cached graduation and clears the dirty mark.
    const QImage shown = ruler->grab().toImage();
    EXPECT_FALSE(ruler->IsDirty());
    // The same as the segment painted directly over the ruler background.
    RulerColors colors;
    aids->GetRulerColors(colors);
    QPixmap expected(400, 13);
    expected.fill(colors.background);
    DrawRulerSegment(expected, 1, *viewport, 0, *aids, colors, 72, 72);
    // QImage treats images of different formats as unequal, so both are brought to the same one
    // before comparing.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_RGB32), expected.toImage().convertToFormat(QImage::Format_RGB32));

    // The mouse mark: one column in the mouse-mark colour, over the cache.
    aids->SetMousePosition(ruler->mapToGlobal(QPoint(77, 3)));
    const QImage marked = ruler->grab().toImage();
    // The horizontal ruler takes just the x of the position, 77, and marks it over the full
    // height; the y of 3 plays no part.
    for (int y = 0; y < 13; ++y)
        EXPECT_EQ(marked.pixelColor(77, y), colors.mouseMark) << y;
    // The neighbouring column is as before, so the mark is one pixel wide on this side and the
    // graduation below it is intact.
    EXPECT_EQ(marked.pixelColor(76, 11), shown.pixelColor(76, 11));
    // A vertical ruler marks only the y of the mouse position.
    Ruler* left = aids->VerticalRuler();
    left->setGeometry(0, 0, 13, 300);
    aids->SetMousePosition(left->mapToGlobal(QPoint(0, 150)));
    const QImage leftMarked = left->grab().toImage();
    EXPECT_EQ(leftMarked.pixelColor(5, 150), colors.mouseMark);
}

TEST_F(RulersAndGuidesView, UnitMenuOriginAndResolutionMarkTheRulersForRepainting)
{
    Ruler* ruler = aids->HorizontalRuler();
    ruler->setGeometry(0, 0, 400, 13);
    // A new ruler is dirty. Painting it once gives a clean start, so that a later dirty mark can
    // come just from the step under test.
    ruler->grab();
    ASSERT_FALSE(ruler->IsDirty());
    for (int i = 0; i < kUnitCount; ++i) {
        ASSERT_NE(ruler->UnitAction(i), nullptr);
        EXPECT_EQ(ruler->UnitAction(i)->text(), unitName(i));
        EXPECT_EQ(ruler->UnitAction(i)->data().toInt(), i);
    }
    // The current unit: nothing changes.
    ruler->UnitAction(0)->trigger();
    EXPECT_FALSE(ruler->IsDirty());
    // The unit is shared: choosing it on one ruler marks both for repainting and changes the
    // stored colours record.
    ruler->UnitAction(2)->trigger();
    EXPECT_TRUE(ruler->IsDirty());
    EXPECT_TRUE(aids->VerticalRuler()->IsDirty());
    RulerColors colors;
    aids->GetRulerColors(colors);
    EXPECT_EQ(colors.unit, 2);

    ruler->grab();
    aids->SetResolution(DPoint(300, 300));
    EXPECT_TRUE(ruler->IsDirty());
    ruler->grab();
    // Setting the same value again is not a change and must not cause a repaint.
    aids->SetResolution(DPoint(300, 300));
    EXPECT_FALSE(ruler->IsDirty());

    // A double click on the corner puts the origin back at (0, 0).
    aids->SetOrigin(IPoint(5, 7));
    EXPECT_TRUE(ruler->IsDirty());
    ruler->grab();
    QMouseEvent click(QEvent::MouseButtonDblClick, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the event directly and does not take ownership, so one local event can be
    // sent twice.
    QApplication::sendEvent(aids->Corner(), &click);
    EXPECT_EQ(aids->Origin(), IPoint(0, 0));
    EXPECT_TRUE(ruler->IsDirty());
    ruler->grab();
    QApplication::sendEvent(aids->Corner(), &click);
    // The origin is already (0, 0), so the second double click changes nothing.
    EXPECT_FALSE(ruler->IsDirty());

    // The rulers go with the object.
    aids.reset();
    // The rulers are children of the widget, which is still alive. That none are found shows they
    // are deleted together with aids and do not wait for their parent.
    EXPECT_TRUE(widget->findChildren<Ruler*>().isEmpty());
    EXPECT_TRUE(widget->findChildren<CornerWidget*>().isEmpty());
}

TEST_F(RulersAndGuidesView, SecondViewportGetsItsOwnGridAndPixelGrid)
{
    // Removes the fixture's decorations first, so that the first viewport carries just those of
    // the object created below.
    aids.reset();
    // Being local, it is destroyed before TearDown frees the image and the widget it points to.
    FastViewport second;
    second.SetGPUWidget(widget.get());
    second.SetGeometry(IRect(0, 0, 200, 300));
    second.show();
    second.ConnectSource(image.get(), DPoint(), 0);
    second.SetImagePivotScale(DPoint(100, 50), DPoint(2, 2), false);
    ASSERT_TRUE(second.IsVisible());
    {
        RulersAndGuides both(widget.get(), viewport.get(), &second);
        EXPECT_TRUE(second.IsConnected(&both.GridDecoration(1)));
        EXPECT_TRUE(second.IsConnected(&both.PixelGridDecoration(1)));
        // Guidelines and the snap indicator belong to the first viewport; the second gets the two
        // grids.
        EXPECT_FALSE(second.IsConnected(&both.GuidelineDecoration()));
        EXPECT_FALSE(second.IsConnected(&both.SnapIndicator()));
        both.SetGridVisible(true);
        both.Update(false, true, false, false);
        // Viewport 1 at zoom 2: the 400 x 200 image fills x 0 - 200 from
        // x = 0 (the pivot at the centre, offset 100), majors every 200.
        const IRect e = second.ImageRectToViewport(IRect(0, 0, 200, 100));
        const std::vector<DPoint>& major = lines(both.GridDecoration(1), 1)->points;
        ASSERT_FALSE(major.empty());
        for (double y : positions(major, true)) {
            EXPECT_GT(y, e.top);
            EXPECT_NEAR(std::fmod(y + 1 - e.top, 200.0), 0, 1e-9);
        }
        // The first viewport is still at zoom 1, so its line stays at 199: the grids are computed
        // per viewport.
        EXPECT_EQ(positions(lines(both.GridDecoration(0), 1)->points, true), (std::vector<double>{199}));
        const size_t connected = second.Decorations().size();
        EXPECT_GE(connected, 2u);
    }
    // The inner object has gone out of scope, and its destructor also disconnected from the second
    // viewport.
    EXPECT_TRUE(second.Decorations().empty());
    second.DisconnectAll();
}

TEST(RulersAndGuidesAlone, WithoutViewportsEverythingIsRefusedQuietly)
{
    Pelor::Test::widgetApplication();
    RulersAndGuides aids(nullptr, nullptr);
    std::vector<Guideline> list(1);
    list[0].angle = 90;
    aids.SetGuidelines(list);
    aids.SetGuidelinesVisible(true);
    aids.Update(true, true, true, true);
    aids.DrawGuidelines(0);
    // Neither a missing viewport nor an index out of range may be followed.
    aids.DrawGuidelines(7);
    aids.DrawGrid(-1);
    aids.DrawPixelGrid(5);
    int snapped[2] = {-1, -1};
    EXPECT_EQ(aids.Snap(DPoint(1, 1), snapped, kSnapAllTargets), DPoint(0, 0));
    EXPECT_EQ(snapped[0], 0);
    EXPECT_EQ(snapped[1], 0);
    // The answer comes from the list and its visibility, which need no viewport, although Snap
    // above found nothing to snap to. Image edges and the grid are refused.
    EXPECT_TRUE(aids.CanSnap(kSnapGuidelines, 0));
    EXPECT_FALSE(aids.CanSnap(kSnapImageEdges, 0));
    EXPECT_FALSE(aids.CanSnap(kSnapGrid, 3));
    aids.HideSnapIndicator();
    EXPECT_EQ(aids.Guidelines().size(), 1u);
}

TEST(RulersAndGuidesAlone, ViewportDestroyedFirstIsForgotten)
{
    Pelor::Test::widgetApplication();
    auto viewport = std::make_unique<FastViewport>();
    RulersAndGuides aids(nullptr, viewport.get());
    EXPECT_TRUE(viewport->IsConnected(&aids.GridDecoration(0)));
    // The decorations are members of aids, which outlives the viewport here, so they are taken out
    // by hand before it is destroyed.
    for (Decoration* d : {&aids.GridDecoration(0), &aids.PixelGridDecoration(0), &aids.GuidelineDecoration(),
                          &aids.SnapIndicator()})
        viewport->DisconnectDecoration(d);
    viewport.reset();
    int snapped[2];
    // aids was given a plain pointer to the destroyed viewport. These calls must find it forgotten
    // and behave as if there had been none.
    EXPECT_EQ(aids.Snap(DPoint(1, 1), snapped, kSnapAllTargets), DPoint(0, 0));
    aids.Update(true, true, true, true);
}

} // namespace
} // namespace RulersAndGuidesTestFile
