// Reference counts and copy-on-write under many threads. Built as its own
// program so that it also runs under ThreadSanitizer.

#include "datastorage/core/RefCounted.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Both constructors add one to a counter owned by the test and the destructor takes one off, so
// the counter gives the number of live objects. It must outlive every object, which is why each
// test declares it before its handles. A leaked object leaves it above zero and a second
// destruction takes it below.
struct Counted : Pelor::RefCounted<Pelor::MultiThreadedLocks> {
    explicit Counted(std::atomic<int>* alive) : alive_(alive) { ++*alive_; }
    // Written out because a defaulted copy constructor would copy the pointer without counting the
    // new object, and the counter would then drop below zero once the copies made by Detach are
    // destroyed.
    Counted(const Counted& o) : RefCounted(o), alive_(o.alive_) { ++*alive_; }
    ~Counted() override { --*alive_; }
    std::atomic<int>* alive_;
};

using Ptr = Pelor::SharedPtr<Counted>;

} // namespace

TEST(SharedPtrThreads, CopiesAndDropsFromManyThreads)
{
    std::atomic<int> alive{0};
    // This handle holds one reference. Each thread's lambda captures another by value, so the
    // object cannot go while a thread still runs.
    Ptr shared(new Counted(&alive));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared] {
            for (int i = 0; i < 10000; ++i) {
                // The copy adds a reference and the move hands that same reference on, leaving
                // copy empty. Both go at the end of the pass, so each pass must leave the count as
                // it found it, whatever the other threads do in between.
                Ptr copy = shared;
                Ptr moved = std::move(copy);
            }
        });
    // The handles captured by the lambdas are gone only once the threads have ended, so the count
    // of one below can be expected only after the joins.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(shared.useCount(), 1);
    shared.reset();
    // Zero shows that the object was destroyed exactly once, by the reset, after 4 x 10,000 passes
    // of racing copies and drops.
    EXPECT_EQ(alive.load(), 0);
}

TEST(SharedPtrThreads, DetachedCopiesInEveryThreadAreTheirsAlone)
{
    std::atomic<int> alive{0};
    Ptr shared(new Counted(&alive));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([shared]() mutable {
            for (int i = 0; i < 1000; ++i) {
                // The object is shared with at least the captured handle here, so Detach may not
                // hand it back and has to make a copy of it.
                Ptr mine = shared;
                Counted* own = mine.Detach();
                EXPECT_NE(own, shared.get());
                // This count is exact even while the other threads run, because no other thread
                // has a handle to the object just made.
                EXPECT_EQ(mine.useCount(), 1);
            }
        });
    for (auto& t : threads)
        t.join();
    shared.reset();
    // The 4 x 1000 detached copies and the original must all be gone; a copy lost or released
    // twice in a race would show here.
    EXPECT_EQ(alive.load(), 0);
}

// ---------------------------------------------------------------------------
// Channels under many threads

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/Region.h"
#include "datastorage/channels/TileSlabs.h"
#include "datastorage/channels/UniformTileRegistry.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <random>

namespace {

using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using namespace Pelor::DataStorage;
using Tile = DataChannel::Tile;

// Several channel sizes and bands follow from this number, but it cannot grow freely:
// CopiesWrittenInEveryThreadStayIsolated reads column t * 10 of a tile 64 columns wide, so t may
// reach 6 at most. It must be at least 2, or the first channel test has no writer.
constexpr int kThreads = 6;

// Runs fn(0) to fn(n - 1), each on its own thread, and returns when all are finished. The threads
// hold only a reference to fn, which stays valid because of the joins. A failed ASSERT inside fn
// ends that one call; the other threads go on and are still joined.
template <class Fn>
void runThreads(int n, Fn fn)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&fn, t] { fn(t); });
    for (auto& th : threads)
        th.join();
}

// The sum is kept modulo 256, so any coordinates will do: pattern(20, 10, 1) is 140 + 130 + 31 =
// 301, stored as 45. The seed tells apart rounds, channels or tests that write the same place.
uint8_t pattern(int x, int y, int seed)
{
    return uint8_t(x * 7 + y * 13 + seed * 31);
}

} // namespace

