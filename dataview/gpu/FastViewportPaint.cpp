// The fast viewport's side of its widget: binding, visibility, GPU clean-up,
// and the frame loop (deferred and merged repaint requests, 32 ms animation
// frames, the frame test that collects the pixels to redraw, and the paint
// that clears the background and draws sources and decorations through a
// partial-draw mask of the changed pixels).

#include "dataview/gpu/FastViewport.h"

#include "cmm/manager/ManagerProfile.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/DataViewLog.h"
#include "dataview/gpu/ClipperItem.h"
#include "dataview/gpu/Decoration.h"
#include "dataview/gpu/DrawItemWO.h"
#include "dataview/gpu/GPUWidget.h"
#include "dataview/gpu/RepaintBlocks.h"

#include <QApplication>
#include <QCursor>
#include <QThread>
#include <QTimerEvent>

#include <GL/gl.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Pelor::GPU {

namespace FastViewportPaintDetail {
namespace {

// Length of one animation frame: frameCounter_ counts in these units, ScheduleAnimation falls back
// to this interval, and the animation counter handed to the widget is frames times this value.
constexpr int kFrameMs = 32;

} // namespace
} // namespace FastViewportPaintDetail


// A clip area made of the frame's changed rectangles, written into the depth
// buffer so that a partial frame draws only there.
class FastViewport::sPartialDrawMask : public ClipperItem {
public:
    // Marks a clipper as a partial mask in its State(), so DrawList can recognise a change from
    // the source mask to the decoration mask, which carry the same rectangles.
    static constexpr uint32_t kPartialMaskBit = 1u << 10;

    sPartialDrawMask() { state_ = Inclusive | kPartialMaskBit; }

    // Takes rectangles in viewport pixels. The single rectangles are kept for ApplyClip, while the
    // inherited rect_ and mappedRect_ only get their common bounds.
    void SetRegion(const DataStorage::Region& region)
    {
        rects_ = region.rects();
        bounds_ = region.boundingRect();
        const DRect b(bounds_.left, bounds_.top, bounds_.right, bounds_.bottom);
        rect_ = b;
        mappedRect_ = b;
    }
    void PrepareClip(IRect&, const IRect&) override {}
    // The region argument is ignored on purpose: DrawList passes the entry's affected rectangle,
    // which belongs to an item's own clipper and says nothing about this mask.
    void ApplyClip(FastViewport* viewport, const DataStorage::Region&) override
    {
        if (GPUWidget* widget = viewport->Widget())
            widget->ClearRects(rects_);
    }

private:
    std::vector<IRect> rects_;
    IRect bounds_;
};

// ---- Device pixels ---------------------------------------------------------

IRect FastViewport::DeviceRect(const IRect& r, const IPoint& origin, double dpr)
{
    // The edges are rounded, not the width and height, so neighbouring rectangles still share an
    // edge after scaling. At a ratio of 1.5 the spans 1..2 and 2..3 become 2..3 and 3..5: no gap
    // and no overlap, though the widths differ.
    const IRect m = r.translated(origin);
    return IRect(roundToInt(m.left * dpr), roundToInt(m.top * dpr), roundToInt(m.right * dpr),
                 roundToInt(m.bottom * dpr));
}

// Flips y because GL counts from the bottom. For the viewport (10, 20, 110, 70) in a widget 200
// high at ratio 2, vd is (20, 40, 220, 140) and hd is 400, which gives (20, 260, 220, 360). The
// result's top is therefore the lower edge on screen.
IRect FastViewport::GLViewportBox(const IRect& viewportRect, int widgetHeight, double dpr)
{
    const IRect vd = DeviceRect(IRect(0, 0, viewportRect.width(), viewportRect.height()), viewportRect.topLeft(), dpr);
    const int hd = roundToInt(dpr * widgetHeight);
    return IRect(vd.left, hd - vd.bottom, vd.right, hd - vd.bottom + vd.height());
}

// ---- Widget access ---------------------------------------------------------

