// ReducedPlanePyramid against a plain per-pixel 2:1 average applied level by
// level (and reduceHalfPick for indexed planes); laziness, the order of the
// colour channels' shared region, and the invalidation rules.

#include "datastorage/pyramids/ReducedPlanePyramid.h"

#include "cmm/profile/Profile.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/pyramids/PlanePyramid.h"
#include "datastorage/resample/ReduceHalf.h"
#include "tests/datastorage/planes/PlaneTestSupport.h"

#include <gtest/gtest.h>

#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace ReducedPlanePyramidTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::ChannelId;
using namespace Pelor::DataStorage::Test;
using Pelor::IRect;
using Pelor::ISize;

namespace {

const ChannelSet kRGB = ChannelSet::of({Red, Green, Blue});
const ChannelSet kRGBA = ChannelSet::of({Red, Green, Blue, Alpha});

// The 2:1 average of an 8-bit image: each pixel from its 2 x 2 block, a
// pair or a single sample at odd right and bottom edges, rounded half up.
Image halve(const Image& src)
{
    // Rounding up keeps an odd last column or row as its own block: 65 x 3 becomes 33 x 2. Since 2
    // * x then stays below src.w, every block holds at least one sample and n is never zero in the
    // division below.
    Image dst((src.w + 1) / 2, (src.h + 1) / 2, 1);
    for (int y = 0; y < dst.h; ++y)
        for (int x = 0; x < dst.w; ++x) {
            int sum = 0, n = 0;
            // Cutting the block at the image edge makes n 4, 2 or 1, so an edge pixel averages
            // just the samples that exist and nothing is read past the image.
            for (int yy = 2 * y; yy < std::min(2 * y + 2, src.h); ++yy)
                for (int xx = 2 * x; xx < std::min(2 * x + 2, src.w); ++xx, ++n)
                    sum += src.at(xx, yy)[0];
            // Adding n / 2 before the integer division rounds half up: four samples summing to 10
            // give (10 + 2) / 4 = 3, a pair summing to 5 gives (5 + 1) / 2 = 3, and a single
            // sample passes unchanged.
            dst.at(x, y)[0] = uint8_t((sum + n / 2) / n);
        }
    return dst;
}

// The expected images of every level of one channel.
std::vector<Image> expectedLevels(const Image& base, int levels)
{
    // Index i of the result is level i, with the base itself at 0. Each level is halved from the
    // already rounded one before it; averaging the base over larger blocks instead would round
    // once and could differ by a step.
    std::vector<Image> out{base};
    for (int i = 1; i < levels; ++i)
        out.push_back(halve(out.back()));
    return out;
}

// Returns void because ASSERT_EQ leaves the function it stands in. A mismatch therefore ends this
// comparison at the first bad pixel, while the calling test carries on.
void expectEqualIn(const Image& got, const Image& want, const IRect& area, const char* what)
{
    // The area may reach past the image and is cut to it. If no rows or columns remain, nothing is
    // compared and the check passes.
    const IRect a = area.intersected(IRect(0, 0, want.w, want.h));
    for (int y = a.top; y < a.bottom; ++y)
        for (int x = a.left; x < a.right; ++x)
            ASSERT_EQ(got.at(x, y)[0], want.at(x, y)[0]) << what << " at " << x << "," << y;
}

} // namespace

TEST(ReducedPlanePyramid, WholeUpdateEqualsTheAverageLevelByLevel)
{
    std::mt19937 rng(1);
    // The sizes aim at edges: 129 halves to 65, then 33, odd at each step, so a lone last column
    // is averaged again and again. 65 x 3 is one pixel wider than a 64-pixel tile, and 1 x 1 has
    // nothing to halve.
    for (const ISize size : {ISize(700, 450), ISize(129, 1000), ISize(65, 3), ISize(1, 1)}) {
        ReducedPlanePyramid p(PixelFormat(kRGBA, -1), size, nullptr, -1);
        ASSERT_EQ(p.levelCount(), std::max(1, DataPyramid::levelCount(size)));
        // Level 0 is filled directly, with no invalidate call. That suffices because a new pyramid
        // starts with its areas recorded as still to be computed.
        const auto base = randomizePlane(p.level(0).plane(), rng);
        const int last = p.levelCount() - 1;
        // Only the coarsest level is asked for. The call has to bring the finer levels up to date
        // on its way, which the loops below check through their samples and their emptied records.
        PixelPlane* top = p.level(last).update(p.level(last).plane().rect(), kRGBA);
        ASSERT_EQ(top, &p.level(last).plane());
        for (int id : {Red, Blue, Alpha}) {
            const auto want = expectedLevels(base[size_t(id)], p.levelCount());
            for (int i = 0; i <= last; ++i)
                EXPECT_EQ(readAll(*p.level(i).plane().channel(id)).bytes, want[size_t(i)].bytes)
                    << size.w << "x" << size.h << " level " << i << " channel " << id;
        }
        for (int i = 0; i <= last; ++i)
            EXPECT_EQ(p.level(i).regions().flags(), ChannelSet()) << i;
    }
}

