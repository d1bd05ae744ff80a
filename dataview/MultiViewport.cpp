/*
 * Presents two viewports that share one GPU widget as a single view. Queries go to the leading
 * viewport and return neutral values when there is none. The fit and zoom functions work out a
 * pivot and a scale and all end in SetImagePivotScale(), which, like SetImagePivot(), sets
 * drivingIndex_ for the length of the call. The viewports' signals come back through the On...
 * slots, where Forwards() checks updateLock_ and drivingIndex_ before most of them are emitted
 * again.
 */
#include "dataview/MultiViewport.h"

#include "app/Zoom.h"
#include "dataview/ImageWindow.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"

#include <QApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Pelor::DataView {

namespace MultiViewportDetail {
namespace {

// The values compared with this come from integer sizes, so the comparison is in effect a test for
// zero.
constexpr double kEps = 1e-6;

} // namespace
} // namespace MultiViewportDetail


MultiViewport::MultiViewport() = default;

MultiViewport::~MultiViewport()
{
    // The viewports in the slots are owned and deleted here, while the GPU widget is only
    // referenced.
    for (FastViewport*& viewport : viewports_) {
        delete viewport;
        viewport = nullptr;
    }
}

// ---- Binding ---------------------------------------------------------------

void MultiViewport::SetGPUWidget(QWidget* widget)
{
    // A widget of another type becomes null in the cast and therefore unbinds the current one,
    // just as passing null does.
    auto* gpu = qobject_cast<GPU::GPUWidget*>(widget);
    if (gpu == gpuWidget_)
        return;
    if (gpuWidget_) {
        for (FastViewport* viewport : viewports_) {
            if (viewport)
                viewport->SetGPUWidget(nullptr);
        }
        // Without this, a resize of the old widget would still be handled, and its later
        // destruction would make OnDestroyedGPU() drop the new widget.
        disconnect(gpuWidget_, nullptr, this, nullptr);
    }
    gpuWidget_ = gpu;
    if (!gpuWidget_)
        return;
    for (FastViewport* viewport : viewports_) {
        if (viewport)
            viewport->SetGPUWidget(gpuWidget_);
    }
    connect(gpuWidget_, &GPU::GPUWidget::ResizeGPU, this, &MultiViewport::OnResizeGPU);
    connect(gpuWidget_, &QObject::destroyed, this, &MultiViewport::OnDestroyedGPU);
}

void MultiViewport::OnDestroyedGPU()
{
    // QObject emits destroyed from its own destructor, when the GPUWidget part is already gone, so
    // the pointer may only be dropped here and not used.
    for (FastViewport* viewport : viewports_) {
        if (viewport)
            viewport->SetGPUWidget(nullptr);
    }
    gpuWidget_ = nullptr;
}

void MultiViewport::SetViewport(int index, FastViewport* viewport)
{
    // An index other than 0 or 1 is ignored and the viewport stays with the caller. Setting the
    // held viewport again must return early, or it would be scheduled for deletion below.
    if (index < 0 || index > 1 || viewports_[index] == viewport)
        return;
    if (FastViewport* old = viewports_[index]) {
        old->SetGPUWidget(nullptr);
        disconnect(old, nullptr, this, nullptr);
        // Deferred deletion keeps the old viewport alive if this call was reached from one of its
        // own signals.
        old->deleteLater();
    }
    viewports_[index] = viewport;
    if (!viewport)
        return;
    // Binding comes before the connections, so signals the viewport emits while being bound are
    // not forwarded.
    viewport->SetGPUWidget(gpuWidget_);
    connect(viewport, &FastViewport::SetBaseImage, this, &MultiViewport::OnSetBaseImage);
    connect(viewport, &FastViewport::ImageZoomed, this, &MultiViewport::OnImageZoomed);
    connect(viewport, &FastViewport::ViewportSized, this, &MultiViewport::OnViewportSized);
    connect(viewport, &FastViewport::ViewportMoved, this, &MultiViewport::OnViewportMoved);
    if (index == 0)
        connect(viewport, &FastViewport::EffectSchemeChanged, this, &MultiViewport::OnEffectSchemeChanged);
}

