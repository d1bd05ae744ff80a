// The preview rectangle tool on a fast viewport of a shown GPU widget
// (offscreen platform), driven through its slots: the rectangle set by the
// owner and never reported, the outline and corner brackets, drags with the
// drag distance and the clamping into the image, the double-click re-centre,
// the preview hidden while a button is held, the under-mask, and the
// disabled tool.

#include "dataview/PreviewRectTool.h"
#include "dataview/MultiViewport.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/DecoShapes.h"
#include "dataview/gpu/DrawItemWO.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/ViewTestSupport.h"

#include <QApplication>
#include <QRect>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace PreviewRectToolTestFile {

using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::ChannelSet;
using Pelor::DataStorage::DataPyramid;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataView::MultiViewport;
using Pelor::DataView::PreviewRectTool;
using Pelor::DataView::clampRectToImage;
using Pelor::GPU::cDecoShape;
using Pelor::GPU::cShapeArea;
using Pelor::GPU::cShapeLines;
using Pelor::GPU::Decoration;
using Pelor::GPU::FastViewport;
using Pelor::GPU::GPUWidget;
namespace ElementType = Pelor::DataStorage::ElementType;

constexpr int kLeft = Qt::LeftButton;

TEST(PreviewRectClamp, MovesOvershootsBackIntoTheImage)
{
    const ISize image(100, 80);
    struct Case {
        IRect in, out;
    } cases[] = {
        {{10, 10, 30, 30}, {10, 10, 30, 30}},
        {{-5, 10, 15, 30}, {0, 10, 20, 30}},
        {{90, -3, 110, 17}, {80, 0, 100, 20}},
        {{95, 75, 105, 85}, {90, 70, 100, 80}},
        {{-10, -10, 150, 20}, {-60, 0, 100, 30}},  // wider than the image
        {{20, 70, 40, 170}, {20, -20, 40, 80}},    // taller
    };
    for (const Case& c : cases)
        EXPECT_EQ(clampRectToImage(c.in, image), c.out);
}

class PreviewView : public Pelor::DataView::Test::ShownViewTest {
protected:
    void SetUp() override
    {
        ShownViewTest::SetUp();
        image = std::make_unique<DataPyramid>(ChannelSet(0x201C), ElementType::UInt8, ISize(400, 300));
        viewport()->ConnectSource(image.get(), DPoint(), 0);
        // Zoom 1, the image centred: image pixel (0, 0) at viewport (200, 150).
        views->SetImagePivotZoom(DPoint(200, 150), 1.0, false);
        tool = std::make_unique<PreviewRectTool>();
        QObject::connect(tool.get(), &PreviewRectTool::effectRectChanged,
                         [this](QRect r) { reported.push_back(r); });
    }
    void TearDown() override
    {
        tool.reset();
        ShownViewTest::TearDown();
    }
    IPoint at(int x, int y) const
    {
        const DPoint o = viewport()->ImageToViewport(DPoint(0, 0));
        return IPoint(int(o.x) + x, int(o.y) + y);
    }
    template <class Shape>
    Shape* shape(Decoration& d, int type, int id)
    {
        return static_cast<Shape*>(d.FindShape(type, id));
    }
    void press(IPoint p, int button = kLeft)
    {
        consumed = false;
        tool->OnMousePress(p, button, 0, button, &consumed, 0, nullptr);
    }
    void move(IPoint p)
    {
        consumed = false;
        tool->OnMouseMove(p, kLeft, 0, &consumed, 0, nullptr);
    }
    void release(IPoint p, int button = kLeft)
    {
        consumed = false;
        tool->OnMouseRelease(p, 0, 0, button, &consumed, 0, nullptr);
    }

    std::unique_ptr<PreviewRectTool> tool;
    std::vector<QRect> reported;
    bool consumed = false;
};

