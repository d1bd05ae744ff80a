// The gouache colour conversions against a double-precision reference of
// the sRGB / CIE L*a*b* formulas (D65 white) and against Little CMS, the
// quantisation of a and b to multiples of 6, and the buffer writer's alpha
// and row steps.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/gouache/GouacheColor.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace GouacheColorTestFile {

namespace {

// Double-precision reference functions give the expected values, and the tests hold the
// single-precision Gouache functions to them. The path to Lab goes from bytes through linear light
// and XYZ, and referenceRgb walks it backwards with a and b quantised on the way. Little CMS
// serves as a second judge for the forward path only. The later tests rely on labToRgb itself: its
// quantisation is compared between pairs of inputs, greys make the round trip, and the buffer
// writer must match it pixel by pixel.
struct LabD {
    double L, a, b;
};

double linear(double v)
{
    // Takes the 0 to 255 scale, fractions included. Byte 10 (0.0392) is still on the straight
    // part, byte 11 (0.0431) already on the power curve.
    const double c = v / 255.0;
    return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92;
}

double curve(double t)
{
    // The straight part meets the cube root near the threshold and gives 16/116 at 0, so black
    // comes out as L = 116 * 16/116 - 16 = 0.
    return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0;
}

LabD referenceLab(double R, double G, double B)
{
    const double r = linear(R), g = linear(G), b = linear(B);
    const double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    // The three Y weights add up to 1, so white has Y = 1 and L = 100.
    const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    return {116.0 * curve(Y) - 16.0, 500.0 * (curve(X) - curve(Y)), 200.0 * (curve(Y) - curve(Z))};
}

// The bytes of a Lab colour after quantising a and b (halves away from zero).
void referenceRgb(double L, double a, double b, int out[3])
{
    const double aq = 6.0 * std::round(a / 6.0), bq = 6.0 * std::round(b / 6.0);
    const double fy = (L + 16.0) / 116.0, fx = fy + aq / 500.0, fz = fy - bq / 200.0;
    // Undoes curve(): the threshold applies to the cube of t, because that is the value curve()
    // compared.
    auto inverse = [](double t) { return t * t * t > 0.008856 ? t * t * t : (t - 16.0 / 116.0) / 7.787; };
    const double X = inverse(fx) * 0.95047, Y = inverse(fy), Z = inverse(fz) * 1.08883;
    const double lin[3] = {3.2406 * X - 1.5372 * Y - 0.4986 * Z, -0.9689 * X + 1.8758 * Y + 0.0415 * Z,
                           0.0557 * X - 0.2040 * Y + 1.0570 * Z};
    for (int c = 0; c < 3; ++c) {
        // Colours out of gamut can have negative linear values. They take the straight branch, as
        // a fractional power of them would be NaN, and the clamp below turns them into 0.
        const double v = lin[c] > 0.0031308 ? 1.055 * std::pow(lin[c], 1.0 / 2.4) - 0.055 : 12.92 * lin[c];
        out[c] = int(std::clamp(std::round(v * 255.0), 0.0, 255.0));
    }
}

} // namespace

