/*
 * Keeps a small overview and a set of zoom controls in step with a followed view owner. Input goes
 * one way: mouse events on the overview and changes in the controls become pivot or zoom calls on
 * that owner. Its signals come back through OnSyncImageZoomed() and OnSyncVRect(), which refresh
 * the text, slider, frame and shade, with the controls' own signals blocked so that the loop ends
 * there. Coordinates pass through three spaces: main-image pixels, overview-image pixels (divided
 * by scale_) and overview-viewport pixels. scale_ must therefore be current and the overview
 * fitted before the frame is drawn.
 */
#include "dataview/Navigator.h"

#include "app/PelorApplication.h"
#include "app/SignalsBlocker.h"
#include "app/Zoom.h"
#include "datastorage/core/Region.h"
#include "dataview/MultiViewport.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"
#include "gui/widgets/PelorSlider.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace Pelor::DataView {

namespace NavigatorDetail {
namespace {

// The style's largest width of the zoom slider.
constexpr int kZoomSliderWidthMetric = int(0xF0000010);
// The extended palette role of the frame colour in the modern style.
constexpr int kImageFrameColorRole = 87;
// Edge size of the checker patterns drawn in the small overview.
constexpr int kOverviewPatternSize = 4;
// Area id of the outline in viewFrame_. The shade pieces use ids 1 to 4 in their own decoration.
constexpr int kFrameId = -1;

// Rounds to the nearest int and saturates at the int limits, because casting an out-of-range
// double to int is undefined behaviour.
int roundToInt(double v)
{
    const double r = std::round(v);
    // Written as a negated comparison so that NaN, which fails every ordering test, also ends here
    // and gives the smallest int.
    if (!(r > double(std::numeric_limits<int>::min())))
        return std::numeric_limits<int>::min();
    if (!(r < double(std::numeric_limits<int>::max())))
        return std::numeric_limits<int>::max();
    return int(r);
}

} // namespace
} // namespace NavigatorDetail

using namespace NavigatorDetail;

