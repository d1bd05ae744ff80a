// The image window's event dispatch: the filter it installs on the
// application object. Mouse, wheel, key, enter, leave and tablet events of
// the GPU widget go to the internal assistant (raw) or the current tool
// (buttons and modifiers masked), the Space key runs the hand, the view keeps
// the keyboard focus, wheel events nobody takes zoom or scroll the view, and
// popups and tool windows that hold the mouse still pass moves over the view
// to the tool.

#include "dataview/ImageWindow.h"

#include "app/Zoom.h"
#include "dataview/AbstractTool.h"
#include "dataview/FilterViewHandler.h"
#include "dataview/ImageWindowLayout.h"
#include "dataview/MultiViewport.h"
#include "dataview/Navigator.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/TabletTracker.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/RepaintBlocks.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTabletEvent>
#include <QWheelEvent>

#include <cmath>

namespace Pelor::DataView {

namespace ImageWindowEventsDetail {
namespace {

// Refreshes of the progress band running anywhere in the process: a refresh
// moves the band, whose own events must not start another.
int progressRefreshDepth = 0;

// The window type bits that make a widget a popup or a tool window.
constexpr int kWindowTypeMask = 0xd;
// Qt builds window types from shared bits: Popup is 0x9 and Tool is 0xb, and both give 9 under the
// mask 0xd. A plain window (0x1) or dialog (0x3) gives 1, and a tooltip (0xd) gives 0xd, so these
// do not match.
constexpr int kPopupOrTool = 9;

bool isPopupOrTool(const QWidget* widget)
{
    return widget && (int(widget->windowFlags()) & kWindowTypeMask) == kPopupOrTool;
}

// The modifier bit of a modifier key, 0 for other keys.
int modifierOfKey(int key)
{
    // Key events carry a key code while the masks hold modifier bits; this links the two so that a
    // single key can be struck from extraModifiers_ or suppressedModifiers_.
    switch (key) {
    case Qt::Key_Shift:
        return Qt::ShiftModifier;
    case Qt::Key_Control:
        return Qt::ControlModifier;
    case Qt::Key_Meta:
        return Qt::MetaModifier;
    case Qt::Key_Alt:
        return Qt::AltModifier;
    case Qt::Key_NumLock:
        return Qt::KeypadModifier;
    default:
        return 0;
    }
}

bool hasAncestor(const QWidget* widget, const QObject* ancestor)
{
    // The walk starts at the parent, so a widget is not its own ancestor, and a null widget has
    // none.
    for (const QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (w == ancestor)
            return true;
    }
    return false;
}

} // namespace
} // namespace ImageWindowEventsDetail

using namespace ImageWindowEventsDetail;

int ImageWindow::ButtonsNow() const
{
    // A probe value of zero or more replaces the live state; a negative one lets the real buttons
    // through. Zero therefore means "no button held", not "unset".
    return probeButtons_ >= 0 ? probeButtons_ : int(QGuiApplication::mouseButtons());
}

int ImageWindow::ModifiersNow() const
{
    // queryKeyboardModifiers asks the window system for the present state, whereas
    // keyboardModifiers would give the state as of the last event delivered. EndAssistant compares
    // against this, so a stale answer would leave a modifier stuck.
    return probeModifiers_ >= 0 ? probeModifiers_ : int(QGuiApplication::queryKeyboardModifiers());
}

AbstractTool* ImageWindow::Receiver() const
{
    // An active assistant replaces the tool completely: nothing falls through to the tool, even
    // where the assistant does not apply. The result may be null.
    return assistantActive_ ? assistant_ : tool_;
}

bool ImageWindow::ReceiverApplies() const
{
    AbstractTool* receiver = Receiver();
    const int index = ActiveViewportIndex();
    // The range check comes before the shift, so an index out of range never reaches it. Viewport
    // 2 tests bit 1 << 2 = 4 of the mask. Callers rely on a true result to use Receiver() without
    // a null check.
    return receiver && index >= 0 && index < kNoViewport && (receiver->ViewportMask() & (1 << index)) != 0;
}

bool ImageWindow::ToolAppliesForCurrent() const
{
    const int index = ActiveViewportIndex();
    // Unlike ReceiverApplies this looks at the tool even while an assistant is active, which
    // StartAssistant and EndAssistant need to hand the cursor over.
    return tool_ && index >= 0 && index < kNoViewport && (tool_->ViewportMask() & (1 << index)) != 0;
}

QPoint ImageWindow::CursorViewportPos() const
{
    // Without an active viewport the position is relative to this window instead, so two results
    // compare well only if the same case held for both.
    const QPoint global = QCursor::pos();
    if (GPU::FastViewport* v = ActiveViewport())
        return v->MapFromGlobal(global);
    return mapFromGlobal(global);
}

IPoint ImageWindow::ViewPoint(const QPointF& globalPos) const
{
    // The global position is rounded once, before mapping, so the active viewport and the GPU
    // widget fallback start from the same whole pixel. With neither present the point is (0, 0).
    const QPoint global(GPU::roundToInt(globalPos.x()), GPU::roundToInt(globalPos.y()));
    QPoint p;
    if (GPU::FastViewport* v = ActiveViewport())
        p = v->MapFromGlobal(global);
    else if (GPU::GPUWidget* gpu = GPUWidget())
        p = gpu->mapFromGlobal(global);
    return {p.x(), p.y()};
}

const PenState* ImageWindow::TabletPen(int kind, int buttons, int button, int64_t monoMs, bool updatePointerType)
{
    // The tracker is asked for a recorded tablet event that fits this mouse event. Without one the
    // default pen stands in while a device is in proximity, and otherwise the result is null,
    // which means a plain mouse.
    const PenState* match = tabletTracker_->Match(kind, buttons, button, monoMs);
    // The default pen is updated before it may be returned below, so a press or release with no
    // match hands out pointer type 1 and not the type of an earlier stroke.
    if (updatePointerType)
        defaultPen_.pointerType = match ? match->pointerType : 1;
    if (match)
        return match;
    // The pointer refers to a member that later events change, so a receiver must not keep it
    // beyond the call.
    return defaultPen_.device != 0 ? &defaultPen_ : nullptr;
}

// ---- The filter --------------------------------------------------------------------

bool ImageWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The filter sits on the application object and so sees the events of every object. Only
    // ViewDispatch can make it return true and stop an event; the other paths observe and let it
    // pass.
    if (!multiViewport_)
        return false;
    const QEvent::Type type = event->type();
    // Device 0 marks "no pen near" and is what TabletPen tests. Proximity is followed before the
    // visibility check, so the default pen is right when the window is shown later.
    if (type == QEvent::TabletEnterProximity) {
        const auto* tablet = static_cast<QTabletEvent*>(event);
        defaultPen_.device = int(tablet->deviceType());
        defaultPen_.pointerType = int(tablet->pointerType());
    } else if (type == QEvent::TabletLeaveProximity) {
        defaultPen_.device = 0;
        defaultPen_.pointerType = 0;
    }

