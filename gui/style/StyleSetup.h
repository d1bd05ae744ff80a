#pragma once

// Choosing and installing the interface style and scale: the style names this
// product offers, their normalisation, the style factory and the installation
// of a style with its interface scale.

#include <QPixmap>
#include <QString>
#include <QStringList>

#include "gui/style/StyleScaling.h"

class QComboBox;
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
// The setting "Preferences/ShowOldStyle" (false when absent or when there is
// no application object with settings).
bool showOldStyle();
// The application style is one of the modern family (style kind 1).
bool isModernStyle();
// The application style is ModernDarkShadow or one of its two variants.
bool isModernDarkShadow();
// A new style object of the named class; the caller hands it to applyStyle.
// The object name of the style is the class name.
QStyle* createStyle(const QString& name);
// The scale applyStyle installs for a requested one: 0, anything below 1 and
// anything not finite stand for `automatic`; the result lies in
// [1, maxScale].
double effectiveUiScale(double requested, double automatic, double maxScale);
// Installs the style at the interface scale (0: automatic; limited to the
// primary screen's maximum), rescales every window, then tells the
// application object the scale used and that the style changed. The
// application takes the style.
void applyStyle(QStyle* style, double scale);
// The style that applyStyle is installing while QApplication::setStyle
// unpolishes the widgets for it (the widgets still report the old style
// then); null otherwise.
const QStyle* styleBeingInstalled();
// The style that takes the widget over while `outgoing` unpolishes it: the
// widget's own style when that is already another one (QWidget::setStyle),
// else the one applyStyle installs; null when none is known.
const QStyle* incomingStyle(const QWidget* widget, const QStyle* outgoing);
// The preference controls: the styles the design offers (item data: the
// name) with the application style's selected, and the interface scales up to
// the screen's maximum (item data: the factor; "Auto" is 0) with the stored
// "UIScale" selected. A null combo box is ignored.
void fillStyleCombo(QComboBox* combo);
void fillScaleCombo(QComboBox* combo);
// The scale list for a screen whose maximum scale is `maxScale`, with the item
// of `storedScale` selected ("Auto" when none matches).
void fillScaleCombo(QComboBox* combo, double maxScale, double storedScale);
// The application's window icon as a pixmap of `size` pixels a side (times
// the interface scale, rounded, when `scaled`); null without an icon.
QPixmap appIconPixmap(int size, bool scaled);

} // namespace Pelor::Style
