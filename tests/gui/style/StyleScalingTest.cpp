// Interface scaling: the screen formulas, the scaling of widget sizes and
// layout margins and spacings from their design values, the font scale, the
// fake-disabled state and the small widget operations.

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyleFactory>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Names of this file, apart from those of the files it is compiled with.
namespace StyleScalingTestFile {

namespace {

using namespace Pelor::Style;

// Qt needs a QApplication before the first QWidget exists, so the tests that create widgets, read
// the screen or install a style call this first.
QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// The formulas as the design states them, in double precision.
double referenceMaxScale(int w, int h)
{
    // The smaller of the two ratios wins, held between 1 and 3. For 1280x800 these are 1.6 and
    // 1.42, so 1.42 goes on to the rounding; for 0x0 the lower bound gives 1.
    const double m0 = std::min(std::max(std::min(h / 500.0, w / 900.0), 1.0), 3.0);
    // Up to 2 the result is rounded to quarters, above 2 to halves. 1680x1050 gives 1.867, which
    // becomes floor(7.97) / 4 = 1.75, while 2048x1152 gives 2.276, which becomes floor(5.05) / 2 =
    // 2.5.
    return m0 <= 2 ? std::floor(4 * m0 + 0.5) / 4 : std::floor(2 * m0 + 0.5) / 2;
}

double referenceAutoScale(int w, int h, double dpi)
{
    // The fraction of the dpi is dropped before the division, so 96.9 counts as 96 and gives 1.33,
    // which ends at 1.25.
    const double cap = std::trunc(dpi) / 72.0;
    // A low resolution never shrinks the interface: 50 dpi would give 0.69 and is raised to 1. The
    // screen's maximum wins over a high dpi, as for 1920x1080 at 180 dpi, where 2 beats 2.5.
    const double c = std::min(referenceMaxScale(w, h), cap < 1 ? 1.0 : cap);
    return c > 2 ? std::floor(2 * c + 0.5) / 2 : std::floor(4 * c + 0.5) / 4;
}

TEST(ScaleFormulas, ScreenMaximumScale)
{
    struct Case {
        int w, h;
        double expected;
    };
    const Case cases[] = {
        {2560, 1440, 3.0}, {1920, 1080, 2.0}, {1280, 800, 1.5}, {800, 600, 1.0},  {0, 0, 1.0},
        {1440, 900, 1.5},  {1680, 1050, 1.75}, {3840, 2160, 3.0}, {5120, 2880, 3.0}, {2048, 1152, 2.5},
        {2304, 1296, 2.5},
    };
    for (const Case& c : cases) {
        // The written value and the reference formula are both checked, so a slip in either one
        // shows up. Exact comparison works because the results are multiples of a quarter, which a
        // double holds without error.
        EXPECT_EQ(screenMaxScaleFor(QSize(c.w, c.h)), c.expected) << c.w << "x" << c.h;
        EXPECT_EQ(screenMaxScaleFor(QSize(c.w, c.h)), referenceMaxScale(c.w, c.h)) << c.w << "x" << c.h;
    }
}

TEST(ScaleFormulas, AutomaticScaleFromResolution)
{
    struct Case {
        int w, h;
        double dpi, expected;
    };
    const Case cases[] = {
        {2560, 1440, 72, 1.0},  {2560, 1440, 96, 1.25}, {2560, 1440, 96.9, 1.25}, {2560, 1440, 120, 1.75},
        {2560, 1440, 144, 2.0}, {2560, 1440, 180, 2.5}, {2560, 1440, 216, 3.0},   {2560, 1440, 400, 3.0},
        {1920, 1080, 180, 2.0}, {1280, 800, 216, 1.5},  {800, 600, 144, 1.0},     {2560, 1440, 50, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(autoUiScaleFor(QSize(c.w, c.h), c.dpi), c.expected) << c.w << "x" << c.h << " " << c.dpi;
        EXPECT_EQ(autoUiScaleFor(QSize(c.w, c.h), c.dpi), referenceAutoScale(c.w, c.h, c.dpi));
    }
    // This case stays out of the table because the reference disagrees with it: there cap would be
    // NaN, std::min would keep its first argument, and the answer would be 3 instead of 1.
    EXPECT_EQ(autoUiScaleFor(QSize(2560, 1440), std::numeric_limits<double>::quiet_NaN()), 1.0);
}

TEST(ScaleFormulas, ScreenWrappersReadThePrimaryScreen)
{
    app();
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screenMaxScale(), screenMaxScaleFor(screen->virtualSize()));
    const double first = autoUiScale();
    EXPECT_GE(first, 1.0);
    EXPECT_LE(first, screenMaxScale());
    EXPECT_EQ(autoUiScale(), first) << "the cap never grows";
    // Not a skin style: the interface scale is 1.
    EXPECT_EQ(uiScale(), 1.0);
}

TEST(WidgetScaling, MinimumSizeFromDesignValue)
{
    app();
    QWidget w;
    w.setMinimumSize(100, 20);
    // The first scaling records the unscaled size in MinSizeScaled, and later scalings multiply
    // that record. Going from 1.25 to 1.5 therefore gives 150; multiplying the current 125 would
    // give 187.5.
    scaleWidget(&w, false, 1.25);
    EXPECT_EQ(w.minimumSize(), QSize(125, 25));
    EXPECT_EQ(w.property("MinSizeScaled").toSize(), QSize(100, 20));
    scaleWidget(&w, false, 1.5);
    EXPECT_EQ(w.minimumSize(), QSize(150, 30)) << "a new scale starts from the design value";
    scaleWidget(&w, false, 1.0);
    EXPECT_EQ(w.minimumSize(), QSize(100, 20));

    QWidget fresh;
    fresh.setMinimumSize(100, 20);
    // At scale 1 a widget without a record gets none, whereas w above already had one and used it
    // to return to 100x20.
    scaleWidget(&fresh, false, 1.0);
    EXPECT_FALSE(fresh.property("MinSizeScaled").isValid());
    EXPECT_FALSE(fresh.property("MaxSizeScaled").isValid()) << "an unbounded maximum is not recorded";

    QWidget half;
    half.setMinimumSize(10, 0);
    // Widget sizes are rounded, unlike layout margins and spacings, which are truncated. A
    // dimension of zero stays zero.
    scaleWidget(&half, false, 1.25);
    EXPECT_EQ(half.minimumSize(), QSize(13, 0)) << "12.5 rounds away from zero";

    QWidget bounded;
    bounded.setMaximumSize(200, QWIDGETSIZE_MAX);
    // The whole size is recorded as soon as one dimension is bounded. The unbounded height would
    // grow past QWIDGETSIZE_MAX at 1.5, so it is held at that value.
    scaleWidget(&bounded, false, 1.5);
    EXPECT_EQ(bounded.maximumSize(), QSize(300, QWIDGETSIZE_MAX)) << "limited to the largest widget size";
    EXPECT_EQ(bounded.property("MaxSizeScaled").toSize(), QSize(200, QWIDGETSIZE_MAX));

    // Scales that are no scale change nothing.
    for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        // The widget still has its recorded size of 100x20 here, so a bad factor that was
        // multiplied in would show, 0 for example as an empty minimum size.
        scaleWidget(&w, false, bad);
        EXPECT_EQ(w.minimumSize(), QSize(100, 20)) << bad;
    }
    // The null calls in these tests have no expectation after them; they pass by returning without
    // a crash.
    scaleWidget(nullptr, true, 1.5);
}

TEST(WidgetScaling, IgnoreScaleKeepsOwnSizesButVisitsChildren)
{
    app();
    QWidget parent;
    parent.setMinimumSize(40, 40);
    auto* child = new QWidget(&parent);
    child->setMinimumSize(20, 8);
    parent.setProperty("IgnoreScale", false); // present: any value counts
    // The parent would be 60x60 at 1.5 without the property. The mark covers the parent's own
    // sizes and does not stop the recursion, so the child still goes from 20x8 to 30x12.
    scaleWidget(&parent, true, 1.5);
    EXPECT_EQ(parent.minimumSize(), QSize(40, 40));
    EXPECT_EQ(child->minimumSize(), QSize(30, 12));

    // Without recursion child widgets are skipped, the widget's layout not.
    QWidget other;
    auto* layout = new QVBoxLayout(&other);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* inner = new QWidget(&other);
    inner->setMinimumSize(20, 8);
    layout->addWidget(inner);
    scaleWidget(&other, false, 2.0);
    EXPECT_EQ(inner->minimumSize(), QSize(20, 8));
    EXPECT_EQ(layout->contentsMargins(), QMargins(8, 8, 8, 8));

    // setIgnoreScale marks widgets and layouts of the tree and clears them.
    setIgnoreScale(&other, true, true);
    EXPECT_TRUE(other.property("IgnoreScale").toBool());
    EXPECT_TRUE(layout->property("IgnoreScale").toBool());
    EXPECT_TRUE(inner->property("IgnoreScale").toBool());
    // Clearing without recursion removes the property from the widget and leaves the child marked.
    // The recursive call that follows must reach the child even though its parent no longer has a
    // mark.
    setIgnoreScale(&other, false, false);
    EXPECT_FALSE(other.property("IgnoreScale").isValid());
    EXPECT_TRUE(inner->property("IgnoreScale").isValid());
    setIgnoreScale(&other, false, true);
    EXPECT_FALSE(inner->property("IgnoreScale").isValid());
    setIgnoreScale(nullptr, true, true);
}

TEST(WidgetScaling, LayoutSizeConstraintSkipsMinimumSize)
{
    app();
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    // With this constraint the layout itself sets the widget's minimum size, so a scaled minimum
    // would compete with it. The maximum is still scaled, from 400x200 to 800x400.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    w.setMinimumSize(100, 20);
    w.setMaximumSize(400, 200);
    scaleWidget(&w, false, 2.0);
    EXPECT_FALSE(w.property("MinSizeScaled").isValid());
    EXPECT_EQ(w.maximumSize(), QSize(800, 400));
}

TEST(LayoutScaling, MarginsAndSpacingsAreTruncated)
{
    app();
    QWidget w;
    auto* box = new QHBoxLayout(&w);
    box->setContentsMargins(9, 9, 9, 9);
    box->setSpacing(6);
    // Layout values are cut to whole pixels: 9 x 1.5 = 13.5 becomes 13, where the rounding used
    // for widget sizes would give 14.
    scaleLayout(box, 1.5);
    EXPECT_EQ(box->contentsMargins(), QMargins(13, 13, 13, 13));
    // The rectangle is just a holder for four margin numbers inside a QVariant; it describes no
    // area.
    EXPECT_EQ(box->property("MarginsScaled").toRect(), QRect(9, 9, 9, 9));
    EXPECT_EQ(box->spacing(), 9);
    EXPECT_EQ(box->property("SpacingScaled").toInt(), 6);
    // The record matters more here because truncation loses pixels. From the recorded 9 the result
    // is 11.25, cut to 11; working back from the scaled 13 would give 10.83, cut to 10.
    scaleLayout(box, 1.25);
    EXPECT_EQ(box->contentsMargins(), QMargins(11, 11, 11, 11));
    EXPECT_EQ(box->spacing(), 7);
    scaleLayout(box, 1.0);
    EXPECT_EQ(box->contentsMargins(), QMargins(9, 9, 9, 9));
    EXPECT_EQ(box->spacing(), 6);

    // Zero margins and spacings are no design values.
    QWidget bare;
    auto* flat = new QVBoxLayout(&bare);
    flat->setContentsMargins(0, 0, 0, 0);
    flat->setSpacing(0);
    scaleLayout(flat, 2.0);
    EXPECT_FALSE(flat->property("MarginsScaled").isValid());
    EXPECT_FALSE(flat->property("SpacingScaled").isValid());

    // Sub-layouts follow.
    auto* sub = new QVBoxLayout;
    sub->setContentsMargins(3, 5, 7, 9);
    // The sub-layout joins after box has been scaled several times, so its margins are first
    // recorded by the next call. addLayout also hands its ownership to box.
    box->addLayout(sub);
    scaleLayout(box, 2.0);
    EXPECT_EQ(sub->contentsMargins(), QMargins(6, 10, 14, 18));
    scaleLayout(nullptr, 2.0);
}

TEST(LayoutScaling, GridRowsColumnsAndSpacings)
{
    app();
    QWidget w;
    auto* grid = new QGridLayout(&w);
    grid->setVerticalSpacing(5);
    grid->setHorizontalSpacing(7);
    // The widgets land in cells (0,0), (1,1) and (2,0), which gives the grid three rows and two
    // columns, the lengths of the two recorded lists below.
    for (int r = 0; r < 3; ++r)
        grid->addWidget(new QWidget(&w), r, r % 2);
    grid->setRowMinimumHeight(0, 10);
    grid->setRowMinimumHeight(1, 20);
    grid->setRowMinimumHeight(2, 31);
    grid->setColumnMinimumWidth(1, 15);
    // The odd values show the truncation: 5 becomes 7 (7.5), 7 becomes 10 (10.5), 31 becomes 46
    // (46.5) and 15 becomes 22 (22.5).
    scaleLayout(grid, 1.5);
    EXPECT_EQ(grid->verticalSpacing(), 7);
    EXPECT_EQ(grid->horizontalSpacing(), 10);
    // One number is stored per row or column, in index order, with 0 for a column that has no
    // minimum. The position is the only link to the row, so the length of the list has to match.
    EXPECT_EQ(grid->property("MinRowScaled").toString(), "10,20,31");
    EXPECT_EQ(grid->property("MinColumnScaled").toString(), "0,15");
    EXPECT_EQ(grid->rowMinimumHeight(0), 15);
    EXPECT_EQ(grid->rowMinimumHeight(1), 30);
    EXPECT_EQ(grid->rowMinimumHeight(2), 46);
    EXPECT_EQ(grid->columnMinimumWidth(1), 22);
    scaleLayout(grid, 1.0);
    EXPECT_EQ(grid->rowMinimumHeight(2), 31);
    EXPECT_EQ(grid->verticalSpacing(), 5);

    // A recorded list that no longer matches the rows is not applied.
    QWidget other;
    auto* mismatch = new QGridLayout(&other);
    for (int r = 0; r < 3; ++r) {
        mismatch->addWidget(new QWidget(&other), r, 0);
        mismatch->setRowMinimumHeight(r, 4);
    }
    // Two entries face three rows. Applying them partly would show as 10 and 12, and scaling the
    // current minimum would show as 8, so a value of 4 means neither happened.
    mismatch->setProperty("MinRowScaled", "5,6");
    scaleLayout(mismatch, 2.0);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(mismatch->rowMinimumHeight(r), 4);

    QWidget form;
    auto* formLayout = new QFormLayout(&form);
    formLayout->setVerticalSpacing(4);
    formLayout->setHorizontalSpacing(6);
    // 6 x 1.25 = 7.5 is cut to 7, as in the grid. The two spacings are recorded separately under
    // their own property names.
    scaleLayout(formLayout, 1.25);
    EXPECT_EQ(formLayout->verticalSpacing(), 5);
    EXPECT_EQ(formLayout->horizontalSpacing(), 7);
    EXPECT_EQ(formLayout->property("VSpacingScaled").toInt(), 4);
    EXPECT_EQ(formLayout->property("HSpacingScaled").toInt(), 6);
}

TEST(InterfaceScale, FontAndRescaleFollowTheSkinStyle)
{
    app();
    // Application font, style and FontSizeScaled are shared by the whole process, so the test puts
    // them back at its end; otherwise later tests would measure with its font.
    const QFont saved = QApplication::font();
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Setting an invalid QVariant removes a dynamic property, so applyFontScale finds no recorded
    // size and ends with 12, both in the property and as the pixel size.
    app().setProperty("FontSizeScaled", QVariant());
    applyFontScale(&app());
    EXPECT_EQ(app().property("FontSizeScaled").toInt(), 12);
    EXPECT_EQ(QApplication::font().pixelSize(), 12);

    QWidget w;
    w.setMinimumSize(100, 20);
    rescaleWidget(&w, true);
    EXPECT_EQ(w.minimumSize(), QSize(100, 20)) << "a foreign style does not scale";

    // QApplication takes ownership in setStyle and deletes the style when Fusion replaces it, so
    // the pointer must not be used after that.
    auto* style = new PelorStyle;
    style->setScale(1.5);
    QApplication::setStyle(style);
    EXPECT_EQ(uiScale(), 1.5);
    // An odd size is used because 1.5 x 12 is exactly 18 and would not tell truncation from
    // rounding.
    app().setProperty("FontSizeScaled", 11);
    applyFontScale(&app());
    EXPECT_EQ(QApplication::font().pixelSize(), 16) << "int(1.5 x 11)";
    rescaleWidget(&w, true);
    EXPECT_EQ(w.minimumSize(), QSize(150, 30));
    applyFontScale(nullptr);

    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    app().setProperty("FontSizeScaled", QVariant());
    QApplication::setFont(saved);
}

TEST(InterfaceScale, RelayoutActivatesEveryLayout)
{
    app();
    QWidget w;
    auto* outer = new QVBoxLayout(&w);
    outer->setContentsMargins(2, 3, 2, 5);
    auto* inner = new QHBoxLayout;
    // Zero margins on the inner layout keep the style's default margins out of the sum, so the
    // expected height is just the leaf plus 3 above and 5 below.
    inner->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(inner);
    auto* leaf = new QWidget(&w);
    leaf->setMinimumSize(30, 30);
    inner->addWidget(leaf);
    // The first activation makes the layout pass its minimum to the window, here 30 + 3 + 5 = 38,
    // which gives the test a known start before the leaf grows.
    outer->activate();
    ASSERT_EQ(w.minimumSize().height(), 30 + 3 + 5);
    // The window's minimum follows the grown leaf at once, without waiting
    // for the posted layout request.
    leaf->setMinimumSize(30, 80);
    relayoutWidgetTree(&w);
    EXPECT_EQ(w.minimumSize().height(), 80 + 3 + 5);
    invalidateLayoutTree(nullptr);
    relayoutWidgetTree(nullptr);
}

// The palette every fake-disabled test installs: the dark default style, whose
// disabled text differs from its active text.
class FakeDisabled : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        // The style has to be installed before the test builds its widgets and before the palette
        // is read, since the expected colours come from this style.
        QApplication::setStyle(createStyle(QStringLiteral("ModernDarkShadow")));
        standard = QApplication::style()->standardPalette();
        ASSERT_NE(standard.color(QPalette::Disabled, QPalette::WindowText),
                  standard.color(QPalette::Active, QPalette::WindowText));
    }
    // GoogleTest runs this even when the assertion in SetUp fails, so Fusion comes back in that
    // case too.
    void TearDown() override { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    QPalette standard;
};

