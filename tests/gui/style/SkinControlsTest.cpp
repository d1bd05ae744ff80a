// The skin style's bars, frames, complex controls and the program's own
// control elements, probed pixel by pixel in drawn images at the points their
// geometry fixes; the text glow against a plain per-pixel window search.

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleGlow.h"
#include "gui/style/StyleScaling.h"

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QSlider>
#include <QTabBar>
#include <QStyleOption>
#include <QToolButton>
#include <QWidget>

#include "tests/common/TestApplication.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace SkinControlsTestFile {

using namespace Pelor::Style;

namespace {

// The skin style with no extended colours (every role takes its default), a
// one-colour checkerboard and, when asked, fixed slider and spin-box geometry,
// so the drawing can be checked against numbers the test knows.
class TestSkinStyle : public PelorStyle {
public:
    // Cases write extended colours straight into this map. It is emptied by style(), so colours
    // set by one case do not reach the next.
    ExtendedPalette ext;
    QColor pattern = QColor(12, 34, 56);
    // While this is false, metrics and rectangles come from PelorStyle. Cases that probe fixed
    // coordinates turn it on after calling style(), which turns it off again.
    bool fixedGeometry = false;

    const ExtendedPalette& extendedPalette() const override { return ext; }
    // The requested size is ignored and one flat colour is returned. With a real two-colour
    // pattern the expected pixel would depend on where the probe happens to fall.
    QPixmap patternPixmap(int) const override
    {
        QPixmap pixmap(4, 4);
        pixmap.fill(pattern);
        return pixmap;
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override
    {
        // These numbers fit the rectangles in subControlRect: the groove is 110 wide, which is 100
        // of available space plus the handle length of 10. expectedTicks repeats 8, 10 and 100, so
        // a change here has to be made there as well.
        if (fixedGeometry) {
            switch (metric) {
            case PM_SliderTickmarkOffset: return 8;
            case PM_SliderLength: return 10;
            case PM_SliderSpaceAvailable: return 100;
            case PM_SliderThickness: return 20;
            case PM_SliderControlThickness: return 16;
            default: break;
            }
        }
        return PelorStyle::pixelMetric(metric, option, widget);
    }
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override
    {
        // The rectangles do not follow the option, so the handle stays at x 50 whatever the
        // slider's value. Its height of 20 against the control thickness of 16 gives the inset
        // that the handle probes count on.
        if (fixedGeometry && control == CC_Slider) {
            if (part == SC_SliderGroove)
                return QRect(20, 20, 110, 8);
            if (part == SC_SliderHandle)
                return QRect(50, 10, 11, 20);
        }
        if (fixedGeometry && control == CC_ComboBox && part == SC_ComboBoxArrow)
            return QRect(80, 0, 20, 20);
        // The two buttons share the last 20 columns of a field 100 wide and split its 20 rows
        // evenly, up above down.
        if (fixedGeometry && control == CC_SpinBox) {
            if (part == SC_SpinBoxUp)
                return QRect(80, 0, 20, 10);
            if (part == SC_SpinBoxDown)
                return QRect(80, 10, 20, 10);
        }
        return PelorStyle::subControlRect(control, option, part, widget);
    }
};

// The test's application style: extended colours of the application are this
// style's too. Installed again when another case has installed another
// style since (which deleted this one).
TestSkinStyle& style()
{
    // QPointer turns null when the style is deleted, which happens when the application is given
    // another one. A plain pointer would be left dangling between cases.
    static QPointer<TestSkinStyle> installed;
    // The application has to exist before a style is constructed and installed.
    Pelor::Test::widgetApplication();
    if (!installed || QApplication::style() != installed) {
        installed = new TestSkinStyle; // the application owns it
        QApplication::setStyle(installed);
    }
    // The instance is shared between cases, so colours, geometry and scale are put back on each
    // call. A case must therefore make its own settings after calling style(), not before. The
    // palette is not part of this, since cases pass it in their options.
    installed->ext.clear();
    installed->fixedGeometry = false;
    installed->setScale(1.0);
    return *installed;
}

// The background belongs to no palette role, and the colours below differ from one another, so a
// probed pixel tells which role painted it or that nothing did. A new colour should keep that
// property.
const QColor kBackground(1, 2, 3);
const QColor kWindow(200, 200, 200);
const QColor kButton(100, 120, 140);
const QColor kMidlight(10, 200, 10);
const QColor kMid(200, 10, 10);
const QColor kDark(10, 10, 200);
const QColor kShadow(60, 60, 60);
const QColor kBase(250, 250, 240);
const QColor kBright(0, 255, 0);
const QColor kDisabledBright(128, 0, 128);
const QColor kText(255, 0, 0);
const QColor kButtonText(0, 0, 255);
const QColor kLight(240, 240, 100);

// Builds the palette from the constants above. Roles not listed keep the default palette's
// colours, so probes should expect only listed ones.
QPalette testPalette()
{
    QPalette pal;
    const std::pair<QPalette::ColorRole, QColor> roles[] = {
        {QPalette::Window, kWindow},       {QPalette::Button, kButton},     {QPalette::Midlight, kMidlight},
        {QPalette::Mid, kMid},             {QPalette::Dark, kDark},         {QPalette::Shadow, kShadow},
        {QPalette::Base, kBase},           {QPalette::BrightText, kBright}, {QPalette::Text, kText},
        {QPalette::ButtonText, kButtonText}, {QPalette::Light, kLight},
    };
    for (const auto& [role, colour] : roles)
        pal.setColor(role, colour);
    // setColor without a group writes to all groups, so this override for the disabled group must
    // come after the loop. It lets a probe tell an arrow drawn as disabled from an enabled one.
    pal.setColor(QPalette::Disabled, QPalette::BrightText, kDisabledBright);
    // Drawing code that asks for a colour without naming a group gets the current one, so the
    // group is fixed here and not left to the default.
    pal.setCurrentColorGroup(QPalette::Active);
    return pal;
}

// The same call with the same size also serves as the expected image where nothing may be drawn:
// comparing with a fresh canvas(w, h) catches a single changed pixel.
QImage canvas(int w, int h, const QColor& fill = kBackground)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// The element is passed as a plain number, since the program's own elements lie outside Qt's
// ControlElement enumeration and need the cast below. A transparent `fill` lets a case read
// coverage from the alpha channel.
QImage drawControl(const QStyle& s, unsigned element, const QStyleOption& option, int w, int h,
                   const QWidget* widget = nullptr, const QColor& fill = kBackground)
{
    QImage image = canvas(w, h, fill);
    QPainter painter(&image);
    s.drawControl(QStyle::ControlElement(element), &option, &painter, widget);
    return image;
}

// The counterpart of drawControl for complex controls. The background is fixed to the opaque one,
// so cases that need a transparent canvas set up their own painter.
QImage drawComplex(const QStyle& s, unsigned control, const QStyleOptionComplex& option, int w, int h,
                   const QWidget* widget = nullptr)
{
    QImage image = canvas(w, h);
    QPainter painter(&image);
    s.drawComplexControl(QStyle::ComplexControl(control), &option, &painter, widget);
    return image;
}

// Alpha is dropped so that the result compares with plain 0xRRGGBB numbers. On a transparent
// canvas this hides whether a pixel was painted, so such cases read qAlpha themselves.
QRgb rgbAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xffffffu;
}

// Colours are compared as text so that a failure prints something like #0ac80a and not a decimal
// number. The text takes 7 characters and the terminator, well within the buffer.
std::string hex(QRgb rgb)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", unsigned(rgb & 0xffffffu));
    return text;
}

// One expected pixel: where it is, its colour, and the words a failure prints for it.
struct Probe {
    int x, y;
    QColor expected;
    const char* what;
};

// Compares colours without alpha, and goes on after a wrong colour so that one run reports the
// wrong pixels together.
void expectProbes(const QImage& image, const std::vector<Probe>& probes, const std::string& context = {})
{
    for (const Probe& p : probes) {
        // A probe outside the image is a mistake in the test's numbers. The assertion leaves this
        // function only; the calling case carries on.
        ASSERT_TRUE(image.rect().contains(p.x, p.y)) << context << " " << p.what;
        EXPECT_EQ(hex(rgbAt(image, p.x, p.y)), hex(p.expected.rgb()))
            << context << ": " << p.what << " at (" << p.x << ", " << p.y << ")";
    }
}

// ---------------------------------------------------------------------------
// Colour swatch

struct SwatchCase {
    const char* name;
    // Changes an option that already holds a 20 x 20 rectangle, the test palette and an opaque
    // colour, so a row states only what differs.
    std::function<void(StyleOptionColorSwatch&)> setUp;
    std::vector<Probe> probes;
};

TEST(SkinColorSwatch, FillsAndFramesAtTheirPoints)
{
    TestSkinStyle& s = style();
    const QColor colour(200, 100, 50);
    // The weights 11, 16 and 5 add up to 32. For (200, 100, 50) that is (2200 + 1600 + 250) / 32 =
    // 4050 / 32, cut down to 126.
    const int grey = (200 * 11 + 100 * 16 + 50 * 5) / 32;
    const QColor frame(0, 0, 128);
    // Blends a translucent colour over an opaque one, as the painter does. Black at alpha 100 over
    // the background (1, 2, 3) gives (1, 1, 2), and white at alpha 155 gives (155, 156, 156).
    const auto over = [](const QColor& top, const QColor& under) {
        const double a = top.alphaF();
        const auto mix = [a](int t, int u) { return int(std::lround(t * a + u * (1 - a))); };
        return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
    };
    const std::vector<SwatchCase> cases = {
        {"no frame fills the whole rectangle", [](StyleOptionColorSwatch&) {},
         {{0, 0, colour, "corner"}, {19, 19, colour, "far corner"}, {10, 10, colour, "centre"}}},
        {"a disabled swatch shows the grey of its colour", [](StyleOptionColorSwatch& o) { o.enabled = false; },
         {{10, 10, QColor(grey, grey, grey), "centre"}}},
        {"a transparent colour shows the pattern", [](StyleOptionColorSwatch& o) { o.color = Qt::transparent; },
         {{10, 10, QColor(12, 34, 56), "centre"}}},
        {"a flat frame surrounds the fill",
         [&](StyleOptionColorSwatch& o) {
             o.frameWidth = 1;
             o.frameColor = frame;
         },
         {{0, 10, frame, "left edge"}, {10, 0, frame, "top edge"}, {19, 10, frame, "right edge"},
          {10, 19, frame, "bottom edge"}, {1, 10, colour, "first filled pixel"},
          {18, 18, colour, "last filled pixel"}}},
        {"a frame of width 2 starts at the edge, the fill 2 pixels in",
         [&](StyleOptionColorSwatch& o) {
             // Width 2 covers columns 0 and 1 and, at the far side, 18 and 19, so the fill runs
             // from 2 to 17.
             o.frameWidth = 2;
             o.frameColor = frame;
         },
         {{0, 10, frame, "left edge"}, {1, 10, frame, "left edge, second pixel"}, {10, 1, frame, "top edge"},
          {2, 10, colour, "first filled pixel"}, {17, 17, colour, "last filled pixel"}}},
        {"an inner frame is a window-coloured ring inside the frame",
         [&](StyleOptionColorSwatch& o) {
             // The frame takes pixel 0 and the ring pixel 1, with the same at 19 and 18 on the far
             // side, which again leaves 2 to 17 for the fill.
             o.frameWidth = 1;
             o.frameColor = frame;
             o.innerFrame = true;
         },
         {{0, 10, frame, "frame"}, {1, 10, kWindow, "inner ring left"}, {10, 1, kWindow, "inner ring top"},
          {18, 10, kWindow, "inner ring right"}, {10, 18, kWindow, "inner ring bottom"}, {2, 10, colour, "fill"},
          {17, 17, colour, "fill corner"}}},
        {"a raised frame is shaded dark at top and left, light at right and bottom",
         [&](StyleOptionColorSwatch& o) {
             // The frame colour is set, yet no probe expects it: a raised frame is made of
             // translucent black and white lines laid over what was there before.
             o.frameWidth = 1;
             o.frameColor = frame;
             o.raised = true;
         },
         {{10, 0, over(QColor(0, 0, 0, 100), kBackground), "top line"},
          {0, 10, over(QColor(0, 0, 0, 100), kBackground), "left line"},
          {19, 10, over(QColor(255, 255, 255, 155), kBackground), "right line"},
          {10, 19, over(QColor(255, 255, 255, 155), kBackground), "bottom line"},
          {10, 10, colour, "fill"}}},
    };
    for (const SwatchCase& c : cases) {
        // A fresh option for each row keeps a frame or flag set by one row out of the next.
        StyleOptionColorSwatch option;
        option.rect = QRect(0, 0, 20, 20);
        option.palette = testPalette();
        option.color = colour;
        c.setUp(option);
        const QImage image = drawControl(s, CE_PelorColorSwatch, option, 20, 20);
        expectProbes(image, c.probes, c.name);
    }
}