TEST(ReducedPlanePyramid, UpdateComputesOnlyTheTilesAskedFor)
{
    std::mt19937 rng(2);
    ReducedPlanePyramid p(PixelFormat(ChannelSet::of({Gray}), -1), ISize(1000, 700), nullptr, -1);
    ASSERT_EQ(p.levelCount(), 5);
    const auto base = randomizePlane(p.level(0).plane(), rng);
    const auto want = expectedLevels(base[Gray], 5);

    // Work is done in whole 64-pixel tiles. Columns 70 to 80 and rows 10 to 20 lie in tile (1, 0),
    // which is (64, 0, 128, 64); its source is twice that on level 1, (128, 0, 256, 128), and
    // twice again on level 0.
    const IRect asked(70, 10, 80, 20);
    p.level(2).update(asked, ChannelSet::of({Gray}));
    // Level 2 tile (1, 0) and the doubled areas below it are done.
    expectEqualIn(readAll(*p.level(2).plane().channel(Gray)), want[2], IRect(64, 0, 128, 64), "level 2");
    expectEqualIn(readAll(*p.level(1).plane().channel(Gray)), want[1], IRect(128, 0, 256, 128), "level 1");
    // Elsewhere nothing was computed yet: the levels still read zero.
    EXPECT_EQ(readAll(*p.level(2).plane().channel(Gray)).at(10, 10)[0], 0);
    // Column 300 lies right of the doubled area, which ends at 256.
    EXPECT_EQ(readAll(*p.level(1).plane().channel(Gray)).at(300, 10)[0], 0);
    // Level 3 is coarser than the level asked for, and an update only reaches down to finer
    // levels.
    EXPECT_EQ(readAll(*p.level(3).plane().channel(Gray)).at(40, 5)[0], 0);
    EXPECT_FALSE(p.level(2).regions().region(Gray).intersects(asked));
    EXPECT_TRUE(p.level(2).regions().region(Gray).intersects(IRect(0, 0, 64, 64)));

    // A later write to level 0 and a lazy update of the rest.
    PixelPlane before = p.level(3).plane();
    const uint8_t v = 77;
    p.level(0).plane().channelForWrite(Gray)->fillRect(IRect(300, 200, 500, 260), &v);
    Image changed = base[Gray];
    changed.fill(IRect(300, 200, 500, 260), &v);
    Region written(IRect(300, 200, 500, 260));
    // The write must be reported so that the coarser levels recompute what depends on it. Passing
    // true says level 0 already holds the new samples, so its own record ends up empty instead of
    // gaining the area.
    p.invalidate(written, ChannelSet::of({Gray}), true);
    EXPECT_TRUE(p.level(0).regions().isEmpty());
    // This also recomputes level 3, whose plane was copied above. The update must not write into
    // samples shared with that copy, which the last check reads back as zero.
    p.level(4).update(p.level(4).plane().rect(), ChannelSet::of({Gray}));
    const auto want2 = expectedLevels(changed, 5);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(readAll(*p.level(i).plane().channel(Gray)).bytes, want2[size_t(i)].bytes) << i;
    // The plane taken before keeps its content.
    EXPECT_EQ(readAll(*before.channel(Gray)).at(40, 5)[0], 0);
}

