// The fast viewport without a widget: the view transform (offsets, pivots,
// zoom snapping and its limits), the mappings between image and viewport
// pixels, the fits, the ordered source list with its one visible base image,
// the drawing settings and the recovery from sources destroyed while
// connected. Expected values come from the closed forms computed here in
// double precision and from hand-worked cases.

#include "dataview/gpu/FastViewport.h"

#include "app/Zoom.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/SelectionDI.h"
#include "dataview/gpu/VirtualImage.h"
#include "tests/common/TestApplication.h"
#include "tests/dataview/gpu/GPUTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace FastViewportTransformTestFile {

using Pelor::DPoint;
using Pelor::DRect;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataPyramid;
using Pelor::GPU::DrawItemWO;
using Pelor::GPU::FastViewport;
using Pelor::Test::LogCapture;

// Used both as bad zoom and pivot input and as the direction argument of std::nextafter, where it
// asks for the next larger double.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();


// The caller keeps ownership: ConnectSource gets the raw pointer only, so a pyramid has to be
// disconnected before its unique_ptr lets it go.
std::unique_ptr<DataPyramid> makePyramid(int w, int h)
{
    return std::make_unique<DataPyramid>(-1, ISize(w, h));
}

// The offset of one axis: centred when the scaled image fits, else the pivot
// at the centre as far as the edges allow; rounded half away from zero.
double referenceOffset(double imageSize, double zoom, double view, double pivot)
{
    // Size of the scaled image in viewport pixels; the cases below compare it with the view size.
    const double s = imageSize * zoom;
    // A missing image has size 0 and must give offset 0. Without this case the centring below
    // would return -view / 2, such as -150 for a view 300 wide.
    if (std::fabs(s) <= 1e-6)
        return 0;
    // The pivot plays no part when the image fits. An image 300 high at zoom 1 in a view of 400
    // gives 150 - 200 = -50, so it starts 50 pixels below the top edge.
    if (s <= view)
        return std::round(s / 2 - view / 2);
    // Puts the scaled pivot at the view centre: pivot 500 at zoom 1 in a view of 400 gives 500 -
    // 200 = 300.
    double o = pivot * zoom - view / 2;
    if (o < 0)
        o = 0;
    // Here s is larger than view, so the upper limit is above 0 and the two clamps cannot
    // contradict each other. Rounding comes last, after clamping, so that the result is whole even
    // when s - view is not.
    if (o > s - view)
        o = s - view;
    return std::round(o);
}

// Gives each test a fresh viewport that is never shown, plus a base image owned beside it.
// TearDown disconnects while base is still alive. Pyramids local to a test body die before
// TearDown runs, so such tests have to disconnect them themselves.
class FastViewportTransform : public ::testing::Test {
protected:
    void SetUp() override { Pelor::Test::coreApplication(); }

    // A viewport of the given size showing a base image of the given size.
    void setUpView(int imageW, int imageH, int viewW, int viewH)
    {
        // Assigning destroys the pyramid of an earlier call, so a test that calls this again must
        // disconnect the old one first.
        base = makePyramid(imageW, imageH);
        viewport.SetGeometry(IRect(0, 0, viewW, viewH));
        // Scheme 0 makes the pyramid a base image, which has to lie at the origin.
        viewport.ConnectSource(base.get(), DPoint(0, 0), 0);
    }

    void TearDown() override { viewport.DisconnectAll(); }

    FastViewport viewport;
    std::unique_ptr<DataPyramid> base;
};

TEST_F(FastViewportTransform, StartsAtZoomOneWithUnknownBaseAndDefaultSettings)
{
    EXPECT_EQ(viewport.objectName(), QStringLiteral("FastViewport"));
    EXPECT_EQ(viewport.ImageScale(), DPoint(1, 1));
    EXPECT_EQ(viewport.Offset(), DPoint(0, 0));
    // State 0 holds only while nothing is connected; connecting a source to a viewport without a
    // shown widget turns it to -1.
    EXPECT_EQ(viewport.State(), 0);
    EXPECT_FALSE(viewport.IsVisible());
    EXPECT_EQ(viewport.BaseImageSize(), ISize(0, 0));
    EXPECT_EQ(viewport.BackgroundColor(), QColor(136, 136, 136, 255));
    EXPECT_EQ(viewport.FillColor(), QColor(255, 0, 0, 128));
    FastViewport::sPattern p;
    viewport.AntsPattern(p);
    EXPECT_EQ(p, (FastViewport::sPattern{QColor(255, 255, 255), QColor(0, 0, 0), 4}));
    viewport.FirstPattern(p);
    EXPECT_EQ(p, (FastViewport::sPattern{QColor(240, 240, 200), QColor(15, 15, 15), 4}));
    viewport.SecondPattern(p);
    EXPECT_EQ(p, (FastViewport::sPattern{QColor(214, 214, 214), QColor(255, 255, 255), 8}));
}

TEST_F(FastViewportTransform, WideImageScrollsHorizontallyAndCentresVertically)
{
    setUpView(1000, 300, 400, 400);
    viewport.SetImagePivot(DPoint(500, 250), false);
    // Across, 1000 exceeds 400, so the offset is 500 - 200 = 300. Down, 300 fits into 400, so the
    // image is centred at 150 - 200 = -50 whatever pivot was asked.
    EXPECT_EQ(viewport.Offset(), DPoint(300, -50));
    // The reported pivot is what the view really centres on: y is 150, the middle of the image,
    // and not the 250 that was asked.
    EXPECT_EQ(viewport.ImagePivot(), DPoint(500, 150));

    // Near the right edge the offset stops at 1000 - 400.
    viewport.SetImagePivot(DPoint(990, 250), false);
    EXPECT_EQ(viewport.Offset(), DPoint(600, -50));
    // The unclamped offset would be 990 - 200 = 790. Stopped at 600, the view centre shows image
    // column 600 + 200 = 800.
    EXPECT_EQ(viewport.ImagePivot(), DPoint(800, 150));
    // The requested pivot is stored after clamping too, so the 990 passed in is not kept.
    EXPECT_EQ(viewport.RequestedPivot(), DPoint(800, 150));
}

