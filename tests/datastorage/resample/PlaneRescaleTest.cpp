// Multiplying and dividing by alpha, and plane rescaling with and without
// premultiplied alpha.

#include "datastorage/planes/AlphaMultiply.h"
#include "datastorage/resample/PlaneRescale.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/ProgressData.h"
#include "tests/datastorage/channels/ChannelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace PlaneRescaleTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::ChannelId;
using namespace Pelor::DataStorage::Test;
using Pelor::IRect;
using Pelor::ISize;

namespace {

// T has to fit the channel's sample type; the tests here pair type -1 with uint8_t, -2 with
// uint16_t and -3 with float. v starts uninitialised, so the result is whatever readElement stores
// in it.
template <class T>
T elementAt(const DataChannel& ch, int x, int y)
{
    T v;
    readElement(ch, x, y, &v);
    return v;
}

} // namespace

// Colour is scaled to 0..1 before it meets alpha, so full 8-bit and 16-bit samples both give
// exactly the alpha value: 255 / 255 x 0.5 = 0.5. Both 0.5 and 1.0 are exact in float, which is
// why EXPECT_EQ is enough.
TEST(AlphaMultiply, NormalisesAndMultiplies)
{
    DataChannel c8(ISize(70, 70), -1), c16(ISize(70, 70), -2), a(ISize(70, 70), -3), out(ISize(70, 70), -3);
    const uint8_t full8 = 255;
    const uint16_t full16 = 65535;
    const float half = 0.5f, one = 1.0f;
    c8.fillRect(c8.rect(), &full8);
    c16.fillRect(c16.rect(), &full16);
    // A null value fills with zero, as the 0.0 expected at (0, 0) shows. The single odd pixel
    // keeps the colour from being handled as one repeated value.
    c8.fillRect(IRect(0, 0, 1, 1), nullptr); // not uniform
    a.fillRect(a.rect(), &half);
    a.fillRect(IRect(10, 10, 11, 11), &one);
    multiplyByAlpha(-1, a.rect(), nullptr, c8, a, out);
    EXPECT_EQ(elementAt<float>(out, 5, 5), 0.5f);
    EXPECT_EQ(elementAt<float>(out, 10, 10), 1.0f);
    EXPECT_EQ(elementAt<float>(out, 0, 0), 0.0f);
    multiplyByAlpha(-2, a.rect(), nullptr, c16, a, out);
    EXPECT_EQ(elementAt<float>(out, 10, 10), 1.0f);
}

// Both shortcuts for tiles whose alpha is zero throughout. The left tile of a is never filled and
// counts as zero; only the right one gets 0.5.
TEST(AlphaMultiply, ZeroAlphaTilesBecomeSharedZeroOrAreSkipped)
{
    DataChannel c(ISize(128, 64), -1), a(ISize(128, 64), -3), out(ISize(128, 64), -3);
    const float seven = 7.0f, half = 0.5f;
    out.fillRect(out.rect(), &seven);
    a.fillRect(IRect(64, 0, 128, 64), &half);
    c.fillRect(IRect(64, 0, 65, 1), &"\x10"[0]);
    // The rectangle covers just 10 x 10 pixels of the first tile, yet the whole tile is expected
    // to be swapped for the shared zero tile, replacing the sevens around the rectangle as well.
    multiplyByAlpha(-1, IRect(10, 10, 20, 20), nullptr, c, a, out);
    const float zero = 0.0f;
    // Compares with what uniformTileOf returns for the same type and value, so the tile must be
    // the shared one and not merely a block of zeros.
    EXPECT_EQ(out.tileAt(0), uniformTileOf(-3, &zero)); // outside the rectangle too
    // Division leaves a zero-alpha tile as it was.
    DataChannel d8(ISize(128, 64), -1);
    const uint8_t nine = 9;
    d8.fillRect(d8.rect(), &nine);
    // out now serves as the premultiplied input. With alpha 0 there is nothing to divide by, so
    // the nine must survive at (5, 5).
    divideByAlpha(-1, d8.rect(), nullptr, out, a, d8);
    EXPECT_EQ(elementAt<uint8_t>(d8, 5, 5), 9);
}

