// The modern style's drawing, probed at the pixels its rules fix: rounded
// frames, check boxes, slider grooves, focus frames, tabs, colour buttons,
// scroll bars; the fake-disabled drawing; the lightened arrows of ModernGray;
// polish; options of the wrong record; the shared text glow.

#include "ModernStyleTestSupport.h"

#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleGlow.h"

#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QPixmap>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSet>
#include <QSpinBox>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <qdrawutil.h>

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

// Names of this file, apart from those of the files it is compiled with.
namespace ModernStyleDrawingTestFile {

using namespace ModernTest;

namespace {

// A colour as the raster engine stores it: 8 bits a channel, rounded.
QColor eightBit(const QColor& colour)
{
    // QColor holds 16 bits a channel, and lighter() and darker() can leave a value between two
    // 8-bit steps. QColor's == compares all 16 bits, so such a colour would not equal the one read
    // back from an image. The trip through a 32-bit ARGB value rounds it first: (10, 20,
    // 30).lighter(103) has a blue of about 30.9, which becomes 31.
    return QColor::fromRgba(colour.rgba64().toArgb32());
}

} // namespace

// The frame fills the 60 x 40 image exactly, so column 59 and row 39 are its last ones. Lines are
// probed half way along a side, at (30, 0) or (0, 20), where the round corners cannot reach; the
// corner itself is probed for transparency.
TEST(ModernDrawing, RoundedFramesTakeTheirShapeColours)
{
    auto* style = install(1.0);
    QStyleOptionFrame frame;
    frame.rect = QRect(0, 0, 60, 40);
    frame.palette = knownPalette();
    frame.lineWidth = 1;
    frame.state = QStyle::State_Enabled;
    QFrame widget;

    // Plain "RoundedFill": a midlight ring filled with midlight.
    widget.setProperty("pelorShape", QStringLiteral("RoundedFill"));
    QImage image = paint(QSize(60, 40), [&](QPainter& p) { style->drawPrimitive(QStyle::PE_Frame, &frame, &p, &widget); });
    EXPECT_EQ(pixel(image, 30, 0), QColor(200, 10, 10));
    EXPECT_EQ(pixel(image, 30, 20), QColor(200, 10, 10));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0); // the corner is round

    // Sunken "RoundedFillBack": window fill, dark top-left, light bottom-right.
    widget.setProperty("pelorShape", QStringLiteral("RoundedFillBack"));
    // The sunken bit stays set for the rest of the test, so the zero-width frame and the plain
    // rectangle further down are drawn with it too.
    frame.state |= QStyle::State_Sunken;
    image = paint(QSize(60, 40), [&](QPainter& p) { style->drawPrimitive(QStyle::PE_Frame, &frame, &p, &widget); });
    EXPECT_EQ(pixel(image, 30, 20), QColor(10, 20, 30));
    EXPECT_EQ(pixel(image, 30, 0), QColor(10, 200, 10));
    EXPECT_EQ(pixel(image, 0, 20), QColor(10, 200, 10));
    EXPECT_EQ(pixel(image, 30, 39), QColor(10, 10, 200));
    EXPECT_EQ(pixel(image, 59, 20), QColor(10, 10, 200));

    // Line width 0 draws nothing, whatever the shape.
    frame.lineWidth = 0;
    image = paint(QSize(60, 40), [&](QPainter& p) { style->drawPrimitive(QStyle::PE_Frame, &frame, &p, &widget); });
    EXPECT_TRUE(isBlank(image));

    // Any other shape: a plain midlight rectangle of the scaled line width.
    style->setScale(3.0);
    frame.lineWidth = 1;
    // Without a widget there is no shape property to read, which leads to the plain case. The
    // painted corners at (0, 0) and (59, 39) tell it from the rounded shapes, and the single
    // colour on all sides shows that State_Sunken has no effect on it.
    image = paint(QSize(60, 40), [&](QPainter& p) { style->drawPrimitive(QStyle::PE_Frame, &frame, &p, nullptr); });
    for (const QPoint& pt : {QPoint(0, 0), QPoint(2, 20), QPoint(59, 39)})
        EXPECT_EQ(pixel(image, pt.x(), pt.y()), QColor(200, 10, 10)) << pt.x() << "," << pt.y();
    EXPECT_EQ(qAlpha(image.pixel(3, 20)), 0);
}

TEST(ModernDrawing, StylePanelWithoutRadiusIsQtsPlainRect)
{
    install(1.0);
    const QPalette palette = knownPalette();
    const QRect rect(2, 3, 30, 20);
    const QBrush fill(Qt::blue);
    // The two images are compared as a whole. The rectangle covers columns 2 to 31 and rows 3 to
    // 22 of a 40 x 30 image, so there is a margin on every side, and a line that strays outside
    // the rectangle makes them differ as well.
    const QImage ours = paint(QSize(40, 30), [&](QPainter& p) {
        qDrawStylePanel(&p, rect, palette, QFrame::Plain, 2, &fill, 0);
    });
    const QImage qts = paint(QSize(40, 30), [&](QPainter& p) {
        qDrawPlainRect(&p, rect, palette.color(QPalette::Midlight), 2, &fill);
    });
    EXPECT_EQ(ours, qts);
    // Empty rectangles draw nothing.
    const QImage empty = paint(QSize(40, 30), [&](QPainter& p) {
        qDrawStylePanel(&p, QRect(5, 5, 0, 10), palette, QFrame::Raised, 1, &fill, 4);
        qDrawStylePanel(&p, QRect(5, 5, 10, 0), palette, QFrame::Plain, 1, &fill, 4);
    });
    EXPECT_TRUE(isBlank(empty));
}

TEST(ModernDrawing, CheckBoxImageFollowsTheStateTable)
{
    auto* style = install(1.0);
    using S = QStyle;
    // One row of the table: the option's state bits and the skin file whose colour must show at
    // the centre of the box.
    struct Row {
        QStyle::State state;
        const char* image;
    };
    // The rows fix which bit wins when several are set. Without State_Enabled the disabled image
    // is used even under the mouse. When enabled, pressed beats hovered, so Sunken with MouseOver
    // gives "clicked". State_NoChange selects the partial image and State_On the checked one; with
    // neither, the box counts as unchecked, whether State_Off is given or not.
    const Row rows[] = {
        {S::State_NoChange | S::State_MouseOver, "skin/checkbox-partial-disabled.svg"},
        {S::State_Enabled | S::State_NoChange | S::State_Sunken | S::State_MouseOver,
         "skin/checkbox-partial-clicked.svg"},
        {S::State_Enabled | S::State_NoChange | S::State_MouseOver, "skin/checkbox-partial-hovered.svg"},
        {S::State_Enabled | S::State_NoChange, "skin/checkbox-partial.svg"},
        {S::State_On, "skin/checkbox-checked-disabled.svg"},
        {S::State_Off, "skin/checkbox-normal-disabled.svg"},
        {S::State_Enabled | S::State_On | S::State_Sunken | S::State_MouseOver, "skin/checkbox-checked-clicked.svg"},
        {S::State_Enabled | S::State_Sunken, "skin/checkbox-normal-clicked.svg"},
        {S::State_Enabled | S::State_On | S::State_MouseOver, "skin/checkbox-checked-hovered.svg"},
        {S::State_Enabled | S::State_On, "skin/checkbox-checked.svg"},
        {S::State_Enabled | S::State_MouseOver, "skin/checkbox-normal-hovered.svg"},
        {S::State_Enabled, "skin/checkbox-normal.svg"},
    };
    for (const Row& row : rows) {
        QStyleOptionButton option;
        // The box covers pixels 2 to 17 both ways. (10, 10) is therefore well inside the image,
        // and (1, 1) is the last pixel before it, which has to stay blank.
        option.rect = QRect(2, 2, 16, 16);
        option.state = row.state;
        const QImage image = paint(QSize(20, 20), [&](QPainter& p) {
            style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, nullptr);
        });
        EXPECT_EQ(pixel(image, 10, 10), skinColor(QString::fromLatin1(row.image))) << row.image;
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0) << row.image;
    }
}

TEST(ModernDrawing, FocusedCheckBoxAndRadioButton)
{
    auto* style = install(1.0);
    const QColor focus = roleColor(OnKeyBoardFocusColor);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 16, 16);
    option.palette = knownPalette();
    // State_On and State_HasFocus are set together, so one drawing shows both parts: the focus
    // colour near the left edge in column 1 and the checked image still in the middle. The focus
    // frame must not replace or cover the image.
    option.state = QStyle::State_Enabled | QStyle::State_On | QStyle::State_HasFocus;
    QImage image = paint(QSize(16, 16), [&](QPainter& p) {
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, nullptr);
    });
    EXPECT_EQ(pixel(image, 1, 8), focus);
    EXPECT_EQ(pixel(image, 8, 8), skinColor(QStringLiteral("skin/checkbox-checked.svg")));

    // A focused radio button's image sits one pixel further right.
    option.rect = QRect(0, 0, 20, 20);
    // Without focus the image ends in column 15 and column 16 is blank. With focus column 16 is
    // painted, which is the shift by one. The target is 24 pixels wide, four more than the
    // option's rectangle, so its edge cannot hide the end of the image.
    option.state = QStyle::State_Enabled;
    image = paint(QSize(24, 20), [&](QPainter& p) {
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &p, nullptr);
    });
    EXPECT_EQ(pixel(image, 15, 8), skinColor(QStringLiteral("skin/radiobutton-normal.svg")));
    EXPECT_EQ(qAlpha(image.pixel(16, 8)), 0);
    option.state |= QStyle::State_HasFocus;
    image = paint(QSize(24, 20), [&](QPainter& p) {
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &p, nullptr);
    });
    EXPECT_EQ(pixel(image, 16, 8), skinColor(QStringLiteral("skin/radiobutton-normal.svg")));
}

