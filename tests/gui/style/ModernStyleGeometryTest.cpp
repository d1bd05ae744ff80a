// The modern style's metrics, content sizes, sub-control and sub-element
// rectangles and tab header layout, against the design formulas computed
// here at scales 1, 1.5 and 3.

#include "ModernStyleTestSupport.h"

#include "gui/style/StyleElements.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleOption>
#include <QTabBar>

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace ModernStyleGeometryTestFile {

using namespace ModernTest;

namespace {

// Truncation toward zero, so a product ending in a half loses it: 13 * 1.5 = 19.5 gives 19.
// Expected values apply it to each product on its own, since truncating a sum could give another
// result.
int whole(double v)
{
    return int(v);
}

// Truncates first and then sets the lowest bit, so an even result goes up by one and an odd one
// stays: 24 * 1.5 = 36 gives 37, while 25 * 1.5 = 37.5 gives 37.
int odd(double v)
{
    return int(v) | 1;
}

// std::lround takes halves away from zero, so 2.5 gives 3 where whole() gives 2.
int roundAway(double v)
{
    return int(std::lround(v));
}

// Every TEST_P on this fixture runs once per scale in the instantiation below. The fixture keeps a
// plain pointer to what install() returns and does not delete it.
class ModernScaled : public ::testing::TestWithParam<double> {
protected:
    // Runs before each test body. The scale has to be read before install(), because the style is
    // built for the value passed there.
    void SetUp() override
    {
        s = GetParam();
        style = install(s);
    }
    double s = 1;
    ProbeModern* style = nullptr;
};

} // namespace

// The metrics are asked for with neither option nor widget, so the table holds the fallback
// values. Two of them change once an option is given: PM_SliderSpaceAvailable is 0 here but 200 -
// c in the slider test, and the busy chunk width is 82 here but 23 for a bar 90 wide.
TEST_P(ModernScaled, PixelMetricsFollowTheDesignTable)
{
    struct Row {
        // A plain unsigned holds both Qt's own metrics and the PM_ values from StyleElements.h;
        // the loop casts it back to QStyle::PixelMetric.
        unsigned metric;
        int expected;
    };
    // Entries without s are fixed pixels at every scale. In the scroll bar extent only the 8
    // scales and the 4 is added afterwards: 12 at scale 1, 16 at 1.5 and 28 at 3.
    const Row rows[] = {
        {QStyle::PM_SpinBoxFrameWidth, 2},
        {QStyle::PM_TabBarBaseOverlap, 2},
        {QStyle::PM_ScrollBarExtent, whole(8 * s) + 4},
        {QStyle::PM_ScrollBarSliderMin, odd(25 * s)},
        {QStyle::PM_SliderThickness, whole(15 * s)},
        {QStyle::PM_SliderControlThickness, whole(13 * s)},
        {QStyle::PM_SliderLength, whole(13 * s)},
        {QStyle::PM_SliderSpaceAvailable, 0},
        {QStyle::PM_SliderTickmarkOffset, 0},
        {QStyle::PM_DockWidgetSeparatorExtent, 6},
        {QStyle::PM_DockWidgetHandleExtent, 20},
        {QStyle::PM_TabBarTabOverlap, 3},
        {QStyle::PM_TabBarTabHSpace, 24},
        {QStyle::PM_TabBarTabVSpace, -1},
        {QStyle::PM_TitleBarHeight, 30},
        {QStyle::PM_TabBarIconSize, 12},
        {QStyle::PM_ToolBarFrameWidth, 1},
        {QStyle::PM_ToolBarExtensionExtent, 11},
        {QStyle::PM_ToolBarIconSize, 29},
        {QStyle::PM_CheckBoxLabelSpacing, 8},
        {QStyle::PM_SizeGripSize, 16 - 5}, // the probe's skin images are 16 high
        {PM_Extra01, 20},
        {PM_Extra02, 2},
        {PM_LineDockEdgeSpacing, 2},
        {PM_LineDockMarginLeft, 0},
        {PM_LineDockMarginBottom, 0},
        {PM_FloatingDockMarginLeft, 1},
        {PM_FloatingDockMarginBottom, 1},
        {PM_Extra0C, 65},
        {PM_Extra0D, 65},
        {PM_Extra0E, 35},
        {PM_Extra0F, 36},
        {PM_NavigatorZoomSliderWidth, 233},
        {PM_Extra11, 14},
        {PM_Extra12, 22},
        {PM_ZoomBarHeight, whole(40 * s)},
        {PM_Extra14, 64},
        {PM_Extra15, 64},
        {PM_Extra16, 70},
        {PM_Extra17, 70},
        {PM_ParamSpinBoxWidth, 62},
        {PM_ParamSpinBoxHeight, 23},
        {PM_Extra1A, 20},
        {PM_ProgressBarBusyChunkWidth, 82},
        {PM_SliderGrooveThickness, 5},
    };
    for (const Row& row : rows)
        EXPECT_EQ(style->pixelMetric(QStyle::PixelMetric(row.metric)), row.expected) << "metric " << row.metric;
}

// The shape property on the widget selects the design thickness, and the fixed 4 pixels come on
// top: at scale 1.5 the mini bar is 9 + 4 = 13 and the big one 15 + 4 = 19. An empty shape gives
// the same result as no widget at all.
TEST_P(ModernScaled, ScrollBarThicknessFollowsItsShape)
{
    struct Row {
        const char* shape;
        int design;
    };
    for (const Row& row : {Row{"", 8}, Row{"ScrollMini", 6}, Row{"ScrollMidi", 6}, Row{"ScrollBig", 10}}) {
        // A new bar for each row, so no shape carries over from the row before.
        QScrollBar bar;
        bar.setProperty("pelorShape", QString::fromLatin1(row.shape));
        EXPECT_EQ(style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &bar), whole(row.design * s) + 4)
            << row.shape;
    }
    // A literal check of 6 + 4 that does not go through whole(). The exact comparison works
    // because the parameter is the literal 1.0.
    if (s == 1.0) {
        QScrollBar midi;
        midi.setProperty("pelorShape", QStringLiteral("ScrollMidi"));
        EXPECT_EQ(style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &midi), 10);
    }
}

