// A channel file on a full disk: the emulator and the program each allocate
// the file's blocks before they map it, so a full disk is an error with
// words, not a fault at the first store into the mapping. The disk is a
// tmpfs of 256 KiB, filled up, in a user and mount namespace of its own.
// Every writer of the converter where the disk fills up (a file size limit,
// the converter's SIGXFSZ ignored, so that writes fail partway): an error
// with the system's words, no file left at the path or beside it, and a file
// that was there unchanged.

#include "tests/common/ChildProcess.h"
#include "tests/common/FullDiskWrites.h"
#include "tests/common/TestSupport.h"
#include "tools/convert/ConvertFormats.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the shell commands with $disk a full tmpfs at `disk`; returns the
// wait status, or -1 when no namespace with a mount of its own can be made.
int runOnFullDisk(const fs::path& disk, const std::string& commands, const fs::path& errors)
{
    if (std::system("unshare --user --map-root-user --mount true >/dev/null 2>&1") != 0)
        return -1;
    const std::string script = "disk=" + quoted(disk.string()) +
                               "; mount -t tmpfs -o size=256k none \"$disk\" || exit 99; "
                               "head -c 1M /dev/zero > \"$disk/fill\" 2>/dev/null; " +
                               commands;
    const std::string command = "unshare --user --map-root-user --mount sh -c " + quoted(script) + " 2> " +
                                quoted(errors.string());
    const int status = std::system(command.c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 99 ? -1 : status;
}

TEST(FullDisk, EmulatorRefusesToMapAChannelFileItCannotAllocate)
{
    const fs::path dir = Pelor::Test::makeTempDir("fulldisk");
    const fs::path disk = dir / "disk";
    fs::create_directories(disk);
    const std::string photo = Pelor::Test::dataFile("astronaut.png").string();
    const int status = runOnFullDisk(disk,
                                     "exec " + quoted(PELOR_HOSTEMU) + " --slave " + quoted(PELOR_PROGRAM) +
                                         " --input " + quoted(photo) + " --work-dir \"$disk\" --style pen",
                                     dir / "errors.txt");
    if (status < 0)
        GTEST_SKIP() << "no user and mount namespace here to make a full disk in";
    const std::string errors = Pelor::Test::readText(dir / "errors.txt");
    ASSERT_TRUE(WIFEXITED(status)) << "the emulator died of signal " << WTERMSIG(status) << "\n" << errors;
    EXPECT_EQ(WEXITSTATUS(status), 1) << errors;
    EXPECT_NE(errors.find("cannot allocate channel file"), std::string::npos) << errors;
    EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
}

TEST(FullDisk, ProgramRefusesASparseChannelFileItCannotAllocate)
{
    // A host that only sized its channel file: a header (data version 5,
    // a data area of 4 MiB), the rest a hole the full disk cannot fill.
    const fs::path dir = Pelor::Test::makeTempDir("fulldisk");
    const fs::path disk = dir / "disk", logs = dir / "logs";
    fs::create_directories(disk);
    fs::create_directories(logs);
    const int status = runOnFullDisk(
        disk,
        "rm \"$disk/fill\"; printf '\\005\\000\\000\\000\\000\\000\\100\\000' > \"$disk/chan\" && "
        "truncate -s 4194345 \"$disk/chan\" && head -c 1M /dev/zero > \"$disk/fill\" 2>/dev/null; exec " +
            quoted(PELOR_PROGRAM) + " \"$disk/chan\" " + quoted((logs / "channel.log").string()) + " " +
            quoted((logs / "PELOR.log").string()),
        dir / "errors.txt");
    if (status < 0)
        GTEST_SKIP() << "no user and mount namespace here to make a full disk in";
    const std::string channelLog = Pelor::Test::readText(logs / "channel.log");
    ASSERT_TRUE(WIFEXITED(status)) << "the program died of signal " << WTERMSIG(status) << "\n" << channelLog;
    EXPECT_EQ(WEXITSTATUS(status), 15);
    EXPECT_NE(channelLog.find("slave cannot allocate the channel file: No space left on device"), std::string::npos)
        << channelLog;
}

// The emulator's writes onto a full disk after a painting: the stored
// parameter tree (--params) and the result (--output), each over a file of
// its own. Each is told with the system's words, the old file keeps its
// bytes, and no temporary file is left beside it.
TEST(FullDisk, EmulatorKeepsTheParametersAndTheResultItCannotWrite)
{
    struct Row {
        const char* name;
        const char* onDisk;     // the file on the full disk
        const char* arguments;  // where the emulator writes
        const char* told;       // its words
        int exitCode;
    };
    const Row rows[] = {
        {"the parameter tree", "params.info",
         "--params \"$disk/params.info\" --output \"$outside/painted.png\"",
         "warning: the parameter tree was not stored in", 0},
        {"the result", "painted.png", "--params \"$outside/params.info\" --output \"$disk/painted.png\"",
         "painted.png", 1},
    };
    const std::string photo = Pelor::Test::dataFile("astronaut.png").string();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path dir = Pelor::Test::makeTempDir("fulldisk-emulator");
        const fs::path disk = dir / "disk", outside = dir / "outside";
        fs::create_directories(disk);
        fs::create_directories(outside);
        const std::string old = "old bytes of " + std::string(row.onDisk);
        // The old file goes onto the disk before it is filled; what the disk
        // holds afterwards is listed outside it, as the disk goes with the
        // namespace.
        const int status = runOnFullDisk(
            disk,
            "outside=" + quoted(outside.string()) + "; rm \"$disk/fill\"; printf '%s' " + quoted(old) +
                " > \"$disk/" + row.onDisk + "\" && head -c 1M /dev/zero > \"$disk/fill\" 2>/dev/null; " +
                quoted(PELOR_HOSTEMU) + " --slave " + quoted(PELOR_PROGRAM) + " --input " + quoted(photo) +
                " --work-dir \"$outside/work\" --no-trace --style pen " + row.arguments +
                "; code=$?; ls -A \"$disk\" > \"$outside/list\"; cat \"$disk/" + row.onDisk +
                "\" > \"$outside/after\"; exit $code",
            dir / "errors.txt");
        if (status < 0)
            GTEST_SKIP() << "no user and mount namespace here to make a full disk in";
        const std::string errors = Pelor::Test::readText(dir / "errors.txt");
        ASSERT_TRUE(WIFEXITED(status)) << errors;
        EXPECT_EQ(WEXITSTATUS(status), row.exitCode) << errors;
        EXPECT_NE(errors.find(row.told), std::string::npos) << errors;
        EXPECT_NE(errors.find("No space left on device"), std::string::npos) << errors;
        EXPECT_EQ(Pelor::Test::readText(outside / "after"), old);
        EXPECT_EQ(Pelor::Test::readText(outside / "list"), "fill\n" + std::string(row.onDisk) + "\n");
    }
}

