// The non-separable blend functions: their per-pixel kernels against
// independent double-precision models, the worked values, and the frame
// (model classification, gray and unknown-model fallbacks, scratch plane,
// whole-channel copies, offsets, conversions and clamps) through the public
// shape of a blend call on stand-in composites.
//
// Color and Luminosity are the W3C / PDF SetLum with ClipColor, with the
// luma weights 0.299, 0.587, 0.114 in place of 0.3, 0.59, 0.11 (and chroma
// carried in YCbCr with five-place coefficients, hence a tolerance); for
// in-gamut inputs ClipColor's single scaling equals the frame's step-by-step
// fit, since then only one side of the gamut can be crossed. Hue and
// Saturation differ from those specifications (the hue is the YCbCr chroma
// angle, the saturation its length, not max - min): they are checked
// against a transcription in double precision. Darker and Lighter Color are
// not in those specifications.

#include "datastorage/core/Region.h"
#include "document/combiner/BlendFunction.h"
#include "document/combiner/NonSeparableModes.h"
#include "document/combiner/SeparableBlend.h"
#include "tests/common/TestSupport.h"
#include "tests/document/combiner/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <random>

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document::Test;
namespace Doc = Pelor::Document;
namespace D = Pelor::Document::Detail;

namespace {

using Rgb = std::array<double, 3>;

// --- Double-precision models ----------------------------------------------

double lum(const Rgb& c)
{
    // The weights add up to exactly 1, so a grey has its own value as luma, and adding one amount
    // to all three components raises the luma by that same amount. setLum() relies on both.
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
}

// ClipColor and SetLum of the compositing specifications.
Rgb clipColor(Rgb c)
{
    // Luma, minimum and maximum are taken before the loops change c, and both branches use these
    // first values. Scaling about l leaves the luma unchanged. With l in 0..1 the divisors cannot
    // be zero: n < 0 gives l - n > 0, and x > 1 gives x - l > 0.
    const double l = lum(c);
    const double n = std::min({c[0], c[1], c[2]});
    const double x = std::max({c[0], c[1], c[2]});
    if (n < 0.0)
        for (double& v : c)
            v = l + (v - l) * l / (l - n);
    if (x > 1.0)
        for (double& v : c)
            v = l + (v - l) * (1.0 - l) / (x - l);
    return c;
}

// Shifts the colour to luma l, then pulls it back into gamut. Red set to 0.5 shifts by 0.201 to
// {1.201, 0.201, 0.201}; clipColor() scales by 0.5 / 0.701 = 0.7133 about 0.5, which gives {1,
// 0.2867, 0.2867}, the first two rows of the worked values.
Rgb setLum(Rgb c, double l)
{
    const double d = l - lum(c);
    for (double& v : c)
        v += d;
    return clipColor(c);
}

// The luma-chroma arithmetic of the modes, transcribed in double.
struct Ycc {
    // Luma lies in 0..1 for in-gamut colours, and the two chroma values lie in -0.5..0.5 around
    // zero without an offset, so their length and angle can be taken directly.
    double y, cb, cr;
};

// The coefficients of both chroma rows add up to zero, so a grey comes out with no chroma apart
// from rounding. Red gives y 0.299, cb -0.16874, cr 0.5.
Ycc yccOf(const Rgb& c)
{
    return {0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2], -0.16874 * c[0] - 0.33126 * c[1] + 0.5 * c[2],
            0.5 * c[0] - 0.41869 * c[1] - 0.08131 * c[2]};
}

// std::clamp hands a NaN back unchanged, so the models must be fed finite numbers. The kernels'
// results go through D::clampUnit instead, where the tests expect a NaN to become 0.
double clamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Converts back to RGB, shrinking the chroma vector until green, blue and red fit in 0..1. y must
// be in 0..1: then every factor lies between 0 and 1, so a later step cannot undo an earlier one.
// Both chroma values shrink together, which keeps the hue, and y is untouched. The final clamps
// only remove rounding.
Rgb rgbOfFitted(double y, double cb, double cr)
{
    // The captures are by reference, so g() sees the chroma as already scaled. The second green
    // test and the returned green depend on that.
    auto g = [&] { return y - 0.34414 * cb - 0.71414 * cr; };
    auto scale = [&](double s) {
        cb *= s;
        cr *= s;
    };
    // Hue of red over blue comes here with y 0.114, cb -0.162 and cr 0.480, so green would be
    // -0.173. The factor 0.114 / 0.287 = 0.397 brings green to 0 and leaves red at 0.114 + 1.402 *
    // 0.1906 = 0.381.
    if (g() < 0)
        scale(y / (0.34414 * cb + 0.71414 * cr));
    if (g() > 1)
        scale((y - 1) / (0.34414 * cb + 0.71414 * cr));
    if (cb < y / -1.772)
        scale(y / (-1.772 * cb));
    // Hue of blue over red needs this step: y 0.299 and cb 0.521 would put blue at 1.222. The
    // factor 0.701 / 0.923 = 0.7595 brings blue to 1 and leaves red and green both at 0.209.
    if (cb > (1 - y) / 1.772)
        scale((1 - y) / (1.772 * cb));
    if (cr < y / -1.402)
        scale(y / (-1.402 * cr));
    if (cr > (1 - y) / 1.402)
        scale((1 - y) / (1.402 * cr));
    return {clamp01(y + 1.402 * cr), clamp01(g()), clamp01(y + 1.772 * cb)};
}

