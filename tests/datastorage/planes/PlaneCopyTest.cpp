// Plane copies and fills against a per-pixel reference: which destination
// pixels each family writes, from where, converted how; the whole-plane
// shortcut; fills of formats into planes of other types.

#include "datastorage/planes/PlaneCopy.h"

#include "cmm/profile/Profile.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/Region.h"
#include "tests/datastorage/planes/PlaneTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace PlaneCopyTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::ChannelId;
using namespace Pelor::DataStorage::Test;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;
using Pelor::CMM::cProfile;

namespace {

const ChannelSet kRGB = ChannelSet::of({Red, Green, Blue});
const ChannelSet kRGBA = ChannelSet::of({Red, Green, Blue, Alpha});

// The element of a source image converted to the destination type.
std::vector<uint8_t> converted(const Image& img, int srcType, int x, int y, int dstType)
{
    std::vector<uint8_t> v(size_t(elementTypeSize(dstType)));
    // Converts a single element; a pair of types without a conversion fails the test here.
    EXPECT_TRUE(convertMemory(v.data(), img.at(x, y), dstType, srcType, 1));
    return v;
}

// Checks every channel of dst: a pixel for which `from` gives a source
// position holds the converted source element, every other pixel its old
// value.
void expectCopied(const PixelPlane& dst, const std::vector<Image>& before, const PixelPlane& src,
                  const std::vector<Image>& srcImages, ChannelSet copied,
                  const std::function<bool(int, int, int, int&, int&)>& from)
{
    // Visits every slot, not just the copied ones, so a stray write to another channel of dst is
    // noticed too.
    for (int id = 0; id < PixelPlane::kSlots; ++id) {
        const DataChannel* d = dst.channel(id);
        if (!d)
            continue;
        const Image got = readAll(*d);
        // Being named in the set is not enough: a channel the source lacks has to keep its old
        // pixels.
        const bool isCopied = copied.contains(id) && src.hasChannel(id);
        for (int y = 0; y < got.h; ++y)
            for (int x = 0; x < got.w; ++x) {
                int sx, sy;
                std::vector<uint8_t> want(got.at(x, y), got.at(x, y) + got.size);
                // The position is filled in by `from`, which is called just for copied channels;
                // sx and sy are read only after it has returned true.
                if (isCopied && from(id, x, y, sx, sy))
                    want = converted(srcImages[size_t(id)], src.channelType(id), sx, sy, d->elementType());
                else
                    want.assign(before[size_t(id)].at(x, y), before[size_t(id)].at(x, y) + got.size);
                // Elements are compared as bytes, so floats must match exactly. A failed ASSERT
                // leaves this helper but not the test that called it.
                ASSERT_EQ(0, std::memcmp(got.at(x, y), want.data(), want.size()))
                    << "channel " << id << " at " << x << "," << y;
            }
    }
}

// Corners run from -40 to 170 and sides from 1 to 90, so rectangles can overlap each other and
// stick out of the plane or miss it entirely. That exercises clipping as well as the region
// itself.
Region randomRegion(std::mt19937& rng, int n)
{
    std::uniform_int_distribution<int> pos(-40, 170), len(1, 90);
    Region r;
    for (int k = 0; k < n; ++k) {
        const int l = pos(rng), t = pos(rng);
        r.addRect(IRect(l, t, l + len(rng), t + len(rng)));
    }
    return r;
}

// Plain scan used as the reference for the copies; an empty region contains no pixel.
bool inRegion(const Region& r, int x, int y)
{
    for (const IRect& rect : r.rects())
        if (rect.contains(x, y))
            return true;
    return false;
}

} // namespace

