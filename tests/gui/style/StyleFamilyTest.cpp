// The style family as a whole: the class tree of the catalogue, the switch
// from one installed style to another (re-polish, interface scale), and the
// robustness of every style against every element with default, null-widget
// and wrong option records.

#include "gui/style/ModernDarkShadow.h"
#include "gui/style/PelorOldStyle.h"
#include "gui/style/StyleElements.h"
#include "gui/style/StyleSetup.h"

#include <QListView>
#include <QPainter>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QWidget>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <memory>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace StyleFamilyTestFile {

namespace {

using namespace Pelor::Style;

// Styles and widgets need the application object, so whatever makes either calls this first.
QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// Installs the named style for the time of a test and puts Fusion back after.
struct InstalledStyle {
    // The order matters: the application first, then the style made by name and handed to
    // applyStyle() with its scale. The style is then read back from QApplication, which owns it
    // from there on.
    explicit InstalledStyle(const char* name, double scale = 1.0)
    {
        app();
        applyStyle(createStyle(QString::fromLatin1(name)), scale);
        style = QApplication::style();
    }
    // Setting Fusion makes the application delete the style of the test. The tests declare this
    // object before their widgets, so the widgets are gone by then.
    ~InstalledStyle() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    // Borrowed, and good only until another style is applied, since the application deletes the
    // one it replaces.
    QStyle* style = nullptr;
};

QStringList allStyleNames()
{
    // The first-generation style is added to the catalogue's names; the tree test below has to
    // have one row for each of the nine.
    return styleNames() << QStringLiteral("PelorOldStyle");
}

// ---------------------------------------------------------------------------
// The class tree.

struct TreeCase {
    const char* name;
    const char* resourcePath;
    // 0 for PelorStyle, MidStyle and DarkStyle and 1 for the five modern styles; the sign alone
    // decides whether a BaseStyle or a proxy style is expected.
    int styleKind; // -1: not a BaseStyle
    // Which classes of the tree the style is an instance of.
    bool pelor, dark, mid, modern, gray, darkShadow, lightShadow, midShadow;
};

TEST(StyleFamily, CatalogueClassesFormTheTree)
{
    app();
    // The flags stand in the order of the TreeCase fields. A class sets the flag of each listed
    // ancestor too: ModernMidShadow has pelor, modern, darkShadow and midShadow, so it has to
    // derive from ModernDarkShadow and not stand beside it.
    const TreeCase cases[] = {
        {"PelorStyle", ":/Styles/PelorStyle/", 0, true, false, false, false, false, false, false, false},
        {"MidStyle", ":/Styles/MidStyle/", 0, true, false, true, false, false, false, false, false},
        {"DarkStyle", ":/Styles/DarkStyle/", 0, true, true, false, false, false, false, false, false},
        {"ModernStyle", ":/Styles/ModernStyle/", 1, true, false, false, true, false, false, false, false},
        {"ModernGray", ":/Styles/ModernGray/", 1, true, false, false, true, true, false, false, false},
        {"ModernDarkShadow", ":/Styles/ModernDarkShadow/", 1, true, false, false, true, false, true, false, false},
        {"ModernLightShadow", ":/Styles/ModernLightShadow/", 1, true, false, false, true, false, true, true, false},
        {"ModernMidShadow", ":/Styles/ModernMidShadow/", 1, true, false, false, true, false, true, false, true},
        {"PelorOldStyle", ":/OldStyle/", -1, false, false, false, false, false, false, false, false},
    };
    // Fails when a name joins the catalogue without a row here.
    ASSERT_EQ(std::size(cases), size_t(allStyleNames().size()));
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // These styles are never installed, so the test owns and deletes them.
        std::unique_ptr<QStyle> style(createStyle(QString::fromLatin1(c.name)));
        ASSERT_TRUE(style);
        EXPECT_EQ(style->objectName(), QString::fromLatin1(c.name));
        EXPECT_EQ(style->property("ResourcePath").toString(), QString::fromLatin1(c.resourcePath));
        EXPECT_TRUE(style->property("ResourcePath").toString().endsWith(QLatin1Char('/')));

        auto* base = dynamic_cast<BaseStyle*>(style.get());
        EXPECT_EQ(base != nullptr, c.styleKind >= 0);
        if (base) {
            EXPECT_EQ(base->styleKind(), c.styleKind);
            // Asked of the family only: QProxyStyle is a QCommonStyle too, so this cast alone
            // would not tell the two sides apart.
            EXPECT_TRUE(qobject_cast<QCommonStyle*>(style.get()));
        }
        // qobject_cast succeeds for a class and those derived from it, so the comparisons with
        // false also prove that a style does not sit on a wrong branch.
        EXPECT_EQ(qobject_cast<PelorStyle*>(style.get()) != nullptr, c.pelor);
        EXPECT_EQ(qobject_cast<DarkStyle*>(style.get()) != nullptr, c.dark);
        EXPECT_EQ(qobject_cast<MidStyle*>(style.get()) != nullptr, c.mid);
        EXPECT_EQ(qobject_cast<ModernStyle*>(style.get()) != nullptr, c.modern);
        EXPECT_EQ(qobject_cast<ModernGray*>(style.get()) != nullptr, c.gray);
        EXPECT_EQ(qobject_cast<ModernDarkShadow*>(style.get()) != nullptr, c.darkShadow);
        EXPECT_EQ(qobject_cast<ModernLightShadow*>(style.get()) != nullptr, c.lightShadow);
        EXPECT_EQ(qobject_cast<ModernMidShadow*>(style.get()) != nullptr, c.midShadow);
        // The first-generation style stands outside the tree, over Qt's own.
        const bool proxy = qobject_cast<QProxyStyle*>(style.get()) != nullptr;
        // Each style is on one side only: one with a negative kind has to be a proxy, and the
        // others must not be.
        EXPECT_EQ(proxy, c.styleKind < 0);
        if (proxy) {
            EXPECT_TRUE(dynamic_cast<PelorOldStyle*>(style.get()));
        }
    }
}

