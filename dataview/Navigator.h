#pragma once

// The overview panel beside an image window: a frame holding its own GPU
// widget and fast viewport ("NavigatorGPU", "NavigatorViewport") that show the
// whole image small, with the part the main view shows framed and the rest
// shaded, and the zoom controls (zoom box with fixed levels and "Fit image",
// zoom slider, zoom-out and zoom-in buttons). It follows the view owner of one
// image window (ImageWindow::SetNavigator); a click in the overview centres
// the main view there and dragging the frame pans it. The owner connects the
// image's sources to Viewport(); tools whose host is the navigator draw on it
// and divide main-image coordinates by Scale().

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "dataview/MultiViewport.h"
#include "dataview/gpu/Decoration.h"

#include <QColor>
#include <QFrame>
#include <QPointer>

class QComboBox;
class QLabel;
class QToolButton;
class PelorSlider;

namespace Pelor::GPU {
class FastViewport;
class GPUWidget;
} // namespace Pelor::GPU

namespace Pelor::DataView {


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
    void SetCaptionVisible(bool visible);

    // Main-image pixels per overview-image pixel (x, y).
    DPoint Scale() const { return scale_; }
    bool Fitted() const { return fitted_; }
    bool Dragging() const { return dragging_; }
    DPoint DragOffset() const { return dragOffset_; }
    GPU::Decoration& ViewFrame() { return viewFrame_; }
    GPU::Decoration& Shade() { return shade_; }
    QColor FrameColor() const { return frameColor_; }
    QColor DragFrameColor() const { return dragFrameColor_; }
    QColor ShadeColor() const { return shadeColor_; }
    void SetShadeColor(const QColor& color) { shadeColor_ = color; }
    QLabel* Caption() const { return caption_; }
    QComboBox* ZoomEdit() const { return zoomEdit_; }
    PelorSlider* ZoomSlider() const { return zoomSlider_; }
    QToolButton* ZoomOutButton() const { return zoomOutButton_; }
    QToolButton* ZoomInButton() const { return zoomInButton_; }
    QString FitImageText() const { return fitImageText_; }

public slots:
    void Retranslate();
    void OnResizeGPU(int w, int h);
    void OnDestroyedGPU();
    void OnSetBaseImage();
    void OnSyncVRect();
    void OnFitImage();
    void OnSyncImageZoomed(double imageZoom);
    void OnDefferedEndDrag();
    void OnSyncViewportEffectSchemeChanged(int effect);
    void OnZoomEdit();
    void OnZoomSlider(int value);
    void OnZoomButtonOut();
    void OnZoomButtonIn();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    bool HasImage() const;
    void UpdateScale();
    void UpdateViewFrame();
    void HideDecorations();
    void SetControlsEnabled(bool enabled);
    void UpdatePopupWidth();
    void CopyEffectScheme(int effect);
    // The main-image point under an overview-viewport point.
    DPoint MainImagePoint(const QPointF& position) const;

    GPU::GPUWidget* gpuWidget_ = nullptr;
    GPU::FastViewport* viewport_ = nullptr;
    QPointer<MultiViewport> multiViewport_;
    GPU::Decoration viewFrame_;
    GPU::Decoration shade_;
    DPoint scale_{1.0, 1.0};
    bool fitted_ = false;
    bool dragging_ = false;
    DPoint dragOffset_;
    QColor frameColor_{190, 60, 60, 255};
    QColor dragFrameColor_{0, 255, 0, 255};
    QColor shadeColor_{128, 128, 128, 90};
    QLabel* caption_ = nullptr;
    QComboBox* zoomEdit_ = nullptr;
    PelorSlider* zoomSlider_ = nullptr;
    QToolButton* zoomOutButton_ = nullptr;
    QToolButton* zoomInButton_ = nullptr;
    QString fitImageText_;
};

} // namespace Pelor::DataView
