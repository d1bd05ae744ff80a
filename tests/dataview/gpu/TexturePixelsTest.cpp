// Conversions between texture formats, the 2 x 2 mip reduction against a
// double-precision reference, and the uniform test.

#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TextureFormats.h"
#include "dataview/gpu/TexturePixels.h"
#include "tests/dataview/gpu/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace TexturePixelsTestFile {

using namespace Pelor::GPU;
using Pelor::Test::LogCapture;

namespace {

// The generator is seeded by the caller, so a failing case repeats with the same bytes on every
// run. Each byte is the low eight bits of one draw.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = uint8_t(gen());
    return v;
}

} // namespace

TEST(TextureFormats, SizesAlphaAndGLTriples)
{
    // Both tables are indexed by format number. Format 6 takes four bytes like format 7 but
    // reports no alpha.
    const int bytes[8] = {1, 1, 2, 2, 2, 2, 4, 4};
    const bool alpha[8] = {true, false, true, false, true, true, false, true};
    for (int f = 0; f < 8; ++f) {
        EXPECT_EQ(textureBytesPerPixel(f), bytes[f]) << f;
        EXPECT_EQ(textureHasAlpha(f), alpha[f]) << f;
        TextureFormatInfo info;
        EXPECT_TRUE(textureFormatInfo(f, info));
        EXPECT_EQ(info.bytesPerPixel, bytes[f]);
    }
    // Numbers just outside 0 to 7 on both sides, and one far outside, must report zero bytes and
    // no alpha.
    for (int f : {-1, 8, 9, 1000}) {
        EXPECT_EQ(textureBytesPerPixel(f), 0);
        EXPECT_FALSE(textureHasAlpha(f));
        LogCapture log;
        TextureFormatInfo info;
        // The preset 7 shows that a refused lookup still overwrites bytesPerPixel with 0, so a
        // caller that ignores the return value finds no stale size.
        info.bytesPerPixel = 7;
        EXPECT_FALSE(textureFormatInfo(f, info));
        EXPECT_EQ(info.bytesPerPixel, 0);
        EXPECT_TRUE(log.messages().contains(QStringLiteral("unknown the texture format: %1\n").arg(f)));
    }
    // GL enum values, written out: GL_ALPHA8, GL_LUMINANCE8, GL_LUMINANCE8_ALPHA8,
    // GL_RGB, GL_RGB5_A1, GL_RGBA4, GL_RGBA8.
    const uint32_t internal[8] = {0x803C, 0x8040, 0x8045, 0x1907, 0x8057, 0x8056, 0x8058, 0x8058};
    // Formats 6 and 7 have the same entry in all three tables: GL gets identical triples for them,
    // and only textureHasAlpha tells them apart.
    const uint32_t format[8] = {0x1906, 0x1909, 0x190A, 0x1907, 0x80E1, 0x80E1, 0x80E1, 0x80E1};
    const uint32_t type[8] = {0x1401, 0x1401, 0x1401, 0x8363, 0x8366, 0x8365, 0x8367, 0x8367};
    for (int f = 0; f < 8; ++f) {
        TextureFormatInfo info;
        textureFormatInfo(f, info);
        EXPECT_EQ(info.internalFormat, internal[f]) << f;
        EXPECT_EQ(info.glFormat, format[f]) << f;
        EXPECT_EQ(info.glType, type[f]) << f;
    }
}

