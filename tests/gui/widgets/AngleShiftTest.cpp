// The angle dial and parameter, the shift pad and parameter: values from
// clicks, normalisation, snapping with modifiers and what each reports.

#include "gui/widgets/PelorAngle.h"
#include "gui/widgets/PelorAngleParam.h"
#include "gui/widgets/PelorShift.h"
#include "gui/widgets/PelorShiftParam.h"

#include <QDoubleSpinBox>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace AngleShiftTestFile {

namespace {

using Pelor::GUI::PelorAngle;
using Pelor::GUI::PelorShift;

// Qt aborts when a QWidget is built without a QApplication, so each test in this file calls this
// before it makes its first widget.
QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// Sends a mouse move straight to the widget and returns once it has been handled, so signal counts
// can be checked on the next line. A move is caused by no single button, hence Qt::NoButton;
// `buttons` says which ones are held, and that is what makes the move a drag.
void moveTo(QWidget* widget, QPoint pos, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, modifiers);
    QApplication::sendEvent(widget, &move);
}

// The pixel at `degrees` (counter-clockwise from the right) at distance r
// from the dial's centre.
QPoint pointAt(const PelorAngle& dial, double degrees, double r = 15)
{
    const QPointF c = dial.centre();
    const double t = degrees * M_PI / 180;
    // Screen y grows downwards, so the sine is subtracted to make positive angles turn
    // counter-clockwise. With the centre at (20, 20) and r = 15, 90 degrees gives the pixel (20,
    // 5).
    return QPoint(int(std::lround(c.x() + r * std::cos(t))), int(std::lround(c.y() - r * std::sin(t))));
}

TEST(PelorAngle, NormalisesIntoTheClosedPeriod)
{
    app();
    PelorAngle dial;
    // Both ends of the period are kept, and the side a value comes from decides which one it folds
    // to: 540 becomes 180 but -540 becomes -180. The last case leaves the remainder 200, which is
    // above 180 and so is stored as -160.
    const struct {
        int given, stored;
    } cases[] = {{190, -170}, {540, 180}, {180, 180}, {-180, -180}, {-190, 170}, {-540, -180},
                 {900, 180},  {0, 0},     {359, -1},  {2000000000, 2000000000 % 360 - 360}};
    for (const auto& c : cases) {
        dial.setValue(c.given);
        EXPECT_EQ(dial.value(), c.stored) << "given " << c.given;
    }
}

TEST(PelorAngle, SetValueEmitsShiftOnlyOnChange)
{
    app();
    PelorAngle dial;
    QSignalSpy shift(&dial, &PelorAngle::shiftChanged);
    QSignalSpy value(&dial, &PelorAngle::valueChanged);
    // Only the first call changes the stored value. The change test has to work on the normalised
    // number, as -330 differs from 30 until 360 is added. valueChanged stays at zero because
    // nothing set from code counts as a finished user action.
    dial.setValue(30);
    dial.setValue(390 - 360);
    dial.setValue(-330); // also 30
    EXPECT_EQ(shift.count(), 1);
    EXPECT_EQ(value.count(), 0);
}