    // This too runs ahead of the early returns below, so the progress band hears of moves and
    // layout requests whichever object they belong to.
    if (layout_->ProgressWidget())
        ProgressWidgetEvent(watched, event);

    // The navigator's hosts follow its visibility: they are unbound when it hides and given again
    // when it shows. Its other events end here and do not reach the outside dispatch.
    if (navigator_ && watched == navigator_.data()) {
        if (type == QEvent::Hide)
            UnbindNavigatorHosts();
        else if (type == QEvent::Show)
            GiveNavigatorHost();
        return false;
    }

    // A hidden window ignores everything from here on, including popups that open or close
    // meanwhile; OutsideDispatch allows for that when it counts them.
    if (!isVisible())
        return false;
    GPU::GPUWidget* gpu = GPUWidget();
    if (gpu && watched == gpu) {
        // Two clocks are read: the wall clock time goes to the tools, the monotonic one is used
        // for recording and matching tablet events, where a change of the system time must not
        // matter.
        const qint64 timeMs = QDateTime::currentMSecsSinceEpoch();
        return ViewDispatch(event, timeMs, monotonicMs());
    }
    // These are the only types OutsideDispatch handles; sorting them out here spares the clock
    // reads for all other events in the process.
    switch (type) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::MouseMove:
    case QEvent::KeyRelease:
        OutsideDispatch(watched, event, QDateTime::currentMSecsSinceEpoch(), monotonicMs());
        break;
    default:
        break;
    }
    return false;
}