// ---- Slots and queries ------------------------------------------------------

MultiViewport::FastViewport* MultiViewport::Viewport(int index) const
{
    return (index == 0 || index == 1) ? viewports_[index] : nullptr;
}

int MultiViewport::ViewportIndex(const QObject* object) const
{
    if (!object)
        return kNoSlot;
    for (int i = 0; i < 2; ++i) {
        // Only addresses are compared, so any sender can be passed in without a cast to the
        // viewport type.
        if (viewports_[i] && static_cast<const QObject*>(viewports_[i]) == object)
            return i;
    }
    return kNoSlot;
}

void MultiViewport::SetActiveIndex(int index)
{
    // Any other value means that no slot is active; CurrentIndex() then falls back to the first
    // slot that shows an image.
    activeIndex_ = (index == 0 || index == 1) ? index : kNoSlot;
}

MultiViewport::FastViewport* MultiViewport::ViewportAt(QPoint globalPos) const
{
    // Comparing with the topmost widget at the point rules out places where another window or
    // child widget covers the view.
    if (!gpuWidget_ || QApplication::widgetAt(globalPos) != gpuWidget_)
        return nullptr;
    for (FastViewport* viewport : viewports_) {
        if (!viewport || !viewport->IsVisible())
            continue;
        const QPoint p = viewport->MapFromGlobal(globalPos);
        const ISize size = viewport->ViewportSize();
        // The right and bottom bounds are exclusive, so a point on the border between two
        // adjoining viewports belongs to one of them. Should they overlap, slot 0 wins.
        if (p.x() >= 0 && p.x() < size.w && p.y() >= 0 && p.y() < size.h)
            return viewport;
    }
    return nullptr;
}

int MultiViewport::CurrentIndex() const
{
    auto showsImage = [](const FastViewport* viewport) {
        if (!viewport)
            return false;
        const ISize size = viewport->BaseImageSize();
        return size.w > 0 && size.h > 0;
    };
    // The active slot counts only while it has a non-empty base image. With slot 1 active but
    // empty and an image in slot 0, the result is 0.
    if (showsImage(Viewport(activeIndex_)))
        return activeIndex_;
    if (showsImage(viewports_[0]))
        return 0;
    if (showsImage(viewports_[1]) && activeIndex_ != 1)
        return 1;
    return kNoSlot;
}

// Without a leading viewport, this and the following queries return zero sizes, points and
// rectangles but a scale and zoom of 1, so that callers can divide by the scale.
ISize MultiViewport::BaseImageSize() const
{
    return Leading() ? Leading()->BaseImageSize() : ISize();
}

IRect MultiViewport::ImageRect() const
{
    const ISize size = BaseImageSize();
    return IRect(0, 0, size.w, size.h);
}

ISize MultiViewport::ViewportSize() const
{
    return Leading() ? Leading()->ViewportSize() : ISize();
}

DPoint MultiViewport::ScaledImageSize() const
{
    return Leading() ? Leading()->ScaledImageSize() : DPoint(0, 0);
}

DPoint MultiViewport::ImagePivot() const
{
    return Leading() ? Leading()->ImagePivot() : DPoint(0, 0);
}

DPoint MultiViewport::ImageScale() const
{
    return Leading() ? Leading()->ImageScale() : DPoint(1, 1);
}

double MultiViewport::ImageZoom() const
{
    return Leading() ? Leading()->ImageZoom() : 1.0;
}

DPoint MultiViewport::ImageToViewport(DPoint p, bool) const
{
    return Leading() ? Leading()->ImageToViewport(p) : DPoint(0, 0);
}

DPoint MultiViewport::ViewportToImage(DPoint p, bool) const
{
    return Leading() ? Leading()->ViewportToImage(p) : DPoint(0, 0);
}

DRect MultiViewport::ImageRectToViewport(DRect r, bool) const
{
    return Leading() ? Leading()->ImageRectToViewport(r) : DRect();
}