// Turns the source's chroma direction to the length of the backdrop's chroma and keeps the
// backdrop's luma. Swapping the arguments therefore changes the result.
Rgb hueModel(const Rgb& b, const Rgb& s)
{
    const Ycc yb = yccOf(b);
    const Ycc ys = yccOf(s);
    double cb = ys.cb;
    double cr = ys.cr;
    // A source this close to grey has no usable angle: atan2 would turn rounding noise into an
    // arbitrary hue at the backdrop's full chroma length. Its tiny chroma is kept instead, so grey
    // over red ends as a grey of about 0.299.
    if (std::hypot(cb, cr) > 1e-4) {
        const double t = std::atan2(cr, cb);
        const double len = std::hypot(yb.cb, yb.cr);
        cb = len * std::cos(t);
        cr = len * std::sin(t);
    }
    return rgbOfFitted(yb.y, cb, cr);
}

// The counterpart of hueModel(): direction and luma come from the backdrop, and the source gives
// only the chroma length.
Rgb saturationModel(const Rgb& b, const Rgb& s)
{
    const Ycc yb = yccOf(b);
    const Ycc ys = yccOf(s);
    double cb = yb.cb;
    double cr = yb.cr;
    // Here the backdrop's chroma decides, since it supplies the angle. Red over grey 0.5 stays
    // grey 0.5, because there is no hue to saturate.
    if (std::hypot(cb, cr) > 1e-4) {
        const double t = std::atan2(cr, cb);
        // Blue over red: blue's chroma length 0.5066 along red's direction gives cb -0.162 and cr
        // 0.480. With y 0.299 that is {0.9719, 0.0120, 0.0120}, which fits without scaling. A grey
        // source has length 0 and leaves just the luma, 0.299 in each component.
        const double len = std::hypot(ys.cb, ys.cr);
        cb = len * std::cos(t);
        cr = len * std::sin(t);
    }
    return rgbOfFitted(yb.y, cb, cr);
}

// --- Kernels ---------------------------------------------------------------

template <class Mode, D::ColorModel M>
std::array<double, 4> kernel(const std::array<float, 4>& b, const std::array<float, 4>& s)
{
    // Starts at zero so that a component the kernel does not write reads as 0 and not as an
    // indeterminate value. Results are clamped before they widen to double, and the widening is
    // exact, so callers may compare copied values for equality.
    float v[4] = {};
    Mode::kernel(D::Model<M>(), b.data(), s.data(), v);
    return {D::clampUnit(v[0]), D::clampUnit(v[1]), D::clampUnit(v[2]), D::clampUnit(v[3])};
}

// Integer division of the full sweep by the stride from the test support: a stride of 1 keeps
// 200000 pairs, a stride of 20 keeps 10000, and the tests that divide by four then run 2500.
int sampleCount()
{
    return 200000 / Pelor::Test::sweepStride(20);
}

std::array<float, 4> randomColour(std::mt19937& rng)
{
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    // A braced list is evaluated left to right, so the four draws reach the components in a fixed
    // order and a seeded run repeats the same colours. All four are drawn before the special cases
    // overwrite some of them.
    std::array<float, 4> c{u(rng), u(rng), u(rng), u(rng)};
    // Some exact greys, primaries and 8-bit values.
    switch (rng() % 8) {
    // Just the first three become equal, giving a grey in RGB; the fourth keeps its random value
    // and serves as Black in the CMYK checks. Such greys lead the models into their branch below
    // the chroma threshold.
    case 0:
        c[1] = c[2] = c[0];
        break;
    // Components of exactly 0 or 1 give the corners of the colour cube, black and white included,
    // where the gamut fit works at its limits.
    case 1:
        for (float& v : c)
            v = float(rng() % 2);
        break;
    case 2:
        for (float& v : c)
            v = float(rng() % 256) * (1.0f / 255.0f);
        break;
    default:
        break;
    }
    return c;
}

// Drops the fourth component, which the RGB models have no use for.
Rgb rgbOf(const std::array<float, 4>& c)
{
    return {c[0], c[1], c[2]};
}

TEST(NonSeparableKernels, ColorAndLuminosityAreSetLumWithClipColor)
{
    std::mt19937 rng(5);
    for (int i = 0; i < sampleCount(); ++i) {
        const auto b = randomColour(rng);
        const auto s = randomColour(rng);
        // Color and Luminosity are one operation with the roles swapped: Color gives the source
        // the backdrop's luma, Luminosity gives the backdrop the source's luma.
        const Rgb color = setLum(rgbOf(s), lum(rgbOf(b)));
        const Rgb luminosity = setLum(rgbOf(b), lum(rgbOf(s)));
        const auto gotColor = kernel<D::ColorMode, D::ColorModel::Rgb>(b, s);
        const auto gotLuminosity = kernel<D::LuminosityMode, D::ColorModel::Rgb>(b, s);
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(gotColor[k], color[k], 1e-4) << i << " channel " << k;
            ASSERT_NEAR(gotLuminosity[k], luminosity[k], 1e-4) << i << " channel " << k;
        }
    }
}

