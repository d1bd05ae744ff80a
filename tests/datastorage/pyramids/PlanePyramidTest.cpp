// ChannelRegions and PlanePyramid: the group rules of the out-of-date
// regions, the level geometry, invalidation against pixel masks, compaction
// and the zoom choice.

#include "datastorage/pyramids/PlanePyramid.h"

#include "cmm/profile/Profile.h"
#include "tests/datastorage/planes/PlaneTestSupport.h"

#include <gtest/gtest.h>

#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace PlanePyramidTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::ChannelId;
using namespace Pelor::DataStorage::Test;
using Pelor::IRect;
using Pelor::ISize;

namespace {

const ChannelSet kRGB = ChannelSet::of({Red, Green, Blue});
const ChannelSet kRGBA = ChannelSet::of({Red, Green, Blue, Alpha});

// Collects the plane size of each level from level 0 down, so one vector comparison checks both
// the number of levels and the rounding at each step.
std::vector<ISize> levelSizes(const PlanePyramid& p)
{
    std::vector<ISize> s;
    for (int i = 0; i < p.levelCount(); ++i)
        s.push_back(p.level(i).plane().size());
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// ChannelRegions

TEST(ChannelRegions, ResetFlagsExactlyTheSetAndTheColourIdsShareOneRegion)
{
    ChannelRegions r;
    // Mask is filled before the reset so that the test can tell the two effects apart: reset
    // replaces the flags as a whole but rewrites just the regions of the groups named in its set.
    r.addRect(ChannelSet::of({Mask}), IRect(0, 0, 5, 5));
    r.reset(ChannelSet::of({Red, Alpha}), IRect(1, 2, 3, 4));
    EXPECT_EQ(r.flags(), ChannelSet::of({Red, Alpha}));
    // The addresses are compared, not the contents: the colour ids must return the very same
    // Region object, so a change made through one id shows through the others.
    EXPECT_EQ(&r.region(Red), &r.region(Green));
    EXPECT_EQ(r.region(Blue).rects(), std::vector<IRect>{IRect(1, 2, 3, 4)});
    EXPECT_EQ(r.region(Alpha).rects(), std::vector<IRect>{IRect(1, 2, 3, 4)});
    // A group outside the set keeps its region although its bit is gone.
    EXPECT_EQ(r.region(Mask).rects(), std::vector<IRect>{IRect(0, 0, 5, 5)});
    // An id without a region of its own still reads as an empty region, so readers need no check.
    // Asking for write access gives a null pointer instead, which callers must test.
    EXPECT_TRUE(r.region(UserType0).isEmpty());
    EXPECT_TRUE(r.region(0).isEmpty());
    EXPECT_EQ(r.regionForWrite(UserType0), nullptr);

    // An empty rectangle turns reset into a clear of the named group. The flags are then not
    // replaced: Alpha loses its bit and Red keeps the one it had.
    r.reset(ChannelSet::of({Alpha}), IRect());
    EXPECT_EQ(r.flags(), ChannelSet::of({Red}));
    EXPECT_TRUE(r.region(Alpha).isEmpty());
}

TEST(ChannelRegions, ClearWithOneColourIdDropsEveryColourBit)
{
    ChannelRegions r;
    r.addRect(ChannelSet::of({Red, Green, Alpha}), IRect(0, 0, 10, 10));
    // Green's region is also Red's, so once it is emptied a remaining Red bit would claim an
    // out-of-date area that no longer exists. Both bits go, and Alpha with its separate region
    // stays.
    r.clear(ChannelSet::of({Green}));
    EXPECT_EQ(r.flags(), ChannelSet::of({Alpha}));
    EXPECT_TRUE(r.region(Red).isEmpty());
    // Only flagged members count: an unflagged colour id clears nothing.
    r.addRect(ChannelSet::of({Red}), IRect(0, 0, 4, 4));
    r.clear(ChannelSet::of({Blue, Mask}));
    EXPECT_EQ(r.flags(), ChannelSet::of({Red, Alpha}));
    EXPECT_FALSE(r.region(Red).isEmpty());
}

TEST(ChannelRegions, SubtractNeedsTheIdsOwnBit)
{
    ChannelRegions r;
    r.addRect(ChannelSet::of({Green}), IRect(0, 0, 10, 10));
    // Red shares the region but is not flagged.
    EXPECT_FALSE(r.subtract(Red, IRect(0, 0, 10, 10)));
    EXPECT_EQ(r.region(Green).rects(), std::vector<IRect>{IRect(0, 0, 10, 10)});
    // An empty rectangle removes nothing, so the result is false even though Green is flagged.
    EXPECT_FALSE(r.subtract(Green, IRect()));

    // The first cut leaves the rows 5 to 10, so the bit stays. The second takes those rows as
    // well, and the bit goes with the last of the region.
    EXPECT_TRUE(r.subtract(Green, IRect(0, 0, 10, 5)));
    EXPECT_EQ(r.flags(), ChannelSet::of({Green}));
    EXPECT_TRUE(r.subtract(Green, IRect(0, 5, 10, 10)));
    EXPECT_TRUE(r.flags().isEmpty());
}

TEST(ChannelRegions, SubtractARegion)
{
    ChannelRegions r;
    r.addRect(ChannelSet::of({Red, Blue, Mask}), IRect(0, 0, 100, 100));
    // The two rectangles form an L: the left half, and the top 40 rows of the right half. What is
    // left of the 100 x 100 square is the block from (50, 40) to (100, 100).
    Region cut;
    cut.addRect(IRect(0, 0, 50, 100));
    cut.addRect(IRect(50, 0, 100, 40));
    EXPECT_TRUE(r.subtract(Blue, cut));
    EXPECT_EQ(r.flags(), ChannelSet::of({Red, Blue, Mask}));
    // The comparison goes through a pixel mask because the way a region splits its area into
    // rectangles is not part of the expectation. Cutting with Blue must show when reading Red, as
    // they share the region.
    EXPECT_EQ(maskOf(r.region(Red), 100, 100), [] {
        PixelMask m(100, 100);
        m.set(IRect(50, 40, 100, 100), 1);
        return m;
    }());

    // The group's own region empties it and drops the bits.
    EXPECT_TRUE(r.subtract(Mask, r.region(Mask)));
    EXPECT_EQ(r.flags(), ChannelSet::of({Red, Blue}));
    EXPECT_TRUE(r.region(Mask).isEmpty());

    // A flagged id whose region is already empty only loses its bit.
    ChannelRegions s;
    s.addRect(ChannelSet::of({Mask}), IRect(0, 0, 4, 4));
    // Clearing through regionForWrite bypasses the flags. This is how a set bit with an empty
    // region comes about, a state the ordinary edits tested here avoid.
    s.regionForWrite(Mask)->clear();
    // The result reports a change of the region, not of the flags: it is false here although the
    // bit is dropped.
    EXPECT_FALSE(s.subtract(Mask, cut));
    EXPECT_TRUE(s.flags().isEmpty());
}

TEST(ChannelRegions, AddCopiesIntoAnEmptyGroupAndReportsGrowth)
{
    Region region;
    region.addRect(IRect(0, 0, 10, 10));
    region.addRect(IRect(20, 0, 30, 10));
    ChannelRegions r;
    // With either an empty region or an empty set, add must leave the flags alone; otherwise a bit
    // would be set with nothing out of date behind it.
    EXPECT_FALSE(r.add(kRGB, Region()));
    EXPECT_FALSE(r.add(ChannelSet(), region));
    EXPECT_TRUE(r.flags().isEmpty());

    EXPECT_TRUE(r.add(ChannelSet::of({Red, Alpha}), region));
    // The rectangle lists are compared directly, so adding to an empty group has to keep the same
    // rectangles in the same order, not merely the same area.
    EXPECT_EQ(r.region(Red).rects(), region.rects());
    EXPECT_EQ(r.region(Alpha).rects(), region.rects());
    EXPECT_FALSE(r.add(ChannelSet::of({Red, Alpha}), region));
    // Ids without a region pass into the flags only.
    EXPECT_FALSE(r.add(ChannelSet::of({UserType0}), region));
    EXPECT_TRUE(r.flags().contains(UserType0));
    // The rectangle bridges the gap between x = 10 and x = 20, which is new area for the colour
    // group, so the first call reports growth. The second finds all of it covered and returns
    // false.
    EXPECT_TRUE(r.addRect(ChannelSet::of({Green}), IRect(5, 5, 25, 8)));
    EXPECT_FALSE(r.addRect(ChannelSet::of({Green}), IRect(5, 5, 25, 8)));
}

TEST(ChannelRegions, AddRegionsMergesEveryNonEmptyRegion)
{
    ChannelRegions a, b;
    a.addRect(ChannelSet::of({Red}), IRect(0, 0, 10, 10));
    b.addRect(ChannelSet::of({Blue, Selection}), IRect(5, 0, 15, 10));
    // Red in one record and Blue in the other meet in the shared colour region: x 0 to 10 joined
    // with 5 to 15 gives 0 to 15. Selection was empty in the target and arrives unchanged.
    EXPECT_TRUE(a.addRegions(b));
    EXPECT_EQ(a.flags(), ChannelSet::of({Red, Blue, Selection}));
    PixelMask want(20, 20);
    want.set(IRect(0, 0, 15, 10), 1);
    EXPECT_EQ(maskOf(a.region(Red), 20, 20), want);
    EXPECT_EQ(a.region(Selection).rects(), std::vector<IRect>{IRect(5, 0, 15, 10)});
    EXPECT_FALSE(a.addRegions(b));
    // Adding a record to itself must end without growth, although source and target are the same
    // regions.
    EXPECT_FALSE(a.addRegions(a));
}

TEST(ChannelRegions, IntersectDropsTheBitsOfEmptiedGroups)
{
    ChannelRegions r;
    r.addRect(ChannelSet::of({Red, Alpha}), IRect(0, 0, 10, 10));
    r.addRect(ChannelSet::of({Mask}), IRect(50, 50, 60, 60));
    // The colour and Alpha squares are cut to (5, 5, 10, 10). The Mask square starts at 50, beyond
    // the clip's edge at 40, so it empties and its bit goes.
    r.intersect(IRect(5, 5, 40, 40));
    EXPECT_EQ(r.flags(), ChannelSet::of({Red, Alpha}));
    EXPECT_EQ(r.region(Green).rects(), std::vector<IRect>{IRect(5, 5, 10, 10)});
    EXPECT_TRUE(r.region(Mask).isEmpty());
    r.intersect(IRect(20, 20, 30, 30));
    EXPECT_TRUE(r.flags().isEmpty());
    r.addRect(kRGBA, IRect(0, 0, 5, 5));
    // Clipping to an empty rectangle leaves no area in any group, so it acts as a full clear.
    r.intersect(IRect());
    EXPECT_TRUE(r.isEmpty());
}

TEST(ChannelRegions, RandomEditsMatchPixelMasksAndKeepColourBitsWithTheRegion)
{
    // The fixed seed repeats the same edits on each run of a build, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    // The largest edge is 60 + 25 = 85, which keeps each rectangle inside the 90 x 90 masks. The
    // values of op give six adds, three subtracts and one intersect in ten on average.
    std::uniform_int_distribution<int> pos(0, 60), len(1, 25), op(0, 9);
    const int ids[] = {Red, Blue, Alpha, Selection};
    for (int trial = 0; trial < 100; ++trial) {
        ChannelRegions r;
        PixelMask color(90, 90), alpha(90, 90), selection(90, 90);
        for (int step = 0; step < 25; ++step) {
            const int l = pos(rng), t = pos(rng);
            const IRect rect(l, t, l + len(rng), t + len(rng));
            const int id = ids[rng() % 4];
            const int o = op(rng);
            // Red and Blue both go to the one colour mask, mirroring the region they share; Alpha
            // and Selection have a mask each.
            PixelMask& m = id == Alpha ? alpha : id == Selection ? selection : color;
            if (o < 6) {
                r.addRect(ChannelSet::of({id}), rect);
                m.set(rect, 1);
            } else if (o < 9) {
                // The bit must be read before the call, because subtract may drop it. The model is
                // cut just when the id was flagged, since otherwise subtract leaves the region as
                // it is.
                const bool flagged = r.flags().contains(id);
                r.subtract(id, rect);
                if (flagged)
                    m.set(rect, 0);
            } else {
                // Intersect works on the whole record and takes no id, so all three masks are
                // clipped, not just the one chosen for this step.
                r.intersect(rect);
                for (PixelMask* each : {&color, &alpha, &selection}) {
                    PixelMask clipped(90, 90);
                    clipped.set(rect, 1);
                    for (size_t k = 0; k < each->bits.size(); ++k)
                        each->bits[k] = char(each->bits[k] && clipped.bits[k]);
                }
            }
            // Green is not among the edited ids. Reading through it checks that edits made as Red
            // or Blue land in the shared region.
            ASSERT_EQ(maskOf(r.region(Green), 90, 90), color);
            ASSERT_EQ(maskOf(r.region(Alpha), 90, 90), alpha);
            ASSERT_EQ(maskOf(r.region(Selection), 90, 90), selection);
            ASSERT_TRUE(isDisjoint(r.region(Red)));
            // The invariant under test: the colour region is empty exactly when no colour bit is
            // set. Which colour bits are set depends on the edits, so they are tested together.
            ASSERT_EQ(r.region(Red).isEmpty(), (r.flags().bits() & ChannelRegions::kColorMask) == 0);
            ASSERT_EQ(r.region(Alpha).isEmpty(), !r.flags().contains(Alpha));
        }
    }
}

// ---------------------------------------------------------------------------
// PlanePyramid geometry

TEST(PlanePyramid, LevelSizesFollowTheMinimumSize)
{
    using V = std::vector<ISize>;
    // A further level is made while the longer side exceeds the minimum size: 1000 is above 512,
    // so it is halved to 500, and there it stops.
    PlanePyramid a(kRGB, -1, ISize(1000, 600), nullptr, 512);
    EXPECT_EQ(levelSizes(a), (V{ISize(1000, 600), ISize(500, 300)}));
    // With -1 the halving goes further. Odd sides round up, so 125 x 75 becomes 63 x 38.
    PlanePyramid b(kRGB, -1, ISize(1000, 600), nullptr, -1);
    EXPECT_EQ(levelSizes(b),
              (V{ISize(1000, 600), ISize(500, 300), ISize(250, 150), ISize(125, 75), ISize(63, 38)}));
    // The width alone keeps the halving going here, as the height is below 512 from the start. A
    // side equal to the minimum, 512, ends it.
    PlanePyramid c(kRGB, -1, ISize(4096, 100), nullptr, 512);
    EXPECT_EQ(levelSizes(c), (V{ISize(4096, 100), ISize(2048, 50), ISize(1024, 25), ISize(512, 13)}));
    // Rounding up also keeps a side of 1 at 1, so no level becomes empty.
    PlanePyramid d(kRGB, -1, ISize(300, 1), nullptr, 64);
    EXPECT_EQ(levelSizes(d), (V{ISize(300, 1), ISize(150, 1), ISize(75, 1), ISize(38, 1)}));
    // minSize stays as given, also when it makes a single level.
    PlanePyramid e(kRGB, -1, ISize(300, 200), nullptr, 5000);
    EXPECT_EQ(levelSizes(e), (V{ISize(300, 200)}));
    EXPECT_EQ(e.minSize(), 5000);
}

TEST(PlanePyramid, EmptySizeGivesOneTileLevel)
{
    // A zero width does not lead to a pyramid without levels: one 64 x 64 level stands in, and the
    // requested channel type still reaches its plane.
    PlanePyramid p(kRGB, -2, ISize(0, 50), nullptr, -1);
    ASSERT_EQ(p.levelCount(), 1);
    EXPECT_EQ(p.level(0).plane().size(), ISize(64, 64));
    EXPECT_EQ(p.level(0).plane().commonType(), -2);
}

TEST(PlanePyramid, NewLevelsAreWhollyOutOfDateForTheirColourAndSingleChannels)
{
    const PixelFormat format{{Red, -1}, {Green, -1}, {Blue, -1}, {Alpha, -1}, {UserType0, -1}};
    PlanePyramid p(format, ISize(200, 130), nullptr, -1);
    for (int i = 0; i < p.levelCount(); ++i) {
        const PlanePyramid::Level& l = p.level(i);
        EXPECT_EQ(l.owner(), &p);
        EXPECT_EQ(l.index(), i);
        // UserType0 has a channel in the plane but no region, so it is missing from the flags of a
        // new level.
        EXPECT_EQ(l.regions().flags(), kRGBA);
        EXPECT_EQ(l.regions().region(Red).rects(), std::vector<IRect>{l.plane().rect()});
        EXPECT_EQ(l.regions().region(Alpha).rects(), std::vector<IRect>{l.plane().rect()});
        EXPECT_TRUE(l.plane().hasChannel(UserType0));
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(l.gridStep(k), 64);
    }
    const PlanePyramid::Level fresh;
    EXPECT_EQ(fresh.owner(), nullptr);
    EXPECT_EQ(fresh.index(), -1);
    EXPECT_TRUE(fresh.regions().isEmpty());
}

TEST(PlanePyramid, CopiesAndSwapsRepointTheLevels)
{
    PlanePyramid a(kRGB, -1, ISize(300, 300), nullptr, -1);
    PlanePyramid b(a);
    for (int i = 0; i < b.levelCount(); ++i) {
        // Each level points back to its pyramid. A plain member copy would leave the pointer on
        // the source, so copying, swapping and assigning must each set it anew.
        EXPECT_EQ(b.level(i).owner(), &b);
        EXPECT_EQ(b.level(i).plane().channel(Red), a.level(i).plane().channel(Red));
    }
    PlanePyramid c(kRGB, -1, ISize(70, 70), nullptr, -1);
    // The 300-pixel pyramid has 4 levels (300, 150, 75, 38) and the 70-pixel one has 2 (70, 35),
    // so the counts show which levels ended up where.
    c.swap(a);
    EXPECT_EQ(a.levelCount(), 2);
    EXPECT_EQ(c.levelCount(), 4);
    EXPECT_EQ(a.level(1).owner(), &a);
    EXPECT_EQ(c.level(3).owner(), &c);
    a = c;
    EXPECT_EQ(a.levelCount(), 4);
    EXPECT_EQ(a.level(2).owner(), &a);
    c.clear();
    EXPECT_EQ(c.levelCount(), 0);
    EXPECT_EQ(c.size(), ISize());
}

TEST(PlanePyramid, LevelForZoom)
{
    const PlanePyramid p(kRGB, -1, ISize(1000, 600), nullptr, -1);
    ASSERT_EQ(p.levelCount(), 5);
    // The chosen level is the smallest one that need not be enlarged, and the rest is zoom times 2
    // to the level. For 0.3, level 1 leaves 0.6 while level 2 would need 1.2, so level 1 wins. At
    // 0.01 the last level, 4, is the limit and leaves 0.16.
    const struct {
        double zoom;
        int level;
        double rest;
    } cases[] = {{0.5, 1, 1.0},  {0.49, 1, 0.98}, {0.51, 0, 0.51}, {0.3, 1, 0.6},
                 {0.25, 2, 1.0}, {2.0, 0, 2.0},   {0.01, 4, 0.16}, {0.0625, 4, 1.0}};
    for (const auto& c : cases) {
        // The argument is both input and output: the call replaces the zoom with the factor still
        // to be applied to the chosen level. The copy keeps the table entry for the checks.
        double z = c.zoom;
        EXPECT_EQ(p.levelForZoom(z), c.level) << c.zoom;
        EXPECT_NEAR(z, c.rest, 1e-12) << c.zoom;
    }
    PlanePyramid none;
    double z = 0.3;
    EXPECT_EQ(none.levelForZoom(z), 0);
    EXPECT_EQ(z, 0.3);
}

// ---------------------------------------------------------------------------
// Invalidation

TEST(PlanePyramid, InvalidateWidensToTilesAndScalesToEachLevel)
{
    PlanePyramid p(kRGBA, -1, ISize(1000, 600), nullptr, -1);
    // New levels start wholly out of date, so without this call the added rectangle would vanish
    // in the full region.
    p.clearRegions();
    // The 10-pixel square widens to its 64 x 64 tile on level 0, and the tile is then divided by 2
    // per level: 32 on level 1 and 4 on level 4.
    p.invalidate(IRect(10, 10, 20, 20), kRGB);
    EXPECT_EQ(p.level(0).regions().region(Red).rects(), std::vector<IRect>{IRect(0, 0, 64, 64)});
    EXPECT_EQ(p.level(1).regions().region(Red).rects(), std::vector<IRect>{IRect(0, 0, 32, 32)});
    EXPECT_EQ(p.level(4).regions().region(Red).rects(), std::vector<IRect>{IRect(0, 0, 4, 4)});
    EXPECT_EQ(p.level(2).regions().flags(), kRGB);
    EXPECT_TRUE(p.level(2).regions().region(Alpha).isEmpty());

    // At the far edge the tile is clipped to level 0 and rounded up below.
    p.clearRegions();
    // The tiles reach from (960, 576) to (1024, 640) and beyond, and are clipped to the plane at
    // (1000, 600). Divided by 8, this gives (120, 72) to (125, 75) on level 3.
    p.invalidate(IRect(990, 590, 1200, 700), ChannelSet::of({Alpha}));
    EXPECT_EQ(p.level(0).regions().region(Alpha).rects(), std::vector<IRect>{IRect(960, 576, 1000, 600)});
    EXPECT_EQ(p.level(3).regions().region(Alpha).rects(), std::vector<IRect>{IRect(120, 72, 125, 75)});

    p.clearRegions();
    // This rectangle begins at x = 1024, in the first tile past the plane's width of 1000, so
    // nothing is left after clipping. The next call names no channels. Neither may leave a flag.
    p.invalidate(IRect(1024, 0, 1100, 50), kRGB);
    p.invalidate(IRect(0, 0, 10, 10), ChannelSet());
    for (int i = 0; i < p.levelCount(); ++i)
        EXPECT_TRUE(p.level(i).regions().isEmpty());
}

TEST(PlanePyramid, RegionAndRecordFormsAgreeWithTheRectangleForm)
{
    std::mt19937 rng(3);
    // Starts from -50 to 900 with lengths up to 200 give rectangles that cross the edges of the
    // 900 x 700 plane or miss it, so clipping is compared as well.
    std::uniform_int_distribution<int> pos(-50, 900), len(1, 200);
    for (int trial = 0; trial < 30; ++trial) {
        PlanePyramid byRect(kRGBA, -1, ISize(900, 700), nullptr, -1);
        PlanePyramid byRegion(byRect), byRecord(byRect);
        byRect.clearRegions();
        byRegion.clearRegions();
        byRecord.clearRegions();
        Region region;
        for (int k = 0; k < 12; ++k) {
            const int l = pos(rng), t = pos(rng);
            const IRect r(l, t, l + len(rng), t + len(rng));
            region.addRect(r);
            byRect.invalidate(r, ChannelSet::of({Green, Alpha}));
        }
        byRegion.invalidate(region, ChannelSet::of({Green, Alpha}));
        ChannelRegions record;
        record.add(ChannelSet::of({Green, Alpha}), region);
        byRecord.invalidate(record);
        for (int i = 0; i < byRect.levelCount(); ++i) {
            const ISize s = byRect.level(i).plane().size();
            // The changes were made as Green; Red reads them through the shared colour region.
            for (int id : {Red, Alpha}) {
                const PixelMask want = maskOf(byRect.level(i).regions().region(id), s.w, s.h);
                EXPECT_EQ(maskOf(byRegion.level(i).regions().region(id), s.w, s.h), want);
                EXPECT_EQ(maskOf(byRecord.level(i).regions().region(id), s.w, s.h), want);
            }
            EXPECT_EQ(byRegion.level(i).regions().flags(), byRect.level(i).regions().flags());
            EXPECT_EQ(byRecord.level(i).regions().flags(), byRect.level(i).regions().flags());
        }
        // Each level covers the level-0 tiles of the region, scaled.
        const PixelMask tiles = [&] {
            // A copy is aligned to 64-pixel tiles to build the expected level-0 area independently
            // of the pyramid. This holds as long as the levels still use a grid step of 64.
            Region aligned(region);
            aligned.alignToGrid(64, false);
            return maskOf(aligned, 900, 700);
        }();
        for (int i = 0; i < byRect.levelCount(); ++i) {
            const ISize s = byRect.level(i).plane().size();
            const PixelMask got = maskOf(byRect.level(i).regions().region(Alpha), s.w, s.h);
            for (int y = 0; y < s.h; ++y)
                for (int x = 0; x < s.w; ++x) {
                    // A pixel of level i stands for a block of 2^i by 2^i level-0 pixels, cut off
                    // at the plane's edge: on level 3, x = 112 covers 896 to 899. It must be out
                    // of date exactly when at least one pixel of its block is.
                    bool any = false;
                    for (int yy = y << i; yy < std::min((y + 1) << i, 700) && !any; ++yy)
                        for (int xx = x << i; xx < std::min((x + 1) << i, 900) && !any; ++xx)
                            any = tiles.bits[size_t(yy) * 900 + xx] != 0;
                    ASSERT_EQ(got.bits[size_t(y) * s.w + x] != 0, any) << i << " " << x << "," << y;
                }
        }
    }
}

TEST(PlanePyramid, RegionsCompactAtOneHundredRectanglesAndRelaxLater)
{
    PlanePyramid p(ChannelSet::of({Gray}), -1, ISize(1400, 1400), nullptr, 512);
    ASSERT_EQ(p.levelCount(), 3);
    p.clearRegions();
    // A checkerboard of 99 tiles: no two rectangles merge.
    for (int k = 0; k < 99; ++k)
        p.invalidate(IRect((k % 10) * 128, (k / 10) * 128, (k % 10) * 128 + 64, (k / 10) * 128 + 64),
                     ChannelSet::of({Gray}));
    EXPECT_EQ(p.level(0).regions().region(Gray).rectCount(), 99);
    EXPECT_EQ(p.level(0).gridStep(PlanePyramid::kColorStep), 64);

    // This is the hundredth separate tile, the one that triggers compaction. The grid step doubles
    // from 64 to 128, and tiles that touched only at corners or not at all can merge.
    p.invalidate(IRect(9 * 128, 9 * 128, 9 * 128 + 64, 9 * 128 + 64), ChannelSet::of({Gray}));
    const Region& r = p.level(0).regions().region(Gray);
    EXPECT_EQ(p.level(0).gridStep(PlanePyramid::kColorStep), 128);
    EXPECT_LT(r.rectCount(), 100);
    EXPECT_TRUE(isDisjoint(r));
    // Aligned to 128 and clipped to the old bounds: the whole checkerboard.
    PixelMask want(1400, 1400);
    // Each 64-pixel tile sits on a multiple of 128 and grows to fill its 128-pixel cell. The last
    // one ended at 9 * 128 + 64 = 1216, and clipping there keeps the area from reaching 1280.
    want.set(IRect(0, 0, 1216, 1216), 1);
    EXPECT_EQ(maskOf(r, 1400, 1400), want);
    EXPECT_EQ(p.level(1).gridStep(PlanePyramid::kColorStep), 128);

    // A later change on a short region halves the step again.
    p.invalidate(IRect(1300, 1300, 1310, 1310), ChannelSet::of({Gray}));
    EXPECT_EQ(p.level(0).gridStep(PlanePyramid::kColorStep), 64);
}

TEST(PlanePyramid, RecordFormSetsSingleChannelBitsPerLevel)
{
    PlanePyramid p(kRGBA, -1, ISize(500, 500), nullptr, -1);
    p.clearRegions();
    ChannelRegions record;
    record.addRect(ChannelSet::of({Mask}), IRect(100, 100, 120, 120));
    record.addRect(ChannelSet::of({Blue}), IRect(0, 0, 1, 1));
    p.invalidate(record);
    for (int i = 0; i < p.levelCount(); ++i) {
        // The flags keep the exact ids of the record: Blue does not bring in Red or Green,
        // although they share its region. Mask is flagged even though the pyramid was not created
        // with that channel.
        EXPECT_EQ(p.level(i).regions().flags(), ChannelSet::of({Blue, Mask})) << i;
        // The change from 100 to 120 lies in the tile from 64 to 128. Scaled to level 2, for
        // example, it is 16 to 32.
        EXPECT_EQ(p.level(i).regions().region(Mask).rects(),
                  std::vector<IRect>{scaleToLevel(IRect(64, 64, 128, 128), i)});
    }
}

TEST(PlanePyramid, InvalidateAllSetProfileAndClearRegions)
{
    PlanePyramid p(kRGBA, -1, ISize(300, 200), nullptr, -1);
    p.clearRegions();
    for (int i = 0; i < p.levelCount(); ++i)
        EXPECT_TRUE(p.level(i).regions().isEmpty());
    // Extra is not among the pyramid's channels, yet it is flagged and gets the full rectangle of
    // each level.
    p.invalidateAll(ChannelSet::of({Alpha, Extra}));
    for (int i = 0; i < p.levelCount(); ++i) {
        EXPECT_EQ(p.level(i).regions().flags(), ChannelSet::of({Alpha, Extra}));
        EXPECT_EQ(p.level(i).regions().region(Extra).rects(), std::vector<IRect>{p.level(i).plane().rect()});
        EXPECT_TRUE(p.level(i).regions().region(Red).isEmpty());
    }
    Pelor::CMM::cProfile::ptr_t profile(new Pelor::CMM::cProfile);
    p.setProfile(profile);
    for (int i = 0; i < p.levelCount(); ++i) {
        EXPECT_EQ(p.level(i).plane().profile(), profile);
        // Setting a profile marks the pyramid's own channels out of date on each level. The flags
        // are replaced, not added to: the Extra bit set above is gone.
        EXPECT_EQ(p.level(i).regions().flags(), kRGBA);
    }
}

} // namespace PlanePyramidTestFile