TEST(ReducedPlanePyramid, ColourChannelsShareTheRegionUntilTheLastIsDone)
{
    std::mt19937 rng(3);
    ReducedPlanePyramid p(PixelFormat(kRGB, -1), ISize(300, 300), nullptr, -1);
    const auto base = randomizePlane(p.level(0).plane(), rng);
    const IRect asked(0, 0, 40, 40);
    // The 40 x 40 request grows to tile (0, 0, 64, 64) on level 2 and to (0, 0, 128, 128) on level
    // 1.
    p.level(2).update(asked, kRGB);
    for (int id : {Red, Green, Blue}) {
        const auto want = expectedLevels(base[size_t(id)], p.levelCount());
        expectEqualIn(readAll(*p.level(2).plane().channel(id)), want[2], asked, "level 2");
    }
    EXPECT_FALSE(p.level(2).regions().region(Red).intersects(asked));
    // Level 2 is 75 x 75, so the strips beyond column and row 64 are still pending and the colour
    // bits stay set.
    EXPECT_EQ(p.level(2).regions().flags(), kRGB);

    // The finer level's doubled area left the region with the last colour.
    EXPECT_FALSE(p.level(1).regions().region(Red).intersects(IRect(0, 0, 128, 128)));
    EXPECT_TRUE(p.level(1).regions().region(Red).intersects(IRect(128, 0, 150, 128)));

    // Colour ids before the last leave the region as it was.
    ReducedPlanePyramid q(PixelFormat(kRGB, -1), ISize(300, 300), nullptr, -1);
    const auto qBase = randomizePlane(q.level(0).plane(), rng);
    // The last argument tells whether the area may leave the shared region. It stays false for the
    // earlier colours: if Red removed the area, nothing would show that Green and Blue still have
    // to be computed there.
    q.level(1).updateLevel(asked, Red, false);
    q.level(1).updateLevel(asked, Green, false);
    EXPECT_TRUE(q.level(1).regions().region(Red).intersects(asked));
    EXPECT_TRUE(q.level(0).regions().region(Red).intersects(IRect(0, 0, 128, 128)));
    const auto wantGreen = expectedLevels(qBase[Green], q.levelCount());
    expectEqualIn(readAll(*q.level(1).plane().channel(Green)), wantGreen[1], IRect(0, 0, 64, 64), "green");
}

TEST(ReducedPlanePyramid, UpdateOfTheLevelsOwnRecordEmptiesIt)
{
    std::mt19937 rng(4);
    ReducedPlanePyramid p(PixelFormat(kRGBA, -1), ISize(400, 260), nullptr, -1);
    const auto base = randomizePlane(p.level(0).plane(), rng);
    // Coarsest first, so the first pass already pulls in the finer levels and later passes may
    // hand over an empty record, which update has to accept.
    for (int i = p.levelCount() - 1; i >= 1; --i) {
        ReducedPlanePyramid::Level& l = p.level(i);
        // The argument is the very record that the call empties, so shrinking it must not lose
        // areas that are still to be computed.
        l.update(l.regions());
        EXPECT_TRUE(l.regions().isEmpty()) << i;
    }
    for (int id : {Green, Alpha}) {
        const auto want = expectedLevels(base[size_t(id)], p.levelCount());
        for (int i = 1; i < p.levelCount(); ++i)
            EXPECT_EQ(readAll(*p.level(i).plane().channel(id)).bytes, want[size_t(i)].bytes) << i;
    }
}

