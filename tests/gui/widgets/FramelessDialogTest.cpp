// The frameless dialog frame: title buttons, moving and resizing by mouse,
// maximising, the shadow window; and the message and question boxes on it,
// driven by key clicks once their event loop runs.

#include "app/InterfaceHooks.h"
#include "gui/ApplicationHooks.h"
#include "gui/PelorMessageBox.h"
#include "gui/widgets/FileOptionsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "tests/common/BoxAnswers.h"
#include "tests/common/ScopedEnvironment.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FramelessDialogTestFile {

using Pelor::GUI::FileOptionsDialog;

namespace {

// Clears PELOR_HEADLESS before handing out the shared application, because the boxes read that
// variable when they are asked: with it set they are refused at once and no modal box opens for a
// test to drive. Each test here calls this before it creates a widget, as Qt needs a QApplication
// first.
QApplication& app()
{
    ::unsetenv("PELOR_HEADLESS");
    return Pelor::Test::widgetApplication();
}

// QTest moves the pointer without buttons; a move with the left button held
// is sent as the event the window system would deliver.
void dragTo(QWidget* w, const QPoint& local)
{
    // The global position comes from where the widget stands now, so a local point passed after
    // the dialog has moved refers to the moved dialog. The event names no button as its cause,
    // only the left one as held, as Qt does for moves. sendEvent delivers it before returning, so
    // geometry can be checked straight after.
    QMouseEvent e(QEvent::MouseMove, local, w->mapToGlobal(local), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Compares two flag sets that differ in the bits 0x40 and 0x80. The maximise test's 0x5d adds only
// 0x40 to 0x1d and has a maximise button, so 0x80 is the bit that goes with the menu button. The
// accessor of a button that was not asked for gives null.
TEST(FramelessDialogTest, TitleButtonsFollowTheFlags)
{
    app();
    FileOptionsDialog plain(nullptr, 0x1d);
    plain.resize(300, 200);
    plain.show();
    ASSERT_NE(plain.closeButton(), nullptr);
    EXPECT_EQ(plain.maximizeButton(), nullptr);
    EXPECT_EQ(plain.menuButton(), nullptr);
    // The buttons are 16 pixels wide and step left by 24 from the right edge. At width 300 they
    // start at 276, 252 and 228, which leaves 8 pixels between neighbours and 8 after the close
    // button.
    EXPECT_EQ(plain.closeButton()->geometry(), QRect(300 - 24, 6, 16, 16));

    FileOptionsDialog all(nullptr, 0xdd);
    all.resize(300, 200);
    all.show();
    EXPECT_EQ(all.maximizeButton()->geometry().left(), 300 - 48);
    EXPECT_EQ(all.menuButton()->geometry().left(), 300 - 72);
    EXPECT_EQ(all.shadowWidget()->objectName(), QStringLiteral("JustShadow"));
    EXPECT_EQ(all.shadowWidget()->contentsMargins(), QMargins(4, 4, 10, 10));
}

TEST(FramelessDialogTest, TitleBarMarginIsExactlyTwentySevenPixels)
{
    app();
    struct Case {
        int flags;
        int added;
    };
    // Each flag is tried alone. Those that bring a title bar raise the top margin by 27, so 2
    // becomes 29, while 0x80, 0x01 and 0x02 leave it as it was. The other three margins must not
    // change in either case.
    const Case cases[] = {{0x80, 0}, {0x01, 0}, {0x02, 0}, {0x20, 27}, {0x04, 27}, {0x08, 27}, {0x10, 27}, {0x40, 27}};
    for (const Case& c : cases) {
        // A new layout for each case, since the margin is added to what the layout already has and
        // would pile up over the loop.
        QHBoxLayout layout;
        layout.setContentsMargins(1, 2, 3, 4);
        FileOptionsDialog::addTitleBarMargin(&layout, c.flags);
        EXPECT_EQ(layout.contentsMargins(), QMargins(1, 2 + c.added, 3, 4)) << c.flags;
    }
    // A dialog may have no layout: the call has to accept null and do nothing.
    FileOptionsDialog::addTitleBarMargin(nullptr, 0x20);
}

TEST(FramelessDialogTest, DraggingTheBodyMovesTheDialogAndItsShadow)
{
    app();
    FileOptionsDialog dialog(nullptr, FileOptionsDialog::Movable | FileOptionsDialog::Title);
    dialog.resize(400, 300);
    dialog.show();
    // The position is read after show(), because showing the dialog is what places it.
    const QPoint start = dialog.pos();

    // The press is at (200, 20), clear of the border zones, so the drag moves the dialog. The same
    // flags without a border press must leave the size alone.
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(200, 20));
    dragTo(&dialog, QPoint(230, 35));
    EXPECT_EQ(dialog.pos(), start + QPoint(30, 15));
    EXPECT_EQ(dialog.size(), QSize(400, 300));
    // The press point stays under the pointer: a further move is relative to it.
    dragTo(&dialog, QPoint(190, 20));
    // The second point is local to the dialog as already moved by (30, 15). Globally it is start +
    // (30, 15) + (190, 20) = start + (220, 35), and taking off the press point (200, 20) leaves
    // start + (20, 15).
    EXPECT_EQ(dialog.pos(), start + QPoint(20, 15));
    QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(190, 20));

    // The shadow window reaches 4 pixels past the dialog on the left and top and 10 on the right
    // and bottom, the same numbers as its contents margins. A 400 by 300 dialog gets a 414 by 314
    // shadow, which has to follow each move.
    const QRect shadow = dialog.shadowWidget()->geometry();
    EXPECT_EQ(shadow, dialog.geometry().adjusted(-4, -4, 10, 10));
}

TEST(FramelessDialogTest, BorderZonesResizeAndStopAtTheLimits)
{
    app();
    const int flags = FileOptionsDialog::Movable | FileOptionsDialog::Resizable | FileOptionsDialog::Title;
    // One drag from a border zone. The expected value is a change, not a rectangle on screen: its
    // x and y are added to the position and its width and height to the size.
    struct Case {
        QPoint press;  // local
        QPoint motion; // pointer travel
        int zone;
        QRect expected; // relative to the starting geometry: dx, dy, dw, dh
    };
    // Dragging the left or top edge changes position and size by opposite amounts, so the far edge
    // stays put. With the left edge moved by -20, x falls by 20 and the width grows from 400 to
    // 420. The right and bottom edges change the size alone.
    const Case cases[] = {
        {{395, 150}, {20, 0}, 3, {0, 0, 20, 0}},       // right edge
        {{200, 295}, {0, 25}, 4, {0, 0, 0, 25}},       // bottom edge
        {{395, 295}, {-30, -10}, 8, {0, 0, -30, -10}}, // bottom-right corner
        {{4, 150}, {-20, 0}, 1, {-20, 0, 20, 0}},      // left edge
        {{200, 4}, {0, 12}, 2, {0, 12, 0, -12}},       // top edge
        {{3, 3}, {10, 10}, 5, {10, 10, -10, -10}},     // top-left corner
    };
    for (const Case& c : cases) {
        FileOptionsDialog dialog(nullptr, flags);
        // The minimum lies well below any size these drags reach (370 wide and 288 high at the
        // least), so every motion applies in full.
        dialog.setMinimumSize(100, 100);
        dialog.resize(400, 300);
        dialog.show();
        const QRect before = dialog.geometry();
        QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, c.press);
        EXPECT_TRUE(dialog.isResizing());
        EXPECT_EQ(dialog.resizeZone(), c.zone);
        // A single step from the press point, so the local coordinates still refer to the starting
        // position when they are mapped to the screen.
        dragTo(&dialog, c.press + c.motion);
        QTest::mouseRelease(&dialog, Qt::LeftButton, Qt::NoModifier, c.press + c.motion);
        EXPECT_FALSE(dialog.isResizing());
        const QRect want(before.x() + c.expected.x(), before.y() + c.expected.y(),
                         before.width() + c.expected.width(), before.height() + c.expected.height());
        EXPECT_EQ(dialog.geometry(), want) << "zone " << c.zone;
    }
}

