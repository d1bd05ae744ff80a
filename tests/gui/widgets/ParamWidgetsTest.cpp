// The captioned parameter widgets of the option panels: the power-scaled
// slider positions, step rounding of typed values, and the live and final
// reports.

#include "gui/widgets/PelorParam.h"
#include "gui/widgets/PelorParamDouble.h"
#include "gui/widgets/PelorSlider.h"
#include "gui/widgets/PowerParam.h"

#include <QDoubleSpinBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace ParamWidgetsTestFile {

namespace {

QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

void showActive(QWidget& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w, Pelor::Test::kEventWaitMs));
}

TEST(PowerParam, KneeSpreadsLowerValuesOverFinerPositions)
{
    app();
    PowerParam param;
    param.setRange(0, 100, 20);
    EXPECT_EQ(param.knee(), 20);
    EXPECT_EQ(param.slider()->maximum(), 400);
    const struct {
        int value, position;
    } cases[] = {{0, 0}, {1, 10}, {10, 100}, {20, 200}, {40, 300}, {90, 375}, {100, 400}};
    for (const auto& c : cases) {
        EXPECT_EQ(param.toSliderPosition(c.value), c.position) << "value " << c.value;
        EXPECT_EQ(param.fromSliderPosition(c.position), c.value) << "position " << c.position;
    }
    for (int v = 0; v <= 100; ++v)
        EXPECT_EQ(param.fromSliderPosition(param.toSliderPosition(v)), v) << "round trip " << v;
    int previous = -1;
    for (int p = 0; p <= 400; ++p) {
        const int v = param.fromSliderPosition(p);
        EXPECT_GE(v, previous) << "monotonic at " << p;
        previous = v;
    }
}

TEST(PowerParam, ShortKneesAreOff)
{
    app();
    const struct {
        int min, max, knee;
    } cases[] = {{0, 100, 10}, {0, 30, 15}, {5, 60, 5}};
    for (const auto& c : cases) {
        PowerParam param;
        param.setRange(c.min, c.max, c.knee);
        EXPECT_EQ(param.knee(), 0);
        EXPECT_EQ(param.slider()->maximum(), c.max - c.min);
        for (int v = c.min; v <= c.max; ++v)
            EXPECT_EQ(param.toSliderPosition(v), v - c.min);
    }
}

TEST(PowerParam, SliderMovesReportLiveAndEndOfEditingOnce)
{
    app();
    PowerParam param;
    param.setRange(0, 100, 20);
    param.setValue(5);
    QSignalSpy live(&param, &PowerParam::sliderChanged);
    QSignalSpy final(&param, &PowerParam::valueChanged);
    param.slider()->setValue(375);
    EXPECT_EQ(param.value(), 90);
    ASSERT_EQ(live.count(), 1);
    EXPECT_EQ(live.at(0).at(0).toInt(), 90);
    param.ParamBoxEndEditing();
    param.ParamBoxEndEditing();
    ASSERT_EQ(final.count(), 1);
    EXPECT_EQ(final.at(0).at(0).toInt(), 90);
    param.setValue(500); // clamped, live only
    EXPECT_EQ(param.value(), 100);
    EXPECT_EQ(param.slider()->value(), 400);
    EXPECT_EQ(final.count(), 1);
}

TEST(PelorParam, SetValueReportsLiveOnlyAndUnchangedReturnIsSilent)
{
    app();
    PelorParam param;
    param.setRange(0, 100);
    QSignalSpy live(&param, &PelorParam::sliderChanged);
    QSignalSpy finalInt(&param, QOverload<int>::of(&PelorParam::valueChanged));
    param.setValue(50);
    ASSERT_EQ(live.count(), 1);
    EXPECT_EQ(live.at(0).at(0).toInt(), 50);
    emit param.spinBox()->editingFinished();
    EXPECT_EQ(finalInt.count(), 0);
    param.setValue(250);
    EXPECT_EQ(param.value(), 100) << "clamped into the range";
}

TEST(PelorParam, TypedValuesAreRoundedToTheStep)
{
    app();
    PelorParam param;
    param.setRange(0, 100);
    param.setSteps(5);
    showActive(param);
    QSignalSpy finalInt(&param, QOverload<int>::of(&PelorParam::valueChanged));
    const struct {
        const char* typed;
        int reported;
    } cases[] = {{"12", 10}, {"13", 15}, {"97", 95}, {"98", 100}};
    for (const auto& c : cases) {
        param.spinBox()->setFocus();
        param.spinBox()->selectAll();
        QTest::keyClicks(param.spinBox(), QString::fromLatin1(c.typed));
        QTest::keyClick(param.spinBox(), Qt::Key_Return);
        ASSERT_FALSE(finalInt.isEmpty()) << c.typed;
        EXPECT_EQ(finalInt.last().at(0).toInt(), c.reported) << c.typed;
        EXPECT_EQ(param.spinBox()->value(), c.reported);
        EXPECT_EQ(param.value(), c.reported);
    }
}

TEST(PelorParam, NarrowedRangeReportsAtNextEndOfEditing)
{
    app();
    PelorParam param;
    param.setRange(0, 100);
    param.setValue(50);
    QSignalSpy finalInt(&param, QOverload<int>::of(&PelorParam::valueChanged));
    param.setRange(0, 10);
    EXPECT_EQ(param.value(), 10);
    EXPECT_EQ(finalInt.count(), 0);
    emit param.spinBox()->editingFinished();
    ASSERT_EQ(finalInt.count(), 1);
    EXPECT_EQ(finalInt.at(0).at(0).toInt(), 10);
}

