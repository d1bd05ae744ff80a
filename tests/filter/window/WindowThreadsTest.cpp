// The window's two workers under load: option edits arrive while previews
// run (each edit cancels the running preview and asks for a new one), runs
// are cancelled part way and started again, the window is closed (it asks
// to interrupt, and closes once the run has stopped; Escape asks the same)
// and destroyed while a run is under way. Nothing deadlocks, and what is
// finally shown is the painting of the last options; a window destroyed
// during a run stores its presets before it stops the thread and writes its
// settings.
// (ThreadSanitizer cannot judge it: see tests/filter/CMakeLists.txt.)

#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/window/CalcThread.h"
#include "filter/window/FilterPreviewThread.h"
#include "tests/filter/styles/PanelTestSupport.h"
#include "tests/filter/window/WindowTestSupport.h"

#include "app/SettingsGroup.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLoggingCategory>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace WindowThreadsTestFile {

using namespace Pelor;
using namespace Pelor::Test;
using namespace Pelor::Filter;

TEST_F(WindowTest, EditsDuringPreviewsEndWithThePreviewOfTheLastOptions)
{
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    PelorParam* radius = w.form().panelPoster->form().posterDistanceDiff;
    for (int k = 0; k < 24; ++k) {
        userEdit(radius, 1 + k % 12);
        // A few turns of the event loop: some previews start, some are
        // cancelled by the next edit, some finish.
        for (int t = 0; t < k % 4; ++t)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    ASSERT_TRUE(waitFor([&] {
        return !w.isPreviewPending() && w.previewThread().records.comics.distanceDiff == 12 && w.previewThread().ok;
    }));
    StyleRecords r;
    w.panelRecord(StyleComics, r);
    DataStorage::PixelPlane expected;
    ASSERT_TRUE(Poster::FilterPreview(nullptr, r.comics, DataStorage::PixelPlane(w.data().sourcePyramid), expected,
                                      w.previewTool().Rect(), nullptr));
    EXPECT_EQ(rgbaBytes(w.previewThread().result), rgbaBytes(expected));
}

TEST_F(WindowTest, RunsCancelledPartWayAndRunAgain)
{
    setLivePreview(true);
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    // Cancel from the GUI thread while the run shows its pictures, after a
    // different number of them each time.
    for (int cancelAfter = 1; cancelAfter <= 3; ++cancelAfter) {
        int shown = 0;
        auto connection = QObject::connect(&w.calcThread(), &CalcThread::setAfter, &w.calcThread(), [&] {
            if (++shown == cancelAfter)
                w.exitCancel(), w.calcThread().setCancel();
        });
        userEdit(w.form().panelPoster->form().posterSegSmooth, cancelAfter);
        w.runFilter();
        QObject::disconnect(connection);
        EXPECT_FALSE(w.resultReady(StyleComics) && w.calcThread().progress.isCanceled());
    }
    setLivePreview(false);
    w.runFilter();
    ASSERT_TRUE(w.resultReady(StyleComics));
    EXPECT_EQ(rgbaBytes(w.data().workingResult), comicsPainting(host->image, comicsRecordOf(w)));
}

// The window closed while it paints, or Escape pressed: it asks whether to
// interrupt the run, as the progress strip's Cancel does. No paints on to
// the end and keeps the window; Yes stops the run, and a close goes on once
// the run has stopped. Before and after a run Escape asks nothing. The key
// goes to the widget with the focus, as a user's does.
TEST_F(WindowTest, ClosedOrEscapedDuringARunItAsksWhetherToInterruptIt)
{
    for (const bool closing : {true, false}) {
        const char* const how = closing ? "closed" : "Escape";
        window.reset();
        windowApplication().settingsGroup(QString()).remove(QString());
        result = 12345;
        setLivePreview(true);
        PluginUI& w = make();
        w.activateStyle(w.form().modeCombo->findData(StyleComics));
        opened();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w, kEventWaitMs));
        int asked = 0;
        int answer = int(QDialogButtonBox::No);
        w.setQuestion([&](QWidget*, const QString& text, const QString& title) {
            ++asked;
            EXPECT_EQ(text, QStringLiteral("Interrupt image processing?")) << how;
            EXPECT_EQ(title, QStringLiteral("Warning")) << how;
            return answer;
        });
        const auto escape = [&] {
            QWidget* focused = QApplication::focusWidget();
            QTest::keyClick(focused ? focused : &w, Qt::Key_Escape);
        };
        if (!closing) {
            escape();
            EXPECT_EQ(asked, 0) << how << ": no run";
        }
        // The close or the key comes with the run's first live picture.
        int pictures = 0;
        QObject::connect(&w.calcThread(), &CalcThread::setAfter, &w, [&] {
            if (++pictures != 1)
                return;
            if (closing)
                w.close();
            else
                escape();
        });
        w.runFilter();
        EXPECT_EQ(asked, 1) << how;
        EXPECT_FALSE(w.calcThread().progress.isCanceled()) << how;
        EXPECT_TRUE(w.resultReady(StyleComics)) << how;
        QCoreApplication::processEvents();
        EXPECT_TRUE(w.isVisible()) << how;
        if (!closing) {
            escape();
            EXPECT_EQ(asked, 1) << how << ": the run has ended";
        }

        answer = int(QDialogButtonBox::Yes);
        pictures = 0;
        userEdit(w.form().panelPoster->form().posterSegSmooth, 7);
        w.runFilter();
        EXPECT_EQ(asked, 2) << how;
        EXPECT_TRUE(w.calcThread().progress.isCanceled()) << how;
        EXPECT_FALSE(w.resultReady(StyleComics)) << how;
        if (closing) {
            ASSERT_TRUE(waitFor([&] { return !w.isVisible(); }));
            EXPECT_EQ(asked, 2);
            EXPECT_EQ(result, -128);
        } else {
            QCoreApplication::processEvents();
            EXPECT_TRUE(w.isVisible()) << "Escape closes nothing";
        }
        setLivePreview(false);
    }
}

