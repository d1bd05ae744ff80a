// The GPU widget: card check, context on show and release on hide, the frame
// protocol, the refusal painting and the cursor stack.

#include "dataview/gpu/GPUWidget.h"

#include "dataview/DataViewLog.h"
#include "dataview/gpu/GPUCaps.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <cmath>

namespace Pelor::GPU {

namespace GPUWidgetDetail {
namespace {

// Where the refusal text asks the user to send the log.
constexpr const char* kSupportAddress = "support@pelor.invalid";

} // namespace
} // namespace GPUWidgetDetail

// Highlight and HighlightedText are the two palette roles paintEvent reads for the refusal text,
// so setting them here makes it white on blue whatever the application's palette.
GPUWidget::GPUWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags | Qt::MSWindowsOwnDC)
{
    SetPaintOnScreen(true);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Highlight);
    setForegroundRole(QPalette::HighlightedText);
    setFocusPolicy(Qt::WheelFocus);
    QPalette p = palette();
    p.setColor(QPalette::All, QPalette::Highlight, Qt::blue);
    p.setColor(QPalette::All, QPalette::HighlightedText, Qt::white);
    setPalette(p);
    setFont(QFont(QStringLiteral("Arial"), 10));
}

// The release has to happen here: once ~QWidget runs, virtual calls no longer reach this class's
// event(), so a Hide arriving then would not call OnHide. Cleanup comes before DestroyContext
// because receivers of CleanupGPU need a current context to delete their GL objects.
GPUWidget::~GPUWidget()
{
    DetachContext();
    if (context_ && BeginGPU()) {
        Cleanup(false);
        EndGPU();
    }
    DestroyContext();
    cursorStack_.clear();
}

void GPUWidget::SetPaintOnScreen(bool on)
{
    // The two attributes change together. WA_NoSystemBackground keeps Qt from erasing the widget
    // before a GL frame, and clearing both hands the surface back to ordinary painting for the
    // refusal text.
    if (on) {
        if (!testAttribute(Qt::WA_PaintOnScreen)) {
            setAttribute(Qt::WA_PaintOnScreen, true);
            setAttribute(Qt::WA_NoSystemBackground, true);
        }
    } else {
        setAttribute(Qt::WA_PaintOnScreen, false);
        setAttribute(Qt::WA_NoSystemBackground, false);
    }
}

QPaintEngine* GPUWidget::paintEngine() const
{
    // GL frames bypass Qt's painting; the refusal text is painted through
    // the backing store once paint-on-screen is cleared.
    return nullptr;
}

// On failure nothing was pushed, so the caller must not call EndGPU. The capability record is
// looked up anew on each entry and therefore follows the widget when it moves to another screen.
bool GPUWidget::BeginGPU()
{
    if (QThread::currentThread() != thread()) {
        qCCritical(dataViewLog, "Attempt call GPU function from other thread\n");
        return false;
    }
    if (context_ && OGL::Push(context_)) {
        currentContext_ = context_;
        currentCaps_ = Caps();
        return true;
    }
    currentContext_ = nullptr;
    currentCaps_ = nullptr;
    return false;
}

void GPUWidget::EndGPU()
{
    if (!context_)
        return;
    OGL::Release(context_);
    // Entries may nest, for example when a PaintGPU receiver calls BeginGPU again. Reading the top
    // of the context stack gives the outer entry its context back, and the capability record is
    // dropped only when the stack is empty.
    currentContext_ = OGL::Current();
    if (!currentContext_)
        currentCaps_ = nullptr;
}

void GPUWidget::Cleanup(bool onlyVRAMObjects)
{
    if (!context_)
        return;
    context_->Cleanup(onlyVRAMObjects);
    emit CleanupGPU(onlyVRAMObjects);
}

bool GPUWidget::IsGPUReady() const
{
    return context_ && context_->NativeContext();
}

GPUCaps* GPUWidget::Caps() const
{
    return GPUCaps::ForScreen(ScreenNumber());
}

int GPUWidget::ScreenNumber() const
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // GPUCaps::ForScreen takes -1 as the primary screen, so a single-screen system and a screen
    // missing from the list both end up there. With two screens the second one gives 1.
    if (screens.size() <= 1)
        return -1;
    const int index = int(screens.indexOf(screen()));
    return index >= 0 ? index : -1;
}

