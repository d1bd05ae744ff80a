// Per-screen capability records: the registry, the measurement in a
// temporary context and the error text.

#include "dataview/gpu/GPUCaps.h"

#include "dataview/DataViewLog.h"
#include "dataview/gpu/OGL.h"
#include "dataview/gpu/TextureFormats.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QScreen>

#include <map>
#include <memory>
#include <mutex>

namespace Pelor::GPU {

namespace GPUCapsDetail {
namespace {

// Screen number to record; one reference each. Made on first use, emptied at
// process exit, after which a lookup yields nothing.
struct Registry {
    // Guards the lookup and the creation in ForScreen, but not the fields of the records handed
    // out.
    std::mutex mutex;
    std::map<int, SharedPtr<GPUCaps>> records;
    ~Registry();
};

// A plain constant-initialised bool has no destructor, so it can still be read while other static
// objects are being destroyed, after the registry itself has gone.
constinit bool registryDestroyed = false;

Registry::~Registry()
{
    registryDestroyed = true;
}

Registry* registry()
{
    // Tested before the static is touched, as using it after its destruction would be undefined.
    if (registryDestroyed)
        return nullptr;
    static Registry instance;
    return registryDestroyed ? nullptr : &instance;
}

// The driver behind the current context.
class CurrentContextQueries final : public GLQueries {
public:
    const char* String(GLenum name) override { return reinterpret_cast<const char*>(glGetString(name)); }
    int Integer(GLenum name) override
    {
        // GL leaves the variable alone when it rejects a query, so an unknown name yields 0.
        GLint value = 0;
        glGetIntegerv(name, &value);
        return value;
    }
    bool FormatSupported(int format) override
    {
        TextureFormatInfo t;
        if (!textureFormatInfo(format, t))
            return false;
        // A proxy texture lets the driver judge the format without storing anything. If it
        // refuses, the width read back is 0; otherwise it is 16.
        glTexImage2D(GL_PROXY_TEXTURE_2D, 0, GLint(t.internalFormat), 16, 16, 0, t.glFormat, t.glType, nullptr);
        GLint width = 0;
        glGetTexLevelParameteriv(GL_PROXY_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
        // A refused proxy may leave errors behind; drain a bounded number.
        for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
        }
        return width != 0;
    }
    GLProc Resolve(const char* name) override { return OGL::GetProcAddress(name); }
};

QScreen* screenAt(int number)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return number >= 0 && number < screens.size() ? screens[number] : QGuiApplication::primaryScreen();
}

} // namespace
} // namespace GPUCapsDetail

// -1 asks for the primary screen and is not logged; any other number out of range is logged and
// also gives the primary. With two screens, 5 is replaced by the primary's index.
int GPUCaps::ResolveScreen(int screen)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // indexOf gives -1 when there is no primary screen in the list; the result is then 0.
    const int primary = std::max(0, int(screens.indexOf(QGuiApplication::primaryScreen())));
    if (screen == -1)
        return primary;
    if (screen < 0 || screen >= screens.size()) {
        qCCritical(dataViewLog, "Invalid screenNum: %d, switch to parimary screenNum\n", screen);
        return primary;
    }
    return screen;
}

// Creates the record on first request but does not measure it. The registry keeps ownership, so
// callers must not delete the pointer, and they have to expect null during process exit. Invalid
// numbers are resolved first and so share the primary screen's record.
GPUCaps* GPUCaps::ForScreen(int screen)
{
    using namespace GPUCapsDetail;
    const int number = ResolveScreen(screen);
    Registry* r = registry();
    if (!r)
        return nullptr;
    std::lock_guard lock(r->mutex);
    SharedPtr<GPUCaps>& slot = r->records[number];
    if (!slot)
        slot = SharedPtr<GPUCaps>(new GPUCaps(number));
    return slot.get();
}

// Makes a temporary context on the record's screen and lets MeasureWith do the queries there. The
// old results are cleared first, so a failure before MeasureWith leaves state at -1 and no driver
// names from an earlier run. Qt requires the offscreen surface to be created on the GUI thread.
bool GPUCaps::Measure(uint32_t requested)
{
    using namespace GPUCapsDetail;
    state = -1;
    version.clear();
    vendor.clear();
    renderer.clear();
    errorText.clear();
    formatSupported.fill(false);

    // Whatever context the stack made current is current again afterwards.
    struct RestoreCurrent {
        // Declared ahead of the surface and the context, this object is destroyed after them, on
        // the early returns too. The previous context therefore becomes current only when the
        // temporary one is gone.
        ~RestoreCurrent()
        {
            if (OGL* top = OGL::Current())
                top->MakeCurrent();
        }
    } restore;

    QScreen* target = screenAt(screen);
    const QSurfaceFormat format = OGL::CompatibilityFormat();
    QOffscreenSurface surface(target);
    surface.setFormat(format);
    surface.create();
    if (!surface.isValid()) {
        // No GL error is asked for, since no context of this measurement is current yet.
        ReportError(QStringLiteral("Can't OGL::TempContext->aglChoosePixelFormat"), true);
        return false;
    }
    QOpenGLContext context;
    context.setScreen(target);
    context.setFormat(format);
    if (!context.create() || !context.makeCurrent(&surface)) {
        ReportError(QStringLiteral("Can't OGL::TempContext->aglCreateContext"), true);
        return false;
    }
    CurrentContextQueries queries;
    const bool ok = MeasureWith(requested, queries);
    context.doneCurrent();
    return ok;
}

