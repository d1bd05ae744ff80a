// The cache entry of the texture grid: the texture format and fetch mode it
// chooses for each channel combination, and the texture bytes it writes,
// checked against values computed here (ink inversion, 16-bit rounding,
// channel order) and against Little CMS for the colour-converted cases.

#include "dataview/gpu/TextureCacheEntry.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/processing/CMMProcessing.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataPalette.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "tests/cmm/common/TestProfiles.h"
#include "tests/dataview/gpu/TextureTestSupport.h"

#include <QBuffer>
#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace TextureCacheEntryTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using Pelor::GPU::cTextureGrid;
using Entry = cTextureGrid::sCacheEntry;
using EntryPtr = cTextureGrid::EntryPtr;
using Pelor::CMM::Test::systemProfileBytes;
using Pelor::Test::LogCapture;

// --- Fixtures --------------------------------------------------------------

// The system's free profiles (names below /usr/share/color/icc).
const char* const kAdobe = "colord/AdobeRGB1998.icc";
const char* const kSRGB = "sRGB.icc";

// The result is null when the profile has no bytes or does not load, so that a test can stop with
// an ASSERT instead of comparing colours made without a transform.
CMM::cProfile::ptr_t loadProfile(const char* name)
{
    const QByteArray bytes = systemProfileBytes(name);
    CMM::cProfile::ptr_t p(new CMM::cProfile);
    if (bytes.isEmpty() || !p->LoadFromMemory(bytes.constData(), bytes.size()))
        return {};
    return p;
}

// Writes a loaded profile back to memory, so that Little CMS can be given the same profile that
// the manager hands to the entry.
QByteArray profileBytes(const CMM::cProfile::ptr_t& p)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    p->SaveToDevice(&buffer);
    return bytes;
}

// A pyramid over an interleaved buffer of the format.
std::unique_ptr<DataPyramid> makePyramid(const PixelFormat& format, const ISize& size, const void* pixels,
                                         const CMM::cProfile::ptr_t& profile = {})
{
    // Rows are taken as tightly packed, width times pixel size, so callers must size and fill
    // their buffers without padding.
    PixelPlane plane(format, size, PixelPlane::ProfilePtr(profile));
    setData(plane, IRect(size), pixels, unsigned(size.w * format.pixelSize()), format);
    return std::make_unique<DataPyramid>(plane);
}

template <class T>
std::vector<T> randomSamples(size_t n, uint32_t seed, T maxValue)
{
    // The seed is set by the caller, so a run can be repeated. The distribution works on uint32_t
    // because the standard does not allow it for 8-bit types; the limit is inclusive.
    std::mt19937 rng(seed);
    std::uniform_int_distribution<uint32_t> d(0, uint32_t(maxValue));
    std::vector<T> v(n);
    for (auto& x : v)
        x = T(d(rng));
    return v;
}

// Bytes per texture pixel of the formats an entry chooses.
int bytesPerPixel(int format)
{
    // The colour formats expected in these tests, 6 and 7, both take the default of 4 bytes.
    switch (format) {
    case 0:
    case 1: return 1;
    case 2: return 2;
    default: return 4;
    }
}

// A rectangle of the finest level as texture bytes.
std::vector<uint8_t> fetch(Entry& e, const IRect& rect)
{
    const int bpp = bytesPerPixel(e.textureFormat);
    // The 0xCD filling makes bytes that GetData leaves unwritten stand out, where zeros could pass
    // for real samples. The rows are packed, so pixel (x, y) of the rectangle starts at (y x width
    // + x) x bpp.
    std::vector<uint8_t> out(size_t(rect.width()) * size_t(rect.height()) * size_t(bpp), 0xCD);
    EXPECT_TRUE(e.GetData(0, rect, out.data(), rect.width() * bpp));
    return out;
}

constexpr int C(int id)
{
    // A channel id becomes its bit in a channel set: id 5 gives 32. Sets are joined with | and
    // passed to ChannelSet.
    return 1 << id;
}
constexpr uint32_t kRGB = C(ChannelId::Red) | C(ChannelId::Green) | C(ChannelId::Blue);
constexpr uint32_t kCMYK = C(ChannelId::Cyan) | C(ChannelId::Magenta) | C(ChannelId::Yellow) | C(ChannelId::Black);
constexpr uint32_t kLab = C(ChannelId::L) | C(ChannelId::A) | C(ChannelId::B);

// --- Set-up table ----------------------------------------------------------

struct SetupCase {
    // The name becomes part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    std::vector<int> ids; // level channels (8-bit)
    uint32_t shown;       // channels asked for
    int profiles;         // 0 none, 1 image and monitor differ, 2 same object, 3 monitor only
    int format;
    int mode;
    uint32_t source;
    uint32_t target;
    bool hide;
    std::vector<int> display; // ids of the display layout, 0 for a filler
};

// The body below runs once for each row of the table, with a new entry each time.
class SetupTable : public ::testing::TestWithParam<SetupCase> {};

TEST_P(SetupTable, ChoosesFormatLayoutAndFetchMode)
{
    const SetupCase& c = GetParam();
    const CMM::cProfile::ptr_t adobe = loadProfile(kAdobe), srgb = loadProfile(kSRGB);
    ASSERT_TRUE(adobe && srgb);
    PixelFormat format(std::initializer_list<int>{}, ElementType::UInt8);
    for (int id : c.ids)
        format.append(id, ElementType::UInt8);
    // The pixel buffer and makePyramid count on packed pixels, so blanks are taken out before
    // pixelSize is used.
    format = format.withoutBlanks();
    const ISize size(70, 40);
    // The content is one constant, as this test looks at the choices made during set-up and
    // fetches no pixels.
    std::vector<uint8_t> pixels(size_t(size.w * size.h * format.pixelSize()), 100);
    CMM::cProfile::ptr_t image = c.profiles == 1 || c.profiles == 2 ? adobe : CMM::cProfile::ptr_t();
    // Cases 1 and 3 give sRGB and case 2 the very object used for the image, so that equality by
    // pointer is enough. Case 0 also gets sRGB here and is emptied on the next line.
    CMM::cProfile::ptr_t monitor = c.profiles == 1 || c.profiles == 3 ? srgb : (c.profiles == 2 ? adobe : srgb);
    if (c.profiles == 0)
        monitor = {};
    auto pyramid = makePyramid(format, size, pixels.data(), image);
    EntryPtr e(new Entry(pyramid.get(), ChannelSet(c.shown), monitor));
    EXPECT_EQ(e->textureFormat, c.format);
    EXPECT_EQ(e->fetchMode, c.mode);
    EXPECT_EQ(e->cmmSource, c.source);
    EXPECT_EQ(e->cmmTarget, c.target);
    EXPECT_EQ(e->hideChannels, c.hide);
    ASSERT_EQ(e->displayFormat.count(), int(c.display.size()));
    for (int k = 0; k < e->displayFormat.count(); ++k) {
        // A filler position has id 0 but still counts as a byte: {B, G, R, 0} has a count of 4.
        EXPECT_EQ(e->displayFormat.id(k), c.display[size_t(k)]) << k;
        EXPECT_EQ(e->displayFormat.type(k), ElementType::UInt8);
    }
    // A converter exists exactly when the fetch mode is not 0; a direct fetch has none.
    EXPECT_EQ(bool(e->converter), c.mode != 0);
}

const int R = ChannelId::Red, G = ChannelId::Green, B = ChannelId::Blue, A = ChannelId::Alpha;