// One row of the table below: image size, viewport size, a zoom used for both axes, and the pivot
// asked for in image pixels.
struct PivotCase {
    int imageW, imageH, viewW, viewH;
    double zoom;
    DPoint pivot;
};

TEST_F(FastViewportTransform, OffsetsAndPivotsFollowTheClosedForm)
{
    // The rows cover scrolling, centring and both clamps. At zoom 0.2 the 4000 x 3000 image fills
    // 800 x 600 exactly, the border between centring and scrolling. At zoom 3 the pivot (-50, 1e9)
    // clamps to offset 0 across and 9000 - 600 = 8400 down.
    const PivotCase cases[] = {
        {1000, 300, 400, 400, 1, {500, 250}},
        {1000, 300, 400, 400, 2, {123.4, 77.7}},
        {1000, 300, 400, 400, 0.25, {500, 150}},
        {4000, 3000, 800, 600, 0.2, {2000, 1500}},
        {4000, 3000, 800, 600, 3.0, {-50, 1e9}},
        {7, 5, 640, 480, 64, {3.5, 2.5}},
        {7, 5, 640, 480, 64, {0.1, 4.9}},
        {100000, 80000, 1280, 1024, 0.01, {50000, 40000}},
        {100000, 80000, 1280, 1024, 0.333, {99999.5, 0.5}},
        {3, 3, 1, 1, 1, {1.5, 1.5}},
    };
    for (const PivotCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.imageW << "x" << c.imageH << " in " << c.viewW << "x" << c.viewH
                                        << " zoom " << c.zoom << " pivot " << c.pivot.x << "," << c.pivot.y);
        // Must come before setUpView, which replaces base and so destroys the pyramid connected in
        // the previous round.
        viewport.DisconnectAll();
        setUpView(c.imageW, c.imageH, c.viewW, c.viewH);
        viewport.SetImagePivotScale(c.pivot, DPoint(c.zoom, c.zoom), false);
        // The zoom has to arrive unsnapped, which holds because no range test is asked and the
        // factors have at most three decimals. Everything below would otherwise compare against a
        // different zoom.
        ASSERT_DOUBLE_EQ(viewport.ImageZoom(), c.zoom);
        const double ox = referenceOffset(c.imageW, c.zoom, c.viewW, c.pivot.x);
        const double oy = referenceOffset(c.imageH, c.zoom, c.viewH, c.pivot.y);
        // Exact comparison is possible because both sides are rounded to whole pixels. In the
        // second row x gives 123.4 * 2 - 200 = 46.8, so 47, and y gives 77.7 * 2 - 200 = -44.6, so
        // 0.
        EXPECT_EQ(viewport.Offset(), DPoint(ox, oy));
        EXPECT_EQ(viewport.Offset().x, std::round(viewport.Offset().x));
        // The pivot is the centre of the visible image rectangle.
        const double px = (ox / c.zoom + (c.viewW + ox) / c.zoom) / 2;
        const double py = (oy / c.zoom + (c.viewH + oy) / c.zoom) / 2;
        // The pivot is derived from the rounded offset and can differ slightly from the one asked.
        // In the second row offset 47 at zoom 2 shows columns 23.5 to 223.5, so the pivot is 123.5
        // instead of 123.4.
        EXPECT_DOUBLE_EQ(viewport.ImagePivot().x, px);
        EXPECT_DOUBLE_EQ(viewport.ImagePivot().y, py);

        // The mappings are each other's inverse and match v = z p - o.
        for (const DPoint p : {DPoint(0, 0), DPoint(c.imageW, c.imageH), DPoint(1.25, -3.5), c.pivot}) {
            const DPoint v = viewport.ImageToViewport(p);
            EXPECT_DOUBLE_EQ(v.x, c.zoom * p.x - ox);
            EXPECT_DOUBLE_EQ(v.y, c.zoom * p.y - oy);
            const DPoint back = viewport.ViewportToImage(v);
            // The tolerance grows with the coordinate, because adding and subtracting a large
            // offset loses digits; the 1 keeps it above zero for points at the origin.
            EXPECT_NEAR(back.x, p.x, 1e-9 * (1 + std::fabs(p.x)));
            EXPECT_NEAR(back.y, p.y, 1e-9 * (1 + std::fabs(p.y)));
        }
        // Reported image point at the viewport centre is the pivot.
        const DPoint centre = viewport.ViewportToImage(DPoint(c.viewW / 2.0, c.viewH / 2.0));
        EXPECT_NEAR(centre.x, px, 1e-9 * (1 + std::fabs(px)));
        EXPECT_NEAR(centre.y, py, 1e-9 * (1 + std::fabs(py)));
    }
}

TEST_F(FastViewportTransform, ExtremePivotsClampToTheImageEdges)
{
    setUpView(1000, 300, 400, 200);
    // Huge but finite pivots are clamped, not refused: the offset ends at 1000 - 400 = 600 and 300
    // - 200 = 100.
    viewport.SetImagePivot(DPoint(1e300, 1e300), false);
    EXPECT_EQ(viewport.Offset(), DPoint(600, 100));
    viewport.SetImagePivot(DPoint(-1e300, -1e300), false);
    EXPECT_EQ(viewport.Offset(), DPoint(0, 0));
    // At zoom 1 even the largest double stays finite after scaling, so it still clamps to the
    // right edge.
    viewport.SetImagePivot(DPoint(std::numeric_limits<double>::max(), 0), false);
    EXPECT_EQ(viewport.Offset(), DPoint(600, 0));
}

