// When the host's module dies mid-run, the slave notices and removes the
// channel the dead master can no longer remove: the channel file and its two
// named semaphores. The real emulator is killed at several points of a run,
// the last after the slave ended, when the emulator has removed the channel
// itself before it writes the painting.

#include "tests/common/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The longest wait for a run to reach a point or for a process to end.
constexpr std::chrono::milliseconds kLongestWait(Pelor::Test::kEventWaitMs);

// Whether a process other than this one has the text in its command line.
bool processWithArgument(const std::string& text)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos || name == std::to_string(::getpid()))
            continue;
        std::string cmdline = Pelor::Test::readText(entry.path() / "cmdline");
        if (cmdline.find(text) != std::string::npos)
            return true;
    }
    return false;
}

struct KillPoint {
    const char* name;
    const char* log;    // the file whose text marks the point
    const char* marker; // the text that marks it; empty: the file's existence
    const char* style;  // a quick one, or one that paints for seconds
    bool paintingEnds;  // whether the painting is over at that point
};

class KilledMaster : public ::testing::TestWithParam<KillPoint> {};

TEST_P(KilledMaster, SlaveRemovesTheChannelAndExits)
{
    const KillPoint point = GetParam();
    const fs::path dir = Pelor::Test::makeTempDir("killed");
    const fs::path input = dir / "photo.png";
    // Large enough that the run is still going when the marker shows.
    QImage image(1600, 1200, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255));
    ASSERT_TRUE(image.save(QString::fromStdString(input.string())));
    const fs::path work = dir / "work";

    const pid_t emulator = ::fork();
    ASSERT_GE(emulator, 0);
    if (emulator == 0) {
        // Warnings of the default category (the start's steps) reach the log.
        ::setenv("PELOR_LOG_RULES", "default=warning", 1);
        const std::string slave = PELOR_PROGRAM, in = input.string(), out = (dir / "out.png").string(),
                          workDir = work.string();
        ::execl(PELOR_HOSTEMU, PELOR_HOSTEMU, "--slave", slave.c_str(), "--input", in.c_str(), "--output",
                out.c_str(), "--work-dir", workDir.c_str(), "--style", point.style, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    const std::string stem = "canvora-chan-" + std::to_string(emulator) + "-0";
    const fs::path channel = work / stem;

    // Kill the emulator once the slave has reached the point.
    bool reached = false;
    for (auto until = std::chrono::steady_clock::now() + kLongestWait; std::chrono::steady_clock::now() < until;) {
        const fs::path log = point.log == std::string("out.png") ? dir / point.log : work / point.log;
        if (*point.marker ? Pelor::Test::readText(log).find(point.marker) != std::string::npos : fs::exists(log)) {
            reached = true;
            break;
        }
        int status = 0;
        if (::waitpid(emulator, &status, WNOHANG) == emulator)
            break;
        std::this_thread::sleep_for(2ms);
    }
    ::kill(emulator, SIGKILL);
    int status = 0;
    ::waitpid(emulator, &status, 0);
    ASSERT_TRUE(reached) << "the run never reached " << point.name;

    // The slave, reparented, notices the master's death and ends.
    bool slaveGone = false;
    for (auto until = std::chrono::steady_clock::now() + kLongestWait; std::chrono::steady_clock::now() < until;) {
        if (!processWithArgument(channel.string())) {
            slaveGone = true;
            break;
        }
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(slaveGone) << "the slave still runs after its master died (" << point.name << ")";
    EXPECT_FALSE(fs::exists(channel)) << point.name;
    EXPECT_FALSE(fs::exists("/dev/shm/sem." + stem + "_m")) << point.name;
    EXPECT_FALSE(fs::exists("/dev/shm/sem." + stem + "_s")) << point.name;
    // A painting going on when the master died is not finished for nobody
    // (pastel paints this photo for seconds; the slave looks every 250 ms).
    if (!point.paintingEnds) {
        EXPECT_EQ(Pelor::Test::readText(work / "PELOR.log").find("UI.17"), std::string::npos)
            << "the slave painted on after its master died (" << point.name << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Points, KilledMaster,
                         ::testing::Values(KillPoint{"handshake", "channel.log", "selected EP #", "pen", false},
                                           KillPoint{"image transfer", "channel.log", "loadRectData", "pen", false},
                                           KillPoint{"painting", "PELOR.log", "UI.16", "pastel", false},
                                           // The slave has ended; the emulator writes the painting.
                                           KillPoint{"writing the output", "out.png", "", "pen", true}),
                         [](const ::testing::TestParamInfo<KillPoint>& i) {
                             std::string n = i.param.name;
                             for (char& c : n)
                                 if (c == ' ')
                                     c = '_';
                             return n;
                         });

} // namespace
