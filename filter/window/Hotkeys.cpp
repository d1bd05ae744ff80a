/*
 * Keeps one static list of shortcut entries for the process and turns it into window actions.
 * Entries are registered first, then applyHotkeys() gives each one an action and stores it in the
 * entry, and retranslateHotkeys() later writes the keys into tips and names through those stored
 * actions. Entries whose target has been destroyed are removed at the start of each of these
 * steps.
 */
#include "filter/window/Hotkeys.h"

#include <QAction>
#include <QCoreApplication>
#include <QToolButton>
#include <QWidget>

namespace {

QList<HotkeyEntry>& registry()
{
    static QList<HotkeyEntry> entries;
    return entries;
}

// Entries whose target went away (their window is gone) are dropped.
void pruneHotkeys()
{
    QList<HotkeyEntry>& r = registry();
    // Runs backwards so that a removal does not shift entries still to be visited. hasTarget
    // separates a target that has gone from one never given, as slot entries have none and must
    // stay.
    for (int i = r.size() - 1; i >= 0; --i)
        if (r[i].hasTarget && !r[i].target)
            r.removeAt(i);
}

} // namespace

HotkeyEntry hotkeyFromAction(QAction* action, QToolButton* button, const char* name)
{
    HotkeyEntry e;
    e.action = action;
    e.target = button;
    e.hasTarget = button != nullptr;
    // Only the pointer is kept, here and for slot, so the text must live as long as the entry, as
    // a string literal does.
    e.name = name;
    e.shortcuts = action ? action->shortcuts() : QList<QKeySequence>();
    return e;
}

HotkeyEntry hotkeyWithKey(QToolButton* button, const char* name, const QKeySequence& key)
{
    HotkeyEntry e;
    e.target = button;
    e.hasTarget = button != nullptr;
    e.name = name;
    e.shortcuts = {key};
    return e;
}

HotkeyEntry hotkeyWithSlot(QObject* receiver, const char* slot, const char* name, const QList<QKeySequence>& keys)
{
    HotkeyEntry e;
    e.name = name;
    e.shortcuts = keys;
    e.receiver = receiver;
    e.slot = slot;
    return e;
}

void registerHotkey(const HotkeyEntry& entry)
{
    pruneHotkeys();
    registry().append(entry);
}

void clearHotkeys()
{
    registry().clear();
}

const QList<HotkeyEntry>& registeredHotkeys()
{
    pruneHotkeys();
    return registry();
}

void applyHotkeys(QWidget* widget)
{
    pruneHotkeys();
    for (HotkeyEntry& e : registry()) {
        auto* button = qobject_cast<QToolButton*>(e.target.data());
        auto* targetAction = qobject_cast<QAction*>(e.target.data());
        QAction* action = e.action.data();
        if (action) {
            // The keys are taken off the target before the action gets them, because Qt triggers
            // neither of two holders of the same key in one window, treating it as ambiguous.
            if (button)
                button->setShortcut(QKeySequence());
            else if (targetAction)
                targetAction->setShortcuts(QList<QKeySequence>());
            action->setShortcuts(e.shortcuts);
        } else if (targetAction) {
            targetAction->setShortcuts(e.shortcuts);
            action = targetAction;
        } else {
            QObject* receiver = e.receiver.data();
            const char* slot = e.slot;
            if (button) {
                button->setShortcut(QKeySequence());
                // A button without a slot of its own is clicked by the key, so the shortcut does
                // the same as the mouse.
                if (!receiver || !slot) {
                    receiver = button;
                    slot = SLOT(click());
                }
            }
            action = new QAction(widget);
            // Stored so that a later call finds the action and updates its keys instead of making
            // a second one. The widget is its parent and deletes it.
            e.action = action;
            if (receiver && slot)
                QObject::connect(action, SIGNAL(triggered()), receiver, slot);
            action->setShortcuts(e.shortcuts);
        }
        action->setShortcutContext(Qt::WindowShortcut);
        widget->addAction(action);
    }
}

void retranslateHotkeys()
{
    pruneHotkeys();
    for (HotkeyEntry& e : registry()) {
        if (auto* button = qobject_cast<QToolButton*>(e.target.data())) {
            // The current tip may already end in a key, which hotkeyTooltip() strips first, so
            // repeated calls do not pile up suffixes.
            const QString tip = hotkeyTooltip(button->toolTip(), e.shortcuts);
            // Read before the action changes: a button takes all its
            // default action's tips again at every change of the action.
            const QString status = button->statusTip();
            button->setToolTip(tip);
            if (e.action) {
                e.action->setStatusTip(status);
                e.action->setToolTip(tip);
            }
        } else if (auto* action = qobject_cast<QAction*>(e.target.data())) {
            action->setToolTip(hotkeyTooltip(action->text(), e.shortcuts));
        } else if (!e.hasTarget && e.action) {
            e.action->setText(QCoreApplication::translate("HotkeysUI", e.name));
        }
    }
}

QString hotkeyTooltip(const QString& text, const QList<QKeySequence>& shortcuts)
{
    QString t = text;
    const int i = t.lastIndexOf(QStringLiteral(" ("));
    if (i > 0) {
        const int j = t.lastIndexOf(QLatin1Char(')'));
        const int k = t.lastIndexOf(QLatin1Char('+'));
        // Cuts a closing bracket part that looks like a key: short, or with a plus inside. "Brush
        // (B)" spans 3 and is cut; "Undo (Ctrl+Z)" spans 8 but has a plus, so it is cut too; "Size
        // (in pixels)" spans 11 without one and stays.
        if (i < j && (j - i < 7 || (i < k && k < j)))
            t.truncate(i);
    }
    if (shortcuts.isEmpty())
        return t;
    return t + QStringLiteral(" (") + shortcuts.first().toString(QKeySequence::NativeText) + QLatin1Char(')');
}