void ImageWindow::ProgressWidgetEvent(QObject* watched, QEvent* event)
{
    if (progressRefreshDepth > 0)
        return;
    QWidget* progress = layout_->ProgressWidget();
    const QEvent::Type type = event->type();
    bool refresh = false;
    // The band is a window of its own and does not move along with the window it belongs to, so a
    // move of a top-level ancestor must place it again.
    if (type == QEvent::Move && watched->isWidgetType() && !static_cast<QWidget*>(watched)->parentWidget()) {
        refresh = hasAncestor(progress, watched);
    } else if (watched == progress && progress->isVisible() && progress->layout()) {
        // A layout request always refreshes. Resize and Show do so only while the property is set,
        // which ShowProgressWidget does and RefreshProgressGeometry undoes, so one showing does
        // not lead to repeated refreshes.
        if (type == QEvent::LayoutRequest)
            refresh = true;
        else if (type == QEvent::Resize || type == QEvent::Show)
            refresh = progress->property("RefreshGeomety").toBool();
    }
    if (refresh) {
        ++progressRefreshDepth;
        layout_->RefreshProgressGeometry();
        --progressRefreshDepth;
    }
}

// ---- View dispatch -------------------------------------------------------------------

bool ImageWindow::ViewDispatch(QEvent* event, qint64 timeMs, int64_t monoMs)
{
    // Receivers report through this flag. Returning true stops the event before the GPU widget
    // sees it; false lets Qt deliver it as usual.
    bool consumed = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* me = static_cast<QMouseEvent*>(event);
        const int button = int(me->button());
        // A left press settles the hovered viewport first, because Hover may switch the active
        // one, and both ReceiverApplies and ViewPoint depend on which is active.
        if (button == Qt::LeftButton)
            Hover(ViewportAt(me->globalPos()), me->globalPos());
        if (!ReceiverApplies())
            return false;
        const PenState* pen = TabletPen(TabletTracker::Press, int(me->buttons()), button, monoMs, true);
        const IPoint p = ViewPoint(me->screenPos());
        if (assistantActive_) {
            assistant_->OnMousePress(p, int(me->buttons()), int(me->modifiers()), button, &consumed, timeMs, pen);
        } else {
            // The tool already believes this button is down, from before the assistant ran, so a
            // second press would confuse it. The press only turns the pretended state into a real
            // one: with extraButtons_ = 1 a left press leaves 0, and the later release reaches the
            // tool normally.
            if (extraButtons_ & button) {
                extraButtons_ &= ~button;
                return false;
            }
            // Extra bits are added and suppressed ones removed. With Left (1) really held, Right
            // (2) extra and Left suppressed, the tool gets (1 | 2) & ~1 = 2.
            tool_->OnMousePress(p, (int(me->buttons()) | extraButtons_) & ~suppressedButtons_,
                                (int(me->modifiers()) | extraModifiers_) & ~suppressedModifiers_, button, &consumed,
                                timeMs, pen);
        }
        return consumed;
    }
    case QEvent::MouseButtonRelease: {
        const auto* me = static_cast<QMouseEvent*>(event);
        const int button = int(me->button());
        if (ReceiverApplies()) {
            const PenState* pen = TabletPen(TabletTracker::Release, int(me->buttons()), button, monoMs, true);
            const IPoint p = ViewPoint(me->screenPos());
            if (assistantActive_) {
                assistant_->OnMouseRelease(p, int(me->buttons()), int(me->modifiers()), button, &consumed, timeMs,
                                           pen);
            } else if (suppressedButtons_ & button) {
                suppressedButtons_ &= ~button;
            } else {
                tool_->OnMouseRelease(p, (int(me->buttons()) | extraButtons_) & ~suppressedButtons_,
                                      (int(me->modifiers()) | extraModifiers_) & ~suppressedModifiers_, button,
                                      &consumed, timeMs, pen);
            }
        }
        // Hover is updated after the release is handed out, the reverse of the press. Moves with
        // the left button held skip Hover, so the tool gets the release in the viewport where it
        // dragged before another may become active.
        if (button == Qt::LeftButton)
            Hover(ViewportAt(me->globalPos()), me->globalPos());
        return consumed;
    }
    case QEvent::MouseButtonDblClick: {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (!ReceiverApplies())
            return false;
        // Qt sends a double click in place of the second press; the release that follows arrives
        // as an ordinary one.
        const int button = int(me->button());
        const PenState* pen = TabletPen(TabletTracker::DoubleClick, int(me->buttons()), button, monoMs, false);
        Receiver()->OnMouseDblClick(ViewPoint(me->screenPos()), int(me->buttons()), int(me->modifiers()), button,
                                    &consumed, timeMs, pen);
        return consumed;
    }
    case QEvent::MouseMove: {
        const auto* me = static_cast<QMouseEvent*>(event);
        GrabFocus(me->globalPos());
        if (rulersAndGuides_)
            rulersAndGuides_->SetMousePosition(me->globalPos());
        // During a left drag the hovered viewport stays fixed, so dragging across a neighbour
        // neither activates it nor sends enter and leave to the receiver.
        if (!(me->buttons() & Qt::LeftButton))
            Hover(ViewportAt(me->globalPos()), me->globalPos());
        if (!ReceiverApplies())
            return false;
        // A move has no button that caused it, hence 0, and it leaves the default pen's pointer
        // type alone.
        const PenState* pen = TabletPen(TabletTracker::Move, int(me->buttons()), 0, monoMs, false);
        const IPoint p = ViewPoint(me->screenPos());
        if (assistantActive_)
            assistant_->OnMouseMove(p, int(me->buttons()), int(me->modifiers()), &consumed, timeMs, pen);
        else
            tool_->OnMouseMove(p, (int(me->buttons()) | extraButtons_) & ~suppressedButtons_,
                               (int(me->modifiers()) | extraModifiers_) & ~suppressedModifiers_, &consumed, timeMs,
                               pen);
        return consumed;
    }
    case QEvent::Wheel: {
        // WheelDefault uses the active viewport without checking it and relies on this return.
        if (!ActiveViewport())
            return false;
        const auto* we = static_cast<QWheelEvent*>(event);
        const QPoint angle = we->angleDelta();
        // The axis with the larger turn wins and a tie counts as vertical: (0, -120) gives -120
        // vertical, (120, 0) gives 120 horizontal. On some platforms Qt swaps the axes while Alt
        // is held, so reading y alone would lose the turn for an Alt zoom.
        const bool horizontal = std::abs(angle.x()) > std::abs(angle.y());
        const int delta = horizontal ? angle.x() : angle.y();
        const int orientation = horizontal ? Qt::Horizontal : Qt::Vertical;
        const IPoint p = ViewPoint(we->globalPosition());
        int buttons = int(we->buttons());
        int modifiers = int(we->modifiers());
        // The masks describe the tool's view of the input only. WheelDefault gets the same masked
        // modifiers, so a hidden Alt does not zoom.
        if (!assistantActive_) {
            buttons = (buttons | extraButtons_) & ~suppressedButtons_;
            modifiers = (modifiers | extraModifiers_) & ~suppressedModifiers_;
        }
        if (ReceiverApplies()) {
            Receiver()->OnWheel(p, buttons, modifiers, delta, orientation, &consumed, timeMs);
            if (consumed)
                return true;
        }
        return WheelDefault(p, modifiers, delta);
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto* ke = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        const int key = ke->key();
        if (key == Qt::Key_Space) {
            if (press) {
                // While the hand runs, further Space presses are swallowed; with another assistant
                // active the key passes on and that assistant is not told.
                if (assistantActive_)
                    return assistant_ == &handTool_;
                const bool leftHeld = (ButtonsNow() & Qt::LeftButton) != 0;
                // A tool that cannot be suspended keeps its drag: Space is left alone while the
                // left button is down.
                if ((tool_ && !tool_->CanSuspend() && leftHeld) || ActiveViewportIndex() == kNoViewport)
                    return false;
                // Auto-repeat presses are still consumed below, but must not start the hand again
                // and so take a new snapshot of buttons and start position.
                if (!ke->isAutoRepeat()) {
                    // StartAssistant fills handStart_, extraButtons_ and extraModifiers_, so it
                    // has to run before they are read for the press.
                    StartAssistant(&handTool_);
                    if (extraButtons_ & Qt::LeftButton) {
                        // A drag in progress turns into a hand drag.
                        handTool_.OnMousePress(IPoint(handStart_.x(), handStart_.y()), extraButtons_,
                                                extraModifiers_, Qt::LeftButton, &consumed, timeMs, nullptr);
                    }
                }
                return true;
            }
            if (!assistantActive_ || assistant_ != &handTool_)
                return false;
            // On some platforms a held key sends repeated release and press pairs. Only the
            // genuine release ends the hand; the others are just consumed.
            if (!ke->isAutoRepeat()) {
                EndAssistant(true, timeMs);
            }
            return true;
        }
        const int modifiers = int(ke->modifiers());
        // An assistant gets the raw modifiers, and keys it leaves unconsumed do not go on to the
        // tool or the filter handler.
        if (assistantActive_) {
            if (ReceiverApplies()) {
                if (press)
                    assistant_->OnKeyPress(key, modifiers, ke->isAutoRepeat(), &consumed, timeMs);
                else
                    assistant_->OnKeyRelease(key, modifiers, ke->isAutoRepeat(), &consumed, timeMs);
            }
            return consumed;
        }
        const int bit = modifierOfKey(key);
        // The tool still counts this modifier as held, so pressing it again is no news to it. With
        // Shift in extraModifiers_, the press clears the bit, and the next release of Shift
        // reaches the tool.
        if (press && bit && (extraModifiers_ & bit)) {
            extraModifiers_ &= ~bit;
            return false;
        }
        // The counterpart: the key went down while the assistant ran, the tool was not told, and
        // so it must not see the release either.
        if (!press && bit && (suppressedModifiers_ & bit)) {
            suppressedModifiers_ &= ~bit;
            return false;
        }
        const int masked = (modifiers | extraModifiers_) & ~suppressedModifiers_;
        const bool applies = ToolAppliesForCurrent();
        if (applies) {
            if (press)
                tool_->OnKeyPress(key, masked, ke->isAutoRepeat(), &consumed, timeMs);
            else
                tool_->OnKeyRelease(key, masked, ke->isAutoRepeat(), &consumed, timeMs);
        }
        // The filter handler is second in line: it gets the key when the tool does not apply to
        // the viewport or applies but left the key unconsumed.
        if ((!applies || !consumed) && filterHandler_) {
            if (press)
                filterHandler_->keyPress(key, masked, ke->isAutoRepeat(), &consumed, timeMs);
            else
                filterHandler_->keyRelease(key, masked, ke->isAutoRepeat(), &consumed, timeMs);
        }
        return consumed;
    }
    case QEvent::Enter: {
        const auto* enter = static_cast<QEnterEvent*>(event);
        const QPoint global = enter->globalPos();
        QObject* v = ViewportAt(global);
        // The cursor can enter the widget at a spot that belongs to no viewport; the active one
        // then counts as entered.
        if (!v)
            v = ActiveViewport();
        Hover(v, global);
        return false;
    }
    case QEvent::Leave:
        if (rulersAndGuides_)
            rulersAndGuides_->SetMousePosition(QPoint(0, 0));
        LeaveHovered();
        return false;
    case QEvent::TabletMove:
    case QEvent::TabletPress:
    case QEvent::TabletRelease: {
        // A tablet event is only recorded here. The tool gets its pen data later, when TabletPen
        // matches the mouse event to the record.
        if (assistantActive_ || !ToolAppliesForCurrent())
            return false;
        const auto* te = static_cast<QTabletEvent*>(event);
        const int kind = event->type() == QEvent::TabletMove    ? TabletTracker::Move
                         : event->type() == QEvent::TabletPress ? TabletTracker::Press
                                                                : TabletTracker::Release;
        tabletTracker_->Record(kind, monoMs, PenState::FromEvent(*te));
        // Returning false matters: Qt makes a mouse event out of a tablet event that nobody
        // accepts, and that mouse event is what drives the tool.
        return false;
    }
    default:
        return false;
    }
}

