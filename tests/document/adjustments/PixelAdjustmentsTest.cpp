// Threshold and exposure: worked cases as tables, the integer luma rule
// over RGB, Lab and single channels, working formats, exposure's toe curve
// against a numpy port in single precision, stored forms with clamps, and
// parameters from outside that would divide by zero or overflow.

#include "document/adjustments/PixelAdjustments.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace PixelAdjustmentsTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::ChannelSet;
using DataStorage::PixelPlane;

// Bit n of a set stands for channel id n, so kRgb 0x1c covers ids 2 to 4, kCmyk ids 5 to 8 and
// kLab ids 9 to 11. The plain ids passed to channelValues below follow from these masks.
constexpr uint32_t kGray = 0x2, kRgb = 0x1c, kCmyk = 0x1e0, kLab = 0xe00, kAlpha = 1u << 13, kMask = 1u << 14;

// Builds a one-row plane whose width is the length of the first list, so channels must not be
// empty. The lists go to the set ids in ascending order: for kRgb | kAlpha the fourth list lands
// in channel 13. Surplus lists are ignored, and a set id without a list keeps what makePlane gave
// it.
template <class T>
PixelPlane pixelPlane(uint32_t ids, const std::vector<std::vector<T>>& channels)
{
    PixelPlane plane = makePlane<T>(ids, int(channels[0].size()), 1);
    size_t k = 0;
    for (int id = 1; id < 32 && k < channels.size(); ++id)
        if (ids & (1u << id))
            setChannel(plane, id, channels[k++]);
    return plane;
}

// ---- Threshold ----

TEST(Threshold, LumaAboveTheThresholdIsWhite)
{
    struct Case {
        int t;
        std::vector<uint8_t> r, g, b;
        std::vector<uint8_t> out;
    };
    // The cut is t percent of 255, truncated, and a pixel must lie strictly above it. At t 50 the
    // cut is 127, so grey 128 turns white and 127 black; pure red has luma 76 and pure green 149.
    // At t 100 not even white exceeds 255. At t 0 the integer division decides: red 1 gives 299 /
    // 1000 = 0 and stays black, red 4 gives 1196 / 1000 = 1 and turns white.
    const Case cases[] = {
        {50, {128, 127, 255, 0}, {128, 127, 0, 255}, {128, 127, 0, 0}, {255, 0, 0, 255}},
        {100, {255, 255}, {255, 200}, {255, 10}, {0, 0}},
        {0, {0, 1, 4, 0}, {0, 0, 0, 0}, {0, 0, 0, 9}, {0, 0, 255, 255}},
    };
    for (const Case& c : cases) {
        Adjustment_Threshold adj;
        adj.threshold = c.t;
        // Alpha gets a constant 9, a value the threshold can't produce, so the check after the
        // loop shows that it was left alone.
        PixelPlane plane = pixelPlane<uint8_t>(kRgb | kAlpha, {c.r, c.g, c.b, std::vector<uint8_t>(c.r.size(), 9)});
        adj.Apply(plane, plane, requestOver(kRgb | kAlpha, plane.rect()), 0, nullptr, nullptr);
        // The one black or white result has to appear in all three colour channels.
        for (int id = 2; id <= 4; ++id)
            EXPECT_EQ(channelValues<uint8_t>(plane, id), c.out) << "t " << c.t << " id " << id;
        EXPECT_EQ(channelValues<uint8_t>(plane, 13), std::vector<uint8_t>(c.r.size(), 9));
    }
}

