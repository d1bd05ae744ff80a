// Pixels of the skin style's primitive and control elements at the points
// their look fixes: frame lines, arrow triangles, tool-button panels, check
// marks, tab and header outlines; and elements with nothing to draw.

#include "gui/style/PelorStyle.h"
#include "gui/style/StyleAids.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace SkinDrawingTestFile {

namespace {

using namespace Pelor::Style;

// A palette whose roles are all different, known colours.
QPalette knownPalette()
{
    QPalette palette;
    // The table lists thirteen roles by name. A role that is missing here keeps whatever the
    // default QPalette gives it, so a test that needs another role has to add it first.
    const struct {
        QPalette::ColorRole role;
        QColor colour;
    } roles[] = {
        {QPalette::Window, QColor(200, 200, 200)},  {QPalette::WindowText, QColor(10, 10, 10)},
        {QPalette::Base, QColor(250, 250, 240)},    {QPalette::Text, QColor(20, 20, 30)},
        {QPalette::Button, QColor(180, 190, 200)},  {QPalette::ButtonText, QColor(5, 6, 7)},
        {QPalette::Light, QColor(240, 240, 255)},   {QPalette::Midlight, QColor(120, 160, 40)},
        {QPalette::Mid, QColor(130, 90, 70)},       {QPalette::Dark, QColor(60, 30, 130)},
        {QPalette::Shadow, QColor(0, 0, 0)},        {QPalette::Highlight, QColor(30, 120, 220)},
        {QPalette::HighlightedText, QColor(255, 255, 0)},
    };
    // QPalette::All writes the same colour into the Active, Inactive and Disabled groups. A test
    // that must tell the groups apart, such as the fake-disabled one, has to change the Disabled
    // colours itself.
    for (const auto& entry : roles)
        palette.setColor(QPalette::All, entry.role, entry.colour);
    return palette;
}

// A canvas on which alpha 0 means "not painted". The fill is required because a QImage built from
// a size starts with uninitialised memory, and every transparency check below relies on the
// starting value.
QImage blankImage(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Keeps the alpha, so comparing the result with an opaque palette colour also proves that the
// pixel is opaque. QImage::pixel hands back the stored premultiplied value, so a translucent pixel
// must go through qUnpremultiply before its channels can be compared with a plain colour.
// Coordinates must lie inside the image.
QColor pixel(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

// Looks at alpha alone: an opaque black pixel counts as painted, and the scan stops at the first
// painted pixel.
bool isBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

// Gives each test a new style at its initial scale, the known palette and two helpers that draw
// one element into a fresh transparent image. The tests read single pixels of that image, at
// points worked out by hand from the element's geometry.
class SkinDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        Pelor::Test::widgetApplication();
        // The pixmap cache is shared by the whole process, so images left by an earlier test could
        // otherwise be drawn here in place of newly made ones.
        QPixmapCache::clear();
    }

    QImage drawPrimitive(QStyle::PrimitiveElement element, const QStyleOption& option, const QWidget* widget = nullptr)
    {
        // The image reaches one pixel beyond the rectangle on the right and below, so painting
        // past those edges shows. A rectangle (0, 0, 20, 16) has right 19 and bottom 15 and gets a
        // 21 x 17 image. An empty rectangle at (0, 0) has right -1 and still gets a 1 x 1 image,
        // so the painter has a valid device.
        QImage image = blankImage(option.rect.right() + 2, option.rect.bottom() + 2);
        QPainter painter(&image);
        style.drawPrimitive(element, &option, &painter, widget);
        return image;
    }

    // Same canvas rule as drawPrimitive: one spare column and row, and a null widget unless the
    // test passes one.
    QImage drawControl(QStyle::ControlElement element, const QStyleOption& option, const QWidget* widget = nullptr)
    {
        QImage image = blankImage(option.rect.right() + 2, option.rect.bottom() + 2);
        QPainter painter(&image);
        style.drawControl(element, &option, &painter, widget);
        return image;
    }

    // Expected colours are looked up in the style under test at the moment of the call, with the
    // fallback named by the test, so a test states which role is used and not which colour value
    // that role has.
    QColor ext(ExtendedRole role, const QColor& fallback) const
    {
        return lookupExtendedColor(style.extendedPalette(), role, fallback);
    }

    // Has to stay the first member. Members are built in declaration order, so the application is
    // asked for before the style and the palette are built; SetUp runs after all three exist.
    QApplication& app = Pelor::Test::widgetApplication();
    PelorStyle style;
    QPalette palette = knownPalette();
};

TEST_F(SkinDrawing, FrameIsAPlainMidlightRectangleOfTheScaledLineWidth)
{
    // A scale of 1 alone could not tell a scaled line from a fixed one-pixel line, hence the
    // second pass at 3.
    for (double scale : {1.0, 3.0}) {
        SCOPED_TRACE(scale);
        style.setScale(scale);
        QStyleOptionFrame frame;
        frame.palette = palette;
        frame.rect = QRect(0, 0, 20, 16);
        frame.lineWidth = 1;
        const QImage image = drawPrimitive(QStyle::PE_Frame, frame);
        // The expected thickness: 1 pixel at scale 1 and 3 pixels at scale 3. Column width - 1 is
        // then the last painted one on the left side and column width the first empty one, for
        // instance columns 2 and 3 at scale 3.
        const int width = qRound(scale * 1);
        const QColor midlight = palette.color(QPalette::Midlight);
        EXPECT_EQ(pixel(image, 0, 0), midlight);
        EXPECT_EQ(pixel(image, 19, 15), midlight);
        EXPECT_EQ(pixel(image, width - 1, 8), midlight);
        EXPECT_EQ(qAlpha(image.pixel(width, 8)), 0);
        // The middle of the frame stays transparent, so the element draws an outline and leaves
        // the background alone.
        EXPECT_EQ(qAlpha(image.pixel(10, 8)), 0);
    }
    // The style is still at scale 3 from the last pass, and a line width of 0 stays 0 at any
    // scale.
    QStyleOptionFrame none;
    none.rect = QRect(0, 0, 20, 16);
    none.lineWidth = 0;
    EXPECT_TRUE(isBlank(drawPrimitive(QStyle::PE_Frame, none)));
}

TEST_F(SkinDrawing, MenuFrameHasADarkOuterAndLightInnerOutline)
{
    QStyleOption option;
    option.palette = palette;
    option.rect = QRect(0, 0, 30, 20);
    const QImage image = drawPrimitive(QStyle::PE_FrameMenu, option);
    // Outer outline: a 30 x 20 rectangle at the origin ends at column 29 and row 19, so these are
    // its four corners and the middle of its bottom edge.
    for (const QPoint& p : {QPoint(0, 0), QPoint(29, 0), QPoint(0, 19), QPoint(29, 19), QPoint(15, 19)})
        EXPECT_EQ(pixel(image, p.x(), p.y()), palette.color(QPalette::Dark)) << p.x() << "," << p.y();
    // Inner outline, one pixel further in on each side: columns 1 to 28 and rows 1 to 18.
    for (const QPoint& p : {QPoint(1, 1), QPoint(28, 18), QPoint(15, 1)})
        EXPECT_EQ(pixel(image, p.x(), p.y()), palette.color(QPalette::Light)) << p.x() << "," << p.y();
    // Inside both outlines nothing is painted; the menu's own background is not part of this
    // element.
    EXPECT_EQ(qAlpha(image.pixel(15, 10)), 0);
}

TEST_F(SkinDrawing, DownArrowIsACachedTriangleCentredInItsRectangle)
{
    QStyleOption option;
    option.palette = palette;
    // Without State_Enabled the arrow takes the disabled colour, as the fake-disabled test shows,
    // and the base colour expected below would not match.
    option.state = QStyle::State_Enabled;
    option.rect = QRect(0, 0, 10, 10);
    // n = 10: corners (2, 5), (5, 8), (8, 5), moved so that the centre of
    // their bounds (5, 6) lands on (4, 4): (1, 3), (4, 6), (7, 3).
    const QColor base = ext(IndicatorArrowBase, palette.color(QPalette::Dark));
    const QImage image = drawPrimitive(QStyle::PE_IndicatorArrowDown, option);
    // After the move the points checked are one inside the triangle, its tip (4, 6) and its left
    // corner (1, 3).
    EXPECT_EQ(pixel(image, 4, 4), base);
    EXPECT_EQ(pixel(image, 4, 6), base);
    EXPECT_EQ(pixel(image, 1, 3), base);
    EXPECT_EQ(qAlpha(image.pixel(4, 7)), 0);
    // At row 5 the left slant from (1, 3) to (4, 6) has reached column 3, so column 1 is outside
    // the triangle.
    EXPECT_EQ(qAlpha(image.pixel(1, 5)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);

    // The cache is not emptied between the two draws and the size is the same, so an image kept
    // for the plain arrow must not be handed back for the hovered one.
    option.state |= QStyle::State_MouseOver;
    const QImage hovered = drawPrimitive(QStyle::PE_IndicatorArrowDown, option);
    EXPECT_EQ(pixel(hovered, 4, 4), ext(IndicatorArrowHidhlight, palette.color(QPalette::HighlightedText)));
}

TEST_F(SkinDrawing, ArrowInANarrowRectangleIsDrawnBelowTheTop)
{
    QStyleOption option;
    option.palette = palette;
    option.state = QStyle::State_Enabled;
    option.rect = QRect(0, 0, 9, 20);
    // n = 9, an 8 x 8 image drawn at (0, 5); corners (0, 2), (3, 5), (6, 2)
    // in the image.
    const QColor base = ext(IndicatorArrowBase, palette.color(QPalette::Dark));
    const QImage image = drawPrimitive(QStyle::PE_IndicatorArrowDown, option);
    // The sums keep the image's offset apart from the point inside it: row 5 + 3 = 8 lies in the
    // triangle, and 5 + 2 = 7 is the row of its left corner.
    EXPECT_EQ(pixel(image, 3, 5 + 3), base);
    EXPECT_EQ(pixel(image, 0, 5 + 2), base);
    // The five rows above the image must be untouched over the full width of the rectangle.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x)
            EXPECT_EQ(qAlpha(image.pixel(x, y)), 0);

    // One pixel of width leaves no room for a triangle, however high the rectangle is, so the
    // element must draw nothing.
    option.rect = QRect(0, 0, 1, 20);
    EXPECT_TRUE(isBlank(drawPrimitive(QStyle::PE_IndicatorArrowDown, option)));
}

TEST_F(SkinDrawing, ToolShapedDownArrowSitsInTheBottomRightCorner)
{
    QWidget tool;
    // The shape is a dynamic property on the widget, so this form of the arrow depends on the
    // widget pointer being passed along with the option.
    tool.setProperty("pelorShape", QStringLiteral("ToolType"));
    QStyleOption option;
    option.palette = palette;
    option.state = QStyle::State_Enabled;
    option.rect = QRect(0, 0, 10, 10);
    // Corners (2, 8), (8, 2), (8, 8) moved by (-1, -1).
    const QImage image = drawPrimitive(QStyle::PE_IndicatorArrowDown, option, &tool);
    // The moved corners are (1, 7), (7, 1) and (7, 7), which puts the slanted side on the points
    // with x + y = 8. Point (6, 6) is inside and has the base colour, (4, 4) is on the slant and
    // has the shadow colour, and (2, 2) with the sum 4 is outside.
    EXPECT_EQ(pixel(image, 6, 6), ext(IndicatorArrowBase, palette.color(QPalette::Dark)));
    EXPECT_EQ(pixel(image, 4, 4), ext(IndicatorArrowShadow, palette.color(QPalette::Dark)));
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
}

// Goes through the panel's looks one after another with the same option, changing just the shape,
// the state or the widget. The state set for one step stays in force until it is assigned again,
// so the order of the steps matters.
TEST_F(SkinDrawing, ToolButtonPanelFollowsTheShapeOfTheButtonOrItsParent)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor highlight = ext(ToolButtonHighlight, palette.color(QPalette::Dark));
    const QColor midlight = palette.color(QPalette::Active, QPalette::Midlight);
    QStyleOptionToolButton option;
    option.palette = palette;
    option.rect = QRect(0, 0, 24, 24);

    // Parent shaped "ToolButton": the mixed fill inside a Midlight outline.
    QWidget parent;
    parent.setProperty("pelorShape", QStringLiteral("ToolButton"));
    // The button has no shape of its own, so the panel has to find the one on the parent. It must
    // be declared after the parent: it is then destroyed first and takes itself off the parent's
    // child list, whereas the parent would otherwise delete an object that lives on the stack.
    QWidget button(&parent);
    option.state = QStyle::State_Enabled | QStyle::State_On;
    QImage image = drawPrimitive(QStyle::PE_PanelButtonTool, option, &button);
    // The outline lies one pixel inside the rectangle here, which is why (1, 1) has its colour and
    // the corner (0, 0) stays transparent.
    EXPECT_EQ(pixel(image, 1, 1), midlight);
    EXPECT_EQ(pixel(image, 12, 12), mixColors(window, highlight, 80));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);