TEST_F(PreviewView, SetRectDrawsTheOutlineAndNeverReports)
{
    tool->AttachView(views.get());
    EXPECT_TRUE(viewport()->IsConnected(&tool->RectDecoration()));
    tool->SetRect(IRect(10, 20, 210, 120), true);
    EXPECT_EQ(tool->Rect(), IRect(10, 20, 210, 120));
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(tool->RectDecoration().State() & Decoration::Visible);
    auto* area = shape<cShapeArea>(tool->RectDecoration(), cDecoShape::Area, 1);
    ASSERT_NE(area, nullptr);
    // Given inclusive (w - 1, h - 1), kept exclusive by the shape.
    EXPECT_EQ(DPoint(area->left, area->top), DPoint(0, 0));
    EXPECT_EQ(DPoint(area->right, area->bottom), DPoint(200, 100));
    // 15 % of 100 is 15 > 10 x zoom 1: brackets, eight segments.
    auto* lines = shape<cShapeLines>(tool->RectDecoration(), cDecoShape::Lines, 3);
    ASSERT_NE(lines, nullptr);
    ASSERT_EQ(lines->points.size(), 16u);
    EXPECT_EQ(lines->points[0], DPoint(-2, 15));
    EXPECT_EQ(lines->points[3], DPoint(30, -2));
    EXPECT_EQ(lines->points[9], DPoint(201, 101));
    // Placed in viewport pixels: the rectangle's corner at its image place.
    const Pelor::DAffineTransform& t = tool->RectDecoration().Transform();
    double x = 0, y = 0;
    t.map(0, 0, x, y);
    EXPECT_EQ(IPoint(int(x), int(y)), at(10, 20));

    // At zoom 2, 15 > 20 fails: the brackets keep their previous points.
    views->SetImagePivotZoom(DPoint(200, 150), 2.0, false);
    tool->SetRect(IRect(0, 0, 100, 100), true);
    ASSERT_EQ(lines->points.size(), 16u);
    EXPECT_EQ(lines->points[0], DPoint(-2, 15));
    // The same rectangle again changes nothing; an empty one hides it.
    tool->SetRect(IRect(0, 0, 100, 100), true);
    tool->SetRect(IRect(), true);
    EXPECT_FALSE(tool->RectDecoration().State() & Decoration::Visible);
    EXPECT_EQ(tool->Rect(), IRect(0, 0, 100, 100));
    EXPECT_TRUE(reported.empty());
    tool->Detach();
    EXPECT_FALSE(viewport()->IsConnected(&tool->RectDecoration()));
}

TEST_F(PreviewView, DragMovesTheRectangleWithinTheImageAndReportsOnRelease)
{
    tool->AttachView(views.get());
    tool->SetRect(IRect(100, 100, 150, 140), true);
    const int d = QApplication::startDragDistance();

    // Below the drag distance: nothing moves, nothing is reported.
    press(at(120, 110));
    EXPECT_TRUE(consumed);
    EXPECT_EQ(tool->DragState(), 1);
    move(at(120 + d - 1, 110));
    EXPECT_TRUE(consumed);
    EXPECT_EQ(tool->Rect(), IRect(100, 100, 150, 140));
    release(at(120 + d - 1, 110));
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(tool->DragState(), 0);

    // A real drag, reported as the covered pixels.
    press(at(120, 110));
    EXPECT_EQ(widget->cursor().hotSpot(), tool->MoveCursor().hotSpot());
    move(at(150, 90));
    EXPECT_EQ(tool->DragState(), 2);
    EXPECT_EQ(tool->Rect(), IRect(130, 80, 180, 120));
    release(at(160, 95));
    EXPECT_TRUE(consumed);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], QRect(QPoint(140, 85), QPoint(189, 124)));
    EXPECT_EQ(widget->cursor().shape(), Qt::ArrowCursor);

    // Past the left edge: stops at x = 0.
    press(at(145, 90));
    move(at(0, 90));
    EXPECT_EQ(tool->Rect().left, 0);
    EXPECT_EQ(tool->Rect().width(), 50);
    release(at(-300, 90));
    EXPECT_EQ(tool->Rect(), IRect(0, 85, 50, 125));
    ASSERT_EQ(reported.size(), 2u);

    // A drag that ends where it began reports nothing.
    press(at(10, 100));
    move(at(40, 100));
    release(at(10, 100));
    EXPECT_EQ(reported.size(), 2u);

    // Without clamping the rectangle may leave the image.
    tool->clampToImage = false;
    press(at(10, 100));
    move(at(-20, 100));
    release(at(-20, 100));
    EXPECT_EQ(tool->Rect().left, -30);
    tool->Detach();
}

TEST_F(PreviewView, WideRectangleKeepsItsRightEdgeOnTheImage)
{
    tool->AttachView(views.get());
    tool->SetRect(IRect(0, 0, 500, 50), true);
    press(at(10, 10));
    move(at(60, 20));
    release(at(60, 20));
    EXPECT_EQ(tool->Rect(), IRect(-100, 10, 400, 60));
    tool->Detach();
}