TEST(TextureFormats, FiltersFollowTheKinds)
{
    // GL_NEAREST, GL_LINEAR, GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR.
    const int nearest = 0x2600, linear = 0x2601, nn = 0x2700, ln = 0x2701, ll = 0x2703;
    // Kinds 1 and 2 give the same filter without mip levels and differ only with them, where kind
    // 2 also blends between levels. Kinds outside 0 to 2, such as 7, -1 and 3 below, fall back to
    // the nearest filters of kind 0.
    EXPECT_EQ(textureMinFilter(0, false), nearest);
    EXPECT_EQ(textureMinFilter(0, true), nn);
    EXPECT_EQ(textureMinFilter(1, false), linear);
    EXPECT_EQ(textureMinFilter(1, true), ln);
    EXPECT_EQ(textureMinFilter(2, false), linear);
    EXPECT_EQ(textureMinFilter(2, true), ll);
    EXPECT_EQ(textureMinFilter(7, true), nn);
    EXPECT_EQ(textureMinFilter(-1, false), nearest);
    EXPECT_EQ(textureMagFilter(0), nearest);
    EXPECT_EQ(textureMagFilter(1), linear);
    EXPECT_EQ(textureMagFilter(2), linear);
    EXPECT_EQ(textureMagFilter(3), nearest);
}

// One supported format pair with a single sample pixel. The length of in must equal the bytes per
// pixel of src, and that of expected the bytes per pixel of dst, because the test indexes both by
// those sizes.
struct ConversionCase {
    int src, dst;
    std::vector<uint8_t> in;       // one pixel
    std::vector<uint8_t> expected; // one pixel
};

TEST(TexturePixelConversion, EveryPairAgainstItsFormula)
{
    const ConversionCase cases[] = {
        {0, 7, {0x37}, {255, 255, 255, 0x37}},
        {1, 7, {0x9C}, {0x9C, 0x9C, 0x9C, 255}},
        {2, 7, {0x21, 0xE0}, {0x21, 0x21, 0x21, 0xE0}},
        {6, 7, {1, 2, 3, 0}, {1, 2, 3, 255}},
        {6, 7, {200, 100, 50, 17}, {200, 100, 50, 255}},
        {1, 2, {0x44}, {0x44, 255}},
        {0, 2, {0x44}, {255, 0x44}},
    };
    for (const ConversionCase& c : cases) {
        // 3 x 2 pixels, destination rows padded by 5 bytes that must stay.
        const int w = 3, h = 2, sb = textureBytesPerPixel(c.src), db = textureBytesPerPixel(c.dst);
        // The source is packed without row padding, as convertTexturePixels takes a stride for the
        // destination only.
        std::vector<uint8_t> src;
        for (int i = 0; i < w * h; ++i)
            for (int b = 0; b < sb; ++b)
                src.push_back(c.in[size_t(b)]);
        // For a four-byte destination this is 3 * 4 + 5 = 17, for a two-byte one 3 * 2 + 5 = 11. A
        // conversion that ignored the stride would put the second row in the wrong place.
        const int stride = w * db + 5;
        std::vector<uint8_t> dst(size_t(stride * h), 0xA5);
        ASSERT_TRUE(convertTexturePixels(dst.data(), c.dst, stride, src.data(), w, h, c.src)) << c.src << c.dst;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x)
                for (int b = 0; b < db; ++b)
                    EXPECT_EQ(dst[size_t(y * stride + x * db + b)], c.expected[size_t(b)])
                        << c.src << "->" << c.dst << " byte " << b;
            for (int p = w * db; p < stride; ++p)
                EXPECT_EQ(dst[size_t(y * stride + p)], 0xA5);
        }
    }
}

// The formula test repeats one pixel everywhere and cannot notice swapped pixels. Random data in a
// 5 x 3 image does, and its unequal sides also expose exchanged width and height.
TEST(TexturePixelConversion, PixelsKeepTheirPlaces)
{
    const int w = 5, h = 3;
    const std::vector<uint8_t> gray = randomBytes(size_t(w * h * 2), 7);
    std::vector<uint8_t> dst(size_t(w * h * 4));
    ASSERT_TRUE(convertTexturePixels(dst.data(), 7, w * 4, gray.data(), w, h, 2));
    for (int i = 0; i < w * h; ++i) {
        // Two source bytes become four: the gray of pixel i goes to the colour bytes from 4 * i
        // on, its alpha to byte 4 * i + 3.
        EXPECT_EQ(dst[size_t(4 * i)], gray[size_t(2 * i)]);
        EXPECT_EQ(dst[size_t(4 * i + 2)], gray[size_t(2 * i)]);
        EXPECT_EQ(dst[size_t(4 * i + 3)], gray[size_t(2 * i + 1)]);
    }
}

