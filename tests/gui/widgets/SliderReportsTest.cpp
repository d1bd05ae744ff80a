// What the sliders and spin boxes report, and when: live changes while the
// value moves, one final report when the adjustment is over, nothing from
// values set by code. Driven by QTest key and mouse events.

#include "gui/widgets/ColorSliderNew.h"
#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/Param.h"
#include "gui/widgets/ParamDbl.h"
#include "gui/widgets/PelorSlider.h"
#include "gui/widgets/PelorSpinBox.h"
#include "gui/widgets/SliderAndSpinBox.h"
#include "gui/widgets/SpinBoxBuster.h"

#include <QAbstractEventDispatcher>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "gui/style/StyleScaling.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace SliderReportsTestFile {

namespace {

using Pelor::GUI::GeneralSlider;
using Pelor::GUI::Param;
using Pelor::GUI::ParamDbl;

QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// A mouse move with the given buttons held (QTest's own move carries no
// buttons for widgets).
void moveTo(QWidget* widget, QPoint pos, Qt::MouseButtons buttons = Qt::LeftButton,
            Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, modifiers);
    QApplication::sendEvent(widget, &move);
}

// The value a general slider takes under x: the track is inset by half a
// handle at both ends.
int expectedValueAt(const GeneralSlider& s, int x)
{
    const int h = s.halfHandle();
    const double v = double(x - h) * (s.maximum() - s.minimum()) / double(s.width() - 1 - 2 * h) + s.minimum();
    return std::clamp(int(std::lround(v)), s.minimum(), s.maximum());
}

// Waits until `object` has received `count` more ticks of the timers it
// started itself: a quiet period of that many ticks has then run its
// course, however long the machine took for it.
bool waitForTicks(QObject& object, int count)
{
    struct Ticks : QObject {
        int seen = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            seen += event->type() == QEvent::Timer ? 1 : 0;
            return false;
        }
    } ticks;
    object.installEventFilter(&ticks);
    const bool done = QTest::qWaitFor([&] { return ticks.seen >= count; }, Pelor::Test::kEventWaitMs);
    object.removeEventFilter(&ticks);
    return done;
}

// Whether the object has timers of its own running (QObject::startTimer).
bool hasRunningTimers(QObject& object)
{
    return !QAbstractEventDispatcher::instance()->registeredTimers(&object).isEmpty();
}

void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, Pelor::Test::kEventWaitMs));
}

// ---- delayed-reporting spin box ----

TEST(PelorSpinBox, SetValueNeverReports)
{
    app();
    PelorSpinBox box;
    QSignalSpy changed(&box, &PelorSpinBox::valueChanged);
    QSignalSpy finalized(&box, &PelorSpinBox::finalizedValue);
    box.setValue(42);
    box.blockSignals(true);
    box.setValue(43);
    box.blockSignals(false);
    box.setValue(44);
    emit box.spinBox()->editingFinished();
    EXPECT_EQ(box.value(), 44);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(finalized.count(), 0);
}

TEST(PelorSpinBox, FirstEditingEndReportsEvenZero)
{
    app();
    PelorSpinBox box;
    QSignalSpy finalized(&box, &PelorSpinBox::finalizedValue);
    emit box.spinBox()->editingFinished();
    ASSERT_EQ(finalized.count(), 1);
    EXPECT_EQ(finalized.at(0).at(0).toInt(), 0);
    emit box.spinBox()->editingFinished();
    EXPECT_EQ(finalized.count(), 1);
}

TEST(PelorSpinBox, ChangeWithoutFocusReportsAtOnce)
{
    app();
    PelorSpinBox box;
    QSignalSpy changed(&box, &PelorSpinBox::valueChanged);
    box.spinBox()->setValue(7);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 7);
    box.setKeyboardTracking(false);
    EXPECT_FALSE(box.spinBox()->keyboardTracking());
}

TEST(PelorSpinBox, TypedDigitsReportOnceThenFinalOnReturn)
{
    app();
    QWidget window;
    auto* box = new PelorSpinBox(&window);
    box->setRange(0, 1000);
    showActive(window);
    box->spinBox()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(box->spinBox()->hasFocus());
    box->spinBox()->selectAll();
    QSignalSpy changed(box, &PelorSpinBox::valueChanged);
    QSignalSpy finalized(box, &PelorSpinBox::finalizedValue);
    QTest::keyClicks(box->spinBox(), QStringLiteral("123"));
    EXPECT_EQ(changed.count(), 0) << "typing is held back";
    ASSERT_TRUE(changed.wait(Pelor::Test::kEventWaitMs));
    // A further quiet period (eight ticks of the box's timer) brings nothing more.
    ASSERT_TRUE(waitForTicks(*box, 8));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 123);
    QTest::keyClick(box->spinBox(), Qt::Key_Return);
    ASSERT_EQ(finalized.count(), 1);
    EXPECT_EQ(finalized.at(0).at(0).toInt(), 123);
    EXPECT_EQ(changed.count(), 1);
}

