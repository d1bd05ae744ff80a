#pragma once

// Style resources: skin images, icons and cursors from the compiled-in style
// folders (":/Styles/<style>/"), scaled to the interface scale, with
// fallbacks between folders; and the icon engine that resolves an icon again
// when the style or the scale changes.

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QAbstractButton;
class QSvgRenderer;
class QWidget;

namespace Pelor::Style {

// Loads a resource image: SVGs rendered, raster images scaled, at `size` or
// at their natural size times the interface scale; true when not null.
bool loadPixmap(QPixmap& pixmap, const QString& path, const QSize& size = QSize());
QPixmap renderSvgPixmap(QSvgRenderer& renderer, const QSize& size, double scale);
QPixmap loadRasterPixmap(const QString& path, const QSize& size, double scale);
QPixmap fadePixmap(const QPixmap& pixmap, double opacity);
QCursor styleCursor(const char* name, int hotX = -1, int hotY = -1, const QSize& size = QSize());

QIcon iconByPrefix(const QString& name, const QSize& size);
QString styleRelativePath(const QString& name);
QIcon iconByPrefixAbs(const QString& basePath, const QSize& size, bool warn);
QIcon loadIconForEngine(const QString& name, const QSize& size);

void setButtonShape(QWidget* widget, const char* shape);
void setButtonIcon(QAbstractButton* button, const char* icon, const char* shape, const QSize& size);

} // namespace Pelor::Style