// Source and destination may be the same buffer for this pair: both formats take four bytes and
// the stride of w * 4 has no padding, so each pixel lands on itself.
TEST(TexturePixelConversion, SixToSevenInPlaceSetsOnlyTheFourthBytes)
{
    const int w = 4, h = 4;
    std::vector<uint8_t> buffer = randomBytes(size_t(w * h * 4), 3);
    // The copy is needed for the comparison, since the conversion overwrites its own input.
    const std::vector<uint8_t> before = buffer;
    ASSERT_TRUE(convertTexturePixels(buffer.data(), 7, w * 4, buffer.data(), w, h, 6));
    for (size_t i = 0; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], i % 4 == 3 ? 255 : before[i]) << i;
}

TEST(TexturePixelConversion, OtherPairsAreRefusedWithoutWriting)
{
    // Refusal covers formats 3 to 5 as sources, the way back from 7 to 6, equal formats, which are
    // not treated as a plain copy, and numbers outside the known range.
    const int pairs[][2] = {{3, 7}, {4, 7}, {5, 7}, {7, 6}, {7, 7}, {1, 1}, {2, 1}, {7, 0}, {8, 7}, {1, 9}, {-1, 2}};
    for (const auto& p : pairs) {
        const std::vector<uint8_t> src(64, 0x11);
        std::vector<uint8_t> dst(64, 0x5A);
        LogCapture log;
        // A stride of 8 holds two pixels of four bytes, so the arguments other than the formats
        // are valid and the refusal comes from the pair alone.
        EXPECT_FALSE(convertTexturePixels(dst.data(), p[1], 8, src.data(), 2, 2, p[0])) << p[0] << p[1];
        EXPECT_TRUE(log.contains(
            QStringLiteral("Unsupported convertion texture format (source: %1, destination: %2)\n").arg(p[0]).arg(p[1])));
        EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x5A));
    }
}

// The reference reduction in double precision: each component the mean of
// its block, rounded half up.
std::vector<uint8_t> referenceReduce(const std::vector<uint8_t>& src, int w, int h, int bpp)
{
    // Halving stops at 1, so an 8 x 1 image becomes 4 x 1 and not 4 x 0.
    const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
    std::vector<uint8_t> out(size_t(nw * nh * bpp));
    for (int y = 0; y < nh; ++y)
        for (int x = 0; x < nw; ++x)
            for (int c = 0; c < bpp; ++c) {
                double sum = 0;
                int n = 0;
                // A side of length 1 offers one sample instead of two, so n is 4 for a full block,
                // 2 for a single row or column and 1 for a single pixel.
                for (int dy = 0; dy < (h > 1 ? 2 : 1); ++dy)
                    for (int dx = 0; dx < (w > 1 ? 2 : 1); ++dx) {
                        sum += src[size_t(((2 * y + dy) * w + 2 * x + dx) * bpp + c)];
                        ++n;
                    }
                // Each byte is averaged on its own, whatever the format. Bytes 1, 2, 3 and 4 have
                // the mean 2.5, which becomes 3.
                out[size_t((y * nw + x) * bpp + c)] = uint8_t(std::floor(sum / n + 0.5));
            }
    return out;
}