// A box destroyed while its inner box has the focus and an edit in it (a
// dialog closed with the focus in its box): the inner box's end of editing,
// which the focus taken from it brings, reports nothing. Before, it called
// the report of a widget whose class was already gone (a crash).
TEST(PelorSpinBox, ABoxDestroyedWithTheFocusAndAnEditReportsNothing)
{
    app();
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "digits typed" : "no edit");
        QWidget window;
        auto* box = new PelorSpinBoxDbl(&window);
        box->setRange(0, 1000);
        showActive(window);
        box->spinBox()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(box->spinBox()->hasFocus());
        if (typed) {
            box->spinBox()->selectAll();
            QTest::keyClicks(box->spinBox(), QStringLiteral("42"));
        }
        int reports = 0;
        QObject::connect(box, &PelorSpinBoxDbl::finalizedValue, [&reports] { ++reports; });
        QObject::connect(box, &PelorSpinBoxDbl::valueChanged, [&reports] { ++reports; });
        delete box;
        EXPECT_EQ(reports, 0);
    }
}

TEST(PelorSpinBox, KeyboardSteppingIsReportedAfterTheQuietPeriod)
{
    app();
    QWidget window;
    auto* box = new PelorSpinBoxDbl(&window);
    box->setRange(0.0, 1.0);
    box->setSingleStep(0.25);
    showActive(window);
    box->spinBox()->setFocus(Qt::OtherFocusReason);
    QSignalSpy changed(box, &PelorSpinBoxDbl::valueChanged);
    QTest::keyClick(box->spinBox(), Qt::Key_Up);
    QTest::keyClick(box->spinBox(), Qt::Key_Up);
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(changed.wait(Pelor::Test::kEventWaitMs));
    EXPECT_DOUBLE_EQ(changed.last().at(0).toDouble(), 0.5);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(box->spinBox(), Qt::Key_Up);
    QTest::keyClick(box->spinBox(), Qt::Key_Return);
    EXPECT_DOUBLE_EQ(box->value(), 1.0) << "the box clamps";
    EXPECT_DOUBLE_EQ(changed.last().at(0).toDouble(), 1.0);
}

TEST(PelorSpinBox, PopupModeDownButtonShowsPopupAndKeepsValue)
{
    app();
    QWidget window;
    auto* box = new PelorSpinBox(&window);
    box->resize(80, 24);
    box->setValue(5);
    box->setPopupMode(true);
    EXPECT_EQ(box->spinBox()->property("SpinBoxDownArrow"), QVariant(true));
    showActive(window);
    QSignalSpy popup(box, &PelorSpinBox::showPopup);
    QStyleOptionSpinBox option;
    option.initFrom(box->spinBox());
    option.subControls = QStyle::SC_All;
    const QRect down = box->spinBox()->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                               QStyle::SC_SpinBoxDown, box->spinBox());
    ASSERT_FALSE(down.isEmpty());
    QTest::mouseClick(box->spinBox(), Qt::LeftButton, Qt::NoModifier, down.center());
    EXPECT_EQ(popup.count(), 1);
    EXPECT_EQ(box->value(), 5);
    QTest::mouseDClick(box->spinBox(), Qt::LeftButton, Qt::NoModifier, down.center());
    EXPECT_EQ(box->value(), 5);
    box->setPopupMode(false);
    EXPECT_FALSE(box->spinBox()->property("SpinBoxDownArrow").isValid());
}

// ---- general slider ----

TEST(GeneralSlider, ClickJumpsToPointAndFinalizesOnRelease)
{
    app();
    GeneralSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 200);
    slider.resize(221, 20);
    showActive(slider);
    QSignalSpy changed(&slider, &QSlider::valueChanged);
    QSignalSpy finalized(&slider, &GeneralSlider::finalizedValue);
    const int xs[] = {0, slider.halfHandle(), 37, 110, 180, 220};
    for (int x : xs) {
        finalized.clear();
        QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
        EXPECT_TRUE(slider.isDragging());
        EXPECT_EQ(slider.value(), expectedValueAt(slider, x)) << "x " << x;
        EXPECT_EQ(finalized.count(), 0);
        QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 10));
        EXPECT_FALSE(slider.isDragging());
        ASSERT_EQ(finalized.count(), 1);
        EXPECT_EQ(finalized.at(0).at(0).toInt(), expectedValueAt(slider, x));
    }
}

