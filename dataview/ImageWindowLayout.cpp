/*
 * Places the scroll bars, zoom box, rulers, GPU widget and active viewport of an image window by
 * hand, and keeps a floating progress band over the top of the view. It is a QLayout that reports
 * no items; setGeometry does the work, cutting strips off the rectangle until the rest is the
 * view. The band is a separate window in global coordinates, so it does not follow the view by
 * itself and is placed again from setGeometry and from the image window's event filter. The
 * property "RefreshGeomety" on the band tells that filter a showing still needs placing.
 */
#include "dataview/ImageWindowLayout.h"

#include "app/Zoom.h"
#include "dataview/DataViewLog.h"
#include "dataview/MultiViewport.h"
#include "dataview/RulersAndGuides.h"
#include "dataview/ScrollBarsJoint.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleSetup.h"

#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVariant>

namespace Pelor::DataView {

namespace ImageWindowLayoutDetail {
namespace {

// The window flags of the floating progress band.
constexpr Qt::WindowFlags kProgressFlags = Qt::Tool | Qt::FramelessWindowHint;

// Whether the widget sits in the layout of another widget.
// Whether the layout or one of the layouts nested in it places the widget.
bool layoutHolds(const QLayout* layout, const QWidget* widget)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        // Items that hold a nested layout or a spacer give a null widget here; nested layouts are
        // searched by the recursion.
        if (item->widget() == widget)
            return true;
        if (QLayout* inner = item->layout(); inner && layoutHolds(inner, widget))
            return true;
    }
    return false;
}

bool inForeignLayout(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    // A parent alone is no obstacle: the widget counts as placed only if the parent's layout holds
    // it.
    if (!parent || !parent->layout())
        return false;
    return layoutHolds(parent->layout(), widget);
}

} // namespace
} // namespace ImageWindowLayoutDetail

ImageWindowLayout::ImageWindowLayout(QWidget* window, MultiViewport* multiViewport)
    : QLayout(window), multiViewport_(multiViewport)
{
    vertScroll_ = new QScrollBar(Qt::Vertical, window);
    vertScroll_->setObjectName(QStringLiteral("VertScroll"));
    vertScroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    vertScroll_->setProperty("noScrollRightBorder", true);
    Style::setButtonShape(vertScroll_, "ScrollBig");

    horzScroll_ = new QScrollBar(Qt::Horizontal, window);
    horzScroll_->setObjectName(QStringLiteral("HorzScroll"));
    horzScroll_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    horzScroll_->setProperty("noDownBorder", true);
    Style::setButtonShape(horzScroll_, "ScrollBig");

    corner_ = new ScrollBarsJoint(window);

    zoomBox_ = new QDoubleSpinBox(window);
    zoomBox_->setObjectName(QStringLiteral("ZoomBox"));
    // The box shows percent while zoom is a factor, so 1.0 appears as 100.0%.
    zoomBox_->setRange(zoomMin() * 100.0, zoomMax() * 100.0);
    zoomBox_->setDecimals(1);
    zoomBox_->setSuffix(QStringLiteral("%"));
    zoomBox_->setButtonSymbols(QAbstractSpinBox::NoButtons);
    zoomBox_->setProperty("boxBorder", true);
    zoomBox_->setProperty("unBoldFont", true);
    zoomBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    zoomBox_->setFixedWidth(60);

    // The row has no parent layout, so nothing else deletes it and the destructor must. The
    // widgets in it are children of the window and are not deleted with the row.
    infoBar_ = new QHBoxLayout;
    infoBar_->setObjectName(QStringLiteral("InfoBarLayout"));
    infoBar_->setSpacing(0);
    infoBar_->setContentsMargins(0, 0, 0, 0);
    infoBar_->addWidget(zoomBox_);
    infoBar_->addWidget(horzScroll_);
}

ImageWindowLayout::~ImageWindowLayout()
{
    delete infoBar_;
}

bool ImageWindowLayout::RulersShown() const
{
    return rulersAndGuides_ && rulersAndGuides_->RulersVisible();
}

void ImageWindowLayout::invalidate()
{
    QLayout::invalidate();
}