// The neighbouring rows are best read in pairs. Red and green alone set hideChannels without a
// transform, but not with one. Alpha changes format 6 to 7, or 1 to 2. The same profile on both
// sides, or none for the image, gives mode 0, and a level with red and green but no blue gives
// format 8 and an empty layout.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetupTable,
    ::testing::Values(
        SetupCase{"RgbaTransformed", {R, G, B, A}, kRGB, 1, 7, 1, 393369, 396441, false, {B, G, R, A}},
        SetupCase{"RgbaSameProfile", {R, G, B, A}, kRGB, 2, 7, 0, 393369, 396441, false, {B, G, R, A}},
        SetupCase{"RgbaNoImageProfile", {R, G, B, A}, kRGB, 3, 7, 0, 393369, 396441, false, {B, G, R, A}},
        SetupCase{"RgbNoMonitor", {R, G, B}, kRGB, 0, 6, 0, 393241, 394265, false, {B, G, R, 0}},
        SetupCase{"RgbRedGreenDirect", {R, G, B}, C(R) | C(G), 3, 6, 0, 393241, 394265, true, {B, G, R, 0}},
        SetupCase{"RgbRedGreenTransformed", {R, G, B}, C(R) | C(G), 1, 6, 1, 393241, 394265, false, {B, G, R, 0}},
        SetupCase{"RgbRedOnly", {R, G, B, A}, C(R), 1, 2, 0, 0, 0, false, {R, A}},
        SetupCase{"CmykCyanOnly", {5, 6, 7, 8}, C(5), 0, 1, 0, 0, 0, false, {5}},
        SetupCase{"GrayWithMask", {1, 14}, C(1), 1, 1, 0, 0, 0, false, {1}},
        SetupCase{"GrayWithAlpha", {1, 13}, C(1), 1, 2, 0, 0, 0, false, {1, 13}},
        SetupCase{"AlphaBeforeMaskAndSelection", {13, 14, 15}, 0, 1, 0, 0, 0, 0, false, {13}},
        SetupCase{"MaskAlone", {14}, 0, 1, 0, 0, 0, 0, false, {14}},
        SetupCase{"RgbaMaskIgnored", {R, G, B, 14}, kRGB, 1, 6, 1, 393241, 394265, false, {B, G, R, 0}},
        SetupCase{"RedAndGreenOnlyLevel", {R, G}, C(R) | C(G), 1, 8, 0, 0, 0, false, {}}),
    [](const ::testing::TestParamInfo<SetupCase>& info) { return std::string(info.param.name); });

TEST(TextureCacheEntry, EmptyPyramidIsUnsupportedAndLogged)
{
    // The capture has to be in place before the entry is made, because the message is written
    // during construction.
    LogCapture log;
    DataPyramid empty;
    EntryPtr e(new Entry(&empty, ChannelSet(kRGB), {}));
    EXPECT_EQ(e->textureFormat, 8);
    EXPECT_TRUE(e->displayFormat.isEmpty());
    EXPECT_EQ(e->cmmSource, 0u);
    EXPECT_EQ(log.count(QStringLiteral("Unsupported channel set format\n")), 1);
    uint8_t buffer[16] = {};
    // An entry without a usable format refuses to fetch rather than leaving the buffer silently
    // unchanged.
    EXPECT_FALSE(e->GetData(0, IRect(0, 0, 2, 2), buffer, 8));
}

TEST(TextureCacheEntry, SetupAgainFollowsNewChannelsAndStamp)
{
    const ISize size(20, 10);
    std::vector<uint8_t> pixels(size_t(size.w * size.h * 3), 7);
    auto pyramid = makePyramid(PixelFormat({R, G, B}, ElementType::UInt8), size, pixels.data());
    EntryPtr e(new Entry(pyramid.get(), ChannelSet(kRGB), {}));
    EXPECT_EQ(e->textureFormat, 6);
    // The constructor leaves the stamp at 0; later stamps come from the caller through Setup.
    EXPECT_EQ(e->stamp, 0);
    e->Setup(42, ChannelSet(C(G)), {});
    EXPECT_EQ(e->stamp, 42);
    EXPECT_EQ(e->channels, ChannelSet(C(G)));
    // One colour channel needs a single byte per pixel, so the format drops from 6 to 1 on the
    // same entry.
    EXPECT_EQ(e->textureFormat, 1);
    e->Setup(43, ChannelSet(kRGB), {});
    EXPECT_EQ(e->textureFormat, 6);
    // Going back to three channels must leave nothing behind from the green-only set-up.
    EXPECT_FALSE(e->hideChannels);
}

// The out-of-date record of a converted copy loses a fetched rectangle for
// the colour group and for the alpha-like channels of a set.
TEST(TextureCacheEntry, ChannelRegionsSubtractASet)
{
    ChannelRegions r;
    // The three flagged channels start out of date over the whole 100 x 100 area.
    r.reset(ChannelSet(C(ChannelId::Blue) | C(ChannelId::Alpha) | C(ChannelId::Mask)), IRect(0, 0, 100, 100));
    // Red is not flagged, but the colour group is, through Blue.
    EXPECT_TRUE(r.subtract(ChannelSet(C(ChannelId::Red) | C(ChannelId::Alpha)), IRect(0, 0, 50, 100)));
    // Taking away the left half leaves columns 50 to 99. Green was not flagged itself, but it
    // reads the region shared by the colour group.
    EXPECT_EQ(r.region(ChannelId::Green).boundingRect(), IRect(50, 0, 100, 100));
    EXPECT_EQ(r.region(ChannelId::Alpha).boundingRect(), IRect(50, 0, 100, 100));
    // Mask was not in the subtracted set, so its area stays whole although Alpha's shrank.
    EXPECT_EQ(r.region(ChannelId::Mask).boundingRect(), IRect(0, 0, 100, 100));
    // Emptied groups leave the flags.
    EXPECT_TRUE(r.subtract(ChannelSet(C(ChannelId::Red) | C(ChannelId::Alpha)), IRect(0, 0, 100, 100)));
    EXPECT_EQ(r.flags(), ChannelSet(C(ChannelId::Mask)));
    // With the colour group gone there is nothing left to subtract from, and an empty rectangle
    // changes nothing either; both calls report false.
    EXPECT_FALSE(r.subtract(ChannelSet(C(ChannelId::Red)), IRect(0, 0, 100, 100)));
    EXPECT_FALSE(r.subtract(ChannelSet(C(ChannelId::Mask)), IRect()));
}

// --- Direct fetches --------------------------------------------------------

TEST(TextureCacheEntryFetch, RgbaWithoutTransformReadsBlueGreenRedAlpha)
{
    const ISize size(150, 90); // several tiles, an edge tile
    const auto px = randomSamples<uint8_t>(size_t(size.w * size.h * 4), 1, 255);
    auto pyramid = makePyramid(PixelFormat({R, G, B, A}, ElementType::UInt8), size, px.data());
    EntryPtr e(new Entry(pyramid.get(), ChannelSet(kRGB), {}));
    ASSERT_EQ(e->textureFormat, 7);
    ASSERT_EQ(e->fetchMode, 0);
    // The rectangle starts off the tile grid and crosses the 64-pixel tile borders at x = 64, x =
    // 128 and y = 64, so it is put together from parts of several tiles.
    const IRect rect(60, 50, 150, 90);
    const auto out = fetch(*e, rect);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            // The source is indexed in the whole image, the output from the rectangle's own
            // corner: pixel (60, 50) is at output position 0.
            const uint8_t* s = &px[size_t(y * size.w + x) * 4];
            const uint8_t* d = &out[size_t((y - rect.top) * rect.width() + (x - rect.left)) * 4];
            // Red and blue change places on the way into the texture; green and alpha keep theirs.
            ASSERT_EQ(d[0], s[2]);
            ASSERT_EQ(d[1], s[1]);
            ASSERT_EQ(d[2], s[0]);
            ASSERT_EQ(d[3], s[3]);
        }
}