TEST(GeneralSlider, InvertedAppearanceMapsLeftEndToMaximum)
{
    app();
    GeneralSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.setInvertedAppearance(true);
    slider.resize(120, 20);
    EXPECT_EQ(slider.valueAtPoint(QPoint(slider.halfHandle(), 5)), 100);
    EXPECT_EQ(slider.valueAtPoint(QPoint(119 - slider.halfHandle(), 5)), 0);
}

TEST(GeneralSlider, TrackingDecidesWhetherMovesFinalize)
{
    app();
    for (bool tracking : {false, true}) {
        GeneralSlider slider;
        slider.setOrientation(Qt::Horizontal);
        slider.setRange(0, 100);
        slider.resize(150, 20);
        slider.setTracking(tracking);
        showActive(slider);
        QSignalSpy finalized(&slider, &GeneralSlider::finalizedValue);
        QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        for (int x = 30; x <= 90; x += 10)
            moveTo(&slider, QPoint(x, 10));
        EXPECT_EQ(finalized.count(), tracking ? 7 : 0);
        QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(90, 10));
        EXPECT_EQ(finalized.count(), tracking ? 8 : 1);
        EXPECT_EQ(finalized.last().at(0).toInt(), expectedValueAt(slider, 90));
    }
}

TEST(GeneralSlider, LostReleaseIsSynthesisedOnNextMove)
{
    app();
    GeneralSlider slider;
    slider.setRange(0, 100);
    slider.setOrientation(Qt::Horizontal);
    slider.resize(150, 20);
    showActive(slider);
    QSignalSpy finalized(&slider, &GeneralSlider::finalizedValue);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
    moveTo(&slider, QPoint(60, 10), Qt::NoButton);
    EXPECT_FALSE(slider.isDragging());
    ASSERT_EQ(finalized.count(), 1);
    EXPECT_EQ(finalized.at(0).at(0).toInt(), expectedValueAt(slider, 60));
}

TEST(GeneralSlider, KeyboardStepsFinalizeAtOnce)
{
    app();
    GeneralSlider slider;
    slider.setRange(0, 10);
    slider.setValue(5);
    QSignalSpy finalized(&slider, &GeneralSlider::finalizedValue);
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&slider, Qt::Key_Right);
    QTest::keyClick(&slider, Qt::Key_Left);
    ASSERT_EQ(finalized.count(), 3);
    EXPECT_EQ(finalized.at(2).at(0).toInt(), 6);
    EXPECT_EQ(slider.value(), 6);
}

TEST(GeneralSlider, ShortSliderHasNoZeroDivisor)
{
    app();
    GeneralSlider slider;
    slider.setRange(3, 50);
    slider.setOrientation(Qt::Horizontal);
    for (int width : {0, 1, 2 * slider.halfHandle(), 2 * slider.halfHandle() + 1}) {
        slider.resize(width, 20);
        EXPECT_EQ(slider.valueAtPoint(QPoint(0, 0)), 3) << "width " << width;
    }
}

TEST(GeneralSlider, GrooveFollowsColours)
{
    app();
    GeneralSlider slider;
    slider.resize(100, 20);
    EXPECT_EQ(slider.grooveBrush().color(), QColor(Qt::transparent));
    slider.setColors(std::vector<QColor>{Qt::red});
    ASSERT_NE(slider.grooveBrush().gradient(), nullptr);
    const QGradientStops one = slider.grooveBrush().gradient()->stops();
    ASSERT_EQ(one.size(), 2);
    EXPECT_EQ(one[0].second, one[1].second);
    slider.setColors(std::vector<QColor>{Qt::red, Qt::green, Qt::blue});
    const QGradientStops three = slider.grooveBrush().gradient()->stops();
    ASSERT_EQ(three.size(), 3);
    EXPECT_DOUBLE_EQ(three[1].first, 0.5);
    // The screen shows sRGB (no profile of its own): the colour-managed
    // setter keeps the colours, made opaque.
    const QColor colours[3] = {QColor(10, 20, 30, 40), QColor(200, 100, 50), QColor(255, 0, 0)};
    slider.setColors(colours, 3);
    ASSERT_EQ(slider.colors().size(), 3u);
    for (int i = 0; i < 3; ++i) {
        const QColor c = slider.colors()[size_t(i)];
        EXPECT_EQ(c.alpha(), 255);
        EXPECT_NEAR(c.red(), colours[i].red(), 1) << i;
        EXPECT_NEAR(c.green(), colours[i].green(), 1) << i;
        EXPECT_NEAR(c.blue(), colours[i].blue(), 1) << i;
    }
    slider.setColors(nullptr, 0);
    EXPECT_EQ(slider.grooveBrush().color(), QColor(Qt::transparent));
}

