// The document's vector path object: copies that share the data holder, the
// holder's copy-on-write, the cached bounds of the mask and their staleness,
// offsets, thumbnails, and the splitting of a matrix into transform values.

#include "document/core/DocPath.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/paths/VPath.h"
#include "datastorage/paths/VPaths.h"
#include "tests/document/core/MaskTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace DocPathTestDetail {
namespace {

using Pelor::DAffineTransform;
using Pelor::IPoint;
using Pelor::ISize;
using Pelor::DataStorage::DataChannel;

// An 8-bit channel of zeros with the given samples set to 255.
DataChannel maskWith(const ISize& size, const std::vector<IPoint>& points)
{
    DataChannel channel(size, Pelor::DataStorage::ElementType::UInt8);
    Pelor::Test::setSamples<uint8_t>(channel, points, 255);
    return channel;
}

// Row-vector 3 x 3 product: a point goes through a, then b.
DAffineTransform times(const DAffineTransform& a, const DAffineTransform& b)
{
    // A point is the row (x, y, 1), so the first two rows carry the x and y steps, the third row
    // the translation (m31, m32), and the third column the weight terms (m13, m23, m33).
    const double A[3][3] = {{a.m11, a.m12, a.m13}, {a.m21, a.m22, a.m23}, {a.m31, a.m32, a.m33}};
    const double B[3][3] = {{b.m11, b.m12, b.m13}, {b.m21, b.m22, b.m23}, {b.m31, b.m32, b.m33}};
    double C[3][3] = {};
    // The sum runs into C, which therefore has to start at zero. Swapping the arguments changes
    // the result: scaling by 2 and then moving by 5 takes x = 1 to 7, the other order takes it to
    // 12.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                C[i][j] += A[i][k] * B[k][j];
    return {C[0][0], C[0][1], C[0][2], C[1][0], C[1][1], C[1][2], C[2][0], C[2][1], C[2][2]};
}

// The decompose cases fill this by position. {30, 2, 0.5, 0.3, 0, 0, 0, 5, -7} is a turn of 30
// degrees, scales 2 and 0.5, a horizontal shear of 0.3, no perspective and a translation of (5,
// -7).
struct Composition {
    double angle; // degrees
    double scaleX, scaleY;
    // The linear part has four elements, and an angle, two scales and one shear already account
    // for them. With both shears set the same matrix would have several descriptions, and the
    // values put in could not be expected back.
    double shearX, shearY; // at most one non-zero
    double perspectiveX, perspectiveY;
    double translateX, translateY;
};

// The matrix of the steps in the order a point takes them: scale, shear,
// perspective, rotation, translation.
DAffineTransform compose(const Composition& c)
{
    const double a = c.angle * M_PI / 180.0;
    const DAffineTransform scale(c.scaleX, 0, 0, 0, c.scaleY, 0, 0, 0, 1);
    // x' = x + shearX y, y' = y + shearY x.
    const DAffineTransform shear(1, c.shearY, 0, c.shearX, 1, 0, 0, 0, 1);
    // w = perspectiveX x + perspectiveY y + 1.
    const DAffineTransform perspective(1, 0, c.perspectiveX, 0, 1, c.perspectiveY, 0, 0, 1);
    // x' = x cos - y sin, y' = x sin + y cos.
    const DAffineTransform rotation(std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a), 0, 0, 0, 1);
    const DAffineTransform translation(1, 0, 0, 0, 1, 0, c.translateX, c.translateY, 1);
    // The innermost product is the step a point takes first. With angle 90, scales 2 and 3 and
    // translation (1, 2), the point (1, 0) goes to (2, 0), then (0, 2), then (1, 4). Since
    // translation comes last it scales with the weight and survives the division by it unchanged;
    // m33 of the result is 1.
    return times(times(times(times(scale, shear), perspective), rotation), translation);
}


} // namespace
} // namespace DocPathTestDetail

