// The curves, the sampled table and the output colour spaces of camera raw
// development: the table's range rules, the tone curve at its known samples
// (and the generator against its committed table), the sRGB and gamma 1.8
// encodings, the spaces' matrices and their profiles read by Little CMS.

#include "fileformat/raw/RawCurves.h"

#include "cmm/core/RawColorMath.h"
#include "tests/fileformat/raw/RawTestSupport.h"
#include "tests/fileformat/FormatTestData.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <stdexcept>

// Names of this file, apart from those of the files it is compiled with.
namespace RawCurvesTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

class Ramp : public raw_1d_function {
public:
    double Apply(double x) const override { return 0.5 + 0.25 * x; }
    double ApplyInverse(double y) const override { return (y - 0.5) * 4.0; }
};

TEST(RawTable, InterpolatesOverItsRangeAndRefusesBeyondIt)
{
    raw_1d_table table(4096);
    table.Fill(Ramp());
    EXPECT_EQ(table.Size(), 4096u);
    EXPECT_EQ(table.Values()[0], 0.5f);
    EXPECT_EQ(table.Values()[4096], 0.75f);
    EXPECT_EQ(table.Values()[4097], 0.75f);
    EXPECT_FLOAT_EQ(table.Interpolate(0.5f), 0.625f);
    EXPECT_EQ(table.Interpolate(1.0f), table.Values()[4096]);
    // Up to just below (count + 1) / count the last sample repeats.
    EXPECT_EQ(table.Interpolate(1.0002f), table.Values()[4096]);
    EXPECT_THROW(table.Interpolate(1.0003f), std::runtime_error);
    EXPECT_THROW(table.Interpolate(std::nanf("")), std::runtime_error);
    EXPECT_THROW(table.Interpolate(-0.0003f), std::runtime_error);
    // Slightly below 0 extrapolates below sample 0.
    EXPECT_LT(table.Interpolate(-0.0001f), 0.5f);
    try {
        table.Interpolate(2.0f);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "raw_1d_table::Interpolate parameter out of range");
    }
}

struct Sample {
    int index;
    double value;
};

// The known samples of the default tone curve and of its inverse.
const Sample kToneSamples[] = {{0, 0}, {1, 0.00078}, {2, 0.00160}, {3, 0.00242}, {64, 0.10433}, {128, 0.25961},
                               {256, 0.52069}, {384, 0.69035}, {512, 0.80486}, {640, 0.88453}, {768, 0.93986},
                               {896, 0.97702}, {1020, 0.99947}, {1021, 0.99960}, {1022, 0.99974}, {1023, 0.99987},
                               {1024, 1}};
const Sample kInverseSamples[] = {{0, 0}, {1, 0.00121}, {2, 0.00237}, {3, 0.00362}, {64, 0.04292},
                                  {128, 0.07152}, {256, 0.12122}, {512, 0.23787}, {768, 0.43434}, {1021, 0.97943},
                                  {1022, 0.98605}, {1023, 0.99291}, {1024, 1}};

TEST(RawToneCurve, PassesThroughItsKnownSamplesBothWays)
{
    const raw_1d_function& t = raw_tone_curve_acr3_default::Get();
    EXPECT_FALSE(t.IsPassThrough());
    for (const Sample& s : kToneSamples)
        EXPECT_NEAR(t.Apply(s.index / 1024.0), s.value, 1e-7) << "T[" << s.index << "]";
    for (const Sample& s : kInverseSamples)
        EXPECT_NEAR(t.ApplyInverse(s.index / 1024.0), s.value, 1e-7) << "U[" << s.index << "]";
    EXPECT_NEAR(t.ApplyInverse(0.80486), 0.5, 1e-4);
    for (int i = 1; i <= 1024; ++i) {
        ASSERT_GE(kDefaultToneCurve[i], kDefaultToneCurve[i - 1]) << i;
        ASSERT_GE(kDefaultToneCurveInverse[i], kDefaultToneCurveInverse[i - 1]) << i;
    }
    // U undoes T to the tables' five decimals, over the whole range.
    for (int i = 0; i <= 1000; ++i) {
        const double x = i / 1000.0;
        EXPECT_NEAR(t.ApplyInverse(t.Apply(x)), x, 2e-3) << x;
    }
}

TEST(RawToneCurve, CommittedTableIsWhatTheGeneratorWrites)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 is needed to run the tone-curve generator";
    QString why;
    const QByteArray generated =
        Pelor::Test::Raw::runTool(python, {QString::fromStdString(Pelor::Test::sourceFile("tools/rawtonecurve/make_tone_curve.py").string())}, &why);
    ASSERT_FALSE(generated.isEmpty()) << why.toStdString();
    EXPECT_EQ(generated, Pelor::Test::Raw::readBytes(Pelor::Test::sourceFile("fileformat/raw/RawToneCurveTables.cpp").string()));
}

TEST(RawEncodings, SrgbAndGamma18AtTheirJoins)
{
    const raw_1d_function& srgb = raw_function_GammaEncode_sRGB::Get();
    EXPECT_NEAR(srgb.Apply(0.0031308), 0.040449936, 1e-9);
    EXPECT_NEAR(srgb.Apply(0.5), 1.055 * std::pow(0.5, 1 / 2.4) - 0.055, 1e-15);
    // 0.04045 lies above the decoding threshold 0.040449936: the power branch.
    EXPECT_DOUBLE_EQ(srgb.ApplyInverse(0.04045), std::pow((0.04045 + 0.055) / 1.055, 2.4));
    EXPECT_DOUBLE_EQ(srgb.ApplyInverse(0.04), 0.04 / 12.92);
    for (double x : {0.0, 0.001, 0.01, 0.2, 0.7, 1.0})
        EXPECT_NEAR(srgb.ApplyInverse(srgb.Apply(x)), x, 1e-12) << x;

    const raw_1d_function& g18 = raw_function_GammaEncode_1_8::Get();
    const double x1 = 0.00082118790552;
    EXPECT_NEAR(g18.Apply(x1), 0.019310851, 1e-9);
    EXPECT_NEAR(std::pow(x1, 1 / 1.8), 0.019310851, 1e-9);
    EXPECT_EQ(g18.Apply(0.0), 0.0);
    EXPECT_NEAR(g18.ApplyInverse(g18.Apply(0.0005)), 0.0005, 1e-9);
    EXPECT_DOUBLE_EQ(g18.ApplyInverse(0.5), std::pow(0.5, 1.8));
    // The spline starts with slope 32.
    EXPECT_NEAR(g18.Apply(1e-7) / 1e-7, 32.0, 0.01);
}