TEST(ColorSliderNew, HandlePositionAndShortSlider)
{
    app();
    Pelor::GUI::ColorSliderNew slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 255);
    slider.resize(140, 16);
    const int h = slider.halfHandle();
    EXPECT_EQ(h, int(Pelor::Style::uiScale() * 5));
    for (int v : {0, 1, 100, 128, 255}) {
        slider.setValue(v);
        EXPECT_EQ(slider.handlePosition(), int(std::lround(v * (140.0 - 2 * h - 1) / 255.0))) << v;
    }
    slider.resize(2 * h, 16);
    EXPECT_EQ(slider.handlePosition(), 0);
    slider.resize(140, 16);
    slider.setRange(5, 5);
    EXPECT_EQ(slider.handlePosition(), 0);
}

// ---- slider of the parameter widgets (end-of-adjustment signal) ----

TEST(PelorSlider, DragYieldsOneCalculateNowAlsoWhenReleaseIsLost)
{
    app();
    PelorSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setRange(0, 100);
    slider.resize(150, 20);
    showActive(slider);
    QSignalSpy now(&slider, &PelorSlider::calculateNowSignal);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(5, 10));
    moveTo(&slider, QPoint(40, 10));
    QTest::mouseRelease(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    EXPECT_EQ(now.count(), 1);
    QTest::mousePress(&slider, Qt::LeftButton, Qt::NoModifier, QPoint(40, 10));
    moveTo(&slider, QPoint(60, 10), Qt::NoButton); // released outside the window
    EXPECT_EQ(now.count(), 2);
    moveTo(&slider, QPoint(70, 10), Qt::NoButton);
    EXPECT_EQ(now.count(), 2);
}

TEST(PelorSlider, RunOfWheelStepsYieldsOneCalculateNow)
{
    app();
    PelorSlider slider;
    slider.setRange(0, 100);
    QSignalSpy now(&slider, &PelorSlider::calculateNowSignal);
    const QPoint pos(5, 5);
    // The steps come one after the other without the event loop between
    // them, as a run of steps faster than the quiet period does: a pause of
    // the machine between two of them cannot let the quiet period pass.
    for (int i = 0; i < 10; ++i) {
        QWheelEvent wheel(pos, slider.mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&slider, &wheel);
    }
    EXPECT_GT(slider.value(), 0);
    EXPECT_EQ(now.count(), 0);
    const auto* quiet = slider.findChild<QTimer*>(QStringLiteral("wheelTimer"));
    ASSERT_TRUE(quiet);
    EXPECT_TRUE(quiet->isActive()) << "the quiet period runs from the last step";
    ASSERT_TRUE(now.wait(Pelor::Test::kEventWaitMs));
    EXPECT_FALSE(quiet->isActive()) << "nothing more is to come";
    QCoreApplication::processEvents();
    EXPECT_EQ(now.count(), 1);
}

// ---- parameter sliders ----

TEST(Param, SetValueReportsOnlyRealChangesAndNeverFinalizes)
{
    app();
    Param param;
    param.setRange(0, 100);
    QSignalSpy changed(&param, &Param::valueChanged);
    QSignalSpy finalized(&param, &Param::finalizedValue);
    param.setValue(5);
    param.setValue(5);
    QCoreApplication::processEvents();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 5);
    EXPECT_EQ(finalized.count(), 0);
    EXPECT_EQ(param.slider()->value(), 5);
}

TEST(Param, FreshWidgetReportsFirstValue)
{
    app();
    Param param;
    QSignalSpy changed(&param, &Param::valueChanged);
    param.setValue(5);
    EXPECT_EQ(changed.count(), 1);
}

