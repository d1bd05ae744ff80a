// The eyedropper tool on a fast viewport of a shown GPU widget (offscreen
// platform), driven through its slots: which image pixel a click samples at
// a zoom and offset, the signals of presses, moves and releases, point mode
// with its types and cursors, colour tracking, and the clicks it ignores.

#include "dataview/EyeDropperTool.h"
#include "dataview/MultiViewport.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/ViewTestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace EyeDropperToolTestFile {

using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::ChannelSet;
using Pelor::DataStorage::ColorExchange;
using Pelor::DataStorage::DataPyramid;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataView::EyeDropperTool;
using Pelor::DataView::MultiViewport;
using Pelor::GPU::FastViewport;
using Pelor::GPU::GPUWidget;
namespace ElementType = Pelor::DataStorage::ElementType;

constexpr int kLeft = Qt::LeftButton;
// Both sizes stay below 100, so x / 100 and y / 100 stay below 1 and a colour names its pixel: the
// largest red is 0.99, the largest green 0.79.
constexpr int kW = 100;
constexpr int kH = 80;

// Every pixel tells where it is: red x / 100, green y / 100, blue 0.5,
// opaque; the column x = 50 is transparent.
std::vector<float> pixels()
{
    std::vector<float> buffer(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // Rows follow each other without padding, four floats to a pixel: x = 3, y = 2 starts
            // at (2 * 100 + 3) * 4 = 812.
            float* px = &buffer[(size_t(y) * kW + size_t(x)) * 4];
            px[0] = float(x) / 100.0f;
            px[1] = float(y) / 100.0f;
            px[2] = 0.5f;
            px[3] = x == 50 ? 0.0f : 1.0f;
        }
    return buffer;
}

// What the tool has emitted since the last reset. A test starts a new count by assigning
// Emitted(). currentPressed runs parallel to current: entry i of one belongs to entry i of the
// other.
struct Emitted {
    std::vector<std::pair<ColorExchange, IPoint>> presses, selections, current;
    std::vector<bool> currentPressed;
    std::vector<std::pair<IPoint, int>> points;
    std::vector<int> types;
    int releases = 0, requests = 0, disconnects = 0;
};

// Adds a plane of known pixels and a tool with its signals recorded to the shown view of the base
// class, which supplies views, widget, image and viewport(). The tool is neither given the plane
// nor attached here, because the tests differ in what they set before AttachView.
class EyeDropperView : public Pelor::DataView::Test::ShownViewTest {
protected:
    void SetUp() override
    {
        ShownViewTest::SetUp();

        plane = std::make_unique<PixelPlane>(ChannelSet(0x201C), ElementType::Float, ISize(kW, kH));
        const std::vector<float> data = pixels();
        // The buffer is described with the same channel set and element type as the plane, so the
        // values arrive as pixels() wrote them. The stride is in bytes: 100 * 4 * 4 = 1600 a row.
        Pelor::DataStorage::setData(*plane, IRect(0, 0, kW, kH), data.data(), kW * 4 * sizeof(float),
                                    PixelFormat(ChannelSet(0x201C), ElementType::Float));
        tool = std::make_unique<EyeDropperTool>();
        connectSignals();
    }
    void TearDown() override
    {
        // The tool goes before the base takes its view down, and also before plane and got, which
        // live as long as the fixture. The tool's raw plane pointer and the lambdas' this
        // therefore stay valid for the tool's whole life.
        tool.reset();
        ShownViewTest::TearDown();
    }
    void showImage()
    {
        // The shown pyramid is built from the same plane the tool samples, so view and samples
        // speak of the same pixels. Tests that need a view without an image leave this call out.
        image = std::make_unique<DataPyramid>(*plane);
        viewport()->ConnectSource(image.get(), DPoint(), 0);
    }
    void connectSignals()
    {
        QObject::connect(tool.get(), &EyeDropperTool::mousePress,
                         [this](ColorExchange c, IPoint p) { got.presses.emplace_back(c, p); });
        QObject::connect(tool.get(), &EyeDropperTool::colorSelected,
                         [this](ColorExchange c, IPoint p) { got.selections.emplace_back(c, p); });
        QObject::connect(tool.get(), &EyeDropperTool::currentColor, [this](ColorExchange c, IPoint p, bool down) {
            got.current.emplace_back(c, p);
            got.currentPressed.push_back(down);
        });
        QObject::connect(tool.get(), &EyeDropperTool::pointSelected,
                         [this](IPoint p, int type) { got.points.emplace_back(p, type); });
        QObject::connect(tool.get(), &EyeDropperTool::pointTypeChanged, [this](int t) { got.types.push_back(t); });
        QObject::connect(tool.get(), &EyeDropperTool::mouseRelease, [this] { ++got.releases; });
        QObject::connect(tool.get(), &EyeDropperTool::colorRequested, [this] { ++got.requests; });
        QObject::connect(tool.get(), &EyeDropperTool::disconnected, [this] { ++got.disconnects; });
    }
    bool cursorShows(const QCursor& c) const
    {
        // Compares hot spot and picture, so two separately built cursors with the same content
        // count as equal.
        return widget->cursor().hotSpot() == c.hotSpot() &&
               widget->cursor().pixmap().toImage() == c.pixmap().toImage();
    }