TEST(ModernDrawing, SliderGrooveColours)
{
    auto* style = install(1.0);
    // No groove brush is set for the first drawing, so it shows the colours the style falls back
    // on. The later steps change the same record, and the order matters: the transparent brush set
    // near the end is still there when the slider is drawn disabled.
    StyleOptionGrooveSlider slider;
    slider.rect = QRect(0, 0, 200, 15);
    slider.orientation = Qt::Horizontal;
    slider.minimum = 0;
    slider.maximum = 100;
    // Position 50 of 0 to 100 puts the handle around the middle of the 200 pixels. Columns 20 and
    // 180 are then far from it, one on each side of the split.
    slider.sliderPosition = 50;
    slider.state = QStyle::State_Enabled;
    slider.palette = knownPalette();
    const auto draw = [&](const QStyleOptionSlider& option) {
        return paint(QSize(200, 15), [&](QPainter& p) { style->drawComplexControl(QStyle::CC_Slider, &option, &p); });
    };
    // The band is 5 pixels thick, (15 - 5) / 2 = 5 from the top; split at the handle.
    const QColor left = roleColor(SliderLeftColor);
    // darker() works on 16-bit channels, so the expected colour has to be rounded to what an image
    // can hold before it is compared with a pixel.
    const QColor right = eightBit(roleColor(WindowBase).darker(120));
    {
        const QImage image = draw(slider);
        EXPECT_EQ(pixel(image, 20, 7), left);
        EXPECT_EQ(pixel(image, 180, 7), right);
        EXPECT_EQ(qAlpha(image.pixel(20, 2)), 0);
        // The handle is a disc of the handle colours at its centre.
        const QRect handle = style->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle);
        EXPECT_EQ(pixel(image, handle.center().x(), handle.center().y()), roleColor(SliderHandleColor));
    }
    // A plain slider option keeps the standard colours too.
    QStyleOptionSlider plain = slider;
    EXPECT_EQ(pixel(draw(plain), 180, 7), right);
    // A groove brush paints both parts, unless it is solid transparent.
    slider.groove = QBrush(QColor(1, 2, 3));
    QImage image = draw(slider);
    EXPECT_EQ(pixel(image, 20, 7), QColor(1, 2, 3));
    EXPECT_EQ(pixel(image, 180, 7), QColor(1, 2, 3));
    // This brush has a solid pattern with an alpha of 0, so it is not the same as no brush.
    // Painting with it would leave the band invisible; the style takes it as a request for the
    // standard colours.
    slider.groove = QBrush(Qt::transparent);
    image = draw(slider);
    EXPECT_EQ(pixel(image, 20, 7), left);
    // Disabled: the disabled handle colour.
    slider.state = QStyle::State_None;
    image = draw(slider);
    const QRect handle = style->subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle);
    EXPECT_EQ(pixel(image, handle.center().x(), handle.center().y()), roleColor(SliderDisableHandleColor));
}

// In the line edit the focus frame is two pixels thick, rows 0 and 1, where the normal frame has
// one row and the base fill starts at row 1. Row 1 is thus the pixel that tells the two apart. Row
// 10 shows that the focus frame leaves the fill alone.
TEST(ModernDrawing, FocusFrames)
{
    auto* style = install(1.0);
    const QColor focus = roleColor(OnKeyBoardFocusColor);
    QStyleOptionFrame edit;
    edit.rect = QRect(0, 0, 60, 20);
    edit.palette = knownPalette();
    edit.lineWidth = 1;
    edit.state = QStyle::State_Enabled | QStyle::State_HasFocus;
    QImage image = paint(QSize(60, 20), [&](QPainter& p) {
        style->drawPrimitive(QStyle::PE_FrameLineEdit, &edit, &p, nullptr);
    });
    EXPECT_EQ(pixel(image, 30, 0), focus);
    EXPECT_EQ(pixel(image, 30, 1), focus);
    EXPECT_EQ(pixel(image, 30, 10), QColor(90, 90, 90)); // base fill
    edit.state = QStyle::State_Enabled;
    image = paint(QSize(60, 20), [&](QPainter& p) {
        style->drawPrimitive(QStyle::PE_FrameLineEdit, &edit, &p, nullptr);
    });
    EXPECT_EQ(pixel(image, 30, 0), QColor(200, 10, 10));
    EXPECT_EQ(pixel(image, 30, 1), QColor(90, 90, 90));

    // The focus ring of a tool button: the focus colour at opacity 0.7 over
    // what lies below.
    QStyleOptionToolButton tool;
    tool.rect = QRect(0, 0, 40, 30);
    tool.palette = knownPalette();
    tool.state = QStyle::State_Enabled | QStyle::State_HasFocus;
    // Naming only the button part keeps a menu part out of the drawing.
    tool.subControls = QStyle::SC_ToolButton;
    QToolButton button;
    button.setProperty("pelorShape", QStringLiteral("ToolType"));
    image = paint(QSize(40, 30), [&](QPainter& p) {
        style->drawComplexControl(QStyle::CC_ToolButton, &tool, &p, &button);
    });
    const QColor below = roleColor(ButtonNormalColor);
    // The ring is blended over the button's normal fill, so its colour is computed channel by
    // channel: a focus value of 200 over 100 gives 0.7 x 200 + 0.3 x 100 = 170. The tolerance of 2
    // takes up the rounding of the opacity and of the 8-bit blending.
    const QColor ring = pixel(image, 20, 1);
    EXPECT_NEAR(ring.red(), 0.7 * focus.red() + 0.3 * below.red(), 2);
    EXPECT_NEAR(ring.green(), 0.7 * focus.green() + 0.3 * below.green(), 2);
    EXPECT_NEAR(ring.blue(), 0.7 * focus.blue() + 0.3 * below.blue(), 2);
}

TEST(ModernDrawing, TabShapeFillsAndExtension)
{
    auto* style = install(1.0);
    QStyleOptionTab tab;
    tab.rect = QRect(0, 0, 60, 24);
    tab.shape = QTabBar::RoundedNorth;
    tab.palette = knownPalette();
    tab.state = QStyle::State_Enabled | QStyle::State_Selected;
    tab.position = QStyleOptionTab::Middle;
    const auto draw = [&](const QWidget* widget) {
        // The image is ten pixels wider than the tab, so column 59, the tab's last one, is not
        // also the edge of the image.
        return paint(QSize(70, 24), [&](QPainter& p) {
            style->drawControl(QStyle::CE_TabBarTabShape, &tab, &p, widget);
        });
    };
    EXPECT_EQ(pixel(draw(nullptr), 30, 12), roleColor(ActiveTabHeaderColor));
    QTabBar bar;
    // The style reads this property from the widget it is handed. When there is no widget, as in
    // the drawing before, or no such property, the colour comes from the role.
    bar.setProperty("ActiveTabColor", QColor(7, 8, 9));
    EXPECT_EQ(pixel(draw(&bar), 30, 12), QColor(7, 8, 9));
    // The selected tab opens into the pane: the tab colour along the bottom,
    // short of both ends.
    const QImage selected = draw(nullptr);
    // Row 23 is the last of the 24 and is blank at this column, while row 22 already has the tab
    // colour. An unselected tab shows its highlight line in row 22 instead, so this pixel is where
    // the two states differ at the bottom.
    EXPECT_EQ(pixel(selected, 30, 22), roleColor(ActiveTabHeaderColor));
    EXPECT_EQ(qAlpha(selected.pixel(30, 23)), 0);

    tab.state = QStyle::State_Enabled;
    QImage other = draw(nullptr);
    EXPECT_EQ(pixel(other, 30, 12), roleColor(TabShadow));
    EXPECT_EQ(pixel(other, 30, 22), roleColor(TabLineHighlight));
    // Every tab but the last reaches one pixel further: clipped to its own
    // rectangle, its right edge then is fill, not frame.
    EXPECT_EQ(pixel(other, 59, 12), roleColor(TabShadow));
    // For the last tab the right frame line falls in column 59 itself. The position is the only
    // thing changed between the two drawings, so the difference in that column comes from it
    // alone.
    tab.position = QStyleOptionTab::End;
    other = draw(nullptr);
    EXPECT_EQ(pixel(other, 59, 12), roleColor(TabLineShadow));
}

TEST(ModernDrawing, ColourButtonSwatch)
{
    auto* style = install(1.0);
    StyleOptionColorButton button;
    button.rect = QRect(0, 0, 40, 24);
    button.palette = knownPalette();
    button.state = QStyle::State_Enabled;
    button.hasColor = true;
    button.color = QColor(12, 34, 56);
    const auto draw = [&]() {
        return paint(QSize(40, 24), [&](QPainter& p) {
            style->drawControl(QStyle::ControlElement(CE_PelorColorButton), &button, &p, nullptr);
        });
    };
    // The colour must reach the centre with the frame and without it. Column 20 and row 12 are the
    // middle of the 40 x 24 button, away from any frame.
    for (const bool framed : {true, false}) {
        button.framed = framed;
        const QImage image = draw();
        EXPECT_EQ(pixel(image, 20, 12), QColor(12, 34, 56)) << framed;
    }
    // Framed, without a colour: the checkerboard's two cells.
    button.framed = true;
    button.hasColor = false;
    QImage image = draw();
    // Which cell comes first does not matter here, so the row's colours are collected in a set.
    // Columns 8 to 31 stay clear of the frame. qRgb() gives an alpha of 255, so the cells also
    // have to be fully opaque to be found.
    QSet<QRgb> seen;
    for (int x = 8; x < 32; ++x)
        seen.insert(image.pixel(x, 12));
    EXPECT_TRUE(seen.contains(qRgb(204, 204, 204)));
    EXPECT_TRUE(seen.contains(qRgb(255, 255, 255)));
    // The frame is the spin-box frame colour.
    EXPECT_EQ(pixel(image, 20, 0), roleColor(SpinBoxFrameColor));
}

