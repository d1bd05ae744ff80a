// The direction-line tool: the eraser's geometry (segments inside the circle
// go, crossing ones are cut, short pieces vanish, points stay unless
// inside), erasing along a drag, and the drawing gestures in an image window
// (a click makes a point, a drag adds a segment every 10 pixels, Shift makes
// the last segment a rubber band and continues a line across presses, the
// full list refuses), with the lines' shape clipped to the picture.

#include "filter/brushes/LineTool.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/ImageWindow.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/FastViewport.h"
#include "tests/common/TestApplication.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using namespace Pelor;

// Exercises LineTool in two ways: the static erase functions run on plain lists with no window,
// and the gestures run through a shown image window. The LineToolView fixture hands the tool a
// pointer to its own list and its own decoration, so a test sends mouse events and then reads the
// result straight from those members. Helper methods turn image coordinates into the whole view
// pixels that the tool receives. Drawing and erasing change the list, while the decoration follows
// from a separate updateLineShape call, which the last shape tests make themselves.
struct EraseCase {
    const char* name;
    OutlineList before;
    float cx, cy, r;
    OutlineList after;
};

// Compares by index, so the order of the lines and the direction of each one count, not just the
// set of pieces. The size assertion comes first because the loop indexes both lists; when it fails
// it leaves this helper alone, and the caller goes on with its next case.
void expectLines(const OutlineList& got, const OutlineList& want, const char* name)
{
    ASSERT_EQ(got.size(), want.size()) << name;
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x1, want[i].x1, 1e-3) << name << " " << i;
        EXPECT_NEAR(got[i].y1, want[i].y1, 1e-3) << name << " " << i;
        EXPECT_NEAR(got[i].x2, want[i].x2, 1e-3) << name << " " << i;
        EXPECT_NEAR(got[i].y2, want[i].y2, 1e-3) << name << " " << i;
    }
}

TEST(LineToolErase, CutsSegmentsByTheCircle)
{
    const EraseCase cases[] = {
        {"inside goes", {{95, 100, 105, 100}}, 100, 100, 20, {}},
        {"far away stays", {{0, 0, 10, 0}}, 100, 100, 20, {{0, 0, 10, 0}}},
        {"crossing horizontally leaves two pieces", {{0, 100, 200, 100}}, 100, 100, 20,
         {{0, 100, 80, 100}, {120, 100, 200, 100}}},
        {"one end inside keeps the outside piece", {{100, 100, 200, 100}}, 100, 100, 20, {{120, 100, 200, 100}}},
        {"the other end inside", {{0, 100, 100, 100}}, 100, 100, 20, {{0, 100, 80, 100}}},
        {"pieces of 10 or less vanish", {{75, 100, 125, 100}}, 100, 100, 20, {}},
        {"one short piece, one kept", {{75, 100, 200, 100}}, 100, 100, 20, {{120, 100, 200, 100}}},
        {"a vertical crossing", {{50, 0, 50, 100}}, 50, 50, 10, {{50, 0, 50, 40}, {50, 60, 50, 100}}},
        // A diagonal through the centre: the chord is the diameter.
        {"a diagonal crossing", {{0, 0, 100, 100}}, 50, 50, 10,
         {{0, 0, 50 - 10 / std::sqrt(2.0f), 50 - 10 / std::sqrt(2.0f)},
          {50 + 10 / std::sqrt(2.0f), 50 + 10 / std::sqrt(2.0f), 100, 100}}},
        {"a point inside goes", {{100, 105, 100, 105}}, 100, 100, 20, {}},
        {"a point outside stays", {{100, 130, 100, 130}}, 100, 100, 20, {{100, 130, 100, 130}}},
        {"a segment passing by stays", {{0, 130, 200, 130}}, 100, 100, 20, {{0, 130, 200, 130}}},
        {"the list order is kept", {{0, 0, 5, 5}, {0, 100, 200, 100}, {300, 0, 301, 1}}, 100, 100, 20,
         {{0, 0, 5, 5}, {0, 100, 80, 100}, {120, 100, 200, 100}, {300, 0, 301, 1}}},
    };
    for (const EraseCase& c : cases) {
        OutlineList lines = c.before;
        const bool changed = LineTool::eraseAt(lines, c.cx, c.cy, c.r);
        // The return value has to agree with what happened to the list: true exactly when eraseAt
        // left something different from the input, so a circle that touches nothing must report
        // false.
        EXPECT_EQ(changed, !(lines == c.before)) << c.name;
        expectLines(lines, c.after, c.name);
    }
}

