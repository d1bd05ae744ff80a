// The guide tool on a real viewport (offscreen): a 400 x 300 image shown at
// zoom 2 fills the 800 x 600 viewport, so viewport = 2 × image and the hover
// tolerance of 4 viewport pixels is 2 image pixels. Hover parts with their
// cursors and markers, the drags (move, copy, rotate, end drag, off the
// image, onto an equal guideline) with the names they commit and the list
// the document would receive, Escape, double click, locks, ruler mode and
// the info panel's texts.

#include "dataview/GuideTool.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/MouseInfoPanel.h"
#include "dataview/MultiViewport.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/ViewTestSupport.h"

#include <QCursor>
#include <QLabel>
#include <QTimerEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace GuideToolTestFile {

using namespace Pelor;
using namespace Pelor::DataView;
using Pelor::DataStorage::DataPyramid;
using Pelor::GPU::FastViewport;
using Pelor::GPU::GPUWidget;

namespace {

constexpr int kAlt = Qt::AltModifier;
constexpr int kCopy = Qt::AltModifier | Qt::ShiftModifier;

Guideline guideline(double x, double y, float angle)
{
    Guideline g;
    g.x = x;
    g.y = y;
    g.angle = angle;
    return g;
}

} // namespace

// A guide tool whose commits are recorded with the list the document would
// receive.
class RecordingTool : public GuideTool {
public:
    using GuideTool::GuideTool;
    void CommitGuidelines(const QString& undoName) override
    {
        names.push_back(undoName);
        documents.push_back(GuidelinesToText(Guides()->Guidelines()));
    }
    std::vector<QString> names;
    std::vector<QString> documents;
};

class GuideToolView : public Pelor::DataView::Test::ShownViewTest {
protected:
    void SetUp() override
    {
        ShownViewTest::SetUp();
        qputenv("PELOR_HEADLESS", "1");
        showImage(400, 300);
        views->SetImagePivotZoom(DPoint(200, 150), 2.0, false);
        guides = std::make_unique<RulersAndGuides>(widget.get(), viewport());
        guides->SetGuidelinesVisible(true);
    }
    void TearDown() override
    {
        if (tool)
            tool->AttachView(nullptr);
        tool.reset();
        guides.reset();
        ShownViewTest::TearDown();
        qunsetenv("PELOR_HEADLESS");
    }

    std::vector<Guideline>& list() { return guides->Guidelines(); }
    void setList(const std::vector<Guideline>& l)
    {
        guides->SetGuidelines(l);
        guides->UpdateGuidelines(true);
    }
    void makeTool(bool rulerMode)
    {
        tool = std::make_unique<RecordingTool>(rulerMode);
        tool->AttachView(views.get(), guides.get());
    }
    bool move(int x, int y, int modifiers = 0, int buttons = 0)
    {
        bool consumed = false;
        tool->OnMouseMove(IPoint(x, y), buttons, modifiers, &consumed, 0, nullptr);
        return consumed;
    }
    bool press(int x, int y, int modifiers = 0)
    {
        bool consumed = false;
        tool->OnMousePress(IPoint(x, y), Qt::LeftButton, modifiers, Qt::LeftButton, &consumed, 0, nullptr);
        return consumed;
    }
    bool drag(int x, int y, int modifiers = 0) { return move(x, y, modifiers, Qt::LeftButton); }
    bool release(int x, int y, int modifiers = 0)
    {
        bool consumed = false;
        tool->OnMouseRelease(IPoint(x, y), 0, modifiers, Qt::LeftButton, &consumed, 0, nullptr);
        return consumed;
    }
    bool hasHidden()
    {
        for (const Guideline& g : list())
            if (isHiddenGuideline(g))
                return true;
        return false;
    }
    bool markersShown() { return (tool->PivotMarker().State() & GPU::Decoration::Visible) != 0; }

    std::unique_ptr<RulersAndGuides> guides;
    std::unique_ptr<RecordingTool> tool;
};

