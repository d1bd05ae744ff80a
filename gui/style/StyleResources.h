#pragma once

// Style resources: skin images, icons and cursors from the compiled-in style
// folders (":/Styles/<style>/"), scaled to the interface scale, with
// fallbacks between folders; and the icon engine that resolves an icon again
// when the style or the scale changes.
//
// An icon is named by a base path without extension; its state images are
// files named base + suffix: an SVG set ("-normal.svg", "-normal-hovered.svg",
// "-normal-clicked.svg", "-normal-disabled.svg" and the same with "-checked"),
// a raster set (the same suffixes with ".png") or a single raster image
// (".png", "-hover.png", "-clicked.png", "-disabled.png").

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

class QAbstractButton;
class QSvgRenderer;
class QWidget;

namespace Pelor::Style {

// Registers the compiled-in style resources (palettes, skin images, icons,
// cursors) of this library, once; every style's constructor calls it.
void registerStyleResources();

// Loads a resource image: SVGs rendered, raster images scaled. With a size of
// positive width and height, an SVG is rendered at that size and a raster
// image comes at its file size; without one, both come at their natural size
// times the interface scale. True when the result is not null; a broken SVG
// leaves `pixmap` unchanged.
bool loadPixmap(QPixmap& pixmap, const QString& path, const QSize& size = QSize());
// Renders at `size` (the renderer's default size when it has no area) times
// `scale`, on transparency, antialiased.
QPixmap renderSvgPixmap(QSvgRenderer& renderer, const QSize& size, double scale);
// At scale 1 the file unscaled; otherwise scaled to `size` times the scale, or
// to its height times the scale keeping the aspect ratio.
QPixmap loadRasterPixmap(const QString& path, const QSize& size, double scale);
// The pixmap drawn at `opacity` on transparency.
QPixmap fadePixmap(const QPixmap& pixmap, double opacity);
// The cursor image ":/cursors/" + name with the hot spot (-1, -1 centres it);
// the arrow cursor when the image is missing.
QCursor styleCursor(const char* name, int hotX = -1, int hotY = -1, const QSize& size = QSize());

// A relative name becomes a path in the application style's folder; absolute
// names (starting with "$", "/", ":" or "\", or with ":" as their second
// character) and empty names come back unchanged.
QString styleRelativePath(const QString& name);
// An icon for a style-relative name that follows style and scale changes
// (through StyleIconEngine); absolute names load once. Null when not found.
QIcon iconByPrefix(const QString& name, const QSize& size);
// The icon of the state images at an absolute base path, rendered at the
// interface scale; `warn` logs a failure.
QIcon iconByPrefixAbs(const QString& basePath, const QSize& size, bool warn);
// The icon of a style-relative name, looked for in the application style's
// folder and then in the folders of the styles it falls back to.
QIcon loadIconForEngine(const QString& name, const QSize& size);

// The application's icon (":/icons/canvora.svg") rendered at the sizes
// window managers ask for, 16 to 256 pixels.
QIcon applicationIcon();

// Sets the widget's "pelorShape"; a button with an icon gets the icon's size
// as its icon size.
void setButtonShape(QWidget* widget, const char* shape);
// Sets "pelorShape", "pelorIcon" and (when it has an area) "pelorIconSize",
// then gives the button the named icon.
void setButtonIcon(QAbstractButton* button, const char* icon, const char* shape, const QSize& size);

} // namespace Pelor::Style
