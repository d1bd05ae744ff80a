/*
 * Prepares the process, answers the diagnostic options and shows the installation message.
 * handleDiagnosticOptions() takes options out of the argument vector with takeOption() and prints
 * the matching answer line by line to standard output. showInstallationMessage() creates its own
 * QApplication, and only when a display seems to be there.
 */
#include "app/StartUp.h"

#include "app/FileNameCodec.h"
#include "app/Locations.h"
#include "app/ProductInfo.h"
#include "app/InterfaceHooks.h"
#include "app/VisibleText.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>

#include <fmt/format.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A folder's path or a list of them as the lines show them (VisibleText.h).
std::string utf8(const QString& s)
{
    return Pelor::visibleLines(s).toStdString();
}

void printLine(const std::string& text)
{
    // Written by length, so the text is never read as a format string and may contain any byte.
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void printLocations()
{
    for (int kind = 0; kind < Locations::KindCount; ++kind) {
        const QStringList dirs = Locations::dirs(kind);
        const std::string name = utf8(Locations::kindName(kind));
        // Exactly one folder goes on the same line; none or several are put between brackets, one
        // a line.
        if (dirs.size() == 1) {
            printLine(fmt::format("Dir::{:s} = {:s}", name, utf8(dirs.first())));
        } else {
            printLine(fmt::format("Dir::{:s} = [", name));
            for (const QString& d : dirs)
                printLine(fmt::format("  {:s}", utf8(d)));
            printLine("]");
        }
    }
}

void printQtPaths()
{
    static const struct {
        const char* name;
        int location;
    } paths[] = {{"PrefixPath", 0},       {"DocumentationPath", 1}, {"HeadersPath", 2},
                 {"LibrariesPath", 3},    {"LibraryExecutablesPath", 4}, {"BinariesPath", 5},
                 {"PluginsPath", 6},      {"ImportsPath", 7},       {"Qml2ImportsPath", 8},
                 {"ArchDataPath", 9},     {"DataPath", 10},         {"TranslationsPath", 11},
                 {"ExamplesPath", 12},    {"TestsPath", 13},        {"SettingsPath", 100}};
    printLine("QLibraryInfo paths:");
    for (const auto& p : paths)
        printLine(fmt::format("{:s} => {:s}", p.name,
                              utf8(QLibraryInfo::location(QLibraryInfo::LibraryLocation(p.location)))));
}

// A variable that is set but empty counts as absent.
bool haveDisplay()
{
    for (const char* var : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return true;
    }
    return false;
}

} // namespace

// With {"p", "--qt", "x"} and a count of 3, taking "--qt" leaves {"p", "x", "--qt"} and a count of
// 2. The vector keeps all its pointers, and a repeated option needs another call.
bool takeOption(int& argc, char** argv, const char* name)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0)
            continue;
        char* taken = argv[i];
        for (int j = i; j < argc - 1; ++j)
            argv[j] = argv[j + 1];
        argv[argc - 1] = taken;
        --argc;
        return true;
    }
    return false;
}

QString listResources(const QString& folder)
{
    QString out;
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& e : entries) {
        // Each file brings its own line end, so the text of a subfolder can be appended as it is;
        // an empty folder adds nothing.
        if (e.isDir())
            out += listResources(e.absoluteFilePath());
        else
            out += e.absoluteFilePath() + QLatin1Char('\n');
    }
    return out;
}

bool handleDiagnosticOptions(int& argc, char**& argv)
{
    if (argc < 2)
        return false;
    takeOption(argc, argv, "--console");
    // Taking "--console" may have left only the program name.
    if (argc < 2)
        return false;
    bool answered = true;
    // The order of these tests decides, not the order on the command line: "--qt --version" prints
    // the version alone.
    if (takeOption(argc, argv, "--version")) {
        printLine(utf8(productBuildVersion()));
    } else if (takeOption(argc, argv, "--locations")) {
        printLocations();
    } else if (takeOption(argc, argv, "--qt")) {
        printQtPaths();
    } else if (takeOption(argc, argv, "--resources")) {
        printLine("Built-in resources:");
        printLine(utf8(listResources(QStringLiteral(":/"))));
    } else {
        answered = false;
    }
    std::fflush(stdout);
    return answered;
}

void showInstallationMessage(int argc, char** argv)
{
    const char* const title = "Installation";
    const char* const text = "Please drag this file into the Plugins folder of Photoshop or Photoshop Elements.";
    // Tested before QApplication is created, because its constructor ends the process when no
    // platform plug-in can start.
    if (!haveDisplay()) {
        std::fprintf(stderr, "%s: %s\n", title, text);
        return;
    }
    // Qt needs a program name in argv[0].
    static char programName[] = "canvora";
    char* fallbackArgv[] = {programName, nullptr};
    int fallbackArgc = 1;
    const bool useArgv = argc >= 1 && argv && argv[0];
    // QApplication keeps a reference to the count and uses the vector throughout its life, so both
    // must outlive it; they are declared before it for that reason.
    int& count = useArgv ? argc : fallbackArgc;
    QApplication app(count, useArgv ? argv : fallbackArgv);
    Pelor::showMessageBox(QMessageBox::Critical, QCoreApplication::translate("PluginErrorMessage", title),
                          QCoreApplication::translate("PluginErrorMessage", text), QMessageBox::Ok, nullptr);
}

void prepareProcess()
{
    Pelor::installFileNameCodec();
    // The default action, no flags (SA_NOCLDWAIT reaps as SIG_IGN does).
    struct sigaction childEnds {};
    childEnds.sa_handler = SIG_DFL;
    sigemptyset(&childEnds.sa_mask);
    ::sigaction(SIGCHLD, &childEnds, nullptr);
}
