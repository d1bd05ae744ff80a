// The camera raw decoder as a process of its own (RawDecoder.h): where it
// is, its limits, its start with posix_spawn, the wait for it, its reply;
// and the decoder's own main.

#include "fileformat/raw/RawDecoder.h"

#include "app/Locations.h"
#include "app/MemoryFailure.h"
#include "app/PelorApplication.h"
#include "app/VisibleText.h"
#include "datastorage/core/ImageLimits.h"
#include "datastorage/core/ProgressData.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/raw/FileFormatLibRaw.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QThread>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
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
std::atomic<bool> g_settingsRead{false};
std::mutex g_firstSettingsRead;

std::mutex g_runnerMutex;
RawDecoderRunner g_runner;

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

// The reply file mapped for reading, unmapped with the object.
class MappedReply {
public:
    MappedReply(int fd, size_t size) : size_(size)
    {
        if (size > 0) {
            void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
            data_ = mapped == MAP_FAILED ? nullptr : static_cast<const char*>(mapped);
        }
    }
    ~MappedReply()
    {
        if (data_)
            ::munmap(const_cast<char*>(data_), size_);
    }
    MappedReply(const MappedReply&) = delete;
    MappedReply& operator=(const MappedReply&) = delete;
    bool mapped() const { return data_ || size_ == 0; }
    const char* data() const { return data_; }

private:
    const char* data_ = nullptr;
    size_t size_;
};

RawReply failedReply(const QString& why)
{
    RawReply reply;
    reply.outcome = RawOutcome::Failed;
    reply.error = why;
    return reply;
}

