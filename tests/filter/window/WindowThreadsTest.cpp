// The window's two workers under load: option edits arrive while previews
// run (each edit cancels the running preview and asks for a new one), runs
// are cancelled part way and started again, the window is closed (it asks
// to interrupt, and closes once the run has stopped; Escape asks the same)
// and destroyed while a run is under way; a preview is asked for while the
// last one is under way, in every order of the request, the end of the
// thread and the handling of its finish, and just before a run; previews
// are asked for around a reload of the host picture. Nothing deadlocks, no
// preview paints alongside a run or while the picture loads, and what is
// finally shown is the painting of the last options on the picture loaded
// last; a window destroyed during a run stores its presets before it stops
// the thread and writes its settings.
// (ThreadSanitizer cannot judge it: see tests/filter/CMakeLists.txt.)

#include "datastorage/planes/PixelPlane.h"
#include "dataview/ImageWindow.h"
#include "dataview/PreviewRectTool.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/comics/PosterUI.h"
#include "filter/window/CalcThread.h"
#include "filter/window/FilterPreviewThread.h"
#include "filter/window/StyleCompare.h"
#include "gui/widgets/PelorStyledPushBTab.h"
#include "tests/filter/styles/PanelTestSupport.h"
#include "tests/filter/styles/paintings/PaintingRuns.h"
#include "tests/filter/window/WindowTestSupport.h"

#include "app/SettingsGroup.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLoggingCategory>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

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

// The window's preview of the whole photo (the preview rectangle of this
// small photo), as the style's own filter paints it with the options its
// panel shows (the alpha the styles leave is the photo's).
std::vector<uint8_t> filterPreviewOf(PluginUI& w, int style)
{
    const std::vector<uint8_t> photo = rgbaBytes(DataStorage::PixelPlane(w.data().sourcePyramid));
    const ISize size = w.data().sourcePyramid.size();
    EXPECT_EQ(w.previewTool().Rect(), IRect(0, 0, size.w, size.h));
    StyleRecords shown;
    w.panelRecord(style, shown);
    std::vector<uint8_t> painted = photo;
    EXPECT_TRUE(PaintingRuns::paint(style, shown, photo.data(), painted.data(), size.w, size.h)) << style;
    return painted;
}

// Whether the preview thread's last job was the style with the options its
// panel shows.
bool previewIsOfThePanel(PluginUI& w, int style)
{
    StyleRecords shown;
    w.panelRecord(style, shown);
    return w.previewThread().mode == style && sameStyleResult(style, w.previewThread().records, shown);
}