TEST_F(FakeDisabled, ContainerLooksEnabledWhileOwnDisabledChildrenDoNot)
{
    QWidget window;
    auto* panel = new QWidget(&window);
    auto* button = new QPushButton(panel);
    auto* edit = new QLineEdit(panel);
    // Qt keeps a widget's own disabling apart from one inherited from its parent. The line edit is
    // disabled directly and the button only through the panel, and the expectations below rest on
    // that difference.
    edit->setEnabled(false);
    auto* outside = new QPushButton(&window);

    setFakeDisabled(panel, 1, true);
    panel->setEnabled(false);
    EXPECT_EQ(panel->property("FakeDisabled").toInt(), 1);
    EXPECT_TRUE(isFakeDisabled(panel));
    EXPECT_TRUE(isFakeDisabled(button));
    EXPECT_FALSE(isFakeDisabled(edit)) << "disabled on its own";
    EXPECT_FALSE(isFakeDisabled(outside));
    EXPECT_FALSE(isFakeDisabled(nullptr));

    // The panel's disabled colours are the active ones; the button inherits
    // them; the line edit keeps the real disabled look.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        EXPECT_EQ(panel->palette().color(QPalette::Disabled, role), standard.color(QPalette::Active, role));
        EXPECT_EQ(button->palette().color(QPalette::Disabled, role), standard.color(QPalette::Active, role));
        EXPECT_EQ(edit->palette().color(QPalette::Disabled, role), standard.color(QPalette::Disabled, role));
    }
    // FakePalette marks widgets that were given a palette of their own for this state: the panel
    // with the active colours and the edit with the real disabled ones. The button merely
    // inherits, so it has no mark.
    EXPECT_EQ(panel->property("FakePalette").toInt(), 1);
    EXPECT_EQ(edit->property("FakePalette").toInt(), 1);
    EXPECT_FALSE(button->property("FakePalette").isValid());

    // Asking again for the current state does nothing; unknown modes neither.
    setFakeDisabled(panel, 1, true);
    setFakeDisabled(panel, 0, true);
    setFakeDisabled(panel, 2, true);
    EXPECT_EQ(panel->property("FakeDisabled").toInt(), 1);

    // Mode -1 ends the state. Qt::WA_SetPalette must be gone as well, because a panel that still
    // had an explicit palette would go on showing the borrowed colours.
    setFakeDisabled(panel, -1, true);
    EXPECT_FALSE(panel->property("FakeDisabled").isValid());
    EXPECT_FALSE(panel->property("FakePalette").isValid());
    EXPECT_FALSE(edit->property("FakePalette").isValid());
    EXPECT_FALSE(panel->testAttribute(Qt::WA_SetPalette));
    EXPECT_FALSE(isFakeDisabled(button));
    setFakeDisabled(nullptr, 1, true);
}