bool FastViewport::WidgetVisible() const
{
    return widget_ && widget_->isVisible();
}

bool FastViewport::WidgetReady() const
{
    return widget_ && widget_->IsGPUReady();
}

void FastViewport::RequestWidgetUpdate()
{
    if (widget_)
        widget_->RequestUpdate();
}

bool FastViewport::BeginWidgetGPU()
{
    return widget_ && widget_->BeginGPU();
}

void FastViewport::EndWidgetGPU()
{
    if (widget_)
        widget_->EndGPU();
}

OGL* FastViewport::CurrentContext() const
{
    return widget_ ? widget_->CurrentContext() : nullptr;
}

QPoint FastViewport::MapFromGlobal(const QPoint& global) const
{
    // Without a widget the global position is taken as if it were already in widget pixels.
    const QPoint local = widget_ ? widget_->mapFromGlobal(global) : global;
    return local - QPoint(viewportRect_.left, viewportRect_.top);
}

void FastViewport::SetCursor(const QCursor& cursor)
{
    if (widget_)
        widget_->setCursor(cursor);
}

void FastViewport::SetBlankCursor()
{
    if (widget_)
        widget_->SetBlankCursor();
}

// ---- Binding ---------------------------------------------------------------

void FastViewport::AdoptWidgetProfile()
{
    auto* manager = DataStorage::cManagerCMM_Profile::Instance();
    if (!widget_ || !manager)
        return;
    // The screen's own profile comes first and sRGB is the fallback. Without a widget or manager
    // the early return leaves monitorProfile_ as it was.
    CMM::cProfile::ptr_t profile = manager->GetProfile(DataStorage::cManagerCMM_Profile::ScreenProfileName(widget_));
    if (!profile)
        profile = manager->GetProfile(QStringLiteral("*sRGB"));
    monitorProfile_ = profile;
}

// Rebinding runs in a fixed order: release GPU objects while widget_ still names the old widget,
// because OnCleanupGPU checks readiness through it, then switch the pointers, connect, and adopt
// the new screen's profile. Passing null only unbinds.
void FastViewport::SetGPUWidget(GPUWidget* widget)
{
    if (widget == widget_)
        return;
    // Remembered because monitorProfile_ is reset below. The comparison after adoption skips the
    // refresh when both widgets use the same profile object.
    const CMM::cProfile::ptr_t before = monitorProfile_;
    if (widgetObject_) {
        disconnect(widgetObject_, nullptr, this, nullptr);
        // A widget on its way out (unbound from its destroyed signal) has
        // already released its video memory and is not touched again.
        const bool whole = qobject_cast<GPUWidget*>(widgetObject_) != nullptr;
        if (whole && widget_->IsGPUReady() && widget_->BeginGPU()) {
            OnCleanupGPU(false);
            widget_->EndGPU();
        }
        monitorProfile_ = CMM::cProfile::ptr_t();
    }
    widget_ = widget;
    widgetObject_ = widget;
    if (!widget_)
        return;
    connect(widget_, &GPUWidget::ScreenChanged, this, &FastViewport::OnScreenChanged);
    connect(widget_, &GPUWidget::VisibleChanged, this, &FastViewport::OnVisibleChanged);
    connect(widget_, &GPUWidget::CleanupGPU, this, &FastViewport::OnCleanupGPU);
    connect(widget_, &GPUWidget::TestPaintGPU, this, &FastViewport::OnTestPaintGPU);
    connect(widget_, &GPUWidget::PaintGPU, this, &FastViewport::OnPaintGPU);
    // A widget destroyed while bound leaves the viewport unbound rather than
    // holding a dangling pointer.
    connect(widgetObject_, &QObject::destroyed, this, [this](QObject* object) {
        // The QObject pointer is compared because destroyed is emitted from the QObject
        // destructor, when the GPUWidget part no longer exists.
        if (widgetObject_ == object) {
            widget_ = nullptr;
            widgetObject_ = nullptr;
            monitorProfile_ = CMM::cProfile::ptr_t();
            StopTimer();
        }
    });
    AdoptWidgetProfile();
    if (monitorProfile_.get() != before.get())
        RefreshForProfile();
    widget_->RequestUpdate();
}

