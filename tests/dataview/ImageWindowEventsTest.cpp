// The image window's event dispatch on the offscreen platform, with events
// sent to its view widget: the tablet pairing through the window, the wheel's zoom around the cursor and its scrolling, the
// Space-key hand with the ghost masks that keep the current tool's picture
// of the held buttons and modifiers consistent, keys for the tool and the
// filter handler, hover and the keyboard focus.

#include "dataview/ImageWindow.h"

#include "app/Zoom.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/MoveTool.h"
#include "dataview/MultiViewport.h"
#include "dataview/TabletTracker.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "tests/dataview/ImageWindowTestAccess.h"
#include "tests/dataview/RecordingTool.h"
#include "tests/dataview/ViewTestSupport.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

namespace ImageWindowEventsTestFile {

using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataPyramid;
using Pelor::DataView::ImageWindow;
using Pelor::DataView::ImageWindowTestAccess;
using Pelor::DataView::MoveTool;
using Pelor::DataView::PenState;
using Pelor::DataView::TabletTracker;
using Pelor::DataView::Test::RecordingHandler;
using Pelor::DataView::Test::RecordingTool;


// ---- Window fixture --------------------------------------------------------------

class ImageWindowDispatch : public Pelor::DataView::Test::ShownWindowTest {
protected:
    // gpu() goes through window, so the base SetUp has to create the window before the filter can
    // be installed. A test that overrides this order dereferences a null window.
    void SetUp() override
    {
        ShownWindowTest::SetUp();
        gpu()->installEventFilter(&arrivals);
    }
    void TearDown() override
    {
        // The null check covers a SetUp that failed before a window existed. Hold needs a live
        // window, so this call comes before the base TearDown.
        if (window)
            ImageWindowTestAccess::Hold(*window, -1, -1);
        // The recording tools belong to this derived class, so C++ destroys them before the
        // members of the base fixture. The base TearDown therefore has to run while the tools
        // still exist; otherwise a window that outlived them would hold dangling pointers.
        ShownWindowTest::TearDown();
    }
    QWidget* gpu() const { return window->GPUWidget(); }
    QPoint global(const QPoint& local) const { return gpu()->mapToGlobal(local); }
    // The point in viewport pixels the tools get for a widget point.
    IPoint viewPoint(const QPoint& local) const
    {
        // Widget coordinates and tool coordinates differ by the viewport's top-left corner. With a
        // geometry starting at (20, 10), the widget point (50, 60) would reach the tool as (30,
        // 50). Points outside the view simply become negative or exceed its size; nothing is
        // clamped.
        const IRect g = window->MainViewport()->Geometry();
        return {local.x() - g.left, local.y() - g.top};
    }

    // As in Qt, button is the one that caused the event and buttons is the state after it: a press
    // includes its own button, a release leaves it out, and a move passes NoButton as the cause.
    // sendEvent delivers synchronously, so the event can live on the stack and a test can check
    // the results on the next line.
    void mouse(QEvent::Type type, const QPoint& local, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent e(type, local, global(local), button, buttons, modifiers);
        QCoreApplication::sendEvent(gpu(), &e);
    }
    // Only the key code, the modifiers and the repeat flag carry information; the text is empty.
    // For a modifier key, the caller passes the modifier state itself, because nothing derives it
    // from k.
    void key(QEvent::Type type, int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent e(type, k, modifiers, QString(), autoRepeat);
        QCoreApplication::sendEvent(gpu(), &e);
    }
    // The pixel delta stays null and the whole amount goes into the vertical angle delta, whatever
    // the modifiers are. Qt counts in eighths of a degree, so 120 is one 15 degree notch. Positive
    // values turn the wheel away from the user.
    void wheel(const QPoint& local, int delta, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent e(QPointF(local), QPointF(global(local)), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(gpu(), &e);
    }

    // Counts the events of the view widget that the window let go on.
    class Arrivals : public QObject {
    public:
        // Both counters run for the whole test and are not reset by the helpers. A test either
        // relies on the fresh fixture that gtest builds for it or compares with a count taken
        // beforehand.
        int wheels = 0;
        int keys = 0;
        // Returning false passes the event on to the widget, so counting does not alter the
        // behaviour under test. Presses and releases share one counter: a full key stroke that
        // goes through adds 2 to keys.
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Wheel)
                ++wheels;
            if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
                ++keys;
            return false;
        }
    } arrivals;