TEST(ReducedPlanePyramid, UpdatesAnywhereEqualTheAverageAfterRandomWrites)
{
    // Level 0 written and invalidated over random rectangles, coarser
    // levels asked for over random rectangles at any alignment: what a
    // level hands out over the area asked equals the average of level 0 as
    // it is now, wherever the area started.
    std::mt19937 rng(6);
    const ISize size(650, 475);
    ReducedPlanePyramid p(PixelFormat(kRGBA, -1), size, nullptr, 256);
    // The three levels are 650 x 475, 325 x 238 and 163 x 119, so the random choice of level 1 or
    // 2 below covers both reduced ones.
    ASSERT_EQ(p.levelCount(), 3);
    std::vector<Image> base = randomizePlane(p.level(0).plane(), rng);
    // The corner lies inside the bounds and the sides are 1 to most long before clipping, so the
    // result is never empty: a corner at column 649 of 650 still leaves one column.
    auto randomRect = [&](const ISize& within, int most) {
        const int x = int(rng() % unsigned(within.w)), y = int(rng() % unsigned(within.h));
        return IRect(x, y, x + 1 + int(rng() % unsigned(most)), y + 1 + int(rng() % unsigned(most)))
            .intersected(IRect(within));
    };
    // The expected levels of the channels checked, redone after a write.
    std::vector<std::vector<Image>> want;
    for (int step = 0; step < 150; ++step) {
        if (rng() % 3 == 0) {
            const IRect r = randomRect(size, 150);
            for (int id : {Red, Green, Blue, Alpha}) {
                const uint8_t v = uint8_t(rng());
                p.level(0).plane().channelForWrite(id)->fillRect(r, &v);
                // The same fill goes into the plain copy, which stays the source of the expected
                // levels.
                base[size_t(id)].fill(r, &v);
            }
            p.invalidate(Region(r), kRGBA, true);
            // The expected levels are rebuilt only at the next request, so several writes in a row
            // cost one rebuild.
            want.clear();
            continue;
        }
        if (want.empty())
            for (int id : {Red, Alpha})
                want.push_back(expectedLevels(base[size_t(id)], p.levelCount()));
        const int level = 1 + int(rng() % 2);
        const IRect asked = randomRect(p.level(level).plane().size(), 60);
        const PixelPlane* got = p.level(level).update(Region(asked), kRGBA);
        ASSERT_NE(got, nullptr);
        for (size_t k = 0; k < 2; ++k) {
            const int id = k == 0 ? Red : Alpha;
            SCOPED_TRACE(::testing::Message() << "step " << step << " level " << level << " channel " << id);
            // Only the area asked for is compared, since samples outside it may still be out of
            // date.
            expectEqualIn(readAll(*got->channel(id)), want[k][size_t(level)], asked, "asked area");
        }
    }
}

TEST(ReducedPlanePyramid, IndexedPlanesPickOneOfTheFourPixels)
{
    std::mt19937 rng(5);
    ReducedPlanePyramid p(PixelFormat(ChannelSet::of({Indexed}), -1), ISize(333, 200), nullptr, -1);
    DataPalette::ptr palette(new DataPalette);
    // Random bytes take values from 0 to 255, so 256 entries make each of them a valid index.
    palette->count = 256;
    for (int i = 0; i < p.levelCount(); ++i)
        p.level(i).plane().setPalette(palette);
    randomizePlane(p.level(0).plane(), rng);
    // The rectangle is far larger than the coarsest level, so update has to limit it to the plane.
    p.level(p.levelCount() - 1).update(IRect(0, 0, 1000, 1000), ChannelSet::of({Indexed}));
    DataChannel expected(*p.level(0).plane().channel(Indexed));
    for (int i = 1; i < p.levelCount(); ++i) {
        DataChannel next(p.level(i).plane().size(), -1);
        ASSERT_TRUE(reduceHalfPick(&next, &expected, next.rect(), expected.rect(), nullptr));
        EXPECT_EQ(readAll(*p.level(i).plane().channel(Indexed)).bytes, readAll(next).bytes) << i;
        // The next level is picked from this expected one and not from the pyramid, so a wrong
        // pyramid level cannot make the following comparison agree with it.
        expected = next;
    }
}

TEST(ReducedPlanePyramid, UpdateLevelOnLevelZeroOnlySubtracts)
{
    ReducedPlanePyramid p(PixelFormat(kRGB, -1), ISize(200, 200), nullptr, -1);
    // Level 0 has no finer level to be computed from, so the channel object must remain the same
    // one after the call.
    const DataChannel* red = p.level(0).plane().channel(Red);
    p.level(0).updateLevel(IRect(0, 0, 100, 200), Red, true);
    EXPECT_EQ(p.level(0).plane().channel(Red), red);
    Region want(IRect(100, 0, 200, 200));
    // The regions are compared as pixel masks, because the same area can be split into rectangles
    // in different ways.
    EXPECT_EQ(maskOf(p.level(0).regions().region(Red), 200, 200), maskOf(want, 200, 200));
    // With false the region keeps its right half although that area was passed: the flag decides
    // the subtraction.
    p.level(0).updateLevel(IRect(100, 0, 200, 200), Blue, false);
    EXPECT_EQ(maskOf(p.level(0).regions().region(Red), 200, 200), maskOf(want, 200, 200));
}