TEST(ModernDrawing, ScrollBarTroughAndSlider)
{
    auto* style = install(1.0);
    QStyleOptionSlider bar;
    bar.rect = QRect(0, 0, 200, 12);
    bar.orientation = Qt::Horizontal;
    bar.palette = knownPalette();
    bar.state = QStyle::State_Enabled;
    bar.minimum = 0;
    bar.maximum = 100;
    // By Qt's usual rule the slider takes pageStep / (range + pageStep) of the groove: 100 / (100
    // + 100) is one half. At position 0 it lies at the left end, so column 50 is slider while
    // columns 150 and 190 are trough.
    bar.pageStep = 100;
    bar.sliderPosition = 0;
    bar.subControls = QStyle::SC_All;
    QScrollBar widget(Qt::Horizontal);
    const auto draw = [&]() {
        return paint(QSize(200, 12), [&](QPainter& p) {
            style->drawComplexControl(QStyle::CC_ScrollBar, &bar, &p, &widget);
        });
    };
    QImage image = draw();
    EXPECT_EQ(pixel(image, 150, 0), QColor(200, 10, 10));  // top line
    EXPECT_EQ(pixel(image, 150, 11), QColor(200, 10, 10)); // bottom line
    EXPECT_EQ(pixel(image, 50, 6), roleColor(ScrollSliderColor));
    EXPECT_EQ(pixel(image, 190, 6), QColor(10, 20, 30)); // trough beyond the slider

    // noDownBorder: no bottom line and a slider one pixel taller.
    widget.setProperty("noDownBorder", true);
    image = draw();
    EXPECT_EQ(pixel(image, 150, 11), QColor(10, 20, 30));
    // The slider's lowest row in column 50 is found by walking up from the bottom until a pixel
    // has the slider's colour or that of its frame. Both colours count because the outermost row
    // may belong to the frame, and blended pixels are passed over.
    const int sliderBottomNoBorder = [&] {
        int y = 11;
        while (y > 0 && pixel(image, 50, y) != roleColor(ScrollSliderColor) &&
               pixel(image, 50, y) != roleColor(SliderFrame))
            --y;
        return y;
    }();
    widget.setProperty("noDownBorder", false);
    image = draw();
    int y = 11;
    while (y > 0 && pixel(image, 50, y) != roleColor(ScrollSliderColor) && pixel(image, 50, y) != roleColor(SliderFrame))
        --y;
    // Without the bottom line the slider ends one row lower, hence y + 1. If the slider were not
    // drawn at all, both walks would stop at row 0 and the comparison 0 == 1 would fail, so a
    // missing slider cannot pass unnoticed.
    EXPECT_EQ(sliderBottomNoBorder, y + 1);

    // A disabled bar draws no slider.
    bar.state = QStyle::State_None;
    image = draw();
    EXPECT_EQ(pixel(image, 50, 6), QColor(10, 20, 30));
}

TEST(ModernDrawing, PushButtonPanelColoursByState)
{
    auto* style = install(1.0);
    QStyleOptionButton button;
    button.rect = QRect(0, 0, 60, 25);
    button.palette = knownPalette();
    // One row of the table: the state bits, and the role whose colour has to fill the panel.
    struct Row {
        QStyle::State state;
        ExtendedRole fill;
    };
    using S = QStyle;
    // The order of precedence differs from that of the check box. Here hovered beats pressed, and
    // checked beats pressed, so Sunken shows the clicked colour only when neither of the others is
    // set. A disabled button keeps the normal colour even when it is checked and under the mouse.
    const Row rows[] = {
        {S::State_MouseOver | S::State_On, ButtonNormalColor},
        {S::State_Enabled | S::State_MouseOver | S::State_Sunken, ButtonHoveredColor},
        {S::State_Enabled | S::State_On | S::State_Sunken, ButtonCheckedColor},
        {S::State_Enabled | S::State_Sunken, ButtonClickedColor},
        {S::State_Enabled, ButtonNormalColor},
    };
    for (const Row& row : rows) {
        button.state = row.state;
        const QImage image = paint(QSize(60, 25), [&](QPainter& p) {
            style->drawPrimitive(QStyle::PE_PanelButtonCommand, &button, &p, nullptr);
        });
        EXPECT_EQ(pixel(image, 30, 12), roleColor(row.fill)) << int(row.state);
    }
}

TEST(ModernDrawing, SpinBoxBoxBorderIsSquareAtEveryScale)
{
    // 1.0 is the plain case, 1.5 needs rounding and 3.0 would show at once if the square border
    // were scaled. The option and the widget are made anew after each install, so nothing carries
    // over from the scale before.
    for (const double s : {1.0, 1.5, 3.0}) {
        auto* style = install(s);
        QStyleOptionSpinBox spin;
        spin.rect = QRect(0, 0, 80, 24);
        spin.palette = knownPalette();
        spin.state = QStyle::State_Enabled;
        QSpinBox widget;
        widget.setProperty("boxBorder", true);
        const auto draw = [&]() {
            return paint(QSize(80, 24), [&](QPainter& p) {
                style->drawComplexControl(QStyle::CC_SpinBox, &spin, &p, &widget);
            });
        };
        QImage image = draw();
        // One pixel wide at every scale, and the corner is not cut round.
        EXPECT_EQ(pixel(image, 40, 0), roleColor(SpinBoxFrameColor)) << s;
        EXPECT_EQ(pixel(image, 0, 12), roleColor(SpinBoxFrameColor)) << s;
        EXPECT_EQ(pixel(image, 40, 1), roleColor(SpinBoxBackgroundColor)) << s;
        EXPECT_EQ(pixel(image, 40, 12), roleColor(SpinBoxBackgroundColor)) << s;
        // The corner must be mostly covered, but its exact colour is left open. A rounded frame
        // leaves this pixel fully transparent, as the check after the property is cleared shows.
        EXPECT_GT(qAlpha(image.pixel(0, 0)), 128) << s;
        // Without the property the frame is rounded and s wide (rounded).
        widget.setProperty("boxBorder", false);
        image = draw();
        // At scale 1 the rounded frame is one row thick and row 1 is not frame, so the check
        // starts at 1.5. That width rounds to 2, which puts row 1 inside the frame; at 3.0 rows 0
        // to 2 are.
        if (s >= 1.5) {
            EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << s;
            EXPECT_EQ(pixel(image, 40, 1), roleColor(SpinBoxFrameColor)) << s;
        }
    }
}

TEST(ModernDrawing, FakeDisabledDrawsAsEnabledAndRestoresTheOption)
{
    auto* style = install(1.0);
    QPushButton button;
    // The mark is set before the button is disabled. The assertion that follows stops the test if
    // the two calls together do not give a fake-disabled button, since the comparisons after it
    // would then mean nothing.
    setFakeDisabled(&button, 1, false);
    button.setEnabled(false);
    ASSERT_TRUE(isFakeDisabled(&button));

    QStyleOptionButton option;
    option.rect = QRect(0, 0, 60, 25);
    option.palette = knownPalette();
    option.palette.setCurrentColorGroup(QPalette::Disabled);
    // The option looks as Qt fills it for a disabled widget under the mouse: no State_Enabled, and
    // the palette on its Disabled group. The copy below differs in just these two points and
    // serves as the reference.
    option.state = QStyle::State_MouseOver;
    QStyleOptionButton enabled = option;
    enabled.state |= QStyle::State_Enabled;
    enabled.palette.setCurrentColorGroup(QPalette::Active);

    const QImage fake = paint(QSize(60, 25), [&](QPainter& p) {
        style->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p, &button);
    });
    const QImage reference = paint(QSize(60, 25), [&](QPainter& p) {
        style->drawPrimitive(QStyle::PE_PanelButtonCommand, &enabled, &p, &button);
    });
    EXPECT_EQ(fake, reference);
    // The hovered colour proves that the state was really changed for the drawing. A disabled
    // panel under the mouse has the normal colour, so equality with the reference cannot come from
    // both being drawn disabled.
    EXPECT_EQ(pixel(fake, 30, 12), roleColor(ButtonHoveredColor));
    // The style gets the option through a pointer to const, and callers may go on using the record
    // after the call. Whatever is changed in order to draw must therefore be undone, both the
    // state bits and the palette's current group.
    EXPECT_EQ(option.state, QStyle::State_MouseOver);
    EXPECT_EQ(option.palette.currentColorGroup(), QPalette::Disabled);

    // The same through a control element and a complex control.
    QStyleOptionSpinBox spin;
    spin.rect = QRect(0, 0, 60, 25);
    spin.palette = option.palette;
    // The widget is still the push button although the record is that of a spin box. The
    // fake-disabled mark is looked up on the widget, whatever kind of record comes with it.
    spin.state = QStyle::State_None;
    QImage drawn = paint(QSize(60, 25), [&](QPainter& p) {
        style->drawComplexControl(QStyle::CC_SpinBox, &spin, &p, &button);
    });
    EXPECT_EQ(spin.state, QStyle::State_None);
    EXPECT_EQ(spin.palette.currentColorGroup(), QPalette::Disabled);
    EXPECT_FALSE(isBlank(drawn));
    QStyleOptionButton label = option;
    label.text = QStringLiteral("X");
    drawn = paint(QSize(60, 25), [&](QPainter& p) {
        style->drawControl(QStyle::CE_PushButtonLabel, &label, &p, &button);
    });
    EXPECT_EQ(label.state, QStyle::State_MouseOver);
    EXPECT_EQ(label.palette.currentColorGroup(), QPalette::Disabled);

    // A widget disabled on its own draws disabled.
    QPushButton plain;
    plain.setEnabled(false);
    // The very same option is passed with a widget that lacks the mark, so the widget alone
    // decides between the two results.
    const QImage disabled = paint(QSize(60, 25), [&](QPainter& p) {
        style->drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &p, &plain);
    });
    EXPECT_EQ(pixel(disabled, 30, 12), roleColor(ButtonNormalColor));
}