    // The window lets them go in TearDown, before they are destroyed.
    RecordingTool tool;
    RecordingTool first;
    RecordingTool second;
    RecordingTool other;
    RecordingTool assistant;
    RecordingHandler handler;
};

// Three presses at the same point tell the pen sources apart: one preceded by a tablet press, one
// from a plain mouse, and one with a tablet in proximity. The second press also shows that a
// recorded tablet press is used up by the first mouse press, since the position alone would match
// again.
TEST_F(ImageWindowDispatch, TabletPressGivesItsPenToTheSynthesisedMousePress)
{
    window->SetTool(&tool);
    const QPoint at(50, 60);
    QTabletEvent tablet(QEvent::TabletPress, QPointF(at), QPointF(global(at)), QTabletEvent::Stylus,
                        QTabletEvent::Eraser, 0.625, 10, -5, 0.0, 45.0, 3, Qt::NoModifier, 1, Qt::LeftButton,
                        Qt::LeftButton);
    QCoreApplication::sendEvent(gpu(), &tablet);
    EXPECT_EQ(window->Tablet().SlotAt(TabletTracker::Press).state, TabletTracker::Recorded);
    // This press stands for the mouse event that Qt synthesises from a tablet press. It has to
    // follow the tablet event and use the same position for the pairing tested here.
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    auto presses = tool.named("press");
    ASSERT_EQ(presses.size(), 1u);
    // The fatal form stops the test here, because the lines below dereference the optional.
    ASSERT_TRUE(presses[0].pen.has_value());
    EXPECT_FLOAT_EQ(presses[0].pen->pressure, 0.625f);
    EXPECT_EQ(presses[0].pen->xTilt, 10);
    EXPECT_EQ(presses[0].pen->yTilt, -5);
    EXPECT_EQ(presses[0].pen->z, 3);
    EXPECT_EQ(presses[0].pen->pointerType, int(QTabletEvent::Eraser));
    EXPECT_EQ(presses[0].point, viewPoint(at));
    EXPECT_EQ(window->DefaultPen().pointerType, int(QTabletEvent::Eraser));
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // A plain mouse: no pen, and the default pen says "pen" (1) as pointer.
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    presses = tool.named("press");
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_FALSE(presses[1].pen.has_value());
    EXPECT_EQ(window->DefaultPen().pointerType, 1);
    mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
    // While a tablet is in proximity the default pen stands in.
    QTabletEvent near(QEvent::TabletEnterProximity, QPointF(), QPointF(), QTabletEvent::Stylus, QTabletEvent::Pen,
                      0.0, 0, 0, 0.0, 0.0, 0, Qt::NoModifier, 1, Qt::NoButton, Qt::NoButton);
    // Qt delivers proximity events to the application object and not to a widget, hence qApp as
    // receiver and the null positions.
    QCoreApplication::sendEvent(qApp, &near);
    EXPECT_EQ(window->DefaultPen().device, int(QTabletEvent::Stylus));
    mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
    presses = tool.named("press");
    ASSERT_EQ(presses.size(), 3u);
    ASSERT_TRUE(presses[2].pen.has_value());
    // The proximity event carried pressure 0 and tilt 0, so 1.0 and the 60 below can come from the
    // default pen alone.
    EXPECT_FLOAT_EQ(presses[2].pen->pressure, 1.0f);
    EXPECT_EQ(presses[2].pen->xTilt, 60);
    QTabletEvent away(QEvent::TabletLeaveProximity, QPointF(), QPointF(), QTabletEvent::Stylus, QTabletEvent::Pen,
                      0.0, 0, 0, 0.0, 0.0, 0, Qt::NoModifier, 1, Qt::NoButton, Qt::NoButton);
    QCoreApplication::sendEvent(qApp, &away);
    EXPECT_EQ(window->DefaultPen().device, 0);
}