using Pelor::Test::fileChecksum;
using Pelor::Test::folderEntries;

TEST(FullDisk, EveryConverterWriterFailsWholeAndKeepsTheOldFile)
{
    const QString dir = QString::fromStdString(Pelor::Test::makeTempDir("fulldisk-convert").string());
    // Noise, which no writer compresses below a few kilobytes.
    QImage noise(96, 96, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, random.generate() | 0xff000000u);
    const QString in = dir + QStringLiteral("/in.png");
    ASSERT_TRUE(noise.save(in));
    QByteArray old(3000, Qt::Uninitialized);
    for (char& c : old)
        c = char(random.bounded(256));
    const QString runs = dir + QStringLiteral("/runs");
    ASSERT_TRUE(QDir().mkpath(runs));
    for (const QString& extension : Pelor::Tools::Convert::writableExtensions()) {
        SCOPED_TRACE(extension.toStdString());
        const QString whole = dir + QStringLiteral("/whole.") + extension;
        const Pelor::Test::ChildRun made = Pelor::Test::runChild(QStringLiteral(PELOR_CONVERT), {in, whole});
        ASSERT_TRUE(made.ok()) << made.errors.constData();
        const qint64 size = QFileInfo(whole).size();
        ASSERT_GT(size, 1000);
        // Below any header, and halfway through the data.
        for (const qint64 limit : {qint64(10), size / 2}) {
            for (const bool existing : {false, true}) {
                SCOPED_TRACE("limit " + std::to_string(limit) + (existing ? ", over a file" : ", a new path"));
                const QString out = runs + QStringLiteral("/out.") + extension;
                QFile::remove(out);
                if (existing) {
                    QFile file(out);
                    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                    ASSERT_EQ(file.write(old), old.size());
                }
                const QByteArray before = fileChecksum(out);
                const QStringList entries = folderEntries(runs);
                const Pelor::Test::ChildRun ran = Pelor::Test::runChild(
                    QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; exec prlimit --fsize=%1 \"$0\" \"$@\"").arg(limit),
                                           QStringLiteral(PELOR_CONVERT), in, out});
                const std::string errors = ran.errors.toStdString();
                ASSERT_TRUE(ran.finished && ran.exited) << errors;
                EXPECT_EQ(ran.exitCode, 1) << errors;
                EXPECT_NE(errors.find(out.toStdString() + ": "), std::string::npos) << errors;
                EXPECT_NE(errors.find("File too large"), std::string::npos) << errors;
                EXPECT_EQ(fileChecksum(out), before);
                EXPECT_EQ(folderEntries(runs), entries);
            }
        }
    }
}

} // namespace
