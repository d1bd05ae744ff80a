// The points style's table-driven sRGB <-> L*a*b* conversions against the
// same conversions in double precision with the exact power functions, over
// a sweep of the sRGB cube, and the byte rounding of the compose stage.

#include "filter/styles/points/PointsColor.h"
#include "filter/styles/StyleMath.h"

#include "PointsTestSupport.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Names of this file, apart from those of the files it is compiled with.
namespace PointsColorTestFile {

using namespace PointsTest;

// L* within 1/255 of its 0..100 range, a* and b* within 1/255 of their
// 255-wide range, over the sRGB cube.
TEST(PointsColor, RgbToLabIsWithinOneLevelOfTheExactConversion)
{
    const Points::LabTables tables;
    const int step = Pelor::Test::sweepStride(5) * 3;
    double worstL = 0, worstAB = 0;
    for (int R = 0; R < 256; R += step)
        for (int G = 0; G < 256; G += step)
            for (int B = 0; B < 256; B += step) {
                const Points::LabColor lab = Points::rgbToLab(tables, uint8_t(R), uint8_t(G), uint8_t(B));
                const LabD ref = referenceLab(R, G, B);
                worstL = std::max(worstL, std::fabs(lab.L - ref.L));
                worstAB = std::max({worstAB, std::fabs(lab.a - ref.a), std::fabs(lab.b - ref.b)});
            }
    EXPECT_LE(worstL, 100.0 / 255.0);
    EXPECT_LE(worstAB, 1.0);
}

// The exact L*a*b* of a colour converts back to it within one level, and the
// ground colour (L* raised to 100) within one level of the exact conversion.
TEST(PointsColor, LabToRgbIsWithinOneLevelOfTheExactConversion)
{
    const Points::LabTables tables;
    const int step = Pelor::Test::sweepStride(5) * 3;
    int worst = 0, worstGround = 0;
    for (int R = 0; R < 256; R += step)
        for (int G = 0; G < 256; G += step)
            for (int B = 0; B < 256; B += step) {
                const LabD lab = referenceLab(R, G, B);
                uint8_t out[3];
                Points::labToRgb(tables, float(lab.L), float(lab.a), float(lab.b), out[0], out[1], out[2]);
                worst = std::max({worst, std::abs(out[0] - R), std::abs(out[1] - G), std::abs(out[2] - B)});

                Points::labToRgb(tables, 100.0f, float(lab.a), float(lab.b), out[0], out[1], out[2]);
                double ref[3];
                referenceRgb(100, lab.a, lab.b, ref);
                for (int c = 0; c < 3; ++c) {
                    const double v = std::clamp(std::round(ref[c] * 255), 0.0, 255.0);
                    worstGround = std::max(worstGround, int(std::fabs(out[c] - v)));
                }
            }
    EXPECT_LE(worst, 1);
    EXPECT_LE(worstGround, 1);
}

TEST(PointsColor, WhiteAndGreyAreNeutral)
{
    const Points::LabTables tables;
    const Points::LabColor white = Points::rgbToLab(tables, 255, 255, 255);
    EXPECT_NEAR(white.L, 100.0f, 0.01f);
    EXPECT_NEAR(white.a, 0.0f, 0.05f);
    EXPECT_NEAR(white.b, 0.0f, 0.05f);
    uint8_t r, g, b;
    Points::labToRgb(tables, 100.0f, 0.0f, 0.0f, r, g, b);
    EXPECT_EQ(r, 255);
    EXPECT_EQ(g, 255);
    EXPECT_EQ(b, 255);
    for (int v : {0, 1, 40, 128, 200, 254}) {
        const Points::LabColor grey = Points::rgbToLab(tables, uint8_t(v), uint8_t(v), uint8_t(v));
        EXPECT_NEAR(grey.a, 0.0f, 0.05f) << v;
        EXPECT_NEAR(grey.b, 0.0f, 0.05f) << v;
    }
}

TEST(PointsColor, LookupsHoldTheirEndsAndInterpolateBetweenEntries)
{
    const Points::LabTables tables;
    const auto& T = tables.labF;
    EXPECT_EQ(Points::LabTables::lookup(T, -1.0f), T[0]);
    EXPECT_EQ(Points::LabTables::lookup(T, std::numeric_limits<float>::quiet_NaN()), T[0]);
    EXPECT_EQ(Points::LabTables::lookup(T, 5.0f), T[1023]);
    EXPECT_EQ(Points::LabTables::lookup(T, 1023.0f / 511.0f), T[1023]);
    EXPECT_FLOAT_EQ(Points::LabTables::lookup(T, 100.5f / 511.0f), (T[100] + T[101]) / 2);
    // The tables cover t = i / 511 up to 2.002.
    EXPECT_NEAR(tables.labFInverse[1023], std::pow(1023.0 / 511.0, 3), 1e-5);
    EXPECT_NEAR(tables.toLinear[511], 1.0, 1e-6);
    EXPECT_NEAR(tables.toSrgb[511], 1.0, 1e-6);
}

TEST(PointsColor, BytesRoundHalvesAwayFromZeroAndClamp)
{
    const struct {
        float v;
        int byte;
    } cases[] = {{254.5f, 255}, {255.4f, 255}, {-0.5f, 0},   {-0.4f, 0},   {0.49f, 0},
                 {0.5f, 1},     {127.5f, 128}, {127.49f, 127}, {300.0f, 255}, {-1e30f, 0},
                 {std::numeric_limits<float>::quiet_NaN(), 0}, {std::numeric_limits<float>::infinity(), 255}};
    for (const auto& c : cases)
        EXPECT_EQ(Pelor::Filter::roundToByte(c.v), c.byte) << c.v;
}

} // namespace PointsColorTestFile