TEST(ChannelThreads, ManyThreadsWriteTheirTilesWhileOthersRead)
{
    // Writers own the even tiles (each thread its own); a reader walks the
    // odd tiles, which share tile rows and row locks with them. A tile is
    // never read while it is written: that ordering is the callers' part.
    DataChannel ch(ISize(450, 300), -1); // 8 x 5 tiles, edges included
    const int tiles = ch.tileCount();
    const uint8_t oddValue = 77;
    // The odd tiles get their value before the reader starts and are not written again, so the
    // reader can demand this one value throughout.
    for (int i = 1; i < tiles; i += 2)
        ch.fillTile(i, &oddValue);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        DataChannel::TileReadOnly r(&ch);
        while (!done.load()) {
            for (int i = 1; i < tiles; i += 2) {
                r.switchTo(i);
                // Element 100 is row 1, column 36. In the last tile column, only 2 pixels wide
                // (450 - 448), that lies outside the channel, but fillTile sets the value for the
                // whole tile, so it can be read there too.
                EXPECT_EQ(static_cast<const uint8_t*>(r.data())[100], oddValue);
                EXPECT_TRUE(ch.isTileUniform(i));
            }
        }
    });
    const int writers = kThreads - 1;
    runThreads(writers, [&](int t) {
        for (int round = 0; round < 20; ++round) {
            // Writer t takes every fifth even tile from 2 * t on: writer 1 has tiles 2, 12, 22 and
            // 32. The five writers together cover all 20 even tiles without overlap.
            for (int i = 2 * t; i < tiles; i += 2 * writers) {
                // The last argument alternates between the quick check (0) and the full check (1)
                // made when the accessor goes, so both ways of closing a tile race with the
                // reader.
                DataChannel::TileReadWrite w(&ch, i, round % 2);
                auto* p = static_cast<uint8_t*>(w.data());
                const IRect tr = ch.tileRect(i);
                // The whole 64 x 64 block is written, also beyond the channel's edge. Rounds with
                // bit 4 set (4 to 7 and 12 to 15) write the single value t, so tiles turn uniform
                // and must become private again when a later round writes the pattern.
                for (int y = 0; y < 64; ++y)
                    for (int x = 0; x < 64; ++x)
                        p[y * 64 + x] = (round & 4) ? uint8_t(t) : pattern(tr.left + x, tr.top + y, round);
                // The snapshot is taken while w still holds its tile and while other writers are
                // busy. Filling it may replace only the snapshot's own tiles; a fill that reached
                // the channel would leave 77 in an even tile.
                if (round % 3 == 0) {
                    DataChannel snapshot(ch); // shares tiles with the channel
                    snapshot.fillRect(snapshot.rect(), &oddValue);
                }
            }
        }
    });
    // Must come after the writers have joined and before the reader is joined: the reader's loop
    // ends only on this flag, so without it the join would wait for ever.
    done = true;
    reader.join();
    // The last round (19) wrote the pattern.
    for (int y = 0; y < ch.height(); y += 3)
        for (int x = 0; x < ch.width(); x += 5) {
            // The high bits of a coordinate choose the tile and the low six bits the place in it:
            // x = 200 is tile column 3, column 8. With 8 tiles in a row, odd tile numbers are the
            // odd tile columns.
            const int n = ch.tileNumber(x >> 6, y >> 6);
            DataChannel::TileReadOnly r(&ch, n);
            ASSERT_EQ(static_cast<const uint8_t*>(r.data())[(y & 63) * 64 + (x & 63)],
                      n % 2 ? oddValue : pattern(x, y, 19));
        }
}

