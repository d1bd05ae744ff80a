// The dual-range parameter and its two-handle slider: the minimum gap holds
// for typed values, dragged handles and dragged ranges; final reports come
// once per adjustment.

#include "gui/widgets/PelorDualParam.h"
#include "gui/widgets/PelorDualSlider.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace DualRangeTestFile {

namespace {

QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

void moveTo(QWidget* widget, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Hover first (the press takes the hovered grip), then press.
void pressAt(PelorDualSlider* slider, int x)
{
    const QPoint p(x, slider->height() / 2);
    moveTo(slider, p, Qt::NoButton);
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, p);
}

TEST(PelorDualSlider, MappingsBetweenUserAndRealRanges)
{
    app();
    PelorDualSlider slider;
    slider.setUserRange(0, 10);
    slider.setRealRange(0.0, 1.0);
    const struct {
        double real;
        int user;
    } cases[] = {{-1.0, 0}, {0.0, 0}, {0.04, 0}, {0.05, 1}, {0.55, 6}, {0.99, 10}, {1.0, 10}, {7.0, 10}};
    for (const auto& c : cases)
        EXPECT_EQ(slider.toUserValue(c.real), c.user) << c.real;
    for (int u = 0; u <= 10; ++u)
        EXPECT_DOUBLE_EQ(slider.toRealValue(u), u / 10.0);
    slider.setUserRange(5, 5); // a single user value: no division
    EXPECT_DOUBLE_EQ(slider.toRealValue(5), 0.0);
    slider.setRealRange(2.0, 2.0);
    EXPECT_EQ(slider.toUserValue(2.0), 5);
}

TEST(PelorDualSlider, RealGapPushesTheRightHandle)
{
    app();
    PelorDualSlider slider;
    slider.setRealGap(0.0);
    slider.setUserValues(40, 45);
    QSignalSpy right(&slider, &PelorDualSlider::rightUserValueChanged);
    QSignalSpy left(&slider, &PelorDualSlider::leftUserValueChanged);
    slider.setRealGap(10.0);
    EXPECT_DOUBLE_EQ(slider.rightRealValue(), 50.0);
    EXPECT_EQ(right.count(), 1);
    EXPECT_EQ(left.count(), 0);
    slider.setUserValues(98, 99); // near the top the left handle gives way
    EXPECT_DOUBLE_EQ(slider.leftRealValue(), 90.0);
    EXPECT_DOUBLE_EQ(slider.rightRealValue(), 100.0);
}

TEST(PelorDualParam, TypedMinimumKeepsTheGap)
{
    app();
    PelorDualParam param;
    param.setRange(1, 100, 0, 0);
    param.setMinGap(10);
    param.setValues(1, 100);
    QSignalSpy live(&param, &PelorDualParam::sliderChanged);
    param.minBox()->setValue(95);
    EXPECT_EQ(param.minBox()->value(), 90);
    EXPECT_EQ(param.values(), std::make_pair(90, 100));
    ASSERT_GE(live.count(), 1);
    EXPECT_EQ(live.last().at(0).toInt(), 90);
    param.maxBox()->setValue(92); // raised to the left value + gap
    EXPECT_EQ(param.maxBox()->value(), 100);
    EXPECT_EQ(param.values(), std::make_pair(90, 100));
}

TEST(PelorDualParam, DraggedLeftHandleStopsGapBeforeTheRight)
{
    app();
    PelorDualParam param;
    param.setRange(1, 100, 0, 0);
    param.setMinGap(10);
    param.setValues(1, 100);
    param.resize(300, 60);
    param.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&param, Pelor::Test::kEventWaitMs));
    PelorDualSlider* slider = param.slider();
    QSignalSpy final(&param, &PelorDualParam::valueChanged);
    pressAt(slider, slider->leftCentre());
    ASSERT_EQ(slider->pressedGrip(), PelorDualSlider::LeftHandle);
    for (int x = slider->leftCentre(); x < slider->width() + 20; x += 7)
        moveTo(slider, QPoint(x, 5), Qt::LeftButton);
    EXPECT_EQ(param.values(), std::make_pair(90, 100));
    EXPECT_EQ(param.minBox()->value(), 90);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() + 20, 5));
    ASSERT_EQ(final.count(), 1);
    EXPECT_EQ(final.at(0).at(0).toInt(), 90);
    EXPECT_EQ(final.at(0).at(1).toInt(), 100);
}