// The dialog is 400 wide with a minimum of 300, so its left edge can follow only 100 of the 150
// pixels dragged. The pointer is set back to where the edge stopped, which keeps the two together
// for the next step.
TEST(FramelessDialogTest, LeftEdgeStopsAtTheMinimumWidthAndPutsThePointerBack)
{
    app();
    FileOptionsDialog dialog(nullptr, FileOptionsDialog::Movable | FileOptionsDialog::Resizable);
    dialog.setMinimumSize(300, 100);
    dialog.resize(400, 300);
    dialog.show();
    const QRect before = dialog.geometry();
    const QPoint press(4, 150);
    // Mapped before the drag, because moving the left edge moves the dialog's origin and the same
    // local point would then give another global one.
    const QPoint globalPress = dialog.mapToGlobal(press);
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, press);
    dragTo(&dialog, press + QPoint(150, 0));
    EXPECT_EQ(dialog.width(), 300);
    // The right edge is the fixed one. If the position still advanced once the minimum width was
    // reached, the whole dialog would slide to the right.
    EXPECT_EQ(dialog.geometry().right(), before.right());
    // The pointer went back by the 50 pixels the edge could not follow.
    EXPECT_EQ(QCursor::pos(), globalPress + QPoint(100, 0));
    // The next step counts from there: 10 pixels outward widen by 10.
    QMouseEvent e(QEvent::MouseMove, dialog.mapFromGlobal(QCursor::pos() - QPoint(10, 0)),
                  QCursor::pos() - QPoint(10, 0), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // This event is built from the cursor's global position rather than by dragTo(), since the
    // dialog itself moved the pointer in the step before. The width goes from 300 to 310.
    QApplication::sendEvent(&dialog, &e);
    EXPECT_EQ(dialog.width(), 310);
    EXPECT_EQ(dialog.geometry().right(), before.right());
}