TEST(SkinColorSwatch, RoundedFrameFillsInsideAndNegativeRadiusDrawsNothing)
{
    TestSkinStyle& s = style();
    StyleOptionColorSwatch option;
    option.rect = QRect(0, 0, 30, 30);
    option.palette = testPalette();
    option.color = QColor(200, 100, 50);
    option.frameWidth = 2;
    option.frameColor = QColor(0, 0, 128);
    // A radius of 4 leaves the corner pixel (0, 0) outside the shape, while the middle of the top
    // edge still shows the frame.
    option.cornerRadius = 4;
    QImage image = drawControl(s, CE_PelorColorSwatch, option, 30, 30);
    expectProbes(image, {{15, 15, option.color, "fill"}, {15, 0, option.frameColor, "top frame"},
                         {0, 0, kBackground, "corner outside the rounding"}});

    // The whole image is compared with an empty canvas, so neither the fill nor the frame may
    // appear, although both are still set in the option.
    option.cornerRadius = -1;
    image = drawControl(s, CE_PelorColorSwatch, option, 30, 30);
    EXPECT_EQ(image, canvas(30, 30));
}

// ---------------------------------------------------------------------------
// Colour button

TEST(SkinColorButton, SwatchFramesAndDashedSelection)
{
    TestSkinStyle& s = style();
    QWidget widget;
    widget.setPalette(testPalette());
    StyleOptionColorButton option;
    option.rect = QRect(0, 0, 24, 24);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled;
    // The swatch is smaller than the 24 x 24 option, so (21, 21) can show that the rest of the
    // button is left alone.
    option.swatchRect = QRect(0, 0, 20, 20);
    option.color = QColor(200, 100, 50);
    option.alpha = 255;

    // Outer frame (Midlight) on the swatch's edge pixels, inner frame (Mid)
    // one pixel in, the colour inside.
    QImage image = drawControl(s, CE_PelorColorButton, option, 24, 24, &widget);
    expectProbes(image, {{0, 10, kMidlight, "outer frame left"}, {19, 10, kMidlight, "outer frame right"},
                         {10, 0, kMidlight, "outer frame top"}, {10, 19, kMidlight, "outer frame bottom"},
                         {1, 10, kMid, "inner frame left"}, {18, 10, kMid, "inner frame right"},
                         {10, 1, kMid, "inner frame top"}, {2, 10, option.color, "fill"},
                         {10, 10, option.color, "centre"}, {21, 21, kBackground, "outside the swatch"}});

    // Without a colour the pattern shows; a disabled button shows its window.
    option.alpha = 0;
    image = drawControl(s, CE_PelorColorButton, option, 24, 24, &widget);
    expectProbes(image, {{10, 10, s.pattern, "pattern"}});
    option.alpha = 255;
    // Only the widget is disabled; the option still carries State_Enabled. The window-coloured
    // fill must therefore come from the widget's own state.
    widget.setEnabled(false);
    image = drawControl(s, CE_PelorColorButton, option, 24, 24, &widget);
    expectProbes(image, {{10, 10, kWindow, "disabled fill"}});
    widget.setEnabled(true);

    // Selected: a white line under a dashed one, 2 pixels in from the swatch.
    option.dashed = true;
    option.pen = QPen(Qt::black, 1, Qt::DashLine);
    image = drawControl(s, CE_PelorColorButton, option, 24, 24, &widget);
    // The selection's left side lies in column 2. Along it the dashes must show as black and the
    // gaps as white, so both counts have to be positive and a third colour must not appear.
    int white = 0, black = 0, other = 0;
    for (int y = 3; y <= 17; ++y) {
        const QRgb rgb = rgbAt(image, 2, y);
        (rgb == 0xffffffu ? white : rgb == 0 ? black : other)++;
    }
    EXPECT_GT(white, 0);
    EXPECT_GT(black, 0);
    EXPECT_EQ(other, 0) << "the selection's left side is white and black only";
    expectProbes(image, {{10, 10, option.color, "centre stays filled"}, {3, 10, option.color, "inside the line"}});
}

// ---------------------------------------------------------------------------
// Styled tab button

TEST(SkinStyledTabButton, CheckedAndUncheckedOutlines)
{
    TestSkinStyle& s = style();
    QWidget widget;
    widget.setPalette(testPalette());
    // W and H are the last column and row, 59 and 19, so that the probes can be written as
    // distances from the far edges.
    const int w = 60, h = 20, W = w - 1, H = h - 1;
    StyleOptionStyledTabButton option;
    option.rect = QRect(0, 0, w, h);
    option.palette = testPalette();

    // A checked tab has its sides one pixel in, at x 1 and 58, while its feet reach the outer
    // pixels 0 and 59 of the bottom row. Between the feet the bottom row stays window-coloured.
    option.checked = true;
    QImage image = drawControl(s, CE_PelorStyledTabButton, option, w, h, &widget);
    expectProbes(image, {{1, 5, kDark, "left side"}, {W - 1, 5, kDark, "right side"}, {5, 0, kDark, "top"},
                         {0, H, kDark, "left foot"}, {W, H, kDark, "right foot"}, {0, 5, kWindow, "outside left"},
                         {5, H, kWindow, "no base line under a checked tab"}, {4, 3, kWindow, "inside"}},
                 "checked");

    // Unchecked, the tab keeps only the line along the bottom row, and the places where the sides
    // and top were must show the window colour again.
    option.checked = false;
    image = drawControl(s, CE_PelorStyledTabButton, option, w, h, &widget);
    expectProbes(image, {{1, 5, kWindow, "no side"}, {5, 0, kWindow, "no top"}, {0, H, kDark, "base line start"},
                         {5, H, kDark, "base line"}, {W, H, kDark, "base line end"}},
                 "unchecked");

    // The marker is tried on the unchecked tab, where no solid side could hide the dashes.
    option.marker = true;
    image = drawControl(s, CE_PelorStyledTabButton, option, w, h, &widget);
    int gray = 0, window = 0;
    for (int y = 1; y < H; ++y) {
        const QRgb rgb = rgbAt(image, 1, y);
        // Subtracting the opaque alpha byte from the gray gives the form that rgbAt returns. For
        // opaque colours this is the same as masking it off.
        gray += rgb == QColor(Qt::gray).rgb() - 0xff000000u;
        window += rgb == (kWindow.rgb() & 0xffffffu);
    }
    EXPECT_GT(gray, 0) << "dashed outline";
    EXPECT_GT(window, 0) << "dashed outline has gaps";
    expectProbes(image, {{5, 0, kWindow, "outline starts one pixel down"}, {5, H, kDark, "base line"}}, "marker");

    // The caption is drawn in the middle.
    option.caption = QStringLiteral("Before");
    // A fixed pixel size keeps the caption inside a tab 20 pixels tall, whatever the default font
    // is.
    option.font.setPixelSize(9);
    option.marker = false;
    image = drawControl(s, CE_PelorStyledTabButton, option, w, h, &widget);
    expectProbes(image, {{1, 5, kWindow, "no side"}, {0, H, kDark, "base line"}}, "with caption");
    // Counting is limited to rows 3 to 16 and columns 5 to 53, away from the outline and the base
    // line. Any pixel that differs from the window colour counts, so smoothed glyph edges do as
    // well.
    int textPixels = 0;
    for (int y = 3; y < H - 2; ++y)
        for (int x = 5; x < W - 5; ++x)
            textPixels += rgbAt(image, x, y) != (kWindow.rgb() & 0xffffffu);
    EXPECT_GT(textPixels, 0);
}

TEST(SkinStyledTabButton, EveryStateStaysInsideItsRectangle)
{
    TestSkinStyle& s = style();
    QWidget widget;
    widget.setPalette(testPalette());
    const int w = 40, h = 16;
    StyleOptionStyledTabButton option;
    option.rect = QRect(0, 0, w, h);
    option.palette = testPalette();
    for (const bool checked : {false, true}) {
        for (const bool marker : {false, true}) {
            option.checked = checked;
            option.marker = marker;
            // The image is 3 pixels wider and taller than the option and starts transparent, so a
            // line drawn one pixel too far to the right or down shows up as alpha.
            const QImage image = drawControl(s, CE_PelorStyledTabButton, option, w + 3, h + 3, &widget,
                                             Qt::transparent);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (x >= w || y >= h) {
                        ASSERT_EQ(qAlpha(image.pixel(x, y)), 0)
                            << "checked " << checked << " marker " << marker << " at " << x << "," << y;
                    }
                }
            }
            // This guards the other direction: a fix that pulled the outline in by a pixel would
            // pass the check above but fail here, in each of the four states.
            EXPECT_NE(qAlpha(image.pixel(w - 1, h - 1)), 0) << "the base line reaches the last column";
        }
    }
}

// ---------------------------------------------------------------------------
// Popup panel

TEST(SkinPopupPanel, FillsAndFramesTheWidgetRectangle)
{
    TestSkinStyle& s = style();
    // These two roles are given colours that the test palette does not contain, so the probes show
    // that the panel takes them from the extended palette.
    s.ext[WindowBase] = qRgb(0, 160, 0);
    s.ext[ComboBoxFrameColor] = qRgb(0, 0, 160);
    QWidget widget;
    // A top-level widget need not be shown for this; its size alone decides the rectangle that is
    // filled and framed.
    widget.resize(40, 30);
    QStyleOptionFrame option;
    option.initFrom(&widget);
    option.palette = testPalette();
    const QImage image = drawControl(s, CE_PelorPopupPanel, option, 40, 30, &widget);
    const QColor fill(0, 160, 0), frame(0, 0, 160);
    expectProbes(image, {{10, 10, fill, "inside"}, {38, 28, fill, "last inside"}, {0, 10, frame, "left"},
                         {39, 10, frame, "right"}, {10, 0, frame, "top"}, {10, 29, frame, "bottom"}});

    // Without a widget there is no rectangle of its own to fill.
    const QImage bare = drawControl(s, CE_PelorPopupPanel, QStyleOption(), 40, 30);
    EXPECT_EQ(bare, canvas(40, 30));
}

// ---------------------------------------------------------------------------
// Colour slider and dual slider

TEST(SkinColorSlider, GrooveAndDiamondHandleFollowThePosition)
{
    TestSkinStyle& s = style();
    s.fixedGeometry = true;
    QWidget widget;
    widget.resize(120, 40);
    const QRect c = widget.contentsRect();
    const int thickness = s.pixelMetric(QStyle::PM_SliderControlThickness, nullptr, &widget);
    ASSERT_GT(thickness, 0);
    // With the fixed thickness of 16 in a widget 40 tall this is (39 - 0 - 16 + 1) / 2 = 12. The
    // groove then covers rows 12 to 27, and its outline runs along rows 11 and 28.
    const int top = (c.bottom() - c.top() - thickness + 1) / 2;
    for (const int pos : {10, 50, 95}) {
        StyleOptionColorSlider option;
        option.rect = widget.rect();
        option.palette = testPalette();
        option.handleHalf = 5;
        option.handlePos = pos;
        option.groove = QBrush(QColor(255, 0, 0));
        const QImage image = drawComplex(s, CC_ColorSlider, option, 120, 40, &widget);
        // The diamond starts above the groove: at scale 1 this is 12 - 1 - 1 = 10, so its centre
        // row is 15.
        const int y0 = top - 1 - int(s.scale());
        // For positions 10 and 50 the groove is probed at x 80, for 95 at x 30. A single fixed x
        // could fall under the handle at one of the positions.
        const int grooveX = pos > 60 ? 30 : 80; // away from the handle
        expectProbes(image,
                     {{pos + 5, y0 + 5, Qt::white, "handle centre"},
                      {grooveX, top + thickness / 2, QColor(255, 0, 0), "groove"},
                      {c.left() + 4, top + thickness / 2, Qt::darkGray, "groove outline left"},
                      {grooveX, top - 1, Qt::darkGray, "groove outline top"},
                      {grooveX, top + thickness, Qt::darkGray, "groove outline bottom"}},
                     "position " + std::to_string(pos));
        // Left and right of the diamond's tips nothing white.
        EXPECT_NE(rgbAt(image, pos - 2, y0 + 5), 0xffffffu);
        // With half a handle being 5, the diamond's centre is at pos + 5. Positions pos - 2 and
        // pos + 12 lie beyond its two tips, so white there would mean a handle that is too wide or
        // misplaced.
        EXPECT_NE(rgbAt(image, pos + 12, y0 + 5), 0xffffffu);
    }
}