// A requested pair of factors, whether the range test is on, and the zoom expected on both axes.
struct ZoomCase {
    DPoint asked;
    bool testRange;
    double expected;
};

TEST_F(FastViewportTransform, ZoomRequestsSnapToRangeAndDecimals)
{
    // With the range test the factor is limited to 0.01 to 64 and rounded to three decimals, so
    // 0.0125 becomes 0.013. Without it the factor is cut, not rounded, to six decimals, so
    // 0.1234567 becomes 0.123456, and 1e-6 is the floor, also for negative factors.
    const ZoomCase cases[] = {
        // Only the x factor counts; a factor within a millionth of 1 is 1.
        {{0.99999950, 3}, false, 1.0},
        {{0.99999950, 3}, true, 1.0},
        {{100, 100}, true, 64},
        {{0.12345, 0.12345}, true, 0.123},
        {{0.0005, 0.0005}, true, 0.01},
        {{0.0125, 9}, true, 0.013},
        {{2.0006, 2.0006}, true, 2.001},
        {{0.1234567, 0.1234567}, false, 0.123456},
        {{100, 100}, false, 100},
        {{1e-9, 1e-9}, false, 1e-6},
        {{-3, -3}, false, 1e-6},
        {{-3, -3}, true, 0.01},
        {{1.0000009, 1}, false, 1.0},
        {{1.0000011, 1}, false, 1.000001},
        {{0.333333333, 0.333333333}, true, 0.333},
    };
    setUpView(800, 600, 400, 300);
    for (const ZoomCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "asked " << c.asked.x << " range test " << c.testRange);
        // Starts each case from zoom 7, which no row expects, so a request that is silently
        // ignored cannot pass on the result of the row before.
        viewport.SetImagePivotScale(DPoint(400, 300), DPoint(7, 7), false);
        viewport.SetImagePivotScale(DPoint(400, 300), c.asked, c.testRange);
        EXPECT_DOUBLE_EQ(viewport.ImageScale().x, c.expected);
        // The y axis takes over the x factor: asking for (0.0125, 9) gives 0.013 on both.
        EXPECT_DOUBLE_EQ(viewport.ImageScale().y, c.expected);
    }
}

TEST_F(FastViewportTransform, ZoomLimitsAreTheZoomTableEnds)
{
    setUpView(800, 600, 400, 300);
    // Ties the limits to zoomMax() and zoomMin(). The table above states the ends as the numbers
    // 64 and 0.01, so a change of the zoom table has to be carried over there.
    viewport.SetImagePivotScale(DPoint(0, 0), DPoint(zoomMax() * 2, 1), true);
    EXPECT_EQ(viewport.ImageZoom(), zoomMax());
    viewport.SetImagePivotScale(DPoint(0, 0), DPoint(zoomMin() / 2, 1), true);
    EXPECT_EQ(viewport.ImageZoom(), zoomMin());
}

TEST_F(FastViewportTransform, NonFiniteZoomAndPivotAreRefused)
{
    setUpView(800, 600, 400, 300);
    // Sets a state that differs from the defaults, so the comparisons below notice a reset as well
    // as a change.
    viewport.SetImagePivotScale(DPoint(100, 100), DPoint(2, 2), false);
    const DPoint zoom = viewport.ImageScale();
    const DPoint offset = viewport.Offset();
    const DPoint pivot = viewport.ImagePivot();
    const DPoint requested = viewport.RequestedZoom();

    LogCapture log("lib.dv");
    for (const double bad : {kNaN, kInf, -kInf}) {
        for (const bool test : {false, true}) {
            // Only x is bad, since x alone decides the zoom. The request is refused as a whole,
            // with and without the range test.
            viewport.SetImagePivotScale(DPoint(100, 100), DPoint(bad, 1), test);
            EXPECT_EQ(viewport.ImageScale(), zoom);
            EXPECT_EQ(viewport.RequestedZoom(), requested);
            EXPECT_EQ(viewport.Offset(), offset);
        }
        // One bad coordinate is enough to refuse the pivot; the valid 10 on the other axis must
        // not be applied by itself.
        viewport.SetImagePivot(DPoint(bad, 10), false);
        viewport.SetImagePivot(DPoint(10, bad), false);
        // A valid zoom does not get through beside a bad pivot: the scale stays at 2, not 3. The
        // equality checks below would also catch a stored NaN, which equals nothing.
        viewport.SetImagePivotScale(DPoint(bad, bad), DPoint(3, 3), false);
        EXPECT_EQ(viewport.Offset(), offset);
        EXPECT_EQ(viewport.ImagePivot(), pivot);
        EXPECT_EQ(viewport.ImageScale(), zoom);
    }
    EXPECT_FALSE(log.warnings().isEmpty());
}

TEST_F(FastViewportTransform, HugeZoomWithoutRangeTestStaysFiniteOrIsRefused)
{
    setUpView(1000, 1000, 400, 400);
    // Representable: the offsets are huge but whole and finite.
    viewport.SetImagePivotScale(DPoint(500, 500), DPoint(1e12, 1e12), false);
    EXPECT_DOUBLE_EQ(viewport.ImageZoom(), 1e12);
    // 500 * 1e12 is 5e14, well under 2^53, so subtracting 200 is exact and the expected offset is
    // a whole number.
    EXPECT_DOUBLE_EQ(viewport.Offset().x, std::round(500 * 1e12 - 200));
    EXPECT_TRUE(std::isfinite(viewport.ImagePivot().x));
    // Not representable: the view stays at 1e12.
    LogCapture log("lib.dv");
    // The scaled width would be 1000 * 1e306 = 1e309, beyond the largest double of about 1.8e308.
    // The request has to be refused before an infinite size reaches the offsets.
    viewport.SetImagePivotScale(DPoint(500, 500), DPoint(1e306, 1e306), false);
    EXPECT_FALSE(log.warnings().isEmpty());
    EXPECT_DOUBLE_EQ(viewport.ImageZoom(), 1e12);
    EXPECT_TRUE(std::isfinite(viewport.Offset().x));
}