// Reaches the driver only through gl, apart from the GLExt pointers that loading fills in. It can
// be called without Measure and so clears the results itself.
bool GPUCaps::MeasureWith(uint32_t requested, GLQueries& gl)
{
    state = -1;
    version.clear();
    vendor.clear();
    renderer.clear();
    errorText.clear();
    formatSupported.fill(false);

    // A null string also occurs when no context is current. Nothing can be looked up then, and
    // state stays at -1.
    const char* ext = gl.String(GL_EXTENSIONS);
    if (!ext) {
        qCCritical(dataViewLog, "Problems getting GL extension string using glGetString\n");
        return false;
    }
    auto text = [&gl](GLenum name) {
        const char* s = gl.String(name);
        return s ? QString::fromLatin1(s) : QString();
    };
    version = text(GL_VERSION);
    vendor = text(GL_VENDOR);
    renderer = text(GL_RENDERER);

    uint64_t found = 0;
    const auto resolve = [&gl](const char* name) { return gl.Resolve(name); };
    // Bits that were not requested are neither looked up nor logged, and they never appear in the
    // result.
    auto check = [&](uint32_t bit, bool quiet) {
        if ((requested & bit) && OGL::LoadExtension(bit, ext, quiet, resolve)) {
            found |= bit;
            return true;
        }
        return false;
    };

    // GL_APPLE_texture_range exists only in Apple's drivers: looked up
    // quietly, as no Linux driver has it (its absence only costs the
    // upload hint).
    check(kAPPLE_texture_range, true);
    for (uint32_t bit : {kNV_blend_square, kEXT_blend_color, kEXT_blend_minmax, kEXT_blend_subtract,
                         kEXT_secondary_color, kEXT_bgra, kEXT_abgr})
        check(bit, false);
    maxTextureSize = gl.Integer(GL_MAX_TEXTURE_SIZE);
    // The unit count can be queried only with the multitexture extension; without it there is
    // exactly one unit.
    textureUnits = 1;
    if (check(kARB_multitexture, false))
        textureUnits = gl.Integer(GL_MAX_TEXTURE_UNITS_ARB);
    for (uint32_t bit : {kARB_texture_compression, kARB_texture_border_clamp, kSGIS_generate_mipmap,
                         kEXT_texture_filter_anisotropic})
        check(bit, false);

    // The two combine extensions are alternatives: asked together, each is
    // looked up with logging and only the absence of both is an error.
    const uint32_t combine = kARB_texture_env_combine | kEXT_texture_env_combine;
    if ((requested & combine) == combine) {
        const bool arb = check(kARB_texture_env_combine, false);
        const bool extc = check(kEXT_texture_env_combine, false);
        if (!arb && !extc)
            qCCritical(dataViewLog, "OGL extention XXX_texture_env_combine not found\n");
    } else {
        // At most one of the two was requested here, and check skips the other. Its absence is not
        // logged.
        check(kARB_texture_env_combine, true);
        check(kEXT_texture_env_combine, true);
    }
    for (uint32_t bit : {kEXT_texture_env_add, kEXT_texture_env_dot3, kARB_texture_env_dot3,
                         kATI_texture_env_combine3, kNV_texture_env_combine4, kNV_register_combiners})
        check(bit, false);

    // Format 6 is never probed: its data is always uploaded as format 7.
    for (int format = 0; format < 8; ++format)
        formatSupported[size_t(format)] = format != 6 && gl.FormatSupported(format);
    // Only a renderer string that is exactly "Generic", in any case, loses formats 0 to 2,
    // whatever the probe said.
    if (renderer.compare(QLatin1String("Generic"), Qt::CaseInsensitive) == 0)
        formatSupported[0] = formatSupported[1] = formatSupported[2] = false;

    // Set last: from here ReportError adds the driver names to its text and stores it.
    state = 1;
    extensions = found;
    return true;
}

// Pass noGLError when no context is current. Otherwise one pending error code is taken from GL and
// appended, 0x0502 as "[ 0x502 ]". The text is always logged but kept in errorText only after a
// successful measurement.
void GPUCaps::ReportError(const QString& message, bool noGLError)
{
    QString suffix;
    if (!noGLError) {
        const GLenum code = glGetError();
        if (code != GL_NO_ERROR)
            suffix = QStringLiteral("[ 0x%1 ]").arg(code, 0, 16);
    }
    QString text;
    if (state == 1) {
        // Giving all values to one arg call replaces the markers in a single pass, so a percent
        // sequence inside the message or a driver name is not expanded again.
        text = QStringLiteral("ERROR: %1%2\nVideocard: %3 ( %4 : %5 )\n")
                   .arg(message, suffix, vendor, renderer, version);
        errorText = text;
    } else {
        text = QStringLiteral("ERROR: %1%2\n").arg(message, suffix);
    }
    qCCritical(dataViewLog, "%s", text.toLocal8Bit().constData());
}

// Replaces both values without logging. A state of 1 makes later ReportError calls include the
// driver names.
void GPUCaps::SetState(const QString& text, int newState)
{
    errorText = text;
    state = newState;
}

} // namespace Pelor::GPU
