// Vector paths: building rules, validity, exact bounds against dense sampling
// of the curves, the painter-path cache with its serials, translation and
// transformation, anchors, and malformed point sequences.

#include "PathTestSupport.h"

#include <QTransform>

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace VPathTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;

namespace {

constexpr double kEps = VPath::eps;

VPath cubicPath(const CubicPts& c)
{
    VPath p;
    p.moveTo(c.p0.x, c.p0.y);
    p.cubicTo(c.p1, c.p2, c.p3);
    return p;
}

std::vector<int> types(const VPath& p)
{
    std::vector<int> t;
    for (const auto& pt : p.points())
        t.push_back(pt.type);
    return t;
}

} // namespace

TEST(VPathBuild, RepeatedMoveKeepsOneMovePointAtTheSecondPosition)
{
    VPath p;
    p.moveTo(1, 2);
    p.moveTo(3, 4);
    ASSERT_EQ(p.points().size(), 1u);
    EXPECT_EQ(p.points()[0].x, 3);
    EXPECT_EQ(p.points()[0].y, 4);
    EXPECT_EQ(p.startIndex(), 0);
}

TEST(VPathBuild, LineToTheCurrentPointChangesNothingNotEvenTheClosedFlag)
{
    VPath p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.lineTo(0, 10);
    p.lineTo(0, 0);
    ASSERT_TRUE(p.flags() & VPath::Closed);
    const int serial = p.cache().serial;
    p.lineTo(kEps / 2, 0); // equal within eps
    EXPECT_EQ(p.points().size(), 4u);
    EXPECT_TRUE(p.flags() & VPath::Closed);
    EXPECT_EQ(p.cache().serial, serial);
}

TEST(VPathBuild, ClosedFlagMarksATriangleButNotARectangleUntilSetClosed)
{
    VPath rect;
    rect.moveTo(0, 0);
    rect.lineTo(10, 0);
    rect.lineTo(10, 10);
    rect.lineTo(0, 10);
    rect.lineTo(0, 0);
    EXPECT_FALSE(rect.flags() & VPath::Closed);
    EXPECT_TRUE(rect.isClosed());
    rect.setClosed(true);
    EXPECT_TRUE(rect.flags() & VPath::Closed);
}

