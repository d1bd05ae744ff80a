#pragma once

// The view that shows a scene graph's composite, as the graph sees it: a
// fast viewport's visible part of the image (whole pixels, outward) and its
// zoom. Made for a graph, the adapter installs itself as the graph's
// viewport, so that the graph's deferred validations render on its work
// thread, the part in view first; the viewport's zoom and pan signals reach
// the graph. When the viewport goes, the adapter reports nothing in view
// (the graph then renders everything in one pass); when the adapter goes,
// the graph is left without a viewport and validates at once again.

#include "document/workspace/SceneGraphInterface.h"

#include <QObject>
#include <QPointer>

namespace Pelor::GPU {
class FastViewport;
}

namespace Pelor::Document::Detail {

class cFastViewportSG final : public QObject, public ISGViewport {
    Q_OBJECT
public:
    cFastViewportSG(GPU::FastViewport* viewport, ISceneGraph* graph);
    ~cFastViewportSG() override;
    cFastViewportSG(const cFastViewportSG&) = delete;
    cFastViewportSG& operator=(const cFastViewportSG&) = delete;

    // In the graph's document pixels: the viewport's visible image part,
    // measured on the graph's shown pyramid when the viewport shows it (its
    // offset applies), clipped to the image; empty without a viewport.
    IRect VisibleImageRect() const override;
    // The viewport's zoom; 1 without a viewport.
    double ImageZoom() const override;

private:
    QPointer<GPU::FastViewport> viewport_;
    QPointer<ISceneGraph> graph_;
};

} // namespace Pelor::Document::Detail