    // Parent shaped "ToolBar": the window fill and no frame.
    parent.setProperty("pelorShape", QStringLiteral("ToolBar"));
    // The same two widgets are used again with another property value, so the shape must be read
    // at each draw and not remembered from the first.
    option.state = QStyle::State_Enabled;
    image = drawPrimitive(QStyle::PE_PanelButtonTool, option, &button);
    // The corner has the plain window colour, which shows both that the fill reaches the edge and
    // that no frame lies on it.
    EXPECT_EQ(pixel(image, 0, 0), window);
    EXPECT_EQ(pixel(image, 12, 12), window);

    // No shape at all: the window fill inside a frame of half the frame width.
    image = drawPrimitive(QStyle::PE_PanelButtonTool, option, nullptr);
    // Unlike the "ToolButton" shape, this frame sits on the rectangle's own edge, from (0, 0) to
    // (23, 23).
    EXPECT_EQ(pixel(image, 0, 0), midlight);
    EXPECT_EQ(pixel(image, 23, 23), midlight);
    EXPECT_EQ(pixel(image, 12, 12), window);

    // Checked without a shape: the highlight, a translucent mixed fill and
    // the 40 % outline one scaled pixel in.
    option.state = QStyle::State_Enabled | QStyle::State_On;
    image = drawPrimitive(QStyle::PE_PanelButtonTool, option, nullptr);
    EXPECT_EQ(pixel(image, 0, 0), highlight);
    EXPECT_EQ(pixel(image, 1, 1), mixColors(window, highlight, 40));
}

TEST_F(SkinDrawing, ExclusiveMenuCheckMarkIsADotOfTwoScaledPixels)
{
    QStyleOptionMenuItem item;
    item.palette = palette;
    // A 13 x 13 rectangle at the origin has its centre at (6, 6), the starting point of the sum
    // below.
    item.rect = QRect(0, 0, 13, 13);
    item.checkType = QStyleOptionMenuItem::Exclusive;
    item.checked = true;
    item.state = QStyle::State_Enabled;
    QImage image = drawPrimitive(QStyle::PE_IndicatorMenuCheckMark, item);
    // Centre (6 + 1, 6 + 1), radius 2.
    EXPECT_EQ(pixel(image, 7, 7), palette.color(QPalette::ButtonText));
    // Both empty points are clearly beyond the radius of 2: (7, 11) lies 4 below the centre, and
    // (2, 2) lies 5 away in each direction.
    EXPECT_EQ(qAlpha(image.pixel(7, 11)), 0);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);

    // The state and the check type stay as they were, so the unchecked item alone accounts for the
    // empty image.
    item.checked = false;
    EXPECT_TRUE(isBlank(drawPrimitive(QStyle::PE_IndicatorMenuCheckMark, item)));
}

