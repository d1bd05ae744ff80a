#pragma once

// Runs a program as a child of the test process without copying the test
// process: posix_spawn starts it on the caller's memory until it replaces
// itself, where QProcess forks, which copies the page tables of the whole
// test process for every start and makes the test process fault on every
// page it writes afterwards. In the tests that run outside readers and
// converters by the hundred, that copy was a fifth of the test process's
// profile, and under the address sanitizer (whose shadow memory the copy
// takes too) half of their system time.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

namespace Pelor::Test {

struct ChildRun {
    bool started = false;  // the program was found and began
    bool finished = false; // it ended by itself within the time given
    bool exited = false;   // it ended by exit(), not by a signal
    int exitCode = -1;     // its exit code, or minus the signal that ended it
    long peakKiB = 0;      // its peak resident size in kilobytes
    QByteArray output;
    QByteArray errors;

    // Ended by itself with 0, as QProcess's NormalExit with exit code 0.
    bool ok() const { return finished && exited && exitCode == 0; }
};

// Runs `program` (found on PATH when it has no slash) with `arguments`, in
// the caller's folder and environment, `input` on its standard input (then
// closed; without input, standard input reads nothing); standard output and
// standard error are kept. A program still running after `timeoutMs` is
// killed (finished stays false, with what it wrote until then).
// The program and arguments go as the file-name codec encodes them, as
// QProcess gives them: a name read from a folder reaches the child as its
// own bytes.
ChildRun runChild(const QString& program, const QStringList& arguments, const QByteArray& input = {},
                  int timeoutMs = 120000);

// The program and arguments as the bytes the overload above hands over (the
// file-name codec's), for the overload below.
std::vector<std::string> childArguments(const QString& program, const QStringList& arguments);

// The same with the arguments as bytes (the program's path first) and
// `environment`'s variables set in the child's copy of the caller's.
ChildRun runChild(const std::vector<std::string>& arguments,
                  const std::vector<std::pair<std::string, std::string>>& environment, const QByteArray& input = {},
                  int timeoutMs = 120000);

} // namespace Pelor::Test
