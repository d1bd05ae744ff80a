#pragma once

// Small aids shared by every style of the family: length rounding, colour
// mixing, painter guards, outlines and arrows, tab-bar shapes, and the
// application style's name and family.

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QPen>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>

#include <cmath>

class QPainter;
class QPoint;
class QStyleOption;
class QWidget;
class QWindow;

namespace Pelor::Style {

// A length (design length times the scale) truncated toward zero.
inline int truncated(double value)
{
    return int(value);
}

// A length rounded half away from zero.
inline int roundHalfAway(double value)
{
    return int(std::lround(value));
}

// A length truncated toward zero with its lowest bit set, so always odd.
inline int oddLength(double value)
{
    return int(value) | 1;
}

// a's red, green and blue become (p·a + (100 − p)·b) / 100 each (integer
// division); alpha and colour spec stay a's.
QColor mixColors(const QColor& a, const QColor& b, int percent);

// Puts the painter's pen, brush and clip back at scope exit; with `fullSave`
// it saves and restores the whole painter state instead.
class PainterStateGuard {
public:
    PainterStateGuard(QPainter* painter, bool fullSave = false);
    ~PainterStateGuard();
    PainterStateGuard(const PainterStateGuard&) = delete;
    PainterStateGuard& operator=(const PainterStateGuard&) = delete;

private:
    QPainter* m_painter;
    bool m_fullSave;
    QPen m_pen;
    QBrush m_brush;
    bool m_clipping = false;
    QRegion m_clip;
};

// Calls QPainter::restore() once for every save() the drawing code counted.
class PainterRestoreGuard {
public:
    explicit PainterRestoreGuard(QPainter* painter) : m_painter(painter) {}
    ~PainterRestoreGuard();
    PainterRestoreGuard(const PainterRestoreGuard&) = delete;
    PainterRestoreGuard& operator=(const PainterRestoreGuard&) = delete;
    // Saves the painter and counts the save.
    void save();

private:
    QPainter* m_painter;
    int m_saves = 0;
};

// The pixmap-cache key of a drawing: base text, state, direction, active
// sub-controls of a complex option, palette and size.
QString stylePixmapCacheKey(const QString& base, const QStyleOption& option, const QSize& size);

// n one-pixel lines forming a filled triangle whose apex lies `apex` pixels
// from (cx, cy) in `direction` (0 left, 1 up, 2 right, 3 down).
void drawArrowLines(QPainter* painter, int cx, int cy, int n, int apex, int direction);

// The outline of the rectangle from (left, top) to (right, bottom), both
// corners on the line, in the painter's pen and brush.
void drawOutline(QPainter* painter, int left, int top, int right, int bottom);
void drawOutline(QPainter* painter, const QPoint& topLeft, const QPoint& bottomRight);

// The outline of a framed tool-button panel: the Midlight colour (of the
// Disabled group when not enabled), half the frame width wide with mitred
// corners, inset by a quarter of the frame width.
void drawToolButtonOutline(QPainter* painter, const QRect& rect, const QPalette& palette, bool enabled,
                           int frameWidth);

// Tab-bar shapes (QTabBar::Shape values) as the tab drawing and layout of
// every style reads them.
bool isTriangularTab(int shape);
bool isVerticalTab(int shape);
bool isNorthTab(int shape);
bool isSouthTab(int shape);
bool isWestTab(int shape);
// The side the tab bar stands on: 0 north, 1 south, 2 west, 3 east; any
// other value counts as north.
int tabSide(int shape);

// The object name of the application style; empty without an application.
QString applicationStyleName();
// Whether the application style is of the modern family (style kind 1);
// false without an application.
bool applicationStyleIsModern();

// The QWindow of the widget's top-level window, or null.
QWindow* widgetWindowHandle(const QWidget* widget);

// The region of a rounded window of the rectangle's size (radius 9 times the
// interface scale); empty for an invalid rectangle.
QRegion roundedFrameMask(const QRect& rect);

} // namespace Pelor::Style
