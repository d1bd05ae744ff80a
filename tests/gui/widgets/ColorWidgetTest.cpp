// The colour swatch and the colour button: their values, signals, click
// modes and dialog hooks.

#include "gui/widgets/ColorButton.h"
#include "gui/widgets/ColorWidget.h"

#include "gui/style/StyleElements.h"

#include <QDragEnterEvent>
#include <QProxyStyle>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace ColorWidgetTestFile {

namespace {

using Pelor::DataStorage::ColorExchange;
using Pelor::GUI::ColorWidget;
using Pelor::GUI::colorButton;

ColorExchange rgba(int r, int g, int b, int a = 255)
{
    return ColorExchange::fromQColor(QColor(r, g, b, a));
}

// Counts the dialogs the hooks would open and remembers their colour.
struct HookRecord {
    int calls = 0;
    ColorExchange initial;
    QObject* receiver = nullptr;
    QString title;
};
HookRecord hookRecord;

void recordingHook(const ColorExchange& initial, QObject* receiver, const QString& title)
{
    ++hookRecord.calls;
    hookRecord.initial = initial;
    hookRecord.receiver = receiver;
    hookRecord.title = title;
}

class HookedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        hookRecord = HookRecord();
        savedWidgetHook = ColorWidget::colorDialogHook;
        savedButtonHook = Pelor::GUI::colorButtonDialogHook;
        ColorWidget::colorDialogHook = &recordingHook;
        Pelor::GUI::colorButtonDialogHook = &recordingHook;
    }
    void TearDown() override
    {
        ColorWidget::colorDialogHook = savedWidgetHook;
        Pelor::GUI::colorButtonDialogHook = savedButtonHook;
    }
    Pelor::GUI::ColorDialogHook savedWidgetHook = nullptr;
    Pelor::GUI::ColorDialogHook savedButtonHook = nullptr;
};

using ColorWidgetTest = HookedTest;

TEST_F(ColorWidgetTest, StartsEmptyWithTheDefaultFrame)
{
    ColorWidget w;
    EXPECT_FALSE(w.isColorShown());
    EXPECT_TRUE(w.color().isEqual(rgba(0, 0, 0, 0), false));
    EXPECT_EQ(w.frame().color, QColor(131, 130, 129));
    EXPECT_EQ(w.frame().width, 1);
    EXPECT_TRUE(w.frame().innerBorder);
    EXPECT_TRUE(w.acceptDrops());
    EXPECT_TRUE(w.hasMouseTracking());
    Pelor::GUI::SwatchFrame clear;
    clear.color = QColor(10, 10, 10, 0);
    clear.width = 3;
    w.setFrame(clear);
    EXPECT_EQ(w.frame().width, 0);
}

TEST_F(ColorWidgetTest, SetColorIgnoresAlphaOnlyChangesOfAShownColour)
{
    ColorWidget w;
    w.id = 4;
    QSignalSpy changedColour(&w, &ColorWidget::colorChanged);
    QSignalSpy changedId(&w, &ColorWidget::changed);
    w.setColor(rgba(10, 20, 30));
    EXPECT_TRUE(w.isColorShown());
    ASSERT_EQ(changedColour.count(), 1);
    ASSERT_EQ(changedId.count(), 1);
    EXPECT_EQ(changedId.at(0).at(0).toInt(), 4);
    w.setColor(rgba(10, 20, 30, 100));
    EXPECT_EQ(changedColour.count(), 1);
    EXPECT_TRUE(w.color().isEqual(rgba(10, 20, 30), false));
    // Cleared, the same value shows again.
    w.clearColor();
    EXPECT_FALSE(w.isColorShown());
    w.setColor(rgba(10, 20, 30));
    EXPECT_TRUE(w.isColorShown());
    EXPECT_EQ(changedColour.count(), 2);
}

TEST_F(ColorWidgetTest, WithoutIdNeverEmitsChanged)
{
    ColorWidget w;
    QSignalSpy changedId(&w, &ColorWidget::changed);
    w.setColor(rgba(1, 2, 3));
    w.clearColor();
    w.onColorSelected(rgba(4, 5, 6));
    EXPECT_EQ(changedId.count(), 0);
}