// ---------------------------------------------------------------------------
// Changing the installed style.

TEST(StyleFamily, ApplyingAStyleRepolishesOpenWidgets)
{
    InstalledStyle classic("PelorStyle");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton(QStringLiteral("Caption"), &window);
    auto* list = new QListView(&window);
    layout->addWidget(button);
    layout->addWidget(list);
    // Showing the window polishes its children; before that their fonts and attributes need not be
    // those the style gives.
    window.show();
    // A widget without a style of its own follows the application's.
    ASSERT_EQ(button->style(), classic.style);
    // The classic skin style keeps normal-weight captions and leaves item
    // views without hover tracking.
    ASSERT_LT(button->font().weight(), int(QFont::Bold));
    ASSERT_FALSE(list->testAttribute(Qt::WA_Hover));

    // This deletes the style that classic.style points to, so from here on the test asks
    // QApplication for the current one. The window stays open: its widgets have to be unpolished
    // by the old style and polished by the new one.
    applyStyle(createStyle(QStringLiteral("ModernDarkShadow")), 1.0);
    QStyle* modern = QApplication::style();
    ASSERT_TRUE(qobject_cast<ModernDarkShadow*>(modern));
    EXPECT_EQ(button->style(), modern);
    EXPECT_EQ(button->font().weight(), int(QFont::Bold));
    EXPECT_TRUE(button->testAttribute(Qt::WA_Hover));
    EXPECT_TRUE(list->testAttribute(Qt::WA_Hover));
    // The bold weight reaches item views too, not only buttons.
    EXPECT_EQ(list->font().weight(), int(QFont::Bold));

    // Back to the classic style: the modern unpolish clears the button's
    // hover tracking and the classic polish sets it again.
    applyStyle(createStyle(QStringLiteral("PelorStyle")), 1.0);
    EXPECT_EQ(button->style(), QApplication::style());
    EXPECT_EQ(list->style(), QApplication::style());
    EXPECT_TRUE(button->testAttribute(Qt::WA_Hover));
}

