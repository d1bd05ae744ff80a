// A stand-in for the camera raw decoder that lies as a hostile one would,
// started by the tests in its place (PELOR_RAW_DECODER). It takes the
// decoder's command line and descriptors (3 the file's bytes, 4 the reply,
// 5 the progress pipe) and does what its environment says:
//
//   PELOR_STAND_IN_REPLY     a file whose bytes it writes as its reply
//                            (nothing is written without one)
//   PELOR_STAND_IN_LENGTH    the reply file's length then (ftruncate: past
//                            what was written it reads as zeros it never
//                            wrote)
//   PELOR_STAND_IN_SEAL      "1": it seals its reply itself
//   PELOR_STAND_IN_CHILDREN  the children it leaves, in a comma-separated
//                            list: "pipe" holds the progress pipe, "map" a
//                            writable shared map of the reply, "sleep"
//                            nothing; each waits for a signal
//   PELOR_STAND_IN_PIDS      a file it writes its children's pids to, one a
//                            line, once each holds what it holds
//   PELOR_STAND_IN_END       how it ends: "exit N", "signal N" (it raises
//                            the signal), "stop" (it stops itself) or
//                            "wait" (it reports progress, then waits to be
//                            ended); "exit 0" without one
//
// Small on purpose: no Qt, nothing of the product's.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kReplyFd = 4, kProgressFd = 5;

std::string variable(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool writeAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool writeReply(const std::string& path)
{
    if (path.empty())
        return true;
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    char buffer[1 << 16];
    ssize_t n = 0;
    bool ok = true;
    while (ok && (n = ::read(in, buffer, sizeof buffer)) > 0)
        ok = writeAll(kReplyFd, buffer, size_t(n));
    ::close(in);
    return ok && n == 0;
}

// A child that holds what its kind says, tells `ready` so, and waits to be
// ended.
[[noreturn]] void child(const std::string& kind, int ready)
{
    if (kind != "pipe")
        ::close(kProgressFd);
    if (kind == "map") {
        struct stat st {};
        ::fstat(kReplyFd, &st);
        const size_t size = st.st_size > 0 ? size_t(st.st_size) : 4096;
        if (::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, kReplyFd, 0) == MAP_FAILED)
            ::_exit(90);
    }
    ::close(kReplyFd);
    ::close(3);
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
        ::_exit(91);
    ::close(ready);
    for (;;)
        ::pause();
}

bool startChildren(const std::string& kinds, const std::string& pidsPath)
{
    std::vector<pid_t> pids;
    size_t from = 0;
    while (from < kinds.size()) {
        const size_t comma = kinds.find(',', from);
        const std::string kind = kinds.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        from = comma == std::string::npos ? kinds.size() : comma + 1;
        int ready[2];
        if (::pipe(ready) != 0)
            return false;
        const pid_t pid = ::fork();
        if (pid < 0)
            return false;
        if (pid == 0) {
            ::close(ready[0]);
            child(kind, ready[1]);
        }
        ::close(ready[1]);
        char byte = 0;
        const bool held = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        if (!held)
            return false;
        pids.push_back(pid);
    }
    if (pidsPath.empty())
        return true;
    std::string lines;
    for (pid_t pid : pids)
        lines += std::to_string(pid) + "\n";
    const int out = ::open(pidsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const bool written = out >= 0 && writeAll(out, lines.data(), lines.size());
    if (out >= 0)
        ::close(out);
    return written;
}

} // namespace

int main()
{
    if (!writeReply(variable("PELOR_STAND_IN_REPLY")))
        return 80;
    const std::string length = variable("PELOR_STAND_IN_LENGTH");
    if (!length.empty() && ::ftruncate(kReplyFd, off_t(std::strtoll(length.c_str(), nullptr, 10))) != 0)
        return 81;
    if (variable("PELOR_STAND_IN_SEAL") == "1" &&
        ::fcntl(kReplyFd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return 82;
    if (!startChildren(variable("PELOR_STAND_IN_CHILDREN"), variable("PELOR_STAND_IN_PIDS")))
        return 83;
    const std::string end = variable("PELOR_STAND_IN_END");
    if (end.rfind("exit ", 0) == 0)
        return std::atoi(end.c_str() + 5);
    if (end.rfind("signal ", 0) == 0) {
        // No core file of the stand-in's, as the decoder leaves none.
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const int signal = std::atoi(end.c_str() + 7);
        std::signal(signal, SIG_DFL);
        ::raise(signal);
        return 84;
    }
    if (end == "stop") {
        ::raise(SIGSTOP);
        return 85;
    }
    if (end == "wait") {
        const double half = 0.5;
        if (::write(kProgressFd, &half, sizeof half) != ssize_t(sizeof half))
            return 86;
        for (;;)
            ::pause();
    }
    return 0;
}
