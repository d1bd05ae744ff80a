/*
 * Checks the logger's rules, line format and file handling in two ways: by calling its functions
 * directly, and by running the small probe program and reading the log file and standard error
 * that it leaves. The direct tests take rule text through parsing, reduction and application. The
 * process tests start a new probe for each run, because a second initLogger in one process does
 * nothing. They share the default log and the rules file below XDG_STATE_HOME, so the fixture
 * removes both before a test, and these tests must not run at the same time.
 */
#include "app/Logger.h"

#include "tests/app/QtPrinters.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

// Names of this file, apart from those of the files it is compiled with.
namespace LoggerTestFile {

using Pelor::Detail::formatLogLine;
using Pelor::Detail::levelLetsThrough;
using Pelor::Detail::parseLogRulesInto;
using Pelor::Detail::reduceLogRules;
using Pelor::Detail::ruleText;

namespace {

// Keeps the order of the rules, which is part of what the tests compare: where two rules match a
// category, the later one decides.
QByteArrayList ruleTexts(const std::vector<LogRule>& rules)
{
    QByteArrayList out;
    for (const LogRule& r : rules)
        out.append(ruleText(r));
    return out;
}

// The rules of env are appended to the built-in ones and therefore win over them; the reduction
// comes last because it needs the complete list. An empty env leaves the built-in rules alone.
std::vector<LogRule> finalRules(const char* env, QString* errors = nullptr)
{
    std::vector<LogRule> rules = Pelor::Detail::builtInLogRules();
    QString e;
    parseLogRulesInto(rules, e, env, int(qstrlen(env)));
    reduceLogRules(rules);
    if (errors)
        *errors = e;
    return rules;
}

TEST(LogRules, BuiltInRules)
{
    // In the text form a closing "*" marks a prefix rule, and a bare "*" is the empty prefix that
    // matches every category. The painting rule has to stand after "qt*", or "qt*" would override
    // it.
    EXPECT_EQ(ruleTexts(Pelor::Detail::builtInLogRules()), (QByteArrayList{"*=critical", "qt*=info", "qt.widgets.painting*=warning"}));
}

// Qt reports every widget repaint in "qt.widgets.painting" at info level:
// under the built-in rules those reports stay out of the log, and the other
// Qt categories keep their info messages.
TEST(LogRules, WidgetPaintingStaysBelowInfo)
{
    // The painting category matches all three built-in rules and gets the level of the last,
    // warning. The other category matches only "*" and "qt*", so it ends at info.
    const std::vector<LogRule> rules = finalRules("");
    QLoggingCategory painting("qt.widgets.painting");
    QLoggingCategory other("qt.widgets.other");
    ASSERT_TRUE(Pelor::Detail::applyLogRules(rules, &painting));
    ASSERT_TRUE(Pelor::Detail::applyLogRules(rules, &other));
    EXPECT_FALSE(painting.isInfoEnabled());
    EXPECT_TRUE(painting.isWarningEnabled());
    EXPECT_TRUE(other.isInfoEnabled());
    // A rule of the user's still switches them on.
    const std::vector<LogRule> asked = finalRules("qt.widgets.painting=info");
    // The same category object is used again: applying rules replaces the switches that the first
    // application left.
    ASSERT_TRUE(Pelor::Detail::applyLogRules(asked, &painting));
    EXPECT_TRUE(painting.isInfoEnabled());
}

TEST(LogRules, ReductionCases)
{
    // A rule goes if a later rule covers it, or if the nearest earlier rule that covers it has the
    // same level. So "lib.ds*=warning" adds nothing after "lib.*=warning" and is dropped, while
    // "lib.ds*=debug" changes the level and stays.
    struct Case {
        const char* env;
        QByteArrayList expected;
    } cases[] = {
        {"", {"*=critical", "qt*=info", "qt.widgets.painting*=warning"}},
        {"lib.kernel=debug", {"*=critical", "qt*=info", "qt.widgets.painting*=warning", "lib.kernel=debug"}},
        // covers both built-in rules, so both go
        {"*=warning", {"*=warning"}},
        {"lib.*=warning;lib.ds*=warning", {"*=critical", "qt*=info", "qt.widgets.painting*=warning", "lib.*=warning"}},
        {"lib.*=warning;lib.ds*=debug", {"*=critical", "qt*=info", "qt.widgets.painting*=warning", "lib.*=warning", "lib.ds*=debug"}},
        // an exact rule repeated: the earlier is covered by the later
        {"lib.kernel=debug\nlib.kernel=info", {"*=critical", "qt*=info", "qt.widgets.painting*=warning", "lib.kernel=info"}},
        // the same level as the covering prefix: dropped by the second pass
        {"lib.kernel=critical", {"*=critical", "qt*=info", "qt.widgets.painting*=warning"}},
        {"  lib.gui = false ; qt.x=true", {"*=critical", "qt*=info", "qt.widgets.painting*=warning", "lib.gui=fatal", "qt.x=debug"}},
        // everything from the first "#" on is ignored
        {"lib.dv=info # lib.ff=debug", {"*=critical", "qt*=info", "qt.widgets.painting*=warning", "lib.dv=info"}},
    };
    for (const Case& c : cases) {
        QString errors;
        EXPECT_EQ(ruleTexts(finalRules(c.env, &errors)), c.expected) << c.env;
        EXPECT_TRUE(errors.isEmpty()) << c.env << ": " << errors.toStdString();
    }
}

// The reduction as its two rules say it, one comparison per pair of rules.
std::vector<LogRule> reducedByPairs(std::vector<LogRule> rules)
{
    // First pass: a later rule that covers this one decides for every category this one matches.
    // After an erase the next rule has moved into place i, so i advances only when nothing was
    // removed.
    for (size_t i = 0; i < rules.size();) {
        bool covered = false;
        for (size_t j = i + 1; j < rules.size() && !covered; ++j)
            covered = rules[j].covers(rules[i]);
        if (covered)
            rules.erase(rules.begin() + long(i));
        else
            ++i;
    }
    // Second pass, from the end down to index 1; the first rule has nothing before it that could
    // make it superfluous. An empty list does not enter the loop.
    for (size_t i = rules.size(); i-- > 1;) {
        for (size_t j = i; j-- > 0;) {
            if (rules[j].covers(rules[i])) {
                if (rules[j].level == rules[i].level)
                    rules.erase(rules.begin() + long(i));
                // Only the nearest covering rule counts, since its level would apply if rule i
                // were gone. With "lib.*=warning", "lib.ds*=debug", "lib.dsx=warning" the last
                // rule stays: its nearest cover says debug, although "lib.*" has the same level.
                break;
            }
        }
    }
    return rules;
}

TEST(LogRules, ReductionKeepsWhatEveryPairOfRulesDecides)
{
    // Random rule lists over a few related patterns, so that rules cover
    // each other in every way: prefixes of prefixes, exact repeats, levels
    // repeated and changed.
    const char* patterns[] = {"", "l", "lib", "lib.", "lib.ds", "lib.dsx", "lib.kernel", "qt", "qt.x", "x"};
    const int levels[] = {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg};
    // The fixed seed gives the same lists on each run, so a failing round number can be
    // reproduced.
    uint32_t seed = 12345;
    const auto next = [&](uint32_t n) {
        // The unsigned product wraps by definition. The lowest bits of such a generator repeat
        // after a few steps, so the shift drops eight of them before the remainder is taken.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int round = 0; round < 2000; ++round) {
        std::vector<LogRule> rules = Pelor::Detail::builtInLogRules();
        // Adds 0 to 11 rules. The braces of LogRule fix the order in which the three random
        // numbers are drawn, so the lists do not depend on the compiler.
        for (uint32_t k = next(12); k-- > 0;)
            rules.push_back(LogRule{QByteArray(patterns[next(10)]), levels[next(5)],
                                    next(2) ? LogRule::Prefix : LogRule::Exact});
        std::vector<LogRule> reduced = rules;
        reduceLogRules(reduced);
        ASSERT_EQ(ruleTexts(reduced), ruleTexts(reducedByPairs(rules))) << "round " << round;
    }
}

TEST(LogRules, HugeRuleListsReduceInLinearTime)
{
    // 200,000 distinct exact rules under one prefix: by pairs that is 2e10
    // comparisons, minutes of start-up; the reduction looks up each
    // pattern's beginnings instead.
    std::vector<LogRule> rules = Pelor::Detail::builtInLogRules();
    // Taken before the long list is added; the built-in rules are expected to survive, so this is
    // also the index of the first remaining "lib.c" rule.
    const size_t builtIn = rules.size();
    for (int i = 0; i < 200000; ++i)
        rules.push_back(LogRule{"lib.c" + QByteArray::number(i), i % 2 ? QtDebugMsg : QtCriticalMsg, LogRule::Exact});
    rules.push_back(LogRule{"lib.c1", QtInfoMsg, LogRule::Exact});
    reduceLogRules(rules);
    // The critical ones repeat "*=critical"; "lib.c1=debug" gives way to the
    // later "lib.c1=info".
    ASSERT_EQ(rules.size(), builtIn + 100000u);
    // The odd numbers give 100,000 debug rules. One of them, "lib.c1=debug", is removed and
    // "lib.c1=info" is added at the end, so the count stays the same and "lib.c3" comes first.
    EXPECT_EQ(ruleText(rules[builtIn]), "lib.c3=debug");
    EXPECT_EQ(ruleText(rules.back()), "lib.c1=info");
}

TEST(LogRules, LevelWords)
{
    // Several words share a level: "true" means debug, and "false", "none" and "off" mean fatal,
    // the rule level that lets none of the four lower message types through.
    const std::pair<const char*, int> words[] = {
        {"debug", QtDebugMsg}, {"true", QtDebugMsg},  {"info", QtInfoMsg},  {"warning", QtWarningMsg},
        {"critical", QtCriticalMsg}, {"fatal", QtFatalMsg}, {"false", QtFatalMsg}, {"none", QtFatalMsg},
        {"off", QtFatalMsg}};
    for (const auto& [word, level] : words) {
        LogRule r;
        QByteArray text = QByteArray("x=") + word;
        EXPECT_TRUE(r.parse(text.constData(), int(text.size()))) << word;
        EXPECT_EQ(r.level, level) << word;
        EXPECT_EQ(r.kind, LogRule::Exact);
    }
}

TEST(LogRules, EachBadTextGivesOneErrorAndNoRule)
{
    // A star may stand only at the end and only once, there must be exactly one "=", neither side
    // may be empty, and level words are case-sensitive. A single blank is an error too, unlike the
    // empty text in other tests.
    for (const char* bad : {"lib.k*rnel=debug", "a=b=debug", "=debug", "lib.kernel=verbose", "lib**=debug",
                            "noequals", "lib.kernel=", "lib=Debug", " "}) {
        std::vector<LogRule> rules;
        QString errors;
        parseLogRulesInto(rules, errors, bad, int(qstrlen(bad)));
        EXPECT_TRUE(rules.empty()) << bad;
        EXPECT_EQ(errors, QStringLiteral("Logger ERROR: LogRule::parse() failed on \"") + bad + "\"") << bad;
    }
    std::vector<LogRule> rules;
    QString errors;
    // A bad rule does not stop the parsing: the third rule is still taken. The error texts are
    // joined without a separator.
    const char* two = "a=b=debug;lib.kernel=verbose;lib.ds=debug";
    parseLogRulesInto(rules, errors, two, int(qstrlen(two)));
    EXPECT_EQ(ruleTexts(rules), QByteArrayList{"lib.ds=debug"});
    EXPECT_EQ(errors, "Logger ERROR: LogRule::parse() failed on \"a=b=debug\""
                      "Logger ERROR: LogRule::parse() failed on \"lib.kernel=verbose\"");
}

TEST(LogRules, Covers)
{
    // Covering depends on pattern and kind, not on level: the warning prefix "lib." covers the
    // debug rule for "lib.kernel". An exact rule covers only an exact rule with the same pattern,
    // because a prefix rule also matches longer names.
    LogRule libPrefix{"lib.", QtWarningMsg, LogRule::Prefix};
    LogRule dsPrefix{"lib.ds", QtWarningMsg, LogRule::Prefix};
    LogRule kernel{"lib.kernel", QtDebugMsg, LogRule::Exact};
    EXPECT_TRUE(libPrefix.covers(dsPrefix));
    EXPECT_TRUE(libPrefix.covers(kernel));
    EXPECT_FALSE(dsPrefix.covers(libPrefix));
    EXPECT_FALSE(kernel.covers(libPrefix));
    EXPECT_TRUE(kernel.covers(LogRule{"lib.kernel", QtInfoMsg, LogRule::Exact}));
    EXPECT_FALSE(kernel.covers(LogRule{"lib.kernel", QtInfoMsg, LogRule::Prefix}));
}

TEST(LogRules, WhatEachLevelLetsThrough)
{
    // rows: rule level; columns: debug, info, warning, critical
    const struct {
        int level;
        bool on[4];
    } table[] = {{QtDebugMsg, {true, true, true, true}},
                 {QtInfoMsg, {false, true, true, true}},
                 {QtWarningMsg, {false, false, true, true}},
                 {QtCriticalMsg, {false, false, false, true}},
                 {QtFatalMsg, {false, false, false, false}}};
    // The order here must match the columns of the table. It is not the numeric order of
    // QtMsgType, where QtInfoMsg has the highest value, so a plain comparison of the numbers would
    // give wrong answers for info.
    const QtMsgType types[] = {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg};
    for (const auto& row : table)
        for (int t = 0; t < 4; ++t)
            EXPECT_EQ(levelLetsThrough(row.level, types[t]), row.on[t]) << row.level << " " << t;
}

TEST(LogRules, LaterMatchingRuleOverridesEarlier)
{
    std::vector<LogRule> rules = finalRules("lib.*=debug;lib.ds=warning");
    QLoggingCategory ds("lib.ds");
    QLoggingCategory kernel("lib.kernel");
    QLoggingCategory other("other");
    ASSERT_TRUE(Pelor::Detail::applyLogRules(rules, &ds));
    ASSERT_TRUE(Pelor::Detail::applyLogRules(rules, &kernel));
    ASSERT_TRUE(Pelor::Detail::applyLogRules(rules, &other));
    EXPECT_FALSE(ds.isDebugEnabled());
    EXPECT_TRUE(ds.isWarningEnabled());
    EXPECT_TRUE(kernel.isDebugEnabled());
    EXPECT_FALSE(other.isWarningEnabled());
    EXPECT_TRUE(other.isCriticalEnabled());
    // With no matching rule the result is false. The lists that begin with the built-in "*" rule
    // match any category, which is why the calls above can assert true.
    EXPECT_FALSE(Pelor::Detail::applyLogRules({LogRule{"lib.ds", QtDebugMsg, LogRule::Exact}}, &kernel));
}

TEST(LogRulesFile, SectionsCommentsAndZeroBytes)
{
    // Lines before the first section and those in "[other]" must be left out. Section names are
    // recognised whatever their case and with blanks inside the brackets.
    QByteArray text("lib.ignored=debug\n"
                    "[ Common ]\n"
                    "lib.ds=debug # comment\n"
                    "\n"
                    "   # only a comment\n"
                    "[other]\n"
                    "lib.other=debug\n"
                    "[CANVORA]\n"
                    "lib.gui=info\n");
    // The length is given because the text holds a zero byte: 14 characters, the zero, 13
    // characters and the line end make 29. What follows the zero on that line is dropped, so
    // "lib.cut" must not appear.
    text += QByteArray("lib.dv=warning\0lib.cut=debug\n", 29);
    QBuffer buffer(&text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly | QIODevice::Text));
    QByteArray common, app;
    Pelor::Detail::readLogRulesFile(buffer, Pelor::Detail::logRulesSection(), common, app);
    // Each rule ends with ";", a separator that parseLogRulesInto accepts, so the collected text
    // can be parsed like the environment's.
    EXPECT_EQ(common, "lib.ds=debug;");
    EXPECT_EQ(app, "lib.gui=info;lib.dv=warning;");
    EXPECT_EQ(Pelor::Detail::logRulesSection(), "canvora");
}

TEST(LogLine, FormatByLevel)
{
    // Time and thread name are arguments, which lets the test expect complete lines. The single
    // digits check the padding to 09:05:07.
    const QTime t(9, 5, 7);
    QMessageLogContext plain(nullptr, 0, nullptr, "lib.kernel");
    QMessageLogContext positioned("a.cpp", 10, "f", "lib.kernel");
    QMessageLogContext fileOnly("a.cpp", 10, nullptr, "lib.kernel");
    // The context has a position, but a debug line leaves it out; only the critical and fatal
    // lines below show file, line and function.
    EXPECT_EQ(formatLogLine(QtDebugMsg, positioned, "hello", t, "main"), "[09:05:07] [main] [dbg] [lib.kernel] hello\n");
    EXPECT_EQ(formatLogLine(QtInfoMsg, plain, "x", t, "1a2b"), "[09:05:07] [1a2b] [inf] [lib.kernel] x\n");
    // The message brings its own line end, and no second one may be added.
    EXPECT_EQ(formatLogLine(QtWarningMsg, positioned, "x\n", t, "main"), "[09:05:07] [main] [wrn] [lib.kernel] x\n");
    EXPECT_EQ(formatLogLine(QtCriticalMsg, positioned, "boom", t, "main"),
              "[09:05:07] [main] [crt] [lib.kernel] [a.cpp:10 f] boom\n");
    EXPECT_EQ(formatLogLine(QtCriticalMsg, fileOnly, "boom", t, "main"),
              "[09:05:07] [main] [crt] [lib.kernel] [a.cpp:10] boom\n");
    EXPECT_EQ(formatLogLine(QtCriticalMsg, plain, "boom", t, "main"), "[09:05:07] [main] [crt] [lib.kernel] boom\n");
    EXPECT_EQ(formatLogLine(QtFatalMsg, positioned, "end", t, "main"),
              "[09:05:07] [main] [fatal] [lib.kernel] [a.cpp:10 f] end\n");
    // A type outside the known ones is shown by its number instead of being lost.
    EXPECT_EQ(formatLogLine(QtMsgType(7), plain, "odd", t, "main"), "[09:05:07] [main] [#7] [lib.kernel] odd\n");
    // What a message carries of a file's text reaches the terminal and the
    // file without its controls (a NUL shown, the words after it kept); the
    // message's own lines stay lines.
    EXPECT_EQ(formatLogLine(QtWarningMsg, plain, QStringLiteral("name \x1b]0;T\x07\x1b[2J\r") + QChar(0) +
                                                     QStringLiteral("after\nnext line"),
                            t, "main"),
              "[09:05:07] [main] [wrn] [lib.kernel] name \\x1b]0;T\\x07\\x1b[2J\\r\\0after\nnext line\n");
}

TEST(LogText, AppendUtf8TextStopsAtZero)
{
    QString s = "a";
    // Eight bytes: "b", two for the accented letter, the zero and "tail". Text is appended to what
    // the string holds and ends at the zero, even though the given length goes further.
    appendUtf8Text(s, QByteArray("b\xc3\xa9\0tail", 8));
    EXPECT_EQ(s, QString::fromUtf8("ab\xc3\xa9"));
}

TEST(LogHeader, CpuDescription)
{
    const QString cpu = cpuDescription();
    // Either the description is unknown as a whole or it has all its parts; only the number in
    // brackets after the core count may be absent.
    EXPECT_TRUE(cpu == "UNKNOWN" ||
                QRegularExpression("^.*, cores: \\d+( \\[\\d+\\])?, Instructions Set: (AVX2|AVX|SSE4\\.2|SSE4\\.1|SSE3|SSE2)$")
                    .match(cpu)
                    .hasMatch())
        << cpu.toStdString();
    EXPECT_EQ(cpuDescription(), cpu);
}

// --- The logger in a real process -------------------------------------------

struct ProbeRun {
    int exitCode = -1;
    QString log;
    QString err;
};

QString defaultLogPath()
{
    // XDG_STATE_HOME must be set for the test run. The probe inherits it, so both processes mean
    // the same file.
    return QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + "/PELOR/Logs/PELOR.log";
}

QString readFile(const QString& path)
{
    QFile f(path);
    // A file that can't be opened gives an empty string, so a missing log looks like an empty one
    // to the caller.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// An empty logPath selects the default log. setRules is separate from rules so that an unset
// variable and one set to an empty text can be told apart.
ProbeRun runProbe(const QString& logPath, const QString& rules = QString(), bool setRules = false)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A value from the developer's own environment would change the rules under test.
    env.remove("PELOR_LOG_RULES");
    if (setRules)
        env.insert("PELOR_LOG_RULES", rules);
    p.setProcessEnvironment(env);
    p.start(PELOR_LOGGER_PROBE, {logPath.isEmpty() ? QStringLiteral("-") : logPath});
    // The log is read only after the process has ended, when the shutdown line has been written
    // too. EXPECT is used because ASSERT can't return from a function that has a result.
    EXPECT_TRUE(p.waitForFinished(30000));
    ProbeRun r;
    r.exitCode = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    r.log = readFile(logPath.isEmpty() ? defaultLogPath() : logPath);
    return r;
}

// Returns the lines between the heading and the next row of 40 stars. Only the first heading is
// used, so in a continued log this would be the oldest run.
QString activeRules(const QString& log)
{
    int at = log.indexOf("Active Log Rules:\n");
    if (at < 0)
        return QString();
    at += int(strlen("Active Log Rules:\n"));
    return log.mid(at, log.indexOf(QString(40, '*'), at) - at);
}

// Gives each test a fresh folder for its own logs and a start without default log and rules file,
// since leftovers of either would change what the probe writes.
class LoggerProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = QString::fromStdString(Pelor::Test::makeTempDir("log").string());
        QFile::remove(defaultLogPath());
        QFile::remove(rulesFile());
    }
    // Removes the rules file again so that it can't affect tests outside this fixture.
    // QFile::remove does not delete folders; a test that puts a folder there has to remove it
    // itself.
    void TearDown() override { QFile::remove(rulesFile()); }
    QString rulesFile() { return QString::fromLocal8Bit(qgetenv("XDG_STATE_HOME")) + "/PELOR/Logs/LogRules.txt"; }
    QString dir;
};

