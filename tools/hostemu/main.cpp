// canvora-hostemu: plays the host editor's plug-in module. Starts the program
// as its slave over a fresh channel, serves an image file as the host
// document in the chosen mode, runs one filter application and writes the
// returned image. The image file is read through the library's own format
// registry when it opens it (16-bit pictures keep their depth), else by Qt;
// the returned image is written through the library's format of the output's
// extension with the converter's writers, as a host saves its document: its
// samples in the profile they are in (the document's where the program uses
// it), which that format keeps or converts as saving converts; an output no
// writer takes is refused before the program starts. The picture goes into
// the document converted into that profile. A picture with transparent pixels is served as a document with
// transparency, as an editor opens it (--opaque lays it on white instead).
// Pictures stay in the library's tiles on the way in and out, so a picture
// of hundreds of megapixels costs what its tiles hold. What the program told
// its user (its messages in a run without a display: a failed painting, a
// post-processing step that failed) is printed too.

#include "tools/hostemu/HostSession.h"
#include "tools/hostemu/LibraryInput.h"
#include "tools/hostemu/ResultOutput.h"
#include "tools/hostemu/StyleParameters.h"

#include "RPC/HostPlane.h"
#include "RPC/RpcProtocol.h"
#include "app/MemoryFailure.h"
#include "app/StartUp.h"
#include "app/VisibleText.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "cmm/profile/Profile.h"
#include "fileformat/core/ToolkitImageReader.h"
#include "fileformat/raw/RawDecoder.h"
#include "tools/convert/Converter.h"
#include "app/SaveFileCommit.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Pelor::HostEmu;
using Pelor::visibleText;