void FastViewport::OnScreenChanged()
{
    fullRepaint_ = true;
}

void FastViewport::OnVisibleChanged(bool show)
{
    // While the viewport's own flag is off, changes of the widget's visibility have no effect
    // here.
    if (!visible_)
        return;
    if (!show) {
        state_ = -1;
        StopTimer();
        return;
    }
    fullRepaint_ = true;
    // State -1 means the transform was held back while hidden, so it is brought up to date through
    // UpdateBaseImage on showing.
    if (state_ < 0)
        UpdateBaseImage();
}

// Does not enter the GPU context itself, so the caller must have done so, as SetGPUWidget does.
// With onlyVRAM_Objects set, nothing is released.
void FastViewport::OnCleanupGPU(bool onlyVRAM_Objects)
{
    if (onlyVRAM_Objects || !WidgetReady())
        return;
    for (DrawItemWO* item : sources_)
        item->ReleaseGPU(this);
    for (Decoration* decoration : decorations_)
        decoration->ReleaseGPU(this);
    ReleasePatternTextures();
}

// Unlike OnCleanupGPU this enters the GPU context itself, and only if something is held. If entry
// fails, nothing is released and the objects stay with their owners.
void FastViewport::ReleaseAllGPU()
{
    bool any = PatternTexturesHeld();
    for (DrawItemWO* item : sources_)
        any = any || item->HasGPUObjects();
    for (Decoration* decoration : decorations_)
        any = any || decoration->HasGPUObjects();
    if (!any || !BeginWidgetGPU())
        return;
    for (DrawItemWO* item : sources_) {
        if (item->HasGPUObjects())
            item->ReleaseGPU(this);
    }
    for (Decoration* decoration : decorations_) {
        if (decoration->HasGPUObjects())
            decoration->ReleaseGPU(this);
    }
    ReleasePatternTextures();
    EndWidgetGPU();
}

// ---- Repaint scheduling ----------------------------------------------------

void FastViewport::StopTimer()
{
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void FastViewport::RestartFrameClock()
{
    // Clock and shift must be reset together, since a stale shift would make the elapsed time in
    // timerEvent negative. frameCounter_ is left alone, so animations continue from where they
    // were.
    frameClock_.start();
    frameClockShift_ = 0;
}

// Merges requests into one timer. With an interval of 100 ms pending, a request for 60 changes
// nothing (100 <= 120), while one for 40 restarts the timer at 40 (100 > 80). Requests made while
// hidden are dropped.
void FastViewport::Repaint(int deferMS)
{
    if (!WidgetVisible() || !visible_)
        return;
    // With no active application window, short deferrals go straight to the widget, without the
    // timer and without being counted as pending.
    if (WidgetReady() && !QApplication::activeWindow() && deferMS < FastViewportPaintDetail::kFrameMs) {
        widget_->RequestUpdate();
        return;
    }
    deferMS = std::max(deferMS, 0);
    ++pendingRequests_;
    if (timerId_ == 0) {
        RestartFrameClock();
    } else {
        if (interval_ <= 2 * deferMS)
            return;
        // Only the timer is replaced, not the clock, so time already waited counts towards the
        // shorter interval.
        StopTimer();
    }
    interval_ = deferMS;
    // The timer ticks at half the interval and timerEvent waits until the full interval has
    // passed, which limits the overshoot of a coarse timer.
    timerId_ = startTimer(deferMS / 2, Qt::CoarseTimer);
}

void FastViewport::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != timerId_ || timerId_ == 0)
        return;
    const int64_t elapsed = frameClock_.isValid() ? frameClock_.elapsed() - frameClockShift_ : 0;
    if (elapsed < interval_)
        return;
    // The clock moves forward by whole frames; the remainder carries over.
    const int64_t frames = elapsed / FastViewportPaintDetail::kFrameMs;
    // With 70 ms elapsed, frames is 2, the shift grows by 64 and 6 ms remain for the next tick.
    // Below 32 ms the counter stays put, yet the update is still requested.
    frameClockShift_ += frames * FastViewportPaintDetail::kFrameMs;
    frameCounter_ += frames;
    // Stays set until ScheduleAnimation clears it, so the next frame test passes it to the items
    // even if this tick requests no update.
    animationStep_ = true;
    if (WidgetReady()) {
        if (!QApplication::activeWindow()) {
            const QPoint p = MapFromGlobal(QCursor::pos());
            // In an inactive application, ticks are slowed and draw nothing unless the cursor is
            // over the viewport. The timer keeps running, so the request is served once the cursor
            // enters or a window becomes active.
            if (!ViewportRect().contains(p)) {
                QThread::msleep(16);
                return;
            }
        }
        widget_->RequestUpdate();
    } else {
        QThread::msleep(16);
    }
}

