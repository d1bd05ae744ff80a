// Jobs on their own worker threads: the hand-over under the job lock, the
// enabled flag, stopping and restarting, waits that keep the event loop
// running while the worker is blocked in a queued call, the ways out of
// every wait, and the thumbnail worker's choice, placing and fallbacks
// (also run under ThreadSanitizer).

#include "document/work/ThumbnailThread.h"
#include "document/work/WorkThread.h"

#include "app/MemoryFailure.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/DocumentData.h"
#include "document/layers/RasterLayer.h"
#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"
#include "tests/document/work/WorkThreadTest.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

namespace Pelor::Test {

void Receiver::SignalFromWorkThread(int tag, const void* userData)
{
    ++calls;
    lastTag = tag;
    if (onSignal)
        onSignal(userData);
}

} // namespace Pelor::Test

namespace WorkThreadTestDetail {
namespace {

using Pelor::Document::WorkJobContext;
using Pelor::Test::Receiver;

// A job whose work is a count of passes; DoWork may report to the GUI and
// may wait for a gate, polling the cancel flag.
class CountingJob : public WorkJobContext {
public:
    // The worker calls this class's operations: it stops before they go.
    ~CountingJob() override { StopThread(); }
    void RunSync(const void* userData) override
    {
        if (userData)
            inputs += *static_cast<const int*>(userData);
        if (nestInside)
            RunLocked(nullptr); // nested: does nothing
        workingInsideSync = IsWorking();
    }
    bool HasWork() override { return inputs > taken; }
    void DoWork() override
    {
        taken = inputs.load();
        running = true;
        while (holdWork && !Progress().isCanceled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (report)
            EmitToGUI(7, &taken);
        ++passes;
        running = false;
    }

    std::atomic<int> inputs{0};
    std::atomic<int> taken{0};
    std::atomic<int> passes{0};
    std::atomic<bool> running{false};
    std::atomic<bool> holdWork{false};
    std::atomic<bool> report{false};
    bool nestInside = false;
    bool workingInsideSync = true;
};

// Runs events until the condition holds or the longest wait for an event
// passes.
void processUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < Pelor::Test::kEventWaitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(WorkThread, WithoutAThreadEverythingIsANoOp)
{
    CountingJob job;
    const int one = 1;
    job.RunLocked(&one);
    job.EmitToGUI(1, nullptr);
    job.SetEnabled(true);
    EXPECT_FALSE(job.IsEnabled());
    EXPECT_FALSE(job.IsWorking());
    EXPECT_TRUE(job.WaitForIdle(QEventLoop::AllEvents));
    EXPECT_EQ(job.GetMutex(), nullptr);
    EXPECT_EQ(job.inputs, 0);
}

TEST(WorkThread, HandsWorkOverAndReportsThroughTheBlockingSignal)
{
    Pelor::Test::coreApplication();
    CountingJob job;
    Receiver receiver;
    int reported = -1;
    receiver.onSignal = [&](const void* data) { reported = *static_cast<const int*>(data); };
    job.report = true;
    job.StartThread(&receiver, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::LowPriority);
    const int three = 3;
    job.RunLocked(&three);
    // The worker is blocked in its queued call until the wait delivers it.
    EXPECT_TRUE(job.WaitForIdle(QEventLoop::AllEvents));
    processUntil([&] { return job.passes >= 1; });
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(receiver.lastTag, 7);
    job.StopThread();
    EXPECT_FALSE(job.Thread()->isRunning());
}

TEST(WorkThread, NestedRunLockedDoesNothingAndIsWorkingIgnoresPending)
{
    Pelor::Test::coreApplication();
    CountingJob job;
    Receiver receiver;
    job.nestInside = true;
    job.StartThread(&receiver, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::NormalPriority);
    const int one = 1;
    job.RunLocked(&one);
    job.WaitForIdle(QEventLoop::AllEvents);
    EXPECT_EQ(job.inputs, 1);
    job.WaitForIdle(QEventLoop::AllEvents);
    const int two = 2;
    job.RunLocked(&two);
    EXPECT_FALSE(job.workingInsideSync);
    job.WaitForIdle(QEventLoop::AllEvents);
    EXPECT_EQ(job.taken, 3);
}

TEST(WorkThread, DisablingWaitsForTheRunningWorkAndEnablingStartsAPass)
{
    Pelor::Test::coreApplication();
    CountingJob job;
    Receiver receiver;
    job.StartThread(&receiver, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::NormalPriority);
    job.holdWork = true;
    const int one = 1;
    job.RunLocked(&one);
    processUntil([&] { return job.running.load(); });
    // The work is let go once the disabling has begun (the flag is down
    // before it waits), so the disabling must wait for the pass's end.
    std::thread release([&] {
        while (job.IsEnabled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job.holdWork = false;
    });
    job.SetEnabled(false);
    // Returned only after the pass ended.
    EXPECT_EQ(job.passes, 1);
    EXPECT_FALSE(job.running);
    release.join();
    // New input while disabled waits; enabling starts a pass.
    job.inputs += 1;
    job.SetEnabled(true);
    processUntil([&] { return job.passes >= 2; });
    EXPECT_EQ(job.passes, 2);
}

TEST(WorkThread, StoppingCancelsTheRunningWorkAndTheThreadRestarts)
{
    Pelor::Test::coreApplication();
    CountingJob job;
    Receiver receiver;
    job.StartThread(&receiver, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::NormalPriority);
    job.holdWork = true;
    job.report = true;
    const int one = 1;
    job.RunLocked(&one);
    processUntil([&] { return job.running.load(); });
    // The work polls its cancel flag: stopping ends it, with the worker
    // blocked in its queued report while the stop waits.
    job.StopThread();
    EXPECT_FALSE(job.Thread()->isRunning());
    EXPECT_EQ(job.passes, 1);
    EXPECT_EQ(receiver.calls, 1);
    // The same thread object starts again, with its connection.
    WorkJobContext* self = &job;
    Pelor::Document::WorkThread* thread = job.Thread();
    job.holdWork = false;
    job.StartThread(&receiver, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::NormalPriority);
    EXPECT_EQ(job.Thread(), thread);
    job.RunLocked(&one);
    processUntil([&] { return job.passes >= 2; });
    EXPECT_EQ(receiver.calls, 2);
    (void)self;
}

TEST(WorkThread, WaitForIdleHasAWayOut)
{
    Pelor::Test::coreApplication();
    CountingJob job;
    Receiver receiver;
    job.StartThread(&receiver, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::NormalPriority);
    job.holdWork = true;
    const int one = 1;
    job.RunLocked(&one);
    processUntil([&] { return job.running.load(); });
    std::atomic<bool> cancel{false};
    std::thread trip([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        cancel = true;
    });
    EXPECT_FALSE(job.WaitForIdle(QEventLoop::AllEvents, &cancel));
    trip.join();
    job.holdWork = false;
    EXPECT_TRUE(job.WaitForIdle(QEventLoop::AllEvents));
}

TEST(WorkThread, AThrowingJobIsLoggedAndTheWorkerGoesOn)
{
    Pelor::Test::coreApplication();
    struct Throwing : CountingJob {
        void DoWork() override
        {
            CountingJob::DoWork();
            if (passes == 1)
                throw std::runtime_error("first pass fails");
        }
    } job;
    Receiver receiver;
    job.StartThread(&receiver, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::NormalPriority);
    const int one = 1;
    job.RunLocked(&one);
    job.WaitForIdle(QEventLoop::AllEvents);
    job.RunLocked(&one);
    job.WaitForIdle(QEventLoop::AllEvents);
    processUntil([&] { return job.passes >= 2; });
    EXPECT_EQ(job.passes, 2);
}

// Whatever a job throws, from its question or from its work, the worker
// tells it in the words failures are told in everywhere (a want of memory
// as "not enough memory", an exception without words by its type) and goes
// on.
TEST(WorkThread, AnyFailureOfAJobIsToldInItsWordsAndTheWorkerGoesOn)
{
    Pelor::Test::coreApplication();
    struct Case {
        const char* what;
        std::function<void()> fail;
        std::string words;
    } cases[] = {
        {"a runtime error", [] { throw std::runtime_error("the disk is gone"); }, "the disk is gone"},
        {"a want of memory", [] { throw Pelor::OutOfMemory(1600); }, "not enough memory (1,600 bytes asked for)"},
        {"a bare bad_alloc", [] { throw std::bad_alloc(); }, "not enough memory"},
        {"a C string", [] { throw "no texture"; }, "no texture"},
        {"an int", [] { throw 7; }, "an exception of type int"},
    };
    // Fails once, in HasWork or in DoWork.
    struct Throwing : CountingJob {
        bool HasWork() override
        {
            const bool has = CountingJob::HasWork();
            if (has && inQuestion && !failed.exchange(true))
                fail();
            return has;
        }
        void DoWork() override
        {
            CountingJob::DoWork();
            if (!inQuestion && !failed.exchange(true))
                fail();
        }
        std::function<void()> fail;
        bool inQuestion = false;
        std::atomic<bool> failed{false};
    };
    for (const Case& c : cases) {
        for (const bool inQuestion : {false, true}) {
            const std::string trace = std::string(c.what) + (inQuestion ? " in HasWork" : " in DoWork");
            Pelor::Test::LogCapture log;
            Throwing job;
            job.fail = c.fail;
            job.inQuestion = inQuestion;
            Receiver receiver;
            job.StartThread(&receiver, SLOT(SignalFromWorkThread(int, const void*)), true, QThread::NormalPriority);
            const int one = 1;
            job.RunLocked(&one);
            job.WaitForIdle(QEventLoop::AllEvents);
            EXPECT_TRUE(job.failed) << trace;
            job.RunLocked(&one);
            job.WaitForIdle(QEventLoop::AllEvents);
            // The failed question did no work; a failed work counted its pass.
            processUntil([&] { return job.passes >= (inQuestion ? 1 : 2); });
            EXPECT_EQ(job.passes, inQuestion ? 1 : 2) << trace;
            job.StopThread();
            const QString told = QStringLiteral("Work thread: exception in %1: %2")
                                     .arg(inQuestion ? "HasWork" : "DoWork", QString::fromStdString(c.words));
            EXPECT_EQ(log.count(told), 1) << trace << ": " << log.messages().join('|').toStdString();
        }
    }
}

// --- The thumbnail worker ---

using Pelor::IPoint;
using Pelor::ISize;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::DocumentData;
using Pelor::Document::Detail::ThumbnailRequest;
using Pelor::Document::Detail::ThumbnailThread;

PixelPlane::ptr_t opaquePlane(const ISize& size, uint8_t r, uint8_t g, uint8_t b)
{
    PixelPlane::ptr_t plane(new PixelPlane(Pelor::DataStorage::ChannelSet(0x201cu), -1, size));
    std::vector<uint8_t> px(size_t(size.w) * size_t(size.h) * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = b;
        px[i + 1] = g;
        px[i + 2] = r;
        px[i + 3] = 255;
    }
    Pelor::DataStorage::setData(*plane, plane->rect(), px.data(), unsigned(size.w * 4),
                                Pelor::DataStorage::PixelFormat::BGRA8());
    return plane;
}

struct ThumbnailFixture {
    ThumbnailFixture()
    {
        Pelor::Test::coreApplication();
        receiver.onSignal = [this](const void* data) {
            const auto* r = static_cast<const ThumbnailRequest*>(data);
            results.push_back({r->id, r->image});
        };
        thread.StartThread(&receiver, SLOT(SignalFromWorkThread(int, const void*)), false, QThread::LowPriority);
    }
    void request(DocumentData* doc, Pelor::Document::Scriptable* object, int kind, int id,
                 const PixelPlane::ptr_t& plane, const IPoint& at)
    {
        ThumbnailRequest r;
        r.kind = kind;
        r.id = id;
        r.Bind(doc, object);
        r.SetPlane(plane);
        r.offset = at;
        thread.RunLocked(&r);
    }
    void run()
    {
        thread.SetEnabled(true);
        thread.WaitForIdle(QEventLoop::AllEvents);
        QCoreApplication::processEvents();
    }

    Receiver receiver;
    ThumbnailThread thread;
    std::vector<std::pair<int, QImage>> results;
};

TEST(ThumbnailThread, NewestLiveRequestFirstAndDeadOnesNever)
{
    ThumbnailFixture f;
    Pelor::SharedPtr<DocumentData> doc(new DocumentData);
    doc->SetSize(ISize(64, 64));
    Pelor::SharedPtr<Pelor::Document::RasterLayer> a(new Pelor::Document::RasterLayer), b(new Pelor::Document::RasterLayer);
    f.request(doc.get(), a.get(), 0, 1, opaquePlane(ISize(64, 64), 255, 0, 0), IPoint(0, 0));
    f.request(doc.get(), a.get(), 0, 2, opaquePlane(ISize(64, 64), 0, 255, 0), IPoint(0, 0));
    f.request(doc.get(), b.get(), 0, 3, opaquePlane(ISize(64, 64), 0, 0, 255), IPoint(0, 0));
    b.reset(); // its layer is gone before the worker looks
    f.run();
    ASSERT_EQ(f.results.size(), 2u);
    EXPECT_EQ(f.results[0].first, 2); // the newer request of layer a first
    EXPECT_EQ(f.results[1].first, 1);
    EXPECT_EQ(f.results[0].second.pixel(10, 10), 0xff00ff00u);
}

TEST(ThumbnailThread, PlanesAreCutToTheDocument)
{
    ThumbnailFixture f;
    Pelor::SharedPtr<DocumentData> doc(new DocumentData);
    doc->SetSize(ISize(200, 200));
    Pelor::SharedPtr<Pelor::Document::RasterLayer> layer(new Pelor::Document::RasterLayer);
    f.request(doc.get(), layer.get(), 0, 1, opaquePlane(ISize(100, 100), 255, 255, 255), IPoint(-50, -50));
    f.run();
    ASSERT_EQ(f.results.size(), 1u);
    const QImage& image = f.results[0].second;
    EXPECT_EQ(image.size(), QSize(200, 200));
    EXPECT_EQ(qAlpha(image.pixel(10, 10)), 255);
    EXPECT_EQ(qAlpha(image.pixel(60, 10)), 0);
    EXPECT_EQ(qAlpha(image.pixel(10, 60)), 0);
}

TEST(ThumbnailThread, NothingToShowGivesTheFallbacks)
{
    ThumbnailFixture f;
    Pelor::SharedPtr<DocumentData> doc(new DocumentData);
    doc->SetSize(ISize(100, 100));
    Pelor::SharedPtr<Pelor::Document::RasterLayer> layer(new Pelor::Document::RasterLayer);
    f.request(doc.get(), layer.get(), 0, 1, opaquePlane(ISize(10, 10), 1, 2, 3), IPoint(500, 0));
    f.run();
    f.request(doc.get(), layer.get(), 1, 2, opaquePlane(ISize(10, 10), 1, 2, 3), IPoint(500, 0));
    f.run();
    ASSERT_EQ(f.results.size(), 2u);
    EXPECT_EQ(f.results[0].second.size(), QSize(256, 256));
    EXPECT_EQ(f.results[0].second.pixel(5, 5), 0x00ffffffu);
    EXPECT_EQ(f.results[1].second.pixel(5, 5), 0xff000000u);
}

// The document goes while its thumbnail renders: the worker reads only what
// the request copied, and the result finds its weak pointers cleared.
TEST(ThumbnailThread, ADocumentDroppedWhileItsThumbnailRenders)
{
    ThumbnailFixture f;
    bool documentSeen = true;
    f.receiver.onSignal = [&](const void* data) {
        const auto* r = static_cast<const ThumbnailRequest*>(data);
        documentSeen = !r->document.isNull();
        f.results.push_back({r->id, r->image});
    };
    for (int round = 0; round < 20; ++round) {
        Pelor::SharedPtr<DocumentData> doc(new DocumentData);
        doc->SetSize(ISize(300, 300));
        Pelor::SharedPtr<Pelor::Document::RasterLayer> layer(new Pelor::Document::RasterLayer);
        f.request(doc.get(), layer.get(), 0, round, opaquePlane(ISize(300, 300), 9, 9, 9), IPoint(7, 3));
        f.thread.SetEnabled(true);
        doc.reset();
        layer.reset();
        f.thread.WaitForIdle(QEventLoop::AllEvents);
        QCoreApplication::processEvents();
        if (!f.results.empty()) {
            EXPECT_FALSE(documentSeen);
        }
        f.results.clear();
        f.thread.SetEnabled(false);
    }
}

} // namespace
} // namespace WorkThreadTestDetail
