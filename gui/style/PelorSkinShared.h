#pragma once

// Pieces the skin style's drawing and geometry files share: scaled design
// lengths and the tab label layout. The fake-disabled preamble and the widget
// property readers are the whole family's (StyleWidgetState.h).

#include "gui/style/StyleWidgetState.h"

#include <QColor>
#include <QRect>
#include <QString>
#include <QStyle>

class QStyleOption;
class QStyleOptionTab;
class QWidget;

namespace Pelor::Style {

class PelorStyle;

namespace SkinShared {

// A design length times the scale, truncated toward zero.
inline int scaledTrunc(double value, double scale)
{
    return int(value * scale);
}

// A scaled length with its lowest bit set (always odd).
inline int scaledOdd(double value, double scale)
{
    return int(value * scale) | 1;
}

// The widget's background colour in the option's palette (its background
// role; Window without a widget).
QColor currentBackground(const QStyleOption& option, const QWidget* widget);
// The colour of the skin's separator lines: that background mixed half and
// half with the window colour darkened to 178 %.
QColor separatorShade(const QStyleOption& option, const QWidget* widget);

// The text and icon rectangles of a tab label, in the coordinates the label
// is painted in (rotated for vertical tabs), not yet mirrored.
struct TabLabelLayout {
    QRect text;
    QRect icon;
};
TabLabelLayout tabLabelLayout(const PelorStyle& style, const QStyleOptionTab& tab, const QWidget* widget);

} // namespace SkinShared
} // namespace Pelor::Style
