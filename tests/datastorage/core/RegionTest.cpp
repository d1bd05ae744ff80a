// Region operations against a pixel-mask oracle and the worked examples.

#include "datastorage/core/Region.h"
#include "tests/common/GeometryPrint.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using Pelor::IRect;
using Pelor::DataStorage::Region;
using Pelor::DataStorage::subtractRect;

namespace {

// Side of the square pixel mask. Pixels outside 0 to 47 are ignored by the helpers, so rectangles
// that leave the grid need a separate check of their bounds.
constexpr int kGrid = 48;

// The pixels of a region on a small grid, counting how often each is covered.
std::vector<int> coverage(const Region& region)
{
    // A count above 1 reveals overlapping rectangles, which a plain covered or not covered flag
    // would hide.
    std::vector<int> mask(kGrid * kGrid, 0);
    for (const IRect& r : region.rects())
        for (int y = std::max(r.top, 0); y < std::min(r.bottom, kGrid); ++y)
            for (int x = std::max(r.left, 0); x < std::min(r.right, kGrid); ++x)
                ++mask[y * kGrid + x];
    return mask;
}

// Sets the pixels instead of counting them, so painting the same place twice still gives 1.
// Comparing such a mask with coverage() therefore checks the union and the disjointness together.
// Right and bottom are exclusive.
void paint(std::vector<int>& mask, const IRect& r, int value)
{
    for (int y = std::max(r.top, 0); y < std::min(r.bottom, kGrid); ++y)
        for (int x = std::max(r.left, 0); x < std::min(r.right, kGrid); ++x)
            mask[y * kGrid + x] = value;
}

IRect randomRect(std::mt19937& rng)
{
    // Positions run from 0 to 47 and lengths from 1 to 20, and the far edges are cut at 48. As a
    // length is at least 1, the rectangle is never empty and lies wholly on the grid, where the
    // mask sees all of it.
    std::uniform_int_distribution<int> pos(0, kGrid - 1), len(1, 20);
    const int l = pos(rng), t = pos(rng);
    return IRect(l, t, std::min(kGrid, l + len(rng)), std::min(kGrid, t + len(rng)));
}

} // namespace

TEST(Region, AddRectKeepsRectanglesDisjointAndCoversTheUnion)
{
    // The fixed seed makes the engine repeat its numbers, but how the distributions map them is up
    // to the standard library. The test therefore checks properties and not particular rectangles.
    std::mt19937 rng(1);
    for (int trial = 0; trial < 200; ++trial) {
        Region region;
        std::vector<int> want(kGrid * kGrid, 0);
        for (int k = 0; k < 8; ++k) {
            const IRect r = randomRect(rng);
            const auto before = coverage(region);
            const bool changed = region.addRect(r);
            paint(want, r, 1);
            const auto now = coverage(region);
            // The mask holds only 0 and 1, so equality also fails when two rectangles of the
            // region overlap. The check after each addition shows the step that broke it.
            ASSERT_EQ(now, want) << "trial " << trial;
            // Growth is always reported; a true result may also come from
            // rectangles that were rearranged without growing.
            if (now != before) {
                EXPECT_TRUE(changed);
            }
        }
        for (const IRect& r : region.rects())
            EXPECT_FALSE(r.isEmpty());
    }
}

TEST(Region, AddRectFirstRectangleSetsBoundsLaterOnesMarkThemDirty)
{
    Region region;
    // A rectangle of zero width is refused and leaves the region empty, so the next one still
    // counts as the first.
    EXPECT_FALSE(region.addRect(IRect(5, 5, 5, 9)));
    EXPECT_TRUE(region.addRect(IRect(0, 0, 10, 10)));
    EXPECT_EQ(region.bounds(), IRect(0, 0, 10, 10));
    EXPECT_FALSE(region.boundsDirty());
    // The rectangle is already covered, so the result is false, yet the bounds are marked dirty
    // all the same. A false result does not mean that the stored bounds are current.
    EXPECT_FALSE(region.addRect(IRect(2, 2, 5, 5)));
    EXPECT_TRUE(region.boundsDirty());
    EXPECT_TRUE(region.addRect(IRect(20, 0, 30, 5)));
    // boundingRect recomputes dirty bounds, whereas bounds() hands out the stored value as it is.
    EXPECT_EQ(region.boundingRect(), IRect(0, 0, 30, 10));
}

