#include "gui/style/StyleResources.h"

#include <QAbstractButton>
#include <QVariant>

namespace Pelor::Style {

// Skeleton: each operation passes to the base class until its drawing is written.

bool loadPixmap(QPixmap& pixmap, const QString& path, const QSize& size)
{
    pixmap = QPixmap(path);
    if (size.isValid() && !pixmap.isNull())
        pixmap = pixmap.scaled(size);
    return !pixmap.isNull();
}

QPixmap renderSvgPixmap(QSvgRenderer&, const QSize&, double)
{
    return QPixmap();
}

QPixmap loadRasterPixmap(const QString& path, const QSize&, double)
{
    return QPixmap(path);
}

QPixmap fadePixmap(const QPixmap& pixmap, double)
{
    return pixmap;
}

QCursor styleCursor(const char*, int, int, const QSize&)
{
    return QCursor();
}

QIcon iconByPrefix(const QString&, const QSize&)
{
    return QIcon();
}

QString styleRelativePath(const QString& name)
{
    return name;
}

QIcon iconByPrefixAbs(const QString&, const QSize&, bool)
{
    return QIcon();
}

QIcon loadIconForEngine(const QString&, const QSize&)
{
    return QIcon();
}

void setButtonShape(QWidget* widget, const char* shape)
{
    if (widget)
        widget->setProperty("pelorShape", QString::fromUtf8(shape));
}

void setButtonIcon(QAbstractButton*, const char*, const char*, const QSize&) {}

} // namespace Pelor::Style
