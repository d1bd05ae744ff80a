/*
 * Turns the events that end a panel's use into a single yes or no. Each ending passes through one
 * latch, so later ones are ignored until the owner resets it. The answering keys are swallowed;
 * other events still reach the panel, including the mouse events that drag it.
 */
#include "gui/widgets/ContextUiEvent.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

namespace Pelor::GUI {

ContextUiEvent::ContextUiEvent(QObject* parent) : QObject(parent) {}

void ContextUiEvent::answer(bool ok)
{
    if (accepted_)
        return;
    // Set before the signal because a receiver may hide the panel: after Escape has answered
    // false, the Hide event must not add a true.
    accepted_ = true;
    emit accept(ok);
}

bool ContextUiEvent::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* panel = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape ||
            (key->key() == Qt::Key_Period && (key->modifiers() & Qt::ControlModifier))) {
            answer(false);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            answer(true);
            return true;
        }
        break;
    }
    case QEvent::Hide:
        answer(true);
        break;
    case QEvent::WindowDeactivate: {
        // Activation going to one of the panel's own popups (a spin box's
        // menu, a colour dialog it opened) is no answer.
        const QWidget* active = QApplication::activeWindow();
        // When no window of this application is active, the loop does not run and the answer is
        // true.
        for (const QWidget* w = active; w; w = w->parentWidget())
            if (w == panel)
                return false;
        answer(true);
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (panel && mouse->button() == Qt::LeftButton) {
            dragging_ = true;
            // With the panel at (100, 50) and the press at (130, 60) the offset is (30, 10);
            // moving to (150, 90) puts the panel at (120, 80).
            dragOffset_ = mouse->globalPos() - panel->pos();
        }
        break;
    }
    case QEvent::MouseMove:
        if (panel && dragging_ && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton))
            panel->move(static_cast<QMouseEvent*>(event)->globalPos() - dragOffset_);
        break;
    case QEvent::MouseButtonRelease:
        dragging_ = false;
        break;
    default:
        break;
    }
    return false;
}

} // namespace Pelor::GUI
