#include "tests/common/ResidentPython.h"

#include "tests/common/SourceTree.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtGlobal>

#include <map>
#include <memory>

namespace Pelor::Test {

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One resident interpreter: started on the first run, started again after a
// run it had to be killed for.
class Resident {
public:
    explicit Resident(const QString& interpreter) : interpreter_(interpreter) {}

    ~Resident()
    {
        // Its requests end, and so does it.
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            if (!process_.waitForFinished(10000))
                process_.kill();
            process_.waitForFinished(10000);
        }
    }

    PythonResult run(const QStringList& arguments, const QStringList& modules, const QByteArray& input,
                     int timeoutMs)
    {
        PythonResult result;
        if (process_.state() == QProcess::NotRunning) {
            process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process_.start(interpreter_,
                           {QString::fromStdString(sourceFile("tests/common/resident_python.py").string())});
            if (!process_.waitForStarted(30000)) {
                result.errors = "cannot start " + interpreter_.toUtf8();
                return result;
            }
        }
        const QString dir = QString::fromStdString(makeTempDir("python").string());
        const QString in = dir + QStringLiteral("/in"), out = dir + QStringLiteral("/out"),
                      err = dir + QStringLiteral("/err");
        {
            QFile file(in);
            if (!file.open(QIODevice::WriteOnly) || file.write(input) != input.size()) {
                result.errors = "cannot write the input to " + in.toUtf8();
                return result;
            }
        }
        QJsonObject environment;
        const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
        for (const QString& name : system.keys())
            environment.insert(name, system.value(name));
        const QJsonObject request{{"argv", QJsonArray::fromStringList(arguments)},
                                  {"cwd", QDir::currentPath()},
                                  {"env", environment},
                                  {"stdin", in},
                                  {"stdout", out},
                                  {"stderr", err},
                                  {"modules", QJsonArray::fromStringList(modules)}};
        process_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
        QByteArray answer;
        while (!answer.endsWith('\n')) {
            if (!process_.waitForReadyRead(timeoutMs)) {
                // Too long, or the interpreter is gone: the next run starts
                // another (the child ends with it).
                process_.kill();
                process_.waitForFinished(10000);
                result.output = readFile(out);
                result.errors = readFile(err) + "\n(the run did not end within " +
                                QByteArray::number(timeoutMs) + " ms)";
                return result;
            }
            answer += process_.readAll();
        }
        result.finished = true;
        result.exitCode = answer.trimmed().toInt();
        result.output = readFile(out);
        result.errors = readFile(err);
        QDir(dir).removeRecursively();
        return result;
    }

private:
    QString interpreter_;
    QProcess process_;
};

} // namespace

PythonResult runResidentPython(const QString& interpreter, const QStringList& arguments, const QStringList& modules,
                               const QByteArray& input, int timeoutMs)
{
    // A QProcess serves the thread that made it: one interpreter per thread.
    thread_local std::map<QString, std::unique_ptr<Resident>> residents;
    auto& resident = residents[interpreter];
    if (!resident)
        resident = std::make_unique<Resident>(interpreter);
    return resident->run(arguments, modules, input, timeoutMs);
}

bool runPythonCode(const QString& interpreter, const QString& code, const QStringList& args,
                   const QStringList& modules, QByteArray* output, int timeoutMs)
{
    const PythonResult run =
        runResidentPython(interpreter, QStringList{QStringLiteral("-c"), code} + args, modules, {}, timeoutMs);
    if (output)
        *output = run.output;
    if (!run.ok())
        qWarning("python failed: %s", run.errors.constData());
    return run.ok();
}

} // namespace Pelor::Test