TEST(ChannelThreads, ParallelTransfersOfDisjointTileBands)
{
    // Each thread owns one band of tile rows of one channel, writes it with
    // setData (itself split over the job pool) and reads it back with
    // getData, while querying the whole channel's uniformity.
    DataChannel ch(ISize(500, 64 * kThreads), -2);
    runThreads(kThreads, [&](int t) {
        // Bands are 64 rows high and start at multiples of 64, so no tile belongs to two threads.
        // A band of another height would have neighbours writing into one tile.
        const IRect band(0, t * 64, 500, t * 64 + 64);
        std::vector<uint16_t> buf(500 * 64), back(500 * 64);
        for (int round = 0; round < 6; ++round) { // the last round writes one value
            // Even rounds write varied values, wrapping at 16 bits; odd rounds write the thread's
            // number everywhere. The tiles therefore switch between private and uniform, and round
            // 5 leaves band t holding t.
            for (size_t i = 0; i < buf.size(); ++i)
                buf[i] = uint16_t(round % 2 ? t : i * 3 + t * 1000 + round);
            setData(ch, band, buf.data(), 500 * 2);
            getData(ch, band, back.data(), 500 * 2);
            ASSERT_EQ(back, buf);
            // The copy and the comparison run over all bands while their owners write them. What
            // differs depends on timing, so the region is not checked; the calls are there to race
            // with the writers.
            DataChannel snapshot(ch);
            Region r;
            snapshot.addDifferingTiles(ch, r);
        }
    });
    uint16_t v = 0;
    for (int t = 0; t < kThreads; ++t) {
        // The answer covers the 8 tiles of a band, the last only 52 columns wide, and must give
        // the value its own thread wrote last.
        EXPECT_TRUE(ch.isUniform(IRect(0, t * 64, 500, t * 64 + 64), &v));
        EXPECT_EQ(v, t);
    }
}

TEST(ChannelThreads, CopiesWrittenInEveryThreadStayIsolated)
{
    DataChannel base(ISize(300, 200), -1);
    {
        std::vector<uint8_t> img(300 * 200);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                img[y * 300 + x] = pattern(x, y, 1);
        setData(base, base.rect(), img.data(), 300);
    }
    runThreads(kThreads, [&](int t) {
        for (int round = 0; round < 10; ++round) {
            DataChannel copy(base);
            const uint8_t v = uint8_t(100 + t);
            // For thread 2 this fills columns 20 to 169, rows 0 to 129. The tiles at its borders
            // are covered only in part, so they must be copied before writing and the rest of
            // their content kept.
            copy.fillRect(IRect(t * 10, 0, t * 10 + 150, 130), &v);
            // With 5 tiles in a row, tile 5 begins the second tile row, and the memset writes its
            // first row of 64 bytes. The accessor stays open while the copy is read and converted
            // below, and goes before the copy it points into.
            DataChannel::TileReadWrite w(&copy, 5, 0);
            std::memset(w.data(), v, 64);
            uint8_t got = 0;
            DataChannel::TileReadOnly r(&copy, 0);
            // Row 5, column t * 10 of tile 0: the first column of this thread's own fill, so
            // another thread's value would show here.
            got = static_cast<const uint8_t*>(r.data())[(5 * 64) + t * 10];
            ASSERT_EQ(got, v);
            DataChannel converted(copy, -3);
            ASSERT_EQ(converted.size(), copy.size());
        }
    });
    // base must still read as written, though every thread has written copies that began with its
    // tiles.
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 300; x += 3) {
            DataChannel::TileReadOnly r(&base, base.tileNumber(x >> 6, y >> 6));
            ASSERT_EQ(static_cast<const uint8_t*>(r.data())[(y & 63) * 64 + (x & 63)], pattern(x, y, 1));
        }
}

