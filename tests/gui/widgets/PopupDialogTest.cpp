// The popup form: when it accepts itself on deactivation and when it stays
// open, its keyboard endings and where it pops up.

#include "gui/widgets/PopupDialog.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace PopupDialogTestFile {

using Pelor::GUI::PopupDialog;

namespace {

class PopupDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        other = std::make_unique<QWidget>();
        other->resize(200, 200);
        other->show();
    }
    // Makes `w` the application's active window; the previously active window
    // receives its deactivation at once.
    static void activate(QWidget* w) { QApplication::setActiveWindow(w); }

    std::unique_ptr<QWidget> other;
};

TEST_F(PopupDialogTest, AnotherWindowBecomingActiveAcceptsTheFormOnce)
{
    PopupDialog form;
    form.resize(100, 60);
    QSignalSpy finished(&form, &PopupDialog::finished);
    QSignalSpy accepted(&form, &PopupDialog::accepted);
    QSignalSpy rejected(&form, &PopupDialog::rejected);
    form.popupAt(QPoint(50, 50));
    activate(&form);
    ASSERT_TRUE(form.isVisible());

    activate(other.get());
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(rejected.count(), 0);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.isClosed());

    // The closed form ignores further deactivations.
    QMetaObject::invokeMethod(&form, "TryDeactivate");
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(PopupDialogTest, IgnoreAllHoldsEvenWhenFalse)
{
    for (const QVariant& value : {QVariant(false), QVariant(true), QVariant(0)}) {
        PopupDialog form;
        form.setProperty("IgnoreAll", value);
        QSignalSpy finished(&form, &PopupDialog::finished);
        form.popupAt(QPoint(10, 10));
        activate(&form);
        activate(other.get());
        EXPECT_EQ(finished.count(), 0) << value.toString().toStdString();
        EXPECT_TRUE(form.isVisible());
    }
}

TEST_F(PopupDialogTest, ActivatingTheIgnoredWidgetKeepsTheFormOpen)
{
    QPushButton opener(QStringLiteral("open"));
    opener.setGeometry(600, 600, 80, 30);
    opener.show();
    other->move(0, 0);
    QCursor::setPos(300, 300); // over neither the opener nor the form
    PopupDialog form;
    form.setProperty("IgnoreWidget", QVariant::fromValue<QObject*>(&opener));
    QSignalSpy finished(&form, &PopupDialog::finished);
    form.popupAt(QPoint(10, 10));
    activate(&form);

    activate(&opener);
    QCoreApplication::processEvents(); // the posted re-activation
    EXPECT_EQ(finished.count(), 0);
    EXPECT_TRUE(form.isVisible());

    // Another window becoming active while the pointer is over the opener
    // (the click that will toggle the form) keeps it open as well.
    activate(&form);
    QCursor::setPos(opener.mapToGlobal(QPoint(10, 10)));
    activate(other.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);

    // Elsewhere, any other window closes it.
    QCursor::setPos(300, 300);
    activate(&form);
    activate(other.get());
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(PopupDialogTest, SubFormKeepsItsOpenerOpenAndClosesItWhenAThirdWindowIsActivated)
{
    PopupDialog outer;
    auto* inner = new PopupDialog(&outer);
    std::vector<std::string> order;
    QObject::connect(&outer, &PopupDialog::finished, [&](int r) { order.push_back("outer " + std::to_string(r)); });
    QObject::connect(inner, &PopupDialog::finished, [&](int r) { order.push_back("inner " + std::to_string(r)); });
    outer.popupAt(QPoint(10, 10));
    activate(&outer);
    inner->popupAt(QPoint(40, 40));

    activate(inner); // the outer form is deactivated by its own sub-form
    EXPECT_TRUE(order.empty());
    EXPECT_TRUE(outer.isVisible());

    activate(other.get());
    const std::vector<std::string> expected{"outer 1", "inner 1"};
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(outer.isVisible());
    EXPECT_FALSE(inner->isVisible());
}

TEST_F(PopupDialogTest, DelayedDeactivationClosesAfterTheTimerAndBlocksReopening)
{
    PopupDialog form;
    form.setDelayedDeactivation();
    QSignalSpy finished(&form, &PopupDialog::finished);
    form.popupAt(QPoint(10, 10));
    activate(&form);
    EXPECT_TRUE(form.canReopen());

    activate(other.get());
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(form.canReopen());
    EXPECT_TRUE(form.isVisible());

    ASSERT_TRUE(finished.wait(Pelor::Test::kEventWaitMs));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 1);
    EXPECT_TRUE(form.canReopen());
    EXPECT_FALSE(form.isVisible());
}

