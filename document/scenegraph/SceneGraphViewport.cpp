/*
 * Joins one viewport to one scene graph through guarded pointers, so that either may be destroyed
 * first: signals run from the viewport into the graph, and the graph's questions about rectangle
 * and zoom are answered from the viewport's state at that moment.
 */
#include "document/scenegraph/SceneGraphViewport.h"

#include "app/DGeometry.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/gpu/FastViewport.h"

#include <cmath>
#include <limits>

namespace Pelor::Document::Detail {

cFastViewportSG::cFastViewportSG(GPU::FastViewport* viewport, ISceneGraph* graph) : viewport_(viewport), graph_(graph)
{
    if (!graph)
        return;
    graph->SetViewport(this);
    if (!viewport)
        return;
    connect(viewport, &GPU::FastViewport::ImageZoomed, this, [this](double zoom) {
        if (graph_)
            graph_->ViewportZoomed(zoom);
    });
    connect(viewport, &GPU::FastViewport::ViewportMoved, this, [this] {
        if (graph_)
            graph_->ViewportPanned();
    });
    // A resize changes which part of the image is in view just as a pan does, so the graph is told
    // the same thing.
    connect(viewport, &GPU::FastViewport::ViewportSized, this, [this] {
        if (graph_)
            graph_->ViewportPanned();
    });
}

cFastViewportSG::~cFastViewportSG()
{
    if (graph_)
        graph_->SetViewport(nullptr);
}

IRect cFastViewportSG::VisibleImageRect() const
{
    const GPU::FastViewport* viewport = viewport_.data();
    if (!viewport || !graph_)
        return {};
    // A pyramid the viewport is not connected to cannot be measured on, so null is passed in its
    // place.
    const DataStorage::DataPyramid* shown = graph_->ResultPyramid();
    if (shown && !viewport->IsConnected(shown))
        shown = nullptr;
    const DRect r = viewport->VisibleImageRect(shown, true);
    // Whole pixels, outward; nothing for a rectangle that is not finite or
    // lies beyond what an int holds.
    constexpr double limit = double(std::numeric_limits<int>::max() / 2);
    // NaN fails these comparisons and so ends in the empty result; converting it to int would be
    // undefined. A left edge of 10.2 and a right edge of 20.1 become 10 and 21.
    if (!(r.left < r.right && r.top < r.bottom) || !(std::fabs(r.left) < limit && std::fabs(r.top) < limit &&
                                                     std::fabs(r.right) < limit && std::fabs(r.bottom) < limit))
        return {};
    return IRect{int(std::floor(r.left)), int(std::floor(r.top)), int(std::ceil(r.right)), int(std::ceil(r.bottom))};
}

double cFastViewportSG::ImageZoom() const
{
    const GPU::FastViewport* viewport = viewport_.data();
    return viewport ? viewport->ImageZoom() : 1.0;
}

} // namespace Pelor::Document::Detail
