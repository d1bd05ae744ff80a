// Rows stored into the tiles on a thread of their own while the caller
// makes the next (the JPEG reader's pipe), also run under ThreadSanitizer:
// at 1, 2, 3, 5, 8 and 13 workers (as such on any machine) every pixel is
// the source's and every tile is what the caller's own row writer leaves
// (the same uniform tiles), for planes whose sides cut groups, bands and
// tiles anywhere; a pipe abandoned part way stores the rows given; rows out
// of order are refused; an allocation
// failing at any step, the caller's or the storing thread's, ends the rows
// with the want of memory or is made good, never taken for rows stored.

#include "fileformat/core/RowStrips.h"

#include "app/JobsPool.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/common/FailingAllocation.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WorkerCounts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace {

namespace DS = Pelor::DataStorage;
using Pelor::Document::FileFormat::RowStripPipe;
using Pelor::Document::FileFormat::RowStripWriter;
using Pelor::ISize;

struct PipeCase {
    int width, height;
    int type;     // -1 or -2
    int flatRows; // leading rows of zeros (uniform tiles)
};

// The source rows: flat first, then random bytes.
std::vector<uint8_t> sourceRows(const PipeCase& c, size_t rowBytes)
{
    std::vector<uint8_t> source(rowBytes * size_t(c.height));
    std::mt19937 rng(unsigned(c.width * 31 + c.height));
    for (size_t i = size_t(c.flatRows) * rowBytes; i < source.size(); ++i)
        source[i] = uint8_t(rng());
    return source;
}

TEST(RowStripPipe, TheTilesAreTheRowWritersAtEveryWorkerCount)
{
    const PipeCase cases[] = {{1, 1, -1, 0},    {40, 16, -1, 0},   {130, 17, -1, 0}, {257, 130, -1, 64},
                              {100, 65, -2, 0}, {65, 200, -1, 100}};
    for (const PipeCase& c : cases) {
        DS::PixelPlane expected(DS::ChannelSet(0x1C), c.type, ISize(c.width, c.height));
        const DS::PixelFormat format = expected.pixelFormat(DS::ChannelSet(0x1C));
        const size_t rowBytes = size_t(c.width) * size_t(format.pixelSize());
        const std::vector<uint8_t> source = sourceRows(c, rowBytes);
        {
            RowStripWriter rows(expected, format, c.width);
            for (int y = 0; y < c.height; ++y)
                std::memcpy(rows.Row(y), source.data() + size_t(y) * rowBytes, rowBytes);
        }
        for (const unsigned workers : Pelor::Test::namedWorkerCounts()) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", type " << c.type << ", "
                                            << workers << " workers");
            const Pelor::Test::WorkerCount limit(workers);
            DS::PixelPlane plane(DS::ChannelSet(0x1C), c.type, ISize(c.width, c.height));
            {
                RowStripPipe rows(plane, format, c.width);
                for (int y = 0; y < c.height; ++y)
                    std::memcpy(rows.Row(y), source.data() + size_t(y) * rowBytes, rowBytes);
                rows.Flush();
            }
            std::vector<uint8_t> back(source.size(), 0xA5);
            DS::getData(plane, plane.rect(), back.data(), unsigned(rowBytes), format);
            EXPECT_EQ(back, source);
            for (int id : {2, 3, 4}) {
                const DS::DataChannel& a = *plane.channel(id);
                const DS::DataChannel& b = *expected.channel(id);
                const int tiles = a.sizeInTiles().w * a.sizeInTiles().h;
                for (int t = 0; t < tiles; ++t)
                    EXPECT_EQ(a.isTileUniform(t), b.isTileUniform(t)) << "channel " << id << ", tile " << t;
            }
        }
    }
}

