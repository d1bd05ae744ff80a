/*
 * Keeps one rectangle in image pixels and mirrors it in two decorations, one on the served
 * viewport and one on the navigator, plus an optional mask that is clear only inside the
 * rectangle. The owner changes it through SetRect and SetPreviewImage, while mouse events change
 * it through MoveRect. Shapes are drawn in coordinates local to the rectangle, and Place moves
 * them by transform alone, so dragging, zooming and scrolling need no new geometry. dragState_
 * runs from 0 (idle) through 1 (pressed) to 2 (moving). The signal is emitted only when a release
 * or double click leaves rect_ different from lastEmittedRect_.
 */
#include "dataview/PreviewRectTool.h"

#include "datastorage/channels/Cursor.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "dataview/DataViewLog.h"
#include "dataview/Navigator.h"
#include "dataview/gpu/FastViewport.h"
#include "gui/style/StyleResources.h"

#include <QApplication>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Pelor::DataView {

namespace PreviewRectToolDetail {
namespace {
constexpr int kAreaId = 1;
constexpr int kImageId = 2;
constexpr int kBracketsId = 3;
// Render scheme of the mask that covers the image under the preview.
constexpr int kUnderMaskScheme = 5;

// Computed in 64 bits because the edges may lie anywhere in the int range: from -2000000000 to
// 2000000000 the width is 4000000000, which an int cannot hold.
int64_t width64(const IRect& r)
{
    return int64_t(r.right) - int64_t(r.left);
}

int64_t height64(const IRect& r)
{
    return int64_t(r.bottom) - int64_t(r.top);
}
} // namespace
} // namespace PreviewRectToolDetail

using namespace PreviewRectToolDetail;

// Both edges of an axis shift by the same amount, so the size is kept. With an image width of 100,
// edges -10..30 become 0..40, while the too wide -10..140 first becomes 0..150 and then -50..100.
IRect clampRectToImage(const IRect& r, const ISize& image)
{
    // The shifts are done in 64 bits and saturated only at the end, so edges near the int limits
    // do not wrap on the way.
    int64_t l = r.left, t = r.top, rr = r.right, b = r.bottom;
    if (l < 0)
        rr -= l, l = 0;
    if (t < 0)
        b -= t, t = 0;
    if (rr > image.w)
        l -= rr - image.w, rr = image.w;
    if (b > image.h)
        t -= b - image.h, b = image.h;
    auto sat = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return IRect(sat(l), sat(t), sat(rr), sat(b));
}

PreviewRectTool::PreviewRectTool(QObject* parent)
    : QObject(parent), underMask_(DataStorage::ElementType::UInt8, ISize(64, 64))
{
    Style::registerStyleResources();
    moveCursor_ = loadCursor("move_select_16x16.png", 1, 1);

    // The shapes are added once here with empty geometry and fixed ids. Later calls only update
    // them by id, so an id used elsewhere must have been added here first.
    rectDecoration_.Reset(2, true, 2, 1.0f);
    rectDecoration_.SetColor(Qt::white);
    rectDecoration_.AddImage(DataStorage::PixelPlane(), IRect(), DPoint(0, 0), false, kImageId);
    rectDecoration_.SetStyle(8);
    rectDecoration_.AddArea(false, true, kAreaId, 0, 0, 0, 0);
    rectDecoration_.SetStyle(9);
    rectDecoration_.AddLines(nullptr, 0, true, kBracketsId);
    rectDecoration_.UpdateBounds();
    rectDecoration_.SetVisible(false);

    navigatorDecoration_.Reset(2, true, 2, 1.0f);
    navigatorDecoration_.SetColor(Qt::white);
    navigatorDecoration_.SetStipple(0x13333);
    navigatorDecoration_.AddArea(false, true, kAreaId, 0, 0, 0, 0);
    navigatorDecoration_.UpdateBounds();
    navigatorDecoration_.SetVisible(false);
}

