/*
 * Keeps a one-shot mouse hook on the current application object. Arming stores the callback and
 * installs the event filter; eventFilter and sendEvent both end in takeRelease, which disarms
 * before it calls back. _filtered names the application that carries the filter and is null
 * otherwise.
 */
#include "app/platform/PlatformApplication.h"

#include <QCoreApplication>
#include <QMouseEvent>

NSPelorApplication* NSPelorApplication::sharedApplication()
{
    // Lives until the process ends, like the platform's shared application.
    static NSPelorApplication* shared = new NSPelorApplication;
    return shared;
}

void installPlatformApplication()
{
    NSPelorApplication::sharedApplication();
}

int NSPelorApplication::run()
{
    _catchMouseRelease = 0;
    _callback = nullptr;
    _userData = nullptr;
    detach();
    return QCoreApplication::instance() ? QCoreApplication::exec() : 0;
}

void NSPelorApplication::catchMouseRelease(Callback callback, void* context)
{
    _catchMouseRelease = 1;
    _callback = callback;
    _userData = context;
    attach();
}

void NSPelorApplication::attach()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app == _filtered)
        return;
    detach();
    if (app) {
        app->installEventFilter(this);
        _filtered = app;
        // If the application dies first, this clears the pointer so that detach() does not touch a
        // dead object.
        connect(app, &QObject::destroyed, this, [this] { _filtered = nullptr; });
    }
}

void NSPelorApplication::detach()
{
    if (_filtered) {
        _filtered->removeEventFilter(this);
        // Otherwise the old application's destruction could later clear a pointer to a newer one.
        disconnect(_filtered, nullptr, this, nullptr);
        _filtered = nullptr;
    }
}

bool NSPelorApplication::takeRelease(QEvent* event)
{
    if (!_catchMouseRelease || event->type() != QEvent::MouseButtonRelease)
        return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    // Copied and cleared before the call, so the callback can arm the hook again without losing
    // it.
    Callback callback = _callback;
    void* context = _userData;
    _catchMouseRelease = 0;
    _callback = nullptr;
    _userData = nullptr;
    detach();
    if (callback)
        callback(context, this, event);
    return true;
}

bool NSPelorApplication::eventFilter(QObject*, QEvent* event)
{
    return takeRelease(event);
}

bool NSPelorApplication::sendEvent(QObject* receiver, QEvent* event)
{
    // An installed filter sees the event inside QCoreApplication::sendEvent; this covers a hook
    // armed with no application.
    if (!_filtered && takeRelease(event))
        return true;
    return QCoreApplication::sendEvent(receiver, event);
}
