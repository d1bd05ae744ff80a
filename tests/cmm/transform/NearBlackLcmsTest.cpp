// Dark ramps (0 to 40 of 255 on each channel alone and on the three
// together) through the engine and Little CMS, in floating point on both
// sides (Little CMS in double), for the profile kinds a picture meets:
// matrix-shapers of a gamma, of the parametric curve types (the linear
// segment of sRGB's curve among them), of sampled curves of 2, 256 and 4096
// entries, table profiles of both versions, grey; into the colour
// packages' sRGB (version 2) and out of it, perceptual and relative
// colorimetric, with and without black-point compensation.

#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/Profile.h"
#include "cmm/transform/XForm.h"
#include "tests/cmm/common/Lcms.h"
#include "tests/cmm/common/TestProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace NearBlackLcmsTestFile {

using namespace Pelor::CMM;
using namespace Pelor::CMM::Test;

namespace {

// sRGB's primaries and D65 white over one curve for the three channels.
QByteArray rgbOver(cmsToneCurve* curve)
{
    const cmsCIExyY white{0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries{{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    const QByteArray bytes = saveLcms(p);
    cmsCloseProfile(p);
    return bytes;
}

QByteArray greyOver(cmsToneCurve* curve)
{
    const cmsCIExyY d65{0.3127, 0.3290, 1.0};
    cmsHPROFILE p = cmsCreateGrayProfile(&d65, curve);
    cmsFreeToneCurve(curve);
    const QByteArray bytes = saveLcms(p);
    cmsCloseProfile(p);
    return bytes;
}

cmsToneCurve* parametric(int type, std::initializer_list<double> params)
{
    std::vector<double> p(params);
    return cmsBuildParametricToneCurve(nullptr, type, p.data());
}

// sRGB's curve sampled at `entries` points.
cmsToneCurve* sampled(int entries)
{
    std::vector<cmsUInt16Number> table(static_cast<size_t>(entries));
    for (int i = 0; i < entries; ++i) {
        const double x = double(i) / (entries - 1);
        const double y = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        table[size_t(i)] = cmsUInt16Number(std::lround(y * 65535));
    }
    return cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(entries), table.data());
}

QByteArray lcmsSrgb()
{
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    const QByteArray bytes = saveLcms(p);
    cmsCloseProfile(p);
    return bytes;
}

// The bound, in 8-bit steps, of the engine's difference from Little CMS
// where the picture goes out through the inverse of a power, which rises
// from 0 with no bound to its slope. The engine joins the two profiles at
// XYZ in the 16-bit 1.15 encoding, whose step is 1/32768, and inverts the
// curve as a table of its own 4096 entries, interpolated linearly; Little
// CMS evaluates the inverse formula in floating point. A luminance below
// half a step of the encoding (1.5e-5) goes out as 0 where the power
// 1/gamma gives 255 * (1.5e-5)^(1/gamma): 1.6 steps for gamma 2.2, 2.5 for
// 2.4 (the chord over the table's first entry lies as far below the
// power), and half a step more for the rest of the rounding. These are the
// 2 to 3 steps by which sRGB's darkest colours differ near black going
// into a gamma profile; a curve with a linear segment (sRGB's) differs by
// no more than half a step.
double powerBound(double gamma)
{
    return 255.0 * std::pow(0.5 / 32768.0, 1.0 / gamma) + 0.5;
}

// A colour at or below the black of a curve whose foot is flat (types 1
// and 2 with b below 0: the curve stays at its black from 0 up to -b/a)
// has no single inverse: every sample up to the foot's top shows it, and
// the engine (the top) and Little CMS (0, or the top) pick different ones
// there, the inverse of the power above it as above.
double flatFoot(double top, double gamma)
{
    return 255.0 * top + powerBound(gamma);
}

// Where the engine's perceptual and saturation conversions differ from
// Little CMS's by choice: they compensate black whenever the input or the
// output profile is of version 4, whatever was asked; Little CMS does so
// only where the output profile is. A version 4 profile whose black is not
// zero converted into a version 2 one without compensation asked for gives
// Little CMS's compensated result, not its plain one.
enum class Black { Asked, V4Input };

struct Kind {
    const char* what;
    std::function<QByteArray()> profile;
    bool grey;
    double into, from; // the bounds into sRGB and out of it, in 8-bit steps
    bool v4;           // of version 4, with a black above zero
};

const double kStep = 0.5; // the curves are sampled in 16 bits; Little CMS's formulas are exact

const Kind kKinds[] = {
    {"gamma 2.2", [] { return rgbOver(cmsBuildGamma(nullptr, 2.2)); }, false, kStep, powerBound(2.2), false},
    {"gamma 1.8", [] { return rgbOver(cmsBuildGamma(nullptr, 1.8)); }, false, kStep, powerBound(1.8), false},
    {"parametric type 0 (gamma 2.4)", [] { return rgbOver(parametric(1, {2.4})); }, false, kStep, powerBound(2.4),
     false},
    {"parametric type 1 (flat to 0.048)", [] { return rgbOver(parametric(2, {2.2, 1.05, -0.05})); }, false, kStep,
     flatFoot(0.05 / 1.05, 2.2), false},
    {"parametric type 2 (black at 0.01)", [] { return rgbOver(parametric(3, {2.2, 1.0, -0.02, 0.01})); }, false,
     kStep, flatFoot(0.02, 2.2), true},
    {"parametric type 3 (sRGB's curve, its linear segment)",
     [] { return rgbOver(parametric(4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})); }, false, kStep, kStep,
     false},
    {"parametric type 4 (sRGB's curve raised by 0.005)",
     [] { return rgbOver(parametric(5, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0.005, 0.005})); },
     false, kStep, kStep, true},
    // A table of 2 entries is a straight line; sampled curves are inverted
    // by both as tables of 16-bit entries.
    {"sampled, 2 entries", [] { return rgbOver(sampled(2)); }, false, kStep, kStep, false},
    {"sampled, 256 entries", [] { return rgbOver(sampled(256)); }, false, kStep, 1, false},
    {"sampled, 4096 entries", [] { return rgbOver(sampled(4096)); }, false, kStep, 1, false},
    {"Little CMS's sRGB", lcmsSrgb, false, kStep, kStep, false},
    {"tables (sRGB sampled, version 4)", [] { return makeRgbTableProfile(4.3); }, false, kStep, kStep, true},
    {"tables (sRGB sampled, version 2)", [] { return makeRgbTableProfile(2.1); }, false, kStep, kStep, false},
    {"grey, gamma 2.2", [] { return greyOver(cmsBuildGamma(nullptr, 2.2)); }, true, kStep, powerBound(2.2), false},
    {"grey, sRGB's curve",
     [] { return greyOver(parametric(4, {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045})); }, true, kStep, kStep,
     false},
    {"grey, sampled 256", [] { return greyOver(sampled(256)); }, true, kStep, 1, false},
};

// The ramps: each channel alone, then the three together, 0 to 40 of 255.
std::vector<double> ramps(int channels)
{
    std::vector<double> v;
    for (int lane = 0; lane < (channels == 1 ? 1 : 4); ++lane)
        for (int level = 0; level <= 40; ++level)
            for (int c = 0; c < channels; ++c)
                v.push_back(channels == 1 || lane == 3 || lane == c ? level / 255.0 : 0.0);
    return v;
}

std::vector<double> lcmsConverted(const QByteArray& from, bool fromGrey, const QByteArray& to, bool toGrey,
                                  int intent, bool bpc, const std::vector<double>& in)
{
    LcmsProfile a = lcmsOpen(from), b = lcmsOpen(to);
    LcmsTransform t(cmsCreateTransform(a.get(), fromGrey ? TYPE_GRAY_DBL : TYPE_RGB_DBL, b.get(),
                                       toGrey ? TYPE_GRAY_DBL : TYPE_RGB_DBL, cmsUInt32Number(intent),
                                       cmsFLAGS_NOCACHE | cmsFLAGS_NOOPTIMIZE |
                                           (bpc ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0)));
    const size_t pixels = in.size() / (fromGrey ? 1 : 3);
    std::vector<double> out;
    if (!t)
        return out;
    out.resize(pixels * (toGrey ? 1 : 3));
    cmsDoTransform(t.get(), in.data(), out.data(), cmsUInt32Number(pixels));
    // The engine's float device values stop at 0 and 1; Little CMS's go on
    // (sRGB's black below a profile's black gives negative values).
    for (double& v : out)
        v = std::clamp(v, 0.0, 1.0);
    return out;
}

std::vector<double> ourConverted(const QByteArray& from, bool fromGrey, const QByteArray& to, bool toGrey,
                                 int intent, bool bpc, const std::vector<double>& in)
{
    cProfile a, b;
    if (!a.LoadFromMemory(from.constData(), from.size()) || !b.LoadFromMemory(to.constData(), to.size()))
        return {};
    cXForm xform;
    xform.CreateTransform(&a, MakeColorFormat(fromGrey ? Model_Gray : Model_RGB, 0, fromGrey ? 1 : 3), &b,
                          MakeColorFormat(toGrey ? Model_Gray : Model_RGB, 0, toGrey ? 1 : 3), intent,
                          NoPrecalc | (bpc ? BlackPointCompensation : 0), nullptr, IntentAbsoluteColorimetric);
    if (!xform.IsUsable())
        return {};
    const size_t pixels = in.size() / (fromGrey ? 1 : 3);
    std::vector<float> fin(in.begin(), in.end()), fout(pixels * (toGrey ? 1 : 3));
    cInternalProcessing(xform).transform(fin.data(), fout.data(), int(pixels));
    return std::vector<double>(fout.begin(), fout.end());
}

// The largest difference of two conversions' results, in 8-bit steps.
double largestStep(const std::vector<double>& a, const std::vector<double>& b)
{
    double worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        worst = std::max(worst, std::fabs(a[i] - b[i]) * 255.0);
    return worst;
}

} // namespace