// The width is the contents plus a scaled pad on both sides plus a text pad, with a scaled
// minimum. The option stays the same throughout, so the differences come from the contents, the
// widget and its shape.
TEST_P(ModernScaled, PushButtonIsOddAndPadded)
{
    QPushButton button(QStringLiteral("Apply"));
    QStyleOptionButton option;
    const int height = odd(24 * s);
    EXPECT_EQ(height % 2, 1);
    // The pad is truncated before it is multiplied by three: two sides and one text pad. At scale
    // 1.5 that is 200 + 3 * 15 = 245. The content height of 14 is below the button height and has
    // no effect.
    const QSize wide = style->sizeFromContents(QStyle::CT_PushButton, &option, QSize(200, 14), &button);
    EXPECT_EQ(wide, QSize(200 + 3 * whole(10 * s), height));
    // The padded width stays under the minimum at each scale, for example 10 + 30 = 40 against 76
    // at scale 1, so the minimum decides.
    const QSize narrow = style->sizeFromContents(QStyle::CT_PushButton, &option, QSize(10, 14), &button);
    EXPECT_EQ(narrow.width(), whole(76 * s));
    // This shape shrinks the text pad from whole(10 * s) to whole(s), while the side pads stay:
    // 200 + 20 + 1 = 221 at scale 1 and 200 + 30 + 1 = 231 at 1.5.
    button.setProperty("pelorShape", QStringLiteral("PushLeft"));
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_PushButton, &option, QSize(200, 14), &button).width(),
              200 + 2 * whole(10 * s) + whole(s));
    // No widget: no text pad.
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_PushButton, &option, QSize(200, 14), nullptr).width(),
              200 + 2 * whole(10 * s));
}

