// DataPyramid: geometry, lazy derivation against plain per-pixel reductions,
// invalidation and announcements, synchronisation with planes and pyramids,
// and the buffer transfers; and the nearest-neighbour rescale.

#include "datastorage/pyramids/DataPyramid.h"

#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/resample/ReduceHalf.h"
#include "datastorage/resample/RescaleNearest.h"
#include "tests/common/GeometryPrint.h"
#include "tests/datastorage/channels/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::ChannelId;
using namespace Pelor::DataStorage::Test;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::CMM::cProfile;
using Tile = DataChannel::Tile;

namespace {

// Records the pyramid's announcements, with the dirty region each Updated
// saw while it ran.
struct Announcements {
    // One entry per announcement of any kind, in the order received, with its transaction number
    // at the same index in numbers.
    std::vector<std::string> kinds;
    std::vector<int> numbers;
    // Grows only on Updated, so its index counts Updated events and can fall behind the indices of
    // kinds and numbers.
    std::vector<Region> updatedRegions;

    // The connected lambdas hold the address of this object and are never disconnected. The
    // recorder must therefore stay where it was built, and the pyramid must not announce anything
    // after the recorder is gone.
    explicit Announcements(DataPyramid& p)
    {
        QObject::connect(&p, &DataPyramid::Updated, [this, &p](int t) {
            kinds.push_back("Updated");
            numbers.push_back(t);
            // The region has to be copied inside the handler, because it is already empty again by
            // the time commitUpdates returns.
            updatedRegions.push_back(p.dirtyRegion());
        });
        QObject::connect(&p, &DataPyramid::Recreated, [this](int t) {
            kinds.push_back("Recreated");
            numbers.push_back(t);
        });
        QObject::connect(&p, &DataPyramid::PaletteChanged, [this](int t) {
            kinds.push_back("PaletteChanged");
            numbers.push_back(t);
        });
        QObject::connect(&p, &DataPyramid::ProfileChanged, [this](int t) {
            kinds.push_back("ProfileChanged");
            numbers.push_back(t);
        });
    }
    void clear()
    {
        kinds.clear();
        numbers.clear();
        updatedRegions.clear();
    }
};

// Plain per-pixel half-size average of an 8-bit image.
Image halve(const Image& s)
{
    // Odd sizes round up, so a width of 397 gives 199 and the last column or row still gets a
    // pixel of its own.
    Image d((s.w + 1) / 2, (s.h + 1) / 2, 1);
    for (int y = 0; y < d.h; ++y)
        for (int x = 0; x < d.w; ++x) {
            const int x0 = 2 * x, y0 = 2 * y;
            // At an odd right or bottom edge the 2 x 2 block is cut off. Only the pixels that
            // exist are averaged, rather than reading past the image or counting the missing ones
            // as zero.
            const bool r = x0 + 1 < s.w, b = y0 + 1 < s.h;
            // Adding half the divisor before the shift rounds to nearest: 1, 2, 2, 2 sum to 7, and
            // (7 + 2) >> 2 is 2 where plain truncation would give 1. The expected levels only
            // match bit for bit if both sides round this way at every step.
            int v;
            if (r && b)
                v = (*s.at(x0, y0) + *s.at(x0 + 1, y0) + *s.at(x0, y0 + 1) + *s.at(x0 + 1, y0 + 1) + 2) >> 2;
            else if (r)
                v = (*s.at(x0, y0) + *s.at(x0 + 1, y0) + 1) >> 1;
            else if (b)
                v = (*s.at(x0, y0) + *s.at(x0, y0 + 1) + 1) >> 1;
            else
                v = *s.at(x0, y0);
            *d.at(x, y) = uint8_t(v);
        }
    return d;
}

Image readLevel(DataPyramid& p, int level, int id)
{
    DataPyramid::Level& l = p.level(level);
    Image img(l.size().w, l.size().h, 1);
    // Reading through getData makes the level derive whatever is out of date first. The 0 asks for
    // tightly packed rows, which is how the image stores its bytes.
    l.getData(l.rect(), img.bytes.data(), 0, PixelFormat({id}, -1));
    return img;
}

Image randomImage(const ISize& size, std::mt19937& rng)
{
    Image img(size.w, size.h, 1);
    randomize(img, rng);
    return img;
}

cProfile::ptr_t newProfile()
{
    // Each call gives a distinct object, which the profile checks rely on when they expect a
    // change to be noticed.
    return cProfile::ptr_t(new cProfile);
}

} // namespace

// ---------------------------------------------------------------------------
// Geometry

