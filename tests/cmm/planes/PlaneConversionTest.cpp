// Colour-converted plane copies: the converted values against Little CMS
// over the same profiles, and the copy geometry (clipping, placement, tile
// walking, uniform tiles, plain channels) against a per-pixel reference that
// converts one source pixel at a time through the same processing.

#include "cmm/planes/PlaneConversion.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/Region.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/datastorage/planes/PlaneTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PlaneConversionTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::ChannelId;
using namespace Pelor::CMM::Test;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::Test::Image;
using Pelor::CMM::Test::readAll;
using Pelor::DataStorage::Test::readAll;
using Pelor::DataStorage::Test::readElement;

namespace {

constexpr int U8 = ElementType::UInt8, U16 = ElementType::UInt16, F32 = ElementType::Float;
const ChannelSet kRGB = ChannelSet::of({Red, Green, Blue});
const ChannelSet kRGBA = ChannelSet::of({Red, Green, Blue, Alpha});

// Returns an empty pointer for empty bytes as well as for bytes that do not load, so callers can
// treat both alike and skip.
cProfile::ptr_t loadProfile(const QByteArray& bytes)
{
    cProfile::ptr_t p(new cProfile);
    if (bytes.isEmpty() || !p->LoadFromMemory(bytes.constData(), bytes.size()))
        return {};
    return p;
}

// Functions rather than stored bytes, so a table of test cases can hold pointers to them and the
// files are read when a test runs. This readAll is the overload that yields a byte array; the one
// for channels comes from the storage tests.
QByteArray srgbBytes() { return readAll(systemProfile("sRGB.icc")); }
QByteArray adobeBytes() { return readAll(systemProfile("compatibleWithAdobeRGB1998.icc")); }
QByteArray grayBytes() { return readAll(systemProfile("Gray.icc")); }

// A plane of random content with uniform areas: one whole tile, and a
// rectangle across tile borders, each in one colour.
PixelPlane testPlane(ChannelSet set, int type, const ISize& size, const cProfile::ptr_t& profile, unsigned seed)
{
    PixelPlane plane(set, type, size, profile);
    std::mt19937 rng(seed);
    Pelor::DataStorage::Test::randomizePlane(plane, rng);
    // Runs after the random fill, which would otherwise overwrite the uniform areas. Each slot is
    // tried, and a channel the plane does not have comes back as null.
    for (int id = 0; id < PixelPlane::kSlots; ++id) {
        DataChannel* c = plane.channelForWrite(id);
        if (!c)
            continue;
        // Four bytes hold the widest element used here, a float; narrower types fill only the
        // first one or two. The value is derived from the channel id so that swapped channels can
        // show in the uniform areas too.
        uint8_t value[4];
        const float f = float(id) / 20.0f;
        const uint16_t v16 = uint16_t(id * 3000);
        const uint8_t v8 = uint8_t(id * 40);
        if (type == F32)
            std::memcpy(value, &f, 4);
        else if (type == U16)
            std::memcpy(value, &v16, 2);
        else
            value[0] = v8;
        // With 64-pixel tiles this is exactly the second tile of the top row, while the next
        // rectangle crosses the border at x = 64 and, in a plane tall enough, the one at y = 128.
        c->fillRect(IRect(64, 0, 128, 64), value);
        c->fillRect(IRect(10, 70, 100, 140), value);
    }
    return plane;
}

// One pixel of the plane in the format, read element by element.
std::vector<uint8_t> pixelOf(const PixelPlane& plane, const PixelFormat& format, int x, int y)
{
    // The plane must hold each channel that the format names. Elements go to the offsets the
    // format gives, so the result has the byte layout that the processing expects for one pixel.
    std::vector<uint8_t> pixel(size_t(format.pixelSize()), 0);
    for (int k = 0; k < format.count(); ++k)
        readElement(*plane.channel(format.id(k)), x, y, pixel.data() + format.offset(k));
    return pixel;
}

// The per-pixel reference: it gathers one source pixel and converts it with a count of 1, so no
// tile walking, clipping or batching takes part in the expected value. The formats come from the
// transform's own words and not from the planes, so they follow what the processing reads and
// writes.
struct Converter {
    ProcessingPtr processing;
    PixelFormat in, out;