TEST_F(ImageWindowDispatch, AltWheelZoomsOneStepAroundTheCursor)
{
    showImage(1000, 1000);
    window->SetImagePivotZoom(DPoint(500, 500), 1.0, false);
    for (const QPoint at : {QPoint(100, 50), QPoint(333, 222), QPoint(10, 400)}) {
        SCOPED_TRACE(at.x());
        // Each round starts again from the same pivot and zoom, because zooming around an
        // off-centre cursor moves the pivot and the step back down need not restore it exactly.
        window->SetImagePivotZoom(DPoint(500, 500), 1.0, false);
        const IPoint p = viewPoint(at);
        // The image point under the cursor before the zoom. Zooming around the cursor means that
        // the same viewport point maps to nearly the same image point afterwards.
        const DPoint before = window->ViewportToImage(DPoint(p.x, p.y));
        const int wheelsBefore = arrivals.wheels;
        wheel(at, 120, Qt::AltModifier);
        EXPECT_DOUBLE_EQ(window->ImageZoom(), 1.25);
        EXPECT_DOUBLE_EQ(zoomStepUp(1.0), 1.25);
        // Half a viewport pixel at zoom 1.25 is 0.5 / 1.25 = 0.4 image pixels, so rounding the
        // offset may shift the point by that much on each axis. The added 1e-9 absorbs
        // floating-point error.
        const DPoint after = window->ViewportToImage(DPoint(p.x, p.y));
        // The offset is whole viewport pixels: half a pixel of the new zoom.
        EXPECT_NEAR(after.x, before.x, 0.5 / 1.25 + 1e-9);
        EXPECT_NEAR(after.y, before.y, 0.5 / 1.25 + 1e-9);
        // Each round sends two wheel events that go on, so the check is relative to the count at
        // the start of the round.
        EXPECT_EQ(arrivals.wheels, wheelsBefore + 1) << "the event goes on";
        wheel(at, -120, Qt::AltModifier);
        EXPECT_DOUBLE_EQ(window->ImageZoom(), 1.0);
    }
    // At the top of the range nothing changes.
    window->SetImagePivotZoom(DPoint(500, 500), 64.0, false);
    // The pivot is read back from the window instead of being taken as (500, 500), so the
    // comparison below measures only what the wheel event changed.
    const DPoint pivot = window->ImagePivot();
    wheel(QPoint(100, 100), 120, Qt::AltModifier);
    EXPECT_DOUBLE_EQ(window->ImageZoom(), 64.0);
    EXPECT_EQ(window->ImagePivot(), pivot);
}

TEST_F(ImageWindowDispatch, WheelScrollsTwentyViewPixels)
{
    showImage(4000, 4000);
    struct Case {
        int delta;
        Qt::KeyboardModifiers modifiers;
        DPoint move;
    };
    // The expected moves are in image pixels: 20 view pixels at zoom 2 are 20 / 2 = 10. Turning
    // the wheel up moves the pivot towards smaller y, and Control sends the same vertical delta
    // along x instead.
    for (const Case& c : {Case{120, Qt::NoModifier, {0, -10}}, Case{-120, Qt::NoModifier, {0, 10}},
                          Case{120, Qt::ControlModifier, {-10, 0}}, Case{-120, Qt::ControlModifier, {10, 0}}}) {
        SCOPED_TRACE(c.delta);
        // The pivot sits in the middle of a 4000 x 4000 image, far from the edges, and is reset
        // for each case so that the moves do not add up.
        window->SetImagePivotZoom(DPoint(2000, 2000), 2.0, false);
        const DPoint before = window->ImagePivot();
        wheel(QPoint(200, 200), c.delta, c.modifiers);
        EXPECT_NEAR(window->ImagePivot().x, before.x + c.move.x, 1e-9);
        EXPECT_NEAR(window->ImagePivot().y, before.y + c.move.y, 1e-9);
    }
}