TEST(SkinDualSlider, MiddleAreaAndHandles)
{
    TestSkinStyle& s = style();
    StyleOptionDualSlider option;
    option.rect = QRect(0, 0, 200, 20);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled;
    // A margin of 4 in a height of 20 puts the groove's outline on rows 4 and 15. The handles are
    // limited to the same rows, as the probe at (47, 3) checks from above.
    option.grooveMargin = 4;
    option.lowerPos = 50;
    option.upperPos = 150;
    option.lowerExtent = 3;
    option.upperExtent = 3;
    option.handleWidth = 7;

    const QColor frame = kMid; // SliderFrame's default
    // The handle fill is derived from the button colour, while the groove uses that colour
    // unchanged. This difference lets a probe tell a handle from the groove beside it.
    const QColor fill = kButton.lighter(120);
    QImage image = drawComplex(s, CC_DualSlider, option, 200, 20);
    // Lower handle from x 47 to 53, grip lines at 48, 50, 52; upper handle from
    // 148 to 154, grip lines at 149, 151, 153.
    expectProbes(image, {{100, 10, kDark, "middle area"}, {30, 10, kButton, "groove left of the range"},
                         {30, 4, kMidlight, "groove top"}, {30, 15, kMidlight, "groove bottom"},
                         {47, 10, frame, "lower handle left"}, {53, 10, frame, "lower handle right"},
                         {51, 10, fill, "lower handle fill"}, {50, 10, kMidlight, "lower grip"},
                         {48, 10, kMidlight, "lower grip left"}, {52, 10, kMidlight, "lower grip right"},
                         {148, 10, frame, "upper handle left"}, {154, 10, frame, "upper handle right"},
                         {150, 10, fill, "upper handle fill"}, {151, 10, kMidlight, "upper grip"},
                         {47, 3, kBackground, "above the handle"}});

    option.middleHovered = true;
    image = drawComplex(s, CC_DualSlider, option, 200, 20);
    expectProbes(image, {{100, 10, kDark.lighter(120), "hovered middle"}});
    // The middle stays hovered while it is pressed. The expected 130 shows that pressing replaces
    // the hover step of 120 and is not applied on top of it.
    option.middlePressed = true;
    // Only the upper handle is hovered, and its lightening by 110 goes on top of the usual handle
    // fill. The lower handle must keep its colour, so the two flags may not be mixed up.
    option.upperHovered = true;
    image = drawComplex(s, CC_DualSlider, option, 200, 20);
    expectProbes(image, {{100, 10, kDark.lighter(130), "pressed middle"},
                         {150, 10, fill.lighter(110), "hovered upper handle"},
                         {51, 10, fill, "lower handle unchanged"}});
}

// ---------------------------------------------------------------------------
// Scroll bars

QStyleOptionSlider scrollOption(const QRect& rect, Qt::Orientation orientation)
{
    // Minimum and maximum stay at their defaults, both 0. That does not matter to the single
    // elements drawn with this option, but a case that draws the whole scroll bar has to set a
    // range.
    QStyleOptionSlider option;
    option.rect = rect;
    option.palette = testPalette();
    option.orientation = orientation;
    option.state = QStyle::State_Enabled;
    // Orientation and state flag are set together, because an option in which they contradict each
    // other would describe no real scroll bar.
    if (orientation == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return option;
}

TEST(SkinScrollBar, LineButtonsFrameAndArrowTriangles)
{
    TestSkinStyle& s = style();
    struct Case {
        const char* name;
        unsigned element;
        Qt::LayoutDirection direction;
        int direction4; // expected arrow direction: 0 left, 2 right
    };
    // The third row draws the sub-line element in a right-to-left layout, where it sits at the
    // other end. Both its arrow and its frame have to turn with it.
    const Case cases[] = {
        {"sub line points left", QStyle::CE_ScrollBarSubLine, Qt::LeftToRight, 0},
        {"add line points right", QStyle::CE_ScrollBarAddLine, Qt::LeftToRight, 2},
        {"right-to-left sub line is the end button", QStyle::CE_ScrollBarSubLine, Qt::RightToLeft, 2},
    };
    for (const Case& c : cases) {
        QStyleOptionSlider option = scrollOption(QRect(0, 0, 15, 15), Qt::Horizontal);
        option.direction = c.direction;
        const QImage image = drawControl(s, c.element, option, 15, 15);
        // n = 4 lines, apex 2 from the centre (7, 7).
        const int sign = c.direction4 == 0 ? -1 : 1;
        // For a left arrow the apex is at x 5 and the lines follow at 6, 7 and 8, being 1, 3, 5
        // and 7 pixels tall. The widest runs from y 4 to 10 at x 8, and x 9 must be clear. A right
        // arrow mirrors this around x 7.
        const int apex = 7 + sign * 2;
        std::vector<Probe> probes = {{apex, 7, kBright, "apex"},
                                     {apex - sign * 3, 4, kBright, "widest line top"},
                                     {apex - sign * 3, 10, kBright, "widest line bottom"},
                                     {apex - sign * 3, 3, kWindow, "beyond the widest line"},
                                     {apex + sign, 7, kWindow, "beyond the apex"},
                                     {apex - sign * 4, 7, kWindow, "no fifth line"},
                                     {7, 0, kMidlight, "top edge"}};
        // Only the edge at the outer end of the bar is probed; nothing is said here about the edge
        // that faces the page area.
        if (c.direction4 == 0)
            probes.push_back({0, 7, kMidlight, "left edge of the start button"});
        else
            probes.push_back({14, 7, kMidlight, "right edge of the end button"});
        probes.push_back({7, 14, kMidlight, "bottom edge"});
        expectProbes(image, probes, c.name);
    }

    // Hover lightens the arrow; "ScrollMini" has two lines and apex 1.
    QStyleOptionSlider option = scrollOption(QRect(0, 0, 15, 15), Qt::Horizontal);
    // Hover is read from the option's state, so no mouse event or visible widget is needed.
    option.state |= QStyle::State_MouseOver;
    QImage image = drawControl(s, QStyle::CE_ScrollBarSubLine, option, 15, 15);
    expectProbes(image, {{5, 7, kBright.lighter(110), "hovered apex"}});
    QWidget mini;
    // The shape is a dynamic property on the widget, and the style can find it only because `mini`
    // is passed to the drawing call.
    mini.setProperty("pelorShape", QStringLiteral("ScrollMini"));
    // Assigning the state anew also removes the hover flag, so the mini arrow is expected in its
    // plain colour.
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    image = drawControl(s, QStyle::CE_ScrollBarSubLine, option, 15, 15, &mini);
    expectProbes(image, {{6, 7, kBright, "mini apex"}, {7, 6, kBright, "mini second line"},
                         {8, 7, kWindow, "no third line"}, {5, 7, kWindow, "beyond the mini apex"}});
}

TEST(SkinScrollBar, PageShowsOnlyItsLongSidesAndHandleHasGripLines)
{
    TestSkinStyle& s = style();
    QStyleOptionSlider option = scrollOption(QRect(0, 0, 40, 15), Qt::Horizontal);
    // The page area has lines along its top and bottom only. Lines at its ends would show as cuts
    // where it meets the handle and the buttons.
    QImage image = drawControl(s, QStyle::CE_ScrollBarAddPage, option, 40, 15);
    expectProbes(image, {{10, 0, kMidlight, "top side"}, {10, 14, kMidlight, "bottom side"},
                         {0, 7, kWindow, "no left side"}, {39, 7, kWindow, "no right side"},
                         {10, 7, kWindow, "inside"}});

    // Handle: frame from (0, 1) to (39, 13), grip lines at x 18, 20, 22 from
    // y 4 to 10.
    image = drawControl(s, QStyle::CE_ScrollBarSlider, option, 40, 15);
    expectProbes(image, {{0, 7, kMid, "frame left"}, {39, 7, kMid, "frame right"}, {10, 1, kMid, "frame top"},
                         {10, 13, kMid, "frame bottom"}, {10, 0, kBackground, "above"},
                         {10, 14, kBackground, "below"}, {10, 7, kButton, "fill"}, {20, 7, kMidlight, "grip"},
                         {18, 4, kMidlight, "grip left top"}, {22, 10, kMidlight, "grip right bottom"},
                         {20, 3, kButton, "above the grip"}, {20, 11, kButton, "below the grip"},
                         {21, 7, kButton, "between grip lines"}});

    // Only the fill is checked here: 110 percent of the button colour under the mouse.
    option.state |= QStyle::State_MouseOver;
    image = drawControl(s, QStyle::CE_ScrollBarSlider, option, 40, 15);
    expectProbes(image, {{10, 7, kButton.lighter(110), "hovered fill"}});

    // A vertical handle turns the figure.
    option = scrollOption(QRect(0, 0, 15, 40), Qt::Vertical);
    // The numbers are those of the horizontal handle with x and y exchanged: the frame spans x 1
    // to 13, and the grip lines lie at y 18, 20 and 22 from x 4 to 10.
    image = drawControl(s, QStyle::CE_ScrollBarSlider, option, 15, 40);
    expectProbes(image, {{7, 0, kMid, "frame top"}, {1, 10, kMid, "frame left"}, {13, 10, kMid, "frame right"},
                         {7, 20, kMidlight, "grip"}, {4, 18, kMidlight, "grip"}, {10, 22, kMidlight, "grip"}});
}

// ---------------------------------------------------------------------------
// Progress bars

QStyleOptionProgressBar progressOption(const QRect& rect, int minimum, int maximum, int progress)
{
    // Describes a horizontal, enabled bar without text. Direction stays left to right unless a
    // case changes it.
    QStyleOptionProgressBar option;
    option.rect = rect;
    option.palette = testPalette();
    // The horizontal flag and the orientation below are set to agree, so the bar is horizontal
    // whichever of them is read.
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    option.minimum = minimum;
    option.maximum = maximum;
    option.progress = progress;
    option.orientation = Qt::Horizontal;
    return option;
}

TEST(SkinProgressBar, GrooveFrameAndFill)
{
    TestSkinStyle& s = style();
    const QStyleOptionProgressBar option = progressOption(QRect(0, 0, 100, 12), 0, 100, 50);
    const QImage image = drawControl(s, QStyle::CE_ProgressBarGroove, option, 100, 12);
    // The expected outline is computed with the program's own mixColors, so this case checks where
    // and with which inputs the mix is used, not the mixing itself.
    const QColor pen = mixColors(kMidlight, kWindow, 75);
    expectProbes(image, {{0, 5, pen, "left"}, {99, 5, pen, "right"}, {50, 0, pen, "top"}, {50, 11, pen, "bottom"},
                         {50, 5, kButton, "inside"}});
}

TEST(SkinProgressBar, SquareChunksAlongTheFilledLength)
{
    TestSkinStyle& s = style();
    struct Case {
        double scale;
        int width, height, progress;
        bool rightToLeft;
    };
    // The rows cover a fractional scale, a full bar, a mirrored bar and a bar whose progress
    // rounds down to nothing. In the last one usable is 90 - 4 - 2 = 84, and 84 * 1 / 100 is 0, so
    // the bar must stay empty.
    const Case cases[] = {{1, 100, 12, 50, false}, {1.5, 100, 12, 73, false}, {3, 120, 20, 100, false},
                          {1, 100, 12, 30, true},  {2, 90, 15, 1, false}};
    for (const Case& c : cases) {
        s.setScale(c.scale);
        QStyleOptionProgressBar option = progressOption(QRect(0, 0, c.width, c.height), 0, 100, c.progress);
        if (c.rightToLeft)
            option.direction = Qt::RightToLeft;
        const QImage image = drawControl(s, QStyle::CE_ProgressBarContents, option, c.width, c.height);
        // The margin and the gap use the scale cut to a whole number, so 1.5 counts as 1 here.
        const int cc = int(c.scale);
        const int usable = std::max(0, c.width - 2 * cc - 2);
        // The first row gives usable = 96 and length = 48. The product is taken in 64 bits and the
        // division cuts off, which at progress 73 turns 70.08 into 70.
        const int length = int(qint64(usable) * c.progress / 100);
        // Chunks are square: their side is the height left inside the margins, 12 - 2 - 2 = 8 in
        // the first row. With the gap of 1 they repeat after 9 pixels.
        const int side = c.height - 2 * cc - 2;
        const int x0 = cc + 1;
        const std::string context = "scale " + std::to_string(c.scale) + " progress " + std::to_string(c.progress);
        for (int i = 0; i < c.width; ++i) {
            // The filled length is not rounded to whole chunks. In the first row offsets 0 to 47
            // are filled, so the last chunk starts at offset 45 and is cut to 3 pixels, x 47 to
            // 49.
            const bool chunk = i >= x0 && i < x0 + length && (i - x0) % (side + cc) < side;
            // The pattern is worked out from the start of the bar, and for a right-to-left bar the
            // column is mirrored: index 2 becomes x 97 in a width of 100.
            const int x = c.rightToLeft ? c.width - 1 - i : i;
            // The first, middle and last row of the chunk area are checked, for height 12 rows 2,
            // 6 and 9. The loop after this one takes the rows just outside, 1 and 10, which must
            // stay clear.
            for (const int y : {cc + 1, c.height / 2, c.height - cc - 2}) {
                const QColor expected = chunk ? QColor(Qt::gray) : kBackground;
                ASSERT_EQ(hex(rgbAt(image, x, y)), hex(expected.rgb())) << context << " at (" << x << ", " << y << ")";
            }
            for (const int y : {cc, c.height - cc - 1})
                ASSERT_EQ(hex(rgbAt(image, x, y)), hex(kBackground.rgb())) << context << " margin at " << x;
        }
    }
}

TEST(SkinProgressBar, EmptyAndResetBarsDrawNothingAndThinBarsFillOnce)
{
    TestSkinStyle& s = style();
    // Minus one stands below the minimum, as a reset progress bar reports it. It must draw
    // nothing, just like zero.
    for (const int progress : {0, -1}) {
        const auto option = progressOption(QRect(0, 0, 60, 12), 0, 100, progress);
        EXPECT_EQ(drawControl(s, QStyle::CE_ProgressBarContents, option, 60, 12), canvas(60, 12)) << progress;
    }
    // Bars too thin for a chunk (3 pixels at scale 1) end and fill their
    // progress once: along from c + 1 for u * progress / range pixels, across
    // inside the groove's outline (the whole bar when it has no inside).
    for (const double scale : {1.0, 2.0, 3.0}) {
        s.setScale(scale);
        const int c = int(scale);
        // A chunk's side is thickness - 2c - 2, which is zero or less up to 2c + 2. The loop thus
        // covers the thicknesses without room for a chunk, 1 to 4 at scale 1 and 1 to 8 at scale
        // 3.
        for (int thickness = 1; thickness <= 2 * c + 2; ++thickness) {
            const auto option = progressOption(QRect(0, 0, 50, thickness), 0, 100, 60);
            const QImage image = drawControl(s, QStyle::CE_ProgressBarContents, option, 50, thickness);
            // At scale 1 usable is 46, and 46 * 60 / 100 cuts to 27, so the single block covers x
            // 2 to 28.
            const int usable = 50 - 2 * c - 2;
            const int x0 = c + 1, length = usable * 60 / 100;
            // From 3 pixels up the groove's outline takes the first and last row: thickness 3
            // fills row 1 only, thickness 4 rows 1 and 2. With 1 or 2 pixels there is no inside,
            // so the rows are filled from edge to edge.
            const int across0 = thickness >= 3 ? 1 : 0;
            const int across1 = thickness >= 3 ? thickness - 2 : thickness - 1;
            const std::string context = "scale " + std::to_string(scale) + " thickness " + std::to_string(thickness);
            for (int y = 0; y < thickness; ++y) {
                for (int x = 0; x < 50; ++x) {
                    const bool filled = x >= x0 && x < x0 + length && y >= across0 && y <= across1;
                    ASSERT_EQ(hex(rgbAt(image, x, y)), hex((filled ? QColor(Qt::gray) : kBackground).rgb()))
                        << context << " at (" << x << ", " << y << ")";
                }
            }
        }
    }
    // The loop leaves the scale at 3. The two bars below are meant at scale 1.
    s.setScale(1.0);
    // A busy bar without a block width paints nothing either; one with equal
    // ends takes 1 as the divisor.
    auto busy = progressOption(QRect(0, 0, 60, 12), 0, 0, 0);
    // Whether a busy bar paints depends on this metric, so the empty image is expected only when
    // the style gives no block width.
    if (s.pixelMetric(QStyle::PixelMetric(PM_ProgressBarBusyChunkWidth), &busy, nullptr) <= 0) {
        EXPECT_EQ(drawControl(s, QStyle::CE_ProgressBarContents, busy, 60, 12), canvas(60, 12));
    }
    // The ends are equal but not zero, so this is not the busy range of 0 to 0. Progress less
    // minimum is 0, which over the divisor 1 gives an empty bar in place of a division by zero.
    auto flat = progressOption(QRect(0, 0, 60, 12), 5, 5, 5);
    EXPECT_EQ(drawControl(s, QStyle::CE_ProgressBarContents, flat, 60, 12), canvas(60, 12));
}

TEST(SkinProgressBar, LabelIsBrightOverTheFilledPart)
{
    TestSkinStyle& s = style();
    for (const bool rightToLeft : {false, true}) {
        // The bar is 100 wide with a range of 100, so a progress of 45 is also a boundary 45
        // pixels from the starting side.
        QStyleOptionProgressBar option = progressOption(QRect(0, 0, 100, 20), 0, 100, 45);
        // Eight wide letters, centred, reach across the boundary, so both text colours get fully
        // covered pixels to look at.
        option.text = QStringLiteral("MMMMMMMM");
        if (rightToLeft)
            option.direction = Qt::RightToLeft;
        // The canvas is transparent, so the alpha of a pixel tells how far a glyph covers it.
        const QImage image = drawControl(s, QStyle::CE_ProgressBarLabel, option, 100, 20, nullptr, Qt::transparent);
        const int boundary = rightToLeft ? 55 : 45; // filled part: left of 45, or right of 55
        int bright = 0, normal = 0;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 100; ++x) {
                // Fully covered pixels only: an edge pixel keeps some of the
                // colour drawn under it; a covered one shows the colour on top.
                const QRgb p = image.pixel(x, y);
                if (qAlpha(p) != 255)
                    continue;
                const bool filledSide = rightToLeft ? x >= boundary : x < boundary;
                // The two text colours are pure green and pure red, so comparing these channels
                // shows which of them ended up on top without asking for an exact value.
                if (filledSide) {
                    EXPECT_GT(qGreen(p), qRed(p)) << x << "," << y;
                    bright += qGreen(p) > 0;
                } else {
                    EXPECT_GT(qRed(p), qGreen(p)) << x << "," << y;
                    normal += qRed(p) > 0;
                }
            }
        }
        // Without these counts the case would pass for a label that draws no text on one of its
        // sides.
        EXPECT_GT(bright, 0) << rightToLeft;
        EXPECT_GT(normal, 0) << rightToLeft;
    }
}

