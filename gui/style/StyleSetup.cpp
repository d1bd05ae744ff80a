#include "gui/style/StyleSetup.h"

#include "app/PelorApplication.h"
#include "app/ProductInfo.h"
#include "gui/style/ModernDarkShadow.h"
#include "gui/style/PelorOldStyle.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmapCache>
#include <QScreen>

#include <algorithm>
#include <cmath>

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
    if (auto* pelor = qobject_cast<PelorStyle*>(style))
        pelor->setScale(scale);
    QPixmapCache::clear();
    QApplication::setStyle(style);
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance())) {
        app->setStyleScale(scale);
        app->emitStyleChanged();
    }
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