    explicit Converter(ProcessingPtr p) : processing(std::move(p))
    {
        in = pixelFormatFromCMMFormat(processing->Transform()->inputFormat);
        out = pixelFormatFromCMMFormat(processing->Transform()->outputFormat);
    }
    // The source pixel (x, y) converted alone.
    std::vector<uint8_t> operator()(const PixelPlane& src, int x, int y) const
    {
        const std::vector<uint8_t> pixel = pixelOf(src, in, x, y);
        std::vector<uint8_t> result(size_t(out.pixelSize()), 0);
        processing->transform(pixel.data(), result.data(), 1);
        return result;
    }
};

// Every element of every channel of both planes, as bytes.
std::vector<Image> snapshot(const PixelPlane& plane)
{
    // Indexed by channel id: an absent channel gets an empty image, so that the images behind it
    // keep their places.
    std::vector<Image> images;
    for (int id = 0; id < PixelPlane::kSlots; ++id)
        images.push_back(plane.channel(id) ? readAll(*plane.channel(id)) : Image(0, 0, 1));
    return images;
}

// Expects the destination's channels of the output format to hold, inside
// `area` (destination coordinates), the converted source pixel at the point
// minus `shift`, and the earlier content everywhere else.
void expectConverted(const PixelPlane& dst, const std::vector<Image>& before, const PixelPlane& src,
                     const Converter& convert, const std::function<bool(int, int)>& inside, const IPoint& shift)
{
    // Walks the destination, so parts of a copy that fall outside it are left out without a
    // separate clip. A failed assertion ends this function only; the calling test goes on.
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x) {
            const bool in = inside(x, y);
            std::vector<uint8_t> want;
            // Converted only when inside, because elsewhere the point minus the shift may lie
            // outside the source.
            if (in)
                want = convert(src, x - shift.x, y - shift.y);
            for (int k = 0; k < convert.out.count(); ++k) {
                const int id = convert.out.id(k);
                const int size = convert.out.elementSize(k);
                uint8_t got[4];
                readElement(*dst.channel(id), x, y, got);
                // Bytes are compared, not numbers, so the plane copy must match the one-pixel
                // conversion bit for bit, floats included.
                const uint8_t* expected = in ? want.data() + convert.out.offset(k) : before[size_t(id)].at(x, y);
                ASSERT_EQ(0, std::memcmp(got, expected, size_t(size)))
                    << "channel " << id << " at " << x << "," << y << (in ? " (converted)" : " (untouched)");
            }
        }
}

// A processing that counts the pixels it converts (tiles are converted on
// several threads at once).
class CountingProcessing : public CMM::cProcessing {
public:
    // The handle is read through inner_, as the parameter has been moved from by then. Sharing it
    // makes the wrapper stand for the same transform as the inner processing; Converter later
    // reads the formats from the wrapper.
    explicit CountingProcessing(ProcessingPtr inner) : inner_(std::move(inner)) { xformHandle = inner_->xformHandle; }
    void transform(const void* src, void* dst, int count) override
    {
        ++calls;
        pixels += count;
        inner_->transform(src, dst, count);
    }
    // The conversion runs tiles on several threads at once.
    std::atomic<int> calls{0};
    std::atomic<long> pixels{0};

private:
    ProcessingPtr inner_;
};

class PlaneConversion : public ::testing::Test {
protected:
    // A skip in SetUp keeps the test body from running, so the tests below can use both profiles
    // without checking them.
    void SetUp() override
    {
        srgb = loadProfile(srgbBytes());
        adobe = loadProfile(adobeBytes());
        if (!srgb || !adobe)
            GTEST_SKIP() << "the system's sRGB and Adobe RGB profiles are missing";
    }
    cProfile::ptr_t srgb, adobe;
};

} // namespace

// ---------------------------------------------------------------------------
// Values against Little CMS

struct LcmsCase {
    const char* name;
    int type;
    ChannelSet srcSet, dstSet;
    QByteArray (*srcProfile)();
    QByteArray (*dstProfile)();
    // These must describe the same memory layout as a PixelFormat of the sets and type above,
    // because both engines read one packed source buffer and their outputs are compared element by
    // element.
    cmsUInt32Number srcLcms, dstLcms;
    // 8-bit: in sample units; deeper: as a difference in Lab (the bound the
    // engine's own tests hold its 16-bit and float transforms to).
    double tolerance;
};

class PlaneConversionVsLcms : public ::testing::TestWithParam<LcmsCase> {};

