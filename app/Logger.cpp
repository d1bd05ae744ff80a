/*
 * Sends Qt's messages to standard error, to a log file and, where present, to the system log, and
 * sets by rules which categories may speak. initLogger collects the rules, reduces them and then
 * installs the category filter and the message handler. The log file is opened with the first
 * message the handler receives, so setLogPath has to come before that. All parts share one
 * LoggerState; its lock covers the handler and the shutdown, but not the setup functions, which
 * belong before other threads start logging.
 */
#include "app/Logger.h"

#include "app/KernelUtils.h"
#include "app/Locations.h"
#include "app/ProductInfo.h"
#include "app/VisibleText.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QSysInfo>

#include <cpuinfo.h>
#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct LoggerState {
    // The built-in rules come first, and parsed rules are added behind them. As the last matching
    // rule decides, parsed rules can override the built-in ones.
    std::vector<LogRule> rules = Pelor::Detail::builtInLogRules();
    QLoggingCategory::CategoryFilter previousFilter = nullptr;
    bool initialised = false;
    QByteArray logPath;
    bool logPathSet = false;
    bool fileCreated = false; // the first message has tried to open the file
    int fd = -1;
    bool shutDown = false;
    QByteArray pid;
    QByteArray linePrefix;
    quint64 mainThread = 0;
    QByteArray header;
    QString initErrors;
    std::mutex lock;
};

// Never destroyed: messages may arrive from static destructors at exit.
LoggerState& state()
{
    static LoggerState* s = new LoggerState;
    return *s;
}

quint64 currentThreadId()
{
    // The kernel's thread number; on Linux that of the main thread equals the process ID.
    return quint64(::syscall(SYS_gettid));
}

// write() may take only part of the bytes, so the loop goes on with the rest. An interrupted call
// is repeated; after another error the remaining bytes are dropped without a message.
void writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= n;
    }
}

const char* levelName(int level)
{
    switch (level) {
    case QtDebugMsg:
        return "debug";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    case QtInfoMsg:
        return "info";
    default:
        return "?";
    }
}

// Severity order: debug < info < warning < critical < fatal.
int severity(int type)
{
    // Qt's own numbers cannot be compared for severity, because QtInfoMsg was given the highest
    // value, above QtFatalMsg.
    switch (type) {
    case QtDebugMsg:
        return 0;
    case QtInfoMsg:
        return 1;
    case QtWarningMsg:
        return 2;
    case QtCriticalMsg:
        return 3;
    default:
        return 4;
    }
}

// Reads one "pattern=level" piece. "qt.*=info" becomes a prefix rule for "qt.", and "qt=info" an
// exact rule for "qt". The rule is assigned only after the checks have passed, so a failed piece
// leaves it untouched and adds a text to errors.
bool parseRule(LogRule& rule, const QByteArray& piece, QString& errors)
{
    auto fail = [&] {
        errors += QStringLiteral("Logger ERROR: LogRule::parse() failed on \"") + QString::fromUtf8(piece) +
                  QLatin1Char('"');
        return false;
    };
    if (piece.isEmpty() || piece.count('=') != 1)
        return fail();
    const int eq = piece.indexOf('=');
    QByteArray pattern = piece.left(eq).trimmed();
    const QByteArray word = piece.mid(eq + 1).trimmed();
    if (pattern.isEmpty() || word.isEmpty())
        return fail();
    int level;
    // "true" opens a category fully. "false", "none" and "off" share the fatal level, which
    // levelLetsThrough treats as blocking the four levels that can be switched.
    if (word == "debug" || word == "true")
        level = QtDebugMsg;
    else if (word == "info")
        level = QtInfoMsg;
    else if (word == "warning")
        level = QtWarningMsg;
    else if (word == "critical")
        level = QtCriticalMsg;
    else if (word == "fatal" || word == "false" || word == "none" || word == "off")
        level = QtFatalMsg;
    else
        return fail();
    // A star may stand only at the end, so "a*b" and "*a" fail. A lone "*" passes and leaves an
    // empty prefix, which matches each category.
    const int stars = pattern.count('*');
    if (stars > 1 || (stars == 1 && !pattern.endsWith('*')))
        return fail();
    rule.kind = stars == 1 ? LogRule::Prefix : LogRule::Exact;
    if (stars == 1)
        pattern.chop(1);
    rule.pattern = pattern;
    rule.level = level;
    return true;
}

} // namespace