// Channels made from slabs in each thread's scope, handed to the next thread,
// which copies them, writes its copy (copy-on-write) and drops the original:
// every slab is freed by whichever thread lets its last tile go, and no copy
// sees another's writes.
TEST(ChannelThreads, SlabTilesMadeInOneThreadAndFreedInOthers)
{
    // Slabs alive from earlier are allowed for by comparing with this number at the end rather
    // than with zero.
    const int base = Detail::liveTileSlabs();
    constexpr int kRounds = 8;
    // Every channel has a slot of its own, so the threads store into the vector without a lock.
    std::vector<std::unique_ptr<DataChannel>> made(kThreads * kRounds);
    std::vector<uint8_t> img(200 * 130);
    for (int y = 0; y < 130; ++y)
        for (int x = 0; x < 200; ++x)
            img[size_t(y) * 200 + size_t(x)] = pattern(x, y, 2);
    std::atomic<int> ready{0};
    runThreads(kThreads, [&](int t) {
        {
            // The scope closes before the channels are handed on, so from then on a slab depends
            // only on the tiles cut from it. CopyThreads::Caller keeps the writing on the thread
            // whose scope is open.
            TileSlabScope scope;
            for (int r = 0; r < kRounds; ++r) {
                auto ch = std::make_unique<DataChannel>(ISize(200, 130), -1);
                setData(*ch, ch->rect(), img.data(), 200, CopyThreads::Caller);
                made[size_t(t * kRounds + r)] = std::move(ch);
            }
        }
        // A barrier: a thread goes on to its neighbour's channels only when all six have stored
        // theirs. Without it a slot could still be empty or in the middle of being written.
        ready.fetch_add(1);
        while (ready.load() < kThreads)
            std::this_thread::yield();
        // Thread 5 wraps round to the channels of thread 0, so each slot is taken by exactly one
        // thread, and never by its maker.
        const int next = (t + 1) % kThreads;
        for (int r = 0; r < kRounds; ++r) {
            std::unique_ptr<DataChannel>& theirs = made[size_t(next * kRounds + r)];
            DataChannel copy(*theirs);
            // The copy has to exist before the original is dropped. From here on it alone holds
            // the slab tiles, so this thread, not the one that made them, lets them go.
            theirs.reset();
            const uint8_t v = uint8_t(50 + t);
            copy.fillRect(IRect(t * 5, 3, t * 5 + 70, 90), &v);
            for (int y = 0; y < 130; y += 11)
                for (int x = 0; x < 200; x += 7) {
                    DataChannel::TileReadOnly rd(&copy, copy.tileNumber(x >> 6, y >> 6));
                    const bool filled = x >= t * 5 && x < t * 5 + 70 && y >= 3 && y < 90;
                    ASSERT_EQ(static_cast<const uint8_t*>(rd.data())[(y & 63) * 64 + (x & 63)],
                              filled ? v : pattern(x, y, 2));
                }
        }
    });
    // All originals were reset and all copies ended with their loop pass, so any slab above the
    // starting number was kept by a lost reference.
    EXPECT_EQ(Detail::liveTileSlabs(), base);
}

TEST(ChannelThreads, SharingTilesBothWaysDoesNotDeadlock)
{
    DataChannel a(ISize(256, 256), -1), b(ISize(256, 256), -1);
    const uint8_t one = 1, two = 2;
    a.fillRect(a.rect(), &one);
    b.fillRect(b.rect(), &two);
    runThreads(4, [&](int t) {
        for (int i = 0; i < 2000; ++i) {
            // 7 and 5 have no factor in common with 16, so as i runs each thread passes through
            // all 16 tiles of both channels. For t = 1 and i = 2 the pair is n = 15, m = 13.
            const int n = (i * 7 + t) % 16, m = (i * 5 + t * 3) % 16;
            // Odd threads take from b into a, even ones from a into b, so both channels are locked
            // from both sides at once. A wrong lock order would show as a test that does not end.
            if (t % 2)
                a.shareTile(n, b, m);
            else
                b.shareTile(m, a, n);
            if (i % 100 == 0) {
                Region r;
                a.addDifferingTiles(b, r);
                // Source and target are aligned to tiles, so this too shares whole tiles: 0, 1, 4
                // and 5 of b become 10, 11, 14 and 15 of a.
                copyRect(a, b, IRect(0, 0, 128, 128), IPoint(128, 128));
            }
        }
    });
    uint8_t v;
    for (int i = 0; i < 16; ++i) {
        // Tiles were only passed on whole, so each is still uniform; whether it holds 1 or 2
        // depends on the timing.
        ASSERT_TRUE(a.isTileUniform(i));
        a.tileValue(i, &v);
        ASSERT_TRUE(v == 1 || v == 2);
    }
}