TEST(PelorAngle, ClicksGiveDirectionsCounterClockwise)
{
    app();
    PelorAngle dial;
    dial.setHalfCircle(false);
    dial.setInverted(false);
    // With the minimum at 0, directions below the horizontal are expected as 180 to 360, so
    // straight down reads 270 and not -90 as on a dial that starts at -180.
    dial.setMinimum(0);
    dial.resize(40, 40); // centre on a pixel: (20, 20)
    dial.show();
    ASSERT_EQ(dial.centre(), QPointF(20, 20));
    // The snapping cases are chosen to tell step sizes apart: 93 with Shift gives 90 where
    // rounding to the nearest five would give 95, and 97 with Control gives 90 where the nearest
    // ten would be 100. Without a modifier 97 stays 97.
    const struct {
        double degrees;
        Qt::KeyboardModifiers modifiers;
        int expected;
    } cases[] = {{90, Qt::NoModifier, 90},     {270, Qt::NoModifier, 270},   {0, Qt::NoModifier, 0},
                 {180, Qt::NoModifier, 180},   {45, Qt::NoModifier, 45},     {93, Qt::ShiftModifier, 90},
                 {97, Qt::ControlModifier, 90}, {97, Qt::NoModifier, 97}};
    for (const auto& c : cases) {
        // Rounding to a pixel moves the point by at most about 0.7 pixels. At distance 2000 that
        // is some 0.02 degrees, at distance 15 it could be nearly 3. The point lies outside the
        // widget, which does not matter as angleAt() is called directly.
        const QPoint p = pointAt(dial, c.degrees, 2000); // far out: the pixel's angle is exact
        EXPECT_EQ(dial.angleAt(p, c.modifiers), c.expected) << c.degrees << " degrees";
    }
    QSignalSpy value(&dial, &PelorAngle::valueChanged);
    // Real clicks have to land on the 40 pixel widget, so they use the default distance of 15. The
    // angles 90 and 270 lie on an axis, where rounding to a pixel does not turn the direction.
    QTest::mouseClick(&dial, Qt::LeftButton, Qt::NoModifier, pointAt(dial, 90));
    ASSERT_EQ(value.count(), 1);
    EXPECT_EQ(value.at(0).at(0).toInt(), 90);
    QTest::mouseClick(&dial, Qt::LeftButton, Qt::NoModifier, pointAt(dial, 270));
    EXPECT_EQ(value.last().at(0).toInt(), 270);
}

TEST(PelorAngle, InvertedDialGrowsClockwise)
{
    app();
    PelorAngle dial; // inverted, -180..180 by default
    dial.resize(41, 41);
    // An inverted dial swaps the sign of the geometric angle: the point straight above reads -90,
    // and the one to the lower right, at -45, reads 45.
    EXPECT_EQ(dial.angleAt(pointAt(dial, 90, 2000), Qt::NoModifier), -90);
    EXPECT_EQ(dial.angleAt(pointAt(dial, -45, 2000), Qt::NoModifier), 45);
}

TEST(PelorAngle, HalfCircleFoldsOntoZeroTo180)
{
    app();
    PelorAngle dial;
    dial.setInverted(false);
    dial.setHalfCircle(true);
    dial.setMinimum(0);
    dial.resize(41, 41);
    // A direction in the lower half is taken as the opposite one in the upper half, so 300 becomes
    // 300 - 180 = 120, while 60 is already in range and stays.
    EXPECT_EQ(dial.angleAt(pointAt(dial, 300, 2000), Qt::NoModifier), 120);
    EXPECT_EQ(dial.angleAt(pointAt(dial, 60, 2000), Qt::NoModifier), 60);
}

TEST(PelorAngle, DragEmitsEachNewDegreeAndOneValueOnRelease)
{
    app();
    PelorAngle dial;
    dial.setInverted(false);
    dial.setMinimum(0);
    dial.resize(40, 40);
    dial.show();
    QSignalSpy shift(&dial, &PelorAngle::shiftChanged);
    QSignalSpy value(&dial, &PelorAngle::valueChanged);
    // The press at 0 must not emit a shift, as the dial already stands there. Only 90 and 180 are
    // new angles, which makes the two shifts counted below; the release at 180 adds none.
    QTest::mousePress(&dial, Qt::LeftButton, Qt::NoModifier, pointAt(dial, 0));
    moveTo(&dial, pointAt(dial, 0), Qt::LeftButton); // same angle: nothing
    moveTo(&dial, pointAt(dial, 90), Qt::LeftButton);
    moveTo(&dial, pointAt(dial, 180), Qt::LeftButton);
    EXPECT_EQ(value.count(), 0);
    QTest::mouseRelease(&dial, Qt::LeftButton, Qt::NoModifier, pointAt(dial, 180));
    EXPECT_EQ(shift.count(), 2);
    ASSERT_EQ(value.count(), 1);
    EXPECT_EQ(value.at(0).at(0).toInt(), 180);
}

