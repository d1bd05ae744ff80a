#pragma once

// The interface through which an image window hands its mouse, wheel, key,
// cursor and view-change events to the tool that works on the image. Every
// tool of the program derives from AbstractTool: the view tools here and the
// brush tools of the filters. The order of the virtual slots, their argument
// lists and their defaults are shared by all of them and must not change.
//
// A tool is attached to one window at a time (Attach/Detach). While attached
// it saves the view widget's cursor on the widget's cursor stack and follows
// the cursor protocol of UpdateCursor: 0 refresh (only while the tool owns the
// cursor), 1 take, 2 give back the cursor saved at Attach. Tools that drag
// points snap them through the window's RulersAndGuides and scroll the view
// with their AutoScroller while the cursor is outside the viewport.

#include "app/DGeometry.h"
#include "app/Geometry.h"

#include <QBasicTimer>
#include <QCursor>
#include <QPointer>
#include <QtGlobal>

#include <functional>

class QObject;

namespace Pelor::GPU {
class FastViewport;
class GPUWidget;
} // namespace Pelor::GPU

namespace Pelor::DataView {

// The single-precision 1e-6 below which a tool's scroll velocity counts as
// zero.
inline constexpr double kVelocityEpsilon = double(1e-6f);

class ImageWindow;
class MultiViewport;
class Navigator;
class RulersAndGuides;
struct PenState;

// Scrolls the window's view while a dragging tool has the cursor outside the
// active viewport. The tool owns one by value and passes itself as the
// receiver of the timer; its timerEvent compares the event's id with timer.
class AutoScroller {
public:
    static constexpr int kInterval = 25;

    // Decides from the cursor position (active-viewport pixels) whether and
    // how fast to scroll; starts or stops the timer. True while scrolling.
    bool Update(QObject* receiver, ImageWindow* window, const IPoint& point);
    // Starts the timer when it is stopped, stops it when it runs.
    void SetActive(QObject* receiver, bool on);
    // One tick: moves the view by velocity, calls afterMove when set, and
    // stops once the image edge has come 2 pixels inside the viewport.
    void Step(QObject* receiver, ImageWindow* window, const std::function<void()>& afterMove);
    void Stop();
    bool IsActive() const { return timer.isActive(); }
    int TimerId() const { return timer.timerId(); }

    QBasicTimer timer;
    int interval = kInterval;
    DPoint velocity;  // viewport pixels per tick
    bool enabled = true;

private:
    friend class AbstractTool;
    // The view of the owning tool, for tools bound to a bare MultiViewport.
    MultiViewport* views_ = nullptr;
    QPointer<QObject> viewsGuard_;
};

// The first base of every tool: the window it is attached to and the state of
// the last snap.
class SnappingBase {
public:
    SnappingBase() = default;
    SnappingBase(const SnappingBase&) = delete;
    SnappingBase& operator=(const SnappingBase&) = delete;
    virtual ~SnappingBase();

    // Whether the window's RulersAndGuides can snap anything of SnapMask().
    virtual bool CanSnap();
    // The targets this tool snaps to (the target bits of the snapping
    // engine): image edges, grid, selection bounds and guidelines.
    virtual int SnapMask();

    const int* Snapped() const { return snapped_; }
    DPoint Nudge() const { return {nudge_[0], nudge_[1]}; }

protected:
    ImageWindow* snapWindow_ = nullptr;
    int snapped_[2] = {0, 0};     // non-zero when the last snap moved x resp. y
    double nudge_[2] = {0.0, 0.0}; // user offset from the snap line, image pixels
};

class AbstractTool : public SnappingBase {
public:
    // UpdateCursor states.
    enum CursorState { kCursorRefresh = 0, kCursorTake = 1, kCursorGiveBack = 2 };

    AbstractTool();
    ~AbstractTool() override;