TEST(DataPyramid, LevelCounts)
{
    // Levels are added by halving, rounding up, until both sides fit into one 64-pixel tile. 129
    // goes to 65 and then 33, which makes three levels, while 128 reaches 64 after one step and
    // has two.
    EXPECT_EQ(DataPyramid::levelCount(ISize(64, 64)), 1);
    EXPECT_EQ(DataPyramid::levelCount(ISize(128, 100)), 2);
    EXPECT_EQ(DataPyramid::levelCount(ISize(129, 1)), 3);
    EXPECT_EQ(DataPyramid::levelCount(ISize(256, 256)), 3);
    EXPECT_EQ(DataPyramid::levelCount(ISize(257, 257)), 4);
    EXPECT_EQ(DataPyramid::levelCount(ISize(4096, 10)), 7);
    EXPECT_EQ(DataPyramid::levelCount(ISize(4097, 10)), 8);
    // The static count is 0 for an empty size, although a pyramid constructed with an empty size
    // still gets one level.
    EXPECT_EQ(DataPyramid::levelCount(ISize(0, 10)), 0);
}

TEST(DataPyramid, LevelSizesNeverDropBelowOne)
{
    DataPyramid p(-1, ISize(1, 1000));
    ASSERT_EQ(p.levelCount(), 5);
    // Each height is half the one before, rounded up, so 125 gives 63. The width stays at 1
    // because half of 1 also rounds up to 1.
    const int heights[5] = {1000, 500, 250, 125, 63};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(p.level(i).size(), ISize(1, heights[i]));
        EXPECT_EQ(p.level(i).index(), i);
    }
}

TEST(DataPyramid, EmptySizeGivesOneTileOfAlpha)
{
    DataPyramid p(-1, ISize(0, 0));
    ASSERT_EQ(p.levelCount(), 1);
    // The empty size is replaced by a single 64 x 64 tile, so the pyramid has real content to
    // read.
    EXPECT_EQ(p.size(), ISize(64, 64));
    // Starts at a value other than the expected 0, so the check below proves that isUniform wrote
    // its result.
    uint8_t v = 1;
    EXPECT_TRUE(p.channel(Alpha)->isUniform(&v));
    EXPECT_EQ(v, 0);
    // A default-constructed pyramid has no channels at all, unlike the one built from an empty
    // size. Asking it for a level must still give 0.
    DataPyramid empty;
    EXPECT_EQ(empty.presentChannels(ChannelSet(0xFFFFFFFFu)), ChannelSet());
    double scale = 0.3;
    EXPECT_EQ(empty.levelForScale(scale), 0);
}

TEST(DataPyramid, RefusesFormatsItCannotHold)
{
    PixelPlane withVMask(ChannelSet::of({Red, VMask}), -1, ISize(10, 10));
    EXPECT_THROW(DataPyramid{withVMask}, std::logic_error);
    PixelPlane mixed(ChannelSet::of({Red, Green}), -1, ISize(10, 10));
    // Red and Green have type -1 and Alpha -2. A pyramid holds a single channel type, and the
    // message names the one it expected.
    mixed.addChannel(Alpha, -2);
    try {
        DataPyramid p(mixed);
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Expected ChannelType: -1");
    }
    // Indexed is refused when it comes in through a channel set without a palette. The constructor
    // that takes a palette is the accepted way, as the last check shows.
    EXPECT_THROW(DataPyramid(ChannelSet::of({Indexed}), -1, ISize(8, 8), DataPyramid::ProfilePtr()), std::logic_error);
    EXPECT_THROW(DataPyramid(ChannelSet::of({Red}), 3, ISize(8, 8), DataPyramid::ProfilePtr()), std::logic_error);
    DataPalette::ptr palette(new DataPalette);
    EXPECT_NO_THROW(DataPyramid(ISize(8, 8), palette, DataPyramid::ProfilePtr()));
}

TEST(DataPyramid, LevelForScale)
{
    DataPyramid p5(-1, ISize(1024, 64)); // 5 levels
    double s = 1.5;
    EXPECT_EQ(p5.levelForScale(s), 0);
    EXPECT_DOUBLE_EQ(s, 1.5);
    // The scale is rewritten to what remains to be applied to the chosen level. At 0.3, level 1
    // leaves 0.6 to shrink, while level 2 would leave 1.2 and need enlarging, so level 1 is
    // chosen.
    s = 0.3;
    EXPECT_EQ(p5.levelForScale(s), 1);
    EXPECT_DOUBLE_EQ(s, 0.6);
    s = 0.25;
    EXPECT_EQ(p5.levelForScale(s), 2);
    EXPECT_DOUBLE_EQ(s, 1.0);
    DataPyramid p3(-1, ISize(256, 64));
    // Level 6 would suit this scale, but the pyramid ends at level 2, so the remainder is 0.01 * 4
    // = 0.04.
    s = 0.01;
    EXPECT_EQ(p3.levelForScale(s), 2);
    EXPECT_DOUBLE_EQ(s, 0.04);
    DataPyramid p4(-1, ISize(512, 64));
    // Slightly above one half, level 1 leaves a scale just over 1. A small tolerance accepts this,
    // where a strict comparison would fall back to level 0 and read four times the pixels.
    s = 0.5 + 1e-7;
    EXPECT_EQ(p4.levelForScale(s), 1);
    EXPECT_NEAR(s, 1.0000002, 1e-9);
    s = 0.49;
    EXPECT_EQ(p4.levelForScale(s), 1);
    EXPECT_DOUBLE_EQ(s, 0.98);
}

