/*
 * Connects an image view to the controls around it. Scroll bars, the zoom box and the public view
 * slots change the MultiViewport; its signals come back to the On... handlers, which refresh the
 * scroll bars, then tell the assistant, the tool, the filter handler and outside listeners. View
 * changes also restart one shared timer, and its expiry runs DeliverDeferredUpdate, which stays
 * silent if the visible state is unchanged. The tool, filter handler and navigator are attached
 * and detached in a fixed order, so that a tool or handler loses its navigator host before it is
 * itself detached.
 */
#include "dataview/ImageWindow.h"

#include "app/PelorApplication.h"
#include "app/SignalsBlocker.h"
#include "app/Zoom.h"
#include "dataview/AbstractTool.h"
#include "dataview/DataViewLog.h"
#include "dataview/gpu/RepaintBlocks.h"
#include "dataview/FilterViewHandler.h"
#include "dataview/ImageWindowLayout.h"
#include "dataview/MultiViewport.h"
#include "dataview/Navigator.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/TabletTracker.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/style/StylePalette.h"
#include "gui/widgets/SpinBoxBuster.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QScrollBar>
#include <QTimer>
#include <QTimerEvent>

#include <cmath>
#include <limits>

namespace Pelor::DataView {

namespace ImageWindowDetail {
namespace {

// The largest extent, in scroll units, of a scaled image: below INT_MAX, so
// that the range, the page step and their sums stay within the scroll bars'
// int arithmetic.
constexpr double kMaxScrollExtent = 2.0e9;

// Rounding half away from zero to an int that the scroll bars can hold;
// NaN becomes 0.
int scrollRound(double v)
{
    // The comparison is false only for NaN, which has to be caught here because clamping keeps it
    // and converting it to int is undefined.
    if (!(v == v))
        return 0;
    // Clamping comes before the conversion, since a double outside the int range has no defined
    // int value.
    v = std::clamp(v, -kMaxScrollExtent, kMaxScrollExtent);
    return int(std::round(v));
}

} // namespace
} // namespace ImageWindowDetail

using namespace ImageWindowDetail;

// The build order matters: the MultiViewport needs its GPU widget and viewport 0 first, the layout
// takes the finished MultiViewport, and the rulers take both the window and that viewport.
ImageWindow::ImageWindow(QWidget* parent) : QFrame(parent), tabletTracker_(std::make_unique<TabletTracker>())
{
    setObjectName(QStringLiteral("ImageWindow"));

    auto* gpu = new GPU::GPUWidget(this);
    gpu->setObjectName(QStringLiteral("ImageWindowGPU"));

    // Created without a parent, unlike the GPU widget, so the destructor deletes it explicitly.
    multiViewport_ = new DataView::MultiViewport;
    multiViewport_->setObjectName(QStringLiteral("ImageWindowMuliViewport"));
    multiViewport_->SetGPUWidget(gpu);

    auto* viewport = new GPU::FastViewport;
    viewport->setObjectName(QStringLiteral("ImageWindowMasterViewport"));
    viewport->setVisible(true);
    multiViewport_->SetViewport(0, viewport);

    layout_ = new ImageWindowLayout(this, multiViewport_);
    rulersAndGuides_ = new DataView::RulersAndGuides(this, viewport);
    layout_->SetRulersAndGuides(rulersAndGuides_);

    setAutoFillBackground(true);
    setAttribute(Qt::WA_MouseTracking);
    setFocusPolicy(Qt::WheelFocus);
    // Focus given to the window lands on the GPU widget.
    setFocusProxy(gpu);
    gpu->setFocus(Qt::OtherFocusReason);
    gpu->setAttribute(Qt::WA_MouseTracking);

    // Uses layout_ and rulersAndGuides_, so it must follow their creation; without an image it
    // just sets both ranges to zero.
    UpdateScrolls();

    connect(gpu, &GPU::GPUWidget::ResizeGPU, this, &ImageWindow::OnResizeGPU);
    connect(layout_->HorzScroll(), &QScrollBar::valueChanged, this, &ImageWindow::UpdateViewportX);
    connect(layout_->VertScroll(), &QScrollBar::valueChanged, this, &ImageWindow::UpdateViewportY);
    // Both bars share one drag flag, which UpdateViewportX and UpdateViewportY read to decide
    // whether to restart the deferred timer.
    for (QScrollBar* bar : {layout_->HorzScroll(), layout_->VertScroll()}) {
        connect(bar, &QScrollBar::sliderPressed, this, &ImageWindow::BeginDragScrolls);
        connect(bar, &QScrollBar::sliderReleased, this, &ImageWindow::EndDragScrolls);
    }
    connect(multiViewport_, &MultiViewport::SetBaseImage, this, &ImageWindow::OnSetBaseImage);
    connect(multiViewport_, &MultiViewport::ImageZoomed, this, &ImageWindow::OnImageZoomed);
    connect(multiViewport_, &MultiViewport::ViewportSized, this, &ImageWindow::OnViewportSized);
    connect(multiViewport_, &MultiViewport::ViewportMoved, this, &ImageWindow::OnViewportMoved);
    connect(multiViewport_, &MultiViewport::EffectSchemeChanged, this, &ImageWindow::EffectSchemeChanged);
    connect(layout_->ZoomBox(), &QDoubleSpinBox::editingFinished, this, &ImageWindow::OnZoomBoxChanged);

    layout_->ZoomBox()->setProperty("GlobalSliderModeDisable", true);
    auto* buster = new SpinBoxBuster(layout_->ZoomBox());
    buster->attach(layout_->ZoomBox(), [this](int n) { StepZoomBox(n); });

    // A filter on the application object sees events before their receivers do, including those
    // sent to widgets outside this window.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    // Under an application object of another class the cast gives null, and the window then does
    // not follow language or style changes.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance())) {
        connect(app, &PelorApplication::languageChanged, this, &ImageWindow::Retranslate);
        connect(app, &PelorApplication::styleChanged, this, &ImageWindow::OnStyleChange);
    }
}

