// The resampling templates on the job pool, also run under ThreadSanitizer:
// parallel bands and tiles writing one destination, a shared intermediate
// channel, a pyramid read by many workers, and cancellation from another
// thread while the workers run, and the band rescales whose fetch or sink
// (on the calling thread) runs beside the pool's next band, also with an
// allocation failing at each step.

#include "app/JobsPool.h"
#include "cmm/profile/Profile.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/resample/ReduceBoxed.h"
#include "datastorage/resample/RescaleBSpline.h"
#include "datastorage/resample/RescaleLanczos.h"
#include "datastorage/resample/RescaleSumming.h"
#include "tests/common/FailingAllocation.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WorkerCounts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ResampleConcurrencyTestFile {

using namespace Pelor::DataStorage;
using Pelor::IRect;
using Pelor::ISize;

namespace {

PixelPlane noisePlane(const ISize& size)
{
    PixelPlane plane(ChannelSet::of({2, 3, 13}), -1, size);
    std::vector<uint8_t> row(size_t(size.w) * size_t(size.h));
    for (int id : {2, 3, 13}) {
        for (size_t i = 0; i < row.size(); ++i)
            row[i] = uint8_t((i * 2654435761u + unsigned(id) * 97u) >> 13);
        setData(*plane.channelForWrite(id), plane.rect(), row.data(), unsigned(size.w));
    }
    return plane;
}

// Every channel of two planes, element by element.
bool samePlanes(const PixelPlane& a, const PixelPlane& b)
{
    for (int id : {2, 3, 13}) {
        std::vector<uint8_t> x(size_t(a.width()) * size_t(a.height())), y(x.size());
        getData(*a.channel(id), a.rect(), x.data(), unsigned(a.width()));
        getData(*b.channel(id), b.rect(), y.data(), unsigned(b.width()));
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

TEST(ResampleThreads, ParallelRunsGiveTheSameResultEveryTime)
{
    const PixelPlane src = noisePlane(ISize(700, 500));
    const DataPyramid pyramid(src);
    for (const ISize d : {ISize(900, 640), ISize(400, 300), ISize(350, 250), ISize(200, 700)}) {
        PixelPlane first(ChannelSet::of({2, 3, 13}), -1, d), second(ChannelSet::of({2, 3, 13}), -1, d);
        rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&src, &first, nullptr, false);
        rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&src, &second, nullptr, false);
        EXPECT_TRUE(samePlanes(first, second));
        PixelPlane third(ChannelSet::of({2, 3, 13}), -1, d), fourth(ChannelSet::of({2, 3, 13}), -1, d);
        rescaleLanczos<uint8_t, DataPyramid, PixelPlane>(&pyramid, &third, nullptr, false);
        rescaleLanczos<uint8_t, DataPyramid, PixelPlane>(&pyramid, &fourth, nullptr, false);
        EXPECT_TRUE(samePlanes(third, fourth));
    }
}

TEST(ResampleThreads, CancellingFromAnotherThreadStopsTheWorkers)
{
    const PixelPlane src = noisePlane(ISize(1200, 900));
    for (int delayMicros : {0, 200, 2000}) {
        PixelPlane dst(ChannelSet::of({2, 3, 13}), -1, ISize(1500, 1100));
        ProgressData progress;
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
            progress.setCanceled(true);
        });
        rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&src, &dst, &progress, false);
        canceller.join();
        EXPECT_TRUE(progress.isCanceled());

        DataChannel reduced(ISize(600, 450), -1);
        ProgressData boxProgress;
        std::thread boxCanceller([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
            boxProgress.setCanceled(true);
        });
        reduceBoxed<uint8_t>(src.channel(2), &reduced, 2, 2, &boxProgress);
        boxCanceller.join();

        PixelPlane summed(ChannelSet::of({2, 3, 13}), -1, ISize(500, 333));
        ProgressData sumProgress;
        std::thread sumCanceller([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicros));
            sumProgress.setCanceled(true);
        });
        rescaleSumming<uint8_t, PixelPlane, PixelPlane>(src, summed, &sumProgress, false);
        sumCanceller.join();
    }
}