// ---------------------------------------------------------------------------
// Derivation

TEST(DataPyramid, CoarserLevelsEqualRepeatedPlainHalving)
{
    std::mt19937 rng(41);
    // Both sides are odd and stay odd in places further down (397, 199, 100, 50 by 203, 102, 51,
    // 26), so the right edge, the bottom edge and the corner all come into play.
    const ISize size(397, 203);
    DataPyramid p(ChannelSet::of({Gray}), -1, size, DataPyramid::ProfilePtr());
    Image base = randomImage(size, rng);
    // The rectangle covers exactly four whole tiles, columns 2 and 3 of rows 1 and 2, and gives
    // them one value.
    base.fill(IRect(128, 64, 256, 192), &base.bytes[0]); // uniform tiles too
    DataChannel* gray = p.channelForWrite(Gray);
    setData(*gray, gray->rect(), base.bytes.data(), base.stride());
    Image want = base;
    // Read the coarsest level first: every level in between is derived.
    const int last = p.levelCount() - 1;
    // Entry i is the plain reduction applied i times, so rounding builds up level by level just as
    // it does in the pyramid.
    std::vector<Image> expected{base};
    for (int i = 1; i <= last; ++i)
        expected.push_back(halve(expected.back()));
    EXPECT_EQ(readLevel(p, last, Gray).bytes, expected[size_t(last)].bytes);
    for (int i = 1; i <= last; ++i)
        EXPECT_EQ(readLevel(p, i, Gray).bytes, expected[size_t(i)].bytes) << "level " << i;
}

TEST(DataPyramid, FinerLevelsDoubleTheCurrentLevel)
{
    std::mt19937 rng(42);
    DataPyramid p(ChannelSet::of({Gray}), -1, ISize(300, 200), DataPyramid::ProfilePtr());
    // Level 2 becomes the one that is written, so channelForWrite below hands out its channel and
    // the finer levels are derived from it by enlarging.
    p.setCurrentLevel(2, false);
    DataPyramid::Level& l2 = p.level(2);
    const Image coarse = randomImage(l2.size(), rng);
    setData(*p.channelForWrite(Gray), l2.rect(), coarse.bytes.data(), coarse.stride());
    const Image fine = readLevel(p, 0, Gray);
    // Level 1 is 150 x 100 from level 2's 75 x 50: exact doubling; level 0
    // from level 1: exact doubling again.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            ASSERT_EQ(*fine.at(x, y), *coarse.at(x / 4, y / 4)) << x << "," << y;
}

TEST(DataPyramid, IndexedPyramidPicksInsteadOfAveraging)
{
    DataPalette::ptr palette(new DataPalette);
    palette->count = 4;
    DataPyramid p(ISize(128, 128), palette, DataPyramid::ProfilePtr());
    std::vector<uint8_t> idx(128 * 128);
    // Rows are 128 long and 128 % 3 is 2, so a block starting at k holds k and k + 1 above k + 2
    // and k, all modulo 3. The top right index differs from the other three, so picking any other
    // pixel would be noticed.
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = uint8_t(i % 3);
    setData(*p.channelForWrite(Indexed), IRect(0, 0, 128, 128), idx.data(), 128);
    const Image l1 = readLevel(p, 1, Indexed);
    // The top right pixel of each block is taken as it is. An average of two indices would name an
    // unrelated palette entry.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(*l1.at(x, y), idx[size_t(2 * y) * 128 + size_t(2 * x + 1)]);
}

TEST(DataPyramid, DerivingDoesNotChangeAPlaneSharingTheChannel)
{
    DataPyramid p(ChannelSet::of({Gray}), -1, ISize(128, 128), DataPyramid::ProfilePtr());
    const uint8_t v = 9;
    p.channelForWrite(Gray)->fillRect(IRect(0, 0, 128, 128), &v);
    const PixelPlane plane(p.level(1)); // shares level 1's channel, derived
    const Tile* shared = plane.channel(Gray)->tileAt(0);
    // A null value fills with zero, so the re-derived tile differs from the 9 held by the plane
    // and any write into shared storage would show.
    p.channelForWrite(Gray)->fillRect(IRect(0, 0, 10, 10), nullptr);
    readLevel(p, 1, Gray); // re-derives tile (0, 0) of level 1
    // The same tile object with the same content shows that the pyramid put its new result into
    // another tile instead of overwriting the shared one.
    EXPECT_EQ(plane.channel(Gray)->tileAt(0), shared);
    uint8_t got = 0;
    EXPECT_TRUE(plane.channel(Gray)->isUniform(&got));
    EXPECT_EQ(got, 9);
}

// ---------------------------------------------------------------------------
// Invalidation and announcements

