// The watercolour colour conversions against Little CMS (sRGB to unadapted
// XYZ under D65, then Lab with the D65 white), the inverse as a round trip
// and against Little CMS, and the HSI saturation change in its closed forms:
// no change when the saturation is kept, grey stays grey, the primaries'
// sector formulas.

#include "filter/styles/watercolour/WatercolorColor.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace WatercolorColorTestFile {

namespace {

struct Lcms {
    Lcms()
    {
        cmsSetAdaptationState(0.0); // XYZ under the sRGB white, not adapted to D50
        srgb = cmsCreate_sRGBProfile();
        xyz = cmsCreateXYZProfile();
        toXyz = cmsCreateTransform(srgb, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_ABSOLUTE_COLORIMETRIC,
                                   cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        fromXyz = cmsCreateTransform(xyz, TYPE_XYZ_DBL, srgb, TYPE_RGB_DBL, INTENT_ABSOLUTE_COLORIMETRIC,
                                     cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
        cmsSetAdaptationState(1.0);
    }
    ~Lcms()
    {
        cmsDeleteTransform(toXyz);
        cmsDeleteTransform(fromXyz);
        cmsCloseProfile(srgb);
        cmsCloseProfile(xyz);
    }
    cmsCIELab lab(int r, int g, int b) const
    {
        const double in[3] = {r / 255.0, g / 255.0, b / 255.0};
        cmsCIEXYZ X;
        cmsDoTransform(toXyz, in, &X, 1);
        cmsCIELab out;
        cmsXYZ2Lab(&white, &out, &X);
        return out;
    }
    void rgb(const cmsCIELab& lab, double out[3]) const
    {
        cmsCIEXYZ X;
        cmsLab2XYZ(&white, &X, &lab);
        cmsDoTransform(fromXyz, &X, out, 1);
    }
    cmsHPROFILE srgb, xyz;
    cmsHTRANSFORM toXyz, fromXyz;
    cmsCIEXYZ white{0.95047, 1.0, 1.08883};
};

} // namespace

TEST(WatercolorColor, RgbToLabAgreesWithLittleCms)
{
    const Lcms lcms;
    double worst = 0;
    const int step = Pelor::Test::sweepStride(3) * 5;
    for (int r = 0; r < 256; r += step)
        for (int g = 0; g < 256; g += step)
            for (int b = 0; b < 256; b += step) {
                float L, a, bb;
                Watercolor::rgbToLab(float(r), float(g), float(b), L, a, bb);
                const cmsCIELab ref = lcms.lab(r, g, b);
                const double dE = std::sqrt((L - ref.L) * (L - ref.L) + (a - ref.a) * (a - ref.a) +
                                            (bb - ref.b) * (bb - ref.b));
                worst = std::max(worst, dE);
                ASSERT_LT(dE, 0.1) << r << " " << g << " " << b;
            }
    // The matrix's four-digit constants cost some 0.03.
    EXPECT_LT(worst, 0.05);
    // Values between bytes (the working image is a mean of bytes).
    float L, a, b;
    Watercolor::rgbToLab(127.5f, 127.5f, 127.5f, L, a, b);
    EXPECT_NEAR(L, 53.39, 0.01);
    EXPECT_NEAR(a, 0.0, 0.02);
    EXPECT_NEAR(b, 0.0, 0.02);
}

TEST(WatercolorColor, LabToRgbInvertsAndAgreesWithLittleCms)
{
    const Lcms lcms;
    const int step = Pelor::Test::sweepStride(3) * 15;
    for (int r = 0; r < 256; r += step)
        for (int g = 0; g < 256; g += step)
            for (int b = 0; b < 256; b += step) {
                float L, a, bb, R, G, B;
                Watercolor::rgbToLab(float(r), float(g), float(b), L, a, bb);
                Watercolor::labToRgb(L, a, bb, R, G, B);
                // The two matrices are inverse to their four digits only.
                ASSERT_NEAR(R * 255.0f, r, 0.1) << r << " " << g << " " << b;
                ASSERT_NEAR(G * 255.0f, g, 0.1) << r << " " << g << " " << b;
                ASSERT_NEAR(B * 255.0f, b, 0.1) << r << " " << g << " " << b;
                double ref[3];
                lcms.rgb(cmsCIELab{L, a, bb}, ref);
                // Near black the linear segment's slope magnifies the
                // matrices' last digits: within half a byte.
                ASSERT_NEAR(R, ref[0], 2e-3) << r << " " << g << " " << b;
                ASSERT_NEAR(G, ref[1], 2e-3) << r << " " << g << " " << b;
                ASSERT_NEAR(B, ref[2], 2e-3) << r << " " << g << " " << b;
            }
    // Outside the gamut the result is not clamped.
    float R, G, B;
    Watercolor::labToRgb(50.0f, 120.0f, 0.0f, R, G, B);
    EXPECT_GT(R, 1.0f);
    EXPECT_LT(G, 0.0f);
}

// With k = 0 the saturation is kept: the HSI sectors give back the colour.
TEST(WatercolorColor, SaturationKeptGivesTheColourBack)
{
    const float colours[][3] = {{0.9f, 0.2f, 0.1f}, {0.2f, 0.8f, 0.3f}, {0.1f, 0.3f, 0.7f}, {0.5f, 0.5f, 0.1f},
                                {0.6f, 0.1f, 0.6f}, {0.05f, 0.6f, 0.6f}, {0.3f, 0.31f, 0.32f}, {1.0f, 0.0f, 0.0f}};
    for (const auto& c : colours) {
        float R = c[0], G = c[1], B = c[2];
        Watercolor::changeSaturation(R, G, B, 0.0f);
        EXPECT_NEAR(R, c[0], 2e-6) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(G, c[1], 2e-6) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(B, c[2], 2e-6) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST(WatercolorColor, SaturationClosedForms)
{
    // Grey stays grey, whatever k.
    for (float k : {-0.2f, 0.05f, 0.13f}) {
        float R = 0.4f, G = 0.4f, B = 0.4f;
        Watercolor::changeSaturation(R, G, B, k);
        EXPECT_EQ(R, 0.4f);
        EXPECT_EQ(G, 0.4f);
        EXPECT_EQ(B, 0.4f);
    }
    // Pure red: S = 1, so raising keeps it; lowering by 0.2 gives S' = 0.8:
    // B = G = I (1 - S') = 1/15 and R = I (1 + 2 S') = 13/15.
    float R = 1.0f, G = 0.0f, B = 0.0f;
    Watercolor::changeSaturation(R, G, B, 0.13f);
    EXPECT_NEAR(R, 1.0f, 1e-6);
    EXPECT_NEAR(G, 0.0f, 1e-6);
    EXPECT_NEAR(B, 0.0f, 1e-6);
    Watercolor::changeSaturation(R, G, B, -0.2f);
    EXPECT_NEAR(R, 13.0f / 15.0f, 1e-6);
    EXPECT_NEAR(G, 1.0f / 15.0f, 1e-6);
    EXPECT_NEAR(B, 1.0f / 15.0f, 1e-6);
    // Pure blue lies in the third sector: G = R = I (1 - S'), B = 3 I - 2 G.
    R = 0.0f, G = 0.0f, B = 0.6f;
    Watercolor::changeSaturation(R, G, B, -0.2f);
    EXPECT_NEAR(R, 0.2f * 0.2f, 1e-6);
    EXPECT_NEAR(G, 0.2f * 0.2f, 1e-6);
    EXPECT_NEAR(B, 0.6f - 2 * 0.04f, 1e-6);
    // The intensity is kept in every sector; saturation rises with k > 0.
    const float c[3] = {0.7f, 0.4f, 0.3f};
    R = c[0], G = c[1], B = c[2];
    Watercolor::changeSaturation(R, G, B, 0.1f);
    EXPECT_NEAR(R + G + B, c[0] + c[1] + c[2], 1e-5);
    EXPECT_GT(R - B, c[0] - c[2]);
}

} // namespace WatercolorColorTestFile
