/*
 * Holds the single-precision colour conversions to double-precision formulas, to tables of encoded
 * words and to round trips. The two reference functions restate the CIE equations, and the Lab and
 * XYZ tests compare against them over a grid and over seeded random colours, so a failure can be
 * repeated. The edge cases fix the exact results for black, for clamped values and for refused
 * input, where outputs must keep what they held.
 */
#include "cmm/core/ColorMath.h"
#include "cmm/core/Signature.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace ColorMathTestFile {

using namespace Pelor::CMM;

namespace {

// Closed-form CIE formulas in double precision, the reference for the float code.
void refLabToXYZ(double L, double a, double b, double out[3])
{
    // Inverts L = 116 fy - 16 first, then steps to the other axes: L = 100 with a = b = 0 gives 1
    // for fx, fy and fz, which is the white.
    const double fy = (L + 16) / 116, fx = fy + a / 500, fz = fy - b / 200;
    // The cube and the straight line meet at t = 6/29, where both give 216/24389, so the curve has
    // no jump at the switch.
    auto g = [](double t) { return t > 6.0 / 29 ? t * t * t : 3 * (6.0 / 29) * (6.0 / 29) * (t - 4.0 / 29); };
    // Strong a or b at low L drives the line below zero: L = 0, a = -128 gives fx of about -0.118.
    // Such values are cut to 0, and the tested code must do the same.
    out[0] = std::max(0.0, g(fx)) * 0.9642;
    out[1] = std::max(0.0, g(fy));
    out[2] = std::max(0.0, g(fz)) * 0.8249;
}

void refXYZToLab(double X, double Y, double Z, double out[3])
{
    // The break is the same point seen from the XYZ side, 216/24389 being the cube of 6/29.
    auto h = [](double t) { return t > 216.0 / 24389 ? std::cbrt(t) : t * 841.0 / 108 + 4.0 / 29; };
    const double fx = h(X / 0.9642), fy = h(Y), fz = h(Z / 0.8249);
    out[0] = 116 * fy - 16;
    out[1] = 500 * (fx - fy);
    out[2] = 200 * (fy - fz);
}

} // namespace

TEST(ColorMath, LabToXYZMatchesClosedForm)
{
    for (double L = 0; L <= 100; L += 2.5)
        for (double a = -128; a <= 127; a += 8.5)
            for (double b = -128; b <= 127; b += 8.5) {
                sCIEXYZ xyz;
                LabToXYZ({float(L), float(a), float(b)}, xyz);
                double ref[3];
                refLabToXYZ(L, a, b, ref);
                // The allowance has a fixed part for values near zero, where a purely relative one
                // would vanish, and a part that grows with the value.
                EXPECT_NEAR(xyz.X, ref[0], 2e-6 + 2e-6 * ref[0]) << L << " " << a << " " << b;
                EXPECT_NEAR(xyz.Y, ref[1], 2e-6 + 2e-6 * ref[1]);
                EXPECT_NEAR(xyz.Z, ref[2], 2e-6 + 2e-6 * ref[2]);
            }
}

TEST(ColorMath, XYZToLabMatchesClosedFormAndRoundTrips)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.1);
    for (int i = 0; i < 5000; ++i) {
        const double X = u(rng), Y = u(rng), Z = u(rng);
        sCIELab lab;
        XYZToLab({float(X), float(Y), float(Z)}, lab);
        double ref[3];
        refXYZToLab(X, Y, Z, ref);
        EXPECT_NEAR(lab.L, ref[0], 1e-3);
        EXPECT_NEAR(lab.a, ref[1], 2e-3);
        EXPECT_NEAR(lab.b, ref[2], 2e-3);
        sCIEXYZ back;
        LabToXYZ(lab, back);
        EXPECT_NEAR(back.X, X, 1e-5 + 1e-5 * X);
        EXPECT_NEAR(back.Y, Y, 1e-5 + 1e-5 * Y);
        EXPECT_NEAR(back.Z, Z, 1e-5 + 1e-5 * Z);
    }
}