TEST_F(LoggerProcess, DefaultRulesHeaderAndLines)
{
    ProbeRun r = runProbe(QString());
    ASSERT_EQ(r.exitCode, 0);
    const QString& log = r.log;
    ASSERT_FALSE(log.isEmpty()) << "no log at " << defaultLogPath().toStdString();
    const QString stars(40, '*');
    // The stars can be the very first characters only because SetUp removed the old log; otherwise
    // the run might have been appended to it.
    EXPECT_TRUE(log.startsWith(stars + "\nStarted  : ")) << log.toStdString();
    for (const char* field : {"\nProcess  : ", "\nVersion  : 15.1.2340.31027 plugin\n", "\nOS       : ",
                              "\nCPU      : ", "\nPID      : ", "\nThread ID: "})
        EXPECT_TRUE(log.contains(field)) << field;
    EXPECT_TRUE(log.contains(QRegularExpression("Process  : .*/logger_probe\n")));
    EXPECT_TRUE(log.contains(QRegularExpression("Thread ID: [0-9a-f]+ - main\n")));
    EXPECT_EQ(activeRules(log), "*=critical\nqt*=info\nqt.widgets.painting*=warning\n");

    // Lines in the file carry a number in brackets in front of what formatLogLine produces. The
    // multiline option lets "^" and "$" match at each line, not just at the ends of the log.
    const QRegularExpression critical(R"(^\[\d+\] \[\d\d:\d\d:\d\d\] \[main\] \[crt\] \[lib.kernel\] kernel critical$)",
                                      QRegularExpression::MultilineOption);
    EXPECT_TRUE(log.contains(critical)) << log.toStdString();
    EXPECT_FALSE(log.contains("kernel warning"));
    EXPECT_FALSE(log.contains("kernel debug"));
    EXPECT_FALSE(log.contains("ds warning"));
    EXPECT_TRUE(log.contains("[inf] [qt.probe] qt info\n"));
    EXPECT_FALSE(log.contains("qt debug"));
    EXPECT_TRUE(log.contains("[crt] [lib.kernel] [a.cpp:10 f] positioned\n"));
    // This warning appears although "kernel warning" is filtered out: the category's switches are
    // tested by the qCWarning macro, and the probe calls QMessageLogger directly here. It also
    // shows that a warning gets no position.
    EXPECT_TRUE(log.contains("[wrn] [lib.kernel] not positioned\n"));
    EXPECT_TRUE(log.contains("ends with a line end\n["));
    // Only the main thread is called "main"; the worker appears under a hexadecimal identifier.
    EXPECT_TRUE(log.contains(QRegularExpression(R"(\] \[[0-9a-f]+\] \[crt\] \[lib.kernel\] from a worker)")));
    EXPECT_FALSE(log.contains("[main] [crt] [lib.kernel] from a worker"));
    EXPECT_TRUE(log.endsWith("] *** Logger shutdown ***\n")) << log.right(80).toStdString();
    // The header and the lines also go to standard error.
    EXPECT_TRUE(r.err.contains("Active Log Rules:\n*=critical\nqt*=info\nqt.widgets.painting*=warning\n"));
    EXPECT_TRUE(r.err.contains("] kernel critical\n"));
}