TEST_P(PlaneConversionVsLcms, EveryPixelAgrees)
{
    const LcmsCase& c = GetParam();
    const QByteArray srcBytes = c.srcProfile(), dstBytes = c.dstProfile();
    cProfile::ptr_t srcProfile = loadProfile(srcBytes), dstProfile = loadProfile(dstBytes);
    if (!srcProfile || !dstProfile)
        GTEST_SKIP() << "profile missing";
    // Gives 3 x 2 tiles, the last column 22 pixels wide and the last row 33 high, so partial tiles
    // are compared too.
    const ISize size(150, 97); // not multiples of 64
    const PixelPlane src = testPlane(c.srcSet, c.type, size, srcProfile, 7);
    PixelPlane dst(c.dstSet, c.type, size, dstProfile);
    copyConverted(dst, src, src.rect(), IPoint());

    // The engine's defaults: perceptual intent with black-point compensation.
    LcmsProfile in = lcmsOpen(srcBytes), out = lcmsOpen(dstBytes);
    LcmsTransform t(cmsCreateTransform(in.get(), c.srcLcms, out.get(), c.dstLcms, INTENT_PERCEPTUAL,
                                       cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE));
    ASSERT_TRUE(t);
    const PixelFormat srcFormat(c.srcSet, c.type), dstFormat(c.dstSet, c.type);
    std::vector<uint8_t> srcPixels(size_t(size.w) * size.h * srcFormat.pixelSize());
    std::vector<uint8_t> ours(size_t(size.w) * size.h * dstFormat.pixelSize()), theirs(ours.size());
    // Reading the source back through getData gives Little CMS the very samples the plane holds.
    // Stride 0 stands for rows without gaps, which lets one cmsDoTransform call cover the whole
    // image.
    getData(src, src.rect(), srcPixels.data(), 0, srcFormat);
    getData(dst, dst.rect(), ours.data(), 0, dstFormat);
    cmsDoTransform(t.get(), srcPixels.data(), theirs.data(), cmsUInt32Number(size.w * size.h));

    double worst = 0, shadowWorst = 0;
    if (c.type == U8) {
        for (size_t i = 0; i < ours.size(); ++i)
            worst = std::max(worst, std::fabs(double(ours[i]) - double(theirs[i])));
    } else {
        // Deeper samples are compared as colours (difference in Lab through
        // the output profile); the engine's precalculated shadows follow
        // Little CMS's float pipeline more loosely.
        LcmsProfile lab(cmsCreateLab4Profile(nullptr));
        LcmsTransform toLab(cmsCreateTransform(out.get(), c.dstLcms, lab.get(), TYPE_Lab_DBL,
                                               INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE));
        const size_t n = size_t(size.w) * size.h;
        std::vector<cmsCIELab> a(n), b(n);
        cmsDoTransform(toLab.get(), ours.data(), a.data(), cmsUInt32Number(n));
        cmsDoTransform(toLab.get(), theirs.data(), b.data(), cmsUInt32Number(n));
        // The split uses the L of Little CMS, the reference: at 19.9 a pixel may be off by up to
        // 8, at 20 it must keep the tolerance of the case.
        for (size_t i = 0; i < n; ++i) {
            const double d = cmsDeltaE(&a[i], &b[i]);
            if (b[i].L < 20)
                shadowWorst = std::max(shadowWorst, d);
            else
                worst = std::max(worst, d);
        }
    }
    EXPECT_LE(shadowWorst, 8.0) << c.name << " in the shadows";
    // Goes into the test report on a pass too, so a slow drift towards the tolerance can be seen.
    RecordProperty("worst", std::to_string(worst));
    EXPECT_LE(worst, c.tolerance) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, PlaneConversionVsLcms,
    ::testing::Values(LcmsCase{"sRGB to Adobe RGB 8-bit", U8, kRGB, kRGB, srgbBytes, adobeBytes, TYPE_RGB_8, TYPE_RGB_8, 1},
                      LcmsCase{"Adobe RGB to sRGB 8-bit", U8, kRGB, kRGB, adobeBytes, srgbBytes, TYPE_RGB_8, TYPE_RGB_8, 1},
                      LcmsCase{"sRGB to Adobe RGB 16-bit", U16, kRGB, kRGB, srgbBytes, adobeBytes, TYPE_RGB_16,
                               TYPE_RGB_16, 1.0},
                      LcmsCase{"sRGB to Adobe RGB float", F32, kRGB, kRGB, srgbBytes, adobeBytes, TYPE_RGB_FLT,
                               TYPE_RGB_FLT, 0.5},
                      LcmsCase{"sRGB to grey 8-bit", U8, kRGB, ChannelSet::of({Gray}), srgbBytes, grayBytes, TYPE_RGB_8,
                               TYPE_GRAY_8, 1},
                      LcmsCase{"grey to sRGB 16-bit", U16, ChannelSet::of({Gray}), kRGB, grayBytes, srgbBytes,
                               TYPE_GRAY_16, TYPE_RGB_16, 1.0}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores and must be unique: "sRGB to
        // Adobe RGB 8-bit" becomes sRGB_to_Adobe_RGB_8_bit.
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// ---------------------------------------------------------------------------
// Geometry against a per-pixel reference

struct Placement {
    // May reach outside the source. dstPos is where its top left corner goes before any clipping,
    // so cutting off a part does not move the rest.
    IRect srcRect;
    IPoint dstPos;
};

// Takes the parameter interface alone, as TestWithParam would bring in a second ::testing::Test
// base beside the fixture's.
class ProcessRectPlacement : public PlaneConversion, public ::testing::WithParamInterface<Placement> {};

TEST_P(ProcessRectPlacement, ConvertsExactlyTheMappedPixels)
{
    const Placement& c = GetParam();
    const PixelPlane src = testPlane(kRGBA, U8, ISize(200, 150), srgb, 11);
    PixelPlane dst = testPlane(ChannelSet::of({Red, Green, Blue, Mask}), U16, ISize(170, 133), adobe, 12);
    const auto before = snapshot(dst);
    const ProcessingPtr p = makeColorConversion(src, dst);
    ASSERT_TRUE(p);
    const Converter convert(p);
    EXPECT_EQ(convert.in, PixelFormat(kRGB, U8)) << "only the colour channels are converted";
    processRect(dst, src, p.get(), c.srcRect, c.dstPos);

    // Taken from the unclipped rectangle. For srcRect (-20, -10, 60, 50) at (100, 100) the shift
    // is (120, 110), so the first existing source pixel, (0, 0), lands at (120, 110), and
    // destination columns 100 to 119 stay untouched.
    const IPoint shift(c.dstPos.x - c.srcRect.left, c.dstPos.y - c.srcRect.top);
    const IRect from = c.srcRect.intersected(src.rect());
    expectConverted(
        dst, before, src, convert, [&](int x, int y) { return from.contains(x - shift.x, y - shift.y); }, shift);
    // Channels outside the processing stay as they were.
    EXPECT_EQ(readAll(*dst.channel(Mask)).bytes, before[Mask].bytes);
}

// The destination is 170 x 133, so position (169, 132) leaves a single pixel to convert and (170,
// 0) none; the last rectangle has no width. The third case puts one whole tile exactly onto
// another, while (3, 5) and (37, 61) set source and destination tile borders apart.
INSTANTIATE_TEST_SUITE_P(Placements, ProcessRectPlacement,
                         ::testing::Values(Placement{IRect(0, 0, 200, 150), IPoint(0, 0)},
                                           Placement{IRect(10, 20, 150, 140), IPoint(-30, 0)},
                                           Placement{IRect(0, 0, 64, 64), IPoint(64, 64)},
                                           Placement{IRect(64, 0, 128, 128), IPoint(3, 5)},
                                           Placement{IRect(5, 3, 190, 147), IPoint(37, 61)},
                                           Placement{IRect(100, 100, 300, 300), IPoint(0, 0)},
                                           Placement{IRect(-20, -10, 60, 50), IPoint(100, 100)},
                                           Placement{IRect(0, 0, 200, 150), IPoint(169, 132)},
                                           Placement{IRect(0, 0, 200, 150), IPoint(170, 0)},
                                           Placement{IRect(30, 30, 30, 90), IPoint(0, 0)}));

TEST_F(PlaneConversion, UniformSourceTilesAreConvertedOnceAndStayUniform)
{
    PixelPlane src(kRGB, U8, ISize(130, 130), srgb);
    const uint8_t r = 200, g = 30, b = 90;
    src.channelForWrite(Red)->fillRect(src.rect(), &r);
    src.channelForWrite(Green)->fillRect(src.rect(), &g);
    src.channelForWrite(Blue)->fillRect(src.rect(), &b);
    // One tile of mixed content.
    const uint8_t other = 0;
    // One pixel is enough to end the uniformity of tile 4, the middle of the 3 x 3 tiles. The
    // other two channels stay uniform there, yet the tile has to be converted whole.
    src.channelForWrite(Green)->fillRect(IRect(70, 70, 71, 71), &other);
    PixelPlane dst(kRGB, U8, src.size(), adobe);
    // The raw pointer gives access to the counters; it stays valid as long as p, which takes
    // ownership.
    auto* counting = new CountingProcessing(makeColorConversion(src, dst));
    const ProcessingPtr p(counting);
    processRect(dst, src, p.get(), src.rect(), IPoint());

    // Eight uniform tiles converted one pixel each; the mixed tile whole.
    EXPECT_EQ(counting->pixels.load(), 8 + 64 * 64);
    // Built and used after the count is checked, because convert goes through the counting
    // processing too and would add to it.
    const Converter convert(p);
    const auto want = convert(src, 0, 0);
    for (int t = 0; t < 9; ++t) {
        if (t == 4)
            continue;
        for (int k = 0; k < 3; ++k) {
            const DataChannel& c = *dst.channel(convert.out.id(k));
            ASSERT_TRUE(c.isTileUniform(t)) << "tile " << t;
            uint8_t v;
            c.tileValue(t, &v);
            EXPECT_EQ(v, want[size_t(k)]);
        }
    }
    // Unaligned: the pieces of a uniform source tile hold its one colour.
    PixelPlane shifted(kRGB, U8, src.size(), adobe);
    const auto before = snapshot(shifted);
    processRect(shifted, src, p.get(), src.rect(), IPoint(17, 9));
    expectConverted(
        shifted, before, src, convert, [](int x, int y) { return x >= 17 && y >= 9; }, IPoint(17, 9));
}

TEST_F(PlaneConversion, SameProfileAndChannelsCopyPlainlySharingTiles)
{
    const PixelPlane src = testPlane(kRGBA, U8, ISize(130, 70), srgb, 3);
    PixelPlane dst(kRGBA, U8, src.size(), srgb);
    // An empty processing is the sign that no colour conversion is needed; copyConverted then has
    // to copy the channels directly.
    EXPECT_FALSE(makeColorConversion(src, dst));
    copyConverted(dst, src, src.rect(), IPoint());
    // Equal results from tileAt mean that the storage itself is shared, not just the content. 130
    // x 70 pixels make 3 x 2 = 6 tiles.
    for (int id : {Red, Green, Blue, Alpha})
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(dst.channel(id)->tileAt(t), src.channel(id)->tileAt(t)) << id << " tile " << t;
    // Element types alone are no conversion either: 8-bit into 16-bit.
    PixelPlane wide(kRGB, U16, src.size(), srgb);
    EXPECT_FALSE(makeColorConversion(src, wide));
    copyConverted(wide, src, src.rect(), IPoint());
    uint16_t v;
    uint8_t u;
    readElement(*wide.channel(Green), 100, 50, &v);
    readElement(*src.channel(Green), 100, 50, &u);
    // Widening repeats the byte, so 200 would become 51400, exactly 200 / 255 of full scale.
    EXPECT_EQ(v, u * 257);
}

TEST_F(PlaneConversion, AlphaIsCopiedBesideTheConvertedColours)
{
    const PixelPlane src = testPlane(kRGBA, U8, ISize(100, 80), srgb, 5);
    PixelPlane dst(kRGBA, F32, src.size(), adobe);
    const auto before = snapshot(dst);
    copyConverted(dst, src, src.rect(), IPoint());
    const Converter convert(makeColorConversion(src, dst));
    expectConverted(
        dst, before, src, convert, [](int, int) { return true; }, IPoint());
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            uint8_t a;
            float f;
            readElement(*src.channel(Alpha), x, y, &a);
            readElement(*dst.channel(Alpha), x, y, &f);
            ASSERT_FLOAT_EQ(f, float(a) / 255.0f) << x << "," << y;
        }
}

TEST_F(PlaneConversion, RegionCopyConvertsEachRectangleToItsPlace)
{
    const PixelPlane src = testPlane(kRGBA, U16, ISize(160, 120), adobe, 9);
    PixelPlane dst = testPlane(kRGBA, U8, ISize(150, 110), srgb, 10);
    const auto before = snapshot(dst);
    Region region;
    // Moved by (7, -5), this rectangle loses its top five rows, and the next one ends at (167,
    // 115), past the 150 x 110 destination, so both are clipped.
    region.addRect(IRect(0, 0, 70, 30));
    region.addRect(IRect(80, 40, 160, 120));
    const IPoint offset(7, -5);
    copyConverted(dst, src, region, offset);
    const Converter convert(makeColorConversion(src, dst));
    auto inside = [&](int x, int y) {
        for (const IRect& r : region.rects())
            if (r.contains(x - offset.x, y - offset.y))
                return true;
        return false;
    };
    expectConverted(dst, before, src, convert, inside, offset);
    // Alpha plainly, 16-bit to 8-bit, over the same pixels.
    for (int y = 0; y < dst.height(); ++y)
        for (int x = 0; x < dst.width(); ++x) {
            uint8_t got;
            readElement(*dst.channel(Alpha), x, y, &got);
            if (inside(x, y)) {
                uint16_t a;
                readElement(*src.channel(Alpha), x - offset.x, y - offset.y, &a);
                ASSERT_EQ(got, std::floor(a * 255.0 / 65535.0 + 0.5)) << x << "," << y;
            } else {
                ASSERT_EQ(got, *before[Alpha].at(x, y)) << x << "," << y;
            }
        }
}

TEST_F(PlaneConversion, PyramidCopyEqualsThePlaneCopy)
{
    const PixelPlane src = testPlane(kRGBA, U8, ISize(300, 200), srgb, 13);
    DataPyramid pyramid(src);
    PixelPlane fromPlane(kRGBA, U16, ISize(250, 180), adobe);
    PixelPlane fromPyramid(kRGBA, U16, ISize(250, 180), adobe);
    // The 260 columns run from -5 to 255 in a destination 250 wide, and the 180 rows from 3 to 183
    // in one 180 high, so both calls have to cut the copy on three sides.
    copyConverted(fromPlane, src, IRect(20, 10, 280, 190), IPoint(-5, 3));
    copyConverted(fromPyramid, pyramid, IRect(20, 10, 280, 190), IPoint(-5, 3));
    for (int id : {Red, Green, Blue, Alpha})
        EXPECT_EQ(readAll(*fromPyramid.channel(id)).bytes, readAll(*fromPlane.channel(id)).bytes) << id;
}

TEST_F(PlaneConversion, GetDataConvertedWritesTheRequestedRowsInsideThePlane)
{
    const PixelPlane plane = testPlane(kRGBA, U16, ISize(140, 100), adobe, 21);
    cProfile::ptr_t from = adobe, to = srgb;
    const ProcessingPtr p =
        createCMMProcessing(PixelFormat(kRGBA, U16), from, PixelFormat::BGRA8(), to, sXFormOptions());
    ASSERT_TRUE(p);
    const Converter convert(p);
    const IRect rect(-10, -5, 150, 90); // partly outside
    const int ps = 4;
    // The buffer stands for the whole requested rectangle, the part outside the plane included, so
    // plane pixel (0, 0) belongs at row 5, column 10, which is byte (5 x 160 + 10) x 4 = 3240. The
    // fill shows whether anything is written where the plane has no pixels.
    std::vector<uint8_t> buffer(size_t(rect.width()) * rect.height() * ps, 0xCD);
    getDataConverted(plane, rect, buffer.data(), 0, p.get());
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const uint8_t* got = &buffer[(size_t(y - rect.top) * rect.width() + size_t(x - rect.left)) * ps];
            if (plane.rect().contains(x, y)) {
                // Here alpha does pass through the processing, as the extra value of both formats,
                // so all four bytes come from the reference.
                const auto want = convert(plane, x, y);
                ASSERT_EQ(0, std::memcmp(got, want.data(), 4)) << x << "," << y;
            } else {
                for (int k = 0; k < ps; ++k)
                    ASSERT_EQ(got[k], 0xCD) << x << "," << y;
            }
        }
}

