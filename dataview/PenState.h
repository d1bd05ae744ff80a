#pragma once

// The state of a tablet pen as the view tools receive it with a mouse event:
// copied from the tablet event that Qt delivered just before the mouse event
// it synthesised. Tools get a null pointer for a plain mouse.

class QTabletEvent;

namespace Pelor::DataView {

struct PenState {
    int z = 0;
    float pressure = 1.0f;
    float tangentialPressure = 0.0f;
    int xTilt = 60;
    int yTilt = 0;
    float rotation = 360.0f;
    int device = 0;      // QTabletEvent::TabletDevice
    int pointerType = 0; // QTabletEvent::PointerType

    // The pen fields of a tablet event.
    static PenState FromEvent(const QTabletEvent& event);
};

} // namespace Pelor::DataView