// A preview asked for while the last one is under way is the one shown,
// whatever the order of the request (R), the end of the old preview's
// thread (E: let go and waited for) and the handling of the events posted
// by then (P), which hold the old preview's finish once it has ended: while
// the thread paints, after it has ended with its finish still queued (no
// longer running, yet not done with), after its finish; once or twice (the
// last wins). A request is a switch of the style list (stencil to oil, then
// watercolour; the switch asks through a queued call, as for a user) or an
// option edit of comics that asks at once. The old preview's thread is
// held at its start by its progress record's lock, which it takes there,
// until the row lets it go: no timing decides the order. After the request
// the preview tool shows no picture (the switch clears it; the test does
// for the edit), and a finish that shows one shows the last request's:
// never the old style's or the old options'. The picture finally shown is
// the style's own filter on the photo.
TEST_F(WindowTest, APreviewAskedForWhileTheLastIsUnderWayIsTheOneShown)
{
    struct Row {
        bool switchStyle;
        const char* script;
    };
    const Row rows[] = {
        {true, "RPEP"}, {true, "REP"}, {true, "EPRP"}, {true, "RPRPEP"}, {true, "RPERP"},
        {false, "REP"}, {false, "ERP"}, {false, "EPRP"}, {false, "RREP"}, {false, "RERP"},
    };
    const int switchTargets[] = {StyleOil, StyleWatercolor};
    const int distances[] = {3, 14};
    PluginUI& w = opened();
    FilterPreviewThread& thread = w.previewThread();
    PelorParam* distance = w.form().panelPoster->form().posterDistanceDiff;
    const int firstDistance = int(comicsRecordOf(w).distanceDiff);
    ASSERT_NE(firstDistance, distances[0]);
    ASSERT_NE(distances[0], distances[1]);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.switchStyle ? "switch " : "edit ") + row.script);
        // Each row starts on its style, the first options shown, previewed.
        const int first = row.switchStyle ? StyleStencil : StyleComics;
        if (w.mode() != first)
            w.activateStyle(w.form().modeCombo->findData(first));
        if (first == StyleComics)
            userEdit(distance, firstDistance);
        ASSERT_TRUE(waitFor([&] {
            return !w.isPreviewPending() && w.previewTool().HasPreview() && thread.ok && previewIsOfThePanel(w, first);
        }));

        int requests = 0;
        bool handled = false;
        int style = w.mode();
        // Each finish handled after the first request: a picture shown is
        // the last request's (the recorder runs right after the window's
        // own handling of the finish, connected before it).
        int finishes = 0;
        int stale = 0;
        const struct Recorder {
            QMetaObject::Connection connection;
            ~Recorder() { QObject::disconnect(connection); }
        } recorder{QObject::connect(&thread, &QThread::finished, &w, [&] {
            if (requests == 0)
                return;
            ++finishes;
            if (w.previewTool().HasPreview() && !(thread.ok && previewIsOfThePanel(w, style)))
                ++stale;
        })};

        // The old preview: the options shown, asked for again, held.
        std::unique_lock hold(thread.progress.mutex());
        w.recalcPreview();
        ASSERT_TRUE(w.isPreviewPending());
        ASSERT_TRUE(thread.isRunning());
        for (const char* step = row.script; *step; ++step) {
            switch (*step) {
            case 'R':
                if (row.switchStyle) {
                    style = switchTargets[requests];
                    w.activateStyle(w.form().modeCombo->findData(style));
                } else {
                    const bool was = w.form().panelPoster->blockSignals(true);
                    userEdit(distance, distances[requests]);
                    w.form().panelPoster->blockSignals(was);
                    w.previewTool().SetPreviewImage(DataStorage::PixelPlane());
                    w.recalcPreview();
                    handled = true;
                }
                ++requests;
                EXPECT_FALSE(w.previewTool().HasPreview());
                break;
            case 'E':
                ASSERT_TRUE(thread.isRunning());
                hold.unlock();
                thread.wait();
                // Ended, its finish queued: nothing has been processed since
                // the start.
                EXPECT_TRUE(w.isPreviewPending());
                // An old preview that no handled request cancelled ended
                // painted: the one that must not be shown.
                if (!handled) {
                    EXPECT_TRUE(thread.ok);
                }
                break;
            case 'P':
                QCoreApplication::processEvents();
                handled = requests > 0;
                if (hold.owns_lock()) {
                    EXPECT_TRUE(thread.isRunning()) << "held";
                }
                break;
            }
        }
        ASSERT_FALSE(hold.owns_lock());
        const bool served = waitFor([&] {
            return !w.isPreviewPending() && w.previewTool().HasPreview() && thread.ok && previewIsOfThePanel(w, style);
        });
        EXPECT_TRUE(served) << "the last request was not served";
        EXPECT_EQ(w.mode(), style);
        // The thread posts the window's call and the recorder's one after
        // the other: the window may have shown the preview before the
        // recorder's call is posted.
        EXPECT_TRUE(waitFor([&] { return finishes >= 1; })) << "no finish after the first request";
        EXPECT_EQ(stale, 0) << "finishes showing another preview than the last asked";
        if (served) {
            EXPECT_TRUE(rgbaBytes(thread.result) == filterPreviewOf(w, style));
        }
        if (!row.switchStyle) {
            EXPECT_EQ(comicsRecordOf(w).distanceDiff, distances[requests - 1]);
        }
    }
}

