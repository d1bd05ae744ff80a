#include "gui/style/StyleWidgetState.h"

#include "gui/style/StyleScaling.h"

#include <QStyleOption>
#include <QWidget>

namespace Pelor::Style {

FakeDisabledScope::FakeDisabledScope(const QStyleOption* option, const QWidget* widget)
{
    if (!option || !widget || option->state.testFlag(QStyle::State_Enabled) || !isFakeDisabled(widget))
        return;
    // The caller's option is changed for the length of the call and put back
    // by the destructor.
    m_option = const_cast<QStyleOption*>(option);
    m_state = m_option->state;
    m_group = m_option->palette.currentColorGroup();
    m_option->state |= QStyle::State_Enabled;
    if (m_group == QPalette::Disabled)
        m_option->palette.setCurrentColorGroup(QPalette::Active);
}

FakeDisabledScope::~FakeDisabledScope()
{
    if (!m_option)
        return;
    m_option->state = m_state;
    m_option->palette.setCurrentColorGroup(m_group);
}

QVariant widgetProperty(const QWidget* widget, const char* name)
{
    return widget ? widget->property(name) : QVariant();
}

bool flagOf(const QWidget* widget, const char* name)
{
    return widget && widget->property(name).toBool();
}

bool parentFlagOf(const QWidget* widget, const char* name)
{
    return widget && flagOf(widget->parentWidget(), name);
}

QString shapeOf(const QWidget* widget)
{
    return widget ? widget->property("pelorShape").toString() : QString();
}

QString shapeOrParentShape(const QWidget* widget)
{
    QString shape = shapeOf(widget);
    if (shape.isEmpty() && widget)
        shape = shapeOf(widget->parentWidget());
    return shape;
}

bool insideClass(const QWidget* widget, const char* className)
{
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->inherits(className))
            return true;
    return false;
}

} // namespace Pelor::Style