TEST(DataPyramid, NewPyramidAnnouncesTheWholeImageOnce)
{
    DataPyramid p(-1, ISize(100, 70));
    Announcements a(p);
    p.commitUpdates();
    ASSERT_EQ(a.kinds, std::vector<std::string>{"Updated"});
    // The region is clipped to the image, 100 x 70, and not rounded out to the 128 x 128 that its
    // tiles cover.
    EXPECT_EQ(a.updatedRegions[0].rects(), std::vector<IRect>{IRect(0, 0, 100, 70)});
    EXPECT_TRUE(p.dirtyRegion().isEmpty());
    p.commitUpdates();
    EXPECT_EQ(a.kinds.size(), 1u);
}

TEST(DataPyramid, WriteMarksCoveringTilesAndCollectsTheDirtyRegion)
{
    DataPyramid p(ChannelSet::of({Gray}), -1, ISize(512, 512), DataPyramid::ProfilePtr());
    for (int i = 1; i < p.levelCount(); ++i)
        p.level(i).channel(p.level(i).rect(), Gray); // everything up to date
    p.commitUpdates();
    // Asking for write access is enough to mark the area as changed, even though no pixel is
    // written here. The region grows to whole tiles, so a 10 x 10 request makes 64 x 64 dirty.
    p.level(0).channelForWrite(IRect(10, 10, 20, 20), Gray);
    EXPECT_EQ(p.dirtyRegion().rects(), std::vector<IRect>{IRect(0, 0, 64, 64)});
    for (int i = 1; i < p.levelCount(); ++i)
        EXPECT_FALSE(p.level(i).isTileCurrent(0, Gray)) << i;
    // Tile 1 of level 1 covers columns 128 to 255 of level 0, which the write did not touch, so it
    // stays valid.
    EXPECT_TRUE(p.level(1).isTileCurrent(1, Gray));

    DataPyramid q(ChannelSet::of({Gray}), -1, ISize(512, 512), DataPyramid::ProfilePtr());
    q.setCurrentLevel(2, false);
    q.commitUpdates();
    q.level(2).channelForWrite(IRect(10, 10, 20, 20), Gray);
    // Dirty regions are kept in level 0 coordinates. One 64-pixel tile of level 2 stands for 64 *
    // 4 = 256 pixels there.
    EXPECT_EQ(q.dirtyRegion().rects(), std::vector<IRect>{IRect(0, 0, 256, 256)});
}

TEST(DataPyramid, RepeatedWritesPropagateOnceUntilRead)
{
    DataPyramid p(ChannelSet::of({Gray}), -1, ISize(256, 256), DataPyramid::ProfilePtr());
    // Reading the coarsest level also brings level 1 up to date, since level 2 is derived from it.
    p.level(2).channel(p.level(2).rect(), Gray);
    EXPECT_TRUE(p.level(1).isTileCurrent(0, Gray));
    p.level(0).channelForWrite(IRect(0, 0, 5, 5), Gray);
    EXPECT_FALSE(p.level(1).isTileCurrent(0, Gray));
    EXPECT_FALSE(p.level(0).changedRegion().isEmpty());
    // Derive level 1 again, then write again: the change propagates again.
    p.level(1).channel(IRect(0, 0, 64, 64), Gray);
    EXPECT_TRUE(p.level(1).isTileCurrent(0, Gray));
    // If level 0 still treated this tile as already reported, level 1 would keep its old pixels
    // and readers would get stale data.
    p.level(0).channelForWrite(IRect(0, 0, 5, 5), Gray);
    EXPECT_FALSE(p.level(1).isTileCurrent(0, Gray));
}

TEST(DataPyramid, TransactionNumbersIncreaseAndSkipZero)
{
    // The next number is then 0xFFFFFFFF. The one after would wrap to 0, which is skipped, so the
    // three commits get 0xFFFFFFFF, 1 and 2.
    Detail::setTransactionCounter(0xFFFFFFFEu);
    DataPyramid p(-1, ISize(10, 10));
    Announcements a(p);
    p.commitUpdates();
    // Makes the pyramid dirty again, since a commit with nothing pending announces nothing and
    // would use no number.
    p.channelForWrite(Alpha);
    p.commitUpdates();
    p.channelForWrite(Alpha);
    p.commitUpdates();
    ASSERT_EQ(a.numbers.size(), 3u);
    EXPECT_EQ(uint32_t(a.numbers[0]), 0xFFFFFFFFu);
    EXPECT_EQ(a.numbers[1], 1);
    EXPECT_EQ(a.numbers[2], 2);
}

TEST(DataPyramid, SetProfileAnnouncesOnlyAChange)
{
    DataPyramid p(-1, ISize(10, 10));
    Announcements a(p);
    // The pyramid already has a null profile, so nothing is announced and the region pending since
    // construction remains.
    p.setProfile(DataPyramid::ProfilePtr());
    EXPECT_TRUE(a.kinds.empty());
    EXPECT_FALSE(p.dirtyRegion().isEmpty());
    p.setProfile(newProfile());
    EXPECT_EQ(a.kinds, std::vector<std::string>{"ProfileChanged"});
    // ProfileChanged went out at once and also settled the pending region, so this commit has
    // nothing left to announce.
    p.commitUpdates();
    EXPECT_EQ(a.kinds.size(), 1u);
}