TEST_P(ModernScaled, SpinBoxComboHeaderAndScrollBarSizes)
{
    QStyleOptionSpinBox spin;
    // Contents of 10 by 10 are below both minimums, so the result is the design size alone: 62 by
    // 23 at scale 1 and 93 by 35 at 1.5, where 34.5 is cut to 34 and then made odd.
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(10, 10)),
              QSize(roundAway(62 * s), odd(23 * s)));
    // 400 is above the minimum at every scale (186 at most), so the base class width must come
    // through unchanged. The qualified call bypasses the override to get that width.
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(400, 10)).width(),
              style->QCommonStyle::sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(400, 10)).width());

    QComboBox combo;
    QStyleOptionComboBox comboOption;
    // Measured before the property is set on the same combo box, as it is the baseline for the
    // extra width below.
    const QSize plain = style->sizeFromContents(QStyle::CT_ComboBox, &comboOption, QSize(50, 10), &combo);
    EXPECT_EQ(plain.height(), odd(23 * s));
    combo.setProperty("fixedWidthTwinCombo", true);
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_ComboBox, &comboOption, QSize(50, 10), &combo).width(),
              plain.width() + whole(20 * s));

    QStyleOptionHeader header;
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_HeaderSection, &header, QSize(40, 10)).height(), whole(16 * s));

    const int extent = whole(8 * s) + 4;
    QScrollBar vertical(Qt::Vertical);
    QStyleOptionSlider bar;
    bar.orientation = Qt::Vertical;
    // The invalid contents size adds nothing, so the style alone gives the size: the extent across
    // the bar and the minimum slider length along it.
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_ScrollBar, &bar, QSize(), &vertical),
              QSize(extent, odd(25 * s)));
    // Each border turned off takes one pixel that does not scale, so the two together take 2: 12
    // becomes 10 at scale 1 and 28 becomes 26 at 3.
    vertical.setProperty("noScrollLeftBorder", true);
    vertical.setProperty("noScrollRightBorder", true);
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_ScrollBar, &bar, QSize(), &vertical).width(), extent - 2);
    QScrollBar horizontal(Qt::Horizontal);
    horizontal.setProperty("noDownBorder", true);
    // The option has to change along with the widget; it was still vertical from the checks above.
    bar.orientation = Qt::Horizontal;
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_ScrollBar, &bar, QSize(), &horizontal).height(), extent - 1);
}

TEST_P(ModernScaled, ColourPairRectanglesScaleEachProductAlone)
{
    const double u = s; // the probe is the application style
    struct Row {
        unsigned element;
        QRect expected;
    };
    // Position and side are truncated separately, and the far edge is not scaled by itself. For
    // box(1, 48, 9) at 1.5, x is 1 and the side 13, so the box ends before 14, whereas scaling the
    // edge 10 would give 15.
    const auto box = [u](double x, double y, double side) {
        return QRect(int(x * u), int(y * u), int(side * u), int(side * u));
    };
    // The two swap rectangles scale only their position; their sizes, 25 by 22 and 14 by 14, are
    // fixed pixels.
    const Row rows[] = {
        {SE_ColorPairFront, box(2, 3, 39)},
        {SE_ColorPairBack, box(21, 23, 38)},
        {SE_ColorPairResetBlack, box(1, 48, 9)},
        {SE_ColorPairResetWhite, box(7, 53, 8)},
        {SE_ColorPairSwap, QRect(int(42 * u), int(u), 25, 22)},
        {SE_SmallColorPairFront, box(2, 2, 19)},
        {SE_SmallColorPairBack, box(16, 16, 18)},
        {SE_SmallColorPairResetBlack, box(1, 24, 7)},
        {SE_SmallColorPairResetWhite, box(5, 28, 6)},
        {SE_SmallColorPairSwap, QRect(int(23 * u), 0, 14, 14)},
    };
    // Neither option has its rect set, so the expected rectangles depend on the scale and the
    // element alone.
    QStyleOptionComplex option;
    QStyleOption plain;
    for (const Row& row : rows) {
        EXPECT_EQ(style->subElementRect(QStyle::SubElement(row.element), &option), row.expected) << row.element;
        // They need a complex option.
        EXPECT_FALSE(style->subElementRect(QStyle::SubElement(row.element), &plain).isValid()) << row.element;
    }
}

// The handle is a square of side c, centred across a groove of thickness t. At scale 1.5 c is 19
// and t is 22, so its top is (22 - 19) / 2 = 1.
TEST_P(ModernScaled, SliderGrooveAndHandle)
{
    QStyleOptionSlider slider;
    slider.rect = QRect(0, 0, 200, whole(15 * s));
    slider.orientation = Qt::Horizontal;
    slider.minimum = 0;
    slider.maximum = 100;
    slider.sliderPosition = 30;
    const int c = whole(13 * s);
    const int t = whole(15 * s);
    EXPECT_EQ(style->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove), QRect(0, 0, 200, t));
    // The handle travels over the length less its own size. At scale 1 that leaves 187 pixels, and
    // position 30 of 100 falls at 56.
    const int along = QStyle::sliderPositionFromValue(0, 100, 30, 200 - c);
    EXPECT_EQ(style->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle),
              QRect(along, (t - c) / 2, c, c));
    EXPECT_EQ(style->pixelMetric(QStyle::PM_SliderSpaceAvailable, &slider), 200 - c);
}

