#pragma once

// The image view widget: an OpenGL view (a GPU widget with one fast viewport,
// owned through a MultiViewport), scroll bars counting hundredths of a
// viewport pixel, a zoom box and a corner square placed by the window's
// layout, the rulers, grid and guidelines of its RulersAndGuides, an optional
// navigator, the current tool with the Space-key hand as internal assistant,
// a floating progress band, and the deferred-update signal on which panels
// refresh their previews.
//
// The window takes its input through an event filter on the application
// object (ImageWindowEvents.cpp): mouse, wheel, key, enter, leave and tablet
// events of its view go, in active-viewport pixels, to the internal assistant
// when one is active and otherwise to the current tool, whose buttons and
// modifiers are masked so that it sees a consistent sequence across the hand.
//
// DefferedUpdate() is emitted once the view has been quiet for 30 ms (API
// changes), 100 ms (scrolling and view notifications) or 500 ms (the view
// widget resized), and only when the viewport, its scale or its visible image
// rectangle differ from the last notification.

#include "app/DGeometry.h"
#include "app/Geometry.h"
#include "dataview/MoveTool.h"
#include "dataview/Navigator.h"
#include "dataview/PenState.h"

#include <QFrame>
#include <QPointer>

#include <cstdint>

#include <memory>

class QScrollBar;
class QDoubleSpinBox;

namespace Pelor::GPU {
class FastViewport;
class GPUWidget;
} // namespace Pelor::GPU

namespace Pelor::DataView {

class AbstractTool;
class FilterViewHandler;
class ImageWindowLayout;
class MultiViewport;
class Navigator;
class RulersAndGuides;
class TabletTracker;

class ImageWindow : public QFrame {
    Q_OBJECT

public:
    // Deferred-update intervals in milliseconds.
    static constexpr int kApiChangeMs = 30;
    static constexpr int kViewChangeMs = 100;
    static constexpr int kResizeMs = 500;
    // The active index that names no viewport.
    static constexpr int kNoViewport = 2;

    explicit ImageWindow(QWidget* parent = nullptr);
    ~ImageWindow() override;

    // ---- Views -------------------------------------------------------------
    GPU::FastViewport* MainViewport() const;
    GPU::FastViewport* ActiveViewport() const;
    GPU::FastViewport* Viewport(int index) const;
    GPU::FastViewport* SecondViewport() const;
    GPU::FastViewport* TabbedViewport() const;
    GPU::FastViewport* ViewportAt(QPoint globalPos) const;
    int ActiveViewportIndex() const;
    GPU::GPUWidget* GPUWidget() const;
    DataView::MultiViewport* MultiViewport() const { return multiViewport_; }
    ImageWindowLayout* WindowLayout() const { return layout_; }

    int SplitMode() const;
    int SplitDirection() const;
    int SplitSwapped() const;

    // ---- Image and view ----------------------------------------------------
    bool HasImage() const;
    ISize BaseImageSize() const;
    IRect ImageRect() const;
    double ImageZoom() const;
    DPoint ImageScale() const;
    DPoint ImagePivot() const;
    DPoint ViewportToImage(DPoint p) const;
    DPoint ImageToViewport(DPoint p) const;
    DRect VisibleImageRect(bool clip) const;
    // The rectangle mapped as doubles and rounded half away from zero.
    IRect ImageRectToViewport(IRect r) const;
    IRect ViewportRectToImage(IRect r) const;
    // The viewport is narrower or lower than the base image in pixels (the
    // zoom is not applied).
    bool IsImageLargerThanViewport() const;
    // The viewport is narrower or lower than the scaled image.
    bool IsScaledImageLargerThanViewport() const;

    // ---- Tools -------------------------------------------------------------
    AbstractTool* Tool() const { return tool_; }
    void SetTool(AbstractTool* tool);
    // A tool started from a ruler or the corner: starts it as the internal
    // assistant; null ends the active one with a full reset.
    void SetInternalAssistant(AbstractTool* tool);
    bool IsInternalAssistantActive() const { return assistantActive_; }
    AbstractTool* InternalAssistant() const { return assistant_; }
    void EmitInternalAssistantChanged();
    bool ToolOwnsCursor(const AbstractTool* tool) const;
    void SetFilterHandler(FilterViewHandler* handler);
    FilterViewHandler* FilterHandler() const { return filterHandler_; }
    // The Space-key hand.
    AbstractTool* HandTool() { return &handTool_; }

    void SetNavigator(QObject* navigator);
    Navigator* BoundNavigator() const { return navigator_; }
    DataView::RulersAndGuides* RulersAndGuides() const { return rulersAndGuides_; }

    void SetBackgroundColor(const QColor& colour);
    // Tools call this after they changed the view: 100 ms for a click
    // operation, else 30 ms.
    void RestartDefferedUpdate(bool clickOperation);
    bool DeferredUpdatePending() const { return deferredTimer_ != 0; }

