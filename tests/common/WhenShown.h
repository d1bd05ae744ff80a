#pragma once

// Acting on a window that the code under test opens and runs in an event
// loop of its own (a dialog's exec, a floating editor): the action runs
// once the window is there, looked for every 10 ms on the event loop that
// shows it, however long the machine takes to open it, instead of after a
// fixed time that a busy machine may pass before the window is up.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <memory>

namespace Pelor::Test {

// Runs `action(window)` once, on the first look at which `find()` gives a
// visible window. The looking ends with the action or when the returned
// timer is dropped; keep it while the window's code runs.
template <class Find, class Action>
std::unique_ptr<QTimer> whenShown(Find find, Action action)
{
    auto poll = std::make_unique<QTimer>();
    QTimer* timer = poll.get();
    QObject::connect(timer, &QTimer::timeout, [timer, find, action] {
        auto* window = find();
        if (!window || !window->isVisible())
            return;
        timer->stop();
        action(*window);
    });
    timer->start(10);
    return poll;
}

// The modal dialog of type D that is open, or null.
template <class D>
D* modalDialog()
{
    return qobject_cast<D*>(QApplication::activeModalWidget());
}

} // namespace Pelor::Test