TEST(GouacheColor, RgbToLabFollowsTheFormulaAndLittleCms)
{
    cmsCIExyY whiteXyY = {0.3127, 0.3290, 1.0};
    cmsCIEXYZ d65;
    cmsxyY2XYZ(&d65, &whiteXyY);
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    // The intent delivers XYZ relative to D50, hence the adaptation in the loop. The flags make
    // Little CMS evaluate the full pipeline for each colour.
    cmsHTRANSFORM toXyz = cmsCreateTransform(srgb, TYPE_RGB_DBL, xyz, TYPE_XYZ_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                             cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
    ASSERT_NE(toXyz, nullptr);
    // Smoothed colours are means, so values between the bytes occur too.
    const float step = 5.25f * float(Pelor::Test::sweepStride(3));
    // With a stride of 1 each channel runs 0, 5.25, ... 252 and never hits 255; white is checked
    // on the three planes below.
    for (float r = 0.0f; r <= 255.0f; r += step)
        for (float g = 0.0f; g <= 255.0f; g += step)
            for (float b = 0.0f; b <= 255.0f; b += step) {
                SCOPED_TRACE(testing::Message() << r << " " << g << " " << b);
                const Gouache::Lab lab = Gouache::rgbToLab(r, g, b);
                const LabD ref = referenceLab(r, g, b);
                ASSERT_NEAR(lab.L, ref.L, 2e-3);
                ASSERT_NEAR(lab.a, ref.a, 5e-3);
                ASSERT_NEAR(lab.b, ref.b, 5e-3);

                // Little CMS works in D50: Bradford back to D65, then Lab.
                const double in[3] = {r / 255.0, g / 255.0, b / 255.0};
                cmsCIEXYZ x50, x65;
                cmsDoTransform(toXyz, in, &x50, 1);
                cmsAdaptToIlluminant(&x65, cmsD50_XYZ(), &d65, &x50);
                cmsCIELab cms;
                cmsXYZ2Lab(&d65, &cms, &x65);
                // The plain Euclidean distance in Lab, so the three errors share one limit.
                ASSERT_LT(std::hypot(lab.L - cms.L, lab.a - cms.a, lab.b - cms.b), 0.05);
            }
    cmsDeleteTransform(toXyz);
    cmsCloseProfile(srgb);
    cmsCloseProfile(xyz);

    // In place on three planes.
    std::vector<float> L = {0.0f, 255.0f, 12.5f}, a = {0.0f, 255.0f, 200.0f}, b = {0.0f, 255.0f, 3.0f};
    // The planes enter as R, G, B and leave as L, a, b, so the inputs are gone afterwards and the
    // loop below has to spell them out again.
    Gouache::RGB_LAB(L.data(), a.data(), b.data(), 3);
    EXPECT_NEAR(L[0], 0.0f, 1e-4);
    EXPECT_NEAR(L[1], 100.0f, 2e-3);
    for (int i = 1; i < 3; ++i) {
        const LabD ref = referenceLab(i == 1 ? 255 : 12.5, i == 1 ? 255 : 200.0, i == 1 ? 255 : 3.0);
        EXPECT_NEAR(L[size_t(i)], ref.L, 2e-3);
        EXPECT_NEAR(a[size_t(i)], ref.a, 5e-3);
        EXPECT_NEAR(b[size_t(i)], ref.b, 5e-3);
    }
    // The white's X and Z sums (95.05, 108.9) are a little above the white
    // point's (95.047, 108.883): white has a = 0.0053, b = -0.0104.
    EXPECT_NEAR(a[1], 0.0053f, 2e-4);
    EXPECT_NEAR(b[1], -0.0104f, 2e-4);
}

// a and b are painted as the nearest multiple of 6, halves away from zero.
TEST(GouacheColor, LabToRgbQuantisesAAndBToMultiplesOfSix)
{
    // For example 8.99 / 6 = 1.498 rounds to 1 and gives 6, while 9 / 6 = 1.5 rounds to 2 and
    // gives 12; -15 / 6 = -2.5 goes to -3, so -18.
    const struct {
        float value, quantised;
    } cases[] = {{2.9f, 0.0f},   {3.0f, 6.0f},   {-2.9f, 0.0f},  {-3.0f, -6.0f}, {8.99f, 6.0f},
                 {9.0f, 12.0f},  {0.0f, 0.0f},   {-15.0f, -18.0f}, {47.5f, 48.0f}, {-51.0f, -54.0f}};
    for (float L : {20.0f, 55.0f, 90.0f})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "L " << L << " value " << c.value);
            uint8_t got[3], expected[3];
            Gouache::labToRgb(L, c.value, 0.0f, got);
            // A multiple of 6 quantises to itself, so equal bytes show that the raw value was
            // painted as this one.
            Gouache::labToRgb(L, c.quantised, 0.0f, expected);
            EXPECT_TRUE(std::equal(got, got + 3, expected)) << "a";
            Gouache::labToRgb(L, 0.0f, c.value, got);
            Gouache::labToRgb(L, 0.0f, c.quantised, expected);
            EXPECT_TRUE(std::equal(got, got + 3, expected)) << "b";
        }
    // 3.0 is painted as 6: a visibly different colour from 2.9 at mid grey.
    uint8_t a29[3], a30[3];
    Gouache::labToRgb(50.0f, 2.9f, 0.0f, a29);
    Gouache::labToRgb(50.0f, 3.0f, 0.0f, a30);
    // A larger a moves the colour towards red and away from green.
    EXPECT_GT(a30[0], a29[0]);
    EXPECT_LT(a30[1], a29[1]);
}

