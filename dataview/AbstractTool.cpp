// Defaults of the view-tool slots, the cursor protocol over the view widget's
// cursor stack, snapping with the wheel nudge, the auto-scroller, and the
// window operations the tools use (answered by the image window, or by a bare
// MultiViewport for owners without one).

#include "dataview/AbstractTool.h"

#include "dataview/DataViewLog.h"
#include "dataview/ImageWindow.h"
#include "dataview/MultiViewport.h"
#include "dataview/Navigator.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/Snapping.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/RepaintBlocks.h"

#include <QObject>

#include <algorithm>
#include <cmath>

namespace Pelor::DataView {

namespace AbstractToolDetail {
namespace {

// The snap bits that only the tool can ask for: rectangle centres and the
// two "keep this coordinate" modifiers.
constexpr int kToolOnlySnapBits = kSnapRectCentres | kSnapKeepX | kSnapKeepY;
// Holds none of the tool-only bits, so a tool that wants them must override SnapMask.
constexpr int kDefaultSnapMask = kSnapImageEdges | kSnapGrid | kSnapSelectionBounds | kSnapGuidelines;
// Limit of the wheel nudge on either side of the snapped position, in steps of 120 wheel units.
constexpr double kMaxNudge = 5.0;

DRect toDRect(const IRect& r)
{
    return DRect(r.left, r.top, r.right, r.bottom);
}

// The view the auto-scroller works on: the window's, else the bare one.
struct ScrollView {
    // When both are set the window answers, and views is not consulted.
    ImageWindow* window = nullptr;
    MultiViewport* views = nullptr;

    bool Valid() const { return window != nullptr || views != nullptr; }

    GPU::FastViewport* Active() const
    {
        if (window)
            return window->ActiveViewport();
        return views ? views->ActiveViewport() : nullptr;
    }

    bool ScaledImageLarger() const
    {
        if (window)
            return window->IsScaledImageLargerThanViewport();
        if (!views)
            return false;
        const ISize size = views->ViewportSize();
        const DPoint scaled = views->ScaledImageSize();
        // The scaled size is truncated first, so a fraction of a pixel does not count as larger:
        // 800.9 in a viewport 800 wide is not larger, 801.0 is.
        return double(size.w) < std::trunc(scaled.x) || double(size.h) < std::trunc(scaled.y);
    }

    // The base image's rectangle in active-viewport pixels, rounded.
    IRect ImageInViewport() const
    {
        GPU::FastViewport* v = Active();
        if (!v)
            return IRect();
        const ISize size = v->BaseImageSize();
        return GPU::roundIntRect(v->ImageRectToViewport(DRect(0, 0, size.w, size.h)));
    }

    double Zoom() const
    {
        if (window)
            return window->ImageZoom();
        return views ? views->ImageZoom() : 1.0;
    }

    DPoint Pivot() const
    {
        if (window)
            return window->ImagePivot();
        return views ? views->ImagePivot() : DPoint();
    }