TEST(PlaneCopy, WholePlaneCopySharesEveryChannel)
{
    // Both planes hold the same profile object, one of the conditions for sharing channels instead
    // of copying pixels.
    cProfile::ptr_t profile(new cProfile);
    PixelPlane src(kRGB, -1, ISize(130, 70), profile), dst(kRGB, -1, ISize(130, 70), profile);
    std::mt19937 rng(1);
    randomizePlane(src, rng);
    copyRect(dst, src, kRGB, src.rect(), IPoint());
    // Equal pointers show that the channels themselves are shared; equal pixels alone would not
    // prove the shortcut was taken.
    for (int id : {Red, Green, Blue})
        EXPECT_EQ(dst.channel(id), src.channel(id));
    EXPECT_EQ(dst.profile(), profile);

    // Region forms take the same shortcut.
    PixelPlane dst2(kRGB, -1, ISize(130, 70), profile);
    // With the region before the source it is given in destination coordinates, with the region
    // after the source in source coordinates. At offset zero the two mean the same.
    copyRegion(dst2, Region(src.rect()), src, kRGB, IPoint());
    EXPECT_EQ(dst2.channel(Green), src.channel(Green));
}

TEST(PlaneCopy, ShortcutNeedsEqualProfilesTypesSetsAndPalettes)
{
    cProfile::ptr_t a(new cProfile), b(new cProfile);
    PixelPlane src(kRGB, -1, ISize(100, 64), a);
    std::mt19937 rng(2);
    const auto images = randomizePlane(src, rng);
    // Each case breaks one condition of the shortcut and keeps the others, so a failure points at
    // the condition that was ignored.
    struct Case {
        const char* what;
        PixelPlane dst;
        ChannelSet set;
    } cases[] = {
        {"other profile", PixelPlane(kRGB, -1, ISize(100, 64), b), kRGB},
        {"other type", PixelPlane(kRGB, -2, ISize(100, 64), a), kRGB},
        {"fewer channels in the set", PixelPlane(kRGB, -1, ISize(100, 64), a), ChannelSet::of({Red})},
        {"more channels in the destination", PixelPlane(kRGBA, -1, ISize(100, 64), a), kRGB},
    };
    for (Case& c : cases) {
        // Remembered before the copy, to show that a channel outside the set is not even replaced
        // by another object.
        const DataChannel* blue = c.dst.channel(Blue);
        copyRect(c.dst, src, c.set, src.rect(), IPoint());
        EXPECT_NE(c.dst.channel(Red), src.channel(Red)) << c.what;
        EXPECT_NE(c.dst.profile().get(), nullptr) << c.what;
        if (!c.set.contains(Blue)) {
            EXPECT_EQ(c.dst.channel(Blue), blue) << c.what << ": Blue was touched";
        }
    }
    // Copying pixels from a plane with another profile leaves the destination its own.
    EXPECT_EQ(cases[0].dst.profile(), b);
    // Content: Red copied in every case (converted for the 16-bit plane).
    EXPECT_EQ(readAll(*cases[0].dst.channel(Red)).bytes, images[Red].bytes);
    // Only Red was in this case's set, so Green still has the content of a new image.
    EXPECT_EQ(readAll(*cases[2].dst.channel(Green)).bytes, Image(100, 64, 1).bytes);
    const Image wide = readAll(*cases[1].dst.channel(Red));
    // Going from 8 to 16 bits multiplies by 257, which maps the full range exactly: 0 stays 0, 1
    // becomes 257 and 255 becomes 65535.
    EXPECT_EQ(*reinterpret_cast<const uint16_t*>(wide.at(7, 9)), images[Red].at(7, 9)[0] * 257);
}

