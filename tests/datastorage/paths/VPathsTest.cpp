// Path lists: the combined shape against QPainterPath's own boolean
// operations (compared by the area each covers, sampled on a grid), the two
// bounding rectangles, the serial-validated cache and translation.

#include "PathTestSupport.h"

#include "datastorage/paths/VPaths.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace VPathsTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;

namespace {

// Builds a closed outline of five points, the last one repeating the first, so each rectangle
// contributes five path elements. The direction of travel makes no difference to an odd-even fill;
// it matters when a winding fill combines this outline with another one.
VPath::shared_ptr_t rect(double l, double t, double r, double b, int kind = VPath::Add, bool winding = false,
                         bool clockwise = true)
{
    VPath::shared_ptr_t p(new VPath);
    p->moveTo(l, t);
    if (clockwise) {
        p->lineTo(r, t);
        p->lineTo(r, b);
        p->lineTo(l, b);
    } else {
        p->lineTo(l, b);
        p->lineTo(r, b);
        p->lineTo(r, t);
    }
    p->lineTo(l, t);
    p->setKind(kind);
    p->setWindingFill(winding);
    return p;
}

// The centre and the two radii are given, so (40, 50, 35, 25) spans x from 5 to 75 and y from 25
// to 75. The outline comes from Qt's own ellipse, which brings curve elements into the tests, and
// the fill rule goes in through pathFrom.
VPath::shared_ptr_t ellipse(double cx, double cy, double rx, double ry, int kind, bool winding)
{
    QPainterPath q;
    q.addEllipse(QPointF(cx, cy), rx, ry);
    VPath::shared_ptr_t p(new VPath(pathFrom(q, winding)));
    p->setKind(kind);
    return p;
}

// Counts the grid points (steps of 0.5, offset so that none lies on a
// straight edge) where the two shapes differ, ignoring points whose
// neighbourhood of half a unit straddles the oracle's outline.
int differingPoints(const QPainterPath& ours, const QPainterPath& oracle)
{
    int differ = 0;
    // Both axes run through 281 values, from -20.13 to 119.87. Positive coordinates therefore end
    // in .37 or .87, and the whole-number edges used by the tests are never hit exactly.
    for (double y = -20.13; y < 120; y += 0.5)
        for (double x = -20.13; x < 120; x += 0.5) {
            const bool want = oracle.contains(QPointF(x, y));
            if (ours.contains(QPointF(x, y)) == want)
                continue;
            // Only a disagreement reaches this step. The four diagonal neighbours are looked up in
            // the oracle alone: for an edge at x = 60, the point 59.87 has neighbours at 59.37 and
            // 60.37, which disagree, so the point is forgiven. A difference counts only where the
            // oracle is the same at all four neighbours.
            bool edge = false;
            for (double dy : {-0.5, 0.5})
                for (double dx : {-0.5, 0.5})
                    edge = edge || oracle.contains(QPointF(x + dx, y + dy)) != want;
            if (!edge)
                ++differ;
        }
    return differ;
}

// Each grid point stands for a quarter of a square unit, so 1000 points are about 250 square
// units. The tests use the count to make sure that a comparison is not passed by two shapes that
// are both nearly empty.
int coveredPoints(const QPainterPath& path)
{
    int n = 0;
    for (double y = -20.13; y < 120; y += 0.5)
        for (double x = -20.13; x < 120; x += 0.5)
            n += path.contains(QPointF(x, y));
    return n;
}

// The reference for a single step of a list. Every kind other than Subtract and Intersect ends up
// as a union, Exclude included, so lists with excluded paths can't be checked with this function
// and count coverage instead.
QPainterPath combine(const QPainterPath& a, const QPainterPath& b, int kind)
{
    if (kind == VPath::Subtract)
        return a.subtracted(b);
    if (kind == VPath::Intersect)
        return a.intersected(b);
    return a.united(b);
}

} // namespace

// One parameter set for two overlapping paths. The first path is added in every case, and kind
// applies to the second; windingA and windingB set the fill rule of each, and curves chooses
// ellipses instead of rectangles.
struct CombineCase {
    const char* name;
    int kind;
    bool windingA;
    bool windingB;
    bool curves;
};

class VPathsCombine : public ::testing::TestWithParam<CombineCase> {};

