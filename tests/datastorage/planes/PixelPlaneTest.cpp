// PixelPlane slots and copy-on-write, and the plane transfers against a plain
// interleaved model.

#include "datastorage/planes/PixelPlane.h"

#include "cmm/profile/Profile.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/datastorage/channels/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace PixelPlaneTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::ChannelId;
using namespace Pelor::DataStorage::Test;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::CMM::cProfile;
using Pelor::CMM::Sig;

namespace {

const ChannelSet kRGB = ChannelSet::of({Red, Green, Blue});
const ChannelSet kRGBA = ChannelSet::of({Red, Green, Blue, Alpha});

// The array reference demands exactly four characters and the terminator, so a short signature has
// to be padded, as in "RGB ", or it doesn't compile. Just the colour space is filled in, which is
// what the suitability tests vary.
cProfile::ptr_t profileOf(const char (&space)[5])
{
    cProfile::ptr_t p(new cProfile);
    p->colorSpace = Sig(space);
    return p;
}

} // namespace

TEST(PixelPlane, EmptyPlane)
{
    PixelPlane p;
    EXPECT_EQ(p.size(), ISize());
    EXPECT_EQ(p.channelCount(), 0);
    EXPECT_EQ(p.commonType(), 0);
    EXPECT_FALSE(p.palette());
    EXPECT_FALSE(p.profile());
    EXPECT_EQ(p.channel(Red), nullptr);
    // Reading an id outside the slots gives null, while addChannel throws for the same id.
    EXPECT_EQ(p.channel(31), nullptr);
    EXPECT_EQ(p.channelType(Red), 0);
}

TEST(PixelPlane, CopyOnWriteChannelByChannel)
{
    PixelPlane a(kRGB, -1, ISize(100, 70));
    PixelPlane b(a);
    EXPECT_NE(a.tag(), b.tag());
    // A copy shares the channel objects themselves, so equal pointers are the proof of sharing.
    // The tags differ because they belong to the plane objects, not to the pixels.
    EXPECT_EQ(a.channel(Red), b.channel(Red));
    // Asking for write access separates this one channel from the copy; Green stays shared below.
    // A pointer taken from channel(Red) before this call would still name the shared object.
    DataChannel* red = b.channelForWrite(Red);
    ASSERT_NE(red, nullptr);
    const uint8_t v = 9;
    red->fillRect(IRect(0, 0, 10, 10), &v);
    EXPECT_NE(a.channel(Red), b.channel(Red));
    EXPECT_EQ(a.channel(Green), b.channel(Green));
    // Starts at 1 so that the expected 0 must have been written by isUniform.
    uint8_t got = 1;
    EXPECT_TRUE(a.channel(Red)->isUniform(&got));
    EXPECT_EQ(got, 0);
    // A private channel is written as it is.
    EXPECT_EQ(b.channelForWrite(Red), red);
    EXPECT_EQ(b.channelForWrite(Alpha), nullptr);
}

TEST(PixelPlane, ChannelForOverwrite)
{
    PixelPlane a(kRGB, -2, ISize(100, 70));
    const uint16_t v = 5;
    a.channelForWrite(Red)->fillRect(a.rect(), &v);
    PixelPlane b(a);
    // Gives a private channel without carrying the old pixels over: size and type match, but the
    // samples read 0 although the shared Red holds 5. It suits callers that write the whole
    // channel; a partial write would lose the rest.
    DataChannel* fresh = b.channelForOverwrite(Red);
    EXPECT_NE(fresh, a.channel(Red));
    EXPECT_EQ(fresh->size(), ISize(100, 70));
    EXPECT_EQ(fresh->elementType(), -2);
    uint16_t got = 1;
    EXPECT_TRUE(fresh->isUniform(&got));
    EXPECT_EQ(got, 0);
    // Once the channel is private, a second request returns the same object.
    EXPECT_EQ(b.channelForOverwrite(Red), fresh);
    EXPECT_EQ(b.channelForOverwrite(Gray), nullptr);
}