TEST_F(FastViewportTransform, FitsShowTheRectangleCentred)
{
    setUpView(2000, 1000, 400, 300);
    viewport.FitRect2Viewport(IRect(0, 0, 2000, 1000), false);
    // The smaller of the two ratios wins: 400 / 2000 = 0.2 against 300 / 1000 = 0.3. The larger
    // one would cut off the sides.
    EXPECT_DOUBLE_EQ(viewport.ImageZoom(), 0.2);
    EXPECT_EQ(viewport.ImagePivot(), DPoint(1000, 500));
    // 400 / 2000 = 0.2 wide, 300 / 1000 high: the image is centred vertically.
    EXPECT_EQ(viewport.Offset(), DPoint(0, std::round(200 / 2.0 - 150)));

    // The rectangle is 3 x 1 pixels, as IRect takes its edges and not a size. 400 / 3 is about
    // 133, which the range test limits to 64.
    viewport.FitRect2Viewport(IRect(10, 10, 13, 11), true);
    EXPECT_EQ(viewport.ImageZoom(), 64);
    // Here the height decides: 300 / 1200 = 0.25 is less than 400 / 1200.
    viewport.FitRect2Viewport(IRect(0, 0, 1200, 1200), false);
    EXPECT_DOUBLE_EQ(viewport.ImageZoom(), 0.25);
    // Both ratios are one third. The flag chooses the snapping: three decimals with the range
    // test, six without it.
    viewport.FitRect2Viewport(IRect(0, 0, 1200, 900), true);
    EXPECT_DOUBLE_EQ(viewport.ImageZoom(), 0.333);
    viewport.FitRect2Viewport(IRect(0, 0, 1200, 900), false);
    EXPECT_DOUBLE_EQ(viewport.ImageZoom(), 0.333333);

    // An empty rectangle changes nothing.
    viewport.FitRect2Viewport(IRect(5, 5, 5, 5), false);
    EXPECT_DOUBLE_EQ(viewport.ImageZoom(), 0.333333);

    // Fits the whole base image, so the result equals that of the first fit above.
    viewport.Fit2Viewport(false);
    EXPECT_DOUBLE_EQ(viewport.ImageZoom(), 0.2);
    viewport.ShowActualPixels();
    EXPECT_EQ(viewport.ImageZoom(), 1.0);
    // Going to zoom 1 keeps the pivot. The fit had centred on the middle of the image, and 1000 is
    // still reachable because the offset 1000 - 200 = 800 lies within 0 to 1600.
    EXPECT_EQ(viewport.ImagePivot(), DPoint(1000, 500));
    EXPECT_EQ(viewport.ScaledImageSize(), DPoint(2000, 1000));
}

TEST_F(FastViewportTransform, FitIntoAnEmptyViewportShowsActualPixels)
{
    setUpView(2000, 1000, 0, 0);
    // Moves away from zoom 1 first, so the final 1.0 must come from the fit and not from the
    // initial state.
    viewport.SetImagePivotScale(DPoint(0, 0), DPoint(0.5, 0.5), false);
    viewport.FitRect2Viewport(IRect(0, 0, 2000, 1000), false);
    EXPECT_EQ(viewport.ImageZoom(), 1.0);
}

TEST_F(FastViewportTransform, WithoutBaseImageTheImageSizesAreZero)
{
    EXPECT_EQ(viewport.ScaledImageSize(), DPoint(0, 0));
    viewport.SetGeometry(IRect(0, 0, 300, 200));
    viewport.SetImagePivotScale(DPoint(10, 10), DPoint(2, 2), false);
    // With an image size of zero there is nothing to centre or scroll, so the pivot (10, 10) has
    // no effect. At zoom 2 the 300 x 200 viewport then covers 150 x 100 image pixels.
    EXPECT_EQ(viewport.Offset(), DPoint(0, 0));
    EXPECT_EQ(viewport.VisibleImageRect(nullptr, false), (DRect(0, 0, 150, 100)));
    // Clipped to the missing base image: nothing is left.
    EXPECT_EQ(viewport.VisibleImageRect(nullptr, true), (DRect(0, 0, 0, 0)));
}