    std::unique_ptr<PixelPlane> plane;
    std::unique_ptr<EyeDropperTool> tool;
    Emitted got;
};

TEST_F(EyeDropperView, ClickSamplesTheImagePixelUnderTheCursor)
{
    showImage();
    // At zoom 8 the image covers the whole view.
    views->SetImagePivotZoom(DPoint(50, 41), 8.0, false);
    const DPoint offset = viewport()->Offset();
    tool->SetPlane(plane.get());
    // One pixel instead of a square, so the colour can be compared with the exact value of that
    // pixel.
    tool->sampleSize = 1;
    tool->AttachView(views.get());
    // Corners, a point near the middle and an arbitrary one. With an offset of (0, 28), for
    // example, (409, 299) gives 409 / 8 = 51.1 and 327 / 8 = 40.9, which is pixel (51, 40).
    // Rounding instead of truncating would give row 41.
    for (IPoint v : {IPoint(0, 0), IPoint(409, 299), IPoint(799, 599), IPoint(123, 457)}) {
        SCOPED_TRACE(testing::Message() << v.x << "," << v.y);
        got = Emitted();
        // The image pixel: (v + offset) / zoom, truncated.
        const IPoint p(int(std::trunc((v.x + offset.x) / 8.0)), int(std::trunc((v.y + offset.y) / 8.0)));
        // Guards the test's own choice of points: outside the image or on the transparent column a
        // single-pixel sample emits no colour, and the checks below would fail for the wrong
        // reason.
        ASSERT_TRUE(p.x >= 0 && p.x < kW && p.x != 50 && p.y >= 0 && p.y < kH);
        bool consumed = false;
        // The arguments after the point are the buttons held, the modifiers and the button that
        // changed. A press has kLeft in both button places, the release below has 0 held and kLeft
        // changed.
        tool->OnMousePress(v, kLeft, 0, kLeft, &consumed, 0, nullptr);
        EXPECT_TRUE(consumed);
        ASSERT_EQ(got.presses.size(), 1u);
        EXPECT_EQ(got.presses[0].second, p);
        const ColorExchange& c = got.presses[0].first;
        // A sampled colour carries colour space 2. The empty value, seen in the tracking test,
        // carries 0.
        EXPECT_EQ(c.colorSpace, 2);
        EXPECT_FLOAT_EQ(c.values[0], float(p.x) / 100.0f);
        EXPECT_FLOAT_EQ(c.values[1], float(p.y) / 100.0f);
        EXPECT_FLOAT_EQ(c.values[2], 0.5f);
        EXPECT_EQ(c.values[3], 1.0f);
        // A press that finds a colour also asks for it once through colorRequested; the presses
        // that find none leave this count at 0.
        EXPECT_EQ(got.requests, 1);
        tool->OnMouseRelease(v, 0, 0, kLeft, &consumed, 0, nullptr);
        EXPECT_EQ(got.releases, 1);
    }
    tool->Detach();
    // got was last reset at the start of the final round, so the 1 comes from Detach.
    EXPECT_EQ(got.disconnects, 1);
}

