// The checker and stripe pattern pixels against their formulas.

#include "dataview/gpu/TexturePatterns.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace TexturePatternsTestFile {

using namespace Pelor::GPU;

namespace {

// Reference for the bit that both pattern fills switch colour on: the largest power of two not
// above size, capped at limit. Size 100 gives 64; size 10000 gives 8192, cut to 128 for the
// checker.
unsigned step(int size, unsigned limit)
{
    // Sizes up to 1 are caught before the cast, since unsigned(-4) is a huge value whose bit_floor
    // would run into the cap instead of giving 1.
    const unsigned g = size <= 1 ? 1u : std::bit_floor(unsigned(size));
    return std::min(g, limit);
}

} // namespace

TEST(TexturePatterns, CheckerSquaresOfThePowerOfTwoBelowTheSize)
{
    const QColor first(10, 20, 30, 40), second(200, 150, 100, 255);
    for (int size : {-4, 0, 1, 2, 3, 7, 8, 9, 100, 128, 129, 255, 256, 10000}) {
        std::vector<uint32_t> pixels(256 * 256, 0);
        fillCheckerPixels(pixels.data(), size, first, second);
        const unsigned g = step(size, 128);
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x) {
                // g is a single bit, so the test is zero where x and y agree in it, which
                // alternates g-wide squares in both directions.
                const uint32_t expected = ((x ^ y) & g) == 0 ? second.rgba() : first.rgba();
                ASSERT_EQ(pixels[y * 256 + x], expected) << "size " << size << " at " << x << "," << y;
            }
    }
    // Spot checks of squares of 8: the corner square is the second colour.
    std::vector<uint32_t> pixels(256 * 256);
    fillCheckerPixels(pixels.data(), 8, first, second);
    EXPECT_EQ(pixels[0], second.rgba());
    EXPECT_EQ(pixels[7 * 256 + 7], second.rgba());
    EXPECT_EQ(pixels[8], first.rgba());
    EXPECT_EQ(pixels[8 * 256], first.rgba());
    EXPECT_EQ(pixels[8 * 256 + 8], second.rgba());
    // The first colour's alpha of 40 must survive in the pixel word and not be forced opaque.
    EXPECT_EQ(qAlpha(pixels[8]), 40);
}

TEST(TexturePatterns, StripesRunDiagonally)
{
    const QColor first(Qt::black), second(255, 255, 255, 128);
    for (int size : {0, 1, 2, 5, 16, 63, 64, 65, 200}) {
        std::vector<uint32_t> pixels(256 * 256, 0);
        fillStripePixels(pixels.data(), size, first, second);
        const unsigned g = step(size, 64);
        for (unsigned y = 0; y < 256; ++y)
            for (unsigned x = 0; x < 256; ++x) {
                // Adding 255 before subtracting x keeps the unsigned value from wrapping. The sum
                // depends only on y - x, hence diagonal bands, g pixels wide along a row.
                const uint32_t expected = ((y + 255 - x) & g) == 0 ? first.rgba() : second.rgba();
                ASSERT_EQ(pixels[y * 256 + x], expected) << "size " << size << " at " << x << "," << y;
            }
    }
    // Stripes of 4: along a diagonal x - y constant the colour stays.
    std::vector<uint32_t> pixels(256 * 256);
    fillStripePixels(pixels.data(), 4, first, second);
    for (unsigned d = 0; d < 200; ++d)
        EXPECT_EQ(pixels[d * 256 + d], pixels[0]);
    // (255 - x) & 4 at row 0: x = 0 gives 255 & 4 = 4, the second colour.
    EXPECT_EQ(pixels[0], second.rgba());
    EXPECT_EQ(pixels[4], first.rgba());
}

} // namespace TexturePatternsTestFile