// ---------------------------------------------------------------------------
// Sliders

QStyleOptionSlider sliderOption()
{
    // The rectangle leaves room around the fixed groove, (20, 20) to (129, 27), for ticks on both
    // sides. The colours and the range suit expectedTicks, which takes its minimum and maximum
    // from this option.
    QStyleOptionSlider option;
    option.rect = QRect(0, 0, 150, 60);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    option.orientation = Qt::Horizontal;
    option.minimum = 0;
    option.maximum = 100;
    option.singleStep = 1;
    option.pageStep = 25;
    option.tickInterval = 10;
    option.tickPosition = QSlider::TicksBothSides;
    // The handle is left out, since it would cover ticks near x 50. Cases that test the handle ask
    // for it alone.
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderTickmarks;
    return option;
}

// One tick on both sides of the groove. The near ends lie beside the groove and the far ends point
// away from it, so above the groove the far value is the smaller y. `end` is the blended colour of
// the outermost pixel.
struct TickExpectation {
    int x;
    int nearAbove, farAbove, nearBelow, farBelow;
    QColor end;
};

// The ticks as the drawing rule gives them, in double precision.
std::vector<TickExpectation> expectedTicks(const QStyleOptionSlider& o, double s, int interval)
{
    // These repeat the fixed metrics of TestSkinStyle: tick offset, handle length and available
    // space. The function is right only for a style with fixedGeometry on.
    const int t = 8, len = 10, avail = 100;
    const QRect g(20, 20, 110, 8);
    std::vector<TickExpectation> ticks;
    // The loop may reach one past the maximum, and such a value is moved back onto it below.
    // Stepping in 64 bits keeps the sum from overflowing when the maximum is near the largest int,
    // and std::max keeps a zero interval from looping for ever.
    for (long long v = o.minimum; v <= o.maximum + 1LL; v += std::max(interval, 1)) {
        // With an interval of 1 the maximum itself has just had its tick, so the value one past it
        // would only repeat that tick.
        if (v == o.maximum + 1LL && interval < 2)
            break;
        const int value = int(std::min<long long>(v, o.maximum));
        const int pos = QStyle::sliderPositionFromValue(o.minimum, o.maximum, value, avail, false);
        const double span = double(o.maximum) - o.minimum;
        // f is how far the tick falls short of its full reach. At scale 1 it runs from 5 at the
        // minimum to 0 at the maximum. For value 50 it is 50 * 5 / 100 = 2.5. A range of a single
        // value gets 0, the full reach, and so avoids dividing by zero.
        const double f = span > 0 ? (o.maximum - value) * (t - 3 * s) / span : 0.0;
        // The whole part shortens the tick by full pixels, and the rest goes into the colour of
        // its last pixel. For f = 2.5 the tick ends 2 pixels short and the end colour is mixed
        // with 50.
        const int e = int(f);
        TickExpectation tick;
        // A tick marks the middle of the handle, hence half its length is added: value 50 gives 50
        // + 5 + 20 = 75.
        tick.x = pos + len / 2 + g.left();
        // At scale 1 the near end is at y 17 and the far end at 20 - 8 + e. The minimum has e = 5
        // and so collapses to the single pixel 17; the maximum reaches up to 12.
        tick.nearAbove = int(g.top() - 3 * s);
        tick.farAbove = g.top() - t + e;
        tick.nearBelow = int(g.bottom() + 3 * s);
        tick.farBelow = g.bottom() + t - e;
        tick.end = mixColors(kWindow, QColor(179, 179, 179), int((f - e) * 100));
        ticks.push_back(tick);
    }
    return ticks;
}

TEST(SkinSlider, TicksGrowFromAPointToFullReach)
{
    TestSkinStyle& s = style();
    s.fixedGeometry = true;
    const QColor tick(179, 179, 179);
    for (const double scale : {1.0, 1.5, 2.0}) {
        s.setScale(scale);
        const QStyleOptionSlider option = sliderOption();
        const QImage image = drawComplex(s, QStyle::CC_Slider, option, 150, 60);
        const auto ticks = expectedTicks(option, scale, 10);
        // From 0 to 100 in steps of 10 there are 11 ticks. The next value, 110, lies beyond 101
        // and ends the loop.
        ASSERT_EQ(ticks.size(), 11u);
        for (const TickExpectation& t : ticks) {
            const std::string context = "scale " + std::to_string(scale) + " tick at x " + std::to_string(t.x);
            expectProbes(image, {{t.x, t.farAbove, t.end, "far end above"}, {t.x, t.farBelow, t.end, "far end below"},
                                 {t.x, t.farAbove - 1, kBackground, "beyond the end above"},
                                 {t.x, t.farBelow + 1, kBackground, "beyond the end below"}},
                         context);
            // The far end is left out because its blended colour was checked just above. For the
            // tick at the minimum at scale 1, far and near are the same pixel and this loop does
            // not run.
            for (int y = t.farAbove + 1; y <= t.nearAbove; ++y)
                expectProbes(image, {{t.x, y, tick, "tick above"}}, context);
            for (int y = t.nearBelow; y < t.farBelow; ++y)
                expectProbes(image, {{t.x, y, tick, "tick below"}}, context);
            // The row after the tick's near end must be clear, so ticks do not touch the groove.
            // It is row 18, 16 or 15 for the three scales, each above the groove's top at 20.
            if (t.nearAbove + 1 < 20)
                expectProbes(image, {{t.x, t.nearAbove + 1, kBackground, "gap above the groove"}}, context);
        }
    }
}

