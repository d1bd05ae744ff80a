#pragma once

// Aids shared by the modern style's drawing and geometry files: extended
// colours of the style itself and of the application style, the widget hooks
// read without failing on a null widget, the arrow images of the modern
// folders, and the fake-disabled scope that every drawing entry opens.

#include "gui/style/StylePalette.h"

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QStyle>

#include <cmath>

class QStyleOption;
class QWidget;

namespace Pelor::Style {

class PelorStyle;

namespace ModernAids {

// n rounded half away from zero.
inline int roundHalfAway(double n)
{
    return int(std::lround(n));
}

// The colour of `role` in the extended palette of `style` (the style that
// draws), or `fallback` when the palette lacks it.
QColor styleColor(const PelorStyle& style, ExtendedRole role, const QColor& fallback = QColor());

// The dynamic property "pelorShape" of the widget; empty without a widget.
QString shapeOf(const QWidget* widget);
// The widget's own shape, else its parent's.
QString shapeOrParentShape(const QWidget* widget);
// A boolean dynamic property of the widget; false without a widget.
bool flagOf(const QWidget* widget, const char* name);
// The same property of the widget's parent; false without one.
bool parentFlagOf(const QWidget* widget, const char* name);

// Whether the shape is one of the rounded frame shapes ("RoundedBox",
// "RoundedFill", "RoundedFillBack").
bool isRoundedShape(const QString& shape);
// The fill of a rounded frame shape: none for "RoundedBox" (false), the
// midlight colour for "RoundedFill", the window colour for "RoundedFillBack".
bool roundedShapeFill(const QString& shape, const QPalette& palette, QBrush& brush);

// The object name of the application style (empty without an application).
QString applicationStyleName();
// The lightness factor of the modern arrow images: 150 under ModernGray,
// 100 under every other style.
int arrowLightness();
// ":/Styles/<application style>/components/<file>".
QString componentImagePath(const char* file);

// Draws a disabled option of a fake-disabled widget as enabled: adds
// State_Enabled and moves a Disabled colour group to Active for the scope's
// lifetime; the option's state and colour group are put back when the scope
// ends, whichever way the drawing returns.
class FakeDisabledScope {
public:
    FakeDisabledScope(const QStyleOption* option, const QWidget* widget);
    ~FakeDisabledScope();
    FakeDisabledScope(const FakeDisabledScope&) = delete;
    FakeDisabledScope& operator=(const FakeDisabledScope&) = delete;
    bool applied() const { return m_option != nullptr; }

private:
    QStyleOption* m_option = nullptr;
    QStyle::State m_state;
    int m_group = 0;
};

} // namespace ModernAids
} // namespace Pelor::Style
