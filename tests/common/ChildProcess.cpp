/*
 * Starts a program with pipes on its three standard streams, then feeds the input and gathers both
 * outputs in one poll loop on the calling thread, so a full pipe on one stream does not hold up
 * the others. The QString overload turns its words into bytes and hands them to the byte overload,
 * which does the work. That one opens the pipes, builds the argument and environment arrays,
 * spawns, and closes its copies of the child's ends before the loop. Afterwards the child is
 * killed if time ran out, and wait4 collects its status and peak memory.
 */
#include "tests/common/ChildProcess.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Pelor::Test {

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    bool open() // both ends closed on exec: the child gets its own by dup2
    {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0)
            return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    // Takes the descriptor by reference and leaves -1 in it, so closing twice does nothing, and
    // the destructor closes only what is still open on whichever path runChild returns.
    static void close(int& fd)
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ~Pipe()
    {
        close(read);
        close(write);
    }
};

} // namespace

std::vector<std::string> childArguments(const QString& program, const QStringList& arguments)
{
    std::vector<std::string> words;
    words.push_back(QFile::encodeName(program).toStdString());
    for (const QString& argument : arguments)
        words.push_back(QFile::encodeName(argument).toStdString());
    return words;
}

ChildRun runChild(const QString& program, const QStringList& arguments, const QByteArray& input, int timeoutMs)
{
    return runChild(childArguments(program, arguments), {}, input, timeoutMs);
}

ChildRun runChild(const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment, const QByteArray& input,
                  int timeoutMs)
{
    // Empty arguments, a pipe that cannot be opened and a failed spawn all return this record as
    // it stands, with started false and exitCode -1.
    ChildRun run;
    if (arguments.empty())
        return run;
    Pipe in, out, err;
    if (!in.open() || !out.open() || !err.open())
        return run;

    // A copy, because argv needs writable char pointers. They point into these strings, so words
    // must stay unchanged until the spawn call is done.
    std::vector<std::string> words(arguments);
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The caller's variables, those named in `environment` replaced.
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        const std::string variable(*v);
        // "PATH=/bin" gives the name "PATH"; an entry without '=' is taken whole as its name,
        // since substr stops at the end of the string.
        const std::string name = variable.substr(0, variable.find('='));
        if (std::none_of(environment.begin(), environment.end(), [&name](const auto& e) { return e.first == name; }))
            variables.push_back(variable);
    }
    for (auto e = environment.begin(); e != environment.end(); ++e)
        if (std::none_of(e + 1, environment.end(), [e](const auto& later) { return later.first == e->first; }))
            variables.push_back(e->first + "=" + e->second); // the last of a name, as setenv leaves it
    // Pointers are taken only once variables is complete: a later push_back could move the strings
    // and leave earlier pointers dangling.
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    // The child starts with the default signal dispositions and no blocked
    // signals, as a forked and exec'd child of a plain process would.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = arguments.front().find('/') != std::string::npos
                            ? posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data())
                            : posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent must drop its copies of the child's ends. While it held out.write or err.write
    // itself, reading those pipes would never reach end of file.
    Pipe::close(in.read);
    Pipe::close(out.write);
    Pipe::close(err.write);
    // posix_spawn returns the error number itself, and 0 means that pid is set.
    if (spawned != 0)
        return run;
    run.started = true;

    // Writes to a child that stopped reading fail instead of ending the test;
    // reads never wait on a pipe that a process the child left behind holds.
    for (const int fd : {in.write, out.read, err.read})
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    qsizetype written = 0;
    if (input.isEmpty())
        Pipe::close(in.write);
    // Readable once the child has ended: its output is then read to the end
    // of what it wrote, however long a process it started keeps the pipes.
    int ended = int(syscall(SYS_pidfd_open, pid, 0));
    // Empties one pipe into its buffer until it would block or ends. The parameter has to be
    // out.read or err.read itself, not a copy: its address picks the buffer, and the -1 that close
    // stores in it is what the loop's condition looks at. EAGAIN leaves the descriptor open for a
    // later round.
    const auto readFrom = [&run, &out](int& fd) {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                (&fd == &out.read ? run.output : run.errors).append(buffer, qsizetype(n));
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                Pipe::close(fd);
            if (n < 0 && errno == EINTR)
                continue;
            return;
        }
    };

    // Fixed once before the loop, so each poll gets only the time that remains, however many
    // rounds came before; the steady clock ignores changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    while (out.read >= 0 || err.read >= 0) {
        // Rebuilt every round, because descriptors drop out as they close.
        std::vector<pollfd> fds;
        if (out.read >= 0)
            fds.push_back({out.read, POLLIN, 0});
        if (err.read >= 0)
            fds.push_back({err.read, POLLIN, 0});
        if (in.write >= 0)
            fds.push_back({in.write, POLLOUT, 0});
        if (ended >= 0)
            fds.push_back({ended, POLLIN, 0});
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        // The cap keeps the remaining milliseconds within int for the cast.
        const int ready = poll(fds.data(), nfds_t(fds.size()), int(std::min<long long>(left, 1 << 30)));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        // Only noted here and acted on after the whole set is handled, so that the final reads
        // come last.
        bool exited = false;
        for (const pollfd& p : fds) {
            if (p.revents == 0)
                continue;
            if (p.fd == ended) {
                exited = true;
            } else if (p.fd == in.write) {
                // A pipe may take only part of the input. With 100000 bytes to send and 65536
                // taken, written becomes 65536 and the next round offers the remaining 34464.
                const ssize_t n = ::write(in.write, input.constData() + written, size_t(input.size() - written));
                if (n > 0)
                    written += n;
                if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size())
                    Pipe::close(in.write);
            } else {
                readFrom(p.fd == out.read ? out.read : err.read);
            }
        }
        // The child can write no more, but its last bytes may still lie in the pipes. These reads
        // take them and stop at EAGAIN if another process still holds a write end, where waiting
        // for end of file could last until the deadline.
        if (exited) {
            if (out.read >= 0)
                readFrom(out.read);
            if (err.read >= 0)
                readFrom(err.read);
            break;
        }
    }
    Pipe::close(ended);
    Pipe::close(in.write);
    // Must come before wait4: until the child is collected, its pid is not given to another
    // process.
    if (timedOut)
        kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    // Also needed after the kill, or the child would stay behind as a zombie; a signal that
    // interrupts the wait only repeats it.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.peakKiB = usage.ru_maxrss;
    run.finished = !timedOut;
    run.exited = WIFEXITED(status);
    // exit(3) gives 3, and a child ended by SIGKILL gives -9, which is also what a timed-out run
    // shows beside finished false.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? -WTERMSIG(status) : -1;
    return run;
}

} // namespace Pelor::Test