TEST(NonSeparableKernels, HueAndSaturationFollowTheChromaModel)
{
    std::mt19937 rng(6);
    for (int i = 0; i < sampleCount(); ++i) {
        const auto b = randomColour(rng);
        const auto s = randomColour(rng);
        const Ycc yb = yccOf(rgbOf(b));
        const Ycc ys = yccOf(rgbOf(s));
        // Near the chroma threshold single and double precision may decide
        // differently.
        if (std::abs(std::hypot(yb.cb, yb.cr) - 1e-4) < 1e-5 || std::abs(std::hypot(ys.cb, ys.cr) - 1e-4) < 1e-5)
            continue;
        const Rgb hue = hueModel(rgbOf(b), rgbOf(s));
        const Rgb saturation = saturationModel(rgbOf(b), rgbOf(s));
        const auto gotHue = kernel<D::HueMode, D::ColorModel::Rgb>(b, s);
        const auto gotSaturation = kernel<D::SaturationMode, D::ColorModel::Rgb>(b, s);
        for (int k = 0; k < 3; ++k) {
            ASSERT_NEAR(gotHue[k], hue[k], 2e-4) << i << " channel " << k;
            ASSERT_NEAR(gotSaturation[k], saturation[k], 2e-4) << i << " channel " << k;
        }
        // Luma of in-gamut results stays the backdrop's.
        ASSERT_NEAR(lum({gotHue[0], gotHue[1], gotHue[2]}), yb.y, 2e-4) << i;
    }
}

// For the three inks a CMYK kernel must equal one minus the RGB kernel run on one minus each ink.
// Black is left out of the comparison, and NonSeparableFrame checks where it comes from.
TEST(NonSeparableKernels, CmykRunsTheRgbKernelOnComplementedInks)
{
    std::mt19937 rng(7);
    for (int i = 0; i < sampleCount() / 4; ++i) {
        const auto b = randomColour(rng);
        const auto s = randomColour(rng);
        const std::array<float, 4> bc{1.0f - b[0], 1.0f - b[1], 1.0f - b[2], 0.0f};
        const std::array<float, 4> sc{1.0f - s[0], 1.0f - s[1], 1.0f - s[2], 0.0f};
        // A fatal assertion returns from the function it stands in, here the lambda, so after a
        // failure the remaining modes and samples still run. The lambda must return void for the
        // assertion to compile.
        auto check = [&](auto rgbKernel, auto cmykKernel) {
            const auto viaRgb = rgbKernel(bc, sc);
            const auto got = cmykKernel(b, s);
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(got[k], 1.0 - viaRgb[k], 1e-6) << i;
        };
        check(kernel<D::HueMode, D::ColorModel::Rgb>, kernel<D::HueMode, D::ColorModel::Cmyk>);
        check(kernel<D::SaturationMode, D::ColorModel::Rgb>, kernel<D::SaturationMode, D::ColorModel::Cmyk>);
        check(kernel<D::ColorMode, D::ColorModel::Rgb>, kernel<D::ColorMode, D::ColorModel::Cmyk>);
        check(kernel<D::LuminosityMode, D::ColorModel::Rgb>, kernel<D::LuminosityMode, D::ColorModel::Cmyk>);
    }
}

TEST(NonSeparableKernels, DarkerAndLighterColorTakeTheWholeColourOfOnePixel)
{
    std::mt19937 rng(8);
    for (int i = 0; i < sampleCount(); ++i) {
        const auto b = randomColour(rng);
        const auto s = randomColour(rng);
        // RGB
        const double lb = lum(rgbOf(b));
        const double ls = lum(rgbOf(s));
        // Pairs with nearly equal luma are skipped, since single precision might rank them the
        // other way. Beyond that margin the result must be an exact copy of one pixel, hence
        // equality and not a tolerance.
        if (std::abs(lb - ls) > 1e-6) {
            const auto darker = kernel<D::DarkerColorMode, D::ColorModel::Rgb>(b, s);
            const auto lighter = kernel<D::LighterColorMode, D::ColorModel::Rgb>(b, s);
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ(darker[k], lb < ls ? b[k] : s[k]);
                ASSERT_EQ(lighter[k], lb > ls ? b[k] : s[k]);
            }
        }
        // CMYK: luminosity of the complemented inks times the complemented black.
        const double kb = lum({1 - b[0], 1 - b[1], 1 - b[2]}) * (1 - b[3]);
        const double ks = lum({1 - s[0], 1 - s[1], 1 - s[2]}) * (1 - s[3]);
        if (std::abs(kb - ks) > 1e-6) {
            const auto darker = kernel<D::DarkerColorMode, D::ColorModel::Cmyk>(b, s);
            // The loop covers all four components: Black belongs to the colour that is picked and
            // must come from the same pixel as the inks.
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(darker[k], kb < ks ? b[k] : s[k], 1e-7);
        }
    }
}

TEST(NonSeparableKernels, TiesAndNaNGoToTheSource)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::array<float, 4> white{1, 1, 1, 0};
    const std::array<float, 4> otherWhite{1, 1, 1, 0};
    EXPECT_EQ((kernel<D::DarkerColorMode, D::ColorModel::Rgb>(white, otherWhite)), (std::array<double, 4>{1, 1, 1, 0}));
    // Lab: equal L, different a and b: the source's a and b in both modes.
    const std::array<float, 4> lb{0.5f, 0.2f, 0.3f, 0};
    // Component 0 is equal in both pixels and decides the comparison, so neither is darker or
    // lighter. Components 1 and 2 differ and show which pixel was taken.
    const std::array<float, 4> ls{0.5f, 0.7f, 0.9f, 0};
    for (const auto& got : {kernel<D::DarkerColorMode, D::ColorModel::Lab>(lb, ls),
                            kernel<D::LighterColorMode, D::ColorModel::Lab>(lb, ls)}) {
        EXPECT_FLOAT_EQ(got[1], 0.7f);
        EXPECT_FLOAT_EQ(got[2], 0.9f);
    }
    // CMYK with full black on both sides: both luminosities 0, the source's inks.
    const std::array<float, 4> cb{0.1f, 0.2f, 0.3f, 1.0f};
    const std::array<float, 4> cs{0.6f, 0.5f, 0.4f, 1.0f};
    const auto darker = kernel<D::DarkerColorMode, D::ColorModel::Cmyk>(cb, cs);
    const auto lighter = kernel<D::LighterColorMode, D::ColorModel::Cmyk>(cb, cs);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(darker[k], cs[k], 1e-7);
        EXPECT_NEAR(lighter[k], cs[k], 1e-7);
    }
    // A NaN luminosity compares false: the source; a NaN value clamps to 0.
    const std::array<float, 4> bad{nan, 0, 0, 0};
    const std::array<float, 4> red{1, 0, 0, 0};
    EXPECT_EQ((kernel<D::DarkerColorMode, D::ColorModel::Rgb>(bad, red)), (std::array<double, 4>{1, 0, 0, 0}));
    // Here the source holds the NaN, and it still wins over red because the comparison is false.
    // The clamp in kernel() then makes the result black.
    EXPECT_EQ((kernel<D::LighterColorMode, D::ColorModel::Rgb>(red, bad)), (std::array<double, 4>{0, 0, 0, 0}));
}

