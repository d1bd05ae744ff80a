#pragma once

// What every style of the family reads from the widget it draws for: the
// fake-disabled preamble of the drawing entries, the widget's dynamic
// properties (each of which counts as unset without a widget), and the widget
// kinds and icon properties the styles' polishing acts on.

#include <QPalette>
#include <QString>
#include <QStyle>
#include <QVariant>

class QObject;
class QStyleOption;
class QWidget;

class QLayoutItem;

namespace Pelor::Style {

// Draws a disabled option of a fake-disabled widget as enabled: adds
// State_Enabled and moves a Disabled current colour group to Active for the
// scope's lifetime; the option's state and colour group are put back when the
// scope ends, whichever way the drawing returns.
class FakeDisabledScope {
public:
    FakeDisabledScope(const QStyleOption* option, const QWidget* widget);
    ~FakeDisabledScope();
    FakeDisabledScope(const FakeDisabledScope&) = delete;
    FakeDisabledScope& operator=(const FakeDisabledScope&) = delete;
    // Whether the option was changed (the widget is fake-disabled).
    bool applied() const { return m_option != nullptr; }

private:
    QStyleOption* m_option = nullptr;
    QStyle::State m_state;
    QPalette::ColorGroup m_group = QPalette::Active;
};

// A dynamic property of the object; unset (invalid) without an object. The
// object's dynamic names are looked at first, so that an object without the
// property (most of them) skips the search through its classes' declared
// properties that QObject::property makes first: the names the styles use are
// never declared properties.
QVariant dynamicProperty(const QObject* object, const char* name);
// A dynamic property of the widget; unset (invalid) without a widget.
QVariant widgetProperty(const QWidget* widget, const char* name);
// A boolean dynamic property of the widget; false without a widget.
bool flagOf(const QWidget* widget, const char* name);
// The same property of the widget's parent; false without one.
bool parentFlagOf(const QWidget* widget, const char* name);
// The widget's "pelorShape"; empty without a widget or property.
QString shapeOf(const QWidget* widget);
// The widget's own shape, else its parent's.
QString shapeOrParentShape(const QWidget* widget);
// Whether the widget or one of its ancestors is of the named class.
bool insideClass(const QWidget* widget, const char* className);

// The standard controls whose hover the family's styles track: push buttons,
// combo and spin boxes, group boxes, splitter handles, tab bars, scroll bars,
// sliders, size grips, check boxes and radio buttons.
bool takesHover(const QWidget* widget);
// The dock and workspace handles, named by class, whose hover is tracked too.
bool isDockHandle(const QWidget* widget);
// Whether the widget stands on a tool bar. The widget must not be null.
bool isToolBarChild(const QWidget* widget);

// The rectangle a main-window layout item stores, with its widget's contents
// margins; false for an item that is no main-window item or is empty, which
// the separators skip.
bool mainWindowItemGeometry(QLayoutItem* item, QRect* rect, QMargins* margins);
// Gives a button the icon its "pelorIcon" names (at "pelorIconSize") when it
// has none; a shaped button (non-empty `shape`) also takes that size as its
// icon size, or the icon's own size without one.
void polishButtonIcon(QWidget* widget, const QString& shape);

} // namespace Pelor::Style
