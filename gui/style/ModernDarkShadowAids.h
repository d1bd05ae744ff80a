#pragma once

// Small look-ups the default style's drawing files share: extended colours of
// the style and of the application style, widget properties that count as
// unset without a widget, ancestry by class name, and the drawing of a
// disabled option of a fake-disabled widget with the enabled look.

#include "gui/style/ModernDarkShadow.h"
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

// The object name of the application style; empty without an application.
inline QString applicationStyleName()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QString();
    return QApplication::style()->objectName();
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

// A disabled option of a fake-disabled widget is drawn as enabled; its state
// is put back when the drawing returns.
class FakeEnabledScope {
public:
    FakeEnabledScope(const QStyleOption* option, const QWidget* widget)
    {
        if (option && widget && !(option->state & QStyle::State_Enabled) && isFakeDisabled(widget)) {
            m_option = const_cast<QStyleOption*>(option);
            m_option->state |= QStyle::State_Enabled;
        }
    }
    ~FakeEnabledScope()
    {
        if (m_option)
            m_option->state &= ~QStyle::State_Enabled;
    }
    FakeEnabledScope(const FakeEnabledScope&) = delete;
    FakeEnabledScope& operator=(const FakeEnabledScope&) = delete;

private:
    QStyleOption* m_option = nullptr;
};

} // namespace Pelor::Style::ShadowAids
