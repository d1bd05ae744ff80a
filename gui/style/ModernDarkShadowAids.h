#pragma once

// Small look-ups the default style's drawing files share: extended colours of
// the style and of the application style, widget properties that count as
// unset without a widget, ancestry by class name.

#include "gui/style/ModernDarkShadow.h"
#include "gui/style/ModernStyleAids.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleScaling.h"

#include <QApplication>
#include <QStyleOption>
#include <QVariant>
#include <QWidget>

#include <cmath>

namespace Pelor::Style::ShadowAids {

// The style's own extended colour, or `fallback` when its palette lacks it.
inline QColor ownColor(const ModernDarkShadow* style, ExtendedRole role, const QColor& fallback = QColor())
{
    return lookupExtendedColor(style->extendedPalette(), role, fallback);
}

// A dynamic property; unset (invalid) without a widget.
inline QVariant widgetProperty(const QWidget* widget, const char* name)
{
    return widget ? widget->property(name) : QVariant();
}

inline bool flag(const QWidget* widget, const char* name)
{
    return widgetProperty(widget, name).toBool();
}

// Whether the widget or one of its ancestors is of the named class.
inline bool insideClass(const QWidget* widget, const char* className)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->inherits(className))
            return true;
    return false;
}

// Half away from zero.
inline int rounded(double value)
{
    return int(std::lround(value));
}

// The modern family's preamble: a disabled option of a fake-disabled widget
// is drawn with the enabled look.
using ModernAids::FakeDisabledScope;
using ModernAids::applicationStyleName;

} // namespace Pelor::Style::ShadowAids
