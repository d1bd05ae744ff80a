#pragma once

// Helpers of the OpenGL layer's tests: a capture of the image view's log
// messages and a fake driver for the capability measurement.

#include "dataview/gpu/GPUCaps.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace Pelor::GPU::Test {

// Collects the warnings and critical messages of the "lib.dv" category logged
// while it exists (texts as logged, trailing line breaks included).
class DataViewLogCapture {
public:
    DataViewLogCapture()
    {
        instance() = this;
        previous_ = qInstallMessageHandler(&DataViewLogCapture::handler);
    }
    ~DataViewLogCapture()
    {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }
    QStringList warnings() const
    {
        std::lock_guard lock(mutex_);
        return warnings_;
    }
    QStringList criticals() const
    {
        std::lock_guard lock(mutex_);
        return criticals_;
    }

private:
    static DataViewLogCapture*& instance()
    {
        static DataViewLogCapture* current = nullptr;
        return current;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        DataViewLogCapture* self = instance();
        if (!self || QByteArray(context.category) != "lib.dv")
            return;
        std::lock_guard lock(self->mutex_);
        if (type == QtWarningMsg)
            self->warnings_ << text;
        else if (type == QtCriticalMsg)
            self->criticals_ << text;
    }

    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList warnings_;
    QStringList criticals_;
};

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
