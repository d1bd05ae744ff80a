// Starts the logger as the process entry does in slave mode and sends a fixed
// set of messages, so that tests can read the log file and standard error that
// a real process produces. Argument 1: the log path, or "-" for the default.

#include "app/KernelUtils.h"
#include "app/Logger.h"

#include <QLoggingCategory>

#include <cstring>
#include <thread>

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "-") != 0)
        setLogPath(argv[1]);
    initLogger();
    initLogger(); // the second call does nothing

    const QLoggingCategory& kernel = Pelor::logCategory();
    QLoggingCategory qtCat("qt.probe");
    QLoggingCategory dsCat("lib.ds");
    qCDebug(kernel, "kernel debug");
    qCInfo(kernel, "kernel info");
    qCWarning(kernel, "kernel warning");
    qCCritical(kernel, "kernel critical");
    qCDebug(dsCat, "ds debug");
    qCWarning(dsCat, "ds warning");
    qCInfo(qtCat, "qt info");
    qCDebug(qtCat, "qt debug");
    QMessageLogger("a.cpp", 10, "f", "lib.kernel").critical("positioned");
    QMessageLogger("a.cpp", 10, "f", "lib.kernel").warning("not positioned");
    qCCritical(kernel, "ends with a line end\n");
    std::thread([&] { qCCritical(kernel, "from a worker"); }).join();
    return 0;
}