TEST(VPathBuild, PendingStartOpensASubpathAtTheLastPoint)
{
    VPath p;
    p.moveTo(5, 6);
    p.lineTo(7, 8);
    p.setPendingStart(true);
    p.lineTo(9, 9);
    EXPECT_EQ(types(p), (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(p.points()[2].x, 7);
    EXPECT_EQ(p.points()[2].y, 8);
    EXPECT_EQ(p.startIndex(), 2);
    EXPECT_FALSE(p.flags() & VPath::PendingStart);

    VPath empty;
    empty.setPendingStart(true);
    empty.lineTo(3, 4);
    EXPECT_EQ(types(empty), (std::vector<int>{0, 1}));
    EXPECT_EQ(empty.points()[0].x, 0);
    EXPECT_EQ(empty.points()[0].y, 0);
}

TEST(VPathBuild, DrawingOnAnEmptyPathStartsAtTheOrigin)
{
    VPath p;
    p.cubicTo(DPoint(1, 1), DPoint(2, 1), DPoint(3, 0));
    EXPECT_EQ(types(p), (std::vector<int>{0, 2, 3, 3}));
    EXPECT_TRUE(p.isValid(true, true));
}

TEST(VPathBuild, DegenerateSegmentsAddNothing)
{
    VPath p;
    p.moveTo(1, 1);
    p.cubicTo(DPoint(1, 1), DPoint(1, 1), DPoint(1, 1));
    p.quadTo(DPoint(1, 1), DPoint(1, 1));
    EXPECT_EQ(p.points().size(), 1u);
}

TEST(VPathBuild, QuadToIsRaisedToTheEquivalentCubic)
{
    VPath p;
    p.moveTo(0, 0);
    p.quadTo(DPoint(3, 6), DPoint(6, 0));
    ASSERT_EQ(p.points().size(), 4u);
    EXPECT_DOUBLE_EQ(p.points()[1].x, 2);
    EXPECT_DOUBLE_EQ(p.points()[1].y, 4);
    EXPECT_DOUBLE_EQ(p.points()[2].x, 4);
    EXPECT_DOUBLE_EQ(p.points()[2].y, 4);
    // The quadratic peaks at t = 0.5 at y = 3.
    EXPECT_NEAR(p.boundingRect().bottom, 3, 1e-12);
}

TEST(VPathBuild, ClearKeepsKindFlagsGroupNameAndStartIndex)
{
    VPath p;
    p.setKind(2);
    p.setGroup(7);
    p.setName("n");
    p.setWindingFill(true);
    p.moveTo(0, 0);
    p.lineTo(1, 1);
    p.moveTo(2, 2);
    p.lineTo(3, 3);
    p.clear();
    EXPECT_TRUE(p.points().empty());
    EXPECT_EQ(p.kind(), 2);
    EXPECT_EQ(p.group(), 7);
    EXPECT_EQ(p.name(), QByteArray("n"));
    EXPECT_TRUE(p.isWindingFill());
    EXPECT_EQ(p.startIndex(), 2);
    EXPECT_EQ(p.boundingRect(), DRect());
}

TEST(VPathBuild, CopiesTakeANewTagAndShareTheCache)
{
    VPath p;
    p.moveTo(0, 0);
    p.lineTo(4, 4);
    const int serial = p.cache().serial;
    VPath q(p);
    EXPECT_NE(q.tag(), p.tag());
    EXPECT_EQ(&q.cache(), &p.cache());
    EXPECT_EQ(q.cacheSerial(), serial);
}

struct ValidityCase {
    const char* name;
    std::vector<VPath::Point> points;
    bool loose;        // isValid(false, false)
    bool strict;       // isValid(true, false)
    bool strictSingle; // isValid(true, true)
};

class VPathValidity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(VPathValidity, FollowsTheStructureRules)
{
    VPath p;
    p.points() = GetParam().points;
    p.points().shrink_to_fit(); // a read past the end hits the heap redzone
    p.invalidate(true);
    EXPECT_EQ(p.isValid(false, false), GetParam().loose);
    EXPECT_EQ(p.isValid(true, false), GetParam().strict);
    EXPECT_EQ(p.isValid(true, true), GetParam().strictSingle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VPathValidity,
    ::testing::Values(
        ValidityCase{"Empty", {}, true, true, true},
        ValidityCase{"OnePoint", {{0, 0, 1}}, true, true, true},
        ValidityCase{"Line", {{0, 0, 0}, {1, 0, 1}}, true, true, true},
        ValidityCase{"NoLeadingMove", {{0, 0, 1}, {1, 0, 1}}, true, false, false},
        ValidityCase{"ZeroLengthLine", {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}}, true, false, false},
        ValidityCase{"RepeatedMove", {{0, 0, 0}, {1, 0, 0}, {2, 0, 1}}, true, false, false},
        ValidityCase{"TwoSubpaths", {{0, 0, 0}, {1, 0, 1}, {5, 5, 0}, {6, 5, 1}}, true, true, false},
        ValidityCase{"Cubic", {{0, 0, 0}, {1, 1, 2}, {2, 1, 3}, {3, 0, 3}}, true, true, true},
        ValidityCase{"CubicCutAfterFirstControl", {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}}, true, false, false},
        ValidityCase{"CubicCutAfterSecondControl", {{0, 0, 0}, {1, 0, 1}, {1, 1, 2}, {2, 1, 3}}, true, false, false},
        ValidityCase{"CubicWrongTypes", {{0, 0, 0}, {1, 1, 2}, {2, 1, 1}, {3, 0, 3}}, true, false, false},
        ValidityCase{"FourCurvePoints", {{0, 0, 0}, {1, 1, 2}, {2, 1, 3}, {3, 0, 3}, {4, 0, 3}}, true, false, false},
        ValidityCase{"LoneCurvePoint", {{0, 0, 0}, {1, 1, 3}}, true, false, false},
        ValidityCase{"ClosedWithTwoAnchors", {{0, 0, 0}, {1, 1, 2}, {2, 1, 3}, {0, 0, 3}}, false, false, false},
        ValidityCase{"ClosedTriangle", {{0, 0, 0}, {4, 0, 1}, {0, 4, 1}, {0, 0, 1}}, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VPathBounds, SinglePointGivesTheNextDoublesAbove)
{
    VPath p;
    p.moveTo(3, 4);
    const DRect r = p.boundingRect();
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.right, std::nextafter(3.0, 10.0));
    EXPECT_EQ(r.bottom, std::nextafter(4.0, 10.0));
}

TEST(VPathBounds, AZeroWidthPathIsWidenedByEps)
{
    VPath p;
    p.moveTo(5, 0);
    p.lineTo(5 + kEps / 4, 10);
    const DRect r = p.boundingRect();
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right, 5 + kEps);
    EXPECT_EQ(r.bottom, 10);

    VPath h;
    h.moveTo(0, 7);
    h.lineTo(10, 7);
    EXPECT_EQ(h.boundingRect().bottom, 7 + kEps);
}

TEST(VPathBounds, CubicBoundsAreTheCurveExtremaNotTheControlPoints)
{
    // Control points far above and below; the curve reaches 3/4 of them.
    VPath p = cubicPath({{0, 0}, {0, 100}, {10, -100}, {10, 0}});
    const DRect r = p.boundingRect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 10);
    EXPECT_LT(r.bottom, 100);
    EXPECT_GT(r.top, -100);
    double lo = 0, hi = 0;
    for (int i = 0; i <= 100000; ++i) {
        const DPoint q = cubicAt({{0, 0}, {0, 100}, {10, -100}, {10, 0}}, i / 100000.0L);
        lo = std::min(lo, q.y);
        hi = std::max(hi, q.y);
    }
    EXPECT_NEAR(r.top, lo, 1e-6);
    EXPECT_NEAR(r.bottom, hi, 1e-6);
}