TEST(PixelPlane, AddChannelConvertsAndKeepsTheCommonTypeRule)
{
    PixelPlane p(ChannelSet(), 0, ISize(70, 70));
    p.addChannel(Red, -1);
    // Adding a channel again with the same type changes nothing, so the count stays at 1.
    p.addChannel(Red, -1);
    EXPECT_EQ(p.channelCount(), 1);
    EXPECT_EQ(p.commonType(), -1);
    p.addChannel(Green, -1);
    EXPECT_EQ(p.commonType(), -1);
    // A present channel is converted to the new type instead of being added twice. Red is now
    // float beside the 8-bit Green, so the common type falls to 0.
    p.addChannel(Red, -3);
    EXPECT_EQ(p.channelType(Red), -3);
    EXPECT_EQ(p.channelCount(), 2);
    EXPECT_EQ(p.commonType(), 0);
    p.addChannel(Green, -3);
    EXPECT_EQ(p.commonType(), 0); // never raised back by adding
    EXPECT_THROW(p.addChannel(31, -1), std::out_of_range);
}

TEST(PixelPlane, RemoveChannelRecomputesAMixedCommonType)
{
    PixelPlane p(ChannelSet::of({Red, Green}), -1, ISize(10, 10));
    p.addChannel(Blue, -3);
    EXPECT_EQ(p.commonType(), 0);
    p.removeChannel(Blue);
    // The removal looks at the remaining channels again: with the float Blue gone, Red and Green
    // agree on -1. Adding doesn't do this, so removing is the way back from 0.
    EXPECT_EQ(p.commonType(), -1);
    // Removing an absent channel leaves the plane as it is.
    p.removeChannel(Blue);
    EXPECT_EQ(p.channelCount(), 2);
    p.removeChannel(Red);
    p.removeChannel(Green);
    EXPECT_EQ(p.commonType(), 0);
}

TEST(PixelPlane, SetChannelSizesAnEmptyPlaneAndRefusesAnotherSize)
{
    PixelPlane p;
    DataChannel ch(ISize(33, 44), -2);
    p.setChannel(Gray, ch);
    EXPECT_EQ(p.size(), ISize(33, 44));
    EXPECT_EQ(p.commonType(), -2);
    // The plane stores a channel object of its own that shares the tiles, so the caller's object
    // may be destroyed or changed without its address living on in the plane.
    EXPECT_NE(p.channel(Gray), &ch);
    EXPECT_EQ(p.channel(Gray)->tileAt(0), ch.tileAt(0));
    DataChannel other(ISize(10, 10), -2);
    EXPECT_THROW(p.setChannel(Alpha, other), std::invalid_argument);
    // The size is checked before the slot is filled, so the failed call leaves no Alpha behind.
    EXPECT_FALSE(p.hasChannel(Alpha));
    // Replacing the only channel takes its size.
    p.setChannel(Gray, other);
    EXPECT_EQ(p.size(), ISize(10, 10));
    PixelPlane q(DataChannel(ISize(5, 6), -3), Alpha);
    EXPECT_EQ(q.size(), ISize(5, 6));
    // The plane holds just Alpha, yet id 0 is answered with -3, the type of its one channel.
    EXPECT_EQ(q.channelType(0), -3);
}

TEST(PixelPlane, FromAFormatSkipsGaps)
{
    PixelPlane p(PixelFormat::BGRA8(), ISize(20, 20));
    EXPECT_EQ(p.presentChannels(ChannelSet(0xFFFFFFFFu)), ChannelSet::of({Red, Green, Blue, Alpha}));
    EXPECT_EQ(p.commonType(), -1);
    // Blanking turns Alpha into a gap with id 0. The plane makes no channel for it, neither under
    // 0 nor under Alpha.
    PixelPlane g(PixelFormat::BGRA8().blanked(ChannelSet::of({Alpha})), ISize(20, 20));
    EXPECT_FALSE(g.hasChannel(0));
    EXPECT_FALSE(g.hasChannel(Alpha));
    EXPECT_EQ(g.channelCount(), 3);
}