TEST(PlaneCopy, RectangleCopiesMatchTheReference)
{
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> pos(-60, 150), len(0, 160);
    for (int trial = 0; trial < 40; ++trial) {
        // Cycles through three destination types: trial 0 uses -3, trial 1 uses -2, trial 2 uses
        // -1, then again from the start.
        const int dstType = trial % 3 == 0 ? -3 : trial % 3 == 1 ? -2 : -1;
        PixelPlane src(kRGBA, -1, ISize(150, 130)), dst(kRGB, dstType, ISize(140, 100));
        // The destination has Mask, which the source lacks, and the source has Alpha, which the
        // destination lacks. Either may turn up in the random set and must then be skipped.
        dst.addChannel(Mask, dstType);
        const auto srcImages = randomizePlane(src, rng);
        const auto before = randomizePlane(dst, rng);
        // Masking random bits keeps the set to RGBA and Mask. It can come out empty, in which case
        // nothing may change.
        const ChannelSet set(uint32_t(rng()) & (kRGBA.bits() | (1u << Mask)));
        const IRect srcRect(pos(rng), pos(rng), 0, 0);
        // Only the corner of srcRect is used. The sides start at 0, so empty rectangles occur, as
        // do ones reaching beyond the source.
        const IRect r(srcRect.left, srcRect.top, srcRect.left + len(rng), srcRect.top + len(rng));
        const IPoint at(pos(rng), pos(rng));
        copyRect(dst, src, set, r, at);
        // Goes backwards from a destination pixel to its source: with at.x = 20 and r.left = 30,
        // destination column 25 reads source column 35. Pixels whose source lies outside the
        // rectangle or the plane keep their old value.
        expectCopied(dst, before, src, srcImages, set, [&](int, int x, int y, int& sx, int& sy) {
            sx = x - at.x + r.left;
            sy = y - at.y + r.top;
            return r.contains(sx, sy) && src.rect().contains(sx, sy);
        });
        EXPECT_FALSE(dst.hasChannel(Alpha)) << "a copy created a channel";
    }
}

TEST(PlaneCopy, NegativeDestinationPositionCopiesIntoTheCorner)
{
    PixelPlane src(kRGB, -1, ISize(100, 100)), dst(kRGB, -1, ISize(100, 100));
    std::mt19937 rng(4);
    const auto images = randomizePlane(src, rng);
    // Source pixel (10, 10) lands at (0, 0) and (99, 99) at (89, 89). Destination rows and columns
    // from 90 on have no source and stay 0.
    copyRect(dst, src, kRGB, src.rect(), IPoint(-10, -10));
    const Image got = readAll(*dst.channel(Green));
    EXPECT_EQ(got.at(0, 0)[0], images[Green].at(10, 10)[0]);
    EXPECT_EQ(got.at(89, 89)[0], images[Green].at(99, 99)[0]);
    EXPECT_EQ(got.at(95, 95)[0], 0);
}

TEST(PlaneCopy, RegionCopiesOnBothSidesMatchTheReference)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> off(-70, 70);
    for (int trial = 0; trial < 30; ++trial) {
        // The destination is narrower but taller than the source, so either plane can be the one
        // that limits the copy.
        PixelPlane src(kRGBA, -1, ISize(150, 130)), dstS(kRGBA, -3, ISize(130, 140));
        const auto srcImages = randomizePlane(src, rng);
        const auto before = randomizePlane(dstS, rng);
        // Copied before the first write, so both forms start from the same pixels. The second
        // check against `before` also fails if writing to dstS shows through in dstD.
        PixelPlane dstD(dstS);
        const Region region = randomRegion(rng, 4);
        const IPoint offset(off(rng), off(rng));
        const ChannelSet set = ChannelSet::of({Red, Blue, Alpha});

        // Here the region selects source pixels, which are then moved by the offset.
        copyRegion(dstS, src, set, region, offset);
        expectCopied(dstS, before, src, srcImages, set, [&](int, int x, int y, int& sx, int& sy) {
            sx = x - offset.x;
            sy = y - offset.y;
            return inRegion(region, sx, sy) && src.rect().contains(sx, sy);
        });

        // Here the region selects destination pixels, each fetched from its position minus the
        // offset. The check therefore tests the region at (x, y) and not at (sx, sy).
        copyRegion(dstD, region, src, set, offset);
        expectCopied(dstD, before, src, srcImages, set, [&](int, int x, int y, int& sx, int& sy) {
            sx = x - offset.x;
            sy = y - offset.y;
            return inRegion(region, x, y) && src.rect().contains(sx, sy);
        });
    }
}

