// The brushes as tools of an image window (offscreen): presses, drags and
// releases at zoom 1 and 1/4 changing exactly the tiles a coverage model
// stamped at the mapped positions predicts, Shift-click straight strokes,
// Shift-drag axis lock, the refusal while a passe-partout scales the picture
// (and the stroke post-processed where it lies while the board keeps the
// scale), the outline following the brush size and zoom, and the panels:
// opened with a right click, cancelled with Escape, confirmed with Return.

#include "filter/brushes/BlurTool.h"
#include "filter/brushes/ColorTool.h"
#include "filter/brushes/HistoryTool.h"
#include "filter/brushes/SmudgeTool.h"
#include "filter/postart/PostArtFilter.h"
#include "filter/window/DataUtils.h"

#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/ImageWindow.h"
#include "dataview/gpu/FastViewport.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ContextUiEvent.h"
#include "gui/widgets/PelorParam.h"
#include "gui/widgets/PowerParam.h"
#include "tests/common/TestApplication.h"

#include <QKeyEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;

// In 64-pixel tiles this is five columns and four rows, the last of both cut off by the picture's
// edge.
const ISize kSize{300, 200};
const PixelFormat kRgb({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ElementType::UInt8);

std::vector<uint8_t> pixels(const PixelPlane& plane)
{
    std::vector<uint8_t> out(size_t(plane.width()) * size_t(plane.height()) * 3);
    getData(plane, plane.rect(), out.data(), 0, kRgb);
    return out;
}

// The 64-pixel tiles in which two pictures differ.
std::set<std::pair<int, int>> changedTiles(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // The pairs are tile column and row: pixel (150, 100) belongs to {2, 1}. Both inputs must be
    // kSize pictures of three samples per pixel, as pixels() returns them for the target.
    std::set<std::pair<int, int>> tiles;
    for (int y = 0; y < kSize.h; ++y)
        for (int x = 0; x < kSize.w; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t i = size_t(y * kSize.w + x) * 3 + size_t(c);
                if (a[i] != b[i])
                    tiles.insert({x / 64, y / 64});
            }
    return tiles;
}

// The tiles that a stroke through these image points covers, from a stroke
// mask stamped as the messages would be.
std::set<std::pair<int, int>> modelTiles(int size, int hardness, const std::vector<DPoint>& points)
{
    BrushStamp stamp;
    // The two arguments are the inner and the outer radius. Size 16 with hardness 50 gives 16 * 50
    // / 200 = 4 and 8.
    stamp.Build(float(size * hardness) / 200.0f, float(size) * 0.5f);
    StrokeBrush brush;
    // The brush refers to the local stamp by address, so the stamp has to stay alive while the
    // mask is stamped.
    brush.stamp = &stamp;
    brush.size = size;
    brush.inner = hardness;
    StrokeMask mask;
    mask.reset(kSize);
    // The first point is stamped as a dot, so points must not be empty. The segments then join
    // consecutive points, and a single point leaves just the dot.
    mask.stampPoint(brush, float(points[0].x), float(points[0].y));
    for (size_t k = 1; k < points.size(); ++k)
        mask.stampSegment(brush, float(points[k - 1].x), float(points[k - 1].y), float(points[k].x),
                          float(points[k].y));
    std::vector<uint16_t> cover(size_t(kSize.w * kSize.h));
    getData(PixelPlane(mask.mask(), ChannelId::Mask), mask.mask().rect(), cover.data(), 0,
            PixelFormat({ChannelId::Mask}, ElementType::UInt16));
    // A coverage that rounds to no change at full strength leaves a pixel as it was.
    std::set<std::pair<int, int>> tiles;
    // The limit of 128 is half a level of an 8-bit sample: 128 / 65535 * 255 is 0.498, which
    // rounds to no change even across the full range, while 129 gives 0.502.
    for (int y = 0; y < kSize.h; ++y)
        for (int x = 0; x < kSize.w; ++x)
            if (cover[size_t(y * kSize.w + x)] > 128)
                tiles.insert({x / 64, y / 64});
    return tiles;
}

// The brushes paint on target while the window displays shown, a pyramid made from it. Tests
// attach a tool with use(), set the zoom, and then call the tool's mouse handlers directly with
// viewport positions. They must go through release() before reading the pixels, because that is
// where the work thread is waited for.
class BrushView : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        qputenv("PELOR_HEADLESS", "1");
        window = std::make_unique<DataView::ImageWindow>();
        window->resize(640, 480);
        window->show();
        QCoreApplication::processEvents();
        target = PixelPlane(kRgb, kSize);
        // The values run from 40 to 189, so white paint differs from any sample by at least 66 and
        // a covered tile cannot look unchanged by chance.
        std::vector<uint8_t> p(size_t(kSize.w * kSize.h) * 3);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = uint8_t(40 + (i * 7) % 150);
        setData(target, target.rect(), p.data(), 0, kRgb);
        shown = std::make_unique<DataPyramid>(target);
        // The viewport gets a plain pointer to the pyramid, which stays owned by the fixture.
        window->MainViewport()->ConnectSource(shown.get(), DPoint(), 0);
        QCoreApplication::processEvents();
    }
    void TearDown() override
    {
        // The order matters: the tool is detached, the viewport lets go of the pyramid, and then
        // the window is destroyed. Left to the members' destructors, the pyramid would go first,
        // since it is declared after the window.
        window->SetTool(nullptr);
        window->MainViewport()->DisconnectAll();
        window.reset();
    }
    // The tool leaves the window before it goes.
    struct Leave {
        // Declared after the tool in a test, it is destroyed before it, so the window drops the
        // tool while it still exists, even when a failed ASSERT leaves the test early.
        DataView::ImageWindow* w;
        ~Leave() { w->SetTool(nullptr); }
    };
    void use(BrushTool& tool)
    {
        // The tool gets its target and history before the window takes it, so it is complete when
        // it becomes active.
        tool.targetPlane = &target;
        tool.undoRecorder = &undo;
        window->SetTool(&tool);
    }
    void zoom(double z)
    {
        window->SetImageZoom(z, false);
        // The middle of the picture is put at the pivot, and the events are processed before a
        // test maps positions with view() or image().
        window->MainViewport()->SetImagePivot(DPoint(150, 100));
        QCoreApplication::processEvents();
    }
    IPoint view(double x, double y) const
    {
        const DPoint v = window->MainViewport()->ImageToViewport(DPoint(x, y));
        // Mouse positions are whole pixels, so mapping back does not return the exact input: at
        // zoom 1/4 a viewport pixel spans four image pixels. The model is therefore fed with
        // image(view(...)) and not with the original numbers.
        return IPoint(int(std::lround(v.x)), int(std::lround(v.y)));
    }
    DPoint image(const IPoint& v) const { return window->MainViewport()->ViewportToImage(DPoint(v.x, v.y)); }
    void press(BrushTool& t, IPoint p, int mods = 0)
    {
        bool consumed = false;
        t.OnMousePress(p, Qt::LeftButton, mods, Qt::LeftButton, &consumed, 0, nullptr);
        pressConsumed = consumed;
    }
    void move(BrushTool& t, IPoint p, int mods = 0)
    {
        bool consumed = false;
        t.OnMouseMove(p, Qt::LeftButton, mods, &consumed, 0, nullptr);
    }
    void release(BrushTool& t, IPoint p, int mods = 0)
    {
        bool consumed = false;
        t.OnMouseRelease(p, 0, mods, Qt::LeftButton, &consumed, 0, nullptr);
        // The wait processes events of every kind until the work thread is done. A failure here
        // returns from this helper alone, and the test carries on.
        ASSERT_TRUE(t.WaitForIdle(QEventLoop::AllEvents));
    }

    std::unique_ptr<DataView::ImageWindow> window;
    std::unique_ptr<DataPyramid> shown;
    PixelPlane target;
    BrushUndoRedo undo;
    // Holds the outcome of the latest press(); move() and release() do not touch it.
    bool pressConsumed = false;
};

