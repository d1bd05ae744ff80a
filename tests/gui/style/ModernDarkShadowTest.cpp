// The default dark shadow style and its light and mid variants: metrics and
// sizes at several interface scales, the focus ring, button frames, the
// spin-box shadow by application style name, the combo-box arrow, line-dock
// frames, panel headers, option records of the wrong type, polish, and the
// text glow against the direct search it replaces.

#include "gui/style/ModernDarkShadow.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleGlow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCommonStyle>
#include <QFontInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPixmapCache>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyleFactory>
#include <QStyleOption>
#include <QSvgRenderer>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>

#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ModernDarkShadowTestFile {

namespace {

using namespace Pelor::Style;

// Colours the default style's extended palette gives these roles.
const QColor kFocus(0, 116, 214);
// Differs from kFocus by 3 in green and 4 in blue, so the exact colour comparisons below do tell a
// hovered frame from a focused one.
const QColor kHoveredFrame(0, 113, 210);
const QColor kButtonNormal(33, 33, 33);
const QColor kTabBackground(47, 47, 47);

// Colours of the test palette, each distinct.
const QColor kBase(10, 20, 30);
// The line colour: separators, outlines and frame edges are recognised by it, while kBase and
// kWindow mark fills. The three share no channel pattern, so a wrong role shows up as a wrong
// colour and not as a near miss.
const QColor kMidlight(200, 0, 0);
const QColor kWindow(0, 200, 0);

// Widgets, fonts and pixmaps need a QApplication, so the plain tests call this first and fixture
// tests get it through SetUp.
QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// The same colours go into the active, inactive and disabled groups, so a probe does not depend on
// which group the style reads. Roles not set here keep what a default-constructed QPalette gives
// them.
QPalette testPalette()
{
    QPalette palette;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, kBase);
        palette.setColor(group, QPalette::Midlight, kMidlight);
        palette.setColor(group, QPalette::Window, kWindow);
        palette.setColor(group, QPalette::WindowText, Qt::white);
        palette.setColor(group, QPalette::ButtonText, Qt::white);
    }
    return palette;
}

// Runs the drawing callback on a fully transparent canvas, so alpha 0 afterwards means that
// nothing was painted there. The painter is ended by hand because the image is returned while the
// painter object is still alive, and it must no longer be attached to the image at that point.
QImage paint(int width, int height, const std::function<void(QPainter&)>& draw)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

// The returned colour includes alpha, so comparing it with an opaque QColor also requires the
// pixel to be opaque. Values of translucent pixels come out of premultiplied storage and can be
// off by rounding.
QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Looks at alpha alone, so a pixel with leftover colour and alpha 0 counts as transparent. An
// image without pixels gives true as well.
bool isTransparent(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Installs an application style for the scope; Fusion again afterwards.
class ApplicationStyleScope {
public:
    // QApplication takes ownership of the style and deletes the one it replaces. The argument must
    // therefore be a heap object, and a pointer from QApplication::style() is valid only until the
    // scope ends.
    explicit ApplicationStyleScope(QStyle* style) { QApplication::setStyle(style); }
    // Installs a new Fusion style whatever was active before the scope, so tests after it start
    // from that style and not from a remembered one.
    ~ApplicationStyleScope() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
};

int truncated(double v)
{
    return int(v);
}

// Runs each TEST_P body once per scale with a fresh style object. The scale is applied in SetUp,
// so test bodies can take style and s() as already matching.
class ShadowAtScale : public ::testing::TestWithParam<double> {
protected:
    void SetUp() override
    {
        app();
        style.setScale(GetParam());
    }
    double s() const { return GetParam(); }
    ModernDarkShadow style;
};

// Scale 1.5 is the value that separates rounding rules: 7 * 1.5 = 10.5 truncates to 10 and rounds
// to 11. At 1.0 and 3.0 whole design sizes stay whole, and both rules agree.
INSTANTIATE_TEST_SUITE_P(Scales, ShadowAtScale, ::testing::Values(1.0, 1.5, 3.0));

// ---- Metrics and sizes ----

struct MetricCase {
    // Held as unsigned because the table mixes Qt's own metrics with the additional PM_ values of
    // this style family; the test casts it to QStyle::PixelMetric at the call.
    unsigned metric;
    int value;  // this style's
    int modern; // the modern style's, -1 where the same
};

// The expected values are compared unscaled at each scale, so these metrics must not grow with the
// interface scale. The first ten rows carry a modern value and are counted by the test; in the
// last seven, -1 switches that comparison off.
const MetricCase kMetrics[] = {
    {QStyle::PM_SplitterWidth, 0, 1},
    {QStyle::PM_ToolBarSeparatorExtent, 0, 3},
    {PM_Extra02, 0, 2},
    {PM_LineDockEdgeSpacing, 0, 2},
    {PM_FloatingDockMarginBottom, 0, 1},
    {QStyle::PM_CheckBoxLabelSpacing, 7, 8},
    {QStyle::PM_MenuBarItemSpacing, 8, 3},
    {QStyle::PM_TabBarTabShiftHorizontal, 11, 12},
    {PM_Extra01, 22, 20},
    {PM_ParamSpinBoxWidth, 80, 62},
    {QStyle::PM_TabBarTabShiftVertical, 0, -1},
    {PM_LineDockMarginBottom, 0, -1},
    {QStyle::PM_ToolBarItemSpacing, 1, -1},
    {PM_FloatingDockMarginLeft, 1, -1},
    {PM_FloatingDockMarginTop, 1, -1},
    {PM_FloatingDockMarginRight, 1, -1},
    {PM_Extra1A, 20, -1},
};

// Compares two styles set to the same scale. The modern style's exact figures are checked at scale
// 1 alone, because its metrics may scale while those of this style stay put; at other scales the
// two merely have to differ.
TEST_P(ShadowAtScale, PixelMetricsFollowTheTableAndTenDifferFromTheModernStyle)
{
    ModernStyle modern;
    modern.setScale(s());
    int changed = 0;
    for (const MetricCase& c : kMetrics) {
        const auto metric = QStyle::PixelMetric(c.metric);
        EXPECT_EQ(style.pixelMetric(metric), c.value) << "metric " << std::hex << c.metric;
        if (c.modern >= 0) {
            // The modern values the table names are those at scale 1; at
            // every scale this style's differ from them.
            if (s() == 1.0) {
                EXPECT_EQ(modern.pixelMetric(metric), c.modern) << "metric " << std::hex << c.metric;
            }
            EXPECT_NE(modern.pixelMetric(metric), style.pixelMetric(metric)) << "metric " << std::hex << c.metric;
            ++changed;
        }
    }
    // Guards the table itself: adding or removing a row that has a modern value fails here until
    // the count is changed too.
    EXPECT_EQ(changed, 10);
    // A metric that does scale, as a contrast to the table: 15, 22 and 45 at the three scales.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_SliderThickness), truncated(15 * s()));
}

// One push-button request. An empty shape leaves the "pelorShape" property unset, and
// contentsWidth is the width handed to sizeFromContents before pads are added.
struct PushCase {
    const char* shape;
    bool noMargins;
    bool withText;
    int contentsWidth;
};

TEST_P(ShadowAtScale, PushButtonWidthAddsItsPadsAndHeightIsEven)
{
    // The widths sit on both sides of the minimum at scale 1. With normal pads 52 + 12 + 12 = 76
    // just meets it and 53 gives 77; with NoMargins 74 + 1 + 1 = 76 and 75 gives 77.
    const PushCase cases[] = {
        {"", false, false, 10},   {"", false, false, 52},   {"", false, false, 53},  {"", false, true, 60},
        {"", true, false, 74},    {"", true, false, 75},    {"", true, true, 120},   {"PushLeft", false, true, 90},
        {"PushRight", false, false, 90}, {"PushLeft", true, false, 200}, {"PushRight", true, true, 200},
    };
    for (const PushCase& c : cases) {
        // The caption matters only by being present or absent, since the contents width is passed
        // in separately and is not measured from the text.
        QPushButton button(c.withText ? QStringLiteral("Apply") : QString());
        if (*c.shape)
            button.setProperty("pelorShape", QString::fromLatin1(c.shape));
        button.setProperty("NoMargins", c.noMargins);
        QStyleOptionButton option;
        option.initFrom(&button);
        const QSize size = style.sizeFromContents(QStyle::CT_PushButton, &option, QSize(c.contentsWidth, 15), &button);
        // The pad is counted once per side, and a shape of PushLeft or PushRight replaces the pad
        // of its own side with 1. At scale 1, PushLeft with text and contents 90 gives 90 + 10 + 1
        // + 12 = 113.
        const double pad = c.noMargins ? 1 : 12;
        // The text allowance and the two side pads are truncated one by one before being added.
        // With NoMargins at scale 1.5 the sides give 1 + 1 = 2, whereas truncating their sum of
        // 3.0 would give 3, so the terms must not be merged.
        int width = c.contentsWidth + (c.withText ? truncated(s() * (c.noMargins ? 2 : 10)) : 0);
        width += truncated(s() * (QLatin1String(c.shape) == QLatin1String("PushLeft") ? 1 : pad));
        width += truncated(s() * (QLatin1String(c.shape) == QLatin1String("PushRight") ? 1 : pad));
        width = std::max(width, truncated(s() * 76));
        // Clearing the lowest bit rounds the height down to an even number: 22 * 1.5 = 33 becomes
        // 32. The contents height of 15 plays no part in it.
        EXPECT_EQ(size, QSize(width, truncated(22 * s()) & ~1))
            << c.shape << " noMargins " << c.noMargins << " text " << c.withText << " contents " << c.contentsWidth;
    }
}

// Spells out finished sizes instead of recomputing them, so an error shared by the style and the
// formulas in the other tests would still show. At scale 1.25, 22 * 1.25 = 27.5 truncates to 27,
// which becomes 26 for the push button and stays 27 for the spin box.
TEST(ModernDarkShadowGeometry, PushButtonAndSpinBoxHeightsAtTheNamedScales)
{
    app();
    ModernDarkShadow style;
    const struct {
        double scale;
        int push;
        QSize spin;
    } cases[] = {{1.0, 22, {80, 23}}, {1.25, 26, {100, 27}}, {1.5, 32, {120, 33}}, {3.0, 66, {240, 67}}};
    QStyleOptionButton push;
    QStyleOptionSpinBox spin;
    for (const auto& c : cases) {
        style.setScale(c.scale);
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &push, QSize(10, 10), nullptr),
                  QSize(truncated(76 * c.scale), c.push));
        // Contents of 400 by 60 are larger than several of the expected results, which shows that
        // the spin box ignores them.
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(400, 60), nullptr), c.spin);
    }
    // Every scale: push buttons even, spin boxes odd.
    for (double scale = 1.0; scale <= 3.0; scale += 0.05) {
        // Steps through fractional scales that no table covers. Only parity is checked, so the
        // small error that builds up from adding 0.05 repeatedly does not matter.
        style.setScale(scale);
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_PushButton, &push, QSize(10, 10), nullptr).height() % 2, 0)
            << scale;
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_SpinBox, &spin, QSize(10, 10), nullptr).height() % 2, 1) << scale;
    }
    // No null widget read: the push-button rule runs without one, and the
    // spin-box rule needs its option.
    style.setScale(1.0);
    // A bare QStyleOption is not a spin-box record, so the style must answer as QCommonStyle does
    // instead of applying its fixed size.
    QStyleOption plain;
    QCommonStyle common;
    EXPECT_EQ(style.sizeFromContents(QStyle::CT_SpinBox, &plain, QSize(30, 12), nullptr),
              common.sizeFromContents(QStyle::CT_SpinBox, &plain, QSize(30, 12), nullptr));
}

