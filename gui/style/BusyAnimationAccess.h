#pragma once

// Read access to the skin style's busy progress-bar animation: the drawing of
// busy bars moves their block by the step, and tests watch the timer.

#include "gui/style/PelorStyle.h"

namespace Pelor::Style {

class BusyAnimationAccess {
public:
    // Elapsed milliseconds of the animation clock divided by 40.
    static int step(const PelorStyle& style) { return style.m_animationStep; }
    // The id of the running 40 ms animation timer, 0 when none runs.
    static int timerId(const PelorStyle& style) { return style.m_animationTimer; }
    // How many shown progress bars the animation drives.
    static int barCount(const PelorStyle& style) { return style.m_progressBars.size(); }
};

} // namespace Pelor::Style