    bool CanSnap() override;
    int SnapMask() override;
    // Stores the window and saves the view cursor (masks with bit 0 or 1).
    virtual void Attach(ImageWindow* window);
    // Restores the view cursor saved at Attach and forgets the window.
    virtual void Detach();
    virtual void SetHost(Navigator* navigator);
    virtual void ResetHost();
    // Bit i set: the tool works in viewport i.
    virtual int ViewportMask();
    // Whether the Space-key hand may start while the left button is held.
    virtual bool CanSuspend();
    virtual void UpdateCursor(int state) = 0;
    virtual void Redraw();
    virtual void ActiveViewportChanged(int viewportIndex);
    virtual void OnDefferedUpdate();
    virtual void OnImageZoomed(double imageZoom);
    virtual void OnViewportMoved(DPoint imagePivot);
    virtual void OnViewportSized(ISize viewportSize);
    virtual void OnNavigatorSized(ISize viewportSize);
    virtual void OnEnter(const IPoint& point);
    virtual void OnLeave(const IPoint& point);
    virtual void OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                              qint64 timeMs, const PenState* pen);
    virtual void OnMouseRelease(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                                qint64 timeMs, const PenState* pen);
    virtual void OnMouseDblClick(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                                 qint64 timeMs, const PenState* pen);
    virtual void OnMouseMove(const IPoint& point, int buttons, int modifiers, bool* consumed, qint64 timeMs,
                             const PenState* pen);
    virtual void OnWheel(const IPoint& point, int buttons, int modifiers, int delta, int orientation,
                         bool* consumed, qint64 timeMs);
    virtual void OnKeyPress(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs);
    virtual void OnKeyRelease(int key, int modifiers, bool autoRepeat, bool* consumed, qint64 timeMs);

    // Shared operations, harmless while detached.
    // Clears the snap state and the nudge of both axes (a new drag starts).
    void ResetSnap();
    void HideSnapIndicator();
    // Wheel offset of the snapped point from the snap line, one image pixel
    // per notch, at most 5, only while exactly one axis is snapped.
    void NudgeSnap(int delta);
    // The correction to add to an image point to snap it; (0, 0) detached.
    DPoint SnapPoint(DPoint& imagePoint);
    GPU::FastViewport* MainViewport() const;
    GPU::FastViewport* ActiveViewport() const;
    GPU::FastViewport* HostViewport() const;
    bool OwnsCursor() const;

    // The window the tool is attached to; null once that window is gone.
    ImageWindow* Window() const { return LiveWindow(); }
    Navigator* Host() const { return host_; }
    // Whether the tool is attached to a window or to a bare view.
    bool IsAttached() const { return window_ != nullptr || views_ != nullptr; }

    // Attaches the tool to a MultiViewport that no image window owns (panels
    // with a view of their own): the window operations the tools use then go
    // to the MultiViewport and the optional guides, the tool always owns the
    // cursor and the deferred-update restart does nothing. The tool's Attach
    // then runs with a null window; views null detaches.
    void AttachView(MultiViewport* views, RulersAndGuides* guides = nullptr);

    AutoScroller autoScroll;

protected:
    // The window operations the tools use; neutral values while detached.
    GPU::GPUWidget* ViewWidget() const;
    RulersAndGuides* Guides() const;
    bool ViewHasImage() const;
    double ViewZoom() const;
    DPoint ViewPivot() const;
    DPoint ViewScale() const;
    IRect ViewImageRect() const;
    DRect ViewVisibleImageRect(bool clip) const;
    DPoint ViewToImage(DPoint p) const;
    DPoint ImageToView(DPoint p) const;
    // Rectangles mapped and rounded half away from zero.
    IRect ImageRectToView(IRect r) const;
    IRect ViewRectToImage(IRect r) const;
    bool ViewScaledImageLarger() const;
    void ViewSetPivot(DPoint pivot);
    void ViewSetPivotZoom(DPoint pivot, double zoom);
    void ViewFitRect(IRect imageRect);
    void ViewRestartDefferedUpdate(bool clickOperation);

    // Sets a cursor on the view widget (no-op without one).
    void SetViewCursor(const QCursor& cursor);
    // The cursor protocol: true when the tool should set its own cursor for
    // state; gives the saved cursor back itself for state 2.
    bool CursorStateTakes(int state);

private:
    friend class AutoScroller;
    MultiViewport* Views() const;
    ImageWindow* LiveWindow() const;

    Navigator* host_ = nullptr;
    ImageWindow* window_ = nullptr;
    MultiViewport* views_ = nullptr;
    // Watch the window and the bare view, so that a tool whose window was
    // destroyed without detaching it touches nothing of it.
    QPointer<QObject> windowGuard_;
    QPointer<QObject> viewsGuard_;
    RulersAndGuides* guides_ = nullptr;
};

} // namespace Pelor::DataView