TEST_F(EyeDropperView, DragReportsTheMeanOfTheSquare)
{
    showImage();
    views->SetImagePivotZoom(DPoint(50, 40), 1.0, false);
    tool->SetPlane(plane.get());
    tool->AttachView(views.get());
    // At zoom 1 one image pixel is one view pixel, so adding x and y to the image's origin lands
    // on that pixel. In a view of 800x600 with the pivot (50, 40) in its centre the origin is
    // (350, 260).
    const DPoint origin = viewport()->ImageToViewport(DPoint(0, 0));
    auto at = [&](int x, int y) { return IPoint(int(origin.x) + x, int(origin.y) + y); };
    bool consumed = false;
    tool->OnMousePress(at(10, 10), kLeft, 0, kLeft, &consumed, 0, nullptr);
    // A square across the transparent column: that column does not count.
    tool->OnMouseMove(at(50, 20), kLeft, 0, &consumed, 0, nullptr);
    // The press went into presses, not selections, so this one entry is from the move.
    ASSERT_EQ(got.selections.size(), 1u);
    EXPECT_EQ(got.selections[0].second, IPoint(50, 20));
    const ColorExchange& c = got.selections[0].first;
    // Columns left and right of 50 balance out, and red would be 0.50 with the column counted too.
    // The alpha of exactly 1 below is what shows that the transparent pixels were left out of the
    // mean.
    EXPECT_NEAR(c.values[0], (0.49 + 0.51) / 2, 1e-6);
    EXPECT_NEAR(c.values[1], 0.20, 1e-6);
    EXPECT_EQ(c.values[3], 1.0f);
    // Without the button: no selection.
    tool->OnMouseMove(at(30, 20), 0, 0, &consumed, 0, nullptr);
    EXPECT_EQ(got.selections.size(), 1u);
    // A single transparent pixel fails: no signal.
    tool->sampleSize = 1;
    tool->OnMouseMove(at(50, 20), kLeft, 0, &consumed, 0, nullptr);
    // With a sample size of 1 the square is the transparent pixel alone, so nothing is left to
    // average.
    EXPECT_EQ(got.selections.size(), 1u);
    tool->OnMouseRelease(at(50, 20), 0, 0, kLeft, &consumed, 0, nullptr);
    tool->Detach();
}