TEST(Param, ReportedValuesAreClamped)
{
    app();
    Param param;
    param.setRange(0, 100);
    QSignalSpy changed(&param, &Param::valueChanged);
    const struct {
        int given, shown;
    } cases[] = {{150, 100}, {-20, 0}, {50, 50}, {1000000, 100}};
    for (const auto& c : cases) {
        changed.clear();
        param.setValue(c.given);
        EXPECT_EQ(param.value(), c.shown);
        if (!changed.isEmpty()) {
            EXPECT_EQ(changed.last().at(0).toInt(), c.shown) << "given " << c.given;
        }
    }
    ParamDbl dbl;
    dbl.setRange(0.0, 1.0);
    QSignalSpy dchanged(&dbl, &ParamDbl::valueChanged);
    dbl.setValue(7.5);
    ASSERT_EQ(dchanged.count(), 1);
    EXPECT_DOUBLE_EQ(dchanged.at(0).at(0).toDouble(), 1.0);
}

TEST(Param, NarrowingRangeClampsSilently)
{
    app();
    Param param;
    param.setRange(0, 200);
    param.setValue(150);
    QSignalSpy changed(&param, &Param::valueChanged);
    QSignalSpy finalized(&param, &Param::finalizedValue);
    param.setRange(0, 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(param.value(), 100);
    EXPECT_EQ(param.slider()->minimum(), 0);
    EXPECT_EQ(param.slider()->maximum(), 100);
    EXPECT_EQ(param.slider()->value(), 100);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(finalized.count(), 0);
    param.setValue(100); // remembered value is already 100
    EXPECT_EQ(changed.count(), 0);
}

TEST(Param, DragReportsThrottledThenOneFinalOnRelease)
{
    app();
    Param param;
    param.setRange(0, 200);
    param.setValue(0);
    param.resize(260, 48);
    showActive(param);
    GeneralSlider* slider = param.slider();
    QSignalSpy changed(&param, &Param::valueChanged);
    QSignalSpy finalized(&param, &Param::finalizedValue);
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(30, y));
    EXPECT_EQ(changed.count(), 0) << "none at the press";
    moveTo(slider, QPoint(60, y));
    moveTo(slider, QPoint(90, y));
    EXPECT_EQ(changed.count(), 0) << "moves are held back while dragging";
    ASSERT_TRUE(changed.wait(Pelor::Test::kEventWaitMs)) << "the throttle reports during the drag";
    EXPECT_EQ(changed.last().at(0).toInt(), param.scale().sliderToValue(expectedValueAt(*slider, 90)));
    EXPECT_EQ(finalized.count(), 0);
    const int during = changed.count();
    moveTo(slider, QPoint(150, y));
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, y));
    QCoreApplication::processEvents(); // the finalisation is queued
    ASSERT_EQ(finalized.count(), 1);
    const int final = param.scale().sliderToValue(expectedValueAt(*slider, 150));
    EXPECT_EQ(finalized.at(0).at(0).toInt(), final);
    ASSERT_EQ(changed.count(), during + 1) << "the stale change is flushed before the final report";
    EXPECT_EQ(changed.last().at(0).toInt(), final);
    EXPECT_EQ(param.value(), final);
    EXPECT_FALSE(hasRunningTimers(param)) << "the throttle stops with the release";
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), during + 1);
}

TEST(Param, SpinBoxChangeDuringDragMovesSliderWithoutReport)
{
    app();
    Param param;
    param.setRange(0, 100);
    param.resize(260, 48);
    showActive(param);
    GeneralSlider* slider = param.slider();
    QSignalSpy changed(&param, &Param::valueChanged);
    QSignalSpy finalized(&param, &Param::finalizedValue);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(40, slider->height() / 2));
    changed.clear();
    // Without the focus the spin box passes its change on at once.
    param.spinBox()->spinBox()->clearFocus();
    param.spinBox()->spinBox()->setValue(77);
    EXPECT_EQ(slider->value(), 77);
    EXPECT_EQ(changed.count(), 0);
    emit param.spinBox()->spinBox()->editingFinished();
    EXPECT_EQ(finalized.count(), 0) << "the spin box's end is ignored while dragging";
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(40, slider->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(finalized.count(), 1);
}

TEST(Param, SpinBoxEditingEndsWithFinalReport)
{
    app();
    Param param;
    param.setRange(0, 100);
    param.setValue(10);
    QSignalSpy changed(&param, &Param::valueChanged);
    QSignalSpy finalized(&param, &Param::finalizedValue);
    param.spinBox()->spinBox()->setValue(30); // not focused: reported at once
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 30);
    EXPECT_EQ(param.slider()->value(), 30);
    QCoreApplication::processEvents();
    emit param.spinBox()->spinBox()->editingFinished();
    ASSERT_EQ(finalized.count(), 1);
    EXPECT_EQ(finalized.at(0).at(0).toInt(), 30);
    EXPECT_EQ(changed.count(), 1);
}