TEST_F(FakeDisabled, ExplicitPalettesAndWindowsBoundTheState)
{
    QWidget window;
    auto* panel = new QWidget(&window);
    auto* own = new QWidget(panel);
    QPalette mine;
    mine.setColor(QPalette::Disabled, QPalette::WindowText, Qt::magenta);
    // An explicit palette makes this widget a border: neither it nor the disabled line edit below
    // it is given a new one, although a disabled line edit directly in the panel was in the test
    // before.
    own->setPalette(mine);
    auto* ownChild = new QLineEdit(own);
    ownChild->setEnabled(false);

    setFakeDisabled(panel, 1, true);
    EXPECT_EQ(own->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(Qt::magenta));
    EXPECT_FALSE(ownChild->property("FakePalette").isValid()) << "left alone with its parent";

    // The walk stops after the first window on the way up.
    auto* popup = new QWidget(panel, Qt::Window);
    auto* inPopup = new QWidget(popup);
    EXPECT_FALSE(isFakeDisabled(inPopup));
    // Keeping its own palette does not take a widget out of the state. The panel is not really
    // disabled in this test either, so the answer comes from the panel's property.
    EXPECT_TRUE(isFakeDisabled(own));
}

TEST(WidgetOperations, SeparatorLinesDialogFlagsAndEditableCombo)
{
    app();
    QFrame h;
    h.setFrameStyle(int(QFrame::HLine) | int(QFrame::Sunken));
    // The flag asks for the IgnoreScale mark. With it the fixed height survives a scale of 3,
    // which would otherwise make the line three pixels thick.
    makeSeparatorLine(&h, true);
    EXPECT_EQ(h.frameStyle(), int(QFrame::HLine) | int(QFrame::Plain));
    EXPECT_EQ(h.minimumHeight(), 1);
    EXPECT_EQ(h.maximumHeight(), 1);
    EXPECT_TRUE(h.property("IgnoreScale").toBool());
    scaleWidget(&h, true, 3.0);
    EXPECT_EQ(h.maximumHeight(), 1) << "stays one pixel at every scale";

    QFrame v;
    v.setFrameStyle(int(QFrame::VLine) | int(QFrame::Raised));
    makeSeparatorLine(&v, false);
    EXPECT_EQ(v.frameStyle(), int(QFrame::VLine) | int(QFrame::Plain));
    EXPECT_EQ(v.maximumWidth(), 1);
    EXPECT_FALSE(v.property("IgnoreScale").isValid());
    makeSeparatorLine(nullptr, true);

    // Comparing the whole number catches an extra flag as well as a missing one.
    EXPECT_EQ(int(plainDialogFlags()), 0x2001003);

    QComboBox combo;
    combo.addItems({"a", "b", "c"});
    combo.setCurrentIndex(2);
    setComboBoxEditable(&combo, true, false);
    EXPECT_TRUE(combo.isEditable());
    setComboBoxEditable(&combo, false, true);
    EXPECT_FALSE(combo.isEditable());
    EXPECT_EQ(combo.currentIndex(), 2);
    // An editable combo box reports the text of its line edit, so this checks that the edit field
    // was filled from the item still selected at index 2.
    setComboBoxEditable(&combo, true, true);
    EXPECT_EQ(combo.currentText(), "c");
    setComboBoxEditable(nullptr, true, true);
}

} // namespace

} // namespace StyleScalingTestFile