// A switch in the After view to a painted style asks for no preview: the
// preview of the style left, under way at the switch (held at its start as
// above), is not shown in the new style's preview rectangle when it ends;
// the preview tool chosen again in the Before view previews the new style.
TEST_F(WindowTest, APreviewOfTheStyleLeftIsNotShownAfterASwitchInTheAfterView)
{
    PluginUI& w = make();
    const Ui_PluginUIClass& f = w.form();
    w.activateStyle(f.modeCombo->findData(StyleOil));
    opened();
    w.runFilter();
    w.activateStyle(f.modeCombo->findData(StyleStencil));
    w.runFilter();
    ASSERT_TRUE(w.resultReady(StyleOil) && w.resultReady(StyleStencil));
    ASSERT_TRUE(f.btnAfter->isChecked());

    // Stencil's preview, asked for in the Before view and held.
    FilterPreviewThread& thread = w.previewThread();
    w.setBefore();
    f.btnMoveTool->click();
    std::unique_lock hold(thread.progress.mutex());
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.isPreviewPending());
    ASSERT_TRUE(thread.isRunning());
    ASSERT_EQ(thread.mode, StyleStencil);

    w.setAfter();
    w.activateStyle(f.modeCombo->findData(StyleOil));
    ASSERT_TRUE(f.btnAfter->isChecked());
    ASSERT_EQ(f.mainView->Tool(), nullptr);
    hold.unlock();
    thread.wait();
    EXPECT_TRUE(thread.ok) << "stencil's preview ended painted";
    ASSERT_TRUE(waitFor([&] { return !w.isPreviewPending(); }));
    EXPECT_FALSE(w.previewTool().HasPreview()) << "stencil's preview in oil's rectangle";

    w.setBefore();
    f.btnMoveTool->click();
    ASSERT_TRUE(waitFor([&] {
        return !w.isPreviewPending() && w.previewTool().HasPreview() && thread.ok && previewIsOfThePanel(w, StyleOil);
    }));
    EXPECT_TRUE(rgbaBytes(thread.result) == filterPreviewOf(w, StyleOil));
}

// A preview asked for just before a run (a choice of the style list queues
// its request) is not served while the run sets up: the run has stopped the
// preview, and none paints alongside it. The preview thread is held at its
// start (as above), so one started then would still run when the run ends.
TEST_F(WindowTest, APreviewAskedForJustBeforeARunDoesNotPaintAlongsideIt)
{
    PluginUI& w = opened();
    FilterPreviewThread& thread = w.previewThread();
    std::unique_lock hold(thread.progress.mutex());
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    ASSERT_FALSE(w.isPreviewPending()) << "the switch's request is queued";
    w.runFilter();
    EXPECT_TRUE(w.resultReady(StyleComics));
    EXPECT_FALSE(w.isPreviewPending());
    EXPECT_FALSE(thread.isRunning()) << "a preview started during the run";
    hold.unlock();
    thread.wait();
}