TEST(RawColorSpaces, MatricesMapWhiteToD50)
{
    const std::vector<double> d50 = CMM::Raw::D50XYZ();
    for (const RawColorSpace* space :
         {static_cast<const RawColorSpace*>(&ColorSpace_sRGB::Get()), static_cast<const RawColorSpace*>(&ColorSpace_ProPhoto::Get())}) {
        const std::vector<double> white = space->ToXYZMatrix() * std::vector<double>{1, 1, 1};
        const std::vector<double> back = space->FromXYZMatrix() * white;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(white[size_t(k)], d50[size_t(k)], 1e-12);
            EXPECT_NEAR(back[size_t(k)], 1.0, 1e-12);
        }
    }
    const double srgb[3][3] = {{0.436098, 0.385098, 0.143099}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.097101, 0.714104}};
    const double pro[3][3] = {{0.797779, 0.135213, 0.031303}, {0.288, 0.7119, 0.0001}, {0, 0, 0.825105}};
    const double x[3][3] = {{2.034289, -0.727308, -0.306981}, {-0.228925, 1.231717, -0.002792},
                            {-0.008469, -0.153326, 1.161795}};
    const MatrixD proToSrgb = ColorSpace_sRGB::Get().FromXYZMatrix() * ColorSpace_ProPhoto::Get().ToXYZMatrix();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(ColorSpace_sRGB::Get().ToXYZMatrix()(r, c), srgb[r][c], 1e-6);
            EXPECT_NEAR(ColorSpace_ProPhoto::Get().ToXYZMatrix()(r, c), pro[r][c], 1e-6);
            EXPECT_NEAR(proToSrgb(r, c), x[r][c], 1e-5);
        }
    EXPECT_EQ(&ColorSpace_sRGB::Get().GammaEncode(), &raw_function_GammaEncode_sRGB::Get());
    EXPECT_EQ(&ColorSpace_ProPhoto::Get().GammaEncode(), &raw_function_GammaEncode_1_8::Get());
}

struct ProfileCase {
    const char* name;
    const RawColorSpace* space;
    const char* description;
    double red[3];
    double gamma; // 0: the sRGB curve
};

class RawSpaceProfile : public testing::TestWithParam<ProfileCase> {};

// Little CMS reads the profile: its description, the red colorant and the
// curve at mid grey.
TEST_P(RawSpaceProfile, LittleCmsReadsTheSpace)
{
    const ProfileCase& c = GetParam();
    uint32_t size = 0;
    const uint8_t* data = nullptr;
    ASSERT_TRUE(c.space->ICCProfile(size, data));
    ASSERT_GT(size, 128u);
    EXPECT_EQ((uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 | uint32_t(data[2]) << 8 | data[3]), size);
    cmsHPROFILE profile = cmsOpenProfileFromMem(data, size);
    ASSERT_TRUE(profile);
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    EXPECT_STREQ(text, c.description);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM t = cmsCreateTransform(profile, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    ASSERT_TRUE(t);
    const double red[3] = {1, 0, 0}, grey[3] = {0.5, 0.5, 0.5};
    cmsCIEXYZ r, g;
    cmsDoTransform(t, red, &r, 1);
    cmsDoTransform(t, grey, &g, 1);
    EXPECT_NEAR(r.X, c.red[0], 2e-3);
    EXPECT_NEAR(r.Y, c.red[1], 2e-3);
    EXPECT_NEAR(r.Z, c.red[2], 2e-3);
    const double expectedY = c.gamma > 0 ? std::pow(0.5, c.gamma) : std::pow((0.5 + 0.055) / 1.055, 2.4);
    EXPECT_NEAR(g.Y, expectedY, 2e-3);
    cmsDeleteTransform(t);
    cmsCloseProfile(xyz);
    cmsCloseProfile(profile);
}

INSTANTIATE_TEST_SUITE_P(
    Spaces, RawSpaceProfile,
    testing::Values(ProfileCase{"sRGB", &ColorSpace_sRGB::Get(), "sRGB IEC61966-2.1", {0.4361, 0.2225, 0.0139}, 0},
                    ProfileCase{"ProPhoto", &ColorSpace_ProPhoto::Get(), "ProPhoto RGB", {0.79767, 0.28804, 0.0},
                                461.0 / 256.0}),
    [](const testing::TestParamInfo<ProfileCase>& info) { return std::string(info.param.name); });

TEST(RawColorSpaces, TheBaseHasNoProfile)
{
    class Bare : public RawColorSpace {
    public:
        const raw_1d_function& GammaEncode() const override { return raw_function_GammaEncode_sRGB::Get(); }
    } bare;
    uint32_t size = 7;
    const uint8_t* data = reinterpret_cast<const uint8_t*>(&size);
    EXPECT_FALSE(bare.ICCProfile(size, data));
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(data, nullptr);
}

} // namespace RawCurvesTestFile