TEST_F(PlaneConversion, SetDataConvertedWritesOnlyTheOutputChannels)
{
    PixelPlane plane = testPlane(ChannelSet::of({Red, Green, Blue, Alpha, Mask}), U16, ISize(130, 90), adobe, 23);
    const auto before = snapshot(plane);
    cProfile::ptr_t from = srgb, to = adobe;
    const PixelFormat bgr({Blue, Green, Red}, U8);
    const ProcessingPtr p = createCMMProcessing(bgr, from, PixelFormat(kRGB, U16), to, sXFormOptions());
    ASSERT_TRUE(p);
    const IRect rect(50, 20, 200, 100);
    // In bytes. A row of 150 pixels takes 450 of the 487, so a copy that ignored the stride would
    // read from the wrong place after the first row.
    const int stride = 160 * 3 + 7;
    std::vector<uint8_t> buffer(size_t(stride) * rect.height());
    std::mt19937 rng(4);
    for (auto& v : buffer)
        v = uint8_t(rng());
    setDataConverted(plane, rect, buffer.data(), stride, p.get());

    const PixelFormat out = pixelFormatFromCMMFormat(p->Transform()->outputFormat);
    for (int y = 0; y < plane.height(); ++y)
        for (int x = 0; x < plane.width(); ++x) {
            const bool in = rect.contains(x, y);
            uint16_t want[3];
            // want is filled only inside the rectangle and is read only there. Plane pixel (60,
            // 21) comes from byte 487 + 10 x 3 = 517 of the buffer.
            if (in)
                p->transform(&buffer[size_t(y - rect.top) * stride + size_t(x - rect.left) * 3], want, 1);
            for (int k = 0; k < 3; ++k) {
                uint16_t got;
                readElement(*plane.channel(out.id(k)), x, y, &got);
                uint16_t expected;
                std::memcpy(&expected, before[size_t(out.id(k))].at(x, y), 2);
                ASSERT_EQ(got, in ? want[k] : expected) << out.id(k) << " at " << x << "," << y;
            }
        }
    EXPECT_EQ(readAll(*plane.channel(Alpha)).bytes, before[Alpha].bytes);
    EXPECT_EQ(readAll(*plane.channel(Mask)).bytes, before[Mask].bytes);
}