TEST(VPathBounds, MatchDenseSamplingOfRandomCubics)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 300; ++trial) {
        const CubicPts c = randomCubic(rng, 1000);
        VPath p = cubicPath(c);
        const DRect r = p.boundingRect();
        DRect s{c.p0.x, c.p0.y, c.p0.x, c.p0.y};
        for (int i = 0; i <= 20000; ++i) {
            const DPoint q = cubicAt(c, i / 20000.0L);
            s.left = std::min(s.left, q.x);
            s.right = std::max(s.right, q.x);
            s.top = std::min(s.top, q.y);
            s.bottom = std::max(s.bottom, q.y);
        }
        // Sampling misses at most a sliver of each extremum; the bounds must
        // enclose every sample and exceed none by more than that sliver.
        const double slack = 1e-3;
        EXPECT_LE(r.left, s.left + 1e-9) << trial;
        EXPECT_GE(r.right, s.right - 1e-9) << trial;
        EXPECT_LE(r.top, s.top + 1e-9) << trial;
        EXPECT_GE(r.bottom, s.bottom - 1e-9) << trial;
        EXPECT_NEAR(r.left, s.left, slack) << trial;
        EXPECT_NEAR(r.right, s.right, slack) << trial;
        EXPECT_NEAR(r.top, s.top, slack) << trial;
        EXPECT_NEAR(r.bottom, s.bottom, slack) << trial;
    }
}

TEST(VPathBounds, StraightCubicOnlyAddsItsEndPoint)
{
    VPath p;
    p.moveTo(0, 0);
    p.cubicTo(DPoint(0, 0), DPoint(50, -80), DPoint(50, -80));
    const DRect r = p.boundingRect();
    EXPECT_EQ(r, DRect(0, -80, 50, 0));
}

TEST(VPathBounds, StayCurrentUntilTheGeometryChanges)
{
    VPath p;
    p.moveTo(0, 0);
    p.lineTo(2, 3);
    EXPECT_TRUE(p.flags() & VPath::BoundsStale);
    EXPECT_EQ(p.boundingRect(), DRect(0, 0, 2, 3));
    EXPECT_FALSE(p.flags() & VPath::BoundsStale);
    p.lineTo(-1, 5);
    EXPECT_TRUE(p.flags() & VPath::BoundsStale);
    EXPECT_EQ(p.boundingRect(), DRect(-1, 0, 2, 5));
}

