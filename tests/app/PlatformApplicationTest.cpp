/*
 * Exercises the one-shot mouse release hook of the shared application object. The fixture builds a
 * QApplication, installs the platform application and fetches the shared object; each test then
 * arms the hook with a callback and a context pointer. The callback's record and a counting widget
 * together show whether a release was diverted or delivered.
 */
#include "app/platform/PlatformApplication.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Names of this file, apart from those of the files it is compiled with.
namespace PlatformApplicationTestFile {

namespace {

// Counts the releases that reach it.
class ReleaseCounter : public QWidget {
public:
    int releases = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

struct Hit {
    int calls = 0;
    NSPelorApplication* app = nullptr;
    QEvent::Type type = QEvent::None;
};

void record(void* context, NSPelorApplication* app, QEvent* event)
{
    // The context is the address given when the hook was armed, so it has to be a Hit that is
    // still alive when the release comes.
    auto* hit = static_cast<Hit*>(context);
    ++hit->calls;
    hit->app = app;
    hit->type = event->type();
}

QMouseEvent release(Qt::MouseButton button)
{
    return QMouseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), button, Qt::NoButton, Qt::NoModifier);
}

class MouseReleaseHook : public ::testing::Test {
protected:
    void SetUp() override
    {
        installPlatformApplication();
        shared = NSPelorApplication::sharedApplication();
    }
    // QApplication keeps using argc and argv after its constructor, so they are declared ahead of
    // it: built earlier, destroyed later.
    int argc = 1;
    char name[8] = "test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    NSPelorApplication* shared = nullptr;
};

TEST_F(MouseReleaseHook, ArmedHookConsumesOneLeftRelease)
{
    ReleaseCounter w;
    Hit hit;
    shared->catchMouseRelease(&record, &hit);
    auto right = release(Qt::RightButton);
    QApplication::sendEvent(&w, &right);
    EXPECT_EQ(hit.calls, 0);
    EXPECT_EQ(w.releases, 1);
    auto left = release(Qt::LeftButton);
    QApplication::sendEvent(&w, &left);
    EXPECT_EQ(hit.calls, 1);
    EXPECT_EQ(hit.app, shared);
    EXPECT_EQ(hit.type, QEvent::MouseButtonRelease);
    EXPECT_EQ(w.releases, 1) << "the release was not consumed";
    EXPECT_FALSE(shared->isHookArmed());
    auto again = release(Qt::LeftButton);
    QApplication::sendEvent(&w, &again);
    EXPECT_EQ(hit.calls, 1);
    EXPECT_EQ(w.releases, 2);
}

TEST_F(MouseReleaseHook, SecondArmingReplacesTheFirstCallback)
{
    ReleaseCounter w;
    Hit first, second;
    shared->catchMouseRelease(&record, &first);
    shared->catchMouseRelease(&record, &second);
    auto left = release(Qt::LeftButton);
    // Goes through the shared object here, not through QApplication as above; the hook has to work
    // on both paths.
    shared->sendEvent(&w, &left);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.calls, 1);
    EXPECT_EQ(w.releases, 0);
}

TEST_F(MouseReleaseHook, RunClearsTheHook)
{
    Hit hit;
    shared->catchMouseRelease(&record, &hit);
    // Queued, so that it takes effect inside the event loop that run() starts. A direct quit()
    // before the loop would be lost and run() would not return.
    QMetaObject::invokeMethod(&app, "quit", Qt::QueuedConnection);
    EXPECT_EQ(shared->run(), 0);
    EXPECT_FALSE(shared->isHookArmed());
}

} // namespace

} // namespace PlatformApplicationTestFile