TEST(Region, AddRectMergesNeighboursWithAWholeCommonEdge)
{
    Region region(IRect(0, 0, 10, 10));
    EXPECT_TRUE(region.addRect(IRect(10, 0, 20, 10)));
    ASSERT_EQ(region.rectCount(), 1);
    EXPECT_EQ(region.rects()[0], IRect(0, 0, 20, 10));
    // A merge that makes a further merge possible rescans.
    Region chain(IRect(0, 0, 10, 10));
    // A gap from 10 to 20 keeps the two apart. The middle rectangle then joins one neighbour, and
    // the widened result shares a whole edge with the other, which gives a single rectangle from 0
    // to 30.
    chain.addRect(IRect(20, 0, 30, 10));
    chain.addRect(IRect(10, 0, 20, 10));
    ASSERT_EQ(chain.rectCount(), 1);
    EXPECT_EQ(chain.rects()[0], IRect(0, 0, 30, 10));
}

TEST(Region, AddRectContainingAMemberReplacesIt)
{
    Region region(IRect(2, 2, 4, 4));
    region.addRect(IRect(20, 20, 22, 22));
    EXPECT_TRUE(region.addRect(IRect(0, 0, 10, 10)));
    // The lambda is called on the spot and paints the expected mask. The small square at 2 to 4 is
    // absorbed, and the distant one stays untouched.
    EXPECT_EQ(coverage(region), [] {
        std::vector<int> m(kGrid * kGrid, 0);
        paint(m, IRect(0, 0, 10, 10), 1);
        paint(m, IRect(20, 20, 22, 22), 1);
        return m;
    }());
    EXPECT_EQ(region.rectCount(), 2);
}

// Expected parts of a minus b, in the order in which subtractRect writes them.
struct SubtractRectCase {
    IRect a, b;
    std::vector<IRect> parts;
};

class SubtractRect : public testing::TestWithParam<SubtractRectCase> {};

TEST_P(SubtractRect, GivesThePartsInBandOrder)
{
    // Four slots are enough: a hole in the middle leaves a band above, a piece on the left, one on
    // the right and a band below. The function returns how many slots it filled.
    IRect out[4];
    const int n = subtractRect(GetParam().a, GetParam().b, out);
    EXPECT_EQ(std::vector<IRect>(out, out + n), GetParam().parts);
}

// The first case is the full split: rows 0 to 16, the left and right pieces of rows 16 to 32, then
// rows 32 to 64. A b that misses gives a back unchanged, while a b of zero width gives no parts,
// as does one that covers a.
INSTANTIATE_TEST_SUITE_P(
    Cases, SubtractRect,
    testing::Values(SubtractRectCase{IRect(0, 0, 64, 64), IRect(16, 16, 32, 32),
                                     {IRect(0, 0, 64, 16), IRect(0, 16, 16, 32), IRect(32, 16, 64, 32),
                                      IRect(0, 32, 64, 64)}},
                    SubtractRectCase{IRect(0, 0, 64, 64), IRect(0, 0, 32, 64), {IRect(32, 0, 64, 64)}},
                    SubtractRectCase{IRect(0, 0, 10, 10), IRect(20, 20, 30, 30), {IRect(0, 0, 10, 10)}},
                    SubtractRectCase{IRect(0, 0, 10, 10), IRect(0, 0, 10, 10), {}},
                    SubtractRectCase{IRect(0, 0, 10, 10), IRect(5, 5, 5, 9), {}},
                    SubtractRectCase{IRect(0, 0, 10, 10), IRect(-5, -5, 20, 20), {}}));

TEST(Region, SubtractRemovesACoveredRectangleAndKeepsTheOrder)
{
    Region region(IRect(0, 0, 10, 10));
    region.addRect(IRect(20, 0, 30, 5));
    region.addRect(IRect(40, 0, 45, 5));
    ASSERT_EQ(region.rectCount(), 3);
    // The cut reaches one pixel past the middle rectangle on three sides but touches no other. The
    // third must move up without changing its place relative to the first.
    EXPECT_TRUE(region.subtract(IRect(19, 0, 31, 6)));
    EXPECT_EQ(region.rects(), (std::vector<IRect>{IRect(0, 0, 10, 10), IRect(40, 0, 45, 5)}));
    EXPECT_TRUE(region.boundsDirty());
}