TEST_F(FastViewportTransform, MappingsOfRectanglesAndPixels)
{
    setUpView(1000, 300, 400, 400);
    viewport.SetImagePivotScale(DPoint(500, 150), DPoint(2, 2), false);
    const DPoint o = viewport.Offset();
    // 500 * 2 - 200 = 800 and 150 * 2 - 200 = 100. The literal numbers below rest on these
    // offsets, hence the assert.
    ASSERT_EQ(o, DPoint(800, 100));

    // A zero-width rectangle keeps a sliver of width.
    const DRect thin = viewport.ImageRectToViewport(DRect(10, 20, 10, 20));
    EXPECT_EQ(thin.left, 2 * 10 - 800.0);
    EXPECT_GT(thin.right, thin.left);
    // The right edge is widened by exactly one representable step, the smallest width that is not
    // empty.
    EXPECT_EQ(thin.right, std::nextafter(thin.left, kInf));
    EXPECT_EQ(thin.bottom, std::nextafter(thin.top, kInf));
    // MapImageRectToViewport applies the plain mapping: the same empty rectangle stays empty.
    EXPECT_EQ(viewport.MapImageRectToViewport(DRect(10, 20, 10, 20)), (DRect(-780, -60, -780, -60)));

    // Integer rectangles round half away from zero.
    viewport.SetImagePivotScale(DPoint(0, 0), DPoint(0.25, 0.25), false);
    const DPoint o2 = viewport.Offset();
    const IRect ir = viewport.ImageRectToViewport(IRect(2, 6, 10, 14));
    auto r = [](double v) { return int(std::round(v)); };
    // Centring gives o2 = (-75, -163), the y value rounded from -162.5. All four edges then fall
    // on halves: 75.5, 164.5, 77.5 and 166.5 become 76, 165, 78 and 167.
    EXPECT_EQ(ir, IRect(r(0.5 - o2.x), r(1.5 - o2.y), r(2.5 - o2.x), r(3.5 - o2.y)));

    // Pixels truncate toward zero, also left of the image.
    viewport.SetImagePivotScale(DPoint(500, 150), DPoint(2, 2), false);
    EXPECT_EQ(viewport.ViewportToImagePixel(IPoint(0, 0)), IPoint(400, 50));
    // (-801 + 800) / 2 = -0.5 truncates to 0, where rounding down would give -1. A result of 0
    // therefore does not prove that the point lies inside the image.
    EXPECT_EQ(viewport.ViewportToImagePixel(IPoint(-801, -101)), IPoint(0, 0));
    // (-803 + 800) / 2 = -1.5 truncates to -1.
    EXPECT_EQ(viewport.ViewportToImagePixel(IPoint(-803, -103)), IPoint(-1, -1));
    // A length is divided by the zoom alone; the offset must not enter, and the sign is kept.
    EXPECT_EQ(viewport.ViewportLengthToImage(DPoint(10, -4)), DPoint(5, -2));

    // The transform maps as ImageToViewport does.
    const Pelor::DAffineTransform t = viewport.ImageToViewportTransform();
    for (const DPoint p : {DPoint(0, 0), DPoint(3.5, 7.25), DPoint(999, 299)}) {
        double x, y;
        t.map(p.x, p.y, x, y);
        EXPECT_EQ(DPoint(x, y), viewport.ImageToViewport(p));
    }

    // The visible rectangle, clipped to the image or not.
    EXPECT_EQ(viewport.VisibleImageRect(nullptr, false), (DRect(400, 50, 600, 250)));
    viewport.SetImagePivotScale(DPoint(500, 150), DPoint(0.25, 0.25), false);
    const DRect unclipped = viewport.VisibleImageRect(nullptr, false);
    // The image is only 250 pixels wide at this zoom, so the offset is -75 and the left edge of
    // the view lies at image column -300.
    EXPECT_LT(unclipped.left, 0);
    EXPECT_EQ(viewport.VisibleImageRect(nullptr, true), (DRect(0, 0, 1000, 300)));
}

TEST_F(FastViewportTransform, OverlayOffsetsApplyOnlyToConnectedOverlays)
{
    setUpView(1000, 300, 400, 400);
    auto overlay = makePyramid(100, 100);
    auto loose = makePyramid(100, 100);
    viewport.ConnectSource(overlay.get(), DPoint(30, -12), 2);
    viewport.SetImagePivotScale(DPoint(500, 150), DPoint(2, 2), false);
    const DPoint o = viewport.Offset();

    const DPoint p(5, 6);
    // The overlay's offset is in base image pixels and is added before scaling: 2 * 35 - 800 =
    // -730 and 2 * -6 - 100 = -112.
    EXPECT_EQ(viewport.ImageToViewport(p, overlay.get()), DPoint(2 * (5 + 30) - o.x, 2 * (6 - 12) - o.y));
    // A source that is not connected has no offset, so it maps like the base image.
    EXPECT_EQ(viewport.ImageToViewport(p, loose.get()), viewport.ImageToViewport(p));
    EXPECT_EQ(viewport.ImageToViewport(p, base.get()), viewport.ImageToViewport(p));
    const DPoint back = viewport.ViewportToImage(viewport.ImageToViewport(p, overlay.get()), overlay.get());
    EXPECT_EQ(back, p);
    const Pelor::DAffineTransform t = viewport.ImageToViewportTransform(overlay.get());
    // The transform carries the overlay offset in its translation, already scaled: 60 - 800 = -740
    // across.
    EXPECT_EQ(t.m31, 30 * 2 - o.x);
    EXPECT_EQ(t.m32, -12 * 2 - o.y);
    // Clipped to the overlay's own size.
    const DRect v = viewport.VisibleImageRect(overlay.get(), true);
    // The view shows base columns 400 to 600 while the overlay ends at column 130, so the two do
    // not meet. Only the bounds are checked here, not an exact rectangle.
    EXPECT_LE(v.right, 100);
    EXPECT_GE(v.left, 0);
    // The overlay is local and dies at the end of this body, before TearDown, so it has to be
    // disconnected here.
    viewport.DisconnectAll();
}

// ---- Sources ---------------------------------------------------------------

std::vector<int> schemesOf(const FastViewport& viewport)
{
    // Reads the schemes in list order, so that one comparison checks both grouping and order.
    std::vector<int> out;
    for (const DrawItemWO* item : viewport.Sources())
        out.push_back(item->Scheme());
    return out;
}

TEST_F(FastViewportTransform, SourcesAreOrderedByGroupWithSchemesThreeToSixTogether)
{
    std::vector<std::unique_ptr<DataPyramid>> p;
    for (int i = 0; i < 8; ++i)
        p.push_back(makePyramid(50, 50));
    // Connected out of order on purpose. Schemes 3 to 6 share one group in which the position
    // argument decides: 6 with position 1 goes behind 3, and 4 with position 0 goes in front of
    // it, giving 4, 3, 6.
    viewport.ConnectSource(p[0].get(), DPoint(), 7);
    viewport.ConnectSource(p[1].get(), DPoint(), 3);
    viewport.ConnectSource(p[2].get(), DPoint(), 6, 1);
    viewport.ConnectSource(p[3].get(), DPoint(), 0);
    viewport.ConnectSource(p[4].get(), DPoint(), 4, 0);
    viewport.ConnectSource(p[5].get(), DPoint(), 2);
    EXPECT_EQ(schemesOf(viewport), (std::vector<int>{0, 2, 4, 3, 6, 7}));

    // Beside a relative of the same group: below it, or above with position 1.
    viewport.ConnectSource(p[6].get(), DPoint(), 5, 0, p[2].get());
    EXPECT_EQ(schemesOf(viewport), (std::vector<int>{0, 2, 4, 3, 5, 6, 7}));
    // A relative of another group: the end of the own group nearest to it.
    viewport.ConnectSource(p[7].get(), DPoint(), 3, 0, p[0].get());
    // The relative has scheme 7 and comes after the group, so the nearest end is the one behind 6,
    // at index 6. Scheme 3 now occurs twice, so the source pointer is compared instead of the
    // scheme.
    EXPECT_EQ(viewport.Sources()[6]->Source(), p[7].get());
    viewport.DisconnectAll();
}