TEST_F(ColorWidgetTest, RightReleaseInsideClearsAndOutsideDoesNot)
{
    ColorWidget w;
    w.resize(30, 20);
    w.show();
    w.setColor(rgba(9, 9, 9));
    QSignalSpy dropped(&w, &ColorWidget::colorDropped);
    QTest::mousePress(&w, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseRelease(&w, Qt::RightButton, Qt::NoModifier, QPoint(50, 5));
    EXPECT_TRUE(w.isColorShown());
    QTest::mouseClick(&w, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_FALSE(w.isColorShown());
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_TRUE(w.color().isEqual(rgba(9, 9, 9), false)); // the value stays
}

TEST_F(ColorWidgetTest, ClickModesOpenTheDialogAfterTheMouseEvent)
{
    struct Case {
        int mode;
        int selectedOnPress;
        int dialogsAfterClick;
        int dialogsAfterDoubleClick;
    } cases[] = {{0, 0, 1, 0}, {1, 1, 0, 1}, {2, 1, 0, 0}}; // QTest's double click has no release
    for (const Case& c : cases) {
        hookRecord = HookRecord();
        ColorWidget w;
        w.clickMode = c.mode;
        w.resize(20, 20);
        w.show();
        w.setColor(rgba(50, 60, 70));
        QSignalSpy selected(&w, &ColorWidget::colorSelected);
        QTest::mouseClick(&w, Qt::LeftButton);
        EXPECT_EQ(hookRecord.calls, 0) << c.mode; // not inside the mouse event
        QCoreApplication::processEvents();
        EXPECT_EQ(selected.count(), c.selectedOnPress) << c.mode;
        EXPECT_EQ(hookRecord.calls, c.dialogsAfterClick) << c.mode;
        hookRecord.calls = 0;
        QTest::mouseDClick(&w, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(hookRecord.calls, c.dialogsAfterDoubleClick) << c.mode;
        if (hookRecord.calls) {
            EXPECT_EQ(hookRecord.receiver, &w);
            EXPECT_TRUE(hookRecord.initial.isEqual(rgba(50, 60, 70), false));
            EXPECT_EQ(hookRecord.title, QStringLiteral("Select Color"));
        }
    }
}

TEST_F(ColorWidgetTest, DialogAnswerOfTransparentBlackChangesNothing)
{
    ColorWidget w;
    w.setColor(rgba(1, 1, 1));
    QSignalSpy selected(&w, &ColorWidget::colorSelected);
    QSignalSpy changed(&w, &ColorWidget::colorChanged);
    w.onColorSelected(rgba(0, 0, 0, 0));
    EXPECT_EQ(selected.count(), 0);
    w.onColorSelected(rgba(0, 0, 0, 10));
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ColorWidgetTest, AcceptsOnlyColourDrops)
{
    ColorWidget w;
    QMimeData text;
    text.setText(QStringLiteral("red"));
    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QCoreApplication::sendEvent(&w, &refused);
    EXPECT_FALSE(refused.isAccepted());
    Pelor::DataStorage::DragAndDropColorExchange colour(rgba(0, 128, 255));
    QDragEnterEvent accepted(QPoint(1, 1), Qt::CopyAction, &colour, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &accepted);
    EXPECT_TRUE(accepted.isAccepted());
    QDropEvent drop(QPoint(1, 1), Qt::CopyAction, &colour, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &drop);
    EXPECT_TRUE(w.color().isEqual(rgba(0, 128, 255), false));
    ColorExchange out;
    EXPECT_TRUE(w.exchangeColor(100, -100, out));
    EXPECT_TRUE(out.isEqual(rgba(0, 128, 255), false));
}

// Records the colour-button record the button hands to the style.
class ButtonRecordingStyle : public QProxyStyle {
public:
    ButtonRecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (unsigned(element) == Pelor::Style::CE_PelorColorButton) {
            if (const auto* o = qstyleoption_cast<const Pelor::Style::StyleOptionColorButton*>(option)) {
                ++drawn;
                color = o->color;
                alpha = o->alpha;
                dashed = o->dashed;
            }
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable int drawn = 0;
    mutable QColor color;
    mutable int alpha = -1;
    mutable bool dashed = false;
};

// Records the swatch record the colour widget hands to the style.
class SwatchRecordingStyle : public QProxyStyle {
public:
    SwatchRecordingStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        if (unsigned(element) == 0xF0000005u) {
            if (const auto* o = qstyleoption_cast<const Pelor::Style::StyleOptionColorSwatch*>(option))
                record = *o;
            ++drawn;
            return;
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable int drawn = 0;
    mutable Pelor::Style::StyleOptionColorSwatch record;
};

TEST_F(ColorWidgetTest, PaintsThroughTheStyleWithItsFrameAndState)
{
    SwatchRecordingStyle style;
    ColorWidget w;
    w.setStyle(&style);
    w.resize(20, 14);
    w.setColor(rgba(200, 30, 40));
    Pelor::GUI::SwatchFrame frame;
    frame.color = QColor(1, 2, 3);
    frame.width = 2;
    frame.radius = 4;
    frame.shaded = true;
    frame.innerBorder = false;
    w.setFrame(frame);
    w.setEnabled(false);
    w.grab();
    ASSERT_EQ(style.drawn, 1);
    EXPECT_EQ(style.record.color, w.displayColor());
    EXPECT_FALSE(style.record.enabled);
    EXPECT_EQ(style.record.frameColor, QColor(1, 2, 3));
    EXPECT_EQ(style.record.frameWidth, 2);
    EXPECT_EQ(style.record.cornerRadius, 4);
    EXPECT_TRUE(style.record.raised);
    EXPECT_FALSE(style.record.innerFrame);
    EXPECT_EQ(style.record.rect, w.rect());
}

using ColorButtonTest = HookedTest;

TEST_F(ColorButtonTest, AlphaIsKeptOnlyWhenEnabled)
{
    colorButton button;
    QSignalSpy spy(&button, &colorButton::valueChanged);
    button.setColor(int(0x80ff0000u));
    EXPECT_EQ(button.color(), QColor(255, 0, 0, 255));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(uint(spy.at(0).at(0).toInt()), 0xffff0000u);
    button.setAlphaEnabled(true);
    button.setColor(int(0x80ff0000u));
    EXPECT_EQ(button.color().alpha(), 0x80);
    button.setColor(QColor(255, 0, 0, 0x80)); // unchanged
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(ColorButtonTest, RightPressClearsOnlyWithAlpha)
{
    colorButton button;
    button.resize(30, 20);
    button.show();
    button.setColor(QColor(1, 2, 3));
    QSignalSpy spy(&button, &colorButton::valueChanged);
    QTest::mouseClick(&button, Qt::RightButton);
    EXPECT_EQ(spy.count(), 0);
    button.setAlphaEnabled(true);
    QTest::mouseClick(&button, Qt::RightButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 0);
}

TEST_F(ColorButtonTest, TransparentColourKeepsTheLastDisplayColourForTheStyle)
{
    ButtonRecordingStyle style;
    colorButton button;
    button.setStyle(&style);
    button.resize(30, 20);
    button.setAlphaEnabled(true);
    button.setColor(QColor(0, 200, 0));
    const QColor shown = button.displayColor();
    button.setColor(QColor(0, 0, 0, 0));
    EXPECT_EQ(button.displayColor(), shown);
    button.grab();
    ASSERT_GT(style.drawn, 0);
    EXPECT_EQ(style.color, shown);
    EXPECT_EQ(style.alpha, 0);
    EXPECT_FALSE(style.dashed);
    button.setAnimated(true);
    button.grab();
    EXPECT_TRUE(style.dashed);
    for (int i = 0; i < 7; ++i)
        button.updateAnimate();
    EXPECT_EQ(button.phase(), 1);
}

TEST_F(ColorButtonTest, DialogModes)
{
    colorButton button;
    button.resize(30, 20);
    button.show();
    QSignalSpy doubles(&button, &colorButton::mouseDblClickEvent);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(hookRecord.calls, 1);
    EXPECT_EQ(hookRecord.receiver, &button);
    button.setDialogMode(1);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(hookRecord.calls, 1);
    QTest::mouseDClick(&button, Qt::LeftButton);
    EXPECT_EQ(hookRecord.calls, 2);
    button.setDialogMode(2);
    QTest::mouseClick(&button, Qt::LeftButton);
    QTest::mouseDClick(&button, Qt::LeftButton);
    EXPECT_EQ(hookRecord.calls, 2);
    EXPECT_EQ(doubles.count(), 2);
    button.setDialogMode(0);
    button.setEnabled(false);
    button.showDialog();
    EXPECT_EQ(hookRecord.calls, 2);
}

TEST_F(ColorButtonTest, DialogAnswerSetsTheColourUnlessTransparentBlack)
{
    colorButton button;
    button.setColor(QColor(1, 2, 3));
    QMetaObject::invokeMethod(&button, "onColorSelected", Q_ARG(Pelor::DataStorage::ColorExchange, rgba(0, 0, 0, 0)));
    EXPECT_EQ(button.color(), QColor(1, 2, 3));
    QMetaObject::invokeMethod(&button, "onColorSelected", Q_ARG(Pelor::DataStorage::ColorExchange, rgba(90, 80, 70)));
    EXPECT_EQ(button.color(), QColor(90, 80, 70));
}

} // namespace

} // namespace ColorWidgetTestFile