TEST(Region, SubtractFromTheMiddleReplacesByTheTopBandThenAppends)
{
    Region region(IRect(0, 0, 64, 64));
    // The first part takes over the slot of the rectangle that was cut, and the other three go to
    // the end of the list. Code that walks the list while cutting has to expect both.
    EXPECT_TRUE(region.subtract(IRect(16, 16, 32, 32)));
    EXPECT_EQ(region.rects(), (std::vector<IRect>{IRect(0, 0, 64, 16), IRect(0, 16, 16, 32), IRect(32, 16, 64, 32),
                                                  IRect(0, 32, 64, 64)}));
}

TEST(Region, SubtractThatMissesChangesNothing)
{
    Region region(IRect(0, 0, 10, 10));
    region.addRect(IRect(20, 0, 30, 10));
    const Region before = region;
    // The flag is remembered instead of assumed, because a cut that hits nothing must leave even
    // the state of the bounds as it was.
    const bool dirty = region.boundsDirty();
    EXPECT_FALSE(region.subtract(IRect(40, 40, 50, 50)));
    EXPECT_EQ(region.rects(), before.rects());
    EXPECT_EQ(region.boundsDirty(), dirty);
}

TEST(Region, SubtractAgreesWithThePixelOracle)
{
    std::mt19937 rng(5);
    for (int trial = 0; trial < 200; ++trial) {
        Region region;
        std::vector<int> want(kGrid * kGrid, 0);
        for (int k = 0; k < 5; ++k) {
            const IRect r = randomRect(rng);
            region.addRect(r);
            paint(want, r, 1);
        }
        // The cuts are painted with 0 after all additions. In the other order a later addition
        // would set pixels again that the region has lost.
        Region cut;
        for (int k = 0; k < 3; ++k) {
            const IRect r = randomRect(rng);
            cut.addRect(r);
            paint(want, r, 0);
        }
        region.subtract(cut);
        ASSERT_EQ(coverage(region), want);
    }
}

TEST(Region, SubtractedFromItselfIsEmpty)
{
    Region region(IRect(0, 0, 10, 10));
    region.addRect(IRect(20, 0, 30, 10));
    // The argument is the very object being changed, so reading its list while shortening it would
    // go wrong. An empty result also resets the bounds to a clean empty rectangle.
    region.subtract(region);
    EXPECT_TRUE(region.isEmpty());
    EXPECT_EQ(region.bounds(), IRect());
    EXPECT_FALSE(region.boundsDirty());
}

TEST(Region, AdjustInwardClipsOnlyTheOuterBoundary)
{
    Region region(IRect(0, 0, 10, 10));
    region.addRect(IRect(20, 0, 30, 10));
    // Only the left side of the bounds moves, from 0 to 8. The first rectangle is clipped there,
    // and the second keeps its left edge at 20 because that edge is not on the outer boundary.
    region.adjust(8, 0, 0, 0);
    EXPECT_EQ(region.rects(), (std::vector<IRect>{IRect(8, 0, 10, 10), IRect(20, 0, 30, 10)}));
}

TEST(Region, AdjustOutwardGrowsEveryRectangleAndMerges)
{
    Region region(IRect(0, 0, 10, 10));
    region.addRect(IRect(10, 0, 20, 5)); // does not merge: other extent
    // Grown by one on each side, the two become (-1, -1, 11, 11) and (9, -1, 21, 6), which
    // overlap. The list has to be made disjoint again.
    region.adjust(-1, -1, 1, 1);
    std::vector<int> want(kGrid * kGrid, 0);
    Region shifted = region;
    // The clip is exactly the old bounds grown by one, so it must remove nothing that the mask can
    // see.
    shifted.intersect(IRect(-1, -1, 21, 11));
    EXPECT_EQ(coverage(region), coverage(shifted));
    EXPECT_EQ(region.boundingRect(), IRect(-1, -1, 21, 11));
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
            EXPECT_LE(coverage(region)[y * kGrid + x], 1);
}