// Rows fetched a band at a time while the pool rescales the band before,
// and bands handed on while the pool makes the next: at 1, 2, 3, 5, 8 and
// 13 workers (as such on any machine) the same bytes as the rescale of the
// whole picture, the fetches and the sink always on the calling thread (a
// host's channel is used there), in order, each once.
TEST(ResampleThreads, BandsFetchedOrHandedOnBesideThePoolAreTheSameAtEveryWorkerCount)
{
    const ISize s(200, 300);
    const PixelPlane src = noisePlane(s);
    const PixelFormat format(ChannelSet::of({2, 3, 13}), -1);
    const std::thread::id caller = std::this_thread::get_id();
    // Reduced by the cubic filter (below a factor of two) and by summing.
    for (const ISize d : {ISize(130, 200), ISize(60, 70)}) {
        PixelPlane whole(format, d);
        rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&src, &whole, nullptr, false);
        for (const unsigned workers : Pelor::Test::namedWorkerCounts()) {
            const Pelor::Test::WorkerCount limit(workers);
            PixelPlane banded(format, d);
            int next = 0;
            bool onCaller = true;
            EXPECT_TRUE(rescaleBSplineFromRows<uint8_t>(
                s, format,
                [&](int top, int bottom, PixelPlane& rows) {
                    EXPECT_EQ(top, next);
                    next = bottom;
                    onCaller = onCaller && std::this_thread::get_id() == caller;
                    std::vector<uint8_t> bytes(size_t(s.w) * size_t(bottom - top));
                    for (int id : {2, 3, 13}) {
                        getData(*src.channel(id), IRect(0, top, s.w, bottom), bytes.data(), unsigned(s.w));
                        setData(*rows.channelForWrite(id), rows.rect(), bytes.data(), unsigned(s.w));
                    }
                    return true;
                },
                64, banded, nullptr, false));
            EXPECT_EQ(next, s.h) << workers << " workers";
            EXPECT_TRUE(onCaller) << workers << " workers";
            EXPECT_TRUE(samePlanes(whole, banded)) << d.w << " x " << d.h << ", " << workers << " workers";
        }
    }
    // Enlarged by the Lanczos filter, bands handed on.
    const ISize d(300, 450);
    const DataPyramid pyramid(src);
    PixelPlane whole(format, d);
    rescaleLanczos<uint8_t, DataPyramid, PixelPlane>(&pyramid, &whole, nullptr, false);
    for (const unsigned workers : Pelor::Test::namedWorkerCounts()) {
        const Pelor::Test::WorkerCount limit(workers);
        PixelPlane assembled(format, d);
        int next = 0;
        bool onCaller = true;
        EXPECT_TRUE(rescaleLanczosToRows<uint8_t>(
            src, d, 128,
            [&](int top, const PixelPlane& rows) {
                EXPECT_EQ(top, next);
                next = top + rows.height();
                onCaller = onCaller && std::this_thread::get_id() == caller;
                std::vector<uint8_t> bytes(size_t(d.w) * size_t(rows.height()));
                for (int id : {2, 3, 13}) {
                    getData(*rows.channel(id), rows.rect(), bytes.data(), unsigned(d.w));
                    setData(*assembled.channelForWrite(id), IRect(0, top, d.w, next), bytes.data(), unsigned(d.w));
                }
                return true;
            },
            nullptr, false));
        EXPECT_EQ(next, d.h) << workers << " workers";
        EXPECT_TRUE(onCaller) << workers << " workers";
        EXPECT_TRUE(samePlanes(whole, assembled)) << workers << " workers";
    }
    // A fetch or a sink that fails ends the run at every count, with no
    // call after it.
    for (const unsigned workers : Pelor::Test::namedWorkerCounts()) {
        const Pelor::Test::WorkerCount limit(workers);
        PixelPlane dst(format, ISize(130, 200));
        int fetches = 0, bands = 0;
        EXPECT_FALSE(rescaleBSplineFromRows<uint8_t>(
            s, format, [&](int, int, PixelPlane&) { return ++fetches < 3; }, 64, dst, nullptr, false));
        EXPECT_EQ(fetches, 3) << workers << " workers";
        EXPECT_FALSE(rescaleLanczosToRows<uint8_t>(
            src, d, 64, [&](int, const PixelPlane&) { return ++bands < 2; }, nullptr, false));
        EXPECT_EQ(bands, 2) << workers << " workers";
    }
}