namespace {

void usage()
{
    std::fprintf(stderr,
                 "usage: canvora-hostemu --slave <program> --input <image> [--output <image>]\n"
                 "         [--mode grey8|rgb8|cmyk8|lab8|grey16|rgb16|lab16|cmyk16|greyf|rgbf] [--opaque]\n"
                 "         [--params <file.info>] [--style <name>] [--option <code>=<value>]...\n"
                 "         [--adjust <mode>:<amount>] [--signature <text>] [--canvas <location>]\n"
                 "         [--frame <kind>[:<location>]]\n"
                 "         [--profile <file.icc>] [--dialog] [--about] [--counter-mode]\n"
                 "         [--max-data-size <bytes>] [--work-dir <folder>] [--no-trace]\n"
                 "Runs one filter application and prints the start selector's result. --style (oil,\n"
                 "comics, pen, linocut, watercolour, pastel, gouache, points, stencil) and --option\n"
                 "items replace those of the host's stored parameter tree (--params, when it exists).\n"
                 "--adjust, --signature, --canvas and --frame switch the post-processing steps on.\n"
                 "A picture with transparent pixels is a document with transparency; --opaque lays\n"
                 "it on white instead (--alpha, the default, is accepted).\n");
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// What the program wrote to its standard error from `offset` on: in a run
// without a display, its message boxes ("title: text") and warnings, also
// of a run that delivered (a post-processing step that failed).
void printProgramWords(const std::string& path, size_t offset)
{
    const std::string text = readFile(path);
    if (offset >= text.size())
        return;
    std::istringstream lines(text.substr(offset));
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            std::fprintf(stderr, "program: %s\n", visibleText(line).c_str());
}

// What the command line asks for.
struct Arguments {
    std::string slave, input, output, params, workDir, profilePath, mode = "rgb8";
    bool dialog = false, aboutOnly = false, opaque = false, trace = true;
    int styleCode = -1;
    std::vector<StyleOption> styleOptions;
    SessionOptions options;
};

// The option at argv[i] with what follows it; 0, or the exit code of a
// command line that is refused.
int readArgument(int argc, char** argv, int& i, Arguments& args)
{
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
        if (i + 1 >= argc) {
            usage();
            std::exit(2);
        }
        return argv[++i];
    };
    if (a == "--slave")
        args.slave = next();
    else if (a == "--input")
        args.input = next();
    else if (a == "--output")
        args.output = next();
    else if (a == "--mode") {
        args.mode = next();
        if (HostDocument::modeNumber(args.mode) < 0) {
            std::string names;
            for (const std::string& name : HostDocument::modeNames())
                names += (names.empty() ? "" : ", ") + name;
            std::fprintf(stderr, "unknown mode %s (the modes: %s)\n", visibleText(args.mode).c_str(), names.c_str());
            usage();
            return 2;
        }
    }
    else if (a == "--params")
        args.params = next();
    else if (a == "--style") {
        const std::string name = next();
        args.styleCode = styleCodeOfName(name);
        if (args.styleCode < 0) {
            std::fprintf(stderr, "unknown style %s\n", visibleText(name).c_str());
            usage();
            return 2;
        }
    } else if (a == "--option") {
        const std::string item = next();
        const size_t eq = item.find('=');
        if (eq == std::string::npos) {
            std::fprintf(stderr, "--option takes CODE=VALUE: \"%s\" has no \"=\"\n", visibleText(item).c_str());
            usage();
            return 2;
        }
        args.styleOptions.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    } else if (a == "--adjust" || a == "--signature" || a == "--canvas" || a == "--frame") {
        try {
            for (auto& item : postProcessingOptions(a.substr(2), next()))
                args.styleOptions.push_back(std::move(item));
        } catch (const std::invalid_argument& e) {
            std::fprintf(stderr, "%s\n", visibleText(std::string(e.what())).c_str());
            usage();
            return 2;
        }
    } else if (a == "--profile") {
        const std::string path = next(), bytes = readFile(path);
        if (bytes.empty()) {
            std::fprintf(stderr, "cannot read the profile %s\n", visibleText(path).c_str());
            return 2;
        }
        args.options.iccProfile.assign(bytes.begin(), bytes.end());
        args.profilePath = path;
    } else if (a == "--work-dir")
        args.workDir = next();
    else if (a == "--max-data-size") {
        const unsigned long size = std::stoul(next());
        if (size < Pelor::RPC::MinDataSize || size > Pelor::RPC::RpcMsgPad::MaxDataSize) {
            std::fprintf(stderr, "--max-data-size: the data area holds %u to %u bytes\n",
                         unsigned(Pelor::RPC::MinDataSize), unsigned(Pelor::RPC::RpcMsgPad::MaxDataSize));
            return 2;
        }
        args.options.channel.maxDataSize = uint32_t(size);
    }
    else if (a == "--dialog")
        args.dialog = true;
    else if (a == "--about")
        args.aboutOnly = true;
    else if (a == "--alpha")
        args.opaque = false;
    else if (a == "--opaque")
        args.opaque = true;
    else if (a == "--counter-mode")
        args.options.channel.counterMode = true;
    else if (a == "--no-trace")
        args.trace = false;
    else {
        usage();
        return 2;
    }
    return 0;
}

// The input picture as the host document: the library's own formats
// first, as canvora-convert reads them; Qt's readers for what they do not
// open. 0, or the exit code of an input that is not read.
int readDocument(const Arguments& args, const Pelor::DataStorage::PixelPlane::ProfilePtr& profile,
                 HostDocument& document)
{
    const QString path = QFile::decodeName(QByteArray::fromStdString(args.input));
    QString unopened;
    if (!Pelor::Tools::Convert::openable(path, unopened)) {
        std::fprintf(stderr, "cannot read %s: %s\n", visibleText(args.input).c_str(),
                     Pelor::visibleText(unopened).toUtf8().constData());
        return 2;
    }
    QString registryError;
    QStringList damage;
    try {
        LibraryPicture picture;
        const bool read = readThroughLibrary(path, picture, &registryError, &damage);
        for (const QString& line : damage)
            std::fprintf(stderr, "host emulator: warning: %s was read with damage: %s\n",
                         visibleText(args.input).c_str(), Pelor::visibleText(line).toUtf8().constData());
        if (read) {
            document = HostDocument::fromPicture(picture.plane, args.mode, !args.opaque && picture.transparent, profile,
                                                 picture.srgbGreys);
            return 0;
        }
        // Qt's readers are held to the image limits too: a picture past
        // them is refused in words before it is decoded.
        QImage image;
        QString qtError;
        if (!Pelor::Document::FileFormat::readQtImage(path, image, &qtError)) {
            std::fprintf(stderr, "cannot read %s: %s\n", visibleText(args.input).c_str(),
                         Pelor::visibleLines(unreadFileText(registryError, qtError)).toUtf8().constData());
            return 2;
        }
        document = HostDocument::fromImage(image, args.mode, !args.opaque, profile);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "host emulator: %s: %s\n", visibleText(args.input).c_str(),
                     visibleText(Pelor::describeFailure(e).text).c_str());
        return 1;
    }
}

