#pragma once

// What the graphics card behind one screen offers, measured once in a
// temporary context, and the text shown in place of the image when the card
// cannot be used. One record per screen for the life of the process.

#include "datastorage/core/RefCounted.h"
#include "dataview/gpu/GLExtensions.h"

#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace Pelor::GPU {

// What a measurement reads from the current context. The real one asks the
// driver; tests hand in fakes.
class GLQueries {
public:
    virtual ~GLQueries() = default;
    virtual const char* String(GLenum name) = 0;   // glGetString
    virtual int Integer(GLenum name) = 0;          // glGetIntegerv
    // Whether a 16 x 16 proxy texture of the format (0-7) can be made.
    virtual bool FormatSupported(int format) = 0;
    virtual GLProc Resolve(const char* name) = 0;
};

class GPUCaps : public RefCounted<> {
public:
    explicit GPUCaps(int screenNumber) : screen(screenNumber) {}
    ~GPUCaps() override = default;

    // The record of a screen, made unmeasured on first request; -1 is the
    // primary screen and a number outside the screens logs
    // "Invalid screenNum: %d, switch to parimary screenNum\n" and uses the
    // primary one. Null once the registry is gone (process exit).
    static GPUCaps* ForScreen(int screen);
    // The valid screen number for a request (-1 and invalid numbers give the
    // primary screen, with the message for invalid ones).
    static int ResolveScreen(int screen);

    // Opens a temporary context on the record's screen and measures in it
    // (the requested extension bits only). False with state -1 when there is
    // no OpenGL or the extension string cannot be read. The context that was
    // current before is current again afterwards.
    bool Measure(uint32_t requested);
    // The measurement inside a context that is already current.
    bool MeasureWith(uint32_t requested, GLQueries& gl);

    uint64_t Extensions() const { return extensions; }
    bool Has(uint32_t bit) const { return (extensions & bit) != 0; }

    // Composes "ERROR: ..." (with the GL error code unless noGLError), stores
    // it as the error text of a usable record (with the card description) and
    // logs it as critical.
    void ReportError(const QString& message, bool noGLError);
    QString ErrorText() const { return errorText; }
    void SetState(const QString& text, int newState);

    // Fields in the order of the record.
    int state = 0;  // 0 not measured, 1 usable, -1 unusable
    int screen = 0;
    QString version;
    QString vendor;
    QString renderer;
    int maxTextureSize = -1;
    int textureUnits = -1;
    std::array<bool, 8> formatSupported{};
    uint64_t extensions = 0;
    QString errorText;
};

} // namespace Pelor::GPU