TEST(StyleFamily, InterfaceScaleFollowsTheInstalledStyle)
{
    InstalledStyle first("DarkStyle");
    auto* dark = qobject_cast<PelorStyle*>(first.style);
    ASSERT_TRUE(dark);
    // A scale set on the installed style shows in uiScale() at once, without another applyStyle().
    dark->setScale(2.0);
    EXPECT_DOUBLE_EQ(uiScale(), 2.0);

    // The new style brings its own scale (the offscreen screen allows 1.0).
    applyStyle(createStyle(QStringLiteral("ModernMidShadow")), 1.0);
    auto* mid = qobject_cast<PelorStyle*>(QApplication::style());
    ASSERT_TRUE(mid);
    // uiScale() has to follow the style now installed and not keep the 2.0 set on the dark one.
    EXPECT_DOUBLE_EQ(uiScale(), mid->scale());
    EXPECT_DOUBLE_EQ(uiScale(), 1.0);
    mid->setScale(1.5);
    EXPECT_DOUBLE_EQ(uiScale(), 1.5);

    // A style outside the family has no interface scale.
    applyStyle(createStyle(QStringLiteral("PelorOldStyle")), 2.0);
    // The 2.0 passed in has no effect here: the style is no PelorStyle, and uiScale() falls back
    // to 1.0.
    EXPECT_DOUBLE_EQ(uiScale(), 1.0);
}

// ---------------------------------------------------------------------------
// Every element with default records and no widget.

constexpr QRgb kFill = 0xff405060;

QImage blankImage()
{
    // The size is that of the rectangle in each default record and of the widget in the record
    // tests. The fill is opaque, so a pixel reads back from the premultiplied format unchanged.
    QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(kFill);
    return image;
}

// One default record of every option class, each with a rectangle.
std::vector<std::unique_ptr<QStyleOption>> defaultRecords()
{
    // The pointers are of the base class, but each constructor stores its own type and version in
    // the record. qstyleoption_cast() reads these, so a style can still tell the classes apart.
    std::vector<std::unique_ptr<QStyleOption>> records;
    records.push_back(std::make_unique<QStyleOption>());
    records.push_back(std::make_unique<QStyleOptionFocusRect>());
    records.push_back(std::make_unique<QStyleOptionFrame>());
    records.push_back(std::make_unique<QStyleOptionTabWidgetFrame>());
    records.push_back(std::make_unique<QStyleOptionTabBarBase>());
    records.push_back(std::make_unique<QStyleOptionHeader>());
    records.push_back(std::make_unique<QStyleOptionButton>());
    records.push_back(std::make_unique<QStyleOptionTab>());
    records.push_back(std::make_unique<QStyleOptionToolBar>());
    records.push_back(std::make_unique<QStyleOptionProgressBar>());
    records.push_back(std::make_unique<QStyleOptionMenuItem>());
    records.push_back(std::make_unique<QStyleOptionDockWidget>());
    records.push_back(std::make_unique<QStyleOptionViewItem>());
    records.push_back(std::make_unique<QStyleOptionToolBox>());
    records.push_back(std::make_unique<QStyleOptionRubberBand>());
    records.push_back(std::make_unique<QStyleOptionGraphicsItem>());
    records.push_back(std::make_unique<QStyleOptionSizeGrip>());
    // From here on the program's own records, next to Qt's.
    records.push_back(std::make_unique<StyleOptionDropDownArrow>());
    records.push_back(std::make_unique<StyleOptionToolBarPanel>());
    records.push_back(std::make_unique<StyleOptionColorButton>());
    records.push_back(std::make_unique<StyleOptionStyledTabButton>());
    records.push_back(std::make_unique<StyleOptionColorSwatch>());
    records.push_back(std::make_unique<StyleOptionColorOutline>());
    // A default rectangle is empty and would leave little to draw; this one covers the whole blank
    // image.
    for (auto& record : records)
        record->rect = QRect(0, 0, 48, 32);
    return records;
}