TEST_F(LoggerProcess, EnvironmentRules)
{
    ProbeRun r = runProbe(dir + "/a.log", "lib.kernel=debug", true);
    EXPECT_EQ(activeRules(r.log), "*=critical\nqt*=info\nqt.widgets.painting*=warning\nlib.kernel=debug\n");
    EXPECT_TRUE(r.log.contains("[dbg] [lib.kernel] kernel debug\n"));
    EXPECT_TRUE(r.log.contains("[inf] [lib.kernel] kernel info\n"));
    EXPECT_FALSE(r.log.contains("ds warning"));

    r = runProbe(dir + "/b.log", "*=warning", true);
    // "*=warning" covers every built-in rule, also "qt*=info", so the Qt info message disappears
    // as well.
    EXPECT_EQ(activeRules(r.log), "*=warning\n");
    EXPECT_TRUE(r.log.contains("[wrn] [lib.ds] ds warning\n"));
    EXPECT_FALSE(r.log.contains("qt info"));
}

TEST_F(LoggerProcess, RulesFileSectionsFollowTheEnvironment)
{
    QDir().mkpath(QFileInfo(rulesFile()).absolutePath());
    QFile f(rulesFile());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("lib.before=debug\n[common]\nlib.ds*=debug\n[canvora]\nlib.kernel=warning\n[other]\nlib.x=debug\n");
    f.close();
    ProbeRun r = runProbe(dir + "/c.log", "lib.gui=info", true);
    // The order is built-in rules, environment, [common], then [canvora], so the file can override
    // the environment. "lib.before" and "lib.x" belong to neither section and must not show up.
    EXPECT_EQ(activeRules(r.log), "*=critical\nqt*=info\nqt.widgets.painting*=warning\nlib.gui=info\nlib.ds*=debug\nlib.kernel=warning\n");
    EXPECT_TRUE(r.log.contains("[dbg] [lib.ds] ds debug\n"));
    EXPECT_TRUE(r.log.contains("[wrn] [lib.kernel] kernel warning\n"));
    EXPECT_FALSE(r.log.contains("kernel info"));
}