DRect MultiViewport::ViewportRectToImage(DRect r, bool) const
{
    return Leading() ? Leading()->ViewportRectToImage(r) : DRect();
}

DRect MultiViewport::VisibleImageRect(bool clip) const
{
    return Leading() ? Leading()->VisibleImageRect(nullptr, clip) : DRect();
}

void MultiViewport::SetMouseTracking(bool on)
{
    if (gpuWidget_)
        gpuWidget_->setAttribute(Qt::WA_MouseTracking, on);
}

// ---- Setters ---------------------------------------------------------------

double MultiViewport::FitScale(double s, bool testZoomRange)
{
    if (testZoomRange) {
        if (s < zoomMin())
            return zoomMin();
        if (s > zoomMax())
            return zoomMax();
        // Rounding to three decimals may go up: 2000 / 3000 gives 0.667, and the image becomes
        // 2001 pixels wide in a view of 2000.
        return std::round(s * 1000.0) / 1000.0;
    }
    // Truncating to six decimals never enlarges the scale, so a fitted image does not outgrow the
    // view. Here 2000 / 3000 gives 0.666666. The zoom limits are not applied on this path.
    return std::trunc(s * 1000000.0) / 1000000.0;
}

void MultiViewport::Reset()
{
    DPoint pivot(0, 0);
    if (CurrentIndex() != kNoSlot) {
        const ISize size = BaseImageSize();
        pivot = DPoint(size.w / 2.0, size.h / 2.0);
    }
    SetImagePivotScale(pivot, DPoint(1, 1), false);
}

void MultiViewport::FitRect2Viewport(IRect imageRect, bool testZoomRange)
{
    const ISize view = ViewportSize();
    const double vw = view.w, vh = view.h;
    // The edges are converted before the subtraction, so a large rectangle cannot overflow int.
    const double rw = double(imageRect.right) - double(imageRect.left);
    const double rh = double(imageRect.bottom) - double(imageRect.top);
    if (std::fabs(vw) <= MultiViewportDetail::kEps && std::fabs(vh) <= MultiViewportDetail::kEps)
        return;
    if (std::fabs(rw) <= MultiViewportDetail::kEps && std::fabs(rh) <= MultiViewportDetail::kEps)
        return;
    // The smaller ratio makes the whole rectangle visible: a 400x400 rectangle in an 800x600 view
    // gives min(2, 1.5) = 1.5. If only the rectangle's width is zero, its ratio is infinite and
    // the height decides.
    const double s = FitScale(std::min(vw / rw, vh / rh), testZoomRange);
    const DPoint pivot((double(imageRect.left) + double(imageRect.right)) / 2,
                       (double(imageRect.top) + double(imageRect.bottom)) / 2);
    SetImagePivotScale(pivot, DPoint(s, s), false);
}

void MultiViewport::Fit2Viewport(bool testZoomRange)
{
    FitRect2Viewport(ImageRect(), testZoomRange);
}

void MultiViewport::FitWidth2Viewport(bool testZoomRange)
{
    const ISize image = BaseImageSize();
    const double iw = image.w, vw = ViewportSize().w;
    if (std::fabs(vw) <= MultiViewportDetail::kEps || std::fabs(iw) <= MultiViewportDetail::kEps)
        return;
    const double s = FitScale(vw / iw, testZoomRange);
    SetImagePivotScale(DPoint(iw / 2, image.h / 2.0), DPoint(s, s), false);
}

void MultiViewport::FitHeight2Viewport(bool testZoomRange)
{
    const ISize image = BaseImageSize();
    const double ih = image.h, vh = ViewportSize().h;
    if (std::fabs(vh) <= MultiViewportDetail::kEps || std::fabs(ih) <= MultiViewportDetail::kEps)
        return;
    const double s = FitScale(vh / ih, testZoomRange);
    SetImagePivotScale(DPoint(image.w / 2.0, ih / 2), DPoint(s, s), false);
}