TEST(ChannelThreads, UndecidedTilesSettleOnceUnderConcurrentQueries)
{
    for (int round = 0; round < 20; ++round) {
        DataChannel ch(ISize(256, 256), -4);
        // A new value each round, exact in binary, so every round has its own uniform tile to
        // settle on.
        const double value = 0.25 + round;
        for (int i = 0; i < ch.tileCount(); ++i) {
            DataChannel::TileReadWrite w(&ch, i, 0); // quick check: leaves state 2
            // All 4096 elements are written, so first and last agree, and the quick check cannot
            // rule the tile mixed.
            for (int k = 0; k < 4096; ++k)
                std::memcpy(static_cast<uint8_t*>(w.data()) + 8 * k, &value, 8);
        }
        runThreads(kThreads, [&](int t) {
            double v = 0;
            for (int i = 0; i < ch.tileCount(); ++i) {
                // Each thread starts one tile further on, so the queries overlap without running
                // in step.
                const int n = (i + t) % ch.tileCount();
                ASSERT_TRUE(ch.isTileUniform(n));
                ch.tileValue(n, &v);
                ASSERT_EQ(v, value);
            }
            ASSERT_TRUE(ch.isUniform(&v));
        });
        // The 16 tiles were private blocks with equal content. After the queries all entries must
        // point to one registered tile, whichever thread settled them.
        for (int i = 1; i < ch.tileCount(); ++i)
            ASSERT_EQ(ch.tileAt(i), ch.tileAt(0));
    }
}

TEST(ChannelThreads, FirstRequestsForOneValueGetOneTile)
{
    for (int round = 0; round < 20; ++round) {
        // The value changes with the round, so the requests race to create a tile instead of
        // finding the one from the round before.
        const uint32_t value = 0x5EED0000u + uint32_t(round);
        std::vector<Tile*> got(kThreads, nullptr);
        runThreads(kThreads, [&](int t) { getUniformTile(got[size_t(t)], 4, &value); });
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(got[size_t(t)], got[0]);
        // Each request gave its caller an owner reference, so the one tile is released six times,
        // once for each slot.
        for (Tile* tile : got)
            tile->releaseOwner();
    }
}

TEST(ChannelThreads, DroppingDifferentKindsOfReferencesFreesATileOnce)
{
    for (int round = 0; round < 200; ++round) {
        Tile* t = new Tile(1);
        t->addOwner();
        // Gives readers for k = 0, 2 and 4 and writers for k = 1 and 3. The threads below release
        // by the same rule, so each kind is dropped as often as it was taken.
        for (int k = 0; k < kThreads - 1; ++k)
            t->addRef(k % 2 ? Tile::Writer : Tile::Reader);
        // Any of the six may turn out to hold the last reference and free the tile, so nothing
        // touches t afterwards. A double free or a leak is left to the sanitizers to report.
        runThreads(kThreads, [&](int k) {
            if (k == kThreads - 1)
                t->releaseOwner();
            else
                t->release(k % 2 ? Tile::Writer : Tile::Reader);
        });
    }
}

// ---------------------------------------------------------------------------
// Planes under many threads

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

TEST(PlaneThreads, CopiesOfOnePlaneWrittenInEveryThread)
{
    const ChannelSet rgb = ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue});
    PixelPlane base(rgb, -1, ISize(200, 130));
    const PixelFormat format(rgb, -1);
    runThreads(kThreads, [&](int t) {
        std::vector<uint8_t> buf(200 * 130 * 3), back(buf.size());
        for (int round = 0; round < 5; ++round) {
            PixelPlane mine(base);
            for (size_t i = 0; i < buf.size(); ++i)
                buf[i] = uint8_t(i * (t + 1) + round);
            // Stride 0 stands for rows without gaps: the buffer is exactly 200 x 130 pixels of 3
            // bytes.
            setData(mine, mine.rect(), buf.data(), 0, format);
            getData(mine, mine.rect(), back.data(), 0, format);
            ASSERT_EQ(back, buf);
            // Filled with ones first, so the zeros compared below must have come from getData, and
            // from a base that no copy's write has reached.
            std::vector<uint8_t> fromBase(buf.size(), 1);
            getData(base, base.rect(), fromBase.data(), 0, format);
            ASSERT_EQ(fromBase, std::vector<uint8_t>(buf.size(), 0));
            // The size doubles each round, from 1000 to 16,000 bytes, so the buffer has to grow.
            // Writing all of it would show as a race if two threads were given the same memory.
            void* scratch = threadLocalBuffer(size_t(1000) << round, true);
            std::memset(scratch, t, size_t(1000) << round);
        }
    });
}

