#pragma once

// Helpers of the OpenGL layer's tests: the log capture and a fake driver for
// the capability measurement.

#include "dataview/gpu/GPUCaps.h"
#include "tests/common/LogCapture.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace Pelor::GPU::Test {

// A driver described by its strings, limits, creatable texture formats and
// the entry points it resolves (any name not listed as missing).
class FakeDriver final : public GLQueries {
public:
    const char* String(GLenum name) override
    {
        switch (name) {
        case GL_EXTENSIONS:
            return extensionsNull ? nullptr : extensions.c_str();
        case GL_VERSION:
            return version.c_str();
        case GL_VENDOR:
            return vendor.c_str();
        case GL_RENDERER:
            return renderer.c_str();
        default:
            return nullptr;
        }
    }
    int Integer(GLenum name) override
    {
        const auto it = integers.find(name);
        return it == integers.end() ? 0 : it->second;
    }
    bool FormatSupported(int format) override
    {
        probed.insert(format);
        return supported.count(format) != 0;
    }
    GLProc Resolve(const char* name) override
    {
        resolved.insert(name);
        return missing.count(name) ? nullptr : reinterpret_cast<GLProc>(&FakeDriver::entryPoint);
    }
    static void entryPoint() {}

    std::string extensions;
    bool extensionsNull = false;
    std::string version = "2.1 Fake";
    std::string vendor = "Fake vendor";
    std::string renderer = "Fake renderer";
    std::map<GLenum, int> integers{{GL_MAX_TEXTURE_SIZE, 4096}, {GL_MAX_TEXTURE_UNITS_ARB, 4}};
    std::set<int> supported{0, 1, 2, 3, 4, 5, 6, 7};
    std::set<std::string> missing;
    std::set<int> probed;
    std::set<std::string> resolved;
};

} // namespace Pelor::GPU::Test