// The host picture read again (a new size limit) while previews are asked
// for, in every order of the request, the start of the reload and the end
// of the load: a request queued before the reload (Q, as a restart or a
// switch queues it; O, an option edit's) and served while the picture
// loads, one made during the load, one after the loader has ended with its
// finish still queued, one after the load; a preview under way when the
// reload starts (S, held at its start), asked for again too. L starts the
// reload, the loader held at its start by the host's gate; E lets it go and
// waits for it (ended, its finish queued); P processes the events posted by
// then. Every preview thread is held at its start by its progress lock
// until the row ends, so one started while the picture loads would still
// run when the pyramid is replaced: no timing decides the order. No
// preview runs while the picture loads nor when the source pyramid is
// replaced; once the load is handled the preview tool shows nothing of the
// old picture, and the picture finally shown is the style's own filter on
// the new picture, of its preview rectangle. Each row reads the other
// picture, of another size.
TEST_F(WindowTest, APreviewDuringAReloadOfTheHostPictureIsOfTheNewPictureOnly)
{
    const char* const scripts[] = {"QLPEP", "OLPEP", "LQPEP", "QLEP", "LEQP", "SLPEP", "SQLPEP", "LEPQP"};
    const DataStorage::PixelPlane pictures[] = {samplePhoto(), samplePhoto(96)};
    PluginUI& w = make();
    w.activateStyle(w.form().modeCombo->findData(StyleComics));
    opened();
    FilterPreviewThread& thread = w.previewThread();
    PelorParam* distance = w.form().panelPoster->form().posterDistanceDiff;
    const auto served = [&] {
        return !w.isPreviewPending() && w.previewTool().HasPreview() && thread.ok &&
               thread.rect == w.previewTool().Rect() && previewIsOfThePanel(w, StyleComics);
    };
    int row = 0;
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        ASSERT_TRUE(waitFor(served));
        const DataStorage::PixelPlane& next = pictures[++row % 2];
        ASSERT_NE(w.data().sourcePyramid.size(), next.size());

        bool loading = false;
        bool loadHandled = false;
        int swaps = 0;
        int runningAtSwap = 0;
        int oldPictureAfterLoad = 0;
        int stale = 0;
        // The pyramid is replaced inside the load's finish, the old levels
        // still there: whether a preview thread runs then.
        const QMetaObject::Connection swapProbe =
            QObject::connect(&w.data().sourcePyramid, &DataStorage::DataPyramid::Recreated, &w, [&] {
                ++swaps;
                runningAtSwap += thread.isRunning();
            });
        // A finish handled after the load's that shows a picture shows one
        // of the new picture's rectangle (connected after the window's).
        const QMetaObject::Connection finishProbe = QObject::connect(&thread, &QThread::finished, &w, [&] {
            if (loadHandled && w.previewTool().HasPreview() &&
                !(thread.ok && thread.rect == w.previewTool().Rect() && previewIsOfThePanel(w, StyleComics)))
                ++stale;
        });
        QMetaObject::Connection loadProbe;

        std::unique_lock hold(thread.progress.mutex());
        std::unique_lock gate(host->loadGate);
        for (const char* step = script; *step; ++step) {
            switch (*step) {
            case 'S':
                w.recalcPreview();
                ASSERT_TRUE(thread.isRunning());
                break;
            case 'Q': QTimer::singleShot(0, &w, &PluginUI::recalcPreview); break;
            case 'O': userEdit(distance, comicsRecordOf(w).distanceDiff == 4 ? 13 : 4); break;
            case 'L': {
                host->image = next;
                // A preview under way is stopped by the reload, which waits
                // for it: let go then, and held again afterwards.
                QTimer release;
                release.setSingleShot(true);
                QObject::connect(&release, &QTimer::timeout, [&] {
                    if (hold.owns_lock())
                        hold.unlock();
                });
                release.start(0);
                ASSERT_TRUE(w.sizeLimitChanged(0, 6));
                release.stop();
                if (!hold.owns_lock())
                    hold.lock();
                ASSERT_TRUE(host->lastLoader);
                loading = true;
                loadProbe = QObject::connect(host->lastLoader.data(), &QThread::finished, &w, [&] {
                    loading = false;
                    loadHandled = true;
                    oldPictureAfterLoad += w.previewTool().HasPreview();
                });
                EXPECT_FALSE(thread.isRunning()) << "a preview runs as the picture loads";
                break;
            }
            case 'E':
                ASSERT_TRUE(host->lastLoader && host->lastLoader->isRunning());
                gate.unlock();
                host->lastLoader->wait();
                EXPECT_TRUE(loading) << "the load's finish is queued";
                break;
            case 'P':
                QCoreApplication::processEvents();
                if (loading) {
                    EXPECT_FALSE(thread.isRunning()) << "a preview runs while the picture loads";
                }
                break;
            }
        }
        hold.unlock();
        EXPECT_TRUE(loadHandled);
        EXPECT_EQ(swaps, 1);
        EXPECT_EQ(runningAtSwap, 0) << "a preview ran as the picture was replaced";
        EXPECT_EQ(oldPictureAfterLoad, 0) << "the old picture's preview shown on the new";
        const bool shown = waitFor(served);
        EXPECT_TRUE(shown) << "no preview of the new picture";
        EXPECT_EQ(stale, 0) << "a finish showed another preview than the new picture's";
        QObject::disconnect(swapProbe);
        QObject::disconnect(finishProbe);
        QObject::disconnect(loadProbe);
        ASSERT_EQ(rgbaBytes(DataStorage::PixelPlane(w.data().sourcePyramid)), rgbaBytes(next));
        if (shown) {
            EXPECT_TRUE(rgbaBytes(thread.result) == filterPreviewOf(w, StyleComics));
        }
    }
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
