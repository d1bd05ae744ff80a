// Drags that start on the rulers and the corner of a real image window
// (offscreen): a press on a ruler makes the window's ruler guide tool the
// internal assistant and the ruler forwards the drag to the view, which ends
// in a new guideline; a drag from the corner moves the ruler origin with
// the set-origin tool (snapped, in steps of 10 with Control, unchanged when
// released outside the view); a double click on the corner resets it; keys
// reach the view.

#include "dataview/GuideTool.h"
#include "dataview/ImageWindow.h"
#include "dataview/MouseInfoPanel.h"
#include "dataview/Ruler.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/SetOriginTool.h"

#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/common/TestApplication.h"

#include <QAction>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace RulerDragTestFile {

using namespace Pelor;
using namespace Pelor::DataView;
using Pelor::DataStorage::DataPyramid;

namespace {

// A real GuideTool in which only the commit is replaced: the undo name is noted and the base
// commit does not run, while the dragging itself stays the production code.
class RecordingTool : public GuideTool {
public:
    using GuideTool::GuideTool;
    void CommitGuidelines(const QString& undoName) override { names.push_back(undoName); }
    std::vector<QString> names;
};

class KeyCounter : public QObject {
public:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        if (event->type() == QEvent::KeyRelease)
            ++releases;
        // Returning false lets the event go on to the watched widget, so counting does not change
        // what the view does with it.
        return false;
    }
    int presses = 0;
    int releases = 0;
};

} // namespace

class RulerDrag : public ::testing::Test {
protected:
    // The order matters: the application has to exist before any widget, and the variable is set
    // before the window is built. Events are processed after show() and again after connecting the
    // image, so that pending layout and connection work is done before a test reads geometry. A
    // failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        qputenv("PELOR_HEADLESS", "1");
        window = std::make_unique<ImageWindow>();
        window->resize(640, 480);
        window->show();
        QCoreApplication::processEvents();
        // 300 x 200 is relied on by the tests below, both in the panel texts and in the
        // guideline's start at y = 100.
        image = std::make_unique<DataPyramid>(-1, ISize(300, 200));
        window->MainViewport()->ConnectSource(image.get(), DPoint(), 0);
        QCoreApplication::processEvents();
        guides = window->RulersAndGuides();
        ASSERT_NE(guides, nullptr);
        ASSERT_TRUE(window->MainViewport()->IsVisible());
    }
    void TearDown() override
    {
        // WindowDestroyedDuringADrag ends with no window, so there may be nothing to take apart.
        if (window) {
            window->SetInternalAssistant(nullptr);
            window->MainViewport()->DisconnectAll();
        }
        // The viewport was given a raw pointer to the image, so the window goes first. Left to the
        // destructors the order would be the opposite, because image is declared after window and
        // members are destroyed in reverse.
        window.reset();
        image.reset();
        qunsetenv("PELOR_HEADLESS");
    }

    QWidget* gpu() const { return window->GPUWidget(); }
    // The viewport point of a GPU widget point.
    DPoint viewPoint(const QPoint& local) const
    {
        const IRect g = window->MainViewport()->Geometry();
        // With the viewport at left 10, top 5 in the widget, the widget point (110, 55) becomes
        // (100, 50).
        return DPoint(local.x() - g.left, local.y() - g.top);
    }
    DPoint imagePoint(const QPoint& local) const { return window->MainViewport()->ViewportToImage(viewPoint(local)); }
    // Points are given in the GPU widget's coordinates whichever widget receives the event, and
    // are converted through global ones. The event is delivered directly, so a ruler or the corner
    // gets positions far outside itself, as a widget holding the mouse during a drag does. As in
    // Qt's own events, a move has no button of its own and a release no longer lists the released
    // button in buttons.
    void mouse(QWidget* target, QEvent::Type type, const QPoint& gpuLocal, Qt::MouseButton button,
               Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        const QPoint global = gpu()->mapToGlobal(gpuLocal);
        QMouseEvent e(type, QPointF(target->mapFromGlobal(global)), QPointF(global), button, buttons, modifiers);
        QCoreApplication::sendEvent(target, &e);
    }

    std::unique_ptr<ImageWindow> window;
    std::unique_ptr<DataPyramid> image;
    // Obtained from the window and valid only as long as it; a test that replaces the window has
    // to fetch it again.
    RulersAndGuides* guides = nullptr;
};

