/*
 * Turns a style name and a requested scale into an installed application style, and fills the
 * preference combo boxes that offer both. applyStyle does the central work: it settles the scale
 * through effectiveUiScale, installs the style, rescales the windows and informs the application
 * object. While QApplication::setStyle runs, a file-level pointer names the incoming style, and
 * styleBeingInstalled and incomingStyle read it. Settings and the current style are reached
 * through two helpers that check the kind of application object first, so the queries built on
 * them have an answer without one.
 */
#include "gui/style/StyleSetup.h"

#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "gui/style/ModernDarkShadow.h"
#include "gui/style/PelorOldStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmapCache>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace Pelor::Style::Setup {
namespace {

// A value of the application's settings group; `fallback` without an
// application object that has settings.
QVariant applicationSetting(const QString& key, const QVariant& fallback)
{
    // The cast gives null both without an application object and for one of another class, so
    // either case ends in the fallback.
    auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance());
    if (!app)
        return fallback;
    return app->settingsGroup(QString()).value(key, fallback);
}

// The application style, or null without a widget application.
QStyle* applicationStyle()
{
    // QApplication::style creates a default style on first use and needs a widget application for
    // that, so the instance's class is checked before the call.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QApplication::style();
}

// The display texts of the style names, for the translation tools.
[[maybe_unused]] const char* const kStyleDisplayNames[] = {
    QT_TRANSLATE_NOOP("StyleName", "PelorStyle"),       QT_TRANSLATE_NOOP("StyleName", "MidStyle"),
    QT_TRANSLATE_NOOP("StyleName", "DarkStyle"),        QT_TRANSLATE_NOOP("StyleName", "ModernStyle"),
    QT_TRANSLATE_NOOP("StyleName", "ModernGray"),       QT_TRANSLATE_NOOP("StyleName", "ModernDarkShadow"),
    QT_TRANSLATE_NOOP("StyleName", "ModernLightShadow"), QT_TRANSLATE_NOOP("StyleName", "ModernMidShadow"),
};

} // namespace
} // namespace Pelor::Style::Setup