TEST(TextureCacheEntryFetch, HiddenBlueIsZeroWithoutTransform)
{
    const ISize size(100, 70);
    const auto px = randomSamples<uint8_t>(size_t(size.w * size.h * 3), 2, 255);
    auto pyramid = makePyramid(PixelFormat({R, G, B}, ElementType::UInt8), size, px.data());
    // No monitor profile is given, so there is no transform, and leaving out blue has to be done
    // by the fetch itself.
    EntryPtr e(new Entry(pyramid.get(), ChannelSet(C(R) | C(G)), {}));
    ASSERT_EQ(e->textureFormat, 6);
    ASSERT_TRUE(e->hideChannels);
    const auto out = fetch(*e, IRect(size));
    for (int i = 0; i < size.w * size.h; ++i) {
        // Byte 0 is blue, which was not asked for. The fourth byte is the layout's filler and is
        // not compared.
        ASSERT_EQ(out[size_t(i) * 4 + 0], 0) << i;
        ASSERT_EQ(out[size_t(i) * 4 + 1], px[size_t(i) * 3 + 1]);
        ASSERT_EQ(out[size_t(i) * 4 + 2], px[size_t(i) * 3 + 0]);
    }
}

TEST(TextureCacheEntryFetch, CyanOnlyIsInvertedInk)
{
    const ISize size(130, 66);
    const PixelFormat cmyk8({5, 6, 7, 8}, ElementType::UInt8);
    const auto px8 = randomSamples<uint8_t>(size_t(size.w * size.h * 4), 3, 255);
    auto p8 = makePyramid(cmyk8, size, px8.data());
    // Only cyan is asked for, so the output has one byte per pixel although the source pixels have
    // four samples.
    EntryPtr e8(new Entry(p8.get(), ChannelSet(C(5)), {}));
    ASSERT_EQ(e8->textureFormat, 1);
    const auto out8 = fetch(*e8, IRect(size));
    for (int i = 0; i < size.w * size.h; ++i)
        ASSERT_EQ(out8[size_t(i)], 255 - px8[size_t(i) * 4]) << i;

    // 16-bit: ((65535 - v) + 128) / 257 truncated, the nearest; 0 gives 255,
    // 65535 gives 0.
    const PixelFormat cmyk16({5, 6, 7, 8}, ElementType::UInt16);
    auto px16 = randomSamples<uint16_t>(size_t(size.w * size.h * 4), 4, 65535);
    // The edge values go into the cyan samples of the first four pixels, four samples apart. 128
    // gives 65535 / 257 = 255 and 129 gives 65534 / 257, cut to 254: the point where rounding
    // changes.
    px16[0] = 0;
    px16[4] = 65535;
    px16[8] = 128;
    px16[12] = 129;
    auto p16 = makePyramid(cmyk16, size, px16.data());
    EntryPtr e16(new Entry(p16.get(), ChannelSet(C(5)), {}));
    const auto out16 = fetch(*e16, IRect(size));
    EXPECT_EQ(out16[0], 255);
    EXPECT_EQ(out16[1], 0);
    for (int i = 0; i < size.w * size.h; ++i) {
        // Dividing by 257 is the same as scaling by 255 / 65535, since 255 x 257 = 65535.
        const double exact = (65535.0 - px16[size_t(i) * 4]) / 257.0;
        ASSERT_EQ(out16[size_t(i)], int(std::floor(exact + 0.5))) << i;
        // The second bound does not depend on the rounding formula: the byte must lie within half
        // a step of the exact value.
        ASSERT_LE(std::abs(out16[size_t(i)] - exact), 0.51) << i;
    }

    // A uniform tile of cyan: one value for the whole tile, inverted too.
    std::vector<uint16_t> flat(size_t(64 * 64 * 4), 0);
    for (size_t i = 0; i < flat.size(); i += 4)
        flat[i] = 65535;
    auto pf = makePyramid(cmyk16, ISize(64, 64), flat.data());
    EntryPtr ef(new Entry(pf.get(), ChannelSet(C(5)), {}));
    const auto outFlat = fetch(*ef, IRect(0, 0, 64, 64));
    // Full ink is dark, so the single value of the tile must come out as 0, not 255.
    for (uint8_t v : outFlat)
        ASSERT_EQ(v, 0);
}

TEST(TextureCacheEntryFetch, FloatInkOutsideRangeAndNaNAreClamped)
{
    const ISize size(4, 1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One sample each for NaN, below the range, above it and inside it; the other inks stay 0.
    const float cyan[4][4] = {{nan, 0, 0, 0}, {-0.5f, 0, 0, 0}, {1.5f, 0, 0, 0}, {0.25f, 0, 0, 0}};
    // A tile that is not uniform, so every sample goes through the ink copy.
    auto p = makePyramid(PixelFormat({5, 6, 7, 8}, ElementType::Float), size, cyan);
    EntryPtr e(new Entry(p.get(), ChannelSet(C(5)), {}));
    const auto out = fetch(*e, IRect(size));
    EXPECT_EQ(out[0], 255); // NaN counts as no ink
    EXPECT_EQ(out[1], 255); // below 0: no ink
    EXPECT_EQ(out[2], 0);   // above 1: full ink
    // 0.25 ink leaves 0.75 light: 0.75 x 255 + 0.5 = 191.75, cut to 191.
    EXPECT_EQ(out[3], int(0.75 * 255 + 0.5));

    // The ink copies on their own, with steps and strides.
    const double d[2][3] = {{0.0, 1.0, nan}, {0.5, 2.0, -1.0}};
    uint8_t dst[2][6] = {};
    // Three samples in two rows: the output moves 2 bytes per sample and 6 per row, the input one
    // double per sample and three per row. The results therefore land at columns 0, 2 and 4.
    Pelor::GPU::copyInkToU8(&dst[0][0], &d[0][0], 3, 2, 2, sizeof(double), 6, 3 * sizeof(double));
    EXPECT_EQ(dst[0][0], 255);
    EXPECT_EQ(dst[0][2], 0);
    EXPECT_EQ(dst[0][4], 255);
    // Half ink gives 0.5 x 255 + 0.5 = 128.
    EXPECT_EQ(dst[1][0], 128);
    EXPECT_EQ(dst[1][2], 0);
    EXPECT_EQ(dst[1][4], 255);
    // The odd columns keep the zero they were initialised with.
    EXPECT_EQ(dst[0][1], 0); // bytes between the steps untouched
}

TEST(TextureCacheEntryFetch, FloatColoursOutsideRangeAndNaNReadDirectlyAreClamped)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The odd values are spread over the colour channels and alpha, including numbers far too
    // large for an integer, so clamping has to come before the conversion to a byte.
    const float px[3][4] = {{nan, 0.5f, 2.0f, -1.0f}, {0.0f, 1.0f, 0.25f, nan}, {1e30f, -1e30f, 0.75f, 1.0f}};
    auto p = makePyramid(PixelFormat({R, G, B, A}, ElementType::Float), ISize(3, 1), px);
    EntryPtr e(new Entry(p.get(), ChannelSet(kRGB), {}));
    // Without a monitor profile the samples are read straight from the pyramid and do not pass
    // through a converter.
    ASSERT_EQ(e->fetchMode, 0);
    const auto out = fetch(*e, IRect(0, 0, 3, 1));
    // Bytes B, G, R, A: NaN as 0, saturated at 0 and 255, v x 255 + 0.5 inside.
    const uint8_t expected[12] = {255, 128, 0, 0, 64, 255, 0, 0, 191, 0, 255, 255};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[size_t(i)], expected[i]) << i;
}