TEST_P(VPathsCombine, CoversWhatQtsBooleanOperationCovers)
{
    const CombineCase& c = GetParam();
    VPaths list;
    if (c.curves) {
        list.push_back(ellipse(40, 50, 35, 25, VPath::Add, c.windingA));
        list.push_back(ellipse(70, 50, 25, 40, c.kind, c.windingB));
    } else {
        list.push_back(rect(10, 10, 60, 60, VPath::Add, c.windingA));
        list.push_back(rect(40, 30, 90, 100, c.kind, c.windingB));
    }
    // The oracle starts from each member's own cached path, which carries that member's fill rule,
    // so the two sides differ only in how the members are combined.
    const QPainterPath oracle = combine(list[0]->cache().path, list[1]->cache().path, c.kind);
    const QPainterPath& ours = list.cache().path;
    // The smallest rectangle result is the intersection, 40 to 60 by 30 to 60. That is 600 square
    // units or about 2400 grid points, well over the limit.
    EXPECT_GT(coveredPoints(oracle), 1000);
    EXPECT_EQ(differingPoints(ours, oracle), 0);
    // QRectF holds a position and a size while DRect is built from four edges, so the edges are
    // read out one by one. The comparison is exact: the cached bounds have to be those of the
    // cached path itself.
    const QRectF b = ours.boundingRect();
    EXPECT_EQ(list.cache().bounds, DRect(b.left(), b.top(), b.right(), b.bottom()));
}