TEST_P(ShadowAtScale, SpinBoxIsEightyDesignPixelsWideWhateverItsContents)
{
    // One contents size is smaller than the result at scale 1 and the other is larger, so neither
    // a minimum nor a maximum taken with the contents would pass. The width is rounded, while the
    // height is truncated and then made odd by setting its lowest bit.
    QStyleOptionSpinBox option;
    for (const QSize contents : {QSize(10, 10), QSize(300, 40)})
        EXPECT_EQ(style.sizeFromContents(QStyle::CT_SpinBox, &option, contents, nullptr),
                  QSize(int(std::lround(80 * s())), truncated(22 * s()) | 1));
}

TEST_P(ShadowAtScale, TabWidthIsCappedAtTwoHundredDesignPixels)
{
    // The base skin at the same scale supplies the uncapped size, so the test pins the cap alone
    // and stays independent of how the skin pads a tab.
    PelorStyle skin;
    skin.setScale(s());
    QStyleOptionTab option;
    option.text = QStringLiteral("Layers");
    for (const int width : {30, 150, 400, 900}) {
        const QSize contents(width, 20);
        const QSize skinSize = skin.sizeFromContents(QStyle::CT_TabBarTab, &option, contents, nullptr);
        const QSize size = style.sizeFromContents(QStyle::CT_TabBarTab, &option, contents, nullptr);
        EXPECT_EQ(size.height(), skinSize.height());
        // The cap is 200, 300 and 600 pixels at the three scales. Tabs that the skin already makes
        // narrower must keep their width; the cap is not a fixed size.
        EXPECT_EQ(size.width(), std::min(skinSize.width(), truncated(200 * s()))) << width;
    }
}

TEST_P(ShadowAtScale, GroupBoxTitlePutsTheCheckBoxAtTheStartOfItsReadingDirection)
{
    QStyleOptionGroupBox option;
    option.rect = QRect(0, 0, 240, 120);
    option.text = QStringLiteral("Options");
    option.textAlignment = Qt::AlignLeft;
    option.subControls = QStyle::SC_GroupBoxCheckBox | QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    // The side inset scales and is truncated, giving 7, 10 and 21, while the gap k between check
    // box and label stays 6 at each scale.
    const int side = truncated(7 * s());
    const int i = style.pixelMetric(QStyle::PM_IndicatorWidth);
    const int k = 7 - 1;
    // The title height is that of the application font in bold, so the expected rectangles must be
    // measured with the same weight.
    QFont bold = QApplication::font();
    bold.setWeight(QFont::Bold);
    const int h = QFontMetrics(bold).height();

    option.direction = Qt::LeftToRight;
    QRect check = style.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, nullptr);
    QRect label = style.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, nullptr);
    EXPECT_EQ(check.left(), side);
    EXPECT_EQ(check.width(), i);
    // The check box is centred on the title's text height, with integer division dropping a half
    // pixel.
    EXPECT_EQ(check.top(), (h - style.pixelMetric(QStyle::PM_IndicatorHeight)) / 2);
    // Left to right, the label starts k - 2 = 4 pixels after the check box ends. Right to left the
    // gap is the full k = 6, so the two directions are not exact mirrors.
    EXPECT_EQ(label.left(), side + i + k - 2);
    EXPECT_EQ(label.height(), h);

    option.direction = Qt::RightToLeft;
    check = style.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxCheckBox, nullptr);
    label = style.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, nullptr);
    // left + width is used because QRect::right() is one less than that sum. With a 240 wide box
    // at scale 1 the check box ends at 240 - 7 = 233.
    EXPECT_EQ(check.left() + check.width(), option.rect.width() - side);
    // Between label.right() and check.left() lie check.left() - label.right() - 1 = 6 free pixels,
    // which is k.
    EXPECT_EQ(label.right(), check.left() - 1 - k);

    // The frame follows the common rule.
    QCommonStyle common;
    EXPECT_EQ(style.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, nullptr),
              common.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, nullptr));
}

TEST(ModernDarkShadowGeometry, EmptyTextDrawsNothing)
{
    app();
    ModernDarkShadow style;
    const QPalette palette = testPalette();
    const QRect rect(0, 0, 60, 20);
    EXPECT_TRUE(isTransparent(paint(60, 20, [&](QPainter& p) {
        style.drawItemText(&p, rect, Qt::AlignCenter, palette, true, QString(), QPalette::WindowText);
    })));
    // The same call with real text has to leave ink; otherwise the check above would also pass if
    // the rectangle, the pen or the palette kept all text from showing.
    EXPECT_FALSE(isTransparent(paint(60, 20, [&](QPainter& p) {
        style.drawItemText(&p, rect, Qt::AlignCenter, palette, true, QStringLiteral("Hi"), QPalette::WindowText);
    })));
}

TEST(ModernDarkShadowGeometry, HintsAreTheModernFamilysAnswers)
{
    app();
    ModernDarkShadow style;
    EXPECT_EQ(style.styleHint(QStyle::SH_ToolButton_PopupDelay), 400);
    EXPECT_EQ(style.styleHint(QStyle::SH_DialogButtonLayout), 2);
    // The popup hint depends on the record: the answer switches with the editable flag, so it
    // cannot be asked without a combo-box option.
    QStyleOptionComboBox combo;
    combo.editable = false;
    EXPECT_EQ(style.styleHint(QStyle::SH_ComboBox_Popup, &combo), 1);
    combo.editable = true;
    EXPECT_EQ(style.styleHint(QStyle::SH_ComboBox_Popup, &combo), 0);
}

// ---- Primitives and controls ----

TEST_P(ShadowAtScale, FocusedLineEditsShowATwoPixelRingInTheFocusColour)
{
    // The dynamic property alone selects the rounded frame; the second line edit lacks it and gets
    // the square one. The same option serves both, so differences between the two images come from
    // the widget.
    QLineEdit rounded;
    rounded.setProperty("qlineEditModernStyle", true);
    QLineEdit plain;
    QStyleOptionFrame option;
    option.rect = QRect(0, 0, 60, 22);
    option.palette = testPalette();
    // Rectangle and probe points are the same at each scale, so the plain frame's focus ring must
    // stay two pixels wide however large the interface is.
    option.state = QStyle::State_Enabled | QStyle::State_HasFocus;
    for (QLineEdit* edit : {&rounded, &plain}) {
        const QImage image =
            paint(60, 22, [&](QPainter& p) { style.drawPrimitive(QStyle::PE_FrameLineEdit, &option, &p, edit); });
        // The rounded ring is centred 1.5 in, the plain one 1 in: both cover
        // the second pixel row and column fully.
        EXPECT_EQ(at(image, 1, 11), kFocus);
        EXPECT_EQ(at(image, 30, 1), kFocus);
        EXPECT_EQ(at(image, 58, 11), kFocus);
        EXPECT_EQ(at(image, 30, 11), kButtonNormal);
        // Only the plain ring has sharp bounds to test: it is centred 1 pixel in and two wide, so
        // it covers columns 0 and 1 and leaves column 2 to the fill. The rounded ring is centred
        // 1.5 in and covers column 0 only partly.
        if (edit == &plain) {
            EXPECT_EQ(at(image, 0, 11), kFocus);
            EXPECT_EQ(at(image, 2, 11), kButtonNormal);
        }
    }
    // Without focus the plain frame is one pixel of the active midlight.
    option.state = QStyle::State_Enabled;
    const QImage idle =
        paint(60, 22, [&](QPainter& p) { style.drawPrimitive(QStyle::PE_FrameLineEdit, &option, &p, &plain); });
    EXPECT_EQ(at(idle, 0, 11), kMidlight);
    EXPECT_EQ(at(idle, 1, 11), kButtonNormal);

    // "NoFrame" suppresses the fill as well as the outline, since not a single pixel may be
    // painted.
    QLineEdit frameless;
    frameless.setProperty("NoFrame", true);
    EXPECT_TRUE(isTransparent(
        paint(60, 22, [&](QPainter& p) { style.drawPrimitive(QStyle::PE_FrameLineEdit, &option, &p, &frameless); })));
}