// All three scales are exact in binary, so products such as 25 * 1.5 = 37.5 carry no rounding
// error into the truncation. 1.5 is the one that yields fractions.
INSTANTIATE_TEST_SUITE_P(Scales, ModernScaled, ::testing::Values(1.0, 1.5, 3.0));

// The heights are written out instead of being computed with odd(), which also checks that rule:
// 24 * 1.25 = 30 becomes 31 and 24 * 3 = 72 becomes 73.
TEST(ModernGeometry, PushButtonHeightAtTheNamedScales)
{
    struct Row {
        double scale;
        int height;
    };
    for (const Row& row : {Row{1.0, 25}, Row{1.25, 31}, Row{1.5, 37}, Row{3.0, 73}}) {
        auto* style = install(row.scale);
        QStyleOptionButton option;
        EXPECT_EQ(style->sizeFromContents(QStyle::CT_PushButton, &option, QSize(10, 10)).height(), row.height)
            << row.scale;
    }
}

// The slider length is the bar length times page / (range + page), with a minimum. The same option
// is changed step by step, so the later checks depend on the values set before them.
TEST(ModernGeometry, ScrollBarSliderLengthAndPlace)
{
    auto* style = install(1.0);
    QStyleOptionSlider bar;
    bar.rect = QRect(0, 0, 200, 12);
    bar.orientation = Qt::Horizontal;
    bar.state = QStyle::State_Enabled;
    bar.minimum = 0;
    bar.maximum = 100;
    bar.sliderPosition = 50;
    struct Row {
        int pageStep;
        int length;
    };
    // 200·10/110 = 18 is raised to the minimum 25; 200·1000/1100 = 181.
    for (const Row& row : {Row{10, 25}, Row{1000, 181}}) {
        bar.pageStep = row.pageStep;
        // Qt's own helper places the slider in the space it leaves free, 175 pixels for length 25
        // and 19 for 181. Across the bar the slider keeps one pixel clear on each side, hence y 1
        // and height 10 in a bar 12 high.
        const int pos = QStyle::sliderPositionFromValue(0, 100, 50, 200 - row.length);
        EXPECT_EQ(style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider),
                  QRect(pos, 1, row.length, 10))
            << row.pageStep;
    }
    // There are no arrow buttons, which is why the groove can cover the whole bar.
    EXPECT_FALSE(style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarAddLine).isValid());
    EXPECT_FALSE(style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSubLine).isValid());
    EXPECT_EQ(style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarGroove), bar.rect);

    bar.maximum = 0; // no range: the slider fills the bar
    EXPECT_EQ(style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider), QRect(0, 1, 200, 10));
    bar.maximum = 5; // a page that cancels the range does not divide by zero
    // Range 5 plus page -5 makes the divisor 0. Only containment in the bar is required here, not
    // an exact rectangle.
    bar.pageStep = -5;
    // This local hides the helper odd() for the rest of the test.
    const QRect odd = style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider);
    EXPECT_TRUE(QRect(0, 0, 200, 12).contains(odd));

    // Without State_Enabled there is no slider rectangle at all.
    bar.state = QStyle::State_None;
    EXPECT_TRUE(style->subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider).isNull());
}