TEST(Region, AdjustOfASingleRectangleMayLeaveItEmpty)
{
    Region region(IRect(0, 0, 8, 8));
    // Each side moves by 5, which turns 0 to 8 into 5 to 3. A lone rectangle is kept even when
    // inverted, so rectCount() is 1 although no pixel is covered.
    region.adjust(5, 5, -5, -5);
    ASSERT_EQ(region.rectCount(), 1);
    EXPECT_EQ(region.rects()[0], IRect(5, 5, 3, 3));
    EXPECT_EQ(region.bounds(), IRect(5, 5, 3, 3));
}

TEST(Region, IntersectClipsInListOrder)
{
    Region one(IRect(10, 10, 50, 40));
    // With a single rectangle the clipped result is its own bounding box, so the bounds are exact
    // and stay clean.
    one.intersect(IRect(0, 0, 32, 32));
    EXPECT_EQ(one.rects(), std::vector<IRect>{IRect(10, 10, 32, 32)});
    EXPECT_EQ(one.bounds(), IRect(10, 10, 32, 32));
    EXPECT_FALSE(one.boundsDirty());

    Region two(IRect(0, 0, 10, 10));
    two.addRect(IRect(20, 0, 30, 10));
    two.intersect(IRect(5, 0, 25, 10));
    EXPECT_EQ(two.rects(), (std::vector<IRect>{IRect(5, 0, 10, 10), IRect(20, 0, 25, 10)}));
    // The stored bounds cover just the first clipped rectangle while the dirty flag is set;
    // boundingRect below gives the true extent up to 25.
    EXPECT_EQ(two.bounds(), IRect(5, 0, 10, 10));
    EXPECT_TRUE(two.boundsDirty());
    EXPECT_EQ(two.boundingRect(), IRect(5, 0, 25, 10));
}

TEST(Region, IntersectEdgeCases)
{
    Region empty;
    empty.intersect(IRect(0, 0, 5, 5));
    EXPECT_TRUE(empty.isEmpty());

    Region region(IRect(0, 0, 10, 10));
    region.intersect(IRect(10, 0, 20, 10)); // touches along an edge only
    EXPECT_TRUE(region.isEmpty());
    EXPECT_EQ(region.bounds(), IRect());

    Region other(IRect(0, 0, 10, 10));
    // Clipping with an empty rectangle empties the region and leaves clean bounds, so no
    // recomputation is pending.
    other.intersect(IRect());
    EXPECT_TRUE(other.isEmpty());
    EXPECT_FALSE(other.boundsDirty());
}

TEST(Region, IntersectedLeavesTheArgument)
{
    Region region(IRect(0, 0, 10, 10));
    region.addRect(IRect(20, 0, 30, 10));
    const Region clipped = Region::intersected(region, IRect(5, 0, 25, 10));
    // The in-place version serves as the reference: both must give the same rectangles and the
    // same stored bounds, and the source must keep its two rectangles.
    Region copy = region;
    copy.intersect(IRect(5, 0, 25, 10));
    EXPECT_EQ(clipped.rects(), copy.rects());
    EXPECT_EQ(clipped.bounds(), copy.bounds());
    EXPECT_EQ(region.rectCount(), 2);
    EXPECT_EQ(region.rects()[0], IRect(0, 0, 10, 10));
}

TEST(Region, IntersectionOfTwoRegionsAgreesWithThePixelOracle)
{
    std::mt19937 rng(8);
    for (int trial = 0; trial < 200; ++trial) {
        Region a, b;
        std::vector<int> inA(kGrid * kGrid, 0), inB(kGrid * kGrid, 0);
        for (int k = 0; k < 4; ++k) {
            const IRect r = randomRect(rng);
            a.addRect(r);
            paint(inA, r, 1);
        }
        for (int k = 0; k < trial % 4; ++k) { // none at times: empty
            const IRect r = randomRect(rng);
            b.addRect(r);
            paint(inB, r, 1);
        }
        std::vector<int> want(kGrid * kGrid);
        // Both masks hold 0 or 1, so the bitwise and is the pixel-wise intersection.
        for (size_t i = 0; i < want.size(); ++i)
            want[i] = inA[i] & inB[i];
        // Both argument orders are checked against one mask: the rectangles may come out
        // differently, but the covered pixels may not.
        ASSERT_EQ(coverage(Region::intersected(a, b)), want) << "trial " << trial;
        ASSERT_EQ(coverage(Region::intersected(b, a)), want) << "trial " << trial;
    }
}