TEST(VPathCache, MatchesThePointsAndTheFillRule)
{
    VPath p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.cubicTo(DPoint(12, 2), DPoint(12, 8), DPoint(10, 10));
    p.setWindingFill(true);
    const QPainterPath& q = p.cache().path;
    ASSERT_EQ(q.elementCount(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(int(q.elementAt(i).type), p.points()[size_t(i)].type);
        EXPECT_EQ(q.elementAt(i).x, p.points()[size_t(i)].x);
        EXPECT_EQ(q.elementAt(i).y, p.points()[size_t(i)].y);
    }
    EXPECT_EQ(q.fillRule(), Qt::WindingFill);
    VPath e;
    e.moveTo(0, 0);
    e.lineTo(1, 0);
    EXPECT_EQ(e.cache().path.fillRule(), Qt::OddEvenFill);
}

TEST(VPathCache, ChangedGeometryBuildsANewCacheWithAHigherSerial)
{
    VPath p;
    p.moveTo(0, 0);
    p.lineTo(1, 0);
    const int first = p.cache().serial;
    EXPECT_GT(first, 0);
    p.lineTo(1, 1);
    EXPECT_EQ(p.cacheSerial(), 0);
    const auto& c = p.cache();
    EXPECT_GT(c.serial, first);
    EXPECT_EQ(c.path.elementCount(), 3);
}

TEST(VPathCache, KindChangeDropsTheCacheButKeepsTheBounds)
{
    VPath p;
    p.moveTo(0, 0);
    p.lineTo(1, 2);
    p.boundingRect();
    p.cache();
    p.setKind(VPath::Add);
    EXPECT_NE(p.cacheSerial(), 0);
    p.setKind(VPath::Subtract);
    EXPECT_EQ(p.cacheSerial(), 0);
    EXPECT_FALSE(p.flags() & VPath::BoundsStale);
}

TEST(VPathTranslate, MovesBoundsAndCacheWithoutRebuilding)
{
    VPath p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    p.lineTo(10, 10);
    p.boundingRect();
    const int serial = p.cache().serial;
    p.translate(DPoint(5, -3));
    EXPECT_FALSE(p.flags() & VPath::BoundsStale);
    EXPECT_EQ(p.bounds(), DRect(5, -3, 15, 7));
    EXPECT_GT(p.cacheSerial(), serial);
    EXPECT_EQ(p.cache().path.elementAt(2).x, 15);
    EXPECT_EQ(p.cache().path.elementAt(2).y, 7);
    EXPECT_EQ(p.points()[2].x, 15);
}

TEST(VPathTranslate, DetachesACacheSharedWithACopy)
{
    VPath p;
    p.moveTo(0, 0);
    p.lineTo(10, 0);
    const int serial = p.cache().serial;
    VPath copy(p);
    p.translate(DPoint(1, 1));
    EXPECT_EQ(copy.cacheSerial(), serial);
    EXPECT_EQ(copy.cache().path.elementAt(1).x, 10);
    EXPECT_EQ(p.cache().path.elementAt(1).x, 11);
}

TEST(VPathTranslate, TinyOffsetsAndEmptyPathsDoNothing)
{
    VPath p;
    p.moveTo(1, 1);
    p.lineTo(2, 2);
    const int serial = p.cache().serial;
    p.translate(DPoint(kEps, -kEps));
    EXPECT_EQ(p.points()[0].x, 1);
    EXPECT_EQ(p.cacheSerial(), serial);
}

TEST(VPathTransform, PureTranslationKeepsTheName)
{
    VPath p;
    p.setName("keep");
    p.moveTo(0, 0);
    p.lineTo(1, 1);
    p.transform(DAffineTransform(1, 0, 0, 0, 1, 0, 7, 8, 1), true);
    EXPECT_EQ(p.name(), QByteArray("keep"));
    EXPECT_EQ(p.points()[1].x, 8);
    EXPECT_EQ(p.points()[1].y, 9);
}

TEST(VPathTransform, GeneralTransformMapsPointsClearsTheNameAndRebuildsCaches)
{
    VPath p;
    p.setName("gone");
    p.moveTo(1, 0);
    p.cubicTo(DPoint(2, 3), DPoint(4, 3), DPoint(5, 0));
    const int serial = p.cache().serial;
    VPath copy(p);
    // Rotation by 90 degrees plus a translation (row vectors).
    const DAffineTransform t(0, 1, 0, -1, 0, 0, 10, 20, 1);
    p.transform(t, true);
    EXPECT_TRUE(p.name().isEmpty());
    EXPECT_EQ(p.points()[0].x, 10);
    EXPECT_EQ(p.points()[0].y, 21);
    EXPECT_FALSE(p.flags() & VPath::BoundsStale);
    EXPECT_GT(p.cacheSerial(), serial);
    // The copy keeps its cache; the transformed path has its own.
    EXPECT_EQ(copy.cacheSerial(), serial);
    const QTransform qt(0, 1, -1, 0, 10, 20);
    const QPainterPath want = qt.map(copy.cache().path);
    ASSERT_EQ(p.cache().path.elementCount(), want.elementCount());
    for (int i = 0; i < want.elementCount(); ++i) {
        EXPECT_DOUBLE_EQ(p.cache().path.elementAt(i).x, want.elementAt(i).x);
        EXPECT_DOUBLE_EQ(p.cache().path.elementAt(i).y, want.elementAt(i).y);
    }
    VPath keep;
    keep.setName("kept");
    keep.moveTo(0, 0);
    keep.transform(t, false);
    EXPECT_EQ(keep.name(), QByteArray("kept"));
}

TEST(VPathTransform, ProjectiveTransformDividesByW)
{
    VPath p;
    p.moveTo(2, 4);
    p.lineTo(6, 8);
    // w = 0.5 x + 1: (2, 4) -> (2, 4) / 2, (6, 8) -> (6, 8) / 4.
    p.transform(DAffineTransform(1, 0, 0.5, 0, 1, 0, 0, 0, 1), false);
    EXPECT_DOUBLE_EQ(p.points()[0].x, 1);
    EXPECT_DOUBLE_EQ(p.points()[0].y, 2);
    EXPECT_DOUBLE_EQ(p.points()[1].x, 1.5);
    EXPECT_DOUBLE_EQ(p.points()[1].y, 2);
}

TEST(VPathAnchors, AreMoveLineAndSegmentEndPoints)
{
    VPath p;
    p.moveTo(0, 0);
    p.lineTo(1, 0);
    p.cubicTo(DPoint(2, 1), DPoint(3, 1), DPoint(4, 0));
    p.moveTo(9, 9);
    p.lineTo(9, 8);
    EXPECT_EQ(p.anchorIndexes(), (std::vector<int>{0, 1, 4, 5, 6}));
    const auto a = p.anchors();
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[2], DPoint(4, 0));
}