TEST(PelorAngleParam, SetValueIsSilentAndDialReleaseReportsOnce)
{
    app();
    PelorAngleParam param;
    param.setHalfCircle(false);
    param.setInverted(false);
    param.setMinimum(0);
    EXPECT_EQ(param.spinBox()->minimum(), 0);
    EXPECT_EQ(param.spinBox()->maximum(), 360);
    // The fixed size stops the layout from resizing the dial in show(), which would move the
    // centre that pointAt() relies on.
    param.dial()->setFixedSize(40, 40); // centre on a pixel
    param.show();
    QSignalSpy value(&param, &PelorAngleParam::valueChanged);
    // 400 folds to 400 - 360 = 40, and box and dial must both show the folded value.
    param.setValue(400);
    EXPECT_EQ(param.value(), 40);
    EXPECT_EQ(param.dial()->value(), 40);
    PelorAngle* dial = param.dial();
    // The timer is found by its object name, so renaming it in the widget breaks this test. The
    // assertion below ends the test before a null pointer is used.
    const auto* settle = param.findChild<QTimer*>(QStringLiteral("settleTimer"));
    ASSERT_TRUE(settle);
    QTest::mousePress(dial, Qt::LeftButton, Qt::NoModifier, pointAt(*dial, 90, 10));
    EXPECT_EQ(param.spinBox()->value(), 90) << "the box follows the dial";
    EXPECT_TRUE(settle->isActive()) << "the shift starts the settle timer";
    QTest::mouseRelease(dial, Qt::LeftButton, Qt::NoModifier, pointAt(*dial, 90, 10));
    ASSERT_EQ(value.count(), 1);
    EXPECT_EQ(value.at(0).at(0).toInt(), 90);
    EXPECT_FALSE(settle->isActive()) << "the settle timer was stopped by the report";
    // Runs whatever is still queued, so that a second report arriving late would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(value.count(), 1);
}

TEST(PelorAngleParam, BoxChangeSettlesIntoOneReport)
{
    app();
    PelorAngleParam param;
    QSignalSpy value(&param, &PelorAngleParam::valueChanged);
    // Each change reaches the dial at once, but the report waits until the box has settled. Two
    // quick changes therefore give one signal, carrying the last value, 11.
    param.spinBox()->setValue(10);
    param.spinBox()->setValue(11);
    EXPECT_EQ(param.dial()->value(), 11);
    EXPECT_EQ(value.count(), 0);
    // wait() runs the event loop, without which the timer could not fire, and returns false if no
    // signal comes within the limit.
    ASSERT_TRUE(value.wait(Pelor::Test::kEventWaitMs));
    EXPECT_EQ(value.at(0).at(0).toInt(), 11);
    emit param.spinBox()->editingFinished(); // unchanged since: nothing
    EXPECT_EQ(value.count(), 1);
}