TEST(DataPyramid, SwapAnnouncesRecreatedOnBothWithOneNumber)
{
    DataPyramid a(-1, ISize(10, 10)), b(-2, ISize(100, 100));
    Announcements ra(a), rb(b);
    a.swap(b);
    EXPECT_EQ(ra.kinds, std::vector<std::string>{"Recreated"});
    EXPECT_EQ(rb.kinds, std::vector<std::string>{"Recreated"});
    EXPECT_EQ(ra.numbers, rb.numbers);
    EXPECT_EQ(a.size(), ISize(100, 100));
    // The levels change owner in a swap, so their pointers back to the pyramid must follow or they
    // would report to the wrong one.
    EXPECT_EQ(a.level(0).pyramid(), &a);
    // Both pyramids still had their whole image pending before the swap. Recreated covers that, so
    // no Updated is owed afterwards.
    EXPECT_TRUE(a.dirtyRegion().isEmpty());
    EXPECT_TRUE(b.dirtyRegion().isEmpty());
}

TEST(DataPyramid, ResizeRebuildsWithZeroContent)
{
    DataPyramid p(ChannelSet::of({Red, Green}), -2, ISize(100, 100), DataPyramid::ProfilePtr());
    const uint16_t v = 5;
    p.channelForWrite(Red)->fillRect(IRect(0, 0, 100, 100), &v);
    Announcements a(p);
    // Resizing to the current size does nothing, while a different size rebuilds the levels with
    // the same channels and type but zero content.
    p.resize(ISize(100, 100));
    EXPECT_TRUE(a.kinds.empty());
    p.resize(ISize(300, 10));
    EXPECT_EQ(a.kinds, std::vector<std::string>{"Recreated"});
    EXPECT_EQ(p.size(), ISize(300, 10));
    EXPECT_EQ(p.level(0).channelType(0), -2);
    uint16_t got = 1;
    EXPECT_TRUE(p.channel(Red)->isUniform(&got));
    EXPECT_EQ(got, 0);
}

// ---------------------------------------------------------------------------
// Synchronisation

TEST(DataPyramid, AssignAnnouncesTheRewrittenTileOnly)
{
    const auto profile = newProfile();
    PixelPlane plane(ChannelSet::of({Red, Green, Blue}), -1, ISize(300, 200), profile);
    DataPyramid p(plane);
    EXPECT_EQ(p.channel(Red), plane.channel(Red)); // the plane's channel objects
    p.commitUpdates();
    p.level(0).channel(p.level(0).rect(), Red); // the view reads what was announced
    Announcements a(p);
    // The plane still holds the very channel objects the pyramid has, so there is no difference to
    // announce.
    p.assign(plane);
    EXPECT_TRUE(a.kinds.empty());

    PixelPlane changed(plane);
    const uint8_t v = 7;
    // The copied plane shares its tiles until written. This write replaces only the Green tile
    // from 64 to 128 both ways, and comparing tile objects finds just that one.
    changed.channelForWrite(Green)->fillRect(IRect(70, 70, 80, 80), &v);
    p.assign(changed);
    ASSERT_EQ(a.kinds, std::vector<std::string>{"Updated"});
    EXPECT_EQ(a.updatedRegions[0].rects(), std::vector<IRect>{IRect(64, 64, 128, 128)});
    EXPECT_EQ(p.channel(Green), changed.channel(Green));
    // assign commits by itself, so the caller has nothing left to flush.
    EXPECT_TRUE(p.dirtyRegion().isEmpty());
}

TEST(DataPyramid, AssignWithAnotherProfileOrGeometry)
{
    PixelPlane plane(ChannelSet::of({Gray}), -1, ISize(100, 100), newProfile());
    DataPyramid p(plane);
    p.commitUpdates();
    Announcements a(p);
    PixelPlane other(plane);
    other.setProfile(newProfile());
    p.assign(other);
    EXPECT_EQ(a.kinds, std::vector<std::string>{"ProfileChanged"});
    EXPECT_EQ(p.profile().get(), other.profile().get());
    a.clear();
    // Reuses the profile the pyramid now has, so the new width alone accounts for the
    // announcement.
    PixelPlane bigger(ChannelSet::of({Gray}), -1, ISize(200, 100), other.profile());
    p.assign(bigger);
    EXPECT_EQ(a.kinds, std::vector<std::string>{"Recreated"});
    EXPECT_EQ(p.size(), ISize(200, 100));
}