// The press at (395, 150) is the one that starts zone 3 in a resizable dialog. Without the
// Resizable flag it has to fall through to moving, with the size unchanged.
TEST(FramelessDialogTest, ZonesOfAFixedSizeDialogMoveIt)
{
    app();
    FileOptionsDialog dialog(nullptr, FileOptionsDialog::Movable);
    dialog.resize(400, 300);
    dialog.show();
    const QPoint start = dialog.pos();
    QTest::mousePress(&dialog, Qt::LeftButton, Qt::NoModifier, QPoint(395, 150));
    EXPECT_FALSE(dialog.isResizing());
    dragTo(&dialog, QPoint(405, 160));
    EXPECT_EQ(dialog.pos(), start + QPoint(10, 10));
    EXPECT_EQ(dialog.size(), QSize(400, 300));
}

TEST(FramelessDialogTest, MaximiseAndRestore)
{
    app();
    FileOptionsDialog dialog(nullptr, 0x5d);
    dialog.resize(320, 240);
    dialog.show();
    const QRect before = dialog.geometry();
    dialog.maximizeButton()->click();
    EXPECT_TRUE(dialog.isMaximized());
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    // The rectangle is given by its two corners, and QRect counts both as inside, so it is 17
    // pixels wider and higher than the available area. For an area of 1000 by 800 at (0, 0) it
    // runs from 3 to 1019 across, a width of 1017, and so passes the right and bottom edges.
    EXPECT_EQ(dialog.geometry(), QRect(QPoint(a.left() + 3, a.top() + 3), QPoint(a.right() + 20, a.bottom() + 20)));
    dialog.maximizeButton()->click();
    EXPECT_FALSE(dialog.isMaximized());
    // Restoring needs the geometry saved before maximising, position as well as size.
    EXPECT_EQ(dialog.geometry(), before);
}

TEST(FramelessDialogTest, ShadowBlurKeepsFlatAreasAndSpreadsEdges)
{
    app();
    QImage image(64, 64, QImage::Format_Alpha8);
    // A new QImage holds uninitialised bytes, so it is cleared before the 32 by 32 block of level
    // 96 is set in its middle.
    image.fill(0);
    for (int y = 16; y < 48; ++y)
        for (int x = 16; x < 48; ++x)
            image.scanLine(y)[x] = 96;
    // The blur works in place on the 8-bit alpha image. The block covers columns 16 to 47, so
    // column x mirrors 63 - x, and the checks along row 32 stay clear of the block's top and
    // bottom edges.
    Pelor::GUI::recursiveGaussianBlur(image, 4);
    // Deep inside the block the level stays (the filter's gain is one).
    EXPECT_NEAR(image.scanLine(32)[32], 96, 2);
    // The edge is softened: half level at the boundary, rising inward.
    EXPECT_NEAR(image.scanLine(32)[16], 48, 8);
    EXPECT_GT(image.scanLine(32)[14], 0);
    EXPECT_LT(image.scanLine(32)[14], image.scanLine(32)[18]);
    // Symmetric about the block's centre.
    for (int x = 0; x < 32; ++x)
        EXPECT_NEAR(image.scanLine(32)[x], image.scanLine(32)[63 - x], 3) << x;
    // Far outside stays clear.
    EXPECT_EQ(image.scanLine(0)[0], 0);
}