TEST(TextureCacheEntryFetch, AlphaTakesPrecedenceOverMaskAndSelection)
{
    const ISize size(80, 20);
    const auto px = randomSamples<uint8_t>(size_t(size.w * size.h * 3), 5, 255);
    auto p = makePyramid(PixelFormat({13, 14, 15}, ElementType::UInt8), size, px.data());
    // No colour channel is asked for, so the entry has to choose one of the three alpha-like
    // channels by itself.
    EntryPtr e(new Entry(p.get(), ChannelSet(), {}));
    ASSERT_EQ(e->textureFormat, 0);
    const auto out = fetch(*e, IRect(size));
    for (int i = 0; i < size.w * size.h; ++i)
        ASSERT_EQ(out[size_t(i)], px[size_t(i) * 3]) << i;
}

TEST(TextureCacheEntryFetch, GrayAlpha16IsRounded)
{
    const ISize size(70, 3);
    const auto px = randomSamples<uint16_t>(size_t(size.w * size.h * 2), 6, 65535);
    auto p = makePyramid(PixelFormat({1, 13}, ElementType::UInt16), size, px.data());
    EntryPtr e(new Entry(p.get(), ChannelSet(C(1)), {}));
    ASSERT_EQ(e->textureFormat, 2);
    const auto out = fetch(*e, IRect(size));
    // Grey and alpha are a byte each in the same order as the source, so one index runs over both.
    // A sample of 385 gives 1.498 and rounds to 1, while 386 gives 1.502 and rounds to 2.
    for (size_t i = 0; i < px.size(); ++i)
        ASSERT_EQ(out[i], std::floor(px[i] * 255.0 / 65535.0 + 0.5)) << i;
}

TEST(TextureCacheEntryFetch, IndexedWithoutTransformReadsThePalette)
{
    DataPalette::ptr pal(new DataPalette);
    pal->count = 3;
    // The palette words read as alpha, red, green, blue from the top byte down. On a little-endian
    // machine the bytes in memory are then blue, green, red, alpha, the order of the texture.
    pal->colors[0] = 0xFF102030;
    pal->colors[1] = 0x80405060;
    pal->colors[2] = 0x00000000;
    const ISize size(65, 2);
    DataPyramid p(size, pal, DataPyramid::ProfilePtr());
    // The largest index is 2, so each one points at one of the three colours set above.
    const auto idx = randomSamples<uint8_t>(size_t(size.w * size.h), 7, 2);
    setData(*p.channelForWrite(ChannelId::Indexed), IRect(size), idx.data(), unsigned(size.w));
    EntryPtr e(new Entry(&p, ChannelSet(C(12)), {}));
    ASSERT_EQ(e->textureFormat, 7);
    ASSERT_EQ(e->fetchMode, 0);
    const auto out = fetch(*e, IRect(size));
    for (int i = 0; i < size.w * size.h; ++i) {
        uint32_t w;
        // Copied out with memcpy because the byte buffer gives no promise of alignment for a
        // 32-bit read.
        std::memcpy(&w, &out[size_t(i) * 4], 4);
        ASSERT_EQ(w, pal->colors[idx[size_t(i)]]) << i;
    }
}

// --- Converted fetches against Little CMS -----------------------------------

// The reference transform: 16-bit output samples written as texture bytes,
// (v + 128) / 257, and the same transform in unbounded floating point, which
// tells colours outside the monitor's gamut (there the clipping of two colour
// engines may differ by more than rounding).
struct Lcms {
    // The struct owns its four handles and releases them in the destructor, so it is built in
    // place or held by unique_ptr, not copied.
    cmsHPROFILE in = nullptr, out = nullptr;
    cmsHTRANSFORM t = nullptr, unbounded = nullptr;
    Lcms(const QByteArray& a, const QByteArray& b, cmsUInt32Number inType, cmsUInt32Number outType,
         cmsUInt32Number floatInType = 0)
    {
        in = cmsOpenProfileFromMem(a.constData(), cmsUInt32Number(a.size()));
        out = cmsOpenProfileFromMem(b.constData(), cmsUInt32Number(b.size()));
        // The intent and black point compensation decide the colours, so they have to match what
        // the entry's transform uses. The other two flags turn off the pixel cache and the
        // simplifying of the pipeline.
        const cmsUInt32Number flags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE;
        if (in && out) {
            // If either profile fails to open, t stays null; a test checks that before it relies
            // on the reference.
            t = cmsCreateTransform(in, inType, out, outType, INTENT_PERCEPTUAL, flags);
            if (floatInType)
                unbounded = cmsCreateTransform(in, floatInType, out, TYPE_RGB_DBL, INTENT_PERCEPTUAL, flags);
        }
    }
    ~Lcms()
    {
        // Null handles are skipped, as a constructor that got only part of the way leaves some of
        // them unset.
        if (t)
            cmsDeleteTransform(t);
        if (unbounded)
            cmsDeleteTransform(unbounded);
        if (in)
            cmsCloseProfile(in);
        if (out)
            cmsCloseProfile(out);
    }
    void bytes(const void* pixel, uint8_t rgb[3]) const
    {
        // Converts one pixel and needs a transform whose output is three 16-bit samples. The
        // result is in red, green, blue order, the reverse of the texture bytes.
        uint16_t o[3];
        cmsDoTransform(t, pixel, o, 1);
        for (int k = 0; k < 3; ++k)
            rgb[k] = uint8_t(std::floor(o[k] * 255.0 / 65535.0 + 0.5));
    }
    // Whether a pixel (given as doubles of the input type) maps inside the
    // monitor's gamut, with a margin.
    bool inGamut(const double* pixel) const
    {
        // The floating output is not cut at 0 and 1, so a colour the monitor cannot show gives a
        // value outside that range. The input is on Little CMS's floating scale: 0..100 for L and
        // for inks.
        double o[3];
        cmsDoTransform(unbounded, pixel, o, 1);
        for (double v : o)
            if (!(v > 0.01 && v < 0.99))
                return false;
        return true;
    }
};

// The entry's own transform run on 16-bit samples computed here, written as
// texture bytes: checks what reaches the transform (channel order, hidden
// channels) whatever the colour engine's precision.
void engineBytes(const CMM::cXForm& x, const uint16_t in[4], uint8_t rgb[3])
{
    // Both arrays have four slots so that CMYK input fits as well; colour models with three
    // channels leave the fourth input at 0.
    uint16_t out[4] = {};
    x.Transform(in, out);
    for (int k = 0; k < 3; ++k)
        rgb[k] = uint8_t(std::floor(out[k] * 255.0 / 65535.0 + 0.5));
}

// Agreement with Little CMS over the colours inside the monitor's gamut, for
// transforms through colour tables, where two engines' interpolation differs
// by a few units in places: nearly all within one unit, none far off.
struct Agreement {
    // A test adds one pixel at a time and judges the totals at the end, so single differences in
    // the colour tables do not fail it.
    int checked = 0;
    int withinOne = 0;
    int worst = 0;
    void add(const uint8_t* bgr, const uint8_t rgb[3])
    {
        // The texture bytes run blue, green, red and the reference red, green, blue, hence the
        // crossed indices. The largest of the three differences stands for the pixel.
        const int d = std::max({std::abs(bgr[0] - rgb[2]), std::abs(bgr[1] - rgb[1]), std::abs(bgr[2] - rgb[0])});
        ++checked;
        withinOne += d <= 1 ? 1 : 0;
        worst = std::max(worst, d);
    }
    void expectClose(int total) const
    {
        // At least a quarter of the pixels must have been compared; with fewer, the shares below
        // would say little. For 1320 pixels that is 330.
        EXPECT_GE(checked, total / 4);
        // Of 800 compared pixels, 760 must be within one unit; the rest may differ by up to 8.
        EXPECT_GE(withinOne, checked * 95 / 100);
        EXPECT_LE(worst, 8);
    }
};