TEST(DataPyramid, EqualPalettesKeepThePyramidsObject)
{
    DataPalette::ptr pal1(new DataPalette), pal2(new DataPalette);
    pal1->count = pal2->count = 2;
    pal1->colors[1] = pal2->colors[1] = 0xFF00FF00u;
    PixelPlane plane(ChannelSet::of({Indexed}), -1, ISize(64, 64));
    plane.setPalette(pal1);
    DataPyramid p(plane);
    p.commitUpdates();
    Announcements a(p);
    PixelPlane second(plane);
    second.setPalette(pal2);
    p.assign(second);
    EXPECT_EQ(p.palette().get(), pal1.get());
    // Other announcements are allowed here; only a palette change is ruled out.
    for (const auto& k : a.kinds)
        EXPECT_NE(k, "PaletteChanged");
    // Palettes are compared by content. The pyramid kept pal1, so editing pal2 makes the two
    // differ, and the next assign takes over pal2 itself.
    pal2->colors[1] = 1;
    p.assign(second);
    EXPECT_EQ(a.kinds.back(), "PaletteChanged");
    EXPECT_EQ(p.palette().get(), pal2.get());
}

TEST(DataPyramid, AssignMakesLevelZeroCurrent)
{
    PixelPlane plane(ChannelSet::of({Gray}), -1, ISize(256, 256));
    DataPyramid p(plane);
    p.setCurrentLevel(2, true);
    ASSERT_EQ(p.currentLevel(), 2);
    const uint8_t v = 3;
    PixelPlane next(plane);
    next.channelForWrite(Gray)->fillRect(next.rect(), &v);
    // A plane replaces level 0, so level 0 has to become the current level again. Otherwise level
    // 2 would still count as the source and hide the new pixels.
    p.assign(next);
    EXPECT_EQ(p.currentLevel(), 0);
    uint8_t got = 0;
    EXPECT_TRUE(p.level(2).channel(p.level(2).rect(), Gray)->isUniform(&got));
    EXPECT_EQ(got, 3);
}

TEST(DataPyramid, AssignmentFromAPyramidWithAnotherSmoothingAnnouncesEverything)
{
    DataPalette::ptr palette(new DataPalette);
    DataPyramid indexed(ISize(200, 100), palette, DataPyramid::ProfilePtr()); // smoothReduction 0
    PixelPlane plane(ChannelSet::of({Indexed}), -1, ISize(200, 100));
    plane.setPalette(palette);
    DataPyramid fromPlane(plane); // smoothReduction 1
    indexed.commitUpdates();
    indexed.level(0).channel(indexed.level(0).rect(), Indexed);
    Announcements r(indexed);
    // The two differ in smoothing, so their coarser levels can differ even where level 0 is equal.
    // Comparing tiles is not enough, and the whole image is announced.
    indexed = fromPlane;
    ASSERT_EQ(r.kinds, std::vector<std::string>{"Updated"});
    EXPECT_EQ(r.updatedRegions[0].boundingRect(), IRect(0, 0, 200, 100));
    EXPECT_EQ(indexed.smoothReduction(), 1);

    // The same geometry and smoothing: only the tiles whose objects differ.
    DataPyramid copy(fromPlane);
    copy.commitUpdates();
    copy.level(0).channel(copy.level(0).rect(), Indexed);
    const uint8_t v = 1;
    // A single pixel at (150, 10) lies in tile column 2, row 0, which gives the rectangle from
    // (128, 0) to (192, 64) below.
    fromPlane.channelForWrite(Indexed)->fillRect(IRect(150, 10, 151, 11), &v);
    Announcements rc(copy);
    copy = fromPlane;
    ASSERT_EQ(rc.kinds, std::vector<std::string>{"Updated"});
    EXPECT_EQ(rc.updatedRegions[0].rects(), std::vector<IRect>{IRect(128, 0, 192, 64)});
}