// Paths read from files may hold any sequence; truncated segments add
// nothing and no operation reads past the last point (the point vector is
// shrunk so that such a read would hit the sanitizer's redzone).
TEST(VPathMalformed, TruncatedSegmentsAreIgnoredByEveryOperation)
{
    const std::vector<std::vector<VPath::Point>> cases = {
        {{0, 0, 0}, {10, 0, 1}, {10, 10, 2}},
        {{0, 0, 0}, {10, 0, 1}, {10, 10, 2}, {0, 10, 3}},
        {{5, 5, 2}},
        {{5, 5, 2}, {6, 6, 3}},
        {{5, 5, 3}, {6, 6, 2}},
        {{0, 0, 1}, {4, 0, 2}, {4, 4, 3}, {0, 4, 3}, {1, 1, 2}},
    };
    for (const auto& pts : cases) {
        VPath p;
        p.points() = pts;
        p.points().shrink_to_fit();
        p.setWindingFill(true);
        p.invalidate(true);
        const DRect r = p.boundingRect();
        EXPECT_LE(r.left, r.right);
        p.cache();
        std::vector<Polyline> lines;
        p.flatten(lines, -1, 0.5);
        p.flatten(lines, DAffineTransform(2, 0, 0, 0, 2, 0, 0, 0, 1), -1, 0.5);
        p.contains(DPoint(2, 2));
        p.length();
        p.anchorIndexes();
        p.isValid(true, false);
        p.transform(DAffineTransform(2, 0, 0, 0, 2, 0, 1, 1, 1), false);
        QPainterPath dst;
        transformPainterPath(dst, p.cache().path, DAffineTransform(1, 0, 0.001, 0, 1, 0, 0, 0, 1));
    }
    VPath p;
    p.points() = {{0, 0, 0}, {10, 0, 1}, {10, 10, 2}};
    p.points().shrink_to_fit();
    p.invalidate(true);
    EXPECT_EQ(p.boundingRect(), DRect(0, 0, 10, kEps));
    EXPECT_EQ(p.anchorIndexes(), (std::vector<int>{0, 1}));
    EXPECT_EQ(p.cache().path.elementCount(), 2);
}

TEST(VPathMalformed, AStartIndexOutsideThePointsMeansNotClosed)
{
    VPath p;
    p.points() = {{0, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    p.setStartIndex(7);
    EXPECT_FALSE(p.isClosed());
    p.setStartIndex(-1);
    EXPECT_FALSE(p.isClosed());
    p.setStartIndex(0);
    EXPECT_TRUE(p.isClosed());
}

} // namespace VPathTestFile