TEST(NonSeparableKernels, LabKernels)
{
    std::mt19937 rng(9);
    for (int i = 0; i < sampleCount() / 4; ++i) {
        const auto b = randomColour(rng);
        const auto s = randomColour(rng);
        // Lab a and b are stored as 0..1 and stand for -120..120, so 0.5 is neutral and 0.75 is
        // 60. The expected values undo this with (a + 120) / 240. They need the clamp: a vector
        // (120, 120) has length 169.7, and turned onto one axis it would store as 1.207.
        const double ab = 240.0 * b[1] - 120.0, bb = 240.0 * b[2] - 120.0;
        const double as = 240.0 * s[1] - 120.0, bs = 240.0 * s[2] - 120.0;
        // Hue: the source's direction at the backdrop's length, from 0.9 on.
        if (std::abs(std::hypot(as, bs) - 0.9) > 1e-3) {
            double a = as, bv = bs;
            // Below this length the source's own a and b are expected, not the backdrop's. The
            // band around 0.9 is skipped above because single and double precision may fall on
            // different sides of it.
            if (std::hypot(as, bs) >= 0.9) {
                const double t = std::atan2(bs, as);
                a = std::hypot(ab, bb) * std::cos(t);
                bv = std::hypot(ab, bb) * std::sin(t);
            }
            const auto got = kernel<D::HueMode, D::ColorModel::Lab>(b, s);
            ASSERT_NEAR(got[0], b[0], 1e-7);
            ASSERT_NEAR(got[1], clamp01((a + 120) / 240), 2e-6) << i;
            ASSERT_NEAR(got[2], clamp01((bv + 120) / 240), 2e-6) << i;
        }
        // Saturation: the backdrop's direction at the source's length, from
        // a backdrop vector of 0.8 on.
        if (std::abs(std::hypot(ab, bb) - 0.8) > 1e-3) {
            double a = ab, bv = bb;
            // The test is on the backdrop's vector, as it supplies the direction. A backdrop
            // shorter than 0.8 keeps its own a and b whatever the source's length is.
            if (std::hypot(ab, bb) >= 0.8) {
                const double t = std::atan2(bb, ab);
                a = std::hypot(as, bs) * std::cos(t);
                bv = std::hypot(as, bs) * std::sin(t);
            }
            const auto got = kernel<D::SaturationMode, D::ColorModel::Lab>(b, s);
            ASSERT_NEAR(got[0], b[0], 1e-6);
            ASSERT_NEAR(got[1], clamp01((a + 120) / 240), 2e-6) << i;
            ASSERT_NEAR(got[2], clamp01((bv + 120) / 240), 2e-6) << i;
        }
    }
}

// --- The frame ---------------------------------------------------------------

constexpr ChannelSet kRgbA{0x201Cu};
// Bit n of a set stands for channel id n: 0x21E0 holds ids 5 to 8 and alpha 13, and 0x2E00 holds
// ids 9 to 11 and alpha 13.
constexpr ChannelSet kCmykA{0x21E0u};
constexpr ChannelSet kLabA{0x2E00u};

// A plane of one row of pixels, listed colour channels in id order, alpha
// full unless given.
PixelPlane pixels(ChannelSet set, int type, const std::vector<std::vector<double>>& colours,
                  const std::vector<double>& alpha = {})
{
    const ISize size(int(colours.size()), 1);
    PixelPlane plane(set, type, size);
    // k counts the colour channels found so far, so the nth value of a colour goes to the nth id
    // present in the set. A colour needs at least that many values; further ones are ignored,
    // which the test of backdrops without a model uses.
    int k = 0;
    for (int id = 1; id <= 12; ++id) {
        if (!set.contains(id))
            continue;
        std::vector<double> raw;
        for (const auto& c : colours)
            raw.push_back(c[k]);
        setSamples(plane, id, raw);
        ++k;
    }
    setSamples(plane, 13, alpha.empty() ? std::vector<double>(colours.size(), fullOf(type)) : alpha);
    return plane;
}

