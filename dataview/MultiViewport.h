#pragma once

// The view owner of an image window: its view slots (slot 0 holds the
// window's only fast viewport; slot 1 stays empty), their binding to the
// window's GPU widget, and the operations that set the view (reset, fits,
// pivot, zoom and scale). A setter that is running blocks a second one that
// arrives from its own notifications; the viewport's notifications are
// re-emitted as this object's signals, and the geometric questions of the
// window, the tools and the rulers go to the leading viewport (slot 0).
// With an empty slot 0 the queries answer neutral values and the setters do
// nothing.

#include "app/DGeometry.h"
#include "app/Geometry.h"

#include <QObject>
#include <QPoint>

class QWidget;

namespace Pelor::GPU {
class FastViewport;
class GPUWidget;
} // namespace Pelor::GPU

namespace Pelor::DataView {

class MultiViewport : public QObject {
    Q_OBJECT

public:
    using FastViewport = GPU::FastViewport;

    // The index that names no slot.
    static constexpr int kNoSlot = 2;

    MultiViewport();
    ~MultiViewport() override;

    void SetGPUWidget(QWidget* widget);
    GPU::GPUWidget* GPUWidget() const { return gpuWidget_; }
    void SetViewport(int index, FastViewport* viewport);

    FastViewport* Viewport(int index) const;
    int ViewportIndex(const QObject* object) const;
    int ActiveIndex() const { return activeIndex_; }
    void SetActiveIndex(int index);
    FastViewport* ActiveViewport() const { return Viewport(activeIndex_); }
    // The viewport under a global point, or null.
    FastViewport* ViewportAt(QPoint globalPos) const;
    int CurrentIndex() const;
    bool HasImage() const { return CurrentIndex() != kNoSlot; }
    // The slot whose view a running setter changes (kNoSlot when none).
    int DrivingIndex() const { return drivingIndex_; }

    ISize BaseImageSize() const;
    IRect ImageRect() const;
    ISize ViewportSize() const;
    DPoint ScaledImageSize() const;
    DPoint ImagePivot() const;
    DPoint ImageScale() const;
    double ImageZoom() const;
    // The bool asks for the active view's mapping; one view is shown, so it
    // changes nothing.
    DPoint ImageToViewport(DPoint p, bool active = false) const;
    DPoint ViewportToImage(DPoint p, bool active = false) const;
    DRect ImageRectToViewport(DRect r, bool active = false) const;
    DRect ViewportRectToImage(DRect r, bool active = false) const;
    DRect VisibleImageRect(bool clip) const;

    void SetMouseTracking(bool on);
    void BeginUpdate() { ++updateLock_; }
    void EndUpdate() { --updateLock_; }

    int SplitMode() const { return splitMode_; }
    int SplitDirection() const { return splitDirection_; }
    bool SplitSwapped() const { return swapped_; }
    int TabbedIndex() const { return splitMode_ == 1 ? activeIndex_ : 0; }

signals:
    void SetBaseImage();
    void ImageZoomed(double imageZoom);
    void ViewportMoved(Pelor::DPoint imagePivot);
    void ViewportSized(Pelor::ISize viewportSize);
    void EffectSchemeChanged(int effect);

public slots:
    void Reset();
    void FitRect2Viewport(Pelor::IRect imageRect, bool testZoomRange = true);
    void Fit2Viewport(bool testZoomRange = false);
    void FitWidth2Viewport(bool testZoomRange = false);
    void FitHeight2Viewport(bool testZoomRange = false);
    void FitFilled2Viewport(bool testZoomRange = false);
    void SetImagePivot(Pelor::DPoint imagePivot, bool testPivotChange = true);
    void SetImageZoom(double imageZoom, bool testZoomRange = true);
    void SetImagePivotZoom(Pelor::DPoint imagePivot, double imageZoom, bool testZoomRange = true);
    void SetImageScale(Pelor::DPoint imageScale, bool testZoomRange = true);
    void SetImagePivotScale(Pelor::DPoint imagePivot, Pelor::DPoint imageScale, bool testZoomRange = true);
    void EmitDefferedUpdate(bool clickOperation);
    void Repaint(int deferMS = 0);
    void OnResizeGPU(int, int) {}
    void OnDestroyedGPU();

protected slots:
    void OnSetBaseImage();
    void OnImageZoomed(double imageZoom);
    void OnViewportMoved(Pelor::DPoint imagePivot);
    void OnViewportSized(Pelor::ISize viewportSize);
    void OnEffectSchemeChanged(int effect);

private:
    FastViewport* Leading() const { return viewports_[0]; }
    // Whether a notification from the sender may be re-emitted.
    bool Forwards(const QObject* sender) const;
    // The fit scale: clamped and rounded to three decimals with the range
    // test, truncated to six decimals without it.
    static double FitScale(double s, bool testZoomRange);

    int splitMode_ = 0;
    int splitDirection_ = 0;
    bool swapped_ = false;
    int activeIndex_ = 0;
    int drivingIndex_ = kNoSlot;
    int updateLock_ = 0;
    GPU::GPUWidget* gpuWidget_ = nullptr;
    FastViewport* viewports_[2] = {nullptr, nullptr};
};

} // namespace Pelor::DataView
