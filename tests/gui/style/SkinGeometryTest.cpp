// The skin style's metrics, contents sizes, rectangles, hints and spacings at
// the interface scales 1, 1.5 and 3, against the design values the style is
// built to: a scaled value is int(v · s).

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleElements.h"

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QCommonStyle>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>

// Names of this file, apart from those of the files it is compiled with.
namespace SkinGeometryTestFile {

namespace {

using namespace Pelor::Style;

// Multiplies before converting, and the cast truncates rather than rounds, so a fraction is lost:
// 71 at scale 1.5 is 106.5 and yields 106, 21 yields 31. Expectations that scale twice or add
// scaled parts must apply this cut at the same places as the style, or they drift by a pixel.
int scaled(double v, double s)
{
    return int(v * s);
}

// The same truncated product with its lowest bit set, so an even result grows by one and an odd
// one stays. For 14 the scales 1, 1.5 and 3 give 15, 21 and 43; for 18 they give 19, 27 and 55.
int scaledOdd(double v, double s)
{
    return int(v * s) | 1;
}

// Each TEST_P below runs once per scale with a fresh style, so one test's changes to the style do
// not reach another.
class SkinGeometry : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        // The application must exist before a test body creates widgets; the call also stands in
        // the initialiser of app.
        Pelor::Test::widgetApplication();
        style.setScale(GetParam());
    }
    double s() const { return GetParam(); }
    // Declared before style on purpose: members are initialised in declaration order, so the
    // application exists by the time the style is constructed.
    QApplication& app = Pelor::Test::widgetApplication();
    PelorStyle style;
};

// One row of a metric table. The identifier is a plain integer so that the program's own metrics
// and Qt's fit the same row; it is cast to QStyle::PixelMetric at the call.
struct MetricCase {
    quint32 metric;
    double design;
};

// These metrics are asked without option or widget, so the rows hold the answers that depend on
// the scale alone.
TEST_P(SkinGeometry, ProgramMetricsAreTheirScaledDesignValues)
{
    const MetricCase cases[] = {
        {PM_Extra01, 20},         {PM_Extra02, 0},
        {PM_LineDockEdgeSpacing, 0}, {PM_FloatingDockMarginLeft, 2},
        {PM_FloatingDockMarginTop, 1}, {PM_FloatingDockMarginRight, 2},
        {PM_FloatingDockMarginBottom, 1}, {PM_Extra0C, 65},
        {PM_Extra0D, 65},         {PM_Extra0E, 35},
        {PM_Extra0F, 36},         {PM_NavigatorZoomSliderWidth, 133},
        {PM_Extra11, 12},         {PM_Extra12, 16},
        {PM_ZoomBarHeight, 50},   {PM_Extra14, 71},
        {PM_Extra15, 64},         {PM_ParamSpinBoxWidth, 54},
        {PM_ParamSpinBoxHeight, 22}, {PM_Extra1A, 20},
        {PM_ProgressBarBusyChunkWidth, 82}, {PM_SliderGrooveThickness, 0},
    };
    for (const MetricCase& c : cases) {
        // Names the failing row by its offset from the custom base, which is easier to match to an
        // identifier than the full value.
        SCOPED_TRACE(c.metric - QStyle::PM_CustomBase);
        EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(c.metric)), scaled(c.design, s()));
    }
    // The second pair scales the first pair's answers once more.
    EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(PM_Extra16)), scaled(scaled(71, s()), s()));
    // Truncation happens at both steps: 64 at scale 1.5 becomes 96 and then 144, while at scale 1
    // the two steps change nothing.
    EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(PM_Extra17)), scaled(scaled(64, s()), s()));
}

// Orientation 1 puts the margin on the left and right, orientation 2 on the top and bottom, and
// the other pair is 0. The margin of 1 is still 1 at scale 1.5, because int(1.5) is 1, and becomes
// 3 at scale 3.
TEST_P(SkinGeometry, LineDockMarginsFollowTheDockOrientation)
{
    StyleOptionLineDock dock;
    for (int orientation : {1, 2}) {
        dock.orientation = orientation;
        const int sides = scaled(orientation == 1 ? 1 : 0, s());
        const int ends = scaled(orientation == 1 ? 0 : 1, s());
        EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(PM_LineDockMarginLeft), &dock), sides);
        EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(PM_LineDockMarginRight), &dock), sides);
        EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(PM_LineDockMarginTop), &dock), ends);
        EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(PM_LineDockMarginBottom), &dock), ends);
    }
    // Another option leaves the answer to the common style.
    QCommonStyle common;
    // A complex option is not a line dock option, so it carries no dock orientation. The expected
    // value is asked from a QCommonStyle rather than written as a number, which keeps the test
    // independent of what Qt answers for an identifier it does not know.
    QStyleOptionComplex complex;
    EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(PM_LineDockMarginLeft), &complex),
              common.pixelMetric(QStyle::PixelMetric(PM_LineDockMarginLeft), &complex));
    // No option at all takes the same way out as an option of another type.
    EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(PM_LineDockMarginTop)),
              common.pixelMetric(QStyle::PixelMetric(PM_LineDockMarginTop)));
}