TEST(PelorAngleParam, WheelStepsByOneFiveOrTen)
{
    app();
    PelorAngleParam param;
    param.show();
    const struct {
        // A delta of 120 is one notch of an ordinary wheel. Half a notch, 60, must not move the
        // value.
        int delta;
        Qt::KeyboardModifiers modifiers;
        int step;
    } cases[] = {{120, Qt::NoModifier, 1}, {120, Qt::ShiftModifier, 5}, {120, Qt::ControlModifier, 10},
                 {-120, Qt::NoModifier, -1}, {60, Qt::NoModifier, 0}};
    for (const auto& c : cases) {
        // Starting each case from 0 lets the resulting value be compared directly with the step.
        param.setValue(0);
        const QPoint pos(5, 5);
        QWheelEvent wheel(pos, param.spinBox()->mapToGlobal(pos), QPoint(), QPoint(0, c.delta), Qt::NoButton,
                          c.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(param.spinBox(), &wheel);
        EXPECT_EQ(param.value(), c.step) << "delta " << c.delta;
    }
}

// ---- shift pad ----

TEST(PelorShift, ClicksMapToUnitSquare)
{
    app();
    PelorShift pad;
    // A frame would take up room of its own, and the pixels in the table below hold only for a pad
    // of exactly 84 x 70.
    pad.setFrameStyle(QFrame::NoFrame);
    pad.resize(pad.sizeHint());
    ASSERT_EQ(pad.size(), QSize(84, 70));
    // m = 3, inner 80 x 66, centre (41, 34), half extents 38/39 across and 31/32 down.
    const struct {
        // Each side is divided by its own extent, so the centre gives exactly 0 and every edge
        // exactly 1 or -1: x = 80 is 39 / 39, x = 3 is -38 / 38. y is flipped so that up is
        // positive, and points outside the pad are clamped to the nearest edge.
        QPoint at;
        QPointF value;
    } cases[] = {{{41, 34}, {0, 0}},      {{80, 34}, {1, 0}},     {{41, 3}, {0, 1}},
                 {{3, 34}, {-1, 0}},      {{41, 66}, {0, -1}},    {{200, -50}, {1, 1}},
                 {{-10, 100}, {-1, -1}},  {{60, 20}, {19.0 / 39, 14.0 / 31}}};
    for (const auto& c : cases) {
        const QPointF v = pad.valueAt(c.at);
        EXPECT_NEAR(v.x(), c.value.x(), 1e-12) << c.at.x() << "," << c.at.y();
        EXPECT_NEAR(v.y(), c.value.y(), 1e-12) << c.at.x() << "," << c.at.y();
    }
    pad.show();
    QSignalSpy shift(&pad, &PelorShift::shiftChanged);
    QSignalSpy value(&pad, &PelorShift::valueChanged);
    // The press gives (1, 0) and the move (0, 1), two shifts. The release at the same pixel adds
    // no third one but sends the single final value.
    QTest::mousePress(&pad, Qt::LeftButton, Qt::NoModifier, QPoint(80, 34));
    moveTo(&pad, QPoint(41, 3), Qt::LeftButton);
    EXPECT_EQ(value.count(), 0);
    QTest::mouseRelease(&pad, Qt::LeftButton, Qt::NoModifier, QPoint(41, 3));
    EXPECT_EQ(shift.count(), 2);
    ASSERT_EQ(value.count(), 1);
    EXPECT_EQ(value.at(0).at(0).toPointF(), QPointF(0, 1));
    // The handle is placed by the inverse of valueAt(), so it must come back to the very pixel
    // that was clicked.
    EXPECT_EQ(pad.handleCentre(), QPoint(41, 3));
}

TEST(PelorShiftParam, RangeAndValuesInStep)
{
    app();
    PelorShiftParam param;
    // The first argument sets the decimals and with them the step, 3 giving 0.001; the second sets
    // limits of the same size on both sides of zero.
    param.setRange(3, 50.0);
    EXPECT_DOUBLE_EQ(param.boxX()->minimum(), -50.0);
    EXPECT_DOUBLE_EQ(param.boxY()->maximum(), 50.0);
    EXPECT_EQ(param.boxX()->decimals(), 3);
    EXPECT_DOUBLE_EQ(param.boxX()->singleStep(), 0.001);
    QSignalSpy value(&param, &PelorShiftParam::valueChanged);
    param.setValue(QPointF(25, -10));
    EXPECT_EQ(value.count(), 0);
    // The pad works in fractions of the range while the boxes hold the real numbers: 25 / 50 = 0.5
    // and -10 / 50 = -0.2.
    EXPECT_EQ(param.pad()->value(), QPointF(0.5, -0.2));
    // A box edit is reported at once here, with no settling time as in the angle parameter, and
    // the other coordinate is kept.
    param.boxX()->setValue(-50);
    ASSERT_EQ(value.count(), 1);
    EXPECT_EQ(value.at(0).at(0).toPointF(), QPointF(-50, -10));
    EXPECT_EQ(param.pad()->value(), QPointF(-1, -0.2));
    // Asking for 9 decimals is cut down to 6.
    param.setRange(9, 1.0);
    EXPECT_EQ(param.boxX()->decimals(), 6);
}

TEST(PelorShiftParam, PadDragUpdatesBoxesAndReportsAtRelease)
{
    app();
    PelorShiftParam param;
    param.setRange(2, 10.0);
    param.resize(220, 100);
    param.show();
    PelorShift* pad = param.pad();
    QSignalSpy value(&param, &PelorShiftParam::valueChanged);
    // Read from the pad after show(), when the layout has given it its size, so the expected value
    // does not depend on how large the pad turns out.
    const QPointF target = pad->valueAt(QPoint(10, 10));
    QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    EXPECT_EQ(value.count(), 0);
    // The box keeps two decimals, so the fraction times the range of 10 is rounded to hundredths:
    // a fraction of 0.3333 would show as 3.33.
    EXPECT_NEAR(param.boxX()->value(), std::round(target.x() * 10 * 100) / 100, 1e-9);
    QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    ASSERT_EQ(value.count(), 1);
    EXPECT_EQ(value.at(0).at(0).toPointF(), param.value());
}

} // namespace

} // namespace AngleShiftTestFile