TEST(PlaneThreads, DisjointTileRowsOfOnePlaneFromManyThreads)
{
    PixelPlane plane(ChannelSet::of({ChannelId::Gray, ChannelId::Alpha}), -2, ISize(300, 64 * kThreads));
    // Make the channels private once, before the threads share the plane.
    plane.channelForWrite(ChannelId::Gray);
    plane.channelForWrite(ChannelId::Alpha);
    // A buffer pixel is a float alpha followed by a gray byte, 5 bytes in all, while the plane
    // holds 16-bit gray and alpha. Every transfer therefore converts and reorders as well as
    // copies.
    const PixelFormat format({ChannelDesc{ChannelId::Alpha, -3}, ChannelDesc{ChannelId::Gray, -1}});
    runThreads(kThreads, [&](int t) {
        const IRect band(0, 64 * t, 300, 64 * t + 64);
        std::vector<uint8_t> buf(size_t(300) * 64 * 5), back(buf.size());
        for (int px = 0; px < 300 * 64; ++px) {
            const float a = float(px % 7) / 6.0f;
            // With 5 bytes to a pixel most floats are not aligned (that of pixel 1 starts at byte
            // 5), hence memcpy and not a float pointer.
            std::memcpy(&buf[size_t(px) * 5], &a, 4);
            buf[size_t(px) * 5 + 4] = uint8_t(px + t);
        }
        for (int round = 0; round < 4; ++round) {
            setData(plane, band, buf.data(), 0, format);
            getData(plane, band, back.data(), 0, format);
            for (int px = 0; px < 300 * 64; ++px) {
                float a;
                std::memcpy(&a, &back[size_t(px) * 5], 4);
                // Alpha passes through 16 bits, whose step of 1/65535 is about 0.000015, so it
                // returns close but not equal. The gray byte survives the widening exactly.
                ASSERT_NEAR(a, float(px % 7) / 6.0f, 1e-4);
                ASSERT_EQ(back[size_t(px) * 5 + 4], uint8_t(px + t));
            }
        }
    });
}

// ---------------------------------------------------------------------------
// Pyramids under many threads

#include "datastorage/pyramids/DataPyramid.h"

// Names of this file, apart from those of the files it is compiled with.
namespace ConcurrencyTestFile {

TEST(PyramidThreads, WorkersWriteTheCurrentLevelThenReadDerivedLevels)
{
    const ISize size(64 * kThreads, 300);
    DataPyramid pyramid(ChannelSet::of({ChannelId::Gray, ChannelId::Alpha}), -1, size);
    // Each worker owns one column of tiles: channelForWrite from all of them
    // at once (the bookkeeping and the detaching are shared), then writes.
    runThreads(kThreads, [&](int t) {
        for (int id : {int(ChannelId::Gray), int(ChannelId::Alpha)}) {
            DataChannel* ch = pyramid.channelForWrite(id);
            std::vector<uint8_t> buf(64 * 300);
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 64; ++x)
                    buf[size_t(y) * 64 + size_t(x)] = pattern(64 * t + x, y, id);
            // Columns begin at multiples of 64, so each worker fills tiles that no other touches,
            // though all of them write the same two channels.
            setData(*ch, IRect(64 * t, 0, 64 * t + 64, 300), buf.data(), 64);
        }
    });
    // Then every worker reads every level: derivations race for the same tiles.
    std::vector<std::vector<uint8_t>> seen(kThreads);
    runThreads(kThreads, [&](int t) {
        // The coarsest level comes first, so the workers begin by asking for content that no
        // earlier read of a finer derived level has prepared.
        for (int l = pyramid.levelCount() - 1; l >= 0; --l) {
            DataPyramid::Level& level = pyramid.level(l);
            std::vector<uint8_t> buf(size_t(level.size().w) * level.size().h);
            level.getData(level.rect(), buf.data(), 0, PixelFormat({ChannelId::Gray}, -1));
            if (l == 1)
                seen[size_t(t)] = buf;
        }
    });
    for (int t = 1; t < kThreads; ++t)
        ASSERT_EQ(seen[size_t(t)], seen[0]);
    // Level 1 from level 0 by the averaging rule.
    DataPyramid::Level& l1 = pyramid.level(1);
    for (int y = 0; y < l1.size().h; y += 7)
        for (int x = 0; x < l1.size().w; x += 5) {
            // pattern has already wrapped each sample to 8 bits; the sum is then taken in int, so
            // it does not wrap again. The 300 rows give 150 in level 1, and 2 * y + 1 stays inside
            // level 0.
            const int a = pattern(2 * x, 2 * y, ChannelId::Gray), b = pattern(2 * x + 1, 2 * y, ChannelId::Gray);
            const int c = pattern(2 * x, 2 * y + 1, ChannelId::Gray), d = pattern(2 * x + 1, 2 * y + 1, ChannelId::Gray);
            // Adding 2 before the shift rounds to nearest: samples 1, 2, 2, 2 give (7 + 2) >> 2 =
            // 2, where plain truncation would give 1.
            ASSERT_EQ(seen[0][size_t(y) * l1.size().w + size_t(x)], (a + b + c + d + 2) >> 2);
        }
}

