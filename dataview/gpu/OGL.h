#pragma once

// The OpenGL context record of a shown GPU widget and the process-wide stack
// of current contexts.
//
// A context is a compatibility-profile QOpenGLContext that draws into the
// widget's native window (its windowHandle()); while the widget has no
// drawable (hidden, being destroyed) the context is made current on an
// offscreen surface of its own, so GL objects can still be released.
//
// The stack: every GPU entry of a widget pushes its context and releases it
// when done. The stack is a true stack: pushing B over A keeps all of A's
// holds, and releasing B's last hold makes A current again.

#include "dataview/gpu/GLExtensions.h"

#include <QPointer>
#include <QSurfaceFormat>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <memory>

class QOffscreenSurface;
class QOpenGLContext;
class QWidget;

namespace Pelor::GPU {

// Objects of another layer that live in one context (the texture layer's
// uniform-texture cache). The context clears them on cleanup and, when it is
// destroyed, reports what they still hold and forgets it without GL calls.
class ContextObjects {
public:
    virtual ~ContextObjects() = default;
    // True when no texture object is held.
    virtual bool IsEmpty() const = 0;
    // Deletes the held GL objects; the owning context is current.
    virtual void Clear() = 0;
    // Frees the storage without deleting any GL object.
    virtual void Abandon() = 0;
};

class OGL {
public:
    // A pixel-format request; the granted values overwrite it after creation.
    // A negative width, height or colour depth means "the screen's".
    struct sPixelFormat {
        int width = -1;
        int height = -1;
        int colorBits = -1;
        int redBits = 0;
        int greenBits = 0;
        int blueBits = 0;
        int alphaBits = 0;
        uint8_t windowed = 1;     // drawable follows the widget; swap interval 0
        uint8_t doubleBuffer = 1;
        uint8_t vsync = 1;        // swap interval 1 when not windowed
        int depthBits = 24;
        int stencilBits = 0;
    };

    OGL(const sPixelFormat& format, QWidget* widget);
    ~OGL();
    OGL(const OGL&) = delete;
    OGL& operator=(const OGL&) = delete;

    // Chooses the pixel format and creates the native context. False (with
    // the error reported to the widget's capability record) when either fails.
    bool Create();

    // Copies width and height when they differ and marks a native update.
    void SetSize(const sPixelFormat& format);

    void MakeCurrent();
    void DoneCurrent();
    // Swaps the buffers of the widget's window: not detached, with a native
    // context, a visible widget and no paint in progress.
    void Flush();
    // Stops drawing into the widget's window until it is visible again.
    void ClearDrawable();
    void MarkUpdate() { needsUpdate = 1; }
    bool BeginPaint();
    void EndPaint(bool present);
    // Clears the context's uniform-texture cache unless onlyVRAMObjects.
    void Cleanup(bool onlyVRAMObjects);

    // The process-wide stack of current contexts.
    // Push: the same context on top gains a hold and is made current again;
    // any other is pushed over the top with one hold and made current. False
    // for null or when a native context could not be made current (nothing is
    // pushed then).
    static bool Push(OGL* ctx);
    // Only when ctx is the top: drops one hold; the last hold pops the entry
    // (done-current) and makes the new top current. Anything else is ignored.
    static void Release(OGL* ctx);
    // Releases one hold of whatever is on top; nothing on an empty stack.
    static void Pop();
    static OGL* Current();
    // Diagnostics and tests: entries on the stack, holds of the top entry.
    static int StackDepth();
    static int TopHolds();

    // The screen's defaults: geometry and colour depth with channel bits.
    static sPixelFormat ScreenPixelFormat(int screen);

    // Colour bits at least 16, then AdjustBuffers; returns the surface format
    // a context is requested with (compatibility profile).
    static QSurfaceFormat ChoosePixelFormat(sPixelFormat& format);
    // Depth -1: 16 below 24 colour bits, else 24; stencil -1: 0. Depth above 16
    // with at most 23 colour bits becomes 16, stencil above 8 becomes 8, each
    // with a warning.
    static void AdjustBuffers(sPixelFormat& format);
    // The surface format of the temporary measuring context.
    static QSurfaceFormat CompatibilityFormat();

    // Entry point of the current context by name, or null.
    static GLProc GetProcAddress(const char* name);

    // Whole-token lookup of name in a space-separated extension string.
    // Logs "OGL extention '%1' not found\n" unless quiet.
    static bool HasExtension(const char* name, const char* extensions, bool quiet);
    // The loader of one row of the extension table: the name must be present
    // and every entry point must resolve (stopping at the first that does not).
    // An unknown bit loads nothing and returns false.
    static bool LoadExtension(uint32_t bit, const char* extensions, bool quiet);
    static bool LoadExtension(uint32_t bit, const char* extensions, bool quiet,
                              const std::function<GLProc(const char*)>& resolve);

    // The native context, or null before Create succeeded.
    QOpenGLContext* NativeContext() const { return nativeContext_.get(); }
    QWidget* Widget() const { return widget; }
    bool IsDetached() const { return detached != 0; }
    // The surface the context drew into last (the widget's window or the
    // private offscreen surface).
    bool DrawsIntoWindow() const { return view_ != nullptr; }
    // Buffer swaps so far (diagnostics and tests).
    uint64_t SwapCount() const { return swaps_; }

    // Fields in the order of the record.
    int resetPending = 2;   // the first paint resets the GL state
    sPixelFormat format;
    QWidget* widget = nullptr;
    uint8_t paintInProgress = 0;
    uint8_t detached = 0;
    uint8_t needsUpdate = 1;
    // The uniform-texture cache of this context (the texture layer's
    // MonotoneCache), attached by that layer on first use.
    std::unique_ptr<ContextObjects> monotoneCache;

private:
    QWindow* WidgetWindow() const;
    QSurfaceFormat requested_;
    std::unique_ptr<QOpenGLContext> nativeContext_;
    std::unique_ptr<QOffscreenSurface> offscreen_;
    // Guarded: the widget's native window can go (a new parent) while the
    // context lives.
    QPointer<QWindow> view_;
    uint64_t swaps_ = 0;
};

} // namespace Pelor::GPU