TEST_P(ShadowAtScale, PushButtonFrameFollowsItsState)
{
    QStyleOptionButton option;
    // Tall enough that the middle of each side is straight at scale 3
    // (corner radius 12).
    option.rect = QRect(0, 0, 80, 60);
    option.palette = testPalette();
    // Draws without a widget, so the frame has to follow from the option's state alone.
    const auto draw = [&](QStyle::State state) {
        option.state = state;
        return paint(80, 60,
                     [&](QPainter& p) { style.drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p, nullptr); });
    };
    // The frame is s rounded wide and lies inside the rectangle.
    const int frame = int(std::lround(s()));
    const QImage hovered = draw(QStyle::State_Enabled | QStyle::State_MouseOver);
    // Walks the frame inwards from both the left and right edges. Each pixel must hold the exact
    // colour, so a pen straddling the rectangle's edge and leaving half-covered pixels would fail.
    for (int x = 0; x < frame; ++x) {
        EXPECT_EQ(at(hovered, x, 30), kHoveredFrame) << x;
        EXPECT_EQ(at(hovered, 79 - x, 30), kHoveredFrame) << x;
    }
    EXPECT_EQ(at(hovered, frame, 30), kButtonNormal); // ButtonHoveredColor is 33, 33, 33 too
    EXPECT_EQ(at(hovered, 40, 30), kButtonNormal);

    // Columns 0 and 1 and row 0 carry the focus colour and column 2 is fill again, at each of the
    // three scales.
    const QImage focused = draw(QStyle::State_Enabled | QStyle::State_HasFocus);
    EXPECT_EQ(at(focused, 0, 30), kFocus);
    EXPECT_EQ(at(focused, 1, 30), kFocus);
    EXPECT_EQ(at(focused, 40, 0), kFocus);
    EXPECT_EQ(at(focused, 2, 30), kButtonNormal);

    // A disabled button looks like an idle enabled one.
    EXPECT_EQ(draw(QStyle::State_None), draw(QStyle::State_Enabled));
    // The idle frame is an opaque grey that reaches column 0. Together with the image comparison
    // above, this also fixes the disabled look.
    EXPECT_EQ(at(draw(QStyle::State_Enabled), 0, 30), QColor(93, 93, 93));
}

TEST(ModernDarkShadowControls, ScrollBarLinesDrawNothingAndTheHandleIsAPill)
{
    app();
    ModernDarkShadow style;
    QStyleOptionSlider option;
    option.rect = QRect(0, 0, 60, 14);
    option.orientation = Qt::Horizontal;
    option.palette = testPalette();
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    for (const auto element : {QStyle::CE_ScrollBarAddLine, QStyle::CE_ScrollBarSubLine})
        EXPECT_TRUE(
            isTransparent(paint(60, 14, [&](QPainter& p) { style.drawControl(element, &option, &p, nullptr); })));
    const QImage pill =
        paint(60, 14, [&](QPainter& p) { style.drawControl(QStyle::CE_ScrollBarSlider, &option, &p, nullptr); });
    // Rectangle (1.5, 1.5, 59, 11), radius 5.5: the middle is filled, the
    // corner left outside the arc.
    EXPECT_EQ(at(pill, 30, 7), QColor(144, 144, 144));
    // The corner arc is centred at (7, 7). The nearest point of pixel (2, 2) is (3, 3), about 5.66
    // away and so beyond the radius of 5.5, which leaves the pixel without any coverage,
    // antialiased or not.
    EXPECT_EQ(qAlpha(pill.pixel(2, 2)), 0);
}

// The line is not symmetric. It starts i pixels in and ends at 99 - i + 2, so at scale 1 it runs
// from column 5 to 96, at 1.5 from 7 to 94 and at 3 from 15 to 86.
TEST_P(ShadowAtScale, MenuSeparatorLineRunsFromFiveDesignPixelsInToTwoPastTheOtherInset)
{
    QStyleOptionMenuItem option;
    option.menuItemType = QStyleOptionMenuItem::Separator;
    option.rect = QRect(0, 0, 100, 9);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled;
    const QImage image =
        paint(100, 9, [&](QPainter& p) { style.drawControl(QStyle::CE_MenuItem, &option, &p, nullptr); });
    const int i = truncated(5 * s());
    const QColor line(110, 110, 110);
    // The item background is the palette's window colour made slightly lighter, not the plain
    // window colour, so kWindow itself would not match here.
    const QColor background = kWindow.lighter(103);
    const int y = (0 + 8) / 2;
    // The two end pixels must be line and their outer neighbours background, which fixes both ends
    // exactly. The probe one row above the middle then shows that the line does not spread
    // upwards.
    EXPECT_EQ(at(image, i, y), line);
    EXPECT_EQ(at(image, 99 - i + 2, y), line);
    EXPECT_EQ(at(image, i - 1, y), background);
    EXPECT_EQ(at(image, 99 - i + 3, y), background);
    EXPECT_EQ(at(image, 50, y - 1), background);
}

TEST(ModernDarkShadowControls, TabShapesFillSelectedTabsAndTheHeaderBand)
{
    app();
    ModernDarkShadow style;
    // A real bar with two tabs is passed to the drawing calls, because the unselected case below
    // depends on the bar holding more than one tab.
    QTabBar bar;
    bar.addTab(QStringLiteral("One"));
    bar.addTab(QStringLiteral("Two"));
    QStyleOptionTab option;
    option.rect = QRect(0, 0, 80, 24);
    option.palette = testPalette();
    option.shape = QTabBar::RoundedNorth;
    const auto draw = [&](QStyle::State state, QStyleOptionTab::TabPosition position) {
        option.state = QStyle::State_Enabled | state;
        option.position = position;
        return paint(80, 24, [&](QPainter& p) { style.drawControl(QStyle::CE_TabBarTabShape, &option, &p, &bar); });
    };
    // The selected tab: TabRealBackgroundColor, with its base edge open in
    // the same colour.
    const QImage selected = draw(QStyle::State_Selected, QStyleOptionTab::Middle);
    EXPECT_EQ(at(selected, 40, 12), QColor(63, 63, 63));
    EXPECT_EQ(at(selected, 40, 22), QColor(63, 63, 63));
    // An unselected tab of a bar with two tabs lies in the header band.
    const QImage unselected = draw(QStyle::State_None, QStyleOptionTab::Middle);
    EXPECT_EQ(at(unselected, 40, 12), kTabBackground);
    // "ActiveTabColor" recolours the selected tab.
    bar.setProperty("ActiveTabColor", QColor(Qt::red));
    // The property is set after the earlier drawings and must take effect at once, so the style
    // has to read it from the bar when it draws and not keep an earlier answer.
    EXPECT_EQ(at(draw(QStyle::State_Selected, QStyleOptionTab::Middle), 40, 12), QColor(Qt::red));
}

TEST(ModernDarkShadowControls, BeforeAfterButtonsOutlineOnlyWhenCheckedOrFirst)
{
    app();
    ModernDarkShadow style;
    // The "Before" property on the passed widget selects this look; the option supplies just the
    // checked and marker flags, the rectangle and the palette.
    QWidget before;
    before.setPalette(testPalette());
    before.setProperty("Before", true);
    StyleOptionStyledTabButton option;
    option.rect = QRect(0, 0, 80, 20);
    option.palette = testPalette();
    // Reuses one option record and overwrites both flags on each call, so a drawing does not
    // inherit them from the one before.
    const auto draw = [&](bool checked, bool first) {
        option.checked = checked;
        option.marker = first;
        return paint(80, 20, [&](QPainter& p) {
            style.drawControl(QStyle::ControlElement(CE_PelorStyledTabButton), &option, &p, &before);
        });
    };
    // Unchecked, not the first: the window fill and the bottom line only.
    const QImage plain = draw(false, false);
    EXPECT_EQ(at(plain, 40, 10), kWindow);
    EXPECT_EQ(at(plain, 40, 19), kMidlight);
    EXPECT_EQ(at(plain, 40, 0), kWindow);
    // Checked: the outline is filled with the base colour; its right edge
    // runs half a pen inside the button, its top and left edges half a pen
    // outside.
    const QImage checked = draw(true, false);
    EXPECT_EQ(at(checked, 40, 10), kBase);
    EXPECT_EQ(at(checked, 79, 15), kMidlight);
    EXPECT_EQ(at(checked, 40, 0), kBase);
}

// ---- Complex controls ----

TEST(ModernDarkShadowComplex, SpinBoxShadowStrengthFollowsTheApplicationStyleName)
{
    app();
    // The drawing style is the light variant, whose fill is bright enough to
    // show the shadow's strength; the strength itself comes from the name of
    // the application style.
    ModernLightShadow drawer;
    // The expected shades are looked up in the drawing style's own extended palette, so the test
    // follows the light variant's colours. An invalid result would turn the arithmetic below into
    // a comparison against nothing, hence the assertion.
    const QColor fill = lookupExtendedColor(drawer.extendedPalette(), ComboboxNormalColor, QColor());
    ASSERT_TRUE(fill.isValid());
    QStyleOptionSpinBox option;
    option.rect = QRect(0, 0, 80, 23);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled;
    const struct {
        // A factory and not an object, because installing a style hands it over to QApplication.
        // Each style is thus created just as its turn comes.
        std::function<QStyle*()> make;
        double alpha;
    } cases[] = {{[] { return new ModernDarkShadow; }, 0.2},
                 {[] { return new ModernMidShadow; }, 0.1},
                 {[] { return new ModernLightShadow; }, 0.05},
                 {[] { return QStyleFactory::create(QStringLiteral("Fusion")); }, 0.2}};
    // The drawing style stays the same while the application style changes, so a difference
    // between the images can come only from the latter. Fusion stands for a name outside the
    // family and must give the dark strength, 0.2.
    for (const auto& c : cases) {
        ApplicationStyleScope scope(c.make());
        const QImage image =
            paint(80, 23, [&](QPainter& p) { drawer.drawComplexControl(QStyle::CC_SpinBox, &option, &p, nullptr); });
        // (72, 2) lies in the band above the inner field, within k·width of
        // the gradient's centre (one unit outside the frame's top-right
        // corner), where the shadow has its full alpha.
        const QColor probe = at(image, 72, 2);
        // A black shadow of strength a over a fill value v leaves v * (1 - a). A fill of 200 would
        // become 160, 180 or 190 for 0.2, 0.1 and 0.05; the tolerance of 1.5 absorbs rounding and
        // still keeps such cases apart.
        EXPECT_NEAR(probe.red(), fill.red() * (1 - c.alpha), 1.5) << QApplication::style()->objectName().toStdString();
        // The inner field has the spin box's background colour.
        EXPECT_EQ(at(image, 40, 12), lookupExtendedColor(drawer.extendedPalette(), SpinBoxBackgroundColor, QColor()));
    }
    // Hovered: no shadow, the hovered fill.
    option.state = QStyle::State_Enabled | QStyle::State_MouseOver;
    // By now the last scope has put Fusion back, for which the shadow has its strongest value of
    // 0.2. An exact match with the hovered fill therefore shows that no shadow was drawn.
    const QImage hovered =
        paint(80, 23, [&](QPainter& p) { drawer.drawComplexControl(QStyle::CC_SpinBox, &option, &p, nullptr); });
    EXPECT_EQ(at(hovered, 72, 2), lookupExtendedColor(drawer.extendedPalette(), ComboboxHoveredColor, QColor()));
    // "boxBorder": a square frame and no shadow.
    option.state = QStyle::State_Enabled;
    // The property sits on a widget, so this case passes one while the others pass null.
    // Afterwards the same option is drawn without it, which gives the rounded corner to compare
    // with.
    QSpinBox box;
    box.setProperty("boxBorder", true);
    const QImage square =
        paint(80, 23, [&](QPainter& p) { drawer.drawComplexControl(QStyle::CC_SpinBox, &option, &p, &box); });
    EXPECT_EQ(at(square, 72, 2), fill);
    // The limits of 150 for the square corner and 100 for the rounded one leave a gap, so the two
    // shapes are told apart without fixing an exact antialiased value.
    EXPECT_GT(qAlpha(square.pixel(0, 0)), 150); // a square corner
    option.state = QStyle::State_Enabled;
    const QImage round =
        paint(80, 23, [&](QPainter& p) { drawer.drawComplexControl(QStyle::CC_SpinBox, &option, &p, nullptr); });
    EXPECT_LT(qAlpha(round.pixel(0, 0)), 100); // a rounded one
}

