// The popup slider: the spin box holds the value, the slider in the popup
// form follows and edits it; the form's closing ends the change.

#include "gui/widgets/GeneralSlider.h"
#include "gui/widgets/PopupDialog.h"
#include "gui/widgets/PopupSlider.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>

#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace PopupSliderTestFile {

namespace {

using Pelor::GUI::GeneralSlider;
using Pelor::GUI::PopupSlider;

QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

TEST(PopupSlider, FreshWidgetHasOnePositionPerValueAndSetValueIsSilent)
{
    app();
    PopupSlider popup;
    EXPECT_EQ(popup.minimum(), 0);
    EXPECT_EQ(popup.maximum(), 100);
    EXPECT_EQ(popup.slider()->minimum(), 0);
    EXPECT_EQ(popup.slider()->maximum(), 100);
    EXPECT_EQ(popup.spinBox()->spinBox()->property("SpinBoxDownArrow"), QVariant(true));
    QSignalSpy changed(&popup, &PopupSlider::valueChanged);
    QSignalSpy finalized(&popup, &PopupSlider::finalizedValue);
    popup.setValue(40);
    EXPECT_EQ(popup.slider()->value(), 40);
    popup.setValue(400);
    EXPECT_EQ(popup.value(), 100);
    EXPECT_EQ(popup.slider()->value(), 100);
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(finalized.count(), 0);
    for (int v = 0; v <= 100; ++v) {
        EXPECT_EQ(popup.scale().valueToSlider(v), v);
        EXPECT_EQ(popup.scale().sliderToValue(v), v);
    }
}

TEST(PopupSlider, MinimumPropertyLeavesScaleAndRangeRescales)
{
    app();
    PopupSlider popup;
    popup.setProperty("minimum", 10);
    EXPECT_EQ(popup.minimum(), 10);
    EXPECT_EQ(popup.slider()->maximum(), 100);
    popup.setRange(10, 100);
    EXPECT_EQ(popup.slider()->maximum(), 90);
    EXPECT_EQ(popup.scale().valueToSlider(55), 45);
    EXPECT_EQ(popup.scale().sliderToValue(45), 55);
    popup.setRange(7, 7); // one value: no division by zero
    EXPECT_EQ(popup.scale().valueToSlider(7), 0);
    EXPECT_EQ(popup.scale().sliderToValue(0), 7);
    popup.setSuffix(QStringLiteral("px"));
    EXPECT_EQ(popup.suffix(), QStringLiteral("px"));
    EXPECT_EQ(popup.spinBox()->suffix(), QStringLiteral(" px"));
}

TEST(PopupSlider, DownArrowOpensFormAndSecondRequestAcceptsIt)
{
    app();
    QWidget window;
    window.resize(400, 100);
    auto* popup = new PopupSlider(&window);
    popup->setGeometry(250, 20, 80, 24); // room for the form to its left
    popup->setValue(30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, Pelor::Test::kEventWaitMs));
    QSignalSpy begin(popup, &PopupSlider::beginPopup);
    QSignalSpy end(popup, &PopupSlider::endPopup);
    QSignalSpy finalized(popup, &PopupSlider::finalizedValue);
    emit popup->spinBox()->showPopup();
    ASSERT_TRUE(popup->form()->isVisible());
    EXPECT_EQ(begin.count(), 1);
    const QPoint anchor = popup->mapToGlobal(popup->rect().bottomRight());
    EXPECT_EQ(popup->form()->width(), 200);
    EXPECT_EQ(popup->form()->geometry().right(), anchor.x() + 1);
    EXPECT_EQ(popup->form()->geometry().top(), anchor.y() + 1);
    emit popup->spinBox()->showPopup();
    EXPECT_FALSE(popup->form()->isVisible());
    ASSERT_EQ(end.count(), 1);
    EXPECT_TRUE(end.at(0).at(0).toBool());
    ASSERT_EQ(finalized.count(), 1);
    EXPECT_EQ(finalized.at(0).at(0).toInt(), 30);
}

TEST(PopupSlider, DragInFormThrottlesAndFinalizesOnce)
{
    app();
    QWidget window;
    auto* popup = new PopupSlider(&window);
    popup->setGeometry(150, 20, 80, 24);
    window.resize(300, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, Pelor::Test::kEventWaitMs));
    emit popup->spinBox()->showPopup();
    GeneralSlider* slider = popup->slider();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup->form(), Pelor::Test::kEventWaitMs));
    QSignalSpy changed(popup, &PopupSlider::valueChanged);
    QSignalSpy finalized(popup, &PopupSlider::finalizedValue);
    const int y = slider->height() / 2;
    QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(20, y));
    for (int x : {40, 80, 120}) {
        QMouseEvent move(QEvent::MouseMove, QPoint(x, y), slider->mapToGlobal(QPoint(x, y)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slider, &move);
    }
    EXPECT_EQ(changed.count(), 0);
    ASSERT_TRUE(changed.wait(Pelor::Test::kEventWaitMs));
    EXPECT_EQ(changed.last().at(0).toInt(), slider->value());
    QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(150, y));
    ASSERT_EQ(finalized.count(), 1);
    EXPECT_EQ(finalized.at(0).at(0).toInt(), popup->value());
    EXPECT_EQ(changed.last().at(0).toInt(), popup->value());
    EXPECT_EQ(popup->value(), slider->value());
}

TEST(PopupSlider, KeyboardOnSliderFinalizesThenReports)
{
    app();
    PopupSlider popup;
    popup.setValue(10);
    QList<QString> order;
    QObject::connect(&popup, &PopupSlider::valueChanged, [&](int v) { order << QStringLiteral("v%1").arg(v); });
    QObject::connect(&popup, &PopupSlider::finalizedValue, [&](int v) { order << QStringLiteral("f%1").arg(v); });
    QTest::keyClick(popup.slider(), Qt::Key_Right);
    EXPECT_EQ(order, (QList<QString>{QStringLiteral("f11"), QStringLiteral("v11")}));
}

} // namespace

} // namespace PopupSliderTestFile