TEST(PelorParam, SliderDragReportsEveryStepThenOneGroup)
{
    app();
    PelorParam param;
    param.setRange(0, 100);
    param.setValue(10);
    param.resize(400, 50);
    showActive(param);
    PelorSlider* slider = param.slider();
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = option.sliderValue = slider->value();
    option.subControls = QStyle::SC_All;
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    QSignalSpy live(&param, &PelorParam::sliderChanged);
    QSignalSpy finalDouble(&param, QOverload<double>::of(&PelorParam::valueChanged));
    QSignalSpy finalInt(&param, QOverload<int>::of(&PelorParam::valueChanged));
    QSignalSpy finalText(&param, QOverload<QString>::of(&PelorParam::valueChanged));
    QPoint pos = handle.center();
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, pos);
    while (slider->value() < 20 && pos.x() < slider->width()) {
        pos.rx() += 1;
        QMouseEvent move(QEvent::MouseMove, pos, slider->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    ASSERT_EQ(slider->value(), 20);
    EXPECT_EQ(finalInt.count(), 0);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, pos);
    ASSERT_EQ(live.count(), 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(live.at(i).at(0).toInt(), 11 + i);
    ASSERT_EQ(finalInt.count(), 1);
    ASSERT_EQ(finalDouble.count(), 1);
    ASSERT_EQ(finalText.count(), 1);
    EXPECT_EQ(finalInt.at(0).at(0).toInt(), 20);
    EXPECT_EQ(finalText.at(0).at(0).toString(), QStringLiteral("20"));
    EXPECT_DOUBLE_EQ(finalDouble.at(0).at(0).toDouble(), 0.0) << "no double range";
}

TEST(PelorParam, DisabledKeepsControlsInStepButIsSilent)
{
    app();
    PelorParam param;
    param.setRange(0, 100);
    param.setEnabled(false);
    QSignalSpy live(&param, &PelorParam::sliderChanged);
    QSignalSpy finalInt(&param, QOverload<int>::of(&PelorParam::valueChanged));
    param.slider()->setValue(33);
    EXPECT_EQ(param.spinBox()->value(), 33);
    emit param.slider()->calculateNowSignal();
    EXPECT_EQ(live.count(), 0);
    EXPECT_EQ(finalInt.count(), 0);
}

TEST(PelorParam, WheelEndsEditingHalfASecondLater)
{
    app();
    PelorParam param;
    param.setRange(0, 100);
    param.setEndEditingDelay(0);
    QSignalSpy finalInt(&param, QOverload<int>::of(&PelorParam::valueChanged));
    const QPoint pos(10, 5);
    for (int i = 0; i < 3; ++i) {
        QWheelEvent wheel(pos, param.slider()->mapToGlobal(pos), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(param.slider(), &wheel);
    }
    EXPECT_EQ(finalInt.count(), 0);
    ASSERT_TRUE(finalInt.wait(Pelor::Test::kEventWaitMs));
    // Nothing more is to come: neither the wheel's quiet period nor the end
    // of editing runs any longer.
    for (const char* name : {"wheelTimer", "endEditingTimer"}) {
        const auto* timer = param.findChild<QTimer*>(QString::fromLatin1(name));
        ASSERT_TRUE(timer) << name;
        EXPECT_FALSE(timer->isActive()) << name;
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(finalInt.count(), 1);
    EXPECT_EQ(finalInt.at(0).at(0).toInt(), param.value());
    EXPECT_GT(param.value(), 0);
}

TEST(PelorParam, CaptionAndSuffix)
{
    app();
    PelorParam param;
    param.setText(QStringLiteral("Blur (px)"));
    param.setSuffix(QStringLiteral("px"));
    EXPECT_EQ(param.findChild<QLabel*>(QStringLiteral("label"))->text(), QStringLiteral("Blur "));
    EXPECT_EQ(param.spinBox()->suffix(), QStringLiteral(" px"));
    EXPECT_EQ(param.findChild<QSpinBox*>(QStringLiteral("ParamBox")), param.spinBox());
    EXPECT_NE(param.findChild<PelorSlider*>(QStringLiteral("ParamSlider")), nullptr);
}

TEST(PelorParamDouble, TypedValueSnapsToNearestPosition)
{
    app();
    PelorParamDouble param;
    param.setRange(2, 0.0, 1.0);
    EXPECT_EQ(param.slider()->maximum(), 99);
    EXPECT_DOUBLE_EQ(param.spinBox()->singleStep(), 1.0 / 99);
    QSignalSpy finalDouble(&param, QOverload<double>::of(&PelorParamDouble::valueChanged));
    param.spinBox()->setValue(0.5);
    EXPECT_EQ(param.slider()->value(), 50);
    EXPECT_DOUBLE_EQ(param.spinBox()->value(), 0.51);
    emit param.spinBox()->editingFinished();
    ASSERT_EQ(finalDouble.count(), 1);
    EXPECT_DOUBLE_EQ(finalDouble.at(0).at(0).toDouble(), 50.0 / 99);
}

TEST(PelorParamDouble, SetDoubleValueIsLiveOnly)
{
    app();
    PelorParamDouble param;
    param.setRange(3, -1.0, 1.0);
    QSignalSpy live(&param, &PelorParamDouble::sliderChanged);
    QSignalSpy finalInt(&param, QOverload<int>::of(&PelorParamDouble::valueChanged));
    param.setDoubleValue(1.0);
    EXPECT_EQ(param.slider()->value(), 99);
    EXPECT_EQ(live.count(), 1);
    param.setDoubleValue(5.0); // clamped to the last position
    EXPECT_EQ(param.slider()->value(), 99);
    EXPECT_EQ(live.count(), 1);
    EXPECT_EQ(finalInt.count(), 0);
}

} // namespace

} // namespace ParamWidgetsTestFile