PreviewRectTool::~PreviewRectTool()
{
    // The decorations and the mask are members whose addresses the viewports hold, so they must be
    // disconnected before this object's storage goes away.
    autoScroll.Stop();
    // A tool destroyed while attached leaves nothing connected behind.
    if (rectViewport_ && rectViewport_->IsConnected(&rectDecoration_))
        rectViewport_->DisconnectDecoration(&rectDecoration_);
    if (navigatorViewport_ && navigatorViewport_->IsConnected(&navigatorDecoration_))
        navigatorViewport_->DisconnectDecoration(&navigatorDecoration_);
    if (maskViewport_ && maskViewport_->IsConnected(&underMask_))
        maskViewport_->DisconnectSource(&underMask_);
}

GPU::FastViewport* PreviewRectTool::Served() const
{
    // The window has one viewport; a tool serving the second finds none.
    return viewportIndex_ == 0 ? MainViewport() : nullptr;
}

// Mouse handling starts from this, because converting points and clamping to the image make sense
// only with a non-empty base image.
GPU::FastViewport* PreviewRectTool::ServedWithImage() const
{
    GPU::FastViewport* v = Served();
    if (!v)
        return nullptr;
    const ISize size = v->BaseImageSize();
    return size.w > 0 && size.h > 0 ? v : nullptr;
}

// Maps the rectangle's local coordinates to the viewport: scale by s, then shift to where the
// rectangle's left top corner appears. With the image origin at 10, a scale of 0.5 and left = 100,
// the shift is 10 + 0.5 * 100 = 60. With no viewport, no image or an empty rectangle the former
// transform stays.
void PreviewRectTool::Place(GPU::Decoration& decoration, GPU::FastViewport* viewport, bool navigator)
{
    if (!viewport || rect_.isEmpty())
        return;
    const ISize size = viewport->BaseImageSize();
    if (size.w <= 0 || size.h <= 0)
        return;
    const DPoint o = viewport->ImageToViewport(DPoint(0, 0));
    DPoint s = viewport->ImageScale();
    // The navigator's overview may show a smaller source: main-image pixels
    // are divided by its scale (main pixels per overview pixel).
    if (navigator && Host()) {
        // With 4 main pixels per overview pixel and an overview drawn at scale 1, s becomes 0.25,
        // so a left edge of 400 lands 100 viewport pixels from the origin. A scale that is not
        // positive is ignored, which also avoids dividing by zero.
        const DPoint scale = Host()->Scale();
        if (scale.x > 0 && scale.y > 0)
            s = DPoint(s.x / scale.x, s.y / scale.y);
    }
    decoration.SetTransform(DAffineTransform(s.x, 0, 0, 0, s.y, 0, o.x + s.x * double(rect_.left),
                                             o.y + s.y * double(rect_.top), 1));
}

void PreviewRectTool::PlaceRect()
{
    Place(rectDecoration_, Served(), false);
}

void PreviewRectTool::PlaceNavigator()
{
    Place(navigatorDecoration_, HostViewport(), true);
}

// Must run after rect_ has its new value and before the mask is shown, since the mask does not
// follow the rectangle by itself.
void PreviewRectTool::RebuildMask()
{
    GPU::FastViewport* v = Served();
    if (!v)
        return;
    const ISize base = v->BaseImageSize();
    if (base.w <= 0 || base.h <= 0)
        return;
    if (underMask_.size() != base)
        underMask_.resize(base);
    const DataStorage::PixelFormat alpha({DataStorage::ChannelId::Alpha}, DataStorage::ElementType::UInt8);
    const uint8_t opaque = 255;
    const uint8_t clear = 0;
    // The whole plane is filled first and the hole cut second, which also erases the hole of the
    // previous rectangle.
    underMask_.fill(DataStorage::Region(IRect(0, 0, base.w, base.h)), &opaque, alpha);
    // The rectangle may reach beyond the image when clampToImage is off, so only the part inside
    // the mask is written.
    const IRect inside = rect_.intersected(IRect(0, 0, base.w, base.h));
    if (!inside.isEmpty())
        underMask_.fill(DataStorage::Region(inside), &clear, alpha);
    underMask_.commitUpdates();
}

// Does nothing unless Attach connected the mask, so switching maskUnderPreview_ on while attached
// has no visible effect until the next Attach.
void PreviewRectTool::ShowMask(bool show)
{
    if (maskViewport_ && maskViewport_->IsConnected(&underMask_))
        maskViewport_->SetSourceVisible(&underMask_, show);
}