// Records the skin images asked for and hands out a small filled square.
class RecordingSkinStyle : public PelorStyle {
public:
    // Mutable because skinPixmap is const in the base class and still has to record each call.
    mutable QStringList names;
    // Replaces the image lookup, so the test sees which name the drawing code picks without
    // needing the real images. Returning true reports the image as found. The square is 5 x 5,
    // smaller than the rectangle it is drawn for, so stretching would show.
    bool skinPixmap(const char* name, QPixmap& pixmap) const override
    {
        names << QString::fromLatin1(name);
        pixmap = QPixmap(5, 5);
        pixmap.fill(QColor(255, 0, 0));
        return true;
    }
};

// One widget state and the image name that the check box and the radio button must each ask for in
// it.
struct IndicatorCase {
    QStyle::State state;
    const char* checkBox;
    const char* radioButton;
};

TEST_F(SkinDrawing, CheckBoxAndRadioImagesFollowTheState)
{
    using S = QStyle;
    // The rows fix the order in which the flags count. Without State_Enabled the disabled image is
    // used even under the mouse; Sunken wins over MouseOver; MouseOver comes next. NoChange gives
    // the partial image for a check box but the normal one for a radio button, which has no third
    // state. With neither On nor NoChange the normal image is used, whether Off is spelled out or
    // not, because QStyle treats unchecked as the lack of On.
    const IndicatorCase cases[] = {
        {S::State_NoChange, "skin/checkbox-partial-disabled.svg", "skin/radiobutton-normal-disabled.svg"},
        {S::State_Enabled | S::State_NoChange | S::State_Sunken | S::State_MouseOver,
         "skin/checkbox-partial-clicked.svg", "skin/radiobutton-normal-clicked.svg"},
        {S::State_Enabled | S::State_NoChange | S::State_MouseOver, "skin/checkbox-partial-hovered.svg",
         "skin/radiobutton-normal-hovered.svg"},
        {S::State_Enabled | S::State_NoChange, "skin/checkbox-partial.svg", "skin/radiobutton-normal.svg"},
        {S::State_On | S::State_MouseOver, "skin/checkbox-checked-disabled.svg",
         "skin/radiobutton-checked-disabled.svg"},
        {S::State_Enabled | S::State_On | S::State_Sunken, "skin/checkbox-checked-clicked.svg",
         "skin/radiobutton-checked-clicked.svg"},
        {S::State_Enabled | S::State_On | S::State_MouseOver, "skin/checkbox-checked-hovered.svg",
         "skin/radiobutton-checked-hovered.svg"},
        {S::State_Enabled | S::State_On, "skin/checkbox-checked.svg", "skin/radiobutton-checked.svg"},
        {S::State_Off, "skin/checkbox-normal-disabled.svg", "skin/radiobutton-normal-disabled.svg"},
        {S::State_Enabled | S::State_Sunken, "skin/checkbox-normal-clicked.svg",
         "skin/radiobutton-normal-clicked.svg"},
        {S::State_Enabled | S::State_MouseOver, "skin/checkbox-normal-hovered.svg",
         "skin/radiobutton-normal-hovered.svg"},
        {S::State_Enabled, "skin/checkbox-normal.svg", "skin/radiobutton-normal.svg"},
    };
    RecordingSkinStyle recording;
    for (const IndicatorCase& c : cases) {
        QStyleOptionButton option;
        // An offset that differs in x and y, so drawing at the origin or swapping the coordinates
        // would show.
        option.rect = QRect(3, 4, 20, 20);
        option.state = c.state;
        QImage image = blankImage(30, 30);
        QPainter painter(&image);
        // Cleared before each draw, so that a size of 1 means one lookup for this element alone.
        // The ASSERT also protects the call to first(), which needs a non-empty list.
        recording.names.clear();
        recording.drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
        ASSERT_EQ(recording.names.size(), 1);
        EXPECT_EQ(recording.names.first(), QLatin1String(c.checkBox));
        recording.names.clear();
        recording.drawPrimitive(QStyle::PE_IndicatorRadioButton, &option, &painter);
        ASSERT_EQ(recording.names.size(), 1);
        EXPECT_EQ(recording.names.first(), QLatin1String(c.radioButton));
        // The painter is ended before the image is read. Both elements were drawn on this image at
        // the same place, so the pixel checks see the two together.
        painter.end();
        // Drawn at its own size at the rectangle's top-left corner.
        EXPECT_EQ(pixel(image, 3, 4), QColor(255, 0, 0));
        // Five pixels from (3, 4) reach (7, 8), which makes (8, 9) the first point outside on one
        // side and (2, 3) the last one on the other.
        EXPECT_EQ(pixel(image, 7, 8), QColor(255, 0, 0));
        EXPECT_EQ(qAlpha(image.pixel(8, 9)), 0);
        EXPECT_EQ(qAlpha(image.pixel(2, 3)), 0);
    }
}

TEST_F(SkinDrawing, TriangularTabShapeOutlinesItsTabAndLinesThePaneEdge)
{
    QStyleOptionTab tab;
    tab.palette = palette;
    tab.rect = QRect(0, 0, 40, 20);
    tab.shape = QTabBar::TriangularNorth;
    tab.position = QStyleOptionTab::Middle;
    tab.state = QStyle::State_Enabled;
    const QImage image = drawControl(QStyle::CE_TabBarTabShape, tab);
    const QColor line = ext(TabLineHighlight, palette.color(QPalette::Dark));
    const QColor shadow = ext(TabLineShadow, palette.color(QPalette::Light));
    const QColor back = ext(TabShadow, palette.color(QPalette::Mid));
    // An unselected tab shows three zones in one column: the shadow line at the top, the tab's
    // back colour in the middle and the pane's edge line one row above the bottom.
    EXPECT_EQ(pixel(image, 10, 0), shadow);
    EXPECT_EQ(pixel(image, 10, 10), back);
    EXPECT_EQ(pixel(image, 10, 18), line);
    EXPECT_EQ(qAlpha(image.pixel(10, 19)), 0); // clipped off for North tabs

    // Selecting the tab changes the top line from the shadow to the highlight colour and the fill
    // to the window colour, so the tab merges with the pane.
    tab.state |= QStyle::State_Selected;
    const QImage selected = drawControl(QStyle::CE_TabBarTabShape, tab);
    EXPECT_EQ(pixel(selected, 10, 0), line);
    EXPECT_EQ(pixel(selected, 10, 10), palette.color(QPalette::Window));

    // Rounded tabs (a plain tab bar's) take the same flat shape, so the
    // current tab stands out from the others.
    tab.shape = QTabBar::RoundedNorth;
    const QImage roundedSelected = drawControl(QStyle::CE_TabBarTabShape, tab);
    // Compares whole images, which works because the shape is the one field that differs between
    // the two draws. The single points after it also tie the rounded result to the expected
    // colours.
    EXPECT_EQ(roundedSelected, selected);
    EXPECT_EQ(pixel(roundedSelected, 10, 0), line);
    EXPECT_EQ(pixel(roundedSelected, 10, 10), palette.color(QPalette::Window));
    // From here on the tab is unselected, and it stays so for the three pairs of the loop further
    // down.
    tab.state &= ~QStyle::State_Selected;
    const QImage roundedOther = drawControl(QStyle::CE_TabBarTabShape, tab);
    EXPECT_EQ(roundedOther, image);
    EXPECT_EQ(pixel(roundedOther, 10, 10), back);
    EXPECT_EQ(pixel(roundedOther, 10, 18), line);
    const struct {
        QTabBar::Shape rounded, triangular;
    } pairs[] = {{QTabBar::RoundedSouth, QTabBar::TriangularSouth},
                 {QTabBar::RoundedWest, QTabBar::TriangularWest},
                 {QTabBar::RoundedEast, QTabBar::TriangularEast}};
    // The triangular drawing serves as the reference for the rounded one on the remaining three
    // sides, so no coordinates have to be worked out for them.
    for (const auto& pair : pairs) {
        tab.shape = pair.triangular;
        const QImage expected = drawControl(QStyle::CE_TabBarTabShape, tab);
        tab.shape = pair.rounded;
        EXPECT_EQ(drawControl(QStyle::CE_TabBarTabShape, tab), expected) << int(pair.rounded);
        // Two empty images would also be equal, so the reference must contain something.
        EXPECT_FALSE(isBlank(expected));
    }
}