TEST_F(GuideToolView, AttachConnectsTheLineAndTheMarkers)
{
    makeTool(false);
    ASSERT_EQ(viewport()->ImageToViewport(DPoint(100, 150)), DPoint(200, 300));
    EXPECT_EQ(tool->AttachedViewport(), viewport());
    EXPECT_TRUE(viewport()->IsConnected(&tool->GuideLine()));
    EXPECT_TRUE(viewport()->IsConnected(&tool->PivotMarker()));
    EXPECT_TRUE(viewport()->IsConnected(&tool->SquareHandle(1)));
    EXPECT_TRUE(viewport()->IsConnected(&tool->CircleHandle(0)));
    EXPECT_EQ(tool->PivotMarker().Layer(), 4);
    EXPECT_EQ(tool->SnapMask(), 0xd7);
    tool->AttachView(nullptr);
    EXPECT_EQ(tool->AttachedViewport(), nullptr);
    EXPECT_FALSE(viewport()->IsConnected(&tool->GuideLine()));
    EXPECT_FALSE(viewport()->IsConnected(&tool->PivotMarker()));
}

// All 13 cursors come from the compiled-in images (a missing one would be
// the arrow).
TEST_F(GuideToolView, CursorsAreLoaded)
{
    makeTool(false);
    for (int i = 0; i < GuideTool::kCursorCount; ++i) {
        EXPECT_EQ(tool->CursorAt(i).shape(), Qt::BitmapCursor) << i;
        EXPECT_FALSE(tool->CursorAt(i).pixmap().isNull()) << i;
    }
    // The pointer cursors point with the arrow's tip.
    EXPECT_EQ(tool->CursorAt(GuideTool::kCursorMovePivot).hotSpot(), QPoint(4, 3));
    EXPECT_EQ(tool->CursorAt(GuideTool::kCursorCopy).hotSpot(), QPoint(4, 3));
    EXPECT_EQ(tool->CursorAt(GuideTool::kCursorMove).hotSpot(), QPoint(4, 2));
}

TEST_F(GuideToolView, HoverPartsAndCursors)
{
    setList({guideline(100, 150, 90)});
    makeTool(false);
    struct Case {
        QPoint at;
        int index;
        int part;
        int cursor;
    } cases[] = {
        {{203, 100}, 0, kGuidePartLine, GuideTool::kCursorSplitHor},   // 1.5 image pixels off the line
        {{205, 100}, -1, kGuidePartNone, -1},                           // 2.5 off: nothing
        {{201, 300}, 0, kGuidePartPivot, GuideTool::kCursorMovePivot},
        // The first handle 8.5 image pixels (17 viewport) above the point.
        {{200, 284}, 0, kGuidePartRotate, GuideTool::kCursorRotate},
        {{200, 318}, 0, kGuidePartRotate, GuideTool::kCursorRotate},
        // The segment's ends on the top and bottom edges slide sideways.
        {{200, 1}, 0, kGuidePartEnd1, GuideTool::kCursorSizeHor},
        {{200, 598}, 0, kGuidePartEnd2, GuideTool::kCursorSizeHor},
    };
    for (const Case& c : cases) {
        const bool consumed = move(c.at.x(), c.at.y());
        EXPECT_EQ(tool->HoverIndex(), c.index) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(consumed, c.index >= 0);
        EXPECT_EQ(markersShown(), c.index >= 0);
        if (c.index >= 0) {
            EXPECT_EQ(tool->HoverPart(), c.part) << c.at.x() << "," << c.at.y();
            EXPECT_EQ(tool->LastCursor(), c.cursor) << c.at.x() << "," << c.at.y();
        }
    }
    move(203, 100);
    EXPECT_EQ(tool->Handle1(), DPoint(100, 141.5));
    EXPECT_EQ(tool->Handle2(), DPoint(100, 158.5));
    // Alt and Shift: the copy variant.
    bool consumed = false;
    tool->OnKeyPress(Qt::Key_Shift, kCopy, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    EXPECT_TRUE(tool->IsCopyHover());
    EXPECT_EQ(tool->LastCursor(), GuideTool::kCursorSplitHorCopy);
    consumed = false;
    tool->OnKeyRelease(Qt::Key_Shift, kCopy, false, &consumed, 0);
    EXPECT_FALSE(tool->IsCopyHover());
    EXPECT_EQ(tool->LastCursor(), GuideTool::kCursorSplitHor);
    // Hidden guidelines are not hovered.
    guides->SetGuidelinesVisible(false);
    move(201, 100);
    EXPECT_EQ(tool->HoverIndex(), -1);
}

TEST_F(GuideToolView, MoveCommitsRefresh)
{
    setList({guideline(100, 150, 90), guideline(0, 60, 0)});
    makeTool(false);
    move(201, 100);
    ASSERT_EQ(tool->HoverIndex(), 0);
    EXPECT_TRUE(press(201, 100));
    EXPECT_TRUE(tool->IsDragging());
    EXPECT_EQ(tool->PressPoint(), QPoint(200, 300));
    EXPECT_TRUE(drag(261, 100, kAlt));
    EXPECT_EQ(tool->DragMode(), kGuidePartLine);
    EXPECT_TRUE(isHiddenGuideline(list()[0]));
    EXPECT_EQ(tool->DragCopy().x, 130.5);
    EXPECT_EQ(tool->SnapMask(), GuideTool::kSnapMaskVertical);
    EXPECT_TRUE((tool->GuideLine().State() & GPU::Decoration::Visible) != 0);
    MouseInfoPanel* panel = guides->MouseInfoPanel(false);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->Label()->text(), QStringLiteral("X: 130.5px"));

    EXPECT_TRUE(release(261, 100, kAlt));
    EXPECT_FALSE(tool->IsDragging());
    EXPECT_FALSE(panel->isVisible());
    ASSERT_EQ(tool->names.size(), 1u);
    EXPECT_EQ(tool->names[0], QStringLiteral("Refresh Guidelines"));
    // Rounded to whole pixels on release.
    EXPECT_EQ(list()[0].x, 131);
    EXPECT_EQ(list()[0].angle, 90.0f);
    EXPECT_EQ(tool->documents[0], QStringLiteral("131:150:90;0:60:0;"));
}