TEST(PlaneCopy, TwoRectanglesMovedRightOrFetchedFromTheLeft)
{
    PixelPlane src(ChannelSet::of({Gray}), -1, ISize(100, 20));
    std::vector<uint8_t> ramp(100 * 20);
    // Rows are 100 wide, so each pixel holds its own column number and a copied value tells
    // directly which column it came from.
    for (int i = 0; i < 100 * 20; ++i)
        ramp[size_t(i)] = uint8_t(i % 100);
    setData(*src.channelForWrite(Gray), src.rect(), ramp.data(), 100);
    Region region;
    region.addRect(IRect(10, 0, 20, 5));
    region.addRect(IRect(50, 10, 60, 12));

    PixelPlane a(ChannelSet::of({Gray}), -1, ISize(100, 20)), b(a);
    copyRegion(a, src, ChannelSet::of({Gray}), region, IPoint(5, 0));
    copyRegion(b, region, src, ChannelSet::of({Gray}), IPoint(5, 0));
    const Image ga = readAll(*a.channel(Gray)), gb = readAll(*b.channel(Gray));
    // Source columns 10 to 19 move to 15 to 24, and 50 to 59 to 55 to 64. So 15 holds 10, 64 holds
    // 59, and 14 is untouched.
    EXPECT_EQ(ga.at(15, 0)[0], 10);
    EXPECT_EQ(ga.at(64, 11)[0], 59);
    EXPECT_EQ(ga.at(14, 0)[0], 0);
    // The destination columns stay where the region says and read five to the left: 10 gets 5 and
    // 59 gets 54, while 60 is outside the region.
    EXPECT_EQ(gb.at(10, 0)[0], 5);
    EXPECT_EQ(gb.at(59, 11)[0], 54);
    EXPECT_EQ(gb.at(60, 11)[0], 0);
}

TEST(PlaneCopy, SingleChannelForms)
{
    std::mt19937 rng(6);
    PixelPlane plane(kRGBA, -1, ISize(120, 90));
    const auto before = randomizePlane(plane, rng);
    DataChannel channel(ISize(80, 70), -2);
    Image ci(80, 70, 2);
    randomize(ci, rng);
    setData(channel, channel.rect(), ci.bytes.data(), ci.stride());
    const Region region = randomRegion(rng, 3);
    const IPoint offset(13, -7);

    // The 16-bit channel is converted to the plane's 8 bits. At offset (13, -7) it covers plane
    // columns 13 to 92 and rows up to 62; plane pixel (20, 0) reads channel pixel (7, 7).
    copyRegion(plane, region, channel, Alpha, offset);
    const Image got = readAll(*plane.channel(Alpha));
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const int sx = x - offset.x, sy = y - offset.y;
            const uint8_t want = inRegion(region, x, y) && channel.rect().contains(sx, sy)
                                     ? converted(ci, -2, sx, sy, -1)[0]
                                     : before[Alpha].at(x, y)[0];
            ASSERT_EQ(got.at(x, y)[0], want) << x << "," << y;
        }
    // A plane without the id is left alone.
    PixelPlane gray(ChannelSet::of({Gray}), -1, ISize(10, 10));
    copyRegion(gray, Region(IRect(0, 0, 10, 10)), channel, Alpha, IPoint());
    EXPECT_FALSE(gray.hasChannel(Alpha));

    DataChannel out(ISize(100, 100), -1);
    const Image blank = readAll(out);
    // The opposite direction, again with the region in destination coordinates. The earlier copy
    // wrote Alpha only, so before[Red] still describes the source.
    copyRegion(out, region, plane, Red, offset);
    const Image o = readAll(out);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const int sx = x - offset.x, sy = y - offset.y;
            const uint8_t want = inRegion(region, x, y) && plane.rect().contains(sx, sy) ? before[Red].at(sx, sy)[0]
                                                                                         : blank.at(x, y)[0];
            ASSERT_EQ(o.at(x, y)[0], want) << x << "," << y;
        }
}