std::vector<std::unique_ptr<QStyleOptionComplex>> defaultComplexRecords()
{
    // Kept apart from the simple records because drawComplexControl() takes a QStyleOptionComplex.
    std::vector<std::unique_ptr<QStyleOptionComplex>> records;
    records.push_back(std::make_unique<QStyleOptionComplex>());
    records.push_back(std::make_unique<QStyleOptionSlider>());
    records.push_back(std::make_unique<StyleOptionGrooveSlider>());
    records.push_back(std::make_unique<QStyleOptionSpinBox>());
    records.push_back(std::make_unique<QStyleOptionToolButton>());
    records.push_back(std::make_unique<QStyleOptionComboBox>());
    records.push_back(std::make_unique<QStyleOptionTitleBar>());
    records.push_back(std::make_unique<QStyleOptionGroupBox>());
    records.push_back(std::make_unique<StyleOptionIconButton>());
    records.push_back(std::make_unique<StyleOptionMainWindowSeparators>());
    records.push_back(std::make_unique<StyleOptionLineDock>());
    records.push_back(std::make_unique<StyleOptionPanelHeader>());
    records.push_back(std::make_unique<StyleOptionColorPair>());
    records.push_back(std::make_unique<StyleOptionColorSlider>());
    records.push_back(std::make_unique<StyleOptionDualSlider>());
    for (auto& record : records)
        record->rect = QRect(0, 0, 48, 32);
    return records;
}

std::vector<unsigned> standardPrimitives()
{
    std::vector<unsigned> elements;
    // The loops walk the enums by number, both ends included. An element added after the last name
    // of a range is not drawn until the bound here is moved.
    for (unsigned e = QStyle::PE_Frame; e <= QStyle::PE_PanelMenu; ++e)
        elements.push_back(e);
    // The program's elements lie outside Qt's named range, so they are kept as unsigned and cast
    // at the call.
    for (unsigned e = PE_PelorViewItemBackground; e <= PE_PelorRoundedPanel; ++e)
        elements.push_back(e);
    return elements;
}

std::vector<unsigned> allControls()
{
    std::vector<unsigned> elements;
    for (unsigned e = QStyle::CE_PushButton; e <= QStyle::CE_ShapedFrame; ++e)
        elements.push_back(e);
    for (unsigned e = CE_PelorToolBarPanel; e <= CE_PelorColorOutline; ++e)
        elements.push_back(e);
    return elements;
}

std::vector<unsigned> allComplexControls()
{
    std::vector<unsigned> controls;
    for (unsigned c = QStyle::CC_SpinBox; c <= QStyle::CC_MdiControls; ++c)
        controls.push_back(c);
    // The program's own complex controls are counted from one past CC_CustomBase, the value Qt
    // reserves as the start of custom ones.
    for (unsigned c = QStyle::CC_CustomBase + 1; c <= CC_DualSlider; ++c)
        controls.push_back(c);
    return controls;
}

// The parameter is a style name; each TEST_P below runs once for each name in the list at the end.
class EveryStyle : public ::testing::TestWithParam<const char*> {};

// Every element drawn with every record class (the right one among them) and
// a null widget, at scales 1 and 2: nothing may crash or hang, and the
// painter comes back as it was given.
TEST_P(EveryStyle, DrawsEveryElementWithDefaultRecordsAndNoWidget)
{
    InstalledStyle installed(GetParam());
    const auto records = defaultRecords();
    const auto complexRecords = defaultComplexRecords();
    for (double scale : {1.0, 2.0}) {
        // Only the family has a scale; the first-generation style goes through the same round
        // twice.
        if (auto* pelor = qobject_cast<PelorStyle*>(installed.style))
            pelor->setScale(scale);
        QImage image = blankImage();
        QPainter painter(&image);
        // One painter serves a whole round, so a state left behind by one element would reach the
        // next.
        const QTransform transform = painter.transform();
        for (unsigned element : standardPrimitives())
            for (const auto& record : records) {
                installed.style->drawPrimitive(QStyle::PrimitiveElement(element), record.get(), &painter, nullptr);
                // Checked after each call and fatal, so that the message names the element that
                // moved the painter and not a later one that inherited it.
                ASSERT_EQ(painter.transform(), transform) << "primitive " << element;
            }
        for (unsigned element : allControls())
            for (const auto& record : records) {
                installed.style->drawControl(QStyle::ControlElement(element), record.get(), &painter, nullptr);
                ASSERT_EQ(painter.transform(), transform) << "control " << element;
            }
        for (unsigned control : allComplexControls())
            for (const auto& record : complexRecords) {
                installed.style->drawComplexControl(QStyle::ComplexControl(control), record.get(), &painter, nullptr);
                ASSERT_EQ(painter.transform(), transform) << "complex control " << control;
            }
        painter.end();
    }
}