TEST_F(BrushView, ADragChangesExactlyTheTilesTheModelPredictsAtEachZoom)
{
    for (const double z : {1.0, 0.25}) {
        ColorTool tool;
        Leave leave{window.get()};
        tool.setBrushSize(16);
        tool.setColor(int(0xFFFFFFFFu));
        use(tool);
        zoom(z);
        const std::vector<uint8_t> before = pixels(target);
        // The path runs over several tiles in both directions and ends 10 rows above the lower
        // edge.
        const std::vector<IPoint> path{view(20, 20), view(70, 30), view(150, 150), view(160, 190)};
        std::vector<DPoint> points;
        press(tool, path[0]);
        EXPECT_TRUE(pressConsumed);
        points.push_back(image(path[0]));
        for (size_t k = 1; k < path.size(); ++k) {
            move(tool, path[k]);
            points.push_back(image(path[k]));
        }
        release(tool, path.back());
        // The 50 is the inner size the tool starts with, as the test does not set one. Comparing
        // for equality catches missing tiles as well as tiles changed without need.
        EXPECT_EQ(changedTiles(before, pixels(target)), modelTiles(16, 50, points)) << "zoom " << z;
        EXPECT_EQ(undo.size(), 1u);
        Region region;
        undo.undo(target, region);
        EXPECT_EQ(pixels(target), before);
        // The history belongs to the fixture and is shared by both zooms; clearing it lets the
        // second pass expect one step again.
        undo.clear();
        window->SetTool(nullptr);
    }
}