void GPUWidget::RequestUpdate()
{
    // A request made without a native window or while the window is not exposed is dropped, not
    // kept for later.
    QWindow* window = windowHandle();
    if (window && window->isExposed())
        window->requestUpdate();
}

QSize GPUWidget::DevicePixelSize() const
{
    const qreal ratio = devicePixelRatioF();
    // Rounds to the nearest pixel instead of truncating: a width of 333 at ratio 1.5 is 499.5 and
    // gives 500.
    return QSize(int(std::lround(width() * ratio)), int(std::lround(height() * ratio)));
}

// Builds both texts side by side: the English one goes to the log, the translated one becomes the
// text painted in the widget. The heading is written before the checks run, so an accepted verdict
// carries text too, and callers must go by the accepted flag.
CardVerdict GPUWidget::EvaluateCard(const GPUCaps& caps, bool measured)
{
    CardVerdict v;
    const QString card = caps.version.isEmpty()
                             ? QString()
                             : QStringLiteral(" %1 ( %2 : %3 ) ").arg(caps.vendor, caps.renderer, caps.version);
    const QString closing = QLatin1String("\n") + tr("Please send us the log file ") + QLatin1String("\"PELOR.log\"") +
                            tr(" to ") + QLatin1String(GPUWidgetDetail::kSupportAddress) + QLatin1String("\n");
    if (!measured) {
        // The version string tells the two failures apart: without it no card answered at all,
        // with it a card was found but could not be set up.
        if (caps.version.isEmpty()) {
            v.english = QStringLiteral("No graphic 3d accelerator has been found.\n");
            v.translated = tr("No graphic 3d accelerator has been found.\n");
        } else {
            v.english = QStringLiteral("Can't initialize hardware accelerator:\n") + card;
            v.translated = tr("Can't initialize hardware accelerator:\n") + card;
        }
        v.translated += closing;
        return v;
    }
    v.english = QStringLiteral("Videocard <%1> not supported required caps:\n").arg(card);
    v.translated = tr("Videocard <%1> not supported required caps:\n").arg(card);
    // Each shortfall adds its own line instead of ending the check, so one log entry names
    // everything the card lacks.
    bool missing = false;
    // A size that was never read is still -1 and fails here as well. One arg() call fills both %1
    // markers, so 64 prints as 64x64.
    if (caps.maxTextureSize < 128) {
        v.english += QStringLiteral(" Too small texture size: %1x%1\n").arg(caps.maxTextureSize);
        v.translated += tr(" Too small texture size: %1x%1\n").arg(caps.maxTextureSize);
        missing = true;
    }
    if (caps.textureUnits < 2) {
        v.english += QStringLiteral(" Not enough blend stages: %1\n").arg(caps.textureUnits);
        v.translated += tr(" Not enough blend stages: %1\n").arg(caps.textureUnits);
        missing = true;
    }
    if (!caps.formatSupported[7]) {
        v.english += QStringLiteral(" Not supported texture format: %1\n").arg(QStringLiteral("32BGRA"));
        v.translated += tr(" Not supported texture format: %1\n").arg(QStringLiteral("32BGRA"));
        missing = true;
    }
    if (!(caps.extensions & kARB_multitexture)) {
        v.english += QStringLiteral(" ARB_multitexture\n");
        v.translated += QStringLiteral(" ARB_multitexture\n");
        missing = true;
    }
    // Either variant of the extension is enough, hence the single test against both bits.
    if (!(caps.extensions & (kARB_texture_env_combine | kEXT_texture_env_combine))) {
        v.english += QStringLiteral(" XXX_texture_env_combine\n");
        v.translated += QStringLiteral(" XXX_texture_env_combine\n");
        missing = true;
    }
    v.accepted = !missing;
    // The request to send the log is left out when the card has exactly the requested extensions,
    // for instance when only its texture size is too small.
    if (!v.accepted && caps.extensions != kWidgetRequestedExtensions)
        v.translated += closing;
    return v;
}

