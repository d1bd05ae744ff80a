#pragma once

// Pairs mouse events with the tablet events Qt synthesised them from. The
// image window records every tablet move, press and release of its view; a
// mouse event arriving shortly after takes the pen state of the matching
// record, once. Times are milliseconds of a monotonic clock, so that a clock
// change of the system does not pair or separate events.

#include "dataview/PenState.h"

#include <cstdint>

namespace Pelor::DataView {

class TabletTracker {
public:
    enum Kind : int { Move = 0, Press = 1, Release = 2, DoubleClick = 3 };
    enum SlotState : int { Empty = 0, Recorded = 1, Used = 2 };

    // A recorded tablet event serves a mouse event that arrives within this
    // many milliseconds; a double click uses the press within kDoubleClickMs.
    static constexpr int64_t kMatchMs = 150;
    static constexpr int64_t kDoubleClickMs = 60;

    struct Slot {
        int64_t timeMs = 0;
        int state = Empty;
        PenState pen;
    };

    // Records a tablet event of the kind (Move, Press or Release).
    void Record(int kind, int64_t timeMs, const PenState& pen);
    // The pen of the tablet event a mouse event of the kind came from, or
    // null. buttons: the mouse event's buttons; button: the button that
    // changed (press, release).
    const PenState* Match(int kind, int buttons, int button, int64_t timeMs);

    const Slot& SlotAt(int kind) const { return slots_[kind < 0 || kind > 2 ? 0 : kind]; }
    int TabletButtons() const { return tabletButtons_; }

private:
    Slot slots_[3];
    int tabletButtons_ = 0;
};

// Milliseconds of the monotonic clock the tracker compares.
int64_t monotonicMs();

} // namespace Pelor::DataView