TEST(PixelPlane, ResizeKeepsOrBlanks)
{
    PixelPlane p(kRGB, -1, ISize(100, 100));
    const DataChannel* red = p.channel(Red);
    // An unchanged size is a no-op even when the content need not be kept: the channel object
    // stays the same.
    p.resize(ISize(100, 100), false);
    EXPECT_EQ(p.channel(Red), red);
    const uint8_t v = 3;
    p.channelForWrite(Red)->fillRect(IRect(0, 0, 100, 100), &v);
    PixelPlane kept(p);
    // The copy grows in width and shrinks in height at once; the pixel at (20, 20) lies within
    // both sizes and must survive.
    kept.resize(ISize(150, 50), true);
    uint8_t got = 0;
    readElement(*kept.channel(Red), 20, 20, &got);
    EXPECT_EQ(got, 3);
    EXPECT_EQ(kept.channel(Red)->size(), ISize(150, 50));
    // With a new size and nothing to keep, the samples become 0 while the three channels remain.
    // The variable got still holds 3 here, so the 0 below is a fresh answer.
    p.resize(ISize(30, 30), false);
    EXPECT_TRUE(p.channel(Red)->isUniform(&got));
    EXPECT_EQ(got, 0);
    EXPECT_EQ(p.channelCount(), 3);
}

TEST(PixelPlane, IsProfileSuitable)
{
    PixelPlane empty;
    // A plane without channels places no demand on the profile.
    EXPECT_TRUE(empty.isProfileSuitable(profileOf("CMYK")));
    PixelPlane rgba(kRGBA, -1, ISize(4, 4));
    EXPECT_TRUE(rgba.isProfileSuitable(profileOf("RGB ")));
    EXPECT_FALSE(rgba.isProfileSuitable(profileOf("CMYK")));
    // A null profile is accepted whatever the channels are.
    EXPECT_TRUE(rgba.isProfileSuitable(PixelPlane::ProfilePtr()));
    PixelPlane mixed(ChannelSet::of({Gray, Red}), -1, ISize(4, 4));
    // Gray beside Red fits no single colour space, so even a gray profile is refused.
    EXPECT_FALSE(mixed.isProfileSuitable(profileOf("GRAY")));
    PixelPlane lab(ChannelSet::of({L, A, B}), -3, ISize(4, 4));
    EXPECT_TRUE(lab.isProfileSuitable(profileOf("Lab ")));
    PixelPlane indexed(ChannelSet::of({Indexed}), -1, ISize(4, 4));
    // Indexed pixels go with an RGB profile, although the plane has no Red, Green or Blue channel.
    EXPECT_TRUE(indexed.isProfileSuitable(profileOf("RGB ")));
    PixelPlane cmyk(ChannelSet::of({Cyan, Magenta, Yellow, Black, Alpha}), -2, ISize(4, 4));
    EXPECT_TRUE(cmyk.isProfileSuitable(profileOf("CMYK")));
}

TEST(PixelPlane, PixelFormatOfAtMostSixteenChannels)
{
    PixelPlane p(ChannelSet(0x3FFFFu), -1, ISize(4, 4)); // ids 0..17
    // Alpha is already among the eighteen channels, so this changes its type and not the count.
    p.addChannel(Alpha, -2);
    const PixelFormat f = p.pixelFormat(ChannelSet(0xFFFFFFFFu));
    // Eighteen channels are present, and the format takes the sixteen lowest ids, 0 to 15.
    EXPECT_EQ(f.count(), 16);
    EXPECT_EQ(f.id(15), 15);
    EXPECT_EQ(f.type(f.indexOf(Alpha)), -2);
    // The result is in ascending id order, whatever the order in which the set was written.
    EXPECT_EQ(p.pixelFormat(ChannelSet::of({VMask, Red})), PixelFormat({Red, VMask}, -1));
}

TEST(PixelPlane, ColorTypeOfMixedPlanes)
{
    PixelPlane p(kRGB, -2, ISize(4, 4));
    p.addChannel(Alpha, -1);
    EXPECT_EQ(p.commonType(), 0);
    // The type is taken from the colour channels, so the 8-bit Alpha doesn't disturb it. As soon
    // as Blue differs from Red and Green there is no single answer and it becomes 0.
    EXPECT_EQ(p.colorType(), -2);
    p.addChannel(Blue, -3);
    EXPECT_EQ(p.colorType(), 0);
}