// Whether the mode is one of the grey modes (8 and 16 bits and float).
bool greyMode(const std::string& mode) { return mode.rfind("grey", 0) == 0; }

// The profile the document's colours are in, by the program's own rule
// (documentProfileOfMode): the one the host embeds (--profile) when the
// program uses it; else, as the program takes the document, a CMYK one in
// the working CMYK, RGB in sRGB, grey in the working grey where the
// program refuses the profile given, else as sRGB's greys (none: the
// emulator embeds their profile, and the result goes out as the converter
// writes a grey file without a profile), Lab as Little CMS's D50 Lab. A
// profile the program does not use is said, naming the file, and is not
// embedded: the document goes to the program as one without a profile.
Pelor::DataStorage::PixelPlane::ProfilePtr documentProfile(Arguments& args)
{
    std::vector<unsigned char>& bytes = args.options.iccProfile;
    const int16_t mode = HostDocument::modeNumber(args.mode);
    const bool cmyk = args.mode.rfind("cmyk", 0) == 0;
    const bool grey = greyMode(args.mode);
    const bool given = !bytes.empty();
    // The float grey mode has no profile kind of its own: the program takes
    // its samples without a profile in the working grey, as those of the
    // other grey modes.
    const int16_t fallbackMode = grey ? HostDocument::modeNumber("grey8") : mode;
    const auto fallback = [&] {
        bytes.clear();
        return cmyk || (grey && given) ? Pelor::Glue::documentProfileOfMode({}, fallbackMode)
                                       : Pelor::CMM::cProfile::ptr_t();
    };
    if (bytes.empty())
        return fallback();
    const std::string name = visibleText(args.profilePath);
    Pelor::CMM::cProfile::ptr_t profile(new Pelor::CMM::cProfile);
    if (!profile->LoadFromMemory(bytes.data(), qint64(bytes.size()))) {
        const QString why = profile->LoadProblem().isEmpty() ? QStringLiteral("its data do not read")
                                                               : profile->LoadProblem();
        std::fprintf(stderr,
                     "host emulator: warning: the profile %s does not read (%s): the document goes as one without "
                     "a profile\n",
                     name.c_str(), Pelor::visibleText(why).toUtf8().constData());
        return fallback();
    }
    QString refusal;
    const Pelor::CMM::cProfile::ptr_t used = Pelor::Glue::documentProfileOfMode(profile, mode, &refusal);
    if (used != profile) {
        if (!refusal.isEmpty())
            std::fprintf(stderr, "host emulator: warning: the profile %s is not used (it %s, as the program finds): the "
                                 "document goes as one without a profile\n",
                         name.c_str(), Pelor::visibleText(refusal).toUtf8().constData());
        return fallback();
    }
    return profile;
}

// The ICC bytes of the built-in profile of sRGB's greys.
std::vector<unsigned char> srgbGreyBytes()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    const Pelor::CMM::cProfile::ptr_t profile = Pelor::CMM::CreateSRGBGreyProfile();
    if (!profile || !buffer.open(QIODevice::WriteOnly) || !profile->SaveToDevice(&buffer))
        return {};
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