TEST_F(LoggerProcess, BadRulesAreReportedOnceAsCritical)
{
    ProbeRun r = runProbe(dir + "/d.log", "lib.k*rnel=debug;a=b=debug;=debug;lib.kernel=verbose", true);
    EXPECT_EQ(activeRules(r.log), "*=critical\nqt*=info\nqt.widgets.painting*=warning\n");
    // Four bad rules give one message that holds all four errors. It is logged as critical, which
    // the built-in "*=critical" lets through.
    EXPECT_EQ(r.log.count("Errors during Logger initialization:"), 1);
    EXPECT_TRUE(r.log.contains("[crt] [default] Errors during Logger initialization: \"Logger ERROR:"));
    EXPECT_EQ(r.log.count("LogRule::parse() failed on"), 4);
}

TEST_F(LoggerProcess, UnreadableRulesFileIsReported)
{
    // A folder where the rules file is expected: found, but not readable as text.
    QDir().mkpath(rulesFile());
    ProbeRun r = runProbe(dir + "/h.log");
    // Done before the checks, because the fixture can't delete a folder and the next test would
    // find it.
    QDir(rulesFile()).removeRecursively();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(activeRules(r.log), "*=critical\nqt*=info\nqt.widgets.painting*=warning\n");
    EXPECT_TRUE(r.log.contains("Errors during Logger initialization: \"Error opening \\\"" + rulesFile()))
        << r.log.toStdString();
}