TEST(LineToolErase, AlongADragEveryHalfRadiusAndAtTheEnd)
{
    OutlineList lines;
    for (int x = 0; x <= 200; x += 20)
        lines.push_back({float(x), 0, float(x), 200});
    // A horizontal sweep at y = 100 cuts every vertical line there.
    EXPECT_TRUE(LineTool::eraseAlong(lines, 0, 100, 200, 100, 10));
    // Eleven vertical lines, x = 0 to 200 in steps of 20, each cut into an upper and a lower
    // piece. The pieces of one line stay next to each other, at indexes i and i + 1.
    ASSERT_EQ(lines.size(), 22);
    // Samples fall at x = 0, 5, ..., 195: every line but the last is met by
    // a sample through its centre line.
    for (int i = 0; i < 20; i += 2) {
        EXPECT_NEAR(lines[i].y2, 90, 1e-3);
        EXPECT_NEAR(lines[i + 1].y1, 110, 1e-3);
    }
    // The sample nearest to x = 200 is at 195, 5 pixels away, so the circle of radius 10 meets
    // this line with half a chord of sqrt(100 - 25) = 8.66, and the upper piece ends at 91.34
    // instead of 90.
    EXPECT_NEAR(lines[20].y2, 100 - std::sqrt(75.0f), 1e-3);
}

// Shows a 300 x 200 picture in a real window and connects the tool to the fixture's list and
// decoration. The window, the viewport and the tool are given raw pointers to other members, so
// TearDown has to undo the connections before the members go.
class LineToolView : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application object has to exist before any window is created.
        Pelor::Test::widgetApplication();
        window = std::make_unique<DataView::ImageWindow>();
        window->resize(640, 480);
        window->show();
        // Lets the pending show and resize events arrive before the viewport is given a picture
        // and a position.
        QCoreApplication::processEvents();
        image = std::make_unique<DataStorage::DataPyramid>(-1, ISize(300, 200));
        window->MainViewport()->ConnectSource(image.get(), DPoint(), 0);
        // At zoom 1 with the picture's centre as pivot, one view pixel is one image pixel, so the
        // distances in the tests read the same in both systems.
        window->SetImageZoom(1.0, false);
        window->MainViewport()->SetImagePivot(DPoint(150, 100));
        QCoreApplication::processEvents();
        // The tool edits this very list, which lets a test fill it beforehand and inspect it after
        // each event.
        tool.setLines(&lines);
        tool.setLineDecoration(&shape);
        window->MainViewport()->ConnectDecoration(&shape, 1);
        window->SetTool(&tool);
    }
    void TearDown() override
    {
        // Detaches tool and sources while all of them are alive, then destroys the window. Left to
        // the member order, the window, declared first, would go last, after the picture, list,
        // decoration and tool it had been using.
        window->SetTool(nullptr);
        window->MainViewport()->DisconnectAll();
        window.reset();
    }
    // Mouse events carry whole pixels, so the position is rounded and may differ from the
    // requested one by up to half a view pixel on each axis.
    IPoint view(double x, double y) const
    {
        const DPoint v = window->MainViewport()->ImageToViewport(DPoint(x, y));
        return IPoint(int(std::lround(v.x)), int(std::lround(v.y)));
    }
    // Goes through the same rounding as view() and back, giving the image position the tool really
    // saw. Comparing with the requested x and y could fail by the rounding alone.
    DPoint image_(double x, double y) const
    {
        return window->MainViewport()->ViewportToImage(DPoint(view(x, y).x, view(x, y).y));
    }
    // Returns whether the tool took the press. The flag starts as false, so true can come from the
    // tool alone.
    bool press(double x, double y, int mods = 0)
    {
        bool consumed = false;
        tool.OnMousePress(view(x, y), Qt::LeftButton, mods, Qt::LeftButton, &consumed, 0, nullptr);
        return consumed;
    }
    void move(double x, double y, int mods = 0)
    {
        bool consumed = false;
        tool.OnMouseMove(view(x, y), Qt::LeftButton, mods, &consumed, 0, nullptr);
    }
    void release(double x, double y, int mods = 0)
    {
        bool consumed = false;
        // Passes 0 where press and move pass the left button, since that button is no longer held;
        // it is still named as the one that changed.
        tool.OnMouseRelease(view(x, y), 0, mods, Qt::LeftButton, &consumed, 0, nullptr);
    }

    std::unique_ptr<DataView::ImageWindow> window;
    std::unique_ptr<DataStorage::DataPyramid> image;
    OutlineList lines;
    GPU::Decoration shape;
    LineTool tool;
};