// The list is passed in by the test, so the order is under its control. That matters, as a widget
// replaces the current choice when it exceeds the running maximum in either dimension, not when
// its area is larger.
TEST(FramelessDialogTest, LargestTopLevelWidgetUsesRunningMaxima)
{
    app();
    QWidget wide, tall, small, hidden;
    wide.resize(800, 300);
    tall.resize(600, 900);
    small.resize(100, 100);
    hidden.resize(2000, 2000);
    for (QWidget* w : {&wide, &tall, &small})
        w->show();
    struct Case {
        QList<QWidget*> order;
        QWidget* expected;
    };
    // After `wide` the maxima are 800 and 300, and `tall` wins with its height of 900. In the
    // other order they are 600 and 900, and `wide` wins with its width of 800. `small` exceeds
    // neither, and `hidden` is never shown, so its 2000 by 2000 must not raise the maxima.
    const Case cases[] = {
        {{&wide, &tall}, &tall},          // taller than the running maximum
        {{&tall, &wide}, &wide},          // wider than the running maximum
        {{&wide, &small}, &wide},
        {{&small, &hidden, &wide}, &wide}, // invisible widgets do not count
        {{&hidden}, nullptr},
        {{}, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileOptionsDialog::largestTopLevelWidget(c.order), c.expected);
}

TEST(FramelessDialogTest, CentresOverTheLargestTopLevelWidget)
{
    app();
    QWidget big;
    big.setGeometry(900, 20, 600, 900);
    big.show();
    FileOptionsDialog dialog(nullptr, 0x1d);
    dialog.resize(300, 200);
    dialog.show();
    const QPoint origin = big.mapToGlobal(QPoint(0, 0));
    // The dialog has no parent and is centred when shown: (600 - 300) / 2 = 150 across and (900 -
    // 200) / 2 = 350 down. The other widget must be shown first, as invisible ones are not
    // considered.
    EXPECT_EQ(dialog.pos(), origin + QPoint(150, 350));
}

TEST(FramelessDialogTest, ShadowOfAModalDialogFollowsOneTurnLater)
{
    app();
    FileOptionsDialog modeless(nullptr, 0x1d);
    modeless.resize(200, 100);
    modeless.show();
    EXPECT_TRUE(modeless.shadowWidget()->isVisible());
    modeless.hide();
    EXPECT_FALSE(modeless.shadowWidget()->isVisible());

    FileOptionsDialog modal(nullptr, 0x1d);
    modal.setModal(true);
    modal.resize(200, 100);
    modal.show();
    // Right after show() the shadow of a modal dialog is still hidden. It appears only when events
    // are processed, so code that looks at it must let the event loop run once, while a modeless
    // dialog shows its shadow within show().
    EXPECT_FALSE(modal.shadowWidget()->isVisible());
    QCoreApplication::processEvents();
    EXPECT_TRUE(modal.shadowWidget()->isVisible());
    EXPECT_EQ(modal.shadowWidget()->geometry(), modal.geometry().adjusted(-4, -4, 10, 10));
}

TEST(FramelessDialogTest, ShadowIsRenderedAgainAfterAResizeOrStyleChange)
{
    app();
    FileOptionsDialog dialog(nullptr, 0x1d);
    dialog.resize(200, 100);
    dialog.show();
    Pelor::GUI::ShadowDialogWidget* shadow = dialog.shadowWidget();
    const QImage image = shadow->renderShadow();
    ASSERT_FALSE(image.isNull());
    // The image width is a multiple of 4 even when the widget's is not: a 200 pixel dialog has a
    // shadow window 214 wide, so the two widths differ here. The height is not adjusted and equals
    // the widget's 114.
    EXPECT_EQ(image.width() % 4, 0);
    EXPECT_EQ(image.height(), shadow->height());
    // Darkest inside the dialog's shifted shape, clear in the far corner.
    const QPoint inside(4 + 3 + 100, 4 + 3 + 50);
    // The point (107, 57) is the margin of 4, the shift of 3 and half the dialog's size of 200 by
    // 100. That far from the edges the blur leaves the full shadow level of 96.
    EXPECT_NEAR(qAlpha(image.pixel(inside)), 96, 2);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    QPixmap target(shadow->size());
    // Rendering into a pixmap runs the paint code at once, and painting is what fills the cache.
    shadow->render(&target);
    EXPECT_TRUE(shadow->hasCachedShadow());
    dialog.resize(220, 120);
    // Resizing the dialog resizes its shadow window, so an image cached for the old size no longer
    // fits and has to be dropped.
    EXPECT_FALSE(shadow->hasCachedShadow());
    shadow->render(&target);
    EXPECT_TRUE(shadow->hasCachedShadow());
    QEvent styleChange(QEvent::StyleChange);
    QApplication::sendEvent(shadow, &styleChange);
    EXPECT_FALSE(shadow->hasCachedShadow());
}

// Runs `action` on the modal box once its event loop runs.
void whenModal(std::function<void(QWidget*)> action)
{
    // The timer fires once an event loop runs, and here that is the loop the modal box starts. So
    // this must be called before the blocking call that opens the box. Variables an action
    // captures by reference stay alive, as that call has not returned yet.
    QTimer::singleShot(0, [action] {
        // QPointer turns null when the box is destroyed, so the later timer can tell a deleted box
        // from an open one.
        QPointer<QWidget> box = QApplication::activeModalWidget();
        // An ASSERT inside an action returns from that lambda only, not from the test. The box
        // then stays open until the 3 second timer records a failure and closes it.
        ASSERT_NE(box, nullptr);
        // A box the action failed to close must not hold the test up; one
        // it closed may still exist until its call returns.
        QTimer::singleShot(3000, [box] {
            if (box && box->isVisible()) {
                ADD_FAILURE() << "box left open";
                box->close();
            }
        });
        action(box);
    });
}

void clickButton(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    // A button reacts to Space only through its own key handling, so it gets the focus first and
    // is pressed as a user would press it from the keyboard.
    button->setFocus();
    QTest::keyClick(button, Qt::Key_Space);
}

TEST(MessageBoxTest, StaticBoxesReturnThePressedStandardButton)
{
    app();
    struct Case {
        QDialogButtonBox::StandardButton press;
    };
    for (QDialogButtonBox::StandardButton press : {QDialogButtonBox::Yes, QDialogButtonBox::No}) {
        whenModal([press](QWidget* w) {
            auto* box = qobject_cast<PelorMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            clickButton(box->buttonBox()->button(press));
        });
        // The value returned is that of the standard button itself, not an index.
        EXPECT_EQ(PelorMessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q")), int(press));
    }
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // A warning with its default buttons reports 0 when closed by Escape.
    EXPECT_EQ(PelorMessageBox::warning(nullptr, QStringLiteral("t"), QStringLiteral("w")), 0);
}

TEST(MessageBoxTest, CustomButtonsReturnTheirIndex)
{
    app();
    for (int press = 0; press < 3; ++press) {
        whenModal([press](QWidget* w) {
            auto* box = qobject_cast<PelorMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            // Checked before the index is used, so a box with too few buttons fails the test
            // instead of reading past the end of the list.
            ASSERT_EQ(box->customButtons().size(), 3);
            clickButton(box->customButtons()[press]);
        });
        EXPECT_EQ(PelorMessageBox::information(nullptr, QStringLiteral("t"), QStringLiteral("x"),
                                               QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), 1),
                  press);
    }
    // Empty texts give one "OK" button.
    whenModal([](QWidget* w) {
        auto* box = qobject_cast<PelorMessageBox*>(w);
        ASSERT_EQ(box->customButtons().size(), 1);
        EXPECT_EQ(box->customButtons()[0]->text(), QStringLiteral("OK"));
        clickButton(box->customButtons()[0]);
    });
    // The last argument, 2, is beyond the single button's index of 0. The call must cope with that
    // and still return 0 for the button pressed.
    EXPECT_EQ(PelorMessageBox::critical(nullptr, QStringLiteral("t"), QStringLiteral("x"), QString(), QString(),
                                        QString(), 2),
              0);
    // Closed without a button.
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    // Closing gives -1 because 0 is already the index of the first button.
    EXPECT_EQ(PelorMessageBox::information(nullptr, QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("a"),
                                           QStringLiteral("b"), QString(), 0),
              -1);
}

// A box's words may name a file or quote its text: the box shows their
// controls in a visible form (its own lines kept), whichever way it is
// shown, the text of a bidirectional override too.
TEST(MessageBoxTest, TheWordsOfABoxShowTheirControls)
{
    app();
    // The sample mixes an escape character, a newline, a right-to-left override, a carriage return
    // and a null character. The null sits in the middle, so a conversion that stopped there would
    // lose " after".
    const QString text = QStringLiteral("Cannot read file a\x1b[2J.psd:\nthe layer \"x") + QChar(0x202e) +
                         QStringLiteral("gpj.exe\r\"") + QChar(0) + QStringLiteral(" after");
    const QString shown = QStringLiteral("Cannot read file a\\x1b[2J.psd:\nthe layer \"x\\u202egpj.exe\\r\"\\0 after");
    PelorMessageBox box(2, QStringLiteral("t\x07"), text, QDialogButtonBox::Ok);
    EXPECT_EQ(box.text(), shown);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("t\\x07"));
    // Text set later has to take the same path as text given to the constructor.
    box.setText(text);
    EXPECT_EQ(box.text(), shown);
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<WarningDlg*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->messageLabel()->text(), shown);
        clickButton(dialog->buttonBox()->button(QDialogButtonBox::No));
    });
    WarningDlg::question(nullptr, text, QStringLiteral("t"));
    // The application's box, through whatever hook shows it.
    const Pelor::InterfaceHooks saved = Pelor::interfaceHooks();
    Pelor::InterfaceHooks hooks = saved;
    QString hookTitle, hookText;
    // The hook opens no box and only records what it receives. The words must arrive already
    // converted, so the conversion belongs before the hook is called and holds for whichever hook
    // is installed.
    hooks.messageBox = [&](int, const QString& title, const QString& words, QMessageBox::StandardButtons, QWidget*) {
        hookTitle = title;
        hookText = words;
        return 0;
    };
    Pelor::setInterfaceHooks(hooks);
    Pelor::showMessageBox(3, QStringLiteral("t\x07"), text, QMessageBox::Ok, nullptr);
    // The hooks are shared by the whole process, and this one refers to local variables of the
    // test. The saved ones must be back before the test ends, or a later box would call into
    // variables that are gone.
    Pelor::setInterfaceHooks(saved);
    EXPECT_EQ(hookTitle, QStringLiteral("t\\x07"));
    EXPECT_EQ(hookText, shown);
}