TEST_F(SkinDrawing, NewsItemPanelFillsItsRectangleInItsOwnColourInEveryClassicStyle)
{
    for (const char* name : {"PelorStyle", "MidStyle", "DarkStyle"}) {
        SCOPED_TRACE(name);
        // The test owns the created style through the unique_ptr; the pointer from qobject_cast is
        // just a typed view of the same object and is null if the object is of another class. A
        // failing ASSERT leaves the whole test, so the styles after it are not tried.
        std::unique_ptr<QStyle> created(createStyle(QString::fromLatin1(name)));
        auto* classic = qobject_cast<PelorStyle*>(created.get());
        ASSERT_TRUE(classic);
        // The classic palettes carry the panel's colour.
        const QColor colour =
            lookupExtendedColor(classic->extendedPalette(), NotificationsNewsItemBackgroundColor, QColor());
        // An invalid QColor has black as its RGB value, so validity is checked first and a real
        // black entry is ruled out separately.
        ASSERT_TRUE(colour.isValid());
        EXPECT_NE(colour.rgb(), qRgb(0, 0, 0));
        QStyleOptionFrame frame;
        // The option carries the known palette, not the style's own, so a panel painted from the
        // option would miss the expected colour.
        frame.palette = palette;
        // Covers columns 2 to 31 and rows 3 to 18. The image is drawn up here with margins on all
        // four sides, unlike in the helpers, whose spare pixels are on the right and below.
        frame.rect = QRect(2, 3, 30, 16);
        QImage image = blankImage(36, 22);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            // The style's own elements are not members of Qt's enum, so they are cast in order to
            // pass through the ordinary drawPrimitive call.
            classic->drawPrimitive(QStyle::PrimitiveElement(PE_PelorNewsItemPanel), &frame, &painter, nullptr);
        }
        // The four corners and a point inside; the points of the next loop each lie one step
        // beyond an edge or the bottom-right corner.
        for (const QPoint& inside : {QPoint(2, 3), QPoint(17, 10), QPoint(31, 18), QPoint(31, 3), QPoint(2, 18)})
            EXPECT_EQ(pixel(image, inside.x(), inside.y()), colour) << inside.x() << "," << inside.y();
        for (const QPoint& outside : {QPoint(32, 10), QPoint(17, 19), QPoint(32, 19), QPoint(1, 10), QPoint(17, 2)})
            EXPECT_EQ(qAlpha(image.pixel(outside)), 0) << outside.x() << "," << outside.y();
    }
}

// Lightness difference of two colours as the eye roughly sees it.
int contrast(const QColor& a, const QColor& b)
{
    // qGray weights green most and blue least and yields 0 to 255. For greys it is the value
    // itself, so 200 against 10 gives 190. The absolute value lets the same limit serve light
    // marks on dark faces and dark marks on light ones.
    return std::abs(qGray(a.rgb()) - qGray(b.rgb()));
}

TEST_F(SkinDrawing, ScrollBarArrowsStandOutFromTheButtonInEveryClassicStyle)
{
    for (const char* name : {"PelorStyle", "MidStyle", "DarkStyle"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<QStyle> created(createStyle(QString::fromLatin1(name)));
        ASSERT_TRUE(created);
        QStyleOptionSlider bar;
        // The style's own palette is used here rather than the known one, because the question is
        // whether the colours each style ships with can be told apart.
        bar.palette = created->standardPalette();
        bar.orientation = Qt::Horizontal;
        bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
        // The centre of a 15 x 15 square is (7, 7), the point at which the arrow is sampled.
        bar.rect = QRect(0, 0, 15, 15);
        QImage image = blankImage(16, 16);
        {
            QPainter painter(&image);
            created->drawControl(QStyle::CE_ScrollBarSubLine, &bar, &painter, nullptr);
        }
        // The arrow's lines pass through the button's centre.
        const QColor arrow = pixel(image, 7, 7);
        const QColor window = bar.palette.color(QPalette::Window);
        // Makes sure that the button's face really has the window colour, since the contrast on
        // the next line is measured against that colour and not against a sampled pixel.
        EXPECT_EQ(pixel(image, 3, 3), window);
        EXPECT_GE(contrast(arrow, window), 96) << "arrow " << arrow.name().toStdString();
    }
}

TEST_F(SkinDrawing, HoveredToolButtonTextReadsAgainstItsPanelInEveryClassicStyle)
{
    for (const char* name : {"PelorStyle", "MidStyle", "DarkStyle"}) {
        SCOPED_TRACE(name);
        std::unique_ptr<QStyle> created(createStyle(QString::fromLatin1(name)));
        auto* classic = qobject_cast<PelorStyle*>(created.get());
        ASSERT_TRUE(classic);
        QToolButton button;
        QStyleOptionToolButton tool;
        // initFrom must come before the assignments below: it fills the palette, rectangle and
        // state from the widget and would overwrite them. The state is set later, once for each
        // pass of the loop.
        tool.initFrom(&button);
        tool.palette = created->standardPalette();
        tool.rect = QRect(0, 0, 80, 24);
        tool.text = QStringLiteral("MMMMMM");
        // A size in pixels keeps the number of text pixels independent of the screen's resolution.
        tool.font.setPixelSize(14);
        tool.toolButtonStyle = Qt::ToolButtonTextOnly;
        tool.subControls = QStyle::SC_ToolButton;
        const QColor panel = lookupExtendedColor(classic->extendedPalette(), ToolButtonHighlight,
                                                 tool.palette.color(QPalette::Dark));
        // Hovered and hovered while pressed must both show the same panel and readable text.
        for (const QStyle::State pressed : {QStyle::State_None, QStyle::State_Sunken}) {
            tool.state = QStyle::State_Enabled | QStyle::State_MouseOver | QStyle::State_AutoRaise |
                         QStyle::State_Raised | pressed;
            QImage image = blankImage(80, 24);
            {
                QPainter painter(&image);
                created->drawComplexControl(QStyle::CC_ToolButton, &tool, &painter, &button);
            }
            // Checked before the text is counted, because the count takes this colour as the
            // background that the letters must stand out from.
            EXPECT_EQ(pixel(image, 2, 2), panel) << "hover panel";
            int legible = 0;
            // Leaves out a rim three pixels wide, so the frame of the button cannot be counted as
            // text: columns 3 to 76 of 80 and rows 3 to 20 of 24.
            for (int y = 3; y < 21; ++y)
                for (int x = 3; x < 77; ++x)
                    legible += contrast(pixel(image, x, y), panel) >= 96;
            // Twenty is a low bar for six wide letters at 14 pixels; it tells readable text from
            // none without depending on the exact font.
            EXPECT_GT(legible, 20) << "text pixels that stand out from the panel";
        }
    }
}

TEST_F(SkinDrawing, HeaderSortArrowIsASolidTriangleInTheTextColour)
{
    QStyleOptionHeader header;
    header.palette = palette;
    header.rect = QRect(0, 0, 12, 6);
    const QColor text = palette.color(QPalette::ButtonText);
    // Both directions use the same rectangle and colour, so one set of checks serves them with the
    // base row and the apex row exchanged.
    for (const auto indicator : {QStyleOptionHeader::SortUp, QStyleOptionHeader::SortDown}) {
        SCOPED_TRACE(int(indicator));
        header.sortIndicator = indicator;
        const QImage image = drawPrimitive(QStyle::PE_IndicatorHeaderArrow, header);
        const bool up = indicator == QStyleOptionHeader::SortUp;
        // The wide end spans the rectangle; the narrow end is one point in
        // the middle. Rows are pixel centres, so the base row is full.
        const int baseRow = up ? 5 : 0, apexRow = up ? 0 : 5;
        // Columns 0 and 11 are left out, since they hold the corners of the base, where the
        // slanted sides may cover a pixel in part.
        for (int x = 1; x <= 10; ++x)
            EXPECT_EQ(pixel(image, x, baseRow), text) << "base at " << x;
        EXPECT_EQ(qAlpha(image.pixel(1, apexRow)), 0);
        EXPECT_EQ(qAlpha(image.pixel(10, apexRow)), 0);
        // The rectangle is 12 wide, so its middle falls between columns 5 and 6; both must be
        // filled halfway down.
        EXPECT_EQ(pixel(image, 5, 3), text);
        EXPECT_EQ(pixel(image, 6, 3), text);
        int solid = 0;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 12; ++x)
                solid += pixel(image, x, y) == text;
        // The full triangle covers 12 * 6 / 2 = 36 pixels. A one-pixel outline would have at most
        // 12 in the base row and two in each of the other five rows, 22 together, so 24 rules it
        // out and still leaves room for partly covered edges.
        EXPECT_GE(solid, 24) << "a filled triangle, not a stroke";
    }
    // A header that is not sorted has no arrow, even though the rectangle is still large enough
    // for one.
    header.sortIndicator = QStyleOptionHeader::None;
    EXPECT_TRUE(isBlank(drawPrimitive(QStyle::PE_IndicatorHeaderArrow, header)));
}

