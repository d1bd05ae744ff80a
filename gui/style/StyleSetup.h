#pragma once

// Choosing and installing the interface style and scale: the style names this
// product offers, their normalisation, the style factory and the installation
// of a style with its interface scale.

#include <QPixmap>
#include <QString>
#include <QStringList>

#include "gui/style/StyleScaling.h"

class QStyle;

namespace Pelor::Style {

// The eight catalogue names, in catalogue order.
QStringList styleNames();
// "ModernDarkShadow" for this product (modern design, no "Video" in the name).
QString defaultStyleName();
// Whether the current design accepts the name (modern design: "...Shadow").
bool isSupportedStyleName(const QString& name);
// A name the current design accepts: unknown names give defaultStyleName(),
// others map by the words they contain.
QString normalizeStyleName(const QString& name);
// The product uses the modern interface design.
bool isModernDesign();
// A new style object of the named class; the caller hands it to applyStyle.
// The object name of the style is the class name.
QStyle* createStyle(const QString& name);
// Installs the style at the interface scale (0: automatic; limited to the
// primary screen's maximum), then tells the application object the scale used
// and that the style changed.
void applyStyle(QStyle* style, double scale);
// The application's window icon as a pixmap of `size` pixels a side (times
// the interface scale, rounded, when `scaled`); null without an icon.
QPixmap appIconPixmap(int size, bool scaled);

} // namespace Pelor::Style