// The brightest colour of an image file rendered at its natural size.
QColor brightestOf(const QString& path)
{
    // Works on the image file directly, without the style, so callers get a reference colour that
    // owes nothing to the drawing code under test.
    QSvgRenderer renderer(path);
    QImage image(renderer.defaultSize(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    // Starts from transparent black, and only a fully opaque pixel with a greater grey value
    // replaces it, which keeps antialiased edges out. If the file yields no opaque pixel, or its
    // opaque pixels are all black, the result keeps alpha 0.
    QColor best(Qt::transparent);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255 && qGray(image.pixel(x, y)) > qGray(best.rgba()))
                best = image.pixelColor(x, y);
    return best;
}

TEST(ModernDarkShadowComplex, ComboArrowIsLightenedOnlyUnderTheDarkShadowStyle)
{
    app();
    QStyleOptionComboBox option;
    option.rect = QRect(0, 0, 120, 24);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled;
    option.subControls = QStyle::SC_All;
    for (const char* name : {"ModernDarkShadow", "ModernLightShadow"}) {
        // Installing one of these styles puts arrow images into the global pixmap cache, so it is
        // emptied before the new style goes in. Otherwise a pixmap left by an earlier case or test
        // could be drawn in place of this one.
        QPixmapCache::clear();
        ApplicationStyleScope scope(name == QLatin1String("ModernDarkShadow")
                                        ? static_cast<QStyle*>(new ModernDarkShadow)
                                        : new ModernLightShadow);
        // The light variant derives from ModernDarkShadow, so the cast holds for both names. The
        // object belongs to QApplication and must not be used once the scope is gone.
        auto* drawer = static_cast<ModernDarkShadow*>(QApplication::style());
        const QColor source =
            brightestOf(QStringLiteral(":/Styles/%1/topbar/arrow_down-normal.svg").arg(QLatin1String(name)));
        // Checks that the image really supplied an opaque colour. Without that, the counts below
        // would search for black or transparent values and mean nothing.
        ASSERT_EQ(source.alpha(), 255) << name;
        // A factor of 150 raises the colour's HSV value by half. Only the application style named
        // ModernDarkShadow asks for it; the light variant shows the image's colour as stored.
        const QColor expected = name == QLatin1String("ModernDarkShadow") ? source.lighter(150) : source;
        const QImage image =
            paint(120, 24, [&](QPainter& p) { drawer->drawComplexControl(QStyle::CC_ComboBox, &option, &p, nullptr); });
        const QRect arrow = drawer->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, nullptr);
        // The image's opaque colour shows in the arrow rectangle lightened
        // by the expected factor, and not by the other one.
        const QColor other = name == QLatin1String("ModernDarkShadow") ? source : source.lighter(150);
        int found = 0;
        int foundOther = 0;
        for (int y = arrow.top(); y <= arrow.bottom(); ++y)
            for (int x = arrow.left(); x <= arrow.right(); ++x) {
                // Each match adds 1 through the conversion from bool. rgb() carries full alpha, so
                // only opaque pixels can match, and the antialiased rim of the arrow is ignored.
                found += image.pixel(x, y) == expected.rgb();
                foundOther += image.pixel(x, y) == other.rgb();
            }
        EXPECT_GT(found, 0) << name;
        EXPECT_EQ(foundOther, 0) << name;
    }
}

TEST(ModernDarkShadowComplex, ComboArrowIsCheckedOnlyWhileActiveAndNotEditable)
{
    app();
    QPixmapCache::clear();
    ApplicationStyleScope scope(new ModernDarkShadow);
    auto* drawer = static_cast<ModernDarkShadow*>(QApplication::style());
    // Hovering or pressing selects the checked image only while the box is not editable: the third
    // case is hovered like the first, yet expects the normal image. A disabled box has its own
    // image.
    const struct {
        QStyle::State state;
        bool editable;
        const char* image;
    } cases[] = {
        {QStyle::State_Enabled | QStyle::State_MouseOver, false, "checked"},
        {QStyle::State_Enabled | QStyle::State_Sunken, false, "checked"},
        {QStyle::State_Enabled | QStyle::State_MouseOver, true, "normal"},
        {QStyle::State_Enabled, false, "normal"},
        {QStyle::State_None, false, "disabled"},
    };
    for (const auto& c : cases) {
        QStyleOptionComboBox option;
        option.rect = QRect(0, 0, 120, 24);
        option.palette = testPalette();
        option.state = c.state;
        option.editable = c.editable;
        option.subControls = QStyle::SC_All;
        const QImage image =
            paint(120, 24, [&](QPainter& p) { drawer->drawComplexControl(QStyle::CC_ComboBox, &option, &p, nullptr); });
        const QRect arrow = drawer->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, nullptr);
        int found = 0;
        // Searches the arrow rectangle for the brightest colour of each of the three images. The
        // expected one must occur and the other two must not, so the check relies on these colours
        // being different from one another.
        for (const char* other : {"checked", "normal", "disabled"}) {
            const QColor colour =
                brightestOf(
                    QStringLiteral(":/Styles/ModernDarkShadow/topbar/arrow_down-%1.svg").arg(QLatin1String(other)))
                    .lighter(150);
            int count = 0;
            for (int y = arrow.top(); y <= arrow.bottom(); ++y)
                for (int x = arrow.left(); x <= arrow.right(); ++x)
                    count += image.pixel(x, y) == colour.rgb();
            if (QLatin1String(other) == QLatin1String(c.image))
                found = count;
            else
                EXPECT_EQ(count, 0) << c.image << " drew " << other;
        }
        EXPECT_GT(found, 0) << c.image;
    }
}

// What a probed pixel must show: Line is the palette's midlight, Base its base colour, and Empty
// means alpha 0, so nothing was painted.
enum class Mark { Line, Base, Empty };

// One dock frame: the area as the integer the option takes, with 0 for no area, the four margins,
// and the points to probe within a 40 by 30 rectangle. Column 39 and row 29 are therefore the
// right and bottom edges.
struct DockCase {
    int area;
    int marginLeft, marginTop, marginRight, marginBottom;
    std::vector<std::pair<QPoint, Mark>> probes;
};

TEST(ModernDarkShadowComplex, LineDockFrameDrawsTheLinesItsAreaAndMarginsAsk)
{
    app();
    ModernDarkShadow style;
    // Margins act together with the area. In a right dock the left edge has a line at margin 0 and
    // loses it at 3, while margin 1 brings one to the right edge. Without an area, margins of 1 on
    // all sides still give lines only at the left and right, with base colour at top and bottom.
    const DockCase cases[] = {
        {Qt::LeftDockWidgetArea, 1, 0, 0, 0,
         {{{20, 29}, Mark::Line}, {{0, 15}, Mark::Line}, {{39, 15}, Mark::Empty}, {{10, 14}, Mark::Line},
          {{10, 13}, Mark::Base}, {{30, 14}, Mark::Base}}},
        {Qt::LeftDockWidgetArea, 0, 0, 2, 0, {{{0, 15}, Mark::Empty}, {{39, 15}, Mark::Line}}},
        {Qt::RightDockWidgetArea, 0, 0, 0, 0,
         {{{0, 15}, Mark::Line}, {{39, 15}, Mark::Empty}, {{20, 29}, Mark::Line}, {{10, 14}, Mark::Base}}},
        {Qt::RightDockWidgetArea, 3, 0, 1, 0, {{{0, 15}, Mark::Empty}, {{39, 15}, Mark::Line}}},
        {Qt::TopDockWidgetArea, 0, 1, 0, 0,
         {{{39, 15}, Mark::Line}, {{20, 0}, Mark::Line}, {{20, 29}, Mark::Base}, {{0, 15}, Mark::Empty}}},
        {Qt::BottomDockWidgetArea, 0, 0, 0, 1, {{{20, 0}, Mark::Base}, {{20, 29}, Mark::Line}}},
        {0, 1, 1, 1, 1, {{{0, 15}, Mark::Line}, {{39, 15}, Mark::Line}, {{20, 29}, Mark::Base}, {{20, 0}, Mark::Base}}},
    };
    for (const DockCase& c : cases) {
        StyleOptionLineDock option;
        option.rect = QRect(0, 0, 40, 30);
        option.palette = testPalette();
        option.dockArea = c.area;
        option.marginLeft = c.marginLeft;
        option.marginTop = c.marginTop;
        option.marginRight = c.marginRight;
        option.marginBottom = c.marginBottom;
        // Covers columns 5 to 24 and rows 10 to 14, so its last row is 14. The left dock draws a
        // line there: (10, 14) is line, (10, 13) above it is fill, and (30, 14) lies past its end.
        // The right dock shows fill at (10, 14).
        option.tailSeparator = QRect(5, 10, 20, 5);
        const QImage image = paint(40, 30, [&](QPainter& p) {
            style.drawComplexControl(QStyle::ComplexControl(CC_LineDockFrame), &option, &p, nullptr);
        });
        for (const auto& [point, mark] : c.probes) {
            const QColor got = at(image, point.x(), point.y());
            // Names area and point in the failure text, since the probes share the same three
            // expectations and the source line alone would not tell them apart.
            const QString where = QStringLiteral("area %1 at %2,%3").arg(c.area).arg(point.x()).arg(point.y());
            switch (mark) {
            case Mark::Line: EXPECT_EQ(got, kMidlight) << where.toStdString(); break;
            case Mark::Base: EXPECT_EQ(got, kBase) << where.toStdString(); break;
            case Mark::Empty: EXPECT_EQ(got.alpha(), 0) << where.toStdString(); break;
            }
        }
    }
}