// Runs one mode over the whole backdrop rectangle. The same offset serves the source's samples and
// its alpha, and the default channel set requests ids 1 to 13.
template <class Mode>
PixelPlane blend(const PixelPlane& backdrop, const PixelPlane& source, float opacity, Doc::BlendBuffers* buffers,
                 ChannelSet channels = 0x3FFEu, const IPoint* offset = nullptr)
{
    // The output starts as a copy of the backdrop, so a sample the call does not write keeps the
    // backdrop's value, while the backdrop itself stays unchanged for the reads.
    PixelPlane out(backdrop);
    D::NonSeparableBlend<Mode>(standInOperations(), out, Region(backdrop.rect()), &channels, backdrop,
                               backdrop.channel(13), source, opacity, source.channel(13), offset, offset, buffers);
    return out;
}

// Gathers the colour samples in the id order that pixels() takes them in, without alpha, so
// results compare directly with the listed colours. x indexes the first row.
std::vector<double> pixelOf(const PixelPlane& plane, int x)
{
    std::vector<double> out;
    for (int id = 1; id <= 12; ++id)
        if (plane.hasChannel(id))
            out.push_back(samplesOf(plane, id)[x]);
    return out;
}

struct WorkedRow {
    const char* name;
    int mode; // 51..54, 14, 24
    std::vector<double> backdrop;
    std::vector<double> source;
    std::vector<double> result;
    // A tolerance of 0 demands exact equality, which fits Darker and Lighter Color because they
    // copy a pixel.
    double tolerance;
};

// Turns a run-time mode number into a type: f receives an empty-handed object of the mode, and the
// callers recover its type with decltype. The callable must compile for all six modes. Numbers
// without a case reach LuminosityMode, so a new mode needs its case above the default.
template <class F>
void forMode(int mode, F f)
{
    switch (mode) {
    case 14:
        f(D::DarkerColorMode());
        break;
    case 24:
        f(D::LighterColorMode());
        break;
    case 51:
        f(D::HueMode());
        break;
    case 52:
        f(D::SaturationMode());
        break;
    case 53:
        f(D::ColorMode());
        break;
    default:
        f(D::LuminosityMode());
        break;
    }
}

TEST(NonSeparableFrame, WorkedValuesOnFloatPlanes)
{
    const WorkedRow rows[] = {
        {"Color grey under red", 53, {0.5, 0.5, 0.5}, {1, 0, 0}, {1.0, 0.2867, 0.2867}, 1e-4},
        {"Luminosity grey over red", 54, {1, 0, 0}, {0.5, 0.5, 0.5}, {1.0, 0.2867, 0.2867}, 1e-4},
        {"Saturation blue over red", 52, {1, 0, 0}, {0, 0, 1}, {0.9719, 0.0120, 0.0120}, 1e-4},
        {"Saturation grey over red", 52, {1, 0, 0}, {0.5, 0.5, 0.5}, {0.299, 0.299, 0.299}, 1e-4},
        {"Saturation red over grey", 52, {0.5, 0.5, 0.5}, {1, 0, 0}, {0.5, 0.5, 0.5}, 1e-6},
        {"Hue red over blue", 51, {0, 0, 1}, {1, 0, 0}, {0.381, 0.0, 0.0}, 1e-3},
        {"Hue blue over red", 51, {1, 0, 0}, {0, 0, 1}, {0.209, 0.209, 1.0}, 1e-3},
        {"Hue red over grey", 51, {0.5, 0.5, 0.5}, {1, 0, 0}, {0.5, 0.5, 0.5}, 1e-6},
        {"Darker Color", 14, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}, 0},
        {"Lighter Color", 24, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0},
    };
    // The rows share one buffer manager, so each call finds the scratch values of the row before
    // it and must replace them to give the right result.
    Doc::BlendBuffers buffers;
    for (const WorkedRow& row : rows) {
        SCOPED_TRACE(row.name);
        forMode(row.mode, [&](auto mode) {
            using Mode = decltype(mode);
            const PixelPlane out =
                blend<Mode>(pixels(kRgbA, -3, {row.backdrop}), pixels(kRgbA, -3, {row.source}), 1.0f, &buffers);
            const std::vector<double> got = pixelOf(out, 0);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], row.result[k], row.tolerance) << k;
        });
    }
}

TEST(NonSeparableFrame, WorkedValuesOnEightBitPlanes)
{
    struct Row {
        int mode;
        std::vector<double> backdrop, source, result;
        float opacity;
    };
    // Grey 128 is 0.50196, and red set to that luma has 0.2895 in green and blue, or 74. At half
    // opacity red is (128 + 255) / 2 = 191.5, stored as 192, and green is (128 + 74) / 2 = 101. In
    // the last row the luma rises from 94.85 to 128, so 33.15 is added: {233, 83, 83}.
    const Row rows[] = {
        {53, {128, 128, 128}, {255, 0, 0}, {255, 74, 74}, 1.0f},
        {53, {128, 128, 128}, {255, 0, 0}, {192, 101, 101}, 0.5f},
        {52, {255, 0, 0}, {0, 0, 255}, {248, 3, 3}, 1.0f},
        {54, {200, 50, 50}, {128, 128, 128}, {233, 83, 83}, 1.0f},
    };
    Doc::BlendBuffers buffers;
    for (const Row& row : rows) {
        forMode(row.mode, [&](auto mode) {
            using Mode = decltype(mode);
            const PixelPlane out = blend<Mode>(pixels(kRgbA, -1, {row.backdrop}), pixels(kRgbA, -1, {row.source}),
                                               row.opacity, &buffers);
            EXPECT_EQ(pixelOf(out, 0), row.result) << row.mode << " at " << row.opacity;
        });
    }
}