TEST(TextureMipReduction, MatchesTheDoublePrecisionMeanForEveryFormatAndShape)
{
    const int shapes[][2] = {{8, 8}, {16, 4}, {4, 16}, {2, 2}, {8, 1}, {1, 8}, {2, 1}, {1, 2}, {128, 128}, {64, 2}};
    // The seed advances with each format and shape, so every combination gets different but
    // repeatable data.
    uint32_t seed = 11;
    for (int f = 0; f < 8; ++f)
        for (const auto& s : shapes) {
            const int w = s[0], h = s[1], bpp = textureBytesPerPixel(f);
            const std::vector<uint8_t> src = randomBytes(size_t(w * h * bpp), seed++);
            const std::vector<uint8_t> expected = referenceReduce(src, w, h, bpp);
            const int nw = std::max(1, w / 2), nh = std::max(1, h / 2);
            // Destination rows padded by 3 bytes that must stay untouched.
            const int stride = nw * bpp + 3;
            // Format 7 at 8 x 1 gives nw = 4, nh = 1 and a stride of 4 * 4 + 3 = 19, so bytes 16
            // to 18 must keep 0xEE.
            std::vector<uint8_t> dst(size_t(stride * nh), 0xEE);
            reduceMipLevel(dst.data(), stride, src.data(), w, h, f);
            for (int y = 0; y < nh; ++y) {
                for (int i = 0; i < nw * bpp; ++i)
                    ASSERT_EQ(dst[size_t(y * stride + i)], expected[size_t(y * nw * bpp + i)])
                        << "format " << f << " " << w << "x" << h << " row " << y << " byte " << i;
                for (int i = nw * bpp; i < stride; ++i)
                    EXPECT_EQ(dst[size_t(y * stride + i)], 0xEE);
            }
        }
}

TEST(TextureMipReduction, RoundingOfTheExtremes)
{
    // (255 * 3 + 0 + 2) / 4 = 191; (1 + 2 + 2 + 2 + 2) / 4 = 2; (0 + 1 + 1) / 2 = 1.
    const uint8_t block[4] = {255, 255, 255, 0};
    uint8_t out = 0;
    reduceMipLevel(&out, 1, block, 2, 2, 1);
    EXPECT_EQ(out, 191);
    const uint8_t small[4] = {1, 2, 2, 2};
    reduceMipLevel(&out, 1, small, 2, 2, 0);
    EXPECT_EQ(out, 2);
    const uint8_t pair[2] = {0, 1};
    // The same two bytes are reduced first as a row and then as a column; the half rounds up in
    // both directions.
    reduceMipLevel(&out, 1, pair, 2, 1, 1);
    EXPECT_EQ(out, 1);
    reduceMipLevel(&out, 1, pair, 1, 2, 1);
    EXPECT_EQ(out, 1);
}

TEST(TextureMipReduction, SinglePixelAndUnknownFormatWriteNothing)
{
    const uint8_t src[4] = {9, 9, 9, 9};
    uint8_t dst[4] = {1, 2, 3, 4};
    // A 1 x 1 image has no smaller level, so the call must leave the destination alone. The source
    // bytes of 9 differ from all destination bytes, so a copied pixel would show.
    reduceMipLevel(dst, 4, src, 1, 1, 7);
    EXPECT_EQ(dst[0], 1);
    EXPECT_EQ(dst[3], 4);
    reduceMipLevel(dst, 4, src, 2, 2, 8);
    EXPECT_EQ(dst[0], 1);
}

// Every pixel of the buffer has the same bytes here. The results that occur are 1 for one visible
// value, -1 for one fully transparent value and 0 for formats 3 to 5, which are never reported
// uniform even when all pixels match. The value is a word with alpha in the top byte: gray 0x3C
// gives 0xFF3C3C3C, and alpha 0x80 gives 0x80000000.
struct UniformCase {
    const char* name;
    int format;
    std::vector<uint8_t> pixel;            // the value of every pixel
    int result;
    uint32_t value;
};

