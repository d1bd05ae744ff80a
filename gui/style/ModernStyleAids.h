#pragma once

// Aids shared by the modern style's drawing and geometry files: extended
// colours of the application style, the rounded frame shapes and the arrow images of the modern folders. The widget hooks and the
// fake-disabled scope are the whole family's (StyleWidgetState.h).

#include "gui/style/StyleAids.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleWidgetState.h"

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QStyle>

class QPainter;
class QRect;
class QStyleOption;
class QWidget;

namespace Pelor::Style {

class PelorStyle;

namespace ModernAids {

// Whether the shape is one of the rounded frame shapes ("RoundedBox",
// "RoundedFill", "RoundedFillBack").
bool isRoundedShape(const QString& shape);
// The fill of a rounded frame shape: none for "RoundedBox" (false), the
// midlight colour for "RoundedFill", the window colour for "RoundedFillBack".
bool roundedShapeFill(const QString& shape, const QPalette& palette, QBrush& brush);

// The lightness factor of the modern arrow images: 150 under ModernGray,
// 100 under every other style.
int arrowLightness();
// ":/Styles/<application style>/components/<file>".
QString componentImagePath(const char* file);
// A dual slider's handle: a half disc over the rectangle's pixels (the left
// half when `left`, else the right), outlined inside the rectangle.
void drawHalfDiscHandle(QPainter* painter, const QRect& rect, bool left);

} // namespace ModernAids
} // namespace Pelor::Style
