#include "RPC/platform/RpcPlatform.h"

#include "app/KernelUtils.h"
#include "app/VisibleText.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTextDocument>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/utsname.h>
#include <unistd.h>

namespace Pelor::RPC::platform {

bool isProcessAlive(uint32_t pid)
{
    if (pid == 0)
        return true;
    if (::kill(pid_t(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

std::string systemInfoLine()
{
    struct utsname name {};
    std::string release = ::uname(&name) == 0 ? name.release : "unknown";
    long processors = ::sysconf(_SC_NPROCESSORS_ONLN);
    long long memory = static_cast<long long>(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
    return "Linux " + release + " (x86_64)  Processors:" + std::to_string(processors) +
           " RAM:" + std::to_string(memory >> 20) + "Mb";
}

bool alertsNonBlocking()
{
    if (Pelor::headlessRun())
        return true;
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

void chooseUsablePlatform()
{
    auto set = [](const char* name) {
        const char* v = std::getenv(name);
        return v && v[0];
    };
    if (!set("QT_QPA_PLATFORM") && !set("DISPLAY") && !set("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "no display: the offscreen platform is used\n");
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
}

void showAlert(const char* title, const char* text)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || alertsNonBlocking() || QThread::currentThread() != app->thread()) {
        std::fprintf(stderr, "%s: %s\n", visibleText(QByteArray(title)).toUtf8().constData(),
                     visibleLines(QString::fromUtf8(text)).toUtf8().constData());
        std::fflush(stderr);
        return;
    }
    // Outside words as they are, never drawn as markup: the title as plain
    // text, the words escaped (the informative text has no plain form).
    QMessageBox box(QMessageBox::Critical, visibleText(QByteArray(title)), visibleText(QByteArray(title)));
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(Qt::convertFromPlainText(visibleLines(QString::fromUtf8(text))));
    box.addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole);
    box.exec();
}

} // namespace Pelor::RPC::platform
