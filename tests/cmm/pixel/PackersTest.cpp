/*
 * Checks how pixels are unpacked from and packed into the layouts that a format word describes:
 * element size, colour order, and the place of an extra value such as alpha. Most cases send a few
 * pixels through an identity transform, so the expected values follow from the two layouts alone.
 * A shared helper builds link, transform and processing in that order and returns a new output
 * buffer. Cases that inspect the processing, or use one buffer for both sides, build the same
 * chain themselves.
 */
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "tests/cmm/common/IdentityLink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PackersTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

// Runs pixels through an identity transform between two format words.
template <class In, class Out>
std::vector<Out> run(uint32_t space, int channels, uint32_t inWord, uint32_t outWord, const std::vector<In>& src,
    int count)
{
    cProfile::ptr_t link = identityLink(space, channels);
    cXForm x;
    x.CreateTransform(link.get(), inWord, nullptr, outWord, 0, 0, nullptr, 3);
    EXPECT_TRUE(x.IsUsable());
    cInternalProcessing p(x);
    // Out must have the element size that outWord names, because the buffer is sized in values,
    // extras included, and not in bytes. The fill is not zero, so an element that the run skips
    // does not pass for a zero result.
    std::vector<Out> dst(size_t(count) * size_t(cColorFormat(outWord).ValuesPerPixel()), Out(0x5A));
    p.transform(src.data(), dst.data(), count);
    return dst;
}

} // namespace

TEST(ColorFormat, FieldsAndSizes)
{
    EXPECT_EQ(cColorFormat(262168).PixelSize(), 12);
    EXPECT_EQ(cColorFormat(524450).PixelSize(), 10);
    EXPECT_EQ(cColorFormat(396441).PixelSize(), 4);
    EXPECT_EQ(cColorFormat(327689).PixelSize(), 1);
    EXPECT_EQ(MakeColorFormat(Model_RGB, 1, 3, 1, true, true), 396441u);
    EXPECT_EQ(MakeColorFormat(Model_RGB, 1, 3, 0, true), 394265u);
    EXPECT_EQ(MakeColorFormat(Model_CMYK, 2, 4, 1), 524450u);
    EXPECT_EQ(PlainFormat16(4), 34u);
    static_assert(tColorFormat<393369>::PixelSize == 4);
    static_assert(tColorFormat<393369>::Extras == 1);
    static_assert(tColorFormat<262168>::IsLab);
    const cColorFormat f(0x3000 | 393241);
    EXPECT_TRUE(f.LayoutFlag());
    EXPECT_TRUE(f.Flavor());
}

TEST(Packers, AlphaTravelsUnchangedAndMissingAlphaIsOpaque)
{
    std::vector<uint8_t> rgba(256 * 4);
    for (int i = 0; i < 256; ++i) {
        rgba[size_t(i) * 4 + 0] = uint8_t(i);
        rgba[size_t(i) * 4 + 1] = uint8_t(255 - i);
        rgba[size_t(i) * 4 + 2] = uint8_t(i / 2);
        rgba[size_t(i) * 4 + 3] = uint8_t(i);
    }
    const auto same = run<uint8_t, uint8_t>(Sig("RGB "), 3, 393369, 393369, rgba, 256);
    EXPECT_EQ(same, rgba);

    const std::vector<uint8_t> rgb = {1, 2, 3, 4, 5, 6};
    const auto opaque = run<uint8_t, uint8_t>(Sig("RGB "), 3, 393241, 393369, rgb, 2);
    EXPECT_EQ(opaque, (std::vector<uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

    const std::vector<uint16_t> rgba16 = {100, 200, 300, 400, 500, 600, 700, 800};
    const auto dropped = run<uint16_t, uint16_t>(Sig("RGB "), 3, 393370, 393242, rgba16, 2);
    EXPECT_EQ(dropped, (std::vector<uint16_t>{100, 200, 300, 500, 600, 700}));

    // 8-bit alpha widened to 16 bits.
    const auto widened = run<uint8_t, uint16_t>(Sig("RGB "), 3, 393369, 393370, std::vector<uint8_t>{1, 2, 3, 128}, 1);
    // Multiplying by 257 repeats the byte in both halves of the word, 0x80 to 0x8080, and takes
    // 255 to exactly 65535.
    EXPECT_EQ(widened[3], 128 * 257);
}

TEST(Packers, EightBitRoundTripAndPackingRule)
{
    std::vector<uint8_t> all(256 * 3);
    // Since 256 leaves remainder 1 when divided by 3, the three runs of 0 to 255 put each byte
    // value once into each channel.
    for (int i = 0; i < 256 * 3; ++i)
        all[size_t(i)] = uint8_t(i % 256);
    EXPECT_EQ((run<uint8_t, uint8_t>(Sig("RGB "), 3, 393241, 393241, all, 256)), all);

    // A byte step is 257 words wide, so the change from 0 to 1 lies between 128 and 129: 128 / 257
    // + 0.5 is 0.998 and floors to 0, while 129 / 257 + 0.5 is 1.002 and floors to 1.
    const std::vector<uint16_t> words = {65535, 32896, 128, 129, 130, 0};
    const auto bytes = run<uint16_t, uint8_t>(Sig("RGB "), 3, 393242, 393241, words, 2);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{255, 128, 0, 1, 1, 0}));

    // Every 16-bit word to the nearest byte, floor(v x 255 / 65535 + 0.5).
    std::vector<uint16_t> every(65536 * 3);
    for (size_t i = 0; i < every.size(); ++i)
        every[i] = uint16_t(i / 3);
    const auto narrowed = run<uint16_t, uint8_t>(Sig("RGB "), 3, 393242, 393241, every, 65536);
    ASSERT_EQ(narrowed.size(), every.size());
    for (size_t i = 0; i < every.size(); ++i)
        ASSERT_EQ(narrowed[i], std::floor(every[i] * 255.0 / 65535.0 + 0.5)) << every[i];
}