// Ends a frame: called by the frame test if there is nothing to draw, otherwise by the paint. The
// timer survives only if requests arrived since the frame test reset the count.
void FastViewport::ScheduleAnimation()
{
    animationStep_ = false;
    if (pendingRequests_ == 0) {
        StopTimer();
        return;
    }
    // A running interval from 32 to 64 ms is kept. Others, such as 10 or 100, are replaced by 32.
    if (timerId_ != 0 && interval_ >= FastViewportPaintDetail::kFrameMs && interval_ <= 2 * FastViewportPaintDetail::kFrameMs)
        return;
    if (timerId_ != 0)
        StopTimer();
    else
        RestartFrameClock();
    interval_ = FastViewportPaintDetail::kFrameMs;
    timerId_ = startTimer(FastViewportPaintDetail::kFrameMs / 2, Qt::CoarseTimer);
}

// ---- Frame test ------------------------------------------------------------

void FastViewport::PrepareItem(DrawItemGPU* item, const IRect& clip, std::vector<DrawEntry>& list)
{
    DataStorage::Region itemRegion;
    // False leaves the item out of this frame: it adds no pixels and is not drawn.
    if (!item->Prepare(this, itemRegion, clip, animationStep_, pendingRequests_))
        return;
    ClipperItem* clipper = item->Clipper();
    IRect affected;
    if (clipper && !clipper->MappedRect().isEmpty()) {
        clipper->PrepareClip(affected, clip);
        const bool overlaps = !affected.isEmpty() && affected.intersects(itemRegion.boundingRect());
        // An inclusive clipper that misses the item's region hides the item, so it is skipped. An
        // exclusive one that misses it has nothing to cut away and is dropped, and the item is
        // drawn without it.
        if (clipper->IsInclusive()) {
            if (!overlaps)
                return;
        } else if (!overlaps) {
            clipper = nullptr;
        }
    } else {
        clipper = nullptr;
    }
    if (region_.isEmpty())
        region_ = itemRegion;
    else
        for (const IRect& r : itemRegion.rects())
            region_.addRect(r);
    // Listed whatever its own region is, since pixels changed by other items may cover it.
    // DrawList decides against the united region.
    list.push_back(DrawEntry{item, clipper, affected});
}