void ImageWindowLayout::addItem(QLayoutItem*)
{
    // The layout places its fixed set of widgets only.
}

Qt::Orientations ImageWindowLayout::expandingDirections() const
{
    return Qt::Horizontal | Qt::Vertical;
}

QSize ImageWindowLayout::minimumSize() const
{
    int w = vertScroll_->sizeHint().width() + kMinViewExtent;
    int h = infoBar_->sizeHint().height() + kMinViewExtent;
    if (RulersShown()) {
        const int t = rulersAndGuides_->RulerThickness();
        w += t;
        h += t;
    }
    return {w, h};
}

QSize ImageWindowLayout::sizeHint() const
{
    return minimumSize();
}

void ImageWindowLayout::setGeometry(const QRect& rect)
{
    // An empty QRect has its right edge left of its left one (width 0 at 0 gives right = -1); the
    // previous placement is then kept.
    if (rect.right() < rect.left() || rect.bottom() < rect.top())
        return;
    QLayout::setGeometry(rect);
    int L = rect.left();
    int T = rect.top();
    // QRect::right() is the last pixel inside, while R and B are kept one past the end: pixels 0
    // to 99 give R = 100. Each rectangle below therefore ends at R - 1 or B - 1.
    int R = rect.right() + 1;
    int B = rect.bottom() + 1;

    // The frame: one pixel on the left and top, and in the classic look on
    // the right and bottom too.
    const bool modern = Style::isModernStyle();
    L += 1;
    T += 1;
    if (!modern) {
        R -= 1;
        B -= 1;
    }
    // In the modern look the bars reach one pixel over the frame line, and m carries that pixel
    // through the sums below.
    const int m = modern ? 1 : 0;
    const bool rulersBeside = modern && RulersShown();
    const int r = rulersBeside ? rulersAndGuides_->RulerThickness() : 0;

    const int vw = vertScroll_->sizeHint().width();
    const int hh = horzScroll_->sizeHint().height();
    vertScroll_->setGeometry(QRect(QPoint(R - vw, T - m + r), QPoint(R - 1, B - hh + m - 1)));
    if (modern && !Style::isModernDarkShadow())
        corner_->setGeometry(QRect(QPoint(R - vw, B - hh + m - 1), QPoint(R, B - 1)));
    else
        corner_->setGeometry(QRect(QPoint(R - vw, B - hh + m), QPoint(R - 1, B - 1)));
    // With rulers beside the bars, R and B stay uncut until LayoutRulers has run, and the bar
    // sizes come off afterwards. Each size must be taken off exactly once.
    if (!rulersBeside)
        R -= vw;

    // A box layout skips its work if it is not dirty and its rectangle is unchanged; invalidating
    // first makes it place its widgets again.
    infoBar_->invalidate();
    infoBar_->setGeometry(QRect(QPoint(L - m + r, B - hh), QPoint(R + m - 1 - (r > 0 ? hh : 0), B - 1)));
    if (!rulersBeside)
        B -= hh;

    if (rulersAndGuides_) {
        QRect area(QPoint(L, T), QPoint(R - 1, B - 1));
        // LayoutRulers changes the area it is given; the new left and top are where the view may
        // start.
        rulersAndGuides_->LayoutRulers(area);
        L = area.left();
        T = area.top();
    }
    // One more pixel separates view and bars. Modern look, no rulers, width 100, bar 16: L = 1,
    // the bar covers 84 to 99, R goes to 84 and then 83, and the view covers 1 to 82.
    R -= (r > 0 ? vw : 0) + 1;
    B -= (r > 0 ? hh : 0) + 1;

    if (GPU::GPUWidget* gpu = multiViewport_ ? multiViewport_->GPUWidget() : nullptr)
        gpu->setGeometry(QRect(QPoint(L, T), QPoint(R - 1, B - 1)));
    // The viewport's rectangle is relative to the GPU widget, so it starts at (0, 0) with the same
    // size.
    if (GPU::FastViewport* viewport = multiViewport_ ? multiViewport_->ActiveViewport() : nullptr)
        viewport->SetGeometry(IRect(0, 0, R - L, B - T));

    // This has to come last, because the band takes its place and width from the GPU widget set
    // above.
    if (progressWidget_ && progressWidget_->isVisible())
        RefreshProgressGeometry();
}

