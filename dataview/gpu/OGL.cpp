// The context record: pixel-format choice, creation on the widget's native
// window, make-current and swap, and the process-wide current-context stack.

#include "dataview/gpu/OGL.h"

#include "dataview/DataViewLog.h"
#include "dataview/gpu/GPUCaps.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <mutex>
#include <vector>

namespace Pelor::GPU {

namespace OGLDetail {
namespace {

// The current-context stack: (context, hold count) pairs, top last.
struct ContextStack {
    std::mutex mutex;
    std::vector<std::pair<OGL*, int>> entries;
    ~ContextStack();
};

// Constant-initialised and trivially destroyed, so it can still be read after the static stack is
// gone. A context destroyed late during exit then gets a null stack instead of locking a dead
// mutex.
constinit bool stackDestroyed = false;

ContextStack::~ContextStack()
{
    stackDestroyed = true;
}

ContextStack* contextStack()
{
    if (stackDestroyed)
        return nullptr;
    static ContextStack instance;
    return stackDestroyed ? nullptr : &instance;
}

// Index -1 is passed when there is one screen at most, and also when the widget's screen is not in
// the list, because indexOf then returns -1.
GPUCaps* capsOf(const QWidget* widget)
{
    if (!widget)
        return GPUCaps::ForScreen(-1);
    const QList<QScreen*> screens = QGuiApplication::screens();
    const int index = screens.size() > 1 ? int(screens.indexOf(widget->screen())) : -1;
    return GPUCaps::ForScreen(index);
}

// Removes every entry of ctx (a destroyed context must not stay below the
// top); true when it was the top.
bool forget(ContextStack& stack, OGL* ctx)
{
    // Read before the erase, since afterwards back() would be a different entry. The erase takes
    // out more than the top because a context can sit at several depths, as in (A,1), (B,1),
    // (A,2).
    const bool wasTop = !stack.entries.empty() && stack.entries.back().first == ctx;
    std::erase_if(stack.entries, [ctx](const auto& e) { return e.first == ctx; });
    return wasTop;
}

} // namespace
} // namespace OGLDetail

OGL::OGL(const sPixelFormat& requested, QWidget* w) : format(requested), widget(w) {}

OGL::~OGL()
{
    using namespace OGLDetail;
    // Set first, so that a later MakeCurrent on this object drops the widget's window and uses the
    // offscreen surface.
    detached = 1;
    if (nativeContext_) {
        if (monotoneCache && !monotoneCache->IsEmpty())
            qCCritical(dataViewLog, "MonotoneCache has texture object\n");
        // Off the stack entirely: a destroyed context must not be made current
        // again by a later release.
        bool wasTop = false;
        if (ContextStack* stack = contextStack()) {
            // The lock ends with this block because Current() below takes the same mutex, which is
            // not recursive.
            std::lock_guard lock(stack->mutex);
            wasTop = forget(*stack, this);
        }
        DoneCurrent();
        if (wasTop) {
            if (OGL* top = Current())
                top->MakeCurrent();
        }
        nativeContext_.reset();
    } else if (ContextStack* stack = contextStack()) {
        std::lock_guard lock(stack->mutex);
        forget(*stack, this);
    }
    // The native context no longer exists at this point, so the cached textures are abandoned
    // rather than cleared: clearing would delete GL names without their context.
    if (monotoneCache)
        monotoneCache->Abandon();
    monotoneCache.reset();
    offscreen_.reset();
}

QSurfaceFormat OGL::CompatibilityFormat()
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setVersion(2, 1);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    return f;
}

void OGL::AdjustBuffers(sPixelFormat& f)
{
    // Defaults are filled in before the limits apply. With 16 colour bits, a depth of -1 becomes
    // 16 silently, while an explicit 24 is cut to 16 with a warning.
    if (f.depthBits == -1)
        f.depthBits = f.colorBits < 24 ? 16 : 24;
    if (f.stencilBits == -1)
        f.stencilBits = 0;
    if (f.depthBits > 16 && f.colorBits <= 23) {
        qCWarning(dataViewLog, "Change Z-Buffer from %d to %d depth\n", f.depthBits, 16);
        f.depthBits = 16;
    }
    if (f.stencilBits >= 9) {
        qCWarning(dataViewLog, "Change S-Buffer from %d to %d depth\n", f.stencilBits, 8);
        f.stencilBits = 8;
    }
}