// The custom elements read their records only after checking their type: an
// option of another class (the record's base class, or a sibling record)
// draws nothing at all, where the element's own record draws.
using DrawCall = std::function<void(const QStyle*, QPainter*, const QWidget*)>;

struct RecordCase {
    const char* element;
    DrawCall own;                                      // the element's own record, filled
    // Each entry has a label for the failure message and a call that hands the element a record
    // not meant for it.
    std::vector<std::pair<const char*, DrawCall>> wrong; // other records
};

template <class Option>
Option filled(const QWidget* widget)
{
    // initFrom() fills in what all options share, such as state, palette and direction; the fields
    // of the class itself keep their defaults.
    Option option;
    option.initFrom(widget);
    option.rect = widget->rect();
    return option;
}

template <class Option, class Fill>
DrawCall primitive(unsigned element, Fill fill)
{
    // The closure copies element and fill, since it is called after the factory has returned. The
    // record is made anew at each call. Nothing ties Option to element: a mismatch of the two is
    // how the wrong records are made.
    return [element, fill](const QStyle* style, QPainter* p, const QWidget* w) {
        Option o = filled<Option>(w);
        // fill runs after the rectangle is set, so it may derive its values from it.
        fill(o);
        style->drawPrimitive(QStyle::PrimitiveElement(element), &o, p, w);
    };
}

template <class Option, class Fill>
DrawCall control(unsigned element, Fill fill)
{
    return [element, fill](const QStyle* style, QPainter* p, const QWidget* w) {
        Option o = filled<Option>(w);
        fill(o);
        style->drawControl(QStyle::ControlElement(element), &o, p, w);
    };
}

template <class Option, class Fill>
DrawCall complexControl(unsigned element, Fill fill)
{
    // Option has to derive from QStyleOptionComplex here, or the call does not compile.
    return [element, fill](const QStyle* style, QPainter* p, const QWidget* w) {
        Option o = filled<Option>(w);
        fill(o);
        style->drawComplexControl(QStyle::ComplexControl(element), &o, p, w);
    };
}

// Fits any option class and leaves the record as filled() made it, which is enough for a wrong
// one: its type alone must turn it away.
constexpr auto kAsIs = [](auto&) {};