void PreviewRectTool::ShowPreviewShape(bool show)
{
    rectDecoration_.BeginUpdate();
    rectDecoration_.SetShapeVisible(kImageId, show);
    rectDecoration_.EndUpdate();
}

// Called by the owner, so it emits nothing. The rectangle is also recorded as the last emitted
// one, and a later drag is reported only if it ends somewhere else.
void PreviewRectTool::SetRect(const IRect& r, bool showPreview)
{
    rectDecoration_.SetVisible(!r.isEmpty() && enabled_);
    if (r.isEmpty())
        return;
    // Both values are compared because a drag changes rect_ but not lastEmittedRect_. Setting the
    // rectangle that is already known ends here, before showPreview is looked at.
    if (r == rect_ && r == lastEmittedRect_)
        return;
    rect_ = r;
    lastEmittedRect_ = r;
    const double w = double(width64(r));
    const double h = double(height64(r));
    GPU::FastViewport* served = Served();

    rectDecoration_.BeginUpdate();
    // The rectangle's right and bottom are exclusive while the area is given by its last pixel, so
    // a width of 200 runs from 0 to 199.
    rectDecoration_.UpdateArea(kAreaId, false, 0, 0, w - 1, h - 1);
    const double tx = 0.15 * w;
    const double ty = 0.15 * h;
    // The bracket arms are 15% of each side, and the shorter one must exceed the threshold. At
    // zoom 1 a 200 x 100 rectangle has arms of 30 and 15 and passes, while 200 x 60 gives only 9
    // and the lines are not updated.
    const double threshold = served ? 10.0 * served->ImageZoom() : 10.0;
    if (std::min(tx, ty) > threshold) {
        // Eight segments as pairs of points, two for each corner. They run two units outside the
        // area on every side: at -2 before its first pixel and at w + 1 after its last, w - 1.
        const DPoint brackets[16] = {
            {-2, ty},         {-2, -2},         {-2, -2},         {tx, -2},
            {w - tx, -2},     {w + 1, -2},      {w + 1, -2},      {w + 1, ty},
            {w + 1, h - ty},  {w + 1, h + 1},   {w + 1, h + 1},   {w - tx, h + 1},
            {tx, h + 1},      {-2, h + 1},      {-2, h + 1},      {-2, h - ty},
        };
        rectDecoration_.UpdateLines(kBracketsId, brackets, 16);
    }
    if (hasPreview_)
        rectDecoration_.SetShapeVisible(kImageId, showPreview);
    rectDecoration_.EndUpdate();

    if (served) {
        PlaceRect();
        if (maskUnderPreview_) {
            if (showPreview && hasPreview_) {
                RebuildMask();
                ShowMask(true);
            } else {
                ShowMask(false);
            }
        }
    }
    navigatorDecoration_.BeginUpdate();
    navigatorDecoration_.UpdateArea(kAreaId, false, 0, 0, w - 1, h - 1);
    navigatorDecoration_.EndUpdate();
    PlaceNavigator();
}

// Passing an empty plane when no preview is held changes nothing, so clearing repeatedly is cheap.
void PreviewRectTool::SetPreviewImage(const DataStorage::PixelPlane& image)
{
    const bool had = hasPreview_;
    hasPreview_ = image.width() > 0 && image.height() > 0;
    if (!hasPreview_ && !had)
        return;
    // A preview that arrives during a drag is stored but kept hidden. The release then either
    // shows it, if the rectangle ended where it was last reported, or drops it through Report.
    const bool show = hasPreview_ && dragState_ == 0;
    if (maskUnderPreview_ && Served()) {
        if (show)
            RebuildMask();
        ShowMask(show);
    }
    rectDecoration_.BeginUpdate();
    rectDecoration_.UpdateImage(kImageId, image, image.rect(), DPoint(0, 0));
    rectDecoration_.SetShapeVisible(kImageId, show);
    rectDecoration_.EndUpdate();
}