TEST(Region, AssignAndUnite)
{
    Region region(IRect(0, 0, 5, 5));
    region.addRect(IRect(10, 10, 20, 20));
    // Assigning drops both old rectangles and takes over the bounds of the new one, so there is
    // nothing to recompute.
    region.assign(IRect(1, 2, 3, 4));
    EXPECT_EQ(region.rects(), std::vector<IRect>{IRect(1, 2, 3, 4)});
    EXPECT_EQ(region.bounds(), IRect(1, 2, 3, 4));
    EXPECT_FALSE(region.boundsDirty());

    Region empty;
    EXPECT_TRUE(empty.unite(region));
    EXPECT_EQ(empty.rects(), region.rects());
    // Uniting a region with itself passes the list that is being extended as the source; it must
    // end and report no change.
    EXPECT_FALSE(region.unite(region));
    EXPECT_FALSE(region.unite(Region()));
    Region more(IRect(1, 2, 3, 4));
    EXPECT_FALSE(region.unite(more));
    more.addRect(IRect(40, 40, 41, 41));
    EXPECT_TRUE(region.unite(more));
    // The rectangle common to both regions is not stored twice, so one old and one new rectangle
    // remain.
    EXPECT_EQ(region.rectCount(), 2);
}

TEST(Region, AlignToGridWidensToTheGridAndMerges)
{
    Region region(IRect(10, 10, 20, 20));
    region.addRect(IRect(70, 5, 80, 8));
    // The cells are (0, 0, 64, 64) and (64, 0, 128, 64). They share the whole edge at x = 64 and
    // merge into one.
    region.alignToGrid(64, false);
    EXPECT_EQ(region.rects(), std::vector<IRect>{IRect(0, 0, 128, 64)});

    Region clipped(IRect(10, 10, 20, 20));
    clipped.addRect(IRect(70, 5, 80, 8));
    clipped.alignToGrid(64, true);
    // Bounds (10, 5, 80, 20): each widened cell is clipped back to them.
    EXPECT_EQ(clipped.boundingRect(), IRect(10, 5, 80, 20));
}

TEST(Region, IntersectsIsStrict)
{
    Region region(IRect(0, 0, 10, 10));
    region.addRect(IRect(20, 0, 30, 10));
    EXPECT_TRUE(region.intersects(IRect(9, 9, 11, 11)));
    // This rectangle exactly fills the gap between the two members. It shares an edge with both
    // but no pixel, so it does not intersect.
    EXPECT_FALSE(region.intersects(IRect(10, 0, 20, 10)));
    EXPECT_FALSE(region.intersects(IRect(5, 5, 5, 6)));
    EXPECT_TRUE(region.intersects(IRect(25, 5, 100, 100)));
    EXPECT_FALSE(Region().intersects(IRect(0, 0, 1, 1)));
}

TEST(Region, TranslatedMovesRectanglesAndCleanBounds)
{
    Region region(IRect(0, 0, 10, 10));
    region.addRect(IRect(20, 0, 30, 5));
    (void)region.boundingRect();
    // The boundingRect call above has cleaned the bounds, so they can be moved along with the
    // list: (0, 0, 30, 10) becomes (-5, 7, 25, 17).
    const Region moved = region.translated(Pelor::IPoint{-5, 7});
    EXPECT_EQ(moved.rects(), (std::vector<IRect>{IRect(-5, 7, 5, 17), IRect(15, 7, 25, 12)}));
    EXPECT_FALSE(moved.boundsDirty());
    EXPECT_EQ(moved.bounds(), IRect(-5, 7, 25, 17));

    // Stale bounds stay stale and are recomputed from the moved list.
    Region stale(IRect(0, 0, 4, 4));
    stale.addRect(IRect(10, 10, 12, 12));
    ASSERT_TRUE(stale.boundsDirty());
    const Region shifted = stale.translated(Pelor::IPoint{1, 1});
    EXPECT_TRUE(shifted.boundsDirty());
    EXPECT_EQ(shifted.boundingRect(), IRect(1, 1, 13, 13));

    const Region same = region.translated(Pelor::IPoint{0, 0});
    EXPECT_EQ(same.rects(), region.rects());
    EXPECT_EQ(same.bounds(), region.bounds());
}