TEST(SkinSlider, DenseSingleStepsUseThePageStepAndOneValueRangesDoNotDivide)
{
    TestSkinStyle& s = style();
    s.fixedGeometry = true;
    QStyleOptionSlider option = sliderOption();
    // With no tick interval the single step of 1 would put a tick on each pixel, so the page step
    // of 25 is used. That makes 5 ticks, at 0, 25, 50, 75 and 100.
    option.tickInterval = 0;
    option.tickPosition = QSlider::TicksAbove;
    QImage image = drawComplex(s, QStyle::CC_Slider, option, 150, 60);
    const auto ticks = expectedTicks(option, 1.0, 25);
    ASSERT_EQ(ticks.size(), 5u);
    for (const TickExpectation& t : ticks)
        expectProbes(image, {{t.x, t.farAbove, t.end, "page-step tick end"}});
    // This is where a tick for value 1 would stand, x 1 + 5 + 20 = 26, in the row where even the
    // shortest tick has a pixel.
    const int onePos = QStyle::sliderPositionFromValue(0, 100, 1, 100, false) + 5 + 20;
    expectProbes(image, {{onePos, 17, kBackground, "no tick at the single step"}});

    // With equal ends the loop yields one tick, since the next value, 65, is past the end. It must
    // have its full length, up to y 12, which shows that the empty span is not used as a divisor.
    option.minimum = option.maximum = 40;
    image = drawComplex(s, QStyle::CC_Slider, option, 150, 60);
    const auto single = expectedTicks(option, 1.0, 25);
    ASSERT_EQ(single.size(), 1u);
    expectProbes(image, {{single[0].x, single[0].farAbove, single[0].end, "the one tick reaches fully"},
                         {single[0].x, single[0].farAbove + 1, QColor(179, 179, 179), "tick line"}});
}

TEST(SkinSlider, GrooveBrushAndHandle)
{
    TestSkinStyle& s = style();
    s.fixedGeometry = true;
    struct Case {
        const char* name;
        int version;
        QBrush groove;
        QColor expected;
    };
    // The brush belongs to version 2 of the record. A record that says version 1 must be drawn as
    // if it had none, even though this object happens to hold a red one.
    const Case cases[] = {
        {"version 2 uses its brush", 2, QBrush(QColor(255, 0, 0)), QColor(255, 0, 0)},
        {"version 2 with solid transparent uses the button colour", 2, QBrush(Qt::transparent), kButton},
        {"version 1 ignores the brush", 1, QBrush(QColor(255, 0, 0)), kButton},
    };
    for (const Case& c : cases) {
        StyleOptionGrooveSlider option;
        // Copies the common slider fields in one go. The version and the brush are set after it,
        // so what the row asks for is what the style sees.
        static_cast<QStyleOptionSlider&>(option) = sliderOption();
        option.version = c.version;
        option.groove = c.groove;
        option.subControls = QStyle::SC_SliderGroove;
        const QImage image = drawComplex(s, QStyle::CC_Slider, option, 150, 60);
        // Groove (20, 20) to (129, 27): outline on its edge pixels.
        expectProbes(image, {{60, 24, c.expected, "groove fill"}, {20, 24, kMidlight, "groove left"},
                             {129, 24, kMidlight, "groove right"}, {60, 20, kMidlight, "groove top"},
                             {60, 27, kMidlight, "groove bottom"}},
                     c.name);
    }

    // Handle rectangle (50, 10) size 11 x 20, inset d = (20 − 16)/2 = 2: frame
    // from (50, 12) to (60, 27); grip lines at x 53, 55, 57 from y 13 to 26.
    QStyleOptionSlider option = sliderOption();
    option.subControls = QStyle::SC_SliderHandle;
    QImage image = drawComplex(s, QStyle::CC_Slider, option, 150, 60);
    const QColor fill = kButton.lighter(120);
    expectProbes(image, {{50, 20, kMid, "frame left"}, {60, 20, kMid, "frame right"}, {55, 12, kMid, "frame top"},
                         {55, 27, kMid, "frame bottom"}, {55, 11, kBackground, "above the inset"},
                         {54, 20, fill, "fill"}, {55, 20, kMidlight, "grip"}, {53, 13, kMidlight, "grip left"},
                         {57, 26, kMidlight, "grip right"}});
    // Only the option is changed, and no widget is passed. Without State_Enabled the frame is
    // mixed towards the window colour, and the fill is lightened by 105 where an enabled handle
    // has 120.
    option.state &= ~QStyle::State_Enabled;
    image = drawComplex(s, QStyle::CC_Slider, option, 150, 60);
    expectProbes(image, {{50, 20, mixColors(kMid, kWindow, 75), "disabled frame"},
                         {54, 20, kButton.lighter(105), "disabled fill"}});
}

// ---------------------------------------------------------------------------
// Spin box

TEST(SkinSpinBox, ButtonsDarkenWhenTheyCannotStep)
{
    TestSkinStyle& s = style();
    s.fixedGeometry = true;
    struct Case {
        const char* name;
        bool enabled;
        QAbstractSpinBox::StepEnabled steps;
        // Expected state of the two buttons. A button counts as on only if the control is enabled
        // and a step in its direction is possible.
        bool upOn, downOn;
    };
    // The second row separates the two conditions: the spin box is enabled, yet its up button must
    // look disabled while the down button does not. In the third row both steps are allowed, but
    // the missing enabled flag wins.
    const Case cases[] = {
        {"enabled", true, QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled, true, true},
        {"at its maximum", true, QAbstractSpinBox::StepDownEnabled, false, true},
        {"disabled", false, QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled, false, false},
    };
    for (const Case& c : cases) {
        QStyleOptionSpinBox option;
        option.rect = QRect(0, 0, 100, 20);
        option.palette = testPalette();
        option.state = c.enabled ? QStyle::State_Enabled : QStyle::State_None;
        option.stepEnabled = c.steps;
        option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame;
        const QImage image = drawComplex(s, QStyle::CC_SpinBox, option, 100, 20);
        // A button that cannot step gets the darker fill, (50, 50, 50) in place of (60, 60, 60).
        // The arrow changes independently of that, to the palette's disabled BrightText.
        const auto fillOf = [](bool on) { return on ? kShadow : kShadow.darker(120); };
        const auto arrowOf = [](bool on) { return on ? kBright : kDisabledBright; };
        // Up: (80, 0) 20 x 10, arrow rows 5..7 centred at x 89, apex on top.
        // Down: (80, 10) 20 x 10, arrow rows 14..12 centred at x 89, apex lowest.
        expectProbes(image, {{82, 2, fillOf(c.upOn), "up fill"},
                             {89, 5, arrowOf(c.upOn), "up apex"},
                             {87, 7, arrowOf(c.upOn), "up widest row"},
                             {89, 4, fillOf(c.upOn), "above the up apex"},
                             {82, 17, fillOf(c.downOn), "down fill"},
                             {89, 14, arrowOf(c.downOn), "down apex"},
                             {87, 12, arrowOf(c.downOn), "down widest row"},
                             {89, 15, fillOf(c.downOn), "below the down apex"},
                             {80, 5, kMidlight, "button frame"},
                             {10, 0, kMidlight, "field frame"},
                             {10, 10, kBase, "field"}},
                     c.name);
    }
}

// ---------------------------------------------------------------------------
// Text glow

// The glow as written: for each pixel a search of the (2R + 1)² window; text
// pixels fully transparent, every other pixel the colour with the glow's alpha.
QImage referenceGlow(const QImage& text, int radius, const QColor& colour)
{
    // Straight, not premultiplied, alpha is needed so that the colour channels survive unchanged
    // at low alpha and can be compared exactly.
    const QImage src = text.convertToFormat(QImage::Format_ARGB32);
    QImage out(src.size(), QImage::Format_ARGB32);
    out.fill(0);
    // The squared distance at which the glow has faded out, one pixel beyond the radius: 36 for
    // radius 5. The window's corners are farther away, with 25 + 25 = 50, and stay without glow.
    const int reach = (radius + 1) * (radius + 1);
    for (int y = 0; y < src.height(); ++y) {
        for (int x = 0; x < src.width(); ++x) {
            // Pixels with an alpha of 21 or more count as text. They keep the zero from the fill,
            // so the glow image has holes where the text goes.
            if (qAlpha(src.pixel(x, y)) >= 21)
                continue;
            // A start value far above the largest reach in use, 16 * 16 = 256, so a window without
            // text ends with alpha 0.
            int best = 1000000;
            // The window is clipped to the image, so text at the very edge neither reads outside
            // nor loses its glow on the inner side.
            for (int yy = std::max(0, y - radius); yy <= std::min(src.height() - 1, y + radius); ++yy)
                for (int xx = std::max(0, x - radius); xx <= std::min(src.width() - 1, x + radius); ++xx)
                    if (qAlpha(src.pixel(xx, yy)) >= 21)
                        best = std::min(best, (xx - x) * (xx - x) + (yy - y) * (yy - y));
            int alpha = 0;
            if (best < reach) {
                // The glow is strongest halfway out and fades both ways. For radius 5, distance 3
                // gives sqrt(9 / 36) = 0.5, u = 0 and alpha 128. Distances 1 and 5 both give u =
                // 2/3 and alpha 14.
                const float u = std::fabs(0.5f - std::sqrt(float(best) / float(reach))) * 2.0f;
                alpha = int(std::lround((1.0f - u) * (1.0f - u) * 128.0f));
            }
            QColor c = colour;
            // The colour is kept even where alpha is 0, so the comparison also covers the colour
            // channels of pixels that cannot be seen.
            c.setAlpha(alpha);
            out.setPixel(x, y, c.rgba());
        }
    }
    return out;
}

TEST(SkinTextGlow, MatchesTheWindowSearchPixelForPixel)
{
    Pelor::Test::widgetApplication();
    for (const int radius : {0, 1, 5, 8, 15}) {
        // The image is larger than the text area by the radius on each side, so the glow around
        // the centred text has room to fade.
        QImage text(90 + 2 * radius, 30 + 2 * radius, QImage::Format_ARGB32);
        text.fill(0);
        {
            QPainter painter(&text);
            QFont font;
            font.setPixelSize(18);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(text.rect(), Qt::AlignCenter, QStringLiteral("Glow Ag"));
            painter.drawPoint(0, 0); // a glyph pixel at the image's edge
        }
        const QColor colour(30, 200, 90);
        const QImage fast = textGlowImage(text, radius, colour);
        const QImage reference = referenceGlow(text, radius, colour);
        // The pixel loops below use the size of one image to read both, so the sizes have to agree
        // first.
        ASSERT_EQ(fast.size(), reference.size());
        int differing = 0, lit = 0, peak = 0;
        for (int y = 0; y < fast.height(); ++y) {
            for (int x = 0; x < fast.width(); ++x) {
                // The differences are counted and reported once per radius; a wrong formula would
                // otherwise print thousands of failures.
                differing += fast.pixel(x, y) != reference.pixel(x, y);
                lit += qAlpha(reference.pixel(x, y)) > 0;
                peak = std::max(peak, qAlpha(reference.pixel(x, y)));
            }
        }
        EXPECT_EQ(differing, 0) << "radius " << radius;
        // With radius 0 the window is the pixel itself, which is not text when it gets that far,
        // so nothing can glow. From radius 1 on there must be some glow, otherwise two empty
        // images would pass as a match.
        if (radius >= 1) {
            EXPECT_GT(lit, 0) << "radius " << radius;
            EXPECT_LE(peak, 128);
        }
    }
}

TEST(SkinTextGlow, HoveredTextOnlyNoneButtonGlowsOnlyWhileEnabled)
{
    TestSkinStyle& s = style();
    QToolButton button;
    button.setProperty("pelorShape", QStringLiteral("None"));
    button.setToolButtonStyle(Qt::ToolButtonTextOnly);
    button.resize(60, 16);
    QStyleOptionToolButton option;
    option.initFrom(&button);
    // The option's rectangle starts at (10, 10) in a canvas of 80 x 36, which leaves a margin of
    // 10 pixels around the button for anything drawn too far out.
    option.rect = QRect(10, 10, 60, 16);
    option.palette = testPalette();
    option.text = QStringLiteral("Glow");
    option.toolButtonStyle = Qt::ToolButtonTextOnly;
    option.subControls = QStyle::SC_ToolButton;

    // Draws the same button with another state, so the images can differ only by what the state
    // changes.
    const auto draw = [&](QStyle::State state) {
        option.state = state;
        QImage image = canvas(80, 36, Qt::transparent);
        QPainter painter(&image);
        s.drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &button);
        return image;
    };
    const QImage idle = draw(QStyle::State_Enabled);
    const QImage hovered = draw(QStyle::State_Enabled | QStyle::State_MouseOver);
    const QImage disabledHover = draw(QStyle::State_MouseOver);
    int glowPixels = 0;
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 80; ++x) {
            // A pixel counts as glow if it is blank in the idle image and painted in the hovered
            // one. Pixels touched by the text itself are left out, since text and glow mix there.
            if (qAlpha(idle.pixel(x, y)) != 0 || qAlpha(hovered.pixel(x, y)) == 0)
                continue;
            ++glowPixels;
            EXPECT_LE(qAlpha(hovered.pixel(x, y)), 128);
            // BrightText is pure green in the test palette, so red or blue here would mean that
            // the glow took another role.
            EXPECT_EQ(qRed(hovered.pixel(x, y)), 0) << "glow is BrightText";
            EXPECT_EQ(qBlue(hovered.pixel(x, y)), 0) << "glow is BrightText";
        }
    }
    EXPECT_GT(glowPixels, 0);
    // Where the idle button is blank, the disabled one under the mouse must be blank too: the
    // hover flag alone may not start the glow.
    for (int y = 0; y < 36; ++y) {
        for (int x = 0; x < 80; ++x) {
            if (qAlpha(idle.pixel(x, y)) == 0) {
                ASSERT_EQ(qAlpha(disabledHover.pixel(x, y)), 0) << "no glow when disabled, at " << x << "," << y;
            }
        }
    }
}

