/*
 * Turns mouse and key events into one of four actions: a zoom step, a continuous zoom, a rectangle
 * to fit, or a pan. A press records the start state and arms holdTimer_, unless the hand is
 * active; moves then pan or grow the rectangle, and the release decides what the gesture was. The
 * timers, the rectangle's visibility and handMode_ together tell which action is under way, so the
 * order of the tests in each handler matters. Alt and Control set the modes, and Escape drops the
 * gesture.
 */
#include "dataview/ZoomTool.h"

#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/RepaintBlocks.h"

#include <Qt>

#include <algorithm>
#include <cmath>

namespace Pelor::DataView {

namespace ZoomToolDetail {
namespace {
constexpr int kBandShapeId = 1;
constexpr int kBandDrawStyle = 8;
constexpr int kBandLayer = 4;
} // namespace
} // namespace ZoomToolDetail

using namespace ZoomToolDetail;

// The rectangle's area is created once, with right and bottom below left and top, so it starts
// without extent. OnMouseMove later updates that same area through kBandShapeId.
ZoomTool::ZoomTool(QObject* parent) : QObject(parent), cursors_(NavigationCursors::Load())
{
    tickTimer_.setInterval(kZoomTickMs);
    tickTimer_.setTimerType(Qt::PreciseTimer);
    connect(&tickTimer_, &QTimer::timeout, this, &ZoomTool::OnZoomTick);
    holdTimer_.setSingleShot(true);
    holdTimer_.setInterval(kZoomHoldMs);
    connect(&holdTimer_, &QTimer::timeout, this, &ZoomTool::OnHoldElapsed);

    band_.Reset(kBandDrawStyle, false, kBandLayer, 1.0f);
    band_.SetColor(Qt::white);
    band_.AddArea(false, true, kBandShapeId, 0, 0, -1, -1);
    band_.UpdateBounds();
}

// The viewport was given the address of band_, a member, so it must let go before the member dies.
// bandViewport_ is a QPointer and reads null if the viewport was destroyed first.
ZoomTool::~ZoomTool()
{
    if (bandViewport_)
        bandViewport_->DisconnectDecoration(&band_);
}

void ZoomTool::Attach(ImageWindow* window)
{
    AbstractTool::Attach(window);
    if (ActiveViewport())
        UpdateCursor(kCursorRefresh);
}

void ZoomTool::Detach()
{
    handMode_ = false;
    zoomOut_ = false;
    handRequested_ = false;
    StopZoom();
    if (bandViewport_)
        bandViewport_->DisconnectDecoration(&band_);
    bandViewport_ = nullptr;
    AbstractTool::Detach();
}

// handRequested_ counts too, because a release clears handMode_ while Control may still be down,
// and the hand should stay on show.
const QCursor& ZoomTool::ModeCursor() const
{
    if (handMode_ || handRequested_)
        return cursors_.Hand(pressed_);
    return cursors_.Magnifier(zoomOut_, ViewZoom());
}

void ZoomTool::UpdateCursor(int state)
{
    if (CursorStateTakes(state))
        SetViewCursor(ModeCursor());
}

void ZoomTool::OnImageZoomed(double)
{
    UpdateCursor(kCursorRefresh);
}

// Snapping works in image pixels, so the point goes from the view to the image, is shifted by the
// offset SnapPoint returns, and comes back. The way back can give fractions, which truncate drops.
DPoint ZoomTool::SnappedCorner(const IPoint& point, bool truncate)
{
    DPoint corner(point.x, point.y);
    if (!CanSnap())
        return corner;
    DPoint c = ViewToImage(corner);
    const DPoint d = SnapPoint(c);
    c = DPoint(c.x + d.x, c.y + d.y);
    corner = ImageToView(c);
    if (truncate)
        corner = DPoint(std::trunc(corner.x), std::trunc(corner.y));
    return corner;
}

// The zoom, the pivot and the image point under the start are kept here because the continuous
// zoom computes each of its ticks from them.
void ZoomTool::OnMousePress(const IPoint& point, int, int, int button, bool* consumed, qint64, const PenState*)
{
    if (button != Qt::LeftButton || !ViewHasImage())
        return;
    pressed_ = true;
    if (consumed)
        *consumed = true;
    // A Control key still held from an earlier drag turns the hand on again here.
    if (!handMode_)
        handMode_ = handRequested_;
    if (handMode_) {
        lastPoint_ = point;
        visibleRectAtPress_ = truncatedRect(ViewVisibleImageRect(true));
        UpdateCursor(kCursorRefresh);
        return;
    }
    DPoint start(point.x, point.y);
    // Zooming out draws no rectangle, so its start needs no snapping.
    if (!zoomOut_) {
        ResetSnap();
        start = SnappedCorner(point, true);
    }
    bandStart_ = start;
    zoomAtPress_ = ViewZoom();
    pivotAtPress_ = ViewPivot();
    zoomCentre_ = ViewToImage(bandStart_);
    holdTimer_.start();
    UpdateCursor(kCursorRefresh);
}

// The second press of a double click acts as an ordinary press, so quick clicks each zoom a step.
void ZoomTool::OnMouseDblClick(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                               qint64 timeMs, const PenState* pen)
{
    OnMousePress(point, buttons, modifiers, button, consumed, timeMs, pen);
}

void ZoomTool::OnMouseMove(const IPoint& point, int buttons, int, bool* consumed, qint64, const PenState*)
{
    // The left button must be the only one down; with a second button held the move is ignored.
    if (buttons != Qt::LeftButton || !pressed_)
        return;
    if (consumed)
        *consumed = true;
    if (handMode_) {
        if (point == lastPoint_)
            return;
        const DPoint scale = ViewScale();
        // Written as a negated comparison so that a NaN scale is rejected along with zero and
        // negative ones before the division.
        if (!(scale.x > 0) || !(scale.y > 0))
            return;
        const DPoint pivot = ViewPivot();
        // The pivot moves against the cursor: 10 pixels to the right at scale 2 lower pivot.x by
        // 5, so the image follows the hand.
        ViewSetPivot(DPoint(pivot.x + double(lastPoint_.x - point.x) / scale.x,
                            pivot.y + double(lastPoint_.y - point.y) / scale.y));
        lastPoint_ = point;
        return;
    }
    // Once the continuous zoom runs, moving the mouse can no longer start a rectangle.
    if (tickTimer_.isActive() || zoomOut_)
        return;
    const DPoint end = SnappedCorner(point, false);
    const double dx = std::abs(bandStart_.x - end.x);
    const double dy = std::abs(bandStart_.y - end.y);
    // Reaching the threshold on one axis is enough, so 5 by 20 pixels shows the rectangle. Once
    // visible it keeps following the cursor, even when it shrinks below the threshold again.
    if (!IsBandVisible() && dx < kBandThreshold && dy < kBandThreshold)
        return;
    const double x0 = std::min(bandStart_.x, end.x);
    const double y0 = std::min(bandStart_.y, end.y);
    const double x1 = x0 + dx;
    const double y1 = y0 + dy;
    GPU::FastViewport* active = ActiveViewport();
    // The decoration is connected to one viewport at a time, so it leaves the old one before
    // joining the active one.
    if (active != bandViewport_) {
        if (bandViewport_)
            bandViewport_->DisconnectDecoration(&band_);
        if (active)
            active->ConnectDecoration(&band_);
        bandViewport_ = active;
    }
    // A drag from 10 to 50 is stored as 10 to 49.
    bandRect_ = DRect(x0, y0, x1 - 1, y1 - 1);
    band_.BeginUpdate();
    band_.UpdateArea(kBandShapeId, false, bandRect_.left, bandRect_.top, bandRect_.right, bandRect_.bottom);
    band_.SetVisible(true);
    band_.EndUpdate();
}

// Clips the rectangle to the image in viewport pixels, rounds it outwards to whole pixels, and
// fits the view to the matching image rectangle. An empty result at any stage leaves the view
// alone.
void ZoomTool::FitBand()
{
    const DRect r = bandRect_;
    if (r.isEmpty())
        return;
    const IRect image = ImageRectToView(ViewImageRect());
    const DRect clipped(std::max(r.left, double(image.left)), std::max(r.top, double(image.top)),
                        std::min(r.right, double(image.right)), std::min(r.bottom, double(image.bottom)));
    // A rectangle that lies wholly outside the image has nothing to fit: the
    // view stays as it is (fitting the inverted remainder would jump to the
    // smallest zoom).
    if (clipped.isEmpty())
        return;
    const IRect outer = GPU::outerIntRect(clipped);
    const IRect rect = ViewRectToImage(outer);
    if (rect.isEmpty())
        return;
    ViewFitRect(rect);
    ViewRestartDefferedUpdate(false);
}

void ZoomTool::OnMouseRelease(const IPoint& point, int, int modifiers, int button, bool* consumed, qint64 timeMs,
                              const PenState* pen)
{
    if (button != Qt::LeftButton || !pressed_)
        return;
    // Replays the release point as a last move, so the pan or rectangle ends exactly there. The
    // left button is passed explicitly because a release event's button state no longer includes
    // it, and pressed_ must still be true or the move would be ignored.
    OnMouseMove(point, Qt::LeftButton, modifiers, consumed, timeMs, pen);
    pressed_ = false;
    if (consumed)
        *consumed = true;
    holdTimer_.stop();
    // The continuous zoom was the whole gesture; going on would add a click's zoom step to it.
    if (tickTimer_.isActive()) {
        tickTimer_.stop();
        return;
    }
    if (handMode_) {
        handMode_ = false;
        // The deferred update restarts only if the visible rectangle changed in whole image pixels
        // since the press.
        if (truncatedRect(ViewVisibleImageRect(true)) != visibleRectAtPress_) {
            ViewRestartDefferedUpdate(false);
            visibleRectAtPress_ = IRect();
        }
        UpdateCursor(kCursorRefresh);
        HideSnapIndicator();
        return;
    }
    // No rectangle means a click. It zooms about the release point, while the continuous zoom uses
    // the press point.
    if (!IsBandVisible()) {
        const double zoom = ViewZoom();
        const double next = zoomStep(zoom, !zoomOut_);
        if (next != zoom) {
            const DPoint c = ViewToImage(DPoint(point.x, point.y));
            ViewSetPivotZoom(pivotKeepingPoint(ViewPivot(), c, zoom, next), next);
            ViewRestartDefferedUpdate(false);
        }
        UpdateCursor(kCursorRefresh);
        HideSnapIndicator();
        return;
    }
    FitBand();
    HideBand();
    HideSnapIndicator();
}

void ZoomTool::OnWheel(const IPoint& point, int buttons, int modifiers, int delta, int, bool* consumed,
                       qint64 timeMs)
{
    if (!pressed_ || handMode_ || !CanSnap())
        return;
    // The nudge comes first, so that the replayed move at the same point places the corner with
    // it.
    NudgeSnap(delta);
    OnMouseMove(point, buttons, modifiers, consumed, timeMs, nullptr);
    if (consumed)
        *consumed = true;
}

void ZoomTool::OnKeyPress(int key, int, bool autoRepeat, bool* consumed, qint64)
{
    if (autoRepeat)
        return;
    // Alt is refused while the hand is on, and Control while zooming out or during the continuous
    // zoom, so the two modes do not mix.
    if (key == Qt::Key_Alt && !handMode_ && !handRequested_) {
        if (consumed)
            *consumed = true;
        zoomOut_ = true;
        UpdateCursor(kCursorRefresh);
    } else if (key == Qt::Key_Control && !zoomOut_ && !tickTimer_.isActive()) {
        if (consumed)
            *consumed = true;
        handRequested_ = true;
        handMode_ = true;
        UpdateCursor(kCursorRefresh);
    } else if (key == Qt::Key_Escape && pressed_) {
        if (consumed)
            *consumed = true;
        HideSnapIndicator();
        HideBand();
        // With pressed_ cleared, the button release that follows does nothing. A modifier still
        // held has to be pressed afresh, since auto-repeat is ignored.
        pressed_ = false;
        zoomOut_ = false;
        handRequested_ = false;
        handMode_ = false;
        StopZoom();
        UpdateCursor(kCursorRefresh);
    }
}

void ZoomTool::OnKeyRelease(int key, int, bool autoRepeat, bool* consumed, qint64)
{
    if (autoRepeat)
        return;
    if (key == Qt::Key_Alt && zoomOut_) {
        if (consumed)
            *consumed = true;
        zoomOut_ = false;
        UpdateCursor(kCursorRefresh);
    } else if (key == Qt::Key_Control && (handRequested_ || handMode_)) {
        if (consumed)
            *consumed = true;
        handRequested_ = false;
        // During a drag the hand outlives the Control key and ends with the mouse release.
        if (!pressed_)
            handMode_ = false;
        UpdateCursor(kCursorRefresh);
    }
}

void ZoomTool::HideBand()
{
    band_.SetVisible(false);
}

void ZoomTool::StopZoom()
{
    holdTimer_.stop();
    tickTimer_.stop();
}

// The conditions are tested again on expiry, because a rectangle or the hand may have taken over
// since the press.
void ZoomTool::OnHoldElapsed()
{
    if (ZoomTickAllowed() && !tickTimer_.isActive())
        tickTimer_.start();
}

void ZoomTool::OnZoomTick()
{
    if (!ZoomTickAllowed()) {
        tickTimer_.stop();
        return;
    }
    const double zoom = ViewZoom();
    // zoomOut_ is read on every tick, so pressing or releasing Alt reverses a running zoom.
    const double next = zoomTick(zoom, !zoomOut_);
    // The pivot is derived from the press values, not from the previous tick, so rounding does not
    // build up and zoomCentre_ stays put. With pivot 100, centre 40 and zoom 1 at the press, a
    // zoom of 4 gives 40 + 60 / 4 = 55.
    if (next != zoom)
        ViewSetPivotZoom(pivotKeepingPoint(pivotAtPress_, zoomCentre_, zoomAtPress_, next), next);
}

} // namespace Pelor::DataView
