#include "RPC/HostCalls.h"

#include "RPC/GlueAPI.h"
#include "RPC/HostPlane.h"
#include "RPC/platform/RpcPlatform.h"
#include "app/PelorApplication.h"
#include "app/VisibleText.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QThread>

#include <cstdio>
#include <exception>

namespace Pelor::Glue {

namespace {

FilterRecord* theCurrentRecord = nullptr;

const QLoggingCategory& pluginCategory() { return hostPluginLogCategory(); }

} // namespace

FilterRecord* currentFilterRecord() { return theCurrentRecord; }
void setCurrentFilterRecord(FilterRecord* record) { theCurrentRecord = record; }

std::mutex& hostCallMutex()
{
    static std::mutex mutex;
    return mutex;
}

OSErr hostAdvanceState()
{
    std::lock_guard<std::mutex> lock(hostCallMutex());
    FilterRecord* f = theCurrentRecord;
    return f && f->advanceState ? f->advanceState() : OSErr(-1);
}

PIHandle hostNewHandle(int32_t size)
{
    std::lock_guard<std::mutex> lock(hostCallMutex());
    FilterRecord* f = theCurrentRecord;
    return f && f->handleProcs ? f->handleProcs->newHandle(size) : 0;
}

void hostDisposeHandle(PIHandle h)
{
    std::lock_guard<std::mutex> lock(hostCallMutex());
    FilterRecord* f = theCurrentRecord;
    if (f && f->handleProcs)
        f->handleProcs->disposeHandle(h);
}

int32_t hostGetHandleSize(PIHandle h)
{
    std::lock_guard<std::mutex> lock(hostCallMutex());
    FilterRecord* f = theCurrentRecord;
    return f && f->handleProcs ? f->handleProcs->getSize(h) : 0;
}

char* hostLockHandle(PIHandle h, bool moveHigh, int32_t* size)
{
    std::lock_guard<std::mutex> lock(hostCallMutex());
    FilterRecord* f = theCurrentRecord;
    char* bytes = f && f->handleProcs ? f->handleProcs->lock(h, moveHigh) : nullptr;
    if (size)
        *size = bytes ? lockedHandleSize(h) : 0;
    return bytes;
}

void hostUnlockHandle(PIHandle h)
{
    std::lock_guard<std::mutex> lock(hostCallMutex());
    FilterRecord* f = theCurrentRecord;
    if (f && f->handleProcs)
        f->handleProcs->unlock(h);
}

bool createPluginApplication()
{
    try {
        RPC::platform::chooseUsablePlatform();
        new PelorApplication();
        if (!QCoreApplication::instance()) {
            showRpcError("Application constructor failed");
            throw std::runtime_error("Application constructor failed");
        }
        QGuiApplication::setQuitOnLastWindowClosed(false);
        return true;
    } catch (...) {
        qCCritical(pluginCategory(), "Exception during Application initialization\n");
        showRpcError("Exception during Application initialization");
        return false;
    }
}

void destroyPluginApplication()
{
    qCDebug(pluginCategory(), "HU.Q1\n");
    qCDebug(pluginCategory(), "HU.Q2\n");
    try {
        delete QCoreApplication::instance();
        qCDebug(pluginCategory(), "HU.Q3\n");
    } catch (const std::exception& e) {
        qCDebug(pluginCategory(), "HU.Q4a\n");
        qCCritical(pluginCategory(), "Exception during Application cleanup: %s", e.what());
        showRpcError("Exception during Application cleanup");
    } catch (...) {
        qCDebug(pluginCategory(), "HU.Q4b\n");
        qCCritical(pluginCategory(), "Unknown Exception during Application cleanup\n");
        showRpcError("Exception during Application cleanup");
    }
    qCDebug(pluginCategory(), "HU.QE\n");
}

void showRpcError(const char* text)
{
    RPC::platform::showAlert("RPC Error", text ? text : "");
}

void showCriticalMessage(const QString& title, const QString& text)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (RPC::platform::alertsNonBlocking() || !qobject_cast<QApplication*>(app) ||
        QThread::currentThread() != app->thread()) {
        std::fprintf(stderr, "%s: %s\n", visibleText(title).toUtf8().constData(),
                     visibleLines(text).toUtf8().constData());
        return;
    }
    // Outside words as they are: a name holding markup is not drawn.
    QMessageBox box(QMessageBox::Critical, visibleText(title), visibleLines(text), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

} // namespace Pelor::Glue