bool LogRule::parse(const char* text, int length)
{
    // Errors are added to the logger's shared text, which initLogger reports and then clears.
    return parseRule(*this, QByteArray(text, length), state().initErrors);
}

// True when each category the other rule matches is matched by this one too. Prefix "qt" covers
// exact "qt.gui" and prefix "qt.", but an exact rule cannot cover a prefix rule, which may match
// longer names as well.
bool LogRule::covers(const LogRule& other) const
{
    if (kind == Prefix)
        return other.pattern.startsWith(pattern);
    return other.kind == Exact && other.pattern == pattern;
}

bool LogRule::matches(const char* category) const
{
    if (kind == Prefix)
        return pattern.isEmpty() || std::strncmp(category, pattern.constData(), size_t(pattern.size())) == 0;
    return pattern == category;
}

namespace Pelor::Detail {

// Ordered from general to specific, because a later match overrides an earlier one: critical for
// everything, info for names starting with "qt", warning for the painting category.
std::vector<LogRule> builtInLogRules()
{
    // Qt's widget-painting category reports every repaint at info level, which
    // would bury everything else under the qt* rule: it stays below info.
    return {LogRule{QByteArray(), QtCriticalMsg, LogRule::Prefix}, LogRule{QByteArray("qt"), QtInfoMsg, LogRule::Prefix},
            LogRule{QByteArray("qt.widgets.painting"), QtWarningMsg, LogRule::Prefix}};
}

// Splits the text at ";" and line ends and adds each valid rule. A piece that fails is noted in
// errors and does not stop the others.
void parseLogRulesInto(std::vector<LogRule>& rules, QString& errors, const char* text, int length)
{
    QByteArray t(text, length);
    const int hash = t.indexOf('#');
    if (hash >= 0)
        t = t.left(hash).trimmed();
    int start = 0;
    for (int i = 0; i <= t.size(); ++i) {
        // The end of the text counts as a separator, so a last rule without ";" is still read.
        // Empty pieces, as in "a=info;;b=info", are skipped without an error.
        if (i == t.size() || t.at(i) == ';' || t.at(i) == '\n') {
            if (i > start) {
                LogRule rule;
                if (parseRule(rule, t.mid(start, i - start), errors))
                    rules.push_back(rule);
            }
            start = i + 1;
        }
    }
}

// Shortens the list without changing what it decides. Take "*=critical", "qt*=info",
// "qt.widgets.painting*=warning" and then an added "qt*=warning": the last rule covers the two
// before it, so "*=critical" and "qt*=warning" remain.
void reduceLogRules(std::vector<LogRule>& rules)
{
    // A rule covers another when it is a prefix rule whose pattern starts
    // the other's, or an exact rule with the other's pattern. The rules that
    // may cover one are thus found by looking up its pattern and each of its
    // beginnings, so each pass costs the patterns' lengths, not the square of
    // the rule count.
    const auto coverers = [](const QHash<QByteArray, size_t>& prefixes, const QHash<QByteArray, size_t>& exacts,
                             const LogRule& rule, const auto& visit) {
        // Starts at length 0 to find the "*" rule, whose pattern is empty, and ends at the full
        // length to find a prefix rule with the same pattern. fromRawData() avoids a copy, which
        // is fine for a key that is looked up but not stored.
        for (int n = 0; n <= rule.pattern.size(); ++n) {
            const auto at = prefixes.constFind(QByteArray::fromRawData(rule.pattern.constData(), n));
            if (at != prefixes.constEnd())
                visit(at.value());
        }
        if (rule.kind == LogRule::Exact) {
            const auto at = exacts.constFind(rule.pattern);
            if (at != exacts.constEnd())
                visit(at.value());
        }
    };
    const auto record = [](QHash<QByteArray, size_t>& prefixes, QHash<QByteArray, size_t>& exacts,
                           const LogRule& rule, size_t index) {
        (rule.kind == LogRule::Prefix ? prefixes : exacts).insert(rule.pattern, index);
    };

    // A rule covered by a later one never decides anything.
    std::vector<bool> dropped(rules.size(), false);
    {
        QHash<QByteArray, size_t> prefixes, exacts;
        // Runs from the last rule to the first, so the tables hold just the later rules when a
        // rule is checked. The index is tested before it is lowered, since an unsigned value
        // cannot go below zero.
        for (size_t i = rules.size(); i-- > 0;) {
            coverers(prefixes, exacts, rules[i], [&](size_t) { dropped[i] = true; });
            // Dropped rules are recorded too. This changes nothing: whatever such a rule covers is
            // also covered by the later rule that caused the drop.
            record(prefixes, exacts, rules[i], i);
        }
    }
    std::vector<LogRule> kept;
    kept.reserve(rules.size());
    for (size_t i = 0; i < rules.size(); ++i)
        if (!dropped[i])
            kept.push_back(std::move(rules[i]));

    // A rule that repeats the level of the nearest earlier rule covering it
    // changes nothing. No kept rule covers an earlier one, so the nearest
    // earlier coverer of each is found among all earlier rules, in one pass.
    rules.clear();
    QHash<QByteArray, size_t> prefixes, exacts;
    for (size_t i = 0; i < kept.size(); ++i) {
        std::optional<size_t> nearest;
        // Coverers are visited by pattern length, not by position, so the largest index has to be
        // picked out.
        coverers(prefixes, exacts, kept[i], [&](size_t j) { nearest = std::max(nearest.value_or(j), j); });
        // Recorded even if it is left out below, because it then has the same level as its own
        // coverer. With "*=info", "qt*=info" and "qt.gui*=info", the third is compared with the
        // second and is left out as well.
        record(prefixes, exacts, kept[i], i);
        if (!nearest || kept[*nearest].level != kept[i].level)
            rules.push_back(kept[i]);
    }
}

// A level admits itself and anything more severe: at warning, critical passes and info does not.
// The fatal level has rank 4 and lets nothing through.
bool levelLetsThrough(int level, QtMsgType type)
{
    const int l = severity(level);
    return l < 4 && severity(type) >= l;
}

// Goes through the whole list without stopping at a match, so the last matching rule decides. Each
// match sets all four levels, which leaves nothing behind from an earlier one. Fatal is missing
// from the list because Qt does not let it be switched off.
bool applyLogRules(const std::vector<LogRule>& rules, QLoggingCategory* category)
{
    bool matched = false;
    for (const LogRule& rule : rules) {
        if (!rule.matches(category->categoryName()))
            continue;
        matched = true;
        for (QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            category->setEnabled(type, levelLetsThrough(rule.level, type));
    }
    return matched;
}

// Writes a rule in the form parseRule accepts, for example "qt*=info" or "*=critical".
QByteArray ruleText(const LogRule& rule)
{
    return rule.pattern + (rule.kind == LogRule::Prefix ? "*" : "") + "=" + levelName(rule.level);
}

// Lower case without spaces, so "My App" gives "myapp". Section names from the file are lowered as
// well before the two are compared.
QByteArray logRulesSection()
{
    return productName().toLower().remove(QLatin1Char(' ')).toUtf8();
}

// Collects the lines of the [common] section and of the program's own section. Each line gets a
// ";" so that the joined text can be split again by parseLogRulesInto. Lines before the first
// section header and in other sections are ignored.
void readLogRulesFile(QIODevice& file, const QByteArray& appSection, QByteArray& common, QByteArray& app)
{
    QByteArray section;
    bool inSection = false;
    while (!file.atEnd()) {
        QByteArray line = file.readLine();
        const int zero = line.indexOf('\0');
        if (zero >= 0)
            line.truncate(zero);
        // The remark is cut off before the line is examined, so "[common] # text" still counts as
        // a header and "qt*=info # text" gives "qt*=info".
        const int hash = line.indexOf('#');
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower();
            inSection = true;
            continue;
        }
        if (!inSection)
            continue;
        if (section == "common")
            common += line + ';';
        else if (section == appSection)
            app += line + ';';
    }
}

// Builds one entry such as "[12:30:05] [main] [wrn] [lib.kernel] text". The thread's name is
// passed in ready-made, and the process ID is put in front by the handler.
QByteArray formatLogLine(QtMsgType type, const QMessageLogContext& context, const QString& text, const QTime& time,
                         const QByteArray& thread)
{
    QByteArray line;
    line.reserve(96 + text.size());
    line += '[';
    line += time.toString(QStringLiteral("hh:mm:ss")).toLatin1();
    line += "] [";
    line += thread;
    line += "] ";
    switch (type) {
    case QtDebugMsg:
        line += "[dbg] [";
        break;
    case QtWarningMsg:
        line += "[wrn] [";
        break;
    case QtCriticalMsg:
        line += "[crt] [";
        break;
    case QtFatalMsg:
        line += "[fatal] [";
        break;
    case QtInfoMsg:
        line += "[inf] [";
        break;
    default:
        line += "[#" + QByteArray::number(int(type)) + "] [";
        break;
    }
    line += context.category ? context.category : "";
    line += "] ";
    // Only critical and fatal messages name their place in the source, and only the parts Qt
    // supplies; by default release builds leave file and function null.
    if ((type == QtCriticalMsg || type == QtFatalMsg) && (context.file || context.function)) {
        line += '[';
        if (context.file)
            line += QByteArray(context.file) + ':' + QByteArray::number(context.line);
        if (context.file && context.function)
            line += ' ';
        if (context.function)
            line += context.function;
        line += "] ";
    }
    // The message's words from outside (a file's name or text) reach the
    // terminal and the file without their controls.
    line += Pelor::visibleLines(text).toUtf8();
    // A message that already ends its line gets no second line end; any other gets one, so that
    // the next entry starts on a fresh line.
    if (!line.endsWith('\n'))
        line += '\n';
    return line;
}

QByteArray logHeader(const std::vector<LogRule>& rules, const QDateTime& started, qint64 pid, quint64 threadId)
{
    const QByteArray stars(40, '*');
    QString version = productBuildVersion();
    const QString appVersion = QCoreApplication::applicationVersion();
    // Both versions are shown only when they differ at the start: "2.1" with build "2.1.7" prints
    // "2.1.7", but with build "3.0" it prints "2.1 / 3.0".
    if (!appVersion.isEmpty() && !version.startsWith(appVersion))
        version = appVersion + QStringLiteral(" / ") + version;
    QByteArray h;
    h += stars + '\n';
    h += "Started  : " + started.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toUtf8() + '\n';
    h += "Process  : " + Pelor::visibleText(Pelor::Detail::executablePath()).toUtf8() + '\n';
    h += "Version  : " + version.toUtf8() + '\n';
    h += "OS       : " + QSysInfo::prettyProductName().toUtf8() + '\n';
    h += "CPU      : " + cpuDescription().toUtf8() + '\n';
    h += "PID      : " + QByteArray::number(pid) + '\n';
    // Hexadecimal, like the thread numbers in the message lines, so the two can be compared
    // directly.
    h += "Thread ID: " + QByteArray::number(threadId, 16) + " - main\n";
    h += stars + '\n';
    h += "Active Log Rules:\n";
    for (const LogRule& r : rules)
        h += ruleText(r) + '\n';
    h += stars + '\n';
    return h;
}

// Opens the log for appending and returns its descriptor, which then belongs to the caller, or -1.
// Only a regular file is accepted, not a link, pipe or device. appended tells the caller whether
// the contents of an earlier run were kept.
int openLogFile(const QByteArray& path, const QDateTime& now, bool& appended)
{
    appended = false;
    struct stat before;
    // Must come before open(), which creates a missing file and would hide that it is new. lstat()
    // looks at a link itself, so a link is refused here.
    const bool existed = ::lstat(path.constData(), &before) == 0;
    if (existed && !S_ISREG(before.st_mode))
        return -1;
    // O_NONBLOCK: a FIFO swapped in meanwhile must not block the open; the
    // fstat below refuses it.
    int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        return -1;
    struct stat st;
    // Examines the file actually opened, as the path may have come to name something else since
    // lstat().
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, O_APPEND);
    // Measured from the last write: a log written 23 hours ago is continued, one written 25 hours
    // ago is emptied. Opening an existing file leaves that time unchanged, so it can still be read
    // here.
    const qint64 age = now.toSecsSinceEpoch() - qint64(st.st_mtim.tv_sec);
    appended = existed && age <= 24 * 3600;
    if (!appended && ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace Pelor::Detail

// Replaces the default path, provided no message has reached the handler yet. Null becomes an
// empty path, which cannot be opened, so messages then go without a log file.
void setLogPath(const char* path)
{
    LoggerState& s = state();
    s.logPath = QByteArray(path ? path : "");
    s.logPathSet = true;
}

// Adds to the end of the shared rules, so a later call overrides an earlier one. After initLogger
// the new rules reach only categories that Qt passes through the filter from then on.
void parseLogRules(const char* text, int length)
{
    LoggerState& s = state();
    Pelor::Detail::parseLogRulesInto(s.rules, s.initErrors, text, length);
}

void logCategoryFilter(QLoggingCategory* category)
{
    LoggerState& s = state();
    // A category without a matching rule is left to the filter that was installed before. The
    // pointer is still null while installFilter() runs this function for the existing categories,
    // hence the test.
    if (!Pelor::Detail::applyLogRules(s.rules, category) && s.previousFilter)
        s.previousFilter(category);
}

// Must be called on the main thread, since the calling thread is the one that log lines name
// "main". Further calls do nothing.
void initLogger()
{
    LoggerState& s = state();
    if (s.initialised)
        return;
    s.initialised = true;

    const QByteArray envRules = qgetenv("PELOR_LOG_RULES");
    QByteArray common, app;
    const QString rulesFile = Locations::find(Locations::Log, QStringLiteral("LogRules.txt"));
    if (!rulesFile.isEmpty()) {
        QFile f(rulesFile);
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            s.initErrors += QStringLiteral("Error opening \"") + rulesFile + QStringLiteral("\"\n");
        else
            Pelor::Detail::readLogRulesFile(f, Pelor::Detail::logRulesSection(), common, app);
    }
    // The order sets the precedence: the program's section overrides the common one, which
    // overrides the environment. With "qt*=debug" in the environment and "qt*=warning" under
    // [common], warning holds. Reducing has to wait until all three are in.
    parseLogRules(envRules.constData(), int(envRules.size()));
    parseLogRules(common.constData(), int(common.size()));
    parseLogRules(app.constData(), int(app.size()));
    Pelor::Detail::reduceLogRules(s.rules);

    s.previousFilter = QLoggingCategory::installFilter(&logCategoryFilter);

    s.mainThread = currentThreadId();
    s.pid = QByteArray::number(qint64(::getpid()));
    s.linePrefix = "[" + s.pid + "] ";
    // Built after the reduction so that it lists the remaining rules, and before the handler is
    // installed, because the first message writes it out.
    s.header = Pelor::Detail::logHeader(s.rules, QDateTime::currentDateTime(), qint64(::getpid()), s.mainThread);
    qInstallMessageHandler(&logMessageHandler);
    std::atexit(&shutdownLogger);

    // Errors are held back until here because the handler must be in place for them to reach the
    // log.
    if (!s.initErrors.isEmpty()) {
        qCritical() << "Errors during Logger initialization:" << s.initErrors;
        s.initErrors.clear();
    }
}

// Holds the lock for the whole call, so lines from different threads do not mix and the file is
// opened once. The first message also writes the header, to standard error even when the file
// cannot be opened.
void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    LoggerState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (!s.fileCreated && !s.shutDown) {
        // Set before the attempt, so a file that cannot be opened is reported once and not tried
        // again with each message.
        s.fileCreated = true;
        if (!s.logPathSet) {
            s.logPath = QFile::encodeName(
                Locations::join(Locations::writable(Locations::Log), QStringLiteral("PELOR.log")));
            s.logPathSet = true;
        }
        bool appended = false;
        s.fd = Pelor::Detail::openLogFile(s.logPath, QDateTime::currentDateTime(), appended);
        if (s.fd >= 0) {
            // Blank lines set this run apart from the earlier one in a continued file.
            if (appended)
                writeAll(s.fd, "\n\n\n");
            writeAll(s.fd, s.header);
        } else {
            const QByteArray failed = "*** initLogFile() FAILED: can't open " + Pelor::visibleText(s.logPath).toUtf8();
            logToSystem(failed.constData());
            writeAll(STDERR_FILENO, failed + '\n');
        }
        writeAll(STDERR_FILENO, s.header);
    }
    const quint64 tid = currentThreadId();
    const QByteArray thread = tid == s.mainThread ? QByteArray("main") : QByteArray::number(tid, 16);
    const QByteArray line =
        s.linePrefix + Pelor::Detail::formatLogLine(type, context, text, QTime::currentTime(), thread);
    if (systemLogAvailable())
        logToSystem(line.constData());
    // Goes out through write() without a buffer, so the line of a fatal message has been handed
    // over before Qt ends the process on the handler's return.
    writeAll(STDERR_FILENO, line);
    // After the shutdown, or when opening failed, the descriptor is -1 and only the other outputs
    // get the line.
    if (s.fd >= 0)
        writeAll(s.fd, line);
}

// Runs at exit and may be called earlier; a second call finds shutDown set and returns. Messages
// that arrive later still go to standard error, and the flag keeps them from opening the file.
void shutdownLogger()
{
    LoggerState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.shutDown)
        return;
    s.shutDown = true;
    if (s.fd >= 0) {
        writeAll(s.fd, s.linePrefix + "*** Logger shutdown ***\n");
        ::close(s.fd);
        s.fd = -1;
    }
}

