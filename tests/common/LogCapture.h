#pragma once

// Collects the messages logged while it lives, from any thread: all of them,
// or only those of one logging category ("default" for plain qWarning and
// qCritical calls). Texts are kept as logged, trailing line breaks included.
// Captured messages are not passed on.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace Pelor::Test {

class LogCapture {
public:
    explicit LogCapture(const char* category = nullptr) : category_(category)
    {
        instance() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        instance() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every captured message, of any type.
    QStringList messages() const
    {
        std::lock_guard lock(mutex_);
        return messages_;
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
    // Whether a captured message contains the text, and how many do.
    bool contains(const QString& text) const { return count(text) > 0; }
    int count(const QString& text) const
    {
        std::lock_guard lock(mutex_);
        int n = 0;
        for (const QString& m : messages_)
            n += m.contains(text) ? 1 : 0;
        return n;
    }
    // Whether a warning was logged with exactly this text.
    bool hasWarning(const QString& text) const { return warnings().contains(text); }

private:
    static LogCapture*& instance()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        LogCapture* self = instance();
        if (!self || (self->category_ && QByteArray(context.category) != self->category_))
            return;
        std::lock_guard lock(self->mutex_);
        self->messages_ << text;
        if (type == QtWarningMsg)
            self->warnings_ << text;
        else if (type == QtCriticalMsg)
            self->criticals_ << text;
    }

    const char* category_ = nullptr;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QStringList messages_;
    QStringList warnings_;
    QStringList criticals_;
};

} // namespace Pelor::Test