bool GPUWidget::CheckCard(GPUCaps& caps)
{
    // A record that is already decided answers at once, so later widgets on the same screen
    // neither measure nor log again.
    if (caps.state != 0)
        return caps.state > 0;
    const bool measured = caps.Measure(kWidgetRequestedExtensions);
    const CardVerdict verdict = EvaluateCard(caps, measured);
    if (verdict.accepted)
        return true;
    caps.SetState(verdict.translated, -1);
    qCCritical(dataViewLog, "%s", verdict.english.toLocal8Bit().constData());
    return false;
}

void GPUWidget::OnShow()
{
    // An earlier refusal may have cleared paint-on-screen, and a refused widget comes through here
    // on every show because its context_ stays null.
    SetPaintOnScreen(true);
    GPUCaps* caps = Caps();
    if (caps && CheckCard(*caps)) {
        // A single negative field is enough to have all seven values replaced by those of the
        // screen.
        if (format_.width < 0 || format_.height < 0 || format_.colorBits < 0) {
            const OGL::sPixelFormat screenFormat = OGL::ScreenPixelFormat(ScreenNumber());
            format_.width = screenFormat.width;
            format_.height = screenFormat.height;
            format_.colorBits = screenFormat.colorBits;
            format_.redBits = screenFormat.redBits;
            format_.greenBits = screenFormat.greenBits;
            format_.blueBits = screenFormat.blueBits;
            format_.alphaBits = screenFormat.alphaBits;
        }
        if (format_.windowed) {
            format_.width = width();
            format_.height = height();
        }
        SetContext(new OGL(format_, this));
    }
    // Covers both a refused card and a context that failed to create; paintEvent then shows the
    // text through the backing store.
    if (!IsGPUReady())
        SetPaintOnScreen(false);
    ConnectScreenSignal();
}

// Requires a non-null context_, which event() checks. If the context cannot be made current the
// cleanup is skipped, but the context is destroyed all the same.
void GPUWidget::OnHide()
{
    context_->ClearDrawable();
    if (BeginGPU()) {
        Cleanup(false);
        EndGPU();
    }
    DestroyContext();
}

void GPUWidget::SetContext(OGL* fresh)
{
    // Cleanup works on context_, so the old context must be cleaned before the member is
    // overwritten. If it is already on top of the stack it is used as it is and popped; otherwise
    // it is pushed just for the cleanup.
    OGL* old = context_;
    bool oldWasTop = false;
    if (old) {
        oldWasTop = OGL::Current() == old;
        if (oldWasTop) {
            Cleanup(false);
            OGL::Pop();
        } else if (OGL::Push(old)) {
            Cleanup(false);
            OGL::Release(old);
        }
        old->ClearDrawable();
    }
    context_ = fresh;
    if (fresh && fresh->Create()) {
        delete old;
        // Gives the stack back the level popped above, so the EndGPU of an entry still running
        // finds a context to release.
        if (oldWasTop)
            OGL::Push(fresh);
        return;
    }
    // SetContext owns fresh from the call on. After a failed Create both contexts are gone and
    // context_ is null, which IsGPUReady reports.
    delete fresh;
    context_ = nullptr;
    delete old;
}

void GPUWidget::DetachContext()
{
    if (context_)
        context_->detached = 1;
}

void GPUWidget::DestroyContext()
{
    OGL* ctx = context_;
    // The members are cleared before the delete so that nothing running during the destruction can
    // reach the dying context through this widget.
    context_ = nullptr;
    if (currentContext_ == ctx) {
        currentContext_ = nullptr;
        currentCaps_ = nullptr;
    }
    delete ctx;
}

void GPUWidget::ConnectScreenSignal()
{
    // The screen of the top-level window: a move to another screen is told
    // to the viewports (they adopt that screen's colour profile).
    QWindow* top = window() ? window()->windowHandle() : nullptr;
    // The connection is renewed only when the top-level window differs, as after reparenting.
    // Without the disconnect, a move of the former window would still emit ScreenChanged.
    if (top == screenWindow_)
        return;
    QObject::disconnect(screenConnection_);
    screenWindow_ = top;
    if (top)
        screenConnection_ = connect(top, &QWindow::screenChanged, this, [this] { emit ScreenChanged(); });
}