// Also asked without option or widget. Several of these answers change once one is given: the tab
// overlap is 3 here but 1 or 2 with a tab option, and the tick-mark offset is 0 here but 12 for a
// slider with ticks.
TEST_P(SkinGeometry, StandardMetricsAreTheirScaledDesignValues)
{
    const MetricCase cases[] = {
        {QStyle::PM_ButtonMargin, 6},
        {QStyle::PM_SliderControlThickness, 6},
        {QStyle::PM_DockWidgetSeparatorExtent, 6},
        {QStyle::PM_ButtonDefaultIndicator, 0},
        {QStyle::PM_ButtonShiftHorizontal, 0},
        {QStyle::PM_ButtonShiftVertical, 0},
        {QStyle::PM_MenuHMargin, 0},
        {QStyle::PM_MenuVMargin, 0},
        {QStyle::PM_MenuBarHMargin, 0},
        {QStyle::PM_TabBarTabShiftVertical, 0},
        {QStyle::PM_ToolBarItemMargin, 0},
        {QStyle::PM_MenuButtonIndicator, 12},
        {QStyle::PM_TabBarIconSize, 12},
        {QStyle::PM_DefaultFrameWidth, 2},
        {QStyle::PM_SpinBoxFrameWidth, 1},
        {QStyle::PM_SplitterWidth, 1},
        {QStyle::PM_MenuBarPanelWidth, 1},
        {QStyle::PM_ToolBarItemSpacing, 1},
        {QStyle::PM_SliderLength, 26},
        {QStyle::PM_SliderTickmarkOffset, 0},
        {QStyle::PM_DockWidgetHandleExtent, 20},
        {QStyle::PM_TabBarTabOverlap, 3},
        {QStyle::PM_TabBarTabHSpace, 24},
        {QStyle::PM_TabBarTabVSpace, 2},
        {QStyle::PM_ProgressBarChunkWidth, 2},
        {QStyle::PM_MenuPanelWidth, 2},
        {QStyle::PM_MenuBarVMargin, 2},
        {QStyle::PM_TitleBarHeight, 30},
        {QStyle::PM_MenuBarItemSpacing, 3},
        {QStyle::PM_HeaderMargin, 3},
        {QStyle::PM_ToolBarSeparatorExtent, 3},
        {QStyle::PM_MdiSubWindowFrameWidth, 4},
        {QStyle::PM_TabBarScrollButtonWidth, 16},
        {QStyle::PM_ToolBarFrameWidth, 2},
        {QStyle::PM_ToolBarHandleExtent, 9},
        {QStyle::PM_ToolBarExtensionExtent, 11},
        {QStyle::PM_ToolBarIconSize, 29},
        {QStyle::PM_SmallIconSize, 16},
        {QStyle::PM_ButtonIconSize, 16},
        {QStyle::PM_MessageBoxIconSize, 32},
    };
    for (const MetricCase& c : cases) {
        SCOPED_TRACE(c.metric);
        // With scale 1.5 the odd design values show the truncation: an overlap of 3 gives 4, an
        // extension extent of 11 gives 16 and an icon size of 29 gives 43.
        EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(c.metric)), scaled(c.design, s()));
    }
}

// Covers the metrics that are not simply int(v · s): extents forced to be odd, a sum of two
// truncated parts, and constants that ignore the scale.
TEST_P(SkinGeometry, UnscaledMetricsKeepTheirValuesAndOddExtents)
{
    QWidget plain;
    QWidget mini;
    // The style reads the shape from a dynamic property, so a plain QWidget can stand for a scroll
    // bar of that shape.
    mini.setProperty("pelorShape", QStringLiteral("ScrollMini"));
    QWidget midi;
    midi.setProperty("pelorShape", QStringLiteral("ScrollMidi"));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &plain), scaledOdd(14, s()));
    // The mini shape gives 7, 9 and 19 at the three scales, the midi shape below 11, 15 and 31.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &mini), scaledOdd(6, s()));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &midi), scaledOdd(10, s()));
    // Checked apart from scaledOdd, so the odd extent is pinned even if that helper changes. An
    // odd extent has a single middle pixel.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &plain) % 2, 1);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarSliderMin), scaledOdd(18, s()));
    // The scale is truncated before it is doubled, so 1.5 adds 2 pixels and not 3: the thickness
    // is 8, 11 and 24 at the three scales.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderThickness), scaled(6, s()) + 2 * int(s()));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_DockWidgetFrameWidth), 1);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarBaseOverlap), 2);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_DockWidgetTitleMargin), 2);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_MaximumDragDistance), -1);
    // A negative spacing metric makes Qt's layouts ask layoutSpacing for each pair of controls. A
    // value of 0 or more here would bypass the pair rules tested in
    // LayoutSpacingTakesTheFirstRuleThatApplies.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_LayoutHorizontalSpacing), -1);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_LayoutVerticalSpacing), -1);

    // Layout margins: 11 for a top-level window, 9 for a child, at any scale.
    QWidget window;
    // Declared after its parent so that it is destroyed first; a parent deletes the children it
    // still has, and this one lives on the stack.
    QWidget child(&window);
    for (auto metric : {QStyle::PM_LayoutLeftMargin, QStyle::PM_LayoutTopMargin, QStyle::PM_LayoutRightMargin,
                        QStyle::PM_LayoutBottomMargin}) {
        EXPECT_EQ(style.pixelMetric(metric, nullptr, &window), 11);
        EXPECT_EQ(style.pixelMetric(metric, nullptr, &child), 9);
        QStyleOption option;
        option.state = QStyle::State_Window;
        // The window state in the option outweighs the widget: the same child that gave 9 now
        // gives 11.
        EXPECT_EQ(style.pixelMetric(metric, &option, &child), 11);
    }
}