TEST(ModernGeometry, SpinBoxAndComboBoxParts)
{
    auto* style = install(1.0);
    QStyleOptionSpinBox spin;
    spin.rect = QRect(0, 0, 80, 23);
    spin.frame = true;
    QSpinBox plain;
    // A QRect made from two points includes both corners, so this field is 76 wide and 21 high. A
    // plain spin box and no widget must give the same result.
    EXPECT_EQ(style->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField, &plain),
              QRect(QPoint(2, 0), QPoint(77, 20)));
    EXPECT_EQ(style->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField, nullptr),
              QRect(QPoint(2, 0), QPoint(77, 20)));
    QSpinBox arrow;
    // With this property the up button vanishes and the down part starts at 80 - 1 - 16 - 2 + 2 =
    // 63. The edit field then runs from 8 to 61 instead of 2 to 77.
    arrow.setProperty("SpinBoxDownArrow", true);
    EXPECT_TRUE(style->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxUp, &arrow).isNull());
    EXPECT_EQ(style->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxDown, &arrow),
              QRect(80 - 1 - 16 - 2 + 2, 0, 23, 23));
    EXPECT_EQ(style->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField, &arrow),
              QRect(QPoint(8, 0), QPoint(79 - 16 - 2, 20)));
    // The expected field is the left-to-right one mirrored inside the option's rectangle: 8 to 61
    // becomes 18 to 71.
    spin.direction = Qt::RightToLeft;
    EXPECT_EQ(style->subControlRect(QStyle::CC_SpinBox, &spin, QStyle::SC_SpinBoxEditField, &arrow),
              QStyle::visualRect(Qt::RightToLeft, spin.rect, QRect(QPoint(8, 0), QPoint(61, 20))));

    QStyleOptionComboBox combo;
    combo.rect = QRect(0, 0, 100, 23);
    // The arrow is 16 wide and stays one pixel clear of the top, right and bottom edges of the 100
    // by 23 box.
    EXPECT_EQ(style->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow),
              QRect(QPoint(83, 1), QPoint(98, 21)));
    EXPECT_EQ(style->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxFrame), combo.rect);
}

TEST(ModernGeometry, SubElementRectangles)
{
    auto* style = install(1.0);
    QStyleOption plain;
    plain.rect = QRect(0, 0, 40, 30);
    // State_Horizontal decides which way the handle runs. It is 5 pixels thick either way, along x
    // from 1 to 5 when horizontal and along y when not.
    plain.state = QStyle::State_Horizontal;
    EXPECT_EQ(style->subElementRect(QStyle::SE_ToolBarHandle, &plain), QRect(QPoint(1, 1), QPoint(5, 29)));
    plain.state = QStyle::State_None;
    EXPECT_EQ(style->subElementRect(QStyle::SE_ToolBarHandle, &plain), QRect(QPoint(1, 1), QPoint(39, 5)));

    QStyleOptionTabWidgetFrame frame;
    frame.rect = QRect(0, 0, 200, 100);
    frame.lineWidth = 1;
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = QSize(50, 20);
    QWidget tabs;
    // The qualified call gets the base class pane without the override, and the checks below are
    // all offsets from it.
    const QRect pane = style->QCommonStyle::subElementRect(QStyle::SE_TabWidgetTabPane, &frame, &tabs);
    EXPECT_EQ(style->subElementRect(QStyle::SE_TabWidgetTabContents, &frame, &tabs), pane.adjusted(2, 2, -2, -2));
    EXPECT_EQ(style->subElementRect(QStyle::SE_TabWidgetTabContents, &frame, nullptr), pane.adjusted(2, 2, -2, -2));
    // The properties pile up on one widget, so the order of these checks also proves precedence:
    // rawDialogTabs wins over PrefTab, and the ScrollOver shape wins over both.
    tabs.setProperty("PrefTab", true);
    EXPECT_EQ(style->subElementRect(QStyle::SE_TabWidgetTabContents, &frame, &tabs), pane.adjusted(1, 0, 0, 0));
    tabs.setProperty("rawDialogTabs", true);
    EXPECT_EQ(style->subElementRect(QStyle::SE_TabWidgetTabContents, &frame, &tabs), pane.adjusted(0, 2, 0, -2));
    tabs.setProperty("pelorShape", QStringLiteral("ScrollOver"));
    EXPECT_EQ(style->subElementRect(QStyle::SE_TabWidgetTabContents, &frame, &tabs), pane.adjusted(0, 1, 0, 0));

    QStyleOptionHeader header;
    header.rect = QRect(0, 0, 80, 20);
    const QRect common = style->QCommonStyle::subElementRect(QStyle::SE_HeaderLabel, &header, nullptr);
    EXPECT_EQ(style->subElementRect(QStyle::SE_HeaderLabel, &header, nullptr), common.adjusted(1, 0, -1, 0));
    // The property is set on the parent and not on the view, so the style has to look one level
    // up; the label's top then rises by 4. The parent is declared first so that the child is
    // destroyed before it and is not deleted by it.
    QWidget parent;
    parent.setProperty("noDownBorder", true);
    QWidget view(&parent);
    EXPECT_EQ(style->subElementRect(QStyle::SE_HeaderLabel, &header, &view), common.adjusted(1, -4, -1, 0));
}