// Worked out once and kept. With 8 cores and 16 logical processors the text reads "name, cores: 8
// [16], Instructions Set: AVX2"; with equal counts the brackets are left out. If the cpuinfo
// library fails to start, the text is "UNKNOWN".
QString cpuDescription()
{
    static const QString description = [] {
        if (!cpuinfo_initialize())
            return QStringLiteral("UNKNOWN");
        const cpuinfo_package* package = cpuinfo_get_package(0);
        const std::string name = package ? package->name : "";
        const unsigned cores = cpuinfo_get_cores_count();
        const unsigned logical = cpuinfo_get_processors_count();
        std::string text = cores == logical
            ? fmt::format("{:s}, cores: {:d}, Instructions Set:", name, cores)
            : fmt::format("{:s}, cores: {:d} [{:d}], Instructions Set:", name, cores, logical);
        // Tested from the newest set down, as only the first hit is named and a processor with
        // AVX2 has the older ones too. SSE2 is what remains, without a test of its own.
        if (cpuinfo_has_x86_avx2())
            text += " AVX2";
        else if (cpuinfo_has_x86_avx())
            text += " AVX";
        else if (cpuinfo_has_x86_sse4_2())
            text += " SSE4.2";
        else if (cpuinfo_has_x86_sse4_1())
            text += " SSE4.1";
        else if (cpuinfo_has_x86_sse3())
            text += " SSE3";
        else
            text += " SSE2";
        return QString::fromStdString(text);
    }();
    return description;
}

// Adds the bytes up to the first NUL, or all of them when there is none, so the array's size is
// the limit in either case: "ab", NUL, "cd" adds "ab". Bytes that are not valid UTF-8 become
// replacement characters.
void appendUtf8Text(QString& text, const QByteArray& bytes)
{
    text += QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
}