bool ImageWindow::WheelDefault(const IPoint& point, int modifiers, int delta)
{
    GPU::FastViewport* v = ActiveViewport();
    const ISize base = v->BaseImageSize();
    // Without image extent there is nothing to zoom or scroll, and the event is consumed.
    if (base.w <= 0 || base.h <= 0)
        return true;
    if (modifiers & Qt::AltModifier) {
        // One zoom step around the cursor: the image point under it stays.
        const double z = ImageZoom();
        const double z2 = delta < 0 ? zoomStepDown(z) : zoomStepUp(z);
        // At the end of the range the step may return the same zoom. The other checks protect the
        // division by z2 below.
        if (z2 == z || !std::isfinite(z2) || z2 <= 0.0)
            return false;
        const DPoint m = ViewportToImage(DPoint(point.x, point.y));
        const DPoint c = ImagePivot();
        // The distance between pivot and cursor point, in view pixels, must be equal before and
        // after. With z = 1, z2 = 2, c.x = 100 and m.x = 40 the new pivot is 60 / 2 + 40 = 70, and
        // (40 - 100) * 1 = (40 - 70) * 2 = -60.
        const DPoint pivot(z * (c.x - m.x) / z2 + m.x, z * (c.y - m.y) / z2 + m.y);
        SetImagePivotZoom(pivot, z2, true);
        return false;
    }
    // A scroll step is 20 view pixels whatever the size of delta. Dividing by the scale turns it
    // into image units: at scale 2 the pivot moves by 10, so the step looks the same at each zoom.
    const double offset = delta >= 0 ? -20.0 : 20.0;
    const DPoint scale = ImageScale();
    DPoint pivot = ImagePivot();
    if (modifiers & Qt::ControlModifier)
        pivot.x += offset / scale.x;
    else
        pivot.y += offset / scale.y;
    SetImagePivot(pivot, true);
    return false;
}