TEST(Packers, FloatConversions)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Values outside 0 to 1 clamp, infinities included, and NaN becomes 0; casting such values to
    // a 16-bit integer without a check would be undefined in C++. 0.5 scales to 32767.5 and rounds
    // up to 32768.
    const std::vector<float> in = {1.0f, 0.5f, -0.2f, 1.7f, std::nanf(""), inf, -inf, 1e30f, 0.0f};
    const auto words = run<float, uint16_t>(Sig("RGB "), 3, 393240, 393242, in, 3);
    EXPECT_EQ(words, (std::vector<uint16_t>{65535, 32768, 0, 65535, 0, 65535, 0, 65535, 0}));

    const std::vector<uint16_t> back = {65535, 0, 32768};
    const auto floats = run<uint16_t, float>(Sig("RGB "), 3, 393242, 393240, back, 1);
    EXPECT_FLOAT_EQ(floats[0], 1.0f);
    EXPECT_EQ(floats[1], 0.0f);
    EXPECT_NEAR(floats[2], 0.5, 1e-4);
}

TEST(Packers, LabFloat)
{
    // L scales by 652.8, so 100 becomes 65280 and 101 stops there as well. The other two use (v +
    // 128) x 256: 0 becomes 32768, -130 stops at 0, 200 stops at 65535, and 127.99609375 gives
    // exactly 65535.
    const std::vector<float> in = {100, 0, -130, 101, 200, 127.99609375f, -3, 0, 0};
    const auto words = run<float, uint16_t>(Sig("Lab "), 3, 262168, 262170, in, 3);
    EXPECT_EQ(words, (std::vector<uint16_t>{65280, 32768, 0, 65280, 65535, 65535, 0, 32768, 32768}));
    const auto floats = run<uint16_t, float>(Sig("Lab "), 3, 262170, 262168, words, 3);
    EXPECT_NEAR(floats[0], 100.0, 1e-4);
    EXPECT_EQ(floats[2], -128.0f);
    EXPECT_FLOAT_EQ(floats[4], 127.99609375f);
    EXPECT_EQ(floats[1], 0.0f);

    // Reversed with one extra value, stored A b a L; pixels follow each other.
    const uint32_t reversed = MakeColorFormat(Model_Lab, 0, 3, 1, true);
    const std::vector<float> stored = {0.5f, 10.0f, -20.0f, 50.0f, 1.0f, 0.0f, 0.0f, 100.0f};
    const auto plain = run<float, float>(Sig("Lab "), 3, reversed, MakeColorFormat(Model_Lab, 0, 3, 1), stored, 2);
    EXPECT_NEAR(plain[0], 50.0, 0.01);
    EXPECT_NEAR(plain[1], -20.0, 0.01);
    EXPECT_NEAR(plain[2], 10.0, 0.01);
    EXPECT_NEAR(plain[3], 0.5, 1e-4);
    // This and the next check belong to the second pixel, stored in the fifth to eighth values, so
    // they fail if the step between pixels leaves out the extra.
    EXPECT_NEAR(plain[4], 100.0, 0.01);
    EXPECT_NEAR(plain[7], 1.0, 1e-4);
}

