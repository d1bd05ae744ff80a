/*
 * Answers what a style needs to know about the widget it draws or polishes, from dynamic
 * properties, widget classes and parents. The property readers all end in dynamicProperty, whose
 * null check lets them accept a missing widget. FakeDisabledScope and polishButtonIcon are the
 * parts that change something: the first alters the caller's style option for a while, the second
 * a button's icon and icon size.
 */
#include "gui/style/StyleWidgetState.h"

#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/widgets/BaseDock.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <QSlider>
#include <QSplitterHandle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolBar>
#include <QWidget>

namespace Pelor::Style {

FakeDisabledScope::FakeDisabledScope(const QStyleOption* option, const QWidget* widget)
{
    // When any condition fails, m_option stays null, and the destructor and applied() go by that.
    if (!option || !widget || option->state.testFlag(QStyle::State_Enabled) || !isFakeDisabled(widget))
        return;
    // The caller's option is changed for the length of the call and put back
    // by the destructor.
    m_option = const_cast<QStyleOption*>(option);
    m_state = m_option->state;
    m_group = m_option->palette.currentColorGroup();
    m_option->state |= QStyle::State_Enabled;
    // Only the Disabled group is replaced; an Inactive one stays, so a widget in an inactive
    // window keeps its look.
    if (m_group == QPalette::Disabled)
        m_option->palette.setCurrentColorGroup(QPalette::Active);
}

// The option must outlive the scope. The whole saved state is written back, so other state flags
// changed on the same option in the meantime are lost too.
FakeDisabledScope::~FakeDisabledScope()
{
    if (!m_option)
        return;
    m_option->state = m_state;
    m_option->palette.setCurrentColorGroup(m_group);
}

QVariant dynamicProperty(const QObject* object, const char* name)
{
    if (!object)
        return QVariant();
    const QList<QByteArray> names = object->dynamicPropertyNames();
    for (const QByteArray& n : names)
        if (n == name)
            return object->property(name);
    return QVariant();
}

QVariant widgetProperty(const QWidget* widget, const char* name)
{
    return dynamicProperty(widget, name);
}

// An unset property converts to false, so it cannot be told apart from one set to false.
bool flagOf(const QWidget* widget, const char* name)
{
    return dynamicProperty(widget, name).toBool();
}

bool parentFlagOf(const QWidget* widget, const char* name)
{
    return widget && flagOf(widget->parentWidget(), name);
}

QString shapeOf(const QWidget* widget)
{
    return dynamicProperty(widget, "pelorShape").toString();
}

// Looks one level up only, unlike insideClass, which climbs to the topmost parent.
QString shapeOrParentShape(const QWidget* widget)
{
    QString shape = shapeOf(widget);
    if (shape.isEmpty() && widget)
        shape = shapeOf(widget->parentWidget());
    return shape;
}

bool insideClass(const QWidget* widget, const char* className)
{
    // The climb does not stop at window borders, so a dialog's parent window counts as well.
    // inherits also matches base classes, and a null widget gives false.
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w->inherits(className))
            return true;
    return false;
}

// The casts accept subclasses and give false for null. A QToolButton is not among the classes
// tested.
bool takesHover(const QWidget* widget)
{
    return qobject_cast<const QPushButton*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QGroupBox*>(widget) ||
           qobject_cast<const QSplitterHandle*>(widget) || qobject_cast<const QTabBar*>(widget) ||
           qobject_cast<const QScrollBar*>(widget) || qobject_cast<const QSlider*>(widget) ||
           qobject_cast<const QSizeGrip*>(widget) || qobject_cast<const QCheckBox*>(widget) ||
           qobject_cast<const QRadioButton*>(widget);
}

bool isDockHandle(const QWidget* widget)
{
    // The classes are matched by name, as no type for them is included here. The widget must not
    // be null.
    return widget->inherits("QWorkspaceTitleBar") || widget->inherits("QDockSeparator") ||
           widget->inherits("QDockWidgetSeparator") || widget->inherits("Q3DockWindowResizeHandle");
}

bool isToolBarChild(const QWidget* widget)
{
    return qobject_cast<const QToolBar*>(widget->parentWidget()) != nullptr;
}

void polishButtonIcon(QWidget* widget, const QString& shape)
{
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (!button)
        return;
    const QString iconName = dynamicProperty(button, "pelorIcon").toString();
    if (iconName.isEmpty())
        return;
    const QSize iconSize = dynamicProperty(button, "pelorIconSize").toSize();
    // An icon the button already has is kept, but the sizing below applies to it as well.
    if (button->icon().isNull())
        button->setIcon(iconByPrefix(iconName, iconSize));
    if (!button->icon().isNull() && !shape.isEmpty()) {
        // Without a "pelorIconSize" property the size is invalid, with -1 on both sides, and lands
        // in this branch. An icon holding a single 24 x 24 pixmap then gives an icon size of 24 x
        // 24.
        if (iconSize.width() < 1 || iconSize.height() < 1)
            button->setIconSize(button->icon().actualSize(QSize(512, 512), QIcon::Normal, QIcon::Off));
        else
            button->setIconSize(iconSize);
    }
}

bool mainWindowItemGeometry(QLayoutItem* item, QRect* rect, QMargins* margins)
{
    // The output parameters are written only when the result is true, so callers must check it
    // before reading them.
    auto* mainItem = dynamic_cast<GUI::MainWindowItem*>(item);
    if (!mainItem || mainItem->isEmpty())
        return false;
    *rect = mainItem->itemRect();
    const QWidget* widget = mainItem->widget();
    *margins = widget ? widget->contentsMargins() : QMargins();
    return true;
}

} // namespace Pelor::Style