TEST(ModernDarkShadowComplex, PanelHeaderFillsItsBandAndDrawsItsLines)
{
    app();
    ModernDarkShadow style;
    // Each call builds a fresh record and lets the callback change it, so flags set for one
    // picture cannot leak into the next.
    const auto draw = [&](const std::function<void(StyleOptionPanelHeader&)>& set) {
        StyleOptionPanelHeader option;
        option.rect = QRect(0, 0, 100, 30);
        option.palette = testPalette();
        option.headerHeight = 24;
        set(option);
        return paint(100, 30, [&](QPainter& p) {
            style.drawComplexControl(QStyle::ComplexControl(CC_PanelHeader), &option, &p, nullptr);
        });
    };
    const QImage plain = draw([](StyleOptionPanelHeader&) {});
    // With a header height of 24 the band fills rows up to 21 and stops one column short of the
    // right edge. The line lies in row 22 and does reach column 99, and from row 23 on the picture
    // stays empty.
    EXPECT_EQ(at(plain, 0, 0), kTabBackground);
    EXPECT_EQ(at(plain, 98, 21), kTabBackground);
    EXPECT_EQ(at(plain, 99, 10).alpha(), 0);
    EXPECT_EQ(at(plain, 50, 22), kMidlight);
    EXPECT_EQ(at(plain, 99, 22), kMidlight);
    EXPECT_EQ(at(plain, 50, 23).alpha(), 0);
    EXPECT_EQ(at(plain, 50, 29).alpha(), 0);

    const QImage edged = draw([](StyleOptionPanelHeader& o) { o.bottomEdge = true; });
    EXPECT_EQ(at(edged, 50, 29), kMidlight);

    // noBottomLine outranks bottomEdge: with both set, neither the line under the band nor the one
    // at the lower edge of the rectangle appears.
    const QImage noLine = draw([](StyleOptionPanelHeader& o) {
        o.noBottomLine = true;
        o.bottomEdge = true;
    });
    EXPECT_EQ(at(noLine, 50, 22).alpha(), 0);
    EXPECT_EQ(at(noLine, 50, 29).alpha(), 0);

    const QImage rounded = draw([](StyleOptionPanelHeader& o) { o.roundedTop = true; });
    EXPECT_EQ(at(rounded, 50, 10), kTabBackground);
    EXPECT_EQ(at(rounded, 0, 0).alpha(), 0); // outside the corner arc
    EXPECT_EQ(at(rounded, 50, 22), kMidlight);

    // Counts pixels that differ from the band colour in rows 0 to 19 and columns 11 to 89. This
    // area stays clear of the line in row 22 and of the sides, so with a plain band anything
    // counted is title text.
    const auto titleInk = [](const QImage& image) {
        int ink = 0;
        for (int y = 0; y <= 19; ++y)
            for (int x = 11; x <= 89; ++x)
                ink += at(image, x, y) != kTabBackground;
        return ink;
    };
    EXPECT_GT(titleInk(draw([](StyleOptionPanelHeader& o) {
                  o.showTitle = 1;
                  o.title = QStringLiteral("Layers");
              })),
              0);
    // The title string alone draws nothing; showTitle has to be set as well.
    EXPECT_EQ(titleInk(draw([](StyleOptionPanelHeader& o) { o.title = QStringLiteral("Layers"); })), 0);
}

TEST(ModernDarkShadowComplex, HoveredTextOnlyToolButtonGlowsInTheHoverColour)
{
    app();
    ModernDarkShadow style;
    QToolButton button;
    button.setProperty("pelorShape", QStringLiteral("None"));
    QStyleOptionToolButton option;
    option.rect = QRect(0, 0, 90, 30);
    option.palette = testPalette();
    option.text = QStringLiteral("Glow");
    option.font = QApplication::font();
    option.toolButtonStyle = Qt::ToolButtonTextOnly;
    option.subControls = QStyle::SC_ToolButton;
    const auto draw = [&](QStyle::State state) {
        option.state = state;
        return paint(90, 30,
                     [&](QPainter& p) { style.drawComplexControl(QStyle::CC_ToolButton, &option, &p, &button); });
    };
    // The idle image serves as a mask for the text. The glow is what the hovered image adds where
    // the idle one is empty.
    const QImage idle = draw(QStyle::State_Enabled);
    const QImage hovered = draw(QStyle::State_Enabled | QStyle::State_MouseOver);
    const QImage disabledHover = draw(QStyle::State_MouseOver);
    int glow = 0;
    int peak = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 90; ++x) {
            // Skips pixels that the idle text already covers and pixels that hovering leaves
            // empty, so only the halo around the letters is measured.
            if (qAlpha(idle.pixel(x, y)) != 0 || qAlpha(hovered.pixel(x, y)) == 0)
                continue;
            const QColor c = at(hovered, x, y);
            ++glow;
            peak = std::max(peak, c.alpha());
            // Faint pixels lose precision in premultiplied storage.
            if (c.alpha() >= 64) {
                // At alpha 64 one step of a premultiplied channel is worth about 4 units of the
                // real colour, so rounding alone can shift the value by about 2. The tolerance of
                // 3 allows for that.
                EXPECT_NEAR(c.red(), 215, 3);
                EXPECT_NEAR(c.blue(), 215, 3);
            }
        }
    EXPECT_GT(glow, 20);
    // The glow formula tops out at 128, half opacity. The lower limit of 100 requires that some
    // pixel comes close to that peak, so a uniformly faint halo would not pass.
    EXPECT_LE(peak, 128);
    EXPECT_GE(peak, 100);
    // The glow needs the button enabled.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 90; ++x)
            if (qAlpha(idle.pixel(x, y)) == 0) {
                ASSERT_EQ(qAlpha(disabledHover.pixel(x, y)), 0) << x << "," << y;
            }
}

TEST(ModernDarkShadowComplex, SliderGrooveTakesTheRecordsBrushUnlessItIsTransparent)
{
    app();
    ModernDarkShadow style;
    StyleOptionGrooveSlider option;
    option.rect = QRect(0, 0, 200, 15);
    option.palette = testPalette();
    option.orientation = Qt::Horizontal;
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.sliderPosition = option.sliderValue = 50;
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    // Searches a whole column because the test fixes the colours and not the rows the thin track
    // occupies. Only opaque pixels of exactly that colour count.
    const auto columnHas = [](const QImage& image, int x, const QColor& colour) {
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == colour.rgb())
                return true;
        return false;
    };
    // The position is 50 of 100, so the handle sits near the middle and columns 30 and 170 lie
    // clear of it on either side: the passed part and the part still ahead.
    const QColor left(126, 126, 126);
    const QColor right(30, 30, 30);
    const auto draw = [&] {
        return paint(200, 15, [&](QPainter& p) { style.drawComplexControl(QStyle::CC_Slider, &option, &p, nullptr); });
    };
    const QImage own = draw();
    EXPECT_TRUE(columnHas(own, 30, left));
    EXPECT_TRUE(columnHas(own, 170, right));
    // An opaque brush in the record replaces both colours, so the distinction between the two
    // sides of the handle disappears.
    option.groove = QBrush(Qt::red);
    const QImage red = draw();
    EXPECT_TRUE(columnHas(red, 30, Qt::red));
    EXPECT_TRUE(columnHas(red, 170, Qt::red));
    EXPECT_FALSE(columnHas(red, 30, left));
    EXPECT_FALSE(columnHas(red, 170, right));
}

TEST(ModernDarkShadowComplex, ComboFramePenWidensWithFocusAndTurnsBlueWhenActive)
{
    app();
    ApplicationStyleScope scope(new ModernDarkShadow); // the arrow images come from its folder
    ModernDarkShadow style;
    QStyleOptionComboBox option;
    option.rect = QRect(0, 0, 120, 24);
    option.palette = testPalette();
    option.subControls = QStyle::SC_ComboBoxFrame | QStyle::SC_ComboBoxEditField | QStyle::SC_ComboBoxArrow;
    const auto draw = [&](QStyle::State state) {
        option.state = QStyle::State_Enabled | state;
        return paint(120, 24,
                     [&](QPainter& p) { style.drawComplexControl(QStyle::CC_ComboBox, &option, &p, nullptr); });
    };
    const QColor frame(93, 93, 93);
    // Three looks are told apart by columns 0 and 1: idle has one frame pixel and then fill, focus
    // widens the same grey to two, and focus combined with hovering turns both blue.
    const QImage idle = draw(QStyle::State_None);
    EXPECT_EQ(at(idle, 0, 12), frame);
    EXPECT_EQ(at(idle, 1, 12), QColor(33, 33, 33));
    const QImage focused = draw(QStyle::State_HasFocus);
    EXPECT_EQ(at(focused, 0, 12), frame);
    EXPECT_EQ(at(focused, 1, 12), frame);
    const QImage active = draw(QStyle::State_HasFocus | QStyle::State_MouseOver);
    EXPECT_EQ(at(active, 0, 12), kFocus);
    EXPECT_EQ(at(active, 1, 12), kFocus);
}