TEST_F(PlaneConversion, MissingChannelsAndUnnamedExtrasAreRefused)
{
    const PixelPlane src = testPlane(kRGB, U8, ISize(70, 70), srgb, 31);
    PixelPlane full(kRGB, U8, src.size(), adobe);
    const ProcessingPtr p = makeColorConversion(src, full);
    ASSERT_TRUE(p);
    PixelPlane lacking(ChannelSet::of({Red, Green}), U8, src.size(), adobe);
    const auto before = snapshot(lacking);
    EXPECT_THROW(processRect(lacking, src, p.get(), src.rect(), IPoint()), std::invalid_argument);
    // Red exists in this plane, so it would show a partial write: the channels have to be checked
    // before the first pixel is stored.
    EXPECT_EQ(snapshot(lacking)[Red].bytes, before[Red].bytes);
    PixelPlane wrongType(kRGB, U16, src.size(), adobe);
    EXPECT_THROW(processRect(wrongType, src, p.get(), src.rect(), IPoint()), std::invalid_argument);
    std::vector<uint8_t> buffer(70 * 70 * 3);
    // The reading side follows the same rule: Blue is an input of the processing and this plane
    // has none.
    EXPECT_THROW(getDataConverted(lacking, lacking.rect(), buffer.data(), 0, p.get()), std::invalid_argument);

    // A layout with two extra channels cannot name them from its word: the
    // buffers would not match the channels, so nothing is converted.
    cProfile::ptr_t from = srgb, to = adobe;
    const PixelFormat twoExtras({Red, Green, Blue, Alpha, Mask}, U8);
    const ProcessingPtr extras = createCMMProcessing(twoExtras, from, twoExtras, to, sXFormOptions());
    // Creating the processing works; it is the two calls below that decline, and unlike the
    // missing channel they do so by doing nothing instead of throwing.
    ASSERT_TRUE(extras);
    PixelPlane plane = testPlane(ChannelSet::of({Red, Green, Blue, Alpha, Mask}), U8, ISize(40, 40), srgb, 33);
    std::vector<uint8_t> out(40 * 40 * 5, 0xAB);
    getDataConverted(plane, plane.rect(), out.data(), 0, extras.get());
    EXPECT_EQ(std::count(out.begin(), out.end(), 0xAB), long(out.size()));
    const auto planeBefore = snapshot(plane);
    // out still holds 0xAB in each byte here, so a write into the plane would show against its
    // random Red content.
    setDataConverted(plane, plane.rect(), out.data(), 0, extras.get());
    EXPECT_EQ(snapshot(plane)[Red].bytes, planeBefore[Red].bytes);
}

} // namespace PlaneConversionTestFile