// The lambda turns the name field into the test's suffix. GoogleTest needs these names to be
// unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, VPathsCombine,
                         ::testing::Values(CombineCase{"AddOddEven", VPath::Add, false, false, false},
                                           CombineCase{"AddWinding", VPath::Add, true, true, false},
                                           CombineCase{"AddMixed", VPath::Add, false, true, false},
                                           CombineCase{"SubtractOddEven", VPath::Subtract, false, false, false},
                                           CombineCase{"SubtractWinding", VPath::Subtract, true, true, false},
                                           CombineCase{"IntersectOddEven", VPath::Intersect, false, false, false},
                                           CombineCase{"IntersectWinding", VPath::Intersect, true, true, false},
                                           CombineCase{"AddCurves", VPath::Add, false, false, true},
                                           CombineCase{"AddCurvesWinding", VPath::Add, true, true, true},
                                           CombineCase{"SubtractCurves", VPath::Subtract, false, true, true},
                                           CombineCase{"IntersectCurves", VPath::Intersect, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VPathsCombine, ChainsOfKindsFollowTheListOrder)
{
    VPaths list;
    list.push_back(rect(0, 0, 50, 50));
    list.push_back(ellipse(50, 50, 30, 30, VPath::Add, false));
    list.push_back(rect(20, 20, 60, 60, VPath::Subtract));
    list.push_back(rect(-10, 30, 100, 100, VPath::Intersect));
    list.push_back(rect(0, 90, 10, 100));
    // The expected shape is folded from the front, each member acting on the result of those
    // before it. The order shows at (50, 50): the ellipse covers it and the later subtraction
    // removes it, whereas subtracting first would leave it covered. The last rectangle comes after
    // the intersection and forms a separate piece.
    QPainterPath want = list[0]->cache().path;
    for (size_t i = 1; i < list.size(); ++i)
        want = combine(want, list[i]->cache().path, list[i]->kind());
    EXPECT_EQ(differingPoints(list.cache().path, want), 0);
}

TEST(VPathsCombine, AFirstSubtractionStartsTheShape)
{
    VPaths list;
    list.push_back(VPath::shared_ptr_t(new VPath)); // empty: skipped
    list.push_back(nullptr);                         // no path: skipped
    list.push_back(rect(10, 10, 30, 30, VPath::Subtract));
    list.push_back(rect(20, 20, 40, 40, VPath::Add));
    // The first member with an outline supplies the starting shape whatever its kind, as there is
    // nothing to subtract from yet. The expected result is thus a plain union of the third and
    // fourth entries.
    const QPainterPath want = list[2]->cache().path.united(list[3]->cache().path);
    EXPECT_EQ(differingPoints(list.cache().path, want), 0);
    // The serials stay parallel to the list: skipped entries keep their place, and a null entry is
    // recorded as 0. An index into the list is therefore also an index into the serials.
    EXPECT_EQ(list.cache().serials.size(), 4u);
    EXPECT_EQ(list.cache().serials[1], 0);
}

TEST(VPathsCombine, AWindingSubtractionInsideTheShapeCutsByOrientation)
{
    for (bool opposite : {true, false}) {
        VPaths list;
        list.push_back(rect(0, 0, 100, 100, VPath::Add, true, true));
        // Passing !opposite as the direction makes the inner outline run against the outer one in
        // the first round and along with it in the second.
        list.push_back(rect(30, 30, 60, 60, VPath::Subtract, true, !opposite));
        const QPainterPath& ours = list.cache().path;
        // Added, not subtracted: the hole is there only when the inner
        // rectangle runs the other way round.
        EXPECT_EQ(ours.elementCount(), 10);
        // Both outlines end up in one winding-filled path of 5 + 5 elements. At (45, 45) opposite
        // directions give 1 - 1 = 0, a hole, and equal directions give 1 + 1 = 2, which is filled.
        // A boolean subtraction would cut the hole both times.
        EXPECT_EQ(ours.contains(QPointF(45, 45)), !opposite);
        EXPECT_TRUE(ours.contains(QPointF(10, 10)));
    }
}

// Excluded paths keep what an odd number of them cover: three overlapping
// circles, the last two excluded, show their single and triple areas; an
// excluded rectangle apart from them is added whole.
TEST(VPathsCombine, ExcludedPathsKeepWhatAnOddNumberOfThemCover)
{
    for (const bool winding : {false, true}) {
        SCOPED_TRACE(winding ? "winding" : "odd-even");
        VPaths list;
        list.push_back(ellipse(35, 35, 25, 25, VPath::Add, winding));
        list.push_back(ellipse(65, 35, 25, 25, VPath::Exclude, winding));
        list.push_back(ellipse(50, 60, 25, 25, VPath::Exclude, winding));
        list.push_back(rect(100, 100, 115, 115, VPath::Exclude, winding));
        const QPainterPath& ours = list.cache().path;
        int wrong = 0, odd = 0, even = 0;
        for (double y = -20.13; y < 120; y += 0.5)
            for (double x = -20.13; x < 120; x += 0.5) {
                // Points within half a unit of an outline are not judged.
                int count = 0;
                // The outline test is made against every member rather than the combined shape,
                // because the expected value is derived from the members' own coverage and is
                // uncertain near any of their edges.
                bool edge = false;
                for (const VPath::shared_ptr_t& path : list) {
                    const QPainterPath& own = path->cache().path;
                    const bool in = own.contains(QPointF(x, y));
                    count += in;
                    for (double dy : {-0.5, 0.5})
                        for (double dx : {-0.5, 0.5})
                            edge = edge || own.contains(QPointF(x + dx, y + dy)) != in;
                }
                if (edge)
                    continue;
                const bool want = count % 2 == 1;
                (want ? odd : even) += count > 0;
                // Points that no member covers are judged as well: their count of 0 is even, so
                // the combined shape must leave them out, although they add to neither odd nor
                // even.
                wrong += ours.contains(QPointF(x, y)) != want;
            }
        // The rectangle stands clear of the circles, so even counts the areas shared by exactly
        // two circles. Requiring many points of both sorts keeps the test from passing without any
        // real overlap.
        EXPECT_GT(odd, 1000);
        EXPECT_GT(even, 1000);
        EXPECT_EQ(wrong, 0);
    }
}

// An exclusion can take the whole shape away, so the list's bounds come from
// the combined shape: a rectangle excluding itself leaves nothing.
TEST(VPathsBounds, AnExclusionTakesTheExactShape)
{
    VPaths list;
    list.push_back(rect(10, 10, 50, 50));
    list.push_back(rect(10, 10, 50, 50, VPath::Exclude));
    // With false the kinds are honoured, and every point is covered twice, an even number. With
    // true they are ignored and the plain union of the rectangles remains.
    EXPECT_TRUE(list.boundingRect(false).isEmpty());
    EXPECT_EQ(list.boundingRect(true), DRect(10, 10, 50, 50));
    // The third rectangle lies apart from the cancelled pair and is covered once, so it alone
    // determines the bounds.
    list.push_back(rect(20, 60, 30, 70, VPath::Exclude));
    EXPECT_EQ(list.boundingRect(false), DRect(20, 60, 30, 70));
}

TEST(VPathsBounds, EmptyAndSinglePathLists)
{
    VPaths list;
    EXPECT_EQ(list.boundingRect(false), DRect());
    EXPECT_EQ(list.boundingRect(true), DRect());
    list.push_back(rect(1, 2, 3, 4, VPath::Subtract));
    // A lone path gives its own rectangle even when its kind is Subtract, in line with a first
    // subtraction starting the shape. The cache check that follows shows that no combined path was
    // built for this.
    EXPECT_EQ(list.boundingRect(false), DRect(1, 2, 3, 4));
    EXPECT_FALSE(list.isCacheCurrent());
}

TEST(VPathsBounds, IgnoringKindsGivesTheUnionOfAllPaths)
{
    VPaths list;
    list.push_back(VPath::shared_ptr_t(new VPath));
    list.push_back(rect(0, 0, 10, 10));
    list.push_back(rect(5, -5, 20, 8, VPath::Subtract));
    // Each edge is the outermost one of the two rectangles: left 0 and bottom 10 come from the
    // first, top -5 and right 20 from the second. The empty path must not pull the result towards
    // the origin or any other point.
    EXPECT_EQ(list.boundingRect(true), DRect(0, -5, 20, 10));
    EXPECT_FALSE(list.isCacheCurrent());
}

TEST(VPathsBounds, ASubtractionOutsideACompoundTakesTheExactShape)
{
    VPaths list;
    list.push_back(rect(0, 0, 10, 10));
    list.push_back(rect(5, -5, 15, 15, VPath::Subtract));
    const DRect r = list.boundingRect(false);
    // The subtraction removes everything right of x = 5, so neither the union nor the first
    // rectangle alone would give the right edge. The cache being current afterwards shows that the
    // combined path was used.
    EXPECT_TRUE(list.isCacheCurrent());
    EXPECT_DOUBLE_EQ(r.left, 0);
    EXPECT_DOUBLE_EQ(r.right, 5);
    EXPECT_DOUBLE_EQ(r.bottom, 10);
}

TEST(VPathsBounds, ACompoundWithAnInnerSubtractionNeedsNoCombinedPath)
{
    VPaths list;
    list.push_back(rect(0, 0, 10, 10));
    list.push_back(rect(2, 2, 4, 4, VPath::Subtract));
    // The shared group number makes the two paths one compound. The subtraction lies inside the
    // first member and can't move its outer edges, so the rectangles alone are enough.
    list[0]->setGroup(3);
    list[1]->setGroup(3);
    list.push_back(rect(20, 20, 30, 30));
    EXPECT_EQ(list.boundingRect(false), DRect(0, 0, 30, 30));
    EXPECT_FALSE(list.isCacheCurrent());

    // A member reaching beyond the first path, or an intersecting member,
    // needs the exact shape.
    list[1] = rect(2, 2, 14, 4, VPath::Subtract);
    // The replacement is a new path, so it has to be put into the group again.
    list[1]->setGroup(3);
    // The result is the same as before the replacement, so only the state of the cache tells the
    // exact calculation from the shortcut.
    EXPECT_EQ(list.boundingRect(false), DRect(0, 0, 30, 30));
    EXPECT_TRUE(list.isCacheCurrent());
    list[1] = rect(2, 2, 4, 4, VPath::Intersect);
    list[1]->setGroup(3);
    const DRect r = list.boundingRect(false);
    EXPECT_TRUE(list.isCacheCurrent());
    // The intersection reduces the compound to 2 to 4 on both axes, and the separate rectangle
    // then extends the bounds to 30.
    EXPECT_DOUBLE_EQ(r.left, 2);
    EXPECT_DOUBLE_EQ(r.bottom, 30);
}

TEST(VPathsBounds, CompoundMembersThatAddAreCollected)
{
    VPaths list;
    list.push_back(rect(0, 0, 10, 10));
    list.push_back(rect(50, 50, 60, 60));
    list.push_back(rect(1, 1, 2, 2, VPath::Subtract));
    for (auto& p : list)
        p->setGroup(1);
    // The second member lies far outside the first but adds to the compound, so it widens the
    // bounds. The subtraction inside the first member changes nothing, and no combined path is
    // needed.
    EXPECT_EQ(list.boundingRect(false), DRect(0, 0, 60, 60));
    EXPECT_FALSE(list.isCacheCurrent());
}

TEST(VPathsBounds, EmptyPathsAddNothingToTheUnion)
{
    VPaths list;
    VPath::shared_ptr_t point(new VPath);
    point->moveTo(3, 4);
    list.push_back(VPath::shared_ptr_t(new VPath));
    list.push_back(point);
    list.push_back(VPath::shared_ptr_t(new VPath));
    // A single point has a tiny but non-empty rectangle.
    EXPECT_EQ(list.boundingRect(false), point->boundingRect());
    EXPECT_EQ(list.boundingRect(true), point->boundingRect());
    // Removing the point leaves two paths without any elements, and the result falls back to the
    // default rectangle.
    list.erase(list.begin() + 1);
    EXPECT_EQ(list.boundingRect(false), DRect());
}

TEST(VPathsCache, IsRebuiltAfterAMemberChanges)
{
    VPaths list;
    list.push_back(rect(0, 0, 10, 10));
    list.push_back(rect(20, 0, 30, 10));
    // The address is kept rather than a copy, so that the next call can be shown to return the
    // same object instead of an equal one built again.
    const VPaths::sCache* first = &list.cache();
    EXPECT_EQ(&list.cache(), first);
    EXPECT_TRUE(list.isCacheCurrent());
    // The change goes to the path directly and the list is not told about it. The list has to
    // notice by comparing the serials it stored with those of its members.
    list[1]->lineTo(25, 40);
    EXPECT_FALSE(list.isCacheCurrent());
    const VPaths::sCache& rebuilt = list.cache();
    EXPECT_EQ(rebuilt.serials[1], list[1]->cacheSerial());
    EXPECT_DOUBLE_EQ(rebuilt.bounds.bottom, 40);
    // A kind change alone is noticed too.
    list[1]->setKind(VPath::Intersect);
    EXPECT_FALSE(list.isCacheCurrent());
}

TEST(VPathsTranslate, MovesACurrentCacheAndKeepsItCurrent)
{
    VPaths list;
    list.push_back(rect(0, 0, 10, 10));
    list.push_back(ellipse(10, 10, 5, 5, VPath::Subtract, false));
    // Path and bounds are copied because translate moves the cache, and a reference would then
    // show the moved values.
    const QPainterPath before = list.cache().path;
    const DRect bounds = list.cache().bounds;
    list.translate(DPoint(3, -2));
    ASSERT_TRUE(list.isCacheCurrent());
    // Exact equality of the paths means that the elements and their order are retained and only
    // the coordinates move.
    EXPECT_EQ(list.cache().path, before.translated(3, -2));
    EXPECT_EQ(list.cache().bounds, DRect(bounds.left + 3, bounds.top - 2, bounds.right + 3, bounds.bottom - 2));
    EXPECT_EQ(list[0]->points()[0].x, 3);
}

TEST(VPathsTranslate, DropsAnOutdatedCache)
{
    VPaths list;
    list.push_back(rect(0, 0, 10, 10));
    // Called for its effect alone: the cache has to exist before the next line makes it outdated.
    list.cache();
    list.push_back(rect(20, 20, 30, 30));
    list.translate(DPoint(1, 1));
    EXPECT_FALSE(list.isCacheCurrent());
    // The rebuilt bounds include the path added after the first cache was made, whose right edge
    // went from 30 to 31.
    EXPECT_DOUBLE_EQ(list.cache().bounds.right, 31);
}

TEST(VPathsTranslate, LeavesListsSharingThePathsUnchanged)
{
    VPaths::shared_ptr_t a(new VPaths);
    a->push_back(rect(0, 0, 10, 10));
    a->push_back(rect(5, 5, 15, 15, VPath::Subtract));
    // The cache is built before the list is shared, so that both lists start out with it.
    a->cache();
    VPaths::shared_ptr_t b = a;
    // After detaching there are two list objects with different tags, but the paths and the cache
    // are still common to both, as the checks below establish.
    b.Detach();
    ASSERT_NE(a.get(), b.get());
    EXPECT_NE(a->tag(), b->tag());
    EXPECT_EQ((*a)[0].get(), (*b)[0].get());
    EXPECT_EQ(&a->cache(), &b->cache());

    // The move must not write through to the shared paths or the shared cache: a keeps its points
    // and bounds at 0 while b has its own at 100. Both caches have to remain current.
    b->translate(DPoint(100, 0));
    EXPECT_EQ((*a)[0]->points()[0].x, 0);
    EXPECT_EQ((*b)[0]->points()[0].x, 100);
    EXPECT_TRUE(a->isCacheCurrent());
    EXPECT_TRUE(b->isCacheCurrent());
    EXPECT_DOUBLE_EQ(a->cache().bounds.left, 0);
    EXPECT_DOUBLE_EQ(b->cache().bounds.left, 100);
}

TEST(VPathsTranslate, OffsetsWithinEpsDoNothing)
{
    VPaths list;
    list.push_back(rect(0, 0, 10, 10));
    const int serial = list[0]->cache().serial;
    // An offset of exactly eps still counts as none, so the limit is inclusive. The unchanged
    // serial shows that the path was not touched, which keeps caches that depend on it valid.
    list.translate(DPoint(VPath::eps, 0));
    EXPECT_EQ(list[0]->points()[0].x, 0);
    EXPECT_EQ(list[0]->cacheSerial(), serial);
}

} // namespace VPathsTestFile