// Switching off also abandons a drag in progress without reporting it. Asking for the state
// already held does nothing, not even clearing the rectangle.
void PreviewRectTool::SetEnabled(bool on, bool clearRect)
{
    if (enabled_ == on)
        return;
    enabled_ = on;
    if (!on) {
        pressed_ = false;
        dragState_ = 0;
        autoScroll.Stop();
        if (clearRect)
            rect_ = IRect();
    }
    // Comes after enabled_ is changed, because UpdateCursor reads it to decide between taking the
    // cursor and giving it back.
    UpdateCursor(kCursorRefresh);
    if (GPU::FastViewport* served = Served()) {
        if (on) {
            if (!served->IsConnected(&rectDecoration_)) {
                served->ConnectDecoration(&rectDecoration_);
                rectViewport_ = served;
            }
            PlaceRect();
        }
        if (!rect_.isEmpty())
            rectDecoration_.SetVisible(on);
    }
    if (GPU::FastViewport* nav = HostViewport()) {
        if (on) {
            if (!nav->IsConnected(&navigatorDecoration_)) {
                nav->ConnectDecoration(&navigatorDecoration_);
                navigatorViewport_ = nav;
            }
            PlaceNavigator();
        }
        if (!rect_.isEmpty())
            navigatorDecoration_.SetVisible(on);
    }
}

void PreviewRectTool::Attach(ImageWindow* window)
{
    AbstractTool::Attach(window);
    GPU::FastViewport* served = Served();
    if (maskUnderPreview_ && served) {
        // The mask is connected hidden and becomes visible only with a preview. The viewport's
        // fill colour is replaced for as long as the mask is connected, and Detach needs the saved
        // value to put it back.
        served->ConnectSource(&underMask_, DPoint(0, 0), kUnderMaskScheme, 1, nullptr, 1.0f);
        served->SetSourceVisible(&underMask_, false);
        maskViewport_ = served;
        savedFillColor_ = served->FillColor();
        served->SetFillColor(Qt::transparent);
    }
    rectDecoration_.SetVisible(false);
    if (!served)
        return;
    if (!served->IsConnected(&rectDecoration_))
        served->ConnectDecoration(&rectDecoration_);
    rectViewport_ = served;
    if (enabled_ && ServedWithImage()) {
        PlaceRect();
        // An empty rectangle has nothing to outline.
        rectDecoration_.SetVisible(!rect_.isEmpty());
        UpdateCursor(kCursorRefresh);
    }
}

// Works on the recorded viewports and not on Served(), so it undoes exactly what was connected,
// even if viewportIndex_ has changed since. The rectangle and the preview are kept for the next
// Attach.
void PreviewRectTool::Detach()
{
    autoScroll.Stop();
    pressed_ = false;
    dragState_ = 0;
    if (rectViewport_ && rectViewport_->IsConnected(&rectDecoration_))
        rectViewport_->DisconnectDecoration(&rectDecoration_);
    rectViewport_ = nullptr;
    if (maskViewport_ && maskViewport_->IsConnected(&underMask_)) {
        maskViewport_->SetFillColor(savedFillColor_);
        maskViewport_->DisconnectSource(&underMask_);
    }
    maskViewport_ = nullptr;
    AbstractTool::Detach();
}

void PreviewRectTool::SetHost(Navigator* navigator)
{
    AbstractTool::SetHost(navigator);
    GPU::FastViewport* nav = HostViewport();
    if (!nav)
        return;
    // Finer ants on the small overview; never below one pixel, so that a
    // navigator shown again and again keeps a usable pattern.
    GPU::FastViewport::sPattern ants;
    // The pattern is read back from the viewport and halved on each call, so a size of 8 goes to
    // 4, 2, 1 and then stays at 1.
    nav->AntsPattern(ants);
    ants.size = std::max(ants.size / 2, 1);
    nav->SetAntsPattern(ants);
    navigatorDecoration_.SetVisible(false);
    if (!nav->IsConnected(&navigatorDecoration_))
        nav->ConnectDecoration(&navigatorDecoration_);
    navigatorViewport_ = nav;
    if (enabled_ && ServedWithImage() && !rect_.isEmpty()) {
        PlaceNavigator();
        navigatorDecoration_.SetVisible(true);
    }
}

void PreviewRectTool::ResetHost()
{
    if (navigatorViewport_ && navigatorViewport_->IsConnected(&navigatorDecoration_))
        navigatorViewport_->DisconnectDecoration(&navigatorDecoration_);
    navigatorViewport_ = nullptr;
    AbstractTool::ResetHost();
}