TEST_F(LineToolView, AClickMakesAPointAndADragAddsSegmentsEveryTenPixels)
{
    // Both spies are set up before the first press, so their counts cover the whole test.
    QSignalSpy on(&tool, &LineTool::drawed_on), off(&tool, &LineTool::drawed_off);
    EXPECT_TRUE(press(50, 50));
    release(50, 50);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].x1, lines[0].x2);
    ASSERT_EQ(off.size(), 1);
    // The argument tells a point from a line: false after this click, true after the drag below.
    EXPECT_FALSE(off[0][0].toBool());
    // The next click without Shift starts another line.
    press(100, 50);
    move(105, 50); // under 10 pixels: nothing
    // The two entries are the point from the first click and the point this press has just made.
    EXPECT_EQ(lines.size(), 2);
    move(112, 50); // the point becomes a segment
    EXPECT_EQ(lines.size(), 2);
    move(130, 50); // a new segment
    EXPECT_EQ(lines.size(), 3);
    release(133, 52); // the release is always the end
    // The release is about 3.6 pixels from the last position, too short for a segment of its own,
    // so it moves the end of the existing one and the count stays at 3.
    ASSERT_EQ(lines.size(), 3);
    const DPoint end = image_(133, 52);
    EXPECT_FLOAT_EQ(lines.back().x2, float(end.x));
    EXPECT_FLOAT_EQ(lines.back().y2, float(end.y));
    EXPECT_TRUE(off.back()[0].toBool());
    // One signal for each of the two presses; the segments added during the drag send none.
    EXPECT_EQ(on.size(), 2);
    EXPECT_FALSE(tool.lineInProgress());
}

TEST_F(LineToolView, ShiftMakesARubberBandAndContinuesTheLine)
{
    press(20, 20);
    move(60, 20);
    move(70, 80, Qt::ShiftModifier); // the last segment follows
    move(90, 100, Qt::ShiftModifier);
    // The plain move turned the point into a segment, and both Shift moves dragged its end,
    // although each went well over 10 pixels.
    ASSERT_EQ(lines.size(), 1);
    release(90, 100, Qt::ShiftModifier);
    // Shift held at the release keeps the line open for the next press.
    EXPECT_TRUE(tool.lineInProgress());
    press(200, 150); // joined with a straight segment
    release(200, 150);
    ASSERT_EQ(lines.size(), 2);
    // This press has no Shift of its own: the open line is enough to join it, so the new segment
    // starts where the first one ended.
    EXPECT_FLOAT_EQ(lines[1].x1, lines[0].x2);
    EXPECT_FLOAT_EQ(lines[1].x2, float(image_(200, 150).x));
    bool consumed = false;
    // Letting go of the Shift key is what closes the line here, with no mouse event involved.
    tool.OnKeyRelease(Qt::Key_Shift, 0, false, &consumed, 0);
    EXPECT_FALSE(tool.lineInProgress());
}

TEST_F(LineToolView, AFullListRefusesAndOutsidePressesDrawNothing)
{
    QSignalSpy on(&tool, &LineTool::drawed_on);
    EXPECT_FALSE(press(-30, 50));
    release(-30, 50);
    EXPECT_TRUE(lines.isEmpty());
    // Fills the list to its limit. A press on the picture is then still consumed, but it adds no
    // line and sends no drawed_on.
    lines.fill(OutlineLine{1, 1, 2, 2}, 10240);
    EXPECT_TRUE(press(50, 50));
    release(50, 50);
    EXPECT_EQ(lines.size(), 10240);
    EXPECT_EQ(on.size(), 0);
}

TEST_F(LineToolView, TheEraserCutsUnderTheDragAndItsSizeIsClamped)
{
    tool.setMode(LineTool::EraseMode);
    tool.setBrushSize(5);
    // Sizes are held within 10 to 500: 5 is raised to 10, 9000 lowered to 500.
    EXPECT_EQ(tool.brushSize(), 10);
    tool.setBrushSize(9000);
    EXPECT_EQ(tool.brushSize(), 500);
    tool.setBrushSize(40);
    lines = {{10, 100, 290, 100}};
    QSignalSpy off(&tool, &LineTool::drawed_off);
    EXPECT_TRUE(press(100, 50));
    move(100, 150);
    release(100, 150);
    ASSERT_EQ(lines.size(), 2);
    // Size 40 is a diameter, so the cut starts 20 pixels left of the drag. With samples every half
    // radius, 10 pixels, the nearest may be 5 from the line, giving sqrt(400 - 25) = 19.36, which
    // the tolerance of 1 covers.
    EXPECT_NEAR(lines[0].x2, image_(100, 0).x - 20, 1.0);
    // The whole drag reports once, however many samples it erased at.
    ASSERT_EQ(off.size(), 1);
    EXPECT_TRUE(off[0][0].toBool());
}

TEST_F(LineToolView, TheShapeIsClippedToThePicture)
{
    lines = {{-50, 100, 350, 100}, {10, 10, 10, 10}, {50, 50, 60, 60}, {-10, -10, -5, -5}};
    tool.updateLineShape(window->MainViewport(), true, true);
    const auto* s = dynamic_cast<const GPU::cShapeLines*>(shape.FindShape(GPU::cDecoShape::Lines, 1));
    ASSERT_NE(s, nullptr);
    const std::vector<DPoint>& p = s->points;
    // Two points for each line shown. The first line is cut to the picture's width and the third
    // kept whole; the point at (10, 10) and the line beyond the corner add nothing.
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[0], DPoint(0, 100));
    EXPECT_EQ(p[1], DPoint(300, 100));
    EXPECT_EQ(p[2], DPoint(50, 50));
}