TEST(PelorDualParam, DraggedRangeKeepsItsWidthAndSnapsOnRelease)
{
    app();
    PelorDualParam param;
    param.setRange(0, 100, 0, 0);
    param.setValues(40, 60);
    param.resize(300, 60);
    param.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&param, Pelor::Test::kEventWaitMs));
    PelorDualSlider* slider = param.slider();
    QSignalSpy finished(slider, &PelorDualSlider::editingFinished);
    QSignalSpy final(&param, &PelorDualParam::valueChanged);
    const int middle = (slider->leftCentre() + slider->rightCentre()) / 2;
    pressAt(slider, middle);
    ASSERT_EQ(slider->pressedGrip(), PelorDualSlider::Range);
    for (int x = middle; x > -40; x -= 9)
        moveTo(slider, QPoint(x, 5), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(slider->leftRealValue(), 0.0);
    EXPECT_NEAR(slider->rightRealValue() - slider->leftRealValue(), 20.0, 1e-9);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(0, 5));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(param.values(), std::make_pair(0, 20));
    EXPECT_DOUBLE_EQ(slider->rightRealValue(), std::round(slider->rightRealValue()));
    ASSERT_EQ(final.count(), 1);
    // A click that moves nothing finishes nothing.
    pressAt(slider, (slider->leftCentre() + slider->rightCentre()) / 2);
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->leftCentre() + 1, 5));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(final.count(), 1);
}

TEST(PelorDualParam, SetValuesReportsLiveOnlyAndRangeRearmsFinal)
{
    app();
    PelorDualParam param;
    param.setRange(0, 50, 0, 0);
    QSignalSpy live(&param, &PelorDualParam::sliderChanged);
    QSignalSpy final(&param, &PelorDualParam::valueChanged);
    param.setValues(10, 20);
    EXPECT_EQ(live.count(), 1);
    emit param.slider()->editingFinished();
    EXPECT_EQ(final.count(), 0) << "setValues counts as reported";
    param.setRange(0, 50, 0, 0);
    emit param.slider()->editingFinished();
    ASSERT_EQ(final.count(), 1);
    EXPECT_EQ(final.at(0).at(0).toInt(), 10);
    EXPECT_EQ(final.at(0).at(1).toInt(), 20);
}

TEST(PelorDualParam, NarrowedRangeKeepsBoxesAndHandlesTogether)
{
    app();
    PelorDualParam param;
    param.setRange(0, 100, 0, 0);
    param.setValues(30, 90);
    param.setRange(40, 60, 0, 0);
    EXPECT_EQ(param.values(), std::make_pair(40, 60));
    EXPECT_EQ(param.minBox()->value(), 40);
    EXPECT_EQ(param.maxBox()->value(), 60);
    param.setMinGap(5);
    EXPECT_EQ(param.minGap(), 5);
    param.setMinGap(25); // not below the range's extent: ignored
    EXPECT_EQ(param.minGap(), 5);
}

TEST(PelorDualParam, TextsShowTopRowOnlyWithEndTexts)
{
    app();
    PelorDualParam param;
    param.setTexts(QString(), QStringLiteral("max"), QString());
    QString a, b, c;
    param.texts(a, b, c);
    EXPECT_EQ(b, QStringLiteral("max"));
    EXPECT_EQ(c, QStringLiteral(" "));
    EXPECT_FALSE(param.findChild<QWidget*>(QStringLiteral("topTextes"))->isHidden());
    param.setText(QStringLiteral("Size"));
    EXPECT_TRUE(param.findChild<QWidget*>(QStringLiteral("topTextes"))->isHidden());
    EXPECT_EQ(param.text(), QStringLiteral("Size"));
}

} // namespace

} // namespace DualRangeTestFile