TEST(RowStripPipe, APipeLeftPartWayStoresTheRowsGivenAndRowsComeInOrder)
{
    const PipeCase c{90, 150, -1, 0};
    for (const unsigned workers : Pelor::Test::namedWorkerCounts()) {
        const Pelor::Test::WorkerCount limit(workers);
        DS::PixelPlane plane(DS::ChannelSet(0x1C), c.type, ISize(c.width, c.height));
        const DS::PixelFormat format = plane.pixelFormat(DS::ChannelSet(0x1C));
        const size_t rowBytes = size_t(c.width) * size_t(format.pixelSize());
        const std::vector<uint8_t> source = sourceRows(c, rowBytes);
        const int given = 71; // a decoder that stopped in the second band
        {
            RowStripPipe rows(plane, format, c.width);
            for (int y = 0; y < given; ++y)
                std::memcpy(rows.Row(y), source.data() + size_t(y) * rowBytes, rowBytes);
            EXPECT_THROW(rows.Row(given + 1), std::logic_error) << workers << " workers";
            EXPECT_THROW(rows.Row(0), std::logic_error) << workers << " workers";
        }
        std::vector<uint8_t> back(source.size(), 0xA5);
        DS::getData(plane, plane.rect(), back.data(), unsigned(rowBytes), format);
        EXPECT_EQ(0, std::memcmp(back.data(), source.data(), size_t(given) * rowBytes)) << workers << " workers";
        const std::vector<uint8_t> zeros(rowBytes * size_t(c.height - given), 0);
        EXPECT_EQ(0, std::memcmp(back.data() + size_t(given) * rowBytes, zeros.data(), zeros.size()))
            << "rows never given stay as the plane was made, " << workers << " workers";
    }
}

// The pipe (and the caller's own writer at one worker) with one allocation
// failing, or every one from it on, swept over the allocations of a plane's
// rows, on every thread and on the storing thread alone: each run throws
// the want of memory, out of a row, of Flush or of the pipe's making, and
// its thread is joined, or it stores every row as the source has it.
// Before, handing a group on took memory now and then (a queue's block):
// where that failed, and failed again as the pipe went, its thread was left
// running and the program ended. Every allocation of the pipe's run at
// three workers (some 250), a sample elsewhere.
TEST(RowStripPipe, AnAllocationFailingAtAnyStepEndsTheRowsInWordsOrIsMadeGood)
{
    if (!Pelor::Test::allocationsCanFail())
        GTEST_SKIP() << "no allocation can be made to fail here (the thread sanitizer's operator new)";
    const PipeCase c{130, 700, -1, 0};
    DS::PixelPlane model(DS::ChannelSet(0x1C), c.type, ISize(c.width, c.height));
    const DS::PixelFormat format = model.pixelFormat(DS::ChannelSet(0x1C));
    const size_t rowBytes = size_t(c.width) * size_t(format.pixelSize());
    const std::vector<uint8_t> source = sourceRows(c, rowBytes);
    std::unique_ptr<DS::PixelPlane> plane;
    const auto store = [&] {
        plane = std::make_unique<DS::PixelPlane>(DS::ChannelSet(0x1C), c.type, ISize(c.width, c.height));
        RowStripPipe rows(*plane, format, c.width);
        for (int y = 0; y < c.height; ++y)
            std::memcpy(rows.Row(y), source.data() + size_t(y) * rowBytes, rowBytes);
        rows.Flush();
    };
    using Pelor::Test::AllocatingThreads;
    using Pelor::Test::Failing;
    struct Sweep {
        unsigned workers;
        AllocatingThreads threads;
        size_t most; // allocations failed, spread over the run's
    };
    const size_t all = Pelor::Test::kSanitized ? 60 : 100000;
    for (const Sweep& sweep : {Sweep{1, AllocatingThreads::any, 40}, Sweep{3, AllocatingThreads::any, all},
                               Sweep{3, AllocatingThreads::others, 40}}) {
        const Pelor::Test::WorkerCount limit(sweep.workers);
        if (sweep.threads == AllocatingThreads::others && Pelor::workerBound() < 2)
            continue; // one worker: no storing thread
        const size_t count = Pelor::Test::allocationsOf(sweep.threads, store);
        ASSERT_GT(count, 0u) << sweep.workers << " workers";
        int ended = 0;
        for (const Failing failing : {Failing::once, Failing::fromThen}) {
            for (const size_t n : Pelor::Test::sweepOf(count, sweep.most)) {
                SCOPED_TRACE(testing::Message()
                             << sweep.workers << " workers, allocation " << n << " of " << count
                             << (failing == Failing::fromThen ? " and on" : "")
                             << (sweep.threads == AllocatingThreads::others ? " of the storing thread" : ""));
                const Pelor::Test::StepEnd end =
                    Pelor::Test::runWithFailingAllocation(n, sweep.threads, store, failing);
                if (end.threw) {
                    EXPECT_TRUE(end.outOfMemory) << end.words;
                    ++ended;
                    continue;
                }
                std::vector<uint8_t> back(source.size(), 0xA5);
                DS::getData(*plane, plane->rect(), back.data(), unsigned(rowBytes), format);
                EXPECT_TRUE(back == source) << "rows taken for stored";
            }
        }
        EXPECT_GT(ended, 0);
    }
}

} // namespace