// The same metrics as in the tables above, now with a widget or an option that changes the answer.
TEST_P(SkinGeometry, WidgetAndOptionDependentMetrics)
{
    QMenu menu;
    // A menu has a frame of 1 where the general answer is 2; at scale 1.5 that is 1 against 3.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, &menu), scaled(1, s()));

    QWidget topBar;
    topBar.setProperty("pelorShape", QStringLiteral("TopBar"));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ToolBarFrameWidth, nullptr, &topBar), 0);

    QWidget icons;
    icons.setProperty("pelorIconSize", QSize(40, 24));
    // The property holds an unscaled size and the metric is a single number: of 40 by 24 the 24 is
    // used, giving 24, 36 and 72.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SmallIconSize, nullptr, &icons), scaled(24, s()));
    QWidget tool;
    tool.setProperty("pelorShape", QStringLiteral("ToolType"));
    // Without a size property the shape decides: ToolType starts from 29 and PushLeft below from
    // 21, against 16 for no widget.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SmallIconSize, nullptr, &tool), scaled(29, s()));
    QWidget other;
    other.setProperty("pelorShape", QStringLiteral("PushLeft"));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SmallIconSize, nullptr, &other), scaled(21, s()));

    QStyleOptionSlider slider;
    slider.orientation = Qt::Horizontal;
    slider.rect = QRect(0, 0, 200, 30);
    slider.tickPosition = QSlider::TicksBelow;
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderTickmarkOffset, &slider), scaled(12, s()));
    // The space the handle can travel is the slider's length less the scaled handle length: 200 −
    // 26 = 174 at scale 1, 200 − 39 = 161 at 1.5 and 200 − 78 = 122 at 3.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderSpaceAvailable, &slider), 200 - scaled(26, s()));
    slider.tickPosition = QSlider::NoTicks;
    // Only the tick position has changed since the check above, so it alone turns the offset from
    // 12 to 0.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderTickmarkOffset, &slider), 0);

    QStyleOptionTab tab;
    tab.shape = QTabBar::TriangularNorth;
    tab.text = QStringLiteral("Layers");
    // A triangular tab with text has overlap 1, vertical space 7 and horizontal space 24, before
    // scaling.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarTabOverlap, &tab), scaled(1, s()));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarTabVSpace, &tab), scaled(7, s()));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarTabHSpace, &tab), scaled(24, s()));
    tab.shape = QTabBar::RoundedNorth;
    // The same option is reused as a rounded tab without text. The horizontal space drops from 24
    // to 6, and the overlap and vertical space become 2 and 6.
    tab.text.clear();
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarTabOverlap, &tab), scaled(2, s()));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarTabVSpace, &tab), scaled(6, s()));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_TabBarTabHSpace, &tab), scaled(6, s()));
}

// One expected area in design units. The position is scaled in each case; a non-zero side gives a
// scaled square, while a side of 0 selects the fixed size, which is used as it stands.
struct PairArea {
    quint32 element;
    int x;
    int y;
    int side; // 0: the fixed size below
    QSize fixed;
};

// For the front area (2, 3, side 39) scale 1.5 gives position (3, 4) and side 58. The swap area
// moves from (42, 1) to (63, 1) but stays 25 by 22.
TEST_P(SkinGeometry, ColourPairAreasAreScaledSquaresAndFixedSwapAreas)
{
    const PairArea areas[] = {
        {SE_ColorPairFront, 2, 3, 39, {}},        {SE_ColorPairBack, 21, 23, 38, {}},
        {SE_ColorPairResetBlack, 1, 48, 9, {}},   {SE_ColorPairResetWhite, 7, 53, 8, {}},
        {SE_ColorPairSwap, 42, 1, 0, {25, 22}},   {SE_SmallColorPairFront, 2, 2, 19, {}},
        {SE_SmallColorPairBack, 16, 16, 18, {}},  {SE_SmallColorPairResetBlack, 1, 24, 7, {}},
        {SE_SmallColorPairResetWhite, 5, 28, 6, {}}, {SE_SmallColorPairSwap, 24, 0, 0, {14, 14}},
    };
    StyleOptionColorPair pair;
    pair.rect = QRect(100, 100, 80, 80); // widget coordinates: the rectangle does not move the areas
    pair.direction = Qt::RightToLeft;     // nor does the direction mirror them
    QStyleOption plain;
    for (const PairArea& area : areas) {
        SCOPED_TRACE(area.element - QStyle::SE_CustomBase);
        const QSize size = area.side ? QSize(scaled(area.side, s()), scaled(area.side, s())) : area.fixed;
        EXPECT_EQ(style.subElementRect(QStyle::SubElement(area.element), &pair),
                  QRect(QPoint(scaled(area.x, s()), scaled(area.y, s())), size));
        // The areas belong to the colour pair option only; a plain option or none must give an
        // empty rectangle rather than a usable area.
        EXPECT_TRUE(style.subElementRect(QStyle::SubElement(area.element), &plain).isEmpty());
        EXPECT_TRUE(style.subElementRect(QStyle::SubElement(area.element), nullptr).isEmpty());
    }
}

