/*
 * Keeps the latest tablet event of each kind in one slot and lends its pen state to the mouse
 * event that follows. Record overwrites a slot and Match marks it Used, so a record pairs once,
 * except that double clicks and releases without a record of their own may reuse an older slot. A
 * mask of the buttons pressed by the pen carries over from press to release.
 */
#include "dataview/TabletTracker.h"

#include <QTabletEvent>

#include <chrono>

namespace Pelor::DataView {

PenState PenState::FromEvent(const QTabletEvent& event)
{
    PenState pen;
    pen.z = event.z();
    pen.pressure = float(event.pressure());
    pen.tangentialPressure = float(event.tangentialPressure());
    pen.xTilt = event.xTilt();
    pen.yTilt = event.yTilt();
    pen.rotation = float(event.rotation());
    pen.device = int(event.deviceType());
    pen.pointerType = int(event.pointerType());
    return pen;
}

void TabletTracker::Record(int kind, int64_t timeMs, const PenState& pen)
{
    if (kind < Move || kind > Release)
        return;
    Slot& slot = slots_[kind];
    slot.timeMs = timeMs;
    slot.state = Recorded;
    slot.pen = pen;
}

// The result points into slots_, so the next Record of that kind overwrites what it shows.
const PenState* TabletTracker::Match(int kind, int buttons, int button, int64_t timeMs)
{
    if (kind == DoubleClick) {
        const Slot& press = slots_[Press];
        // The press must already have been taken by a mouse press; the slot is left as it is.
        if (press.state == Used && timeMs < press.timeMs + kDoubleClickMs)
            return &press.pen;
        return nullptr;
    }
    if (kind < Move || kind > Release)
        return nullptr;
    Slot& slot = slots_[kind];
    // A record made at 1000 serves until 1149; at 1150 it is too old.
    if (slot.state == Recorded && timeMs < slot.timeMs + kMatchMs) {
        slot.state = Used;
        if (kind == Press)
            tabletButtons_ = buttons;
        else if (kind == Release)
            tabletButtons_ &= ~button;
        return &slot.pen;
    }
    if (kind == Release && (tabletButtons_ & button) != 0) {
        // A release whose tablet record went astray still belongs to the pen
        // that pressed the button.
        tabletButtons_ &= ~button;
        const Slot& move = slots_[Move];
        const Slot& press = slots_[Press];
        return move.timeMs >= press.timeMs ? &move.pen : &press.pen;
    }
    return nullptr;
}

int64_t monotonicMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace Pelor::DataView