void ImageWindow::GrabFocus(const QPoint& global)
{
    GPU::GPUWidget* gpu = GPUWidget();
    if (!gpu || gpu->hasFocus())
        return;
    // A focus widget, or a parent of it, can carry this property to keep the focus, for instance
    // while text is being typed.
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (w->property("_ProtectFocus_").toInt() != 0)
            return;
    }
    const QPoint local = gpu->mapFromGlobal(global);
    const int w = gpu->width();
    const int h = gpu->height();
    // Only the inner part of the view takes the focus, so brushing past its edge does not. For a
    // width of 200 the margin is 20 and x must lie in 20 to 179.
    if (local.x() < w / 10 || local.x() > w - w / 10 - 1 || local.y() < h / 10 || local.y() > h - h / 10 - 1)
        return;
    // A widget in an inactive window gets the keyboard only once that window is active, so a
    // floating dock first yields to the view's window. Other active windows keep their activation.
    QWidget* active = QApplication::activeWindow();
    if (active && qstrcmp(active->metaObject()->className(), "Pelor::GUI::FloatingDock") == 0)
        QApplication::setActiveWindow(gpu->window());
    gpu->setFocus(Qt::MouseFocusReason);
}

// ---- Hover ------------------------------------------------------------------------------

void ImageWindow::Hover(QObject* v, const QPoint& globalPos)
{
    // A null viewport means the cursor is over none, which ends the current hover.
    if (!v) {
        if (hovered_)
            LeaveHovered();
        return;
    }
    if (v == hovered_)
        return;
    // The old viewport is left before the active index changes, since LeaveHovered asks whether
    // the receiver applies to the viewport that is still active.
    if (hovered_)
        LeaveHovered();
    const int index = multiViewport_->ViewportIndex(v);
    // Hovering is enough to make a viewport active; the position and ReceiverApplies below already
    // refer to the new one.
    if (v != ActiveViewport() && index != kNoViewport)
        multiViewport_->SetActiveIndex(index);
    QPoint pos;
    if (auto* viewport = qobject_cast<GPU::FastViewport*>(v))
        pos = viewport->MapFromGlobal(globalPos);
    else
        pos = mapFromGlobal(globalPos);
    // Enters and leaves that an assistant receives are hidden from the tool. The balance lets
    // EndAssistant tell whether the tool is still owed a leave.
    if (assistantActive_)
        ++enterBalance_;
    if (ReceiverApplies())
        Receiver()->OnEnter(IPoint(pos.x(), pos.y()));
    hovered_ = v;
}

