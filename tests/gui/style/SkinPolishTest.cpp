// What the skin style does to widgets and events: the Control slider-drag
// mode of spin boxes, the busy animation of progress bars and widget polish.

#include "gui/style/BusyAnimationAccess.h"
#include "gui/style/PelorStyle.h"

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimerEvent>
#include <QToolButton>

// Names of this file, apart from those of the files it is compiled with.
namespace SkinPolishTestFile {

namespace {

using namespace Pelor::Style;

// The fixture sets a spin box of range 0 to 100 to 50, which leaves the drags room both ways. The
// tests send events by hand to the field or the box; the style sees them as an event filter and
// steps the value.
class SliderDragMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        spin.setRange(0, 100);
        spin.setValue(50);
        spin.resize(120, 24);
        // The line edit is made and owned by the spin box; the fixture borrows the pointer and
        // checks it before it installs anything on it.
        edit = spin.findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        // The widgets that want the mode install the style on the spin box
        // and its field.
        spin.installEventFilter(&style);
        edit->installEventFilter(&style);
    }

    void TearDown() override
    {
        // Leave the process-wide drag state idle for the next test.
        QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        moveTo(10, Qt::NoButton, Qt::NoModifier);
    }

    // sendEvent() runs the event filters before it returns, so a test can check the value on the
    // next line. x is in the field's own coordinates. The real pointer does not move, and the
    // buttons and modifiers held have to be given each time.
    void moveTo(int x, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), edit->mapToGlobal(QPoint(x, 10)), Qt::NoButton, buttons,
                         modifiers);
        QCoreApplication::sendEvent(edit, &move);
    }

    // The application comes first: the spin box needs it when it is made.
    QApplication& app = Pelor::Test::widgetApplication();
    // Declared before the spin box and so destroyed after it: the filter outlives the widgets it
    // watches.
    PelorStyle style;
    QSpinBox spin;
    QLineEdit* edit = nullptr;
};