TEST(NonSeparableFrame, EightAndSixteenBitFullScaleIsExactlyOne)
{
    // White against white: equal luminosities, so the source wins in both
    // modes, which only holds if both sides convert to exactly 1.0.
    Doc::BlendBuffers buffers;
    for (int type : {-1, -2}) {
        const double f = fullOf(type);
        const PixelPlane b = pixels(kRgbA, type, {{f, f, f}});
        const PixelPlane s = pixels(kRgbA, type, {{f, f, f}});
        blend<D::DarkerColorMode>(b, s, 1.0f, &buffers);
        // Repeats the request with the name, type, size and channels that belong to this backdrop,
        // and relies on getting the plane with the values the blend left in it. The other tests
        // that look into the scratch plane do the same.
        PixelPlane* scratch(buffers.GetBuffer("CmbFn_HSL", -3, b.size(), 0x1Cu, true));
        for (int id : {2, 3, 4})
            EXPECT_EQ(samplesOf(*scratch, id)[0], 1.0) << type;
    }
}

TEST(NonSeparableFrame, GrayBackdropIsTheSeparableFallback)
{
    constexpr ChannelSet kGrayA{0x2002u};
    const ISize size(70, 3);
    std::mt19937 rng(3);
    for (int mode : {14, 24, 51, 52, 53, 54}) {
        SCOPED_TRACE(mode);
        std::vector<std::vector<double>> bc, sc;
        std::vector<double> ba, sa;
        for (int i = 0; i < 70; ++i) {
            bc.push_back({double(rng() % 256)});
            sc.push_back({double(rng() % 256)});
            ba.push_back(double(rng() % 256));
            sa.push_back(double(rng() % 256));
        }
        const PixelPlane backdrop = pixels(kGrayA, -1, bc, ba);
        const PixelPlane source = pixels(kGrayA, -1, sc, sa);
        // Separable function 2 is the one the next test uses as Normal. It stands in for Hue,
        // Saturation, Color and Luminosity, while Darker and Lighter Color have fallbacks of their
        // own, 10 and 20. Random alphas and an opacity of 0.7 make the comparison cover the
        // compositing too.
        const int fallback = mode == 14 ? 10 : mode == 24 ? 20 : 2;
        PixelPlane expected(backdrop);
        const ChannelSet channels = kGrayA;
        Doc::Detail::SeparableBlend(fallback, standInOperations(), expected, Region(backdrop.rect()), &channels,
                                    backdrop, backdrop.channel(13), source, 0.7f, source.channel(13), nullptr,
                                    nullptr, nullptr);
        forMode(mode, [&](auto m) {
            using Mode = decltype(m);
            // No buffer manager: a gray backdrop never needs the scratch plane.
            const PixelPlane out = blend<Mode>(backdrop, source, 0.7f, nullptr, kGrayA);
            EXPECT_EQ(samplesOf(out, 1), samplesOf(expected, 1));
            EXPECT_EQ(samplesOf(out, 13), samplesOf(expected, 13));
        });
        (void)size;
    }
}

TEST(NonSeparableFrame, BackdropsWithoutAModelCompositeAsNormal)
{
    // Indexed, and Gray beside RGB: no blend values; Normal, not stale
    // scratch contents from an earlier call.
    for (ChannelSet set : {ChannelSet(0x3000u), ChannelSet(0x201Eu)}) {
        std::vector<std::vector<double>> bc(5, std::vector<double>(4, 40.0));
        std::vector<std::vector<double>> sc(5, std::vector<double>(4, 200.0));
        const PixelPlane backdrop = pixels(set, -1, bc, std::vector<double>(5, 255.0));
        // An alpha of 128 makes the expected result a mix of 40 and 200, so a plain copy of either
        // plane would not match.
        const PixelPlane source = pixels(set, -1, sc, std::vector<double>(5, 128.0));
        PixelPlane expected(backdrop);
        const ChannelSet channels = set;
        Doc::Detail::SeparableBlend(2, standInOperations(), expected, Region(backdrop.rect()), &channels, backdrop,
                                    backdrop.channel(13), source, 1.0f, source.channel(13), nullptr, nullptr,
                                    nullptr);
        Doc::BlendBuffers buffers;
        const PixelPlane out = blend<D::HueMode>(backdrop, source, 1.0f, &buffers, set);
        for (int id = 1; id <= 13; ++id) {
            if (set.contains(id)) {
                EXPECT_EQ(samplesOf(out, id), samplesOf(expected, id)) << id;
            }
        }
    }
}

TEST(NonSeparableFrame, CmykBlackAndLabCopiesComeFromTheirPlanes)
{
    Doc::BlendBuffers buffers;
    // Over CMYK Black is the backdrop's in Hue, Saturation and Color, which
    // keep the backdrop's luminance, and the source's in Luminosity, as the
    // editor's merged images (and psd-tools) have it; whatever the other's.
    const PixelPlane cb = pixels(kCmykA, -1, {{10, 200, 30, 255}, {0, 0, 0, 0}});
    const PixelPlane cs = pixels(kCmykA, -1, {{250, 20, 100, 17}, {90, 90, 90, 200}});
    for (int mode : {51, 52, 53, 54}) {
        forMode(mode, [&](auto m) {
            using Mode = decltype(m);
            const PixelPlane out = blend<Mode>(cb, cs, 1.0f, &buffers);
            EXPECT_EQ(samplesOf(out, ChannelId::Black), samplesOf(mode == 54 ? cs : cb, ChannelId::Black)) << mode;
        });
    }
    // Lab Color: L of the backdrop, A and B of the source; Luminosity the reverse.
    const PixelPlane lb = pixels(kLabA, -2, {{1000, 2000, 3000}});
    const PixelPlane ls = pixels(kLabA, -2, {{50000, 60000, 7000}});
    // The samples must come back unchanged to the last unit, so equality is used: these channels
    // are taken whole from one plane or the other.
    EXPECT_EQ(pixelOf(blend<D::ColorMode>(lb, ls, 1.0f, &buffers), 0), (std::vector<double>{1000, 60000, 7000}));
    EXPECT_EQ(pixelOf(blend<D::LuminosityMode>(lb, ls, 1.0f, &buffers), 0),
              (std::vector<double>{50000, 2000, 3000}));
    // Lab Saturation over a neutral 8-bit backdrop (a* = b* = 0.47, length
    // 0.67): achromatic, so it keeps its own a and b; L is always the
    // backdrop's.
    const PixelPlane nb = pixels(kLabA, -1, {{77, 128, 128}});
    const PixelPlane ns = pixels(kLabA, -1, {{200, 10, 250}});
    EXPECT_EQ(pixelOf(blend<D::SaturationMode>(nb, ns, 1.0f, &buffers), 0), (std::vector<double>{77, 128, 128}));
}

