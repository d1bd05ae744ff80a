// Plane-level operations on shared tiles from several threads: flipCopy's
// jobs within one channel while other threads read a copy of it, and plane
// copies and reduced pyramids built from one shared plane at once. Also run
// under ThreadSanitizer.

#include "cmm/profile/Profile.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/FlipCopy.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/pyramids/ReducedPlanePyramid.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PlaneConcurrencyTestFile {

using namespace Pelor::DataStorage;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

// Rows are packed without padding and the sum wraps to 8 bits, so the same size and seed give the
// same bytes. With seed 1 the pixel at (9, 2) is (63 + 26 + 1) ^ 1 = 91.
std::vector<uint8_t> pattern(int w, int h, int seed)
{
    std::vector<uint8_t> v(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y) * w + x] = uint8_t((x * 7 + y * 13 + seed) ^ (x >> 3));
    return v;
}

// The stride equals the width, so the result can be compared directly with a vector from
// pattern().
std::vector<uint8_t> read(const DataChannel& ch)
{
    std::vector<uint8_t> v(size_t(ch.width()) * ch.height());
    getData(ch, ch.rect(), v.data(), unsigned(ch.width()));
    return v;
}

} // namespace

TEST(PlaneThreads, FlipCopyWithinAChannelWhileOthersReadItsTiles)
{
    const int w = 520, h = 300;
    DataChannel ch(ISize(w, h), -1);
    const auto before = pattern(w, h, 1);
    setData(ch, ch.rect(), before.data(), unsigned(w));
    // Taken before the flip and never written, so the readers must keep seeing the old pixels
    // while ch changes.
    const DataChannel shared(ch);
    std::vector<std::thread> readers;
    // Several readers may set this at once, hence the atomic; it is checked after they have
    // joined.
    std::atomic<bool> mismatch{false};
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            for (int i = 0; i < 5; ++i)
                if (read(shared) != before)
                    mismatch = true;
        });
    // The halves meet at x = 260 without overlapping. Flipped both ways, source pixel (0, 0) lands
    // at (519, 299) and (259, 0) at (260, 299).
    flipCopy(ch, ch, IRect(0, 0, w / 2, h), IPoint(w / 2, 0), Pelor::eFlipHorizontal | Pelor::eFlipVertical);
    for (auto& t : readers)
        t.join();
    EXPECT_FALSE(mismatch.load());
    const auto after = read(ch);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            ASSERT_EQ(after[size_t(h - 1 - y) * w + size_t(w - 1 - x)], before[size_t(y) * w + x]);
}

TEST(PlaneThreads, CopiesAndReducedPyramidsFromOneSharedPlane)
{
    const ChannelSet rgb = ChannelSet::of({ChannelId::Red, ChannelId::Green, ChannelId::Blue});
    PixelPlane source(rgb, -1, ISize(300, 200));
    for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue}) {
        const auto p = pattern(300, 200, id);
        setData(*source.channelForWrite(id), source.rect(), p.data(), 300);
    }
    std::vector<std::vector<uint8_t>> coarsest(4);
    std::vector<std::thread> threads;
    // The source is completely written before the first thread starts; each thread builds its own
    // copy and pyramid from it.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            PixelPlane copy(rgb, -1, ISize(300, 200));
            copyRect(copy, source, rgb, IRect(10, 10, 300, 200), IPoint(0, 0));
            ReducedPlanePyramid pyramid(PixelFormat(rgb, -1), ISize(300, 200), {}, -1);
            pyramid.level(0).plane() = source;
            ReducedPlanePyramid::Level& last = pyramid.level(pyramid.levelCount() - 1);
            last.update(last.regions());
            // The vector already has four entries and each thread assigns its own, so no lock is
            // needed.
            coarsest[size_t(t)] = read(*last.plane().channel(ChannelId::Green));
        });
    for (auto& t : threads)
        t.join();
    // Results are compared between threads, not with known pixel values.
    for (int t = 1; t < 4; ++t)
        EXPECT_EQ(coarsest[size_t(t)], coarsest[0]);
}

} // namespace PlaneConcurrencyTestFile