TEST(ColorMath, LabXYZEdges)
{
    // Starting from ones shows that the zeros below are written by the call, even for an L just
    // under 0.
    sCIEXYZ xyz{1, 1, 1};
    LabToXYZ({-0.001f, 0, 0}, xyz);
    EXPECT_EQ(xyz.X, 0);
    EXPECT_EQ(xyz.Y, 0);
    EXPECT_EQ(xyz.Z, 0);
    LabToXYZ({100, 0, 0}, xyz);
    EXPECT_FLOAT_EQ(xyz.X, 0.9642f);
    EXPECT_FLOAT_EQ(xyz.Y, 1.0f);
    EXPECT_FLOAT_EQ(xyz.Z, 0.8249f);

    sCIELab lab{5, 5, 5};
    // The plain formula would give a of about 0.008 here. Exact zeros are expected instead, so
    // near-black input must come out as neutral black.
    XYZToLab({1e-6f, -1e-6f, 0}, lab);
    EXPECT_EQ(lab.L, 0);
    EXPECT_EQ(lab.a, 0);
    EXPECT_EQ(lab.b, 0);
    XYZToLab(D50XYZ, lab);
    EXPECT_NEAR(lab.L, 100, 1e-4);
    EXPECT_NEAR(lab.a, 0, 1e-4);
    EXPECT_NEAR(lab.b, 0, 1e-4);
}

TEST(ColorMath, xyYConversions)
{
    sCIEXYZ xyz;
    xyYToXYZ({0.3457f, 0.3585f, 1.0f}, xyz);
    EXPECT_NEAR(xyz.X, 0.3457 / 0.3585, 1e-6);
    EXPECT_NEAR(xyz.Z, (1 - 0.3457 - 0.3585) / 0.3585, 1e-6);
    sCIExyY back;
    XYZToxyY(xyz, back);
    EXPECT_NEAR(back.x, 0.3457, 1e-6);
    EXPECT_NEAR(back.y, 0.3585, 1e-6);
    EXPECT_TRUE(IsValidChromaticity({0.3f, 0.3f, 1}));
    // The conversion to XYZ divides by y, so y = 0 has no result and a negative y no meaning.
    EXPECT_FALSE(IsValidChromaticity({0.3f, 0.0f, 1}));
    EXPECT_FALSE(IsValidChromaticity({0.3f, -0.1f, 1}));
    EXPECT_FALSE(IsValidChromaticity({NAN, 0.3f, 1}));
}

struct XYZEncodeCase {
    sCIEXYZ in;
    uint16_t out[3];
};

TEST(ColorMath, EncodeXYZ16Table)
{
    // One unit is 32768 steps, so 0.9642 becomes 31595, and 2.5 saturates at 0xFFFF. A negative Y
    // blanks the whole colour, as in the first row, while a negative X is cut to 0 without
    // touching the others, as in the third.
    const XYZEncodeCase cases[] = {
        {{0.5f, -0.1f, 2.0f}, {0, 0, 0}},
        {{2.5f, 1.0f, 0.0f}, {0xFFFF, 0x8000, 0}},
        {{-0.5f, 0.5f, 1.0f}, {0, 0x4000, 0x8000}},
        {{0.9642f, 1.0f, 0.8249f}, {31595, 32768, 27030}},
    };
    for (const auto& c : cases) {
        uint16_t out[3];
        EncodeXYZ16(c.in, out);
        EXPECT_EQ(out[0], c.out[0]);
        EXPECT_EQ(out[1], c.out[1]);
        EXPECT_EQ(out[2], c.out[2]);
    }
    const uint16_t enc[3] = {0x8000, 0xFFFF, 0};
    sCIEXYZ d;
    DecodeXYZ16(enc, d);
    EXPECT_EQ(d.X, 1.0f);
    // The largest word stands for 65535 / 32768, just short of 2.
    EXPECT_NEAR(d.Y, 1.99997, 1e-5);
    EXPECT_EQ(d.Z, 0.0f);
}