TEST(ModernGeometry, BusyChunkAndMenuItemSizes)
{
    auto* style = install(1.0);
    QStyleOptionProgressBar bar;
    bar.rect = QRect(0, 0, 90, 10);
    EXPECT_EQ(style->pixelMetric(QStyle::PixelMetric(PM_ProgressBarBusyChunkWidth), &bar), 23); // 22.5 rounds up

    QStyleOptionMenuItem item;
    item.menuItemType = QStyleOptionMenuItem::Separator;
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(50, 10)).height(), 3);
    // A separator with text grows from the fixed 3 pixels to one text line plus 1.
    item.text = QStringLiteral("Group");
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(50, 10)).height(),
              item.fontMetrics.lineSpacing() + 1);
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.maxIconWidth = 0;
    // Contents, the check column of 14 and the text pad of 6.
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(50, 10)),
              QSize(50 + 14 + 6, item.fontMetrics.height() + 6));
    item.menuItemType = QStyleOptionMenuItem::SubMenu;
    item.text = QStringLiteral("Open\tCtrl+O");
    // A submenu entry with a tab in its text needs 12 + (height - 4) / 2 + 8 more than the normal
    // item. With a font height of 14, height is 20 and the width 50 + 12 + 14 + 8 + 8 + 6 = 98.
    const int height = item.fontMetrics.height() + 6;
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_MenuItem, &item, QSize(50, 10)).width(),
              50 + 12 + 14 + (height - 4) / 2 + 8 + 6);

    QStyleOptionMenuItem barItem;
    EXPECT_EQ(style->sizeFromContents(QStyle::CT_MenuBarItem, &barItem, QSize(30, 12)),
              style->QCommonStyle::sizeFromContents(QStyle::CT_MenuBarItem, &barItem, QSize(30, 12)) + QSize(12, 6));
}

TEST(ModernGeometry, StyleHints)
{
    auto* style = install(1.0);
    QStyleOptionComboBox combo;
    // The popup hint depends on the option: 1 only for a combo box that is not editable, and 0
    // also when there is no option to read.
    combo.editable = false;
    EXPECT_EQ(style->styleHint(QStyle::SH_ComboBox_Popup, &combo), 1);
    combo.editable = true;
    EXPECT_EQ(style->styleHint(QStyle::SH_ComboBox_Popup, &combo), 0);
    EXPECT_EQ(style->styleHint(QStyle::SH_ComboBox_Popup, nullptr), 0);
    EXPECT_EQ(style->styleHint(QStyle::SH_ToolButton_PopupDelay), 400);
    EXPECT_EQ(style->styleHint(QStyle::SH_DialogButtonLayout), 2);
    EXPECT_EQ(style->styleHint(QStyle::SH_FormLayoutFormAlignment), 33);
    EXPECT_EQ(style->styleHint(QStyle::SH_MessageBox_TextInteractionFlags), 5);
    EXPECT_EQ(style->styleHint(QStyle::SH_Slider_AbsoluteSetButtons), 1);

    QStyleOptionTitleBar title;
    title.rect = QRect(0, 0, 60, 40);
    QStyleHintReturnMask mask;
    // The mask comes back through the return data, while the return value is 1 in both calls, even
    // with no option and nowhere to put the region.
    EXPECT_EQ(style->styleHint(QStyle::SH_WindowFrame_Mask, &title, nullptr, &mask), 1);
    EXPECT_TRUE(mask.region.contains(QPoint(30, 20)));
    EXPECT_FALSE(mask.region.contains(QPoint(0, 0))); // the rounded corner is cut away
    EXPECT_EQ(style->styleHint(QStyle::SH_WindowFrame_Mask, nullptr, nullptr, nullptr), 1);
}