// Each column of the 8 x 1 planes is one rule: colour pv[i] is divided by alpha av[i]. Column 0
// gives 0.25 / 0.5 = 0.5, stored as 127.5 rounded up to 128, as 32767.5 rounded up to 32768, and
// as plain 0.5 in float.
TEST(AlphaMultiply, DivisionRules)
{
    DataChannel p(ISize(8, 1), -3), a(ISize(8, 1), -3);
    const float pv[8] = {0.25f, 0.9f, -0.1f, 0.3f, 0.3f, 0.0f, 0.25f, 0.3f};
    // Columns 3, 4 and 7 sit at and just above the alpha limit, with both signs. In column 7, 0.3
    // / 0.0000011 is about 272727, which is then limited to 255.
    const float av[8] = {0.5f, 0.5f, 0.5f, 0.000001f, -0.000001f, 0.0f, 0.5f, 0.0000011f};
    setData(p, p.rect(), pv, sizeof pv);
    setData(a, a.rect(), av, sizeof av);
    DataChannel o8(ISize(8, 1), -1), o16(ISize(8, 1), -2), of(ISize(8, 1), -3);
    const uint8_t k8 = 77;
    // The 77 makes skipped pixels visible: a column that still holds it afterwards was not
    // written.
    o8.fillRect(o8.rect(), &k8);
    divideByAlpha(-1, o8.rect(), nullptr, p, a, o8);
    divideByAlpha(-2, o16.rect(), nullptr, p, a, o16);
    divideByAlpha(-3, of.rect(), nullptr, p, a, of);
    EXPECT_EQ(elementAt<uint8_t>(o8, 0, 0), 128);
    EXPECT_EQ(elementAt<uint16_t>(o16, 0, 0), 32768);
    EXPECT_EQ(elementAt<float>(of, 0, 0), 0.5f);
    EXPECT_EQ(elementAt<uint8_t>(o8, 1, 0), 255); // above 1
    EXPECT_EQ(elementAt<uint8_t>(o8, 2, 0), 0);   // negative
    EXPECT_EQ(elementAt<uint8_t>(o8, 3, 0), 77);  // |a| <= 0.000001 keeps
    EXPECT_EQ(elementAt<uint8_t>(o8, 4, 0), 77);
    EXPECT_EQ(elementAt<uint8_t>(o8, 5, 0), 77);
    EXPECT_EQ(elementAt<uint8_t>(o8, 7, 0), 255); // 0.0000011 divides
    // A NaN quotient: 0 in integers, NaN in floats.
    const float nan = NAN;
    // Column 6 has alpha 0.5, well above the limit, so the NaN does reach the division. The first
    // pass left 128 there in o8, so the 0 expected below has to come from the second call.
    p.fillRect(IRect(6, 0, 7, 1), &nan);
    divideByAlpha(-1, o8.rect(), nullptr, p, a, o8);
    divideByAlpha(-3, of.rect(), nullptr, p, a, of);
    EXPECT_EQ(elementAt<uint8_t>(o8, 6, 0), 0);
    EXPECT_TRUE(std::isnan(elementAt<float>(of, 6, 0)));
    // Type 4 is none of the three sample types divided above; the call only has to return.
    DataChannel user(ISize(8, 1), 4);
    divideByAlpha(4, user.rect(), nullptr, p, a, user); // nothing
}

// A finished run must bring the progress to 1 and close the stages it opened, hence depth 0.
TEST(AlphaMultiply, ProgressCountsTilesAndStopsOnCancel)
{
    DataChannel c(ISize(300, 100), -1), a(ISize(300, 100), -3), out(ISize(300, 100), -3);
    const float half = 0.5f;
    a.fillRect(a.rect(), &half);
    ProgressData progress;
    multiplyByAlpha(-1, c.rect(), &progress, c, a, out);
    EXPECT_DOUBLE_EQ(progress.value(), 1.0);
    EXPECT_EQ(progress.stageDepth(), 0);
    ProgressData cancel;
    // Cancelled before the call, the work still completes its first tile: (1, 1) turns from 7 into
    // 0 x 0.5 = 0, while (100, 1), in a later tile, keeps its 7.
    cancel.setCanceled(true);
    DataChannel out2(ISize(300, 100), -3);
    const float seven = 7;
    out2.fillRect(out2.rect(), &seven);
    multiplyByAlpha(-1, c.rect(), &cancel, c, a, out2);
    EXPECT_EQ(elementAt<float>(out2, 1, 1), 0.0f);
    EXPECT_EQ(elementAt<float>(out2, 100, 1), 7.0f);
}

TEST(PlaneRescale, RefusalsAndNothingToDo)
{
    PixelPlane a(ChannelSet::of({Red, Green, Blue}), -1, ISize(100, 100));
    PixelPlane b16(ChannelSet::of({Red, Green, Blue}), -2, ISize(50, 50));
    // Within one plane, source and destination may not overlap: 0..50 and 25..100 share pixels and
    // are refused. The next call starts at 50, and since right and bottom edges are exclusive the
    // two only touch.
    EXPECT_FALSE(rescalePlaneNearest(&a, IRect(0, 0, 50, 50), &a, IRect(25, 25, 100, 100), false, nullptr));
    EXPECT_TRUE(rescalePlaneNearest(&a, IRect(0, 0, 50, 50), &a, IRect(50, 50, 100, 100), false, nullptr));
    EXPECT_FALSE(rescalePlaneNearest(&b16, b16.rect(), &a, a.rect(), false, nullptr));
    // An empty rectangle is success with nothing to do, even though the sample types differ just
    // as in the refused call before it.
    EXPECT_TRUE(rescalePlaneNearest(&b16, IRect(), &a, a.rect(), false, nullptr));
    PixelPlane alphaOnly(ChannelSet::of({Alpha}), -1, ISize(10, 10));
    PixelPlane grayOnly(ChannelSet::of({Mask}), -1, ISize(10, 10));
    // Mask and Alpha have no channel in common, so there is nothing to rescale and the call
    // reports failure.
    EXPECT_FALSE(rescalePlaneNearest(&grayOnly, grayOnly.rect(), &alphaOnly, alphaOnly.rect(), false, nullptr));
}