    void SetPivot(const DPoint& pivot) const
    {
        if (window) {
            window->SetImagePivot(pivot, true);
            return;
        }
        if (views)
            views->SetImagePivot(pivot, true);
    }
};

} // namespace
} // namespace AbstractToolDetail

using namespace AbstractToolDetail;

// ---------------------------------------------------------------------------
// AutoScroller

bool AutoScroller::Update(QObject* receiver, ImageWindow* window, const IPoint& point)
{
    // The bare view is used only without a window and while its guard still holds; otherwise the
    // view is invalid and the call returns false.
    const ScrollView view{window, window || !viewsGuard_ ? nullptr : views_};
    if (!enabled || !view.Valid() || !view.ScaledImageLarger())
        return false;
    GPU::FastViewport* active = view.Active();
    if (!active)
        return false;
    const ISize size = active->ViewportSize();
    const IRect image = view.ImageInViewport();
    // A cursor back inside the viewport ends the scroll, so it runs only while the cursor is
    // outside.
    if (point.x >= 0 && point.x < size.w && point.y >= 0 && point.y < size.h) {
        velocity = DPoint(0, 0);
        Stop();
        return false;
    }

    // Per axis: how far the image still reaches beyond that edge (room), how
    // far the cursor is beyond it (distance), and the speed it asks for.
    auto axis = [](int p, int extent, int near, int far, double& room) {
        const bool beyondFar = p > extent && far + 2 > extent;
        const bool beyondNear = p < 0 && near - 2 < 0;
        // Room is signed, positive past the far edge and negative past the near one, and includes
        // a margin of 2 pixels. With extent 800, an image edge at 1000 leaves 202.
        room = beyondFar ? double(far + 2 - extent) : beyondNear ? double(near - 2) : 0.0;
        const double distance = beyondFar ? double(p - extent) : beyondNear ? -double(p) : 0.0;
        const double speed = distance < 10 ? 2.0 : distance < 50 ? 6.0 : 18.0;
        // The speed caps the room, and the room's sign gives the direction. A cursor 30 pixels out
        // asks for 6, so room 202 yields 6 and room -52 yields -6, while room 3 yields 3 and the
        // last step does not overshoot.
        return std::clamp(room, -speed, speed);
    };
    double roomX = 0;
    double roomY = 0;
    const double vx = axis(point.x, size.w, image.left, image.right, roomX);
    const double vy = axis(point.y, size.h, image.top, image.bottom, roomY);
    // Neither axis has anything left to reveal on the cursor's side, so the timer is not kept
    // running for nothing.
    if (std::abs(roomX) < 1 && std::abs(roomY) < 1) {
        velocity = DPoint(0, 0);
        Stop();
        return false;
    }
    velocity = DPoint(vx, vy);
    // A running timer is left alone. Further mouse moves only change the velocity; restarting on
    // each move would keep putting off the next tick.
    if (!timer.isActive() && receiver)
        timer.start(interval, receiver);
    return true;
}

// Switches only the timer and leaves the velocity as it is. Asking for the state it is already in
// does nothing, and a tick with almost no velocity stops the timer again in Step.
void AutoScroller::SetActive(QObject* receiver, bool on)
{
    if (on && !timer.isActive() && receiver)
        timer.start(interval, receiver);
    else if (!on && timer.isActive())
        timer.stop();
}

void AutoScroller::Stop()
{
    if (timer.isActive())
        timer.stop();
}

// One tick: moves the pivot, lets the tool react through afterMove, then checks whether the image
// edge has come into view. The check has to follow the move, as it needs the image's new position.
void AutoScroller::Step(QObject* /*receiver*/, ImageWindow* window, const std::function<void()>& afterMove)
{
    const ScrollView view{window, window || !viewsGuard_ ? nullptr : views_};
    if ((std::abs(velocity.x) <= kVelocityEpsilon && std::abs(velocity.y) <= kVelocityEpsilon) || !view.Valid()) {
        Stop();
        return;
    }
    const double zoom = view.Zoom();
    // Zoom is a divisor below; the negated comparison rejects NaN along with zero and negative
    // values.
    if (!(zoom > 0) || !std::isfinite(zoom)) {
        Stop();
        return;
    }
    const DPoint pivot = view.Pivot();
    // Velocity is in viewport pixels, hence the division: a velocity of 6 at zoom 2 moves the
    // pivot by 3.
    view.SetPivot(DPoint(pivot.x + velocity.x / zoom, pivot.y + velocity.y / zoom));
    if (afterMove)
        afterMove();

    GPU::FastViewport* active = view.Active();
    if (!active) {
        velocity = DPoint(0, 0);
        Stop();
        return;
    }
    const ISize size = active->ViewportSize();
    const IRect image = view.ImageInViewport();
    // Uses the same 2 pixel margin as Update, so the two agree on when an edge is reached: in a
    // viewport 800 wide, moving right ends once image.right is 798 or less. Reaching the edge on
    // one axis stops both; a later Update with the cursor still outside can start the other again.
    if ((velocity.x < 0 && image.left >= 2) || (velocity.y < 0 && image.top >= 2) ||
        (velocity.x > 0 && image.right + 2 <= size.w) || (velocity.y > 0 && image.bottom + 2 <= size.h)) {
        velocity = DPoint(0, 0);
        Stop();
    }
}

// ---------------------------------------------------------------------------
// SnappingBase

SnappingBase::~SnappingBase() = default;

// Snapping is off unless a derived class turns it on; AbstractTool does so by asking the guides.
bool SnappingBase::CanSnap()
{
    return false;
}

int SnappingBase::SnapMask()
{
    return kDefaultSnapMask;
}

// ---------------------------------------------------------------------------
// AbstractTool: slot defaults

AbstractTool::AbstractTool() = default;

AbstractTool::~AbstractTool()
{
    // Only the timer is handled here. The cursor pushed by Attach is popped in Detach.
    autoScroll.Stop();
}

bool AbstractTool::CanSnap()
{
    RulersAndGuides* guides = Guides();
    if (!guides)
        return false;
    return guides->CanSnap(SnapMask(), 0);
}

int AbstractTool::SnapMask()
{
    return kDefaultSnapMask;
}

// Also called by AttachView with a null window. The bare-view fields are cleared only for a real
// window, so in that case they survive and ViewWidget finds the widget through them.
void AbstractTool::Attach(ImageWindow* window)
{
    window_ = window;
    snapWindow_ = window;
    windowGuard_ = window;
    if (window) {
        // A window replaces a bare view bound by AttachView.
        views_ = nullptr;
        viewsGuard_ = nullptr;
        guides_ = nullptr;
        autoScroll.views_ = nullptr;
        autoScroll.viewsGuard_ = nullptr;
    }
    GPU::GPUWidget* widget = ViewWidget();
    // Bits 0 and 1 stand for viewports 0 and 1. Detach repeats this test, so ViewportMask has to
    // give the same answer there for each push to be matched by a pop.
    if (widget && (ViewportMask() & 3))
        widget->PushCursor();
}

void AbstractTool::Detach()
{
    // The pop must come before the fields are cleared, because ViewWidget returns null once they
    // are.
    if (IsAttached()) {
        GPU::GPUWidget* widget = ViewWidget();
        if (widget && (ViewportMask() & 3))
            widget->PopCursor();
    }
    window_ = nullptr;
    snapWindow_ = nullptr;
    windowGuard_ = nullptr;
    views_ = nullptr;
    viewsGuard_ = nullptr;
    guides_ = nullptr;
    autoScroll.views_ = nullptr;
    autoScroll.viewsGuard_ = nullptr;
}

void AbstractTool::AttachView(MultiViewport* views, RulersAndGuides* guides)
{
    // A null view means detaching, whatever guides were passed.
    if (!views) {
        Detach();
        return;
    }
    // These fields must be set before Attach runs, since it looks up the widget through them to
    // save the cursor.
    views_ = views;
    viewsGuard_ = views;
    guides_ = guides;
    autoScroll.views_ = views;
    autoScroll.viewsGuard_ = views;
    // The tool's own Attach runs as for a window (cursor saved, mode cursor).
    Attach(nullptr);
}

void AbstractTool::SetHost(Navigator* navigator)
{
    host_ = navigator;
}

void AbstractTool::ResetHost()
{
    host_ = nullptr;
}

// One bit for each viewport index the tool serves; the default is viewport 0 alone.
int AbstractTool::ViewportMask()
{
    return 1;
}

bool AbstractTool::CanSuspend()
{
    return false;
}

void AbstractTool::Redraw() {}

void AbstractTool::ActiveViewportChanged(int viewportIndex)
{
    // A tool serving both viewport 0 and viewport 1 keeps its cursor when the active one changes.
    const int mask = ViewportMask();
    if (mask == 3)
        return;
    // The index is bounded before the shift, which keeps 1 << viewportIndex within a positive int.
    // With mask 1, index 0 takes the cursor; index 1 tests 1 & 2 = 0 and gives it back, as does a
    // negative index.
    const bool served = viewportIndex >= 0 && viewportIndex < 31 && (mask & (1 << viewportIndex)) != 0;
    UpdateCursor(served ? kCursorTake : kCursorGiveBack);
}

void AbstractTool::OnDefferedUpdate() {}
void AbstractTool::OnImageZoomed(double) {}
void AbstractTool::OnViewportMoved(DPoint) {}
void AbstractTool::OnViewportSized(ISize) {}
void AbstractTool::OnNavigatorSized(ISize) {}

void AbstractTool::OnEnter(const IPoint&)
{
    UpdateCursor(kCursorRefresh);
}

void AbstractTool::OnLeave(const IPoint&)
{
    UpdateCursor(kCursorGiveBack);
}

void AbstractTool::OnMousePress(const IPoint&, int, int, int, bool*, qint64, const PenState*) {}
void AbstractTool::OnMouseRelease(const IPoint&, int, int, int, bool*, qint64, const PenState*) {}
void AbstractTool::OnMouseDblClick(const IPoint&, int, int, int, bool*, qint64, const PenState*) {}
void AbstractTool::OnMouseMove(const IPoint&, int, int, bool*, qint64, const PenState*) {}
void AbstractTool::OnWheel(const IPoint&, int, int, int, int, bool*, qint64) {}
void AbstractTool::OnKeyPress(int, int, bool, bool*, qint64) {}
void AbstractTool::OnKeyRelease(int, int, bool, bool*, qint64) {}

// ---------------------------------------------------------------------------
// Shared operations

void AbstractTool::ResetSnap()
{
    // Flags and nudges go together, so a nudge from an earlier snap cannot shift the next one.
    snapped_[0] = snapped_[1] = 0;
    nudge_[0] = nudge_[1] = 0.0;
}

void AbstractTool::HideSnapIndicator()
{
    if (RulersAndGuides* guides = Guides())
        guides->HideSnapIndicator();
}

void AbstractTool::NudgeSnap(int delta)
{
    const bool x = snapped_[0] != 0;
    const bool y = snapped_[1] != 0;
    // The wheel moves a point along one axis only, so exactly one must be snapped; with none or
    // both there is no single axis to choose.
    if (x == y)
        return;
    double& nudge = nudge_[x ? 0 : 1];
    // A usual wheel notch is 120 units and counts as 1. A delta of 360 gives 3.0, and another 360
    // is held at 5.0.
    nudge = std::clamp(nudge + double(delta) / 120.0, -kMaxNudge, kMaxNudge);
}

// Returns the offset from the guides less the wheel nudge, or a zero offset when there are no
// guides. For an offset of 4 and a nudge of 1 on a snapped axis, the result is 3.
DPoint AbstractTool::SnapPoint(DPoint& imagePoint)
{
    RulersAndGuides* guides = Guides();
    if (!guides)
        return DPoint(0, 0);
    // The guides' own targets do not have to include the tool-only bits; those are added here, and
    // the tool's mask then decides what remains.
    const int mask = (guides->SnapTargets() | kToolOnlySnapBits) & SnapMask();
    const DPoint c = guides->Snap(imagePoint, snapped_, mask);
    // An axis that is no longer snapped loses its nudge before the subtraction below; otherwise
    // the old nudge would displace a free point.
    for (int axis = 0; axis < 2; ++axis)
        if (!snapped_[axis])
            nudge_[axis] = 0.0;
    return DPoint(c.x - nudge_[0], c.y - nudge_[1]);
}

// This and the other view queries follow one order: the live window, then the live bare view, then
// a neutral value such as null, an empty rectangle or zoom 1. Callers must expect that value when
// nothing is attached.
GPU::FastViewport* AbstractTool::MainViewport() const
{
    if (LiveWindow())
        return LiveWindow()->MainViewport();
    return Views() ? views_->Viewport(0) : nullptr;
}

GPU::FastViewport* AbstractTool::ActiveViewport() const
{
    if (LiveWindow())
        return LiveWindow()->ActiveViewport();
    return Views() ? views_->ActiveViewport() : nullptr;
}

GPU::FastViewport* AbstractTool::HostViewport() const
{
    if (host_)
        return host_->Viewport();
    return nullptr;
}

bool AbstractTool::OwnsCursor() const
{
    if (LiveWindow())
        return LiveWindow()->ToolOwnsCursor(this);
    // With a window, the window decides which tool owns the cursor; on a bare view the attached
    // tool does.
    return Views() != nullptr;
}

// ---------------------------------------------------------------------------
// Cursor protocol

void AbstractTool::SetViewCursor(const QCursor& cursor)
{
    if (GPU::GPUWidget* widget = ViewWidget())
        widget->setCursor(cursor);
}

// Tells whether the tool should now set its own cursor. Refresh leaves that to ownership, while
// take claims the cursor without asking. Giving back does its work here and returns false.
bool AbstractTool::CursorStateTakes(int state)
{
    GPU::GPUWidget* widget = ViewWidget();
    if (!IsAttached() || !widget)
        return false;
    switch (state) {
    case kCursorRefresh:
        return OwnsCursor();
    case kCursorTake:
        return true;
    case kCursorGiveBack:
        // Restoring is skipped on an empty stack, as when a tool whose mask has neither of the two
        // low bits never pushed a cursor.
        if (widget->CursorStackDepth() > 0)
            widget->RestoreCursor();
        return false;
    default:
        return false;
    }
}

// ---------------------------------------------------------------------------
// Window operations

MultiViewport* AbstractTool::Views() const
{
    // The guard, not the raw pointer, decides whether the view may be used, so code here should go
    // through Views() before touching views_.
    return viewsGuard_ ? views_ : nullptr;
}

ImageWindow* AbstractTool::LiveWindow() const
{
    // Same rule as for Views(): window_ is handed out only while its guard holds.
    return windowGuard_ ? window_ : nullptr;
}

GPU::GPUWidget* AbstractTool::ViewWidget() const
{
    if (LiveWindow())
        return LiveWindow()->GPUWidget();
    return Views() ? views_->GPUWidget() : nullptr;
}

RulersAndGuides* AbstractTool::Guides() const
{
    if (LiveWindow())
        return LiveWindow()->RulersAndGuides();
    return Views() ? guides_ : nullptr;
}

bool AbstractTool::ViewHasImage() const
{
    if (LiveWindow())
        return LiveWindow()->HasImage();
    return Views() ? views_->HasImage() : false;
}

double AbstractTool::ViewZoom() const
{
    if (LiveWindow())
        return LiveWindow()->ImageZoom();
    // The fallback is 1 rather than 0, so a caller can divide by the zoom without a view.
    return Views() ? views_->ImageZoom() : 1.0;
}

DPoint AbstractTool::ViewPivot() const
{
    if (LiveWindow())
        return LiveWindow()->ImagePivot();
    return Views() ? views_->ImagePivot() : DPoint(0, 0);
}

DPoint AbstractTool::ViewScale() const
{
    if (LiveWindow())
        return LiveWindow()->ImageScale();
    return Views() ? views_->ImageScale() : DPoint(1, 1);
}

IRect AbstractTool::ViewImageRect() const
{
    if (LiveWindow())
        return LiveWindow()->ImageRect();
    return Views() ? views_->ImageRect() : IRect();
}

DRect AbstractTool::ViewVisibleImageRect(bool clip) const
{
    if (LiveWindow())
        return LiveWindow()->VisibleImageRect(clip);
    return Views() ? views_->VisibleImageRect(clip) : DRect();
}

DPoint AbstractTool::ViewToImage(DPoint p) const
{
    if (LiveWindow())
        return LiveWindow()->ViewportToImage(p);
    return Views() ? views_->ViewportToImage(p) : DPoint(0, 0);
}

DPoint AbstractTool::ImageToView(DPoint p) const
{
    if (LiveWindow())
        return LiveWindow()->ImageToViewport(p);
    return Views() ? views_->ImageToViewport(p) : DPoint(0, 0);
}

IRect AbstractTool::ImageRectToView(IRect r) const
{
    if (LiveWindow())
        return LiveWindow()->ImageRectToViewport(r);
    // The window takes integer rectangles directly. The bare view works in doubles, so the
    // rectangle is widened for the call and the result rounded back; ViewRectToImage does the same
    // in the other direction.
    return Views() ? GPU::roundIntRect(views_->ImageRectToViewport(toDRect(r))) : IRect();
}

IRect AbstractTool::ViewRectToImage(IRect r) const
{
    if (LiveWindow())
        return LiveWindow()->ViewportRectToImage(r);
    return Views() ? GPU::roundIntRect(views_->ViewportRectToImage(toDRect(r))) : IRect();
}

bool AbstractTool::ViewScaledImageLarger() const
{
    // Goes through ScrollView so that tools and the auto-scroller share one test of whether there
    // is anything to scroll.
    return ScrollView{LiveWindow(), Views()}.ScaledImageLarger();
}

void AbstractTool::ViewSetPivot(DPoint pivot)
{
    // The setters follow the same order as the queries and do nothing when neither a window nor a
    // view is live.
    if (LiveWindow()) {
        LiveWindow()->SetImagePivot(pivot, true);
        return;
    }
    if (Views())
        Views()->SetImagePivot(pivot, true);
}

void AbstractTool::ViewSetPivotZoom(DPoint pivot, double zoom)
{
    if (LiveWindow()) {
        LiveWindow()->SetImagePivotZoom(pivot, zoom, true);
        return;
    }
    if (Views())
        Views()->SetImagePivotZoom(pivot, zoom, true);
}

void AbstractTool::ViewFitRect(IRect imageRect)
{
    if (LiveWindow()) {
        LiveWindow()->FitRect2Viewport(imageRect, true);
        return;
    }
    if (Views())
        Views()->FitRect2Viewport(imageRect, true);
}

void AbstractTool::ViewRestartDefferedUpdate(bool clickOperation)
{
    // Only a window handles this request; on a bare view the call has no effect.
    if (LiveWindow())
        LiveWindow()->RestartDefferedUpdate(clickOperation);
}

} // namespace Pelor::DataView