TEST_F(FastViewportTransform, ConnectingTwiceAndDisconnectingStrangersIsLoggedAndIgnored)
{
    auto a = makePyramid(10, 10);
    auto b = makePyramid(10, 10);
    LogCapture log("lib.dv");
    viewport.ConnectSource(a.get(), DPoint(), 2);
    // The second call leaves the first connection as it was; a single source remains in the list.
    viewport.ConnectSource(a.get(), DPoint(), 3);
    viewport.DisconnectSource(b.get());
    EXPECT_FALSE(viewport.IsConnected(static_cast<const QObject*>(nullptr)));
    EXPECT_EQ(viewport.Sources().size(), 1u);
    EXPECT_TRUE(log.warnings().contains("Attempt connect data source twice\n"));
    EXPECT_TRUE(log.warnings().contains("Data source not connected to this viewport\n"));
    EXPECT_TRUE(log.warnings().contains("FastViewport::IsConnected(DataPyramid==nullptr)\n"));
    EXPECT_TRUE(viewport.IsConnected(a.get()));
    EXPECT_FALSE(viewport.IsConnected(b.get()));
    viewport.DisconnectAll();
}

TEST_F(FastViewportTransform, OnlyOneBaseImageIsVisible)
{
    auto first = makePyramid(100, 50);
    auto second = makePyramid(300, 200);
    viewport.ConnectSource(first.get(), DPoint(), 0);
    viewport.ConnectSource(second.get(), DPoint(), 0);
    // The base image connected first stays visible; a later one joins the list hidden, and the
    // base image size keeps following the visible one.
    EXPECT_TRUE(viewport.SourceItem(first.get())->IsVisible());
    EXPECT_FALSE(viewport.SourceItem(second.get())->IsVisible());
    EXPECT_EQ(viewport.BaseImageSize(), ISize(100, 50));

    viewport.SetSourceVisible(second.get(), true, false);
    EXPECT_FALSE(viewport.SourceItem(first.get())->IsVisible());
    EXPECT_EQ(viewport.BaseImageSize(), ISize(300, 200));

    // Hiding the visible base shows the first other one.
    viewport.SetSourceVisible(second.get(), false, false);
    EXPECT_TRUE(viewport.SourceItem(first.get())->IsVisible());

    // Disconnecting the visible base shows the other.
    viewport.DisconnectSource(first.get());
    EXPECT_TRUE(viewport.SourceItem(second.get())->IsVisible());
    EXPECT_EQ(viewport.BaseImageSize(), ISize(300, 200));
    viewport.DisconnectAll();
}

TEST_F(FastViewportTransform, SchemeChangesRegroupAndSwitchItemKind)
{
    auto b = makePyramid(100, 100);
    auto m = makePyramid(100, 100);
    auto o = makePyramid(100, 100);
    viewport.ConnectSource(b.get(), DPoint(), 0);
    // Scheme 5 at position 1 without a relative and with opacity 0.5; the opacity matters further
    // down, when the item kind changes.
    viewport.ConnectSource(m.get(), DPoint(4, 5), 5, 1, nullptr, 0.5f);
    viewport.ConnectSource(o.get(), DPoint(), 9);
    ASSERT_NE(dynamic_cast<Pelor::GPU::VirtualImage*>(viewport.SourceItem(m.get())), nullptr);

    // Within the group the item only changes its scheme.
    DrawItemWO* before = viewport.SourceItem(m.get());
    viewport.SetSourceScheme(m.get(), 3, false);
    // The same pointer shows that the item was kept. A change to or from scheme 8 switches the
    // item kind, so the item has to be looked up again after it.
    EXPECT_EQ(viewport.SourceItem(m.get()), before);
    EXPECT_EQ(schemesOf(viewport), (std::vector<int>{0, 3, 9}));

    // To the selection scheme: a selection outline at the same offset.
    viewport.SetSourceScheme(m.get(), 8, false);
    DrawItemWO* sel = viewport.SourceItem(m.get());
    ASSERT_NE(dynamic_cast<Pelor::GPU::SelectionDI*>(sel), nullptr);
    EXPECT_EQ(sel->Offset(), DPoint(4, 5));
    EXPECT_EQ(schemesOf(viewport), (std::vector<int>{0, 8, 9}));

    // And back, with the opacity a selection outline reports.
    viewport.SetSourceScheme(m.get(), 2, false);
    DrawItemWO* img = viewport.SourceItem(m.get());
    ASSERT_NE(dynamic_cast<Pelor::GPU::VirtualImage*>(img), nullptr);
    EXPECT_EQ(img->Offset(), DPoint(4, 5));
    // The 0.5 given when connecting is lost on the way through scheme 8, because a selection
    // outline reports 1 and the new image takes that over.
    EXPECT_EQ(img->Opacity(), 1.0f);
    EXPECT_EQ(schemesOf(viewport), (std::vector<int>{0, 2, 9}));

    // Becoming a base image while another is visible: hidden, offset refused.
    {
        LogCapture log("lib.dv");
        viewport.SetSourceScheme(m.get(), 0, false);
        EXPECT_TRUE(log.criticals().contains("At base image, offset not allowed\n"));
    }
    // Changing the scheme does not take visibility away from the base image already shown, and the
    // offset (4, 5) is replaced by the origin.
    EXPECT_FALSE(viewport.SourceItem(m.get())->IsVisible());
    EXPECT_EQ(viewport.SourceItem(m.get())->Offset(), DPoint(0, 0));
    EXPECT_TRUE(viewport.SourceItem(b.get())->IsVisible());
    viewport.DisconnectAll();
}