std::vector<RecordCase> recordCases()
{
    // An own record is filled so that the element leaves visible pixels, as the test compares
    // whole images. The wrong ones are Qt options and, for many elements, another of the program's
    // own records.
    std::vector<RecordCase> cases;
    cases.push_back({"PE_PelorDropDownArrow",
                     primitive<StyleOptionDropDownArrow>(PE_PelorDropDownArrow,
                                                         [](StyleOptionDropDownArrow& o) {
                                                             // A triangle 20 wide and 12 high with its apex down,
                                                             // inside the 48 by 32 rectangle.
                                                             o.arrow << QPoint(14, 10) << QPoint(34, 10)
                                                                     << QPoint(24, 22);
                                                         }),
                     {{"tool-button option", primitive<QStyleOptionToolButton>(PE_PelorDropDownArrow, kAsIs)},
                      {"plain option", primitive<QStyleOption>(PE_PelorDropDownArrow, kAsIs)}}});
    cases.push_back({"CE_PelorColorButton",
                     control<StyleOptionColorButton>(CE_PelorColorButton,
                                                      [](StyleOptionColorButton& o) {
                                                          // Four pixels in from each side, so 40 by 24.
                                                          o.swatchRect = o.rect.adjusted(4, 4, -4, -4);
                                                          o.color = Qt::red;
                                                          o.hasColor = true;
                                                          o.framed = true;
                                                      }),
                     {{"tool-button option", control<QStyleOptionToolButton>(CE_PelorColorButton, kAsIs)},
                      {"styled-tab record", control<StyleOptionStyledTabButton>(CE_PelorColorButton, kAsIs)}}});
    cases.push_back({"CE_PelorStyledTabButton",
                     control<StyleOptionStyledTabButton>(CE_PelorStyledTabButton,
                                                         [](StyleOptionStyledTabButton& o) {
                                                             o.caption = QStringLiteral("Tab");
                                                             o.checked = true;
                                                         }),
                     {{"tool-button option", control<QStyleOptionToolButton>(CE_PelorStyledTabButton, kAsIs)},
                      {"colour-button record", control<StyleOptionColorButton>(CE_PelorStyledTabButton, kAsIs)}}});
    // Swatch and outline are given each other's record, so neither may accept a record merely
    // because it belongs to the program.
    cases.push_back({"CE_PelorColorSwatch",
                     control<StyleOptionColorSwatch>(CE_PelorColorSwatch,
                                                     [](StyleOptionColorSwatch& o) {
                                                         o.color = Qt::red;
                                                         o.frameColor = Qt::black;
                                                         o.frameWidth = 1;
                                                     }),
                     {{"plain option", control<QStyleOption>(CE_PelorColorSwatch, kAsIs)},
                      {"outline record", control<StyleOptionColorOutline>(CE_PelorColorSwatch, kAsIs)}}});
    cases.push_back({"CE_PelorColorOutline",
                     control<StyleOptionColorOutline>(CE_PelorColorOutline, [](StyleOptionColorOutline& o) {
                         o.lineWidth = 2;
                     }),
                     {{"plain option", control<QStyleOption>(CE_PelorColorOutline, kAsIs)},
                      {"swatch record", control<StyleOptionColorSwatch>(CE_PelorColorOutline, kAsIs)}}});
    cases.push_back({"CC_LineDockFrame",
                     complexControl<StyleOptionLineDock>(CC_LineDockFrame,
                                                         [](StyleOptionLineDock& o) {
                                                             o.dockArea = 1;
                                                             o.marginLeft = o.marginRight = 1;
                                                         }),
                     {{"complex option", complexControl<QStyleOptionComplex>(CC_LineDockFrame, kAsIs)},
                      {"panel-header record", complexControl<StyleOptionPanelHeader>(CC_LineDockFrame, kAsIs)}}});
    cases.push_back({"CC_PanelHeader",
                     complexControl<StyleOptionPanelHeader>(CC_PanelHeader,
                                                            [](StyleOptionPanelHeader& o) {
                                                                o.headerHeight = 20;
                                                                o.showTitle = 1;
                                                                o.title = QStringLiteral("Header");
                                                                o.useHeaderColor = true;
                                                                o.headerColor = Qt::red;
                                                            }),
                     {{"complex option", complexControl<QStyleOptionComplex>(CC_PanelHeader, kAsIs)},
                      {"line-dock record", complexControl<StyleOptionLineDock>(CC_PanelHeader, kAsIs)}}});
    cases.push_back({"CC_ColorPair",
                     complexControl<StyleOptionColorPair>(CC_ColorPair,
                                                          [](StyleOptionColorPair& o) {
                                                              o.front = Qt::red;
                                                              o.back = Qt::blue;
                                                          }),
                     {{"complex option", complexControl<QStyleOptionComplex>(CC_ColorPair, kAsIs)},
                      {"slider option", complexControl<QStyleOptionSlider>(CC_ColorPair, kAsIs)}}});
    // The small pair reads the same record class as CC_ColorPair, so that class cannot serve as a
    // wrong one here.
    cases.push_back({"CC_SmallColorPair",
                     complexControl<StyleOptionColorPair>(CC_SmallColorPair,
                                                          [](StyleOptionColorPair& o) {
                                                              o.front = Qt::red;
                                                              o.back = Qt::blue;
                                                          }),
                     {{"complex option", complexControl<QStyleOptionComplex>(CC_SmallColorPair, kAsIs)},
                      {"icon-button record", complexControl<StyleOptionIconButton>(CC_SmallColorPair, kAsIs)}}});
    cases.push_back({"CC_ColorSlider",
                     complexControl<StyleOptionColorSlider>(CC_ColorSlider,
                                                            [](StyleOptionColorSlider& o) {
                                                                o.handleHalf = 5;
                                                                o.handlePos = 10;
                                                                o.groove = QBrush(Qt::red);
                                                            }),
                     {{"complex option", complexControl<QStyleOptionComplex>(CC_ColorSlider, kAsIs)},
                      {"dual-slider record", complexControl<StyleOptionDualSlider>(CC_ColorSlider, kAsIs)}}});
    cases.push_back({"CC_DualSlider",
                     complexControl<StyleOptionDualSlider>(CC_DualSlider,
                                                           [](StyleOptionDualSlider& o) {
                                                               o.groove = QBrush(Qt::red);
                                                               o.middle = QBrush(Qt::green);
                                                               o.handleWidth = 8;
                                                               o.lowerExtent = o.upperExtent = 4;
                                                               // 10 and 36 keep the two positions apart within the
                                                               // width of 48.
                                                               o.lowerPos = 10;
                                                               o.upperPos = 36;
                                                           }),
                     {{"complex option", complexControl<QStyleOptionComplex>(CC_DualSlider, kAsIs)},
                      {"colour-slider record", complexControl<StyleOptionColorSlider>(CC_DualSlider, kAsIs)}}});
    // Drawn from its record or not, the separators need main-window items;
    // with a plain option there is nothing to read.
    cases.push_back({"CC_MainWindowSeparators", nullptr,
                     {{"complex option", complexControl<QStyleOptionComplex>(CC_MainWindowSeparators, kAsIs)}}});
    // Again without an own record to try; the test skips a null call and checks the wrong records
    // alone.
    cases.push_back({"CC_IconButton", nullptr,
                     {{"complex option", complexControl<QStyleOptionComplex>(CC_IconButton, kAsIs)},
                      {"colour-pair record", complexControl<StyleOptionColorPair>(CC_IconButton, kAsIs)}}});
    return cases;
}

