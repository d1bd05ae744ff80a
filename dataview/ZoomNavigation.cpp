/*
 * Supplies the cursors and the arithmetic for panning and zooming, without keeping any view state.
 * A caller gets the next zoom from zoomStep or zoomTick, then passes the old and new zoom to
 * pivotKeepingPoint to find the pivot that goes with it.
 */
#include "dataview/ZoomNavigation.h"

#include "app/Zoom.h"
#include "datastorage/channels/Cursor.h"
#include "dataview/gpu/RepaintBlocks.h"
#include "gui/style/StyleResources.h"

#include <algorithm>
#include <cmath>

namespace Pelor::DataView {

NavigationCursors NavigationCursors::Load()
{
    // The cursor images are compiled in with the style resources.
    Style::registerStyleResources();
    NavigationCursors c;
    // Hot spot (-1, -1): the centre of the pixmap.
    c.handOpen = loadCursor("HandOpen.png", -1, -1);
    c.handClosed = loadCursor("HandClose.png", -1, -1);
    c.zoomIn = loadCursor("ZoomIn.png", 6, 6);
    c.zoomOut = loadCursor("ZoomOut.png", 6, 6);
    c.zoomLimit = loadCursor("ZoomNone.png", 6, 6);
    return c;
}

const QCursor& NavigationCursors::Magnifier(bool out, double zoom) const
{
    if (out)
        return zoom > zoomMin() ? zoomOut : zoomLimit;
    return zoom < zoomMax() ? zoomIn : zoomLimit;
}

// With pivot 100, c 40 and a zoom from 1 to 2, the result is 40 + 60 * 0.5 = 70: c was 60 viewport
// pixels from the pivot and still is. newZoom must not be 0.
DPoint pivotKeepingPoint(const DPoint& pivot, const DPoint& c, double zoom, double newZoom)
{
    const double f = zoom / newZoom;
    return DPoint(c.x + (pivot.x - c.x) * f, c.y + (pivot.y - c.y) * f);
}

double zoomStep(double zoom, bool in)
{
    return in ? zoomStepUp(zoom) : zoomStepDown(zoom);
}

double zoomTick(double zoom, bool in)
{
    return sliderToZoom(zoomToSlider(zoom) + (in ? kZoomSliderTick : -kZoomSliderTick));
}

IRect truncatedRect(const DRect& r)
{
    auto t = [](double v) {
        // NaN is caught first because clamp would let it through, and converting it to int is
        // undefined.
        if (!(v == v))
            return 0;
        const double limit = double(GPU::kMaxViewCoordinate);
        return int(std::trunc(std::clamp(v, -limit, limit)));
    };
    return IRect(t(r.left), t(r.top), t(r.right), t(r.bottom));
}

} // namespace Pelor::DataView