// Every way a line can lie against the picture (300 x 200): the shape shows
// the part of it on the picture, with the line's own direction; lines that
// leave nothing there show nothing.
TEST_F(LineToolView, TheShapeShowsThePartOfEveryLineOnThePicture)
{
    struct Row {
        const char* name;
        OutlineLine line;
        bool shown;
        DPoint from, to;
    };
    // The expected ends follow from the line's slope. Across two opposite edges, (-100, 50) to
    // (400, 150) rises 0.2 per pixel, so it enters at x = 0 with y = 70 and leaves at x = 300 with
    // y = 130.
    const Row rows[] = {
        {"inside", {20, 30, 250, 180}, true, {20, 30}, {250, 180}},
        {"across one edge", {-500, 10, 50, 60}, true, {0, 10 + 500.0 * 50 / 550}, {50, 60}},
        {"out through the bottom right corner", {100, 100, 400, 250}, true, {100, 100}, {300, 200}},
        {"out through the top left corner", {100, 50, -100, -50}, true, {100, 50}, {0, 0}},
        {"through a corner and an edge", {-100, -100, 400, 400}, true, {0, 0}, {200, 200}},
        {"across two opposite edges", {-100, 50, 400, 150}, true, {0, 70}, {300, 130}},
        {"a million pixels long", {-1e6f, 100, 1e6f, 100}, true, {0, 100}, {300, 100}},
        {"wholly outside", {-50, -50, -10, 120}, false, {}, {}},
        {"of zero length", {50, 50, 50, 50}, false, {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        lines = {row.line};
        tool.updateLineShape(window->MainViewport(), true, true);
        const auto* s = dynamic_cast<const GPU::cShapeLines*>(shape.FindShape(GPU::cDecoShape::Lines, 1));
        ASSERT_NE(s, nullptr);
        // An update replaces the points of the previous row; if it appended them, the count would
        // grow from row to row.
        ASSERT_EQ(s->points.size(), row.shown ? 2u : 0u);
        if (!row.shown)
            continue;
        EXPECT_NEAR(s->points[0].x, row.from.x, 1e-3);
        EXPECT_NEAR(s->points[0].y, row.from.y, 1e-3);
        EXPECT_NEAR(s->points[1].x, row.to.x, 1e-3);
        EXPECT_NEAR(s->points[1].y, row.to.y, 1e-3);
    }
}

// At any zoom a drag past the picture's edge ends the line where the mouse
// was, in image pixels: the stored line keeps the direction it was drawn in.
TEST_F(LineToolView, ADragPastTheEdgeKeepsItsEndAtEveryZoom)
{
    for (double zoom : {0.25, 1.0, 3.0}) {
        SCOPED_TRACE(zoom);
        window->SetImageZoom(zoom, false);
        window->MainViewport()->SetImagePivot(DPoint(150, 100));
        QCoreApplication::processEvents();
        lines.clear();
        const IPoint start = view(150, 100);
        // Rounding matters at zoom 0.25: 210 * 0.25 = 52.5 becomes 53 view pixels, which is 212
        // image pixels. The check below therefore divides left by the zoom instead of expecting
        // 210.
        const int left = int(std::lround(210 * zoom)); // 60 image pixels past the left edge
        const IPoint past(start.x - left, start.y + 40);
        bool consumed = false;
        tool.OnMousePress(start, Qt::LeftButton, 0, Qt::LeftButton, &consumed, 0, nullptr);
        tool.OnMouseMove(past, Qt::LeftButton, 0, &consumed, 0, nullptr);
        tool.OnMouseRelease(past, 0, 0, Qt::LeftButton, &consumed, 0, nullptr);
        ASSERT_EQ(lines.size(), 1);
        const DPoint a = window->MainViewport()->ViewportToImage(DPoint(start.x, start.y));
        const DPoint b = window->MainViewport()->ViewportToImage(DPoint(past.x, past.y));
        // Exact equality with the unclipped position: clipping belongs to the shape, and a stored
        // end moved to the edge would change the line's slope.
        EXPECT_EQ(lines[0], (OutlineLine{float(a.x), float(a.y), float(b.x), float(b.y)}));
        // Makes sure the drag did leave the picture, without which the test would prove nothing.
        EXPECT_LT(b.x, 0.0);
        EXPECT_NEAR(b.x - a.x, -left / zoom, 1e-6);
        EXPECT_NEAR(b.y - a.y, 40 / zoom, 1e-6);
    }
}

} // namespace
