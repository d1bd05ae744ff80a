// The camera raw decoder, LibRaw's process of its own: its limits (a task
// that never ends is killed at the time limit, one that runs out of memory
// is told in the memory owner's words), a crash told by its signal, a kill
// from outside told as such, no decoder at all; what the probe remembers;
// the development through the child beside the same development in this
// process, with progress and cancel; and the refusals of the faults' files,
// each naming its cause.

#include "app/MemoryFailure.h"
#include "app/PelorApplication.h"
#include "fileformat/FileFormatManager.h"
#include "fileformat/raw/FileFormatLibRaw.h"
#include "fileformat/raw/RawDecoder.h"
#include "tests/common/ScopedSettingsStore.h"
#include "tests/common/TestApplication.h"
#include "tests/fileformat/VectorTestSupport.h"
#include "tests/fileformat/raw/RawTestSupport.h"
#include "tests/fuzz/fileformat/RawFuzzSupport.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QtEndian>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Names of this file, apart from those of the files it is compiled with.
namespace RawDecoderTestFile {

using namespace Pelor;
using namespace Pelor::Document::FileFormat;
using namespace Pelor::Test::Raw;
using Pelor::DataStorage::PixelPlane;

QJsonObject bayer(int w, int h)
{
    QJsonObject d;
    d["kind"] = "bayer";
    d["width"] = w;
    d["height"] = h;
    d["black"] = 256;
    d["white"] = 4095;
    d["colorMatrix1"] = QJsonArray{0.8, -0.2, -0.1, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    d["colorMatrix2"] = QJsonArray{0.7, -0.1, -0.1, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    return d;
}

RawReply runTask(RawTask task, quint64 testBytes = 0, DataStorage::ProgressData* progress = nullptr)
{
    RawRequest request;
    request.task = task;
    request.testBytes = testBytes;
    return RunRawDecoderProcess(request, QByteArray("bytes"), progress);
}

// A progress record that tells when the decoder's test task has begun (its
// first step reaches the record), and can be waited for: the event a test
// waits for instead of a clock, with a generous limit for a busy machine.
class BegunProgress : public DataStorage::ProgressData {
public:
    void stepBy(int n) override
    {
        ProgressData::stepBy(n);
        const std::lock_guard<std::mutex> lock(mutex_);
        begun_ = true;
        changed_.notify_all();
    }
    bool waitForBegun()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(120), [&] { return begun_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool begun_ = false;
};

// Waits (a generous limit) for the process behind a process descriptor to
// end.
bool endsWithin(int pidFd, int seconds)
{
    pollfd ended{pidFd, POLLIN, 0};
    return ::poll(&ended, 1, seconds * 1000) == 1;
}

// A process the test starts with a decoder's descriptors: 3 the bytes
// ("bytes", in a memory file), 4 a memory file for the reply, 5 the writing
// end of a pipe whose reading end the test keeps; its process descriptor.
struct Started {
    pid_t pid = -1;
    int pidFd = -1;
    int progress = -1;
    ~Started()
    {
        if (pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        for (int fd : {pidFd, progress})
            if (fd >= 0)
                ::close(fd);
    }
    // The first progress value the decoder wrote (it has begun its task),
    // false when the pipe closed first.
    bool begun()
    {
        pollfd readable{progress, POLLIN, 0};
        double value = 0;
        return ::poll(&readable, 1, 120000) == 1 && ::read(progress, &value, sizeof value) == ssize_t(sizeof value);
    }
};

void startWithChannels(const std::vector<std::string>& command, Started& started)
{
    const int bytes = ::memfd_create("test-bytes", MFD_CLOEXEC), reply = ::memfd_create("test-reply", MFD_CLOEXEC);
    int pipe[2] = {-1, -1};
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    ASSERT_EQ(::write(bytes, "bytes", 5), 5);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, bytes, 3);
    posix_spawn_file_actions_adddup2(&actions, reply, 4);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 5);
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int spawned = ::posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (int fd : {bytes, reply, pipe[1]})
        ::close(fd);
    started.progress = pipe[0];
    ASSERT_EQ(spawned, 0) << std::strerror(spawned);
    started.pidFd = int(::syscall(SYS_pidfd_open, started.pid, 0));
    ASSERT_GE(started.pidFd, 0) << std::strerror(errno);
}

std::string decoderPath() { return QFile::encodeName(rawDecoderPath()).toStdString(); }

RawRequest testRequest(RawTask task)
{
    RawRequest request;
    request.task = task;
    return request;
}

// The children of `parent` (this process by default) whose name is the
// decoder's.
std::vector<pid_t> decoderChildren(pid_t parent = ::getpid())
{
    std::vector<pid_t> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        std::ifstream stat("/proc/" + entry.toStdString() + "/stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...
        const size_t close = line.rfind(')');
        if (close == std::string::npos || line.find("(canvora-rawdec") == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parentOf = 0;
        rest >> state >> parentOf;
        if (parent == parentOf)
            found.push_back(pid);
    }
    return found;
}

TEST(RawDecoder, ATaskThatNeverEndsIsKilledAtTheTimeLimit)
{
    Pelor::Test::coreApplication();
    const DecoderLimits limits(1, defaultRawDecoderLimits().memoryBytes);
    for (RawTask task : {RawTask::TestSpin, RawTask::TestSleep}) {
        SCOPED_TRACE(int(task));
        const RawReply reply = runTask(task);
        EXPECT_EQ(reply.outcome, RawOutcome::OverTime);
        EXPECT_EQ(rawOutcomeText(reply, RawTask::Develop).toStdString(),
                  "LibRaw did not finish decoding it within 1 s");
        EXPECT_EQ(rawOutcomeText(reply, RawTask::Identify).toStdString(),
                  "LibRaw did not finish identifying it within 1 s");
    }
    EXPECT_TRUE(decoderChildren().empty()) << "a killed decoder is waited for";
}

// A decoder ended by a signal from outside (the system's memory killer, a
// logout) is not told as a crash of LibRaw's; one stopped from outside
// (SIGSTOP) is seen at once and told as such, not waited for until the
// time limit and told as LibRaw's slowness; one that dies of a fault is
// told by its signal.
TEST(RawDecoder, AKillOrAStopFromOutsideIsToldAsSuchAndACrashByItsSignal)
{
    Pelor::Test::coreApplication();
    const DecoderLimits limits(600, defaultRawDecoderLimits().memoryBytes);
    const struct {
        int signal;
        RawOutcome outcome;
        const char* words;
    } cases[] = {
        {SIGTERM, RawOutcome::Killed,
         "The camera raw decoder was ended from outside (signal SIGTERM) before it finished"},
        {SIGSTOP, RawOutcome::Stopped,
         "The camera raw decoder was stopped from outside (signal SIGSTOP) before it finished"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        RawReply ended;
        BegunProgress progress;
        std::thread waiting([&] { ended = runTask(RawTask::TestSleep, 0, &progress); });
        const bool begun = progress.waitForBegun();
        const std::vector<pid_t> children = decoderChildren();
        if (children.size() == 1)
            ::kill(children.front(), c.signal);
        else
            progress.setCanceled(true);
        waiting.join();
        ASSERT_TRUE(begun);
        ASSERT_EQ(children.size(), 1u);
        EXPECT_EQ(ended.outcome, c.outcome);
        EXPECT_EQ(ended.signal, c.signal);
        EXPECT_EQ(rawOutcomeText(ended, RawTask::Develop).toStdString(), c.words);
        EXPECT_TRUE(decoderChildren().empty()) << "the decoder is waited for";
    }

    const RawReply crashed = runTask(RawTask::TestCrash);
    EXPECT_EQ(crashed.outcome, RawOutcome::Crashed);
    EXPECT_EQ(rawOutcomeText(crashed, RawTask::Develop).toStdString(),
              "Damaged file! (LibRaw 0.20 crashes decoding it: signal SIGSEGV)");
}

// A decoder dies with the program that started it: its parent (a shell
// here, the program's stand-in) killed by SIGKILL or ended by SIGTERM
// while LibRaw would spin for ever, the decoder ends by its death signal
// (it used to be re-parented to init and spin one core for nobody).
TEST(RawDecoder, ADecoderDiesWithTheProgramThatStartedIt)
{
    Pelor::Test::coreApplication();
    const Subreaper subreaper;
    for (int signal : {SIGKILL, SIGTERM}) {
        SCOPED_TRACE(sigabbrev_np(signal));
        // The decoder's command line with the shell's own pid as its
        // spawner: "$$" in place of the last argument.
        std::vector<std::string> command = RawDecoderCommandLine(decoderPath(), testRequest(RawTask::TestSpin),
                                                                 {600, defaultRawDecoderLimits().memoryBytes}, 0);
        command.pop_back();
        command.insert(command.begin(), {"/bin/sh", "-c", "\"$@\" \"$$\" & wait", "sh"});
        Started shell;
        startWithChannels(command, shell);
        ASSERT_TRUE(shell.begun()) << "the decoder passed its spawner's check and began";
        const std::vector<pid_t> decoders = decoderChildren(shell.pid);
        ASSERT_EQ(decoders.size(), 1u);
        const int decoderFd = int(::syscall(SYS_pidfd_open, decoders.front(), 0));
        ASSERT_GE(decoderFd, 0);
        ::kill(shell.pid, signal);
        ASSERT_EQ(::waitpid(shell.pid, nullptr, 0), shell.pid);
        const bool ended = endsWithin(decoderFd, 120);
        ::close(decoderFd);
        EXPECT_TRUE(ended) << "the decoder outlived its parent";
        if (!ended)
            ::kill(decoders.front(), SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(decoders.front(), &status, 0), decoders.front());
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    }
}

// A decoder whose parent is not the process its command line names (the
// program ended before the decoder could arm its death signal) ends at
// once, before its task; and one left running under a live parent that no
// longer waits ends at its own processor-time limit: the time limit on
// each processor it may use (one here) and a second more.
TEST(RawDecoder, ADecoderEndsWithoutItsParentsWatch)
{
    Pelor::Test::coreApplication();
    {
        Started orphan;
        startWithChannels(RawDecoderCommandLine(decoderPath(), testRequest(RawTask::TestSpin),
                                                {600, defaultRawDecoderLimits().memoryBytes}, 1),
                          orphan);
        EXPECT_FALSE(orphan.begun()) << "a decoder under another parent ran its task";
        ASSERT_TRUE(endsWithin(orphan.pidFd, 120));
        int status = 0;
        ASSERT_EQ(::waitpid(orphan.pid, &status, 0), orphan.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 70) << status;
    }
    cpu_set_t all, one;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    Started left;
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    startWithChannels(RawDecoderCommandLine(decoderPath(), testRequest(RawTask::TestSpin),
                                            {1, defaultRawDecoderLimits().memoryBytes}, long(::getpid())),
                      left);
    ::sched_setaffinity(0, sizeof all, &all);
    ASSERT_TRUE(left.begun());
    ASSERT_TRUE(endsWithin(left.pidFd, 120)) << "the spinning decoder ran past its processor-time limit";
    int status = 0;
    ASSERT_EQ(::waitpid(left.pid, &status, 0), left.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU) << status;
}

// The decoder started through `launcher` (prlimit, setpriv), which runs it
// in its own place.
QString launchedBy(const QString& launcher)
{
    return QStringLiteral("exec %1 '%2' \"$@\"").arg(launcher, rawDecoderPath());
}

// Under a lower address-space limit inherited from the program (ulimit -v,
// prlimit, a service's LimitAS=) that limit is the decoder's, and the
// refusal names it as inherited, where it named the one the setting asked
// for under a limit that was not in force.
TEST(RawDecoder, AnInheritedMemoryLimitIsTheOneInForceAndNamed)
{
    if (Pelor::Test::kSanitized)
        GTEST_SKIP() << "the sanitizer's runtime does not start within a 300 MB address space";
    if (QStandardPaths::findExecutable(QStringLiteral("prlimit")).isEmpty())
        GTEST_SKIP() << "prlimit (util-linux) is needed to start the decoder under an inherited limit";
    Pelor::Test::coreApplication();
    const ScriptDecoder launched(launchedBy(QStringLiteral("prlimit --as=314572800 --")));
    const DecoderLimits limits(60, quint64(4096) << 20);
    const RawReply reply = runTask(RawTask::TestAllocate);
    ASSERT_EQ(reply.outcome, RawOutcome::NoMemory) << reply.error.toStdString();
    EXPECT_EQ(reply.memoryLimit, quint64(300) << 20);
    EXPECT_TRUE(reply.memoryLimitInherited);
    const std::string words = describeFailure(OutOfMemory(size_t(reply.bytesAsked))).text;
    EXPECT_EQ(rawOutcomeText(reply, RawTask::Develop).toStdString(),
              words + ", decoding the camera raw file within its limit of 300 MB, inherited from the program's own "
                      "(the setting asks for 4,096 MB)");
}

// The decoder of an ordinary user is first for the system's memory killer
// (its oom_score_adj 1000): it writes the score before it makes itself
// undumpable, which makes its /proc files root's. As root the test starts
// it as the user nobody (setpriv); root itself could write the score in
// either order.
TEST(RawDecoder, TheDecoderOfAnOrdinaryUserIsFirstForTheMemoryKiller)
{
    Pelor::Test::coreApplication();
    const bool root = ::geteuid() == 0;
    if (root && QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "running as root: setpriv (util-linux) is needed to start the decoder as an ordinary user";
    std::optional<ScriptDecoder> launched;
    if (root)
        launched.emplace(launchedBy(QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups --")));
    const DecoderLimits limits(600, defaultRawDecoderLimits().memoryBytes);
    BegunProgress progress;
    RawReply reply;
    std::thread waiting([&] { reply = runTask(RawTask::TestSleep, 0, &progress); });
    const bool begun = progress.waitForBegun();
    const std::vector<pid_t> children = decoderChildren();
    std::string score, user;
    if (children.size() == 1) {
        std::ifstream(("/proc/" + std::to_string(children.front()) + "/oom_score_adj").c_str()) >> score;
        std::ifstream status(("/proc/" + std::to_string(children.front()) + "/status").c_str());
        for (std::string line; std::getline(status, line);)
            if (line.rfind("Uid:", 0) == 0)
                user = line;
    }
    progress.setCanceled(true);
    waiting.join();
    ASSERT_TRUE(begun) << rawOutcomeText(reply, RawTask::Develop).toStdString();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(score, "1000");
    EXPECT_EQ(user.find("\t0\t"), std::string::npos) << "the decoder ran as root: " << user;
    EXPECT_EQ(reply.outcome, RawOutcome::Canceled);
}

// The decoder writes no more than its task's reply can take: its
// RLIMIT_FSIZE (the reply is a memory file, whose pages its address-space
// limit does not bound), with SIGXFSZ ignored, so that a write past it
// fails and the reply with it instead of the decoder's dying of the signal.
TEST(RawDecoder, TheDecoderWritesNoMoreThanItsTasksReplyCanTake)
{
    Pelor::Test::coreApplication();
    const DecoderLimits limits(600, defaultRawDecoderLimits().memoryBytes);
    BegunProgress progress;
    RawReply reply;
    std::thread waiting([&] { reply = runTask(RawTask::TestSleep, 0, &progress); });
    const bool begun = progress.waitForBegun();
    const std::vector<pid_t> children = decoderChildren();
    std::string fileSize, ignored;
    if (children.size() == 1) {
        std::ifstream limitsFile(("/proc/" + std::to_string(children.front()) + "/limits").c_str());
        for (std::string line; std::getline(limitsFile, line);)
            if (line.rfind("Max file size", 0) == 0)
                fileSize = line;
        std::ifstream status(("/proc/" + std::to_string(children.front()) + "/status").c_str());
        for (std::string line; std::getline(status, line);)
            if (line.rfind("SigIgn:", 0) == 0)
                ignored = line.substr(7);
    }
    progress.setCanceled(true);
    waiting.join();
    ASSERT_TRUE(begun);
    ASSERT_EQ(children.size(), 1u);
    const std::string most = std::to_string(RawReplyBytesLimit(testRequest(RawTask::TestSleep)));
    std::istringstream words(fileSize.substr(std::string("Max file size").size()));
    std::string soft, hard;
    words >> soft >> hard;
    EXPECT_EQ(soft, most) << fileSize;
    EXPECT_EQ(hard, most) << fileSize;
    const unsigned long long mask = std::stoull(ignored, nullptr, 16);
    EXPECT_TRUE(mask & (1ull << (SIGXFSZ - 1))) << ignored;
    EXPECT_EQ(reply.outcome, RawOutcome::Canceled);
}

// The limits come from the application's settings store, read once: at the
// start (loadRawDecoderSettings, which every executable calls) or, in a
// process that did not, at the first use, on whichever thread that is; then
// the same on any thread, whatever the store says later. Out-of-range
// values are held to their ranges, values that are no numbers leave the
// defaults. The store is the case's own while it runs (ScopedSettingsStore):
// a failing assertion used to leave its last limits for every later case.
TEST(RawDecoder, TheLimitsAreReadFromTheSettingsStoreOnAnyThread)
{
    Pelor::Test::coreApplication();
    const struct Forget {
        // The store put back first, then read again at the next use.
        Pelor::Test::ScopedSettingsStore store;
        ~Forget() { forgetRawDecoderSettings(); }
    } kept;
    const RawDecoderLimits defaults = defaultRawDecoderLimits();
    const struct {
        const char* seconds;
        const char* megabytes;
        int expectedSeconds;
        quint64 expectedMegabytes;
    } cases[] = {
        {"7", "1000", 7, 1000},
        {"0", "10", 1, 256},
        {"100000", "2048", 3600, 2048},
        {"soon", "lots", defaults.seconds, defaults.memoryBytes >> 20},
    };
    const auto settings = [](const char* seconds, const char* megabytes) {
        return QStringLiteral("[CameraRaw]\nTimeLimitSeconds=%1\nMemoryLimitMB=%2\n")
            .arg(QLatin1String(seconds), QLatin1String(megabytes))
            .toUtf8();
    };
    for (const bool atStart : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(atStart ? "read at the start, " : "read at the first use, ") + c.seconds +
                         " s, " + c.megabytes + " MB");
            ASSERT_TRUE(kept.store.write(settings(c.seconds, c.megabytes)));
            forgetRawDecoderSettings();
            if (atStart)
                loadRawDecoderSettings();
            RawDecoderLimits onAnotherThread;
            std::thread([&] { onAnotherThread = rawDecoderLimits(); }).join();
            EXPECT_EQ(onAnotherThread.seconds, c.expectedSeconds);
            EXPECT_EQ(onAnotherThread.memoryBytes, c.expectedMegabytes << 20);
            // Read once: what the store says now is not read again.
            ASSERT_TRUE(kept.store.write(settings("9", "9999")));
            EXPECT_EQ(rawDecoderLimits().seconds, c.expectedSeconds);
            EXPECT_EQ(rawDecoderLimits().memoryBytes, c.expectedMegabytes << 20);
        }
    }
    ASSERT_TRUE(QFile::remove(kept.store.path()));
    forgetRawDecoderSettings();
    EXPECT_EQ(rawDecoderLimits().seconds, defaults.seconds);
}

// The decoder's address space is limited (RLIMIT_AS; in the sanitizer
// builds, whose shadow memory takes terabytes of it, the task asks for more
// than any allocator grants instead): a task past it is told in the words
// of the memory owner, with the limit.
TEST(RawDecoder, RunningOutOfMemoryIsToldInTheMemoryOwnersWords)
{
    Pelor::Test::coreApplication();
    const quint64 limit = quint64(512) << 20;
    const DecoderLimits limits(60, limit);
    const RawReply reply = runTask(RawTask::TestAllocate, Pelor::Test::kSanitized ? limit / 2 : 0);
    ASSERT_EQ(reply.outcome, RawOutcome::NoMemory) << reply.error.toStdString();
    EXPECT_GT(reply.bytesAsked, 0u);
    const std::string words = describeFailure(OutOfMemory(size_t(reply.bytesAsked))).text;
    EXPECT_EQ(rawOutcomeText(reply, RawTask::Develop).toStdString(),
              words + ", decoding the camera raw file within its limit of 512 MB");
    if (!Pelor::Test::kSanitized) {
        EXPECT_LT(reply.bytesAsked, limit) << "the limit, not the last request, stopped it";
    }
}

// Without a decoder camera raw files are refused in words that let the
// other formats try the bytes; LibRaw never runs in the program instead.
TEST(RawDecoder, WithoutADecoderCameraRawFilesAreRefused)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    const QByteArray bytes = readBytes(writeDng(bayer(32, 32), {}, "nodecoder"));
    const QByteArray named = qgetenv("PELOR_RAW_DECODER");
    qputenv("PELOR_RAW_DECODER", "/nonexistent/canvora-rawdecode");
    QByteArray copy = bytes + "no decoder";
    QBuffer buffer(&copy);
    FileFormatLibRaw format;
    const bool probed = format.Probe(&buffer);
    qputenv("PELOR_RAW_DECODER", named);
    EXPECT_FALSE(probed);
    EXPECT_EQ(format.m_error.toStdString(),
              "Bad File Format (camera raw files are not read here: the camera raw decoder canvora-rawdecode is not "
              "installed beside the program)");
    // Not remembered: with the decoder back the same bytes open.
    FileFormatLibRaw again;
    EXPECT_TRUE(again.Probe(&buffer)) << again.m_error.toStdString();
}

// The probe remembers definite answers by the bytes' SHA-256 (opened, not
// camera raw, refused in LibRaw's words), never a crash, a want of memory,
// a limit or a kill: the decoder runs again for those.
TEST(RawDecoder, TheProbeRemembersOnlyDefiniteAnswers)
{
    Pelor::Test::coreApplication();
    const struct {
        RawOutcome outcome;
        bool remembered;
    } cases[] = {
        {RawOutcome::Done, true},      {RawOutcome::NotRaw, true},    {RawOutcome::Damaged, true},
        {RawOutcome::Crashed, false},  {RawOutcome::NoMemory, false}, {RawOutcome::OverTime, false},
        {RawOutcome::Killed, false},   {RawOutcome::Failed, false},   {RawOutcome::NoDecoder, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.outcome));
        int runs = 0;
        setRawDecoderRunner([&](const RawRequest&, const QByteArray&, DataStorage::ProgressData*) {
            ++runs;
            RawReply reply;
            reply.outcome = c.outcome;
            reply.error = QStringLiteral("Bad File Format (as told)");
            return reply;
        });
        QByteArray bytes = QByteArray("remembered case ") + QByteArray::number(n++) +
                           QByteArray::number(QRandomGenerator::global()->generate64());
        QBuffer buffer(&bytes);
        for (int probe = 0; probe < 3; ++probe) {
            FileFormatLibRaw format;
            EXPECT_EQ(format.Probe(&buffer), c.outcome == RawOutcome::Done);
        }
        setRawDecoderRunner({});
        EXPECT_EQ(runs, c.remembered ? 1 : 3);
    }
}

// A file replaced while it is open: each read from its start after the
// first gives the other of its two contents.
class ReplacedFile : public QIODevice {
public:
    ReplacedFile(const QByteArray& first, const QByteArray& second) : contents_{first, second}
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return current().size(); }
    bool seek(qint64 position) override
    {
        if (position == 0 && pos() > 0)
            ++generation_;
        return QIODevice::seek(position);
    }

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 n = std::max<qint64>(std::min<qint64>(most, current().size() - pos()), 0);
        std::memcpy(data, current().constData() + pos(), size_t(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& current() const { return contents_[generation_ % 2]; }
    QByteArray contents_[2];
    int generation_ = 0;
};

// The task runs on the bytes the probe read and checked: a file replaced
// between the probe and the task (it used to be read again) reaches LibRaw
// as the probe saw it.
TEST(RawDecoder, TheTaskRunsOnTheBytesTheProbeChecked)
{
    Pelor::Test::coreApplication();
    const QByteArray salt = QByteArray::number(QRandomGenerator::global()->generate64());
    const QByteArray checked = "the file the probe checked " + salt, replaced = "the file put in its place " + salt;
    std::vector<std::string> seen;
    setRawDecoderRunner([&](const RawRequest& request, const QByteArray& bytes, DataStorage::ProgressData*) {
        seen.push_back(bytes.toStdString());
        RawReply reply;
        reply.outcome = RawOutcome::Done;
        reply.width = reply.height = request.task == RawTask::ImageInfo ? 8 : 0;
        return reply;
    });
    ReplacedFile file(checked, replaced);
    FileFormatLibRaw format;
    ImageInfo info;
    const bool read = format.GetImageInfo(&file, info);
    setRawDecoderRunner({});
    EXPECT_TRUE(read) << format.m_error.toStdString();
    EXPECT_EQ(seen, (std::vector<std::string>{checked.toStdString(), checked.toStdString()}));
}

// What the decoder develops reaches the caller unchanged: the picture, the
// linear picture, the metadata and the preview from the child are those of
// the same development in this process; its progress reaches the caller's
// record, whose cancel ends it.
TEST(RawDecoder, TheChildsDevelopmentIsThatOfThisProcess)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    QJsonObject d = bayer(160, 120);
    d["thumbnail"] = QJsonArray{32, 24};
    d["orientation"] = 6;
    const std::string path = writeDng(d, {}, "childdev");
    ASSERT_FALSE(path.empty());
    struct Developed {
        bool ok = false;
        QString error;
        PixelPlane plane;
        Document::MetaData::ptr metadata{new Document::MetaData};
        QImage preview;
        QStringList warnings;
    };
    const auto develop = [&](DataStorage::ProgressData* progress) {
        Developed out;
        QFile file(QString::fromStdString(path));
        FileFormatLibRaw format;
        format.storeRawData = true;
        CMM::cProfile::ptr_t profile;
        out.ok = format.LoadPlane(&file, out.plane, profile, out.metadata, &out.preview, progress);
        out.error = format.m_error;
        out.warnings = format.m_warnings;
        return out;
    };
    DataStorage::ProgressData progress;
    const Developed child = develop(&progress);
    ASSERT_TRUE(child.ok) << child.error.toStdString();
    EXPECT_GT(progress.value(), 0.5) << "the decoder's progress reached the caller";
    Developed here;
    {
        const DecoderInThisProcess inProcess;
        here = develop(nullptr);
    }
    ASSERT_TRUE(here.ok) << here.error.toStdString();
    EXPECT_EQ(child.plane.size(), here.plane.size());
    EXPECT_TRUE(samples16Of(child.plane, 0x201C) == samples16Of(here.plane, 0x201C));
    const auto linear = [](const Developed& x) {
        return x.metadata->GetSection("/TMP/FILTER_Raw")->GetValue("rawData").value<PixelPlane>();
    };
    EXPECT_EQ(linear(child).size(), child.plane.size());
    EXPECT_TRUE(samplesOf(linear(child), 0x1C) == samplesOf(linear(here), 0x1C));
    EXPECT_EQ(child.preview, here.preview);
    EXPECT_FALSE(child.preview.isNull());
    EXPECT_EQ(child.warnings, here.warnings);
    for (const char* section : {"/STD", "/EXIF", "/TMP/FILTER_Raw", "/TMP/LensInfo/makernotes"}) {
        SCOPED_TRACE(section);
        const auto& a = child.metadata->GetSection(section);
        const auto& b = here.metadata->GetSection(section);
        ASSERT_TRUE(a && b);
        for (const char* key : {"Width", "Height", "Make", "flip", "Orientation", "ColorTempAsShot", "CamID"})
            EXPECT_EQ(a->GetValue(key), b->GetValue(key)) << key;
    }

    // Canceled at the first progress the decoder sends: the child is ended.
    class CancelAtFirstStep : public DataStorage::ProgressData {
    public:
        void stepBy(int n) override
        {
            setCanceled(true);
            ProgressData::stepBy(n);
        }
    } canceled;
    const Developed stopped = develop(&canceled);
    EXPECT_FALSE(stopped.ok);
    EXPECT_EQ(stopped.error.toStdString(), "Canceled by user");
}

// Waiting on the application thread processes its events (in 10 ms steps):
// a queued call runs while the decoder works, and the cancel it sets ends
// the decoder long before its time limit.
TEST(RawDecoder, TheApplicationThreadsWaitProcessesEventsAndItsCancelEndsTheChild)
{
    Pelor::Test::coreApplication();
    const DecoderLimits limits(600, defaultRawDecoderLimits().memoryBytes);
    DataStorage::ProgressData progress;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { progress.setCanceled(true); }, Qt::QueuedConnection);
    RawRequest request;
    request.task = RawTask::TestSpin;
    const RawReply reply = RunRawDecoderProcess(request, QByteArray("bytes"), &progress);
    EXPECT_EQ(reply.outcome, RawOutcome::Canceled);
    EXPECT_EQ(rawOutcomeText(reply, RawTask::Develop).toStdString(), "Canceled by user");
    EXPECT_TRUE(decoderChildren().empty());
}

// Every task has a read budget of the file's size (RawReadBudget), in the
// decoder as in the fuzz harnesses, which run the decoder's tasks in their
// own process where no time limit ends them: LibRaw 0.20's loop on a Ricoh
// maker note without its end tag (the probe harness met it twice in its
// first 160 s, mutating the contrast file) is a refusal, not a hang, in the
// probe and in every task; the contrast file, and a sound DNG, read through
// the harness's runner as through the decoder's tasks in this process.
TEST(RawDecoder, TheFuzzRunnersReadBudgetRefusesLibRawsMakerNoteLoop)
{
    PELOR_REQUIRE_TIFFFILE();
    Pelor::Test::coreApplication();
    const QByteArray loop = readBytes(Pelor::Test::dataFile("faults/raw_ricoh_gxr_makernote_loop.dng").string());
    const QByteArray contrast = readBytes(Pelor::Test::dataFile("faults/raw_ricoh_gxr_makernote_0x2c.dng").string());
    ASSERT_EQ(loop.size(), 162);
    ASSERT_EQ(contrast.size(), 162);
    const std::string refused = "Damaged file! (LibRaw 0.20 read past its budget of 1,048,576 reads of the file's 162 "
                                "bytes, as a loop in its parsers does)";
    for (RawTask task : {RawTask::Identify, RawTask::ImageInfo, RawTask::MetaInfo, RawTask::Develop}) {
        SCOPED_TRACE(int(task));
        RawRequest request;
        request.task = task;
        request.metadata = true;
        const RawReply reply = Pelor::Test::Fuzz::runRawTaskHere(request, loop, nullptr);
        EXPECT_EQ(reply.outcome, RawOutcome::Damaged);
        EXPECT_EQ(rawOutcomeText(reply, task).toStdString(), refused);
        // The decoder's task itself, asked for no budget: the file's.
        const RawReply own = RunRawTask(request, loop, nullptr);
        EXPECT_EQ(own.outcome, RawOutcome::Damaged);
        EXPECT_EQ(rawOutcomeText(own, task).toStdString(), refused);
    }
    EXPECT_EQ(RawReadBudget(162), quint64(1) << 20);
    EXPECT_EQ(RawReadBudget(7523286), quint64(7523286) * 64);
    setRawDecoderRunner(&Pelor::Test::Fuzz::runRawTaskHere);
    const auto loaded = [](QByteArray bytes, PixelPlane& plane) {
        QBuffer buffer(&bytes);
        FileFormatLibRaw format;
        CMM::cProfile::ptr_t profile;
        Document::MetaData::ptr metadata(new Document::MetaData);
        return format.LoadPlane(&buffer, plane, profile, metadata, nullptr, nullptr) ? std::string()
                                                                                      : format.m_error.toStdString();
    };
    // Through the format, the loop file with bytes after its end: the probe
    // remembers a refusal by the bytes' hash, and the decoder's own cases
    // refuse the file itself.
    PixelPlane plane, budgeted, unbounded;
    const std::string loopRefusal = loaded(loop + QByteArray(8, '\0'), plane);
    const std::string contrastRefusal = loaded(contrast, plane);
    const std::string sound = loaded(readBytes(writeDng(bayer(64, 48), {}, "readbudget")), budgeted);
    setRawDecoderRunner({});
    EXPECT_EQ(loopRefusal, "Damaged file! (LibRaw 0.20 read past its budget of 1,048,576 reads of the file's 170 "
                           "bytes, as a loop in its parsers does)");
    EXPECT_EQ(contrastRefusal, "Bad File Format (LibRaw 0.20 does not take it for a camera raw file (error -2: "
                               "Unsupported file format or not RAW file))");
    EXPECT_EQ(sound, "");
    {
        const DecoderInThisProcess inProcess;
        EXPECT_EQ(loaded(readBytes(writeDng(bayer(64, 48), {}, "readbudget")), unbounded), "");
    }
    EXPECT_EQ(budgeted.size(), unbounded.size());
    EXPECT_TRUE(samples16Of(budgeted, 0x201C) == samples16Of(unbounded, 0x201C));
}

// The faults' files are refused within the limits, each naming its cause:
// a table of what LibRaw does with each. The million-tile DNG, which LibRaw
// develops in about 50 s with the defaults, is refused under a memory limit
// its frame does not fit (whether it finished within a time limit would be
// the clock's verdict; the time limit has the decoder's own spin). The two
// DNGs LibRaw decodes from nothing are also read with the decoder's tasks in
// this process, where the sanitizers see them.
// A damaged file, the decoder's limits for it and its refusal; whether it
// is read with the decoder's tasks in this process too.
struct DamagedFile {
    const char* name; // a fixture's, or words with a space for `bytes`
    QByteArray bytes;
    int seconds;
    int megabytes; // 0: the default
    std::string refusal;
    bool alsoHere;
};

// A DNG of one lossless JPEG strip whose directory and stream both claim
// 30,000 x 30,000 pixels (the probe takes the stream for the whole image)
// in 2 KB: a 16 x 16 file of make_dng.py with the sizes changed. Empty
// without tifffile.
QByteArray losslessClaiming30000sq()
{
    QJsonObject d = bayer(16, 16);
    d["ljpeg"] = "coded";
    const std::string path = Pelor::Test::Raw::tifffilePython().isEmpty() ? std::string() : writeDng(d, {}, "claim");
    QByteArray bytes = path.empty() ? QByteArray() : readBytes(path);
    if (bytes.size() < 8)
        return {};
    const qint64 directory = qFromLittleEndian<quint32>(bytes.constData() + 4);
    for (int e = 0; e < qFromLittleEndian<quint16>(bytes.constData() + directory); ++e) {
        char* entry = bytes.data() + directory + 2 + 12 * e;
        const quint16 tag = qFromLittleEndian<quint16>(entry);
        if ((tag == 256 || tag == 257) && qFromLittleEndian<quint16>(entry + 2) == 4)
            qToLittleEndian<quint32>(30000, entry + 8);
    }
    const int frame = bytes.indexOf(QByteArray("\xff\xc3", 2));
    if (frame < 0)
        return {};
    qToBigEndian<quint16>(30000, bytes.data() + frame + 5);
    qToBigEndian<quint16>(30000, bytes.data() + frame + 7);
    return bytes;
}

std::vector<DamagedFile> damagedFiles()
{
    const QByteArray random = [] {
        QByteArray bytes(4096, '\0');
        QRandomGenerator generator(87);
        for (char& c : bytes)
            c = char(generator.bounded(256));
        return bytes;
    }();
    std::vector<DamagedFile> files{
        // LibRaw 0.20 loops on its maker note while it reads: refused by the
        // reads it has made (the file's budget), under a time limit of ten
        // minutes that never comes (it waited out the decoder's 120 s).
        {"raw_ricoh_gxr_makernote_loop.dng", {}, 600, 0,
         "Damaged file! (LibRaw 0.20 read past its budget of 1,048,576 reads of the file's 162 bytes, as a loop in "
         "its parsers does)",
         true},
        {"raw_ricoh_gxr_makernote_0x2c.dng", {}, 60, 0,
         "Bad File Format (LibRaw 0.20 does not take it for a camera raw file (error -2: Unsupported file format or "
         "not RAW file))",
         false},
        {"raw_dng_cfaplanecolor_count1_bare.dng", {}, 60, 0,
         "Invalid CFA pattern! (the CFAPlaneColor of directory IFD0 holds 1 value, not the 3 or 4 of a mosaic of "
         "three or four colours)",
         false},
        {"raw_dng_colormatrix_huge_invert.dng", {}, 60, 0,
         "Invalid color matrix! (the colour matrix that ColorMatrix1 and ColorMatrix2 give for the white has no "
         "inverse, so no white balance can be computed)",
         false},
        {"raw_dng_colormatrix_singular.dng", {}, 60, 0,
         "Invalid color matrix! (the colour matrix that ColorMatrix1 and ColorMatrix2 give for the white has no "
         "inverse, so no white balance can be computed)",
         false},
        // Frames that their files' sizes cannot hold are refused before
        // they are allocated: the 512 MB frame of the second within a limit
        // of 512 MB (where it was refused for want of memory), the 1.8 GB
        // one of the last two within 256 MB.
        {"raw_smal_v9_no_segments.raw", {}, 60, 0,
         "Damaged file! (its data end before its picture does: a frame of 32,256 x 3,328 sites (SMaL v9 32256x3328) "
         "takes LibRaw 0.20 at least 104,832 bytes (a byte for every 1,024 sites), and the file holds 352 bytes)",
         false},
        {"raw_dng_ljpeg_1M_tiles_16384sq.dng", {}, 60, 512,
         "Damaged file! (its data end before its picture does: a frame of 16,384 x 16,384 sites (Canon EOS 5D) takes "
         "LibRaw 0.20 at least 33,554,432 bytes (a bit a site, the shortest code of lossless JPEG), and the file "
         "holds 8,393,113 bytes)",
         false},
        // Uncompressed raw images whose bytes are not LibRaw's rows at
        // their BitsPerSample, and tiles, which LibRaw 0.20 reads as rows.
        {"raw_dng_bitspersample_0.dng", {}, 60, 0,
         "Damaged file! (the BitsPerSample of the raw image of directory IFD0 is 0, where a sample has 1 to 16 bits)",
         false},
        {"raw_dng_tiles_bitspersample_7.dng", {}, 60, 0,
         "Damaged file! (the raw image of directory IFD0: tile 1 of 12 holds 512 bytes by its TileByteCounts, where "
         "its 16 rows of 16 samples at BitsPerSample 7 need 224)",
         false},
        {"raw_dng_tiles_intact.dng", {}, 60, 0,
         "Unsupported image type! (the raw image of directory IFD0 is uncompressed in tiles of 16 x 16, which LibRaw "
         "0.20 does not read as tiles: it takes the bytes from its TileOffsets on for its rows)",
         false},
        {"raw_dng_bayer_frame_30000sq_over_6kb.dng", {}, 60, 256,
         "Damaged file! (the raw image of directory IFD0: strip 1 of 1 holds 6,144 bytes by its StripByteCounts, "
         "where its 30,000 rows of 30,000 samples at BitsPerSample 16 need 1,800,000,000)",
         true},
        // Ten of the twelve 16 x 16 tiles LibRaw never decodes (the third's
        // Huffman table is unusable, and LibRaw stops there).
        {"raw_dng_ljpeg_tiles_dht_class4_uninit.dng", {}, 60, 0,
         "Damaged file! (LibRaw 0.20 decoded nothing into 2,560 of the 3,072 sites of the raw image of directory "
         "IFD0 (64 x 48))",
         true},
        {"raw_dng_stripoffset_2p32minus2.dng", {}, 60, 0,
         "Damaged file! (the raw image of directory IFD0 begins before the file does: LibRaw 0.20 reads its offset "
         "4,294,967,294 as -2, and would take the file's first bytes for its samples)",
         true},
        {"an empty .dng", QByteArray(), 60, 0, "Bad File Format (the file is empty)", false},
        {"a 10-byte .nef", QByteArray("\x4d\x4d\x00\x2a\x00\x00\x00\x08\x00\x01", 10), 60, 0,
         "Bad File Format (LibRaw 0.20's identification reads past the end of its 10 bytes (error -100009: "
         "Input/output error))",
         false},
        {"4 KB of noise as .cr2", random, 60, 0,
         "Bad File Format (LibRaw 0.20 does not take it for a camera raw file (error -2: Unsupported file format or "
         "not RAW file))",
         false},
    };
    if (const QByteArray claim = losslessClaiming30000sq(); !claim.isEmpty())
        files.push_back({"a lossless JPEG strip claiming 30,000 x 30,000 pixels", claim, 60, 256,
                         "Damaged file! (its data end before its picture does: a frame of 30,000 x 30,000 sites "
                         "(Canvora Synthetic) takes LibRaw 0.20 at least 112,500,000 bytes (a bit a site, the shortest "
                         "code of lossless JPEG), and the file holds " +
                             QLocale(QLocale::English).toString(claim.size()).toStdString() + " bytes)",
                         true});
    // The camera's make is the file's own text: a title of a terminal's
    // escape sequences and a DEL in it reach the words in a visible form,
    // never as controls (the same bytes, the make's 7 changed).
    if (QByteArray claim = losslessClaiming30000sq(); claim.count("Canvora") > 0) {
        claim.replace("Canvora", QByteArray("\x1b]0;T\x07\x7f", 7));
        files.push_back({"a lossless JPEG strip whose make holds escape sequences", claim, 60, 256,
                         "Damaged file! (its data end before its picture does: a frame of 30,000 x 30,000 sites "
                         "(\\x1b]0;T\\x07\\x7f Synthetic) takes LibRaw 0.20 at least "
                         "112,500,000 bytes (a bit a site, the shortest code of lossless JPEG), and the file holds " +
                             QLocale(QLocale::English).toString(claim.size()).toStdString() + " bytes)",
                         true});
    }
    return files;
}

TEST(RawDecoder, DamagedFilesAreRefusedNamingTheirCause)
{
    Pelor::Test::coreApplication();
    for (const DamagedFile& c : damagedFiles()) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = c.bytes;
        if (!QByteArray(c.name).contains(' ')) { // a fixture's name
            const std::string name = std::string("faults/") + c.name;
            bytes = readBytes(Pelor::Test::dataFile(name).string());
            if (bytes.isEmpty()) {
                const QByteArray packed = readBytes(Pelor::Test::dataFile(name + ".gz").string());
                ASSERT_TRUE(Pelor::Test::Vector::inflateAll(packed, bytes, 16 + MAX_WBITS)) << name;
            }
            ASSERT_FALSE(bytes.isEmpty()) << name;
        }
        const DecoderLimits limits(c.seconds, c.megabytes > 0 ? quint64(c.megabytes) << 20
                                                               : defaultRawDecoderLimits().memoryBytes);
        for (const bool here : {false, true}) {
            if (here && !c.alsoHere)
                continue;
            SCOPED_TRACE(here ? "in this process" : "in the decoder");
            std::optional<DecoderInThisProcess> inProcess;
            if (here)
                inProcess.emplace();
            QBuffer buffer(&bytes);
            FileFormatLibRaw format;
            PixelPlane plane;
            CMM::cProfile::ptr_t profile;
            Document::MetaData::ptr metadata(new Document::MetaData);
            EXPECT_FALSE(format.LoadPlane(&buffer, plane, profile, metadata, nullptr, nullptr));
            EXPECT_EQ(format.m_error.toStdString(), c.refusal);
        }
    }
    // And the program goes on: the next file reads.
    PELOR_REQUIRE_TIFFFILE();
    QFile next(QString::fromStdString(writeDng(bayer(32, 32), {}, "afterfaults")));
    FileFormatLibRaw format;
    PixelPlane plane;
    CMM::cProfile::ptr_t profile;
    Document::MetaData::ptr metadata;
    EXPECT_TRUE(format.LoadPlane(&next, plane, profile, metadata, nullptr, nullptr)) << format.m_error.toStdString();
}

} // namespace RawDecoderTestFile