TEST_F(SkinDrawing, HeaderSectionHasADarkOutlineAndALightFill)
{
    QStyleOptionHeader header;
    header.palette = palette;
    header.rect = QRect(0, 0, 30, 16);
    header.orientation = Qt::Horizontal;
    header.position = QStyleOptionHeader::Middle;
    header.state = QStyle::State_Enabled;
    const QImage image = drawControl(QStyle::CE_HeaderSection, header);
    // Eight bits a channel, as the image holds them.
    const QColor darkWindow = QColor::fromRgba(palette.color(QPalette::Window).darker(178).rgba());
    const QColor lightButton = QColor::fromRgba(palette.color(QPalette::Button).lighter(104).rgba());
    // The outline is checked at the top, right and bottom, each in the last row or column of the
    // rectangle.
    EXPECT_EQ(pixel(image, 10, 0), darkWindow);
    EXPECT_EQ(pixel(image, 29, 8), darkWindow);
    EXPECT_EQ(pixel(image, 10, 15), darkWindow);
    EXPECT_EQ(pixel(image, 10, 8), lightButton);
    // Column 28 already has the fill, so the outline at column 29 is one pixel wide.
    EXPECT_EQ(pixel(image, 28, 8), lightButton);
}

TEST_F(SkinDrawing, CheckedBoxShowsItsSkinImageWithTheMarkAtItsOwnSize)
{
    // The shipped skin box is 13 x 13 with a dark check stroke through
    // (5.6, 9) on a white face.
    QStyleOptionButton option;
    option.palette = palette;
    option.rect = QRect(4, 4, 20, 20);
    option.state = QStyle::State_Enabled | QStyle::State_On;
    const QImage checked = drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
    option.state = QStyle::State_Enabled | QStyle::State_Off;
    const QImage unchecked = drawPrimitive(QStyle::PE_IndicatorCheckBox, option);
    // Written as the rectangle's corner plus the point in the box: pixel (5, 8) covers 5 to 6
    // across and 8 to 9 down, which the stroke passes through.
    const QColor mark = pixel(checked, 4 + 5, 4 + 8);
    EXPECT_LT(qGray(mark.rgb()), 100);
    // The same pixel is white without the check, so the dark value above comes from the mark and
    // not from the box itself.
    EXPECT_EQ(pixel(unchecked, 4 + 5, 4 + 8), QColor(Qt::white));
    // The box is drawn at its top-left corner and not stretched to 20 x 20.
    EXPECT_EQ(qAlpha(checked.pixel(3, 10)), 0);
    // The box covers columns and rows 4 to 16, so 4 + 13 = 17 is the first one outside, although
    // the rectangle goes on to 23.
    EXPECT_EQ(qAlpha(checked.pixel(4 + 13, 10)), 0);
    EXPECT_EQ(qAlpha(checked.pixel(10, 4 + 13)), 0);
    EXPECT_NE(qAlpha(checked.pixel(4, 10)), 0);
    // The metrics have to agree with the size of the image, because layouts reserve space by them
    // and the image is not scaled to fit.
    EXPECT_EQ(style.pixelMetric(QStyle::PM_IndicatorWidth), 13);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_IndicatorHeight), 13);
}

TEST_F(SkinDrawing, ToolBarHandleRepeatsTheRecolouredHandleImage)
{
    QImage handle(QStringLiteral(":/Styles/PelorStyle/skin/toolbar-handle.png"));
    // pixelIndex below works on indexed images alone. An image that failed to load has an invalid
    // format, so this line stops the test in that case too, before its zero size is used.
    ASSERT_EQ(handle.format(), QImage::Format_Indexed8);
    const int hw = handle.width(), hh = handle.height();
    QStyleOption option;
    option.palette = palette;
    // The height holds four handle images and three spare rows, so that centring has a remainder
    // to share out: 3 / 2 gives one row above the first image.
    option.rect = QRect(2, 3, 9, 4 * hh + 3);
    option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
    const QImage image = drawPrimitive(QStyle::PE_IndicatorToolBarHandle, option);

    // Entry 1: the separator shade at alpha 170; entry 2: its mix with Light;
    // entry 3: Light; entry 0 stays transparent. Each lies over the window.
    const QColor window = palette.color(QPalette::Window);
    QColor shade = mixColors(window, window.darker(178), 50);
    shade.setAlpha(170);
    QColor between = mixColors(shade, palette.color(QPalette::Light), 50);
    // The alpha is set again because the mix was made from a shade that is already translucent;
    // the entry's alpha must not depend on how the mix treats it.
    between.setAlpha(170);
    const QColor entries[] = {QColor(Qt::transparent), shade, between, palette.color(QPalette::Light)};
    // Plain source-over blending onto the opaque window. At alpha 170 the upper colour counts two
    // thirds: a channel of 140 over 200 becomes 140 * 2 / 3 + 200 / 3 = 160.
    const auto over = [&window](const QColor& top) {
        const double a = top.alphaF();
        return QColor(qRound(top.red() * a + window.red() * (1 - a)),
                      qRound(top.green() * a + window.green() * (1 - a)),
                      qRound(top.blue() * a + window.blue() * (1 - a)));
    };
    const int y0 = (option.rect.height() - 4 * hh) / 2; // four images fit
    for (int i = 0; i < 4; ++i) {
        for (int y = 0; y < hh; ++y) {
            for (int x = 0; x < hw; ++x) {
                const int index = handle.pixelIndex(x, y);
                // Protects the array access that follows, as entries holds four colours. An ASSERT
                // is needed here because an EXPECT would carry on with the bad index.
                ASSERT_LT(index, 4);
                const QColor expected = over(entries[index]);
                // The images start three pixels right of the rectangle's corner (2, 3) and y0 rows
                // below it, and follow one another downwards without gaps.
                const QColor got = pixel(image, 2 + 3 + x, 3 + y0 + i * hh + y);
                // Two steps are allowed in each channel, because blending in premultiplied 8-bit
                // pixels rounds differently from the floating-point formula above.
                EXPECT_NEAR(got.red(), expected.red(), 2) << x << "," << y << " index " << index;
                EXPECT_NEAR(got.green(), expected.green(), 2);
                EXPECT_NEAR(got.blue(), expected.blue(), 2);
            }
        }
    }
    EXPECT_EQ(pixel(image, 2, 3), window);         // left of the offset: the background
    EXPECT_EQ(qAlpha(image.pixel(1, 3)), 0);        // drawn from the rectangle's corner
}