void expectNear(const uint8_t* bgr, const uint8_t rgb[3], int i)
{
    // A fatal failure returns from this helper only, so the caller's loop goes on to the next
    // pixel. The index is printed to find the pixel again.
    ASSERT_LE(std::abs(bgr[0] - rgb[2]), 1) << "pixel " << i;
    ASSERT_LE(std::abs(bgr[1] - rgb[1]), 1) << "pixel " << i;
    ASSERT_LE(std::abs(bgr[2] - rgb[0]), 1) << "pixel " << i;
}

TEST(TextureCacheEntryConvert, RgbaThroughTheMonitorTransform)
{
    const CMM::cProfile::ptr_t adobe = loadProfile(kAdobe), srgb = loadProfile(kSRGB);
    ASSERT_TRUE(adobe && srgb);
    // The size gives one full column of tiles, the uniform tile beside it, and narrow edge tiles
    // on the right and at the bottom.
    const ISize size(130, 70);
    auto px = randomSamples<uint8_t>(size_t(size.w * size.h * 4), 8, 255);
    // One uniform tile (64..127 x 0..63) takes the one-pixel path.
    for (int y = 0; y < 64; ++y)
        for (int x = 64; x < 128; ++x) {
            uint8_t* p = &px[size_t(y * size.w + x) * 4];
            // Alpha is constant too, so the pixels of this tile are equal in all four samples.
            p[0] = 200, p[1] = 30, p[2] = 90, p[3] = 77;
        }
    auto pyramid = makePyramid(PixelFormat({R, G, B, A}, ElementType::UInt8), size, px.data(), adobe);
    EntryPtr e(new Entry(pyramid.get(), ChannelSet(kRGB), srgb));
    ASSERT_EQ(e->fetchMode, 1);
    // The reference takes 16-bit input, so its precision is not limited by the 8-bit source
    // samples.
    const Lcms ref(systemProfileBytes(kAdobe), systemProfileBytes(kSRGB), TYPE_RGB_16, TYPE_RGB_16);
    ASSERT_TRUE(ref.t);
    // Two overlapping fetches: the second reads the converted copy.
    const auto first = fetch(*e, IRect(0, 0, 100, 70));
    const auto out = fetch(*e, IRect(size));
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
            const int i = y * size.w + x;
            const uint8_t* s = &px[size_t(i) * 4];
            // Multiplying by 257 repeats the byte in both halves: 200 becomes 51400 and 255
            // becomes 65535, full scale.
            const uint16_t in16[3] = {uint16_t(s[0] * 257), uint16_t(s[1] * 257), uint16_t(s[2] * 257)};
            uint8_t rgb[3];
            ref.bytes(in16, rgb);
            expectNear(&out[size_t(i) * 4], rgb, i);
            // Alpha is not a colour and must come through without the slightest change, hence no
            // tolerance.
            ASSERT_EQ(out[size_t(i) * 4 + 3], s[3]);
            if (x < 100) {
                // The first fetch has rows of 100 pixels, so it has its own row length in the
                // index. Reading the pixels again must give the same bytes, not just close ones.
                ASSERT_EQ(std::memcmp(&first[size_t(y * 100 + x) * 4], &out[size_t(i) * 4], 4), 0);
            }
        }
}

TEST(TextureCacheEntryConvert, HiddenBlueEntersTheConverterAsZero)
{
    const CMM::cProfile::ptr_t adobe = loadProfile(kAdobe), srgb = loadProfile(kSRGB);
    ASSERT_TRUE(adobe && srgb);
    const ISize size(70, 30);
    const auto px = randomSamples<uint8_t>(size_t(size.w * size.h * 3), 9, 255);
    auto pyramid = makePyramid(PixelFormat({R, G, B}, ElementType::UInt8), size, px.data(), adobe);
    // Here a transform is present, so blue is left out before the conversion and not by clearing
    // the result.
    EntryPtr e(new Entry(pyramid.get(), ChannelSet(C(R) | C(G)), srgb));
    ASSERT_EQ(e->fetchMode, 1);
    ASSERT_EQ(e->textureFormat, 6);
    const Lcms ref(systemProfileBytes(kAdobe), systemProfileBytes(kSRGB), TYPE_RGB_16, TYPE_RGB_16);
    const auto out = fetch(*e, IRect(size));
    for (int i = 0; i < size.w * size.h; ++i) {
        // The reference also gets a blue of 0. The blue in the output need not be 0, because the
        // transform mixes the channels.
        const uint16_t in16[3] = {uint16_t(px[size_t(i) * 3] * 257), uint16_t(px[size_t(i) * 3 + 1] * 257), 0};
        uint8_t rgb[3];
        ref.bytes(in16, rgb);
        expectNear(&out[size_t(i) * 4], rgb, i);
    }
}

TEST(TextureCacheEntryConvert, StampMarksTheLastChangeForConversion)
{
    const CMM::cProfile::ptr_t adobe = loadProfile(kAdobe), srgb = loadProfile(kSRGB);
    const ISize size(64, 64);
    std::vector<uint8_t> px(size_t(size.w * size.h * 3), 10);
    auto pyramid = makePyramid(PixelFormat({R, G, B}, ElementType::UInt8), size, px.data(), adobe);
    EntryPtr e(new Entry(pyramid.get(), ChannelSet(kRGB), srgb));
    // This fetch comes first so that the converted copy already holds the old colours when the
    // pyramid changes.
    const auto before = fetch(*e, IRect(size));
    // The pyramid changes; the entry hears of it while Updated is handled.
    const uint8_t white[3] = {255, 255, 255};
    // Connected before the change, so that the entry gets the new stamp in time to mark what has
    // to be converted again.
    QObject::connect(pyramid.get(), &DataPyramid::Updated, [&](int t) { e->SetStamp(t); });
    // Only the top-left 10 x 10 pixels change; the rest of the tile keeps the value 10.
    pyramid->fill(Region(IRect(0, 0, 10, 10)), white, PixelFormat({R, G, B}, ElementType::UInt8));
    pyramid->commitUpdates();
    const auto after = fetch(*e, IRect(size));
    // Bytes 0 and 2 of the first pixel are blue and red. White may end one unit below 255 after
    // the conversion.
    EXPECT_GE(after[0], 254);
    EXPECT_GE(after[2], 254);
    // The first pixel of the last row is outside the filled area, so its three colour bytes must
    // stay as they were; the filler byte is not compared.
    EXPECT_EQ(std::memcmp(&after[size_t(size.w * 63) * 4], &before[size_t(size.w * 63) * 4], 3), 0);
}

