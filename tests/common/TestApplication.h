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
// What widgetApplication() makes: a plain QApplication unless a program's
// tests need a subclass (the product's application object, say) and set a
// maker before any test runs. Every case then shares that one object,
// whichever case asks first.
using WidgetApplicationMaker = QApplication* (*)(int& argc, char** argv);
inline WidgetApplicationMaker& widgetApplicationMaker()
{
    static WidgetApplicationMaker maker = nullptr;
    return maker;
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
    if (!QCoreApplication::instance()) {
        if (Detail::WidgetApplicationMaker maker = Detail::widgetApplicationMaker())
            maker(Detail::applicationArgc(), Detail::applicationArgv());
        else
            new QApplication(Detail::applicationArgc(), Detail::applicationArgv());
    }
    return *qApp;
}

} // namespace Pelor::Test