// A window opened on comics whose calculation thread was started (by no run
// of the window's own) painting with live pictures.
class LivePaintingTest : public WindowTest {
protected:
    CalcThread& startLivePainting()
    {
        PluginUI& w = make();
        w.activateStyle(w.form().modeCombo->findData(StyleComics));
        opened();
        CalcThread& thread = w.calcThread();
        thread.livePreview = true;
        thread.setParams(PosterParams());
        thread.progress.reset();
        thread.start();
        return thread;
    }
};

// Destroying the window while its calculation thread paints with live
// pictures: the worker waits in a blocking call for this thread to take
// each picture, so the destructor's wait must serve those calls. A wait
// that did not would never return; nor would one where a picture taken
// there started a run of the window's own (which waits for the worker).
// A run asked for while a thread the window did not start paints starts
// nothing and waits for nothing.
TEST_F(LivePaintingTest, DestroyedWhileTheCalculationThreadPaints)
{
    CalcThread& thread = startLivePainting();
    PluginUI& w = *window;
    ASSERT_TRUE(thread.isRunning());
    // The worker goes no further than its first live picture until this
    // thread serves events.
    w.runFilter();
    EXPECT_TRUE(thread.isRunning()) << "the run waited for a thread it did not start";
    EXPECT_FALSE(w.resultReady(StyleComics));
    window.reset();
}

// What the window had done when it began to store its presets, seen from
// the trace line it writes then ("sPr.0").
struct StoreProbe {
    static StoreProbe*& current()
    {
        static StoreProbe* probe = nullptr;
        return probe;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        StoreProbe* p = current();
        if (p && text == QLatin1String("sPr.0\n") && !p->seen) {
            p->seen = true;
            p->threadRunning = p->thread->isRunning();
            const SettingsGroupRW base = windowApplication().settingsGroup(QString());
            p->settingsWritten = base.contains(QStringLiteral("InitStyle")) || base.contains(QStringLiteral("geometry"));
        }
        if (p && p->previous)
            p->previous(type, context, text);
    }

    const QThread* thread = nullptr;
    QtMessageHandler previous = nullptr;
    bool seen = false;
    bool threadRunning = false;
    bool settingsWritten = true;
};

TEST_F(LivePaintingTest, TheDestructorStoresThePresetsBeforeItStopsTheThreadsAndWritesTheSettings)
{
    CalcThread& thread = startLivePainting();
    ASSERT_TRUE(thread.isRunning());
    // The worker waits at its first live picture until events are served.
    StoreProbe probe;
    probe.thread = &thread;
    StoreProbe::current() = &probe;
    {
        const WindowTraces traces;
        probe.previous = qInstallMessageHandler(&StoreProbe::handler);
        window.reset();
        qInstallMessageHandler(probe.previous);
    }
    StoreProbe::current() = nullptr;
    ASSERT_TRUE(probe.seen);
    EXPECT_TRUE(probe.threadRunning);
    EXPECT_FALSE(probe.settingsWritten);
    const SettingsGroupRW base = windowApplication().settingsGroup(QString());
    EXPECT_EQ(base.value(QStringLiteral("InitStyle")).toInt(), StyleComics);
    EXPECT_TRUE(base.contains(QStringLiteral("geometry")));
}

} // namespace WindowThreadsTestFile