TEST(TextureUniformTest, OneValueBuffersOfEveryFormat)
{
    const UniformCase cases[] = {
        {"alpha zero", 0, {0}, -1, 0},
        {"alpha", 0, {0x80}, 1, 0x80000000u},
        {"gray", 1, {0x3C}, 1, 0xFF3C3C3Cu},
        {"gray zero", 1, {0}, 1, 0xFF000000u},
        {"gray alpha opaque", 2, {0x10, 0x90}, 1, 0x90101010u},
        {"gray alpha transparent", 2, {0x10, 0}, -1, 0x00101010u},
        {"565", 3, {1, 2}, 0, 0},
        {"1555", 4, {1, 2}, 0, 0},
        {"4444", 5, {1, 2}, 0, 0},
        {"BGRX", 6, {1, 2, 3, 4}, 1, 0x04030201u},
        {"BGRA", 7, {10, 20, 30, 255}, 1, 0xFF1E140Au},
        {"BGRA transparent", 7, {10, 20, 30, 0}, -1, 0x001E140Au},
    };
    for (const UniformCase& c : cases)
        for (int n : {1, 2, 3, 4, 5, 7, 8, 64, 16384}) {
            std::vector<uint8_t> buffer;
            for (int i = 0; i < n; ++i)
                buffer.insert(buffer.end(), c.pixel.begin(), c.pixel.end());
            // The preset makes sure the value is written in every case, also when the result is 0
            // and the expected value is 0.
            uint32_t value = 0xDEADBEEF;
            EXPECT_EQ(classifyUniformPixels(value, buffer.data(), n, c.format), c.result) << c.name << " n=" << n;
            EXPECT_EQ(value, c.value) << c.name << " n=" << n;
        }
}

TEST(TextureUniformTest, AnyDifferingPixelBreaksUniformityAlsoInShortBuffers)
{
    // Exactly sized buffers of 1 to 7 pixels: one differing pixel at every
    // position, the last ones included (they lie past the last whole word).
    for (int format : {0, 1, 2, 6, 7})
        for (int n = 2; n <= 7; ++n)
            for (int at = 0; at < n; ++at) {
                const int bpp = textureBytesPerPixel(format);
                auto buffer = std::make_unique<uint8_t[]>(size_t(n * bpp));
                for (int i = 0; i < n * bpp; ++i)
                    buffer[size_t(i)] = 0x80;
                // Only the first byte of the pixel changes. In format 2 that is the gray, while
                // the alpha stays 0x80, so the pixels are visible and the result is 0, not the -2
                // of differing transparent pixels.
                buffer[size_t(at * bpp)] = 0x81;
                uint32_t value = 1;
                EXPECT_EQ(classifyUniformPixels(value, buffer.get(), n, format), 0)
                    << "format " << format << " n " << n << " at " << at;
                EXPECT_EQ(value, 0u);
            }
}

TEST(TextureUniformTest, TransparentBuffersThatDiffer)
{
    // BGRA: colours differ under zero alpha.
    {
        const uint32_t px[4] = {0x00112233, 0x00445566, 0x00112233, 0};
        uint32_t value = 0;
        // Result -2 means that the pixels differ but all have zero alpha. For four-byte pixels the
        // value is then white with zero alpha, not one of the colours found.
        EXPECT_EQ(classifyUniformPixels(value, px, 4, 7), -2);
        EXPECT_EQ(value, 0x00FFFFFFu);
        // Format 6 gives the same answer on these words although it reports no alpha: its fourth
        // byte takes part in the test.
        EXPECT_EQ(classifyUniformPixels(value, px, 4, 6), -2);
        // A visible pixel after the difference.
        const uint32_t late[4] = {0x00112233, 0x00445566, 0x01000000, 0};
        // An alpha of 1 is enough to count as visible, and it must be found even after a colour
        // difference has already ruled out a uniform buffer.
        EXPECT_EQ(classifyUniformPixels(value, late, 4, 7), 0);
        // A visible pixel among identical transparent ones.
        const uint32_t visible[4] = {0, 0, 0, 0x01000000};
        EXPECT_EQ(classifyUniformPixels(value, visible, 4, 7), 0);
        // One opaque colour with a single different pixel.
        const uint32_t opaque[4] = {0xFF102030, 0xFF102030, 0xFF102030, 0xFF102031};
        EXPECT_EQ(classifyUniformPixels(value, opaque, 4, 7), 0);
    }
    // Gray and alpha: first two pixels differ, both transparent.
    {
        const uint8_t px[8] = {0x10, 0, 0x20, 0, 0x10, 0, 0x20, 0};
        uint32_t value = 0;
        EXPECT_EQ(classifyUniformPixels(value, px, 4, 2), -2);
        // For gray and alpha the value comes from the first two pixels: 0x10 in the lowest byte,
        // 0x20 in the two above it, zero alpha on top.
        EXPECT_EQ(value, 0x00202010u);
        // Identical first word, a later difference.
        const uint8_t later[8] = {0x10, 0, 0x10, 0, 0x30, 0, 0x10, 0};
        EXPECT_EQ(classifyUniformPixels(value, later, 4, 2), -2);
        // The first two grays are both 0x10, so the later 0x30 changes the result but not the
        // value.
        EXPECT_EQ(value, 0x00101010u);
        // A visible pixel after the difference.
        const uint8_t visible[8] = {0x10, 0, 0x20, 0, 0x10, 7, 0x20, 0};
        EXPECT_EQ(classifyUniformPixels(value, visible, 4, 2), 0);
        // First two differ and one is visible.
        const uint8_t firstVisible[8] = {0x10, 0, 0x20, 1, 0x10, 0, 0x20, 1};
        EXPECT_EQ(classifyUniformPixels(value, firstVisible, 4, 2), 0);
    }
}

