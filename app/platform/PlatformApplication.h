#pragma once

// The process's platform application object. It is installed once, before
// anything else creates an application object, and serves the one-shot
// left-mouse-release hook: once armed, the next left-button release anywhere
// in the application is consumed and handed to the callback instead. It sits
// on top of QApplication's event handling as an application-wide event filter
// of whichever application object exists while the hook is armed.

#include <QObject>

class QEvent;

class NSPelorApplication : public QObject {
    Q_OBJECT
public:
    using Callback = void (*)(void* context, NSPelorApplication* application, QEvent* event);

    // The process's shared instance, created on the first call.
    static NSPelorApplication* sharedApplication();

    // Clears the hook, then runs the application's event loop (when an
    // application object exists) and returns its exit code.
    int run();
    // Arms the hook for one release; a second call before the release
    // replaces the callback and the context.
    void catchMouseRelease(Callback callback, void* context);
    // Delivers an event: an armed hook takes a left-button release (and
    // disarms); every other event goes to the application as usual. Returns
    // whether the event was taken by the hook or accepted by its receiver.
    bool sendEvent(QObject* receiver, QEvent* event);
    // Bringing the application to the front: the window manager decides on
    // Linux, so nothing is done.
    void activateIgnoringOtherApps() {}

    bool isHookArmed() const { return _catchMouseRelease != 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    NSPelorApplication() = default;
    bool takeRelease(QEvent* event);
    void attach();
    void detach();

    int _catchMouseRelease = 0;
    Callback _callback = nullptr;
    void* _userData = nullptr;
    QObject* _filtered = nullptr;
};

// Makes an NSPelorApplication the process's shared platform application.
void installPlatformApplication();