// The width is the contents plus scaled side margins, held to a scaled minimum of 50. The height
// comes from the scale alone, so the contents heights of 10 and 4 leave no trace in it.
TEST_P(SkinGeometry, PushButtonSizeAddsSideMarginsAndKeepsAMinimumWidth)
{
    QPushButton withText(QStringLiteral("OK"));
    QPushButton left;
    left.setProperty("pelorShape", QStringLiteral("PushLeft"));
    QPushButton right;
    right.setProperty("pelorShape", QStringLiteral("PushRight"));
    QStyleOptionButton option;
    const QSize contents(80, 10);
    // The button heights are 19, 27 and 55 at the three scales.
    const int height = scaledOdd(18, s());

    // A button with text and no shape property gets three margins of 10: 80 becomes 110, 125 and
    // 170, which is above the minimum at each scale.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &option, contents, &withText),
              QSize(80 + 3 * scaled(10, s()), height));
    // One side has a margin of 1 and the other of 10, each truncated on its own. At scale 1 that
    // is 91 against a minimum of 50; at scale 3 it is 113 against 150, so there the minimum
    // decides.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &option, contents, &left),
              QSize(std::max(80 + scaled(1, s()) + scaled(10, s()), scaled(50, s())), height));
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &option, contents, &right),
              QSize(std::max(80 + scaled(10, s()) + scaled(1, s()), scaled(50, s())), height));
    // Small contents: never narrower than the minimum.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &option, QSize(4, 4), &left),
              QSize(std::max(4 + scaled(1, s()) + scaled(10, s()), scaled(50, s())), height));
    // Without a widget there is no shape to read and two margins of 10 apply. The sum stays below
    // the minimum at each scale, 24 against 50 and 64 against 150 at the ends.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &option, QSize(4, 4), nullptr).width(),
              std::max(4 + 2 * scaled(10, s()), scaled(50, s())));
}

TEST_P(SkinGeometry, BarAndBoxSizesFollowTheirRules)
{
    QStyleOptionComboBox combo;
    // The height is replaced and not added to: 19, 29 and 57 for the three scales, whatever the
    // contents height of 10.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_ComboBox, &combo, QSize(60, 10)).height(), scaledOdd(19, s()));

    // A splitter is never thinner than 3, and int(v · s) of 1 does not exceed 3 at the tested
    // scales, so both sides are 3 throughout.
    const int splitter = std::max(scaled(1, s()), 3);
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_Splitter, nullptr, QSize(50, 50)), QSize(splitter, splitter));

    QStyleOptionSlider bar;
    bar.orientation = Qt::Vertical;
    const int e = scaledOdd(14, s());
    const int m = scaledOdd(18, s());
    // The length holds the smallest handle and a square button at each end: 19 + 2 · 15 = 49 at
    // scale 1, 27 + 2 · 21 = 69 at 1.5. The contents of 1 by 1 do not count.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_ScrollBar, &bar, QSize(1, 1)), QSize(e, m + 2 * e));
    bar.orientation = Qt::Horizontal;
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_ScrollBar, &bar, QSize(1, 1)), QSize(m + 2 * e, e));

    QStyleOptionProgressBar progress;
    progress.orientation = Qt::Horizontal;
    // This is one more than the scaled 18, not the value forced odd: at scale 1.5 it is 28, where
    // scaledOdd would give 27.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_ProgressBar, &progress, QSize(100, 10)).height(),
              int(18 * s() + 1));
    progress.orientation = Qt::Vertical;
    // For a vertical bar the same thickness moves to the width.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_ProgressBar, &progress, QSize(10, 100)).width(), int(18 * s() + 1));

    QStyleOptionSlider slider;
    slider.orientation = Qt::Horizontal;
    const int thickness = scaled(6, s()) + 2 * int(s());
    slider.tickPosition = QSlider::NoTicks;
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_Slider, &slider, QSize(100, 5)).height(), thickness);
    slider.tickPosition = QSlider::TicksBothSides;
    // Ticks on both sides add the tick-mark offset twice, so the height is 8 + 24 = 32 at scale 1
    // and 11 + 36 = 47 at 1.5.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_Slider, &slider, QSize(100, 5)).height(),
              thickness + 2 * scaled(12, s()));

    QStyleOptionMenuItem barItem;
    barItem.text = QStringLiteral("File");
    QCommonStyle common;
    // The style adds its padding to the common style's answer, so the base is computed by a
    // QCommonStyle and only the added 12 by 6 is fixed here.
    const QSize base = common.sizeFromContents(QStyle::CT_MenuBarItem, &barItem, QSize(30, 12));
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuBarItem, &barItem, QSize(30, 12)),
              base + QSize(scaled(12, s()), scaled(6, s())));
}

// With no widget to carry a shape property, the item still gets full padding.
TEST_P(SkinGeometry, MenuItemSizeWithoutAWidgetUsesTheEmptyShape)
{
    QStyleOptionMenuItem item;
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.text = QStringLiteral("Open\tCtrl+O");
    item.maxIconWidth = 0;
    const QSize size = style.sizeFromContents(QStyle::CT_MenuItem, &item, QSize(100, 10), nullptr);
    // The height is built from the option's font and not from the contents height of 10.
    EXPECT_EQ(size.height(), item.fontMetrics.height() + scaled(6, s()));
    // The three parts are truncated separately and then added: 100 + 12 + 14 + 6 = 132 at scale 1
    // and 100 + 18 + 21 + 9 = 148 at 1.5.
    EXPECT_EQ(size.width(), 100 + scaled(12, s()) + scaled(14, s()) + scaled(6, s()));

    item.menuItemType = QStyleOptionMenuItem::Separator;
    item.text.clear();
    // A separator is 2 pixels high at each tested scale.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuItem, &item, QSize(100, 10), nullptr).height(), 2);
}