TEST_F(GuideToolView, PressAndReleaseInPlaceChangesNothing)
{
    setList({guideline(100, 150, 90)});
    makeTool(false);
    // On the line's own column: the guideline follows the pointer, which
    // stays where it is.
    move(200, 100);
    press(200, 100);
    release(200, 100);
    EXPECT_TRUE(tool->names.empty());
    EXPECT_EQ(list()[0].x, 100);
    EXPECT_EQ(list()[0].angle, 90.0f);
    // A drag away and back again restores the hidden entry too.
    move(201, 100);
    press(201, 100);
    drag(300, 100, kAlt);
    EXPECT_TRUE(hasHidden());
    release(200, 100, kAlt);
    EXPECT_TRUE(tool->names.empty());
    EXPECT_FALSE(hasHidden());
    EXPECT_EQ(list()[0].x, 100);
}

TEST_F(GuideToolView, CopyLeavesTheOriginal)
{
    setList({guideline(100, 150, 90)});
    makeTool(false);
    move(201, 100, kCopy);
    ASSERT_TRUE(tool->IsCopyHover());
    press(201, 100, kCopy);
    drag(320, 100, kCopy);
    EXPECT_TRUE(tool->IsCopyDrag());
    EXPECT_FALSE(hasHidden());
    EXPECT_EQ(tool->LastCursor(), GuideTool::kCursorSplitHorCopy);
    release(320, 100, kCopy);
    ASSERT_EQ(list().size(), 2u);
    EXPECT_EQ(list()[0].x, 100);
    EXPECT_EQ(list()[1].x, 160);
    ASSERT_EQ(tool->names.size(), 1u);
    EXPECT_EQ(tool->names[0], QStringLiteral("New Guidelines"));
    // A copy dropped off the image does nothing.
    move(201, 100, kCopy);
    press(201, 100, kCopy);
    drag(-40, 100, kCopy);
    release(-40, 100, kCopy);
    EXPECT_EQ(list().size(), 2u);
    EXPECT_EQ(tool->names.size(), 1u);
}

TEST_F(GuideToolView, MoveOffTheImageDeletes)
{
    setList({guideline(100, 150, 90), guideline(0, 60, 0)});
    makeTool(false);
    move(201, 100);
    press(201, 100);
    drag(-40, 100, kAlt);
    release(-40, 100, kAlt);
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(list()[0].y, 60);
    ASSERT_EQ(tool->names.size(), 1u);
    EXPECT_EQ(tool->names[0], QStringLiteral("Delete Guideline"));
    EXPECT_EQ(tool->documents[0], QStringLiteral("0:60:0;"));
}

// Moving a guideline onto another one: nothing committed, the moved entry
// back in place with its angle, never 777 in the list.
TEST_F(GuideToolView, MoveOntoAnEqualGuideline)
{
    setList({guideline(100, 150, 90), guideline(160, 150, 90)});
    makeTool(false);
    move(321, 100);
    ASSERT_EQ(tool->HoverIndex(), 1);
    press(321, 100);
    drag(250, 100, kAlt);
    EXPECT_TRUE(isHiddenGuideline(list()[1]));
    release(200, 100, kAlt);
    EXPECT_TRUE(tool->names.empty());
    ASSERT_EQ(list().size(), 2u);
    EXPECT_FALSE(hasHidden());
    EXPECT_EQ(list()[1].x, 160);
    EXPECT_EQ(list()[1].angle, 90.0f);
    EXPECT_FALSE(GuidelinesToText(list()).contains(QStringLiteral("777")));
}