// ModernGray lightens its arrow images by 150; the other modern styles draw
// them as stored.
TEST(ModernDrawing, GrayArrowsAreLightened)
{
    const QColor stored(100, 60, 20);
    struct Row {
        bool gray;
        int factor;
    };
    for (const Row& row : {Row{false, 100}, Row{true, 150}}) {
        // The two install calls return pointers to different classes. The cast gives the
        // conditional expression a common type, QStyle*.
        QStyle* style = row.gray ? static_cast<QStyle*>(install<ProbeGray>(1.0)) : install<ProbeModern>(1.0);
        // The cache is shared by the whole process, and another test stores an arrow of a
        // different colour under the same key. It is emptied first so that this test meets its own
        // image only.
        QPixmapCache::clear();
        QPixmap arrow(10, 6);
        // A single flat colour makes the factor readable at any pixel of the arrow. The block goes
        // into the cache under the path of the style's own image, so the style draws it in place
        // of the stored picture.
        arrow.fill(stored);
        const QString name = row.gray ? QStringLiteral("ModernGray") : QStringLiteral("ModernStyle");
        QPixmapCache::insert(QStringLiteral(":/Styles/") + name + QStringLiteral("/components/arrow_down-normal.svg"),
                             arrow);
        StyleOptionDropDownArrow option;
        option.state = QStyle::State_Enabled;
        option.arrow = QPolygon(QRect(20, 10, 11, 11)); // centre (25, 15); drawn at (20, 12)
        const QImage image = paint(QSize(40, 30), [&](QPainter& p) {
            style->drawPrimitive(QStyle::PrimitiveElement(PE_PelorDropDownArrow), &option, &p, nullptr);
        });
        // A factor of 100 leaves the colour as it is. With 150, (100, 60, 20) becomes about (150,
        // 90, 30).
        const QColor expected = eightBit(stored.lighter(row.factor));
        // (20, 12) is the image's centre, 5 left of and 3 above the centre of the polygon. At 10 x
        // 6 the image covers columns 15 to 24 and rows 9 to 14, so (17, 9) is in its top row and
        // (25, 12) is the first pixel to its right.
        EXPECT_EQ(pixel(image, 20, 12), expected) << name.toStdString();
        EXPECT_EQ(pixel(image, 17, 9), expected) << name.toStdString();
        EXPECT_EQ(qAlpha(image.pixel(25, 12)), 0) << name.toStdString();
    }
}

TEST(ModernPolish, FontsHoverAndShapes)
{
    auto* style = install(1.0);
    QPushButton bold;
    style->polish(&bold);
    EXPECT_EQ(bold.font().weight(), QFont::Bold);
    EXPECT_TRUE(bold.testAttribute(Qt::WA_Hover));

    QPushButton unbold;
    // The property has to be set before polish() runs, since that is when the font is chosen.
    unbold.setProperty("unBoldFont", true);
    style->polish(&unbold);
    EXPECT_EQ(unbold.font().weight(), QFont::Normal);

    QLabel label;
    style->polish(&label);
    EXPECT_FALSE(label.testAttribute(Qt::WA_Hover));

    QSpinBox spin;
    style->polish(&spin);
    EXPECT_EQ(spin.alignment(), Qt::AlignCenter);
    // Unpolishing takes back the alignment, the bold font and the hover attribute. A spin box
    // handed on to another style would otherwise keep all three.
    style->unpolish(&spin);
    EXPECT_EQ(spin.alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(spin.font().weight(), QFont::Normal);
    EXPECT_FALSE(spin.testAttribute(Qt::WA_Hover));

    QFrame top;
    // The frame starts with a style and margins of its own, so the checks show that polishing
    // removes them and does not merely find defaults.
    top.setFrameStyle(int(QFrame::Box) | int(QFrame::Raised));
    top.setContentsMargins(3, 3, 3, 3);
    top.setProperty("pelorShape", QStringLiteral("TopBar"));
    style->polish(&top);
    EXPECT_EQ(top.contentsMargins(), QMargins());
    EXPECT_EQ(top.frameStyle(), int(QFrame::NoFrame) | int(QFrame::Plain));
    EXPECT_TRUE(top.autoFillBackground());
    // The background is filled from the palette's Window role. The colour must be in all three
    // groups, or the bar would change colour when its window loses focus or is disabled.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        EXPECT_EQ(top.palette().color(group, QPalette::Window), roleColor(TopBarBackground));

    // A named icon without a shape leaves the icon size alone.
    QToolButton tool;
    tool.setIconSize(QSize(13, 13));
    QPixmap red(32, 32);
    red.fill(Qt::red);
    tool.setIcon(QIcon(red));
    tool.setProperty("pelorIcon", QStringLiteral("anything"));
    // A size alone does nothing while no shape is set; the tool button keeps its 13 x 13. With the
    // "ToolButton" shape the property applies, and when it holds an invalid size such as QSize()
    // the size comes from the icon itself, here its 32 x 32 pixmap.
    tool.setProperty("pelorIconSize", QSize(20, 20));
    style->polish(&tool);
    EXPECT_EQ(tool.iconSize(), QSize(13, 13));
    tool.setProperty("pelorShape", QStringLiteral("ToolButton"));
    // The same widget is polished several times, so polishing must follow the properties as they
    // are now and not assume a fresh widget.
    style->polish(&tool);
    EXPECT_EQ(tool.iconSize(), QSize(20, 20));
    tool.setProperty("pelorIconSize", QSize());
    style->polish(&tool);
    EXPECT_EQ(tool.iconSize(), QSize(32, 32));
}

// Options of the wrong record draw nothing.
TEST(ModernDrawing, WrongRecordsDrawNothing)
{
    auto* style = install(1.0);
    // This is the bare base record, with none of the members the controls below need. The style
    // receives it through a base pointer, so a cast without a check of the type would read past
    // the end of the object. Focus is set too, so that a focus frame drawn before the check would
    // show.
    QStyleOptionComplex complex;
    complex.rect = QRect(0, 0, 60, 60);
    complex.palette = knownPalette();
    complex.state = QStyle::State_Enabled | QStyle::State_HasFocus;
    // CC_FloatingDockFrame is left out on purpose of this list: it needs nothing beyond the base
    // record and draws with it, as another test shows. When a control is added that has its own
    // record, it belongs here.
    const unsigned custom[] = {CC_IconButton, CC_MainWindowSeparators, CC_LineDockFrame, CC_PanelHeader,
                          CC_ColorPair,  CC_SmallColorPair,       CC_ColorSlider,   CC_DualSlider};
    for (const unsigned control : custom) {
        const QImage image = paint(QSize(60, 60), [&](QPainter& p) {
            style->drawComplexControl(QStyle::ComplexControl(control), &complex, &p, nullptr);
        });
        EXPECT_TRUE(isBlank(image)) << control;
    }
    for (const auto control : {QStyle::CC_SpinBox, QStyle::CC_ComboBox, QStyle::CC_ScrollBar, QStyle::CC_Slider}) {
        const QImage image = paint(QSize(60, 60), [&](QPainter& p) { style->drawComplexControl(control, &complex, &p); });
        EXPECT_TRUE(isBlank(image)) << int(control);
    }
    QStyleOption plain;
    plain.rect = QRect(0, 0, 60, 60);
    plain.palette = knownPalette();
    plain.state = QStyle::State_Enabled;
    // CE_PelorPopupPanel is absent because it accepts a plain QStyleOption. The program's own
    // elements and Qt's are kept in separate loops, as a braced list in a for loop needs elements
    // of one type.
    for (const unsigned element : {CE_PelorToolBarPanel, CE_PelorColorButton, CE_PelorStyledTabButton}) {
        const QImage image = paint(QSize(60, 60), [&](QPainter& p) {
            style->drawControl(QStyle::ControlElement(element), &plain, &p, nullptr);
        });
        EXPECT_TRUE(isBlank(image)) << element;
    }
    for (const auto element : {QStyle::CE_PushButtonLabel, QStyle::CE_TabBarTabShape, QStyle::CE_MenuItem,
                               QStyle::CE_HeaderSection, QStyle::CE_ScrollBarSlider, QStyle::CE_ComboBoxLabel,
                               QStyle::CE_ShapedFrame}) {
        const QImage image = paint(QSize(60, 60), [&](QPainter& p) { style->drawControl(element, &plain, &p); });
        EXPECT_TRUE(isBlank(image)) << int(element);
    }
    for (const unsigned element : {PE_PelorViewItemBackground, PE_PelorNewsItemPanel, PE_PelorToolButtonFrame,
                              PE_PelorToolButtonHover, PE_PelorDropDownArrow}) {
        const QImage image = paint(QSize(60, 60), [&](QPainter& p) {
            style->drawPrimitive(QStyle::PrimitiveElement(element), &plain, &p, nullptr);
        });
        EXPECT_TRUE(isBlank(image)) << element;
    }
    for (const auto element : {QStyle::PE_Frame, QStyle::PE_FrameLineEdit, QStyle::PE_FrameTabWidget,
                               QStyle::PE_PanelButtonCommand, QStyle::PE_FrameTabBarBase}) {
        const QImage image = paint(QSize(60, 60), [&](QPainter& p) { style->drawPrimitive(element, &plain, &p); });
        EXPECT_TRUE(isBlank(image)) << int(element);
    }
    // Their own records do draw.
    StyleOptionColorPair pair;
    pair.rect = QRect(0, 0, 60, 60);
    pair.front = Qt::red;
    pair.back = Qt::blue;
    const QImage drawn = paint(QSize(60, 60), [&](QPainter& p) {
        style->drawComplexControl(QStyle::ComplexControl(CC_ColorPair), &pair, &p, nullptr);
    });
    const QRect front = style->subElementRect(QStyle::SubElement(SE_ColorPairFront), &pair);
    EXPECT_EQ(pixel(drawn, front.center().x(), front.center().y()), QColor(Qt::red));
}

// The elements that read the widget draw without one.
TEST(ModernDrawing, ElementsDrawWithoutWidget)
{
    auto* style = install(2.0);
    QStyleOptionHeader header;
    header.rect = QRect(0, 0, 60, 20);
    header.text = QStringLiteral("Name");
    StyleOptionToolBarPanel panel;
    panel.rect = QRect(0, 0, 60, 20);
    panel.handle = true;
    StyleOptionStyledTabButton tab;
    tab.rect = QRect(0, 0, 60, 20);
    tab.marker = true;
    tab.caption = QStringLiteral("Tab");
    QStyleOption popup;
    popup.rect = QRect(0, 0, 60, 20);
    QStyleOptionComboBox combo;
    combo.rect = QRect(0, 0, 60, 20);
    combo.currentText = QStringLiteral("Item");
    // The element is stored as a plain number because the rows mix Qt's enumerators with the
    // program's own; it is cast back to the Qt type for the call.
    struct Row {
        unsigned element;
        const QStyleOption* option;
    };
    for (const Row& row : {Row{QStyle::CE_HeaderSection, &header}, Row{QStyle::CE_HeaderLabel, &header},
                           Row{CE_PelorToolBarPanel, &panel}, Row{CE_PelorPopupPanel, &popup},
                           Row{CE_PelorStyledTabButton, &tab}, Row{QStyle::CE_ComboBoxLabel, &combo}}) {
        const QImage image = paint(QSize(60, 20), [&](QPainter& p) {
            style->drawControl(QStyle::ControlElement(row.element), row.option, &p, nullptr);
        });
        EXPECT_FALSE(isBlank(image)) << row.element;
    }
    QStyleOptionToolButton tool;
    tool.rect = QRect(0, 0, 40, 40);
    tool.text = QStringLiteral("Go");
    tool.toolButtonStyle = Qt::ToolButtonTextOnly;
    tool.features = QStyleOptionToolButton::ToolButtonFeatures(0x10);
    tool.state = QStyle::State_Enabled | QStyle::State_MouseOver;
    StyleOptionColorSlider slider;
    slider.rect = QRect(0, 0, 100, 40);
    slider.handleHalf = 5;
    slider.groove = QBrush(Qt::red);
    // Only the first entry names its type. The compiler takes the list's element type from it, and
    // the second entry, a bare pair of braces, is then converted to that type.
    for (const auto& entry :
         {std::pair<unsigned, const QStyleOptionComplex*>{QStyle::CC_ToolButton, &tool}, {CC_ColorSlider, &slider}}) {
        // Not a structured binding: clang 14, the sanitizer builds' compiler,
        // lets no lambda capture one.
        const unsigned control = entry.first;
        const QStyleOptionComplex* option = entry.second;
        const QImage image = paint(QSize(100, 40), [&](QPainter& p) {
            style->drawComplexControl(QStyle::ComplexControl(control), option, &p, nullptr);
        });
        EXPECT_FALSE(isBlank(image)) << control;
    }
}

// The glow against the rule written out directly: the least squared distance
// to a text pixel over the whole square window, in single precision.
TEST(StyleGlow, MatchesTheWindowSearch)
{
    // The fixed seed gives the same dots on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (const int radius : {0, 1, 3, 5, 8}) {
        QImage text(23, 17, QImage::Format_ARGB32);
        text.fill(0);
        // Twelve dots with a random alpha from 0 to 255. Those with 20 or less do not count as
        // text, so the images contain pixels on both sides of that limit.
        for (int i = 0; i < 12; ++i)
            text.setPixel(random.bounded(23), random.bounded(17), qRgba(0, 0, 0, random.bounded(256)));
        const QColor colour(30, 60, 90);
        const QImage glow = textGlowImage(text, radius, colour);
        // The loops below index the glow with the text's coordinates, so a different size has to
        // stop the test here.
        ASSERT_EQ(glow.size(), text.size());
        // The falloff ends at radius + 1. With radius 0 this is 1, and the nearest possible
        // neighbour has a squared distance of 1, which is not below it: there is no glow at all.
        const float outer = float((radius + 1) * (radius + 1));
        for (int y = 0; y < text.height(); ++y) {
            for (int x = 0; x < text.width(); ++x) {
                int expected = 0;
                // Only pixels that are not text themselves can glow; under the text the expected
                // alpha stays 0.
                if (qAlpha(text.pixel(x, y)) <= 20) {
                    // Larger than any squared distance in the image, so a pixel with no text in
                    // its window fails the comparison with outer and gets no glow.
                    long best = 1000000;
                    for (int yy = std::max(0, y - radius); yy <= std::min(text.height() - 1, y + radius); ++yy)
                        for (int xx = std::max(0, x - radius); xx <= std::min(text.width() - 1, x + radius); ++xx)
                            if (qAlpha(text.pixel(xx, yy)) > 20)
                                best = std::min<long>(best, (xx - x) * (xx - x) + (yy - y) * (yy - y));
                    // The window is square but the glow is round. For radius 5 the limit is 36:
                    // text 4 right and 4 down has a squared distance of 32 and still counts, while
                    // the window's corner at 5 and 5 gives 50 and does not.
                    if (best > 0 && float(best) < outer) {
                        // u is 0 half way out and grows to 1 at the text and at the limit. With
                        // radius 5 and a distance of 1, sqrt(1 / 36) is 0.167, u is 0.667 and the
                        // alpha is 0.333 x 0.333 x 128, rounded to 14. A distance of 5 gives the
                        // same 14.
                        const float u = std::fabs(0.5f - std::sqrt(float(best) / outer)) * 2.0f;
                        expected = int(std::lround((1.0f - u) * (1.0f - u) * 128.0f));
                    }
                }
                const QRgb got = glow.pixel(x, y);
                ASSERT_EQ(qAlpha(got), expected) << radius << " at " << x << "," << y;
                if (expected > 0) {
                    // The colour must be exact even where the glow is faint, which needs an image
                    // that is not premultiplied: at alpha 14 a red of 30 would be stored as 2.
                    // Where the alpha is 0 the colour is not checked.
                    ASSERT_EQ(got & 0xffffff, colour.rgb() & 0xffffff);
                }
            }
        }
    }
    // One text pixel: the ring peaks at 128 half way out (distance 3 of radius 5).
    QImage dot(21, 21, QImage::Format_ARGB32);
    dot.fill(0);
    dot.setPixel(10, 10, qRgba(0, 0, 0, 255));
    const QImage ring = textGlowImage(dot, 5, Qt::white);
    // Here sqrt(9 / 36) is exactly 0.5, so u is 0 and the alpha is the full 128. Column 16 is 6
    // away, the first distance outside the radius, and column 10 is the text itself.
    EXPECT_EQ(qAlpha(ring.pixel(13, 10)), 128);
    EXPECT_EQ(qAlpha(ring.pixel(10, 10)), 0);
    EXPECT_EQ(qAlpha(ring.pixel(16, 10)), 0);
    EXPECT_TRUE(textGlowImage(QImage(), 5, Qt::white).isNull());
}