// Changes f in place as well as returning the surface format. A default request with colorBits -1
// and depthBits 24 becomes 16 colour bits, its depth is then cut to 16, and the channels are asked
// for as 5-6-5.
QSurfaceFormat OGL::ChoosePixelFormat(sPixelFormat& f)
{
    if (f.colorBits < 16)
        f.colorBits = 16;
    AdjustBuffers(f);
    QSurfaceFormat s = CompatibilityFormat();
    if (f.colorBits < 24) {
        s.setRedBufferSize(5);
        s.setGreenBufferSize(6);
        s.setBlueBufferSize(5);
    } else {
        s.setRedBufferSize(8);
        s.setGreenBufferSize(8);
        s.setBlueBufferSize(8);
    }
    // In Qt -1 means unspecified, so a request without alpha bits leaves the alpha size open
    // instead of demanding zero.
    s.setAlphaBufferSize(f.alphaBits > 0 ? f.alphaBits : -1);
    s.setDepthBufferSize(std::max(0, f.depthBits));
    s.setStencilBufferSize(std::max(0, f.stencilBits));
    s.setSwapBehavior(f.doubleBuffer ? QSurfaceFormat::DoubleBuffer : QSurfaceFormat::SingleBuffer);
    // A windowed format gets interval 0 even when vsync is set; vsync counts only when windowed is
    // 0.
    s.setSwapInterval(f.windowed ? 0 : (f.vsync ? 1 : 0));
    return s;
}

OGL::sPixelFormat OGL::ScreenPixelFormat(int screen)
{
    sPixelFormat f;
    // These stay -1 when no screen exists, which tells the caller that nothing was measured.
    f.width = f.height = f.colorBits = -1;
    const int number = GPUCaps::ResolveScreen(screen);
    const QList<QScreen*> screens = QGuiApplication::screens();
    // A number past the end of the list falls back to the primary screen.
    QScreen* s = number < screens.size() ? screens[number] : QGuiApplication::primaryScreen();
    if (!s)
        return f;
    f.width = s->geometry().width();
    f.height = s->geometry().height();
    f.colorBits = s->depth();
    switch (f.colorBits) {
    case 32:
        f.redBits = f.greenBits = f.blueBits = f.alphaBits = 8;
        break;
    case 24:
        f.redBits = f.greenBits = f.blueBits = 8;
        break;
    case 16:
        f.redBits = 5;
        f.greenBits = 6;
        f.blueBits = 5;
        break;
    default:
        // The unexpected depth is kept in colorBits while the channel bits stay 0.
        qCCritical(dataViewLog, "Invalid ColorBpp:%d for screenNum: %d\n", f.colorBits, number);
        break;
    }
    return f;
}

QWindow* OGL::WidgetWindow() const
{
    return widget ? widget->windowHandle() : nullptr;
}