// Every kind both ways, perceptual and relative colorimetric, with and
// without compensation asked for: within the kind's bound of Little CMS's
// result for the same request, but where the engine compensates black by
// its choice (a version 4 profile into sRGB, perceptual, none asked): there
// within the bound of Little CMS's compensated result, which lies further
// from its plain one than the bound (the choice is seen).
TEST(NearBlackVsLcms, DarkRampsOfEveryProfileKindBothWays)
{
    const QByteArray srgb = systemProfileBytes("sRGB.icc");
    ASSERT_FALSE(srgb.isEmpty()) << "scripts/install-deps.sh installs the colour packages' profiles";
    ASSERT_EQ(srgb.at(8), 2) << "the colour packages' sRGB is of version 2";
    int choices = 0;
    for (const Kind& k : kKinds) {
        const QByteArray p = k.profile();
        ASSERT_FALSE(p.isEmpty()) << k.what;
        for (const bool into : {true, false})
            for (const int intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC})
                for (const bool bpc : {false, true}) {
                    SCOPED_TRACE(testing::Message() << k.what << (into ? ", into sRGB" : ", out of sRGB") << ", intent "
                                                    << intent << (bpc ? ", compensated" : ""));
                    const bool fromGrey = into && k.grey, toGrey = !into && k.grey;
                    const QByteArray& from = into ? p : srgb;
                    const QByteArray& to = into ? srgb : p;
                    const std::vector<double> in = ramps(fromGrey ? 1 : 3);
                    const auto got = ourConverted(from, fromGrey, to, toGrey, intent, bpc, in);
                    const double bound = into ? k.into : k.from;
                    const Black black =
                        into && k.v4 && intent == INTENT_PERCEPTUAL && !bpc ? Black::V4Input : Black::Asked;
                    const auto want = lcmsConverted(from, fromGrey, to, toGrey, intent,
                                                    bpc || black == Black::V4Input, in);
                    ASSERT_FALSE(want.empty());
                    ASSERT_EQ(got.size(), want.size());
                    EXPECT_LE(largestStep(got, want), bound);
                    if (black == Black::V4Input) {
                        const auto plain = lcmsConverted(from, fromGrey, to, toGrey, intent, false, in);
                        EXPECT_GT(largestStep(plain, want), bound) << "the choice changes nothing here";
                        ++choices;
                    }
                }
    }
    EXPECT_GT(choices, 0);
}

} // namespace NearBlackLcmsTestFile