TEST(ColorMath, EncodeLab16Table)
{
    // L runs to 0xFF00 at 100, which is 652.8 steps a unit, so 50 gives 32640. The a and b axes
    // have 256 steps a unit around 0x8000, so 1 gives 33024 and -1 gives 32512. L = 150 stops at
    // 0xFF00, not at 0xFFFF.
    struct Case {
        sCIELab in;
        uint16_t out[3];
    } const cases[] = {
        {{100, 0, 0}, {0xFF00, 0x8000, 0x8000}},
        {{150, -128.5f, 200}, {0xFF00, 0, 0xFFFF}},
        {{-3, -128, 127.9961f}, {0, 0, 0xFFFF}},
        {{50, 1, -1}, {32640, 33024, 32512}},
    };
    for (const auto& c : cases) {
        uint16_t out[3];
        EncodeLab16(c.in, out);
        EXPECT_EQ(out[0], c.out[0]);
        EXPECT_EQ(out[1], c.out[1]);
        EXPECT_EQ(out[2], c.out[2]);
    }
    const uint16_t white[3] = {0xFF00, 0x8000, 0x8000};
    sCIELab lab;
    DecodeLab16(white, lab);
    EXPECT_NEAR(lab.L, 100, 1e-4);
    EXPECT_EQ(lab.a, 0);
    EXPECT_EQ(lab.b, 0);
    // Every 16-bit L value survives decode and encode.
    for (uint32_t v = 0; v <= 0xFF00; ++v) {
        // The loop ends at 0xFF00 because the encoder clamps L there, so higher words could not
        // come back. The same word goes through a to cover its different scale and offset.
        const uint16_t in[3] = {uint16_t(v), uint16_t(v), uint16_t(v)};
        DecodeLab16(in, lab);
        uint16_t out[3];
        EncodeLab16(lab, out);
        ASSERT_EQ(out[0], v);
        ASSERT_EQ(out[1], v);
    }
}

TEST(ColorMath, DeltaE)
{
    EXPECT_FLOAT_EQ(DeltaE({50, 10, 10}, {53, 14, 10}), 5.0f);
    // 65536 is returned in place of a distance when a or b is as far out as 200.5 or L is
    // negative; the true distance in this row would be 200.5. Code that compares the result with a
    // tolerance then sees a very large difference.
    EXPECT_EQ(DeltaE({50, 200.5f, 0}, {50, 0, 0}), 65536.0f);
    EXPECT_EQ(DeltaE({50, 0, 0}, {50, 0, -200.5f}), 65536.0f);
    EXPECT_EQ(DeltaE({-1, 0, 0}, {50, 0, 0}), 65536.0f);
}

TEST(ColorMath, WhitePointFromTempFollowsDaylightLocus)
{
    for (int T = 4000; T <= 25000; T += 37) {
        sCIExyY w;
        ASSERT_TRUE(WhitePointFromTemp(T, w));
        const double t = T;
        // x is a cubic in 1/T with one set of coefficients up to and including 7000 and another
        // above it; y then follows from x alone.
        const double x = T <= 7000 ? -4.6070e9 / (t * t * t) + 2.9678e6 / (t * t) + 0.09911e3 / t + 0.244063
                                   : -2.0064e9 / (t * t * t) + 1.9018e6 / (t * t) + 0.24748e3 / t + 0.23704;
        const double y = -3.0 * x * x + 2.87 * x - 0.275;
        EXPECT_NEAR(w.x, x, 1e-6);
        EXPECT_NEAR(w.y, y, 1e-6);
        EXPECT_EQ(w.Y, 1.0f);
    }
    sCIExyY w;
    ASSERT_TRUE(WhitePointFromTemp(6504, w));
    EXPECT_NEAR(w.x, 0.3127, 1e-4);
    EXPECT_NEAR(w.y, 0.3291, 1e-4);
    // 7000 and 7001 sit on the two polynomials (which meet there).
    sCIExyY a, b;
    ASSERT_TRUE(WhitePointFromTemp(7000, a));
    ASSERT_TRUE(WhitePointFromTemp(7001, b));
    EXPECT_NEAR(a.x, b.x, 1e-4);
    EXPECT_NEAR(a.x, 0.30536, 1e-4);
    // Both limits are inclusive. The loop above starts at 4000 but its steps of 37 end at 24979,
    // so the upper limit needs its own call.
    ASSERT_TRUE(WhitePointFromTemp(4000, a));
    ASSERT_TRUE(WhitePointFromTemp(25000, a));

    // Odd starting values show that a refused temperature, one kelvin outside either limit, writes
    // nothing.
    sCIExyY untouched{0.25f, 0.25f, 7};
    EXPECT_FALSE(WhitePointFromTemp(3999, untouched));
    EXPECT_FALSE(WhitePointFromTemp(25001, untouched));
    EXPECT_EQ(untouched.x, 0.25f);
    EXPECT_EQ(untouched.Y, 7.0f);
}