QString errorWords(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The reply file of a decoder that exited 0 sealed against any change (a
// process the decoder left behind could shrink it under the mapping): 0, or
// the error number. Sealed while such a process still lives, so that one
// holding a writable map of it is seen (EBUSY), not killed a moment before.
int sealReply(int replyFd)
{
    return ::fcntl(replyFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0 ? 0 : errno;
}

// The sealed reply: written at all, its size checked against what the task
// can produce and every byte of it written (a file made long with ftruncate
// costs the decoder nothing and reads as zeros) before it is mapped, then
// read, and the memory limit it names checked against the one asked for.
RawReply readReplyFile(int replyFd, int sealed, const RawRequest& request, quint64 askedMemory)
{
    if (sealed == EBUSY)
        return failedReply(QStringLiteral("the camera raw decoder's reply is still open for writing elsewhere: %1")
                               .arg(errorWords(sealed)));
    if (sealed == EPERM)
        return failedReply(QStringLiteral("the camera raw decoder sealed its reply itself"));
    if (sealed != 0)
        return failedReply(QStringLiteral("the camera raw decoder's reply cannot be sealed: %1").arg(errorWords(sealed)));
    struct stat st {};
    if (::fstat(replyFd, &st) != 0 || st.st_size < 0)
        return failedReply(QStringLiteral("the camera raw decoder's reply cannot be read: %1").arg(errorWords(errno)));
    if (st.st_size == 0)
        return failedReply(QStringLiteral("the camera raw decoder ended without a reply"));
    const quint64 most = RawReplyBytesLimit(request);
    if (quint64(st.st_size) > most)
        return failedReply(QStringLiteral("the camera raw decoder's reply does not read: %1, more than the %2 "
                                          "its task can take")
                               .arg(countOf(quint64(st.st_size), "byte", "bytes"), countText(most)));
    const off_t hole = ::lseek(replyFd, 0, SEEK_HOLE);
    if (hole < 0)
        return failedReply(QStringLiteral("the camera raw decoder's reply cannot be read: %1").arg(errorWords(errno)));
    if (hole != st.st_size)
        return failedReply(QStringLiteral("the camera raw decoder's reply does not read: bytes it never wrote at "
                                          "offset %1 of its %2")
                               .arg(countText(quint64(hole)), countText(quint64(st.st_size))));
    const MappedReply mapped(replyFd, size_t(st.st_size));
    if (!mapped.mapped())
        return failedReply(QStringLiteral("the camera raw decoder's reply cannot be read: %1").arg(errorWords(errno)));
    RawReply reply;
    QString why;
    if (!ReadRawReply(mapped.data(), size_t(st.st_size), request, reply, why))
        return failedReply(QStringLiteral("the camera raw decoder's reply does not read: %1").arg(why));
    // The decoder sets the limit asked for, or a lower one it inherited: a
    // reply that names another cannot be its.
    if (reply.memoryLimit > askedMemory || (reply.memoryLimitInherited && reply.memoryLimit == askedMemory))
        return failedReply(QStringLiteral("the camera raw decoder's reply does not read: %1 memory limit of %2 MB, "
                                          "%3 the %4 MB asked for")
                               .arg(QLatin1String(reply.memoryLimitInherited ? "an inherited" : "a"),
                                    countText(reply.memoryLimit >> 20),
                                    QLatin1String(reply.memoryLimit > askedMemory ? "above" : "not below"),
                                    countText(askedMemory >> 20)));
    return reply;
}

// The child ended (as waitid tells it): its end, or its reply (sealed with
// the result `sealed`) when it exited 0.
RawReply childEnded(const siginfo_t& end, int replyFd, int sealed, const RawRequest& request, quint64 askedMemory)
{
    if (end.si_code == CLD_KILLED || end.si_code == CLD_DUMPED) {
        RawReply reply;
        const int signal = end.si_status;
        reply.signal = signal;
        reply.outcome = signal == SIGSEGV || signal == SIGBUS || signal == SIGABRT || signal == SIGFPE ||
                                signal == SIGILL
                            ? RawOutcome::Crashed
                        : signal == SIGXCPU ? RawOutcome::OverTime
                                            : RawOutcome::Killed;
        return reply;
    }
    if (end.si_code != CLD_EXITED || end.si_status != 0)
        return failedReply(QStringLiteral("the camera raw decoder ended with exit code %1").arg(end.si_status));
    return readReplyFile(replyFd, sealed, request, askedMemory);
}

// The application thread processes its events between the waits.
bool onApplicationThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The decoder's channels: the bytes in a sealed memory file, the reply in
// another (sealed once the decoder has ended), progress through a pipe
// whose reading end this process keeps.
struct DecoderChannels {
    Descriptor input, reply, progressRead, progressWrite;
};

// The channels opened and the file's bytes sealed in theirs; why not, or
// empty.
QString openChannels(DecoderChannels& channels, const QByteArray& bytes)
{
    channels.input.reset(moveDescriptorUp(::memfd_create("canvora-raw-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
    channels.reply.reset(moveDescriptorUp(::memfd_create("canvora-raw-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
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

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PELOR_ADDRESS_SANITIZER 1
#endif
#endif

// The decoder's environment: the program's. In the address-sanitizer build,
// which runs the decoder without an address-space limit (the sanitizer's
// shadow memory takes terabytes of it), a single allocation larger than the
// limit is refused instead (max_allocation_size_mb), so that a frame LibRaw
// cannot hold within the limit fails there too.
std::vector<std::string> decoderEnvironment(quint64 memoryBytes)
{
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.emplace_back(*entry);
#ifdef PELOR_ADDRESS_SANITIZER
    const std::string limit = "max_allocation_size_mb=" + std::to_string(std::max<quint64>(memoryBytes >> 20, 1));
    auto options = std::find_if(environment.begin(), environment.end(),
                                [](const std::string& e) { return e.rfind("ASAN_OPTIONS=", 0) == 0; });
    if (options == environment.end())
        environment.push_back("ASAN_OPTIONS=" + limit);
    else
        *options += ":" + limit;
#else
    (void)memoryBytes;
#endif
    return environment;
}

// The decoder started on its channels, which it finds on its descriptors 3
// to 5 (nothing else open, its standard ones on /dev/null), in a process
// group of its own (a terminal's interrupt or stop reaches the program
// alone; the decoder dies with the program); this process then keeps only
// the reading end of the progress pipe. 0, or the error number of the
// start.
int spawnDecoder(const std::string& program, std::vector<std::string> args, std::vector<std::string> environment,
                 DecoderChannels& channels, pid_t& child)
{
    std::vector<char*> argv, envp;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    for (std::string& entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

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
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    channels.progressWrite.reset();
    return spawned;
}

// Waits on the decoder through its process descriptor where the system
// gives one (else by its pid), with waitid's `options`.
int waitOnChild(pid_t child, int pidFd, siginfo_t& end, int options)
{
    std::memset(&end, 0, sizeof end);
    return pidFd >= 0 ? ::waitid(P_PIDFD, id_t(pidFd), &end, options) : ::waitid(P_PID, id_t(child), &end, options);
}

// The decoder's end, whatever ended it: its process group killed, so that
// nothing it started outlives it, then the decoder reaped. Until it is
// reaped the decoder keeps its pid, which is the group's id, so the kill
// reaches the group it leads and no other; it is killed by its pid too,
// had it left that group. A process that left the group is out of reach:
// by setsid, setpgid(0, 0), or setpgid into another group of the session
// (the program's own among them).
void endGroupAndReap(pid_t child, int pidFd)
{
    ::kill(-child, SIGKILL);
    ::kill(child, SIGKILL);
    siginfo_t end;
    while (waitOnChild(child, pidFd, end, WEXITED) < 0 && errno == EINTR) {
    }
}

// How the child stands: running, ended (not yet reaped, its end in `end`),
// stopped from outside, or no more a child of this process (reaped
// elsewhere: a SIGCHLD set to be ignored).
enum class ChildState { Running, Ended, Stopped, Lost };

ChildState lookAtChild(pid_t child, int pidFd, siginfo_t& end)
{
    while (waitOnChild(child, pidFd, end, WEXITED | WSTOPPED | WNOHANG | WNOWAIT) != 0)
        if (errno != EINTR)
            return ChildState::Lost;
    if (end.si_pid == 0)
        return ChildState::Running;
    return end.si_code == CLD_STOPPED ? ChildState::Stopped : ChildState::Ended;
}

// The last fraction of the task done that the decoder wrote since the last
// look, or -1; hungUp once the decoder has closed the pipe. One read a look,
// so that a decoder that writes without pause cannot keep the wait from its
// deadline and its cancel; writes of 8 bytes to a pipe are whole, so the
// last whole value read is the latest.
double latestFraction(int fd, bool& hungUp)
{
    if (hungUp)
        return -1;
    double values[512];
    const ssize_t n = ::read(fd, values, sizeof values);
    hungUp = n == 0;
    if (n < ssize_t(sizeof(double)))
        return -1;
    return values[size_t(n) / sizeof(double) - 1];
}

// Waits up to `milliseconds` for the decoder to end (its process
// descriptor, where the system gives one) or to write progress (until it
// has closed the pipe).
void waitForEvent(int pidFd, int progressFd, bool hungUp, int milliseconds)
{
    pollfd events[2];
    nfds_t count = 0;
    if (pidFd >= 0)
        events[count++] = {pidFd, POLLIN, 0};
    if (!hungUp)
        events[count++] = {progressFd, POLLIN, 0};
    if (pidFd < 0)
        milliseconds = std::min(milliseconds, 10);
    ::poll(count > 0 ? events : nullptr, count, milliseconds);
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

// A reply of an end the program chose or saw: the cancel, the time limit,
// a stop from outside.
RawReply endedHere(RawOutcome outcome, int signal = 0)
{
    RawReply answer;
    answer.outcome = outcome;
    answer.signal = signal;
    return answer;
}

// How often a wait off the application thread looks at the cancel and at
// a stop, which no descriptor tells.
constexpr int kLookEveryMs = 100;

// The wait for the decoder, its progress shown, the application's events
// processed between the waits on its thread (every 10 ms): its reply once
// it ends, or a cancel, the time limit or a stop from outside. The end is
// seen without reaping the decoder (WNOWAIT); on every end its process
// group is then killed and the decoder reaped (endGroupAndReap), before the
// reply of one that exited 0 is read.
RawReply waitForDecoder(pid_t child, const DecoderChannels& channels, const RawRequest& request,
                        const RawDecoderLimits& limits, DataStorage::ProgressData* progress)
{
    if (progress)
        progress->setTotal(1000);
    int shown = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
    const bool events = onApplicationThread();
    const Descriptor pidFd(int(::syscall(SYS_pidfd_open, child, 0)));
    bool hungUp = false;
    for (;;) {
        siginfo_t end;
        switch (lookAtChild(child, pidFd.get(), end)) {
        case ChildState::Ended: {
            const bool exited = end.si_code == CLD_EXITED && end.si_status == 0;
            const int sealed = exited ? sealReply(channels.reply.get()) : 0;
            endGroupAndReap(child, pidFd.get());
            return childEnded(end, channels.reply.get(), sealed, request, limits.memoryBytes);
        }
        case ChildState::Lost: {
            // Reaped elsewhere (this process ignores SIGCHLD, so the kernel
            // reaped the decoder as it ended): what it started still runs
            // in its group, whose id is the decoder's pid, and is killed.
            // A pid stays taken while any process of the group it names
            // lives (the decoder's process descriptor keeps no number), so
            // the kill reaches the decoder's group and no other; a group
            // already empty has given its pid back, which the kernel gives
            // out again only once its count has come round.
            const int why = errno;
            ::kill(-child, SIGKILL);
            return failedReply(
                QStringLiteral("the camera raw decoder's end could not be waited for: %1").arg(errorWords(why)));
        }
        case ChildState::Stopped:
            endGroupAndReap(child, pidFd.get());
            return endedHere(RawOutcome::Stopped, end.si_status);
        case ChildState::Running:
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if ((progress && progress->isCanceled()) || now >= deadline) {
            endGroupAndReap(child, pidFd.get());
            return endedHere(now >= deadline && !(progress && progress->isCanceled()) ? RawOutcome::OverTime
                                                                                       : RawOutcome::Canceled);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
        waitForEvent(pidFd.get(), channels.progressRead.get(), hungUp,
                     int(std::min<long long>(events ? 10 : kLookEveryMs, left)));
        showFraction(progress, latestFraction(channels.progressRead.get(), hungUp), shown);
        if (events)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

} // namespace

RawReply ReadRawReplyFile(int replyFd, const RawRequest& request, quint64 askedMemory)
{
    return readReplyFile(replyFd, sealReply(replyFd), request, askedMemory);
}

RawDecoderLimits defaultRawDecoderLimits()
{
    return {120, quint64(DataStorage::kMaxImagePixels) * kBytesPerPixel + kBaseBytes};
}

void loadRawDecoderSettings()
{
    const std::unique_ptr<QSettings> store = openApplicationSettings();
    bool ok = false;
    const int seconds = store->value(QStringLiteral("CameraRaw/TimeLimitSeconds")).toInt(&ok);
    g_settingSeconds = ok ? std::clamp(seconds, 1, 3600) : 0;
    const qulonglong megabytes = store->value(QStringLiteral("CameraRaw/MemoryLimitMB")).toULongLong(&ok);
    g_settingMemory = ok ? std::max<quint64>(std::min<quint64>(megabytes, quint64(1) << 40), 256) << 20 : 0;
    g_settingsRead = true;
}

void forgetRawDecoderSettings() { g_settingsRead = false; }

RawDecoderLimits rawDecoderLimits()
{
    {
        const std::lock_guard<std::mutex> lock(g_limitsMutex);
        if (g_overridden)
            return g_override;
    }
    // Each executable reads the store at its start; a process that did not
    // reads it at its first task, on whichever thread runs it.
    if (!g_settingsRead) {
        const std::lock_guard<std::mutex> lock(g_firstSettingsRead);
        if (!g_settingsRead)
            loadRawDecoderSettings();
    }
    RawDecoderLimits limits = defaultRawDecoderLimits();
    if (const int seconds = g_settingSeconds.load())
        limits.seconds = seconds;
    if (const quint64 memory = g_settingMemory.load())
        limits.memoryBytes = memory;
    return limits;
}

std::vector<std::string> RawDecoderCommandLine(const std::string& program, const RawRequest& request,
                                               const RawDecoderLimits& limits, long spawner)
{
    // Its task, the request's flags (metadata 1, the raw data kept 2, a
    // preview 4), the thumbnail's side, its memory limit, the bytes a test
    // allocation stops at, its time limit and the process that starts it.
    return {program,
            std::to_string(int(request.task)),
            std::to_string((request.metadata ? 1 : 0) | (request.storeRawData ? 2 : 0) | (request.preview ? 4 : 0)),
            std::to_string(request.side),
            std::to_string(limits.memoryBytes),
            std::to_string(request.testBytes),
            std::to_string(limits.seconds),
            std::to_string(spawner)};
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
    const int spawned = spawnDecoder(program, RawDecoderCommandLine(program, request, limits, long(::getpid())),
                                     decoderEnvironment(limits.memoryBytes), channels, child);
    if (spawned != 0)
        return noDecoderReply(QStringLiteral("the camera raw decoder %1 could not be started: %2")
                                  .arg(visibleText(path), QString::fromLocal8Bit(std::strerror(spawned))));
    const RawReply answer = waitForDecoder(child, channels, request, limits, progress);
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
        // The limit in force in the decoder (a task run in this process has
        // none: the configured one names it).
        const FailureWords words = reply.bytesAsked > 0 ? describeFailure(OutOfMemory(size_t(reply.bytesAsked)))
                                                        : describeFailure(std::bad_alloc());
        const quint64 configured = rawDecoderLimits().memoryBytes;
        const quint64 inForce = reply.memoryLimit > 0 ? reply.memoryLimit : configured;
        const QString text = QStringLiteral("%1, %2 the camera raw file within its limit of %3 MB")
                                 .arg(QString::fromStdString(words.text), doing, countText(inForce >> 20));
        if (!reply.memoryLimitInherited)
            return text;
        return text + QStringLiteral(", inherited from the program's own (the setting asks for %1 MB)")
                          .arg(countText(configured >> 20));
    }
    case RawOutcome::Crashed: {
        const char* name = sigabbrev_np(reply.signal);
        return textWithCause("Damaged file!",
                             QStringLiteral("LibRaw 0.20 crashes %1 it: signal %2")
                                 .arg(doing)
                                 .arg(name ? QStringLiteral("SIG") + QLatin1String(name)
                                           : QString::number(reply.signal)));
    }
    case RawOutcome::Killed:
    case RawOutcome::Stopped: {
        const char* name = sigabbrev_np(reply.signal);
        return QStringLiteral("The camera raw decoder was %1 from outside (signal %2) before it finished")
            .arg(QLatin1String(reply.outcome == RawOutcome::Killed ? "ended" : "stopped"),
                 name ? QStringLiteral("SIG") + QLatin1String(name) : QString::number(reply.signal));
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

namespace {

// The decoder's command line (RawDecoderCommandLine).
struct DecoderArguments {
    RawRequest request;
    quint64 memory = 0;
    quint64 seconds = 0;
    quint64 spawner = 0;
};

bool parseArguments(int argc, char** argv, DecoderArguments& args)
{
    quint64 task = 0, flags = 0, side = 0;
    if (argc != 8 || !parseNumber(argv[1], task) || !parseNumber(argv[2], flags) || !parseNumber(argv[3], side) ||
        !parseNumber(argv[4], args.memory) || !parseNumber(argv[5], args.request.testBytes) ||
        !parseNumber(argv[6], args.seconds) || !parseNumber(argv[7], args.spawner))
        return false;
    args.request.task = RawTask(int(std::min<quint64>(task, 1000)));
    args.request.metadata = flags & 1;
    args.request.storeRawData = flags & 2;
    args.request.preview = flags & 4;
    args.request.side = int(std::min<quint64>(side, 1 << 20));
    return true;
}

// First in line for the system's memory killer, before the process is made
// undumpable: that makes its /proc files root's, which an ordinary user's
// decoder could then no longer write.
void preferForMemoryKiller()
{
    if (const int adjust = ::open("/proc/self/oom_score_adj", O_WRONLY | O_CLOEXEC); adjust >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(adjust, "1000", 4);
        ::close(adjust);
    }
}

// The second line behind the death signal: processor time for the time
// limit on every processor the decoder may use, and a second more, so that
// the program's own limit always comes first while it waits; a decoder
// left running for nobody (its parent stopped, say) ends there.
void limitProcessorTime(quint64 seconds)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const quint64 processors =
        ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? quint64(std::max(CPU_COUNT(&cpus), 1)) : 1024;
    rlimit current{};
    if (seconds == 0 || ::getrlimit(RLIMIT_CPU, &current) != 0)
        return;
    const rlim_t soft = std::min<rlim_t>(rlim_t(std::min<quint64>(seconds, 3600) * processors + 1), current.rlim_cur);
    const rlimit limit{soft, std::min<rlim_t>(soft + 1, current.rlim_max)};
    ::setrlimit(RLIMIT_CPU, &limit);
}

// The address-space limit: the one asked for, or a lower one inherited
// (ulimit -v, a service's LimitAS=), which is then the one in force and
// told as such. The sanitizers reserve terabytes of address space for
// their shadow memory: their builds run the decoder without this limit,
// and their test task counts its own bytes against the one asked for.
void limitAddressSpace(quint64 asked, RawReply& reply)
{
    reply.memoryLimit = asked;
#ifndef PELOR_SANITIZED_BUILD
    rlimit current{};
    if (asked == 0 || ::getrlimit(RLIMIT_AS, &current) != 0)
        return;
    const quint64 inForce = std::min<quint64>(asked, quint64(current.rlim_cur));
    const rlimit space{rlim_t(inForce), rlim_t(inForce)};
    if (::setrlimit(RLIMIT_AS, &space) == 0) {
        reply.memoryLimit = inForce;
        reply.memoryLimitInherited = inForce < asked;
    }
#endif
}

// What the decoder may write: the reply its task can produce at most
// (RLIMIT_FSIZE bounds the reply file, a memory file whose pages nothing
// else limits). A write past it fails (EFBIG, the signal it would raise
// ignored), and so does the reply.
void limitReplySize(const RawRequest& request)
{
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit current{};
    if (::getrlimit(RLIMIT_FSIZE, &current) != 0)
        return;
    const rlim_t most = rlim_t(RawReplyBytesLimit(request));
    const rlimit limit{std::min(most, current.rlim_cur), std::min(most, current.rlim_max)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// The bytes on their descriptor, mapped; the task, its reply written.
// Exit codes: 65 bytes that do not map, 66 a reply that cannot be written,
// 67 not even the short reply of a want of memory, 68 any other failure.
[[noreturn]] void runAndReply(char** argv, const DecoderArguments& args, const RawReply& limits)
{
    struct stat st {};
    if (::fstat(kBytesFd, &st) != 0 || st.st_size < 0 || st.st_size > kMaxRawFileBytes)
        ::_exit(65);
    const auto keepLimits = [&](RawReply& reply) {
        reply.memoryLimit = limits.memoryLimit;
        reply.memoryLimitInherited = limits.memoryLimitInherited;
    };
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
        // The task's stages in a range of their own, as the program's load
        // opens one around them.
        PipeProgress progress(kProgressFd);
        RawReply reply;
        {
            const DataStorage::ProgressStage stage(&progress);
            reply = RunRawTask(args.request, bytes, &progress);
        }
        keepLimits(reply);
        QFile out;
        if (!out.open(kReplyFd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
            !WriteRawReply(out, args.request, reply) || !out.flush())
            ::_exit(66);
    } catch (const std::bad_alloc& failure) {
        // Out of memory while writing the reply: the short one.
        RawReply none;
        none.outcome = RawOutcome::NoMemory;
        keepLimits(none);
        if (const auto* known = dynamic_cast<const OutOfMemory*>(&failure))
            none.bytesAsked = known->bytes();
        QFile shortOut;
        if (::ftruncate(kReplyFd, 0) != 0 || ::lseek(kReplyFd, 0, SEEK_SET) != 0 ||
            !shortOut.open(kReplyFd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle) ||
            !WriteRawReply(shortOut, args.request, none) || !shortOut.flush())
            ::_exit(67);
    } catch (...) {
        ::_exit(68);
    }
    // Ended at once: nothing of the program's exit handlers runs here.
    ::_exit(0);
}

} // namespace

int RawDecoderMain(int argc, char** argv)
{
    // The decoder dies with the thread that started it: first, so that no
    // moment is left in which the program could end unseen. posix_spawn
    // gives no hook before the decoder runs, so a program that ended before
    // this line is seen by the parent having changed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    DecoderArguments args;
    if (!parseArguments(argc, argv, args))
        return 64;
    if (quint64(::getppid()) != args.spawner)
        return 70;
    preferForMemoryKiller();
    // A hostile file leaves no core dump of the decoder.
    ::prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    limitProcessorTime(args.seconds);
    limitReplySize(args.request);
    RawReply limits;
    limitAddressSpace(args.memory, limits);
    ::fcntl(kProgressFd, F_SETFL, O_NONBLOCK);
    runAndReply(argv, args, limits);
}

} // namespace Pelor::Document::FileFormat