TEST(PlaneRescale, PlainPathRescalesEveryCommonChannel)
{
    PixelPlane src(ChannelSet::of({Red, Alpha}), -1, ISize(64, 64));
    // Red and alpha are interleaved, two bytes a pixel. The casts wrap at 256, so alpha is 0 at
    // some pixels, such as i = 256, and red has to arrive there too.
    std::vector<uint8_t> px(64 * 64 * 2);
    for (int i = 0; i < 64 * 64; ++i) {
        px[size_t(i) * 2] = uint8_t(i);
        px[size_t(i) * 2 + 1] = uint8_t(i * 3);
    }
    setData(src, src.rect(), px.data(), 0, PixelFormat({Red, Alpha}, -1));
    PixelPlane dst(ChannelSet::of({Red}), -1, ISize(128, 128)); // no alpha: no premultiplication
    ASSERT_TRUE(rescalePlaneNearest(&dst, dst.rect(), &src, src.rect(), true, nullptr));
    // Each source pixel becomes 2 x 2 destination pixels: (7, 9) must read source column 3, row 4.
    // The odd steps reach even and odd positions on both axes.
    for (int y = 0; y < 128; y += 9)
        for (int x = 0; x < 128; x += 7)
            ASSERT_EQ(elementAt<uint8_t>(*dst.channel(Red), x, y), px[size_t((y / 2) * 64 + x / 2) * 2]);
}

TEST(PlaneRescale, UniformAlphaFillsAndRescalesColoursPlainly)
{
    PixelPlane src(ChannelSet::of({Red, Alpha}), -3, ISize(64, 64)), dst(ChannelSet::of({Red, Alpha}), -3, ISize(32, 32));
    const float half = 0.5f, v = 0.8f;
    src.channelForWrite(Alpha)->fillRect(src.rect(), &half);
    src.channelForWrite(Red)->fillRect(src.rect(), &v);
    ASSERT_TRUE(rescalePlaneNearest(&dst, dst.rect(), &src, src.rect(), true, nullptr));
    float got = 0;
    // isUniform must hold for the whole channel, so a uniform source has to stay uniform through
    // the rescale instead of turning into equal but separate samples.
    EXPECT_TRUE(dst.channel(Alpha)->isUniform(&got));
    EXPECT_EQ(got, 0.5f);
    EXPECT_TRUE(dst.channel(Red)->isUniform(&got));
    EXPECT_EQ(got, 0.8f);
}

// Alpha is 0 in the left half of the source and 100 to 199 in the right; red is 2x, at most 198,
// so neither wraps. Reducing 100 x 100 to 50 x 50 takes each second pixel.
TEST(PlaneRescale, PremultipliedPathDividesOutTheResampledAlpha)
{
    PixelPlane src(ChannelSet::of({Red, Alpha}), -1, ISize(100, 100));
    std::vector<uint8_t> px(100 * 100 * 2);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            px[size_t(y * 100 + x) * 2] = uint8_t(2 * x);
            px[size_t(y * 100 + x) * 2 + 1] = x < 50 ? 0 : uint8_t(100 + y);
        }
    setData(src, src.rect(), px.data(), 0, PixelFormat({Red, Alpha}, -1));
    PixelPlane dst(ChannelSet::of({Red, Alpha}), -1, ISize(60, 60));
    // 33 marks untouched samples, both under zero alpha and outside the 50 x 50 target.
    const uint8_t old = 33;
    dst.channelForWrite(Red)->fillRect(dst.rect(), &old);
    dst.channelForWrite(Alpha)->fillRect(dst.rect(), &old);
    ProgressData progress;
    ASSERT_TRUE(rescalePlaneNearest(&dst, IRect(0, 0, 50, 50), &src, src.rect(), true, &progress));
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x) {
            // Destination column 24 reads source column 49, the last transparent one, and column
            // 25 reads 51: 25.5 x 2 - 0.5 = 50.5, rounded up.
            const int sx = 2 * x + 1, sy = 2 * y + 1; // (i + 0.5) x 2 - 0.5 rounds up
            const uint8_t alpha = elementAt<uint8_t>(*dst.channel(Alpha), x, y);
            // Alpha is copied exactly, zeros included. Red has gone through a multiplication and a
            // division by alpha, so below it is allowed to be off by one step.
            ASSERT_EQ(alpha, sx < 50 ? 0 : 100 + sy);
            const uint8_t red = elementAt<uint8_t>(*dst.channel(Red), x, y);
            if (alpha == 0)
                ASSERT_EQ(red, old); // no alpha: colour kept
            else
                ASSERT_NEAR(red, 2 * sx, 1) << x << "," << y;
        }
    // Outside dstRect the destination alpha keeps its old values.
    EXPECT_EQ(elementAt<uint8_t>(*dst.channel(Alpha), 55, 55), old);
    EXPECT_NEAR(progress.value(), 1.0, 1e-9);
}

} // namespace PlaneRescaleTestFile