TEST(PixelPlane, SwapAndSwapChannel)
{
    PixelPlane a(kRGB, -1, ISize(4, 4)), b(ChannelSet::of({Gray}), -2, ISize(4, 4));
    const int tagA = a.tag();
    a.swap(b);
    // The tag stays with the object while the channels change places, so it doesn't identify the
    // content.
    EXPECT_EQ(a.tag(), tagA);
    EXPECT_TRUE(a.hasChannel(Gray));
    EXPECT_EQ(b.channelCount(), 3);
    const DataChannel* gray = a.channel(Gray);
    // Both slots are in the same plane here: Gray's channel moves to Alpha and the empty slot
    // moves back to Gray. The pointer below is unchanged, so nothing is copied.
    a.swapChannel(Gray, a, Alpha);
    EXPECT_EQ(a.channel(Alpha), gray);
    EXPECT_FALSE(a.hasChannel(Gray));
    // Between planes the counts follow the channels.
    a.swapChannel(Alpha, b, Mask);
    EXPECT_EQ(a.channelCount(), 0);
    EXPECT_EQ(b.channelCount(), 4);
    // The three 8-bit channels are joined by a 16-bit one, so the common type drops to 0.
    EXPECT_EQ(b.commonType(), 0);
    PixelPlane small(kRGB, -1, ISize(2, 2));
    // The planes are 2 x 2 and 4 x 4. A swap would leave channels of different sizes in one plane.
    EXPECT_THROW(small.swapChannel(Red, b, Red), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Transfers

TEST(PlaneTransfer, GetDataClipsAndUsesThePackedStrideOfTheRequest)
{
    PixelPlane p(kRGB, -1, ISize(100, 100));
    const uint8_t v = 200;
    p.channelForWrite(Green)->fillRect(p.rect(), &v);
    const PixelFormat f({Green}, -1);
    std::vector<uint8_t> buf(30 * 30, 7);
    // A stride of 0 means packed rows of the requested 30 pixels, not of the 20 that remain after
    // clipping. Plane pixel (0, 0) therefore lands at index 10 * 30 + 10 = 310, and the part
    // outside the plane keeps its 7.
    getData(p, IRect(-10, -10, 20, 20), buf.data(), 0, f);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(buf[y * 30 + x], (x >= 10 && y >= 10) ? 200 : 7) << x << "," << y;
}

TEST(PlaneTransfer, MissingAlphaReadsOpaqueOtherMissingChannelsStay)
{
    PixelPlane p(kRGB, -1, ISize(70, 70));
    std::vector<uint8_t> buf(70 * 70 * 4, 0x11);
    // The plane has no Alpha. Its byte is filled with 255 so the pixels read as opaque, while Blue
    // at offset 0 exists and reads 0.
    getData(p, p.rect(), buf.data(), 0, PixelFormat::BGRA8());
    for (size_t i = 0; i < buf.size(); i += 4) {
        ASSERT_EQ(buf[i], 0);
        ASSERT_EQ(buf[i + 3], 255);
    }
    std::vector<float> fbuf(70 * 70 * 2, -1.0f);
    // In a float format opaque is 1.0. Mask is absent too but has no such default, so the caller's
    // -1 stays.
    getData(p, p.rect(), fbuf.data(), 0, PixelFormat({Alpha, Mask}, -3));
    for (size_t i = 0; i < fbuf.size(); i += 2) {
        ASSERT_EQ(fbuf[i], 1.0f);
        ASSERT_EQ(fbuf[i + 1], -1.0f);
    }
}

TEST(PlaneTransfer, SetDataNeverCreatesChannelsAndSkipsGaps)
{
    PixelPlane p(ChannelSet::of({Red}), -1, ISize(10, 10));
    std::vector<uint8_t> buf(10 * 10 * 3, 50);
    // Every byte of the buffer is 50, so the test shows where the values go: Red takes the first
    // of three, and the gap and the absent Alpha are passed over.
    setData(p, p.rect(), buf.data(), 0, PixelFormat({Red, 0, Alpha}, -1));
    EXPECT_FALSE(p.hasChannel(Alpha));
    uint8_t v = 0;
    EXPECT_TRUE(p.channel(Red)->isUniform(&v));
    EXPECT_EQ(v, 50);
    std::vector<uint8_t> back(10 * 10 * 3, 0xEE);
    getData(p, p.rect(), back.data(), 0, PixelFormat({Red, 0, Green}, -1));
    for (size_t i = 0; i < back.size(); i += 3) {
        ASSERT_EQ(back[i], 50);
        // The gap and the missing Green leave the buffer alone, so a caller must initialise such
        // bytes itself.
        ASSERT_EQ(back[i + 1], 0xEE);
        ASSERT_EQ(back[i + 2], 0xEE);
    }
}

TEST(PlaneTransfer, UniformTilesReadLikeWrittenOnesAndSetDataFoldsThemBack)
{
    PixelPlane p(kRGB, -1, ISize(130, 70));
    std::vector<uint8_t> buf(130 * 70 * 3);
    for (int y = 0; y < 70; ++y)
        for (int x = 0; x < 130; ++x)
            for (int c = 0; c < 3; ++c)
                buf[(y * 130 + x) * 3 + c] = x < 64 ? uint8_t(10 + c) : uint8_t(x * y + c);
    // Tile 0 covers x and y from 0 to 63 and receives the constant 10 in Red, so it should fold
    // into a uniform tile. The columns from 64 on vary and stay ordinary tiles.
    setData(p, p.rect(), buf.data(), 0, PixelFormat(kRGB, -1));
    EXPECT_TRUE(p.channel(Red)->isTileUniform(0));
    const uint8_t ten = 10;
    // Compares addresses: the tile has to be the registered one for this type and value, not a
    // private tile that happens to hold 10 throughout.
    EXPECT_EQ(p.channel(Red)->tileAt(0), uniformTileOf(-1, &ten));
    std::vector<float> f(130 * 70 * 3);
    getData(p, p.rect(), f.data(), 0, PixelFormat(kRGB, -3));
    // Conversion from byte to float divides by 255; the tolerance allows for float rounding. Both
    // tile kinds go through the same check.
    for (size_t i = 0; i < f.size(); ++i)
        ASSERT_NEAR(f[i], buf[i] / 255.0, 1e-7) << i;
}

// Random rectangles, strides and formats against a plain per-pixel model of
// a plane with mixed element types, at sizes that are not multiples of 64.
TEST(PlaneTransfer, RandomTransfersMatchThePerPixelModel)
{
    std::mt19937 rng(21);
    // The width is 2 * 64 + 45 and the height 64 + 27, so the last tile column and the last tile
    // row are partly used.
    const ISize size(173, 91);
    PixelPlane p(ChannelSet::of({Red, Green}), -1, size);
    p.addChannel(Alpha, -2);
    // The model keeps one image per channel, with the bytes per sample as the last argument: 2 for
    // the 16-bit Alpha.
    Image red(size.w, size.h, 1), green(size.w, size.h, 1), alpha(size.w, size.h, 2);
    // Two bytes of Alpha, one of gap, one of Green and one of Red make 5 bytes. That is where
    // px[3], px[4] and the factor 5 below come from, so they must change together with this list.
    const PixelFormat format({ChannelDesc{Alpha, -2}, ChannelDesc{0, -1}, ChannelDesc{Green, -1}, ChannelDesc{Red, -1}});
    std::uniform_int_distribution<int> coord(-30, 200);
    for (int step = 0; step < 60; ++step) {
        int l = coord(rng), t = coord(rng), r = coord(rng), b = coord(rng);
        if (l > r)
            std::swap(l, r);
        if (t > b)
            std::swap(t, b);
        const IRect rect(l, t, r, b);
        if (rect.isEmpty())
            continue;
        // Adds 0, 4 or 8 bytes of padding in turn, so that a transfer assuming packed rows would
        // be noticed.
        const unsigned stride = unsigned(rect.width() * format.pixelSize() + (step % 3) * 4);
        std::vector<uint8_t> buf(size_t(stride) * rect.height());
        for (auto& x : buf)
            x = uint8_t(rng() % 4); // few values: uniform tiles come and go
        setData(p, rect, buf.data(), stride, format);
        // The plane ignores the part of the rectangle beyond its borders, and the model has to do
        // the same.
        const IRect c = rect.intersected(IRect(size));
        for (int y = c.top; y < c.bottom; ++y)
            for (int x = c.left; x < c.right; ++x) {
                // Offsets count from the unclipped corner (l, t), because the buffer describes the
                // whole rectangle even where it hangs over the plane.
                const uint8_t* px = &buf[size_t(y - t) * stride + size_t(x - l) * 5];
                std::memcpy(alpha.at(x, y), px, 2);
                *green.at(x, y) = px[3];
                *red.at(x, y) = px[4];
            }
        // Read back in another format: 16-bit Red, float Alpha.
        const PixelFormat other({ChannelDesc{Red, -2}, ChannelDesc{Alpha, -3}});
        std::vector<uint8_t> back(size_t(size.w) * size.h * 6, 0xCD);
        getData(p, IRect(size), back.data(), 0, other);
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x) {
                uint16_t rv;
                float av;
                // Pixels of 6 bytes leave the float at odd multiples of two, so it is copied out
                // instead of being read through a cast pointer.
                std::memcpy(&rv, &back[(size_t(y) * size.w + x) * 6], 2);
                std::memcpy(&av, &back[(size_t(y) * size.w + x) * 6 + 2], 4);
                uint16_t am;
                std::memcpy(&am, alpha.at(x, y), 2);
                // Widening 8 to 16 bits multiplies by 257, so 3 becomes 771 and 255 becomes 65535.
                ASSERT_EQ(rv, *red.at(x, y) * 257) << step;
                ASSERT_NEAR(av, am / 65535.0, 1e-7) << step;
            }
    }
    // The read-back format above has no Green, so this channel is compared once at the end, in its
    // stored bytes.
    EXPECT_EQ(readAll(*p.channel(Green)).bytes, green.bytes);
}

// The row writer against setData of the same rows, one call per row, on a
// twin plane with the same earlier content (mixed and uniform tiles): rows
// top-down, bottom-up, a random subset in random order (bands opened again,
// rows of whole tiles left unwritten) and flat rows that fold into the
// registered tiles; whole 8-bit pixels (split at once, also with a gap),
// mixed types with a conversion, and rows narrower than the plane.
struct RowWriterCase {
    ISize size;
    // Written rows start at x 0 and may be narrower than the plane; the columns to their right
    // have to keep the earlier content.
    int width;
    int formatKind; // 0 RGB 8-bit, 1 BGR + absent alpha, 2 16-bit alpha, gap, green, red
    int order;      // 0 top-down, 1 bottom-up, 2 random subset, 3 flat rows
};

class PlaneRowWriterRows : public ::testing::TestWithParam<RowWriterCase> {};

TEST_P(PlaneRowWriterRows, LeaveThePlaneAsSetDataOfTheSameRows)
{
    const RowWriterCase c = GetParam();
    // The seed comes from the parameters, so a case runs with the same numbers each time,
    // whichever other cases run.
    std::mt19937 rng(unsigned(c.size.w * 7 + c.size.h * 3 + c.order));
    PixelPlane plane(ChannelSet::of({Red, Green, Blue}), -1, c.size);
    // Just kind 2 gives the plane an Alpha channel. Kind 1 has Alpha in its format but not in the
    // plane, so that byte must be ignored.
    if (c.formatKind == 2)
        plane.addChannel(Alpha, -2);
    const PixelFormat format =
        c.formatKind == 0   ? PixelFormat(kRGB, -1)
        : c.formatKind == 1 ? PixelFormat({ChannelDesc{Blue, -1}, ChannelDesc{Green, -1}, ChannelDesc{Red, -1},
                                           ChannelDesc{Alpha, -1}})
                            : PixelFormat({ChannelDesc{Alpha, -2}, ChannelDesc{0, -1}, ChannelDesc{Green, -1},
                                           ChannelDesc{Red, -1}});
    const size_t ps = size_t(format.pixelSize());
    // Earlier content: few values in the left half (mixed tiles), one value
    // on the right (uniform tiles).
    const PixelFormat all = plane.pixelFormat(plane.presentChannels(ChannelSet::of({Red, Green, Blue, Alpha})));
    std::vector<uint8_t> before(size_t(c.size.w) * c.size.h * all.pixelSize());
    // The byte index divided by the pixel size is the pixel number, and its remainder by the width
    // is x. With 3-byte pixels and a width of 200, byte 301 belongs to pixel 100, which is in the
    // right half and gets 9.
    for (size_t i = 0; i < before.size(); ++i)
        before[i] = (i / size_t(all.pixelSize())) % size_t(c.size.w) < size_t(c.size.w / 2) ? uint8_t(rng() % 3)
                                                                                             : uint8_t(9);
    setData(plane, plane.rect(), before.data(), 0, all);
    // Both planes share their tiles with the original, which must not change.
    const PixelPlane original(plane);
    PixelPlane twin(plane);
    std::vector<int> rows;
    // For the random order about three rows in five survive, which leaves holes that must still
    // show the earlier content.
    for (int y = 0; y < c.size.h; ++y)
        if (c.order != 2 || rng() % 5 < 3)
            rows.push_back(y);
    if (c.order == 1)
        std::reverse(rows.begin(), rows.end());
    if (c.order == 2)
        std::shuffle(rows.begin(), rows.end(), rng);
    std::vector<uint8_t> row(size_t(c.width) * ps);
    {
        // The enclosing braces end the writer before any plane is read, so the comparison sees the
        // state after its destructor has run. Reading inside the scope would not test the same
        // thing.
        PlaneRowWriter writer(plane, format, c.width);
        for (int y : rows) {
            for (auto& b : row)
                b = c.order == 3 ? uint8_t(200) : uint8_t(rng() % 4);
            // The same bytes go to the writer and to setData. Drawing new ones between the two
            // calls would make the planes differ.
            writer.writeRows(y, y + 1, row.data(), row.size());
            setData(twin, IRect(0, y, c.width, y + 1), row.data(), 0, format);
        }
    }
    std::vector<uint8_t> kept(before.size());
    getData(original, original.rect(), kept.data(), 0, all);
    // A write into a shared tile would show up here, even if the written plane and its twin
    // agreed.
    ASSERT_EQ(kept, before);
    for (int id : {Red, Green, Blue, Alpha}) {
        const DataChannel* got = plane.channel(id);
        const DataChannel* want = twin.channel(id);
        // Alpha is absent from both planes unless the kind is 2; both must then give null, and the
        // loop moves on.
        ASSERT_EQ(got == nullptr, want == nullptr) << id;
        if (!got)
            continue;
        ASSERT_EQ(readAll(*got).bytes, readAll(*want).bytes) << "channel " << id;
        // Uniform tiles are the registered ones in both planes.
        for (int n = 0; n < got->tileCount(); ++n) {
            ASSERT_EQ(got->isTileUniform(n), want->isTileUniform(n)) << "channel " << id << " tile " << n;
            if (got->isTileUniform(n)) {
                // Equal content isn't enough: uniform tiles of the same value have to be the same
                // object in both planes. This catches a writer that leaves a private flat tile
                // behind.
                ASSERT_EQ(got->tileAt(n), want->tileAt(n)) << "channel " << id << " tile " << n;
            }
        }
    }
}

// The list mixes sizes that fill their tiles (192 x 128) with sizes that don't (130 x 70), and two
// cases write 150 of 173 and 100 of 128 columns.
INSTANTIATE_TEST_SUITE_P(
    OrdersFormatsSides, PlaneRowWriterRows,
    ::testing::Values(RowWriterCase{ISize(200, 130), 200, 0, 0}, RowWriterCase{ISize(200, 130), 200, 0, 1},
                      RowWriterCase{ISize(192, 128), 192, 0, 2}, RowWriterCase{ISize(192, 128), 192, 1, 3},
                      RowWriterCase{ISize(130, 70), 130, 1, 1}, RowWriterCase{ISize(173, 91), 150, 2, 2},
                      RowWriterCase{ISize(128, 192), 100, 2, 0}, RowWriterCase{ISize(64, 64), 64, 0, 3}));

TEST(PlaneTransfer, InterleaveAndDeinterleaveOneTileRow)
{
    DataChannel r(ISize(64, 64), -1), g(ISize(64, 64), -1);
    DataChannel::TileReadWrite w[2] = {DataChannel::TileReadWrite(&r, 0, 0), DataChannel::TileReadWrite(&g, 0, 0)};
    std::vector<uint8_t> px(64 * 3);
    for (int i = 0; i < 64; ++i) {
        px[i * 3] = uint8_t(i);
        px[i * 3 + 1] = 0xEE;
        px[i * 3 + 2] = uint8_t(100 + i);
    }
    const PixelFormat f({Red, 0, Green}, -1);
    // The offset 64 * 5 is the start of row 5 in a tile of 64 samples per row. The accessors match
    // the entries that are not gaps, so w[1] belongs to Green although Green is the third entry.
    deinterleave(w, px.data() + 0, f, 64 * 5, 64);
    EXPECT_EQ(static_cast<uint8_t*>(w[0].data())[64 * 5 + 7], 7);
    // Sample 7 of the row was given 100 + 7 for Green; the 0xEE of the gap must not appear in
    // either tile.
    EXPECT_EQ(static_cast<uint8_t*>(w[1].data())[64 * 5 + 7], 107);
    // Both writers leave tile 0 before it is opened again for reading.
    w[0].switchTo(-1);
    w[1].switchTo(-1);
    DataChannel::TileReadOnly ro[2] = {DataChannel::TileReadOnly(&r, 0), DataChannel::TileReadOnly(&g, 0)};
    std::vector<uint8_t> out(64 * 3, 0x55);
    interleave(out.data(), ro, f, 64 * 5, 64);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(out[i * 3], i);
        // The gap byte keeps the buffer's own 0x55, so interleaving skips it instead of clearing
        // it.
        ASSERT_EQ(out[i * 3 + 1], 0x55);
        ASSERT_EQ(out[i * 3 + 2], 100 + i);
    }
    std::vector<uint8_t> untouched(64 * 3, 0x55);
    // This format asks for Green in 16 bits while the channel is 8-bit. The call converts nothing
    // and leaves the buffer untouched, the matching Red included.
    interleave(untouched.data(), ro, PixelFormat({ChannelDesc{Red, -1}, ChannelDesc{Green, -2}}), 0, 64);
    EXPECT_EQ(untouched, std::vector<uint8_t>(64 * 3, 0x55));
}