TEST(DataPyramid, SetChannelReplacesEvenWithoutAnnouncement)
{
    DataPyramid p(ChannelSet::of({Gray}), -1, ISize(64, 64), DataPyramid::ProfilePtr());
    p.commitUpdates();
    Announcements a(p);
    DataChannel ch(ISize(64, 64), -1);
    const uint8_t v = 4;
    ch.fillRect(ch.rect(), &v);
    // The region only says what to announce. An empty one still replaces the content, and the tile
    // is shared with the given channel rather than copied.
    p.setChannel(Gray, ch, Region());
    EXPECT_TRUE(a.kinds.empty());
    EXPECT_EQ(p.channel(Gray)->tileAt(0), ch.tileAt(0));
    EXPECT_THROW(p.setChannel(Gray, DataChannel(ISize(3, 3), -1), Region()), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Transfers

TEST(PyramidTransfer, WholePlaneFastPathAndCopies)
{
    PixelPlane plane(ChannelSet::of({Red, Green}), -1, ISize(100, 80));
    const uint8_t v = 6;
    plane.channelForWrite(Red)->fillRect(IRect(0, 0, 30, 30), &v);
    DataPyramid p(ChannelSet::of({Red, Green}), -1, ISize(100, 80), DataPyramid::ProfilePtr());
    p.commitUpdates();
    Announcements a(p);
    // The whole plane at offset zero lets the pyramid take over the channel objects and announce
    // at once, without copying pixels.
    p.setData(plane, ChannelSet::of({Red, Green}), plane.rect(), IPoint());
    EXPECT_EQ(a.kinds, std::vector<std::string>{"Updated"});
    EXPECT_EQ(p.channel(Red), plane.channel(Red));
    a.clear();
    // With an offset the pixels must be copied, and the change stays pending until commitUpdates.
    p.setData(plane, ChannelSet::of({Red, Green}), plane.rect(), IPoint(1, 0));
    EXPECT_TRUE(a.kinds.empty());
    uint8_t got;
    // Shifted by one, column 30 now holds source column 29, the last one filled with 6. Column 0
    // receives nothing and keeps the 6 from the first transfer.
    readElement(*p.channel(Red), 30, 0, &got);
    EXPECT_EQ(got, 6);
    readElement(*p.channel(Red), 0, 0, &got);
    EXPECT_EQ(got, 6);
    p.commitUpdates();
    EXPECT_EQ(a.kinds, std::vector<std::string>{"Updated"});
}

TEST(PyramidTransfer, SetDataClipsAndCopiesRegions)
{
    std::mt19937 rng(43);
    PixelPlane plane(ChannelSet::of({Gray}), -1, ISize(120, 90));
    const Image src = randomImage(ISize(120, 90), rng);
    setData(*plane.channelForWrite(Gray), plane.rect(), src.bytes.data(), src.stride());
    DataPyramid p(ChannelSet::of({Gray}), -1, ISize(100, 100), DataPyramid::ProfilePtr());
    // The plane lands at -10 to 110 across and -10 to 80 down. Clipping leaves 100 x 80 pixels,
    // with destination (0, 0) taken from source (10, 10).
    p.setData(plane, ChannelSet::of({Gray}), IRect(0, 0, 120, 90), IPoint(-10, -10));
    const Image out = readLevel(p, 0, Gray);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(*out.at(x, y), *src.at(x + 10, y + 10));

    DataPyramid q(ChannelSet::of({Gray}), -1, ISize(100, 100), DataPyramid::ProfilePtr());
    Region two(IRect(0, 0, 10, 10));
    two.addRect(IRect(50, 50, 60, 60));
    q.setData(plane, ChannelSet::of({Gray}), two, IPoint(5, 5));
    const Image qo = readLevel(q, 0, Gray);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            // Both squares move by the offset of 5. The space between them must stay zero, which
            // shows that the rectangles are copied one by one and not as their bounding box.
            const bool in = (x >= 5 && x < 15 && y >= 5 && y < 15) || (x >= 55 && x < 65 && y >= 55 && y < 65);
            ASSERT_EQ(*qo.at(x, y), in ? *src.at(x - 5, y - 5) : 0) << x << "," << y;
        }
}

TEST(PyramidTransfer, FillConvertsThePixel)
{
    DataPyramid p(ChannelSet::of({Red, Alpha}), -3, ISize(70, 70), DataPyramid::ProfilePtr());
    const uint8_t px[2] = {255, 51};
    // Bytes map to the range 0 to 1 in a float channel: 255 becomes 1.0 and 51 / 255 becomes 0.2.
    p.fill(Region(IRect(0, 0, 70, 70)), px, PixelFormat({Red, Alpha}, -1));
    float v = 0;
    EXPECT_TRUE(p.channel(Red)->isUniform(&v));
    EXPECT_EQ(v, 1.0f);
    EXPECT_TRUE(p.channel(Alpha)->isUniform(&v));
    EXPECT_FLOAT_EQ(v, 0.2f);
    // A null pixel clears the named channels to zero.
    p.fill(Region(IRect(0, 0, 10, 10)), nullptr, PixelFormat({Red}, -1));
    readElement(*p.channel(Red), 5, 5, &v);
    EXPECT_EQ(v, 0.0f);
}

TEST(PyramidTransfer, GetDataOfALevelDerivesOnlyTheTouchedTiles)
{
    DataPyramid p(ChannelSet::of({Red, Green, Blue}), -1, ISize(512, 512), DataPyramid::ProfilePtr());
    std::vector<uint8_t> buf(10 * 10 * 4, 0);
    // Level 1 is 256 wide and so has 4 tiles per row. The rectangle lies in column 1, row 1, which
    // is tile 4 + 1 = 5, and only that tile gets derived.
    p.level(1).getData(IRect(70, 70, 80, 80), buf.data(), 0, PixelFormat::BGRA8());
    // The pyramid has no Alpha, so the output is filled as opaque. The buffer began as zeros, so
    // the 255 was really written.
    for (size_t i = 0; i < buf.size(); i += 4)
        EXPECT_EQ(buf[i + 3], 255);
    EXPECT_TRUE(p.level(1).isTileCurrent(p.level(1).sizeInTiles().w + 1, Red));
    EXPECT_FALSE(p.level(1).isTileCurrent(0, Red));
    EXPECT_FALSE(p.level(1).isTileCurrent(p.level(1).sizeInTiles().w + 1, Alpha));
}

TEST(PyramidTransfer, IndexedDataThroughThePalette)
{
    DataPalette::ptr palette(new DataPalette);
    palette->count = 3;
    palette->colors[0] = 0x11111111;
    palette->colors[1] = 0x22222222;
    palette->colors[2] = 0x33333333;
    DataPyramid p(ISize(100, 64), palette, DataPyramid::ProfilePtr());
    std::vector<uint8_t> idx(100 * 64);
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = uint8_t(i % 5); // 3 and 4 lie beyond the palette
    setData(*p.channelForWrite(Indexed), IRect(0, 0, 100, 64), idx.data(), 100);
    // The filler value shows that indices beyond the palette are written as 0 and not just
    // skipped.
    std::vector<uint32_t> out(100 * 64, 0xDEADBEEF);
    p.level(0).getIndexedData(IRect(0, 0, 100, 64), out.data(), 0, p.palette().get());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], idx[i] < 3 ? palette->colors[idx[i]] : 0u) << i;
}

