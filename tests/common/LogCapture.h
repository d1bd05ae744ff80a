#pragma once

// Collects the messages logged while it lives, from any thread: all of them,
// or only those of one logging category ("default" for plain qWarning and
// qCritical calls). Texts are kept as logged, trailing line breaks included,
// and in order with their type and category (entries()).
// Captured messages are not passed on.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

namespace Pelor::Test {

class LogCapture {
public:
    // One captured message.
    struct Entry {
        QtMsgType type;
        QByteArray category;
        QString text;
    };

    // A capture made while another lives takes the messages until it ends,
    // then hands them back to the other.
    explicit LogCapture(const char* category = nullptr) : category_(category), filtered_(category != nullptr)
    {
        std::lock_guard lock(attachment());
        outer_ = instance();
        instance() = this;
        previous_ = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        // Under the lock the handler holds while it writes: a thread still
        // logging never writes into a capture that is gone.
        std::lock_guard lock(attachment());
        qInstallMessageHandler(previous_);
        instance() = outer_;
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
    // Every captured message with its type and category, in the order logged.
    std::vector<Entry> entries() const
    {
        std::lock_guard lock(mutex_);
        return entries_;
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
    // Forgets what was captured so far; capturing goes on.
    void clear()
    {
        std::lock_guard lock(mutex_);
        messages_.clear();
        warnings_.clear();
        criticals_.clear();
        entries_.clear();
    }

private:
    static LogCapture*& instance()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static std::mutex& attachment()
    {
        static std::mutex m;
        return m;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        std::lock_guard attached(attachment());
        LogCapture* self = instance();
        if (!self || (self->filtered_ && QByteArray(context.category) != self->category_))
            return;
        std::lock_guard lock(self->mutex_);
        self->entries_.push_back({type, QByteArray(context.category), text});
        self->messages_ << text;
        if (type == QtWarningMsg)
            self->warnings_ << text;
        else if (type == QtCriticalMsg)
            self->criticals_ << text;
    }

    const QByteArray category_; // a copy: the caller's text need not outlive the capture
    const bool filtered_;
    QtMessageHandler previous_ = nullptr;
    LogCapture* outer_ = nullptr;
    mutable std::mutex mutex_;
    QStringList messages_;
    QStringList warnings_;
    QStringList criticals_;
    std::vector<Entry> entries_;
};

// Captured texts as standard strings, which test failures print readably.
inline std::vector<std::string> stdStrings(const QStringList& texts)
{
    std::vector<std::string> out;
    out.reserve(size_t(texts.size()));
    for (const QString& text : texts)
        out.push_back(text.toStdString());
    return out;
}

} // namespace Pelor::Test