namespace DocPathTestFile {

namespace D = DocPathTestDetail;
using Pelor::DAffineTransform;
using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataChannel;
using Pelor::DataStorage::VPath;
using Pelor::DataStorage::VPaths;
using Pelor::Document::DocPath;

TEST(DocPath, NewPathHoldsAnEmptyIdentityPlacement)
{
    DocPath p;
    EXPECT_EQ(p.objectName(), "DocPath");
    EXPECT_EQ(p.Id(), 0u);
    EXPECT_TRUE(p.Name().isEmpty());
    // The reference below is taken through this pointer, so a missing holder has to end the test
    // here.
    ASSERT_TRUE(p.Data());
    const DocPath::sDataHolder& d = *p.Data();
    ASSERT_TRUE(d.paths);
    EXPECT_TRUE(d.paths->empty());
    EXPECT_EQ(d.angle, 0.0f);
    EXPECT_EQ(d.scaleX, 1.0);
    EXPECT_EQ(d.scaleY, 1.0);
    EXPECT_EQ(d.shearX, 0.0);
    EXPECT_EQ(d.shearY, 0.0);
    EXPECT_EQ(d.perspectiveX, 0.0);
    EXPECT_EQ(d.perspectiveY, 0.0);
    EXPECT_EQ(d.offsetX, 0.0);
    EXPECT_EQ(d.offsetY, 0.0);
    EXPECT_EQ(d.mask.size(), ISize(0, 0));
    EXPECT_EQ(d.mask.elementType(), Pelor::DataStorage::ElementType::UInt8);
    // A new holder counts as not yet measured. The first GetBounds call below clears the mark,
    // even though a mask without pixels gives it nothing to search.
    EXPECT_TRUE(d.boundsStale);
    EXPECT_EQ(p.GetBounds(), IRect(0, 0, 0, 0));
    EXPECT_FALSE(p.Data()->boundsStale);
    QImage out;
    EXPECT_FALSE(p.GetThumbnail(out, 32));
}

TEST(DocPath, IdsAndNamesAreStoredAsGiven)
{
    DocPath p;
    p.SetId(42);
    p.SetName(QStringLiteral("Work Path"));
    EXPECT_EQ(p.Id(), 42u);
    EXPECT_EQ(p.Name(), "Work Path");
}

TEST(DocPath, CopySharesTheHolderAndCopiesTheRest)
{
    DocPath p;
    p.SetId(3);
    p.SetName(QStringLiteral("Path 1"));
    // The image's pixels are left unset, which does no harm because only the key is compared
    // below.
    p.SetThumbnail(QImage(20, 10, QImage::Format_RGB32), QStringLiteral("t"));
    const DocPath::ptr_t c(p.Clone());
    EXPECT_NE(c->tag(), p.tag());
    EXPECT_EQ(c->objectName(), "DocPath");
    EXPECT_EQ(c->Id(), 3u);
    EXPECT_EQ(c->Name(), "Path 1");
    EXPECT_EQ(c->ThumbnailKey(), "t");
    EXPECT_EQ(c->Data().get(), p.Data().get());
    // One reference belongs to p and one to the clone. This is the state in which a later writer
    // has to copy the holder before changing it.
    EXPECT_EQ(p.Data().useCount(), 2);
}

TEST(DocPath, DetachCopiesASharedHolder)
{
    DocPath p;
    {
        // The path is the only owner here, so this is its own holder and the values written below
        // land in p directly. DetachData sets no stale mark, but none is needed: the new holder
        // has not been measured yet.
        DocPath::sDataHolder& d = *p.DetachData();
        VPath::shared_ptr_t path(new VPath);
        path->moveTo(0, 0);
        path->lineTo(10, 0);
        path->lineTo(10, 5);
        d.paths->push_back(path);
        d.angle = 12.5f;
        d.scaleX = 2;
        d.scaleY = 3;
        d.shearX = 0.25;
        d.shearY = -0.5;
        d.perspectiveX = 0.001;
        d.perspectiveY = 0.002;
        d.offsetX = 10.25;
        d.offsetY = -3.5;
        d.mask = D::maskWith(ISize(100, 70), {{5, 6}});
    }
    // Measured before the copy is made, so that the holder being copied has a current rectangle.
    // The checks at the end rely on this to see both the rectangle and its cleared mark carried
    // over. Right and bottom are exclusive: the one sample at (5, 6) gives (5, 6, 6, 7).
    const IRect bounds = p.GetBounds();
    EXPECT_EQ(bounds, IRect(5, 6, 6, 7));

    DocPath c(p);
    // A plain pointer adds no reference, so the use count is left alone. It stays valid after c
    // detaches because p still owns that holder.
    const DocPath::sDataHolder* before = c.Data().get();
    const DocPath::sDataHolder& d = *c.DetachData();
    ASSERT_NE(&d, before);
    EXPECT_EQ(p.Data().get(), before);
    EXPECT_NE(d.tag(), before->tag());
    // The geometry list is shared, the values and the offset copied.
    EXPECT_EQ(d.paths.get(), before->paths.get());
    EXPECT_EQ(d.angle, 12.5f);
    EXPECT_EQ(d.scaleX, 2.0);
    EXPECT_EQ(d.scaleY, 3.0);
    EXPECT_EQ(d.shearX, 0.25);
    EXPECT_EQ(d.shearY, -0.5);
    EXPECT_EQ(d.perspectiveX, 0.001);
    EXPECT_EQ(d.perspectiveY, 0.002);
    EXPECT_EQ(d.offsetX, 10.25);
    EXPECT_EQ(d.offsetY, -3.5);
    // The mask is a new channel sharing every tile.
    EXPECT_NE(&d.mask, &before->mask);
    // The tiles are compared by index below, which makes sense only for masks of the same size.
    ASSERT_EQ(d.mask.size(), ISize(100, 70));
    for (int t = 0; t < d.mask.tileCount(); ++t)
        EXPECT_EQ(d.mask.tileAt(t), before->mask.tileAt(t)) << t;
    // The copy has the same coverage, so the measured rectangle holds for it too and no new search
    // is due. Marking it stale is left to SetModified.
    EXPECT_FALSE(d.boundsStale);
    EXPECT_EQ(d.bounds, bounds);
    // A sole holder is not copied again.
    EXPECT_EQ(c.DetachData().get(), &d);
}

TEST(DocPath, PathListCopySharesPathsAndCombinedShape)
{
    VPaths::shared_ptr_t list(new VPaths);
    for (int i = 0; i < 2; ++i) {
        VPath::shared_ptr_t path(new VPath);
        path->moveTo(i, 0);
        path->lineTo(i + 4, 0);
        path->lineTo(i + 4, 4);
        list->push_back(path);
    }
    // The combined shape is built now, while there is only one list. Its address is kept so that
    // the end of the test can tell a shared shape from one built again.
    const VPaths::sCache& shape = list->cache();
    VPaths::shared_ptr_t held = list;
    // A writer detaches the shared list.
    VPaths* copy = held.Detach();
    ASSERT_NE(copy, list.get());
    EXPECT_NE(copy->tag(), list->tag());
    ASSERT_EQ(copy->size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ((*copy)[i].get(), (*list)[i].get());
        // One reference from each list; the local pointer that created the path ended with its
        // loop pass. Changing a path through one list therefore needs a detach of the path itself
        // as well.
        EXPECT_EQ((*copy)[i].useCount(), 2);
    }
    // Asked before cache() is called on the copy, since that call could bring a missing shape up
    // to date and hide that it had not been shared.
    EXPECT_TRUE(copy->isCacheCurrent());
    EXPECT_EQ(&copy->cache(), &shape);
}

TEST(DocPath, ModifyingACopyLeavesTheOtherHolderAlone)
{
    DocPath p;
    p.SetModified()->mask = D::maskWith(ISize(64, 64), {{1, 1}});
    EXPECT_EQ(p.GetBounds(), IRect(1, 1, 2, 2));
    // Without a cleared mark on the first holder, the later check that the writer's mark did not
    // reach it would mean nothing.
    ASSERT_FALSE(p.Data()->boundsStale);

    DocPath c(p);
    DocPath::sDataHolder& d = *c.SetModified();
    EXPECT_NE(&d, p.Data().get());
    EXPECT_TRUE(d.boundsStale);
    // The stale mark reached only the writer's copy.
    EXPECT_FALSE(p.Data()->boundsStale);
    // The copy has moved to a holder of its own, so p is a sole owner again and the next
    // SetModified need not copy.
    EXPECT_EQ(p.Data().useCount(), 1);

    // A sole holder is marked in place.
    DocPath::sDataHolder* own = p.Data().get();
    EXPECT_EQ(p.SetModified().get(), own);
    EXPECT_TRUE(own->boundsStale);
}

// One mask for the bounds search: its size and the pixels set to 255, with a name for the test's
// label and messages.
struct MaskCase {
    const char* name;
    ISize size;
    std::vector<IPoint> points;
};

class DocPathBounds : public ::testing::TestWithParam<MaskCase> {};

TEST_P(DocPathBounds, SearchFindsEveryNonZeroSample)
{
    const MaskCase& c = GetParam();
    DocPath p;
    p.SetModified()->mask = D::maskWith(c.size, c.points);
    // The expected rectangle comes from a separate scan of the samples, not from numbers written
    // by hand, so a new case needs only a size and points.
    const IRect expected = Pelor::Test::nonZeroRect<uint8_t>(p.Data()->mask);
    EXPECT_EQ(p.GetBounds(), expected) << c.name;
    EXPECT_FALSE(p.Data()->boundsStale) << c.name;
    if (c.points.empty()) {
        EXPECT_TRUE(expected.isEmpty()) << c.name;
    }
}

// In "spread" the sides come from different samples: (2, 191) gives left 2 and bottom 192, (300,
// 2) gives top 2 and right 301. "tile edges" sets two diagonal neighbours on either side of 64,
// for (63, 63, 65, 65).
INSTANTIATE_TEST_SUITE_P(
    Cases, DocPathBounds,
    ::testing::Values(MaskCase{"single", {64, 64}, {{63, 0}}},
                      MaskCase{"spread", {320, 192}, {{64, 100}, {300, 2}, {2, 191}}},
                      MaskCase{"tile edges", {192, 128}, {{63, 63}, {64, 64}}},
                      // No coverage: the search's empty rectangle, corners
                      // exchanged, which the plain scan also gives.
                      MaskCase{"blank", {128, 64}, {}}),
    Pelor::Test::caseName<MaskCase>);

TEST(DocPath, BoundsAreCachedUntilMarkedStale)
{
    DocPath p;
    p.SetModified()->mask = D::maskWith(ISize(128, 128), {{20, 30}});
    EXPECT_EQ(p.GetBounds(), IRect(20, 30, 21, 31));
    // Coverage written without marking is not seen ...
    const uint8_t v = 1;
    // The holder has one owner, so DetachData returns it as it is and the sample goes into the
    // measured mask with the mark still cleared. The value 1 is the smallest non-zero coverage,
    // and it has to count as covered.
    Pelor::DataStorage::setData(p.DetachData()->mask, IRect(100, 110, 101, 111), &v, 1,
                                Pelor::DataStorage::CopyThreads::Caller);
    EXPECT_EQ(p.GetBounds(), IRect(20, 30, 21, 31));
    // ... until the writer marks it.
    p.SetModified();
    // The new search spans both samples: left and top from (20, 30), right and bottom one past
    // (100, 110).
    EXPECT_EQ(p.GetBounds(), IRect(20, 30, 101, 111));
    // An emptied mask has empty bounds.
    p.SetModified()->mask = DataChannel();
    EXPECT_EQ(p.GetBounds(), IRect(0, 0, 0, 0));
}

TEST(DocPath, OffsetMovesThePlacementWithoutRendering)
{
    DocPath p;
    p.SetModified()->mask = D::maskWith(ISize(64, 64), {{8, 9}});
    // Called for its effect on the mark: p has to be current before the copy, so that a stale mark
    // caused by moving c would show up on it.
    p.GetBounds();
    DocPath c(p);
    c.Offset(DPoint(1, 1));
    // Offsets add up: 1 + 0.25 = 1.25 and 1 - 2.5 = -1.5. The first call gave c its own holder;
    // this one changes that holder again.
    c.Offset(DPoint(0.25, -2.5));
    const DocPath::sDataHolder& d = *c.Data();
    EXPECT_EQ(d.offsetX, 1.25);
    EXPECT_EQ(d.offsetY, -1.5);
    EXPECT_TRUE(d.boundsStale);
    // The other holder keeps its place; the mask was not rendered again.
    EXPECT_EQ(p.Data()->offsetX, 0.0);
    EXPECT_EQ(p.Data()->offsetY, 0.0);
    EXPECT_FALSE(p.Data()->boundsStale);
    // The same tile in both masks shows that moving wrote no coverage.
    EXPECT_EQ(d.mask.tileAt(0), p.Data()->mask.tileAt(0));
    // Bounds are in the mask's own pixels, so the sample at (8, 9) is found there whatever the
    // offset is.
    EXPECT_EQ(c.GetBounds(), IRect(8, 9, 9, 10));
    EXPECT_FALSE(d.boundsStale);
}

TEST(DocPath, ThumbnailStoredAtTwoHundredFiftySixAndScaledOnce)
{
    DocPath p;
    QImage big(1024, 512, QImage::Format_ARGB32);
    big.fill(qRgba(10, 20, 30, 255));
    p.SetThumbnail(big, QStringLiteral("key"));
    QImage master;
    // A size of -1 asks for the stored image itself, here 1024 x 512 reduced by four to fit 256. A
    // positive size limits the longer side, so 64 gives 64 x 32.
    ASSERT_TRUE(p.GetThumbnail(master, -1));
    EXPECT_EQ(master.size(), QSize(256, 128));
    QImage small;
    ASSERT_TRUE(p.GetThumbnail(small, 64));
    EXPECT_EQ(small.size(), QSize(64, 32));
    EXPECT_EQ(small.text("Thumbnail"), "key");
    QImage again;
    ASSERT_TRUE(p.GetThumbnail(again, 64));
    // Equal cache keys mean that both images share the same pixel data, so the second request was
    // answered from the stored copy. The count of two below is the 256 image and the 64 one.
    EXPECT_EQ(again.cacheKey(), small.cacheKey());
    EXPECT_EQ(p.Thumbnails().Images().size(), 2u);
    p.SetThumbnail(QImage(), QString());
    EXPECT_FALSE(p.GetThumbnail(again, 64));
}

// DecomposeMatrix.

void expectParams(const DocPath::MatrixParams& got, const D::Composition& want, const char* name)
{
    // The tolerance is absolute, and angles are compared as plain degrees without wrapping: -180
    // in place of an expected 180 would fail.
    const double tol = 1e-9;
    EXPECT_NEAR(got.translateX, want.translateX, tol) << name;
    EXPECT_NEAR(got.translateY, want.translateY, tol) << name;
    EXPECT_NEAR(got.angle, want.angle, tol) << name;
    EXPECT_NEAR(got.scaleX, want.scaleX, tol) << name;
    EXPECT_NEAR(got.scaleY, want.scaleY, tol) << name;
    EXPECT_NEAR(got.shearX, want.shearX, tol) << name;
    EXPECT_NEAR(got.shearY, want.shearY, tol) << name;
    EXPECT_NEAR(got.perspectiveX, want.perspectiveX, tol) << name;
    EXPECT_NEAR(got.perspectiveY, want.perspectiveY, tol) << name;
}

struct DecomposeCase {
    const char* name;
    D::Composition params;
    // Multiplying all nine elements by one non-zero factor leaves the mapping of points as it was,
    // because the division by the weight cancels it. The expected values are therefore those of
    // the unweighted matrix.
    double weight; // every element multiplied by it
};

class DocPathDecompose : public ::testing::TestWithParam<DecomposeCase> {};

TEST_P(DocPathDecompose, RecoversTheComposedSteps)
{
    const DecomposeCase& c = GetParam();
    DAffineTransform m = D::compose(c.params);
    // The pointers lead into m, so its elements are changed in place. As compose leaves m33 at 1,
    // m33 is now the weight itself.
    for (double* e : {&m.m11, &m.m12, &m.m13, &m.m21, &m.m22, &m.m23, &m.m31, &m.m32, &m.m33})
        *e *= c.weight;
    DocPath::MatrixParams got;
    ASSERT_TRUE(DocPath::DecomposeMatrix(m, got)) << c.name;
    expectParams(got, c.params, c.name);
}

// A matrix can have two readings, and the cases fix which one is expected. "mirrored x" has to
// come back as 30 degrees with scaleX -1.5, not as a turn of 210 degrees with a positive scaleX
// and a negative scaleY.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocPathDecompose,
    ::testing::Values(
        // Horizontal shear (the y step turned away from the axes).
        DecomposeCase{"rotate scale shear", {30, 2, 0.5, 0.3, 0, 0, 0, 5, -7}, 1},
        DecomposeCase{"with perspective", {-50, 1.5, 0.75, -0.2, 0, 0.001, -0.002, 12, 3}, 1},
        DecomposeCase{"mirrored x", {30, -1.5, 2, 0.1, 0, 0.0005, 0.001, 0, 0}, 1},
        DecomposeCase{"weighted", {30, 2, 0.5, 0.3, 0, 0.001, 0.002, 5, -7}, 4},
        // Vertical shear (the y step on an axis).
        DecomposeCase{"vertical shear", {0, 1.25, 3, 0, 0.4, 0.002, 0.001, 10, 20}, 1},
        DecomposeCase{"vertical shear turned", {180, 2, 0.5, 0, -0.2, 0, 0.003, -4, 8}, 0.5}),
    Pelor::Test::caseName<DecomposeCase>);

