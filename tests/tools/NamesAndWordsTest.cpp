// The converter and the host emulator where a file's name or text meets
// them: a file of any name, in any locale, opens and saves under its own
// bytes (a Latin-1 "caf\xe9.png" from an older disk could not be opened,
// and an output of such a name went to another name).

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace NamesAndWordsTestFile {

using Pelor::Test::readText;

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// The program run with these bytes as its arguments and these variables
// set (QT_QPA_PLATFORM offscreen): its exit code and what it printed.
ProgramRun runWithBytes(const std::vector<std::string>& args,
                 const std::vector<std::pair<std::string, std::string>>& environment)
{
    const auto dir = Pelor::Test::makeTempDir("run");
    const std::string out = (dir / "out.txt").string(), err = (dir / "err.txt").string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr))
            ::_exit(126);
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    run.out = readText(out);
    run.err = readText(err);
    return run;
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

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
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
            EXPECT_EQ(namesIn(folder), std::set<std::string>{out});
            EXPECT_EQ(readPicture(folder + "/" + out), picture);
            ++runs;
        }
    }
    EXPECT_GE(runs, 4);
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
    EXPECT_EQ(namesIn(named), (std::set<std::string>{"in" + mark + ".png", "canvas" + mark + ".png",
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
    EXPECT_TRUE(namesIn(named + "/work" + mark).count("slave-stderr.log"));
}

} // namespace NamesAndWordsTestFile
