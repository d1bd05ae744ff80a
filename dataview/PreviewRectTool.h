#pragma once

// Shows and moves the preview rectangle: the part of the image for which the
// filter computes its live preview. The owner sets the rectangle and feeds
// each finished preview image; the tool draws the outline with corner
// brackets and the preview inside it, can hide the unfiltered image under
// the preview behind the view's pattern, outlines the rectangle on the
// navigator, and lets the user drag it (scrolling at the view's edges),
// re-centre it with a double click and see the unfiltered image while a
// button is held inside it. The tool never resizes the rectangle.

#include "app/Geometry.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/AbstractTool.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/FastViewport.h"

#include <QColor>
#include <QCursor>
#include <QObject>
#include <QPointer>
#include <QRect>

namespace Pelor::DataStorage {
class PixelPlane;
}

namespace Pelor::DataView {

class PreviewRectTool : public QObject, public AbstractTool {
    Q_OBJECT

public:
    explicit PreviewRectTool(QObject* parent = nullptr);
    ~PreviewRectTool() override;

    // Whether the image under a shown preview is covered (from the next
    // Attach and preview on).
    void SetMaskUnderPreview(bool on) { maskUnderPreview_ = on; }
    void SetEnabled(bool on, bool clearRect);
    // Sets the rectangle (image pixels, right and bottom exclusive) without
    // reporting it.
    void SetRect(const IRect& rect, bool showPreview);
    // A finished preview for the rectangle; an empty plane removes it.
    void SetPreviewImage(const DataStorage::PixelPlane& image);

    const IRect& Rect() const { return rect_; }
    bool IsEnabled() const { return enabled_; }
    bool HasPreview() const { return hasPreview_; }
    int DragState() const { return dragState_; }
    // The served viewport: 0 the main one, 1 the second one.
    void SetViewportIndex(int index) { viewportIndex_ = index == 1 ? 1 : 0; }
    GPU::Decoration& RectDecoration() { return rectDecoration_; }
    GPU::Decoration& NavigatorDecoration() { return navigatorDecoration_; }
    const DataStorage::DataPyramid& UnderMask() const { return underMask_; }
    const QCursor& MoveCursor() const { return moveCursor_; }

    // A dragged rectangle stays inside the image.
    bool clampToImage = true;

    void Attach(ImageWindow* window) override;
    void Detach() override;
    void SetHost(Navigator* navigator) override;
    void ResetHost() override;
    int ViewportMask() override { return viewportIndex_ + 1; }
    void UpdateCursor(int state) override;
    void Redraw() override;
    void ActiveViewportChanged(int viewportIndex) override;
    void OnImageZoomed(double imageZoom) override;
    void OnViewportMoved(DPoint imagePivot) override;
    void OnViewportSized(ISize viewportSize) override;
    void OnNavigatorSized(ISize viewportSize) override;
    void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64 timeMs,
                      const PenState* pen) override;
    void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                        qint64 timeMs, const PenState* pen) override;
    void OnMouseDblClick(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                         qint64 timeMs, const PenState* pen) override;
    void OnMouseMove(const IPoint& point, int buttons, int modifiers, bool* consumed, qint64 timeMs,
                     const PenState* pen) override;

signals:
    void effectRectChanged(QRect rect);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    GPU::FastViewport* Served() const;
    // The served viewport when it shows an image.
    GPU::FastViewport* ServedWithImage() const;
    void Place(GPU::Decoration& decoration, GPU::FastViewport* viewport, bool navigator);
    void PlaceRect();
    void PlaceNavigator();
    void RebuildMask();
    void ShowMask(bool show);
    void ShowPreviewShape(bool show);
    void MoveRect(const IPoint& point);
    void Report();

    int viewportIndex_ = 0;
    bool enabled_ = true;
    bool hasPreview_ = false;
    QCursor moveCursor_;
    GPU::Decoration rectDecoration_;
    GPU::Decoration navigatorDecoration_;
    bool pressed_ = false;
    int dragState_ = 0;
    IPoint pressPoint_;
    IPoint pressImagePoint_;
    IRect rectAtPress_;
    IRect rect_;
    IRect lastEmittedRect_;
    QColor savedFillColor_;
    DataStorage::DataPyramid underMask_;
    bool maskUnderPreview_ = false;
    // Where the mask and the decorations are connected; watched, so that a
    // viewport destroyed first is not touched.
    QPointer<GPU::FastViewport> maskViewport_;
    QPointer<GPU::FastViewport> rectViewport_;
    QPointer<GPU::FastViewport> navigatorViewport_;
};

// A rectangle moved back into (0, 0, width, height): the left or top
// overshoot first, then the right or bottom one; a rectangle larger than
// the image keeps its size and ends at the image's right or bottom edge.
IRect clampRectToImage(const IRect& r, const ISize& image);

} // namespace Pelor::DataView
