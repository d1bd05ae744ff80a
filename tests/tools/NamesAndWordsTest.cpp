// The converter and the host emulator where a file's name or text meets
// them: a file of any name, in any locale, opens and saves under its own
// bytes (a Latin-1 "caf\xe9.png" from an older disk could not be opened,
// and an output of such a name went to another name); the names and texts
// of files reach standard error in a visible form, one line each where
// they belong (an artboard's escape sequences cleared the terminal, a NUL
// cut the line, a line feed in a profile's description printed a line of
// its own), and stay as read in the document and its saves.

#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/layers/LayerGroup.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/native/NativeTestSupport.h"
#include "tools/convert/Converter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>


#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace NamesAndWordsTestFile {

using Pelor::Test::readText;

using Pelor::Test::ProgramRun;

// The program run with these bytes as its arguments and these variables
// set, on Qt's offscreen platform.
ProgramRun runWithBytes(const std::vector<std::string>& args,
                        std::vector<std::pair<std::string, std::string>> environment)
{
    environment.insert(environment.begin(), {"QT_QPA_PLATFORM", "offscreen"});
    return Pelor::Test::runProgram(args, environment);
}

// The locales a user may run in: C, C.UTF-8 and a UTF-8 locale of a
// language (en_US.UTF-8, made for these tests when the system has none,
// where localedef can make it).
std::vector<std::vector<std::pair<std::string, std::string>>> locales()
{
    static const std::string made = [] {
        const auto dir = Pelor::Test::makeTempDir("locales");
        const std::string command =
            "localedef -i en_US -f UTF-8 '" + (dir / "en_US.UTF-8").string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0 ? dir.string() : std::string();
    }();
    std::vector<std::vector<std::pair<std::string, std::string>>> list = {
        {{"LANG", "C"}, {"LC_ALL", "C"}},
        {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}},
    };
    if (!made.empty())
        list.push_back({{"LANG", "en_US.UTF-8"}, {"LC_ALL", "en_US.UTF-8"}, {"LOCPATH", made}});
    else
        std::fprintf(stderr, "localedef could not make en_US.UTF-8: that locale is not tried\n");
    return list;
}

void writeBytes(const std::string& path, const QByteArray& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

// A small picture with every channel varying, as PNG bytes.
QImage testPicture()
{
    QImage image(40, 30, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) % 256));
    return image;
}

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage readPicture(const std::string& path)
{
    const std::string bytes = readText(path);
    return QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), int(bytes.size()))
        .convertToFormat(QImage::Format_RGB888);
}

