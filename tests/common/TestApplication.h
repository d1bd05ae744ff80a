#pragma once

// The Qt application object of a test program: made on first use and kept
// for the rest of the program (Qt allows one per process). Tests that run
// event loops or queued connections need the core one; tests of widgets the
// widget one, which must then be the first one made.

#include <QApplication>
#include <QCoreApplication>

namespace Pelor::Test {

namespace Detail {
inline int& applicationArgc()
{
    static int argc = 1;
    return argc;
}
inline char** applicationArgv()
{
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    return argv;
}
} // namespace Detail

inline QCoreApplication& coreApplication()
{
    if (!QCoreApplication::instance())
        new QCoreApplication(Detail::applicationArgc(), Detail::applicationArgv());
    return *QCoreApplication::instance();
}

inline QApplication& widgetApplication()
{
    if (!QCoreApplication::instance())
        new QApplication(Detail::applicationArgc(), Detail::applicationArgv());
    return *qApp;
}

} // namespace Pelor::Test