void ImageWindow::LeaveHovered()
{
    if (!hovered_)
        return;
    if (assistantActive_)
        --enterBalance_;
    if (ReceiverApplies())
        Receiver()->OnLeave(IPoint(0, 0));
    // The hover is cleared even if no receiver was told, so the next Hover on the same viewport
    // counts as a new enter.
    hovered_ = nullptr;
}

// ---- Internal assistant ---------------------------------------------------------------------

void ImageWindow::SetInternalAssistant(AbstractTool* tool)
{
    // A tool passed while an assistant is active is ignored: the running one has to be ended with
    // null first.
    if (tool && !assistantActive_)
        StartAssistant(tool);
    else if (!tool && assistantActive_)
        EndAssistant(false, QDateTime::currentMSecsSinceEpoch());
}

void ImageWindow::StartAssistant(AbstractTool* tool)
{
    GPU::GPUWidget* gpu = GPUWidget();
    // The cursor belongs to the tool side while the count is 1. Only the step from 1 to 0 gives it
    // back, and EndAssistant undoes it with the step from 0 to 1, so each start needs one end.
    if (--cursorCount_ == 0) {
        // The current tool gives the view cursor back while it is suspended.
        if (tool_) {
            if (ToolAppliesForCurrent())
                tool_->UpdateCursor(AbstractTool::kCursorGiveBack);
            else if (gpu)
                gpu->RestoreCursor();
        } else if (filterHandler_) {
            filterHandler_->updateCursor(FilterViewHandler::GiveCursorBack);
        } else if (gpu) {
            gpu->RestoreCursor();
        }
    }
    assistantActive_ = true;
    assistant_ = tool;
    // This is the snapshot EndAssistant works from: where the cursor was and which buttons and
    // modifiers the tool last knew as held.
    enterBalance_ = 0;
    handStart_ = CursorViewportPos();
    extraModifiers_ = ModifiersNow();
    extraButtons_ = ButtonsNow();
    // Attach comes last, so an assistant that calls back into the window finds itself active and
    // the snapshot complete.
    tool->Attach(this);
}