void FastViewport::OnTestPaintGPU(bool forceRepaint, int* paints, int* present)
{
    if (forceRepaint)
        fullRepaint_ = true;
    // Cleared before the early return, so that a hidden viewport or one without a context leaves
    // OnPaintGPU nothing to do. fullRepaint_ is not consumed on that path and waits for the next
    // frame.
    region_.clear();
    clearBackground_ = clearAll_ = drawSources_ = imageSmaller_ = false;
    sourceDraws_.clear();
    decorationDraws_.clear();
    // Preparing uploads textures: only inside the widget's GPU entry.
    if (!WidgetVisible() || !visible_ || viewportRect_.isEmpty() || !CurrentContext())
        return;

    // Reset before the items prepare, so requests raised from here on keep the animation timer
    // going.
    pendingRequests_ = 0;
    BuildPatternTextures();

    const ISize view = ViewportSize();
    viewRect_ = IRect(0, 0, view.w, view.h);
    const ISize base = BaseImageSize();
    const bool hasBase = base.w > 0 && base.h > 0;
    if (hasBase) {
        imageRect_ = ImageRectToViewport(IRect(0, 0, base.w, base.h));
        if (!imageRect_.isEmpty())
            imageRect_ = imageRect_.intersected(viewRect_);
    } else {
        imageRect_ = viewRect_;
    }

    clearBackground_ = true;
    if (!imageRect_.isEmpty() && hasBase) {
        drawSources_ = true;
        imageSmaller_ = imageRect_.width() < viewRect_.width() || imageRect_.height() < viewRect_.height();
        if (objectName() != QLatin1String(kNavigatorName)) {
            // Image covering the view: background cleared only on a full repaint. Smaller image:
            // at least the margins are cleared. In an 800 x 600 view, a 400 x 300 image gives
            // 480000 < 1080000, so a full repaint clears everything; a 200 x 200 image gives
            // 480000 > 360000, so only the margins are cleared.
            if (!imageSmaller_)
                clearBackground_ = fullRepaint_;
            else if (viewRect_.area() < 9 * imageRect_.area())
                clearAll_ = fullRepaint_;
        }
        // With the image covering the view there are no margins to clear, so a wanted clear has to
        // be a whole one.
        if (clearBackground_ && !imageSmaller_ && !clearAll_)
            clearAll_ = true;
    } else {
        clearAll_ = true;
    }

    // A whole clear wipes every pixel of the viewport, so all of it must count as changed.
    if (fullRepaint_ || (clearBackground_ && clearAll_))
        region_.addRect(viewRect_);

    if (drawSources_) {
        for (DrawItemWO* item : sources_)
            PrepareItem(item, imageRect_, sourceDraws_);
    }
    for (Decoration* decoration : decorations_)
        PrepareItem(decoration, viewRect_, decorationDraws_);

    // Can be dropped before the paint, because its effect now lives in region_ and the clear
    // flags.
    fullRepaint_ = false;
    // OnPaintGPU returns at once on an empty region, so the timer has to be settled here.
    if (region_.isEmpty())
        ScheduleAnimation();
    else if (paints)
        *paints += 1;
    if (present)
        *present += 1;
}

// ---- Paint -----------------------------------------------------------------

void FastViewport::DrawList(const std::vector<DrawEntry>& list, ClipperItem*& active)
{
    for (const DrawEntry& entry : list) {
        if (!entry.item->Intersects(region_))
            continue;
        if (entry.clipper != active) {
            if (entry.clipper) {
                // True only between the two partial masks, which OnPaintGPU fills from the same
                // region_.
                const bool shareMask = active && (active->State() & sPartialDrawMask::kPartialMaskBit) &&
                                       (entry.clipper->State() & sPartialDrawMask::kPartialMaskBit);
                widget_->BeginDepthMask(!shareMask, entry.clipper->IsInclusive() ? 1.0f : 0.0f);
                entry.clipper->ApplyClip(this, DataStorage::Region(entry.affected));
                widget_->EndDepthMask();
            } else {
                widget_->EndDepthTest();
            }
            active = entry.clipper;
        }
        entry.item->Draw(this, region_);
    }
}