TEST_F(SkinDrawing, FakeDisabledWidgetIsDrawnEnabledAndTheOptionComesBackUnchanged)
{
    QWidget widget;
    setFakeDisabled(&widget, 1, false);
    QStyleOption option;
    option.palette = palette;
    // The known palette has equal colours in all groups, so these two Disabled entries are what
    // makes a wrong choice of group visible.
    option.palette.setColor(QPalette::Disabled, QPalette::Dark, QColor(1, 2, 3));
    option.palette.setColor(QPalette::Disabled, QPalette::HighlightedText, QColor(4, 5, 6));
    // The option now looks disabled in both ways a style can read it: the current colour group and
    // the missing State_Enabled flag.
    option.palette.setCurrentColorGroup(QPalette::Disabled);
    option.state = QStyle::State_None;
    option.rect = QRect(0, 0, 10, 10);
    const QImage image = drawPrimitive(QStyle::PE_IndicatorArrowDown, option, &widget);
    EXPECT_EQ(pixel(image, 4, 4), ext(IndicatorArrowBase, palette.color(QPalette::Active, QPalette::Dark)));
    // The option is const for its caller. Drawing it as enabled must leave no trace in it, and the
    // draw with the plain widget below depends on that, since it uses the same option again.
    EXPECT_EQ(option.state, QStyle::State_None);
    EXPECT_EQ(option.palette.currentColorGroup(), QPalette::Disabled);

    // A plainly disabled widget gets the disabled arrow.
    QWidget plain;
    const QImage disabled = drawPrimitive(QStyle::PE_IndicatorArrowDown, option, &plain);
    // The fallback is the Disabled HighlightedText set above, which no other group of this palette
    // contains.
    EXPECT_EQ(pixel(disabled, 4, 4), ext(IndicatorArrowDisabled, QColor(4, 5, 6)));
}

TEST_F(SkinDrawing, ItemTextUsesTheRoleColourAndPutsThePenBack)
{
    QImage image = blankImage(60, 30);
    QPainter painter(&image);
    // A green that no palette role has, and a width other than 1, so both the colour and the width
    // show whether the pen was put back.
    const QPen pen(QColor(9, 200, 9), 3);
    painter.setPen(pen);
    // An empty text must paint nothing, even with a strongly coloured pen set.
    style.drawItemText(&painter, QRect(0, 0, 60, 30), Qt::AlignCenter, palette, true, QString(),
                       QPalette::WindowText);
    EXPECT_TRUE(isBlank(image));
    QFont font = painter.font();
    // Large letters have strokes wide enough to contain fully covered pixels, which the count at
    // the end needs; thin text might consist of blended edges alone.
    font.setPixelSize(20);
    painter.setFont(font);
    style.drawItemText(&painter, QRect(0, 0, 60, 30), Qt::AlignCenter, palette, true, QStringLiteral("MW"),
                       QPalette::WindowText);
    // QPen's comparison includes the width and the style, so restoring the colour alone would not
    // pass.
    EXPECT_EQ(painter.pen(), pen);
    painter.end();
    // The text's solid strokes are in the role's colour, never in the pen's.
    int text = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 60; ++x) {
            const QColor c = pixel(image, x, y);
            // Recognises the pen's green by a high green and a low red value. The blended edges of
            // the dark text cannot match, as their channels stay near 10 or below.
            EXPECT_FALSE(c.green() > 150 && c.red() < 50) << x << "," << y;
            // The whole comparison is evaluated before the ?:, so each pixel adds 1 or 0. Only
            // fully opaque pixels in exactly the role's colour are counted.
            text += c.alpha() == 255 && c.rgb() == palette.color(QPalette::WindowText).rgb() ? 1 : 0;
        }
    EXPECT_GT(text, 0);
}

TEST_F(SkinDrawing, FlatPushButtonUnderTheMouseGetsATranslucentButtonFill)
{
    QStyleOptionButton button;
    button.palette = palette;
    button.rect = QRect(0, 0, 40, 20);
    button.features = QStyleOptionButton::Flat;
    button.state = QStyle::State_Enabled | QStyle::State_MouseOver;
    const QImage hovered = drawControl(QStyle::CE_PushButtonBevel, button);
    // The image holds premultiplied pixels.
    const QColor fill = QColor::fromRgba(qUnpremultiply(hovered.pixel(20, 10)));
    EXPECT_NEAR(fill.alpha(), qRound(0.4 * 255), 1);
    EXPECT_NEAR(fill.red(), palette.color(QPalette::Button).red(), 2);
    EXPECT_NEAR(fill.blue(), palette.color(QPalette::Button).blue(), 2);
    EXPECT_EQ(qAlpha(hovered.pixel(39, 10)), 0); // the fill stops one pixel short

    // Pressed, the common bevel draws the command panel instead: the lighter
    // fill inside the Midlight outline, opaque.
    button.state |= QStyle::State_Sunken;
    // The Flat and MouseOver flags are still set, so the pressed state must take precedence over
    // the translucent hover fill.
    const QImage pressed = drawControl(QStyle::CE_PushButtonBevel, button);
    EXPECT_EQ(pixel(pressed, 20, 10), QColor::fromRgba(palette.color(QPalette::Button).lighter(120).rgba()));
    EXPECT_EQ(pixel(pressed, 0, 0), palette.color(QPalette::Midlight));
}

TEST_F(SkinDrawing, MenuSeparatorWithTextDrawsItsLineRightOfTheText)
{
    QStyleOptionMenuItem item;
    item.palette = palette;
    item.rect = QRect(0, 0, 200, 20);
    item.menuItemType = QStyleOptionMenuItem::Separator;
    item.state = QStyle::State_Enabled;
    const QColor line = mixColors(palette.color(QPalette::Disabled, QPalette::Window),
                                  palette.color(QPalette::Disabled, QPalette::WindowText), 50);
    // The margin at either end and the middle row: a rectangle 20 high has rows 0 to 19, and 19 /
    // 2 gives 9.
    const int m = 5, y = 9;
    const QImage plain = drawControl(QStyle::CE_MenuItem, item);
    EXPECT_EQ(pixel(plain, m, y), line);
    EXPECT_EQ(pixel(plain, 199 - m, y), line);
    // The pixel just before the line has the menu's background, so the line starts exactly at the
    // margin.
    EXPECT_EQ(pixel(plain, m - 1, y), QColor::fromRgba(palette.color(QPalette::Window).lighter(103).rgba()));

    item.text = QStringLiteral("Tools");
    // The text begins at the margin, so t is where it ends, and the line starts one more margin
    // further on. A text 30 wide gives t = 35 and a line from column 40, with column 39 still
    // free. The width comes from the option's own font metrics, which the drawing must use as
    // well.
    const int t = m + item.fontMetrics.horizontalAdvance(item.text);
    const QImage titled = drawControl(QStyle::CE_MenuItem, item);
    EXPECT_EQ(pixel(titled, m + t, y), line);
    EXPECT_EQ(pixel(titled, 199 - m, y), line);
    EXPECT_NE(pixel(titled, m + t - 1, y), line);
}