TEST(GouacheColor, LabToRgbFollowsTheFormula)
{
    int exact = 0, total = 0;
    const float stride = float(Pelor::Test::sweepStride(3));
    for (float L = 0.0f; L <= 100.0f; L += 2.5f * stride)
        for (float a = -100.0f; a <= 100.0f; a += 3.7f * stride)
            for (float b = -100.0f; b <= 100.0f; b += 4.1f * stride) {
                uint8_t got[3];
                int ref[3];
                Gouache::labToRgb(L, a, b, got);
                referenceRgb(L, a, b, ref);
                for (int c = 0; c < 3; ++c) {
                    // Each byte may be one off, since single and double precision can fall on
                    // different sides of a half; the count below keeps such cases under one
                    // percent.
                    ASSERT_LE(std::abs(int(got[c]) - ref[c]), 1) << L << " " << a << " " << b << " " << c;
                    exact += int(got[c]) == ref[c];
                    ++total;
                }
            }
    EXPECT_GT(exact, total * 99 / 100) << "single precision rounds off a byte only at the halves";

    // Out of gamut and undefined values clamp; NaN gives 0.
    uint8_t rgb[3];
    int ref[3];
    // a becomes 126 and b stays -90. Linear red and blue come to about 2.9 and 3.4 and clamp,
    // while green, about 0.2, stays in range and is compared with the reference.
    Gouache::labToRgb(100.0f, 127.0f, -90.0f, rgb);
    referenceRgb(100.0, 127.0, -90.0, ref);
    EXPECT_EQ(rgb[0], 255);
    EXPECT_EQ(rgb[2], 255);
    EXPECT_NEAR(rgb[1], ref[1], 1);
    Gouache::labToRgb(-20.0f, 0.0f, 0.0f, rgb);
    EXPECT_EQ(rgb[0], 0);
    // referenceRgb can't be asked here: std::clamp passes NaN through, and converting NaN to int
    // is undefined.
    Gouache::labToRgb(std::nanf(""), 0.0f, 0.0f, rgb);
    EXPECT_EQ(rgb[0], 0);
    EXPECT_EQ(rgb[2], 0);
}

// The tiny a and b that greys get from the matrix sums round to 0, so quantisation adds no tint
// and only byte rounding is left.
TEST(GouacheColor, GreysComeBackAsThemselves)
{
    for (int v = 0; v < 256; ++v) {
        const Gouache::Lab lab = Gouache::rgbToLab(float(v), float(v), float(v));
        uint8_t rgb[3];
        Gouache::labToRgb(lab.L, lab.a, lab.b, rgb);
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(rgb[c], v, 1) << v;
    }
}

TEST(GouacheColor, BufferWriterTakesAlphaFromTheSourceAndStepsPerRow)
{
    const int W = 3, H = 2;
    const std::vector<float> L = {0, 100, 50, 25, 75, 60}, a = {0, 0, 40, -20, 3, 0}, b = {0, 0, -30, 10, 0, 2.9f};
    // The fill of 7 differs from every alpha byte of the source, so an alpha that was not written
    // shows up.
    std::vector<uint8_t> source(W * H * 4), separate(W * H * 4, 7);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(31 * i);
    Pelor::DataStorage::ProgressData progress;
    progress.setTotal(H);
    Gouache::LAB_RGB(W, H, L.data(), a.data(), b.data(), source.data(), separate.data(), &progress);
    // One step per row, not per pixel: 2 here, not 6.
    EXPECT_EQ(progress.done(), H);
    // Works on a copy, because the loop below still needs the source's alpha.
    std::vector<uint8_t> inPlace = source;
    Gouache::LAB_RGB(W, H, L.data(), a.data(), b.data(), inPlace.data(), inPlace.data(), nullptr);
    EXPECT_EQ(inPlace, separate);
    for (int i = 0; i < W * H; ++i) {
        uint8_t rgb[3];
        Gouache::labToRgb(L[size_t(i)], a[size_t(i)], b[size_t(i)], rgb);
        EXPECT_EQ(separate[4 * size_t(i)], rgb[0]);
        EXPECT_EQ(separate[4 * size_t(i) + 1], rgb[1]);
        EXPECT_EQ(separate[4 * size_t(i) + 2], rgb[2]);
        EXPECT_EQ(separate[4 * size_t(i) + 3], source[4 * size_t(i) + 3]);
    }
    EXPECT_EQ(separate[4], 255) << "L 100 is white";
}

} // namespace GouacheColorTestFile