TEST(NonSeparableFrame, ScratchPlaneIsReusedAndFollowsTheBackdrop)
{
    Doc::BlendBuffers buffers;
    const PixelPlane b1 = pixels(kRgbA, -1, {{1, 2, 3}, {4, 5, 6}});
    blend<D::HueMode>(b1, b1, 1.0f, &buffers);
    PixelPlane* first = buffers.GetBuffer("CmbFn_HSL", -3, b1.size(), 0x1Cu, true);
    const PixelPlane b2 = pixels(kCmykA, -1, {{1, 2, 3, 4}, {4, 5, 6, 7}, {7, 8, 9, 10}});
    blend<D::HueMode>(b2, b2, 1.0f, &buffers);
    // The second backdrop differs from the first in size and colour model, so the equal pointers
    // show one plane being reshaped and not a second one being added.
    PixelPlane* second = buffers.GetBuffer("CmbFn_HSL", -3, b2.size(), 0x1E0u, true);
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->width(), 3);
    // The mask asks about ids 1 to 30, so the answer also shows that no RGB channel is left over
    // and that the scratch plane has no alpha.
    EXPECT_EQ(second->presentChannels(0x7FFFFFFEu), ChannelSet(0x1E0u));
    EXPECT_EQ(second->channelType(5), -3);
}

TEST(NonSeparableFrame, SourceIsReadAtItsOffsetForTheBlendValuesToo)
{
    // A source moved by (5, 3) must blend as the same source placed by hand.
    const ISize size(80, 70);
    std::mt19937 rng(4);
    PixelPlane backdrop(kRgbA, -1, size);
    PixelPlane source(kRgbA, -1, size);
    for (int id : {2, 3, 4}) {
        std::vector<double> b(size_t(size.w) * size.h), s(b.size());
        for (size_t i = 0; i < b.size(); ++i) {
            b[i] = rng() % 256;
            s[i] = rng() % 256;
        }
        setSamples(backdrop, id, b);
        setSamples(source, id, s);
    }
    backdrop.channelForWrite(13)->fillRectMax(IRect(size));
    source.channelForWrite(13)->fillRectMax(IRect(size));
    PixelPlane moved(source);
    // Pixel (x, y) takes the source pixel at (x - 5, y - 3), so (5, 3) gets (0, 0). The strip left
    // at zero lies outside the region, which starts at (5, 3). Alpha needs no move because it is
    // full everywhere.
    for (int id : {2, 3, 4}) {
        const std::vector<double> s = samplesOf(source, id);
        std::vector<double> m(s.size(), 0.0);
        for (int y = 3; y < size.h; ++y)
            for (int x = 5; x < size.w; ++x)
                m[size_t(y) * size.w + x] = s[size_t(y - 3) * size.w + (x - 5)];
        setSamples(moved, id, m);
    }
    const IPoint offset(5, 3);
    const Region region(IRect(5, 3, size.w, size.h));
    const ChannelSet channels = kRgbA;
    Doc::BlendBuffers buffers;
    PixelPlane out(backdrop);
    D::NonSeparableBlend<D::HueMode>(standInOperations(), out, region, &channels, backdrop, backdrop.channel(13),
                                     source, 1.0f, source.channel(13), &offset, &offset, &buffers);
    PixelPlane expected(backdrop);
    D::NonSeparableBlend<D::HueMode>(standInOperations(), expected, region, &channels, backdrop,
                                     backdrop.channel(13), moved, 1.0f, moved.channel(13), nullptr, nullptr,
                                     &buffers);
    for (int id : {2, 3, 4})
        EXPECT_EQ(samplesOf(out, id), samplesOf(expected, id)) << id;
}