// Markup in a name a box quotes is shown as text, whichever box shows it:
// a layer or file named "<b>x</b>.png" (or "<img src=...>") was drawn bold
// (or as the picture), as Qt guesses rich text from such words.
TEST(MessageBoxTest, MarkupInTheWordsOfABoxIsShownAsText)
{
    app();
    const QString text = QStringLiteral("Cannot read file <b>x</b>.png");
    // Checks the format as well as the text: QLabel::text() returns the markup unchanged even when
    // the label draws it as rich text, so the text alone would prove nothing.
    const auto plain = [&text](const QLabel* label) {
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
        EXPECT_EQ(label->text(), text);
    };
    PelorMessageBox box(2, QStringLiteral("t"), text, QDialogButtonBox::Ok);
    QLabel* shown = nullptr;
    // The label is looked up by its words. If none matches, the pointer stays null and the check
    // below reports it.
    for (QLabel* label : box.findChildren<QLabel*>())
        if (label->text() == text)
            shown = label;
    plain(shown);
    whenModal([&](QWidget* w) {
        plain(qobject_cast<WarningDlg*>(w)->messageLabel());
        clickButton(qobject_cast<WarningDlg*>(w)->buttonBox()->button(QDialogButtonBox::No));
    });
    WarningDlg::question(nullptr, text, QStringLiteral("t"));
    whenModal([&](QWidget* w) {
        plain(w->findChild<QLabel*>(QStringLiteral("questionLabel")));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    Pelor::GUI::askKeepOrDiscard(nullptr, text, QStringLiteral("&Drop"), QStringLiteral("&Keep"));
    // Qt's own box, where no hook shows another.
    const Pelor::InterfaceHooks saved = Pelor::interfaceHooks();
    Pelor::InterfaceHooks hooks = saved;
    // With no hook, showMessageBox() falls back to QMessageBox, whose text label Qt names
    // qt_msgbox_label. The hooks are put back only after the call, because the box opens inside
    // it.
    hooks.messageBox = nullptr;
    Pelor::setInterfaceHooks(hooks);
    whenModal([&](QWidget* w) {
        plain(w->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")));
        QTest::keyClick(w, Qt::Key_Escape);
    });
    Pelor::showMessageBox(2, QStringLiteral("t"), text, QMessageBox::Ok, nullptr);
    Pelor::setInterfaceHooks(saved);
}

TEST(MessageBoxTest, DefaultButtonAndIconLabel)
{
    app();
    PelorMessageBox box(0, QStringLiteral("t"), QStringLiteral("x"), QDialogButtonBox::Ok);
    EXPECT_EQ(box.iconLabel()->size(), QSize(31, 31));
    // A box of kind 0 has no picture, yet its icon label keeps the size of 31 by 31.
    EXPECT_TRUE(box.iconLabel()->pixmap(Qt::ReturnByValue).isNull());
    QPushButton foreign(QStringLiteral("x"));
    box.setDefaultButton(&foreign); // not in the box: ignored
    // This shows two things: another dialog's button is refused, and a new box has no default
    // button until one is set, even with OK as its only button.
    EXPECT_EQ(box.defaultButton(), nullptr);
    box.setDefaultButton(QDialogButtonBox::Ok);
    EXPECT_EQ(box.defaultButton(), box.buttonBox()->button(QDialogButtonBox::Ok));
    EXPECT_GE(box.minimumWidth(), 450);
}

TEST(MessageBoxTest, QuestionDialogAndApplyChanges)
{
    app();
    whenModal([](QWidget* w) {
        auto* dialog = qobject_cast<WarningDlg*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("Sure?"));
        clickButton(dialog->buttonBox()->button(QDialogButtonBox::No));
    });
    // The result is Qt's value of the button pressed: 0x10000 for No and 0x4000 for Yes. Callers
    // must compare with these and not test for non-zero, which holds for both.
    EXPECT_EQ(WarningDlg::question(nullptr, QStringLiteral("Sure?"), QStringLiteral("t")), 0x10000);
    whenModal([](QWidget* w) {
        clickButton(qobject_cast<WarningDlg*>(w)->buttonBox()->button(QDialogButtonBox::Yes));
    });
    EXPECT_EQ(WarningDlg::question(nullptr, QStringLiteral("Sure?"), QStringLiteral("t")), 0x4000);

    whenModal([](QWidget* w) {
        // Takes the first label the search finds, so a label added ahead of the question would
        // break this check.
        auto* label = w->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Do you want to apply the changes?"));
        // Return goes to the box, not to a button, so it reaches whichever button is the default.
        // Here that is the one that applies the changes and gives Save.
        QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(Pelor::GUI::askApplyChanges(nullptr, QString()), int(QMessageBox::Save));
    whenModal([](QWidget* w) { clickButton(w->findChild<QPushButton*>(QStringLiteral("dontApplyButton"))); });
    EXPECT_EQ(Pelor::GUI::askApplyChanges(nullptr, QStringLiteral("doc")), int(QMessageBox::Discard));
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    EXPECT_EQ(Pelor::GUI::askApplyChanges(nullptr, QStringLiteral("doc")), int(QMessageBox::Cancel));

    // The same box with a question and answers of the caller's.
    const auto ask = [] {
        return Pelor::GUI::askKeepOrDiscard(nullptr, QStringLiteral("Keep it?"), QStringLiteral("&Drop"),
                                            QStringLiteral("&Keep"));
    };
    whenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Attention"));
        auto* label = w->findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Keep it?"));
        auto* keep = w->findChild<QPushButton*>(QStringLiteral("keepButton"));
        ASSERT_NE(keep, nullptr);
        EXPECT_EQ(keep->text(), QStringLiteral("&Keep"));
        // Keeping is the default, so that a hasty Return loses nothing. It gives Save, while
        // dropping gives Discard.
        EXPECT_TRUE(keep->isDefault());
        QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(ask(), int(QMessageBox::Save));
    whenModal([](QWidget* w) {
        auto* drop = w->findChild<QPushButton*>(QStringLiteral("discardButton"));
        ASSERT_NE(drop, nullptr);
        EXPECT_EQ(drop->text(), QStringLiteral("&Drop"));
        clickButton(drop);
    });
    EXPECT_EQ(ask(), int(QMessageBox::Discard));
    whenModal([](QWidget* w) { clickButton(w->findChild<QPushButton*>(QStringLiteral("cancelButton"))); });
    EXPECT_EQ(ask(), int(QMessageBox::Cancel));
}

// Every box the program asks through, with each of a user's answers:
// Escape and the close button are the box's refusal (No, Cancel), never an
// answer a caller could take for a yes, and so is Return in a Yes/No
// question; a box that asks nothing gives 0 and
// one of custom buttons -1. So is a headless run's box, which nobody
// answers. Qt's own box (where no hook shows the frameless one) agrees.
TEST(MessageBoxTest, EscapeAndTheCloseButtonAreTheRefusalOfEveryBox)
{
    app();
    using Pelor::Test::Answer;
    const int yes = QDialogButtonBox::Yes, no = QDialogButtonBox::No, ok = QDialogButtonBox::Ok,
              cancel = QDialogButtonBox::Cancel;
    // Runs a call with the message box hook removed, so that Qt's own box answers, and puts the
    // hooks back afterwards. The box has to open and close within the call.
    const auto hookless = [](auto call) {
        const Pelor::InterfaceHooks saved = Pelor::interfaceHooks();
        Pelor::InterfaceHooks hooks = saved;
        hooks.messageBox = nullptr;
        Pelor::setInterfaceHooks(hooks);
        const int answer = call();
        Pelor::setInterfaceHooks(saved);
        return answer;
    };
    // One way of asking, with the values expected for a yes, for a no and for a box closed without
    // a button. `ask` opens the box and blocks until it is answered.
    struct Box {
        const char* name;
        std::function<int()> ask;
        int yes, no, closed;
    };
    const std::vector<Box> boxes = {
        {"question Yes/No", [] { return PelorMessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q")); },
         yes, no, no},
        {"warning OK/Cancel",
         [] {
             return PelorMessageBox::warning(nullptr, QStringLiteral("t"), QStringLiteral("w"),
                                             QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
         },
         ok, cancel, cancel},
        {"WarningDlg", [] { return WarningDlg::question(nullptr, QStringLiteral("q"), QStringLiteral("t")); }, 0x4000,
         0x10000, 0x10000},
        {"apply the changes?", [] { return Pelor::GUI::askApplyChanges(nullptr, QStringLiteral("doc")); },
         int(QMessageBox::Save), int(QMessageBox::Discard), int(QMessageBox::Cancel)},
        {"keep or discard",
         [] {
             return Pelor::GUI::askKeepOrDiscard(nullptr, QStringLiteral("q"), QStringLiteral("&Drop"),
                                                 QStringLiteral("&Keep"));
         },
         int(QMessageBox::Save), int(QMessageBox::Discard), int(QMessageBox::Cancel)},
        {"the application's box, Yes/No",
         [] {
             // The hooks are installed as part of the question, so this row passes through the
             // application's box whatever an earlier test left in place.
             Pelor::GUI::installApplicationHooks();
             return Pelor::showMessageBox(4, QStringLiteral("t"), QStringLiteral("q"),
                                          QMessageBox::Yes | QMessageBox::No, nullptr);
         },
         int(QMessageBox::Yes), int(QMessageBox::No), int(QMessageBox::No)},
        {"Qt's box, Yes/No",
         [hookless] {
             return hookless([] {
                 return Pelor::showMessageBox(4, QStringLiteral("t"), QStringLiteral("q"),
                                              QMessageBox::Yes | QMessageBox::No, nullptr);
             });
         },
         int(QMessageBox::Yes), int(QMessageBox::No), int(QMessageBox::No)},
        {"Qt's box, OK/Cancel",
         [hookless] {
             return hookless([] {
                 return Pelor::showMessageBox(2, QStringLiteral("t"), QStringLiteral("w"),
                                              QMessageBox::Ok | QMessageBox::Cancel, nullptr);
             });
         },
         int(QMessageBox::Ok), int(QMessageBox::Cancel), int(QMessageBox::Cancel)},
    };
    for (const Box& box : boxes) {
        for (Answer answer : Pelor::Test::kEveryAnswer) {
            // All rows and answers share one check, so the trace is what tells which combination
            // failed.
            SCOPED_TRACE(std::string(box.name) + ", " + Pelor::Test::answerName(answer));
            const auto answering = Pelor::Test::answerNextBox(answer);
            // An answer other than Yes or No counts as closing the box. For OK/Cancel a No means
            // Cancel, so `no` and `closed` are equal there, whereas the apply and keep boxes tell
            // Discard from Cancel.
            const int expected = answer == Answer::Yes ? box.yes : answer == Answer::No ? box.no : box.closed;
            EXPECT_EQ(box.ask(), expected);
        }
        // Return: a question's No (what its yes does is done only when it is
        // clicked); a box that asks to go on (OK, Apply, Keep) goes on.
        SCOPED_TRACE(std::string(box.name) + ", Return");
        const auto answering = Pelor::Test::answerBoxes({Pelor::Test::pressKey(Qt::Key_Return)});
        // The comparison finds the Yes/No questions by value. WarningDlg's 0x4000 and
        // QMessageBox::Yes are the same number as `yes`, so those rows expect their refusal too. A
        // row whose yes is OK or Save expects that value instead.
        EXPECT_EQ(box.ask(), box.yes == yes ? box.no : box.yes);
    }
    // Boxes that ask nothing, and custom buttons, closed without a button.
    for (Answer answer : {Answer::Escape, Answer::CloseButton}) {
        SCOPED_TRACE(Pelor::Test::answerName(answer));
        auto answering = Pelor::Test::answerNextBox(answer);
        EXPECT_EQ(PelorMessageBox::critical(nullptr, QStringLiteral("t"), QStringLiteral("x")), 0);
        answering = Pelor::Test::answerNextBox(answer);
        EXPECT_EQ(PelorMessageBox::information(nullptr, QStringLiteral("t"), QStringLiteral("x"), QStringLiteral("a"),
                                               QStringLiteral("b"), QString(), 1),
                  -1);
    }
    // Nobody answers a headless run's box: it is refused at once.
    {
        // The variable is set for this block only. No answer is arranged here, so a box that did
        // open would block its call.
        const Pelor::Test::ScopedEnvironment headless("PELOR_HEADLESS", QByteArray("1"));
        // Keeps what the refused boxes may write to stderr out of the test's output. The capture
        // has to be ended below, since googletest allows only one at a time.
        testing::internal::CaptureStderr();
        EXPECT_EQ(PelorMessageBox::question(nullptr, QStringLiteral("t"), QStringLiteral("q")), no);
        EXPECT_EQ(PelorMessageBox::warning(nullptr, QStringLiteral("t"), QStringLiteral("w"),
                                           QDialogButtonBox::Ok | QDialogButtonBox::Cancel),
                  cancel);
        EXPECT_EQ(WarningDlg::question(nullptr, QStringLiteral("q"), QStringLiteral("t")), 0x10000);
        EXPECT_EQ(Pelor::GUI::askApplyChanges(nullptr, QString()), int(QMessageBox::Cancel));
        testing::internal::GetCapturedStderr();
    }
}

TEST(MessageBoxTest, ApplicationHookShowsTheFramelessBox)
{
    app();
    Pelor::GUI::installApplicationHooks();
    whenModal([](QWidget* w) {
        auto* box = qobject_cast<PelorMessageBox*>(w);
        ASSERT_NE(box, nullptr); // the modern design's box
        EXPECT_NE(qobject_cast<Pelor::GUI::FileOptionsDialog*>(w), nullptr);
        // The first argument of showMessageBox() has to reach the box as its kind.
        EXPECT_EQ(box->kind(), 2);
        clickButton(box->buttonBox()->button(QDialogButtonBox::Cancel));
    });
    EXPECT_EQ(Pelor::showMessageBox(2, QStringLiteral("t"), QStringLiteral("w"), QMessageBox::Ok | QMessageBox::Cancel,
                             nullptr),
              int(QMessageBox::Cancel));
}

} // namespace

} // namespace FramelessDialogTestFile