// The session's folder, program and display: the program runs offscreen
// unless it shows its dialog on a display.
void setSessionOptions(Arguments& args)
{
    SessionOptions& options = args.options;
    if (args.workDir.empty())
        args.workDir = std::filesystem::temp_directory_path() / ("canvora-hostemu-" + std::to_string(::getpid()));
    std::filesystem::create_directories(args.workDir);
    options.slavePath = args.slave;
    options.workDirectory = args.workDir;
    options.showDialog = args.dialog;
    options.untimedStart = args.dialog;
    const bool display = std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
    options.headless = !args.dialog || !display;
    options.channelTrace = args.trace;
    if (!args.dialog || !display)
        options.environment.emplace_back("QT_QPA_PLATFORM", "offscreen");
}

// The host's stored parameter tree, with the style and options of the
// command line put into it.
std::string parameterText(const Arguments& args)
{
    std::string text;
    const bool changesTree = args.styleCode >= 0 || !args.styleOptions.empty();
    if (!args.params.empty() && std::filesystem::exists(args.params)) {
        text = readFile(args.params);
        // A stored tree that does not read is handed over as a host would
        // (the program refuses it), or left out when items go into it.
        const std::string fault = parameterTextFault(text);
        if (!fault.empty()) {
            std::fprintf(stderr, "host emulator: warning: the parameter tree in %s cannot be read (%s): %s\n",
                         visibleText(args.params).c_str(), visibleText(fault).c_str(),
                         changesTree ? "its stored options are left out" : "the program gets it as it is");
            if (changesTree)
                text.clear();
        }
    }
    if (changesTree)
        text = applyStyleParameters(text, args.styleCode, args.styleOptions);
    return text;
}

// The host's stored tree is replaced only after a filter application the
// program ended with noErr, and only when the new one was written whole: a
// start left without OK (Cancel, Escape, the window's close, Quit), a
// start that failed and the About box leave it as it was, as a host keeps
// its stored parameters when the filter returns anything else, also where
// the command line put its style and options into the tree handed over.
void storeParameterText(const HostSession& session, const std::string& params)
{
    if (params.empty() || session.parameterText.empty())
        return;
    QSaveFile out(QFile::decodeName(QByteArray::fromStdString(params)));
    const auto size = qint64(session.parameterText.size());
    if (!out.open(QIODevice::WriteOnly) || out.write(session.parameterText.data(), size) != size || !Pelor::commitWhole(out))
        std::fprintf(stderr, "host emulator: warning: the parameter tree was not stored in %s: %s\n",
                     visibleText(params).c_str(), Pelor::visibleText(out.errorString()).toUtf8().constData());
}