void FastViewport::OnPaintGPU()
{
    // Relies on the rectangles, flags and lists left by the preceding frame test.
    if (region_.isEmpty() || !widget_)
        return;
    const double dpr = widget_->devicePixelRatioF();
    const IRect vd = DeviceRect(viewRect_, viewportRect_.topLeft(), dpr);
    const IRect id = DeviceRect(imageRect_, viewportRect_.topLeft(), dpr);
    const int hd = roundToInt(dpr * widget_->height());
    const IRect box = GLViewportBox(viewportRect_, widget_->height(), dpr);
    glViewport(box.left, box.top, box.width(), box.height());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Top is 0 and bottom the height, so items draw in viewport pixels with y downward, whatever
    // the device-pixel ratio.
    glOrtho(0, viewRect_.width(), viewRect_.height(), 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    auto scissor = [&](const IRect& r) { glScissor(r.left, hd - r.bottom, r.width(), r.height()); };
    if (clearBackground_) {
        glClearColor(GLclampf(backgroundColor_.redF()), GLclampf(backgroundColor_.greenF()),
                     GLclampf(backgroundColor_.blueF()), GLclampf(backgroundColor_.alphaF()));
        if (clearAll_) {
            // glClear ignores the GL viewport, so a viewport smaller than its widget needs the
            // scissor to spare its neighbours.
            const bool whole = viewportRect_.left == 0 && viewportRect_.top == 0 &&
                               viewportRect_.width() == widget_->width() &&
                               viewportRect_.height() == widget_->height();
            if (whole) {
                glClear(GL_COLOR_BUFFER_BIT);
            } else {
                glEnable(GL_SCISSOR_TEST);
                scissor(vd);
                glClear(GL_COLOR_BUFFER_BIT);
                glDisable(GL_SCISSOR_TEST);
            }
        } else {
            glEnable(GL_SCISSOR_TEST);
            IRect margins[4];
            // Cuts the image out of the viewport, leaving at most four strips.
            const int n = DataStorage::subtractRect(vd, id, margins);
            for (int i = 0; i < n; ++i) {
                scissor(margins[i]);
                glClear(GL_COLOR_BUFFER_BIT);
            }
            glDisable(GL_SCISSOR_TEST);
        }
    }
    widget_->SetAnimationCounter(uint64_t(frameCounter_) * FastViewportPaintDetail::kFrameMs);

    sPartialDrawMask sourceMask;
    sPartialDrawMask decorationMask;
    // After a whole clear everything is redrawn and no mask is needed. Otherwise items without a
    // clipper of their own get the mask; items with one keep it.
    if (!(clearBackground_ && clearAll_)) {
        sourceMask.SetRegion(region_);
        decorationMask.SetRegion(region_);
        for (DrawEntry& entry : sourceDraws_) {
            if (!entry.clipper)
                entry.clipper = &sourceMask;
        }
        // A second mask object makes the step to the decorations a change of clipper, so its
        // rectangles are applied again after the image scissor is off.
        for (DrawEntry& entry : decorationDraws_) {
            if (!entry.clipper)
                entry.clipper = &decorationMask;
        }
    }

    ClipperItem* active = nullptr;
    if (drawSources_) {
        if (imageSmaller_) {
            const float l = float(imageRect_.left), t = float(imageRect_.top);
            const float r = float(imageRect_.right), b = float(imageRect_.bottom);
            // The outline runs one pixel outside the image at the left and top, and must be drawn
            // before the scissor limits output to the image.
            const FPoint frame[5] = {{l - 1, t - 1}, {r, t - 1}, {r, b}, {l - 1, b}, {l - 1, t - 1}};
            widget_->DrawLines(frame, 5, true, QColor(0, 0, 0), 0x1FFFF, 1.0f);
            glEnable(GL_SCISSOR_TEST);
            scissor(id);
        }
        DrawList(sourceDraws_, active);
        glDisable(GL_SCISSOR_TEST);
    }
    DrawList(decorationDraws_, active);
    if (active)
        widget_->EndDepthTest();

    // The masks live on this stack frame only.
    sourceDraws_.clear();
    decorationDraws_.clear();
    // Runs after drawing, so requests raised by the items while they draw are still seen.
    ScheduleAnimation();
    // Emptied so that another paint without a new frame test draws nothing.
    region_.clear();
}

} // namespace Pelor::GPU