TEST_F(PreviewView, DoubleClickOutsideRecentresTheRectangle)
{
    tool->AttachView(views.get());
    struct Case {
        IRect rect;
        IPoint click;
        IRect expected;
    } cases[] = {
        {{0, 0, 51, 31}, {200, 150}, {175, 135, 226, 166}},  // odd: centred on the pixel
        {{0, 0, 50, 30}, {200, 150}, {175, 135, 225, 165}},  // even: the pixel right of and below the middle
        {{100, 100, 150, 140}, {5, 290}, {0, 260, 50, 300}}, // clamped into the image
    };
    for (const Case& c : cases) {
        tool->SetRect(c.rect, true);
        reported.clear();
        consumed = false;
        tool->OnMouseDblClick(at(c.click.x, c.click.y), kLeft, 0, kLeft, &consumed, 0, nullptr);
        EXPECT_TRUE(consumed);
        EXPECT_EQ(tool->Rect(), c.expected);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], QRect(QPoint(c.expected.left, c.expected.top),
                                     QPoint(c.expected.right - 1, c.expected.bottom - 1)));
        tool->OnMouseRelease(at(c.click.x, c.click.y), 0, 0, kLeft, &consumed, 0, nullptr);
    }
    // Inside the rectangle: nothing.
    reported.clear();
    const IRect before = tool->Rect();
    tool->OnMouseDblClick(at(before.left + 1, before.top + 1), kLeft, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_EQ(tool->Rect(), before);
    EXPECT_TRUE(reported.empty());
    // Outside the image: nothing.
    tool->OnMouseDblClick(IPoint(5, 5), kLeft, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_EQ(tool->Rect(), before);
    tool->Detach();
}

TEST_F(PreviewView, HeldButtonShowsTheUnfilteredImageAndTheMaskCoversIt)
{
    tool->SetMaskUnderPreview(true);
    viewport()->SetFillColor(QColor(10, 20, 30));
    tool->AttachView(views.get());
    ASSERT_TRUE(viewport()->IsConnected(&tool->UnderMask()));
    EXPECT_EQ(viewport()->FillColor(), QColor(Qt::transparent));
    auto* mask = viewport()->SourceItem(&tool->UnderMask());
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->IsVisible());

    tool->SetRect(IRect(10, 20, 60, 50), true);
    PixelPlane preview(ChannelSet(0x201C), ElementType::UInt8, ISize(50, 30));
    tool->SetPreviewImage(preview);
    EXPECT_TRUE(tool->HasPreview());
    EXPECT_TRUE(mask->IsVisible());
    // The mask: transparent exactly under the rectangle.
    ASSERT_EQ(tool->UnderMask().size(), ISize(400, 300));
    std::vector<uint8_t> alpha(400 * 300);
    const_cast<DataPyramid&>(tool->UnderMask()).getData(IRect(0, 0, 400, 300), alpha.data(), 400,
                                                       PixelFormat({13}, ElementType::UInt8));
    int wrong = 0;
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool inside = x >= 10 && x < 60 && y >= 20 && y < 50;
            wrong += alpha[size_t(y) * 400 + size_t(x)] != (inside ? 0 : 255);
        }
    EXPECT_EQ(wrong, 0);
    auto* shown = tool->RectDecoration().FindShape(cDecoShape::Image, 2);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->visible, 1);

    // A right button held inside: unfiltered until the release.
    press(at(20, 30), Qt::RightButton);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(shown->visible, 0);
    EXPECT_FALSE(mask->IsVisible());
    release(at(20, 30), Qt::RightButton);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(shown->visible, 1);
    EXPECT_TRUE(mask->IsVisible());

    // A drag removes the old preview until the owner sends a new one.
    press(at(20, 30));
    move(at(60, 30));
    release(at(60, 30));
    EXPECT_FALSE(tool->HasPreview());
    EXPECT_FALSE(mask->IsVisible());

    tool->Detach();
    EXPECT_FALSE(viewport()->IsConnected(&tool->UnderMask()));
    EXPECT_EQ(viewport()->FillColor(), QColor(10, 20, 30));
}

TEST_F(PreviewView, DisabledOrOutsideTheToolLeavesEventsAlone)
{
    tool->AttachView(views.get());
    tool->SetRect(IRect(100, 100, 150, 140), true);
    // A press outside the rectangle is not taken.
    press(at(10, 10));
    EXPECT_FALSE(consumed);
    EXPECT_EQ(tool->DragState(), 0);
    release(at(10, 10));
    EXPECT_FALSE(consumed);

    tool->SetEnabled(false, false);
    EXPECT_FALSE(tool->RectDecoration().State() & Decoration::Visible);
    press(at(120, 110));
    EXPECT_FALSE(consumed);
    consumed = false;
    tool->OnMouseDblClick(at(10, 10), kLeft, 0, kLeft, &consumed, 0, nullptr);
    EXPECT_FALSE(consumed);
    EXPECT_EQ(tool->Rect(), IRect(100, 100, 150, 140));
    tool->SetEnabled(true, false);
    EXPECT_TRUE(tool->RectDecoration().State() & Decoration::Visible);
    tool->SetEnabled(false, true);
    EXPECT_TRUE(tool->Rect().isEmpty());

    // A tool serving the missing second viewport does nothing at all.
    tool->Detach();
    PreviewRectTool second;
    second.SetViewportIndex(1);
    EXPECT_EQ(second.ViewportMask(), 2);
    second.SetMaskUnderPreview(true);
    second.AttachView(views.get());
    EXPECT_FALSE(viewport()->IsConnected(&second.UnderMask()));
    second.SetRect(IRect(0, 0, 10, 10), true);
    bool taken = false;
    second.OnMousePress(at(5, 5), kLeft, 0, kLeft, &taken, 0, nullptr);
    EXPECT_FALSE(taken);
    second.Detach();
}

} // namespace PreviewRectToolTestFile