TEST(DocPath, DecomposeMatrixEdgeCases)
{
    const double c = std::cos(30 * M_PI / 180), s = std::sin(30 * M_PI / 180);
    // The same result object serves all four matrices, so a value left over from an earlier one,
    // such as the angle of 30, would show in the next comparison.
    DocPath::MatrixParams r;
    ASSERT_TRUE(DocPath::DecomposeMatrix(DAffineTransform(c, s, 0, -s, c, 0, 0, 0, 1), r));
    expectParams(r, {30, 1, 1, 0, 0, 0, 0, 0, 0}, "rotation");

    ASSERT_TRUE(DocPath::DecomposeMatrix(DAffineTransform(-1, 0, 0, 0, 1, 0, 0, 0, 1), r));
    // Mirroring x could also be read as scaleX -1 without a turn. The expected reading is a half
    // turn with scaleY -1: (1, 0) goes to (-1, 0), and (0, 1) goes through (0, -1) back to (0, 1).
    expectParams(r, {180, 1, -1, 0, 0, 0, 0, 0, 0}, "mirror");

    // A quarter turn given exactly: the x step has no x component.
    ASSERT_TRUE(DocPath::DecomposeMatrix(DAffineTransform(0, 1, 0, -1, 0, 0, 0, 0, 1), r));
    // The matrix is written out because the computed cosine of 90 degrees is about 6e-17, not 0,
    // and would miss the exact case.
    expectParams(r, {90, 1, 1, 0, 0, 0, 0, 0, 0}, "quarter turn");
    // The scales are the lengths of the steps: (0, 2) gives 2 and (-3, 0) gives 3. The last row
    // gives the translation (1, 2).
    ASSERT_TRUE(DocPath::DecomposeMatrix(DAffineTransform(0, 2, 0, -3, 0, 0, 1, 2, 1), r));
    expectParams(r, {90, 2, 3, 0, 0, 0, 0, 1, 2}, "scaled quarter turn");
}

