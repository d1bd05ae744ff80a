#pragma once

// Runs an independent reference written in Python (numpy, pycairo, shapely)
// on a test's input: the script text is given inline, the input goes to its
// standard input and its standard output comes back. Without the interpreter
// or one of the modules the test skips.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Pelor::Test {

struct PythonRun {
    // Empty when the script ran; otherwise why it could not (skip with it).
    QString skipReason;
    int exitCode = -1;
    QByteArray output;
    QByteArray errors;
};

PythonRun runPython(const QString& script, const QByteArray& input, const QStringList& modules);

} // namespace Pelor::Test