TEST_F(ImageWindowDispatch, ToolThatTakesTheWheelStopsTheWindowsOwnHandling)
{
    showImage(4000, 4000);
    window->SetImagePivotZoom(DPoint(2000, 2000), 2.0, false);
    tool.consumeWheel = true;
    window->SetTool(&tool);
    const DPoint before = window->ImagePivot();
    wheel(QPoint(200, 200), 120, Qt::NoModifier);
    EXPECT_EQ(window->ImagePivot(), before);
    EXPECT_EQ(arrivals.wheels, 0);
    ASSERT_EQ(tool.named("wheel").size(), 1u);
    // The recorded call reuses its button field for the wheel delta, so 120 here is the notch and
    // not a mouse button.
    EXPECT_EQ(tool.named("wheel")[0].button, 120);
    // Without an image the wheel stops at the window.
    tool.consumeWheel = false;
    // With the source disconnected the window has no image to scroll. The tool no longer takes the
    // wheel at this point, so an unchanged count shows that the window itself stops the event.
    window->MainViewport()->DisconnectAll();
    wheel(QPoint(200, 200), 120, Qt::NoModifier);
    EXPECT_EQ(arrivals.wheels, 0);
}

TEST_F(ImageWindowDispatch, SpaceWhileDraggingGoesOnUnlessTheToolCanBeSuspended)
{
    showImage(2000, 2000);
    window->SetTool(&tool);
    // Hold sets the buttons and modifiers that the window takes as held. Events sent with
    // sendEvent are not spontaneous and do not update Qt's own record of the held buttons, so
    // tests have to state that condition separately.
    ImageWindowTestAccess::Hold(*window, Qt::LeftButton, 0);
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_FALSE(window->IsInternalAssistantActive());
    EXPECT_EQ(arrivals.keys, 1);

    tool.canSuspend = true;
    // Clearing the record lets the check of names() below see just the calls made by the switch to
    // the hand.
    tool.calls.clear();
    key(QEvent::KeyPress, Qt::Key_Space);
    ASSERT_TRUE(window->IsInternalAssistantActive());
    EXPECT_EQ(window->InternalAssistant(), window->HandTool());
    EXPECT_EQ(arrivals.keys, 1) << "the window took the Space key";
    // The left button was down when the hand took over, so it is kept as an extra button: the
    // tool's picture of it has to stay "held" even if the real button goes up during the hand.
    EXPECT_EQ(window->ExtraButtons(), int(Qt::LeftButton));
    // The drag in progress became a hand drag.
    EXPECT_TRUE(static_cast<MoveTool*>(window->HandTool())->IsPressed());
    // The tool gave the cursor back and was not told anything else.
    EXPECT_EQ(tool.names(), std::vector<std::string>{"cursor"});
    // For a cursor call the button field says which way it went: 2 when the tool gives the cursor
    // back, 1 when it takes it, as the next test checks.
    EXPECT_EQ(tool.calls[0].button, 2);
    EXPECT_EQ(ImageWindowTestAccess::CursorCount(*window), 0);
    EXPECT_FALSE(window->ToolOwnsCursor(&tool));
    EXPECT_TRUE(window->ToolOwnsCursor(window->HandTool()));
    // Repeated presses are swallowed by the hand.
    key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);
    // The count is still the 1 from the very first press, which the window refused to act on.
    EXPECT_EQ(arrivals.keys, 1);
    EXPECT_TRUE(window->IsInternalAssistantActive());
}