// The rectangles are written with corner points, and QRect counts both corners as inside: a box
// 120 wide ends at 119.
TEST_P(SkinGeometry, SpinBoxWithoutButtonsHasEmptyButtonsAndAWideField)
{
    QStyleOptionSpinBox spin;
    spin.rect = QRect(0, 0, 120, 24);
    spin.frame = true;
    const int f = scaled(1, s());
    const int bw = scaledOdd(18, s());
    // At scale 1 the field runs from (1, 1) to (100, 22). It ends one pixel before the buttons
    // start at 101, so the two neither overlap nor leave a gap.
    EXPECT_EQ(style.subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField),
              QRect(QPoint(f, f), QPoint(119 - bw, 23 - f)));
    // The buttons split the height of 24 into rows 0 to 11 and 12 to 23, and ignore the frame.
    EXPECT_EQ(style.subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp),
              QRect(QPoint(120 - bw, 0), QPoint(119, 11)));
    EXPECT_EQ(style.subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxDown),
              QRect(QPoint(120 - bw, 12), QPoint(119, 23)));

    spin.buttonSymbols = QAbstractSpinBox::NoButtons;
    EXPECT_TRUE(style.subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp).isEmpty());
    EXPECT_TRUE(style.subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxDown).isEmpty());
    // Without buttons the field takes over their width and stops only at the frame, at 118 for
    // scale 1.
    EXPECT_EQ(style.subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField).right(), 119 - f);
}

TEST_P(SkinGeometry, ScrollBarHandleFillsAnEmptyRangeAndVanishesWhenDisabled)
{
    QStyleOptionSlider bar;
    bar.orientation = Qt::Horizontal;
    bar.rect = QRect(0, 0, 300, 15);
    // Minimum equals maximum, so there is nothing to scroll.
    bar.minimum = bar.maximum = 5;
    bar.sliderPosition = 5;
    bar.pageStep = 10;
    bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    const QRect groove = style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarGroove);
    const QRect handle = style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider);
    const int e = scaledOdd(14, s());
    // The groove is what the two end buttons leave: 15 to 284 at scale 1, which is 270 pixels.
    EXPECT_EQ(groove, QRect(QPoint(e, 0), QPoint(299 - e, 14)));
    EXPECT_EQ(handle, groove);
    // The handle covers the groove completely, so a hit in its middle must report the handle and
    // not a page area.
    EXPECT_EQ(style.hitTestComplexControl(QStyle::CC_ScrollBar, &bar, groove.center()), QStyle::SC_ScrollBarSlider);

    // Handle length: pageStep · L / (pageStep + range), within the minimum.
    bar.minimum = 0;
    bar.maximum = 90;
    bar.sliderPosition = 0;
    // The length left for handle and page areas is 270, 258 and 214 at the three scales.
    const int L = 300 - 2 * e;
    // Page step 10 and range 90 make the handle a tenth of that length. At scale 1 this is 27
    // against a minimum of 19; at 1.5 it is 25 against 27 and at 3 it is 21 against 55, so there
    // the minimum wins.
    const int length = std::max(10 * L / 100, scaledOdd(18, s()));
    EXPECT_EQ(style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider),
              QRect(e, 0, length, 15));

    bar.state &= ~QStyle::State_Enabled;
    EXPECT_TRUE(style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider).isEmpty());
    // With the handle gone, the page areas share the groove and meet in its middle.
    const QRect sub = style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSubPage);
    const QRect add = style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarAddPage);
    // The end buttons are equal, so the middle is 150 at each scale. right() is the last pixel
    // inside, 149, hence the added one.
    EXPECT_EQ(sub.right() + 1, 150);
    EXPECT_EQ(add.left(), 150);
}

// The groove of thickness c is thinner than the handle of thickness k, and both are centred on the
// same line.
TEST_P(SkinGeometry, SliderGrooveAndHandleAreCentredAcross)
{
    QStyleOptionSlider slider;
    slider.orientation = Qt::Horizontal;
    slider.rect = QRect(0, 0, 200, 60);
    slider.minimum = 0;
    slider.maximum = 100;
    slider.sliderPosition = 0;
    const int c = scaled(6, s());
    const int k = c + 2 * int(s());
    // The handle is centred in the height of 60, with the start held at 0 when no more than one
    // pixel is spare. It begins at 26, 24 and 18 for the three scales.
    const int top = (60 - k) > 1 ? (60 - k) / 2 : 0;
    // The handle reaches this far beyond the groove on each side: 1, 1 and 3 pixels. At scale 1
    // the groove therefore fills rows 27 to 32 inside a handle of rows 26 to 33.
    const int g = (k - c) / 2;
    EXPECT_EQ(style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove),
              QRect(QPoint(0, top + g), QPoint(199, top + g + c - 1)));
    // With the position at the minimum, the handle starts at the very left edge.
    EXPECT_EQ(style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle),
              QRect(0, top, scaled(26, s()), k));
}

