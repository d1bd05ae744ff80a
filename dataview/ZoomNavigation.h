#pragma once

// What the move and zoom tools share: their five cursors, the zoom step at a
// point (the image point under the cursor stays where it is), the tick of
// the continuous zoom while the button is held, and its timing.

#include "app/DGeometry.h"
#include "app/Geometry.h"

#include <QCursor>

namespace Pelor::DataView {

// A press held this long without a step starts the continuous zoom ...
constexpr int kZoomHoldMs = 500;
// ... which then ticks at this interval ...
constexpr int kZoomTickMs = 40;
// ... moving this far along the zoom slider scale (0..1) per tick.
constexpr double kZoomSliderTick = 0.002;

struct NavigationCursors {
    QCursor handOpen;
    QCursor handClosed;
    QCursor zoomIn;
    QCursor zoomOut;
    QCursor zoomLimit;

    // Loads the compiled-in cursors; needs a QGuiApplication.
    static NavigationCursors Load();
    const QCursor& Hand(bool pressed) const { return pressed ? handClosed : handOpen; }
    // The magnifier for a zoom direction at the current zoom: the limit
    // cursor once the zoom can go no further that way.
    const QCursor& Magnifier(bool out, double zoom) const;
};

// The pivot that keeps image point c at its viewport position when the zoom
// changes from zoom to newZoom: c + (pivot - c) * zoom / newZoom.
DPoint pivotKeepingPoint(const DPoint& pivot, const DPoint& c, double zoom, double newZoom);

// The next zoom of a zoom step (the zoom table's neighbour) or of a
// continuous-zoom tick (kZoomSliderTick along the slider scale).
double zoomStep(double zoom, bool in);
double zoomTick(double zoom, bool in);

// A rectangle with each coordinate truncated towards zero to an int,
// saturated; NaN becomes 0. Drags compare the visible image rectangle in
// this form before and after to see whether the view moved.
IRect truncatedRect(const DRect& r);

} // namespace Pelor::DataView