QLayoutItem* ImageWindowLayout::itemAt(int) const
{
    return nullptr;
}

QLayoutItem* ImageWindowLayout::takeAt(int)
{
    return nullptr;
}

int ImageWindowLayout::count() const
{
    // Zero items means generic code that walks a layout, layoutHolds included, finds none of the
    // widgets placed here.
    return 0;
}

bool ImageWindowLayout::isEmpty() const
{
    // The inherited version would judge by the items and, with none, call the layout empty.
    return false;
}

bool ImageWindowLayout::hasHeightForWidth() const
{
    return false;
}

int ImageWindowLayout::heightForWidth(int) const
{
    return -1;
}

int ImageWindowLayout::minimumHeightForWidth(int) const
{
    return -1;
}

void ImageWindowLayout::PaintWindow(QPaintEvent* event)
{
    QWidget* window = parentWidget();
    if (!window)
        return;
    QPainter painter(window);
    painter.setClipRegion(event->region());
    // Covers the whole window, clipped to the exposed part; the frame and gap pixels that no child
    // covers show this brush.
    painter.fillRect(QRect(QPoint(0, 0), QPoint(window->width() - 1, window->height() - 1)),
                     window->palette().brush(QPalette::Window));
}

// ---- Progress band ---------------------------------------------------------

void ImageWindowLayout::SetProgressWidget(QWidget* widget)
{
    using namespace ImageWindowLayoutDetail;
    // The previous band is hidden and forgotten but not deleted; it stays with its owner. This
    // happens even if the new widget is refused below.
    if (progressWidget_ && progressWidget_ != widget) {
        progressWidget_->setProperty("ReshowProgress", QVariant());
        if (!progressWidget_->isHidden())
            progressWidget_->hide();
        progressWidget_ = nullptr;
    }
    if (!widget || widget == progressWidget_)
        return;
    // A widget placed by another layout would have its geometry set from two sides.
    if (inForeignLayout(widget)) {
        qCCritical(dataViewLog, "ProgressWidget has parent layout\n");
        return;
    }
    progressWidget_ = widget;
    widget->hide();
    // Changing the flags recreates the native window, so it is done only if they differ.
    if (widget->windowFlags() != kProgressFlags) {
        widget->setWindowFlags(kProgressFlags);
        widget->setAttribute(Qt::WA_MacNoShadow, true);
    }
}

void ImageWindowLayout::ShowProgressWidget()
{
    if (!progressWidget_ || !progressWidget_->isHidden())
        return;
    QWidget* window = parentWidget();
    // With the window hidden the band would float alone on the screen, so the request is only
    // noted in a property.
    if (window && window->isVisible()) {
        progressWidget_->setProperty("ReshowProgress", QVariant());
        // Set before show(), since the Show event passes through the event filter at once and is
        // ignored there without it.
        progressWidget_->setProperty("RefreshGeomety", 1);
        progressWidget_->show();
        // Invalidating posts a layout request, which the event filter answers with a refresh. A
        // band without a layout gets no such answer and is placed directly.
        if (QLayout* own = progressWidget_->layout())
            own->invalidate();
        else
            RefreshProgressGeometry();
        progressWidget_->raise();
    } else {
        progressWidget_->setProperty("ReshowProgress", 1);
    }
}

void ImageWindowLayout::RefreshProgressGeometry()
{
    if (!progressWidget_)
        return;
    // The showing is now served, so later Resize events of the band do not place it again.
    progressWidget_->setProperty("RefreshGeomety", QVariant());
    GPU::GPUWidget* gpu = multiViewport_ ? multiViewport_->GPUWidget() : nullptr;
    if (!gpu)
        return;
    const QPoint g = gpu->mapToGlobal(QPoint(0, 0));
    const int h = std::max(progressWidget_->sizeHint().height(), kMinProgressHeight);
    const QRect band(g.x(), g.y(), gpu->width(), h);
    // Setting the geometry only on a change avoids needless move and resize events.
    if (progressWidget_->geometry() != band)
        progressWidget_->setGeometry(band);
}

} // namespace Pelor::DataView