// The move cursor appears as soon as the left button goes down in the rectangle, before the start
// distance is reached. It is set only if CursorStateTakes accepts the state.
void PreviewRectTool::UpdateCursor(int state)
{
    if (!Served() || state == kCursorGiveBack || !enabled_) {
        CursorStateTakes(kCursorGiveBack);
        return;
    }
    if (CursorStateTakes(state))
        SetViewCursor(dragState_ != 0 ? moveCursor_ : QCursor(Qt::ArrowCursor));
}

// The transform depends on the view's scale and origin, so zooming, scrolling and resizing all end
// here to place the outline again.
void PreviewRectTool::Redraw()
{
    GPU::FastViewport* served = Served();
    if (enabled_ && served && served->IsVisible())
        PlaceRect();
}

void PreviewRectTool::ActiveViewportChanged(int)
{
    autoScroll.Stop();
    pressed_ = false;
    Redraw();
}

void PreviewRectTool::OnImageZoomed(double)
{
    Redraw();
}

void PreviewRectTool::OnViewportMoved(DPoint)
{
    Redraw();
}

void PreviewRectTool::OnViewportSized(ISize)
{
    Redraw();
}

void PreviewRectTool::OnNavigatorSized(ISize)
{
    GPU::FastViewport* served = Served();
    if (enabled_ && served && served->IsVisible())
        PlaceNavigator();
}

// A press outside the rectangle is not consumed, though pressed_ is set for it too. The right
// button only reveals the unfiltered image, while the left one also prepares a drag.
void PreviewRectTool::OnMousePress(const IPoint& point, int, int, int button, bool* consumed, qint64,
                                   const PenState*)
{
    qCDebug(dataViewLog, "OnMousePress() enter\n");
    GPU::FastViewport* served = ServedWithImage();
    if (!enabled_ || rect_.isEmpty() || !served)
        return;
    pressed_ = true;
    const IPoint p = served->ViewportToImagePixel(point);
    if (!rect_.contains(p.x, p.y))
        return;
    if (consumed)
        *consumed = true;
    if ((button == Qt::LeftButton || button == Qt::RightButton) && hasPreview_) {
        // While the button is held the rectangle shows the unfiltered image.
        ShowPreviewShape(false);
        if (maskUnderPreview_)
            ShowMask(false);
    }
    if (button == Qt::LeftButton) {
        dragState_ = 1;
        // Two press positions are kept: the viewport one measures the start distance, and the
        // image one gives the offset of the rectangle.
        pressPoint_ = point;
        pressImagePoint_ = p;
        rectAtPress_ = rect_;
        UpdateCursor(kCursorRefresh);
    }
}

// The offset is taken from the rectangle at the press, not from its current place, so clamping
// does not add up. With left at 20, moving 50 pixels left gives -30, clamped to 0; coming back to
// 10 pixels left of the press gives 10, under the pointer again.
void PreviewRectTool::MoveRect(const IPoint& point)
{
    GPU::FastViewport* served = ServedWithImage();
    if (!served || rect_.isEmpty())
        return;
    if (dragState_ == 1) {
        // The distance is the sum of both axes. With a start distance of 10, moving by 6 and 3 is
        // still a click, and 6 and 4 starts the drag. Once in state 2 the test is not repeated, so
        // the rectangle can return to its start.
        const int distance = std::abs(point.x - pressPoint_.x) + std::abs(point.y - pressPoint_.y);
        if (distance < QApplication::startDragDistance())
            return;
        dragState_ = 2;
    }
    const IPoint p = served->ViewportToImagePixel(point);
    const int64_t dx = int64_t(p.x) - pressImagePoint_.x;
    const int64_t dy = int64_t(p.y) - pressImagePoint_.y;
    auto sat = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    IRect r(sat(rectAtPress_.left + dx), sat(rectAtPress_.top + dy), sat(rectAtPress_.right + dx),
            sat(rectAtPress_.bottom + dy));
    if (clampToImage)
        r = clampRectToImage(r, served->BaseImageSize());
    if (r == rect_)
        return;
    rect_ = r;
    PlaceRect();
    PlaceNavigator();
}