TEST(Packers, StoredOrders)
{
    // B G R to R G B and back.
    const std::vector<uint8_t> bgr = {3, 2, 1};
    EXPECT_EQ((run<uint8_t, uint8_t>(Sig("RGB "), 3, 394265, 393241, bgr, 1)), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ((run<uint8_t, uint8_t>(Sig("RGB "), 3, 393241, 394265, std::vector<uint8_t>{1, 2, 3}, 1)), bgr);
    // R G B A to B G R A and A R G B.
    const std::vector<uint8_t> rgba = {1, 2, 3, 4};
    EXPECT_EQ((run<uint8_t, uint8_t>(Sig("RGB "), 3, 393369, 396441, rgba, 1)), (std::vector<uint8_t>{3, 2, 1, 4}));
    const uint32_t argb = MakeColorFormat(Model_RGB, 1, 3, 1, false, true);
    EXPECT_EQ((run<uint8_t, uint8_t>(Sig("RGB "), 3, 393369, argb, rgba, 1)), (std::vector<uint8_t>{4, 1, 2, 3}));
    // Reversal alone turns the whole pixel round, extra included, so 1 2 3 4 is stored as 4 3 2 1.
    // 396441 sets both flags: the extra then goes back to the end and only the colours are turned,
    // 3 2 1 4.
    const uint32_t abgr = MakeColorFormat(Model_RGB, 1, 3, 1, true);
    EXPECT_EQ((run<uint8_t, uint8_t>(Sig("RGB "), 3, 393369, abgr, rgba, 1)), (std::vector<uint8_t>{4, 3, 2, 1}));
    // Gray with alpha, stored G A, to A G (extras first).
    const uint32_t ag = MakeColorFormat(Model_Gray, 1, 1, 1, false, true);
    EXPECT_EQ((run<uint8_t, uint8_t>(Sig("GRAY"), 1, 327817, ag, std::vector<uint8_t>{200, 7}, 1)),
        (std::vector<uint8_t>{7, 200}));
    EXPECT_EQ((run<uint8_t, uint8_t>(Sig("GRAY"), 1, ag, 327817, std::vector<uint8_t>{7, 200}, 1)),
        (std::vector<uint8_t>{200, 7}));
}

TEST(Packers, CountsOfZeroOrLessWriteNothing)
{
    cProfile::ptr_t link = identityLink(Sig("RGB "), 3);
    cXForm x;
    x.CreateTransform(link.get(), 393241, nullptr, 393241, 0, 0, nullptr, 3);
    cInternalProcessing p(x);
    uint8_t src[3] = {1, 2, 3}, dst[3] = {9, 9, 9};
    p.transform(src, dst, 0);
    // A negative count taken as unsigned would be huge and run far past these three bytes.
    p.transform(src, dst, -5);
    EXPECT_EQ(dst[0], 9);
}

TEST(Packers, UnsupportedElementSizeHasNoRoutine)
{
    const Detail::sInputConv in(MakeColorFormat(Model_RGB, 3, 3));
    const Detail::sOutputConv out(MakeColorFormat(Model_RGB, 5, 3));
    EXPECT_EQ(in.Unpack, nullptr);
    EXPECT_EQ(out.Pack, nullptr);
    // A processing over such a word leaves the destination untouched.
    cProfile::ptr_t link = identityLink(Sig("RGB "), 3);
    cXForm x;
    x.CreateTransform(link.get(), MakeColorFormat(Model_RGB, 3, 3), nullptr, 393241, 0, 0, nullptr, 3);
    cInternalProcessing p(x);
    // One unsupported side is enough to make the processing unrunnable, and transform must then
    // return without converting anything.
    EXPECT_FALSE(p.IsRunnable());
    uint8_t src[9] = {}, dst[3] = {9, 9, 9};
    p.transform(src, dst, 1);
    EXPECT_EQ(dst[0], 9);
}

TEST(Packers, InPlaceWithALargerOutputPixel)
{
    // RGB 8-bit to RGBA 16-bit in the same buffer: the output pixel is
    // larger, so the run must not overwrite input it has not read.
    const int count = 100;
    std::vector<uint8_t> buffer(size_t(count) * 8);
    for (int i = 0; i < count * 3; ++i)
        buffer[size_t(i)] = uint8_t(i * 7);
    // Kept aside because the run overwrites its input. Working front to back, pixel 0 would write
    // bytes 0 to 7 and destroy pixel 1, which is stored in bytes 3 to 5.
    const std::vector<uint8_t> original(buffer.begin(), buffer.begin() + count * 3);
    cProfile::ptr_t link = identityLink(Sig("RGB "), 3);
    cXForm x;
    x.CreateTransform(link.get(), 393241, nullptr, 393370, 0, 0, nullptr, 3);
    cInternalProcessing p(x);
    p.transform(buffer.data(), buffer.data(), count);
    for (int i = 0; i < count; ++i) {
        uint16_t px[4];
        std::memcpy(px, buffer.data() + size_t(i) * 8, 8);
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(px[c], original[size_t(i) * 3 + size_t(c)] * 257) << i;
        ASSERT_EQ(px[3], 65535);
    }
    // And back, smaller output in place.
    cXForm back;
    back.CreateTransform(link.get(), 393370, nullptr, 393241, 0, 0, nullptr, 3);
    cInternalProcessing q(back);
    // Here output pixel i ends at byte 3i + 2, before input pixel i + 1 starts at 8i + 8, so going
    // front to back loses nothing.
    q.transform(buffer.data(), buffer.data(), count);
    EXPECT_TRUE(std::equal(original.begin(), original.end(), buffer.begin()));
}

} // namespace PackersTestFile
