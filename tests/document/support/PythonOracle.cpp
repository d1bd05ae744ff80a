#include "tests/document/support/PythonOracle.h"

#include "tests/common/ResidentPython.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <map>

namespace Pelor::Test {

namespace PythonOracleDetail {
namespace {

// Debian's interpreter first: its packages are the ones the test tools
// install.
QString interpreter()
{
    if (QFileInfo::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

} // namespace
} // namespace PythonOracleDetail

PythonRun runPython(const QString& script, const QByteArray& input, const QStringList& modules)
{
    PythonRun run;
    const QString python = PythonOracleDetail::interpreter();
    if (python.isEmpty()) {
        run.skipReason = QStringLiteral("python3 is not installed");
        return run;
    }
    // Each module is looked for once per test program.
    static std::map<QString, bool> present;
    for (const QString& module : modules) {
        auto it = present.find(module);
        if (it == present.end()) {
            QProcess probe;
            probe.start(python, {QStringLiteral("-c"), QStringLiteral("import ") + module});
            it = present.emplace(module, probe.waitForFinished(30000) && probe.exitCode() == 0).first;
        }
        if (!it->second) {
            run.skipReason = QStringLiteral("the Python module %1 is not installed").arg(module);
            return run;
        }
    }
    const PythonResult result = runResidentPython(python, {QStringLiteral("-c"), script}, modules, input, 120000);
    if (!result.finished) {
        run.errors = "timed out";
        return run;
    }
    run.exitCode = result.exitCode;
    run.output = result.output;
    run.errors = result.errors;
    return run;
}

} // namespace Pelor::Test