TEST(ThreadLocalBuffer, GrowsAndKeepsOutgrownStorageForOuterUsers)
{
    auto* a = static_cast<uint8_t*>(threadLocalBuffer(100, false));
    // The request for 65536 bytes returns the same address as the one for 100, so small requests
    // already receive storage of that size. The true argument asks for zeroed bytes.
    auto* same = static_cast<uint8_t*>(threadLocalBuffer(65536, true));
    EXPECT_EQ(a, same);
    EXPECT_EQ(same[65535], 0);
    // The second buffer is separate storage, so one function can use both at the same time.
    auto* second = static_cast<uint8_t*>(threadLocalBuffer2(100, false));
    EXPECT_NE(second, a);
    a[0] = 42;
    // A nested user grows the buffer: the outer pointer stays usable.
    auto* big = static_cast<uint8_t*>(threadLocalBuffer(100000, true));
    EXPECT_NE(big, a);
    EXPECT_EQ(big[99999], 0);
    EXPECT_EQ(a[0], 42);
    // Writes the last byte of the outgrown block, to show that its whole length is still usable
    // and not just the part the first caller asked for.
    a[65535] = 1;
    // Later requests, small ones too, get the grown buffer, so the old pointer stays with whoever
    // already holds it.
    EXPECT_EQ(threadLocalBuffer(1000, false), big);
}

} // namespace PixelPlaneTestFile