// Each move steps by its distance from the x before it: 60 to 57 gives 50 − 3 = 47, on to 55 gives
// 45, and on to 62 adds 7 and gives 52. A move that stays at 62 adds nothing.
TEST_F(SliderDragMode, EachHorizontalPixelStepsTheValueWhileControlIsHeld)
{
    moveTo(60, Qt::NoButton, Qt::ControlModifier); // arms the mode
    QTest::mousePress(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(60, 10));
    moveTo(57, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(spin.value(), 47);
    moveTo(55, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(spin.value(), 45); // 5 pixels left in all: 5 steps down
    moveTo(62, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(spin.value(), 52);
    moveTo(62, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(spin.value(), 52);
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(62, 10));
    moveTo(30, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(spin.value(), 52); // released: moves no longer step

    // Pixels count steps, not units: 30 to 32 is 2 steps of 3, so 52 becomes 58.
    spin.setSingleStep(3);
    QTest::mousePress(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(30, 10));
    moveTo(32, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(spin.value(), 58); // stepBy(2) with a step of 3
}

TEST_F(SliderDragMode, AMoveThatStepsIsConsumed)
{
    moveTo(60, Qt::NoButton, Qt::ControlModifier);
    QTest::mousePress(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(60, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(61, 10), edit->mapToGlobal(QPoint(61, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::ControlModifier);
    // The filter is called directly because its result is what matters here: true keeps the event
    // from reaching the field, which would otherwise take the drag as a text selection.
    EXPECT_TRUE(style.eventFilter(edit, &move));
    EXPECT_FALSE(style.eventFilter(edit, &move)); // no change of x: nothing to step
}

TEST_F(SliderDragMode, WithoutControlTheFieldSelectsAsUsual)
{
    moveTo(60, Qt::NoButton, Qt::NoModifier);
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    // Control pressed during the press does not start a drag.
    moveTo(50, Qt::LeftButton, Qt::ControlModifier);
    // A drag begun at 60 would have taken these two moves as 20 steps and left 30.
    moveTo(40, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(spin.value(), 50);
}

TEST_F(SliderDragMode, IsOffForASpinBoxThatDisablesIt)
{
    // The property sits on the spin box though the moves go to the field. With it set, 20 pixels
    // to the left leave 50 and not 30.
    spin.setProperty("GlobalSliderModeDisable", true);
    moveTo(60, Qt::NoButton, Qt::ControlModifier);
    QTest::mousePress(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(60, 10));
    moveTo(40, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(spin.value(), 50);
}

TEST_F(SliderDragMode, LeavingTheFieldDisarmsTheMode)
{
    moveTo(60, Qt::NoButton, Qt::ControlModifier);
    // No move without Control comes between the arming move and the press, so only the Leave event
    // can have disarmed the mode; a drag would have ended at 30.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(edit, &leave);
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, QPoint(60, 10));
    moveTo(40, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(spin.value(), 50);
}

TEST_F(SliderDragMode, ArmingShowsTheSliderCursorAndDisarmingTheTextCursor)
{
    moveTo(60, Qt::NoButton, Qt::ControlModifier);
    // QCursor::pixmap() is null for a standard shape, so a pixmap here means that the style has
    // set a picture of its own.
    EXPECT_FALSE(edit->cursor().pixmap().isNull());
    moveTo(61, Qt::NoButton, Qt::NoModifier);
    EXPECT_EQ(edit->cursor().shape(), Qt::IBeamCursor);

    spin.setProperty("GlobalSliderModeDisable", true);
    moveTo(62, Qt::NoButton, Qt::ControlModifier);
    EXPECT_EQ(edit->cursor().shape(), Qt::IBeamCursor);
}

TEST_F(SliderDragMode, ControlKeyOverTheFieldArmsTheMode)
{
    spin.show();
    // A key event carries no position, so the real pointer has to be over the field, which in turn
    // has to be on screen. Where setPos() has no effect the test is skipped.
    QCursor::setPos(edit->mapToGlobal(edit->rect().center()));
    if (!edit->rect().contains(edit->mapFromGlobal(QCursor::pos())))
        GTEST_SKIP() << "the platform does not move the pointer";
    // No mouse move comes before the press below, so this key event to the spin box is what arms
    // the mode; the 4 pixels then give 50 − 4 = 46.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QCoreApplication::sendEvent(&spin, &press);
    const int x = edit->rect().center().x();
    QTest::mousePress(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(x, 10));
    moveTo(x - 4, Qt::LeftButton, Qt::ControlModifier);
    EXPECT_EQ(spin.value(), 46);
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(x - 4, 10));
    // Had the mode stayed armed after this release, the 9 pixels that follow would give 37.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Control, Qt::NoModifier);
    QCoreApplication::sendEvent(&spin, &release);
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
    moveTo(x - 9, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(spin.value(), 46); // released Control: no drag
    spin.hide();
}

TEST(BusyAnimation, RunsWhileAPolishedProgressBarIsShown)
{
    Pelor::Test::widgetApplication();
    PelorStyle style;
    // setStyle() takes no ownership: the style is declared before the bars so that it is destroyed
    // after them.
    QProgressBar first;
    QProgressBar second;
    // The range 0 to 0 makes the first bar busy; the second keeps the default range and is counted
    // all the same once it is shown.
    first.setRange(0, 0);
    first.setStyle(&style);
    second.setStyle(&style);
    EXPECT_EQ(BusyAnimationAccess::timerId(style), 0);

    QElapsedTimer clock;
    clock.start();
    first.show();
    const int timer = BusyAnimationAccess::timerId(style);
    EXPECT_NE(timer, 0);
    second.show();
    EXPECT_EQ(BusyAnimationAccess::barCount(style), 2);
    EXPECT_EQ(BusyAnimationAccess::timerId(style), timer);

    // One step per 40 ms of the clock started with the first bar.
    QTimerEvent tick(timer);
    // The tick is sent by hand, with the id of the running timer, so the test needs no event loop.
    QCoreApplication::sendEvent(&style, &tick);
    // Read after the tick, from a clock started before the first show(), so it covers the time the
    // style can have measured. With 85 ms the limit is 86 / 40 + 1 = 3 steps.
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(BusyAnimationAccess::step(style), 0);
    EXPECT_LE(BusyAnimationAccess::step(style), (elapsed + 1) / 40 + 1);

    second.hide();
    EXPECT_EQ(BusyAnimationAccess::barCount(style), 1);
    EXPECT_EQ(BusyAnimationAccess::timerId(style), timer);
    first.hide();
    EXPECT_EQ(BusyAnimationAccess::barCount(style), 0);
    EXPECT_EQ(BusyAnimationAccess::timerId(style), 0);

    // An unpolished bar is no longer watched.
    first.setStyle(nullptr);
    first.show();
    EXPECT_EQ(BusyAnimationAccess::timerId(style), 0);
    first.hide();
}

TEST(BusyAnimation, StopsWhenTheLastShownBarIsDestroyed)
{
    Pelor::Test::widgetApplication();
    PelorStyle style;
    auto* bar = new QProgressBar;
    bar->setRange(0, 0);
    bar->setStyle(&style);
    bar->show();
    const int timer = BusyAnimationAccess::timerId(style);
    ASSERT_NE(timer, 0);
    // The bar goes while still shown, without a hide() from the test. One more tick with the old
    // id is sent before the check, so the style may drop the bar at once or in its timer event.
    delete bar;
    QTimerEvent tick(timer);
    QCoreApplication::sendEvent(&style, &tick);
    EXPECT_EQ(BusyAnimationAccess::timerId(style), 0);
    EXPECT_EQ(BusyAnimationAccess::barCount(style), 0);
}

TEST(SkinPolish, HoverTrackingTopBarsAndToolButtons)
{
    Pelor::Test::widgetApplication();
    PelorStyle style;
    QToolButton tool;
    QPushButton push;
    style.polish(&tool);
    style.polish(&push);
    EXPECT_TRUE(tool.testAttribute(Qt::WA_Hover));
    EXPECT_TRUE(push.testAttribute(Qt::WA_Hover));
    style.unpolish(&tool);
    style.unpolish(&push);
    EXPECT_TRUE(tool.testAttribute(Qt::WA_Hover)); // tool buttons keep hover tracking
    EXPECT_FALSE(push.testAttribute(Qt::WA_Hover));

    QWidget topBar;
    topBar.setContentsMargins(4, 4, 4, 4);
    // The property has to be set before polish(), which goes by it to treat the widget as a top
    // bar.
    topBar.setProperty("pelorShape", QStringLiteral("TopBar"));
    style.polish(&topBar);
    EXPECT_EQ(topBar.contentsMargins(), QMargins());
    EXPECT_EQ(topBar.palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(topBar.palette().color(QPalette::Disabled, QPalette::WindowText), QColor(Qt::white));
    EXPECT_TRUE(topBar.autoFillBackground());

    // The cast picks the QWidget* overload, as a bare nullptr would fit QApplication* too. A null
    // widget has to be ignored.
    style.polish(static_cast<QWidget*>(nullptr));
    style.unpolish(static_cast<QWidget*>(nullptr));
}

TEST(SkinPolish, StandardIconsComeFromTheStyleFolderAndAreRememberedOnButtons)
{
    Pelor::Test::widgetApplication();
    PelorStyle style;
    QPushButton button;
    const QIcon icon = style.standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &button);
    EXPECT_FALSE(icon.isNull());
    EXPECT_EQ(button.property("pelorIcon").toString(), QStringLiteral("std/MessageBoxWarning"));

    // Values outside the table come from the common style, unremembered.
    QPushButton other;
    style.standardIcon(QStyle::SP_DialogOkButton, nullptr, &other);
    EXPECT_FALSE(other.property("pelorIcon").isValid());
    EXPECT_FALSE(style.standardIcon(QStyle::SP_ArrowForward).isNull());
}

} // namespace

} // namespace SkinPolishTestFile