TEST(SkinTextGlow, GlowOfTextAgainstTheEdgeStaysInsideTheButton)
{
    TestSkinStyle& s = style();
    QToolButton button;
    button.setProperty("pelorShape", QStringLiteral("None"));
    button.setToolButtonStyle(Qt::ToolButtonTextOnly);
    // A preferred vertical policy sets the text against the left edge.
    button.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    for (const double scale : {1.0, 2.0}) {
        s.setScale(scale);
        // The rectangle stands 20 pixels from each side of the 110 x 64 canvas, so glow that
        // spills over has somewhere to show.
        const QRect rect(20, 20, 70, 24);
        QStyleOptionToolButton option;
        option.initFrom(&button);
        option.rect = rect;
        option.palette = testPalette();
        option.text = QStringLiteral("Wide glow");
        option.toolButtonStyle = Qt::ToolButtonTextOnly;
        option.subControls = QStyle::SC_ToolButton;
        // The pressed state is tried along with plain hovering, so the limit has to hold for both
        // at each scale.
        for (const QStyle::State extra : {QStyle::State_None, QStyle::State_Sunken}) {
            option.state = QStyle::State_Enabled | QStyle::State_MouseOver | extra;
            QImage image = canvas(110, 64, Qt::transparent);
            {
                QPainter painter(&image);
                s.drawComplexControl(QStyle::CC_ToolButton, &option, &painter, &button);
            }
            int inside = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const bool lit = qAlpha(image.pixel(x, y)) != 0;
                    if (rect.contains(x, y))
                        inside += lit;
                    else
                        ASSERT_FALSE(lit) << "scale " << scale << " glow outside at " << x << "," << y;
                }
            }
            // A button that drew nothing would pass the outside check, so something has to be
            // painted within the rectangle.
            EXPECT_GT(inside, 0) << "scale " << scale;
        }
    }
    s.setScale(1.0);
}

// ---------------------------------------------------------------------------
// Records of the wrong type

TEST(SkinRecords, PlainOptionsDrawNothing)
{
    TestSkinStyle& s = style();
    QWidget widget;
    widget.resize(40, 30);
    // A bare QStyleOption has none of the fields these elements need. The style has to check the
    // record's type before casting; reading it as the larger record would go past its end.
    QStyleOption plain;
    plain.rect = QRect(0, 0, 40, 30);
    plain.palette = testPalette();
    // Enabled and hovered, so that code which draws a hover effect before checking the record
    // would be caught as well.
    plain.state = QStyle::State_Enabled | QStyle::State_MouseOver;
    const unsigned controls[] = {
        CE_PelorColorButton,       CE_PelorStyledTabButton,     CE_PelorColorSwatch,
        CE_PelorColorOutline,      QStyle::CE_ScrollBarAddLine, QStyle::CE_ScrollBarSubPage,
        QStyle::CE_ScrollBarSlider, QStyle::CE_ProgressBarGroove, QStyle::CE_ProgressBarContents,
        QStyle::CE_ProgressBarLabel, QStyle::CE_ShapedFrame,
    };
    // Each element is tried with and without a widget, because the widget may lead the style down
    // another path.
    for (const unsigned element : controls) {
        EXPECT_EQ(drawControl(s, element, plain, 40, 30, &widget), canvas(40, 30)) << "element " << std::hex << element;
        EXPECT_EQ(drawControl(s, element, plain, 40, 30, nullptr), canvas(40, 30)) << "element " << std::hex << element;
    }

    QStyleOptionComplex complex;
    complex.rect = QRect(0, 0, 40, 30);
    complex.palette = testPalette();
    complex.state = QStyle::State_Enabled;
    // All parts are requested, so an empty image cannot come from a part that was simply not asked
    // for.
    complex.subControls = QStyle::SC_All;
    const unsigned complexControls[] = {
        CC_IconButton, CC_MainWindowSeparators, CC_LineDockFrame, CC_PanelHeader, CC_ColorPair,
        CC_SmallColorPair, CC_ColorSlider, CC_DualSlider, QStyle::CC_CustomBase + 1,
        QStyle::CC_SpinBox, QStyle::CC_ComboBox, QStyle::CC_ScrollBar, QStyle::CC_Slider, QStyle::CC_ToolButton,
        QStyle::CC_GroupBox,
    };
    for (const unsigned control : complexControls) {
        EXPECT_EQ(drawComplex(s, control, complex, 40, 30, &widget), canvas(40, 30))
            << "control " << std::hex << control;
        EXPECT_EQ(drawComplex(s, control, complex, 40, 30, nullptr), canvas(40, 30))
            << "control " << std::hex << control;
    }

    // A record of another custom type is refused too.
    StyleOptionColorOutline outline;
    outline.rect = plain.rect;
    // The outline record is a full record, but not the one the swatch needs. Checking merely that
    // the option is more than a plain one would not be enough.
    EXPECT_EQ(drawControl(s, CE_PelorColorSwatch, outline, 40, 30), canvas(40, 30));
    StyleOptionColorSlider colourSlider;
    colourSlider.rect = plain.rect;
    EXPECT_EQ(drawComplex(s, CC_DualSlider, colourSlider, 40, 30), canvas(40, 30));

    // A null painter or option is refused without drawing.
    s.drawControl(QStyle::ControlElement(CE_PelorColorSwatch), nullptr, nullptr, nullptr);
    s.drawComplexControl(QStyle::ComplexControl(CC_DualSlider), nullptr, nullptr, nullptr);
}

TEST(SkinRecords, AnyOptionPanelsAndFrames)
{
    TestSkinStyle& s = style();
    QStyleOption plain;
    plain.rect = QRect(0, 0, 40, 30);
    plain.palette = testPalette();
    // The counterpart of the case before: this panel needs only the rectangle and the palette, so
    // a plain option is enough and must be drawn.
    QImage image = drawControl(s, CE_PelorToolBarPanel, plain, 40, 30);
    expectProbes(image, {{0, 0, kWindow, "panel"}, {39, 29, kWindow, "panel"}});

    QStyleOptionComplex complex;
    complex.rect = QRect(0, 0, 40, 30);
    complex.palette = testPalette();
    image = drawComplex(s, CC_FloatingDockFrame, complex, 40, 30);
    // The frame runs one pixel inside the rectangle, on columns 1 and 38 and rows 1 and 28. Both
    // the pixel outside it and the middle stay untouched.
    expectProbes(image, {{1, 10, kMidlight, "left"}, {38, 10, kMidlight, "right"}, {10, 1, kMidlight, "top"},
                         {10, 28, kMidlight, "bottom"}, {0, 10, kBackground, "outside"},
                         {10, 10, kBackground, "inside"}});
}

TEST(SkinColorOutline, RoundedOutlineInsideTheLineWidth)
{
    TestSkinStyle& s = style();
    StyleOptionColorOutline option;
    option.rect = QRect(0, 0, 40, 30);
    option.lineWidth = 3;
    option.cornerRadius = 0;
    const QImage image = drawControl(s, CE_PelorColorOutline, option, 40, 30);
    // The rectangle (2.5, 3.5) of size 35 x 23: a one-pixel pen around it.
    const QColor red(200, 0, 0);
    // Row 0 lies outside the outline, which starts 3.5 pixels down, so no pixel there may be red.
    int redPixels = 0;
    for (int x = 0; x < 40; ++x)
        redPixels += rgbAt(image, x, 0) == (red.rgb() & 0xffffffu);
    EXPECT_EQ(redPixels, 0) << "nothing on the outer edge";
    // Rows 5 to 24 of the middle column are strictly inside the outline, so a filled shape would
    // be noticed here.
    int onColumn = 0;
    for (int y = 5; y < 25; ++y)
        onColumn += QColor(image.pixel(20, y)) != kBackground;
    EXPECT_EQ(onColumn, 0) << "inside is left as it was";
    // The line lies on half-pixel coordinates and may be shared between neighbouring columns. The
    // check therefore accepts any clearly red pixel among the first six and does not insist on an
    // exact colour or column.
    int onLeft = 0;
    for (int x = 0; x < 6; ++x)
        onLeft += QColor(image.pixel(x, 15)).red() > 100;
    EXPECT_GT(onLeft, 0) << "left side drawn within the line width";
}


// ---------------------------------------------------------------------------
// Fake-disabled widgets

TEST(SkinFakeDisabled, DrawsAsEnabledAndPutsTheOptionBack)
{
    TestSkinStyle& s = style();
    s.fixedGeometry = true;
    QWidget widget;
    setFakeDisabled(&widget, 1, false);
    // The widget is now disabled as far as Qt knows, and the mark set before makes the style draw
    // it as enabled. The assertion makes sure the mark outlives setEnabled.
    widget.setEnabled(false);
    ASSERT_TRUE(isFakeDisabled(&widget));

    QStyleOptionSlider slider = sliderOption();
    slider.subControls = QStyle::SC_SliderHandle;
    // The option is disabled in both ways, by its state and by its colour group, as a disabled
    // widget would fill it in. Both have to be overridden for the enabled colours to appear.
    slider.state &= ~QStyle::State_Enabled;
    slider.palette.setCurrentColorGroup(QPalette::Disabled);
    const QStyle::State sliderState = slider.state;
    QImage image = drawComplex(s, QStyle::CC_Slider, slider, 150, 60, &widget);
    expectProbes(image, {{50, 20, kMid, "enabled frame"}, {54, 20, kButton.lighter(120), "enabled fill"}});
    // The style draws with these fields changed, although it receives the option as const. The
    // caller may go on using the option, so state and colour group must be back to their old
    // values afterwards.
    EXPECT_EQ(slider.state, sliderState);
    EXPECT_EQ(slider.palette.currentColorGroup(), QPalette::Disabled);

    // The bars take the same preamble: a hovered arrow lightens only when enabled.
    QStyleOptionSlider bar = scrollOption(QRect(0, 0, 15, 15), Qt::Horizontal);
    bar.state = QStyle::State_MouseOver | QStyle::State_Horizontal;
    image = drawControl(s, QStyle::CE_ScrollBarSubLine, bar, 15, 15, &widget);
    expectProbes(image, {{5, 7, kBright.lighter(110), "fake-disabled hovered apex"}});
    EXPECT_FALSE(bar.state & QStyle::State_Enabled);
    // The comparison case: the same option with a widget that is disabled but not marked. The
    // arrow must then stay unlightened, which shows that the mark made the difference above.
    QWidget plain;
    plain.setEnabled(false);
    image = drawControl(s, QStyle::CE_ScrollBarSubLine, bar, 15, 15, &plain);
    expectProbes(image, {{5, 7, kBright, "disabled hovered apex"}});
}

// ---------------------------------------------------------------------------
// Splitter, size grip and frames

