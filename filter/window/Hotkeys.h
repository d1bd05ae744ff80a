#pragma once

// The keyboard shortcuts of the painting window: a process-wide registry of
// entries (an action, or a tool button, or a receiver's slot, with its
// keys), applied to the window once and shown in the tooltips, which are
// refreshed whenever the window retranslates itself.
//
// One process serves one start call after another, each with a window of
// its own: entries hold their objects through guarded pointers, so an
// entry of a window that is gone is dropped instead of touched.

#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>

class QAction;
class QToolButton;
class QWidget;

struct HotkeyEntry {
    QPointer<QAction> action;   // carries the shortcuts; made by applyHotkeys when null
    QPointer<QObject> target;   // the tool button or action the entry belongs to
    bool hasTarget = false;     // whether a target was given (and may have gone since)
    const char* name = "";      // shown by an action made without a target ("HotkeysUI")
    QList<QKeySequence> shortcuts;
    QPointer<QObject> receiver; // what an action made here triggers
    const char* slot = nullptr; // SLOT() form
};

// Action and button given; the keys are the action's shortcuts now.
HotkeyEntry hotkeyFromAction(QAction* action, QToolButton* button, const char* name);
// A button and one key; no action.
HotkeyEntry hotkeyWithKey(QToolButton* button, const char* name, const QKeySequence& key);
// No action and no target: a receiver's slot under several keys.
HotkeyEntry hotkeyWithSlot(QObject* receiver, const char* slot, const char* name,
                           const QList<QKeySequence>& keys);

void registerHotkey(const HotkeyEntry& entry);
// Forgets every entry (the window that registered them goes).
void clearHotkeys();
const QList<HotkeyEntry>& registeredHotkeys();

// Gives every entry's action its keys and adds it to the widget, so the keys
// work anywhere in the window.
void applyHotkeys(QWidget* widget);
// Tooltips with the first key in brackets; actions made here get their
// translated names.
void retranslateHotkeys();
// The text without an earlier key suffix, followed by " (" + the first key
// in the platform's native text + ")" when there is a key.
QString hotkeyTooltip(const QString& text, const QList<QKeySequence>& shortcuts);