// Fits the axis that leaves no empty border and lets the other one run over. An image of 4000x1000
// in an 800x600 view compares 800000 < 2400000 and fits the height: scale 0.6, width 2400. The
// argument is ignored, and the zoom limits are not applied.
void MultiViewport::FitFilled2Viewport(bool)
{
    const ISize image = BaseImageSize();
    const ISize view = ViewportSize();
    // 64-bit products: the sizes are ints.
    if (int64_t(image.h) * view.w < int64_t(view.h) * image.w)
        FitHeight2Viewport(false);
    else
        FitWidth2Viewport(false);
}

void MultiViewport::SetImagePivot(DPoint imagePivot, bool testPivotChange)
{
    FastViewport* viewport = Leading();
    // A setter called from a handler of a signal raised by this very change returns here, which
    // prevents recursion between the view and its listeners.
    if (!viewport || drivingIndex_ != kNoSlot)
        return;
    drivingIndex_ = 0;
    viewport->SetImagePivot(imagePivot, testPivotChange);
    drivingIndex_ = kNoSlot;
}

void MultiViewport::SetImagePivotScale(DPoint imagePivot, DPoint imageScale, bool testZoomRange)
{
    FastViewport* viewport = Leading();
    if (!viewport || drivingIndex_ != kNoSlot)
        return;
    drivingIndex_ = 0;
    viewport->SetImagePivotScale(imagePivot, imageScale, testZoomRange);
    drivingIndex_ = kNoSlot;
}

void MultiViewport::SetImageZoom(double imageZoom, bool testZoomRange)
{
    // The current pivot is passed along, so the image point it marks stays put while the zoom
    // changes.
    SetImagePivotScale(ImagePivot(), DPoint(imageZoom, imageZoom), testZoomRange);
}

void MultiViewport::SetImagePivotZoom(DPoint imagePivot, double imageZoom, bool testZoomRange)
{
    SetImagePivotScale(imagePivot, DPoint(imageZoom, imageZoom), testZoomRange);
}

void MultiViewport::SetImageScale(DPoint imageScale, bool testZoomRange)
{
    SetImagePivotScale(ImagePivot(), imageScale, testZoomRange);
}

void MultiViewport::EmitDefferedUpdate(bool clickOperation)
{
    // Only a view owned by an image window has a deferred update to restart.
    if (!gpuWidget_)
        return;
    if (auto* window = qobject_cast<ImageWindow*>(gpuWidget_->parentWidget()))
        window->RestartDefferedUpdate(clickOperation);
}

void MultiViewport::Repaint(int deferMS)
{
    // Both slots are repainted, not just the leading one.
    for (FastViewport* viewport : viewports_) {
        if (viewport)
            viewport->Repaint(deferMS);
    }
}

// ---- Forwarding ------------------------------------------------------------

bool MultiViewport::Forwards(const QObject* sender) const
{
    // The lock is a count, so nothing is forwarded until every holder has released it.
    if (updateLock_ > 0)
        return false;
    // While a setter runs, only the slot named by drivingIndex_ gets through. sender() is null
    // when a slot is called directly instead of by a signal; that maps to kNoSlot and is blocked
    // during this time too.
    if (drivingIndex_ != kNoSlot && ViewportIndex(sender) != drivingIndex_)
        return false;
    return true;
}

void MultiViewport::OnSetBaseImage()
{
    if (Forwards(sender()))
        emit SetBaseImage();
}

void MultiViewport::OnImageZoomed(double imageZoom)
{
    if (Forwards(sender()))
        emit ImageZoomed(imageZoom);
}

void MultiViewport::OnViewportMoved(DPoint imagePivot)
{
    if (Forwards(sender()))
        emit ViewportMoved(imagePivot);
}

void MultiViewport::OnViewportSized(ISize viewportSize)
{
    if (Forwards(sender()))
        emit ViewportSized(viewportSize);
}

void MultiViewport::OnEffectSchemeChanged(int effect)
{
    // This signal is connected for slot 0 only and skips Forwards(), so a change of effect is
    // reported even while updates are locked.
    emit EffectSchemeChanged(effect);
}

} // namespace Pelor::DataView
