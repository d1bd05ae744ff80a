// The document's mask object: flags, offsets, dropped empty masks, the cached
// bounds and their staleness, copies that share the mask, thumbnails.

#include "document/core/Selection.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "tests/document/core/MaskTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace SelectionTestDetail {
namespace {

using Pelor::IPoint;
using Pelor::ISize;
using Pelor::DataStorage::DataChannel;

// A zero channel of the type with the given samples set to value.
template <class T>
DataChannel::shared_ptr_t channelWith(const ISize& size, int type, const std::vector<IPoint>& points, T value)
{
    DataChannel::shared_ptr_t channel(new DataChannel(size, type));
    Pelor::Test::setSamples(*channel, points, value);
    return channel;
}

// A selection whose bounds are trusted (bits 1 and 2 clear), so that a test
// sees which operations make them stale.
void trustBounds(Pelor::Document::Selection& s)
{
    s.SetBounds(Pelor::IRect(1, 2, 3, 4), true);
}

QImage filledImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(qRgb(40, 80, 120));
    return image;
}

} // namespace
} // namespace SelectionTestDetail

namespace SelectionTestFile {

namespace D = SelectionTestDetail;
using Pelor::DPoint;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::DataStorage::DataChannel;
using Pelor::Document::Selection;
namespace ElementType = Pelor::DataStorage::ElementType;

constexpr uint32_t kStale = Selection::BoundsStale;
constexpr uint32_t kEmpty = Selection::BoundsEmpty;
constexpr uint32_t kFit = Selection::NeedsFitting;

TEST(Selection, NewSelectionIsEmptyWithDefaultFlags)
{
    Selection s;
    EXPECT_EQ(s.objectName(), "Selection");
    EXPECT_EQ(s.Id(), 0u);
    EXPECT_TRUE(s.Name().isEmpty());
    EXPECT_EQ(s.Flags(), 0x0au);
    EXPECT_FALSE(s.GetMask());
    EXPECT_EQ(s.Offset(), DPoint(0, 0));
    EXPECT_EQ(s.GetBounds(), IRect(0, 0, 0, 0));
    // Known empty: nothing was searched and nothing changed.
    EXPECT_EQ(s.Flags(), 0x0au);
    QImage out(4, 4, QImage::Format_RGB32);
    EXPECT_FALSE(s.GetThumbnail(out, 64));
    EXPECT_TRUE(out.isNull());
}

TEST(Selection, IdsAndNamesAreStoredAsGiven)
{
    Selection s;
    s.SetId(0xfffffffeu);
    s.SetName(QStringLiteral("Alpha 1"));
    EXPECT_EQ(s.Id(), 0xfffffffeu);
    EXPECT_EQ(s.Name(), "Alpha 1");
    // An id or name alone does not touch the bounds or flags.
    EXPECT_EQ(s.Flags(), 0x0au);
}

struct StoredFlagCase {
    uint32_t startFlags; // built by SetBounds and an earlier SetStoredFlag
    int bit;
    uint32_t flags;
};

class SelectionStoredFlag : public ::testing::TestWithParam<StoredFlagCase> {};

TEST_P(SelectionStoredFlag, OnlyBitZeroFollows)
{
    const StoredFlagCase& c = GetParam();
    Selection s;
    if ((c.startFlags & (kEmpty | kStale)) == 0)
        D::trustBounds(s);
    s.SetStoredFlag(int(c.startFlags & 1u));
    ASSERT_EQ(s.Flags(), c.startFlags);
    s.SetStoredFlag(c.bit);
    EXPECT_EQ(s.Flags(), c.flags);
    EXPECT_EQ(s.StoredFlagSet(), (c.flags & 1u) != 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectionStoredFlag,
                         ::testing::Values(StoredFlagCase{0x0a, 1, 0x0b}, StoredFlagCase{0x0b, 0, 0x0a},
                                           StoredFlagCase{0x0b, 1, 0x0b}, StoredFlagCase{0x08, 1, 0x09},
                                           StoredFlagCase{0x09, 0, 0x08},
                                           // Any non-zero value sets the bit.
                                           StoredFlagCase{0x0a, 2, 0x0b}, StoredFlagCase{0x0a, -1, 0x0b}));

struct MaskSizeCase {
    int w;
    int h;
    bool kept;
};

class SelectionMaskSize : public ::testing::TestWithParam<MaskSizeCase> {};

TEST_P(SelectionMaskSize, ChannelsWithoutAreaAreDropped)
{
    const MaskSizeCase& c = GetParam();
    Selection s;
    D::trustBounds(s);
    DataChannel::shared_ptr_t channel(new DataChannel(ISize(c.w, c.h), ElementType::UInt8));
    s.SetMask(channel);
    EXPECT_EQ(s.GetMask().get(), c.kept ? channel.get() : nullptr);
    // Either way the bounds are stale and the mask must be fitted again.
    EXPECT_EQ(s.Flags(), kStale | kFit);
    if (!c.kept) {
        EXPECT_EQ(channel.useCount(), 1);
        EXPECT_EQ(s.GetBounds(), IRect(0, 0, 0, 0));
        EXPECT_EQ(s.Flags(), kEmpty | kFit);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SelectionMaskSize,
                         ::testing::Values(MaskSizeCase{0, 10, false}, MaskSizeCase{10, 0, false},
                                           MaskSizeCase{0, 0, false}, MaskSizeCase{1, 1, true},
                                           MaskSizeCase{64, 65, true}));

TEST(Selection, NullMaskEmptiesTheSelection)
{
    Selection s;
    s.SetMask(D::channelWith<uint8_t>(ISize(8, 8), ElementType::UInt8, {{2, 3}}, 255));
    EXPECT_EQ(s.GetBounds(), IRect(2, 3, 3, 4));
    s.SetMask(DataChannel::shared_ptr_t());
    EXPECT_FALSE(s.GetMask());
    EXPECT_EQ(s.Flags() & (kEmpty | kStale), kStale);
    EXPECT_EQ(s.GetBounds(), IRect(0, 0, 0, 0));
    EXPECT_EQ(s.Flags() & (kEmpty | kStale), kEmpty);
}

struct BoundsCase {
    const char* name;
    ISize size;
    std::vector<IPoint> points;
};

class SelectionBounds8 : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(SelectionBounds8, SearchFindsEveryNonZeroSample)
{
    const BoundsCase& c = GetParam();
    Selection s;
    DataChannel::shared_ptr_t mask = D::channelWith<uint8_t>(c.size, ElementType::UInt8, c.points, 1);
    const IRect expected = Pelor::Test::nonZeroRect<uint8_t>(*mask);
    ASSERT_FALSE(expected.isEmpty()) << c.name;
    s.SetMask(mask);
    EXPECT_EQ(s.GetBounds(), expected) << c.name;
    EXPECT_EQ(s.Flags() & (kEmpty | kStale), 0u) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionBounds8,
    ::testing::Values(BoundsCase{"corner", {10, 10}, {{0, 0}}},
                      BoundsCase{"last sample", {130, 70}, {{129, 69}}},
                      BoundsCase{"across tiles", {200, 150}, {{63, 64}, {64, 63}, {150, 20}, {5, 140}}},
                      BoundsCase{"one row", {300, 5}, {{17, 2}, {250, 2}}},
                      BoundsCase{"whole channel", {3, 2}, {{0, 0}, {2, 1}}}),
    Pelor::Test::caseName<BoundsCase>);

TEST(Selection, BoundsOfSixteenBitAndFloatMasks)
{
    Selection s;
    DataChannel::shared_ptr_t m16 =
        D::channelWith<uint16_t>(ISize(90, 80), ElementType::UInt16, {{70, 10}, {12, 75}}, 1);
    const IRect e16 = Pelor::Test::nonZeroRect<uint16_t>(*m16);
    s.SetMask(m16);
    EXPECT_EQ(s.GetBounds(), e16);

    DataChannel::shared_ptr_t mf = D::channelWith<float>(ISize(66, 66), ElementType::Float, {{65, 0}}, 0.25f);
    const IRect ef = Pelor::Test::nonZeroRect<float>(*mf);
    s.SetMask(mf);
    EXPECT_EQ(s.GetBounds(), ef);
}

TEST(Selection, AllZeroMaskGivesTheSearchsEmptyRectangle)
{
    Selection s;
    s.SetMask(DataChannel::shared_ptr_t(new DataChannel(ISize(100, 50), ElementType::UInt8)));
    const IRect r = s.GetBounds();
    EXPECT_TRUE(r.isEmpty());
    // The search's empty answer: the channel's corners exchanged.
    EXPECT_EQ(r, IRect(100, 50, 0, 0));
    EXPECT_EQ(s.Flags() & (kEmpty | kStale), 0u);
}

TEST(Selection, BoundsAreCachedUntilMadeStale)
{
    Selection s;
    DataChannel::shared_ptr_t mask = D::channelWith<uint8_t>(ISize(128, 128), ElementType::UInt8, {{10, 10}}, 9);
    s.SetMask(mask);
    EXPECT_EQ(s.GetBounds(), IRect(10, 10, 11, 11));

    // A sample written behind the selection's back is not seen ...
    const uint8_t v = 200;
    Pelor::DataStorage::setData(*mask, IRect(100, 90, 101, 91), &v, 1, Pelor::DataStorage::CopyThreads::Caller);
    EXPECT_EQ(s.GetBounds(), IRect(10, 10, 11, 11));
    // ... until the selection is told.
    s.Invalidate();
    EXPECT_EQ(s.Flags() & kStale, kStale);
    EXPECT_EQ(s.GetBounds(), IRect(10, 10, 101, 91));
    EXPECT_EQ(s.Flags() & (kEmpty | kStale), 0u);
}

struct StoredBoundsCase {
    const char* name;
    bool withMask;
    bool searchedBefore; // GetBounds ran before SetBounds
    bool valid;
    IRect expected;
};

class SelectionStoredBounds : public ::testing::TestWithParam<StoredBoundsCase> {};

TEST_P(SelectionStoredBounds, TrustedOnlyWhenValidOrCurrent)
{
    const StoredBoundsCase& c = GetParam();
    Selection s;
    if (c.withMask)
        s.SetMask(D::channelWith<uint8_t>(ISize(20, 20), ElementType::UInt8, {{4, 5}}, 1));
    if (c.searchedBefore)
        s.GetBounds();
    s.SetBounds(IRect(7, 8, 9, 10), c.valid);
    EXPECT_EQ(s.GetBounds(), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionStoredBounds,
    ::testing::Values(
        // A reader's stored bounds are trusted even against the mask.
        StoredBoundsCase{"valid with mask", true, false, true, IRect(7, 8, 9, 10)},
        StoredBoundsCase{"valid without mask", false, false, true, IRect(7, 8, 9, 10)},
        // Not valid and stale: the mask is searched.
        StoredBoundsCase{"stale with mask", true, false, false, IRect(4, 5, 5, 6)},
        // Not valid but the cache was current: the rectangle replaces it.
        StoredBoundsCase{"current with mask", true, true, false, IRect(7, 8, 9, 10)},
        // Without a mask the bounds are empty, whatever was stored.
        StoredBoundsCase{"known empty without mask", false, false, false, IRect(0, 0, 0, 0)},
        StoredBoundsCase{"known empty after a search", false, true, false, IRect(0, 0, 0, 0)}),
    Pelor::Test::caseName<StoredBoundsCase>);

struct UnionCase {
    const char* name;
    IRect a;
    IRect b;
    IRect united;
};

class SelectionBoundsUnion : public ::testing::TestWithParam<UnionCase> {};

// The layers unite mask bounds with IRect::united; an empty operand,
// including the exchanged-corner answer for an all-zero mask, does not count.
TEST_P(SelectionBoundsUnion, EmptyRectanglesDoNotCount)
{
    const UnionCase& c = GetParam();
    EXPECT_EQ(c.a.united(c.b), c.united) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionBoundsUnion,
    ::testing::Values(UnionCase{"both empty gives a", {5, 5, 5, 9}, {100, 50, 0, 0}, {5, 5, 5, 9}},
                      UnionCase{"a empty gives b", {100, 50, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
                      UnionCase{"b empty gives a", {1, 2, 3, 4}, {0, 0, 0, 0}, {1, 2, 3, 4}},
                      UnionCase{"overlap", {0, 0, 10, 10}, {5, -5, 20, 8}, {0, -5, 20, 10}},
                      UnionCase{"apart", {-8, 3, -2, 4}, {30, 40, 31, 41}, {-8, 3, 31, 41}}),
    Pelor::Test::caseName<UnionCase>);

TEST(Selection, InvalidatedMasklessSelectionStaysEmpty)
{
    Selection s;
    s.Invalidate();
    EXPECT_EQ(s.Flags(), kEmpty | kStale | kFit);
    EXPECT_EQ(s.GetBounds(), IRect(0, 0, 0, 0));
    EXPECT_EQ(s.Flags(), kEmpty | kFit);
}

TEST(Selection, DoubleOffsetChangesOnlyWhenDifferent)
{
    Selection s;
    s.SetOffset(DPoint(2.5, -1.25));
    D::trustBounds(s);
    ASSERT_EQ(s.Flags(), kFit);
    s.SetOffset(DPoint(2.5, -1.25));
    EXPECT_EQ(s.Flags(), kFit);
    s.SetOffset(DPoint(2.5, -1.0));
    EXPECT_EQ(s.Offset(), DPoint(2.5, -1.0));
    EXPECT_EQ(s.Flags(), kStale | kFit);
}

struct IntOffsetCase {
    const char* name;
    DPoint start;
    IPoint point;
    bool changes;
};

class SelectionIntOffset : public ::testing::TestWithParam<IntOffsetCase> {};

TEST_P(SelectionIntOffset, ComparedWithTheFloors)
{
    const IntOffsetCase& c = GetParam();
    Selection s;
    s.SetOffset(c.start);
    D::trustBounds(s);
    s.SetOffset(c.point);
    if (c.changes) {
        EXPECT_EQ(s.Offset(), DPoint(c.point.x, c.point.y)) << c.name;
        EXPECT_EQ(s.Flags() & kStale, kStale) << c.name;
    } else {
        EXPECT_EQ(std::memcmp(&s.Offset(), &c.start, sizeof(DPoint)), 0) << c.name;
        EXPECT_EQ(s.Flags() & kStale, 0u) << c.name;
    }
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr int kIntMin = std::numeric_limits<int>::min();

INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionIntOffset,
    ::testing::Values(IntOffsetCase{"fraction kept", {3.7, 4.2}, {3, 4}, false},
                      IntOffsetCase{"floor not truncation", {-0.5, 2.0}, {-1, 2}, false},
                      IntOffsetCase{"truncation differs", {-0.5, 2.0}, {0, 2}, true},
                      IntOffsetCase{"one axis differs", {3.7, 4.2}, {3, 5}, true},
                      IntOffsetCase{"whole values", {6.0, -7.0}, {6, -7}, false},
                      // Out of the int range: compared as the nearest int.
                      IntOffsetCase{"far right", {1e300, 0.0}, {kIntMax, 0}, false},
                      IntOffsetCase{"far left", {-1e300, 0.0}, {kIntMin, 0}, false},
                      IntOffsetCase{"far right moved", {1e300, 0.0}, {0, 0}, true},
                      // A NaN coordinate counts as 0.
                      IntOffsetCase{"nan", {kNaN, 1.0}, {0, 1}, false},
                      IntOffsetCase{"nan moved", {kNaN, 1.0}, {5, 1}, true}),
    Pelor::Test::caseName<IntOffsetCase>);

TEST(Selection, CopySharesTheMaskAndCopiesTheRest)
{
    Selection s;
    s.SetId(7);
    s.SetName(QStringLiteral("Layer mask"));
    s.SetStoredFlag(1);
    s.SetOffset(DPoint(1.5, 2.5));
    s.SetMask(D::channelWith<uint8_t>(ISize(16, 16), ElementType::UInt8, {{3, 3}}, 1));
    s.GetBounds();
    s.SetThumbnail(D::filledImage(40, 20), QStringLiteral("k1"));

    const Selection::ptr_t c(s.Clone());
    EXPECT_NE(c->tag(), s.tag());
    EXPECT_EQ(c->objectName(), "Selection");
    EXPECT_EQ(c->Id(), 7u);
    EXPECT_EQ(c->Name(), "Layer mask");
    EXPECT_EQ(c->Flags(), s.Flags());
    EXPECT_EQ(c->Offset(), DPoint(1.5, 2.5));
    EXPECT_EQ(c->GetMask().get(), s.GetMask().get());
    EXPECT_EQ(s.GetMask().useCount(), 2);
    EXPECT_EQ(c->ThumbnailKey(), "k1");
    EXPECT_EQ(c->GetBounds(), IRect(3, 3, 4, 4));
    EXPECT_EQ(c->Flags() & (kEmpty | kStale), 0u);
}

TEST(Selection, DetachedCopyChangesAlone)
{
    Selection::ptr_t a(new Selection);
    a->SetMask(D::channelWith<uint8_t>(ISize(32, 32), ElementType::UInt8, {{1, 2}}, 1));
    a->GetBounds();
    Selection::ptr_t b = a;
    // Held twice: a writer detaches first.
    Selection* own = b.Detach();
    ASSERT_NE(own, a.get());
    EXPECT_EQ(a.useCount(), 1);
    EXPECT_EQ(b.useCount(), 1);
    EXPECT_EQ(b->GetMask().get(), a->GetMask().get());

    b->SetName(QStringLiteral("changed"));
    b->SetOffset(DPoint(4, 4));
    b->SetMask(D::channelWith<uint8_t>(ISize(32, 32), ElementType::UInt8, {{30, 31}}, 1));
    EXPECT_EQ(b->GetBounds(), IRect(30, 31, 31, 32));
    EXPECT_TRUE(a->Name().isEmpty());
    EXPECT_EQ(a->Offset(), DPoint(0, 0));
    EXPECT_EQ(a->Flags() & (kEmpty | kStale), 0u);
    EXPECT_EQ(a->GetBounds(), IRect(1, 2, 2, 3));
    // A second detach of a sole holder keeps the object.
    EXPECT_EQ(b.Detach(), own);
}

TEST(Selection, ThumbnailStoredAtMostTwoHundredFiftySixAndScaledOnce)
{
    Selection s;
    s.SetThumbnail(D::filledImage(1000, 500), QStringLiteral("v3"));
    QImage master;
    ASSERT_TRUE(s.GetThumbnail(master, -1));
    // 1000 x 500 to a longer side of 256: 256 x 128.
    EXPECT_EQ(master.size(), QSize(256, 128));
    EXPECT_EQ(master.text("Thumbnail"), "v3");
    EXPECT_EQ(s.ThumbnailKey(), "v3");

    QImage small;
    ASSERT_TRUE(s.GetThumbnail(small, 64));
    EXPECT_EQ(small.size(), QSize(64, 32));
    EXPECT_EQ(small.text("Thumbnail"), "v3");
    ASSERT_EQ(s.Thumbnails().Images().size(), 2u);
    QImage again;
    ASSERT_TRUE(s.GetThumbnail(again, 64));
    EXPECT_EQ(again.cacheKey(), s.Thumbnails().Images()[1].cacheKey());
    EXPECT_EQ(s.Thumbnails().Images().size(), 2u);
    // The stored size is answered by the stored image.
    QImage same;
    ASSERT_TRUE(s.GetThumbnail(same, 256));
    EXPECT_EQ(same.cacheKey(), master.cacheKey());
}

TEST(Selection, NullThumbnailWithoutKeyLeavesNone)
{
    Selection s;
    s.SetThumbnail(D::filledImage(10, 10), QStringLiteral("old"));
    s.SetThumbnail(QImage(), QString());
    QImage out = D::filledImage(3, 3);
    EXPECT_FALSE(s.GetThumbnail(out, 64));
    EXPECT_TRUE(out.isNull());
    EXPECT_TRUE(s.ThumbnailKey().isEmpty());
    // A small image is stored as it is.
    s.SetThumbnail(D::filledImage(100, 30), QStringLiteral("k"));
    ASSERT_TRUE(s.GetThumbnail(out, -5));
    EXPECT_EQ(out.size(), QSize(100, 30));
}

} // namespace SelectionTestFile