TEST_F(ImageWindowDispatch, ButtonPressedDuringTheHandStaysHiddenFromTheTool)
{
    showImage(2000, 2000);
    window->SetTool(&tool);
    const QPoint start = global(QPoint(100, 100));
    QCursor::setPos(start);
    // Nothing is held when the hand starts, so no extra buttons or modifiers arise and the button
    // pressed later is purely the hand's.
    ImageWindowTestAccess::Hold(*window, 0, 0);
    key(QEvent::KeyPress, Qt::Key_Space);
    ASSERT_TRUE(window->IsInternalAssistantActive());
    // The hand drags with the left button; the tool sees none of it.
    ImageWindowTestAccess::Hold(*window, Qt::LeftButton, 0);
    window->SetImagePivotZoom(DPoint(1000, 1000), 2.0, false);
    const DPoint pivot = window->ImagePivot();
    const double zoom = window->ImageZoom();
    mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    // The drag covers (40, 20) view pixels, which at zoom 2 is (20, 10) image pixels. The pivot
    // moves against the cursor, because pulling the image to the right brings its left part into
    // view; the tolerance is one view pixel.
    mouse(QEvent::MouseMove, QPoint(140, 120), Qt::NoButton, Qt::LeftButton);
    // The hand pulled the image along with the cursor.
    EXPECT_NEAR(window->ImagePivot().x, pivot.x - 40 / zoom, 1.0 / zoom);
    EXPECT_NEAR(window->ImagePivot().y, pivot.y - 20 / zoom, 1.0 / zoom);
    // The sent move event leaves the real cursor where it was. The window tells the tool the
    // cursor's position when the hand ends, so the cursor has to be moved there explicitly.
    QCursor::setPos(global(QPoint(140, 120)));
    EXPECT_TRUE(tool.named("press").empty());
    EXPECT_TRUE(tool.named("move").empty());
    tool.calls.clear();
    // Space released with the button still down.
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_FALSE(window->IsInternalAssistantActive());
    // A button that went down during the hand and is still down becomes suppressed. The tool got
    // no press for it, so showing it as held, or delivering its release, would give the tool half
    // a click.
    EXPECT_EQ(window->SuppressedButtons(), int(Qt::LeftButton));
    EXPECT_EQ(window->ExtraButtons(), 0);
    EXPECT_EQ(ImageWindowTestAccess::CursorCount(*window), 1);
    // The tool takes the cursor again and hears the moved cursor without
    // the button it never saw pressed.
    const auto cursors = tool.named("cursor");
    ASSERT_EQ(cursors.size(), 1u);
    EXPECT_EQ(cursors[0].button, 1);
    const auto moves = tool.named("move");
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].buttons, 0);
    EXPECT_EQ(moves[0].point, viewPoint(QPoint(140, 120)));
    // Moves with the button still down do not show it either.
    mouse(QEvent::MouseMove, QPoint(150, 120), Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(tool.named("move").back().buttons, 0);
    // Its release is not delivered; the next press and release are.
    mouse(QEvent::MouseButtonRelease, QPoint(150, 120), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(tool.named("release").empty());
    // The swallowed release clears the suppressed bit. Had it stayed set, the following press and
    // release would be lost as well.
    EXPECT_EQ(window->SuppressedButtons(), 0);
    mouse(QEvent::MouseButtonPress, QPoint(150, 120), Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPoint(150, 120), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tool.named("press").size(), 1u);
    EXPECT_EQ(tool.named("release").size(), 1u);
}

// The mirror case of the previous test: the tool saw the press but the release happened under the
// hand. The window keeps pretending that the button and Control are held until a real press makes
// the pretence true, and then the real release ends the tool's drag.
TEST_F(ImageWindowDispatch, ButtonReleasedDuringTheHandStaysDownForTheTool)
{
    showImage(2000, 2000);
    tool.canSuspend = true;
    window->SetTool(&tool);
    QCursor::setPos(global(QPoint(100, 100)));
    ImageWindowTestAccess::Hold(*window, Qt::LeftButton, Qt::ControlModifier);
    // The press reaches the tool before the hand starts, so the tool is in the middle of a drag.
    // canSuspend is what allows Space to interrupt it.
    mouse(QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);
    ASSERT_EQ(tool.named("press").size(), 1u);
    key(QEvent::KeyPress, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(window->IsInternalAssistantActive());
    EXPECT_EQ(window->ExtraModifiers(), int(Qt::ControlModifier));
    // Button and Control released during the hand.
    ImageWindowTestAccess::Hold(*window, 0, 0);
    mouse(QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(tool.named("release").empty());
    // Nothing is physically held any more, yet both extras have to survive the end of the hand,
    // because the tool still waits for a release.
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(window->ExtraButtons(), int(Qt::LeftButton));
    EXPECT_EQ(window->ExtraModifiers(), int(Qt::ControlModifier));
    EXPECT_EQ(window->SuppressedButtons(), 0);
    // The tool still sees the button and Control held.
    mouse(QEvent::MouseMove, QPoint(110, 100), Qt::NoButton, Qt::NoButton);
    ASSERT_FALSE(tool.named("move").empty());
    EXPECT_EQ(tool.named("move").back().buttons, int(Qt::LeftButton));
    EXPECT_EQ(tool.named("move").back().modifiers, int(Qt::ControlModifier));
    // The next real press of the button and of Control are not delivered;
    // the release after it is.
    const std::size_t pressesBefore = tool.named("press").size();
    // The tool already believes that the button is down, so a second press would be a duplicate.
    // The window drops it and clears the extra bit, and from here on the real state and the tool's
    // picture agree.
    mouse(QEvent::MouseButtonPress, QPoint(110, 100), Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(tool.named("press").size(), pressesBefore);
    EXPECT_EQ(window->ExtraButtons(), 0);
    key(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_TRUE(tool.named("keypress").empty());
    EXPECT_EQ(window->ExtraModifiers(), 0);
    // Over the whole test the tool gets one press and one release, although the mouse produced two
    // of each.
    mouse(QEvent::MouseButtonRelease, QPoint(110, 100), Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(tool.named("release").size(), 1u);
}

TEST_F(ImageWindowDispatch, SettingAToolEndsTheHandWithAFullReset)
{
    showImage(2000, 2000);
    window->SetTool(&tool);
    // The held right button does not keep Space from starting the hand, although this tool has not
    // been made suspendable; the left button did so in the earlier test. Right and Shift are held
    // here so that the masks checked below have something to reset.
    ImageWindowTestAccess::Hold(*window, Qt::RightButton, Qt::ShiftModifier);
    key(QEvent::KeyPress, Qt::Key_Space);
    ASSERT_TRUE(window->IsInternalAssistantActive());
    window->SetTool(&other);
    EXPECT_FALSE(window->IsInternalAssistantActive());
    // With a new tool there is no earlier picture of the input to preserve, so all four masks drop
    // to 0 even though Right and Shift still count as held.
    EXPECT_EQ(window->ExtraButtons(), 0);
    EXPECT_EQ(window->ExtraModifiers(), 0);
    EXPECT_EQ(window->SuppressedButtons(), 0);
    EXPECT_EQ(window->SuppressedModifiers(), 0);
    EXPECT_EQ(ImageWindowTestAccess::CursorCount(*window), 1);
    EXPECT_EQ(window->HandTool()->Window(), nullptr);
    // An assistant from a ruler: started and ended by its owner.
    window->SetInternalAssistant(&assistant);
    EXPECT_EQ(window->InternalAssistant(), &assistant);
    // Space does not start the hand over another assistant and goes on.
    const int keysBefore = arrivals.keys;
    key(QEvent::KeyPress, Qt::Key_Space);
    EXPECT_EQ(arrivals.keys, keysBefore + 1);
    EXPECT_EQ(window->InternalAssistant(), &assistant);
    window->SetInternalAssistant(nullptr);
    EXPECT_FALSE(window->IsInternalAssistantActive());
    EXPECT_EQ(assistant.Window(), nullptr);
}

TEST_F(ImageWindowDispatch, KeysTheToolLeavesGoToTheFilterHandler)
{
    window->SetFilterHandler(&handler);
    window->SetTool(&tool);
    key(QEvent::KeyPress, Qt::Key_A);
    key(QEvent::KeyRelease, Qt::Key_A);
    EXPECT_EQ(tool.named("keypress").size(), 1u);
    // The handler records a press as the key code and a release as its negative, so the pair
    // stands for one complete stroke in order.
    EXPECT_EQ(handler.keys, (std::vector<int>{Qt::Key_A, -Qt::Key_A}));
    tool.consumeKeys = true;
    key(QEvent::KeyPress, Qt::Key_B);
    EXPECT_EQ(handler.keys.size(), 2u);
    // A tool that does not work in the active viewport leaves every key.
    tool.mask = 2;
    key(QEvent::KeyPress, Qt::Key_C);
    EXPECT_EQ(handler.keys.back(), int(Qt::Key_C));
    // The tool has seen A and B. C went past it because of the mask, even though consumeKeys is
    // still on and the tool would have taken it.
    EXPECT_EQ(tool.named("keypress").size(), 2u);
}

TEST_F(ImageWindowDispatch, EnterAndLeaveFollowTheHoveredViewport)
{
    window->SetTool(&tool);
    const QPoint at(30, 40);
    // The braces matter: with parentheses the arguments could all be read as parameter
    // declarations, and the line would declare a function instead of an event.
    QEnterEvent enter{QPointF(at), QPointF(at), QPointF(global(at))};
    QCoreApplication::sendEvent(gpu(), &enter);
    EXPECT_EQ(window->HoveredViewport(), window->MainViewport());
    ASSERT_EQ(tool.named("enter").size(), 1u);
    EXPECT_EQ(tool.named("enter")[0].point, viewPoint(at));
    // A second enter over the same viewport changes nothing.
    QCoreApplication::sendEvent(gpu(), &enter);
    EXPECT_EQ(tool.named("enter").size(), 1u);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(gpu(), &leave);
    EXPECT_EQ(window->HoveredViewport(), nullptr);
    ASSERT_EQ(tool.named("leave").size(), 1u);
    // A leave event carries no position, so the tool gets the origin and must not take the point
    // as the place where the cursor left.
    EXPECT_EQ(tool.named("leave")[0].point, IPoint(0, 0));
}

TEST_F(ImageWindowDispatch, DoubleClickReachesTheToolUnmasked)
{
    window->SetTool(&tool);
    ImageWindowTestAccess::Hold(*window, 0, 0);
    key(QEvent::KeyPress, Qt::Key_Space);
    // Pressing Right after the hand has started and keeping it down past the end of Space is what
    // puts it into the suppressed mask.
    ImageWindowTestAccess::Hold(*window, Qt::RightButton, 0);
    key(QEvent::KeyRelease, Qt::Key_Space);
    ASSERT_EQ(window->SuppressedButtons(), int(Qt::RightButton));
    mouse(QEvent::MouseButtonDblClick, QPoint(20, 30), Qt::RightButton, Qt::RightButton);
    const auto clicks = tool.named("dblclick");
    ASSERT_EQ(clicks.size(), 1u);
    // A move in this state would show no buttons. The double click still reports Right, so the
    // suppressed mask is not applied to it.
    EXPECT_EQ(clicks[0].buttons, int(Qt::RightButton));
    EXPECT_EQ(clicks[0].point, viewPoint(QPoint(20, 30)));
}

TEST_F(ImageWindowDispatch, LeavingTheViewDuringTheHandIsToldAfterIt)
{
    showImage(2000, 2000);
    window->SetTool(&tool);
    QCursor::setPos(global(QPoint(100, 100)));
    ImageWindowTestAccess::Hold(*window, 0, 0);
    key(QEvent::KeyPress, Qt::Key_Space);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(gpu(), &leave);
    EXPECT_TRUE(tool.named("leave").empty());
    EXPECT_EQ(ImageWindowTestAccess::EnterBalance(*window), 0) << "nothing was hovered";
    // Enter and leave again while the hand holds the view.
    const QPoint at(50, 50);
    QEnterEvent enter{QPointF(at), QPointF(at), QPointF(global(at))};
    QCoreApplication::sendEvent(gpu(), &enter);
    QCoreApplication::sendEvent(gpu(), &leave);
    QCoreApplication::sendEvent(gpu(), &leave);
    // One enter and two leaves end at 0 and not at -1. A negative balance would cancel the next
    // enter and make a hovered view look left.
    EXPECT_EQ(ImageWindowTestAccess::EnterBalance(*window), 0);
    QCoreApplication::sendEvent(gpu(), &enter);
    EXPECT_EQ(ImageWindowTestAccess::EnterBalance(*window), 1);
    EXPECT_TRUE(tool.named("enter").empty());
    tool.calls.clear();
    // The cursor has to be outside before Space is released, because the end of the hand looks at
    // where the cursor is then.
    QCursor::setPos(global(QPoint(-50, -50)));
    QCoreApplication::sendEvent(gpu(), &leave);
    key(QEvent::KeyRelease, Qt::Key_Space);
    // The cursor is outside: no enter; a move to where it is now.
    EXPECT_TRUE(tool.named("enter").empty());
    ASSERT_EQ(tool.named("move").size(), 1u);
    EXPECT_EQ(tool.named("move")[0].point, viewPoint(QPoint(-50, -50)));
}

TEST_F(ImageWindowDispatch, PopupsAreCountedAndPassMovesOverTheView)
{
    window->SetTool(&tool);
    QWidget palette(nullptr, Qt::Tool);
    // The palette lies 50 pixels to the right of the window so that it does not cover the view;
    // otherwise widgetAt would find the palette under the test point.
    palette.setGeometry(window->geometry().right() + 50, window->geometry().top(), 80, 80);
    const int before = window->PopupCount();
    palette.show();
    EXPECT_EQ(window->PopupCount(), before + 1);
    // A move that the palette holds, with the cursor over the view.
    const QPoint over = global(QPoint(60, 70));
    QMouseEvent move(QEvent::MouseMove, palette.mapFromGlobal(over), over, Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&palette, &move);
    // A precondition rather than a result: the move can be passed on to the view only if the view
    // is the widget under that global position.
    ASSERT_EQ(QApplication::widgetAt(over), gpu());
    ASSERT_EQ(tool.named("move").size(), 1u);
    EXPECT_EQ(tool.named("move")[0].point, viewPoint(QPoint(60, 70)));
    EXPECT_EQ(window->HoveredViewport(), window->MainViewport());
    palette.hide();
    EXPECT_EQ(window->PopupCount(), before);
    // Hiding a widget that is already hidden sends no hide event, so the count must not drop a
    // second time.
    palette.hide();
    EXPECT_EQ(window->PopupCount(), before);
}

TEST_F(ImageWindowDispatch, AltReleasedInTheMenuBarReachesTheTool)
{
    window->SetTool(&tool);
    QMenuBar bar;
    bar.addMenu(QStringLiteral("File"));
    bar.show();
    // A widget gets keyboard focus only while its window is active, so the menu bar's window is
    // activated first and the pending events are processed before the focus is checked.
    QApplication::setActiveWindow(&bar);
    bar.setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar.hasFocus());
    gpu()->clearFocus();
    ASSERT_NE(window->focusWidget(), gpu());
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(&bar, &release);
    ASSERT_EQ(tool.named("keyrelease").size(), 1u);
    EXPECT_EQ(tool.named("keyrelease")[0].button, int(Qt::Key_Alt));
    EXPECT_NE(window->focusWidget(), gpu()) << "the tool left the key: the focus stays";
    // A tool that takes it gives the view its focus back.
    tool.consumeKeys = true;
    QCoreApplication::sendEvent(&bar, &release);
    EXPECT_EQ(tool.named("keyrelease").size(), 2u);
    // The menu bar's window is still the active one, so the test asks for the window's own focus
    // widget; hasFocus() would depend on activation.
    EXPECT_EQ(window->focusWidget(), gpu());
}

TEST_F(ImageWindowDispatch, MovesOverTheInnerViewTakeTheFocusUnlessProtected)
{
    QWidget other;
    auto* edit = new QLineEdit(&other);
    other.show();
    QApplication::setActiveWindow(&other);
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit->hasFocus());
    // The outer tenth of the view leaves the focus alone.
    mouse(QEvent::MouseMove, QPoint(1, 1), Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(edit->hasFocus());
    // A protected focus stays.
    other.setProperty("_ProtectFocus_", 1);
    const QPoint middle(gpu()->width() / 2, gpu()->height() / 2);
    mouse(QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(edit->hasFocus());
    // Setting an invalid QVariant removes a dynamic property, which ends the protection.
    other.setProperty("_ProtectFocus_", QVariant());
    // The image window has to be active for hasFocus() on its view to become true.
    QApplication::setActiveWindow(window.get());
    mouse(QEvent::MouseMove, middle, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(gpu()->hasFocus());
}

} // namespace ImageWindowEventsTestFile