TEST(DocPath, DecomposeMatrixRefusesDegenerateMatrices)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The singular case has no zero in its linear part; only the determinant, 1 * 4 - 2 * 2 = 0,
    // gives it away. A NaN makes ordered comparisons false, and the infinite weight is far from
    // zero, so a test for small values alone would catch neither.
    const DAffineTransform cases[] = {
        DAffineTransform(1, 0, 0, 0, 1, 0, 0, 0, 0),          // m33 = 0
        DAffineTransform(1, 0, 0, 0, 1, 0, 0, 0, 5e-7),       // m33 within 1e-6 of 0
        DAffineTransform(1, 2, 0, 2, 4, 0, 3, 3, 1),          // singular linear part
        DAffineTransform(0, 0, 0, 0, 0, 0, 0, 0, 1),          // all zero
        DAffineTransform(nan, 0, 0, 0, 1, 0, 0, 0, 1),        // not a number
        DAffineTransform(1, 0, 0, 0, 1, 0, inf, 0, 1),        // infinite translation
        DAffineTransform(1, 0, 0, 0, 1, 0, 0, 0, -inf),       // infinite weight
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        DocPath::MatrixParams r;
        // These values differ from the defaults, so even a write of 0 would be noticed. scaleX is
        // left at its default of 1 and checked against that.
        r.angle = 77;
        r.translateX = -5;
        EXPECT_FALSE(DocPath::DecomposeMatrix(cases[i], r)) << i;
        // Nothing is written on failure.
        EXPECT_EQ(r.angle, 77.0) << i;
        EXPECT_EQ(r.translateX, -5.0) << i;
        EXPECT_EQ(r.scaleX, 1.0) << i;
    }
}

} // namespace DocPathTestFile