TEST(TextureCacheEntryConvert, LabWithHiddenAEntersAsNeutral)
{
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    ASSERT_TRUE(manager);
    // The Lab profile comes from the manager, and its bytes are handed on to Little CMS below, so
    // both engines read the same definition.
    const CMM::cProfile::ptr_t lab = manager->GetProfile(QStringLiteral("*Lab"));
    const CMM::cProfile::ptr_t srgb = loadProfile(kSRGB);
    ASSERT_TRUE(lab && srgb);
    const ISize size(66, 20);
    auto px = randomSamples<uint8_t>(size_t(size.w * size.h * 3), 10, 255);
    // b within +-40 keeps most colours inside the monitor's gamut.
    for (size_t i = 0; i < px.size(); i += 3)
        px[i + 2] = uint8_t(88 + px[i + 2] % 81);
    auto pyramid = makePyramid(PixelFormat({9, 10, 11}, ElementType::UInt8), size, px.data(), lab);
    // L and b are shown and a is hidden. Its stored samples are random, so they would tint the
    // result if they got through.
    EntryPtr e(new Entry(pyramid.get(), ChannelSet(C(9) | C(11)), srgb));
    ASSERT_EQ(e->fetchMode, 1);
    ASSERT_EQ(e->textureFormat, 6);
    const Lcms ref(profileBytes(lab), systemProfileBytes(kSRGB), TYPE_Lab_8, TYPE_RGB_16, TYPE_Lab_DBL);
    ASSERT_TRUE(ref.t && ref.unbounded);
    const auto out = fetch(*e, IRect(size));
    ASSERT_TRUE(e->transform);
    Agreement agreement;
    for (int i = 0; i < size.w * size.h; ++i) {
        // The stored a is replaced by 128, the 8-bit code of a neutral colour; a 0 there would
        // mean a strong green.
        const uint8_t in[3] = {px[size_t(i) * 3], 128, px[size_t(i) * 3 + 2]};
        // 8-bit Lab samples become the high byte of the 16-bit ones.
        const uint16_t in16[4] = {uint16_t(in[0] * 256), uint16_t(128 * 256), uint16_t(in[2] * 256), 0};
        uint8_t rgb[3];
        engineBytes(*e->transform, in16, rgb);
        // Two separate checks follow: each pixel against the entry's own transform, which proves
        // the input is right, and then the colours in gamut against Little CMS, which judges the
        // engine.
        expectNear(&out[size_t(i) * 4], rgb, i);
        // In floating units L runs from 0 to 100 and b is the byte less 128, so a byte of 168 is b
        // = 40.
        const double lab[3] = {in[0] * 100.0 / 255.0, 0.0, in[2] - 128.0};
        if (!ref.inGamut(lab))
            continue;
        ref.bytes(in, rgb);
        agreement.add(&out[size_t(i) * 4], rgb);
    }
    agreement.expectClose(size.w * size.h);
}

// With A hidden, 16-bit and floating Lab pixels reach the converter with the
// neutral a of pixel storage's Lab encoding: (a + 128) / 255.99609375 of full
// scale, then the converter's own scaling (x 65280 / 65535, x 65280).
TEST(TextureCacheEntryConvert, HiddenLabAIsNeutralForEverySampleType)
{
    const CMM::cProfile::ptr_t srgb = loadProfile(kSRGB);
    // 255.99609375 is 65535 / 256, so the neutral value is 32768 / 65535, slightly above one half.
    const double neutralA = 128.0 / 255.99609375;
    for (int type : {ElementType::UInt16, ElementType::Float}) {
        SCOPED_TRACE(type);
        const PixelFormat f({ChannelId::L, ChannelId::A, ChannelId::B}, type);
        const ISize size(20, 3);
        std::vector<uint8_t> bytes(size_t(size.w * size.h) * size_t(f.pixelSize()));
        // The generator starts anew for each sample type, so both runs draw the same random
        // numbers.
        std::mt19937 gen(3);
        std::vector<double> values(size_t(size.w * size.h * 3));
        for (size_t i = 0; i < values.size(); ++i) {
            // Every third sample, starting with the first, is L and gets a wide range; a and b
            // stay near the middle, which keeps the colours moderate.
            values[i] = i % 3 == 0 ? std::uniform_real_distribution<double>(0.2, 0.9)(gen)
                                   : std::uniform_real_distribution<double>(0.4, 0.6)(gen);
            uint8_t* p = &bytes[i * size_t(elementTypeSize(type))];
            if (type == ElementType::UInt16) {
                const uint16_t v = uint16_t(std::lround(values[i] * 65535));
                std::memcpy(p, &v, 2);
                // The list takes the value as it was stored, after rounding, so the expected
                // colour starts from what the entry reads.
                values[i] = v / 65535.0;
            } else {
                const float v = float(values[i]);
                std::memcpy(p, &v, 4);
                values[i] = v;
            }
        }
        auto pyramid = makePyramid(f, size, bytes.data());
        // The pyramid has no profile of its own, and the Lab pixels are still converted, as the
        // next check shows.
        EntryPtr e(new Entry(pyramid.get(), ChannelSet(C(9) | C(11)), srgb));
        ASSERT_EQ(e->fetchMode, 1);
        const auto out = fetch(*e, IRect(size));
        for (int i = 0; i < size.w * size.h; ++i) {
            // The stored neutral a: the float itself, or its nearest 16-bit value.
            const double a = type == ElementType::Float ? double(float(neutralA))
                                                        : std::lround(neutralA * 65535) / 65535.0;
            // L and b are scaled to 65280, the top of the Lab encoding. The 16-bit neutral a is
            // stored as 32768 and arrives as 32640.
            const uint16_t in16[4] = {uint16_t(std::lround(values[size_t(i) * 3] * 65280)),
                                      uint16_t(std::lround(a * 65280)),
                                      uint16_t(std::lround(values[size_t(i) * 3 + 2] * 65280)), 0};
            uint8_t rgb[3];
            engineBytes(*e->transform, in16, rgb);
            expectNear(&out[size_t(i) * 4], rgb, i);
        }
    }
}

TEST(TextureCacheEntryConvert, CmykWithoutTransformFallsBackToSRGB)
{
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    const CMM::cProfile::ptr_t cmyk = manager->GetProfile(cManagerCMM_Profile::DefaultProfileName(ColorSpace_CMYK));
    // Both defaults are fetched so that the reference can be built from the profiles that the
    // entry is expected to fall back on.
    const CMM::cProfile::ptr_t srgb = manager->GetProfile(cManagerCMM_Profile::DefaultProfileName(ColorSpace_RGB));
    ASSERT_TRUE(cmyk && srgb);
    const ISize size(40, 20);
    // Up to 60 % of each ink: colours a monitor can show.
    const auto px = randomSamples<uint8_t>(size_t(size.w * size.h * 4), 11, 153);
    auto pyramid = makePyramid(PixelFormat({5, 6, 7, 8}, ElementType::UInt8), size, px.data());
    // Neither an image nor a monitor profile: the pixels still become colours.
    EntryPtr e(new Entry(pyramid.get(), ChannelSet(kCMYK), {}));
    // Four inks do not fit the texture as colours, so the format is the one for RGB without alpha,
    // and a conversion is needed even without profiles.
    ASSERT_EQ(e->textureFormat, 6);
    ASSERT_EQ(e->fetchMode, 1);
    EXPECT_TRUE(e->fallbackTransform);
    // The 8-bit input type is for the byte comparison, the floating one for the gamut test.
    const Lcms ref(profileBytes(cmyk), profileBytes(srgb), TYPE_CMYK_8, TYPE_RGB_16, TYPE_CMYK_DBL);
    ASSERT_TRUE(ref.t && ref.unbounded);
    const auto out = fetch(*e, IRect(size));
    ASSERT_TRUE(e->transform);
    Agreement agreement;
    for (int i = 0; i < size.w * size.h; ++i) {
        const uint8_t* s = &px[size_t(i) * 4];
        // Inks enter with 0 as no ink and 65535 as full ink. The inversion of a single ink channel
        // plays no part here.
        const uint16_t in16[4] = {uint16_t(s[0] * 257), uint16_t(s[1] * 257), uint16_t(s[2] * 257),
                                  uint16_t(s[3] * 257)};
        uint8_t rgb[3];
        engineBytes(*e->transform, in16, rgb);
        expectNear(&out[size_t(i) * 4], rgb, i);
        // Little CMS takes floating inks in percent, so a byte of 153 is 60.
        const double ink[4] = {s[0] * 100.0 / 255.0, s[1] * 100.0 / 255.0, s[2] * 100.0 / 255.0, s[3] * 100.0 / 255.0};
        if (!ref.inGamut(ink))
            continue;
        ref.bytes(s, rgb);
        agreement.add(&out[size_t(i) * 4], rgb);
    }
    // Colours outside the gamut were left out of the counts, but the quarter is still taken from
    // the full 800 pixels.
    agreement.expectClose(size.w * size.h);
}

