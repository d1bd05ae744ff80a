// The style catalogue: names, normalisation, the factory, the design-family
// queries, the preference combo boxes and the installation of a style.

#include "gui/style/ModernDarkShadow.h"
#include "gui/style/PelorOldStyle.h"
#include "gui/style/StyleSetup.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QPixmapCache>
#include <QStyleFactory>
#include <QTranslator>
#include <QWidget>

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

// The translation catalogues live in the application library; resources are
// registered from the global namespace.
static void registerTranslationCatalogues()
{
    // The macro declares the resource's initialiser in the scope where it is used. Inside a
    // namespace it would name a function that does not exist, and linking would fail.
    Q_INIT_RESOURCE(pelor_translations);
}

// Names of this file, apart from those of the files it is compiled with.
namespace StyleSetupTestFile {

namespace {

using namespace Pelor::Style;

QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// Installs a style for the time of a test and puts Fusion back after it.
struct ApplicationStyle {
    // QApplication owns the style from here on, so callers pass a fresh object and do not delete
    // it.
    explicit ApplicationStyle(QStyle* style) { QApplication::setStyle(style); }
    // Restoring Fusion deletes the installed style. In a loop this happens at the end of each
    // pass, so each style is installed over Fusion and not over the one before it.
    ~ApplicationStyle() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
};

// The English display names come from the program's translation catalogue.
class EnglishTexts {
public:
    EnglishTexts()
    {
        registerTranslationCatalogues();
        // A failed load leaves loaded false and installs nothing. The tests assert on it first, so
        // a missing catalogue is reported once and not as a row of wrong item texts.
        loaded = translator.load(QStringLiteral(":/translate/Translations/canvora_en.qm"));
        if (loaded)
            QCoreApplication::installTranslator(&translator);
    }
    // Removing a translator that was never installed does no harm, so the failed case needs no
    // check here.
    ~EnglishTexts() { QCoreApplication::removeTranslator(&translator); }
    // installTranslator does not take ownership, so the translator has to live as long as it is
    // installed; as a member it does.
    QTranslator translator;
    bool loaded = false;
};

TEST(StyleCatalogue, NamesInCatalogueOrder)
{
    // PelorOldStyle is not in this list, although the factory can make it by name. The comparison
    // covers the order too.
    EXPECT_EQ(styleNames(), QStringList({"PelorStyle", "MidStyle", "DarkStyle", "ModernStyle", "ModernGray",
                                         "ModernDarkShadow", "ModernLightShadow", "ModernMidShadow"}));
    EXPECT_EQ(defaultStyleName(), "ModernDarkShadow");
    EXPECT_TRUE(isModernDesign());
}

// In the table below a name is supported exactly when it normalises to itself; the other names are
// mapped to one of the three shadow styles.
struct NameCase {
    const char* name;
    bool supported;
    const char* normalised;
};

TEST(StyleCatalogue, NormalisationTable)
{
    const NameCase cases[] = {
        {"", false, "ModernDarkShadow"},
        {"Fusion", false, "ModernDarkShadow"},
        {"PelorOldStyle", false, "ModernDarkShadow"},
        {"modernDarkShadow", false, "ModernDarkShadow"}, // names compare case-sensitively
        {"ModernDarkShadow ", false, "ModernDarkShadow"},
        {"PelorStyle", false, "ModernLightShadow"},
        {"MidStyle", false, "ModernMidShadow"},
        {"DarkStyle", false, "ModernDarkShadow"},
        {"ModernStyle", false, "ModernLightShadow"},
        {"ModernGray", false, "ModernDarkShadow"},
        {"ModernDarkShadow", true, "ModernDarkShadow"},
        {"ModernLightShadow", true, "ModernLightShadow"},
        {"ModernMidShadow", true, "ModernMidShadow"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(isSupportedStyleName(c.name), c.supported) << c.name;
        EXPECT_EQ(normalizeStyleName(c.name), c.normalised) << c.name;
        // The result of a normalisation must itself be accepted, or a caller could end up with a
        // name that is rejected again.
        EXPECT_TRUE(isSupportedStyleName(normalizeStyleName(c.name))) << c.name;
    }
}

struct FactoryCase {
    const char* name;
    const char* objectName;
    const char* resourcePath;
    bool pelorStyle;
    int styleKind; // -1: not of the family
    bool shadowFamily;
};

TEST(StyleCatalogue, FactoryMakesTheNamedClass)
{
    app();
    // The last two rows differ from normalisation: for an empty or unknown name the factory makes
    // a PelorStyle, while normalizeStyleName answers ModernDarkShadow. A caller who wants the
    // default design has to normalise before calling createStyle.
    const FactoryCase cases[] = {
        {"PelorStyle", "PelorStyle", ":/Styles/PelorStyle/", true, 0, false},
        {"MidStyle", "MidStyle", ":/Styles/MidStyle/", true, 0, false},
        {"DarkStyle", "DarkStyle", ":/Styles/DarkStyle/", true, 0, false},
        {"ModernStyle", "ModernStyle", ":/Styles/ModernStyle/", true, 1, false},
        {"ModernGray", "ModernGray", ":/Styles/ModernGray/", true, 1, false},
        {"ModernDarkShadow", "ModernDarkShadow", ":/Styles/ModernDarkShadow/", true, 1, true},
        {"ModernLightShadow", "ModernLightShadow", ":/Styles/ModernLightShadow/", true, 1, true},
        {"ModernMidShadow", "ModernMidShadow", ":/Styles/ModernMidShadow/", true, 1, true},
        {"PelorOldStyle", "PelorOldStyle", ":/OldStyle/", false, -1, false},
        {"", "PelorStyle", ":/Styles/PelorStyle/", true, 0, false},
        {"Fusion", "PelorStyle", ":/Styles/PelorStyle/", true, 0, false},
    };
    for (const FactoryCase& c : cases) {
        // These styles are never installed, so QApplication does not own them and the unique_ptr
        // has to delete them.
        std::unique_ptr<QStyle> style(createStyle(c.name));
        ASSERT_TRUE(style) << c.name;
        EXPECT_EQ(style->objectName(), c.objectName) << c.name;
        EXPECT_EQ(style->property("ResourcePath").toString(), c.resourcePath) << c.name;
        EXPECT_EQ(qobject_cast<PelorStyle*>(style.get()) != nullptr, c.pelorStyle) << c.name;
        const auto* base = dynamic_cast<BaseStyle*>(style.get());
        // A null base is reported as -1, which is how the table writes a style outside the
        // BaseStyle family.
        EXPECT_EQ(base ? base->styleKind() : -1, c.styleKind) << c.name;
        // The cast also succeeds for derived classes, so it holds for the light and mid shadow
        // styles as well; the object name checked above tells the three apart.
        EXPECT_EQ(qobject_cast<ModernDarkShadow*>(style.get()) != nullptr, c.shadowFamily) << c.name;
    }
    // The table can only say that this style is not a PelorStyle, so its real class is checked
    // here.
    std::unique_ptr<QStyle> old(createStyle("PelorOldStyle"));
    EXPECT_TRUE(dynamic_cast<PelorOldStyle*>(old.get()));
}

TEST(StyleCatalogue, DesignFamilyQueriesFollowTheApplicationStyle)
{
    app();
    struct Case {
        const char* name;
        bool modern;
        bool shadow;
    };
    const Case cases[] = {
        {"PelorStyle", false, false},       {"MidStyle", false, false},          {"DarkStyle", false, false},
        {"ModernStyle", true, false},       {"ModernGray", true, false},         {"ModernDarkShadow", true, true},
        {"ModernLightShadow", true, true},  {"ModernMidShadow", true, true},     {"PelorOldStyle", false, false},
    };
    for (const Case& c : cases) {
        // The queries look at the installed style and take no argument, so each case has to
        // install its style first.
        ApplicationStyle installed(createStyle(c.name));
        EXPECT_EQ(isModernStyle(), c.modern) << c.name;
        EXPECT_EQ(isModernDarkShadow(), c.shadow) << c.name;
    }
    ApplicationStyle fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    EXPECT_FALSE(isModernStyle());
    EXPECT_FALSE(isModernDarkShadow());
    // Without an application object with settings the old styles stay hidden.
    EXPECT_FALSE(showOldStyle());
}

QStringList itemTexts(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

TEST(StyleCatalogue, ThemeComboOffersTheShadowFamily)
{
    app();
    EnglishTexts english;
    ASSERT_TRUE(english.loaded);
    struct Case {
        const char* applicationStyle;
        int selected;
    };
    // The application style's name, normalised when the design rejects it,
    // picks the item; a foreign style normalises to the default.
    const Case cases[] = {{"ModernDarkShadow", 0}, {"ModernLightShadow", 1}, {"ModernMidShadow", 2},
                          {"ModernStyle", 1},      {"DarkStyle", 0},         {"MidStyle", 2},
                          {"PelorOldStyle", 0}};
    for (const Case& c : cases) {
        ApplicationStyle installed(createStyle(c.applicationStyle));
        QComboBox combo;
        // The old entry must be gone afterwards: filling replaces the contents, so the function
        // can be called again on the same combo box.
        combo.addItem("stale");
        fillStyleCombo(&combo);
        EXPECT_EQ(itemTexts(combo), QStringList({"Dark", "Light", "Gray"})) << c.applicationStyle;
        EXPECT_EQ(combo.itemData(0).toString(), "ModernDarkShadow");
        EXPECT_EQ(combo.itemData(1).toString(), "ModernLightShadow");
        EXPECT_EQ(combo.itemData(2).toString(), "ModernMidShadow");
        // The selection goes through the normalised name. With MidStyle installed it is looked up
        // as ModernMidShadow, which is item 2, shown as "Gray".
        EXPECT_EQ(combo.currentIndex(), c.selected) << c.applicationStyle;
        EXPECT_EQ(combo.iconSize(), QSize(0, 0));
        EXPECT_TRUE(combo.itemIcon(0).isNull());
    }
    fillStyleCombo(nullptr);
}

TEST(StyleCatalogue, ScaleComboOffersScalesUpToTheScreenMaximum)
{
    app();
    EnglishTexts english;
    ASSERT_TRUE(english.loaded);
    // The field selected is a row of the combo box, not an index into scales. "Auto" is row 0 and
    // the separator row 1, so scale i sits at row 2 + i; 125% is scale 1 and therefore row 3.
    struct Case {
        double maxScale;
        double stored;
        QStringList scales;
        int selected;
    };
    // A stored scale has to match an offered one to be selected. Neither 2.5 on a screen limited
    // to 1.5 nor 1.3 is moved to its nearest neighbour; both fall back to "Auto", as does the
    // stored 0.
    const Case cases[] = {
        {1.0, 0.0, {"100%"}, 0},
        {1.5, 1.25, {"100%", "125%", "150%"}, 3},
        {1.5, 2.5, {"100%", "125%", "150%"}, 0}, // above this screen's maximum: "Auto"
        {1.75, 1.75, {"100%", "125%", "150%", "175%"}, 5},
        {2.0, 2.0, {"100%", "125%", "150%", "175%", "200%"}, 6},
        {3.0, 2.5, {"100%", "125%", "150%", "175%", "200%", "250%", "300%"}, 7},
        {3.0, 1.3, {"100%", "125%", "150%", "175%", "200%", "250%", "300%"}, 0}, // not offered
    };
    for (const Case& c : cases) {
        QComboBox combo;
        fillScaleCombo(&combo, c.maxScale, c.stored);
        // This is an assertion because the reads below use fixed rows that must exist.
        ASSERT_EQ(combo.count(), 2 + c.scales.size()) << c.maxScale;
        EXPECT_EQ(combo.itemText(0), "Auto");
        EXPECT_EQ(combo.itemData(0).toDouble(), 0.0);
        // QComboBox marks its separators with this text in the accessible description role, so
        // this tells a real separator from an ordinary item.
        EXPECT_EQ(combo.itemData(1, Qt::AccessibleDescriptionRole).toString(), "separator");
        for (int i = 0; i < c.scales.size(); ++i) {
            EXPECT_EQ(combo.itemText(2 + i), c.scales[i]);
            // The item's data is the factor and its text the percentage: 1.25 x 100 is compared
            // with "125%" less its last character. The product may carry a rounding error, hence
            // the tolerant comparison.
            EXPECT_DOUBLE_EQ(combo.itemData(2 + i).toDouble() * 100, c.scales[i].chopped(1).toDouble());
        }
        EXPECT_EQ(combo.currentIndex(), c.selected) << c.maxScale << " " << c.stored;
        EXPECT_EQ(combo.iconSize(), QSize(0, 0));
    }
    // The screen's own list: the offscreen screen allows 100 % only.
    QComboBox combo;
    fillScaleCombo(&combo);
    // The three rows are "Auto", the separator and 100%.
    EXPECT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.currentIndex(), 0);
    fillScaleCombo(nullptr);
}

TEST(StyleInstallation, RequestedScaleIsMendedAndLimited)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double requested, automatic, maxScale, expected;
    };
    // A finite request of at least 1 is used as it is, and others give way to the automatic scale;
    // infinity therefore yields 1.25 and not the maximum of 2. The result is then limited to the
    // maximum and never falls below 1, even when the maximum is 0.5 or NaN.
    const Case cases[] = {
        {0.0, 1.25, 2.0, 1.25},  // automatic
        {-2.0, 1.25, 2.0, 1.25}, // negative: automatic
        {0.01, 1.5, 2.0, 1.5},   // tiny: automatic
        {0.99, 1.5, 2.0, 1.5},
        {nan, 1.25, 2.0, 1.25},
        {inf, 1.25, 2.0, 1.25},
        {-inf, 1.25, 2.0, 1.25},
        {1.0, 1.25, 2.0, 1.0},
        {1.3, 1.25, 2.0, 1.3},   // not rounded
        {2.5, 1.0, 1.5, 1.5},    // limited to the screen
        {3.0, 1.0, 3.0, 3.0},
        {0.0, 2.0, 1.5, 1.5},    // the automatic scale is limited too
        {0.0, nan, 2.0, 1.0},
        {1.75, 1.0, nan, 1.0},
        {1.75, 1.0, 0.5, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(effectiveUiScale(c.requested, c.automatic, c.maxScale), c.expected)
            << c.requested << " " << c.automatic << " " << c.maxScale;
}

TEST(StyleInstallation, InstallsPaletteScaleAndRescalesWindows)
{
    app();
    // A window scaled earlier at 1.25 and a fake-disabled child.
    QWidget window;
    window.setMinimumSize(100, 20);
    // This call records 100x20 as the design size, which the expectations in the loop depend on.
    scaleWidget(&window, true, 1.25);
    ASSERT_EQ(window.minimumSize(), QSize(125, 25));
    auto* child = new QWidget(&window);
    setFakeDisabled(child, 1, false);
    ASSERT_TRUE(child->property("FakeDisabled").isValid());
    QPixmap cached(4, 4);
    cached.fill(Qt::red);
    // The entry is a probe: if it can still be found after applyStyle, pixmaps drawn for the old
    // style or scale could be reused.
    QPixmapCache::insert(QStringLiteral("style-setup-probe"), cached);

    // Every requested scale ends at 1 on the offscreen screen (maximum 1).
    for (const double requested : {2.5, -1.0, std::nan("")}) {
        // The previous pass left the window at 100x20, so it is set back to the size it had at
        // 1.25. This does not touch the recorded design size; if 125x25 were taken as a new one,
        // the window would stay at 125x25 at scale 1.
        window.setMinimumSize(125, 25);
        auto* style = createStyle("ModernDarkShadow");
        applyStyle(style, requested);
        EXPECT_EQ(QApplication::style(), style);
        // The cast is valid because the factory's ModernDarkShadow is a PelorStyle.
        EXPECT_EQ(static_cast<PelorStyle*>(style)->scale(), 1.0) << requested;
        EXPECT_EQ(uiScale(), 1.0);
        EXPECT_EQ(window.minimumSize(), QSize(100, 20)) << "windows start again from their design sizes";
    }
    // Installing a style also ends the fake-disabled state, whose palettes were taken from the
    // style before.
    EXPECT_FALSE(child->property("FakeDisabled").isValid());
    QPixmap found;
    EXPECT_FALSE(QPixmapCache::find(QStringLiteral("style-setup-probe"), &found));
    EXPECT_EQ(QApplication::palette().color(QPalette::Active, QPalette::Window), QColor(47, 47, 47));
    EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, QPalette::WindowText), QColor(105, 105, 105));