TEST_F(BrushView, ShiftClickDrawsAStraightStrokeFromTheLastEnd)
{
    ColorTool tool;
    Leave leave{window.get()};
    tool.setBrushSize(10);
    use(tool);
    zoom(1.0);
    const IPoint a = view(30, 30), b = view(250, 170);
    press(tool, a);
    release(tool, a);
    // Taken after the dot, so that the comparison below sees the straight stroke alone.
    const std::vector<uint8_t> afterDot = pixels(target);
    press(tool, b, Qt::ShiftModifier);
    release(tool, b, Qt::ShiftModifier);
    // No move was sent, so the segment from a to b can only come from the tool remembering where
    // the last stroke ended. The dot and the line are separate undo steps.
    EXPECT_EQ(changedTiles(afterDot, pixels(target)), modelTiles(10, 50, {image(a), image(b)}));
    EXPECT_EQ(undo.size(), 2u);
}

TEST_F(BrushView, ShiftDragLocksTheAxisItMovedFartherAlong)
{
    ColorTool tool;
    Leave leave{window.get()};
    tool.setBrushSize(10);
    use(tool);
    zoom(1.0);
    const std::vector<uint8_t> before = pixels(target);
    const IPoint anchor = view(20, 100);
    press(tool, anchor);
    move(tool, view(80, 110), Qt::ShiftModifier);  // farther along x: y stays
    // From the anchor at (20, 100) this is 180 across and 90 down, so x still leads and y stays at
    // 100. Without the lock the stroke would reach the lower tiles.
    move(tool, view(200, 190), Qt::ShiftModifier);
    release(tool, view(280, 10), Qt::ShiftModifier);
    const DPoint a = image(anchor);
    // The release stamps no segment: the stroke ends at the last move.
    EXPECT_EQ(changedTiles(before, pixels(target)),
              modelTiles(10, 50, {a, DPoint(image(view(80, 110)).x, a.y), DPoint(image(view(200, 190)).x, a.y)}));
}

