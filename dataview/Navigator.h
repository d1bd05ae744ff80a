#pragma once

// The overview panel beside an image window, in the form the window binds
// it: a frame holding its own GPU widget and fast viewport ("NavigatorGPU",
// "NavigatorViewport"), following the view owner of one image window. The
// window hands its MultiViewport over (ImageWindow::SetNavigator) and hears
// the overview viewport's size through ViewportSized; tools whose host is the
// navigator draw on Viewport().

#include <QFrame>

namespace Pelor::GPU {
class FastViewport;
class GPUWidget;
} // namespace Pelor::GPU

namespace Pelor::DataView {

class MultiViewport;

class Navigator : public QFrame {
    Q_OBJECT

public:
    explicit Navigator(QWidget* parent = nullptr);
    ~Navigator() override;

    GPU::FastViewport* Viewport() const { return viewport_; }
    GPU::GPUWidget* GPUWidget() const { return gpuWidget_; }
    // Follows another view owner; null detaches.
    virtual void SetMultiViewport(MultiViewport* multiViewport);
    MultiViewport* FollowedViewport() const { return multiViewport_; }

private slots:
    void OnResizeGPU(int w, int h);
    void OnDestroyedGPU();

private:
    GPU::GPUWidget* gpuWidget_ = nullptr;
    GPU::FastViewport* viewport_ = nullptr;
    MultiViewport* multiViewport_ = nullptr;
};

} // namespace Pelor::DataView