bool GPUWidget::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::Show:
        if (!context_)
            OnShow();
        emit VisibleChanged(true);
        break;
    case QEvent::Hide:
        if (context_) {
            OnHide();
            emit VisibleChanged(false);
        }
        break;
    case QEvent::WindowActivate:
        if (context_)
            context_->MarkUpdate();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

void GPUWidget::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = width();
    const int h = height();
    if (!format_.windowed || (w == format_.width && h == format_.height)) {
        emit ResizeGPU(w, h);
        return;
    }
    // The format is updated before ResizeGPU is emitted, so receivers that read PixelFormat()
    // already see the new size.
    format_.width = w;
    format_.height = h;
    forceRepaint_ = true;
    emit ResizeGPU(w, h);
    if (context_)
        context_->SetSize(format_);
    RequestUpdate();
}

void GPUWidget::paintEvent(QPaintEvent* e)
{
    if (context_ && context_->NativeContext()) {
        RenderFrame();
        return;
    }
    SetPaintOnScreen(false);
    QWidget::paintEvent(e);
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::HighlightedText));
    const GPUCaps* caps = Caps();
    const QString text = caps ? caps->ErrorText() : QString();
    painter.drawText(QRect(QPoint(1, 1), QPoint(width(), height())), Qt::AlignLeft | Qt::TextWordWrap, text);
}

void GPUWidget::RenderFrame()
{
    if (testAttribute(Qt::WA_UpdatesDisabled) || !context_ || !context_->NativeContext())
        return;
    QWindow* window = windowHandle();
    if (!window || !window->isExposed())
        return;
    // SetPixelFormat replaces format_ without telling the context, so the size is compared again
    // before each frame.
    if (format_.windowed && (width() != format_.width || height() != format_.height)) {
        format_.width = width();
        format_.height = height();
        context_->SetSize(format_);
        forceRepaint_ = true;
    }
    if (!BeginGPU())
        return;
    // ResetState issues GL calls and so has to wait until the context is current. What was drawn
    // under the former state is repainted in full.
    if (context_->resetPending != 0) {
        ResetState();
        context_->resetPending = 0;
        forceRepaint_ = true;
    }
    if (context_->BeginPaint()) {
        // Both answers start at 0, so with no viewport attached nothing is drawn or swapped. A
        // receiver may ask to present without painting, which swaps without emitting PaintGPU.
        int paints = 0;
        int present = 0;
        emit TestPaintGPU(forceRepaint_, &paints, &present);
        if (paints != 0) {
            emit PaintGPU();
            // Cleared only after a real paint; a frame nobody wanted to paint leaves the force in
            // place for the next one.
            forceRepaint_ = false;
        }
        context_->EndPaint(present != 0);
    }
    EndGPU();
}

void GPUWidget::SetBlankCursor()
{
    setCursor(IsGPUReady() ? Qt::BlankCursor : Qt::ArrowCursor);
}

void GPUWidget::PushCursor()
{
    // Without WA_SetCursor, cursor() returns the one inherited from the parent. Storing that and
    // setting it later would pin it to this widget, so the entry records that the cursor was
    // inherited and restoring it calls unsetCursor.
    const bool own = testAttribute(Qt::WA_SetCursor);
    cursorStack_.emplace_back(own, own ? cursor() : QCursor());
}

void GPUWidget::ApplyCursorEntry(const std::pair<bool, QCursor>& entry)
{
    if (entry.first)
        setCursor(entry.second);
    else
        unsetCursor();
}

void GPUWidget::PopCursor()
{
    // An unbalanced pop is a caller's slip: nothing to restore.
    if (cursorStack_.empty()) {
        qCWarning(dataViewLog, "GPUWidget::PopCursor on an empty cursor stack\n");
        return;
    }
    const auto entry = cursorStack_.back();
    cursorStack_.pop_back();
    ApplyCursorEntry(entry);
}

// Reapplies the top entry without removing it, so a tool can change the cursor repeatedly and
// return to the same one; PopCursor is still due.
void GPUWidget::RestoreCursor()
{
    if (!cursorStack_.empty())
        ApplyCursorEntry(cursorStack_.back());
}

} // namespace Pelor::GPU