namespace Pelor::Style {

QStringList styleNames()
{
    return {QStringLiteral("PelorStyle"),       QStringLiteral("MidStyle"),          QStringLiteral("DarkStyle"),
            QStringLiteral("ModernStyle"),      QStringLiteral("ModernGray"),        QStringLiteral("ModernDarkShadow"),
            QStringLiteral("ModernLightShadow"), QStringLiteral("ModernMidShadow")};
}

bool isModernDesign()
{
    return true;
}

bool showOldStyle()
{
    return Setup::applicationSetting(QStringLiteral("Preferences/ShowOldStyle"), false).toBool();
}

bool isModernStyle()
{
    // A dynamic_cast of null is null, so a missing application gives false just as a foreign style
    // does.
    const auto* style = dynamic_cast<const BaseStyle*>(Setup::applicationStyle());
    return style && style->styleKind() == 1;
}

bool isModernDarkShadow()
{
    QStyle* style = Setup::applicationStyle();
    return dynamic_cast<const BaseStyle*>(style) && qobject_cast<ModernDarkShadow*>(style) && isModernDesign();
}

QString defaultStyleName()
{
    if (productName().contains(QLatin1String("Video")))
        return QStringLiteral("ModernLightShadow");
    return isModernDesign() ? QStringLiteral("ModernDarkShadow") : QStringLiteral("ModernGray");
}

bool isSupportedStyleName(const QString& name)
{
    // Being in the catalogue is not enough: with the modern design "ModernGray" is a known name
    // but fails the suffix test, while "ModernMidShadow" passes.
    if (name.isEmpty() || !styleNames().contains(name))
        return false;
    if (isModernDesign())
        return name.endsWith(QLatin1String("Shadow"));
    return name.startsWith(QLatin1String("Modern")) || showOldStyle();
}

QString normalizeStyleName(const QString& name)
{
    if (name.isEmpty() || !styleNames().contains(name))
        return defaultStyleName();
    if (isSupportedStyleName(name))
        return name;
    // The order of the tests decides the family. "DarkStyle" and "ModernGray" become
    // "ModernDarkShadow", "MidStyle" becomes "ModernMidShadow", and known names with none of these
    // words, such as "PelorStyle", fall through to the light variant.
    if (isModernDesign()) {
        if (name.contains(QLatin1String("Gray")) || name.contains(QLatin1String("Dark")))
            return QStringLiteral("ModernDarkShadow");
        if (name.contains(QLatin1String("Mid")))
            return QStringLiteral("ModernMidShadow");
        return QStringLiteral("ModernLightShadow");
    }
    if (name.contains(QLatin1String("Dark")) || name.contains(QLatin1String("Mid")))
        return QStringLiteral("ModernGray");
    return QStringLiteral("ModernStyle");
}

// The comparison is exact and case-sensitive, and an unknown or empty name gives a PelorStyle, so
// the result is never null. "PelorOldStyle" can be created here although styleNames does not list
// it.
QStyle* createStyle(const QString& name)
{
    if (name == QLatin1String("MidStyle"))
        return new MidStyle;
    if (name == QLatin1String("DarkStyle"))
        return new DarkStyle;
    if (name == QLatin1String("PelorOldStyle"))
        return new PelorOldStyle;
    if (name == QLatin1String("ModernStyle"))
        return new ModernStyle;
    if (name == QLatin1String("ModernGray"))
        return new ModernGray;
    if (name == QLatin1String("ModernDarkShadow"))
        return new ModernDarkShadow;
    if (name == QLatin1String("ModernLightShadow"))
        return new ModernLightShadow;
    if (name == QLatin1String("ModernMidShadow"))
        return new ModernMidShadow;
    return new PelorStyle;
}

double effectiveUiScale(double requested, double automatic, double maxScale)
{
    // 0 asks for the automatic scale; so does a value that is no usable scale
    // (below 100 %, negative, not finite), which would otherwise shrink every
    // length and the font to nothing.
    double scale = std::isfinite(requested) && requested >= 1.0 ? requested : automatic;
    if (!std::isfinite(scale))
        scale = 1.0;
    // std::clamp requires its lower bound not to exceed the upper one, so the limit is raised to
    // at least 1. A request of 2.5 with a maximum of 1.75 gives 1.75; a request of 0.5 with an
    // automatic scale of 1.25 gives 1.25.
    const double upper = std::isfinite(maxScale) ? std::max(1.0, maxScale) : 1.0;
    return std::clamp(scale, 1.0, upper);
}

namespace {
// Does not own the style. It is set only around the setStyle call in applyStyle and is null at
// other times.
const QStyle* g_styleBeingInstalled = nullptr;
} // namespace

const QStyle* styleBeingInstalled()
{
    return g_styleBeingInstalled;
}

const QStyle* incomingStyle(const QWidget* widget, const QStyle* outgoing)
{
    const QStyle* own = widget ? widget->style() : nullptr;
    if (own && own != outgoing)
        return own;
    // The comparison keeps the outgoing style from being reported as its own successor.
    return g_styleBeingInstalled != outgoing ? g_styleBeingInstalled : nullptr;
}

void applyStyle(QStyle* style, double scale)
{
    if (!style)
        return;
    // The function owns the style from the call on, so where it cannot be installed it is deleted
    // here, and the caller must not use the pointer afterwards.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        delete style;
        return;
    }
    // autoUiScale is called only when its value is needed, because its first call fixes a cap for
    // the whole process. For a usable request the 1.0 passed instead has no effect.
    const bool automatic = !(std::isfinite(scale) && scale >= 1.0);
    scale = effectiveUiScale(scale, automatic ? autoUiScale() : 1.0, screenMaxScale());
    QGuiApplication::setDesktopSettingsAware(false);
    // The scale goes in before setStyle, which polishes the existing widgets with the new style at
    // once.
    if (auto* pelor = qobject_cast<PelorStyle*>(style))
        pelor->setScale(scale);
    // allWidgets already includes the child widgets, so no recursion is needed.
    for (QWidget* widget : QApplication::allWidgets())
        setFakeDisabled(widget, -1, false);
    QApplication::setPalette(style->standardPalette());
    // The cache is shared by the whole process, so pixmaps stored while the old style was drawing
    // could otherwise still be found.
    QPixmapCache::clear();
    g_styleBeingInstalled = style;
    // QApplication takes ownership of the style here. The pointer is set before the call because
    // the unpolishing happens inside it, and cleared right after so that later unpolishing does
    // not see a stale style.
    QApplication::setStyle(style);
    g_styleBeingInstalled = nullptr;
    // Only top-level widgets are visited this time; the recursive flag covers their children.
    for (QWidget* widget : QApplication::topLevelWidgets())
        scaleWidget(widget, true, scale);
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance())) {
        // The scale is stored before the change is announced, so whatever reacts to it can already
        // read the new value.
        app->setStyleScale(scale);
        app->emitStyleChanged();
    }
}