TEST(TextureCacheEntryConvert, FloatNaNAndOverrangeSamplesAreClamped)
{
    const CMM::cProfile::ptr_t adobe = loadProfile(kAdobe), srgb = loadProfile(kSRGB);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each row has its clamped partner in `good`: NaN and negative infinity become 0, 1.7 and
    // infinity become 1. The last row is the same in both and serves as a control.
    const float bad[4][3] = {{nan, 0.5f, 0.25f}, {1.7f, -3.0f, inf}, {0.3f, nan, -inf}, {0.1f, 0.2f, 0.3f}};
    const float good[4][3] = {{0.0f, 0.5f, 0.25f}, {1.0f, 0.0f, 1.0f}, {0.3f, 0.0f, 0.0f}, {0.1f, 0.2f, 0.3f}};
    const PixelFormat f({R, G, B}, ElementType::Float);
    auto pb = makePyramid(f, ISize(4, 1), bad, adobe);
    auto pg = makePyramid(f, ISize(4, 1), good, adobe);
    // Two entries of the same kind, with the same profiles, differ only in their pixels, so a
    // difference in the output can come only from the clamping.
    EntryPtr eb(new Entry(pb.get(), ChannelSet(kRGB), srgb));
    EntryPtr eg(new Entry(pg.get(), ChannelSet(kRGB), srgb));
    ASSERT_EQ(eb->fetchMode, 1);
    const auto ob = fetch(*eb, IRect(0, 0, 4, 1));
    const auto og = fetch(*eg, IRect(0, 0, 4, 1));
    // The bytes must be equal, with no tolerance, since both inputs should be identical once they
    // reach the transform. The filler byte is left out.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(ob[size_t(i) * 4 + size_t(k)], og[size_t(i) * 4 + size_t(k)]) << i << " " << k;
}

TEST(TextureCacheEntryConvert, IndexedConvertsOnlyThePaletteClampedTo256)
{
    const CMM::cProfile::ptr_t adobe = loadProfile(kAdobe), srgb = loadProfile(kSRGB);
    DataPalette::ptr pal(new DataPalette);
    pal->count = 300; // more than a palette holds: 256 are copied
    pal->flag = 3;
    const auto colours = randomSamples<uint32_t>(256, 12, 0xFFFFFFFFu);
    // Copies exactly as many bytes as the palette's own array holds, whatever its count says.
    std::memcpy(pal->colors, colours.data(), sizeof(pal->colors));
    const ISize size(64, 4);
    DataPyramid p(size, pal, DataPyramid::ProfilePtr(adobe));
    // 64 x 4 pixels are 256, one for each index, so pixel i shows palette colour i and the check
    // can read the converted palette off the image.
    std::vector<uint8_t> idx(size_t(size.w * size.h));
    for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = uint8_t(i);
    setData(*p.channelForWrite(ChannelId::Indexed), IRect(size), idx.data(), unsigned(size.w));
    EntryPtr e(new Entry(&p, ChannelSet(C(12)), srgb));
    ASSERT_EQ(e->textureFormat, 7);
    ASSERT_EQ(e->fetchMode, 2);
    const Lcms ref(systemProfileBytes(kAdobe), systemProfileBytes(kSRGB), TYPE_RGB_16, TYPE_RGB_16);
    // The fetch happens inside the lambda, so each call looks at the state of the entry at that
    // moment.
    auto check = [&](const DataPalette& source) {
        const auto out = fetch(*e, IRect(size));
        // The count falls from 300 to 256, while the flag is copied over unchanged.
        EXPECT_EQ(e->palette.count, 256);
        EXPECT_EQ(e->palette.flag, 3);
        for (int i = 0; i < 256; ++i) {
            const auto* c = reinterpret_cast<const uint8_t*>(&source.colors[i]); // B, G, R, A
            // The palette bytes start with blue, so they are turned round for the reference, which
            // expects red first.
            const uint16_t in16[3] = {uint16_t(c[2] * 257), uint16_t(c[1] * 257), uint16_t(c[0] * 257)};
            uint8_t rgb[3];
            ref.bytes(in16, rgb);
            expectNear(&out[size_t(i) * 4], rgb, i);
            // The colours are converted and the palette's alpha is passed through as it is.
            ASSERT_EQ(out[size_t(i) * 4 + 3], c[3]);
        }
    };
    check(*pal);
    // A palette change followed by a new set-up refreshes the converted copy.
    pal->colors[5] = 0xFF00FF00;
    e->Setup(7, ChannelSet(C(12)), srgb);
    check(*pal);
}

// --- Every colour model, sample type and alpha through its converter --------

struct ModelCase {
    // A row gives the colour ids in storage order, the sample type shared by all channels, and
    // whether an alpha channel follows them.
    const char* name;
    std::vector<int> colors;
    int type;
    bool alpha;
};

// The test below runs once for each combination in the table at its end.
class ConvertedModels : public ::testing::TestWithParam<ModelCase> {};

// The 16-bit sample the converters make of a stored sample.
uint16_t converterSample(const uint8_t* p, int type, bool lab)
{
    // Full scale is 65280 for Lab and 65535 for everything else: a byte of 255 gives 255 x 256 or
    // 255 x 257. The 16-bit and floating cases scale to the same two ends.
    switch (type) {
    case ElementType::UInt8: return uint16_t(*p * (lab ? 256 : 257));
    case ElementType::UInt16: {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return lab ? uint16_t(std::lround(v * 65280.0 / 65535.0)) : v;
    }
    default: {
        float v;
        std::memcpy(&v, p, 4);
        // There is no clamping here, so floating samples have to lie within 0..1, as those made by
        // the test do.
        return uint16_t(std::lround(double(v) * (lab ? 65280.0 : 65535.0)));
    }
    }
}