TEST_P(EveryStyle, CustomElementsDrawOnlyFromTheirOwnRecord)
{
    InstalledStyle installed(GetParam());
    // The first-generation style stands outside the family and answers none
    // of the program's own elements.
    const bool family = qobject_cast<PelorStyle*>(installed.style) != nullptr;
    // Never shown; it supplies the size, palette and state from which filled() builds a record.
    QWidget widget;
    widget.resize(48, 32);
    for (const RecordCase& c : recordCases()) {
        SCOPED_TRACE(c.element);
        // Every style has to leave the image untouched, the first-generation one included.
        for (const auto& [what, draw] : c.wrong) {
            QImage image = blankImage();
            {
                // The inner scope ends the painter before the image is compared.
                QPainter painter(&image);
                draw(installed.style, &painter, &widget);
            }
            EXPECT_EQ(image, blankImage()) << what;
        }
        // An empty std::function converts to false; calling it would throw.
        if (c.own) {
            QImage image = blankImage();
            {
                QPainter painter(&image);
                c.own(installed.style, &painter, &widget);
            }
            // The comparison works both ways: a family style must change the image and the
            // first-generation style must not.
            EXPECT_EQ(image != blankImage(), family) << "own record";
        }
    }
}

// A progress bar only 3 pixels thick (thinner than a chunk and its margins)
// paints and returns, determinate and busy, at scales 1 and 2, drawn from a
// record and by the widget itself. The skin-drawn bars (the skin and modern
// families) fill their progress once when the bar is too thin for a chunk.
TEST_P(EveryStyle, ProgressBarThreePixelsThickPaintsAndReturns)
{
    InstalledStyle installed(GetParam());
    for (double scale : {1.0, 2.0}) {
        if (auto* pelor = qobject_cast<PelorStyle*>(installed.style))
            pelor->setScale(scale);
        // The first is 60 of 100; the second has minimum and maximum at 0, which Qt takes as busy.
        for (const auto& [minimum, maximum, progress] : {std::tuple{0, 100, 60}, std::tuple{0, 0, 0}}) {
            SCOPED_TRACE(maximum ? "determinate" : "busy");
            SCOPED_TRACE(scale);
            QStyleOptionProgressBar option;
            option.rect = QRect(0, 0, 120, 3);
            // With no widget to initialise from, state and palette are set by hand.
            option.state = QStyle::State_Enabled | QStyle::State_Horizontal;
            option.palette = QApplication::palette();
            option.minimum = minimum;
            option.maximum = maximum;
            option.progress = progress;
            QImage image(120, 3, QImage::Format_ARGB32_Premultiplied);
            image.fill(kFill);
            {
                QPainter painter(&image);
                installed.style->drawControl(QStyle::CE_ProgressBar, &option, &painter, nullptr);
                // Both elements go onto one image, so it is enough that one of them paints.
                installed.style->drawControl(QStyle::CE_ProgressBarContents, &option, &painter, nullptr);
            }
            QImage untouched(120, 3, QImage::Format_ARGB32_Premultiplied);
            untouched.fill(kFill);
            EXPECT_NE(image, untouched) << "the bar paints its groove or filled part";
            if (maximum != 0 && qobject_cast<PelorStyle*>(installed.style)) {
                // The filled part alone: 60 percent from the start, nothing
                // near the far end.
                QImage contents(120, 3, QImage::Format_ARGB32_Premultiplied);
                // A fresh image: on the first one a groove may already have coloured the far end.
                contents.fill(kFill);
                {
                    QPainter painter(&contents);
                    installed.style->drawControl(QStyle::CE_ProgressBarContents, &option, &painter, nullptr);
                }
                // 60 percent of 120 pixels is 72: x = 20 lies well inside and x = 110 well beyond,
                // both on the middle row of three.
                EXPECT_NE(contents.pixel(20, 1), QColor(kFill).rgba()) << "the filled part shows";
                EXPECT_EQ(contents.pixel(110, 1), QColor(kFill).rgba()) << "the empty part stays empty";
            }

            // No style is set on the bar, so it uses the installed one, through show() with its
            // polish and grab() with its painting.
            QProgressBar bar;
            bar.setRange(minimum, maximum);
            bar.setValue(progress);
            bar.setTextVisible(false);
            bar.setFixedSize(120, 3);
            bar.show();
            // The modern polish scales the widget's fixed height with the
            // interface scale; at scale 1 it stays 3 pixels.
            const QImage grabbed = bar.grab().toImage();
            // The width has to grow by the same factor as the height: 120 for a height of 3, 240
            // for 6.
            EXPECT_EQ(grabbed.width(), int(120 * (grabbed.height() / 3)));
            // At scale 2 the height depends on the style, so it is checked only at 1.
            if (scale == 1.0) {
                EXPECT_EQ(grabbed.height(), 3);
            }
        }
    }
}

// The names are written out here and not taken from allStyleNames(), so a new style has to be
// added to this list as well. The last argument turns each name into the suffix of its test's
// name, for which Google Test allows only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, EveryStyle,
                         ::testing::Values("PelorStyle", "MidStyle", "DarkStyle", "ModernStyle", "ModernGray",
                                           "ModernDarkShadow", "ModernLightShadow", "ModernMidShadow", "PelorOldStyle"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace

} // namespace StyleFamilyTestFile