TEST(ModernDrawing, TextOnlyToolButtonGlowsOnlyWhenHoveredAndEnabled)
{
    auto* style = install(1.0);
    QStyleOptionToolButton tool;
    tool.rect = QRect(0, 0, 80, 30);
    tool.palette = knownPalette();
    tool.text = QStringLiteral("Glow");
    tool.toolButtonStyle = Qt::ToolButtonTextOnly;
    tool.subControls = QStyle::SC_ToolButton;
    QToolButton button;
    button.setProperty("pelorShape", QStringLiteral("None"));
    const QColor glow = roleColor(ProductModeHoveredColor);
    // Draws the button in the given state and counts the pixels that look like glow. It writes the
    // state into the shared option, so each call has to pass all the bits it wants.
    const auto glowPixels = [&](QStyle::State state) {
        tool.state = state;
        const QImage image = paint(QSize(80, 30), [&](QPainter& p) {
            style->drawComplexControl(QStyle::CC_ToolButton, &tool, &p, &button);
        });
        int count = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x) {
                const QColor c = pixel(image, x, y);
                // The channels are premultiplied, so green is divided by the alpha before it is
                // compared with the glow's green. Only translucent pixels are looked at, as the
                // glow is never opaque. At a very low alpha the rounding error can exceed 2 and
                // such pixels are missed, which is why the check below asks for more than 20 and
                // not for an exact number.
                if (c.alpha() > 0 && c.alpha() < 255 && std::abs(c.green() * 255 / c.alpha() - glow.green()) <= 2)
                    ++count;
            }
        return count;
    };
    EXPECT_GT(glowPixels(QStyle::State_Enabled | QStyle::State_MouseOver), 20);
    EXPECT_EQ(glowPixels(QStyle::State_Enabled), 0);
    EXPECT_EQ(glowPixels(QStyle::State_MouseOver), 0);
}

// On an image of pixel ratio 2 the panel keeps its logical place and its
// lines stay whole device pixels.
TEST(ModernDrawing, StylePanelAtPixelRatioTwo)
{
    install(1.0);
    const QPalette palette = knownPalette();
    QImage image(80, 60, QImage::Format_ARGB32_Premultiplied);
    // The image has 80 x 60 device pixels, which makes 40 x 30 logical ones. The painter works in
    // logical units and the probes below in device pixels, so the ratio has to be set before the
    // painter is opened.
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        qDrawStylePanel(&painter, QRect(0, 0, 40, 30), palette, QFrame::Plain, 1, nullptr, 4);
    }
    const QColor midlight(200, 10, 10);
    // A line of one logical pixel is two device rows, 0 and 1. Full colour in both and nothing in
    // row 2 shows that it lies on whole device pixels and is not smeared over three. With no brush
    // given, the middle stays blank.
    EXPECT_EQ(pixel(image, 40, 0), midlight);
    EXPECT_EQ(pixel(image, 40, 1), midlight);
    EXPECT_EQ(qAlpha(image.pixel(40, 2)), 0);
    EXPECT_EQ(pixel(image, 40, 59), midlight);
    EXPECT_EQ(pixel(image, 79, 30), midlight);
    EXPECT_EQ(qAlpha(image.pixel(40, 30)), 0);
}