// ---------------------------------------------------------------------------
// Nearest-neighbour rescale

TEST(RescaleNearest, DoublingAndTheFiveFromThreeMapping)
{
    std::mt19937 rng(44);
    const Image src = randomImage(ISize(64, 64), rng);
    DataChannel s(ISize(64, 64), -1), d(ISize(64, 64), -1);
    setData(s, s.rect(), src.bytes.data(), 64);
    ASSERT_TRUE(rescaleNearestRect(&d, &s, IRect(0, 0, 64, 64), IRect(0, 0, 32, 32), nullptr));
    const Image out = readAll(d);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(*out.at(x, y), *src.at(x / 2, y / 2));

    DataChannel row(ISize(3, 1), -2), wide(ISize(5, 1), -2);
    const uint16_t vals[3] = {10, 20, 30};
    setData(row, row.rect(), vals, 6);
    ASSERT_TRUE(rescaleNearestRect(&wide, &row, IRect(0, 0, 5, 1), IRect(0, 0, 3, 1), nullptr));
    uint16_t got[5];
    getData(wide, wide.rect(), got, 10);
    // Each destination pixel samples at its centre, floor((x + 0.5) * 3 / 5), which gives 0, 0, 1,
    // 2, 2. Mapping from the left edge would give 0, 0, 1, 1, 2 and repeat 20 instead of 30.
    EXPECT_EQ(std::vector<uint16_t>(got, got + 5), (std::vector<uint16_t>{10, 10, 20, 30, 30}));
}

TEST(RescaleNearest, SourceOutsideTheChannelLeavesDestinationElements)
{
    DataChannel s(ISize(10, 10), -1), d(ISize(20, 20), -1);
    const uint8_t one = 1, nine = 9;
    s.fillRect(s.rect(), &one);
    s.fillRect(IRect(0, 0, 1, 1), &nine); // not uniform
    d.fillRect(d.rect(), &nine);
    // The source rectangle is twice the size of the channel in each direction. The scale stays
    // 1:1, and destination pixels whose source lies outside are left at 9.
    ASSERT_TRUE(rescaleNearestRect(&d, &s, IRect(0, 0, 20, 20), IRect(0, 0, 20, 20), nullptr));
    const Image out = readAll(d);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(*out.at(x, y), (x < 10 && y < 10) ? ((x | y) ? 1 : 9) : 9);
}

TEST(RescaleNearest, UniformSourceFillsAndTypesCopyBitExact)
{
    DataChannel s(ISize(200, 200), -4), d(ISize(100, 100), -4);
    const double v = 0.123456789;
    s.fillRect(s.rect(), &v);
    ProgressData progress;
    ASSERT_TRUE(rescaleNearestRect(&d, &s, d.rect(), s.rect(), &progress));
    // A uniform source gives the shared uniform tile for that type and value, so comparing
    // pointers also proves the double arrived bit for bit.
    EXPECT_EQ(d.tileAt(0), uniformTileOf(-4, &v));
    EXPECT_DOUBLE_EQ(progress.value(), 1.0);
    DataChannel user(ISize(10, 10), 3), user2(ISize(10, 10), 3);
    // Elements of a user type cannot be rescaled, and the call reports this by returning false
    // instead of throwing.
    EXPECT_FALSE(rescaleNearestRect(&user2, &user, user2.rect(), user.rect(), nullptr));
}

TEST(RescaleNearest, Cancelled)
{
    DataChannel s(ISize(300, 300), -1), d(ISize(300, 300), -1);
    ProgressData progress;
    // Cancelled before the call starts. The result is the same false as for an unsupported type,
    // so a caller who needs the reason has to look at the progress object.
    progress.setCanceled(true);
    EXPECT_FALSE(rescaleNearestRect(&d, &s, d.rect(), s.rect(), &progress));
}