TEST_P(ConvertedModels, PixelsReachTheTransformInTheConvertersEncoding)
{
    const ModelCase& c = GetParam();
    // The first colour id is enough to tell the models apart, because the table lists each model
    // from its first channel.
    const bool lab = c.colors[0] == ChannelId::L;
    const bool rgb = c.colors[0] == ChannelId::Red;
    PixelFormat format;
    for (int id : c.colors)
        format.append(id, c.type);
    // Alpha goes in last, and the alpha check below looks for it at the last position.
    if (c.alpha)
        format.append(ChannelId::Alpha, c.type);
    format = format.withoutBlanks();
    const ISize size(70, 9);
    // This counts samples rather than pixels, alpha included; i % count then tells the channel.
    const int n = size.w * size.h * format.count();
    std::vector<uint8_t> bytes(size_t(n) * size_t(elementTypeSize(c.type)));
    std::mt19937 gen(21);
    for (int i = 0; i < n; ++i) {
        const int ch = i % format.count();
        // CMYK up to 60 % ink, Lab with moderate a and b: mostly in gamut.
        const bool cmyk = c.colors[0] == ChannelId::Cyan;
        // One random number is drawn per sample before it is scaled, so the three sample types of
        // a model get the same sequence.
        double v = std::uniform_real_distribution<double>(0, 1)(gen);
        if (cmyk && ch < 4)
            v *= 0.6;
        if (lab && (ch == 1 || ch == 2))
            v = 0.35 + 0.3 * v;
        uint8_t* p = &bytes[size_t(i) * size_t(elementTypeSize(c.type))];
        if (c.type == ElementType::UInt8)
            *p = uint8_t(std::lround(v * 255));
        else if (c.type == ElementType::UInt16) {
            const uint16_t s16 = uint16_t(std::lround(v * 65535));
            // memcpy writes the sample byte by byte, so the buffer's alignment does not matter.
            std::memcpy(p, &s16, 2);
        } else {
            const float f = float(v);
            std::memcpy(p, &f, 4);
        }
    }
    const CMM::cProfile::ptr_t adobe = loadProfile(kAdobe), srgb = loadProfile(kSRGB);
    // Only the RGB cases carry an image profile. CMYK and Lab come without one and must still be
    // converted.
    auto pyramid = makePyramid(format, size, bytes.data(), rgb ? adobe : CMM::cProfile::ptr_t());
    // The mask has bits 1 to 12 set and so leaves out the alpha channel, 13. Alpha reaches the
    // texture all the same when the level has it, which format 7 below confirms.
    EntryPtr e(new Entry(pyramid.get(), pyramid->level(0).presentChannels(ChannelSet(0x1FFEu)), srgb));
    ASSERT_EQ(e->fetchMode, 1);
    ASSERT_EQ(e->textureFormat, c.alpha ? 7 : 6);
    ASSERT_TRUE(e->converter && e->transform);
    EXPECT_EQ(e->cmmSource, cmmFormatFromPixelFormat(format));
    const auto out = fetch(*e, IRect(size));
    const int step = format.pixelSize();
    // A pointer, because the reference is made for RGB alone; the other models are checked just
    // against the entry's own transform.
    std::unique_ptr<Lcms> ref;
    if (rgb)
        ref = std::make_unique<Lcms>(systemProfileBytes(kAdobe), systemProfileBytes(kSRGB), TYPE_RGB_16, TYPE_RGB_16);
    for (int i = 0; i < size.w * size.h; ++i) {
        const uint8_t* px = &bytes[size_t(i) * size_t(step)];
        // Starts at zero, so the fourth input is defined for the models with three colours.
        uint16_t in16[4] = {};
        for (size_t k = 0; k < c.colors.size(); ++k)
            in16[k] = converterSample(px + format.offset(int(k)), c.type, lab);
        uint8_t rgbBytes[3];
        engineBytes(*e->transform, in16, rgbBytes);
        // This shows that the samples arrive in the right order and encoding, whatever the
        // precision of the colour engine.
        expectNear(&out[size_t(i) * 4], rgbBytes, i);
        if (ref) {
            // For RGB, Little CMS must agree within one unit on each pixel, not just on most of
            // them.
            ref->bytes(in16, rgbBytes);
            expectNear(&out[size_t(i) * 4], rgbBytes, i);
        }
        if (c.alpha) {
            // Alpha keeps the full range up to 65535 even beside Lab colours, hence the fixed
            // `false`.
            const uint16_t a = converterSample(px + format.offset(format.count() - 1), c.type, false);
            ASSERT_EQ(out[size_t(i) * 4 + 3], std::floor(a * 255.0 / 65535.0 + 0.5)) << i;
        }
    }
}

// Each row gives one test, named after its first member. Every model comes in three sample types,
// with and without alpha: 18 cases for three models.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConvertedModels,
    ::testing::Values(ModelCase{"Rgb8", {2, 3, 4}, ElementType::UInt8, false},
                      ModelCase{"Rgba8", {2, 3, 4}, ElementType::UInt8, true},
                      ModelCase{"Rgb16", {2, 3, 4}, ElementType::UInt16, false},
                      ModelCase{"Rgba16", {2, 3, 4}, ElementType::UInt16, true},
                      ModelCase{"RgbFloat", {2, 3, 4}, ElementType::Float, false},
                      ModelCase{"RgbaFloat", {2, 3, 4}, ElementType::Float, true},
                      ModelCase{"Cmyk8", {5, 6, 7, 8}, ElementType::UInt8, false},
                      ModelCase{"Cmyka8", {5, 6, 7, 8}, ElementType::UInt8, true},
                      ModelCase{"Cmyk16", {5, 6, 7, 8}, ElementType::UInt16, false},
                      ModelCase{"Cmyka16", {5, 6, 7, 8}, ElementType::UInt16, true},
                      ModelCase{"CmykFloat", {5, 6, 7, 8}, ElementType::Float, false},
                      ModelCase{"CmykaFloat", {5, 6, 7, 8}, ElementType::Float, true},
                      ModelCase{"Lab8", {9, 10, 11}, ElementType::UInt8, false},
                      ModelCase{"Laba8", {9, 10, 11}, ElementType::UInt8, true},
                      ModelCase{"Lab16", {9, 10, 11}, ElementType::UInt16, false},
                      ModelCase{"Laba16", {9, 10, 11}, ElementType::UInt16, true},
                      ModelCase{"LabFloat", {9, 10, 11}, ElementType::Float, false},
                      ModelCase{"LabaFloat", {9, 10, 11}, ElementType::Float, true}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

TEST(TextureCacheEntryConvert, CoarserLevelsShowTheirOwnPixels)
{
    const CMM::cProfile::ptr_t adobe = loadProfile(kAdobe), srgb = loadProfile(kSRGB);
    // Large enough for a second level, which is asserted below before level 1 is used.
    const ISize size(260, 140);
    const auto px = randomSamples<uint8_t>(size_t(size.w * size.h * 4), 31, 255);
    const PixelFormat rgba({R, G, B, A}, ElementType::UInt8);
    auto pyramid = makePyramid(rgba, size, px.data(), adobe);
    ASSERT_GE(pyramid->levelCount(), 2);
    // Two entries share one pyramid: the one without a monitor profile reads directly and the
    // other converts, so both ways are tested on the same pixels.
    EntryPtr direct(new Entry(pyramid.get(), ChannelSet(kRGB), {}));
    EntryPtr converted(new Entry(pyramid.get(), ChannelSet(kRGB), srgb));
    ASSERT_EQ(direct->fetchMode, 0);
    ASSERT_EQ(converted->fetchMode, 1);
    // Level 1, read here through the pyramid as red, green, blue, alpha.
    DataPyramid::Level& l1 = pyramid->level(1);
    // The rectangle starts off the tile grid and runs to the level's right and bottom edges, so it
    // takes in partial tiles there.
    const IRect rect(10, 5, l1.size().w, l1.size().h);
    std::vector<uint8_t> level(size_t(rect.width() * rect.height() * 4));
    // The expected pixels come from the level itself, asked for in red, green, blue, alpha order,
    // so the test does not depend on how the pyramid scales down.
    l1.getData(rect, level.data(), unsigned(rect.width() * 4), rgba);
    std::vector<uint8_t> a(level.size()), b(level.size());
    ASSERT_TRUE(direct->GetData(1, rect, a.data(), rect.width() * 4));
    ASSERT_TRUE(converted->GetData(1, rect, b.data(), rect.width() * 4));
    const Lcms ref(systemProfileBytes(kAdobe), systemProfileBytes(kSRGB), TYPE_RGB_16, TYPE_RGB_16);
    for (int i = 0; i < rect.width() * rect.height(); ++i) {
        const uint8_t* s = &level[size_t(i) * 4];
        // The direct entry may only reorder the bytes, so these are compared without tolerance.
        ASSERT_EQ(a[size_t(i) * 4 + 0], s[2]);
        ASSERT_EQ(a[size_t(i) * 4 + 1], s[1]);
        ASSERT_EQ(a[size_t(i) * 4 + 2], s[0]);
        ASSERT_EQ(a[size_t(i) * 4 + 3], s[3]);
        const uint16_t in16[3] = {uint16_t(s[0] * 257), uint16_t(s[1] * 257), uint16_t(s[2] * 257)};
        uint8_t rgb[3];
        ref.bytes(in16, rgb);
        // The converted entry must give the conversion of this level's own pixels; a reduced copy
        // of the converted finest level could differ by more than one unit.
        expectNear(&b[size_t(i) * 4], rgb, i);
        // Alpha skips the transform on coarser levels too.
        ASSERT_EQ(b[size_t(i) * 4 + 3], s[3]);
    }
    // A level the pyramid does not have is refused.
    EXPECT_FALSE(direct->GetData(pyramid->levelCount(), rect, a.data(), rect.width() * 4));
}

} // namespace TextureCacheEntryTestFile