TEST_F(SkinDrawing, CheckedExclusiveMenuItemWithoutIconShowsTheDot)
{
    QStyleOptionMenuItem item;
    item.palette = palette;
    item.rect = QRect(0, 0, 150, 24);
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.checkType = QStyleOptionMenuItem::Exclusive;
    item.checked = true;
    item.state = QStyle::State_Enabled;
    // No room is kept for icons, so the check mark's square starts at the left edge of the item.
    item.maxIconWidth = 0;
    // The square: left 2, top 23 / 2 − 6 = 5, side 13; the dot's centre
    // (8 + 1, 11 + 1) with radius 2.
    const QImage image = drawControl(QStyle::CE_MenuItem, item);
    EXPECT_EQ(pixel(image, 9, 12), palette.color(QPalette::ButtonText));
    const QColor background = QColor::fromRgba(palette.color(QPalette::Window).lighter(103).rgba());
    // Four rows below the centre: inside the square, which ends at row 17, but outside the dot, so
    // the square itself is not painted.
    EXPECT_EQ(pixel(image, 9, 16), background);
    item.checked = false;
    // The same pixel falls back to the background when the item is unchecked, which ties the
    // colour found above to the check mark.
    EXPECT_EQ(pixel(drawControl(QStyle::CE_MenuItem, item), 9, 12), background);
}

TEST_F(SkinDrawing, DarkVariantDrawsTheCheckBoxFromItsOwnFolder)
{
    DarkStyle dark;
    EXPECT_EQ(dark.objectName(), QStringLiteral("DarkStyle"));
    // The path ends with a slash because skin names such as "skin/checkbox-checked.svg" are
    // relative to it.
    EXPECT_EQ(dark.resourcePath(), QStringLiteral(":/Styles/DarkStyle/"));
    EXPECT_DOUBLE_EQ(dark.scale(), 1.0);
    EXPECT_EQ(dark.styleKind(), 0);
    QStyleOptionButton option;
    // The rectangle has exactly the size of the skin box, so image coordinates and box coordinates
    // are the same here.
    option.rect = QRect(0, 0, 13, 13);
    option.state = QStyle::State_Enabled | QStyle::State_On;
    QImage image = blankImage(14, 14);
    {
        QPainter painter(&image);
        dark.drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    }
    // The dark skin: a light mark on a dark face.
    EXPECT_GT(qGray(image.pixel(5, 8)), 180);
    // The limits are the reverse of those in the test of the default skin, where the mark is dark
    // and the face white, so a box taken from the default folder would not pass.
    EXPECT_LT(qGray(image.pixel(2, 10)), 90);
}

TEST_F(SkinDrawing, ToolBoxTabSlantsTowardsItsEndAndMirrorsRightToLeft)
{
    QStyleOptionToolBox box;
    box.palette = palette;
    box.rect = QRect(0, 0, 100, 20);
    // The round trip through rgba() cuts the channels to 8 bits. QColor holds 16 bits a channel
    // and compares them in full, so the exact result of darker(), about 112.4 for 200, would
    // differ from the 112 stored in the image.
    const QColor darkWindow = QColor::fromRgba(palette.color(QPalette::Window).darker(178).rgba());
    const QColor base = palette.color(QPalette::Base);
    // d = 10: the bottom run (89..99, 17), the slant up to (71, 0), the top
    // run (0..70, 0); each with a Base line one pixel lower.
    QImage image = drawControl(QStyle::CE_ToolBoxTabShape, box);
    EXPECT_EQ(pixel(image, 95, 17), darkWindow);
    EXPECT_EQ(pixel(image, 95, 18), base);
    EXPECT_EQ(pixel(image, 30, 0), darkWindow);
    EXPECT_EQ(pixel(image, 30, 1), base);
    // The bottom run belongs to the far end alone; on the near side that row is empty.
    EXPECT_EQ(qAlpha(image.pixel(5, 17)), 0);

    // Mirroring maps column x to 99 - x: the bottom run 89..99 becomes 0..10 and the top run 0..70
    // becomes 29..99, so column 5 now has what column 95 had and column 60 lies on the top run.
    box.direction = Qt::RightToLeft;
    image = drawControl(QStyle::CE_ToolBoxTabShape, box);
    EXPECT_EQ(pixel(image, 5, 17), darkWindow);
    EXPECT_EQ(pixel(image, 5, 18), base);
    EXPECT_EQ(pixel(image, 60, 0), darkWindow);
    EXPECT_EQ(qAlpha(image.pixel(95, 17)), 0);
}

TEST_F(SkinDrawing, BranchWithChildrenShowsAPlusBoxAndAMinusWhenOpen)
{
    QStyleOption option;
    option.palette = palette;
    option.rect = QRect(0, 0, 17, 17);
    // State_Open is missing, so this is a closed branch and must show the plus.
    option.state = QStyle::State_Children;
    const QColor branch = QColor::fromRgba(
        mixColors(palette.color(QPalette::Window), palette.color(QPalette::Text), 50).rgba());
    // d = 3 around (8, 8): the outline of (5, 5)..(12, 12) covers 5 to 13,
    // the bars cross at (9, 9).
    QImage image = drawPrimitive(QStyle::PE_IndicatorBranch, option);
    EXPECT_EQ(pixel(image, 5, 5), branch);
    EXPECT_EQ(pixel(image, 13, 13), branch);
    // (6, 6) and (12, 12) are inside the box next to two corners, away from both bars, so they
    // show the Base fill.
    EXPECT_EQ(pixel(image, 12, 12), palette.color(QPalette::Base));
    EXPECT_EQ(pixel(image, 6, 6), palette.color(QPalette::Base));
    // (7, 9) lies on the horizontal bar and (9, 7) on the vertical one; both are needed for a
    // plus.
    EXPECT_EQ(pixel(image, 7, 9), branch);
    EXPECT_EQ(pixel(image, 9, 7), branch);
    option.state |= QStyle::State_Open;
    image = drawPrimitive(QStyle::PE_IndicatorBranch, option);
    EXPECT_EQ(pixel(image, 7, 9), branch);
    // Opening the branch removes just the vertical bar, so its pixel returns to the fill while the
    // horizontal one stays.
    EXPECT_EQ(pixel(image, 9, 7), palette.color(QPalette::Base));
}