TEST_F(LoggerProcess, RecentLogIsContinuedAndOldLogEmptied)
{
    const QString path = dir + "/e.log";
    // The two ages lie on either side of the limit: a log last changed 12 hours ago is continued,
    // one of 48 hours is emptied.
    for (int hoursAgo : {12, 48}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("previous run\n");
        // The text must reach the file before its time is set; a write on closing would set the
        // time back to now.
        f.flush();
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600 * hoursAgo),
                                  QFileDevice::FileModificationTime));
        f.close();
        ProbeRun r = runProbe(path);
        if (hoursAgo == 12)
            EXPECT_TRUE(r.log.startsWith("previous run\n\n\n\n" + QString(40, '*') + "\nStarted")) << r.log.left(80).toStdString();
        else
            EXPECT_TRUE(r.log.startsWith(QString(40, '*') + "\nStarted")) << r.log.left(80).toStdString();
    }
}

TEST_F(LoggerProcess, NewLogFileIsNotWorldWritable)
{
    const QString path = dir + "/f.log";
    // The probe inherits the mask. With the common mask 022 a file created with mode 0666 would
    // also end up as 0644, so only a mask of 0 shows which mode the logger itself asks for.
    const mode_t old = ::umask(0);
    ProbeRun r = runProbe(path);
    ::umask(old);
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(LoggerProcess, SymbolicLinkIsNotFollowed)
{
    const QString target = dir + "/target.txt";
    const QString link = dir + "/link.log";
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("keep me\n");
    t.close();
    ASSERT_TRUE(QFile::link(target, link));
    // The logger must refuse the link, leave its target as it was and go on with standard error
    // alone; the exit code stays 0.
    ProbeRun r = runProbe(link);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(readFile(target), "keep me\n");
    EXPECT_TRUE(r.err.contains("*** initLogFile() FAILED: can't open " + link + "\n")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("] kernel critical\n"));
}

TEST_F(LoggerProcess, UnopenableLogPathStillLogsToStandardError)
{
    // The parent folders do not exist and are not created for a given path. Messages, also those
    // of the worker thread, must still reach standard error.
    ProbeRun r = runProbe(dir + "/missing/folder/g.log");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("*** initLogFile() FAILED: can't open "));
    EXPECT_TRUE(r.err.contains("] from a worker\n"));
}

TEST(LogFileOpen, FifoIsRefused)
{
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("fifo").string());
    const QByteArray path = QFile::encodeName(dir + "/pipe.log");
    // A blocking open of a pipe for writing waits until someone reads from it, and nobody does
    // here. The call must return with -1 instead of hanging at start-up.
    ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
    bool appended = true;
    EXPECT_EQ(Pelor::Detail::openLogFile(path, QDateTime::currentDateTime(), appended), -1);
}

} // namespace

} // namespace LoggerTestFile