// Every element the modern style draws itself, given its own record with an
// empty rectangle, no widget or no painter: nothing fails, and the painter
// is left as it was.
TEST(ModernDrawing, EmptyRectanglesNullWidgetsAndNullPainters)
{
    auto* style = install(3.0);
    // The records are left with the empty rectangle they are created with. Members are set only
    // where they open a further branch of the drawing, such as a submenu arrow, a shortcut after
    // the tab or a rounded top.
    QStyleOptionButton button;
    QStyleOptionFrame frame;
    frame.lineWidth = 2;
    frame.frameShape = QFrame::HLine;
    QStyleOptionTab tab;
    tab.state = QStyle::State_Selected | QStyle::State_Enabled;
    tab.text = QStringLiteral("T");
    QStyleOptionMenuItem menu;
    menu.text = QStringLiteral("Item\tCtrl+I");
    menu.menuItemType = QStyleOptionMenuItem::SubMenu;
    menu.checkType = QStyleOptionMenuItem::NonExclusive;
    QStyleOptionHeader header;
    QStyleOptionSlider slider;
    slider.subControls = QStyle::SC_All;
    QStyleOptionComboBox combo;
    combo.currentText = QStringLiteral("x");
    QStyleOptionViewItem item;
    QStyleOptionTabWidgetFrame tabFrame;
    tabFrame.lineWidth = 1;
    QStyleOptionTabBarBase tabBase;
    QStyleOptionToolButton tool;
    tool.text = QStringLiteral("x");
    tool.toolButtonStyle = Qt::ToolButtonTextOnly;
    tool.state = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_HasFocus;
    tool.features = QStyleOptionToolButton::ToolButtonFeatures(0x10);
    tool.subControls = QStyle::SC_ToolButton | QStyle::SC_ToolButtonMenu;
    QStyleOptionSpinBox spin;
    StyleOptionDropDownArrow arrow;
    StyleOptionToolBarPanel panel;
    panel.handle = true;
    StyleOptionColorButton colour;
    colour.dashed = true;
    StyleOptionStyledTabButton styled;
    styled.checked = true;
    StyleOptionIconButton icon;
    StyleOptionMainWindowSeparators separators;
    // The list of rows may contain null entries, and drawing has to step over them.
    separators.rowsFirst.append(nullptr);
    StyleOptionLineDock dock;
    StyleOptionPanelHeader panelHeader;
    panelHeader.roundedTop = true;
    panelHeader.showTitle = 1;
    StyleOptionColorPair pair;
    StyleOptionColorSlider colourSlider;
    StyleOptionDualSlider dual;
    QStyleOptionComplex floating;

    // Pairs an element with a record of the type that element expects. The tables after it do the
    // same for control elements and complex controls. A newly added element needs a row in one of
    // them to be covered.
    struct Primitive {
        int element;
        const QStyleOption* option;
    };
    const Primitive primitives[] = {
        {QStyle::PE_FrameDockWidget, &frame},      {QStyle::PE_FrameMenu, &frame},
        {QStyle::PE_FrameTabBarBase, &tabBase},    {QStyle::PE_IndicatorCheckBox, &button},
        {QStyle::PE_IndicatorRadioButton, &button}, {QStyle::PE_IndicatorToolBarHandle, &button},
        {QStyle::PE_IndicatorToolBarSeparator, &button}, {QStyle::PE_PanelStatusBar, &button},
        {PE_PelorViewItemBackground, &item},       {PE_PelorNewsItemPanel, &frame},
        {PE_PelorToolButtonFrame, &tool},          {PE_PelorToolButtonHover, &tool},
        {PE_PelorDropDownArrow, &arrow},           {PE_PelorRoundedPanel, &button},
        {QStyle::PE_Frame, &frame},                {QStyle::PE_FrameLineEdit, &frame},
        {QStyle::PE_FrameTabWidget, &tabFrame},    {QStyle::PE_PanelButtonCommand, &button},
        {QStyle::PE_PanelButtonTool, &tool},
    };
    struct Control {
        unsigned element;
        const QStyleOption* option;
    };
    const Control controls[] = {
        {QStyle::CE_PushButtonLabel, &button}, {QStyle::CE_TabBarTab, &tab},
        {QStyle::CE_TabBarTabShape, &tab},     {QStyle::CE_TabBarTabLabel, &tab},
        {QStyle::CE_MenuItem, &menu},          {QStyle::CE_MenuBarItem, &menu},
        {QStyle::CE_HeaderSection, &header},   {QStyle::CE_HeaderLabel, &header},
        {QStyle::CE_ScrollBarSlider, &slider}, {QStyle::CE_ComboBoxLabel, &combo},
        {QStyle::CE_ItemViewItem, &item},      {QStyle::CE_ShapedFrame, &frame},
        {CE_PelorToolBarPanel, &panel},        {CE_PelorPopupPanel, &button},
        {CE_PelorColorButton, &colour},        {CE_PelorStyledTabButton, &styled},
    };
    struct Complex {
        unsigned control;
        const QStyleOptionComplex* option;
    };
    const Complex complexes[] = {
        {QStyle::CC_SpinBox, &spin},          {QStyle::CC_ComboBox, &combo},
        {QStyle::CC_ScrollBar, &slider},      {QStyle::CC_Slider, &slider},
        {QStyle::CC_ToolButton, &tool},       {CC_IconButton, &icon},
        {CC_MainWindowSeparators, &separators}, {CC_LineDockFrame, &dock},
        {CC_FloatingDockFrame, &floating},    {CC_PanelHeader, &panelHeader},
        {CC_ColorPair, &pair},                {CC_SmallColorPair, &pair},
        {CC_ColorSlider, &colourSlider},      {CC_DualSlider, &dual},
    };
    // The painter comes back as it was given: pen, brush, font, transform,
    // render hints, opacity and clip.
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // Pen, brush and font are set to values nothing in the style is likely to use. A drawing that
    // leaves its own behind is then noticed, even if that happens to be Qt's default.
    const QPen pen(QColor(1, 2, 3), 3, Qt::DotLine);
    const QBrush brush(QColor(4, 5, 6), Qt::Dense3Pattern);
    painter.setPen(pen);
    painter.setBrush(brush);
    painter.setFont(QFont(QStringLiteral("Serif"), 17));
    // The font is read back because the painter completes the one it is given from its device's
    // font; comparing with the original could fail without any fault in the drawing.
    const QFont font = painter.font();
    // Runs after every single drawing and names the element. One painter serves all rows and
    // nothing resets it, so a leftover setting makes the later rows fail as well; the first id
    // reported is the one to look at.
    const auto unchanged = [&](unsigned id) {
        EXPECT_EQ(painter.pen(), pen) << id;
        EXPECT_EQ(painter.brush(), brush) << id;
        EXPECT_EQ(painter.font(), font) << id;
        EXPECT_TRUE(painter.transform().isIdentity()) << id;
        EXPECT_FALSE(painter.testRenderHint(QPainter::Antialiasing)) << id;
        EXPECT_EQ(painter.opacity(), 1.0) << id;
        EXPECT_FALSE(painter.hasClipping()) << id;
    };
    for (const Primitive& row : primitives) {
        style->drawPrimitive(QStyle::PrimitiveElement(row.element), row.option, &painter, nullptr);
        unchanged(unsigned(row.element));
        // The second call has no painter. There is nothing to compare afterwards; it only has to
        // return.
        style->drawPrimitive(QStyle::PrimitiveElement(row.element), row.option, nullptr, nullptr);
    }
    for (const Control& row : controls) {
        style->drawControl(QStyle::ControlElement(row.element), row.option, &painter, nullptr);
        unchanged(row.element);
        style->drawControl(QStyle::ControlElement(row.element), row.option, nullptr, nullptr);
    }
    for (const Complex& row : complexes) {
        style->drawComplexControl(QStyle::ComplexControl(row.control), row.option, &painter, nullptr);
        unchanged(row.control);
        style->drawComplexControl(QStyle::ComplexControl(row.control), row.option, nullptr, nullptr);
    }
    painter.end();
}

namespace {

// The smallest rectangle around the image's painted pixels.
QRect inkBounds(const QImage& image)
{
    // A default QRect is null, and uniting it with the first pixel gives just that pixel. A blank
    // image therefore returns an empty rectangle, which callers can test with isEmpty(). Faint
    // edge pixels count as well.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

int countColour(const QImage& image, const QColor& colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) == colour.rgba())
                ++count;
    return count;
}

} // namespace

TEST(ModernDrawing, ComboBoxArrowAndFieldByState)
{
    auto* style = install(1.0);
    // The cache outlives a single test, so arrows stored earlier under these paths are dropped
    // first. Each of the three files then gets its own flat colour, and the colour found in the
    // drawing tells which file the style chose.
    QPixmapCache::clear();
    const QColor normal(1, 100, 1), checked(2, 150, 2), disabled(3, 200, 3);
    for (const auto& [file, colour] : {std::pair<const char*, QColor>{"arrow_down-normal.svg", normal},
                                       {"arrow_down-checked.svg", checked},
                                       {"arrow_down-disabled.svg", disabled}}) {
        QPixmap arrow(6, 4);
        arrow.fill(colour);
        QPixmapCache::insert(QStringLiteral(":/Styles/ModernStyle/components/") + QLatin1String(file), arrow);
    }
    QStyleOptionComboBox combo;
    combo.rect = QRect(0, 0, 100, 23);
    combo.palette = knownPalette();
    // The arrow rectangle is (83, 1)-(98, 21): its centre (90, 11) moved by
    // (-3, +1) is the image's centre.
    struct Row {
        // Each row gives the state and the editable flag, followed by the arrow colour and the
        // field colour expected from them.
        QStyle::State state;
        bool editable;
        QColor arrow;
        QColor field;
    };
    using S = QStyle;
    // Hovering changes the arrow and the field only while the box is not editable; an editable one
    // keeps the normal arrow and has the spin box background. Without State_Enabled the disabled
    // arrow is used over the window colour.
    const Row rows[] = {
        {S::State_None, false, disabled, QColor(10, 20, 30)},
        {S::State_Enabled | S::State_MouseOver, false, checked, roleColor(ActiveTabHeaderColor)},
        {S::State_Enabled | S::State_MouseOver, true, normal, roleColor(SpinBoxBackgroundColor)},
        {S::State_Enabled, false, normal, QColor(10, 20, 30)},
    };
    for (const Row& row : rows) {
        combo.state = row.state;
        combo.editable = row.editable;
        const QImage image = paint(QSize(100, 23), [&](QPainter& p) {
            style->drawComplexControl(QStyle::CC_ComboBox, &combo, &p, nullptr);
        });
        // The 6 x 4 image centred on (87, 12) covers columns 84 to 89 and rows 10 to 13. (84, 10)
        // is its top left corner and (83, 12) the pixel just left of it, so a shift by one pixel
        // to the right, or any to the left, is caught.
        EXPECT_EQ(pixel(image, 87, 12), row.arrow) << int(row.state) << row.editable;
        EXPECT_EQ(pixel(image, 84, 10), row.arrow) << int(row.state) << row.editable;
        EXPECT_NE(pixel(image, 83, 12), row.arrow) << int(row.state) << row.editable;
        EXPECT_EQ(pixel(image, 40, 12), row.field) << int(row.state) << row.editable;
    }
}