TEST(PlaneCopy, CopyChannelsFollowsEachChannelsRegion)
{
    std::mt19937 rng(7);
    PixelPlane src(kRGBA, -1, ISize(100, 100)), dst(kRGBA, -1, ISize(100, 100));
    const auto srcImages = randomizePlane(src, rng);
    const auto before = randomizePlane(dst, rng);
    ChannelRegions regions;
    regions.addRect(ChannelSet::of({Red, Green}), IRect(0, 0, 30, 30));
    regions.addRect(ChannelSet::of({Alpha}), IRect(50, 50, 90, 60));
    const IPoint offset(4, 4);
    // Keeps the original pixels for the destination-side copy below, as dst is about to be
    // written.
    PixelPlane dst2(dst);
    copyChannels(dst, src, regions, offset);
    expectCopied(dst, before, src, srcImages, regions.flags(), [&](int id, int x, int y, int& sx, int& sy) {
        sx = x - offset.x;
        sy = y - offset.y;
        return src.rect().contains(sx, sy) && inRegion(regions.region(id), sx, sy);
    });

    // Destination-side with the colour region emptied: no colour channel.
    ChannelRegions alphaOnly(regions);
    // Red stands for the colour channels here, which share one region; clearing it leaves just the
    // Alpha rectangle.
    alphaOnly.regionForWrite(Red)->clear();
    copyChannels(dst2, alphaOnly, src, offset);
    EXPECT_EQ(readAll(*dst2.channel(Red)).bytes, before[Red].bytes);
    const Image a2 = readAll(*dst2.channel(Alpha));
    // The Alpha rectangle starts at (50, 50) in the destination, which offset 4 maps to source
    // (46, 46). Column 49 is outside it and keeps its old value.
    EXPECT_EQ(a2.at(50, 50)[0], srcImages[Alpha].at(46, 46)[0]);
    EXPECT_EQ(a2.at(49, 50)[0], before[Alpha].at(49, 50)[0]);
}

TEST(PlaneCopy, FromAPyramidLevel)
{
    std::mt19937 rng(8);
    PixelPlane plane(kRGB, -1, ISize(200, 150));
    randomizePlane(plane, rng);
    DataPyramid pyramid(plane);
    PixelPlane whole(kRGB, -1, ISize(200, 150));
    copyRect(whole, pyramid.level(0), kRGB, IRect(0, 0, 200, 150), IPoint());
    // Holds only if level 0 shares the plane's channels and the whole-plane copy then shares them
    // once more.
    EXPECT_EQ(whole.channel(Red), plane.channel(Red));

    // Level 1 brought up to date over the rectangle, then copied.
    PixelPlane part(kRGB, -1, ISize(50, 50));
    copyRect(part, pyramid.level(1), ChannelSet::of({Blue}), IRect(20, 10, 70, 60), IPoint());
    DataChannel half(ISize(100, 75), -1);
    // The whole level is requested only after the copy, so this read cannot be what prepared the
    // pixels the copy used.
    const Image level1 = readAll(*pyramid.level(1).channel(pyramid.level(1).rect(), Blue));
    const Image got = readAll(*part.channel(Blue));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(got.at(x, y)[0], level1.at(x + 20, y + 10)[0]);
    EXPECT_EQ(readAll(*part.channel(Red)).bytes, Image(50, 50, 1).bytes);
}

// ---------------------------------------------------------------------------
// Fills