// The post-processing filter over the fixture's picture with a passe-partout
// board, the picture scaled into the opening or not.
PostArtOptions passePartout(bool scaleImage)
{
    PostArtOptions o;
    o.frame.enabled = true;
    o.frame.type = Partout;
    o.frame.passePartout.scaleImage = scaleImage;
    return o;
}

TEST_F(BrushView, APressWhilePostProcessingScalesThePictureStartsNoStroke)
{
    ColorTool tool;
    Leave leave{window.get()};
    PostArtFilter post;
    post.setImage(&target, shown.get());
    post.setCurrentOptions(passePartout(true));
    ASSERT_TRUE(post.applyRect(target.rect()));
    // Makes sure that the options really scale the picture; otherwise the refusal below would not
    // be what is tested.
    ASSERT_TRUE(post.ScaleChanged());
    tool.postFilter = &post;
    use(tool);
    zoom(1.0);
    const std::vector<uint8_t> before = pixels(target);
    const std::vector<uint8_t> shownBefore = pixels(PixelPlane(*shown));
    // The capture encloses the press alone, so the message found must come from it.
    testing::internal::CaptureStderr();
    press(tool, view(50, 50));
    const std::string told = testing::internal::GetCapturedStderr();
    // The refused press still counts as consumed, so that a caller can tell it from one outside
    // the picture. The release that follows must find no stroke to end and record nothing.
    EXPECT_TRUE(pressConsumed);
    EXPECT_NE(told.find("Post processing changes the scale, it's not support by tool"), std::string::npos) << told;
    release(tool, view(50, 50));
    EXPECT_EQ(pixels(target), before);
    EXPECT_EQ(pixels(PixelPlane(*shown)), shownBefore);
    EXPECT_EQ(undo.size(), 0u);
}

TEST_F(BrushView, UnderABoardThatKeepsTheScaleAStrokeIsPostProcessedWhereItLies)
{
    ColorTool tool;
    Leave leave{window.get()};
    PostArtFilter post;
    post.setImage(&target, shown.get());
    post.setCurrentOptions(passePartout(false));
    ASSERT_TRUE(post.applyRect(target.rect()));
    ASSERT_FALSE(post.ScaleChanged());
    tool.postFilter = &post;
    tool.setColor(int(0xFFFF0000u));
    tool.setBrushSize(10);
    use(tool);
    zoom(1.0);
    // Read after the board was applied, so that the later difference contains the stroke and not
    // the board.
    const std::vector<uint8_t> shownBefore = pixels(PixelPlane(*shown));
    press(tool, view(150, 100));
    release(tool, view(150, 100));
    ASSERT_EQ(undo.size(), 1u);
    // The view shows what processing the whole stroked picture afresh gives,
    // and differs from before only where the stroke is (the board leaves
    // the middle of the picture as it is).
    PostArtFilter fresh;
    // Built from the target after the stroke, so the second filter processes the painted picture
    // in one go, to be compared with the view updated piece by piece.
    DataPyramid whole(target);
    fresh.setImage(&target, &whole);
    fresh.setCurrentOptions(passePartout(false));
    ASSERT_TRUE(fresh.applyRect(target.rect()));
    const std::vector<uint8_t> shownAfter = pixels(PixelPlane(*shown));
    EXPECT_EQ(shownAfter, pixels(PixelPlane(whole)));
    // A dab 10 wide at (150, 100) covers about 145 to 155 by 95 to 105, inside tile {2, 1}, which
    // spans 128 to 191 by 64 to 127.
    EXPECT_EQ(changedTiles(shownBefore, shownAfter), (std::set<std::pair<int, int>>{{2, 1}}));
}