TEST(SkinSplitter, HoverWashAndGripTiledByThirds)
{
    TestSkinStyle& s = style();
    // The image is loaded from the resources for its size only; its height decides how many copies
    // fit and where they lie.
    const QImage grip(QStringLiteral(":/Styles/PelorStyle/skin/toolbar-handle-simple.png"));
    ASSERT_FALSE(grip.isNull());
    QStyleOption option;
    option.rect = QRect(0, 0, 7, 90);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    QImage image = drawControl(s, QStyle::CE_Splitter, option, 7, 90);
    // Grip: x from 0 + (6 − 0 − 1)/2 = 2, y from 44 + (−90)/6 = 29, 30 long;
    // 30 / (h + 2) images, each h + 2 below the last.
    const int x0 = 2, y0 = 29, length = 30;
    // Two empty rows separate the copies. Only whole copies are drawn, so the division drops what
    // is left of the 30 rows.
    const int pitch = grip.height() + 2;
    const int count = length / pitch;
    ASSERT_GT(count, 0);
    for (int y = 0; y < 90; ++y) {
        bool touched = false;
        for (int x = 0; x < 7; ++x)
            touched = touched || QColor(image.pixel(x, y)) != kBackground;
        // True for rows covered by a copy of the image, false in the gaps between copies and
        // outside the middle third. Only the false rows are checked at once, as the image itself
        // may have transparent rows.
        const bool inImage = y >= y0 && y < y0 + count * pitch && (y - y0) % pitch < grip.height();
        if (!inImage) {
            EXPECT_FALSE(touched) << "row " << y;
        }
        for (int x = 0; x < 7; ++x) {
            if (x < x0 || x >= x0 + grip.width()) {
                EXPECT_EQ(QColor(image.pixel(x, y)), kBackground) << x << "," << y;
            }
        }
    }
    // Each copy must leave at least one changed pixel. The checks above only say where nothing may
    // be drawn and would accept an empty splitter.
    int drawnRows = 0;
    for (int i = 0; i < count; ++i) {
        bool any = false;
        for (int y = y0 + i * pitch; y < y0 + i * pitch + grip.height(); ++y)
            for (int x = x0; x < x0 + grip.width(); ++x)
                any = any || QColor(image.pixel(x, y)) != kBackground;
        drawnRows += any;
    }
    EXPECT_EQ(drawnRows, count);

    // Under the mouse the whole handle is washed with translucent white.
    option.state |= QStyle::State_MouseOver;
    image = drawControl(s, QStyle::CE_Splitter, option, 7, 90);
    // White at alpha 128 over c. For the background (1, 2, 3) this gives (128, 129, 129). The
    // corner is used because the grip image does not reach it, and a difference of 1 is allowed
    // for the painter's own rounding.
    const auto wash = [](int c) { return (255 * 128 + c * 127 + 127) / 255; };
    const QColor washed(wash(kBackground.red()), wash(kBackground.green()), wash(kBackground.blue()));
    const QColor corner = QColor(image.pixel(0, 0));
    EXPECT_NEAR(corner.red(), washed.red(), 1);
    EXPECT_NEAR(corner.green(), washed.green(), 1);
    EXPECT_NEAR(corner.blue(), washed.blue(), 1);
}

TEST(SkinSizeGrip, ImageFivePixelsAboveTheRectangle)
{
    TestSkinStyle& s = style();
    struct Case {
        QStyle::State state;
        const char* image;
    };
    // The last row is hovered but not enabled and must get the disabled image, so the enabled flag
    // is looked at before the hover flag.
    const Case cases[] = {
        {QStyle::State_Enabled, "skin/statusbar-resizeico.png"},
        {QStyle::State_Enabled | QStyle::State_MouseOver, "skin/statusbar-resizeico-hover.png"},
        {QStyle::State_Enabled | QStyle::State_Sunken, "skin/statusbar-resizeico-clicked.png"},
        {QStyle::State_MouseOver, "skin/statusbar-resizeico-disabled.png"},
    };
    for (const Case& c : cases) {
        QPixmap pixmap;
        // The image is fetched through the style under test, so this case checks the choice and
        // the position of the image, not its contents.
        ASSERT_TRUE(s.skinPixmap(c.image, pixmap)) << c.image;
        QStyleOption option;
        option.rect = QRect(10, 10, 20, 20);
        option.state = c.state;
        const QImage image = drawControl(s, QStyle::CE_SizeGrip, option, 40, 40);
        QImage expected = canvas(40, 40);
        {
            QPainter painter(&expected);
            // The rectangle starts at (10, 10) and the image is expected at (10, 5). It is drawn
            // by a painter on an equal canvas, so translucent pixels blend in the same way on both
            // sides.
            painter.drawPixmap(10, 5, pixmap);
        }
        EXPECT_EQ(image, expected) << c.image;
    }
}

TEST(SkinShapedFrame, PlainLinesScaleUnlessIgnored)
{
    TestSkinStyle& s = style();
    struct Case {
        double scale;
        bool ignoreScale;
        int lineWidth;
        int expectedThickness;
    };
    // The line width is multiplied by the scale and rounded: 1 at 1.5 becomes 2, and 2 at 3
    // becomes 6. With the scale ignored the width is kept, 1 at scale 3 and 2 at scale 1.5.
    const Case cases[] = {{1, false, 1, 1}, {1.5, false, 1, 2}, {3, false, 1, 3}, {3, false, 2, 6},
                          {3, true, 1, 1},  {1.5, true, 2, 2}};
    for (const Case& c : cases) {
        s.setScale(c.scale);
        QFrame widget;
        // The property is read from the widget, so a frame drawn without one could not opt out of
        // scaling.
        widget.setProperty("IgnoreScale", c.ignoreScale);
        QStyleOptionFrame option;
        option.rect = QRect(0, 0, 40, 20);
        option.palette = testPalette();
        option.frameShape = QFrame::HLine;
        option.lineWidth = c.lineWidth;
        const QImage image = drawControl(s, QStyle::CE_ShapedFrame, option, 40, 20, &widget);
        int thickness = 0;
        // Column 20 is walked from top to bottom, and the number of line-coloured pixels in it is
        // the thickness.
        for (int y = 0; y < 20; ++y)
            thickness += QColor(image.pixel(20, y)) == kMidlight;
        EXPECT_EQ(thickness, c.expectedThickness) << "scale " << c.scale << " ignore " << c.ignoreScale;
        EXPECT_EQ(QColor(image.pixel(20, 10)), kMidlight) << "the line runs through the middle";
    }
}

// ---------------------------------------------------------------------------
// Dock frames, panel header, colour pair, icon button, shaped tool buttons

TEST(SkinLineDockFrame, EdgesByAreaAndMargins)
{
    TestSkinStyle& s = style();
    struct Case {
        int area, left, top, right, bottom;
        // The expected edges are listed as top, bottom, left, right, whereas the margins above go
        // left, top, right, bottom. Mind the two orders when adding a row.
        bool top_, bottom_, left_, right_;
    };
    // In the rows for areas 1 and 2 the left and right edges appear only where that side's margin
    // is not zero; for 4 and 8 the same goes for top and bottom. Area 0 shows left and right
    // alone, whatever its margins of 9 say.
    const Case cases[] = {
        {1, 0, 0, 0, 0, true, true, false, false}, {2, 3, 0, 3, 0, true, true, true, true},
        {2, 0, 0, 5, 0, true, true, false, true},  {4, 0, 0, 0, 0, false, false, true, true},
        {8, 0, 2, 0, 2, true, true, true, true},   {8, 0, 0, 0, 4, false, true, true, true},
        {0, 9, 9, 9, 9, false, false, true, true},
    };
    for (const Case& c : cases) {
        StyleOptionLineDock option;
        option.rect = QRect(0, 0, 40, 30);
        option.palette = testPalette();
        option.dockArea = c.area;
        option.marginLeft = c.left;
        option.marginTop = c.top;
        option.marginRight = c.right;
        option.marginBottom = c.bottom;
        const QImage image = drawComplex(s, CC_LineDockFrame, option, 40, 30);
        // Tests for the line colour and not for a mere change, so an edge drawn in another colour
        // counts as missing.
        const auto edge = [&](int x, int y) { return QColor(image.pixel(x, y)) == kMidlight; };
        const std::string context = "area " + std::to_string(c.area);
        EXPECT_EQ(edge(20, 0), c.top_) << context << " top";
        EXPECT_EQ(edge(20, 29), c.bottom_) << context << " bottom";
        EXPECT_EQ(edge(0, 15), c.left_) << context << " left";
        EXPECT_EQ(edge(39, 15), c.right_) << context << " right";
        EXPECT_FALSE(edge(20, 15)) << context;
    }
}

TEST(SkinPanelHeader, BandLinesAndTitle)
{
    TestSkinStyle& s = style();
    StyleOptionPanelHeader option;
    option.rect = QRect(0, 0, 80, 40);
    option.palette = testPalette();
    // The height of 20 places the top line on row 0, the band on rows 1 to 17 and the highlight
    // line on row 18. Row 19 already shows the background.
    option.headerHeight = 20;
    QImage image = drawComplex(s, CC_PanelHeader, option, 80, 40);
    expectProbes(image, {{40, 0, kMidlight, "top line"}, {40, 1, kWindow, "band top"}, {40, 17, kWindow, "band"},
                         {40, 18, kDark, "highlight line"}, {40, 19, kBackground, "below the header"},
                         {40, 39, kMidlight, "bottom line"}});
    // From here on the band must take its own colour in place of the window colour, even with a
    // title drawn on it. The two band probes, at x 5 and x 75, keep to the sides of the short
    // title.
    option.useHeaderColor = true;
    option.headerColor = QColor(90, 30, 60);
    option.noBottomLine = true;
    option.showTitle = 1;
    option.title = QStringLiteral("Layers");
    image = drawComplex(s, CC_PanelHeader, option, 80, 40);
    expectProbes(image, {{75, 10, option.headerColor, "coloured band"}, {40, 39, kBackground, "no bottom line"},
                         {5, 10, option.headerColor, "left of the title"}});
}

TEST(SkinColorPair, FrontBackAndResetSquares)
{
    TestSkinStyle& s = style();
    for (const bool small : {false, true}) {
        StyleOptionColorPair option;
        option.rect = QRect(0, 0, 80, 80);
        option.palette = testPalette();
        option.front = QColor(220, 30, 40);
        option.back = QColor(30, 40, 220);
        // Picks the element for the large or the small figure, so the probes below are written
        // once for both. The positions come from the style itself and need no numbers here.
        const auto area = [&](unsigned large, unsigned reduced) {
            return s.subElementRect(QStyle::SubElement(small ? reduced : large), &option, nullptr);
        };
        const QRect front = area(SE_ColorPairFront, SE_SmallColorPairFront);
        const QRect back = area(SE_ColorPairBack, SE_SmallColorPairBack);
        const QRect white = area(SE_ColorPairResetWhite, SE_SmallColorPairResetWhite);
        const QRect black = area(SE_ColorPairResetBlack, SE_SmallColorPairResetBlack);
        // An empty rectangle would send the probes to meaningless places, so all four must be
        // valid before drawing.
        ASSERT_TRUE(front.isValid() && back.isValid() && white.isValid() && black.isValid());
        const QImage image = drawComplex(s, small ? CC_SmallColorPair : CC_ColorPair, option, 80, 80);
        const std::string context = small ? "small" : "large";
        // The front square lies over the back one, so the back is probed near its lower right
        // corner. The front has a white line on its own left column and a black one a pixel
        // further out.
        expectProbes(image, {{front.center().x(), front.center().y(), option.front, "front"},
                             {back.right() - 2, back.bottom() - 2, option.back, "back outside the front"},
                             {front.left(), front.center().y(), Qt::white, "front outline"},
                             {front.left() - 1, front.center().y(), Qt::black, "front's black ring"},
                             // The black square is drawn over the white one's corner.
                             {white.right() - 1, white.bottom() - 1, Qt::white, "reset white"},
                             {black.center().x(), black.center().y(), Qt::black, "reset black"}},
                     context);
    }
}

TEST(SkinIconButton, IconCentredByMode)
{
    TestSkinStyle& s = style();
    QPixmap red(16, 16);
    red.fill(Qt::red);
    StyleOptionIconButton option;
    option.rect = QRect(0, 0, 40, 40);
    option.state = QStyle::State_Enabled;
    // A 16 x 16 icon centred in 40 x 40 starts at (40 - 16) / 2 = 12 and ends at 27, so columns 11
    // and 28 must be background.
    option.icon = QIcon(red);
    const QImage image = drawComplex(s, CC_IconButton, option, 40, 40);
    expectProbes(image, {{20, 20, Qt::red, "centre"}, {12, 12, Qt::red, "icon corner"},
                         {11, 20, kBackground, "left of the icon"}, {28, 20, kBackground, "right of the icon"}});
}