// What a terminal would act on in printed bytes: a C0 control but line
// feed, DEL, a C1 control or a bidirectional control in UTF-8, a NUL; the
// offending bytes in hex, or empty.
std::string controlIn(const std::string& printed)
{
    static const char* const bidi[] = {"\xd8\x9c", "\xe2\x80\x8e", "\xe2\x80\x8f", "\xe2\x80\xaa", "\xe2\x80\xab",
                                       "\xe2\x80\xac", "\xe2\x80\xad", "\xe2\x80\xae", "\xe2\x81\xa6", "\xe2\x81\xa7",
                                       "\xe2\x81\xa8", "\xe2\x81\xa9", "\xe2\x80\xa8", "\xe2\x80\xa9"};
    for (size_t i = 0; i < printed.size(); ++i) {
        const auto c = uint8_t(printed[i]);
        if ((c < 0x20 && c != '\n') || c == 0x7f)
            return QByteArray(1, char(c)).toHex().toStdString();
        if (c == 0xc2 && i + 1 < printed.size() && uint8_t(printed[i + 1]) >= 0x80 && uint8_t(printed[i + 1]) <= 0x9f)
            return QByteArray::fromStdString(printed.substr(i, 2)).toHex().toStdString();
        for (const char* b : bidi)
            if (printed.compare(i, std::strlen(b), b) == 0)
                return QByteArray(b).toHex().toStdString();
    }
    return {};
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// psd-tools' names of the layers of a PSD, in its order, as UTF-8 hex.
std::vector<std::string> psdToolsNames(const std::string& path)
{
    QProcess python;
    python.start(Pelor::Test::Native::findPython({"psd_tools"}),
                 {QStringLiteral("-c"), QStringLiteral("import sys\n"
                                                       "from psd_tools import PSDImage\n"
                                                       "for layer in PSDImage.open(sys.argv[1]).descendants():\n"
                                                       "    print(layer.name.encode('utf-8').hex())\n"),
                  QString::fromStdString(path)});
    if (!python.waitForFinished(60000) || python.exitCode() != 0)
        ADD_FAILURE() << python.readAllStandardError().toStdString();
    return linesOf(python.readAllStandardOutput().toStdString());
}

// The faults' files whose names and texts hold controls: the converter
// tells each damage on one line, the words of the file in a visible form
// and the cause after a NUL kept, and nothing on standard error that a
// terminal acts on; what it writes keeps the names and texts as read
// (psd-tools reads the artboards' names back as stored, the layer of the
// native document and the profile's description read back as stored).
TEST(OutsideWords, TheConverterShowsTheNamesAndTextsOfFilesVisiblyAndSavesThemAsRead)
{
    Pelor::Test::coreApplication();
    const std::string dir = Pelor::Test::makeTempDir("words").string();
    const struct {
        const char* file;
        const char* out;
        const char* shown;
        std::string stored;
    } files[] = {
        {"psd_artboard_name_esc_clear.psd", "out.psd",
         "read with damage: layer records: the artboard \"\\x1b[2J\\x1b[H\\0\" (record 5): its rectangle's Left is "
         "nan, not a finite number; it clips nothing and is saved as a plain group",
         std::string("\x1b[2J\x1b[H\0", 8)},
        {"psd_artboard_name_nul.psd", "out.psd",
         "read with damage: layer records: the artboard \"\\0\\0abcdef\" (record 5): its rectangle's Left is nan",
         std::string("\0\0abcdef", 8)},
        {"pelor_layer_name_controls_damage.pelor", "out.pelor",
         "read with damage: the layer \"a\\nb\\rc\\x08d\": its directory lists block 51", "a\nb\rc\bd"},
        {"icc_evil_name.png", "out.tif",
         "read with damage: the ICC profile \"EVIL \\x1b]0;PWNED\\x07\\x1b[2J\\x1b[31mred\\x1b[0m\\rCR\\nforged: "
         "line\" is damaged where the conversion of its colours does not read",
         "EVIL \x1b]0;PWNED\x07\x1b[2J\x1b[31mred\x1b[0m\rCR\nforged: line"},
    };
    for (const auto& c : files) {
        SCOPED_TRACE(c.file);
        const std::string in = Pelor::Test::dataFile(std::string("faults/") + c.file).string(), out = dir + "/" + c.out;
        std::filesystem::remove(out);
        const ProgramRun run = runWithBytes({PELOR_CONVERT, in, out}, {});
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_EQ(controlIn(run.err), "") << run.err;
        const std::vector<std::string> lines = linesOf(run.err);
        ASSERT_EQ(lines.size(), size_t(1)) << run.err;
        EXPECT_EQ(lines[0].rfind("canvora-convert: " + in + ": ", 0), size_t(0)) << lines[0];
        EXPECT_NE(lines[0].find(c.shown), std::string::npos) << lines[0];
        // The names and the description as the file holds them.
        const QString stored = QString::fromUtf8(c.stored.data(), int(c.stored.size()));
        if (QByteArray(c.out).endsWith(".psd")) {
            const std::vector<std::string> names = psdToolsNames(out);
            EXPECT_NE(std::find(names.begin(), names.end(), stored.toUtf8().toHex().toStdString()), names.end());
        } else if (QByteArray(c.out).endsWith(".pelor")) {
            Pelor::Document::NamedDocumentList documents;
            QString message;
            ASSERT_TRUE(Pelor::Tools::Convert::loadDocuments(QString::fromStdString(out), documents, message, nullptr))
                << message.toStdString();
            bool found = false;
            for (const auto& layer : documents.Current()->Root()->Children())
                found = found || layer->Name() == stored;
            EXPECT_TRUE(found);
        } else {
            Pelor::DataStorage::PixelPlane picture;
            QString message;
            ASSERT_TRUE(Pelor::Tools::Convert::loadPicture(QString::fromStdString(out), picture, message, nullptr))
                << message.toStdString();
            const auto profile = Pelor::CMM::profileOf(picture.profile());
            ASSERT_TRUE(profile);
            EXPECT_EQ(profile->DisplayName(), stored);
        }
    }
}

// A file named with a title's escape sequence, a line feed and Latin-1
// bytes: the converter's refusal names it on one line, in a visible form.
TEST(OutsideWords, TheConvertersWordsShowAFilesNameVisibly)
{
    const std::string dir = Pelor::Test::makeTempDir("named").string();
    const std::string in = dir + "/caf\xe9\x1b]0;T\x07\nforged: read whole.png";
    const ProgramRun run = runWithBytes({PELOR_CONVERT, in, dir + "/out.png"}, {{"LANG", "C.UTF-8"}});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(controlIn(run.err), "") << run.err;
    EXPECT_EQ(run.err, "canvora-convert: " + dir +
                           "/caf\xef\xbf\xbd\\x1b]0;T\\x07\\nforged: read whole.png: no such file\n");
}

// IN and OUT of Latin-1 names (one in a folder of such a name), and one
// whose name begins with the bytes of a UTF-8 byte order mark (Qt's UTF-8
// codec took them for a header and dropped them): in each locale the
// converter reads IN and writes OUT under exactly those bytes.
TEST(OutsideNames, TheConverterOpensAndWritesFilesOfAnyBytesInEveryLocale)
{
    const std::string dir = Pelor::Test::makeTempDir("convert").string();
    const QImage picture = testPicture();
    const std::string folder = dir + "/d\xe9j\xe0";
    std::filesystem::create_directory(folder);
    const std::pair<std::string, std::string> names[] = {
        {"caf\xe9.png", "sortie\xff\xfe.png"},
        {"\xef\xbb\xbf" "bom.png", "\xef\xbb\xbf" "out.png"},
    };
    int runs = 0;
    for (const auto& environment : locales()) {
        SCOPED_TRACE(environment[0].second);
        for (const auto& [in, out] : names) {
            SCOPED_TRACE(in);
            std::filesystem::remove_all(folder);
            std::filesystem::create_directory(folder);
            writeBytes(dir + "/" + in, pngBytes(picture));
            const ProgramRun run = runWithBytes({PELOR_CONVERT, dir + "/" + in, folder + "/" + out}, environment);
            EXPECT_EQ(run.exitCode, 0) << run.err;
            EXPECT_EQ(Pelor::Test::folderNames(folder), std::set<std::string>{out});
            EXPECT_EQ(readPicture(folder + "/" + out), picture);
            ++runs;
        }
    }
    EXPECT_GE(runs, 4);
}

// The tests' runner of outside programs hands a name it took from a
// folder (decoded as the programs decode file names) to the child as its
// own bytes, as QProcess does (it gave such a name as UTF-8, another name),
// and of two values of a variable the child sees the last, as setenv leaves
// it.
TEST(OutsideNames, TheTestsRunnerHandsNamesAndVariablesOverAsTheirBytes)
{
    const std::string dir = Pelor::Test::makeTempDir("runner").string();
    const QImage picture = testPicture();
    writeBytes(dir + "/caf\xe9.png", pngBytes(picture));
    std::filesystem::create_directory(dir + "/out");
    const Pelor::Test::ChildRun converted =
        Pelor::Test::runChild(QStringLiteral(PELOR_CONVERT),
                              {QFile::decodeName(QByteArray::fromStdString(dir + "/caf\xe9.png")),
                               QFile::decodeName(QByteArray::fromStdString(dir + "/out/sortie\xff.png"))});
    EXPECT_TRUE(converted.ok()) << converted.errors.toStdString();
    EXPECT_EQ(Pelor::Test::folderNames(dir + "/out"), std::set<std::string>{"sortie\xff.png"});
    EXPECT_EQ(readPicture(dir + "/out/sortie\xff.png"), picture);
    const Pelor::Test::ChildRun shell = Pelor::Test::runChild(
        {"/bin/sh", "-c", "printf '%s|%s' \"$PELOR_RUNNER_A\" \"$PELOR_RUNNER_B\""},
        {{"PELOR_RUNNER_A", "first"}, {"PELOR_RUNNER_B", "b"}, {"PELOR_RUNNER_A", "last\xe9"}});
    EXPECT_TRUE(shell.ok());
    EXPECT_EQ(shell.output.toStdString(), "last\xe9|b");
}

// The emulator's every path of the command line of Latin-1 bytes (its
// input, output, work folder, stored parameters, host profile and canvas
// picture): the run is the run of the same files under ASCII names, the
// result and the stored parameters are written under their bytes, the
// canvas path is stored as its bytes.
TEST(OutsideNames, TheEmulatorTakesEveryPathAsItsBytes)
{
    const std::string dir = Pelor::Test::makeTempDir("emulator").string();
    writeBytes(dir + "/in.png", pngBytes(testPicture()));
    QImage canvas(32, 32, QImage::Format_RGB888);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            canvas.setPixel(x, y, qRgb((x ^ y) * 8, 128, 255 - x * 8));
    writeBytes(dir + "/canvas.png", pngBytes(canvas));
    const std::string profile = readText(Pelor::Test::dataFile("colour/compatibleWithAdobeRGB1998.icc"));
    ASSERT_FALSE(profile.empty());
    writeBytes(dir + "/profile.icc", QByteArray::fromStdString(profile));
    const auto runIn = [&](const std::string& mark) {
        const std::string named = dir + "/" + mark;
        std::filesystem::create_directory(named);
        std::filesystem::copy_file(dir + "/in.png", named + "/in" + mark + ".png");
        std::filesystem::copy_file(dir + "/canvas.png", named + "/canvas" + mark + ".png");
        std::filesystem::copy_file(dir + "/profile.icc", named + "/profile" + mark + ".icc");
        return runWithBytes({PELOR_HOSTEMU, "--slave", PELOR_PROGRAM, "--no-trace", "--style", "pen", "--input",
                             named + "/in" + mark + ".png", "--output", named + "/out" + mark + ".png", "--work-dir",
                             named + "/work" + mark, "--params", named + "/params" + mark + ".info", "--profile",
                             named + "/profile" + mark + ".icc", "--canvas",
                             "osfile://" + named + "/canvas" + mark + ".png"},
                            {{"LANG", "C"}, {"LC_ALL", "C"}});
    };
    const ProgramRun plain = runIn("ascii");
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    const std::string mark = "\xe9t\xe9";
    const ProgramRun latin1 = runIn(mark);
    ASSERT_EQ(latin1.exitCode, 0) << latin1.err;
    const std::string named = dir + "/" + mark;
    EXPECT_EQ(Pelor::Test::folderNames(named), (std::set<std::string>{"in" + mark + ".png", "canvas" + mark + ".png",
                                                     "profile" + mark + ".icc", "out" + mark + ".png",
                                                     "work" + mark, "params" + mark + ".info"}));
    EXPECT_EQ(readText(named + "/out" + mark + ".png").empty(), false);
    EXPECT_EQ(readPicture(named + "/out" + mark + ".png"), readPicture(dir + "/ascii/outascii.png"));
    // The canvas was laid: without it the painting is another.
    const ProgramRun bare = runWithBytes({PELOR_HOSTEMU, "--slave", PELOR_PROGRAM, "--no-trace", "--style", "pen",
                                   "--input", dir + "/in.png", "--output", dir + "/bare.png", "--work-dir",
                                   dir + "/bare", "--profile", dir + "/profile.icc"},
                                  {{"LANG", "C"}, {"LC_ALL", "C"}});
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    EXPECT_NE(readPicture(dir + "/bare.png"), readPicture(named + "/out" + mark + ".png"));
    const std::string params = readText(named + "/params" + mark + ".info");
    EXPECT_NE(params.find("v " + named + "/canvas" + mark + ".png"), std::string::npos) << params;
    EXPECT_TRUE(Pelor::Test::folderNames(named + "/work" + mark).count("slave-stderr.log"));
    // The emulator names its work folder in a visible form.
    EXPECT_NE(latin1.out.find("logs: " + dir + "/\xef\xbf\xbdt\xef\xbf\xbd/work\xef\xbf\xbdt\xef\xbf\xbd\n"),
              std::string::npos)
        << latin1.out;
}

} // namespace NamesAndWordsTestFile