// One filter application (or the About box) through the program; the
// emulator's exit code.
int runSession(const Arguments& args, const std::string& parameters, HostDocument document,
               const Pelor::DataStorage::PixelPlane::ProfilePtr& profile)
{
    HostSession session(args.options, std::move(document));
    session.parameterText = parameters;
    // Where this run's words of the program begin in its standard error.
    const size_t wordsFrom = readFile(session.stderrPath()).size();
    session.launch();
    session.handshake();
    int16_t result = 0;
    if (args.aboutOnly) {
        result = session.about().result;
        session.post(Pelor::RPC::M2S_Void);
    } else {
        result = session.runFilter(args.dialog);
    }
    // Nothing crosses the channel any more: it goes now (the program keeps
    // what it opened of it until it ends), so that an emulator killed while
    // it writes the output leaves nothing behind.
    session.channel().remove();
    // The result is written while the program ends (it gives back its
    // memory then); the words below come in the same order as before.
    const auto waitExit = [&session] { return session.waitExit(std::chrono::seconds(60)); };
    Pelor::HostEmu::RunEnd end;
    if (!args.aboutOnly && result == 0 && !args.output.empty()) {
        end = Pelor::HostEmu::writeWhileTheProgramEnds(
            [&session, &args, &profile] {
                QString error;
                const QString output = QFile::decodeName(QByteArray::fromStdString(args.output));
                if (!writeResultImage(output, session.result().toPicture(profile), error))
                    return error.isEmpty() ? QStringLiteral("the image was not written") : error;
                return QString();
            },
            waitExit);
    } else {
        end.exitCode = waitExit();
    }
    const int exitCode = end.exitCode;
    std::printf("result: %d\nslave exit code: %d\nlogs: %s\n", int(result), exitCode,
                visibleText(args.workDir).c_str());
    std::fflush(stdout);
    printProgramWords(session.stderrPath(), wordsFrom);
    if (!end.writeError.isEmpty()) {
        std::fprintf(stderr, "cannot write %s: %s\n", visibleText(args.output).c_str(),
                     Pelor::visibleLines(end.writeError).toUtf8().constData());
        return 1;
    }
    if (!args.aboutOnly && result == 0)
        storeParameterText(session, args.params);
    return result == 0 && exitCode == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The paths of the command line are the bytes given, whatever the
    // locale; the program's end and the camera raw decoder's are the
    // emulator's to wait for, whatever its parent does with SIGCHLD.
    prepareProcess();
    // The formats and the colour engine log their failures; the emulator
    // prints the reason once, naming the file (the program's words are its
    // own).
    QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.warning=false\n*.debug=false"));
    // Text layers of the input (SVG, the native format) are laid out with
    // the GUI application's fonts; the emulator shows no window of its own,
    // so it runs on Qt's offscreen platform unless QT_QPA_PLATFORM names
    // another. The program it starts chooses its own platform, so the
    // variable goes again once the application is made.
    const bool platformNamed = !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
    if (!platformNamed)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application sees no argument: Qt would take some of the
    // emulator's for its own (--style among them).
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    if (!platformNamed)
        qunsetenv("QT_QPA_PLATFORM");
    // The camera raw decoder's limits, from the application's settings.
    Pelor::Document::FileFormat::loadRawDecoderSettings();
    Arguments args;
    for (int i = 1; i < argc; ++i)
        if (const int refused = readArgument(argc, argv, i, args))
            return refused;
    if (args.slave.empty() || (args.input.empty() && !args.aboutOnly) || HostDocument::modeNumber(args.mode) < 0) {
        usage();
        return 2;
    }

    // The command line's options reach the painting as given, or the run is
    // refused before anything is read or painted: a value the program would
    // limit to its range or not read, and a code it would pass over.
    std::string parameters;
    try {
        parameters = parameterText(args);
        const std::string fault = optionItemsFault(parameters, args.styleOptions);
        if (!fault.empty()) {
            std::fprintf(stderr, "%s\n", visibleText(fault).c_str());
            return 2;
        }
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "%s\n", visibleText(std::string(e.what())).c_str());
        usage();
        return 2;
    }

    const Pelor::DataStorage::PixelPlane::ProfilePtr profile = documentProfile(args);
    // A grey document of the emulator's own, without a profile given, holds
    // sRGB's greys: the host embeds the profile of those greys, so that the
    // program takes them as the converter and every reader do (its working
    // grey would show other greys, and lose the darkest steps through its
    // RGB). One whose profile is not used is in the working grey, as the
    // program takes a grey document without a profile.
    if (args.profilePath.empty() && greyMode(args.mode))
        args.options.iccProfile = srgbGreyBytes();
    HostDocument document = HostDocument::blank("rgb8", 1, 1, false);
    if (!args.input.empty())
        if (const int failed = readDocument(args, profile, document))
            return failed;

    setSessionOptions(args);
    // A result the output's format cannot write is refused before the
    // program paints: a picture of the document's kind is written first.
    if (!args.aboutOnly && !args.output.empty()) {
        QString error;
        const HostDocument kind = HostDocument::blank(args.mode, 1, 1, document.transparency);
        if (!writableResult(QFile::decodeName(QByteArray::fromStdString(args.output)),
                            Pelor::ISize(document.width, document.height), kind.toPicture(profile),
                            QFile::decodeName(QByteArray::fromStdString(args.workDir)), error)) {
            std::fprintf(stderr, "cannot write %s: %s\n", visibleText(args.output).c_str(),
                         Pelor::visibleLines(error).toUtf8().constData());
            return 2;
        }
    }
    try {
        return runSession(args, parameters, std::move(document), profile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "host emulator: %s\nlogs: %s\n", visibleText(Pelor::describeFailure(e).text).c_str(),
                     visibleText(args.workDir).c_str());
        return 1;
    }
}