TEST_F(RulerDrag, NewGuidelineFromTheVerticalRuler)
{
    RecordingTool tool(true);
    guides->SetRulerGuideTool(&tool);
    guides->SetRulerGuides(true);
    Ruler* ruler = guides->VerticalRuler();
    ASSERT_NE(ruler, nullptr);
    ASSERT_EQ(ruler->Window(), window.get());

    // Off the centre in x, so that the pointer's column cannot be mistaken for the middle of the
    // view.
    const QPoint start(gpu()->width() / 2 - 30, gpu()->height() / 2);
    mouse(ruler, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(ruler->IsDragging());
    EXPECT_EQ(guides->DraggedRuler(), 1);
    EXPECT_EQ(window->InternalAssistant(), &tool);
    ASSERT_TRUE(tool.IsDragging());
    // A vertical guideline takes its x from the pointer, rounded to a whole image pixel, and its y
    // from half the image's height, 200 / 2 = 100.
    EXPECT_EQ(tool.StartCopy().x, std::round(imagePoint(start).x));
    EXPECT_EQ(tool.StartCopy().y, 100);
    EXPECT_EQ(tool.StartCopy().angle, 90.0f);

    // Only the 23 in x should matter for a guideline at 90 degrees; the 5 in y does not enter the
    // expected position.
    const QPoint end = start + QPoint(23, 5);
    // Alt is held up to the release, and the expected position is computed from the pointer alone,
    // with no snapping allowed for.
    mouse(ruler, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(tool.DragMode(), kGuidePartNew);
    mouse(ruler, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    EXPECT_FALSE(ruler->IsDragging());
    EXPECT_FALSE(window->IsInternalAssistantActive());
    EXPECT_EQ(tool.AttachedViewport(), nullptr);
    ASSERT_EQ(guides->Guidelines().size(), 1u);
    // The guideline's point follows the pointer from where it was made.
    const DPoint pressView = window->MainViewport()->ImageToViewport(DPoint(tool.StartCopy().x, 100));
    // The drag is measured from the start point cut to a whole viewport pixel, not from the exact
    // one. If the start is x = 120, that pixel maps back to 119.4 and the pointer ends at 143, the
    // guideline lands at round(120 + 143 - 119.4) = 144. Comparing with the pointer's position
    // alone could be one pixel off.
    const DPoint a = window->MainViewport()->ViewportToImage(DPoint(int(pressView.x), int(pressView.y)));
    EXPECT_EQ(guides->Guidelines()[0].x, std::round(tool.StartCopy().x + imagePoint(end).x - a.x));
    EXPECT_EQ(guides->Guidelines()[0].angle, 90.0f);
    EXPECT_TRUE(guides->GuidelinesVisible());
    // One drag gives one commit, however many moves it had.
    ASSERT_EQ(tool.names.size(), 1u);
    EXPECT_EQ(tool.names[0], QStringLiteral("New Guidelines"));
    // The tool is a local of this test while guides lives on until TearDown, so the pointer is
    // taken back before the tool goes out of scope.
    guides->SetRulerGuideTool(nullptr);
}

// Leaving the ruler while dragging ends the drag as a release.
TEST_F(RulerDrag, LeavingTheRulerEndsTheDrag)
{
    RecordingTool tool(true);
    guides->SetRulerGuideTool(&tool);
    guides->SetRulerGuides(true);
    Ruler* ruler = guides->HorizontalRuler();
    mouse(ruler, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(ruler->IsDragging());
    EXPECT_EQ(guides->DraggedRuler(), 0);
    EXPECT_EQ(tool.StartCopy().angle, 0.0f);
    // A leave event carries no position or button, so the ruler has to finish the drag from what
    // it already knows.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(ruler, &leave);
    EXPECT_FALSE(ruler->IsDragging());
    EXPECT_FALSE(tool.IsDragging());
    EXPECT_FALSE(window->IsInternalAssistantActive());
    guides->SetRulerGuideTool(nullptr);
}

TEST_F(RulerDrag, NothingWithoutRulerGuidesOrWhenTheToolRefuses)
{
    RecordingTool tool(true);
    guides->SetRulerGuideTool(&tool);
    // Ruler guides have not been switched on yet, so a willing tool alone must not start a drag.
    Ruler* ruler = guides->HorizontalRuler();
    const QPoint p(100, 100);
    mouse(ruler, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(ruler->IsDragging());
    EXPECT_FALSE(window->IsInternalAssistantActive());

    struct Refusing : RecordingTool {
        using RecordingTool::RecordingTool;
        bool CanStartDrag() override { return false; }
    } refusing(true);
    // Now the guides are on and only the tool's refusal can stop the drag, which keeps the two
    // causes apart.
    guides->SetRulerGuides(true);
    guides->SetRulerGuideTool(&refusing);
    mouse(ruler, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    EXPECT_FALSE(ruler->IsDragging());
    EXPECT_FALSE(window->IsInternalAssistantActive());
    guides->SetRulerGuideTool(nullptr);
}

TEST_F(RulerDrag, KeysGoToTheView)
{
    KeyCounter counter;
    gpu()->installEventFilter(&counter);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    // The press goes in through a ruler and the release through the corner, so both widgets are
    // covered; exactly one of each at the view also rules out double forwarding.
    QCoreApplication::sendEvent(guides->VerticalRuler(), &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QCoreApplication::sendEvent(guides->Corner(), &release);
    EXPECT_EQ(counter.presses, 1);
    EXPECT_EQ(counter.releases, 1);
    gpu()->removeEventFilter(&counter);
}

TEST_F(RulerDrag, CornerDragMovesTheOrigin)
{
    CornerWidget* corner = guides->Corner();
    ASSERT_NE(corner, nullptr);
    const QPoint start(gpu()->width() / 2, gpu()->height() / 2);
    mouse(corner, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(corner->IsDragging());
    SetOriginTool& tool = corner->OriginTool();
    EXPECT_EQ(window->InternalAssistant(), &tool);
    EXPECT_TRUE(tool.IsPressed());
    // The pressed tool has its cross lines connected to the viewport and remembers their index;
    // after the release both the connection and the index must be gone.
    EXPECT_EQ(tool.ConnectedIndex(), 0);
    EXPECT_TRUE(window->MainViewport()->IsConnected(&tool.CrossLines()));

    const QPoint to = start + QPoint(-37, 21);
    mouse(corner, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    MouseInfoPanel* panel = guides->MouseInfoPanel(false);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // The panel shows the unrounded image point, whereas the origin set on release is rounded.
    const DPoint q = imagePoint(to);
    EXPECT_EQ(panel->Label()->text(),
              MouseInfoPanel::PositionText(q, 0, guides->Resolution(), ISize(300, 200), 0));

    mouse(corner, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    EXPECT_FALSE(corner->IsDragging());
    EXPECT_FALSE(tool.IsPressed());
    EXPECT_FALSE(window->IsInternalAssistantActive());
    EXPECT_FALSE(window->MainViewport()->IsConnected(&tool.CrossLines()));
    EXPECT_EQ(tool.ConnectedIndex(), SetOriginTool::kNotConnected);
    // Adding a half and truncating is not the same as std::round left of or above the image: 112.7
    // gives 113, but -3.2 gives trunc(-2.7) = -2 where rounding would give -3.
    EXPECT_EQ(guides->Origin(), IPoint(int(std::trunc(q.x + 0.5)), int(std::trunc(q.y + 0.5))));
    EXPECT_FALSE(panel->isVisible());

    // A double click puts it back at the image's corner.
    mouse(corner, QEvent::MouseButtonDblClick, QPoint(1, 1), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(guides->Origin(), IPoint(0, 0));
}

TEST_F(RulerDrag, ModifierKeysTakeEffectAtTheLastPoint)
{
    CornerWidget* corner = guides->Corner();
    const QPoint start(gpu()->width() / 2, gpu()->height() / 2);
    const QPoint to = start + QPoint(17, -23);
    mouse(corner, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    mouse(corner, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::AltModifier);
    SetOriginTool& tool = corner->OriginTool();
    bool consumed = false;
    // The key is handed straight to the tool without any pointer position, so the new text can
    // only come from the point of the last move.
    tool.OnKeyPress(Qt::Key_Control, Qt::ControlModifier, false, &consumed, 0);
    EXPECT_TRUE(consumed);
    const DPoint q = imagePoint(to);
    // Steps are cut toward zero: 167.4 becomes 160 and -23 becomes -20.
    const DPoint stepped(std::trunc(q.x / 10) * 10, std::trunc(q.y / 10) * 10);
    EXPECT_EQ(guides->MouseInfoPanel(false)->Label()->text(),
              MouseInfoPanel::PositionText(stepped, 0, guides->Resolution(), ISize(300, 200), 0));
    // Reset before each call so that a true result can only come from that call.
    consumed = false;
    tool.OnWheel(IPoint(0, 0), Qt::LeftButton, Qt::AltModifier, 120, Qt::Vertical, &consumed, 0);
    EXPECT_TRUE(consumed);
    mouse(corner, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    EXPECT_FALSE(window->IsInternalAssistantActive());
    // Not pressed any more: keys pass.
    consumed = false;
    tool.OnKeyPress(Qt::Key_Control, Qt::ControlModifier, false, &consumed, 0);
    EXPECT_FALSE(consumed);
}

// A window destroyed in the middle of a drag from the corner or a ruler:
// its tools let go of it and nothing is left connected.
TEST_F(RulerDrag, WindowDestroyedDuringADrag)
{
    // Declared outside the window's lifetime on purpose of the check below: the tool survives the
    // window and can be asked what it still points to.
    RecordingTool tool(true);
    guides->SetRulerGuideTool(&tool);
    guides->SetRulerGuides(true);
    mouse(guides->VerticalRuler(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(tool.IsDragging());
    window.reset();
    EXPECT_EQ(tool.AttachedViewport(), nullptr);
    EXPECT_EQ(tool.Window(), nullptr);

    // The second window gets no image, so this drag also starts on an empty view.
    window = std::make_unique<ImageWindow>();
    window->resize(640, 480);
    window->show();
    guides = window->RulersAndGuides();
    mouse(guides->Corner(), QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(guides->Corner()->OriginTool().IsPressed());
    // The origin tool is reached through the corner and cannot be queried once the window is gone;
    // this half passes by getting through the destruction. TearDown then finds no window.
    window.reset();
}

TEST_F(RulerDrag, ChangingTheUnitTellsTheWindowOnce)
{
    // The change of unit is announced through the window's InternalAssistantChanged signal,
    // although no assistant changes here.
    QSignalSpy spy(window.get(), &ImageWindow::InternalAssistantChanged);
    Ruler* ruler = guides->VerticalRuler();
    ruler->UnitAction(2)->trigger();
    RulerColors colors;
    guides->GetRulerColors(colors);
    EXPECT_EQ(colors.unit, 2);
    EXPECT_EQ(spy.count(), 1);
    // Choosing the unit that is already set must not emit the signal again.
    ruler->UnitAction(2)->trigger();
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(RulerDrag, ControlStepsOfTenAndReleaseOutside)
{
    CornerWidget* corner = guides->Corner();
    const QPoint start(gpu()->width() / 2, gpu()->height() / 2);
    const QPoint to = start + QPoint(13, 29);
    mouse(corner, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    // No move comes between press and release, so the release position and its Control modifier
    // alone decide the origin.
    mouse(corner, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, Qt::ControlModifier);
    const DPoint q = imagePoint(to);
    const IPoint expected(int(std::trunc(q.x / 10) * 10), int(std::trunc(q.y / 10) * 10));
    EXPECT_EQ(guides->Origin(), expected);

    // Released outside the view: the origin stays, the drag ends.
    mouse(corner, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(window->IsInternalAssistantActive());
    // Taking away the viewport's left edge and 20 more puts the point left of the view wherever
    // the viewport sits: with left = 10 the widget x is -30, which is -40 in the viewport.
    const QPoint outside(-window->MainViewport()->Geometry().left - 20, 10);
    mouse(corner, QEvent::MouseButtonRelease, outside, Qt::LeftButton, Qt::NoButton, Qt::AltModifier);
    // Comparing with the origin set by the first drag tells "unchanged" from "reset to (0, 0)".
    EXPECT_EQ(guides->Origin(), expected);
    EXPECT_FALSE(window->IsInternalAssistantActive());
}

} // namespace RulerDragTestFile