TEST_F(GuideToolView, EscapeCancelsTheDrag)
{
    setList({guideline(100, 150, 90)});
    makeTool(false);
    move(201, 100);
    press(201, 100);
    drag(300, 100, kAlt);
    ASSERT_TRUE(hasHidden());
    bool consumed = false;
    tool->OnKeyPress(Qt::Key_Escape, 0, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    EXPECT_FALSE(tool->IsDragging());
    EXPECT_FALSE(hasHidden());
    EXPECT_EQ(list()[0].x, 100);
    EXPECT_TRUE(tool->names.empty());
    EXPECT_FALSE((tool->GuideLine().State() & GPU::Decoration::Visible) != 0);
    // Detaching while dragging cancels too.
    move(201, 100);
    press(201, 100);
    drag(300, 100, kAlt);
    tool->AttachView(nullptr);
    EXPECT_FALSE(hasHidden());
    EXPECT_TRUE(tool->names.empty());
}

TEST_F(GuideToolView, RotateAroundThePoint)
{
    setList({guideline(100, 150, 0)});
    makeTool(false);
    // The second handle 8.5 image pixels right of the point: (217, 300).
    move(217, 300);
    ASSERT_EQ(tool->HoverPart(), kGuidePartRotate);
    press(217, 300);
    // A quarter turn clockwise on screen: the pointer below the point.
    drag(200, 340);
    EXPECT_EQ(tool->DragMode(), kGuidePartRotate);
    const double expected = std::round((std::atan2(40.0, 0.0) - std::atan2(0.0, 17.0)) * 180.0 / M_PI * 100) / 100;
    EXPECT_FLOAT_EQ(tool->DragCopy().angle, float(expected));
    EXPECT_EQ(guides->MouseInfoPanel(false)->Label()->text(), QString::fromUtf8("A: 90.0°"));
    // With Alt alone, multiples of 5 degrees.
    drag(240, 331, kAlt);
    const double turn = std::atan2(31.0, 40.0) * 180.0 / M_PI;
    EXPECT_FLOAT_EQ(tool->DragCopy().angle, float(std::round(turn / 5) * 5));
    release(240, 331, kAlt);
    ASSERT_EQ(tool->names.size(), 1u);
    EXPECT_EQ(tool->names[0], QStringLiteral("Refresh Guidelines"));
    EXPECT_FLOAT_EQ(list()[0].angle, float(std::round(turn / 5) * 5));
    EXPECT_EQ(list()[0].x, 100);
    EXPECT_EQ(list()[0].y, 150);
}

TEST_F(GuideToolView, DoubleClickMovesThePointOntoTheLine)
{
    setList({guideline(100, 150, 45)});
    makeTool(false);
    // Image (120.5, 170) lies 0.35 pixels off the line.
    move(241, 340);
    ASSERT_EQ(tool->HoverIndex(), 0);
    bool consumed = false;
    tool->OnMouseDblClick(IPoint(241, 340), Qt::LeftButton, 0, Qt::LeftButton, &consumed, 0, nullptr);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(list()[0].x, 120);
    EXPECT_EQ(list()[0].y, 170);
    ASSERT_EQ(tool->names.size(), 1u);
    EXPECT_EQ(tool->names[0], QStringLiteral("Refresh Guidelines"));
}

TEST_F(GuideToolView, LockedGuidelinesAreNotTouched)
{
    setList({guideline(100, 150, 90)});
    guides->SetGuidelinesLocked(true);
    makeTool(false);
    move(201, 100);
    EXPECT_TRUE(press(201, 100));
    EXPECT_FALSE(tool->IsDragging());
    bool consumed = false;
    tool->OnMouseDblClick(IPoint(201, 100), Qt::LeftButton, 0, Qt::LeftButton, &consumed, 0, nullptr);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(list()[0].x, 100);
    EXPECT_TRUE(tool->names.empty());
}

TEST_F(GuideToolView, RulerModeAddsANewGuideline)
{
    guides->SetGuidelinesVisible(false);
    makeTool(true);
    EXPECT_EQ(tool->HoverPart(), kGuidePartNew);
    // From the vertical ruler: a vertical guideline at the rounded pointer x
    // and half the image height.
    guides->SetDraggedRuler(1);
    EXPECT_TRUE(press(251, 10));
    EXPECT_EQ(tool->StartCopy().x, 126);
    EXPECT_EQ(tool->StartCopy().y, 150);
    EXPECT_EQ(tool->StartCopy().angle, 90.0f);
    drag(301, 10, kAlt);
    EXPECT_EQ(tool->DragMode(), kGuidePartNew);
    EXPECT_EQ(tool->DragCopy().x, 150.5);
    release(301, 10, kAlt);
    ASSERT_EQ(list().size(), 1u);
    EXPECT_EQ(list()[0].x, 151);
    EXPECT_EQ(list()[0].angle, 90.0f);
    EXPECT_TRUE(guides->GuidelinesVisible());
    ASSERT_EQ(tool->names.size(), 1u);
    EXPECT_EQ(tool->names[0], QStringLiteral("New Guidelines"));

    // From the horizontal ruler and back over it: nothing.
    guides->SetDraggedRuler(0);
    press(100, 200);
    EXPECT_EQ(tool->StartCopy().x, 200);
    EXPECT_EQ(tool->StartCopy().y, 100);
    EXPECT_EQ(tool->StartCopy().angle, 0.0f);
    drag(100, -20, kAlt);
    release(100, -20, kAlt);
    EXPECT_EQ(list().size(), 1u);
    EXPECT_EQ(tool->names.size(), 1u);
}

// Dragging the lower end of a vertical guideline sideways tilts it about
// its upper end; the point keeps its share of the segment.
TEST_F(GuideToolView, EndDragTiltsTheGuideline)
{
    setList({guideline(100, 150, 90)});
    makeTool(false);
    move(200, 598);
    ASSERT_EQ(tool->HoverPart(), kGuidePartEnd2);
    press(200, 598);
    drag(300, 598, kAlt);
    EXPECT_EQ(tool->DragMode(), kGuidePartEnd2);
    // The lower end moved from (100, 300) to (150, 300) (the press is
    // anchored at the point's viewport position, 50 image pixels away in x).
    const double expected = std::round(std::atan2(300.0, 50.0) * 180.0 / M_PI * 100) / 100;
    EXPECT_NEAR(tool->DragCopy().angle, expected, 1e-4);
    EXPECT_NEAR(tool->DragCopy().x, 125, 1e-9);
    EXPECT_NEAR(tool->DragCopy().y, 150, 1e-9);
    EXPECT_TRUE(guides->MouseInfoPanel(false)->Label()->text().contains(QStringLiteral("<html>")));
    release(300, 598, kAlt);
    ASSERT_EQ(tool->names.size(), 1u);
    EXPECT_EQ(tool->names[0], QStringLiteral("Refresh Guidelines"));
    EXPECT_EQ(list()[0].x, 125);
    EXPECT_EQ(list()[0].y, 150);
    EXPECT_NEAR(list()[0].angle, expected, 1e-4);
}

// A tool beneath the guide tool hears when a guideline takes and gives
// back the pointer; leaving the view hides the markers.
TEST_F(GuideToolView, BeneathToolAndGivingTheCursorBack)
{
    struct Beneath : AbstractTool {
        void UpdateCursor(int state) override { states.push_back(state); }
        std::vector<int> states;
    } beneath;
    setList({guideline(100, 150, 90)});
    makeTool(false);
    tool->SetBeneathTool(&beneath);
    move(201, 100);
    move(202, 100);
    move(260, 100);
    EXPECT_EQ(beneath.states, (std::vector<int>{2, 0}));
    move(201, 100);
    ASSERT_TRUE(markersShown());
    tool->UpdateCursor(AbstractTool::kCursorGiveBack);
    EXPECT_FALSE(markersShown());
    EXPECT_EQ(tool->LastCursor(), -1);
    EXPECT_EQ(tool->HoverIndex(), 0);
}

// Alt pressed or released during a drag takes effect at once at the
// pointer: snapping off, then on again.
TEST_F(GuideToolView, AltSwitchesSnappingDuringADrag)
{
    setList({guideline(100, 150, 90)});
    makeTool(false);
    move(201, 100);
    press(201, 100);
    const QPoint near(796, 100);  // image x 398, 2 pixels from the right edge
    QCursor::setPos(widget->mapToGlobal(near));
    ASSERT_EQ(viewport()->MapFromGlobal(QCursor::pos()), near);
    drag(near.x(), near.y());
    EXPECT_EQ(tool->DragCopy().x, 400);
    bool consumed = false;
    tool->OnKeyPress(Qt::Key_Alt, kAlt, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(tool->DragCopy().x, 398);
    consumed = false;
    tool->OnKeyRelease(Qt::Key_Alt, kAlt, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    EXPECT_EQ(tool->DragCopy().x, 400);
    release(near.x(), near.y());
    EXPECT_EQ(list()[0].x, 400);
}

// Dragging beyond the viewport's edge scrolls the view: each tick moves the
// anchor of the drag with the view and drags on at the pointer.
TEST_F(GuideToolView, AutoScrollKeepsDragging)
{
    views->SetImagePivotZoom(DPoint(100, 75), 4.0, false);  // viewport = 4 × image
    setList({guideline(100, 75, 90)});
    makeTool(false);
    move(401, 100);
    ASSERT_EQ(tool->HoverIndex(), 0);
    press(401, 100);
    // Outside at once: not armed yet.
    drag(810, 100, kAlt);
    EXPECT_FALSE(tool->autoScroll.IsActive());
    drag(700, 100, kAlt);
    drag(810, 100, kAlt);
    ASSERT_TRUE(tool->autoScroll.IsActive());
    ASSERT_GT(tool->autoScroll.velocity.x, 0);
    QCursor::setPos(widget->mapToGlobal(QPoint(810, 100)));
    const QPoint before = tool->PressPoint();
    const double step = std::round(tool->autoScroll.velocity.x);
    const double pivotBefore = viewport()->ViewportToImage(DPoint(400, 300)).x;
    QTimerEvent tick(tool->autoScroll.TimerId());
    QCoreApplication::sendEvent(tool.get(), &tick);
    EXPECT_EQ(tool->PressPoint().x(), before.x() - int(step));
    EXPECT_GT(viewport()->ViewportToImage(DPoint(400, 300)).x, pivotBefore);
    // The guideline is where the pointer now is over the image (the view
    // moved by whole viewport pixels, so the anchor keeps its image point).
    EXPECT_NEAR(tool->DragCopy().x, viewport()->ViewportToImage(DPoint(810, 100)).x, 0.25 + 1e-9);
    release(810, 100, kAlt);
    EXPECT_FALSE(tool->autoScroll.IsActive());
}

TEST(GuideToolText, FeedbackPerModeAndUnit)
{
    const ISize image(2000, 1000);
    const DPoint res(300, 150);
    Guideline v = guideline(150, 0, 90);
    Guideline h = guideline(0, 300, 0);
    Guideline a = guideline(150, 300, 30);
    EXPECT_EQ(GuideTool::FeedbackText(kGuidePartLine, v, DPoint(150, 300), 0, res, image),
              QStringLiteral("X: 150px"));
    EXPECT_EQ(GuideTool::FeedbackText(kGuidePartLine, v, DPoint(150.26, 300), 0, res, image),
              QStringLiteral("X: 150.3px"));
    EXPECT_EQ(GuideTool::FeedbackText(kGuidePartLine, v, DPoint(150, 300), 1, res, image),
              QStringLiteral("X: 0.5in"));
    // The y coordinate with the y resolution.
    EXPECT_EQ(GuideTool::FeedbackText(kGuidePartLine, h, DPoint(150, 300), 1, res, image),
              QStringLiteral("Y: 2in"));
    EXPECT_EQ(GuideTool::FeedbackText(kGuidePartLine, h, DPoint(150, 500), 6, res, image),
              QStringLiteral("Y: 50%"));
    EXPECT_EQ(GuideTool::FeedbackText(kGuidePartRotate, a, DPoint(1, 1), 1, res, image),
              QString::fromUtf8("A: 30.0°"));
    EXPECT_EQ(GuideTool::FeedbackText(kGuidePartLine, a, DPoint(150, 300), 1, res, image),
              QStringLiteral("<html><body><table><tr><td align=right>X: </td><td align=right>0.5in</td></tr><tr>"
                             "<td align=right>Y: </td><td align=right>2in</td></tr></table></body></html>"));
    Guideline nearlyFlat = guideline(0, 300, 180);
    EXPECT_EQ(GuideTool::FeedbackText(kGuidePartEnd1, nearlyFlat, DPoint(0, 300), 0, res, image),
              QString::fromUtf8("Y: 300px\nA: 180.0°"));
}

} // namespace GuideToolTestFile