void ImageWindow::EndAssistant(bool spaceRule, qint64 timeMs)
{
    if (!assistantActive_)
        return;
    GPU::GPUWidget* gpu = GPUWidget();
    // Without the Space rule the tool starts afresh: no pretended or hidden input and no hover
    // remain.
    if (!spaceRule) {
        enterBalance_ = 0;
        hovered_ = nullptr;
        extraButtons_ = extraModifiers_ = suppressedButtons_ = suppressedModifiers_ = 0;
    }
    // The assistant is unset before Detach, so a call back into this method returns at the first
    // check and does not end it twice.
    AbstractTool* assistant = assistant_;
    assistantActive_ = false;
    assistant_ = nullptr;
    if (assistant)
        assistant->Detach();

    // With neither an applicable tool nor a filter handler nobody takes the input back; only the
    // cursor count is restored.
    if (!ToolAppliesForCurrent() && !filterHandler_) {
        if (++cursorCount_ == 1 && gpu)
            gpu->RestoreCursor();
        return;
    }
    const int c = ModifiersNow();
    const int d = ButtonsNow();
    if (spaceRule) {
        // The tool's idea of the held buttons and modifiers against the real
        // state: what it saw go down and is up now stays down for it, what
        // went down meanwhile stays hidden from it.
        const int oldButtons = extraButtons_;
        const int oldModifiers = extraModifiers_;
        // Left held at the start and up now: old 1, real 0 gives extra 1, suppressed 0, so the
        // tool still sees it down. Pressed meanwhile: old 0, real 1 gives extra 0, suppressed 1,
        // so the tool sees it up.
        extraButtons_ = oldButtons & ~d;
        extraModifiers_ = oldModifiers & ~c;
        suppressedButtons_ = d & ~oldButtons;
        suppressedModifiers_ = c & ~oldModifiers;
    }
    const QPoint e = CursorViewportPos();
    GPU::FastViewport* active = ActiveViewport();
    // The tool heard nothing of the cursor meanwhile, so it gets an enter at the present position
    // if that lies in the active viewport.
    if (tool_ && active && active->ViewportRect().contains(e)) {
        hovered_ = active;
        tool_->OnEnter(IPoint(e.x(), e.y()));
    }
    if (++cursorCount_ == 1) {
        if (tool_) {
            if (ToolAppliesForCurrent())
                tool_->UpdateCursor(AbstractTool::kCursorTake);
            else if (gpu)
                gpu->RestoreCursor();
        } else if (filterHandler_) {
            filterHandler_->updateCursor(FilterViewHandler::TakeCursor);
        } else if (gpu) {
            gpu->RestoreCursor();
        }
    }
    // One move brings the tool up to date if the cursor travelled while it was suspended; without
    // it a continued drag would jump at the next real move.
    if (e != handStart_ && tool_) {
        bool consumed = false;
        tool_->OnMouseMove(IPoint(e.x(), e.y()), (d | extraButtons_) & ~suppressedButtons_,
                           (c | extraModifiers_) & ~suppressedModifiers_, &consumed, timeMs, nullptr);
    }
    // A negative balance means the cursor left the view under the assistant and did not return, so
    // the tool gets the leave it missed. One leave and one enter add up to 0 and send nothing.
    // Without the Space rule the balance was cleared above.
    if (enterBalance_ < 0) {
        enterBalance_ = 0;
        if (tool_)
            tool_->OnLeave(IPoint(e.x(), e.y()));
    }
}

