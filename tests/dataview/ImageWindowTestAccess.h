#pragma once

// What the image window's tests read and drive inside a window: the
// deferred-update timer (fired by hand, so no test waits for it), the held
// buttons and modifiers the window would ask the application for, and the
// ghost masks.

#include "dataview/ImageWindow.h"

#include <QCoreApplication>
#include <QTimerEvent>

namespace Pelor::DataView {

class ImageWindowTestAccess {
public:
    static int TimerId(const ImageWindow& w) { return w.deferredTimer_; }
    static int Interval(const ImageWindow& w) { return w.deferredTimer_ ? w.deferredInterval_ : 0; }
    // Delivers the running deferred-update timer's event now; false when no
    // timer runs.
    static bool Fire(ImageWindow& w)
    {
        if (!w.deferredTimer_)
            return false;
        QTimerEvent event(w.deferredTimer_);
        QCoreApplication::sendEvent(&w, &event);
        return true;
    }
    // Stands in for the buttons and modifiers held now (-1: ask the
    // application).
    static void Hold(ImageWindow& w, int buttons, int modifiers)
    {
        w.probeButtons_ = buttons;
        w.probeModifiers_ = modifiers;
    }
    static int CursorCount(const ImageWindow& w) { return w.cursorCount_; }
    static int EnterBalance(const ImageWindow& w) { return w.enterBalance_; }
    static bool ScrollDragging(const ImageWindow& w) { return w.scrollDragging_; }
};

} // namespace Pelor::DataView