// The tab header: icon and text rectangles for the cases the layout tells
// apart, computed from its rules at scales 1 and 1.5.
TEST(ModernGeometry, TabHeaderLayout)
{
    for (const double s : {1.0, 1.5}) {
        auto* style = install(s);
        // The margin m is 4 at scale 1 and 6 at 1.5. For half, the product is truncated before the
        // integer division, giving 6 and 9.
        const int m = int(4 * s);
        const int half = int(12 * s) / 2;
        QPixmap red(16, 16);
        red.fill(Qt::red);

        QStyleOptionTab tab;
        tab.rect = QRect(0, 0, 100, 30);
        tab.shape = QTabBar::RoundedNorth;
        tab.state = QStyle::State_Enabled;
        // The layout rectangle reaches past the tab by half above and below: y runs from -6 to 35
        // at scale 1 and from -9 to 38 at 1.5.
        const QRect tr(QPoint(0, -half), QPoint(99, 29 + half));
        QRect text, icon;

        style->tabHeaderLayout(&tab, nullptr, &text, &icon);
        EXPECT_EQ(text, QRect(QPoint(m, tr.top()), QPoint(99 - m, tr.bottom()))) << s;
        EXPECT_TRUE(icon.isNull());
        // With no widget, the sub-element must match the text rectangle of the direct layout call.
        EXPECT_EQ(style->subElementRect(QStyle::SE_TabBarTabText, &tab), text);

        // A centred icon; the text still starts after it.
        tab.icon = QIcon(red);
        tab.iconSize = QSize(16, 16);
        style->tabHeaderLayout(&tab, nullptr, &text, &icon);
        // Growing the rectangle evenly leaves its middle in place, so the top is 29 / 2 - 8 + 1 =
        // 7 at both scales. The icon size does not scale either.
        const int iconTop = (tr.top() + tr.bottom()) / 2 - 8 + 1;
        EXPECT_EQ(icon, QRect((100 - 16) / 2, iconTop, 16, 16)) << s;
        // The text start counts two margins and the icon width, not the icon's centred place: 4 +
        // 4 + 16 = 24 at scale 1, while the icon itself begins at 42.
        EXPECT_EQ(text.left(), m + m + 16) << s;

        // At the left when the tab widget asks for it.
        QWidget tabWidget;
        // The property belongs to the tab bar's parent, and the layout is given the bar. As the
        // parent is declared first, the bar is destroyed before it.
        tabWidget.setProperty("leftTabHeaderIcon", true);
        QTabBar bar(&tabWidget);
        style->tabHeaderLayout(&tab, &bar, &text, &icon);
        EXPECT_EQ(icon.left(), m) << s;

        // Buttons widen the margins; right-to-left mirrors the text.
        tab.icon = QIcon();
        tab.leftButtonSize = QSize(20, 10);
        tab.rightButtonSize = QSize(10, 10);
        style->tabHeaderLayout(&tab, nullptr, &text, &icon);
        // Each button adds its width and a second margin. At scale 1 the text runs from 28 to 81,
        // and mirrored for right-to-left from 18 to 71.
        const QRect ltr(QPoint(20 + 2 * m, tr.top()), QPoint(99 - (10 + 2 * m), tr.bottom()));
        EXPECT_EQ(text, ltr) << s;
        tab.direction = Qt::RightToLeft;
        style->tabHeaderLayout(&tab, nullptr, &text, &icon);
        EXPECT_EQ(text, QStyle::visualRect(Qt::RightToLeft, tab.rect, ltr)) << s;

        // Vertical tabs lay out in the rotated rectangle; their button extent
        // is the height.
        tab.direction = Qt::LeftToRight;
        // The 30 by 100 tab is laid out as if it were 100 by 30, so tr still applies. The left
        // button counts with its height of 20, and the unset right button leaves the plain margin:
        // 28 to 95 at scale 1.
        tab.shape = QTabBar::RoundedWest;
        tab.rect = QRect(0, 0, 30, 100);
        tab.leftButtonSize = QSize(10, 20);
        tab.rightButtonSize = QSize();
        style->tabHeaderLayout(&tab, nullptr, &text, &icon);
        EXPECT_EQ(text, QRect(QPoint(20 + 2 * m, tr.top()), QPoint(99 - m, tr.bottom()))) << s;
    }
}

} // namespace ModernStyleGeometryTestFile