bool OGL::Create()
{
    GPUCaps* caps = OGLDetail::capsOf(widget);
    // format itself is adjusted here, so the error texts below print the adjusted bits and not the
    // ones passed to the constructor.
    requested_ = ChoosePixelFormat(format);

    QWindow* window = nullptr;
    if (widget) {
        widget->winId();  // a native window of its own
        window = widget->windowHandle();
    }
    if (!window) {
        if (caps)
            caps->ReportError(QStringLiteral("OGL::Create, Unsupported PixelFormat( [%1] %2:%3_%4 )")
                                  .arg(0)
                                  .arg(format.colorBits)
                                  .arg(format.depthBits)
                                  .arg(format.stencilBits),
                              true);
        return false;
    }
    // The window must accept an OpenGL context; its format is what the
    // context is chosen for.
    window->setSurfaceType(QSurface::OpenGLSurface);
    window->setFormat(requested_);

    auto context = std::make_unique<QOpenGLContext>();
    context->setFormat(requested_);
    context->setScreen(window->screen());
    if (!context->create()) {
        if (caps)
            caps->ReportError(QStringLiteral("Can't OGL::CreateContext->CreateContext"), true);
        return false;
    }
    // The fixed-function pipeline needs a compatibility context; a core
    // profile draws nothing.
    const QSurfaceFormat got = context->format();
    // Profiles exist from OpenGL 3.2 on, so a core profile counts as a refusal only from that
    // version. The pairs compare major first: (4, 1) passes the test against (3, 2).
    if (got.renderableType() != QSurfaceFormat::OpenGL ||
        (got.profile() == QSurfaceFormat::CoreProfile && got.version() >= qMakePair(3, 2))) {
        if (caps)
            caps->ReportError(QStringLiteral("OGL::Create, Unsupported PixelFormat( [%1] %2:%3_%4 )")
                                  .arg(0)
                                  .arg(format.colorBits)
                                  .arg(format.depthBits)
                                  .arg(format.stencilBits),
                              true);
        return false;
    }
    // A fallback surface for work while the window is not drawable.
    offscreen_ = std::make_unique<QOffscreenSurface>(window->screen());
    offscreen_->setFormat(context->format());
    offscreen_->create();

    // The request is overwritten with what was granted. Qt reports an unspecified size as -1,
    // which is clamped to 0 to keep the sum right. colorBits includes alpha here, so 8-8-8-8 gives
    // 32.
    const QSurfaceFormat granted = context->format();
    format.doubleBuffer = granted.swapBehavior() != QSurfaceFormat::SingleBuffer ? 1 : 0;
    format.redBits = std::max(0, granted.redBufferSize());
    format.greenBits = std::max(0, granted.greenBufferSize());
    format.blueBits = std::max(0, granted.blueBufferSize());
    format.alphaBits = std::max(0, granted.alphaBufferSize());
    format.colorBits = format.redBits + format.greenBits + format.blueBits + format.alphaBits;
    format.depthBits = std::max(0, granted.depthBufferSize());
    format.stencilBits = std::max(0, granted.stencilBufferSize());
    // Stored last, so every failed return above leaves nativeContext_ as it was; while it is null,
    // MakeCurrent, BeginPaint and Flush do nothing.
    nativeContext_ = std::move(context);
    return true;
}

void OGL::SetSize(const sPixelFormat& f)
{
    if (f.width != format.width || f.height != format.height) {
        format.width = f.width;
        format.height = f.height;
        needsUpdate = 1;
    }
}

// Picks the surface: the window of a visible widget, otherwise the window used last, otherwise the
// offscreen surface. Hiding the widget does not by itself drop view_; ClearDrawable, detaching, a
// failed makeCurrent or the window's own destruction does.
void OGL::MakeCurrent()
{
    if (!nativeContext_)
        return;
    if (!detached && widget && widget->isVisible()) {
        QWindow* window = WidgetWindow();
        if (window && window != view_)
            view_ = window;
    }
    if (detached)
        view_ = nullptr;
    QSurface* surface = view_ ? static_cast<QSurface*>(view_.data()) : offscreen_.get();
    if (!surface || !nativeContext_->makeCurrent(surface)) {
        // The window is gone or refuses: fall back to the private surface.
        view_ = nullptr;
        if (offscreen_)
            nativeContext_->makeCurrent(offscreen_.get());
    }
}

void OGL::DoneCurrent()
{
    if (nativeContext_ && QOpenGLContext::currentContext() == nativeContext_.get())
        nativeContext_->doneCurrent();
}

bool OGL::BeginPaint()
{
    if (!nativeContext_)
        return false;
    paintInProgress = 1;
    return true;
}

void OGL::EndPaint(bool present)
{
    if (nativeContext_ && paintInProgress) {
        // Cleared before Flush, which refuses to swap while a paint is in progress. Without a
        // preceding BeginPaint nothing is swapped.
        paintInProgress = 0;
        if (present)
            Flush();
    }
}