    applyStyle(nullptr, 1.0); // ignored
    EXPECT_EQ(QApplication::style()->objectName(), "ModernDarkShadow");
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// A style change keeps the fonts the incoming style gives, whether the
// outgoing one is of its family (which leaves them in place) or not: bold
// controls under the modern styles, the spin boxes' own family under the
// shadow styles, the application font under the others; and a widget's
// font set past them stays the application font's size.
TEST(StyleInstallation, FontsFollowTheIncomingStyleWhateverStyleLeaves)
{
    app();
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("OK"), &window);
    auto* spin = new QSpinBox(&window);
    auto* combo = new QComboBox(&window);
    combo->addItems({QStringLiteral("one"), QStringLiteral("two")});
    auto* light = new QPushButton(QStringLiteral("light"), &window);
    // The property is set before the window is shown, because Qt polishes widgets at their first
    // show and the style can then already see it.
    light->setProperty("unBoldFont", true);
    auto* label = new QLabel(QStringLiteral("text"), &window);
    window.show();
    const QString appFamily = QApplication::font().family();
    // The order of the steps is the point of the test: the same style twice, a change within the
    // shadow family, then moves out of it and back, to the modern and to the plain styles.
    // Reordering them changes which transitions are covered.
    struct Step {
        const char* style;
        int weight;        // of the button, the spin and the combo box
        bool shadowFamily; // the spin box's family
    } const steps[] = {{"ModernDarkShadow", QFont::Bold, true},  {"ModernDarkShadow", QFont::Bold, true},
                       {"ModernMidShadow", QFont::Bold, true},   {"ModernGray", QFont::Bold, false},
                       {"ModernDarkShadow", QFont::Bold, true},  {"PelorStyle", QFont::Normal, false},
                       {"ModernLightShadow", QFont::Bold, true}, {"DarkStyle", QFont::Normal, false}};
    // The widgets live through all the steps, so a font left behind by one style would show up
    // under the next. The bold weight after ModernLightShadow, for example, must be gone again
    // under DarkStyle.
    for (const Step& step : steps) {
        applyStyle(createStyle(QString::fromLatin1(step.style)), 1.0);
        const std::string what = std::string("after ") + step.style;
        EXPECT_EQ(button->font().weight(), step.weight) << what;
        EXPECT_EQ(combo->font().weight(), step.weight) << what;
        EXPECT_EQ(spin->font().weight(), step.weight) << what;
        // The family must return to the application's when a shadow style leaves, even if the next
        // style is bold too, as ModernGray is.
        EXPECT_EQ(spin->font().family(), step.shadowFamily ? QStringLiteral("Roboto Medium") : appFamily) << what;
        EXPECT_EQ(light->font().weight(), int(QFont::Normal)) << what;
        EXPECT_EQ(label->font(), QApplication::font()) << what;
    }
    // applyStyle leaves its style installed, so Fusion is put back by hand for the tests that
    // follow.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

} // namespace

} // namespace StyleSetupTestFile