// The integer luma (299 R + 587 G + 114 B) / 1000 against a double
// reference over random pixels at 8 and 16 bits; float compares as float.
TEST(Threshold, MatchesTheLumaRuleAtEverySampleType)
{
    // A fixed seed makes each run use the same pixels, so a failing index can be reproduced.
    // Unsigned overflow wraps by definition, and the shift drops the low bits, which repeat
    // quickly in such a generator.
    uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<uint16_t> r(4096), g(4096), b(4096);
    for (size_t i = 0; i < r.size(); ++i) {
        r[i] = uint16_t(next());
        g[i] = uint16_t(next());
        b[i] = uint16_t(next());
    }
    for (int t : {0, 13, 50, 77, 100}) {
        Adjustment_Threshold adj;
        adj.threshold = t;
        PixelPlane p16 = pixelPlane<uint16_t>(kRgb, {r, g, b});
        adj.Apply(p16, p16, requestOver(kRgb, p16.rect()), 0, nullptr, nullptr);
        const std::vector<uint16_t> out = channelValues<uint16_t>(p16, 3);
        // Truncated, not rounded: t 50 gives 32767.5 and so 32767, which makes 32768 the first
        // white luma.
        const int T = int(std::trunc(t * 65535.0 / 100.0));
        for (size_t i = 0; i < r.size(); ++i) {
            // The weights sum to 1000, so the largest sum is 65535000 and fits even a 32-bit long.
            const long l = (299L * r[i] + 587L * g[i] + 114L * b[i]) / 1000;
            ASSERT_EQ(out[i], l > T ? 65535 : 0) << "t " << t << " pixel " << i;
        }
    }
    Adjustment_Threshold adj;
    // Four float pixels: grey 0.5 sits on the cut and stays black, and 0.51 passes. Red 2.0 alone
    // has luma 0.598, which shows that samples aren't clamped to 1 before weighting, since 0.299
    // would be black. The NaN pixel is expected white, so rewriting the test as a plain "luma >
    // cut", which is false for NaN, would fail here.
    PixelPlane pf = pixelPlane<float>(
        kRgb, {{0.5f, 0.51f, 2.0f, std::numeric_limits<float>::quiet_NaN()}, {0.5f, 0.51f, 0.0f, 0.0f},
               {0.5f, 0.51f, 0.0f, 0.0f}});
    adj.Apply(pf, pf, requestOver(kRgb, pf.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<float>(pf, 2), (std::vector<float>{0.0f, 1.0f, 1.0f, 1.0f}));
}

TEST(Threshold, LabAndSingleChannels)
{
    Adjustment_Threshold adj;
    // Only L is compared with the cut. Both colour channels become the neutral 127 whatever they
    // held, for black and white pixels alike.
    PixelPlane lab = pixelPlane<uint8_t>(kLab, {{128, 127}, {128, 3}, {200, 128}});
    adj.Apply(lab, lab, requestOver(kLab, lab.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(lab, 9), (std::vector<uint8_t>{255, 0}));
    EXPECT_EQ(channelValues<uint8_t>(lab, 10), (std::vector<uint8_t>{127, 127}));
    EXPECT_EQ(channelValues<uint8_t>(lab, 11), (std::vector<uint8_t>{127, 127}));

    PixelPlane l16 = pixelPlane<uint16_t>(kLab, {{40000}, {1}, {2}});
    adj.Apply(l16, l16, requestOver(kLab, l16.rect()), 0, nullptr, nullptr);
    // The 16-bit neutral is 65535 / 2 truncated, not the 8-bit 127 scaled up by 257, which would
    // be 32639.
    EXPECT_EQ(channelValues<uint16_t>(l16, 10)[0], 32767);

    // A mask alone on a grey plane is thresholded; the grey stays.
    PixelPlane grey = pixelPlane<uint8_t>(kGray | kMask, {{200, 100}, {200, 100}});
    adj.Apply(grey, grey, requestOver(kMask, grey.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(grey, 14), (std::vector<uint8_t>{255, 0}));
    EXPECT_EQ(channelValues<uint8_t>(grey, 1), (std::vector<uint8_t>{200, 100}));
    // On an RGB plane the RGB rule runs and the mask stays.
    PixelPlane rgb = pixelPlane<uint8_t>(kRgb | kMask, {{200}, {200}, {200}, {200}});
    // The request names only the mask, yet the colour channels are the ones rewritten: the
    // channels of the plane pick the rule here, not the requested set.
    adj.Apply(rgb, rgb, requestOver(kMask, rgb.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(rgb, 2)[0], 255);
    EXPECT_EQ(channelValues<uint8_t>(rgb, 14)[0], 200);

    // Alpha is copied to another plane for RGB, not for grey with alpha.
    const PixelPlane src = pixelPlane<uint8_t>(kRgb | kAlpha, {{1}, {2}, {3}, {44}});
    // A separate destination is needed to see copying at all; in place, an untouched alpha and a
    // copied one look the same.
    PixelPlane dst = makePlane<uint8_t>(kRgb | kAlpha, 1, 1);
    adj.Apply(src, dst, requestOver(kRgb | kAlpha, src.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(dst, 13)[0], 44);
    const PixelPlane gsrc = pixelPlane<uint8_t>(kGray | kAlpha, {{200}, {44}});
    PixelPlane gdst = makePlane<uint8_t>(kGray | kAlpha, 1, 1);
    adj.Apply(gsrc, gdst, requestOver(kGray | kAlpha, gsrc.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(gdst, 1)[0], 255);
    EXPECT_EQ(channelValues<uint8_t>(gdst, 13)[0], 0);

    // Double planes stay.
    PixelPlane d(ChannelSet(kGray), DataStorage::ElementType::Double, ISize(1, 1));
    // 0.9 is above the default cut of 50 percent, so a threshold that ran would leave 1. Reading
    // back exactly 0.9 shows that the sample was not touched.
    const double v = 0.9;
    DataStorage::setData(*d.channelForWrite(1), d.rect(), &v, 8, DataStorage::CopyThreads::Caller);
    adj.Apply(d, d, requestOver(kGray, d.rect()), 0, nullptr, nullptr);
    double back = 0;
    DataStorage::getData(*d.channel(1), d.rect(), &back, 8, DataStorage::CopyThreads::Caller);
    EXPECT_EQ(back, 0.9);
}

TEST(Threshold, WorkingFormatAndStorage)
{
    Adjustment_Threshold adj;
    // CMYK turns into RGB, keeping alpha but losing the mask, while Lab and RGB pass through
    // because Threshold handles them directly.
    for (const auto& [in, out] : std::vector<std::pair<uint32_t, uint32_t>>{
             {kCmyk, kRgb}, {kCmyk | kAlpha, kRgb | kAlpha}, {kCmyk | kMask, kRgb}, {kLab, kLab}, {kRgb, kRgb}}) {
        ChannelSet set(in);
        // The odd start value reveals any write to the sample type, which has to stay as the
        // caller set it.
        int type = -2;
        CMM::cProfile::ptr_t profile;
        adj.AdjustWorkingFormat(&set, &type, &profile);
        EXPECT_EQ(set.bits(), out) << std::hex << in;
        EXPECT_EQ(type, -2);
    }
    // Numbers are clamped to 0..100, while a missing key or text falls back to 50. The 1e300 entry
    // needs the clamp to come before the conversion to int, as converting an out-of-range double
    // is undefined.
    for (const auto& [stored, expected] :
         std::vector<std::pair<QVariant, int>>{{150, 100}, {-3, 0}, {QVariant(), 50}, {"x", 50}, {1e300, 100}, {77, 77}}) {
        SettingsMap store;
        if (stored.isValid())
            store.setValue("Threshold/Threshold", stored);
        Adjustment_Threshold read;
        // Starting from 3 shows that the fallback 50 comes from ReadParams and is not just the old
        // member value left in place.
        read.threshold = 3;
        read.ReadParams(SettingsGroupRO(&store, ""));
        EXPECT_EQ(read.threshold, expected) << stored.toString().toStdString();
    }
    adj.threshold = 64;
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "");
        adj.WriteParams(group);
    }
    Adjustment_Threshold back;
    back.ReadParams(SettingsGroupRO(&out, ""));
    EXPECT_TRUE(back.IsEqual(&adj));
}

// ---- Exposure ----

struct ExposureCase {
    // One 8-bit grey sample in, the expected one out. The three parameters stand in the order that
    // ExposureCurve takes them.
    float exposition, offset, gamma;
    int in, out;
};

TEST(Exposure, WorkedCasesAt8Bits)
{
    // With offset 0 and gamma 1 only the gain acts: exp(0.31) = 1.363 takes 128 to 174.5, stored
    // as 174. Offset 0.5 lifts black to 0.73044 * 255 = 186. Offset -0.5 runs the curve backwards,
    // so 186, just under that lift, falls to 0 and 255 drops to 178. Gamma is applied as the power
    // 1 / gamma: 2 takes 128 to 180, 0.5 takes it to 64.
    const ExposureCase cases[] = {
        {1, 0, 1, 128, 174}, {1, 0, 1, 255, 255}, {0, 0.5f, 1, 0, 186},   {0, -0.5f, 1, 255, 178},
        {0, -0.5f, 1, 186, 0}, {0, 0.01f, 1, 0, 29}, {0, 0, 2, 128, 180}, {0, 0, 0.5f, 128, 64},
        {0, 0, 1, 77, 77},
    };
    for (const ExposureCase& c : cases) {
        Adjustment_Exposure adj;
        adj.params.exposition = c.exposition;
        adj.params.offset = c.offset;
        adj.params.gamma = c.gamma;
        PixelPlane plane = pixelPlane<uint8_t>(kGray, {{uint8_t(c.in)}});
        adj.Apply(plane, plane, requestOver(kGray, plane.rect()), 0, nullptr, nullptr);
        EXPECT_NEAR(channelValues<uint8_t>(plane, 1)[0], c.out, 1)
            << "exp " << c.exposition << " offset " << c.offset << " gamma " << c.gamma << " in " << c.in;
    }
    // At offset 0.5 the doubled offset is 1, which removes the 1.16 term: lift is 1.033 *
    // sqrt(0.5) = 0.73044, shift is 0.5 * 0.5 * 1.136 = 0.284 and knee is (1 - 0.284) * 1.2 =
    // 0.8592. The gain at -20 is exp(-6.2).
    const ExposureCurve lifted({0.0f, 0.5f, 1.0f});
    EXPECT_NEAR(lifted.lift(), 0.73044f, 1e-5);
    EXPECT_NEAR(lifted.shift(), 0.284f, 1e-6);
    EXPECT_NEAR(lifted.knee(), 0.8592f, 1e-5);
    EXPECT_NEAR(ExposureCurve({-20.0f, 0.0f, 1.0f}).gain(), 0.00203f, 1e-5);
}

// The curve over 16-bit and float ramps against a numpy port in single
// precision, for lifting and cutting offsets, gains and gammas.
TEST(Exposure, FollowsTheToeCurve)
{
    // Reads one parameter set per line and prints 4096 results for it. A positive offset uses a
    // parabola that starts at lift and meets the line x + shift at the knee with equal value and
    // slope 1, so there is no step or kink. A negative offset applies the inverse, solving the
    // parabola for x. At offset 0 the knee is 0 and lin and quad become NaN, but the comparisons
    // never select that branch, and x passes through unchanged. Everything stays float32 so that
    // rounding resembles the C++ side.
    static const char* kScript = R"(
import sys
import numpy as np
f = np.float32
for line in sys.stdin:
    e, o, g = [f(s) for s in line.split()]
    a = abs(o)
    gain = np.exp(f(0.31) * e, dtype=f)
    cube = np.power(f(2) * a, f(1.0 / 3.0), dtype=f)
    lift = (f(2) * a * f(1.033) + (f(1) - f(2) * a) * f(1.16)) * np.sqrt(a, dtype=f)
    shift = a * f(0.5) * f(1.136)
    knee = (f(1) - shift) * cube * f(1.2)
    with np.errstate(all='ignore'):
        lin = f(2) * (shift + knee - lift) / knee - f(1)
        quad = (f(1) - lin) / (f(2) * knee)
    x = (np.round(np.arange(4096) * 65535 / 4095).astype(f) / f(65535)) * gain
    if o > 0:
        x = np.where(x < knee, quad * x * x + lin * x + lift, x + shift).astype(f)
    else:
        with np.errstate(all='ignore'):
            d = lin * lin - f(4) * quad * (lift - x)
            r = np.where(d >= 0, (np.sqrt(np.maximum(d, 0)) - lin) / (f(2) * quad), f(0)).astype(f)
        x = np.where(x <= lift, f(0), np.where(x < knee + shift, r, x - shift)).astype(f)
    x = np.clip(x, 0, 1)
    y = np.clip(np.power(x, f(1) / g, dtype=f), 0, 1)
    print(' '.join('%.9g' % v for v in y))
)";
    // The last two sets combine extreme gain, offset and gamma, where single-precision differences
    // would show most.
    const std::vector<std::array<float, 3>> params = {
        {0.0f, 0.0f, 1.0f}, {2.5f, 0.0f, 1.0f}, {-3.0f, 0.2f, 1.0f}, {0.0f, 0.5f, 2.2f}, {1.0f, -0.3f, 0.7f},
        {0.0f, -0.05f, 1.0f}, {-20.0f, 0.5f, 9.99f}, {20.0f, -0.5f, 0.01f}};
    QByteArray input;
    // Nine significant digits identify a float uniquely, so both sides start from the same
    // parameters.
    for (const auto& p : params)
        input += QByteArray::number(double(p[0]), 'g', 9) + ' ' + QByteArray::number(double(p[1]), 'g', 9) + ' ' +
                 QByteArray::number(double(p[2]), 'g', 9) + '\n';
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kScript, input, {"numpy"});
    // An environment that can't run the script skips the test; a script that ran and failed is an
    // error below.
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(params.size()));
    std::vector<float> ramp(4096);
    std::vector<uint16_t> ramp16(4096);
    for (int i = 0; i < 4096; ++i) {
        // Matches np.round in the script although the two treat ties differently: 65535 / 4095
        // reduces to 4369 / 273, and an odd denominator never yields an exact half.
        ramp16[size_t(i)] = uint16_t(std::lround(i * 65535.0 / 4095.0));
        // Derived from the rounded 16-bit value, not from i, so the float plane, the 16-bit plane
        // and the script all work on the same inputs.
        ramp[size_t(i)] = float(ramp16[size_t(i)]) / 65535.0f;
    }
    for (size_t c = 0; c < params.size(); ++c) {
        Adjustment_Exposure adj;
        adj.params.exposition = params[c][0];
        adj.params.offset = params[c][1];
        adj.params.gamma = params[c][2];
        PixelPlane pf = pixelPlane<float>(kRgb, {ramp, ramp, ramp});
        adj.Apply(pf, pf, requestOver(kRgb, pf.rect()), 0, nullptr, nullptr);
        PixelPlane p16 = pixelPlane<uint16_t>(kRgb, {ramp16, ramp16, ramp16});
        adj.Apply(p16, p16, requestOver(kRgb, p16.rect()), 0, nullptr, nullptr);
        // Reading channel 4 here and channel 3 below covers more than the first colour channel;
        // all three were given the same ramp.
        const std::vector<float> got = channelValues<float>(pf, 4);
        const std::vector<uint16_t> got16 = channelValues<uint16_t>(p16, 3);
        const QList<QByteArray> ref = lines[int(c)].split(' ');
        ASSERT_EQ(ref.size(), 4096);
        for (int i = 0; i < 4096; ++i) {
            EXPECT_NEAR(got[size_t(i)], ref[i].toDouble(), 2e-5) << "case " << c << " i " << i;
            // Integer results are truncated, so a tiny float difference around a whole number can
            // move the stored value by one, hence the tolerance of 1.
            EXPECT_NEAR(got16[size_t(i)], std::trunc(ref[i].toDouble() * 65535.0), 1.0) << "case " << c << " i " << i;
        }
    }
}

TEST(Exposure, ModelsAndOutOfRangeSamples)
{
    Adjustment_Exposure adj;
    // Neutral parameters clamp floats into 0..1 and keep integers.
    PixelPlane pf = pixelPlane<float>(kGray, {{-0.5f, 1.5f, std::numeric_limits<float>::quiet_NaN(), 0.25f}});
    adj.Apply(pf, pf, requestOver(kGray, pf.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<float>(pf, 1), (std::vector<float>{0.0f, 1.0f, 0.0f, 0.25f}));
    PixelPlane p16 = pixelPlane<uint16_t>(kRgb | kAlpha, {{0, 1, 65535}, {7, 8, 9}, {100, 200, 300}, {5, 5, 5}});
    // From here on adj carries a real gain, so the channels expected to stay the same below, alpha
    // and CMYK, would change if they were processed.
    adj.params.exposition = 1.0f;
    adj.Apply(p16, p16, requestOver(kRgb | kAlpha, p16.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint16_t>(p16, 13), (std::vector<uint16_t>{5, 5, 5}));
    EXPECT_EQ(channelValues<uint16_t>(p16, 2)[2], 65535);
    // CMYK and Lab sources write nothing.
    PixelPlane cmyk = pixelPlane<uint8_t>(kCmyk, {{10}, {20}, {30}, {40}});
    adj.Apply(cmyk, cmyk, requestOver(kCmyk, cmyk.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(cmyk, 5)[0], 10);
    // Doubles compute like floats.
    PixelPlane d(ChannelSet(kGray), DataStorage::ElementType::Double, ISize(1, 1));
    const double v = 0.5;
    DataStorage::setData(*d.channelForWrite(1), d.rect(), &v, 8, DataStorage::CopyThreads::Caller);
    adj.Apply(d, d, requestOver(kGray, d.rect()), 0, nullptr, nullptr);
    double back = 0;
    DataStorage::getData(*d.channel(1), d.rect(), &back, 8, DataStorage::CopyThreads::Caller);
    // With offset 0 and gamma 1 the curve is a plain multiplication, giving about 0.6817. The
    // tolerance allows for the work being done in single precision.
    EXPECT_NEAR(back, 0.5 * std::exp(0.31), 1e-6);

    // Unlike Threshold, Lab becomes RGB here too. Alpha survives the change and the mask is
    // dropped.
    for (const auto& [in, out] : std::vector<std::pair<uint32_t, uint32_t>>{{kGray, kGray},
                                                                            {kGray | kAlpha, kGray | kAlpha},
                                                                            {kRgb | kAlpha, kRgb | kAlpha},
                                                                            {kCmyk, kRgb},
                                                                            {kCmyk | kAlpha, kRgb | kAlpha},
                                                                            {kLab, kRgb},
                                                                            {kLab | kAlpha | kMask, kRgb | kAlpha}}) {
        ChannelSet set(in);
        int type = -1;
        // The profile pointer may be null, even for the sets whose colour model changes.
        adj.AdjustWorkingFormat(&set, &type, nullptr);
        EXPECT_EQ(set.bits(), out) << std::hex << in;
    }
}

// Values from outside that would give infinities, NaN or a zero knee are
// held to the panel's ranges, on read and in Apply.
TEST(Exposure, HostileParametersStayFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each row is exposition, offset, gamma. Unclamped, 1e30 makes the gain infinite, and infinity
    // times the black sample is NaN; offset 3 gives shift 1.704 and so a negative knee; gamma 0
    // divides by zero in 1 / gamma.
    const std::array<float, 3> hostile[] = {
        {1e30f, 0, 1}, {-inf, 0, 1}, {0, 3.0f, 1}, {0, -2.0f, 1}, {0, 0, 0}, {0, 0, -4}, {nan, nan, nan}, {0, 0, 1e30f}};
    for (const auto& h : hostile) {
        Adjustment_Exposure adj;
        adj.params.exposition = h[0];
        adj.params.offset = h[1];
        adj.params.gamma = h[2];
        PixelPlane pf = pixelPlane<float>(kGray, {{0.0f, 0.3f, 1.0f}});
        adj.Apply(pf, pf, requestOver(kGray, pf.rect()), 0, nullptr, nullptr);
        // Written as two comparisons joined by &&, so a NaN result fails as well.
        for (float v : channelValues<float>(pf, 1))
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << h[0] << " " << h[1] << " " << h[2];
    }
    SettingsMap store;
    store.setValue("Exposure/exposition", 1e9);
    store.setValue("Exposure/offset", -7.0);
    store.setValue("Exposure/gamma", 0.0);
    Adjustment_Exposure adj;
    // No key is stored for the grey point, so ReadParams has to leave this value as it was.
    adj.params.grayPoint = QColor(1, 2, 3);
    adj.ReadParams(SettingsGroupRO(&store, ""));
    EXPECT_EQ(adj.params.exposition, 20.0f);
    EXPECT_EQ(adj.params.offset, -0.5f);
    EXPECT_EQ(adj.params.gamma, 0.01f);
    EXPECT_EQ(adj.params.grayPoint, QColor(1, 2, 3));

    Adjustment_Exposure written;
    // All three values are exact in binary, so the round trip isn't blurred by decimal conversion.
    written.params.exposition = 1.25f;
    written.params.offset = -0.125f;
    written.params.gamma = 2.5f;
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "");
        written.WriteParams(group);
    }
    // The grey point is not written, although IsEqual compares it, as the check further down
    // shows. Two adjustments can therefore differ after a round trip if it was changed.
    EXPECT_EQ(out.allKeys(), (QStringList{"Exposure/exposition", "Exposure/gamma", "Exposure/offset"}));
    Adjustment_Exposure back;
    back.ReadParams(SettingsGroupRO(&out, ""));
    EXPECT_TRUE(back.IsEqual(&written));
    back.params.grayPoint = QColor(1, 1, 1);
    EXPECT_FALSE(back.IsEqual(&written));
    // Restores the grey point too, so that the exposition is the only difference in the next
    // check.
    back.params = written.params;
    // Floats near 1.25 are about 1.19e-7 apart, so this addition rounds to the next one up and the
    // values really differ. IsEqual must therefore compare with a tolerance.
    back.params.exposition += 1e-7f;
    EXPECT_TRUE(back.IsEqual(&written));
}

} // namespace
} // namespace PixelAdjustmentsTestDetail