ImageWindow::~ImageWindow()
{
    if (deferredTimer_ != 0) {
        killTimer(deferredTimer_);
        deferredTimer_ = 0;
    }
    // The rulers hold on to the window's main viewport from construction, so they go before the
    // MultiViewport, and the layout is then told to forget them.
    delete rulersAndGuides_;
    rulersAndGuides_ = nullptr;
    layout_->SetRulersAndGuides(nullptr);
    // Must run while multiViewport_ still exists: it takes the navigator away from the tool and
    // filter handler as host and detaches it from the MultiViewport about to be deleted.
    SetNavigator(nullptr);
    delete multiViewport_;
    // Cleared at once because the accessors below test this pointer and return neutral values when
    // it is null.
    multiViewport_ = nullptr;
    tabletTracker_.reset();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

// ---- Views and queries -------------------------------------------------------

GPU::FastViewport* ImageWindow::MainViewport() const
{
    // Like the accessors that follow, this forwards to the MultiViewport and falls back to a
    // neutral result (null, zero, empty, or 1 for zoom and scale) when there is none.
    return multiViewport_ ? multiViewport_->Viewport(0) : nullptr;
}

GPU::FastViewport* ImageWindow::ActiveViewport() const
{
    return multiViewport_ ? multiViewport_->ActiveViewport() : nullptr;
}

GPU::FastViewport* ImageWindow::Viewport(int index) const
{
    return multiViewport_ ? multiViewport_->Viewport(index) : nullptr;
}

GPU::FastViewport* ImageWindow::SecondViewport() const
{
    return Viewport(1);
}

GPU::FastViewport* ImageWindow::TabbedViewport() const
{
    return multiViewport_ ? multiViewport_->Viewport(multiViewport_->TabbedIndex()) : nullptr;
}

GPU::FastViewport* ImageWindow::ViewportAt(QPoint globalPos) const
{
    return multiViewport_ ? multiViewport_->ViewportAt(globalPos) : nullptr;
}

// Without a MultiViewport the answer is 0, not kNoViewport, so a caller cannot use it to detect
// that the view is gone.
int ImageWindow::ActiveViewportIndex() const
{
    return multiViewport_ ? multiViewport_->ActiveIndex() : 0;
}

GPU::GPUWidget* ImageWindow::GPUWidget() const
{
    return multiViewport_ ? multiViewport_->GPUWidget() : nullptr;
}

int ImageWindow::SplitMode() const
{
    return multiViewport_ ? multiViewport_->SplitMode() : 0;
}

int ImageWindow::SplitDirection() const
{
    return multiViewport_ ? multiViewport_->SplitDirection() : 0;
}

int ImageWindow::SplitSwapped() const
{
    return multiViewport_ ? int(multiViewport_->SplitSwapped()) : 0;
}

bool ImageWindow::HasImage() const
{
    return multiViewport_ && multiViewport_->HasImage();
}

ISize ImageWindow::BaseImageSize() const
{
    return multiViewport_ ? multiViewport_->BaseImageSize() : ISize();
}

IRect ImageWindow::ImageRect() const
{
    return multiViewport_ ? multiViewport_->ImageRect() : IRect();
}

double ImageWindow::ImageZoom() const
{
    return multiViewport_ ? multiViewport_->ImageZoom() : 1.0;
}

DPoint ImageWindow::ImageScale() const
{
    return multiViewport_ ? multiViewport_->ImageScale() : DPoint(1, 1);
}

DPoint ImageWindow::ImagePivot() const
{
    return multiViewport_ ? multiViewport_->ImagePivot() : DPoint();
}

DPoint ImageWindow::ViewportToImage(DPoint p) const
{
    return multiViewport_ ? multiViewport_->ViewportToImage(p) : DPoint();
}

DPoint ImageWindow::ImageToViewport(DPoint p) const
{
    return multiViewport_ ? multiViewport_->ImageToViewport(p) : DPoint();
}

DRect ImageWindow::VisibleImageRect(bool clip) const
{
    return multiViewport_ ? multiViewport_->VisibleImageRect(clip) : DRect();
}

IRect ImageWindow::ImageRectToViewport(IRect r) const
{
    if (!multiViewport_)
        return {};
    return GPU::roundIntRect(multiViewport_->ImageRectToViewport(DRect(r.left, r.top, r.right, r.bottom)));
}

IRect ImageWindow::ViewportRectToImage(IRect r) const
{
    if (!multiViewport_)
        return {};
    return GPU::roundIntRect(multiViewport_->ViewportRectToImage(DRect(r.left, r.top, r.right, r.bottom)));
}

bool ImageWindow::IsImageLargerThanViewport() const
{
    if (!multiViewport_)
        return false;
    const ISize view = multiViewport_->ViewportSize();
    const ISize image = multiViewport_->BaseImageSize();
    return view.w < image.w || view.h < image.h;
}

// The scaled size is cut to whole pixels first, so a fraction of a pixel does not count as
// overflow: a scaled width of 800.6 in a viewport 800 wide is not larger, while 801.0 is.
bool ImageWindow::IsScaledImageLargerThanViewport() const
{
    if (!multiViewport_)
        return false;
    const ISize view = multiViewport_->ViewportSize();
    const DPoint scaled = multiViewport_->ScaledImageSize();
    // Compared in doubles: the truncated scaled size of a huge image need
    // not fit an int.
    return double(view.w) < std::trunc(scaled.x) || double(view.h) < std::trunc(scaled.y);
}

// ---- Public view slots ---------------------------------------------------------

void ImageWindow::Reset()
{
    if (multiViewport_)
        multiViewport_->Reset();
    // Runs after the view call on purpose. If the MultiViewport reports the change during that
    // call, the handler sets 100 ms and this line shortens it to 30 ms. A call that changed
    // nothing is harmless, since DeliverDeferredUpdate compares the state. The same holds for the
    // slots below.
    RestartTimer(kApiChangeMs);
}

void ImageWindow::FitRect2Viewport(IRect imageRect, bool testZoomRange)
{
    if (multiViewport_)
        multiViewport_->FitRect2Viewport(imageRect, testZoomRange);
    RestartTimer(kApiChangeMs);
}

void ImageWindow::Fit2Viewport(bool testZoomRange)
{
    if (multiViewport_)
        multiViewport_->Fit2Viewport(testZoomRange);
    RestartTimer(kApiChangeMs);
}

void ImageWindow::FitWidth2Viewport(bool testZoomRange)
{
    if (multiViewport_)
        multiViewport_->FitWidth2Viewport(testZoomRange);
    RestartTimer(kApiChangeMs);
}

void ImageWindow::FitHeight2Viewport(bool testZoomRange)
{
    if (multiViewport_)
        multiViewport_->FitHeight2Viewport(testZoomRange);
    RestartTimer(kApiChangeMs);
}

void ImageWindow::FitFilled2Viewport(bool testZoomRange)
{
    if (multiViewport_)
        multiViewport_->FitFilled2Viewport(testZoomRange);
    RestartTimer(kApiChangeMs);
}

void ImageWindow::SetImagePivot(DPoint imagePivot, bool testPivotChange)
{
    if (multiViewport_)
        multiViewport_->SetImagePivot(imagePivot, testPivotChange);
    RestartTimer(kApiChangeMs);
}

void ImageWindow::SetImageZoom(double imageZoom, bool testZoomRange)
{
    if (multiViewport_)
        multiViewport_->SetImageZoom(imageZoom, testZoomRange);
    RestartTimer(kApiChangeMs);
}

void ImageWindow::SetImagePivotZoom(DPoint imagePivot, double imageZoom, bool testZoomRange)
{
    if (multiViewport_)
        multiViewport_->SetImagePivotZoom(imagePivot, imageZoom, testZoomRange);
    RestartTimer(kApiChangeMs);
}

void ImageWindow::SetImageScale(DPoint imageScale, bool testZoomRange)
{
    if (multiViewport_)
        multiViewport_->SetImageScale(imageScale, testZoomRange);
    RestartTimer(kApiChangeMs);
}

void ImageWindow::SetImagePivotScale(DPoint imagePivot, DPoint imageScale, bool testZoomRange)
{
    if (multiViewport_)
        multiViewport_->SetImagePivotScale(imagePivot, imageScale, testZoomRange);
    RestartTimer(kApiChangeMs);
}

// ---- Deferred update ---------------------------------------------------------------

void ImageWindow::RestartTimer(int intervalMs)
{
    // Dropping the running timer makes a burst of changes end in a single delivery. The latest
    // interval wins whether longer or shorter: a 500 ms wait after a resize becomes 30 ms when an
    // API change follows.
    if (deferredTimer_ != 0)
        killTimer(deferredTimer_);
    deferredTimer_ = startTimer(intervalMs);
    deferredInterval_ = intervalMs;
}

void ImageWindow::RestartDefferedUpdate(bool clickOperation)
{
    RestartTimer(clickOperation ? kViewChangeMs : kApiChangeMs);
}

void ImageWindow::timerEvent(QTimerEvent* event)
{
    // Timers belonging to the base class also arrive here and must be passed on.
    if (deferredTimer_ == 0 || event->timerId() != deferredTimer_) {
        QFrame::timerEvent(event);
        return;
    }
    // Qt timers repeat until killed, so this makes it a single shot. The id is cleared before
    // delivery so that a listener can start a new wait that is not wiped out afterwards.
    killTimer(deferredTimer_);
    deferredTimer_ = 0;
    DeliverDeferredUpdate();
}

// Compares the active viewport, its scale and its clipped visible rectangle with those last
// reported, and notifies only on a difference.
void ImageWindow::DeliverDeferredUpdate()
{
    GPU::FastViewport* v = ActiveViewport();
    if (!v) {
        // Forgetting the last state guarantees that the next viewport to become active is
        // reported, even if it shows the same area as before.
        hasLastState_ = false;
        lastViewport_ = nullptr;
        return;
    }
    const DPoint scale = v->ImageScale();
    const DRect rect = v->VisibleImageRect(nullptr, true);
    if (hasLastState_ && lastViewport_ == v && lastScale_ == scale && lastVisibleRect_ == rect)
        return;
    hasLastState_ = true;
    lastViewport_ = v;
    lastScale_ = scale;
    lastVisibleRect_ = rect;
    // The box shows the horizontal scale as a percentage, so 0.5 appears as 50. Setting the value
    // does not emit editingFinished, so this cannot loop back through OnZoomBoxChanged.
    layout_->ZoomBox()->setValue(scale.x * 100.0);

    // Viewport masks hold one bit per viewport index: index 0 is bit value 1, index 1 is bit value
    // 2. The assistant and the tool are told only if they cover the active viewport; the filter
    // handler and the signal are not filtered.
    const int bit = 1 << multiViewport_->ViewportIndex(v);
    if (assistantActive_ && assistant_ && (assistant_->ViewportMask() & bit))
        assistant_->OnDefferedUpdate();
    if (tool_ && (tool_->ViewportMask() & bit))
        tool_->OnDefferedUpdate();
    if (filterHandler_)
        filterHandler_->deferredUpdate();
    emit DefferedUpdate();
}

// ---- Scroll bars -------------------------------------------------------------------

void ImageWindow::UpdateScrolls()
{
    QScrollBar* horz = layout_->HorzScroll();
    QScrollBar* vert = layout_->VertScroll();
    // Without blocking, setting a range or value would emit valueChanged, and UpdateViewportX or
    // UpdateViewportY would move the view in response to its own position.
    const SignalsBlocker blockHorz(horz);
    const SignalsBlocker blockVert(vert);
    if (!HasImage()) {
        horz->setRange(0, 0);
        vert->setRange(0, 0);
        return;
    }
    if (rulersAndGuides_)
        rulersAndGuides_->Update(true, true, true, true);

    const ISize view = multiViewport_->ViewportSize();
    const DPoint scaled = multiViewport_->ScaledImageSize();
    const DPoint scale = multiViewport_->ImageScale();

    // Hundredths of a viewport pixel, unless the larger scaled side would
    // then exceed what the bars count: the unit grows so that it fits.
    const double extent = std::max(std::fabs(scaled.x), std::fabs(scaled.y));
    scrollUnits_ = 100.0;
    // With 100 units per pixel the limit is reached at 20,000,000 scaled pixels. A side of
    // 40,000,000 would need 4.0e9 units, so the unit count drops to 2.0e9 / 4.0e7 = 50. Both axes
    // share the result, and the slots that read the bars divide by the same value.
    if (extent * 100.0 > kMaxScrollExtent)
        scrollUnits_ = kMaxScrollExtent / extent;
    const double u = scrollUnits_;

    const int W = scrollRound(scaled.x * u);
    const int H = scrollRound(scaled.y * u);
    const int pageW = scrollRound(view.w * u);
    const int pageH = scrollRound(view.h * u);
    // The largest value puts the far edge of the image at the edge of the viewport: 2000 scaled
    // pixels in a view of 800 give 200000 - 80000 = 120000 units. An image that fits gets an empty
    // range.
    horz->setRange(0, std::max(0, W - pageW));
    vert->setRange(0, std::max(0, H - pageH));

    // The image origin seen from the viewport is the negated scroll offset: an origin at -300
    // pixels gives the value 30000 at 100 units per pixel.
    const DPoint o = multiViewport_->ImageToViewport(DPoint(0, 0));
    // Must follow setRange, because setValue clamps to the current range. An origin inside the
    // viewport gives a negative value, which ends up as 0.
    horz->setValue(scrollRound(-o.x * u));
    vert->setValue(scrollRound(-o.y * u));

    horz->setPageStep(pageW);
    vert->setPageStep(pageH);
    // An arrow click moves by one image pixel, 200 units at scale 2. The minimum of 1 keeps the
    // arrows working when a tiny scale would round the step to 0.
    horz->setSingleStep(std::max(1, scrollRound(scale.x * u)));
    vert->setSingleStep(std::max(1, scrollRound(scale.y * u)));
}

// The inverse of the value computed in UpdateScrolls: it turns the bar's offset into the image
// point at the viewport's centre and leaves the other axis as it was.
void ImageWindow::UpdateViewportX()
{
    if (!HasImage())
        return;
    const ISize view = multiViewport_->ViewportSize();
    const DPoint scale = multiViewport_->ImageScale();
    DPoint pivot = multiViewport_->ImagePivot();
    // Example: value 30000 at 100 units is 300 pixels; half of an 800 pixel view adds 400; at
    // scale 2 the pivot is 700 / 2 = 350 image pixels. The scale must not be zero.
    pivot.x = (layout_->HorzScroll()->value() / scrollUnits_ + view.w * 0.5) / scale.x;
    multiViewport_->SetImagePivot(pivot, true);
    // During a slider drag this slot leaves the timer alone, and EndDragScrolls starts it on
    // release. A move that comes back through OnViewportMoved restarts it in either case.
    if (!scrollDragging_)
        RestartTimer(kViewChangeMs);
}

void ImageWindow::UpdateViewportY()
{
    if (!HasImage())
        return;
    const ISize view = multiViewport_->ViewportSize();
    const DPoint scale = multiViewport_->ImageScale();
    DPoint pivot = multiViewport_->ImagePivot();
    // The same conversion as in UpdateViewportX, with the height and the vertical scale.
    pivot.y = (layout_->VertScroll()->value() / scrollUnits_ + view.h * 0.5) / scale.y;
    multiViewport_->SetImagePivot(pivot, true);
    if (!scrollDragging_)
        RestartTimer(kViewChangeMs);
}

void ImageWindow::BeginDragScrolls()
{
    scrollDragging_ = true;
}

void ImageWindow::EndDragScrolls()
{
    // The flag is cleared and the shorter 30 ms wait chosen because the release marks the end of
    // the movement.
    scrollDragging_ = false;
    RestartTimer(kApiChangeMs);
}

// ---- Notifications of the view owner -------------------------------------------

void ImageWindow::OnSetBaseImage()
{
    // The bars are brought up to date before the signal, so listeners find ranges that match the
    // new image.
    UpdateScrolls();
    emit SetBaseImage();
}

void ImageWindow::OnImageZoomed(double imageZoom)
{
    // Scroll bars come first, so that the tools and listeners called below see them in step with
    // the new zoom.
    UpdateScrolls();
    // A mask of zero means no viewport at all. Unlike in DeliverDeferredUpdate, any set bit is
    // enough here, whichever viewport is active.
    if (assistantActive_ && assistant_ && assistant_->ViewportMask() != 0)
        assistant_->OnImageZoomed(imageZoom);
    if (tool_ && tool_->ViewportMask() != 0)
        tool_->OnImageZoomed(imageZoom);
    if (filterHandler_)
        filterHandler_->imageZoomed(imageZoom);
    emit ImageZoomed(imageZoom);
    // Placed last so that 100 ms applies even if a receiver above restarted the timer with another
    // interval.
    RestartTimer(kViewChangeMs);
}

void ImageWindow::OnViewportMoved(DPoint imagePivot)
{
    UpdateScrolls();
    if (assistantActive_ && assistant_ && assistant_->ViewportMask() != 0)
        assistant_->OnViewportMoved(imagePivot);
    if (tool_ && tool_->ViewportMask() != 0)
        tool_->OnViewportMoved(imagePivot);
    if (filterHandler_)
        filterHandler_->viewportMoved(imagePivot);
    emit ViewportMoved(imagePivot);
    RestartTimer(kViewChangeMs);
}

void ImageWindow::OnViewportSized(ISize viewportSize)
{
    UpdateScrolls();
    if (assistantActive_ && assistant_ && assistant_->ViewportMask() != 0)
        assistant_->OnViewportSized(viewportSize);
    if (tool_ && tool_->ViewportMask() != 0)
        tool_->OnViewportSized(viewportSize);
    if (filterHandler_)
        filterHandler_->viewportSized(viewportSize);
    emit ViewportSized(viewportSize);
    RestartTimer(kViewChangeMs);
}

// Reacts to the size of the navigator's own viewport, so it touches neither the scroll bars nor
// the deferred timer.
void ImageWindow::OnNavigatorSized(ISize viewportSize)
{
    const int bit = 1 << ActiveViewportIndex();
    AbstractTool* receiver = Receiver();
    // The mask of the current receiver decides for both: once it covers the active viewport, the
    // assistant and the tool are each told without a check of their own masks.
    if (receiver && (receiver->ViewportMask() & bit)) {
        if (assistantActive_ && assistant_)
            assistant_->OnNavigatorSized(viewportSize);
        if (tool_)
            tool_->OnNavigatorSized(viewportSize);
    }
    if (filterHandler_)
        filterHandler_->navigatorSized(viewportSize);
    emit NavigatorSized(viewportSize);
}

void ImageWindow::OnResizeGPU()
{
    // Resizing tends to arrive as a stream of events, so each one restarts the longest wait and
    // the delivery happens after the last.
    if (HasImage())
        RestartTimer(kResizeMs);
}

// ---- Zoom box ------------------------------------------------------------------------

void ImageWindow::OnZoomBoxChanged()
{
    const double z = layout_->ZoomBox()->value() / 100.0;
    // A zoom that is no number never reaches the view.
    if (!std::isfinite(z))
        return;
    // The tolerance absorbs the rounding of the displayed percentage: 33.33 in the box against a
    // zoom of 1/3 differs by about 0.00003, so leaving the field unedited does not alter the view.
    if (std::fabs(ImageZoom() - z) >= 0.001) {
        if (multiViewport_)
            multiViewport_->SetImageZoom(z, true);
        RestartTimer(kApiChangeMs);
    }
}

void ImageWindow::StepZoomBox(int n)
{
    QDoubleSpinBox* box = layout_->ZoomBox();
    // Steps are taken along the zoom slider's scale rather than in percent, 0.01 of a slider unit
    // for each n; the result is converted back to a zoom factor.
    const double z = sliderToZoom(zoomToSlider(box->value() / 100.0) + n * 0.01);
    box->setValue(z * 100.0);
    // Called directly because setting the box from code does not emit editingFinished.
    OnZoomBoxChanged();
}

// ---- Style and language ----------------------------------------------------------

void ImageWindow::OnStyleChange()
{
    SetBackgroundColor(Style::extendedColor(Style::ViewportBackground, QColor(136, 136, 136)));
}

void ImageWindow::Retranslate()
{
    if (rulersAndGuides_)
        rulersAndGuides_->Retranslate();
}

void ImageWindow::SetBackgroundColor(const QColor& colour)
{
    // Covers viewports 0 and 1; an index without a viewport yields null and is skipped.
    for (int i = 0; i < 2; ++i) {
        if (GPU::FastViewport* v = Viewport(i))
            v->SetBackgroundColor(colour);
    }
}

// ---- Tools, handler, navigator -----------------------------------------------------

void ImageWindow::SetTool(AbstractTool* tool)
{
    // A running assistant is ended before the comparison, so setting the same tool again still
    // stops it.
    if (assistantActive_)
        EndAssistant(false, QDateTime::currentMSecsSinceEpoch());
    if (tool == tool_)
        return;
    if (tool_) {
        // The host is released while the tool is still attached to this window. The old tool is
        // detached but not deleted here, so its owner remains responsible for it.
        if (tool_->Host())
            tool_->ResetHost();
        tool_->Detach();
    }
    // Stored before Attach, so that Tool() already returns the new tool if Attach asks for it.
    tool_ = tool;
    if (tool_) {
        tool_->Attach(this);
        // Only a visible navigator becomes a host; SetNavigator applies the same condition.
        if (navigator_ && navigator_->isVisible())
            tool_->SetHost(navigator_);
    }
}

void ImageWindow::SetFilterHandler(FilterViewHandler* handler)
{
    if (assistantActive_)
        EndAssistant(false, QDateTime::currentMSecsSinceEpoch());
    // The current tool is dropped even when the handler turns out to be the same one. A caller
    // that wants both must therefore set the handler first and the tool afterwards, since SetTool
    // leaves the handler in place.
    if (tool_) {
        if (tool_->Host())
            tool_->ResetHost();
        tool_->Detach();
        tool_ = nullptr;
    }
    if (handler == filterHandler_)
        return;
    if (filterHandler_) {
        if (filterHandler_->Host())
            filterHandler_->resetHost();
        filterHandler_->detach();
    }
    filterHandler_ = handler;
    if (filterHandler_) {
        filterHandler_->attach(this);
        if (navigator_ && navigator_->isVisible())
            filterHandler_->setHost(navigator_);
    }
}

// An active assistant owns the cursor unconditionally, while the current tool owns it only as long
// as cursorCount_ is positive.
bool ImageWindow::ToolOwnsCursor(const AbstractTool* tool) const
{
    if (!tool)
        return false;
    if (assistantActive_ && tool == assistant_)
        return true;
    return tool == tool_ && cursorCount_ > 0;
}

void ImageWindow::EmitInternalAssistantChanged()
{
    emit InternalAssistantChanged();
}

void ImageWindow::UnbindNavigatorHosts()
{
    if (tool_ && tool_->Host())
        tool_->ResetHost();
    if (filterHandler_ && filterHandler_->Host())
        filterHandler_->resetHost();
}

// Gives the navigator only to a filter handler or tool that has no host yet, so calling it
// repeatedly does not replace an existing host.
void ImageWindow::GiveNavigatorHost()
{
    if (!navigator_)
        return;
    if (filterHandler_ && !filterHandler_->Host())
        filterHandler_->setHost(navigator_);
    if (tool_ && !tool_->Host())
        tool_->SetHost(navigator_);
}

void ImageWindow::SetNavigator(QObject* object)
{
    // An object of another class casts to null and is then treated like null: after the warning,
    // any bound navigator is released.
    auto* navigator = qobject_cast<Navigator*>(object);
    if (object && !navigator)
        qCWarning(dataViewLog) << "SetNavigator: not a navigator:" << object;
    if (navigator == navigator_)
        return;
    if (Navigator* old = navigator_) {
        // The old navigator is released from both its users before the connections and its
        // MultiViewport are cut, while it still exists.
        UnbindNavigatorHosts();
        disconnect(old, nullptr, this, nullptr);
        // The size signal comes from the navigator's viewport, a separate sender, so disconnecting
        // the navigator alone would leave OnNavigatorSized connected.
        if (old->Viewport())
            disconnect(old->Viewport(), nullptr, this, nullptr);
        old->SetMultiViewport(nullptr);
    }
    navigator_ = navigator;
    if (navigator) {
        connect(navigator, &QObject::destroyed, this, &ImageWindow::NavigatorDestoryed);
        if (GPU::FastViewport* v = navigator->Viewport())
            connect(v, &GPU::FastViewport::ViewportSized, this, &ImageWindow::OnNavigatorSized);
        // The navigator gets its MultiViewport before it is handed out as host, so a tool or
        // handler never receives it half bound from here.
        navigator->SetMultiViewport(multiViewport_);
        if (navigator->isVisible())
            GiveNavigatorHost();
    }
}

void ImageWindow::NavigatorDestoryed(QObject* pObject)
{
    // The QPointer is already cleared while the navigator dies; only a
    // navigator that was bound is unbound.
    if (navigator_ && pObject != navigator_.data())
        return;
    UnbindNavigatorHosts();
    navigator_ = nullptr;
}

// ---- Progress widget ---------------------------------------------------------------

void ImageWindow::SetProgressWidget(QWidget* widget, int delayMs)
{
    // Setting the widget already in place does nothing, so its delay is not started again. Null
    // removes the widget and starts no timer.
    if (widget == layout_->ProgressWidget())
        return;
    layout_->SetProgressWidget(widget);
    // With this window as context object, Qt drops the pending call if the window is destroyed
    // first.
    if (layout_->ProgressWidget())
        QTimer::singleShot(delayMs, this, &ImageWindow::ShowProgressWidget);
}

QWidget* ImageWindow::ProgressWidget() const
{
    return layout_->ProgressWidget();
}

void ImageWindow::ShowProgressWidget()
{
    layout_->ShowProgressWidget();
}

// ---- Window events ---------------------------------------------------------------------

bool ImageWindow::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Paint:
        // The layout paints the whole window, and returning here keeps QFrame from drawing its own
        // frame.
        layout_->PaintWindow(static_cast<QPaintEvent*>(e));
        return true;
    case QEvent::Show: {
        QWidget* progress = layout_->ProgressWidget();
        // Only a band marked by the Hide case below is brought back, so one still waiting for its
        // first delay does not appear early.
        if (progress && progress->isHidden() && progress->property("ReshowProgress").toBool())
            layout_->ShowProgressWidget();
        break;
    }
    case QEvent::Hide: {
        QWidget* progress = layout_->ProgressWidget();
        if (progress && progress->isVisible()) {
            // The mark is stored on the widget itself, so it goes away with that widget if the
            // progress widget is replaced.
            progress->setProperty("ReshowProgress", 1);
            progress->hide();
        }
        break;
    }
    case QEvent::ContextMenu: {
        const auto* menu = static_cast<QContextMenuEvent*>(e);
        // Keyboard requests and the custom policy take Qt's normal route through QFrame. Other
        // requests are ignored, which lets Qt offer them to the parent widget.
        if (menu->reason() == QContextMenuEvent::Keyboard || contextMenuPolicy() == Qt::CustomContextMenu)
            break;
        e->ignore();
        return true;
    }
    case QEvent::MouseTrackingChange:
        // Keeps the viewports' tracking equal to the window's, so that moves without a pressed
        // button are reported by both or by neither.
        if (multiViewport_)
            multiViewport_->SetMouseTracking(testAttribute(Qt::WA_MouseTracking));
        return true;
    default:
        break;
    }
    return QFrame::event(e);
}

} // namespace Pelor::DataView