TEST(PlaneFill, FormatValuesAreConvertedToEachChannel)
{
    PixelPlane plane(kRGBA, -3, ISize(100, 80));
    const uint8_t bgra[4] = {10, 20, 30, 40};
    // Clipped to the plane, the rectangle covers columns 0 to 69 and rows 10 to 79; the samples
    // below sit just inside and just outside those edges.
    fillRect(plane, IRect(-5, 10, 70, 90), bgra, PixelFormat::BGRA8());
    const struct {
        int id;
        uint8_t v;
    } want[] = {{Blue, 10}, {Green, 20}, {Red, 30}, {Alpha, 40}};
    for (const auto& w : want) {
        const Image img = readAll(*plane.channel(w.id));
        float f;
        std::memcpy(&f, img.at(0, 10), 4);
        // Compared exactly, so the expected value is formed by multiplying with the reciprocal;
        // dividing by 255 could round differently.
        EXPECT_EQ(f, float(w.v) * (1.0f / 255.0f)) << w.id;
        std::memcpy(&f, img.at(69, 79), 4);
        EXPECT_EQ(f, float(w.v) * (1.0f / 255.0f)) << w.id;
        std::memcpy(&f, img.at(70, 79), 4);
        EXPECT_EQ(f, 0.0f);
        std::memcpy(&f, img.at(0, 9), 4);
        EXPECT_EQ(f, 0.0f);
    }

    // A null pixel fills with zero. Each channel must then hold the common uniform tile, which the
    // pointer comparison shows.
    fillRect(plane, plane.rect(), nullptr, PixelFormat::BGRA8());
    // All bits zero is also the float 0.0, so this integer can serve as the element for the float
    // type.
    const uint32_t zero = 0;
    for (int id : {Red, Green, Blue, Alpha})
        EXPECT_EQ(plane.channel(id)->tileAt(0), uniformTileOf(-3, &zero));
}

TEST(PlaneFill, RegionsAreClippedAndFollowEachChannel)
{
    PixelPlane plane(kRGBA, -1, ISize(90, 70));
    const uint8_t rgba[4] = {1, 2, 3, 4};
    const PixelFormat format{{Red, -1}, {Green, -1}, {Blue, -1}, {Alpha, -1}};
    Region region;
    // Both rectangles reach over the edge: the first is cut to columns and rows 0 to 4, the second
    // to columns 80 to 89 and rows 60 to 69.
    region.addRect(IRect(-10, -10, 5, 5));
    region.addRect(IRect(80, 60, 200, 200));
    fillRegion(plane, region, rgba, format);
    const Image g = readAll(*plane.channel(Green));
    EXPECT_EQ(g.at(0, 0)[0], 2);
    EXPECT_EQ(g.at(4, 4)[0], 2);
    EXPECT_EQ(g.at(5, 4)[0], 0);
    EXPECT_EQ(g.at(89, 69)[0], 2);

    ChannelRegions regions;
    regions.addRect(ChannelSet::of({Alpha}), IRect(20, 20, 30, 30));
    // Added for Blue alone, yet Red is filled there too, because the colour channels share a
    // region. Alpha keeps its separate one.
    regions.addRect(ChannelSet::of({Blue}), IRect(40, 40, 50, 50));
    const uint8_t other[4] = {9, 9, 9, 9};
    fillRegions(plane, regions, other, format);
    EXPECT_EQ(readAll(*plane.channel(Alpha)).at(25, 25)[0], 9);
    EXPECT_EQ(readAll(*plane.channel(Alpha)).at(45, 45)[0], 0);
    EXPECT_EQ(readAll(*plane.channel(Red)).at(45, 45)[0], 9);
    EXPECT_EQ(readAll(*plane.channel(Red)).at(25, 25)[0], 0);
    // The format decides the channels; a plane lacking one is not extended.
    PixelPlane gray(ChannelSet::of({Gray}), -1, ISize(10, 10));
    // None of the format's channels exist in this plane, so the fill neither writes nor adds
    // anything.
    fillRect(gray, gray.rect(), rgba, format);
    EXPECT_EQ(gray.channelCount(), 1);
}

TEST(PlaneFill, UnconvertibleFillIsRefusedBeforeWriting)
{
    PixelPlane plane(ChannelSet::of({Red}), -1, ISize(64, 64));
    plane.addChannel(UserType0, 3);
    const uint8_t pixel[4] = {1, 2, 3, 4};
    // Red could be filled and comes first, the second channel has no conversion from -1 to 3. Red
    // still being 0 afterwards, not 1, shows that all channels are checked before any is written.
    const PixelFormat format{{Red, -1}, {UserType0, -1}};
    EXPECT_THROW(fillRect(plane, plane.rect(), pixel, format), std::invalid_argument);
    EXPECT_EQ(readAll(*plane.channel(Red)).at(0, 0)[0], 0);
}

} // namespace PlaneCopyTestFile