TEST_F(FastViewportTransform, ChannelChangesReachOnlyConnectedSourcesWithLevels)
{
    auto image = std::make_unique<DataPyramid>(Pelor::DataStorage::ChannelSet::of({1, 2, 3, 13}), -1, ISize(20, 20));
    // Default constructed, so it has no levels and its item starts with an empty channel set.
    DataPyramid empty;
    viewport.ConnectSource(image.get(), DPoint(), 0);
    viewport.ConnectSource(&empty, DPoint(), 2);
    auto* item = dynamic_cast<Pelor::GPU::VirtualImage*>(viewport.SourceItem(image.get()));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Channels(), Pelor::DataStorage::ChannelSet::of({1, 2, 3, 13}));
    EXPECT_EQ(viewport.SourceItem(&empty)->Channels(), Pelor::DataStorage::ChannelSet());

    // Unchanged channels: nothing.
    viewport.SetSourceChannels(image.get(), item->Channels(), false);
    // The stamp stays at -1 until a real change of channels; the change below raises it to 0.
    EXPECT_EQ(item->LastStamp(), -1);
    viewport.SetSourceChannels(image.get(), Pelor::DataStorage::ChannelSet::of({1, 13}), false);
    EXPECT_EQ(item->Channels(), Pelor::DataStorage::ChannelSet::of({1, 13}));
    EXPECT_EQ(item->LastStamp(), 0);
    // A pyramid without levels keeps its channels.
    viewport.SetSourceChannels(&empty, Pelor::DataStorage::ChannelSet::of({1}), false);
    EXPECT_EQ(viewport.SourceItem(&empty)->Channels(), Pelor::DataStorage::ChannelSet());
    viewport.DisconnectAll();
}

TEST_F(FastViewportTransform, BaseImageSizeFollowsTheSourceWhileTheTransformIsHeldBack)
{
    // Without a shown widget the transform is held back (state -1).
    auto small = makePyramid(500, 400);
    viewport.ConnectSource(small.get(), DPoint(), 0);
    EXPECT_EQ(viewport.State(), -1);
    EXPECT_EQ(viewport.BaseImageSize(), ISize(500, 400));
    // The size is changed on the source alone, with no call on the viewport, which has to follow
    // although its transform is held back.
    small->resize(ISize(1000, 800));
    EXPECT_EQ(viewport.BaseImageSize(), ISize(1000, 800));
    viewport.DisconnectAll();
}

TEST_F(FastViewportTransform, SourceDestroyedWhileConnectedIsLoggedAndDisconnected)
{
#ifndef QT_NO_DEBUG
    GTEST_SKIP() << "debug builds assert on this broken contract";
#endif
    auto first = makePyramid(100, 50);
    auto second = makePyramid(300, 200);
    viewport.ConnectSource(first.get(), DPoint(), 0);
    viewport.ConnectSource(second.get(), DPoint(), 0);
    LogCapture log("lib.dv");
    // Destroys the visible base image while it is still connected. The viewport has to drop the
    // item and show the other base image by itself.
    first.reset();
    EXPECT_TRUE(log.criticals().contains("Data source destroyed before disconnect from viewport\n"));
    // An assert, because the next checks index the first element.
    ASSERT_EQ(viewport.Sources().size(), 1u);
    EXPECT_EQ(viewport.Sources()[0]->Source(), second.get());
    // The other base image takes its place.
    EXPECT_TRUE(viewport.Sources()[0]->IsVisible());
    EXPECT_EQ(viewport.BaseImageSize(), ISize(300, 200));

    // A disconnected source goes silently.
    viewport.DisconnectSource(second.get());
    second.reset();
    // The capture covers the whole test, so a count of one means that the second destruction added
    // no message.
    EXPECT_EQ(log.criticals().count("Data source destroyed before disconnect from viewport\n"), 1);
}

// ---- Source draw items ------------------------------------------------------

TEST(SourceDrawItems, BaseImagesLieAtTheOriginAndSelectionsHaveOneSchemeAndFullOpacity)
{
    DataPyramid image(-1, ISize(10, 10));
    {
        LogCapture log("lib.dv");
        // Items can be built without a viewport, so the offset rule is checked on the item itself.
        Pelor::GPU::VirtualImage base(nullptr, &image, DPoint(3, 0), 0, 1.0f);
        EXPECT_EQ(base.Offset(), DPoint(0, 0));
        EXPECT_EQ(log.criticals().count("At base image, offset not allowed\n"), 1);
    }
    {
        LogCapture log("lib.dv");
        Pelor::GPU::VirtualImage nearly(nullptr, &image, DPoint(1e-7, 0), 0, 1.0f);
        // An offset this tiny passes as zero: it is neither logged nor replaced, and the item
        // keeps the exact value.
        EXPECT_EQ(nearly.Offset(), DPoint(1e-7, 0));
        Pelor::GPU::VirtualImage overlay(nullptr, &image, DPoint(3, 0), 2, 0.5f);
        EXPECT_EQ(overlay.Offset(), DPoint(3, 0));
        EXPECT_TRUE(log.criticals().isEmpty());
        // The scheme setter applies the same offset rule as the constructor, while the opacity of
        // 0.5 is left alone.
        overlay.SetScheme(0);
        EXPECT_EQ(overlay.Offset(), DPoint(0, 0));
        EXPECT_EQ(log.criticals().count("At base image, offset not allowed\n"), 1);
        EXPECT_EQ(overlay.Opacity(), 0.5f);
        EXPECT_EQ(overlay.Channels(), Pelor::DataStorage::ChannelSet::of({13}));
    }
    Pelor::GPU::SelectionDI selection(nullptr, &image, DPoint(1, 2));
    // Both setters have no effect on a selection outline: the scheme remains 8 and the opacity 1.
    selection.SetScheme(3);
    selection.SetOpacity(0.25f);
    EXPECT_EQ(selection.Scheme(), 8);
    EXPECT_EQ(selection.Opacity(), 1.0f);
    EXPECT_TRUE(selection.IsUnmanaged());
    EXPECT_FALSE(selection.HasGPUObjects());
    EXPECT_EQ(selection.Offset(), DPoint(1, 2));
    // Nothing is traced before a paint: no bounds, not ready.
    EXPECT_EQ(selection.OutlineBounds(), DRect());
    EXPECT_FALSE(selection.IsReady());
    // The region covers the whole image, yet nothing intersects as long as no outline has been
    // traced.
    EXPECT_FALSE(selection.Intersects(Pelor::DataStorage::Region(IRect(0, 0, 10, 10))));
}