void PreviewRectTool::OnMouseMove(const IPoint& point, int, int, bool* consumed, qint64, const PenState*)
{
    if (!enabled_ || rect_.isEmpty() || dragState_ == 0)
        return;
    if (consumed)
        *consumed = true;
    MoveRect(point);
    autoScroll.Update(this, Window(), point);
}

void PreviewRectTool::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != autoScroll.TimerId()) {
        QObject::timerEvent(event);
        return;
    }
    // With practically no velocity on either axis there is nothing left to scroll, so the timer
    // ends itself.
    if (std::abs(autoScroll.velocity.x) <= kVelocityEpsilon && std::abs(autoScroll.velocity.y) <= kVelocityEpsilon) {
        autoScroll.Stop();
        return;
    }
    // Scrolling changes the image pixel under a pointer that is not moving and sends no mouse
    // move, so the rectangle is moved here from the current cursor position.
    autoScroll.Step(this, Window(), {});
    if (GPU::FastViewport* active = ActiveViewport()) {
        const QPoint p = active->MapFromGlobal(QCursor::pos());
        MoveRect(IPoint(p.x(), p.y()));
    }
}

// The old preview belongs to the former place and is dropped before the signal, so that a slot
// that supplies a new one at once does not have it removed again.
void PreviewRectTool::Report()
{
    lastEmittedRect_ = rect_;
    SetPreviewImage(DataStorage::PixelPlane());
    // QRect built from two points includes the second one: edges 100 and 300 give 100..299, a
    // width of 200.
    emit effectRectChanged(QRect(QPoint(rect_.left, rect_.top), QPoint(rect_.right - 1, rect_.bottom - 1)));
}

void PreviewRectTool::OnMouseRelease(const IPoint& point, int, int, int, bool* consumed, qint64, const PenState*)
{
    qCDebug(dataViewLog, "OnMouseRelease() enter\n");
    if (!enabled_ || rect_.isEmpty() || !ServedWithImage() || !pressed_)
        return;
    pressed_ = false;
    if (dragState_ != 0) {
        if (consumed)
            *consumed = true;
        autoScroll.Stop();
        // The last move runs while dragState_ is still set. In state 0 MoveRect would skip the
        // start distance, and a slightly shaky click would shift the rectangle.
        MoveRect(point);
        dragState_ = 0;
        UpdateCursor(kCursorRefresh);
        if (rect_ != lastEmittedRect_) {
            Report();
            return;
        }
    }
    if (hasPreview_) {
        if (consumed)
            *consumed = true;
        if (maskUnderPreview_)
            ShowMask(true);
        ShowPreviewShape(true);
    }
}

// Only a left double click inside the image but outside the rectangle moves it. The rectangle is
// centred on the pixel clicked and may then be pushed back by clamping.
void PreviewRectTool::OnMouseDblClick(const IPoint& point, int, int, int button, bool* consumed, qint64,
                                      const PenState*)
{
    qCDebug(dataViewLog, "OnMouseDblClick() enter\n");
    GPU::FastViewport* served = ServedWithImage();
    if (!enabled_ || rect_.isEmpty() || !served)
        return;
    pressed_ = true;
    if (button != Qt::LeftButton || dragState_ != 0)
        return;
    if (consumed)
        *consumed = true;
    const IPoint p = served->ViewportToImagePixel(point);
    const ISize base = served->BaseImageSize();
    if (p.x < 0 || p.y < 0 || p.x >= base.w || p.y >= base.h || rect_.contains(p.x, p.y))
        return;
    const int64_t w = width64(rect_);
    const int64_t h = height64(rect_);
    // Integer halves put the clicked pixel in the middle: a width of 5 starts 2 pixels before it
    // and a width of 200 starts 100 before it.
    const int64_t left = int64_t(p.x) - w / 2;
    const int64_t top = int64_t(p.y) - h / 2;
    auto sat = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // MoveRect is reused for clamping and placing. The press point equals the current point, so
    // the offset is zero, and state 2 bypasses the start distance.
    rectAtPress_ = IRect(sat(left), sat(top), sat(left + w), sat(top + h));
    pressPoint_ = point;
    pressImagePoint_ = p;
    dragState_ = 2;
    MoveRect(point);
    dragState_ = 0;
    if (rect_ != lastEmittedRect_)
        Report();
}

} // namespace Pelor::DataView
