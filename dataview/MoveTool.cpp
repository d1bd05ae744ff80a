/*
 * Turns left-button drags into panning and clicks or holds into zooming, with zoomDirection_ and
 * pressed_ deciding which applies. A press records the view's state, and later moves or zoom ticks
 * are calculated from that record rather than from the previous event. Continuous zoom runs
 * through two timers: the single-shot hold timer starts the repeating tick timer, and the release
 * tells a click from a hold by whether the tick timer is running.
 */
#include "dataview/MoveTool.h"

#include <Qt>

namespace Pelor::DataView {

MoveTool::MoveTool(QObject* parent) : QObject(parent), cursors_(NavigationCursors::Load())
{
    tickTimer_.setInterval(kZoomTickMs);
    tickTimer_.setTimerType(Qt::PreciseTimer);
    connect(&tickTimer_, &QTimer::timeout, this, &MoveTool::OnZoomTick);
    holdTimer_.setSingleShot(true);
    holdTimer_.setInterval(kZoomHoldMs);
    connect(&holdTimer_, &QTimer::timeout, this, &MoveTool::OnHoldElapsed);
}

MoveTool::~MoveTool() = default;

void MoveTool::Attach(ImageWindow* window)
{
    AbstractTool::Attach(window);
    UpdateCursor(kCursorRefresh);
}

void MoveTool::Detach()
{
    // The state is cleared and both timers are stopped before the base class detaches, so no tick
    // fires for a tool without a window.
    pressed_ = false;
    zoomDirection_ = 0;
    StopZoom();
    AbstractTool::Detach();
}

const QCursor& MoveTool::ModeCursor() const
{
    if (zoomDirection_ == 0)
        return cursors_.Hand(pressed_);
    return cursors_.Magnifier(zoomDirection_ < 0, ViewZoom());
}

void MoveTool::UpdateCursor(int state)
{
    if (CursorStateTakes(state))
        SetViewCursor(ModeCursor());
}

void MoveTool::OnImageZoomed(double)
{
    // The magnifier cursor depends on the current zoom, while the hand does not and needs no
    // refresh.
    if (zoomDirection_ != 0)
        UpdateCursor(kCursorRefresh);
}

void MoveTool::OnMousePress(const IPoint& point, int, int, int button, bool* consumed, qint64, const PenState*)
{
    if (button != Qt::LeftButton || !ViewHasImage())
        return;
    pressed_ = true;
    if (consumed)
        *consumed = true;
    lastPoint_ = point;
    if (zoomDirection_ != 0) {
        // The image point under the cursor, the zoom and the pivot are stored before the timer
        // starts, because every later tick uses them.
        zoomPressPoint_ = DPoint(point.x, point.y);
        zoomAtPress_ = ViewZoom();
        zoomPivotAtPress_ = ViewPivot();
        zoomCentre_ = ViewToImage(zoomPressPoint_);
        holdTimer_.start();
        return;
    }
    pressPoint_ = point;
    pivotAtPress_ = ViewPivot();
    visibleRectAtPress_ = truncatedRect(ViewVisibleImageRect(true));
    UpdateCursor(kCursorRefresh);
}

void MoveTool::OnMouseDblClick(const IPoint& point, int buttons, int modifiers, int button, bool* consumed,
                               qint64 timeMs, const PenState* pen)
{
    // Qt reports the second press of a quick pair as a double click, so without this every other
    // fast click would be lost.
    OnMousePress(point, buttons, modifiers, button, consumed, timeMs, pen);
}

void MoveTool::Pan(const IPoint& point)
{
    const DPoint scale = ViewScale();
    // Written as a negation so that NaN is rejected along with zero and negative scales before the
    // division.
    if (!(scale.x > 0) || !(scale.y > 0))
        return;
    // The offset is taken from the press, so rounding does not add up over a drag. With scale 2,
    // pivot x 500 and a drag from 100 to 140, the pivot becomes 500 - 40 / 2 = 480.
    const DPoint pivot(pivotAtPress_.x + double(pressPoint_.x - point.x) / scale.x,
                       pivotAtPress_.y + double(pressPoint_.y - point.y) / scale.y);
    ViewSetPivot(pivot);
    lastPoint_ = point;
}

void MoveTool::OnMouseMove(const IPoint& point, int, int, bool* consumed, qint64, const PenState*)
{
    if (!pressed_ || zoomDirection_ != 0 || point == lastPoint_)
        return;
    if (consumed)
        *consumed = true;
    Pan(point);
}

void MoveTool::OnMouseRelease(const IPoint& point, int, int modifiers, int button, bool* consumed, qint64 timeMs,
                              const PenState* pen)
{
    if (button != Qt::LeftButton || !pressed_)
        return;
    if (zoomDirection_ == 0) {
        // A release may arrive at a point no move reported. The last pan must run while pressed_
        // is still true, or OnMouseMove() would ignore it.
        if (point != lastPoint_)
            OnMouseMove(point, Qt::LeftButton, modifiers, consumed, timeMs, pen);
        pressed_ = false;
        if (consumed)
            *consumed = true;
        // The deferred update restarts only if the visible area changed by whole image pixels; a
        // plain click leaves it alone.
        if (truncatedRect(ViewVisibleImageRect(true)) != visibleRectAtPress_) {
            ViewRestartDefferedUpdate(false);
            visibleRectAtPress_ = IRect();
        }
        UpdateCursor(kCursorRefresh);
        return;
    }
    pressed_ = false;
    if (consumed)
        *consumed = true;
    holdTimer_.stop();
    // A running tick timer means the hold already zoomed, so the release only ends it. Otherwise
    // this was a click and zooms one step around the release point.
    if (tickTimer_.isActive()) {
        tickTimer_.stop();
    } else {
        const double zoom = ViewZoom();
        const double next = zoomStep(zoom, zoomDirection_ > 0);
        if (next != zoom) {
            const DPoint c = ViewToImage(DPoint(point.x, point.y));
            ViewSetPivotZoom(pivotKeepingPoint(ViewPivot(), c, zoom, next), next);
            ViewRestartDefferedUpdate(false);
        }
    }
    UpdateCursor(kCursorRefresh);
}

void MoveTool::OnWheel(const IPoint&, int, int, int, int, bool* consumed, qint64)
{
    if (pressed_ && consumed)
        *consumed = true;
}

void MoveTool::OnKeyPress(int key, int, bool autoRepeat, bool* consumed, qint64)
{
    if (autoRepeat)
        return;
    if (key == Qt::Key_Escape) {
        if (consumed)
            *consumed = true;
        // Escape leaves the view where the drag or zoom brought it. With pressed_ cleared, the
        // button release that follows is ignored.
        zoomDirection_ = 0;
        StopZoom();
        pressed_ = false;
        UpdateCursor(kCursorRefresh);
    } else if ((key == Qt::Key_Control || key == Qt::Key_Alt) && !pressed_ && zoomDirection_ == 0) {
        if (consumed)
            *consumed = true;
        // The condition above lets the mode start only between presses, and the first key held
        // decides the direction.
        zoomDirection_ = key == Qt::Key_Alt ? -1 : +1;
        UpdateCursor(kCursorRefresh);
    }
}

void MoveTool::OnKeyRelease(int key, int, bool autoRepeat, bool* consumed, qint64)
{
    if (autoRepeat)
        return;
    if (key == Qt::Key_Escape) {
        if (consumed)
            *consumed = true;
    } else if ((key == Qt::Key_Control || key == Qt::Key_Alt) && zoomDirection_ != 0) {
        if (consumed)
            *consumed = true;
        zoomDirection_ = 0;
        StopZoom();
        UpdateCursor(kCursorRefresh);
    }
}

void MoveTool::StopZoom()
{
    holdTimer_.stop();
    tickTimer_.stop();
}

void MoveTool::OnHoldElapsed()
{
    if (ZoomTickAllowed() && !tickTimer_.isActive())
        tickTimer_.start();
}

void MoveTool::OnZoomTick()
{
    if (!ZoomTickAllowed()) {
        tickTimer_.stop();
        return;
    }
    const double zoom = ViewZoom();
    const double next = zoomTick(zoom, zoomDirection_ > 0);
    // Each tick starts from the pivot and zoom of the press, so errors do not build up from tick
    // to tick.
    if (next != zoom)
        ViewSetPivotZoom(pivotKeepingPoint(zoomPivotAtPress_, zoomCentre_, zoomAtPress_, next), next);
}

} // namespace Pelor::DataView