TEST(NonSeparableFrame, SmallerSourceBlendsWhereItLiesAndLeavesTheRest)
{
    // A source of 40 x 30 over a backdrop of 100 x 70: the blend values read
    // only the source's pixels, and pixels beyond it keep the backdrop.
    const ISize big(100, 70);
    const ISize small(40, 30);
    std::mt19937 rng(11);
    PixelPlane backdrop(kRgbA, -1, big);
    PixelPlane source(kRgbA, -1, small);
    PixelPlane padded(kRgbA, -1, big);
    for (int id : {2, 3, 4}) {
        std::vector<double> b(size_t(big.w) * big.h), s(size_t(small.w) * small.h), p(b.size(), 0.0);
        for (double& v : b)
            v = rng() % 256;
        for (size_t i = 0; i < s.size(); ++i) {
            s[i] = rng() % 256;
            // Maps an index in the 40-wide source to the same pixel in the 100-wide plane: i = 45
            // is row 1, column 5, and goes to 105.
            p[(i / small.w) * big.w + i % small.w] = s[i];
        }
        setSamples(backdrop, id, b);
        setSamples(source, id, s);
        setSamples(padded, id, p);
    }
    backdrop.channelForWrite(13)->fillRectMax(IRect(big));
    source.channelForWrite(13)->fillRectMax(IRect(small));
    padded.channelForWrite(13)->fillRectMax(IRect(small));
    Doc::BlendBuffers buffers;
    const PixelPlane out = blend<D::HueMode>(backdrop, source, 1.0f, &buffers, kRgbA);
    const PixelPlane expected = blend<D::HueMode>(backdrop, padded, 1.0f, &buffers, kRgbA);
    for (int id : {2, 3, 4}) {
        const std::vector<double> got = samplesOf(out, id);
        const std::vector<double> want = samplesOf(expected, id);
        const std::vector<double> b = samplesOf(backdrop, id);
        for (int y = 0; y < big.h; ++y)
            for (int x = 0; x < big.w; ++x) {
                const size_t i = size_t(y) * big.w + x;
                // Inside the source's rectangle the result must match the padded run. Outside it
                // the comparison is with the backdrop itself, so an error common to both runs
                // would still show.
                ASSERT_EQ(got[i], x < small.w && y < small.h ? want[i] : b[i]) << x << "," << y;
            }
    }
}

TEST(NonSeparableFrame, RequestedChannelsOnlyAndFloatValuesClamped)
{
    Doc::BlendBuffers buffers;
    // Float samples outside 0..1 give blend values clamped to 0..1 (NaN to 0).
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const PixelPlane b = pixels(kRgbA, -3, {{2.0, -1.0, 0.5}, {nan, 0.2, 0.3}});
    const PixelPlane s = pixels(kRgbA, -3, {{0.1, 3.0, -2.0}, {0.4, 0.5, 0.6}});
    for (int mode : {14, 24, 51, 52, 53, 54}) {
        forMode(mode, [&](auto m) {
            using Mode = decltype(m);
            // The returned plane is ignored, as the check is on the scratch values. Its condition
            // is false for a NaN, so it catches those as well as values out of range.
            blend<Mode>(b, s, 1.0f, &buffers);
            PixelPlane* scratch = buffers.GetBuffer("CmbFn_HSL", -3, b.size(), 0x1Cu, true);
            for (int id : {2, 3, 4})
                for (double v : samplesOf(*scratch, id))
                    EXPECT_TRUE(v >= 0.0 && v <= 1.0) << mode << " " << v;
        });
    }
    // Only Red requested: Green and Blue and the alpha keep their samples.
    const PixelPlane b8 = pixels(kRgbA, -1, {{10, 20, 30}}, {100});
    const PixelPlane s8 = pixels(kRgbA, -1, {{200, 100, 50}}, {200});
    const PixelPlane out = blend<D::ColorMode>(b8, s8, 1.0f, &buffers, 0x4u);
    // Shows that Red did change; without this, a call that wrote nothing would pass the checks on
    // the other channels.
    EXPECT_NE(samplesOf(out, 2), samplesOf(b8, 2));
    for (int id : {3, 4, 13})
        EXPECT_EQ(samplesOf(out, id), samplesOf(b8, id)) << id;
}

TEST(NonSeparableFrame, WithoutABufferManagerTheCallUsesItsOwnScratch)
{
    Doc::BlendBuffers buffers;
    const PixelPlane b = pixels(kRgbA, -1, {{128, 128, 128}, {10, 200, 30}});
    const PixelPlane s = pixels(kRgbA, -1, {{255, 0, 0}, {0, 0, 255}});
    EXPECT_EQ(samplesOf(blend<D::ColorMode>(b, s, 1.0f, nullptr), 2),
              samplesOf(blend<D::ColorMode>(b, s, 1.0f, &buffers), 2));
    // The same numbers as in the eight-bit table, so the two runs compared above cannot simply
    // agree on a wrong result.
    EXPECT_EQ(pixelOf(blend<D::ColorMode>(b, s, 1.0f, nullptr), 0), (std::vector<double>{255, 74, 74}));
}

TEST(NonSeparableFrame, EmptyRegionComputesNothing)
{
    Doc::BlendBuffers buffers;
    const PixelPlane b = pixels(kRgbA, -3, {{0.1, 0.2, 0.3}});
    PixelPlane* scratch = buffers.GetBuffer("CmbFn_HSL", -3, b.size(), 0x1Cu, true);
    const float sentinel = 0.625f;
    // The marker goes into the plane the call would use for its blend values. Hue of this colour
    // over itself would give about 0.1, 0.2 and 0.3, so any computation would overwrite it. 0.625
    // is exact in binary, which allows the test for equality.
    for (int id : {2, 3, 4})
        scratch->channelForWrite(id)->fillRect(IRect(b.size()), &sentinel);
    PixelPlane out(b);
    const ChannelSet channels = kRgbA;
    D::NonSeparableBlend<D::HueMode>(standInOperations(), out, Region(IRect(0, 0, 0, 1)), &channels, b,
                                     b.channel(13), b, 1.0f, b.channel(13), nullptr, nullptr, &buffers);
    for (int id : {2, 3, 4})
        EXPECT_EQ(samplesOf(*scratch, id)[0], sentinel);
}

} // namespace