// ---- Device pixels ---------------------------------------------------------

TEST(FastViewportDevicePixels, GLViewportFollowsOriginRatioAndWidgetHeight)
{
    struct Case {
        IRect viewport;
        int widgetHeight;
        double dpr;
        IRect box; // x, y, x + w, y + h
    };
    // First row: at ratio 2 the edges become 20, 40, 620 and 440 and the widget height 800.
    // Counted from the bottom, y starts at 800 - 440 = 360 and ends at 360 + 400 = 760.
    const Case cases[] = {
        {{10, 20, 310, 220}, 400, 2.0, {20, 360, 620, 760}},
        {{0, 0, 64, 48}, 48, 1.0, {0, 0, 64, 48}},
        {{32, 0, 64, 48}, 48, 1.0, {32, 0, 64, 48}},
        {{10, 20, 310, 220}, 400, 1.5, {15, 270, 465, 570}},
        // Fractional ratios round each edge: 3.75 -> 4, 6.25 -> 6, 12.5 -> 13.
        {{3, 5, 7, 9}, 10, 1.25, {4, 2, 9, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "dpr " << c.dpr);
        const IRect box = FastViewport::GLViewportBox(c.viewport, c.widgetHeight, c.dpr);
        EXPECT_EQ(box, c.box);
        // The reference: device rectangle, then y counted from the bottom.
        auto r = [&](double v) { return int(std::round(v * c.dpr)); };
        // Edges are rounded, not sizes, so two viewports that share an edge get the same device
        // coordinate there, without gap or overlap.
        const int l = r(c.viewport.left), t = r(c.viewport.top), rt = r(c.viewport.right), b = r(c.viewport.bottom);
        const int hd = r(c.widgetHeight);
        // In the last row the device height is 13 and the bottom edge 11, so y starts at 2; with a
        // height of 11 - 6 = 5 it ends at 7.
        EXPECT_EQ(box, IRect(l, hd - b, rt, hd - b + (b - t)));
    }
    // The origin is added before scaling: (0 + 10) * 2 = 20 and (200 + 20) * 2 = 440. Here y still
    // counts from the top.
    EXPECT_EQ(FastViewport::DeviceRect(IRect(0, 0, 300, 200), IPoint(10, 20), 2.0), IRect(20, 40, 620, 440));
}

// ---- Settings --------------------------------------------------------------

TEST_F(FastViewportTransform, EachSettingAnnouncesItsNumberOnlyWhenChanged)
{
    QSignalSpy spy(&viewport, &FastViewport::EffectSchemeChanged);
    // Writing back the current values must not emit the signal, for colours and patterns alike.
    viewport.SetBackgroundColor(viewport.BackgroundColor());
    viewport.SetFillColor(viewport.FillColor());
    FastViewport::sPattern p;
    viewport.AntsPattern(p);
    viewport.SetAntsPattern(p);
    EXPECT_EQ(spy.count(), 0);

    // The setters are called in the order of the numbers they announce: background 0, second
    // pattern 1, first pattern 2, fill 3 and ants 4.
    viewport.SetBackgroundColor(QColor(1, 2, 3));
    FastViewport::sPattern second{QColor(1, 1, 1), QColor(2, 2, 2), 16};
    viewport.SetSecondPattern(second);
    FastViewport::sPattern first{QColor(3, 3, 3), QColor(4, 4, 4), 2};
    viewport.SetFirstPattern(first);
    viewport.SetFillColor(QColor(0, 255, 0, 64));
    FastViewport::sPattern ants{QColor(9, 9, 9), QColor(0, 0, 0), 8};
    viewport.SetAntsPattern(ants);
    // A pattern differing only in size is a change.
    ants.size = 6;
    viewport.SetAntsPattern(ants);
    // Repeats the same pattern, so it must stay silent; that makes six signals from seven calls.
    viewport.SetAntsPattern(ants);

    // An assert, since the loop below reads six entries from the spy.
    ASSERT_EQ(spy.count(), 6);
    const int expected[] = {0, 1, 2, 3, 4, 4};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(spy.at(i).at(0).toInt(), expected[i]);
    viewport.SecondPattern(p);
    EXPECT_EQ(p, second);
    viewport.FirstPattern(p);
    EXPECT_EQ(p, first);
    viewport.AntsPattern(p);
    EXPECT_EQ(p, ants);
    EXPECT_EQ(viewport.BackgroundColor(), QColor(1, 2, 3));
    EXPECT_EQ(viewport.FillColor(), QColor(0, 255, 0, 64));
}

} // namespace FastViewportTransformTestFile