// Derivations towards coarser levels (level 0 current), then towards finer
// ones (level 2 current, level 1 kept), from many threads: each takes the
// locks of two levels, which must come in one order whatever the current
// level (ThreadSanitizer reports an inversion otherwise); level 0 then
// doubles level 1's samples.
TEST(PyramidThreads, DerivationsTowardsCoarserAndFinerLevels)
{
    const ISize size(64 * kThreads, 300);
    DataPyramid pyramid(ChannelSet::of({ChannelId::Gray}), -1, size);
    {
        DataChannel* ch = pyramid.channelForWrite(int(ChannelId::Gray));
        std::vector<uint8_t> buf(size_t(size.w) * size_t(size.h));
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x)
                buf[size_t(y) * size_t(size.w) + size_t(x)] = pattern(x, y, 5);
        setData(*ch, IRect(size), buf.data(), unsigned(size.w));
    }
    // Returns a whole level as gray bytes without row gaps. Reading is also what makes a level be
    // derived, so the workers call it for its effect as much as for its result.
    auto readLevel = [&pyramid](int l) {
        DataPyramid::Level& level = pyramid.level(l);
        std::vector<uint8_t> buf(size_t(level.size().w) * size_t(level.size().h));
        level.getData(level.rect(), buf.data(), 0, PixelFormat({ChannelId::Gray}, -1));
        return buf;
    };
    runThreads(kThreads, [&](int) {
        for (int l = 1; l < pyramid.levelCount(); ++l)
            readLevel(l);
    });
    // Taken before the current level changes, as the reference both for level 1 itself and for the
    // level 0 derived from it.
    const std::vector<uint8_t> one = readLevel(1);
    pyramid.setCurrentLevel(2, true);
    // Every worker derives the whole of level 0 from level 1 (the tiles race).
    std::vector<std::vector<uint8_t>> seen(kThreads);
    runThreads(kThreads, [&](int t) { seen[size_t(t)] = readLevel(0); });
    for (int t = 1; t < kThreads; ++t)
        ASSERT_EQ(seen[size_t(t)], seen[0]);
    ASSERT_EQ(readLevel(1), one) << "level 1 kept its content";
    const int w1 = pyramid.level(1).size().w;
    // Every pixel is checked: (5, 3) of level 0 must equal (2, 1) of level 1. The original level 0
    // content would not pass, since averaging has lost its detail.
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x)
            ASSERT_EQ(seen[0][size_t(y) * size_t(size.w) + size_t(x)], one[size_t(y / 2) * size_t(w1) + size_t(x / 2)])
                << "level 0 at " << x << "," << y;
}

} // namespace ConcurrencyTestFile