TEST(ModernDarkShadowComplex, EmptyAndTinyRectanglesAreDrawnWithoutFault)
{
    app();
    ApplicationStyleScope scope(new ModernDarkShadow);
    ModernDarkShadow style;
    // A default QRect has width 0 and a right edge left of its left edge, so code that subtracts
    // insets or divides by a size meets zero and negative values here. The other two are smaller
    // than the pens and corner radii in use.
    for (const QRect rect : {QRect(), QRect(0, 0, 1, 1), QRect(0, 0, 2, 3)}) {
        QImage image(8, 8, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QStyleOptionSpinBox spin;
        QStyleOptionComboBox combo;
        QStyleOptionSlider slider;
        QStyleOptionToolButton tool;
        StyleOptionLineDock dock;
        StyleOptionPanelHeader header;
        StyleOptionColorSlider colour;
        StyleOptionDualSlider dual;
        StyleOptionMainWindowSeparators separators;
        // Pairs each control with a record of its proper type, so the drawing code runs past its
        // type checks and into the geometry. The slider and dock records serve two controls each.
        const std::pair<unsigned, QStyleOptionComplex*> controls[] = {
            {QStyle::CC_SpinBox, &spin},        {QStyle::CC_ComboBox, &combo},  {QStyle::CC_Slider, &slider},
            {QStyle::CC_ScrollBar, &slider},    {QStyle::CC_ToolButton, &tool}, {CC_LineDockFrame, &dock},
            {CC_PanelHeader, &header},          {CC_ColorSlider, &colour},      {CC_DualSlider, &dual},
            {CC_MainWindowSeparators, &separators}, {CC_FloatingDockFrame, &dock}};
        for (const auto& [control, option] : controls) {
            option->rect = rect;
            // Enabled and hovered, so the branches for hover effects meet the tiny rectangles as
            // well.
            option->state = QStyle::State_Enabled | QStyle::State_MouseOver;
            style.drawComplexControl(QStyle::ComplexControl(control), option, &painter, nullptr);
        }
        // Repeats the tool button with text, because the text-only style takes the path with the
        // glow, which has to build an image from the button's size.
        tool.toolButtonStyle = Qt::ToolButtonTextOnly;
        tool.text = QStringLiteral("x");
        style.drawComplexControl(QStyle::CC_ToolButton, &tool, &painter, nullptr);
        QStyleOptionMenuItem item;
        item.rect = rect;
        for (const auto type :
             {QStyleOptionMenuItem::Normal, QStyleOptionMenuItem::Separator, QStyleOptionMenuItem::SubMenu}) {
            item.menuItemType = type;
            style.drawControl(QStyle::CE_MenuItem, &item, &painter, nullptr);
        }
        QStyleOptionTab tab;
        tab.rect = rect;
        style.drawControl(QStyle::CE_TabBarTabShape, &tab, &painter, nullptr);
        slider.rect = rect;
        style.drawControl(QStyle::CE_ScrollBarSlider, &slider, &painter, nullptr);
        style.drawControl(QStyle::ControlElement(CE_PelorPopupPanel), &tab, &painter, nullptr);
    }
    // There is no picture to compare: reaching this point without a crash or a failed assertion is
    // the result.
    SUCCEED() << "no fault at empty, one-pixel and tiny rectangles";
}

TEST(ModernDarkShadowComplex, ScrollBarBorderLinesFollowTheWidgetsHooks)
{
    app();
    ModernDarkShadow style;
    QStyleOptionSlider option;
    option.rect = QRect(0, 0, 14, 120);
    option.palette = testPalette();
    option.orientation = Qt::Vertical;
    option.state = QStyle::State_Enabled;
    // A page of 10 in a range of 1000 keeps the handle short, and with the position left at its
    // start it stays at the top, far from the probes in rows 60, 110 and 119.
    option.minimum = 0;
    option.maximum = 1000;
    option.pageStep = 10;
    option.subControls = QStyle::SC_ScrollBarSlider;
    // Each hook is the name of a dynamic property set to true on the scroll bar. The empty name is
    // the default look, with lines at the left and right but none at the bottom.
    const struct {
        const char* hook;
        bool left, right, bottom, top;
    } cases[] = {
        {"", true, true, false, false},
        {"noScrollLeftBorder", false, true, false, false},
        {"noScrollRightBorder", true, false, false, false},
        {"drawScrollEndLines", true, true, true, true},
        {"OnlyEndBorder", true, true, true, false},
    };
    for (const auto& c : cases) {
        QScrollBar bar(Qt::Vertical);
        if (*c.hook)
            bar.setProperty(c.hook, true);
        const QImage image =
            paint(14, 120, [&](QPainter& p) { style.drawComplexControl(QStyle::CC_ScrollBar, &option, &p, &bar); });
        // Probed away from the handle, which sits at the top.
        EXPECT_EQ(at(image, 0, 110), c.left ? kMidlight : kBase) << c.hook;
        EXPECT_EQ(at(image, 13, 110), c.right ? kMidlight : kBase) << c.hook;
        EXPECT_EQ(at(image, 7, 119), c.bottom ? kMidlight : kBase) << c.hook;
        // The middle of the groove must stay base colour under each hook, so the lines are
        // confined to the borders.
        EXPECT_EQ(at(image, 7, 60), kBase) << c.hook;
    }
}

TEST(ModernDarkShadowSetup, InstallingCachesTheApplicationStylesDropDownArrows)
{
    app();
    // Emptied before the style is installed, so a pixmap found afterwards can only have been put
    // there by the installation or by something it triggered. The resource path itself serves as
    // the cache key.
    QPixmapCache::clear();
    ApplicationStyleScope scope(new ModernMidShadow);
    QPixmap pixmap;
    for (const char* state : {"checked", "normal", "disabled"})
        EXPECT_TRUE(QPixmapCache::find(
            QStringLiteral(":/Styles/ModernMidShadow/topbar/arrow_down-%1.svg").arg(QLatin1String(state)), &pixmap))
            << state;
}

// True if column x contains at least one opaque pixel of exactly this colour. It lets a test name
// a horizontal position without fixing the row.
bool columnHolds(const QImage& image, int x, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        if (image.pixel(x, y) == colour.rgb())
            return true;
    return false;
}

TEST(ModernDarkShadowComplex, RangeSliderDrawsGrooveMiddleAreaAndHalfDiscHandles)
{
    app();
    ApplicationStyleScope scope(new ModernDarkShadow); // the handle colours are the application style's
    ModernDarkShadow style;
    StyleOptionDualSlider option;
    option.rect = QRect(0, 0, 200, 15);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled;
    // Transparent brushes leave the choice to the style, so the first pictures show its own
    // colours. Opaque brushes are set further down.
    option.groove = QBrush(Qt::transparent);
    option.middle = QBrush(Qt::transparent);
    option.lowerPos = 40;
    option.upperPos = 160;
    option.lowerExtent = 5;
    option.upperExtent = 5;
    option.handleWidth = 10;
    const auto draw = [&] {
        return paint(200, 15, [&](QPainter& p) {
            style.drawComplexControl(QStyle::ComplexControl(CC_DualSlider), &option, &p, nullptr);
        });
    };
    const QColor right(30, 30, 30);
    const QColor middleHover = QColor(126, 126, 126).lighter(120);
    const QColor handle(196, 196, 196);
    const QImage idle = draw();
    EXPECT_TRUE(columnHolds(idle, 20, right));
    EXPECT_FALSE(columnHolds(idle, 100, middleHover));
    // The lower handle is the left half of the disc in (36, 0, 10, 15), the
    // upper one the right half of the disc in (156, 0, 10, 15).
    EXPECT_EQ(at(idle, 38, 7), handle);
    // The lower disc is centred on column 41, so column 38 lies in its drawn left half and 43 in
    // the missing right half. The upper disc is centred on 161, with 163 drawn and 158 missing.
    // Each handle thus faces away from the middle area.
    EXPECT_NE(at(idle, 43, 7), handle);
    EXPECT_EQ(at(idle, 163, 7), handle);
    EXPECT_NE(at(idle, 158, 7), handle);
    option.middleHovered = true;
    EXPECT_TRUE(columnHolds(draw(), 100, middleHover));
    // middleHovered is still set, so the lighter shade of 130 also shows that pressing takes
    // precedence over hovering.
    option.middlePressed = true;
    EXPECT_TRUE(columnHolds(draw(), 100, QColor(126, 126, 126).lighter(130)));
    // Both state flags remain set, yet the plain blue must appear: an opaque middle brush
    // overrides the hover and press shades.
    option.middle = QBrush(Qt::blue);
    option.groove = QBrush(Qt::red);
    const QImage coloured = draw();
    EXPECT_TRUE(columnHolds(coloured, 100, Qt::blue));
    EXPECT_TRUE(columnHolds(coloured, 20, Qt::red));
    EXPECT_FALSE(columnHolds(coloured, 20, right));
}

TEST(ModernDarkShadowComplex, ColourSliderFillsItsTrackAndDrawsATriangleHandle)
{
    app();
    ApplicationStyleScope scope(new ModernDarkShadow);
    ModernDarkShadow style;
    StyleOptionColorSlider option;
    option.rect = QRect(0, 0, 100, 24);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled;
    // With a half width of 5 and a position of 30 the triangle spans columns 30 to 40 and has its
    // apex at 30 + 5 = 35.
    option.handleHalf = 5;
    option.handlePos = 30;
    option.groove = QBrush(Qt::red);
    const QImage image = paint(100, 24, [&](QPainter& p) {
        style.drawComplexControl(QStyle::ComplexControl(CC_ColorSlider), &option, &p, nullptr);
    });
    EXPECT_TRUE(columnHolds(image, 50, Qt::red));
    EXPECT_FALSE(columnHolds(image, 2, Qt::red)); // the track is inset by the handle's half width
    // Apex (35, 9), base from (30, 17) to (40, 17).
    EXPECT_EQ(at(image, 35, 15), QColor(196, 196, 196));
    // Row 20 lies below the triangle's base and below the track, so nothing may be painted there.
    EXPECT_EQ(at(image, 35, 20).alpha(), 0);
}

// ---- Records of the wrong type ----

TEST(ModernDarkShadowComplex, OwnControlsDrawNothingWithoutTheirOwnRecord)
{
    app();
    ApplicationStyleScope scope(new ModernDarkShadow);
    ModernDarkShadow style;
    const QPalette palette = testPalette();
    // Draws on a fresh transparent canvas and requires it to stay that way; the text names the
    // control or element in a failure.
    const auto check = [&](const char* what, const std::function<void(QPainter&)>& draw) {
        EXPECT_TRUE(isTransparent(paint(60, 30, draw))) << what;
    };
    QStyleOptionComplex plain;
    StyleOptionPanelHeader header;
    StyleOptionLineDock dock;
    StyleOptionColorSlider colour;
    StyleOptionDualSlider dual;
    // Gives each record a usable rectangle, palette and enabled state. A control that draws
    // nothing then does so because of the record's type and not because the record is empty.
    for (QStyleOptionComplex* o : std::initializer_list<QStyleOptionComplex*>{&plain, &header, &dock, &colour, &dual}) {
        o->rect = QRect(0, 0, 60, 30);
        o->palette = palette;
        o->state = QStyle::State_Enabled;
    }
    // Set so that the header is complete for its own control, which has to draw it in the
    // counter-check below.
    header.headerHeight = 24;
    // Lists for each control records that are valid in themselves but belong to something else,
    // along with the bare complex option. A style that cast without checking would read fields
    // that these records do not have.
    const struct {
        unsigned control;
        std::vector<QStyleOptionComplex*> wrong;
    } cases[] = {
        {CC_MainWindowSeparators, {&plain, &header}},
        {CC_LineDockFrame, {&plain, &header, &dual}},
        {CC_PanelHeader, {&plain, &dock, &colour}},
        {CC_ColorSlider, {&plain, &dual, &header}},
        {CC_DualSlider, {&plain, &colour, &dock}},
        {QStyle::CC_SpinBox, {&plain, &dock}},
        {QStyle::CC_ComboBox, {&plain}},
        {QStyle::CC_Slider, {&plain, &colour}},
        {QStyle::CC_ScrollBar, {&plain}},
        {QStyle::CC_ToolButton, {&plain, &header}},
    };
    for (const auto& c : cases) {
        for (QStyleOptionComplex* o : c.wrong)
            check(QByteArray::number(c.control, 16).constData(), [&](QPainter& p) {
                style.drawComplexControl(QStyle::ComplexControl(c.control), o, &p, nullptr);
            });
    }
    // The same records draw when given to their own control.
    EXPECT_FALSE(isTransparent(paint(60, 30, [&](QPainter& p) {
        // Counter-check: the very header and dock records refused above must leave ink here, which
        // ties the empty pictures to the mismatch of types.
        style.drawComplexControl(QStyle::ComplexControl(CC_PanelHeader), &header, &p, nullptr);
    })));
    EXPECT_FALSE(isTransparent(paint(60, 30, [&](QPainter& p) {
        style.drawComplexControl(QStyle::ComplexControl(CC_LineDockFrame), &dock, &p, nullptr);
    })));

    QStyleOption plainOption;
    plainOption.rect = QRect(0, 0, 60, 30);
    plainOption.palette = palette;
    QStyleOptionToolButton toolButton;
    toolButton.rect = plainOption.rect;
    toolButton.palette = palette;
    // The two own elements get a bare option and a tool-button option, which is a genuine Qt
    // record of another type.
    for (const unsigned element : {unsigned(CE_PelorToolBarPanel), unsigned(CE_PelorStyledTabButton)})
        for (const QStyleOption* o : std::initializer_list<const QStyleOption*>{&plainOption, &toolButton})
            check("control", [&](QPainter& p) { style.drawControl(QStyle::ControlElement(element), o, &p, nullptr); });
    for (const auto element : {QStyle::PE_FrameLineEdit, QStyle::PE_PanelButtonCommand,
                               QStyle::PrimitiveElement(PE_PelorViewItemBackground),
                               QStyle::PrimitiveElement(PE_PelorToolButtonHover)})
        check("primitive", [&](QPainter& p) { style.drawPrimitive(element, &plainOption, &p, nullptr); });
    // Null painters are refused quietly.
    style.drawComplexControl(QStyle::ComplexControl(CC_PanelHeader), &header, nullptr, nullptr);
    // Passing means returning without a crash. The header used just before is a valid record, so
    // in that call the missing painter is the only reason to stop.
    style.drawControl(QStyle::CE_MenuItem, &plainOption, nullptr, nullptr);
}

TEST(ModernDarkShadowControls, ToolBarPanelReadsTheHandleFlagOfItsRecord)
{
    app();
    ModernDarkShadow style;
    StyleOptionToolBarPanel option;
    option.rect = QRect(0, 0, 60, 30);
    option.palette = testPalette();
    const QImage image = paint(60, 30, [&](QPainter& p) {
        style.drawControl(QStyle::ControlElement(CE_PelorToolBarPanel), &option, &p, nullptr);
    });
    // The panel fills the rectangle less one unit at the bottom in
    // ToolBarBackground.
    EXPECT_EQ(at(image, 30, 15), QColor(63, 63, 63));
    // Row 28 is the last one filled in the 30 pixel high rectangle; row 29 may receive at most
    // half coverage from the outline, with the handle as well as without it.
    EXPECT_EQ(at(image, 30, 28), QColor(63, 63, 63));
    EXPECT_LE(at(image, 30, 29).alpha(), 128); // only the antialiased outline's edge
    option.handle = true;
    const QImage withHandle = paint(60, 30, [&](QPainter& p) {
        style.drawControl(QStyle::ControlElement(CE_PelorToolBarPanel), &option, &p, nullptr);
    });
    EXPECT_LE(at(withHandle, 30, 29).alpha(), 128);
    // Compares whole pictures, so the test requires some visible handle without fixing its shape
    // or place.
    EXPECT_NE(withHandle, image); // the handle is drawn over the panel
}

// ---- Polish ----

TEST(ModernDarkShadowPolish, SpinBoxesTakeRobotoMediumInBold)
{
    app();
    ModernDarkShadow style;
    QSpinBox spin;
    style.polish(&spin);
    // font().family() merely repeats the name that was asked for. QFontInfo, used two lines below,
    // reports the font actually matched and so shows that a Roboto face is available and not a
    // substitute.
    EXPECT_EQ(spin.font().family(), QStringLiteral("Roboto Medium"));
    EXPECT_EQ(spin.font().weight(), int(QFont::Bold));
    EXPECT_TRUE(QFontInfo(spin.font()).family().startsWith(QLatin1String("Roboto")));
    // After unpolish the widget is back at the application's family and normal weight, so the font
    // must not outlive the style that set it.
    style.unpolish(&spin);
    EXPECT_EQ(spin.font().family(), QApplication::font().family());
    EXPECT_EQ(spin.font().weight(), int(QFont::Normal));

    QSpinBox light;
    // The property has to be set before polish, which reads it then. It changes the weight alone;
    // the family stays Roboto Medium.
    light.setProperty("unBoldFont", true);
    style.polish(&light);
    EXPECT_EQ(light.font().family(), QStringLiteral("Roboto Medium"));
    EXPECT_EQ(light.font().weight(), int(QFont::Normal));
}

TEST(ModernDarkShadowPolish, TabWidgetsAndContextPanelsShowTheBaseColour)
{
    app();
    ModernDarkShadow style;
    QTabWidget tabs;
    QWidget context;
    context.setProperty("ContextUI", true);
    QWidget other;
    for (QWidget* w : std::initializer_list<QWidget*>{&tabs, &context, &other}) {
        // Each widget starts with a window colour different from the base colour. The third has
        // neither the type nor the property the style looks for and must come through polish
        // unchanged.
        QPalette palette = testPalette();
        w->setPalette(palette);
        style.polish(w);
    }
    for (QWidget* w : std::initializer_list<QWidget*>{&tabs, &context})
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            EXPECT_EQ(w->palette().color(group, QPalette::Window), kBase);
    style.unpolish(&tabs);
    // Unpolishing does not bring the old window colour back: the palette keeps the base colour.
    // Code that switches styles must set the palette itself if it wants another one.
    EXPECT_EQ(tabs.palette().color(QPalette::Active, QPalette::Window), kBase);
    EXPECT_EQ(other.palette().color(QPalette::Active, QPalette::Window), kWindow);
}

TEST(ModernDarkShadowPolish, TextEditsLoseTheirFrameUnlessTheyAskForIt)
{
    app();
    ModernDarkShadow style;
    QTextEdit bare;
    QTextEdit framed;
    // The frame is set before polish, and "FrameNEED" makes the style leave it alone. The other
    // text edit has no such property and loses its frame.
    framed.setFrameShape(QFrame::Box);
    framed.setProperty("FrameNEED", true);
    style.polish(&bare);
    style.polish(&framed);
    EXPECT_EQ(bare.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(framed.frameShape(), QFrame::Box);
    style.unpolish(&bare);
    // Unpolish gives the text edit a frame again, in the shape QFrame::Panel.
    EXPECT_EQ(bare.frameShape(), QFrame::Panel);
}

TEST(ModernDarkShadowSetup, VariantsKeepTheirNamesAndFolders)
{
    app();
    const std::unique_ptr<ModernDarkShadow> styles[] = {std::make_unique<ModernDarkShadow>(),
                                                        std::make_unique<ModernLightShadow>(),
                                                        std::make_unique<ModernMidShadow>()};
    const char* names[] = {"ModernDarkShadow", "ModernLightShadow", "ModernMidShadow"};
    // The object name matters beyond labelling, since the spin-box shadow and the lightening of
    // the combo arrow follow the application style's name. The resource path keeps its trailing
    // slash, so file names can be appended directly.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(styles[i]->objectName(), QLatin1String(names[i]));
        EXPECT_EQ(styles[i]->property("ResourcePath").toString(),
                  QStringLiteral(":/Styles/%1/").arg(QLatin1String(names[i])));
        EXPECT_EQ(styles[i]->styleKind(), 1);
    }
}

// ---- The text glow ----

// The glow alpha by its definition, in double precision.
int glowAlpha(int e, int radius)
{
    // e is a squared distance, so the limit is squared too. Text itself (e = 0) and anything at
    // radius + 1 or further get no glow.
    const double limit = (radius + 1.0) * (radius + 1.0);
    if (e <= 0 || e >= limit)
        return 0;
    // u is 0 halfway to the limit and 1 at both ends, so the alpha rises and falls along a squared
    // curve. For radius 5 the limit is 36: e = 9 gives sqrt(1/4) = 1/2, u = 0 and alpha 128; e =
    // 25 gives 5/6, u = 2/3 and alpha 14.
    const double u = std::fabs(0.5 - std::sqrt(e / limit)) * 2.0;
    return int(std::lround((1.0 - u) * (1.0 - u) * 128.0));
}

// The glow by the direct search over the (2R + 1)² square of every pixel.
QImage glowBySearch(const QImage& text, int radius, const QColor& colour)
{
    // The slow reference for textGlowImage: each pixel takes the smallest squared distance to a
    // text pixel in its square. With radius 15 that is up to 961 lookups per pixel, which is
    // acceptable only in a test.
    const QImage source = text.convertToFormat(QImage::Format_ARGB32);
    QImage glow(source.size(), QImage::Format_ARGB32);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            // Stands for no text within reach. It is far above the largest limit used here, 256
            // for radius 15, so glowAlpha turns it into 0.
            int e = 1000000;
            if (qAlpha(source.pixel(x, y)) >= 21) {
                e = 0;
            } else {
                // The search window is clipped to the image, so pixels beyond the border count as
                // not being text.
                for (int yy = std::max(0, y - radius); yy <= std::min(source.height() - 1, y + radius); ++yy)
                    for (int xx = std::max(0, x - radius); xx <= std::min(source.width() - 1, x + radius); ++xx)
                        if (qAlpha(source.pixel(xx, yy)) >= 21)
                            e = std::min(e, (xx - x) * (xx - x) + (yy - y) * (yy - y));
            }
            // The glow colour is stored even where alpha is 0. The comparison therefore has to
            // ignore the colour of pixels that are transparent in both images.
            glow.setPixel(x, y, qRgba(colour.red(), colour.green(), colour.blue(), glowAlpha(e, radius)));
        }
    return glow;
}