TEST(TextureUniformTest, BuffersOfOneToThreeBytesReadOnlyTheirOwnBytes)
{
    // Exactly sized heap blocks: a read past them is caught by the address
    // sanitizer build.
    struct Case {
        int format;
        std::vector<uint8_t> bytes;
        int result;
        uint32_t value;
    } const cases[] = {
        {0, {0}, -1, 0},
        {0, {5}, 1, 0x05000000u},
        {0, {5, 5}, 1, 0x05000000u},
        {0, {5, 6}, 0, 0},
        {0, {5, 5, 5}, 1, 0x05000000u},
        {0, {5, 5, 0}, 0, 0},
        {1, {9}, 1, 0xFF090909u},
        {1, {9, 9, 9}, 1, 0xFF090909u},
        {1, {9, 9, 8}, 0, 0},
        {2, {0x40, 0xFF}, 1, 0xFF404040u},
        {2, {0x40, 0}, -1, 0x00404040u},
    };
    for (const auto& c : cases) {
        const int bpp = textureBytesPerPixel(c.format);
        // The pixel count follows from the byte list, so two bytes are two pixels in format 0 but
        // one pixel in format 2.
        const int n = int(c.bytes.size()) / bpp;
        // A vector may own more memory than its size, so the bytes move to a block of exactly
        // their length.
        auto buffer = std::make_unique<uint8_t[]>(c.bytes.size());
        std::memcpy(buffer.get(), c.bytes.data(), c.bytes.size());
        uint32_t value = 0x12345678;
        EXPECT_EQ(classifyUniformPixels(value, buffer.get(), n, c.format), c.result)
            << "format " << c.format << " bytes " << c.bytes.size();
        EXPECT_EQ(value, c.value) << "format " << c.format << " bytes " << c.bytes.size();
    }
}

TEST(TextureUniformTest, TextureSizeGivesThePixelCount)
{
    cTexture t;
    t.Setup(2, 1, TextureGray8, 1, false, 0, 0);
    // The buffer below holds two bytes, so the test stops here if Setup gave the texture any other
    // size.
    ASSERT_EQ(t.width, 2);
    ASSERT_EQ(t.height, 1);
    auto buffer = std::make_unique<uint8_t[]>(2);
    buffer[0] = buffer[1] = 77;
    uint32_t value = 0;
    EXPECT_EQ(classifyUniform(value, buffer.get(), t, TextureGray8), 1);
    // 77 is 0x4D, repeated in the three colour bytes under an opaque alpha.
    EXPECT_EQ(value, 0xFF4D4D4Du);
    buffer[1] = 78;
    EXPECT_EQ(classifyUniform(value, buffer.get(), t, TextureGray8), 0);
    cTexture empty;
    // A texture that never went through Setup must give 0.
    EXPECT_EQ(classifyUniform(value, buffer.get(), empty, TextureGray8), 0);
}

} // namespace TexturePixelsTestFile