// Runs the size and the rectangles against each other: the slider is given exactly the size it
// asked for, and groove, handle and ticks must fit in it for both orientations.
TEST_P(SkinGeometry, SliderTicksStayInsideTheSizeTheSliderAsksFor)
{
    // The longest tick reaches the tick-mark offset beyond the groove edge it
    // stands on; a slider laid out at its own size must hold it.
    const int t = scaled(12, s());
    const int c = scaled(6, s());
    const int k = c + 2 * int(s());
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        for (const auto position : {QSlider::TicksAbove, QSlider::TicksBelow, QSlider::TicksBothSides}) {
            SCOPED_TRACE(std::to_string(int(orientation)) + " ticks " + std::to_string(int(position)));
            QStyleOptionSlider slider;
            slider.orientation = orientation;
            slider.tickPosition = position;
            slider.minimum = 0;
            slider.maximum = 100;
            const QSize size = style.sizeFromContents(QStyle::CT_Slider, &slider, QSize(200, 200));
            const bool horizontal = orientation == Qt::Horizontal;
            const int across = horizontal ? size.height() : size.width();
            // TicksBothSides contains the bits of TicksAbove and TicksBelow, so it counts twice.
            // At scale 1 one side gives 8 + 12 = 20 and both give 32.
            EXPECT_EQ(across, k + t * ((position & QSlider::TicksAbove ? 1 : 0) +
                                       (position & QSlider::TicksBelow ? 1 : 0)));
            slider.rect = QRect(QPoint(0, 0), size);
            const QRect g = style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove);
            const QRect h = style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle);
            const int grooveStart = horizontal ? g.top() : g.left();
            const int grooveEnd = horizontal ? g.bottom() : g.right();
            // The space for the ticks must not widen the groove, whose ends are both inclusive.
            EXPECT_EQ(grooveEnd - grooveStart + 1, c);
            if (position & QSlider::TicksAbove) {
                // For a vertical slider, above means to the left, which is why the start is taken
                // from left() there.
                EXPECT_GE(grooveStart - t, 0);
            } else {
                // With no ticks before it, the groove is set in only by the handle's overhang, so
                // no space is wasted on that side.
                EXPECT_EQ(grooveStart, (k - c) / 2);
            }
            if (position & QSlider::TicksBelow) {
                // At scale 1 with ticks below, the groove ends at 6, the tick reaches 18 and the
                // last pixel is 19.
                EXPECT_LE(grooveEnd + t, across - 1);
            }
            // The handle stays centred on the groove.
            const int handleStart = horizontal ? h.top() : h.left();
            EXPECT_EQ(handleStart, grooveStart - (k - c) / 2);
            EXPECT_LE(handleStart + k - 1, across - 1);
        }
    }
}

TEST_P(SkinGeometry, ToolBarHandleAndNullWidgetsAreAnswered)
{
    QStyleOption option;
    option.rect = QRect(0, 0, 40, 30);
    option.state = QStyle::State_Horizontal;
    const int e = scaled(9, s());
    // Without a widget the option's rectangle supplies the height of 30; the handle's own extent
    // is 9, 13 or 27.
    EXPECT_EQ(style.subElementRect(QStyle::SE_ToolBarHandle, &option, nullptr), QRect(0, 0, e, 30));

    QWidget bar;
    bar.resize(50, 20);
    bar.setContentsMargins(2, 3, 4, 5);
    // With a widget, its size and contents margins replace the option's rectangle, so the 40 by 30
    // above no longer shows.
    EXPECT_EQ(style.subElementRect(QStyle::SE_ToolBarHandle, &option, &bar),
              QRect(QPoint(2, 3), QPoint(2 + e - 1, 3 + 20 - 1 - 5)));
    // Without the horizontal state the extent is measured downwards and the handle spans the width
    // instead.
    option.state = QStyle::State_None;
    EXPECT_EQ(style.subElementRect(QStyle::SE_ToolBarHandle, &option, &bar),
              QRect(QPoint(2, 3), QPoint(2 + 50 - 1 - 4, 3 + e - 1)));
    EXPECT_TRUE(style.subElementRect(QStyle::SE_ToolBarHandle, nullptr, nullptr).isNull());

    // A header size from a plain option, a menu item without a widget.
    QStyleOption plain;
    // These calls have no expected value: the plain option lacks the header, menu item and spin
    // box fields, and the test passes when the calls return without reading them.
    style.sizeFromContents(QStyle::CT_HeaderSection, &plain, QSize(10, 10), nullptr);
    style.sizeFromContents(QStyle::CT_MenuItem, &plain, QSize(10, 10), nullptr);
    style.sizeFromContents(QStyle::CT_SpinBox, &plain, QSize(10, 10), nullptr);
}

// The width is the larger of two: room for four digits, or the contents plus the buttons and both
// frames.
TEST_P(SkinGeometry, SpinBoxSizeLeavesRoomForFourDigitsAndTheButtons)
{
    QStyleOptionSpinBox spin;
    spin.frame = true;
    // The digits are measured in the option's font, which the scale does not change.
    const int w0 = spin.fontMetrics.horizontalAdvance(QStringLiteral("1000"));
    const int hb = scaledOdd(18, s());
    const int f = scaled(1, s());
    // The edit field of a probe box (left + f to right − hb) gives each
    // left − right difference.
    const int d1 = f - (w0 + 36 - hb);
    // The second probe includes the first difference, so d1 cancels in the final sum: 3 · w0 + 39
    // + d1 + d2 comes to w0 + hb + f + 2, which is w0 + 22 at scale 1.
    const int d2 = f - (d1 + 2 * w0 + 37 - hb);
    // A small contents width lets the digits count; with 400 the other term takes over and gives
    // 400 + 19 + 2 = 421 at scale 1.
    for (int contents : {10, 400}) {
        const QSize size = style.sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(contents, 12));
        EXPECT_EQ(size.width(), std::max(3 * w0 + 39 + d1 + d2, contents + hb + 2 * f)) << contents;
        EXPECT_EQ(size.height(), hb);
    }
}

TEST_P(SkinGeometry, SizeGripTakesTheSkinImageLessFivePixelsOfHeight)
{
    QPixmap grip;
    // An assertion that ends the test, since a pixmap that failed to load would have height 0 and
    // the expectations below would compare against −5.
    ASSERT_TRUE(style.skinPixmap("skin/statusbar-resizeico.png", grip));
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SizeGripSize), grip.height() - 5);
    // Only the height loses the five pixels; the width is the image's own.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_SizeGrip, nullptr, QSize(1, 1)),
              QSize(grip.width(), grip.height() - 5));
}