// The separator lines of a tool bar by area and line position, replayed
// from the rule table onto a grid of colours.
TEST_F(SkinDrawing, ToolBarSeparatorLinesFollowTheAreaAndLinePosition)
{
    // x2 and y2 are inclusive, column 19 and row 11, to match the loops of the two helpers below.
    const int w = 20, h = 12, x1 = 0, y1 = 0, x2 = w - 1, y2 = h - 1;
    const QColor window = palette.color(QPalette::Window);
    const QRgb light = window.lighter(104).rgb();
    const QRgb shade = mixColors(window, window.darker(178), 50).rgb();
    using Pos = QStyleOptionToolBar::ToolBarPosition;
    const Pos positions[] = {QStyleOptionToolBar::Beginning, QStyleOptionToolBar::Middle, QStyleOptionToolBar::End,
                             QStyleOptionToolBar::OnlyOne};
    const Qt::ToolBarArea areas[] = {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea,
                                     Qt::RightToolBarArea};
    for (Qt::ToolBarArea area : areas) {
        for (Pos pos : positions) {
            SCOPED_TRACE(QString::asprintf("area %d position %d", int(area), int(pos)).toStdString());
            // Zero stands for "not painted". It cannot clash with a real colour, because the
            // values from QColor::rgb() have alpha 255.
            std::vector<QRgb> grid(w * h, 0);
            const auto row = [&](QRgb c, int y) { for (int x = x1; x <= x2; ++x) grid[y * w + x] = c; };
            const auto column = [&](QRgb c, int x) { for (int y = y1; y <= y2; ++y) grid[y * w + x] = c; };
            // One flag for each position, exactly one of them true, so that the rules below can be
            // read as "which positions get this line".
            const bool b = pos == QStyleOptionToolBar::Beginning, m = pos == QStyleOptionToolBar::Middle,
                       e = pos == QStyleOptionToolBar::End, o = pos == QStyleOptionToolBar::OnlyOne;
            switch (area) {
            case Qt::BottomToolBarArea:
                // Example for End in the bottom area: a shade line in row 11, a shade line in row
                // 0 and a light line in row 1, with the rows between left empty.
                if (m || e) row(shade, y2);
                if (b || o) { row(shade, y2 - 1); row(light, y2); }
                if (e) { row(shade, y1); row(light, y1 + 1); }
                if (b || m || o) row(light, y1);
                break;
            case Qt::TopToolBarArea:
                if (b || m) { row(shade, y2); row(light, y1); }
                else { row(light, y2); row(shade, y2 - 1); row(light, y1); }
                break;
            case Qt::RightToolBarArea:
                if (m || e) column(shade, x2);
                if (b || m) column(light, x1);
                if (e || o) { column(shade, x1); column(light, x1 + 1); }
                break;
            default:
                // The left area; being the default, it would also receive any area not named
                // above.
                if (m || e) column(light, x1);
                if (e) { column(shade, x2 - 1); column(light, x2); }
                if (b || m || o) column(shade, x2);
                break;
            }
            QStyleOptionToolBar bar;
            bar.palette = palette;
            bar.rect = QRect(0, 0, w, h);
            bar.toolBarArea = area;
            bar.positionOfLine = pos;
            // With a line width of 0 the element draws no lines, as a later test checks, so it
            // must be set for any line to appear.
            bar.lineWidth = 1;
            const QImage image = drawControl(QStyle::CE_ToolBar, bar);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const QRgb expected = grid[y * w + x];
                    const QRgb got = image.pixel(x, y);
                    // Every pixel is compared, so a line that is missing, misplaced or extra
                    // fails. QColor built from a QRgb drops its alpha, so painted pixels are
                    // compared by colour alone.
                    if (expected == 0)
                        EXPECT_EQ(qAlpha(got), 0) << x << "," << y;
                    else
                        EXPECT_EQ(QColor(got).rgb(), expected) << x << "," << y;
                }
        }
    }
}

// Elements drawn into a 0 x 0 rectangle, and with a plain option where a
// record is expected, draw nothing and do not crash.
TEST_F(SkinDrawing, EmptyRectanglesAndPlainOptionsDrawNothing)
{
    const QStyle::PrimitiveElement primitives[] = {
        QStyle::PE_Frame, QStyle::PE_FrameMenu, QStyle::PE_FrameLineEdit, QStyle::PE_PanelButtonTool,
        QStyle::PE_PanelButtonCommand, QStyle::PE_IndicatorArrowDown, QStyle::PE_IndicatorBranch,
        QStyle::PE_IndicatorToolBarHandle, QStyle::PE_IndicatorToolBarSeparator, QStyle::PE_FrameWindow,
        QStyle::PE_FrameTabWidget, QStyle::PE_FrameStatusBarItem, QStyle::PE_IndicatorItemViewItemDrop,
        QStyle::PE_IndicatorMenuCheckMark, QStyle::PE_FrameFocusRect,
        QStyle::PrimitiveElement(PE_PelorViewItemBackground), QStyle::PrimitiveElement(PE_PelorNewsItemPanel),
        QStyle::PrimitiveElement(PE_PelorToolButtonFrame), QStyle::PrimitiveElement(PE_PelorToolButtonHover),
        QStyle::PrimitiveElement(PE_PelorDropDownArrow), QStyle::PrimitiveElement(PE_PelorRoundedPanel),
    };
    const QStyle::ControlElement controls[] = {
        QStyle::CE_PushButtonBevel, QStyle::CE_PushButtonLabel, QStyle::CE_TabBarTab, QStyle::CE_TabBarTabShape,
        QStyle::CE_TabBarTabLabel, QStyle::CE_MenuItem, QStyle::CE_MenuBarItem, QStyle::CE_MenuBarEmptyArea,
        QStyle::CE_ComboBoxLabel, QStyle::CE_HeaderSection, QStyle::CE_ToolBar, QStyle::CE_ToolBoxTabShape,
    };
    QStyleOption option;
    option.palette = palette;
    // Enabled and checked, so that an element has a reason to draw and an empty image comes from
    // the rectangle or the option type.
    option.state = QStyle::State_Enabled | QStyle::State_On;
    // The second rectangle gives a 6 x 6 image whose last pixel is (5, 5), so a stray dot at the
    // rectangle's corner would still land inside the image and be seen.
    for (const QRect& rect : {QRect(0, 0, 0, 0), QRect(5, 5, 0, 0)}) {
        option.rect = rect;
        for (auto element : primitives)
            EXPECT_TRUE(isBlank(drawPrimitive(element, option))) << "primitive " << element;
        for (auto element : controls)
            EXPECT_TRUE(isBlank(drawControl(element, option))) << "control " << element;
    }
    // A plain option where a record is expected.
    option.rect = QRect(0, 0, 20, 20);
    // These elements read fields that a plain QStyleOption does not have. qstyleoption_cast yields
    // null for it, and the rectangle is no longer empty, so the type alone must keep them from
    // drawing.
    for (auto element : {QStyle::PE_Frame, QStyle::PE_FrameLineEdit, QStyle::PE_FrameTabWidget,
                         QStyle::PrimitiveElement(PE_PelorDropDownArrow),
                         QStyle::PrimitiveElement(PE_PelorViewItemBackground)})
        EXPECT_TRUE(isBlank(drawPrimitive(element, option))) << "primitive " << element;
    for (auto element : controls) {
        if (element == QStyle::CE_MenuBarItem)
            continue; // the menu-bar panel needs only a plain option
        EXPECT_TRUE(isBlank(drawControl(element, option))) << "control " << element;
    }
    // A null painter or option.
    style.drawPrimitive(QStyle::PE_Frame, nullptr, nullptr);
    // There is nothing to compare after these calls; returning from them is the whole check.
    style.drawControl(QStyle::CE_HeaderSection, nullptr, nullptr);
}

TEST_F(SkinDrawing, ElementsWithoutAWidgetAreDrawnFromTheOptionAlone)
{
    QStyleOptionTabWidgetFrame frame;
    frame.palette = palette;
    frame.rect = QRect(0, 0, 30, 20);
    frame.shape = QTabBar::TriangularNorth;
    // The null widget is passed on purpose: the shape in the option has to be enough to find the
    // edge that carries the line.
    const QImage image = drawPrimitive(QStyle::PE_FrameTabWidget, frame, nullptr);
    EXPECT_EQ(pixel(image, 10, 0), ext(TabLineHighlight, palette.color(QPalette::Dark)));
    EXPECT_EQ(pixel(image, 10, 10), palette.color(QPalette::Window));

    QStyleOptionToolBar bar;
    bar.palette = palette;
    bar.rect = QRect(0, 0, 40, 20);
    bar.lineWidth = 0;
    EXPECT_TRUE(isBlank(drawControl(QStyle::CE_ToolBar, bar)));
    QWidget topBar;
    // The line width is 1 again for the next draw, which would bring out the separator lines, so
    // the empty image is due to this shape.
    topBar.setProperty("pelorShape", QStringLiteral("TopBar"));
    bar.lineWidth = 1;
    EXPECT_TRUE(isBlank(drawControl(QStyle::CE_ToolBar, bar, &topBar)));
    // The state and the rectangle would allow drawing, but without a widget the empty menu-bar
    // area is left unpainted.
    EXPECT_TRUE(isBlank(drawControl(QStyle::CE_MenuBarEmptyArea, bar, nullptr)));
}

} // namespace

} // namespace SkinDrawingTestFile
