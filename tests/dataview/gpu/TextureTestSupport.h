#pragma once

// Helpers of the texture tests: capture of the image view's log messages and
// a texture context with chosen capabilities.

#include "dataview/gpu/TextureContext.h"

#include <QLoggingCategory>
#include <QString>
#include <QStringList>

namespace Pelor::GPU::Test {

// Collects the messages logged while it lives (all categories), and still
// lets them through to the previous handler.
class LogCapture {
public:
    LogCapture()
    {
        current() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& messages() const { return messages_; }
    bool contains(const QString& text) const
    {
        for (const QString& m : messages_)
            if (m.contains(text))
                return true;
        return false;
    }
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& m : messages_)
            n += m.contains(text) ? 1 : 0;
        return n;
    }

private:
    static LogCapture*& current()
    {
        static LogCapture* c = nullptr;
        return c;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (LogCapture* c = current()) {
            c->messages_ << text;
            if (c->previous_)
                c->previous_(type, context, text);
        }
    }

    QStringList messages_;
    QtMessageHandler previous_ = nullptr;
};

// A texture context that supports the given formats (all but 6 by default).
inline TextureContext textureContextWith(std::initializer_list<int> formats = {0, 1, 2, 3, 4, 5, 7},
    int maxTextureSize = 4096)
{
    TextureContext c;
    c.maxTextureSize = maxTextureSize;
    for (int f : formats)
        c.formatSupported[f] = true;
    return c;
}

} // namespace Pelor::GPU::Test
