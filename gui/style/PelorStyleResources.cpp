#include "gui/style/PelorStyle.h"

#include "gui/style/StyleResources.h"

#include <QApplication>
#include <QImage>
#include <QPixmapCache>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::Style {

QString PelorStyle::resourcePath() const
{
    return property("ResourcePath").toString();
}

// A skin image from the style's folder; the grey and dark modern looks borrow
// the dark skin's images, and every style the light skin's, when their own
// folder lacks one. Whatever folder gave it, the image is cached under the
// style's own path.
bool PelorStyle::skinPixmap(const char* name, QPixmap& pixmap) const
{
    const QString relative = QString::fromUtf8(name ? name : "");
    const QString key = resourcePath() + relative;
    if (QPixmapCache::find(key, &pixmap))
        return true;
    // Loading into a scratch pixmap leaves the caller's as it was on failure.
    QPixmap loaded;
    if (loadPixmap(loaded, key)) {
        pixmap = loaded;
        QPixmapCache::insert(key, pixmap);
        return true;
    }
    const QString appStyle = qobject_cast<QApplication*>(QCoreApplication::instance())
                                 ? QApplication::style()->objectName()
                                 : QString();
    QStringList fallbacks;
    if (appStyle == QLatin1String("ModernGray") || appStyle == QLatin1String("MidStyle") ||
        appStyle == QLatin1String("ModernDarkShadow"))
        fallbacks << QStringLiteral(":/Styles/DarkStyle/");
    fallbacks << QStringLiteral(":/Styles/PelorStyle/");
    for (const QString& folder : fallbacks) {
        if (loadPixmap(loaded, folder + relative)) {
            pixmap = loaded;
            QPixmapCache::insert(key, pixmap);
            return true;
        }
    }
    return false;
}

// The checkerboard behind transparent areas: cells of grey 204 and white,
// 2 x 2 cells in one pixmap.
QPixmap PelorStyle::patternPixmap(int cellSize) const
{
    const QString key = resourcePath() + QLatin1String("emptyPattern_") + QString::number(cellSize);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    int n = cellSize;
    if (n <= 0)
        n = std::max(1, int(std::lround(scale() * 3.0)));
    // A cell too large to double, or an image too large to allocate, gives no
    // pattern.
    if (n > std::numeric_limits<int>::max() / 2)
        return QPixmap();
    QImage image(2 * n, 2 * n, QImage::Format_RGB32);
    if (image.isNull())
        return QPixmap();
    const QRgb grey = qRgb(204, 204, 204);
    const QRgb white = qRgb(255, 255, 255);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = ((y / n) % 2 != (x / n) % 2) ? grey : white;
    }
    pixmap = QPixmap::fromImage(image);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

// A widget whose disabled text colour equals its active one (such as a
// fake-disabled widget) keeps its icons undimmed. Without an option the
// common style's dimming reads a default option's palette.
QPixmap PelorStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const
{
    if (!option) {
        const QStyleOption fallback;
        return BaseStyle::generatedIconPixmap(mode, pixmap, &fallback);
    }
    if (mode == QIcon::Disabled && option->palette.color(QPalette::Active, QPalette::WindowText) ==
                                       option->palette.color(QPalette::Disabled, QPalette::WindowText))
        mode = QIcon::Active;
    return BaseStyle::generatedIconPixmap(mode, pixmap, option);
}

} // namespace Pelor::Style
