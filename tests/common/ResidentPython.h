#pragma once

// The tests' Python references run in processes forked from one resident
// interpreter per test program and thread (tests/common/resident_python.py),
// which imports numpy, tifffile, psd-tools and the like once: a fresh
// interpreter spent most of a short reference's time starting and
// importing them. Each run sees the caller's folder and environment, the
// input on its standard input, and nothing of an earlier run; its exit code,
// standard output and standard error come back as a fresh interpreter's
// would.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Pelor::Test {

struct PythonResult {
    // False when the run did not end by itself within the time given, or the
    // interpreter could not be started (`errors` tells which).
    bool finished = false;
    // The exit code, or minus the signal that ended the run.
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;

    bool ok() const { return finished && exitCode == 0; }
};

// Runs `interpreter arguments...` ("-c" and code, or a script, then its
// arguments) with `input` on standard input; `modules` are imported into the
// resident interpreter first (once; one that does not import is left to the
// run to fail on).
PythonResult runResidentPython(const QString& interpreter, const QStringList& arguments,
                               const QStringList& modules = {}, const QByteArray& input = {},
                               int timeoutMs = 120000);

// Runs `interpreter -c code args...` as runResidentPython does; true when it
// exits with 0, its standard output in `output`; its errors are logged
// when it does not.
bool runPythonCode(const QString& interpreter, const QString& code, const QStringList& args,
                   const QStringList& modules, QByteArray* output, int timeoutMs);

} // namespace Pelor::Test