TEST(ReducedPlanePyramid, InvalidateRules)
{
    ReducedPlanePyramid p(PixelFormat(kRGBA, -1), ISize(500, 400), nullptr, -1);
    for (int i = p.levelCount() - 1; i >= 0; --i)
        p.level(i).update(p.level(i).regions());
    for (int i = 0; i < p.levelCount(); ++i)
        ASSERT_TRUE(p.level(i).regions().isEmpty());

    // Level 0 written: its record empties, also for channels outside the set.
    p.level(0).regions().addRect(ChannelSet::of({Alpha}), IRect(0, 0, 5, 5));
    // Recorded areas grow outward to the 64-pixel grid of level 0: columns 100 to 130 become 64 to
    // 192 and rows 100 to 110 become 64 to 128. The coarser levels record that grown rectangle,
    // scaled down.
    Region region(IRect(100, 100, 130, 110));
    p.invalidate(region, ChannelSet::of({Red}), true);
    EXPECT_TRUE(p.level(0).regions().isEmpty());
    for (int i = 1; i < p.levelCount(); ++i) {
        EXPECT_EQ(p.level(i).regions().flags(), ChannelSet::of({Red}));
        EXPECT_EQ(p.level(i).regions().region(Red).rects(),
                  std::vector<IRect>{scaleToLevel(IRect(64, 64, 192, 128), i)});
    }

    // Not written: level 0 records the area; an area already there stops the
    // call before the coarser levels.
    ReducedPlanePyramid q(p);
    q.invalidate(region, ChannelSet::of({Red}), false);
    EXPECT_EQ(q.level(0).regions().region(Red).rects(), std::vector<IRect>{IRect(64, 64, 192, 128)});
    // An area pending on level 0 is normally pending on the coarser levels too, which is why the
    // call may stop early. Clearing level 1 by hand breaks that rule on purpose, so that the early
    // stop becomes visible.
    q.level(1).regions().clear(kRGBA);
    q.invalidate(region, ChannelSet::of({Red}), false);
    EXPECT_TRUE(q.level(1).regions().isEmpty());

    // Record form: the single channels get their own bits per level.
    ReducedPlanePyramid r(p);
    for (int i = 0; i < r.levelCount(); ++i)
        r.level(i).regions() = ChannelRegions();
    ChannelRegions record;
    record.addRect(ChannelSet::of({Alpha}), IRect(300, 300, 310, 310));
    // Passing false makes level 0 record the area as well, so the loop starts at 0. The rectangle
    // from 300 to 310 grows to 256 to 320 both ways.
    r.invalidate(record, false);
    for (int i = 0; i < r.levelCount(); ++i) {
        EXPECT_EQ(r.level(i).regions().flags(), ChannelSet::of({Alpha})) << i;
        EXPECT_EQ(r.level(i).regions().region(Alpha).rects(),
                  std::vector<IRect>{scaleToLevel(IRect(256, 256, 320, 320), i)});
    }
    // Outside level 0 nothing happens.
    ReducedPlanePyramid s(r);
    // The area starts at column 600 of a level 500 wide. Although true would otherwise empty the
    // record of level 0, the alpha area recorded before has to survive.
    s.invalidate(Region(IRect(600, 0, 700, 10)), kRGBA, true);
    EXPECT_FALSE(s.level(0).regions().isEmpty());
}

TEST(ReducedPlanePyramid, CopiesRepointAndSetProfileKeepsRegions)
{
    ReducedPlanePyramid a(PixelFormat(kRGB, -1), ISize(300, 200), nullptr, 64);
    ReducedPlanePyramid b(a);
    // Each level points back to its pyramid. A copied or swapped level that kept the old pointer
    // would refer to the other pyramid's levels.
    for (int i = 0; i < b.levelCount(); ++i)
        EXPECT_EQ(b.level(i).owner(), &b);
    b.level(0).updateLevel(IRect(0, 0, 300, 200), Red, true);
    Pelor::CMM::cProfile::ptr_t profile(new Pelor::CMM::cProfile);
    b.setProfile(profile);
    EXPECT_EQ(b.level(2).plane().profile(), profile);
    // Setting a profile changes no samples, so it must neither mark the finished level 0 as
    // pending nor drop what level 1 still has to compute.
    EXPECT_TRUE(b.level(0).regions().isEmpty());
    EXPECT_EQ(b.level(1).regions().flags(), kRGB);
    a.swap(b);
    EXPECT_EQ(a.level(1).owner(), &a);
    EXPECT_EQ(b.level(1).owner(), &b);
    b.clear();
    EXPECT_TRUE(b.isEmpty());
}

} // namespace ReducedPlanePyramidTestFile