TEST(SkinToolButton, ToolTypeAndEmptyNoneButtonsShowThePanel)
{
    TestSkinStyle& s = style();
    // The button has neither text nor icon. For these three shapes the result must then be the
    // plain tool-button panel and nothing more.
    for (const char* shape : {"ToolType", "ToolButton", "None"}) {
        QToolButton button;
        button.setProperty("pelorShape", QString::fromLatin1(shape));
        QStyleOptionToolButton option;
        option.initFrom(&button);
        option.rect = QRect(0, 0, 30, 30);
        option.palette = testPalette();
        option.state = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Raised;
        option.subControls = QStyle::SC_ToolButton;
        const QImage drawn = drawComplex(s, QStyle::CC_ToolButton, option, 30, 30, &button);
        QImage panel = canvas(30, 30);
        {
            QPainter painter(&panel);
            // The expected image is made with the same option and widget, so it follows the
            // panel's hover look without the test knowing its colours.
            s.drawPrimitive(QStyle::PE_PanelButtonTool, &option, &painter, &button);
        }
        EXPECT_EQ(drawn, panel) << shape;
    }
}

TEST(SkinComboBox, ArrowButtonByState)
{
    TestSkinStyle& s = style();
    s.fixedGeometry = true;
    struct Case {
        const char* name;
        QStyle::State state;
        QColor fill, arrow;
    };
    // The pressed row also carries the hover flag, and its 130 replaces the hover step of 110. The
    // last row is hovered without being enabled: it gets the darker fill and the disabled arrow,
    // with no lightening.
    const Case cases[] = {
        {"idle", QStyle::State_Enabled, kShadow, kBright},
        {"hovered", QStyle::State_Enabled | QStyle::State_MouseOver, kShadow.lighter(110), kBright.lighter(110)},
        {"pressed", QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_Sunken, kShadow.lighter(130),
         kBright.lighter(130)},
        {"disabled", QStyle::State_MouseOver, kShadow.darker(120), kDisabledBright},
    };
    for (const Case& c : cases) {
        QStyleOptionComboBox option;
        option.rect = QRect(0, 0, 100, 20);
        option.palette = testPalette();
        option.state = c.state;
        const QImage image = drawComplex(s, QStyle::CC_ComboBox, option, 100, 20);
        // Arrow button (80, 0) 20 x 20: rows from y 9 + 2 = 11 upward, row i
        // 2i + 1 wide around x 89; four rows.
        expectProbes(image, {{82, 3, c.fill, "button fill"}, {89, 11, c.arrow, "apex"},
                             {86, 8, c.arrow, "widest row"}, {89, 12, c.fill, "below the apex"},
                             {89, 7, c.fill, "above the widest row"}, {80, 10, kMidlight, "button frame"},
                             {10, 0, kMidlight, "field frame"}, {10, 10, kBase, "field"}},
                     c.name);
    }
}

TEST(SkinToolButton, TabBarScrollArrows)
{
    TestSkinStyle& s = style();
    QTabBar bar;
    bar.setPalette(testPalette());
    // The button is a child of the tab bar, and this is how the style can tell a scroll arrow from
    // an ordinary tool button. The option's arrow type is not set, so the left direction has to
    // come from the button.
    auto* button = new QToolButton(&bar);
    button->setArrowType(Qt::LeftArrow);
    button->setPalette(testPalette());
    QStyleOptionToolButton option;
    option.rect = QRect(0, 0, 16, 20);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled;
    option.subControls = QStyle::SC_ToolButton;
    // Narrower than tall: the box loses one pixel at the right and two at the
    // bottom, its outline from (0, 0) to (15, 18); centre (7, 8), apex 2 left.
    QImage image = drawComplex(s, QStyle::CC_ToolButton, option, 16, 20, button);
    expectProbes(image, {{5, 8, kBright, "apex"}, {8, 5, kBright, "widest line"}, {4, 8, kWindow, "before the apex"},
                         {3, 3, kWindow, "fill"}, {0, 10, kMidlight, "left"}, {15, 10, kMidlight, "right"},
                         {7, 18, kMidlight, "bottom"}, {7, 19, kBackground, "below the box"}});
    // Under the mouse the box and the arrow are both lightened by the same step of 110.
    option.state |= QStyle::State_MouseOver;
    image = drawComplex(s, QStyle::CC_ToolButton, option, 16, 20, button);
    expectProbes(image, {{5, 8, kBright.lighter(110), "hovered apex"}, {3, 3, kWindow.lighter(110), "hovered fill"}});
    // Hovered but not enabled: the fill stays as it is, and the arrow is mixed half and half with
    // the window colour.
    option.state = QStyle::State_MouseOver;
    image = drawComplex(s, QStyle::CC_ToolButton, option, 16, 20, button);
    expectProbes(image, {{5, 8, mixColors(kBright, kWindow, 50), "disabled apex"}, {3, 3, kWindow, "disabled fill"}});
}

TEST(SkinToolButton, UnshapedButtonTextTakesTheHighlightedColourUnderTheMouse)
{
    TestSkinStyle& s = style();
    const QColor highlighted(255, 0, 255);
    QToolButton button;
    QStyleOptionToolButton option;
    option.initFrom(&button);
    option.rect = QRect(0, 0, 80, 24);
    option.palette = testPalette();
    // Magenta is not used by the other roles in the test palette, so a pixel of exactly this
    // colour can only be the highlighted text.
    option.palette.setColor(QPalette::HighlightedText, highlighted);
    option.text = QStringLiteral("MMMM");
    // Large letters have strokes with fully covered pixels. Only such pixels show the exact text
    // colour that is counted below.
    option.font.setPixelSize(16);
    option.toolButtonStyle = Qt::ToolButtonTextOnly;
    option.subControls = QStyle::SC_ToolButton;
    // Draws the button in one state and counts the pixels of exactly one colour. Blended glyph
    // edges do not match and are not counted.
    const auto count = [&](QStyle::State state, const QColor& colour) {
        option.state = state;
        const QImage image = drawComplex(s, QStyle::CC_ToolButton, option, 80, 24, &button);
        int n = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 80; ++x)
                n += rgbAt(image, x, y) == (colour.rgb() & 0xffffffu);
        return n;
    };
    EXPECT_GT(count(QStyle::State_Enabled | QStyle::State_MouseOver, highlighted), 0);
    // The highlighted colour must vanish without the mouse, and the next line makes sure that the
    // text is still there, in the usual ButtonText colour.
    EXPECT_EQ(count(QStyle::State_Enabled, highlighted), 0);
    EXPECT_GT(count(QStyle::State_Enabled, kButtonText), 0);
}

TEST(SkinScrollBar, OneValueRangeDrawsEveryPartDisabled)
{
    TestSkinStyle& s = style();
    for (const bool oneValue : {false, true}) {
        QStyleOptionSlider option = scrollOption(QRect(0, 0, 120, 15), Qt::Horizontal);
        option.minimum = 0;
        // Zero as the maximum gives a range with one value, in which there is nothing to scroll.
        option.maximum = oneValue ? 0 : 100;
        option.pageStep = 10;
        option.subControls = QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarAddLine;
        // Both buttons are named as active, so with the hover flag below each would be lightened
        // if the bar could scroll.
        option.activeSubControls = QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarAddLine;
        option.state |= QStyle::State_MouseOver;
        const QRect sub = s.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSubLine, nullptr);
        const QRect add = s.subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarAddLine, nullptr);
        ASSERT_TRUE(sub.isValid() && add.isValid());
        // The buttons must not overlap, or one arrow could be taken for the other.
        ASSERT_FALSE(sub.intersects(add));
        const QImage image = drawComplex(s, QStyle::CC_ScrollBar, option, 120, 15);
        // Each button in its own place: the sub-line arrow points left, the
        // add-line arrow right, each apex 2 pixels from its button's centre.
        const QColor arrow = oneValue ? kBright : kBright.lighter(110);
        // The arrow colour is the only expected difference between the two runs. With one value it
        // stays plain although the option says enabled and hovered; with a range it is lightened
        // by 110.
        expectProbes(image, {{(sub.left() + sub.right()) / 2 - 2, (sub.top() + sub.bottom()) / 2, arrow, "sub-line apex"},
                             {(add.left() + add.right()) / 2 + 2, (add.top() + add.bottom()) / 2, arrow, "add-line apex"},
                             {(sub.left() + sub.right()) / 2 - 3, (sub.top() + sub.bottom()) / 2, kWindow,
                              "before the sub-line apex"}},
                     oneValue ? "one value" : "a range");
    }
}

TEST(SkinGroupBox, FrameLeavesTheTitleFree)
{
    TestSkinStyle& s = style();
    QStyleOptionGroupBox option;
    option.rect = QRect(0, 0, 120, 60);
    option.palette = testPalette();
    option.state = QStyle::State_Enabled;
    option.lineWidth = 1;
    // Only the frame is drawn at first. The gap has to be left for the title even though the title
    // itself is not being drawn in this call.
    option.subControls = QStyle::SC_GroupBoxFrame;
    option.textAlignment = Qt::AlignLeft;
    option.text = QStringLiteral("Title");
    const QRect text = s.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, nullptr);
    ASSERT_TRUE(text.isValid());
    // The frame as the frame primitive draws it in the frame rectangle.
    QImage frameOnly = canvas(120, 60);
    {
        QStyleOptionFrame frame;
        static_cast<QStyleOption&>(frame) = option;
        frame.lineWidth = option.lineWidth;
        frame.midLineWidth = option.midLineWidth;
        frame.features = option.features;
        // The frame's rectangle is asked from the style, so the comparison follows the style's own
        // layout.
        frame.rect = s.subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, nullptr);
        QPainter painter(&frameOnly);
        s.drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &painter, nullptr);
    }
    const QImage cut = drawComplex(s, QStyle::CC_GroupBox, option, 120, 60);
    int framePixelsUnderTitle = 0;
    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 120; ++x) {
            // Within the title's rectangle the frame must be cut away completely, and outside it
            // each pixel must match the uncut frame. The cut may therefore be neither too small
            // nor too large.
            if (text.contains(x, y)) {
                // Counts the pixels that the uncut frame would have put under the title. If there
                // were none, the cut would have had nothing to remove and the case would prove
                // nothing.
                framePixelsUnderTitle += frameOnly.pixel(x, y) != canvas(1, 1).pixel(0, 0);
                ASSERT_EQ(QColor(cut.pixel(x, y)), kBackground) << x << "," << y;
            } else {
                ASSERT_EQ(cut.pixel(x, y), frameOnly.pixel(x, y)) << x << "," << y;
            }
        }
    }
    EXPECT_GT(framePixelsUnderTitle, 0) << "the frame would run under the title";

    // The title itself is drawn in its rectangle.
    option.subControls = QStyle::SC_GroupBoxLabel;
    // Now the label alone is drawn. It has to leave pixels inside its rectangle and none outside,
    // so title and frame cannot collide.
    const QImage title = drawComplex(s, QStyle::CC_GroupBox, option, 120, 60);
    int textPixels = 0, outside = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 120; ++x)
            (text.contains(x, y) ? textPixels : outside) += QColor(title.pixel(x, y)) != kBackground;
    EXPECT_GT(textPixels, 0);
    EXPECT_EQ(outside, 0);
}

TEST(SkinItemView, SelectedItemsShowTheirIconsUntinted)
{
    TestSkinStyle& s = style();
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 100, 20);
    option.palette = testPalette();
    // A blue highlight is as far as possible from the red icon, so a tint towards it would change
    // the icon's colour visibly.
    option.palette.setColor(QPalette::Highlight, QColor(0, 0, 255));
    option.state = QStyle::State_Enabled | QStyle::State_Selected | QStyle::State_Active;
    // Without this feature flag the item has no icon, and its decoration rectangle could not be
    // relied on.
    option.features = QStyleOptionViewItem::HasDecoration;
    option.decorationSize = QSize(16, 16);
    option.decorationPosition = QStyleOptionViewItem::Left;
    option.icon = QIcon(red);
    // The icon's place is asked from the style, and its centre is then probed in both images.
    const QRect icon = s.subElementRect(QStyle::SE_ItemViewItemDecoration, &option, nullptr);
    ASSERT_TRUE(icon.isValid());
    const QImage image = drawControl(s, QStyle::CE_ItemViewItem, option, 100, 20);
    expectProbes(image, {{icon.center().x(), icon.center().y(), Qt::red, "selected icon keeps its colour"}});
    // The plain base class would have tinted it.
    QImage base = canvas(100, 20);
    {
        QPainter painter(&base);
        // Naming the class calls the base version directly and bypasses the overrides in between.
        // Its icon must not be pure red, which shows that the selected state does tint and that
        // the check above can fail.
        s.QCommonStyle::drawControl(QStyle::CE_ItemViewItem, &option, &painter, nullptr);
    }
    EXPECT_NE(rgbAt(base, icon.center().x(), icon.center().y()), 0xff0000u);
}

} // namespace

} // namespace SkinControlsTestFile