// The band rescales with an allocation failing, or every one from it on, on
// whichever thread it comes (the fetch or the sink on the caller's, the
// band rescaled or the next band made on the pool's, or on the caller's
// where it takes that task back first): each run throws the want of memory
// once its pool work has ended, or gives the whole rescale's bytes; a
// failed fetch or band is never taken for one made.
TEST(ResampleThreads, BandsWithAnAllocationFailingAtEachStepEndInWordsOrAreTheWholeRescale)
{
    if (!Pelor::Test::allocationsCanFail())
        GTEST_SKIP() << "no allocation can be made to fail here (the thread sanitizer's operator new)";
    const ISize s(200, 300);
    const PixelPlane src = noisePlane(s);
    const PixelFormat format(ChannelSet::of({2, 3, 13}), -1);
    const ISize reduced(130, 200), enlarged(300, 450);
    PixelPlane wholeReduced(format, reduced), wholeEnlarged(format, enlarged);
    rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&src, &wholeReduced, nullptr, false);
    const DataPyramid pyramid(src);
    rescaleLanczos<uint8_t, DataPyramid, PixelPlane>(&pyramid, &wholeEnlarged, nullptr, false);
    std::unique_ptr<PixelPlane> out;
    const auto fetched = [&] {
        out = std::make_unique<PixelPlane>(format, reduced);
        return rescaleBSplineFromRows<uint8_t>(
            s, format,
            [&](int top, int bottom, PixelPlane& rows) {
                std::vector<uint8_t> bytes(size_t(s.w) * size_t(bottom - top));
                for (int id : {2, 3, 13}) {
                    getData(*src.channel(id), IRect(0, top, s.w, bottom), bytes.data(), unsigned(s.w));
                    setData(*rows.channelForWrite(id), rows.rect(), bytes.data(), unsigned(s.w));
                }
                return true;
            },
            64, *out, nullptr, false);
    };
    const auto handedOn = [&] {
        out = std::make_unique<PixelPlane>(format, enlarged);
        return rescaleLanczosToRows<uint8_t>(
            src, enlarged, 128,
            [&](int top, const PixelPlane& rows) {
                const int bottom = top + rows.height();
                std::vector<uint8_t> bytes(size_t(enlarged.w) * size_t(rows.height()));
                for (int id : {2, 3, 13}) {
                    getData(*rows.channel(id), rows.rect(), bytes.data(), unsigned(enlarged.w));
                    setData(*out->channelForWrite(id), IRect(0, top, enlarged.w, bottom), bytes.data(),
                            unsigned(enlarged.w));
                }
                return true;
            },
            nullptr, false);
    };
    using Pelor::Test::AllocatingThreads;
    using Pelor::Test::Failing;
    const size_t most = Pelor::Test::kSanitized ? 10 : 30;
    const Pelor::Test::WorkerCount limit(3);
    if (Pelor::workerBound() < 2)
        GTEST_SKIP() << "one worker: nothing goes beside the pool";
    for (const bool fetch : {true, false}) {
        const std::function<bool()> run = fetch ? std::function<bool()>(fetched) : std::function<bool()>(handedOn);
        const PixelPlane& whole = fetch ? wholeReduced : wholeEnlarged;
        const size_t count = Pelor::Test::allocationsOf(AllocatingThreads::any, [&] { EXPECT_TRUE(run()); });
        ASSERT_GT(count, 0u);
        int ended = 0;
        for (const Failing failing : {Failing::once, Failing::fromThen}) {
            for (const size_t n : Pelor::Test::sweepOf(count, most)) {
                SCOPED_TRACE(testing::Message() << (fetch ? "rows fetched" : "bands handed on") << ", allocation " << n
                                                << " of " << count << (failing == Failing::fromThen ? " and on" : ""));
                bool done = false;
                const Pelor::Test::StepEnd end =
                    Pelor::Test::runWithFailingAllocation(n, AllocatingThreads::any, [&] { done = run(); }, failing);
                if (end.threw) {
                    EXPECT_TRUE(end.outOfMemory) << end.words;
                    ++ended;
                    continue;
                }
                EXPECT_TRUE(done);
                EXPECT_TRUE(samePlanes(whole, *out)) << "a band taken for made";
            }
        }
        EXPECT_GT(ended, 0);
    }
}

} // namespace ResampleConcurrencyTestFile
