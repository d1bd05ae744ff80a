/*
 * Checks the chromaticity, colour temperature and white adaptation functions against fixed
 * numbers, against Little CMS and against properties that must hold for extreme input. The
 * temperature tests feed chromaticities straight in, while the adaptation tests first turn a white
 * into XYZ and then apply the matrix to it and to other colours. Chromaticities outside the usable
 * range are part of the contract: they are limited or replaced by D50 instead of failing. The
 * tests share no state and can run in any order.
 */
#include "cmm/core/RawColorMath.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>

// Names of this file, apart from those of the files it is compiled with.
namespace RawColorMathTestFile {

using namespace Pelor;
using namespace Pelor::CMM::Raw;

struct TempTintCase {
    const char* name;
    double x, y;
    double temperature, tint;
    // Half a unit of the last digit given.
    double temperatureTolerance, tintTolerance;
};

// Robertson's method recomputed with the published table in double precision
// (the camera's default white as the rounded words it gives).
const TempTintCase kTempTintCases[] = {
    {"D50", 0.3457, 0.3585, 5000.71, 9.56, 0.005, 0.005},
    {"D65", 0.3127, 0.3290, 6503.71, 9.77, 0.005, 0.005},
    {"IlluminantA", 0.4476, 0.4074, 2854.89, -0.057, 0.005, 0.0005},
    {"DefaultCameraWhite", 0.3324, 0.3474, 5502.0, 10.0, 0.5, 0.5},
    {"BeyondTheWarmestLine", 0.6, 0.35, 1666.67, std::nan(""), 0.005, 0},
};

class RawTemperatureTint : public testing::TestWithParam<TempTintCase> {};

TEST_P(RawTemperatureTint, MatchesRobertsonsTable)
{
    const TempTintCase& c = GetParam();
    const TemperatureTint t = ChromaticityToTempTint({c.x, c.y});
    EXPECT_NEAR(t.temperature, c.temperature, c.temperatureTolerance);
    // A NaN tint in the table means that the row states no expected tint. The test is skipped for
    // it because EXPECT_NEAR against NaN fails for every value.
    if (!std::isnan(c.tint)) {
        EXPECT_NEAR(t.tint, c.tint, c.tintTolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Whites, RawTemperatureTint, testing::ValuesIn(kTempTintCases),
                         [](const testing::TestParamInfo<TempTintCase>& info) { return std::string(info.param.name); });

TEST(RawTemperature, AgreesWithLittleCmsAlongTheDaylightLocus)
{
    // Little CMS computes daylight whites only from 4000 to 25000 K and returns false outside that
    // range, which would end the test at the ASSERT.
    for (int kelvin = 4000; kelvin <= 25000; kelvin += 250) {
        cmsCIExyY white;
        ASSERT_TRUE(cmsWhitePointFromTemp(&white, kelvin));
        double lcms = 0;
        // The reference is the temperature Little CMS reads back from its own white, not kelvin
        // itself, so both sides estimate from the same x and y.
        ASSERT_TRUE(cmsTempFromWhitePoint(&lcms, &white));
        const double ours = ChromaticityToTempTint({white.x, white.y}).temperature;
        // The tolerance is relative: about 0.8 K at 4000 K and 5 K at 25000 K.
        EXPECT_NEAR(ours, lcms, lcms * 2e-4) << kelvin;
    }
}

TEST(RawChromaticity, XYZConversionsAndTheirLimits)
{
    const std::vector<double> d50 = D50XYZ();
    // With Y = 1, X is 0.3457 / 0.3585 = 0.964296 and Z is 0.2958 / 0.3585 = 0.825105.
    EXPECT_NEAR(d50[0], 0.964296, 1e-6);
    EXPECT_EQ(d50[1], 1.0);
    EXPECT_NEAR(d50[2], 0.825105, 1e-6);

    // (0.7, 0.5) is scaled to x + y = 0.999999 before the division.
    const double s = 0.999999 / 1.2;
    const std::vector<double> far = ChromaticityToXYZ({0.7, 0.5});
    EXPECT_DOUBLE_EQ(far[0], (0.7 * s) / (0.5 * s));
    EXPECT_DOUBLE_EQ(far[2], (1.0 - 0.7 * s - 0.5 * s) / (0.5 * s));
    // Coordinates below 1e-6 are held there.
    const std::vector<double> low = ChromaticityToXYZ({-1.0, 0.0});
    EXPECT_DOUBLE_EQ(low[0], 1.0);
    // Both coordinates become 1e-6, so X is 1 and Z is 999998: large, but finite.
    EXPECT_DOUBLE_EQ(low[2], (1.0 - 2e-6) / 1e-6);

    const Chromaticity back = XYZToChromaticity(ChromaticityToXYZ({0.3127, 0.3290}));
    EXPECT_NEAR(back.x, 0.3127, 1e-12);
    EXPECT_NEAR(back.y, 0.3290, 1e-12);
    // A sum of zero cannot be divided by, so D50 is returned. The last case sums to -0.3 and takes
    // the same way out.
    const Chromaticity none = XYZToChromaticity({0.0, 0.0, 0.0});
    EXPECT_EQ(none.x, 0.3457);
    EXPECT_EQ(none.y, 0.3585);
    EXPECT_EQ(XYZToChromaticity({-1.0, 0.5, 0.2}).x, 0.3457);
}

TEST(RawWhiteAdaptation, AgreesWithLittleCmsBradford)
{
    const Chromaticity whites[] = {{0.3127, 0.3290}, {0.4476, 0.4074}, {0.2800, 0.2900}, {0.3800, 0.3800}};
    const Chromaticity d50 = D50Chromaticity();
    const std::vector<double> d50xyz = D50XYZ();
    const cmsCIEXYZ illuminant{d50xyz[0], d50xyz[1], d50xyz[2]};
    for (const Chromaticity& w : whites) {
        const MatrixD m = WhiteAdaptationMatrix(w, d50);
        const std::vector<double> white = ChromaticityToXYZ(w);
        const cmsCIEXYZ source{white[0], white[1], white[2]};
        // The white itself is among the values because it has to land on D50, which the other two
        // colours do not show.
        const std::vector<std::vector<double>> values = {{0.2, 0.3, 0.4}, {0.9, 0.5, 0.1}, white};
        for (const std::vector<double>& v : values) {
            const cmsCIEXYZ in{v[0], v[1], v[2]};
            cmsCIEXYZ expected;
            ASSERT_TRUE(cmsAdaptToIlluminant(&expected, &source, &illuminant, &in));
            const std::vector<double> ours = m * v;
            EXPECT_NEAR(ours[0], expected.X, 1e-6);
            EXPECT_NEAR(ours[1], expected.Y, 1e-6);
            EXPECT_NEAR(ours[2], expected.Z, 1e-6);
        }
    }
}

TEST(RawWhiteAdaptation, SameWhiteIsIdentityAndConeRatiosStayWithinTen)
{
    const MatrixD same = WhiteAdaptationMatrix({0.3127, 0.3290}, {0.3127, 0.3290});
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(same(r, c), r == c ? 1.0 : 0.0, 1e-12);

    // A white far into the blue and one far into the red: the cone responses
    // are scaled by no more than 10 and no less than 0.1.
    const double bradford[3][3] = {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}};
    MatrixD b(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            b(r, c) = bradford[r][c];
    for (const Chromaticity& extreme : {Chromaticity{0.15, 0.05}, Chromaticity{0.70, 0.29}}) {
        // Both directions are needed: a gain that hits the upper limit one way hits the lower
        // limit the other way.
        for (const bool toD50 : {true, false}) {
            const MatrixD m = toD50 ? WhiteAdaptationMatrix(extreme, D50Chromaticity())
                                    : WhiteAdaptationMatrix(D50Chromaticity(), extreme);
            // The adaptation matrix is the inverse of b times a diagonal of cone gains times b.
            // Multiplying by b and its inverse from outside leaves that diagonal, so the limits
            // can be read off it.
            const MatrixD cone = b * m * Invert3by3(b);
            for (int k = 0; k < 3; ++k) {
                EXPECT_GE(cone(k, k), 0.1 - 1e-9);
                EXPECT_LE(cone(k, k), 10.0 + 1e-9);
            }
        }
    }
}

} // namespace RawColorMathTestFile
