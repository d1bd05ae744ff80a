/*
 * Starts the built program as a child process and checks what a user or script sees of it: exit
 * code, standard output and standard error. Every test goes through runProgram, which launches a
 * new process in a controlled environment, so no state passes from one run to the next. The cases
 * fix which option wins when several are given, what happens with no known option, and the line
 * format of each listing.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringList>

// Names of this file, apart from those of the files it is compiled with.
namespace ProgramTestFile {

namespace {

struct ProgramRun {
    int exitCode = 0;
    QString out;
    QString err;
};

// Offscreen selects Qt's platform plugin that needs no screen; None leaves the child without any
// display setting.
enum class Display { Offscreen, None };

ProgramRun runProgram(const QStringList& args, Display display = Display::Offscreen)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child starts from a copy of the test's environment. Removing these three keeps the
    // desktop the tests run on from deciding the outcome, and makes None really mean no display.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("QT_QPA_PLATFORM");
    if (display == Display::Offscreen)
        env.insert("QT_QPA_PLATFORM", "offscreen");
    // The installation message returns at once instead of waiting for a click.
    env.insert("PELOR_HEADLESS", "1");
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(PELOR_PROGRAM), args);
    // A run over 30 seconds is recorded as a failure, but the function goes on and returns what it
    // has. ASSERT can't be used in a function that returns a value.
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

const char* const kInstallation =
    "Installation: Please drag this file into the Plugins folder of Photoshop or Photoshop Elements.\n";
constexpr int kInstallationExit = 255; // -1 as a process exit status
constexpr int kSlaveExit = 15;

TEST(Program, VersionPrintsTheFullVersionLine)
{
    ProgramRun r = runProgram({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // Compares the whole output, so a single extra line on standard output fails the test.
    EXPECT_EQ(r.out, "15.1.2340.31027 plugin\n");
}

TEST(Program, VersionIsLookedForBeforeQt)
{
    for (QStringList args : {QStringList{"--version", "--qt"}, QStringList{"--qt", "--version"}}) {
        ProgramRun r = runProgram(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "15.1.2340.31027 plugin\n");
    }
}

TEST(Program, ConsoleIsTakenThenVersionAnswered)
{
    ProgramRun r = runProgram({"--console", "--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "15.1.2340.31027 plugin\n");
}

TEST(Program, WithoutOptionsTheInstallationMessageShowsAndTheExitIsMinusOne)
{
    // "--Version" shows that options are case-sensitive. "a" and "b" make three process arguments
    // with the program's name, which is still within the limit for slave mode.
    for (QStringList args : {QStringList{}, QStringList{"--console"}, QStringList{"a", "b"}, QStringList{"--Version"}}) {
        ProgramRun r = runProgram(args);
        EXPECT_EQ(r.exitCode, kInstallationExit) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // Other text may stand beside the message here, unlike in the run without a display, where
        // standard error must equal it exactly.
        EXPECT_TRUE(r.err.contains(kInstallation)) << r.err.toStdString();
    }
}

TEST(Program, WithoutAnyDisplayTheInstallationMessageGoesToStandardError)
{
    ProgramRun r = runProgram({}, Display::None);
    EXPECT_EQ(r.exitCode, kInstallationExit);
    EXPECT_EQ(r.err, kInstallation);
}

// The program's own name counts too: "a b --console" makes four arguments and passes the limit of
// three, even though one of them is an option.
TEST(Program, MoreThanThreeProcessArgumentsEnterSlaveMode)
{
    // "--console" is taken, leaving three, but the process's own list counts.
    for (QStringList args : {QStringList{"a", "b", "--console"}, QStringList{"chan", "log1", "log2"}}) {
        ProgramRun r = runProgram(args);
        EXPECT_EQ(r.exitCode, kSlaveExit) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.contains(kInstallation));
    }
}

TEST(Program, LocationsListEveryKind)
{
    ProgramRun r = runProgram({"--locations"});
    EXPECT_EQ(r.exitCode, 0);
    const QStringList lines = r.out.split('\n');
    int kinds = 0;
    for (const QString& l : lines)
        if (l.startsWith("Dir::"))
            ++kinds;
    EXPECT_EQ(kinds, 22);
    EXPECT_TRUE(r.out.startsWith("Dir::InstalledData = ")) << r.out.toStdString();
    // Log has three folders: the list form.
    const int log = int(lines.indexOf("Dir::Log = ["));
    // indexOf matches a whole line and gives -1 if there is none, which would make the offsets
    // below meaningless.
    ASSERT_GE(log, 0) << r.out.toStdString();
    for (int i = 1; i <= 3; ++i)
        EXPECT_TRUE(lines.value(log + i).startsWith("  /")) << lines.value(log + i).toStdString();
    // value() returns an empty string past the end, so a list cut short fails the check instead of
    // reading out of range.
    EXPECT_EQ(lines.value(log + 4), "]");
    // The newlines on both sides tie the pattern to one complete line, and the slash after the
    // equals sign requires an absolute path.
    EXPECT_TRUE(r.out.contains(QRegularExpression("\nDir::Cache = /.*/PELOR/Canvora\\.x64\n")));
    EXPECT_TRUE(r.out.endsWith("\n"));
}

TEST(Program, QtPrintsItsLibraryLocations)
{
    ProgramRun r = runProgram({"--qt"});
    EXPECT_EQ(r.exitCode, 0);
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // One heading and 15 paths. This has to stop the test on a mismatch, since the loop below
    // indexes up to 15.
    ASSERT_EQ(lines.size(), 16) << r.out.toStdString();
    EXPECT_EQ(lines[0], "QLibraryInfo paths:");
    const char* names[] = {"PrefixPath", "DocumentationPath", "HeadersPath", "LibrariesPath", "LibraryExecutablesPath",
                           "BinariesPath", "PluginsPath", "ImportsPath", "Qml2ImportsPath", "ArchDataPath", "DataPath",
                           "TranslationsPath", "ExamplesPath", "TestsPath", "SettingsPath"};
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(lines[i + 1].startsWith(QString(names[i]) + " => ")) << lines[i + 1].toStdString();
}

TEST(Program, ResourcesListAbsoluteResourcePaths)
{
    ProgramRun r = runProgram({"--resources"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith("Built-in resources:\n"));
    EXPECT_TRUE(r.out.endsWith("\n"));
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    // Starts after the heading. With no resources listed the loop checks nothing and the test
    // still passes.
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(":/")) << lines[i].toStdString();
}

} // namespace

} // namespace ProgramTestFile