// The icon gives the size and the contents of 5 by 5 are ignored. The icon's pixels are not
// scaled, but the space added for a menu is.
TEST_P(SkinGeometry, ShapedToolButtonsTakeTheirIconsSize)
{
    QToolButton button;
    button.setProperty("pelorShape", QStringLiteral("ToolType"));
    QPixmap square(24, 20);
    square.fill(Qt::red);
    button.setIcon(QIcon(square));
    QStyleOptionToolButton option;
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_ToolButton, &option, QSize(5, 5), &button), QSize(24, 20));
    button.setPopupMode(QToolButton::MenuButtonPopup);
    // The popup mode is set on the button while the option stays the same, so the style takes it
    // from the widget. The width becomes 36, 42 and 60.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_ToolButton, &option, QSize(5, 5), &button),
              QSize(24 + scaled(12, s()), 20));

    QToolButton bare;
    bare.setProperty("pelorShape", QStringLiteral("None"));
    bare.setIconSize(QSize(30, 31));
    // No icon is set here, so the button's icon size is the answer.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_ToolButton, &option, QSize(5, 5), &bare), QSize(30, 31));
}

TEST_P(SkinGeometry, TriangularTabTextLeavesTheSidePaddingAndVerticalSpace)
{
    QStyleOptionTab tab;
    tab.shape = QTabBar::TriangularNorth;
    tab.rect = QRect(0, 0, 100, 24);
    tab.text = QStringLiteral("Layers");
    // The scaled space is halved with integer division: 7, 10 and 21 give 3, 5 and 10. The text
    // rectangle reaches this far above and below the tab, so at scale 1 it runs from −3 to 26.
    const int vpad = scaled(7, s()) / 2;
    const int g = 4; // the application style is no skin style: scale 1
    EXPECT_EQ(style.subElementRect(QStyle::SE_TabBarTabText, &tab),
              QRect(QPoint(std::max(2, g), -vpad), QPoint(99 - std::max(2, g), 23 + vpad)));
    tab.leftButtonSize = QSize(10, 10);
    // A left button pushes the text past its own width with a gap on either side: 10 + 2 · 4 = 18.
    EXPECT_EQ(style.subElementRect(QStyle::SE_TabBarTabText, &tab).left(), 10 + 2 * g);
}

// Widgets and foreign callers may pass no option. Rectangles then come back null, hits as SC_None,
// and sizes either unchanged or with the option-free rules applied.
TEST_P(SkinGeometry, NullOptionsAreAnsweredWithoutReadingThem)
{
    for (auto control : {QStyle::CC_SpinBox, QStyle::CC_ComboBox, QStyle::CC_ScrollBar, QStyle::CC_Slider,
                         QStyle::CC_GroupBox, QStyle::CC_ToolButton, QStyle::CC_TitleBar}) {
        EXPECT_TRUE(style.subControlRect(control, nullptr, QStyle::SC_All).isNull());
        EXPECT_EQ(style.hitTestComplexControl(control, nullptr, QPoint(1, 1)), QStyle::SC_None);
    }
    for (auto element : {QStyle::SE_HeaderLabel, QStyle::SE_PushButtonContents, QStyle::SE_TabWidgetTabContents,
                         QStyle::SE_TabBarTabText, QStyle::SE_RadioButtonIndicator, QStyle::SE_ProgressBarLabel,
                         QStyle::SE_LineEditContents})
        EXPECT_TRUE(style.subElementRect(element, nullptr).isNull()) << element;
    for (auto type : {QStyle::CT_ToolButton, QStyle::CT_ProgressBar, QStyle::CT_Slider, QStyle::CT_LineEdit,
                      QStyle::CT_TabWidget, QStyle::CT_HeaderSection})
        EXPECT_EQ(style.sizeFromContents(type, nullptr, QSize(7, 9)), QSize(7, 9)) << type;
    // The rules that need no option still apply to the contents.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_ComboBox, nullptr, QSize(7, 9)), QSize(7, scaledOdd(19, s())));
    // The padding is added to the contents themselves: 7 by 9 becomes 19 by 15 at scale 1.
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_MenuBarItem, nullptr, QSize(7, 9)),
              QSize(7 + scaled(12, s()), 9 + scaled(6, s())));
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    // The painter is declared after the image, so it is destroyed first and never outlives its
    // paint device.
    QPainter painter(&image);
    // The three drawing calls check only that a null option is survived; nothing is compared in
    // the image.
    style.drawControl(QStyle::CE_CheckBox, nullptr, &painter);
    style.drawControl(QStyle::CE_HeaderSection, nullptr, &painter);
    style.drawPrimitive(QStyle::PE_PanelButtonTool, nullptr, &painter);
}

// The three scales are exact in binary, so products with the whole design values are exact too and
// truncation is predictable. At 1.5 the odd values leave a half, which tells truncation from
// rounding up.
INSTANTIATE_TEST_SUITE_P(Scales, SkinGeometry, ::testing::Values(1.0, 1.5, 3.0));

// Literal results that do not pass through scaled or scaledOdd, so a mistake in those helpers
// cannot hide one in the style. The first is asked before any scale is set and shows that a new
// style answers as at scale 1.
TEST(SkinGeometryHints, ScaleOneAndOneAndAHalfExamples)
{
    Pelor::Test::widgetApplication();
    PelorStyle style;
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ScrollBarExtent), 15);
    style.setScale(1.5);
    EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(PM_Extra14)), 106);
    // 71 becomes 106 and is then scaled again: 106 · 1.5 = 159.
    EXPECT_EQ(style.pixelMetric(QStyle::PixelMetric(PM_Extra16)), 159);
}