// ---- Outside dispatch --------------------------------------------------------------------

void ImageWindow::OutsideDispatch(QObject* watched, QEvent* event, qint64 timeMs, int64_t monoMs)
{
    if (!watched->isWidgetType())
        return;
    auto* widget = static_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
        if (widget->isWindow() && isPopupOrTool(widget)) {
            if (event->type() == QEvent::Show)
                ++popupCount_;
            else
                popupCount_ = std::max(0, popupCount_ - 1);
            refreshedCursorWidget_ = nullptr;
        }
        break;
    case QEvent::MouseMove: {
        // An open popup can receive the mouse moves even over the view, so they are taken from
        // there. Moves in ordinary windows are ignored.
        if (popupCount_ < 1 || !isPopupOrTool(widget->window()))
            break;
        const auto* me = static_cast<QMouseEvent*>(event);
        // A left drag inside the popup, such as moving a slider, stays its own.
        if (me->buttons() & Qt::LeftButton)
            break;
        GPU::FastViewport* v = ViewportAt(me->globalPos());
        if (!v && !hovered_) {
            QWidget* under = QApplication::widgetAt(me->globalPos());
            if (!under)
                under = QApplication::activePopupWidget();
            // The cursor is refreshed once for each widget reached, not on every move over it.
            if (under && under != refreshedCursorWidget_) {
                RefreshPopupCursor(under);
                refreshedCursorWidget_ = under;
            }
            break;
        }
        // Remembering the GPU widget, or null, makes the next popup widget under the cursor count
        // as new. Hover with a null viewport then sends the pending leave.
        refreshedCursorWidget_ = v ? GPUWidget() : nullptr;
        Hover(v, me->globalPos());
        if (v && ReceiverApplies()) {
            bool consumed = false;
            const PenState* pen = TabletPen(TabletTracker::Move, int(me->buttons()), 0, monoMs, false);
            const IPoint p = ViewPoint(me->screenPos());
            if (assistantActive_)
                assistant_->OnMouseMove(p, int(me->buttons()), int(me->modifiers()), &consumed, timeMs, pen);
            else
                tool_->OnMouseMove(p, (int(me->buttons()) | extraButtons_) & ~suppressedButtons_,
                                   (int(me->modifiers()) | extraModifiers_) & ~suppressedModifiers_, &consumed,
                                   timeMs, pen);
        }
        break;
    }
    case QEvent::KeyRelease: {
        const auto* ke = static_cast<QKeyEvent*>(event);
        // A focused menu bar can receive the Alt release in place of the view. Passing it on keeps
        // a receiver that acts on Alt from believing the key is still held.
        if (ke->key() != Qt::Key_Alt || !qobject_cast<QMenuBar*>(widget) || !widget->hasFocus() || !ReceiverApplies())
            break;
        bool consumed = false;
        Receiver()->OnKeyRelease(Qt::Key_Alt, int(ke->modifiers()), ke->isAutoRepeat(), &consumed, timeMs);
        // A receiver that used Alt itself also gets the keyboard back from the menu bar.
        if (consumed) {
            if (GPU::GPUWidget* gpu = GPUWidget())
                gpu->setFocus();
        }
        break;
    }
    default:
        break;
    }
}

void ImageWindow::RefreshPopupCursor(QWidget* widget)
{
    // Qt keeps the cursor of a widget it believes unchanged; a brief other
    // shape makes the window system show the widget's own one again.
    const bool own = widget->testAttribute(Qt::WA_SetCursor);
    const QCursor previous = widget->cursor();
    // The interim shape has to differ from the current one, so a cursor that is already blank
    // changes to the I-beam instead.
    widget->setCursor(previous.shape() == Qt::BlankCursor ? Qt::IBeamCursor : Qt::BlankCursor);
    // A widget without a cursor of its own inherits its parent's; setting the old shape would fix
    // it in place, so it is unset again.
    if (own)
        widget->setCursor(previous);
    else
        widget->unsetCursor();
}

} // namespace Pelor::DataView