TEST(Param, KeyboardOnSliderReportsAndFinalizes)
{
    app();
    Param param;
    param.setRange(0, 100);
    param.setValue(50);
    QSignalSpy changed(&param, &Param::valueChanged);
    QSignalSpy finalized(&param, &Param::finalizedValue);
    QTest::keyClick(param.slider(), Qt::Key_Right);
    QCoreApplication::processEvents();
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 51);
    ASSERT_EQ(finalized.count(), 1);
    EXPECT_EQ(finalized.at(0).at(0).toInt(), 51);
}

TEST(Param, SuffixGoesIntoSpinBoxInModernDesign)
{
    app();
    Param param;
    param.setSuffix(QStringLiteral("px"));
    EXPECT_EQ(param.spinBox()->suffix(), QStringLiteral(" px"));
    EXPECT_TRUE(param.findChild<QLabel*>(QStringLiteral("labelSuffix"))->text().isEmpty());
    EXPECT_EQ(param.suffix(), QStringLiteral("px"));
    param.setText(QStringLiteral("Radius, px"));
    EXPECT_EQ(param.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Radius"));
}

// ---- slider with spin box and spin-box scrubbing ----

TEST(SliderAndSpinBox, SliderMovesAndTypedValuesReport)
{
    app();
    Pelor::GUI::SliderAndSpinBox row;
    row.setRange(0, 255);
    row.setValue(0);
    QSignalSpy changed(&row, &Pelor::GUI::SliderAndSpinBox::valueChanged);
    row.spinBox()->spinBox()->setValue(1);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 1);
    EXPECT_EQ(row.slider()->value(), 0);
}

TEST(SpinBoxBuster, ControlDragStepsByPixelsWithoutSelecting)
{
    app();
    QSpinBox box;
    box.setRange(0, 1000);
    box.resize(100, 24);
    SpinBoxBuster buster;
    int total = 0;
    buster.attach(&box, [&total](int v) { total += v; });
    EXPECT_EQ(box.property("GlobalSliderModeDisable"), QVariant(true));
    box.show();
    QLineEdit* edit = box.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    QSignalSpy steps(&buster, &SpinBoxBuster::stepBy);
    QTest::keyPress(&box, Qt::Key_Control);
    EXPECT_TRUE(buster.isArmed());
    QTest::mousePress(edit, Qt::LeftButton, Qt::ControlModifier, QPoint(10, 10));
    EXPECT_TRUE(buster.isDragging());
    for (int x : {13, 13, 18, 25})
        moveTo(edit, QPoint(x, 10), Qt::LeftButton, Qt::ControlModifier);
    QTest::keyRelease(&box, Qt::Key_Control);
    EXPECT_TRUE(buster.isDragging()) << "releasing Control keeps the drag";
    moveTo(edit, QPoint(22, 10), Qt::LeftButton);
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, QPoint(22, 10));
    EXPECT_FALSE(buster.isDragging());
    EXPECT_EQ(steps.count(), 4);
    EXPECT_EQ(total, 12);
    EXPECT_FALSE(edit->hasSelectedText());
}

TEST(SpinBoxBuster, ControlModifierOnMovesArmsAndLeavingDisarms)
{
    app();
    QDoubleSpinBox box;
    SpinBoxBuster buster;
    buster.attach(&box, nullptr);
    QLineEdit* edit = box.findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    moveTo(edit, QPoint(5, 5), Qt::NoButton, Qt::ControlModifier);
    EXPECT_TRUE(buster.isArmed());
    EXPECT_NE(edit->cursor().shape(), Qt::IBeamCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(edit, &leave);
    EXPECT_FALSE(buster.isArmed());
    EXPECT_EQ(edit->cursor().shape(), Qt::IBeamCursor);
    // An unarmed press selects as usual and steps nothing.
    QSignalSpy steps(&buster, &SpinBoxBuster::stepBy);
    QTest::mousePress(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    moveTo(edit, QPoint(30, 5), Qt::LeftButton);
    QTest::mouseRelease(edit, Qt::LeftButton, Qt::NoModifier, QPoint(30, 5));
    EXPECT_EQ(steps.count(), 0);
}

} // namespace

} // namespace SliderReportsTestFile