void OGL::Flush()
{
    if (detached || !nativeContext_ || !widget || !widget->isVisible() || paintInProgress)
        return;
    QWindow* window = WidgetWindow();
    if (!window || !window->isExposed())
        return;
    // The native window may have been replaced since the last MakeCurrent, so the context is bound
    // to the new one before its buffers are swapped.
    if (window != view_) {
        view_ = window;
        nativeContext_->makeCurrent(window);
    }
    nativeContext_->swapBuffers(window);
    ++swaps_;
}

void OGL::ClearDrawable()
{
    if (detached || !nativeContext_ || !view_)
        return;
    // Only a context that is current moves to the offscreen surface; doing it for another one
    // would displace whichever context is current now.
    const bool wasCurrent = QOpenGLContext::currentContext() == nativeContext_.get();
    view_ = nullptr;
    if (wasCurrent && offscreen_)
        nativeContext_->makeCurrent(offscreen_.get());
}

void OGL::Cleanup(bool onlyVRAMObjects)
{
    if (!onlyVRAMObjects && monotoneCache)
        monotoneCache->Clear();
}

bool OGL::Push(OGL* ctx)
{
    using namespace OGLDetail;
    ContextStack* stack = contextStack();
    if (!stack || !ctx)
        return false;
    std::lock_guard lock(stack->mutex);
    // Only the top entry is compared. Pushing A, A, B, A gives (A,2), (B,1), (A,1), so the earlier
    // holds on A survive underneath. MakeCurrent can run under the lock because it never touches
    // the stack.
    if (!stack->entries.empty() && stack->entries.back().first == ctx) {
        ctx->MakeCurrent();
        ++stack->entries.back().second;
        return true;
    }
    ctx->MakeCurrent();
    // A context without a native one skips this check and is still pushed, so its Release stays
    // paired.
    if (ctx->nativeContext_ && QOpenGLContext::currentContext() != ctx->nativeContext_.get()) {
        // Could not be made current: leave the stack as it was.
        if (!stack->entries.empty())
            stack->entries.back().first->MakeCurrent();
        return false;
    }
    stack->entries.emplace_back(ctx, 1);
    return true;
}

void OGL::Release(OGL* ctx)
{
    using namespace OGLDetail;
    ContextStack* stack = contextStack();
    if (!stack || !ctx)
        return;
    std::lock_guard lock(stack->mutex);
    // Releases must come in reverse order of the pushes: with (A,2), (B,1) on the stack, releasing
    // A changes nothing until B is gone.
    if (stack->entries.empty() || stack->entries.back().first != ctx)
        return;
    if (--stack->entries.back().second > 0)
        return;
    // The entry goes before the next context is made current, so back() is then the one below:
    // releasing B from (A,2), (B,1) leaves (A,2) and A current.
    stack->entries.pop_back();
    ctx->DoneCurrent();
    if (!stack->entries.empty())
        stack->entries.back().first->MakeCurrent();
}

void OGL::Pop()
{
    // Current() has given up the mutex by the time Release takes it. Should the top change in
    // between, Release finds another context there and does nothing.
    if (OGL* top = Current())
        Release(top);
}

OGL* OGL::Current()
{
    using namespace OGLDetail;
    ContextStack* stack = contextStack();
    if (!stack)
        return nullptr;
    std::lock_guard lock(stack->mutex);
    return stack->entries.empty() ? nullptr : stack->entries.back().first;
}

int OGL::StackDepth()
{
    using namespace OGLDetail;
    ContextStack* stack = contextStack();
    if (!stack)
        return 0;
    std::lock_guard lock(stack->mutex);
    // Counts entries, not holds: pushing one context twice onto an empty stack gives a depth of 1,
    // with TopHolds at 2.
    return int(stack->entries.size());
}

int OGL::TopHolds()
{
    using namespace OGLDetail;
    ContextStack* stack = contextStack();
    if (!stack)
        return 0;
    std::lock_guard lock(stack->mutex);
    return stack->entries.empty() ? 0 : stack->entries.back().second;
}

} // namespace Pelor::GPU