TEST(TextGlow, PeaksHalfARadiusOutAndEndsOneRadiusPlusOneAway)
{
    const int radius = 5;
    QImage dot(21, 21, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    // An alpha of 21 is the lowest that counts as text, and the pixel at (0, 0) with 20 is just
    // below it, so the pair pins the threshold from both sides.
    dot.setPixel(10, 10, qRgba(255, 255, 255, 21));
    dot.setPixel(0, 0, qRgba(255, 255, 255, 20)); // below the text threshold
    const QImage glow = textGlowImage(dot, radius, QColor(215, 215, 215));
    ASSERT_EQ(glow.size(), dot.size());
    EXPECT_EQ(qAlpha(glow.pixel(10, 10)), 0);    // on the text
    EXPECT_EQ(qAlpha(glow.pixel(13, 10)), 128);  // e = 9 = (R + 1)² / 4
    // Six columns away gives e = 36, which equals the limit for radius 5, so the alpha is 0 by the
    // formula as well.
    EXPECT_EQ(qAlpha(glow.pixel(16, 10)), 0);    // outside the square
    EXPECT_EQ(qAlpha(glow.pixel(14, 13)), 14);   // e = 25: round((1/3)² · 128)
    // Offsets 5 and 3 give e = 34, still below the limit of 36, but the alpha of about 0.4 rounds
    // to 0.
    EXPECT_EQ(qAlpha(glow.pixel(15, 13)), glowAlpha(34, radius));
    EXPECT_EQ(qAlpha(glow.pixel(15, 14)), 0);    // e = 41 > 36
    EXPECT_EQ(qRed(glow.pixel(13, 10)), 215);
    // If the faint pixel at (0, 0) counted as text, e would be 2 here and the alpha about 28.
    EXPECT_EQ(qAlpha(glow.pixel(1, 1)), 0);
}

TEST(TextGlow, MatchesTheDirectSearchAtEveryScale)
{
    app();
    // A fixed seed makes the scattered dots the same in each run, so a mismatch can be reproduced.
    QRandomGenerator random(20261218);
    for (const double scale : {1.0, 1.5, 2.0, 3.0}) {
        // Gives radii of 5, 8, 10 and 15; 7.5 at scale 1.5 rounds up.
        const int radius = int(std::lround(5 * scale));
        // Text as the tool button draws it, and scattered dots whose alphas
        // straddle the text threshold.
        QImage text(int(90 * scale), int(30 * scale), QImage::Format_ARGB32);
        text.fill(Qt::transparent);
        {
            // The block ends the painter before the image is read and copied below.
            QPainter painter(&text);
            QFont font = QApplication::font();
            font.setPixelSize(int(12 * scale));
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(text.rect(), Qt::AlignCenter, QStringLiteral("Ag Wy"));
        }
        QImage dots(37, 23, QImage::Format_ARGB32);
        // Writes each pixel, as a new QImage starts with undefined contents. About 3 in 100 get an
        // alpha from 18 to 23, of which 18 to 20 lie below the threshold of 21 and the rest count
        // as text. The small image also makes many search windows run over the border.
        for (int y = 0; y < dots.height(); ++y)
            for (int x = 0; x < dots.width(); ++x)
                dots.setPixel(x, y, qRgba(0, 0, 0, random.bounded(100) < 3 ? 18 + random.bounded(6) : 0));
        for (const QImage& image : {text, dots}) {
            const QImage fast = textGlowImage(image, radius, QColor(215, 215, 215));
            const QImage reference = glowBySearch(image, radius, QColor(215, 215, 215));
            ASSERT_EQ(fast.size(), reference.size());
            int differing = 0;
            // Counts glowing pixels of the reference, so that two empty images cannot pass as a
            // match.
            int glowing = 0;
            for (int y = 0; y < fast.height(); ++y)
                for (int x = 0; x < fast.width(); ++x) {
                    const QRgb a = fast.pixel(x, y);
                    const QRgb b = reference.pixel(x, y);
                    // Fully transparent pixels compare equal whatever their colour.
                    differing += a != b && (qAlpha(a) != 0 || qAlpha(b) != 0);
                    glowing += qAlpha(b) != 0;
                }
            EXPECT_EQ(differing, 0) << "scale " << scale << " size " << image.width() << "x" << image.height();
            EXPECT_GT(glowing, 50) << "scale " << scale;
        }
    }
}

} // namespace