TEST_F(EyeDropperView, PressOutsideTheImageIsConsumedButSilent)
{
    showImage();
    views->SetImagePivotZoom(DPoint(50, 40), 1.0, false);
    tool->SetPlane(plane.get());
    // Point mode is on so that both a colour and a point could be reported; the checks below show
    // that neither is.
    tool->pointMode = true;
    tool->AttachView(views.get());
    bool consumed = false;
    tool->OnMousePress(IPoint(5, 5), kLeft, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_TRUE(consumed);
    // The press is held although it sampled nothing. That pairs it with its release, which is
    // consumed and reported like any other.
    EXPECT_TRUE(tool->IsPressed());
    EXPECT_TRUE(got.presses.empty());
    EXPECT_TRUE(got.points.empty());
    EXPECT_EQ(got.requests, 0);
    consumed = false;
    tool->OnMouseRelease(IPoint(5, 5), 0, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(got.releases, 1);
    EXPECT_FALSE(tool->IsPressed());
    // Other buttons are not taken.
    consumed = false;
    tool->OnMousePress(IPoint(400, 300), Qt::RightButton, 0, Qt::RightButton, &consumed, 0, nullptr);
    EXPECT_FALSE(consumed);
    tool->Detach();
}

TEST_F(EyeDropperView, ViewWithoutImageLeavesEventsAlone)
{
    // The tool has a plane to sample, so it is the missing image in the view that makes it pass
    // the events on. One consumed flag serves both calls, as neither may set it.
    tool->SetPlane(plane.get());
    tool->AttachView(views.get());
    bool consumed = false;
    tool->OnMousePress(IPoint(5, 5), kLeft, 0, kLeft, &consumed, 0, nullptr);
    tool->OnMouseMove(IPoint(6, 6), kLeft, 0, &consumed, 0, nullptr);
    EXPECT_FALSE(consumed);
    EXPECT_FALSE(tool->IsPressed());
    tool->Detach();
}

TEST_F(EyeDropperView, PointModeReportsTypesAndShowsThemInTheCursor)
{
    showImage();
    views->SetImagePivotZoom(DPoint(50, 40), 1.0, false);
    tool->SetPlane(plane.get());
    tool->pointMode = true;
    tool->AttachView(views.get());
    // Attaching already shows the cursor of type 0, before any key or mouse event.
    EXPECT_TRUE(cursorShows(tool->Cursor(0)));
    EXPECT_EQ(tool->Cursor(1).hotSpot(), QPoint(2, 15));
    EXPECT_EQ(tool->Cursor(1).shape(), Qt::BitmapCursor);
    EXPECT_FALSE(tool->Cursor(1).pixmap().toImage() == tool->Cursor(2).pixmap().toImage());
    const DPoint origin = viewport()->ImageToViewport(DPoint(0, 0));
    // At zoom 1 this is image pixel (7, 9), the point expected from every press in the loop.
    const IPoint at(int(origin.x) + 7, int(origin.y) + 9);

    struct Case {
        int modifiers;
        int type;
    } cases[] = {
        {Qt::ShiftModifier, 1},
        {Qt::AltModifier, 2},
        {Qt::ShiftModifier | Qt::AltModifier, 1},
        {0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifiers);
        got = Emitted();
        bool consumed = false;
        // The type follows the modifiers, not the key: with both held the key is Alt, yet the type
        // is 1, because Shift goes before Alt. With no modifiers the Shift key serves to bring the
        // type back to 0.
        tool->OnKeyPress(c.modifiers & Qt::AltModifier ? Qt::Key_Alt : Qt::Key_Shift, c.modifiers, false, &consumed,
                         0);
        // The key changes the type but is left unconsumed.
        EXPECT_FALSE(consumed);
        EXPECT_EQ(got.types, std::vector<int>{c.type});
        EXPECT_TRUE(cursorShows(tool->Cursor(c.type)));
        tool->OnMousePress(at, kLeft, c.modifiers, kLeft, &consumed, 0, nullptr);
        ASSERT_EQ(got.points.size(), 1u);
        EXPECT_EQ(got.points[0], std::make_pair(IPoint(7, 9), c.type));
        // Keys while pressed change nothing.
        tool->OnKeyRelease(Qt::Key_Shift, 0, false, &consumed, 0);
        // The key release came with no modifiers, which would have added a type 0 had the button
        // not been down.
        EXPECT_EQ(got.types.size(), 1u);
        tool->OnMouseRelease(at, 0, c.modifiers, kLeft, &consumed, 0, nullptr);
        // The mouse release works the type out again from its own modifiers and reports it even
        // when it is unchanged.
        EXPECT_EQ(got.types, (std::vector<int>{c.type, c.type}));
    }
    // Keys other than Shift and Alt, an already consumed key, or point mode
    // off: nothing.
    got = Emitted();
    bool consumed = false;
    tool->OnKeyPress(Qt::Key_Control, Qt::ControlModifier, false, &consumed, 0);
    consumed = true;
    tool->OnKeyPress(Qt::Key_Shift, Qt::ShiftModifier, false, &consumed, 0);
    tool->pointMode = false;
    consumed = false;
    tool->OnKeyPress(Qt::Key_Shift, Qt::ShiftModifier, false, &consumed, 0);
    // One check covers the three key presses above, as none of them may add an entry.
    EXPECT_TRUE(got.types.empty());
    // Point mode off: the plain cursor whatever the type.
    tool->UpdateCursor(0);
    EXPECT_TRUE(cursorShows(tool->Cursor(0)));

    // A default type out of range keeps the cursor index in range.
    tool->pointMode = true;
    tool->defaultPointType = 7;
    tool->OnKeyRelease(Qt::Key_Shift, 0, false, &consumed, 0);
    // The type is kept and reported as it was set; the fallback to type 0 concerns the cursor
    // picture alone.
    EXPECT_EQ(tool->PointType(), 7);
    EXPECT_TRUE(cursorShows(tool->Cursor(0)));
    tool->Detach();
}

TEST_F(EyeDropperView, TrackingReportsThePixelUnderTheCursor)
{
    showImage();
    views->SetImagePivotZoom(DPoint(50, 40), 1.0, false);
    tool->SetPlane(plane.get());
    tool->trackColor = true;
    tool->AttachView(views.get());
    const DPoint origin = viewport()->ImageToViewport(DPoint(0, 0));
    bool consumed = false;
    // No button is held: tracking reports on plain moves, where selections need the left button.
    tool->OnMouseMove(IPoint(int(origin.x) + 20, int(origin.y) + 30), 0, 0, &consumed, 0, nullptr);
    EXPECT_TRUE(consumed);
    ASSERT_EQ(got.current.size(), 1u);
    EXPECT_EQ(got.current[0].second, IPoint(20, 30));
    EXPECT_FLOAT_EQ(got.current[0].first.values[0], 0.2f);
    EXPECT_FALSE(got.currentPressed[0]);
    // The transparent column: the empty value.
    tool->OnMouseMove(IPoint(int(origin.x) + 50, int(origin.y) + 30), 0, 0, &consumed, 0, nullptr);
    ASSERT_EQ(got.current.size(), 2u);
    // Unlike a selection, tracking does report a transparent pixel, with the empty value, so that
    // a listener can drop the colour it last showed.
    EXPECT_EQ(got.current[1].first.colorSpace, 0);
    EXPECT_EQ(got.current[1].first.values[0], 0.0f);
    // A press reports it as pressed.
    tool->OnMousePress(IPoint(int(origin.x) + 20, int(origin.y) + 30), kLeft, 0, kLeft, &consumed, 0, nullptr);
    ASSERT_EQ(got.current.size(), 3u);
    EXPECT_TRUE(got.currentPressed[2]);
    tool->OnMouseRelease(IPoint(0, 0), 0, 0, kLeft, &consumed, 0, nullptr);
    // Leaving: the empty value at (-1, -1), and the saved cursor back.
    widget->setCursor(Qt::CrossCursor);
    tool->OnLeave(IPoint(0, 0));
    // One more than after the press: the release in between added no tracking report.
    ASSERT_EQ(got.current.size(), 4u);
    EXPECT_EQ(got.current[3].second, IPoint(-1, -1));
    tool->Detach();
}

TEST_F(EyeDropperView, SetPlaneRefusesAnEmptyPlaneAndClearsOtherSources)
{
    DataPyramid pyramid(*plane);
    // Set directly, so that the next call has another source to clear.
    tool->pyramid = &pyramid;
    PixelPlane empty;
    tool->SetPlane(&empty);
    EXPECT_EQ(tool->plane, nullptr);
    // The other source is cleared even though the empty plane itself was refused.
    EXPECT_EQ(tool->pyramid, nullptr);
    tool->SetPlane(plane.get());
    EXPECT_EQ(tool->plane, plane.get());
    tool->SetPlane(nullptr);
    EXPECT_EQ(tool->plane, nullptr);

    // Without a source a click samples nothing.
    showImage();
    tool->AttachView(views.get());
    bool consumed = false;
    tool->OnMousePress(IPoint(400, 300), kLeft, 0, kLeft, &consumed, 0, nullptr);
    // Consuming depends on the view having an image, not on the tool having a source.
    EXPECT_TRUE(consumed);
    EXPECT_TRUE(got.presses.empty());
    EXPECT_EQ(got.requests, 0);
    tool->Detach();
}

} // namespace EyeDropperToolTestFile