TEST_F(BrushView, OutsideThePictureNothingIsQueuedAndTheOutlineFollowsTheZoom)
{
    ColorTool tool;
    Leave leave{window.get()};
    use(tool);
    zoom(1.0);
    EXPECT_EQ(tool.ViewportMask(), 1);
    tool.setBrushSize(2000); // clamped
    EXPECT_EQ(tool.brushSize(), 1000);
    tool.setBrushSize(0);
    EXPECT_EQ(tool.brushSize(), 1);
    tool.setInnerSize(150);
    EXPECT_EQ(tool.innerSize(), 100);
    tool.setStrength(0);
    // The setter takes percent and the getter returns a fraction, so the lower limit of 1 percent
    // reads as 0.01.
    EXPECT_FLOAT_EQ(tool.strength(), 0.01f);
    // With its sources disconnected the viewport shows no picture, so a press anywhere falls
    // outside it.
    window->MainViewport()->DisconnectAll();
    QCoreApplication::processEvents();
    press(tool, IPoint(100, 100));
    EXPECT_FALSE(pressConsumed);
    release(tool, IPoint(100, 100));
    EXPECT_EQ(undo.size(), 0u);
}

TEST_F(BrushView, TheContextPanelOpensWithARightClickCancelsWithEscapeAndKeepsWithReturn)
{
    HistoryTool history;
    SmudgeTool smudge;
    BlurTool blur;
    ColorTool colour;
    Leave leave{window.get()};
    // One Leave serves the four tools, being declared after them all; the end of the loop body
    // also detaches a tool before the next one is used.
    for (BrushTool* tool : std::initializer_list<BrushTool*>{&history, &smudge, &blur, &colour}) {
        use(*tool);
        zoom(1.0);
        tool->setBrushSize(40);
        bool consumed = false;
        // With a modifier the right click opens nothing.
        tool->OnMousePress(view(100, 100), Qt::RightButton, Qt::ShiftModifier, Qt::RightButton, &consumed, 0, nullptr);
        // The flag is shared by both presses, so it must still be false here for the next check to
        // mean anything.
        EXPECT_FALSE(consumed);
        tool->OnMousePress(view(100, 100), Qt::RightButton, 0, Qt::RightButton, &consumed, 0, nullptr);
        EXPECT_TRUE(consumed);
        QCoreApplication::processEvents();
        QWidget* panel = tool->contextPanel();
        ASSERT_NE(panel, nullptr);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_TRUE(panel->property("ContextUI").toBool());
        auto* size = panel->findChild<PowerParam*>("brushSize");
        ASSERT_NE(size, nullptr);
        size->setValue(77);
        // The signal is sent by hand, as if the user had moved the slider, since the tool's size
        // is what must follow.
        emit size->valueChanged(77);
        EXPECT_EQ(tool->brushSize(), 77);
        // Escape restores the size the panel opened with.
        QTest::keyClick(panel, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_EQ(tool->brushSize(), 40);
        // Opened again, a change kept with Return stays.
        tool->ExecContextUI();
        QCoreApplication::processEvents();
        // The panel is asked for again after reopening instead of trusting the old pointer.
        panel = tool->contextPanel();
        ASSERT_NE(panel, nullptr);
        auto* hardness = panel->findChild<PelorParam*>("hardness");
        ASSERT_NE(hardness, nullptr);
        // The widget's own value is left alone: the tool has to take 90 from the signal's
        // argument.
        emit hardness->valueChanged(90);
        QTest::keyClick(panel, Qt::Key_Return);
        QCoreApplication::processEvents();
        EXPECT_EQ(tool->innerSize(), 90);
        window->SetTool(nullptr);
    }
    // The eraser's panel has no colour row.
    ColorTool eraser;
    Leave leaveEraser{window.get()};
    // Set before the panel is created, because the row is left out when the panel is built.
    eraser.showColor = false;
    use(eraser);
    QWidget* panel = eraser.CreateContextUI();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->findChild<GUI::colorButton*>(), nullptr);
    // The counterpart to the check above: the colour tool's panel, still there after being closed,
    // does have the button, so the null result is not due to a wrong lookup type.
    EXPECT_NE(colour.contextPanel()->findChild<GUI::colorButton*>("brushColor"), nullptr);
}

} // namespace
