// canvora-convert [--save-option GROUP/KEY=VALUE]... IN OUT: opens IN and
// saves it as OUT, each through the format its extension names
// (Converter.h), with the save options given (SaveOptions.h; a note on
// standard error for each one the format's rules read as another value).
// Exit 0 when both succeed; 3 when OUT was written but IN was read with
// damage (each warning on standard error); 1 with the format's error text
// when loading or saving fails ("not enough memory", with the size asked
// for, when an allocation fails); 2 for a wrong command line: an OUT no
// format saves, an OUT that is IN (which would replace the input), a save
// option that is not GROUP/KEY=VALUE or that the format does not take. OUT
// is left absent or untouched on failure.
//
// Text layers (SVG and the native format) are laid out with
// the fonts of Qt's GUI application, which the converter therefore makes;
// it shows no window, so it runs on Qt's offscreen platform unless
// QT_QPA_PLATFORM names another (a display it cannot reach would end it).

#include "app/MemoryFailure.h"
#include "app/StartUp.h"
#include "app/VisibleText.h"
#include "fileformat/raw/RawDecoder.h"
#include "tools/convert/CommandLine.h"
#include "tools/convert/Converter.h"

#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    // IN and OUT are the bytes given, whatever the locale; the camera raw
    // decoder's end is the converter's to wait for, whatever its parent
    // does with SIGCHLD.
    prepareProcess();
    // The formats log their failures; the converter prints the reason once.
    QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.warning=false\n*.debug=false"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application sees no argument: Qt would take some for its own
    // (-platform, -session, --style ...) from the file names.
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    // The camera raw decoder's limits, from the application's settings.
    Pelor::Document::FileFormat::loadRawDecoderSettings();
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QFile::decodeName(argv[i]);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        std::printf("%s", Pelor::Tools::Convert::helpText().toUtf8().constData());
        return 0;
    }
    QStringList files;
    Pelor::Tools::Convert::SaveOptions options;
    QString message;
    if (!Pelor::Tools::Convert::parseArguments(args, files, options, message) || files.size() != 2) {
        if (!message.isEmpty())
            std::fprintf(stderr, "canvora-convert: %s\n", Pelor::visibleLines(message).toUtf8().constData());
        std::fprintf(stderr, "%s", Pelor::Tools::Convert::usageText().toUtf8().constData());
        return Pelor::Tools::Convert::Usage;
    }
    QStringList notes;
    int code = Pelor::Tools::Convert::Failed;
    try {
        code = Pelor::Tools::Convert::convert(files[0], files[1], message, options, &notes);
    } catch (...) {
        // A failure of a step the converter does not guard itself: told,
        // not an abort.
        message = QString::fromStdString(Pelor::describeCurrentFailure().text);
    }
    // Every line as words from outside reach it: the names and texts of
    // files in a visible form (put in where they were named), and nothing
    // else of theirs that a terminal acts on.
    for (const QString& line : notes)
        std::fprintf(stderr, "canvora-convert: %s\n", Pelor::visibleLines(line).toUtf8().constData());
    if (code != Pelor::Tools::Convert::Converted)
        for (const QString& line : message.split(QLatin1Char('\n')))
            std::fprintf(stderr, "canvora-convert: %s\n", Pelor::visibleText(line).toUtf8().constData());
    return code;
}