TEST(ModernDrawing, ComboBoxLabelPlaceholderAndEditable)
{
    auto* style = install(1.0);
    QComboBox widget;
    widget.setProperty("PlaceholderText", QStringLiteral("Pick one"));
    QStyleOptionComboBox combo;
    combo.rect = QRect(0, 0, 120, 23);
    combo.palette = knownPalette();
    // The placeholder is drawn in this role. A pure green that nothing else in the drawing has
    // makes its letters easy to pick out.
    combo.palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0, 255, 0));
    combo.state = QStyle::State_Enabled;
    const auto draw = [&]() {
        return paint(QSize(120, 23), [&](QPainter& p) {
            style->drawControl(QStyle::CE_ComboBoxLabel, &combo, &p, &widget);
        });
    };
    // Glyph pixels of the disabled window-text green, at any coverage.
    const auto greenInk = [](const QImage& image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                // In a premultiplied image, pure green at coverage a is stored as (0, a, 0) with
                // alpha a. Comparing green with alpha thus finds the edge pixels of the letters as
                // well as the solid ones.
                if (qAlpha(p) > 0 && qRed(p) == 0 && qBlue(p) == 0 && qGreen(p) == qAlpha(p))
                    ++count;
            }
        return count;
    };
    EXPECT_GT(greenInk(draw()), 20);
    // Any current text replaces the placeholder, so the green goes away while the label still
    // draws. For an editable box the label draws nothing at all, because the text then belongs to
    // the line edit inside it.
    combo.currentText = QStringLiteral("Chosen");
    EXPECT_EQ(greenInk(draw()), 0);
    EXPECT_FALSE(isBlank(draw()));
    combo.editable = true;
    EXPECT_TRUE(isBlank(draw()));
}

TEST(ModernDrawing, ComboBoxLabelWithAnIconKeepsItsTextClearOfTheArrow)
{
    auto* style = install(1.0);
    QComboBox widget;
    QStyleOptionComboBox combo;
    combo.rect = QRect(0, 0, 120, 23);
    combo.palette = knownPalette();
    combo.palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(0, 255, 0));
    combo.state = QStyle::State_Enabled;
    combo.currentText = QStringLiteral("Wide label text");
    QPixmap red(16, 16);
    red.fill(Qt::red);
    // The icon is pure red and the text pure green, so each can be found without the other getting
    // in the way.
    combo.currentIcon = QIcon(red);
    combo.iconSize = QSize(16, 16);
    const QImage image = paint(QSize(120, 23), [&](QPainter& p) {
        style->drawControl(QStyle::CE_ComboBoxLabel, &combo, &p, &widget);
    });
    const QRect edit = style->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxEditField, &widget);
    const QRect arrow = style->subControlRect(QStyle::CC_ComboBox, &combo, QStyle::SC_ComboBoxArrow, &widget);
    // The text's ink: right of the icon's column, left of the arrow, and
    // centred in what the icon leaves of the field (it was centred in the
    // whole field moved right, so it ran under the arrow and was cut).
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) > 0 && qRed(p) == 0 && qBlue(p) == 0 && qGreen(p) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    ASSERT_GE(right, 0);
    // The text's share of the field begins after the icon's width and a gap of 4: with a 16-pixel
    // icon, 20 pixels from the field's left edge.
    const int textStart = edit.left() + combo.iconSize.width() + 4;
    EXPECT_GE(left, textStart);
    EXPECT_LT(right, arrow.left());
    // The middle of the ink is compared with the middle of the space left for it. The 3 pixels
    // allow for the blank margins that letters carry on their sides, which need not be equal.
    EXPECT_NEAR((left + right) / 2.0, (textStart + edit.right()) / 2.0, 3.0);
}

TEST(ModernDrawing, SeparatorLinesHideAndCrutch)
{
    auto* style = install(1.0);
    QStyleOptionFrame frame;
    frame.rect = QRect(0, 0, 40, 9);
    frame.palette = knownPalette();
    frame.lineWidth = 1;
    frame.frameShape = QFrame::HLine;
    QFrame widget;
    const auto draw = [&]() {
        return paint(QSize(40, 9), [&](QPainter& p) { style->drawControl(QStyle::CE_ShapedFrame, &frame, &p, &widget); });
    };
    const QColor midlight(200, 10, 10);
    // A line one pixel high in a frame of 9 rows has 4 rows above and 4 below, so it lies in row
    // 4.
    EXPECT_EQ(pixel(draw(), 20, 4), midlight); // centred
    widget.setProperty("needToHide", true);
    EXPECT_TRUE(isBlank(draw()));
    // needToHide is still set at this point. The line comes back all the same, so "Crutch" takes
    // precedence over it, and it also moves the line from the centre to row 1.
    widget.setProperty("Crutch", true);
    const QImage crutch = draw();
    EXPECT_EQ(pixel(crutch, 20, 1), midlight); // at the top
    EXPECT_EQ(qAlpha(crutch.pixel(20, 4)), 0);
}

TEST(ModernDrawing, ToolButtonTakesItsParentsShape)
{
    auto* style = install(1.0);
    // The parent is declared before the button so that the button is destroyed first and leaves
    // its parent's list of children. In the other order the parent would delete an object that
    // lives on the stack.
    QWidget bar;
    QToolButton button(&bar);
    QStyleOptionToolButton tool;
    tool.rect = QRect(0, 0, 30, 20);
    tool.palette = knownPalette();
    tool.state = QStyle::State_Enabled;
    const auto draw = [&]() {
        return paint(QSize(30, 20), [&](QPainter& p) {
            style->drawPrimitive(QStyle::PE_PanelButtonTool, &tool, &p, &button);
        });
    };
    // The button has no shape of its own yet, so the one of its parent is used. Further down the
    // button gets its own, and that is followed although the parent still says "ToolBar".
    bar.setProperty("pelorShape", QStringLiteral("Other"));
    EXPECT_EQ(pixel(draw(), 0, 10), QColor(200, 10, 10)); // framed
    bar.setProperty("pelorShape", QStringLiteral("ToolBar"));
    EXPECT_EQ(pixel(draw(), 0, 10), roleColor(ButtonNormalColor)); // no frame
    // "ToolButton": the normal colour mixed with the highlight, 70 % when
    // checked and hovered, 15 less when pressed.
    button.setProperty("pelorShape", QStringLiteral("ToolButton"));
    tool.state = QStyle::State_Enabled | QStyle::State_On | QStyle::State_MouseOver | QStyle::State_Sunken;
    const QColor normal = roleColor(ButtonNormalColor);
    const QColor high = roleColor(ToolButtonHighlight);
    // 70 - 15 leaves 55 parts of the normal colour and 45 of the highlight. The division drops the
    // fraction, as the exact comparison needs: 101 and 200 give (5555 + 9000) / 100 = 145.
    const auto mix = [](int a, int b) { return (55 * a + 45 * b) / 100; };
    EXPECT_EQ(pixel(draw(), 15, 10),
              QColor(mix(normal.red(), high.red()), mix(normal.green(), high.green()), mix(normal.blue(), high.blue())));
}

TEST(ModernDrawing, PushButtonLabelStaysWhenPressedAndWrapsOnRequest)
{
    auto* style = install(1.0);
    QPushButton widget;
    QStyleOptionButton button;
    button.rect = QRect(0, 0, 100, 25);
    button.palette = knownPalette();
    button.text = QStringLiteral("Apply");
    button.state = QStyle::State_Enabled;
    const auto draw = [&](const QSize& size) {
        return paint(size, [&](QPainter& p) { style->drawControl(QStyle::CE_PushButtonLabel, &button, &p, &widget); });
    };
    const QRect up = inkBounds(draw(QSize(100, 25)));
    button.state |= QStyle::State_Sunken;
    const QImage pressed = draw(QSize(100, 25));
    EXPECT_FALSE(up.isEmpty());
    // Many styles move the label by a pixel when a button is pressed. This one does not, so the
    // ink must have the same bounds; the first check makes sure that there is ink to compare.
    EXPECT_EQ(inkBounds(pressed), up);
    EXPECT_GT(countColour(pressed, QColor(250, 250, 0)), 0); // highlighted text when pressed

    button.state = QStyle::State_Enabled;
    button.text = QStringLiteral("one two three four five six seven");
    button.rect = QRect(0, 0, 60, 80);
    // The image is much wider than the button's 60 pixels, so a single long line is not cut off by
    // the image. The height is taken before the shape is set and is the measure for the wrapped
    // text, which has to be more than twice as high.
    const int single = inkBounds(draw(QSize(400, 80))).height();
    widget.setProperty("pelorShape", QStringLiteral("PushWrapText"));
    const int wrapped = inkBounds(draw(QSize(400, 80))).height();
    EXPECT_GT(wrapped, 2 * single);
}