TEST_F(PopupDialogTest, KeysEndTheFormUnlessIgnored)
{
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int finished; // -1: no ending
    };
    const Case cases[] = {
        {Qt::Key_Escape, Qt::NoModifier, 0},
        {Qt::Key_Return, Qt::NoModifier, 1},
        {Qt::Key_Enter, Qt::KeypadModifier, 1},
        {Qt::Key_Period, Qt::ControlModifier, 1},
        {Qt::Key_Return, Qt::ShiftModifier, -1},
        {Qt::Key_Period, Qt::NoModifier, -1},
    };
    for (const Case& c : cases) {
        PopupDialog form;
        QSignalSpy finished(&form, &PopupDialog::finished);
        QSignalSpy accepted(&form, &PopupDialog::accepted);
        QSignalSpy rejected(&form, &PopupDialog::rejected);
        form.popupAt(QPoint(10, 10));
        QTest::keyClick(&form, c.key, c.modifiers);
        if (c.finished < 0) {
            EXPECT_EQ(finished.count(), 0) << c.key;
            continue;
        }
        ASSERT_EQ(finished.count(), 1) << c.key;
        EXPECT_EQ(finished.at(0).at(0).toInt(), c.finished);
        EXPECT_EQ(accepted.count(), c.finished == 1 ? 1 : 0);
        EXPECT_EQ(rejected.count(), c.finished == 0 ? 1 : 0);
    }

    PopupDialog form;
    QSignalSpy finished(&form, &PopupDialog::finished);
    form.popupAt(QPoint(10, 10));
    form.SetIgnoreKeyboard();
    QTest::keyClick(&form, Qt::Key_Escape);
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 0);
    form.SetEnabledKeyboard();
    QTest::keyClick(&form, Qt::Key_Return);
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(PopupDialogTest, OtherResultCodesEmitOnlyFinished)
{
    PopupDialog form;
    QSignalSpy finished(&form, &PopupDialog::finished);
    QSignalSpy accepted(&form, &PopupDialog::accepted);
    QSignalSpy rejected(&form, &PopupDialog::rejected);
    form.show();
    form.done(2);
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).toInt(), 2);
    EXPECT_EQ(accepted.count() + rejected.count(), 0);
    EXPECT_EQ(form.result(), 2);
}

TEST_F(PopupDialogTest, PopupGeometryKeepsTwoPixelsInsideTheAvailableArea)
{
    QWidget form;
    form.setFixedSize(100, 50);
    const QRect area(0, 0, 1000, 800);
    struct Case {
        QPoint at;
        QPoint expectedTopLeft;
    };
    const Case cases[] = {
        {{500, 300}, {500, 300}},
        {{998, 300}, {1000 - 2 - 100, 300}}, // one pixel from the right edge
        {{100, -30}, {100, 2}},              // above the top
        {{-5, 799}, {2, 800 - 2 - 50}},
        {{2, 2}, {2, 2}},
    };
    for (const Case& c : cases) {
        const QRect r = PopupDialog::popupGeometryIn(c.at, &form, area);
        EXPECT_EQ(r.topLeft(), c.expectedTopLeft) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(r.size(), QSize(100, 50));
        EXPECT_GE(r.left(), area.left() + 2);
        EXPECT_LE(r.right(), area.right() - 2);
    }
    EXPECT_TRUE(PopupDialog::popupGeometry(QPoint(0, 0), nullptr).isEmpty());
}

} // namespace

namespace {

void sendMouse(QWidget* w, QEvent::Type type, const QPoint& local, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

TEST(PopupDialogDragTest, DragAnywhereAndMovableFormsFollowThePointer)
{
    Pelor::Test::widgetApplication();
    for (bool movable : {false, true}) {
        PopupDialog form(nullptr, movable);
        form.setDragAnywhere(!movable);
        form.setGeometry(100, 100, 120, 80);
        form.show();
        const QPoint start = form.pos();
        sendMouse(&form, QEvent::MouseButtonPress, QPoint(10, 10), Qt::LeftButton);
        sendMouse(&form, QEvent::MouseMove, QPoint(25, 30), Qt::LeftButton);
        EXPECT_EQ(form.pos(), start + QPoint(15, 20)) << movable;
        sendMouse(&form, QEvent::MouseButtonRelease, QPoint(25, 30), Qt::NoButton);
        sendMouse(&form, QEvent::MouseMove, QPoint(60, 60), Qt::NoButton);
        EXPECT_EQ(form.pos(), start + QPoint(15, 20)) << movable;
    }
}

} // namespace

} // namespace PopupDialogTestFile
