#pragma once

// The process-wide logger behind Qt's logging categories. Rules decide per
// category and level what is let through (built-in defaults, then
// PELOR_LOG_RULES, then the sections "common" and "canvora" of the rules file
// "LogRules.txt" in the Log location); every message becomes one line written
// to the system log, to standard error and to the log file, which begins with
// a header block describing the process.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <vector>

class QIODevice;
class QLoggingCategory;
class QMessageLogContext;

struct LogRule {
    enum Kind { Exact = 0, Prefix = 1 };

    QByteArray pattern;
    int level = QtCriticalMsg; // a QtMsgType
    int kind = Exact;

    // Fills the rule from one rule text "pattern=level". On failure appends
    // 'Logger ERROR: LogRule::parse() failed on "<text>"' to the
    // initialisation errors and returns false.
    bool parse(const char* text, int length);
    // Whether this rule matches every category that `other` matches.
    bool covers(const LogRule& other) const;
    bool matches(const char* category) const;

    bool operator==(const LogRule& o) const = default;
};

// Takes the UTF-8 path as the log file; effective before the first message.
void setLogPath(const char* path);
// Initialises the logger once per process; later calls return at once.
void initLogger();
// Parses a rules text and appends its valid rules to the rule list.
void parseLogRules(const char* text, int length);
void logCategoryFilter(QLoggingCategory* category);
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
// Writes the shutdown line and closes the log file (run at process exit).
void shutdownLogger();
// The processor line of the header.
QString cpuDescription();
// Appends the bytes up to the first zero byte, decoded as UTF-8.
void appendUtf8Text(QString& text, const QByteArray& bytes);

// The pieces of the logger, usable on their own.
namespace Pelor::Detail {

// The built-in rules: *=critical, qt*=info and qt.widgets.painting*=warning.
std::vector<LogRule> builtInLogRules();
// Parses a rules text into `rules`, appending parse errors to `errors`.
void parseLogRulesInto(std::vector<LogRule>& rules, QString& errors, const char* text, int length);
// Drops rules that later rules override (two passes).
void reduceLogRules(std::vector<LogRule>& rules);
// Applies the rules to a category; false when none matched.
bool applyLogRules(const std::vector<LogRule>& rules, QLoggingCategory* category);
// Whether a rule of `level` lets messages of `type` through.
bool levelLetsThrough(int level, QtMsgType type);
// "pattern[*]=level" as the header lists it.
QByteArray ruleText(const LogRule& rule);
// The texts of the sections "common" and `appSection` of a rules file, each
// rule followed by ";".
void readLogRulesFile(QIODevice& file, const QByteArray& appSection, QByteArray& common, QByteArray& app);
// One log line (without the "[pid] " prefix), with its line end.
QByteArray formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& text, const QTime& time,
                         const QByteArray& thread);
// The header block.
QByteArray logHeader(const std::vector<LogRule>& rules, const QDateTime& started, qint64 pid, quint64 threadId);
// The rules section name of this product: "canvora".
QByteArray logRulesSection();

// Opens the log file: appended when modified within the last day, else
// emptied. A new file is created with mode 0644; a symbolic link, a
// non-regular file or an unopenable path gives -1. `appended` tells which.
int openLogFile(const QByteArray& path, const QDateTime& now, bool& appended);

} // namespace Pelor::Detail
