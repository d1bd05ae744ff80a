// The camera raw decoder as a process of its own (RawDecoder.h): where it
// is, its limits, its start with posix_spawn, the wait for it, its reply;
// and the decoder's own main.

#include "fileformat/raw/RawDecoder.h"

#include "app/Locations.h"
#include "app/MemoryFailure.h"
#include "app/PelorApplication.h"
#include "datastorage/core/ImageLimits.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/raw/FileFormatLibRaw.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace Pelor::Document::FileFormat {

namespace {

const char* const kDecoderName = "canvora-rawdecode";

// The descriptors the decoder finds its bytes, its reply and its progress
// on.
constexpr int kBytesFd = 3, kReplyFd = 4, kProgressFd = 5;

// The development's peak address space per pixel of the frame, and what
// the decoder's code, libraries and threads take besides: a 100-megapixel
// DNG developed with its linear picture kept peaks at 3.2 GB resident and
// needs between 3.6 and 4.5 GB of address space (it runs out of memory
// under the first and develops under the second).
constexpr quint64 kBytesPerPixel = 40;
constexpr quint64 kBaseBytes = quint64(2) << 30;

std::mutex g_limitsMutex;
bool g_overridden = false;
RawDecoderLimits g_override;
std::atomic<int> g_settingSeconds{0};
std::atomic<quint64> g_settingMemory{0};

std::mutex g_runnerMutex;
RawDecoderRunner g_runner;

QString thousandsOf(quint64 n) { return QLocale(QLocale::English).toString(qulonglong(n)); }

// A descriptor of at least 10 with close-on-exec, so that the spawn's
// renumbering never meets it; -1 on failure (the original closed).
int moveDescriptorUp(int fd)
{
    if (fd < 0)
        return -1;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    ::close(fd);
    return moved;
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

bool writeAllBytes(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// No child could be started: camera raw files are refused (LibRaw never
// runs in the program), in words that let the other formats try the bytes.
RawReply noDecoderReply(const QString& why)
{
    RawReply reply;
    reply.outcome = RawOutcome::NoDecoder;
    reply.error = textWithCause("Bad File Format", QStringLiteral("camera raw files are not read here: %1").arg(why));
    return reply;
}

// The child ended: its status, or its reply when it exited 0.
RawReply childEnded(int status, int replyFd)
{
    RawReply reply;
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        reply.signal = signal;
        reply.outcome = signal == SIGSEGV || signal == SIGBUS || signal == SIGABRT || signal == SIGFPE ||
                                signal == SIGILL
                            ? RawOutcome::Crashed
                            : RawOutcome::Killed;
        return reply;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        reply.outcome = RawOutcome::Failed;
        reply.error = QStringLiteral("the camera raw decoder ended with exit code %1").arg(WEXITSTATUS(status));
        return reply;
    }
    // Read through a file on the descriptor: a developed picture within the
    // image limits may take more bytes than one byte array holds.
    QFile file;
    if (::lseek(replyFd, 0, SEEK_SET) != 0 || !file.open(replyFd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
        reply.outcome = RawOutcome::Failed;
        reply.error = QStringLiteral("the camera raw decoder's reply cannot be read");
        return reply;
    }
    QString why;
    const bool read = ReadRawReply(file, reply, why);
    if (!read) {
        reply = RawReply();
        reply.outcome = RawOutcome::Failed;
        reply.error = QStringLiteral("the camera raw decoder's reply does not read: %1").arg(why);
    }
    return reply;
}

// The application thread processes its events between the waits.
bool onApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The decoder's channels: the bytes in a sealed memory file, the reply in
// another, progress through a pipe whose reading end this process keeps.
struct DecoderChannels {
    Descriptor input, reply, progressRead, progressWrite;
};

// The channels opened and the file's bytes sealed in theirs; why not, or
// empty.
QString openChannels(DecoderChannels& channels, const QByteArray& bytes)
{
    channels.input.reset(moveDescriptorUp(::memfd_create("canvora-raw-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
    channels.reply.reset(moveDescriptorUp(::memfd_create("canvora-raw-reply", MFD_CLOEXEC)));
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
        ends[0] = ends[1] = -1;
    channels.progressRead.reset(moveDescriptorUp(ends[0]));
    channels.progressWrite.reset(moveDescriptorUp(ends[1]));
    if (channels.input.get() < 0 || channels.reply.get() < 0 || channels.progressRead.get() < 0 ||
        channels.progressWrite.get() < 0)
        return QStringLiteral("no memory file or pipe for the camera raw decoder: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    if (!writeAllBytes(channels.input.get(), bytes.constData(), size_t(bytes.size())))
        return QStringLiteral("the camera raw file could not be handed to its decoder: %1")
            .arg(QString::fromLocal8Bit(std::strerror(errno)));
    ::fcntl(channels.input.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    ::fcntl(channels.progressRead.get(), F_SETFL, O_NONBLOCK);
    return {};
}

// The decoder's command line: its task, the request's flags (metadata 1,
// the raw data kept 2, a preview 4), the thumbnail's side, its memory limit
// and the bytes a test allocation stops at.
std::vector<std::string> decoderArguments(const std::string& program, const RawRequest& request,
                                          const RawDecoderLimits& limits)
{
    return {program,
            std::to_string(int(request.task)),
            std::to_string((request.metadata ? 1 : 0) | (request.storeRawData ? 2 : 0) | (request.preview ? 4 : 0)),
            std::to_string(request.side),
            std::to_string(limits.memoryBytes),
            std::to_string(request.testBytes)};
}

// The decoder started on its channels, which it finds on its descriptors 3
// to 5 (nothing else open, its standard ones on /dev/null); this process
// then keeps only the reading end of the progress pipe. 0, or the error
// number of the start.
int spawnDecoder(const std::string& program, std::vector<std::string> args, DecoderChannels& channels, pid_t& child)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, channels.input.get(), kBytesFd);
    posix_spawn_file_actions_adddup2(&actions, channels.reply.get(), kReplyFd);
    posix_spawn_file_actions_adddup2(&actions, channels.progressWrite.get(), kProgressFd);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // What the C library or a sanitizer says as LibRaw dies is no word of
    // this program's: the refusal names the signal.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kProgressFd + 1);
    // Default dispositions and an empty mask: the program's own handlers
    // and blocked signals are not the decoder's.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    channels.progressWrite.reset();
    return spawned;
}

// The child was reaped elsewhere (a SIGCHLD set to be ignored): no status.
RawReply endNotWaitable()
{
    RawReply lost;
    lost.outcome = RawOutcome::Failed;
    lost.error = QStringLiteral("the camera raw decoder's end could not be waited for: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
    return lost;
}

void killAndReap(pid_t child, int& status)
{
    ::kill(child, SIGKILL);
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
}

// The last fraction of the task done that the decoder wrote since the last
// look, or -1, after waiting for one up to 10 ms; once the pipe is closed
// (the decoder is ending: hungUp) 1 ms steps until it is reaped.
double latestFraction(int fd, bool& hungUp)
{
    pollfd readable{fd, POLLIN, 0};
    if (hungUp)
        ::poll(nullptr, 0, 1);
    else
        ::poll(&readable, 1, 10);
    double fraction = -1;
    for (;;) {
        double value = 0;
        const ssize_t n = hungUp ? -1 : ::read(fd, &value, sizeof value);
        if (n == ssize_t(sizeof value)) {
            fraction = value;
            continue;
        }
        hungUp = hungUp || n == 0;
        return fraction;
    }
}

// The fraction on the caller's current stage, in thousandths (of which
// `shown` are shown).
void showFraction(DataStorage::ProgressData* progress, double fraction, int& shown)
{
    if (progress && fraction >= 0 && fraction <= 1) {
        const int now = int(fraction * 1000);
        if (now > shown) {
            progress->stepBy(now - shown);
            shown = now;
        }
    }
}

// The wait for the decoder, its progress shown, the application's events
// processed between the waits on its thread: its reply once it ends, or a
// cancel or the time limit (it is killed and reaped then).
RawReply waitForDecoder(pid_t child, const DecoderChannels& channels, int seconds,
                        DataStorage::ProgressData* progress)
{
    if (progress)
        progress->setTotal(1000);
    int shown = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    const bool events = onApplicationThread();
    bool hungUp = false;
    int status = 0;
    for (;;) {
        const pid_t waited = ::waitpid(child, &status, WNOHANG);
        if (waited == child)
            return childEnded(status, channels.reply.get());
        if (waited < 0 && errno != EINTR)
            return endNotWaitable();
        RawOutcome stopped = RawOutcome::Done;
        if (progress && progress->isCanceled())
            stopped = RawOutcome::Canceled;
        else if (std::chrono::steady_clock::now() >= deadline)
            stopped = RawOutcome::OverTime;
        if (stopped != RawOutcome::Done) {
            killAndReap(child, status);
            RawReply answer;
            answer.outcome = stopped;
            return answer;
        }
        showFraction(progress, latestFraction(channels.progressRead.get(), hungUp), shown);
        if (events)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace

RawDecoderLimits defaultRawDecoderLimits()
{
    return {120, quint64(DataStorage::kMaxImagePixels) * kBytesPerPixel + kBaseBytes};
}

RawDecoderLimits rawDecoderLimits()
{
    {
        const std::lock_guard<std::mutex> lock(g_limitsMutex);
        if (g_overridden)
            return g_override;
    }
    // The settings store is the application thread's: other threads take
    // what it read last.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()); app && onApplicationThread()) {
        const SettingsGroupRW group = app->settingsGroup(QStringLiteral("CameraRaw"));
        bool ok = false;
        const int seconds = group.value(QStringLiteral("TimeLimitSeconds")).toInt(&ok);
        g_settingSeconds = ok ? std::clamp(seconds, 1, 3600) : 0;
        const qulonglong megabytes = group.value(QStringLiteral("MemoryLimitMB")).toULongLong(&ok);
        g_settingMemory = ok ? std::max<quint64>(megabytes, 256) << 20 : 0;
    }
    RawDecoderLimits limits = defaultRawDecoderLimits();
    if (const int seconds = g_settingSeconds.load())
        limits.seconds = seconds;
    if (const quint64 memory = g_settingMemory.load())
        limits.memoryBytes = memory;
    return limits;
}

void setRawDecoderLimitsOverride(const RawDecoderLimits* limits)
{
    const std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_overridden = limits != nullptr;
    if (limits)
        g_override = *limits;
}

QString rawDecoderPath()
{
    const QByteArray named = qgetenv("PELOR_RAW_DECODER");
    if (!named.isEmpty())
        return QFileInfo(QString::fromLocal8Bit(named)).isExecutable() ? QString::fromLocal8Bit(named) : QString();
    const QString beside = QFileInfo(Pelor::Detail::executablePath()).absolutePath();
    QStringList folders{beside};
    folders << Locations::dirs(Locations::Binaries);
    for (const QString& folder : folders) {
        const QString path = Locations::join(folder, QLatin1String(kDecoderName));
        if (!folder.isEmpty() && QFileInfo(path).isExecutable())
            return path;
    }
    return {};
}

void setRawDecoderRunner(RawDecoderRunner runner)
{
    const std::lock_guard<std::mutex> lock(g_runnerMutex);
    g_runner = std::move(runner);
}

RawReply RunRawDecoder(const RawRequest& request, const QByteArray& bytes, DataStorage::ProgressData* progress)
{
    RawDecoderRunner runner;
    {
        const std::lock_guard<std::mutex> lock(g_runnerMutex);
        runner = g_runner;
    }
    return runner ? runner(request, bytes, progress) : RunRawDecoderProcess(request, bytes, progress);
}

RawReply RunRawDecoderProcess(const RawRequest& request, const QByteArray& bytes, DataStorage::ProgressData* progress)
{
    const QString path = rawDecoderPath();
    if (path.isEmpty())
        return noDecoderReply(QStringLiteral("the camera raw decoder %1 is not installed beside the program")
                                  .arg(QLatin1String(kDecoderName)));
    const RawDecoderLimits limits = rawDecoderLimits();
    DecoderChannels channels;
    if (const QString why = openChannels(channels, bytes); !why.isEmpty())
        return noDecoderReply(why);
    const std::string program = QFile::encodeName(path).toStdString();
    pid_t child = -1;
    const int spawned = spawnDecoder(program, decoderArguments(program, request, limits), channels, child);
    if (spawned != 0)
        return noDecoderReply(QStringLiteral("the camera raw decoder %1 could not be started: %2")
                                  .arg(path, QString::fromLocal8Bit(std::strerror(spawned))));
    const RawReply answer = waitForDecoder(child, channels, limits.seconds, progress);
    for (const QString& line : answer.log)
        qCCritical(logCategory(), "%s", qPrintable(line));
    return answer;
}

QString rawOutcomeText(const RawReply& reply, RawTask task)
{
    const QLatin1String doing(task == RawTask::Identify ? "identifying" : "decoding");
    switch (reply.outcome) {
    case RawOutcome::Done:
    case RawOutcome::NotRaw:
    case RawOutcome::Damaged:
    case RawOutcome::NoDecoder:
    case RawOutcome::Failed:
        return reply.error.isEmpty() ? formatText("Damaged file!") : reply.error;
    case RawOutcome::NoMemory: {
        const FailureWords words = reply.bytesAsked > 0 ? describeFailure(OutOfMemory(size_t(reply.bytesAsked)))
                                                        : describeFailure(std::bad_alloc());
        return QStringLiteral("%1, %2 the camera raw file within its limit of %3 MB")
            .arg(QString::fromStdString(words.text), doing, thousandsOf(rawDecoderLimits().memoryBytes >> 20));
    }
    case RawOutcome::Crashed: {
        const char* name = sigabbrev_np(reply.signal);
        return textWithCause("Damaged file!",
                             QStringLiteral("LibRaw 0.20 crashes %1 it: signal %2")
                                 .arg(doing)
                                 .arg(name ? QStringLiteral("SIG") + QLatin1String(name)
                                           : QString::number(reply.signal)));
    }
    case RawOutcome::Killed: {
        const char* name = sigabbrev_np(reply.signal);
        return QStringLiteral("The camera raw decoder was ended from outside (signal %1) before it finished")
            .arg(name ? QStringLiteral("SIG") + QLatin1String(name) : QString::number(reply.signal));
    }
    case RawOutcome::OverTime:
        return QStringLiteral("LibRaw did not finish %1 it within %2 s").arg(doing).arg(rawDecoderLimits().seconds);
    case RawOutcome::Canceled:
        return formatText("Canceled by user");
    }
    return formatText("Damaged file!");
}

namespace {

// The decoder's progress: the fraction after each step, written to the
// pipe (never blocking: a full pipe drops a value, the next one follows).
class PipeProgress : public DataStorage::ProgressData {
public:
    explicit PipeProgress(int fd) : fd_(fd) {}
    void step() override
    {
        DataStorage::ProgressData::step();
        publish();
    }
    void stepBy(int n) override
    {
        DataStorage::ProgressData::stepBy(n);
        publish();
    }

private:
    void publish()
    {
        const double v = value();
        const int thousandths = int(v * 1000);
        if (thousandths <= last_.load(std::memory_order_relaxed))
            return;
        last_.store(thousandths, std::memory_order_relaxed);
        [[maybe_unused]] const ssize_t n = ::write(fd_, &v, sizeof v);
    }
    int fd_;
    std::atomic<int> last_{-1};
};

bool parseNumber(const char* text, quint64& value)
{
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0')
        return false;
    value = n;
    return true;
}

} // namespace

int RawDecoderMain(int argc, char** argv)
{
    // A hostile file leaves no core dump of the decoder, and the system's
    // memory killer takes the decoder before the program that waits for it.
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (const int adjust = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC); adjust >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(adjust, "1000", 4);
        ::close(adjust);
    }
    quint64 task = 0, flags = 0, side = 0, memory = 0, testBytes = 0;
    if (argc != 6 || !parseNumber(argv[1], task) || !parseNumber(argv[2], flags) || !parseNumber(argv[3], side) ||
        !parseNumber(argv[4], memory) || !parseNumber(argv[5], testBytes))
        return 64;
#ifndef PELOR_SANITIZED_BUILD
    // The sanitizers reserve terabytes of address space for their shadow
    // memory: their builds run the decoder without this limit.
    if (memory > 0) {
        const rlimit space{rlim_t(memory), rlim_t(memory)};
        ::setrlimit(RLIMIT_AS, &space);
    }
#endif
    ::fcntl(kProgressFd, F_SETFL, O_NONBLOCK);
    struct stat st {};
    if (::fstat(kBytesFd, &st) != 0 || st.st_size < 0 || st.st_size > kMaxRawFileBytes)
        return 65;
    RawReply reply;
    QFile out;
    try {
        int appArgc = 1;
        QCoreApplication app(appArgc, argv);
        QByteArray bytes;
        if (st.st_size > 0) {
            void* mapped = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, kBytesFd, 0);
            if (mapped == MAP_FAILED)
                throw std::bad_alloc();
            bytes = QByteArray::fromRawData(static_cast<const char*>(mapped), int(st.st_size));
        }
        RawRequest request;
        request.task = RawTask(int(task));
        request.metadata = flags & 1;
        request.storeRawData = flags & 2;
        request.preview = flags & 4;
        request.side = int(std::min<quint64>(side, 1 << 20));
        request.testBytes = testBytes;
        // The task's stages in a range of their own, as the program's load
        // opens one around them.
        PipeProgress progress(kProgressFd);
        {
            const DataStorage::ProgressStage stage(&progress);
            reply = RunRawTask(request, bytes, &progress);
        }
        if (!out.open(kReplyFd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) || !WriteRawReply(out, reply) ||
            !out.flush())
            ::_exit(66);
    } catch (const std::bad_alloc& failure) {
        // Out of memory while writing the reply: the short one.
        RawReply none;
        none.outcome = RawOutcome::NoMemory;
        if (const auto* known = dynamic_cast<const OutOfMemory*>(&failure))
            none.bytesAsked = known->bytes();
        if (::ftruncate(kReplyFd, 0) != 0 || ::lseek(kReplyFd, 0, SEEK_SET) != 0)
            ::_exit(67);
        QFile shortOut;
        if (!shortOut.open(kReplyFd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
            !WriteRawReply(shortOut, none) || !shortOut.flush())
            ::_exit(67);
    } catch (...) {
        ::_exit(68);
    }
    // Ended at once: nothing of the program's exit handlers runs here.
    ::_exit(0);
}

} // namespace Pelor::Document::FileFormat