// The order of the two controls is part of the case, since the style is asked for the space from
// the first to the second.
struct SpacingCase {
    QSizePolicy::ControlType first;
    QSizePolicy::ControlType second;
    Qt::Orientation orientation;
    int spacing;
};

// The pairs overlap between rules: check box and radio button give 2 in either order, but two
// radio buttons give 1.
TEST(SkinGeometryHints, LayoutSpacingTakesTheFirstRuleThatApplies)
{
    Pelor::Test::widgetApplication();
    PelorStyle style;
    // A scale other than 1 is needed here, or a spacing scaled by mistake would still match.
    style.setScale(3.0); // spacings are not scaled
    using P = QSizePolicy;
    const SpacingCase cases[] = {
        {P::Label, P::ButtonBox, Qt::Vertical, 11},
        {P::LineEdit, P::PushButton, Qt::Horizontal, 10},
        {P::PushButton, P::CheckBox, Qt::Vertical, 9},
        {P::Label, P::Label, Qt::Horizontal, 6},
        {P::Label, P::SpinBox, Qt::Vertical, 6},
        {P::CheckBox, P::CheckBox, Qt::Vertical, 2},
        {P::CheckBox, P::RadioButton, Qt::Vertical, 2},
        {P::RadioButton, P::CheckBox, Qt::Vertical, 2},
        {P::RadioButton, P::RadioButton, Qt::Vertical, 1},
        {P::LineEdit, P::CheckBox, Qt::Horizontal, 8},
        {P::Frame, P::LineEdit, Qt::Vertical, 11},
        {P::LineEdit, P::TabWidget, Qt::Horizontal, 11},
        {P::LineEdit, P::ComboBox, Qt::Horizontal, 6},
    };
    for (const SpacingCase& c : cases)
        EXPECT_EQ(style.layoutSpacing(c.first, c.second, c.orientation), c.spacing)
            << int(c.first) << " " << int(c.second);
}

// Hints are returned as plain integers, so flags and enumeration values are compared as numbers.
TEST(SkinGeometryHints, HintsAndTheWindowMask)
{
    Pelor::Test::widgetApplication();
    PelorStyle style;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolButton_PopupDelay), 400);
    EXPECT_EQ(style.styleHint(QStyle::SH_DialogButtonLayout), 2);
    EXPECT_EQ(style.styleHint(QStyle::SH_FormLayoutLabelAlignment), 2);
    EXPECT_EQ(style.styleHint(QStyle::SH_MessageBox_TextInteractionFlags), 5);
    EXPECT_EQ(style.styleHint(QStyle::SH_FormLayoutFormAlignment), 33);
    EXPECT_EQ(style.styleHint(QStyle::SH_FormLayoutFieldGrowthPolicy), 1);
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), 1);
    EXPECT_EQ(style.styleHint(QStyle::SH_ItemView_ShowDecorationSelected), 1);
    EXPECT_EQ(style.styleHint(QStyle::SH_MainWindow_SpaceBelowMenuBar), 0);
    QStyleOptionComboBox combo;
    combo.editable = false;
    // The popup hint is 1 only for a combo box option that is not editable; an editable one, or no
    // option, gives 0.
    EXPECT_EQ(style.styleHint(QStyle::SH_ComboBox_Popup, &combo), 1);
    combo.editable = true;
    EXPECT_EQ(style.styleHint(QStyle::SH_ComboBox_Popup, &combo), 0);
    EXPECT_EQ(style.styleHint(QStyle::SH_ComboBox_Popup), 0);

    QStyleOption option;
    option.rect = QRect(10, 20, 30, 40);
    QStyleHintReturnMask mask;
    EXPECT_EQ(style.styleHint(QStyle::SH_WindowFrame_Mask, &option, nullptr, &mask), 1);
    const QRect& r = option.rect;
    // The rectangle covers x 10 to 39 and y 20 to 59. Three pixels are cut at each upper corner,
    // such as (10, 20), (11, 20) and (10, 21), and one at each lower corner.
    for (const QPoint& cut : {QPoint(r.left(), r.top()), QPoint(r.left() + 1, r.top()), QPoint(r.left(), r.top() + 1),
                              QPoint(r.right() - 1, r.top()), QPoint(r.right(), r.top()),
                              QPoint(r.right(), r.top() + 1), QPoint(r.left(), r.bottom()),
                              QPoint(r.right(), r.bottom())})
        EXPECT_FALSE(mask.region.contains(cut)) << cut.x() << "," << cut.y();
    // Needed beside the checks above, which an empty region would also pass.
    EXPECT_EQ(mask.region.rectCount() > 0, true);
    EXPECT_TRUE(mask.region.contains(QPoint(r.left() + 1, r.top() + 1)));
    // The pixel next to the lower left corner stays, unlike its counterpart at the top, so the
    // lower corners are cut less.
    EXPECT_TRUE(mask.region.contains(QPoint(r.left() + 1, r.bottom())));

    QStyleOptionComplex complex;
    complex.rect = r;
    EXPECT_EQ(style.styleHint(QStyle::SH_WindowFrame_Mask, &complex, nullptr, &mask), 1);
    // The mask still held the region of the first call, so an empty one shows that the style
    // overwrote it for this option type, though the hint again returns 1.
    EXPECT_TRUE(mask.region.isEmpty());
    // Without an option the mask is left alone.
    mask.region = QRegion(0, 0, 5, 5);
    EXPECT_EQ(style.styleHint(QStyle::SH_WindowFrame_Mask, nullptr, nullptr, &mask), 1);
    EXPECT_EQ(mask.region, QRegion(0, 0, 5, 5));
}

} // namespace

} // namespace SkinGeometryTestFile