// Builds the widgets first, then the decorations, and connects the signals last, so that the
// initial values set on the controls do not run the slots on a half-built panel.
Navigator::Navigator(QWidget* parent) : QFrame(parent)
{
    const bool modern = Style::isModernStyle();
    setObjectName(QStringLiteral("Navigator"));

    // Created without a parent; adding it to gpuFrameLayout below makes it a child of gpuFrame, so
    // Qt deletes it. The viewport is not handed to Qt and is deleted in the destructor.
    gpuWidget_ = new GPU::GPUWidget;
    gpuWidget_->setObjectName(QStringLiteral("NavigatorGPU"));
    if (modern)
        gpuWidget_->setMinimumHeight(130);
    viewport_ = new GPU::FastViewport;
    viewport_->setObjectName(QLatin1String(GPU::FastViewport::kNavigatorName));
    viewport_->SetGPUWidget(gpuWidget_);
    viewport_->setVisible(true);

    if (modern)
        setMinimumWidth(155);
    else
        setMinimumSize(155, 155);

    caption_ = new QLabel(this);
    caption_->setObjectName(QStringLiteral("Caption"));
    QFont captionFont = font();
    captionFont.setWeight(QFont::Black);
    caption_->setFont(captionFont);
    caption_->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    caption_->setFrameShadow(QFrame::Plain);
    caption_->setLineWidth(0);
    caption_->setMinimumHeight(18);
    caption_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    zoomEdit_ = new QComboBox(this);
    zoomEdit_->setObjectName(QStringLiteral("ZoomEdit"));
    auto* lineEdit = new QLineEdit(zoomEdit_);
    lineEdit->setAlignment(Qt::AlignRight);
    lineEdit->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    zoomEdit_->setFocusPolicy(Qt::ClickFocus);
    zoomEdit_->setEditable(true);
    zoomEdit_->setLineEdit(lineEdit);
    // Kept as a member because OnZoomEdit() recognises the fit command by comparing with this
    // text, and Retranslate() uses it to find the entry.
    fitImageText_ = tr("Fit image");
    QStringList entries{fitImageText_,        QStringLiteral("25%"),  QStringLiteral("50%"),
                        QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%"),
                        QStringLiteral("300%"), QStringLiteral("400%")};
    if (modern) {
        entries << QStringLiteral("500%") << QStringLiteral("800%") << QStringLiteral("1000%")
                << QStringLiteral("1200%") << QStringLiteral("1600%") << QStringLiteral("3200%")
                << QStringLiteral("6400%");
    }
    zoomEdit_->addItems(entries);
    zoomEdit_->insertSeparator(1);
    zoomEdit_->view()->setTextElideMode(Qt::ElideNone);
    if (modern) {
        QFont listFont = zoomEdit_->view()->font();
        listFont.setWeight(QFont::Bold);
        zoomEdit_->view()->setFont(listFont);
    }
    // Without this, an editable combo box completes typed text from its list, so that typing "1"
    // could turn into "100%".
    zoomEdit_->setCompleter(nullptr);
    zoomEdit_->setProperty("navigatorZoomEdit", true);
    if (QWidget* container = zoomEdit_->view()->parentWidget())
        Style::setIgnoreScale(container, true, true);
    // A typed zoom is applied by OnZoomEdit() but does not become a new list entry.
    zoomEdit_->setInsertPolicy(QComboBox::NoInsert);
    zoomEdit_->setFixedWidth(80);
    // Counts the separator too, so the popup shows the whole list without scrolling: 9 rows, or 16
    // in the modern style.
    zoomEdit_->setMaxVisibleItems(zoomEdit_->count());

    zoomOutButton_ = new QToolButton(this);
    zoomOutButton_->setObjectName(QStringLiteral("ZoomButtonOut"));
    zoomInButton_ = new QToolButton(this);
    zoomInButton_->setObjectName(QStringLiteral("ZoomButtonIn"));
    for (QToolButton* button : {zoomOutButton_, zoomInButton_}) {
        button->setFocusPolicy(Qt::NoFocus);
        button->setAutoRaise(true);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        if (modern)
            button->hide();
    }
    Style::setButtonIcon(zoomOutButton_, "skin/palette-button-minus", "None", QSize());
    Style::setButtonIcon(zoomInButton_, "skin/palette-button-plus", "None", QSize());

    zoomSlider_ = new PelorSlider(this);
    zoomSlider_->setObjectName(QStringLiteral("ZoomSlider"));
    zoomSlider_->setOrientation(Qt::Horizontal);
    zoomSlider_->setMouseTracking(true);
    zoomSlider_->setFocusPolicy(Qt::NoFocus);
    // The value is a position, not a percentage: its fraction of the range is converted by
    // zoomToSlider() and sliderToZoom(). The fine range keeps the rounding of a zoom to a slider
    // step small.
    zoomSlider_->setRange(0, 160000);
    zoomSlider_->setSingleStep(100);
    zoomSlider_->setPageStep(8000);
    zoomSlider_->GUI::SkinnedSlider::setValue(80000);
    // Styles without the metric answer 0; the slider then keeps its width.
    const int sliderWidth = style()->pixelMetric(QStyle::PixelMetric(kZoomSliderWidthMetric), nullptr, this);
    if (sliderWidth > 0)
        zoomSlider_->setMaximumWidth(sliderWidth);
    QSizePolicy sliderPolicy(modern ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    sliderPolicy.setHorizontalStretch(140);
    zoomSlider_->setSizePolicy(sliderPolicy);
    zoomSlider_->setTickPosition(QSlider::TicksAbove);
    zoomSlider_->setTickInterval(8000);

    auto* infoBar = new QHBoxLayout;
    infoBar->setObjectName(QStringLiteral("InfoBarLayout"));
    infoBar->setContentsMargins(0, 4, 0, modern ? 4 : 1);
    infoBar->setSpacing(6);
    infoBar->addWidget(zoomEdit_);
    infoBar->addItem(new QSpacerItem(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    infoBar->addWidget(zoomOutButton_);
    infoBar->addWidget(zoomSlider_);
    infoBar->addWidget(zoomInButton_);

    auto* mainLayout = new QVBoxLayout;
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(modern ? 0 : 6, 0, modern ? 0 : 6, 0);
    auto* gpuFrame = new QFrame(this);
    gpuFrame->setFrameStyle(modern ? int(QFrame::NoFrame) : int(QFrame::Panel) | int(QFrame::Sunken));
    auto* gpuFrameLayout = new QVBoxLayout(gpuFrame);
    gpuFrameLayout->setSpacing(0);
    if (modern)
        gpuFrameLayout->setContentsMargins(0, 1, 0, 4);
    else
        gpuFrameLayout->setContentsMargins(0, 0, 0, 0);
    gpuFrameLayout->addWidget(gpuWidget_);
    mainLayout->addWidget(caption_);
    if (modern) {
        auto* row = new QHBoxLayout;
        row->addItem(new QSpacerItem(4, 1, QSizePolicy::Minimum, QSizePolicy::Minimum));
        row->addWidget(gpuFrame);
        row->addItem(new QSpacerItem(2, 1, QSizePolicy::Minimum, QSizePolicy::Minimum));
        mainLayout->addLayout(row);
        auto* line = new QFrame(this);
        line->setFrameStyle(int(QFrame::HLine) | int(QFrame::Plain));
        line->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        mainLayout->addWidget(line);
        // Replaces the margins given to the bar above, since in the modern style mainLayout has no
        // side margins of its own.
        infoBar->setContentsMargins(6, 3, 6, 4);
    } else {
        mainLayout->addWidget(gpuFrame);
    }
    mainLayout->addLayout(infoBar);

    Retranslate();
    setLayout(mainLayout);
    setFocusProxy(gpuWidget_);
    // Mouse input over the overview arrives at the GPU widget, not at this frame; the filter
    // brings it to eventFilter().
    gpuWidget_->installEventFilter(this);
    setFocusPolicy(Qt::WheelFocus);
    setMouseTracking(true);

    // Each pattern is read first and written back with only its size changed, so its other
    // settings survive.
    GPU::FastViewport::sPattern pattern;
    viewport_->SecondPattern(pattern);
    pattern.size = kOverviewPatternSize;
    viewport_->SetSecondPattern(pattern);
    viewport_->FirstPattern(pattern);
    pattern.size = kOverviewPatternSize;
    viewport_->SetFirstPattern(pattern);

    // The areas get placeholder corners here. UpdateViewFrame() later addresses them by the same
    // ids and gives them their real corners and colours.
    viewFrame_.Reset(2, false, 4, 1.0f);
    viewFrame_.AddArea(false, true, kFrameId, 0, 0, -1, -1);
    viewFrame_.UpdateBounds();
    shade_.Reset(2, false, 4, modern ? 2.0f : 1.0f);
    for (int k = 1; k <= 4; ++k)
        shade_.AddArea(true, false, k, 0, 0, -1, -1);
    shade_.UpdateBounds();
    viewport_->ConnectDecoration(&shade_, 1);
    viewport_->ConnectDecoration(&viewFrame_, 1);

    // No owner is followed yet, so this shows "100%", disables the controls and hides the
    // decorations.
    OnSyncImageZoomed(1.0);

    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        connect(app, &PelorApplication::languageChanged, this, &Navigator::Retranslate);
    connect(gpuWidget_, &GPU::GPUWidget::ResizeGPU, this, &Navigator::OnResizeGPU);
    connect(gpuWidget_, &QObject::destroyed, this, &Navigator::OnDestroyedGPU);
    // Both a new overview image and a new overview size lead to a refit, so the small view keeps
    // showing the whole image.
    connect(viewport_, &GPU::FastViewport::SetBaseImage, this, &Navigator::OnFitImage);
    connect(viewport_, &GPU::FastViewport::ViewportSized, this, &Navigator::OnFitImage);
    connect(lineEdit, &QLineEdit::editingFinished, this, &Navigator::OnZoomEdit);
    // Queued, so that the slot runs from the event loop after the combo box has finished handling
    // the choice; OnZoomEdit() ignores calls made while the list is still open.
    connect(zoomEdit_, QOverload<int>::of(&QComboBox::activated), this, &Navigator::OnZoomEdit,
            Qt::QueuedConnection);
    connect(zoomSlider_, &QSlider::valueChanged, this, &Navigator::OnZoomSlider);
    connect(zoomSlider_, &PelorSlider::calculateNowSignal, this, &Navigator::OnDefferedEndDrag);
    connect(zoomSlider_, &QSlider::sliderReleased, this, &Navigator::OnDefferedEndDrag);
    connect(zoomOutButton_, &QToolButton::clicked, this, &Navigator::OnZoomButtonOut);
    connect(zoomInButton_, &QToolButton::clicked, this, &Navigator::OnZoomButtonIn);
}

Navigator::~Navigator()
{
    // The decorations are members and outlive this body, while the viewport is deleted in it, so
    // they are detached while both sides still exist.
    if (viewport_->IsConnected(&viewFrame_)) {
        viewport_->DisconnectDecoration(&viewFrame_);
        if (viewport_->IsConnected(&shade_))
            viewport_->DisconnectDecoration(&shade_);
    }
    if (multiViewport_)
        disconnect(multiViewport_, nullptr, this, nullptr);
    // The GL widget dies later, with the Qt children: it must not reach the
    // viewport deleted here.
    if (gpuWidget_) {
        gpuWidget_->removeEventFilter(this);
        disconnect(gpuWidget_, nullptr, this, nullptr);
    }
    // The viewport lets go of its connections and of the GPU widget before it is deleted.
    viewport_->DisconnectAll();
    viewport_->SetGPUWidget(nullptr);
    delete viewport_;
    viewport_ = nullptr;
}

// False also when the followed owner has been destroyed, since the QPointer is then null. The
// slots use it as their guard before dereferencing multiViewport_.
bool Navigator::HasImage() const
{
    return multiViewport_ && multiViewport_->HasImage();
}

void Navigator::SetCaptionVisible(bool visible)
{
    caption_->setVisible(visible);
}

void Navigator::HideDecorations()
{
    viewFrame_.SetVisible(false);
    shade_.SetVisible(false);
}

// The four controls change together because OnSyncVRect() looks at zoomEdit_ alone to learn the
// state of all of them.
void Navigator::SetControlsEnabled(bool enabled)
{
    zoomEdit_->setEnabled(enabled);
    zoomSlider_->setEnabled(enabled);
    zoomOutButton_->setEnabled(enabled);
    zoomInButton_->setEnabled(enabled);
}

// Moves the panel to another owner, or detaches it on null. Setting the current owner again does
// nothing, which avoids duplicate connections.
void Navigator::SetMultiViewport(MultiViewport* multiViewport)
{
    if (multiViewport == multiViewport_.data())
        return;
    // Without this the previous owner would go on moving the frame and the slider.
    if (multiViewport_)
        disconnect(multiViewport_, nullptr, this, nullptr);
    // A drag begun on the previous owner must not continue on the new one, as dragOffset_ is
    // measured in the old image.
    dragging_ = false;
    HideDecorations();
    multiViewport_ = multiViewport;
    if (!multiViewport) {
        // A zoom of 1.0 is accepted without an image, so this returns the controls to a disabled
        // "100%".
        OnSyncImageZoomed(1.0);
        return;
    }
    connect(multiViewport, &MultiViewport::SetBaseImage, this, &Navigator::OnSetBaseImage);
    connect(multiViewport, &MultiViewport::ImageZoomed, this, &Navigator::OnSyncImageZoomed);
    connect(multiViewport, &MultiViewport::ViewportSized, this, &Navigator::OnSyncVRect);
    connect(multiViewport, &MultiViewport::ViewportMoved, this, &Navigator::OnSyncVRect);
    connect(multiViewport, &MultiViewport::EffectSchemeChanged, this,
            &Navigator::OnSyncViewportEffectSchemeChanged);
    if (multiViewport->Viewport(0)) {
        CopyEffectScheme(GPU::FastViewport::EffectFillColor);
        CopyEffectScheme(GPU::FastViewport::EffectAntsPattern);
        CopyEffectScheme(GPU::FastViewport::EffectFirstPattern);
        CopyEffectScheme(GPU::FastViewport::EffectSecondPattern);
    }
    // Also refreshes scale_ through OnSyncVRect(), which UpdateViewFrame() needs.
    OnSyncImageZoomed(multiViewport->ImageZoom());
    // Called directly because OnSyncVRect() draws the frame only when it runs on behalf of a
    // signal, and here there may be no sender.
    if (multiViewport->HasImage())
        UpdateViewFrame();
}

// Copies one display setting from slot 0 of the followed owner to the overview. Without an owner
// or a viewport in that slot, the overview keeps what it has.
void Navigator::CopyEffectScheme(int effect)
{
    GPU::FastViewport* source = multiViewport_ ? multiViewport_->Viewport(0) : nullptr;
    if (!source)
        return;
    GPU::FastViewport::sPattern pattern;
    switch (effect) {
    case GPU::FastViewport::EffectBackgroundColor:
        viewport_->SetBackgroundColor(source->BackgroundColor());
        break;
    case GPU::FastViewport::EffectSecondPattern:
        source->SecondPattern(pattern);
        // The main view's pattern size is replaced by the small overview size; the rest of the
        // pattern is taken over.
        pattern.size = kOverviewPatternSize;
        viewport_->SetSecondPattern(pattern);
        break;
    case GPU::FastViewport::EffectFirstPattern:
        source->FirstPattern(pattern);
        pattern.size = kOverviewPatternSize;
        viewport_->SetFirstPattern(pattern);
        break;
    case GPU::FastViewport::EffectFillColor:
        viewport_->SetFillColor(source->FillColor());
        break;
    case GPU::FastViewport::EffectAntsPattern:
        source->AntsPattern(pattern);
        viewport_->SetAntsPattern(pattern);
        break;
    default:
        break;
    }
}

void Navigator::OnSyncViewportEffectSchemeChanged(int effect)
{
    CopyEffectScheme(effect);
}

// Shows a zoom in the text box and on the slider without setting it again. The frame and the
// enabled state are refreshed first, even when the zoom itself is then not shown.
void Navigator::OnSyncImageZoomed(double imageZoom)
{
    OnSyncVRect();
    // Without an image only 1.0 passes; it is the value used to reset the controls.
    if (!(imageZoom == 1.0 || HasImage()))
        return;
    // Rounds to a tenth of a percent: 0.33333 gives 333 / 10 and is shown as "33.3%".
    const double percent = std::round(imageZoom * 1000.0) / 10.0;
    const int range = zoomSlider_->maximum() - zoomSlider_->minimum();
    const double position = zoomToSlider(imageZoom);
    // A position that is not finite counts as 0, and the clamp below keeps the cast to int within
    // the slider's range. A position of 0.5 gives 80000.
    const double steps = std::isfinite(position) ? std::trunc(position * double(range)) : 0.0;
    const int value = zoomSlider_->minimum() + int(std::clamp(steps, 0.0, double(range)));
    // Otherwise setting the slider would call OnZoomSlider(), which would replace the exact zoom
    // by the nearest slider step.
    SignalsBlocker blocker({zoomEdit_, zoomEdit_->lineEdit(), zoomSlider_});
    // Shown as OnZoomEdit() reads it back, in the navigator's locale (a
    // decimal comma under de_DE), without group separators.
    QLocale shown = locale();
    shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
    zoomEdit_->setEditText(QStringLiteral("%1%").arg(shown.toString(percent, 'g', 6)));
    zoomSlider_->GUI::SkinnedSlider::setValue(value);
}

// Applies the text of the zoom box, for a typed value as well as for a chosen entry. Text that is
// not a number is ignored and stays in the box.
void Navigator::OnZoomEdit()
{
    if (!HasImage() || zoomEdit_->view()->isVisible())
        return;
    QString text = zoomEdit_->currentText();
    if (text == fitImageText_) {
        multiViewport_->Fit2Viewport(false);
        // Called directly so that the fit command's words give way to the resulting percentage
        // even if the fit leaves the zoom unchanged.
        OnSyncImageZoomed(multiViewport_->ImageZoom());
        multiViewport_->EmitDefferedUpdate(true);
        return;
    }
    // Anything from the percent sign on is dropped, so "150 %" is read as 150 and becomes a zoom
    // of 1.5.
    const int cut = text.indexOf(QLatin1Char('%'));
    if (cut >= 0)
        text.truncate(cut);
    bool ok = false;
    const double number = locale().toDouble(text.trimmed(), &ok);
    // "nan" and "inf" parse as numbers but name no zoom.
    if (!ok || !std::isfinite(number))
        return;
    // Both sides are compared in tenths of a percent, the precision shown. With a zoom of 0.33333
    // the box reads "33.3%"; merely leaving it compares 333 with 333 and returns, instead of
    // changing the zoom to 0.333.
    const double p = std::round(number * 10.0) / 10.0;
    // Compared as doubles: a huge typed value must not overflow an int.
    if (std::round(p * 10.0) == std::round(multiViewport_->ImageZoom() * 100.0 * 10.0))
        return;
    multiViewport_->SetImageZoom(p / 100.0, true);
    multiViewport_->EmitDefferedUpdate(true);
}

// Runs for slider changes not made by OnSyncImageZoomed(). It sets the zoom at each step but
// leaves the deferred update to OnDefferedEndDrag().
void Navigator::OnZoomSlider(int value)
{
    if (!HasImage())
        return;
    const int range = zoomSlider_->maximum() - zoomSlider_->minimum();
    if (range <= 0)
        return;
    // The inverse of the conversion in OnSyncImageZoomed(): the offset from the minimum as a
    // fraction of the range, so 80000 of 160000 is 0.5.
    double zoom = sliderToZoom(double(value - zoomSlider_->minimum()) / double(range));
    // Catches zero, negative, NaN and infinite results and falls back to 100%.
    if (!(zoom > 0.0) || !std::isfinite(zoom))
        zoom = 1.0;
    multiViewport_->SetImageZoom(zoom, true);
}

void Navigator::OnDefferedEndDrag()
{
    if (multiViewport_)
        multiViewport_->EmitDefferedUpdate(false);
}

// A click is complete in itself, so the deferred update follows at once, flagged as a click
// operation.
void Navigator::OnZoomButtonOut()
{
    if (!HasImage())
        return;
    multiViewport_->SetImageZoom(zoomStepDown(multiViewport_->ImageZoom()), true);
    multiViewport_->EmitDefferedUpdate(true);
}

void Navigator::OnZoomButtonIn()
{
    if (!HasImage())
        return;
    multiViewport_->SetImageZoom(zoomStepUp(multiViewport_->ImageZoom()), true);
    multiViewport_->EmitDefferedUpdate(true);
}

// Recomputes the ratio of main image to overview image for each axis: 4000 x 3000 over 1000 x 750
// gives (4, 4). It stays at (1, 1) without an image, with an empty overview or with equal sizes,
// so dividing by it is always possible for a non-empty main image.
void Navigator::UpdateScale()
{
    scale_ = DPoint(1.0, 1.0);
    if (!HasImage())
        return;
    const ISize main = multiViewport_->BaseImageSize();
    const ISize overview = viewport_->BaseImageSize();
    if (overview.isEmpty() || (main.w == overview.w && main.h == overview.h))
        return;
    scale_ = DPoint(double(main.w) / double(overview.w), double(main.h) / double(overview.h));
}

// Places the frame around the part visible in the main view and shades the rest of the overview
// image. Hides both when nothing is visible or the main view has no area.
void Navigator::UpdateViewFrame()
{
    if (!multiViewport_)
        return;
    DRect r = multiViewport_->VisibleImageRect(true);
    const ISize mainView = multiViewport_->ViewportSize();
    if (r.isEmpty() || mainView.w <= 0 || mainView.h <= 0) {
        HideDecorations();
        return;
    }
    // VisibleImageRect() answers in main-image pixels, so the rectangle is brought to
    // overview-image pixels before the overview's own mapping is applied.
    r = DRect(r.left / scale_.x, r.top / scale_.y, r.right / scale_.x, r.bottom / scale_.y);
    DRect q = viewport_->ImageRectToViewport(r);
    // Widened by one pixel so that the outline lies around the visible part; the modern style does
    // this only at the sides.
    q.left -= 1;
    q.right += 1;
    if (!Style::isModernStyle()) {
        q.top -= 1;
        q.bottom += 1;
    }

    viewFrame_.BeginUpdate();
    QColor colour = frameColor_;
    if (dragging_)
        colour = dragFrameColor_;
    else if (Style::isModernStyle()) {
        // A modern palette without the role keeps the frame visible.
        const QColor styled = Style::extendedColor(kImageFrameColorRole);
        if (styled.isValid())
            colour = styled;
    }
    viewFrame_.SetShapeColor(kFrameId, colour);
    // The area is given relative to its own origin and with inclusive corners: q from 10 to 50
    // gives 0 to 39. The transform then moves it to q.left, q.top.
    viewFrame_.UpdateArea(kFrameId, false, 0, 0, q.right - q.left - 1, q.bottom - q.top - 1);
    viewFrame_.SetTransform(DAffineTransform(1, 0, 0, 0, 1, 0, q.left, q.top, 1));
    viewFrame_.SetVisible(true);
    viewFrame_.EndUpdate();

    shade_.BeginUpdate();
    // A nearly transparent or nearly opaque shade colour turns shading off. This early exit still
    // needs its EndUpdate() to match the BeginUpdate() above.
    if (shadeColor_.alpha() < 10 || shadeColor_.alpha() > 240) {
        shade_.SetVisible(false);
        shade_.EndUpdate();
        return;
    }
    // The overview image's area in viewport pixels, cut to the viewport so that no shade is placed
    // outside it.
    IRect a = viewport_->ImageRectToViewport(IRect(viewport_->BaseImageSize()));
    if (!a.isEmpty())
        a = a.intersected(IRect(viewport_->ViewportSize()));
    const IRect b(roundToInt(q.left), roundToInt(q.top), roundToInt(q.right), roundToInt(q.bottom));
    IRect pieces[4];
    // Shade is the image area minus the frame, split into at most four rectangles. With n = 2, ids
    // 1 and 2 are placed and shown while 3 and 4, perhaps left from an earlier frame, are hidden.
    const int n = DataStorage::subtractRect(a, b, pieces);
    for (int j = 1; j <= 4; ++j) {
        if (j <= n) {
            const IRect& piece = pieces[j - 1];
            shade_.SetShapeColor(j, shadeColor_);
            // The right and bottom edges of a piece are exclusive and the area's corners
            // inclusive, hence the minus one.
            shade_.UpdateArea(j, true, piece.left, piece.top, piece.right - 1, piece.bottom - 1);
            shade_.SetShapeVisible(j, true);
        } else {
            shade_.SetShapeVisible(j, false);
        }
    }
    shade_.SetVisible(true);
    shade_.EndUpdate();
}

// Brings scale_, the enabled state and the decorations in line with the followed view. The scale
// comes first because the frame is computed with it.
void Navigator::OnSyncVRect()
{
    UpdateScale();
    if (HasImage()) {
        if (!zoomEdit_->isEnabled())
            SetControlsEnabled(true);
        // Skipped for direct calls without a sender and until the overview has been fitted, as its
        // mapping would not yet match the image.
        if (sender() && fitted_)
            UpdateViewFrame();
        return;
    }
    if (zoomEdit_->isEnabled())
        SetControlsEnabled(false);
    dragging_ = false;
    HideDecorations();
}

// Answers a new image in the main view. The overview's own image signal goes to OnFitImage()
// instead.
void Navigator::OnSetBaseImage()
{
    if (multiViewport_)
        OnSyncImageZoomed(multiViewport_->ImageZoom());
    viewport_->Repaint(1);
}

void Navigator::OnFitImage()
{
    if (viewport_->BaseImageSize().isEmpty())
        return;
    // Set before the sync below, which draws the frame only when this is true; the fit also
    // precedes it because the frame uses the new mapping.
    fitted_ = true;
    viewport_->Fit2Viewport(false);
    if (multiViewport_)
        OnSyncImageZoomed(multiViewport_->ImageZoom());
}

void Navigator::OnResizeGPU(int w, int h)
{
    viewport_->SetGeometry(IRect(0, 0, w, h));
}

// For a GPU widget that dies before this panel. The null pointer is what event(), eventFilter()
// and the destructor test.
void Navigator::OnDestroyedGPU()
{
    if (viewport_)
        viewport_->SetGPUWidget(nullptr);
    gpuWidget_ = nullptr;
}

// Makes the list wide enough for the fit entry in its current font and language, as eliding is
// switched off. fitImageText_ must already hold the new text.
void Navigator::UpdatePopupWidth()
{
    QAbstractItemView* list = zoomEdit_->view();
    list->setMinimumWidth(QFontMetrics(list->font()).horizontalAdvance(fitImageText_) + 6);
    list->updateGeometry();
}

void Navigator::Retranslate()
{
    setStatusTip(tr("NAVIGATOR_HINT"));
    caption_->setText(tr("Navigator"));
    caption_->setToolTip(tr("Navigator"));
    zoomEdit_->setToolTip(tr("Scaling"));
    zoomSlider_->setToolTip(tr("Scaling"));
    zoomOutButton_->setToolTip(tr("Reduce Scale"));
    zoomInButton_->setToolTip(tr("Increase Scale"));
    // Saved and written back at the end, because renaming the current entry can also change the
    // text in the edit field.
    const QString shown = zoomEdit_->currentText();
    const QString translated = tr("Fit image");
    // The entry still carries the old language, so it is looked up before fitImageText_ is
    // replaced.
    const int index = zoomEdit_->findText(fitImageText_, Qt::MatchExactly | Qt::MatchCaseSensitive);
    fitImageText_ = translated;
    {
        SignalsBlocker blocker({zoomEdit_, zoomEdit_->lineEdit()});
        if (index >= 0)
            zoomEdit_->setItemText(index, translated);
        UpdatePopupWidth();
        zoomEdit_->setEditText(shown);
    }
}

bool Navigator::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::MouseTrackingChange:
        if (gpuWidget_)
            gpuWidget_->setMouseTracking(hasMouseTracking());
        return true;
    case QEvent::StyleChange: {
        QFont captionFont = font();
        captionFont.setWeight(QFont::Black);
        caption_->setFont(captionFont);
        UpdatePopupWidth();
        return true;
    }
    // A context menu request from the mouse ends here and does not travel on to the parent; one
    // from the keyboard gets the normal handling.
    case QEvent::ContextMenu:
        if (static_cast<QContextMenuEvent*>(e)->reason() == QContextMenuEvent::Keyboard)
            break;
        return true;
    default:
        break;
    }
    return QFrame::event(e);
}

// The reverse of the path in UpdateViewFrame(): viewport pixel to overview-image point, then times
// scale_. With a scale of (4, 4), overview point (100, 50) becomes (400, 200).
DPoint Navigator::MainImagePoint(const QPointF& position) const
{
    const DPoint p(std::round(position.x()), std::round(position.y()));
    const DPoint m = viewport_->ViewportToImage(p);
    return DPoint(m.x * scale_.x, m.y * scale_.y);
}

// Turns left-button input on the overview into pivot changes. Handled presses and releases are
// consumed; moves are passed on to the widget even during a drag.
bool Navigator::eventFilter(QObject* object, QEvent* event)
{
    if (!gpuWidget_ || object != gpuWidget_ || !HasImage() || !isEnabled())
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        dragging_ = true;
        const QPointF pos = mouse->localPos();
        const DPoint m = MainImagePoint(pos);
        const DPoint p(std::round(pos.x()), std::round(pos.y()));
        // A press off the frame centres the main view there. The zero offset makes later moves
        // keep the pivot under the cursor; the frame is hidden until the resulting sync draws it
        // again.
        if (viewFrame_.HitTest(p, 0).empty()) {
            dragOffset_ = DPoint(0, 0);
            viewFrame_.SetVisible(false);
            multiViewport_->SetImagePivot(m, true);
        } else {
            // Remembers where the frame was grabbed so that it does not jump: pivot (500, 400)
            // pressed at (520, 410) gives (-20, -10), and moving to (600, 450) sets the pivot to
            // (580, 440).
            dragOffset_ = multiViewport_->ImagePivot() - m;
            // Nothing has moved yet, so the frame is redrawn here to take the drag colour.
            UpdateViewFrame();
        }
        return true;
    }
    case QEvent::MouseMove: {
        if (!dragging_)
            return false;
        const DPoint m = MainImagePoint(static_cast<QMouseEvent*>(event)->localPos());
        multiViewport_->SetImagePivot(dragOffset_ + m, true);
        return false;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !dragging_)
            return false;
        // Cleared before the redraw, which picks the frame colour by this flag.
        dragging_ = false;
        UpdateViewFrame();
        multiViewport_->EmitDefferedUpdate(false);
        return true;
    }
    default:
        return false;
    }
}

} // namespace Pelor::DataView