namespace {

// Every pixel outside `inside` is untouched.
bool staysInside(const QImage& image, const QRect& inside)
{
    // QRect::contains includes the edge pixels, so an outline lying exactly on the rectangle's
    // border passes, and one pixel further out fails even at the faintest alpha.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inside.contains(x, y) && qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace

TEST(ModernDarkShadowControls, CheckedToolButtonOutlinesStayInsideTheButton)
{
    app();
    ModernDarkShadow style;
    // Placed 3 pixels in from the top and left, and the canvas extends 3 pixels past the right and
    // bottom edges. Paint that spills over is thus caught on each side instead of being clipped by
    // the image.
    const QRect button(3, 3, 40, 24);
    for (const bool rectangular : {false, true}) {
        QToolButton widget;
        widget.setProperty("RectangularPushButton", rectangular);
        for (const auto extra : {QStyle::State_None, QStyle::State_MouseOver, QStyle::State_Sunken}) {
            QStyleOption option;
            option.rect = button;
            option.palette = testPalette();
            // State_On marks the button as checked; the loop adds hover or press on top, since
            // each may choose a different outline.
            option.state = QStyle::State_Enabled | QStyle::State_On | extra;
            const QImage image = paint(button.right() + 4, button.bottom() + 4, [&](QPainter& p) {
                style.drawPrimitive(QStyle::PE_PanelButtonTool, &option, &p, &widget);
            });
            EXPECT_TRUE(staysInside(image, button)) << "rectangular " << rectangular << " state " << int(extra);
            // The outline still reaches the button's edge midway along each side.
            EXPECT_GT(qAlpha(image.pixel(button.center().x(), button.top())), 0) << rectangular;
            EXPECT_GT(qAlpha(image.pixel(button.left(), button.center().y())), 0) << rectangular;
        }
    }
}

TEST(ModernDarkShadowControls, IdleComboTextTakesTheButtonTextOfTheComboPalette)
{
    app();
    // Distinct from each other, from the palette's white and from the painter's black pen, so the
    // colour of the text reveals where it was taken from.
    const QColor active(250, 200, 0);
    const QColor disabled(0, 200, 250);
    for (const bool enabled : {true, false}) {
        for (const auto focus : {QStyle::State_None, QStyle::State_HasFocus}) {
            ModernDarkShadow style;
            QStyleOptionComboBox option;
            option.rect = QRect(0, 0, 160, 28);
            option.palette = testPalette();
            option.palette.setColor(QPalette::Active, QPalette::ButtonText, active);
            // Active and inactive get the same colour, because the test distinguishes enabled from
            // disabled and not window activation.
            option.palette.setColor(QPalette::Inactive, QPalette::ButtonText, active);
            option.palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
            option.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) | focus;
            option.editable = false;
            option.currentText = QStringLiteral("MMMMWWW");
            const QImage image = paint(160, 28, [&](QPainter& p) {
                // If the style drew the label with whatever pen the painter holds, the text would
                // come out black and fail the comparison.
                p.setPen(Qt::black); // a fresh painter's pen
                style.drawControl(QStyle::CE_ComboBoxLabel, &option, &p, nullptr);
            });
            const QColor wanted = enabled ? active : disabled;
            int solid = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Antialiased rims are skipped, so only fully covered pixels are compared. The
                    // broad letters of the sample text are there to provide such pixels, and the
                    // count below makes sure that some were found.
                    if (c.alpha() < 255)
                        continue;
                    ++solid;
                    EXPECT_EQ(c.rgb(), wanted.rgb()) << x << "," << y;
                }
            EXPECT_GT(solid, 0) << "enabled " << enabled;
        }
    }
}

TEST(ModernDarkShadowSetup, CheckAndRadioImagesFallBackWithoutWarnings)
{
    app();
    QPixmapCache::clear();
    ApplicationStyleScope scope(new ModernDarkShadow);
    QStyle* style = QApplication::style();
    // Capturing starts after the style has been installed, so only messages logged while the
    // indicators are drawn can fail the test.
    Pelor::Test::LogCapture log;
    bool drewAll = true;
    for (const auto element : {QStyle::PE_IndicatorCheckBox, QStyle::PE_IndicatorRadioButton})
        for (const auto state : {QStyle::State_Off, QStyle::State_On, QStyle::State_NoChange})
            for (const bool enabled : {true, false}) {
                // Covers 2 elements, 3 states and 2 enabled settings, 12 pictures in all. The
                // result is gathered in one flag, and each picture is painted even after one has
                // come out empty, so the log covers the full set.
                QStyleOptionButton option;
                option.rect = QRect(0, 0, 20, 20);
                option.state = state | (enabled ? QStyle::State_Enabled : QStyle::State_None);
                const QImage image = paint(20, 20, [&](QPainter& p) { style->drawPrimitive(element, &option, &p); });
                drewAll = drewAll && !isTransparent(image);
            }
    // The messages are copied before any expectation is evaluated, so the comparison works on what
    // the drawing alone produced.
    const QStringList messages = log.messages();
    EXPECT_TRUE(drewAll);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
}

} // namespace ModernDarkShadowTestFile