TEST(ColorMath, InvertMatrix)
{
    sMat3 out;
    ASSERT_TRUE(InvertMatrix(sMat3::Identity(), out));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(out[i][j], i == j ? 1.0f : 0.0f);

    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-2, 2);
    for (int n = 0; n < 200; ++n) {
        sMat3 a;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                a[i][j] = u(rng);
        // Keep the random matrices well conditioned.
        for (int i = 0; i < 3; ++i)
            a[i][i] += 5;
        ASSERT_TRUE(InvertMatrix(a, out));
        // Multiplying back by the original needs no second inversion routine as a reference.
        const sMat3 p = a * out;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(p[i][j], i == j ? 1.0 : 0.0, 1e-5);
    }

    // Row 0 is now all zeros, so there is no inverse, although the first column still offers 1e-7
    // as a tiny pivot.
    sMat3 singular = sMat3::Identity();
    singular[0][0] = 0;
    singular[1][0] = 0;
    singular[2][0] = 1e-7f;
    EXPECT_FALSE(InvertMatrix(singular, out));
    sMat3 nan = sMat3::Identity();
    // Comparisons with NaN are false, so a test for a small determinant or pivot alone could let
    // this matrix through.
    nan[1][1] = NAN;
    EXPECT_FALSE(InvertMatrix(nan, out));
}

TEST(ColorMath, SpaceTables)
{
    const uint16_t *white = nullptr, *black = nullptr;
    EXPECT_EQ(EndPointsBySpace(Sig("CMYK"), &white, &black), 4);
    EXPECT_EQ(white[0], 0);
    EXPECT_EQ(black[3], 0xFFFF);
    EXPECT_EQ(EndPointsBySpace(Sig("Lab "), &white, nullptr), 3);
    EXPECT_EQ(white[0], 0xFF00);
    EXPECT_EQ(white[1], 0x8000);
    // Cleared so that the unknown space can be seen to leave the pointers unset.
    white = black = nullptr;
    EXPECT_EQ(EndPointsBySpace(Sig("HSV "), &white, &black), 0);
    EXPECT_EQ(white, nullptr);

    // MCH2 and 2CLR are not interchangeable: the first counts 3 channels, the second 2. From six
    // colours on, the listed MCH and CLR names agree in both channels and model.
    struct Case {
        const char* sig;
        int channels;
        int model;
    } const cases[] = {
        {"GRAY", 1, 5}, {"RGB ", 3, 6}, {"CMYK", 4, 8}, {"LuvK", 4, 11}, {"Lab ", 3, 4}, {"XYZ ", 3, 3},
        {"2CLR", 2, 0}, {"3CLR", 3, 0}, {"4CLR", 4, 0}, {"5CLR", 5, 0}, {"MCH5", 5, 0}, {"MCH2", 3, 0},
        {"6CLR", 6, 15}, {"MCH6", 6, 15}, {"FCLR", 15, 24}, {"MCHF", 15, 24}, {"HLS ", 3, 13}, {"Yxy ", 3, 14},
    };
    for (const auto& c : cases) {
        // Sig gets an array of five characters, like a four-letter literal, so the terminator is
        // copied too.
        char sig[5];
        std::copy(c.sig, c.sig + 5, sig);
        EXPECT_EQ(ChannelsOfSpace(Sig(sig)), c.channels) << c.sig;
        EXPECT_EQ(ColorModelFromSpace(Sig(sig)), c.model) << c.sig;
    }
}

} // namespace ColorMathTestFile