    void SetProgressWidget(QWidget* widget, int delayMs);
    QWidget* ProgressWidget() const;

    // The cursor in active-viewport pixels (window pixels without one).
    QPoint CursorViewportPos() const;

    // The ghost masks of the current tool: buttons and modifiers it believes
    // down although they are up (extra) or up although they are down
    // (suppressed).
    int ExtraButtons() const { return extraButtons_; }
    int ExtraModifiers() const { return extraModifiers_; }
    int SuppressedButtons() const { return suppressedButtons_; }
    int SuppressedModifiers() const { return suppressedModifiers_; }
    QObject* HoveredViewport() const { return hovered_; }
    int PopupCount() const { return popupCount_; }
    const PenState& DefaultPen() const { return defaultPen_; }
    TabletTracker& Tablet() const { return *tabletTracker_; }

    // The scroll bars' units per viewport pixel: 100 unless the scaled image
    // is so large that its extent in hundredths would not fit an int; then
    // as many as fit.
    double ScrollUnitsPerPixel() const { return scrollUnits_; }

signals:
    void DefferedUpdate();
    void InternalAssistantChanged();
    void SetBaseImage();
    void ImageZoomed(double imageZoom);
    void ViewportMoved(Pelor::DPoint imagePivot);
    void ViewportSized(Pelor::ISize viewportSize);
    void NavigatorSized(Pelor::ISize viewportSize);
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

private slots:
    void Retranslate();
    void UpdateViewportX();
    void UpdateViewportY();
    void UpdateScrolls();
    void BeginDragScrolls();
    void EndDragScrolls();
    void NavigatorDestoryed(QObject* pObject);
    void ShowProgressWidget();
    void OnResizeGPU();
    void OnStyleChange();
    void OnSetBaseImage();
    void OnImageZoomed(double imageZoom);
    void OnViewportMoved(Pelor::DPoint imagePivot);
    void OnViewportSized(Pelor::ISize viewportSize);
    void OnNavigatorSized(Pelor::ISize viewportSize);
    void OnZoomBoxChanged();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    friend class ImageWindowTestAccess;

    void RestartTimer(int intervalMs);
    void DeliverDeferredUpdate();
    // One step of the zoom box's Control-drag: n pixels along the zoom slider.
    void StepZoomBox(int n);
    void UnbindNavigatorHosts();
    void GiveNavigatorHost();

    // ---- Event dispatch (ImageWindowEvents.cpp) -------------------------
    AbstractTool* Receiver() const;
    bool ReceiverApplies() const;
    bool ViewDispatch(QEvent* event, qint64 timeMs, int64_t monoMs);
    void OutsideDispatch(QObject* watched, QEvent* event, qint64 timeMs, int64_t monoMs);
    void ProgressWidgetEvent(QObject* watched, QEvent* event);
    bool WheelDefault(const IPoint& point, int modifiers, int delta);
    void GrabFocus(const QPoint& localPos);
    IPoint ViewPoint(const QPointF& globalPos) const;
    const PenState* TabletPen(int kind, int buttons, int button, int64_t monoMs, bool updatePointerType);
    void Hover(QObject* viewport, const QPoint& globalPos);
    void LeaveHovered();
    void StartAssistant(AbstractTool* tool);
    void EndAssistant(bool spaceRule, qint64 timeMs);
    bool ToolAppliesForCurrent() const;
    void RefreshPopupCursor(QWidget* widget);
    // The mouse buttons and keyboard modifiers held now.
    int ButtonsNow() const;
    int ModifiersNow() const;

    DataView::MultiViewport* multiViewport_ = nullptr;
    ImageWindowLayout* layout_ = nullptr;
    QPointer<Navigator> navigator_;
    AbstractTool* tool_ = nullptr;
    FilterViewHandler* filterHandler_ = nullptr;
    int popupCount_ = 0;
    QObject* hovered_ = nullptr;
    int cursorCount_ = 1;
    bool assistantActive_ = false;
    AbstractTool* assistant_ = nullptr;
    MoveTool handTool_;
    DataView::RulersAndGuides* rulersAndGuides_ = nullptr;
    int extraButtons_ = 0;
    int extraModifiers_ = 0;
    int suppressedButtons_ = 0;
    int suppressedModifiers_ = 0;
    QPoint handStart_;
    int enterBalance_ = 0;
    std::unique_ptr<TabletTracker> tabletTracker_;
    PenState defaultPen_;
    int deferredTimer_ = 0;
    int deferredInterval_ = 0;
    bool scrollDragging_ = false;
    bool hasLastState_ = false;
    DPoint lastScale_;
    DRect lastVisibleRect_;
    const QObject* lastViewport_ = nullptr;
    double scrollUnits_ = 100.0;
    QPointer<QWidget> refreshedCursorWidget_;
    // Stand-ins for the held buttons and modifiers (-1: ask the
    // application), for tests that cannot hold real ones.
    int probeButtons_ = -1;
    int probeModifiers_ = -1;
};

} // namespace Pelor::DataView
