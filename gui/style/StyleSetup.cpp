#include "gui/style/StyleSetup.h"

#include "app/PelorApplication.h"
#include "app/ProductInfo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmapCache>
#include <QProxyStyle>
#include <QScreen>
#include <QStyleFactory>

#include <algorithm>
#include <cmath>

namespace Pelor::Style {

namespace {

// The named style classes of the visual-styles library are built on the
// Fusion style; until a class exists here its name is carried by a proxy.
class NamedStyle : public QProxyStyle {
public:
    explicit NamedStyle(const QString& name)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
        setObjectName(name);
    }
};

double roundToSteps(double v)
{
    return v > 2 ? std::floor(2 * v + 0.5) / 2 : std::floor(4 * v + 0.5) / 4;
}

double g_resolutionCap = -1;

} // namespace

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

QString defaultStyleName()
{
    if (productName().contains(QLatin1String("Video")))
        return QStringLiteral("ModernLightShadow");
    return isModernDesign() ? QStringLiteral("ModernDarkShadow") : QStringLiteral("ModernGray");
}

bool isSupportedStyleName(const QString& name)
{
    if (name.isEmpty() || !styleNames().contains(name))
        return false;
    if (isModernDesign())
        return name.endsWith(QLatin1String("Shadow"));
    return name.startsWith(QLatin1String("Modern"));
}

QString normalizeStyleName(const QString& name)
{
    if (name.isEmpty() || !styleNames().contains(name))
        return defaultStyleName();
    if (isSupportedStyleName(name))
        return name;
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

QStyle* createStyle(const QString& name)
{
    static const char* const classes[] = {"PelorStyle",  "MidStyle",   "DarkStyle",        "PelorOldStyle",    "ModernStyle",
                                          "ModernGray", "ModernDarkShadow", "ModernLightShadow", "ModernMidShadow"};
    for (const char* c : classes)
        if (name == QLatin1String(c))
            return new NamedStyle(name);
    return new NamedStyle(QStringLiteral("PelorStyle"));
}

double screenMaxScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1.0;
    const QSize size = screen->virtualSize();
    const double m0 = std::clamp(std::min(size.height() / 500.0, size.width() / 900.0), 1.0, 3.0);
    return roundToSteps(m0);
}

double autoUiScale()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (g_resolutionCap < 0)
        g_resolutionCap = screen ? int(screen->logicalDotsPerInch()) / 96.0 : 1.0;
    const double limit = g_resolutionCap < 1 ? 1.0 : g_resolutionCap;
    const double c = std::min(screenMaxScale(), limit);
    g_resolutionCap = c;
    return roundToSteps(c);
}

void applyStyle(QStyle* style, double scale)
{
    if (!style)
        return;
    // 0 asks for the automatic scale; a value that is no scale (not finite,
    // negative) is taken as 0 too, and none goes below 1.
    if (!(scale > 0) || !std::isfinite(scale))
        scale = autoUiScale();
    scale = std::clamp(scale, 1.0, std::max(1.0, screenMaxScale()));
    QGuiApplication::setDesktopSettingsAware(false);
    QApplication::setPalette(style->standardPalette());
    QPixmapCache::clear();
    QApplication::setStyle(style);
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance())) {
        app->setStyleScale(scale);
        app->emitStyleChanged();
    }
}

double uiScale()
{
    if (const auto* app = qobject_cast<const PelorApplication*>(QCoreApplication::instance()))
        return app->styleScale();
    return 1.0;
}

QPixmap appIconPixmap(int size, bool scaled)
{
    const QIcon icon = QGuiApplication::windowIcon();
    if (icon.isNull() || size <= 0)
        return QPixmap();
    const int side = scaled ? int(std::lround(size * uiScale())) : size;
    return icon.pixmap(QSize(side, side));
}

} // namespace Pelor::Style