void fillStyleCombo(QComboBox* combo)
{
    if (!combo)
        return;
    // Clearing and refilling change the current index, so slots connected to currentIndexChanged
    // run during the refill unless the caller blocks the signals.
    combo->clear();
    combo->setIconSize(QSize(0, 0));
    const QStyle* current = Setup::applicationStyle();
    QString currentName = current ? current->objectName() : QString();
    // A style from outside the catalogue, for example one named "fusion", is mapped to the default
    // name, so that an offered entry is selected.
    if (!isSupportedStyleName(currentName))
        currentName = normalizeStyleName(currentName);

    QStringList names = styleNames();
    if (!showOldStyle())
        names.erase(std::remove_if(names.begin(), names.end(),
                                   [](const QString& n) { return !n.contains(QLatin1String("Modern")); }),
                    names.end());
    const QStringList shadowFamily = {QStringLiteral("ModernDarkShadow"), QStringLiteral("ModernLightShadow"),
                                      QStringLiteral("ModernMidShadow")};
    if (isModernDesign()) {
        names = shadowFamily;
    } else {
        for (const QString& n : shadowFamily)
            names.removeAll(n);
    }
    // The visible text is translated but the item data keeps the plain name, which the lookup
    // below depends on. The context must stay the same as in kStyleDisplayNames, or the
    // translations are not found.
    for (const QString& name : names)
        combo->addItem(QCoreApplication::translate("StyleName", name.toUtf8().constData()), name);
    const int index = combo->findData(currentName, Qt::UserRole, Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

void fillScaleCombo(QComboBox* combo)
{
    if (!combo)
        return;
    // An absent setting reads as 0.0, which is the item data of "Auto".
    const double stored = Setup::applicationSetting(QStringLiteral("UIScale"), 0.0).toDouble();
    fillScaleCombo(combo, screenMaxScale(), stored);
}

void fillScaleCombo(QComboBox* combo, double maxScale, double storedScale)
{
    if (!combo)
        return;
    combo->clear();
    combo->setIconSize(QSize(0, 0));
    combo->addItem(QCoreApplication::translate("QApplication", "Auto"), 0.0);
    // The separator takes index 1 of the combo box, so 100 % stands at index 2. Items are
    // therefore found by their data and not by position.
    combo->insertSeparator(1);
    // Quarter steps up to 175 %, then half steps up to 300 %, each only while
    // the screen allows it.
    for (const double f : {1.0, 1.25, 1.5, 1.75})
        if (f <= maxScale)
            combo->addItem(QString::number(int(f * 100)) + QLatin1Char('%'), f);
    // The factors are exact in binary, so f * 100 is a whole number and int() cuts nothing off. A
    // step such as 1.15 would give 114.
    for (const double f : {2.0, 2.5, 3.0})
        if (f <= maxScale)
            combo->addItem(QString::number(int(f * 100)) + QLatin1Char('%'), f);
    // A stored scale the screen does not allow has no item: with 2.0 stored and a maximum of 1.75,
    // "Auto" is shown while the setting itself stays unchanged.
    const int index = combo->findData(storedScale, Qt::UserRole, Qt::MatchCaseSensitive);
    combo->setCurrentIndex(index >= 0 ? index : 0);
}

QPixmap appIconPixmap(int size, bool scaled)
{
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull() || size <= 0)
        return QPixmap();
    // A size of 22 at scale 1.25 is 27.5 and becomes 28 pixels.
    const int side = scaled ? int(std::lround(size * uiScale())) : size;
    return icon.pixmap(QSize(side, side));
}

} // namespace Pelor::Style