// The program's own complex controls and a few control elements, probed at
// the pixels their rules fix.
TEST(ModernDrawing, OwnControlsAtTheirFixedPixels)
{
    auto* style = install(1.0);
    const QPalette palette = knownPalette();
    const QColor window(10, 20, 30);

    QStyleOptionComplex floating;
    floating.rect = QRect(0, 0, 60, 40);
    floating.palette = palette;
    QImage image = paint(QSize(60, 40), [&](QPainter& p) {
        style->drawComplexControl(QStyle::ComplexControl(CC_FloatingDockFrame), &floating, &p);
    });
    // The frame reaches the very corners, so it is square, and the middle has the window colour.
    EXPECT_EQ(pixel(image, 0, 0), roleColor(FloatingDockFrameColor));
    EXPECT_EQ(pixel(image, 59, 39), roleColor(FloatingDockFrameColor));
    EXPECT_EQ(pixel(image, 30, 20), window);

    StyleOptionPanelHeader header;
    header.rect = QRect(0, 0, 80, 40);
    header.palette = palette;
    header.headerHeight = 20;
    header.useHeaderColor = true;
    header.headerColor = QColor(1, 2, 3);
    header.bottomEdge = true;
    image = paint(QSize(80, 40), [&](QPainter& p) {
        style->drawComplexControl(QStyle::ComplexControl(CC_PanelHeader), &header, &p);
    });
    // The header takes the first 20 rows. Its highlight line is in row 18, one above the last, and
    // row 19 has the header colour again. Row 39, the bottom of the whole rectangle, holds the
    // line that bottomEdge asks for.
    EXPECT_EQ(pixel(image, 5, 5), QColor(1, 2, 3));
    EXPECT_EQ(pixel(image, 40, 18), roleColor(TabLineHighlight));
    EXPECT_EQ(pixel(image, 40, 19), QColor(1, 2, 3));
    EXPECT_EQ(pixel(image, 40, 39), QColor(200, 10, 10));

    StyleOptionDualSlider dual;
    dual.rect = QRect(0, 0, 100, 20);
    dual.palette = palette;
    // As with the single slider, solid transparent brushes stand for the standard colours, which
    // the probes between and beyond the handles then find.
    dual.groove = QBrush(Qt::transparent);
    dual.middle = QBrush(Qt::transparent);
    dual.lowerPos = 30;
    dual.upperPos = 70;
    dual.lowerExtent = 5;
    dual.upperExtent = 5;
    dual.handleWidth = 10;
    const auto drawDual = [&]() {
        return paint(QSize(100, 20), [&](QPainter& p) {
            style->drawComplexControl(QStyle::ComplexControl(CC_DualSlider), &dual, &p);
        });
    };
    image = drawDual();
    EXPECT_EQ(pixel(image, 50, 9), roleColor(DualSliderMiddleArea));
    // Column 90 lies right of the upper handle at 70. A band of 5 in a height of 20 starts at (20
    // - 5) / 2 = 7 and covers rows 7 to 11, so row 9 is its middle.
    EXPECT_EQ(pixel(image, 90, 9), eightBit(roleColor(WindowBase).darker(120)));
    EXPECT_EQ(qAlpha(image.pixel(90, 5)), 0); // the band is 5 high, from row 7
    EXPECT_EQ(pixel(image, 28, 10), roleColor(SliderHandleColor)); // inside the lower half disc
    dual.middleHovered = true;
    EXPECT_EQ(pixel(drawDual(), 50, 9), eightBit(roleColor(DualSliderMiddleArea).lighter(120)));
    // middleHovered is still true, so this also shows that pressed wins over hovered: the factor
    // is 130 and not 120.
    dual.middlePressed = true;
    EXPECT_EQ(pixel(drawDual(), 50, 9), eightBit(roleColor(DualSliderMiddleArea).lighter(130)));

    StyleOptionLineDock dock;
    dock.rect = QRect(0, 0, 50, 30);
    dock.palette = palette;
    dock.dockArea = 1;
    dock.marginLeft = 2;
    image = paint(QSize(50, 30), [&](QPainter& p) {
        style->drawComplexControl(QStyle::ComplexControl(CC_LineDockFrame), &dock, &p);
    });
    EXPECT_EQ(pixel(image, 0, 10), QColor(200, 10, 10));
    EXPECT_EQ(pixel(image, 25, 29), QColor(200, 10, 10));
    // The frame is open on this side: there are lines along the left edge and the bottom, but none
    // in the last column.
    EXPECT_EQ(qAlpha(image.pixel(49, 10)), 0);

    StyleOptionColorSlider colourSlider;
    colourSlider.rect = QRect(0, 0, 100, 30);
    colourSlider.handleHalf = 5;
    colourSlider.handlePos = 40;
    colourSlider.groove = QBrush(QColor(9, 99, 199));
    image = paint(QSize(100, 30), [&](QPainter& p) {
        style->drawComplexControl(QStyle::ComplexControl(CC_ColorSlider), &colourSlider, &p);
    });
    EXPECT_EQ(pixel(image, 20, 3), QColor(9, 99, 199)); // groove rows 1 to 13 / 2 = 6
    EXPECT_EQ(pixel(image, 20, 0), QColor(Qt::darkGray));
    // With the handle at 40 and a half width of 5, column 45 is its middle.
    EXPECT_EQ(pixel(image, 45, 15), QColor(Qt::white)); // inside the handle

    QStyleOptionMenuItem item;
    item.rect = QRect(0, 0, 200, 24);
    item.palette = palette;
    item.text = QStringLiteral("A");
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.state = QStyle::State_Enabled | QStyle::State_Selected;
    image = paint(QSize(200, 24), [&](QPainter& p) { style->drawControl(QStyle::CE_MenuItem, &item, &p); });
    // The text is one short letter at the left, so column 190 shows the background alone, both
    // here and in the unselected item.
    EXPECT_EQ(pixel(image, 190, 12), roleColor(MenuItemHighlight));
    item.state = QStyle::State_Enabled;
    image = paint(QSize(200, 24), [&](QPainter& p) { style->drawControl(QStyle::CE_MenuItem, &item, &p); });
    EXPECT_EQ(pixel(image, 190, 12), eightBit(window.lighter(103)));

    QStyleOptionHeader section;
    section.rect = QRect(0, 0, 60, 20);
    section.palette = palette;
    section.orientation = Qt::Horizontal;
    section.position = QStyleOptionHeader::Middle;
    image = paint(QSize(60, 20), [&](QPainter& p) { style->drawControl(QStyle::CE_HeaderSection, &section, &p); });
    EXPECT_EQ(pixel(image, 30, 0), roleColor(WindowBorder));
    EXPECT_EQ(pixel(image, 59, 10), roleColor(WindowBorder));
    EXPECT_EQ(pixel(image, 30, 10), roleColor(WindowBase));

    StyleOptionStyledTabButton tab;
    tab.rect = QRect(0, 0, 60, 20);
    tab.palette = palette;
    // An empty caption keeps letters away from the probed column.
    tab.caption = QString();
    image = paint(QSize(60, 20), [&](QPainter& p) {
        style->drawControl(QStyle::ControlElement(CE_PelorStyledTabButton), &tab, &p);
    });
    EXPECT_EQ(pixel(image, 30, 19), roleColor(TabLineHighlight)); // the base line of an unchecked button
    EXPECT_EQ(pixel(image, 30, 0), window);
    // Checking the button turns the line over: the highlight moves from the last row to the first,
    // and the last row takes the window colour.
    tab.checked = true;
    image = paint(QSize(60, 20), [&](QPainter& p) {
        style->drawControl(QStyle::ControlElement(CE_PelorStyledTabButton), &tab, &p);
    });
    EXPECT_EQ(pixel(image, 30, 0), roleColor(TabLineHighlight)); // the top of the tab outline
    EXPECT_EQ(pixel(image, 30, 19), window);                     // open at the bottom
}

TEST(ModernComboLabel, IdleTextTakesTheButtonTextOfTheComboPalette)
{
    const QColor active(250, 200, 0);
    const QColor disabled(0, 200, 250);
    for (const bool gray : {false, true}) {
        QStyle* style = gray ? static_cast<QStyle*>(install<ProbeGray>(1.0)) : install<ProbeModern>(1.0);
        for (const bool enabled : {true, false}) {
            QStyleOptionComboBox option;
            option.rect = QRect(0, 0, 160, 28);
            option.palette = knownPalette();
            option.palette.setColor(QPalette::Active, QPalette::ButtonText, active);
            // Active and Inactive get the same colour, so it does not matter which of the two the
            // style picks for an enabled box. Disabled has its own. The palette is the same in
            // both passes, so the choice has to follow the option's state.
            option.palette.setColor(QPalette::Inactive, QPalette::ButtonText, active);
            option.palette.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
            option.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
            option.editable = false;
            // Wide letters with heavy strokes are likely to have pixels that are covered
            // completely, which the check below depends on.
            option.currentText = QStringLiteral("MMMMWWW");
            const QImage image = paint(QSize(160, 28), [&](QPainter& p) {
                // Starting from black shows that the label sets a pen of its own and does not
                // simply use the painter's.
                p.setPen(Qt::black); // a fresh painter's pen
                style->drawControl(QStyle::CE_ComboBoxLabel, &option, &p, nullptr);
            });
            const QColor wanted = enabled ? active : disabled;
            int solid = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = pixel(image, x, y);
                    // Pixels at the edges of letters are blended and hold a darkened colour, so
                    // only fully covered ones are compared.
                    if (c.alpha() < 255)
                        continue;
                    ++solid;
                    EXPECT_EQ(c.rgb(), wanted.rgb()) << "gray " << gray << " at " << x << "," << y;
                }
            // Without this check a label that draws nothing would pass, as the loop would then
            // compare no pixel.
            EXPECT_GT(solid, 0) << "gray " << gray << " enabled " << enabled;
        }
    }
}

} // namespace ModernStyleDrawingTestFile
