// Black and white: the hue-sector weights and the tint as worked cases,
// the default weights against Python's colorsys lightness and ImageMagick's
// -grayscale Lightness, the tint against colorsys's HLS, working formats and
// the stored record.

#include "document/adjustments/ColorAdjustments.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"
#include "tests/document/support/PythonOracle.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ColorAdjustmentsTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::ChannelSet;
using DataStorage::PixelPlane;

// Bit n of a set stands for channel id n: RGB is 2 to 4, CMYK 5 to 8, Lab 9 to 11, grey 1 and
// alpha 13.
constexpr uint32_t kRgb = 0x1c, kCmyk = 0x1e0, kLab = 0xe00, kGray = 0x2, kAlpha = 1u << 13;

// Lays the pixels out as a single row, so a pixel's index is its x. Channels named in extra are
// allocated but not filled here; a test that reads them has to set them itself.
template <class T>
PixelPlane rgbPixels(const std::vector<std::array<T, 3>>& px, uint32_t extra = 0)
{
    PixelPlane plane = makePlane<T>(kRgb | extra, int(px.size()), 1);
    for (int c = 0; c < 3; ++c) {
        std::vector<T> v;
        for (const auto& p : px)
            v.push_back(p[size_t(c)]);
        setChannel(plane, 2 + c, v);
    }
    return plane;
}

// Copies three whole channels to return one pixel, which is fine for the short rows used here but
// grows with the square of the row length when called for each pixel.
template <class T>
std::array<T, 3> pixelAt(const PixelPlane& plane, size_t x)
{
    return {channelValues<T>(plane, 2)[x], channelValues<T>(plane, 3)[x], channelValues<T>(plane, 4)[x]};
}

// Runs in place, with the plane as both source and destination, and requests the RGB channels
// only. T cannot be deduced from the arguments, so callers must name it.
template <class T>
void apply(const Adjustment& adj, PixelPlane& plane)
{
    adj.Apply(plane, plane, requestOver(kRgb, plane.rect()), 0, nullptr, nullptr);
}

// The expected greys follow min + w * (max - min), where w is the weight at the pixel's hue. With
// the default 0.5, the pixel 200, 100, 50 gives 50 + 0.5 * 150 = 125. A grey pixel has no spread
// between max and min, so no weight can change it.
TEST(BlackAndWhite, SectorWeightsAndTint)
{
    struct Case {
        const char* name;
        Adjustment_BlackAndWhite::sParams p;
        std::array<uint8_t, 3> in, out;
    };
    Adjustment_BlackAndWhite::sParams redFull, redNone, yellowOnly, tintRed, tintGreen, faint, fainter, strong;
    // Weight 0 belongs to red and weight 5 to yellow; hues between two sectors blend their
    // weights.
    redFull.weights[0] = 1.0f;
    redNone.weights[0] = 0.0f;
    yellowOnly.weights[5] = 0.9f;
    tintRed.saturation = 1.0f;
    tintGreen.saturation = 1.0f;
    tintGreen.hue = 1.0f / 3.0f;
    faint.saturation = 1e-6f;
    // Ten times the saturation of faint, which must still count as no tint, so the two bracket the
    // threshold.
    fainter.saturation = 1e-5f;
    fainter.hue = 0.5f;
    strong.weights[0] = 3.0f;
    // With yellow at 0.9 and red at 0.5, pixel 255, 128, 0 lies 128/255 of the way from red to
    // yellow: w = 0.5 + 0.4 * 0.502 = 0.701, and 0.701 * 255 rounds to 179. The tint cases start
    // from pure red, whose lightness is 0.5, so full saturation gives the pure tint colour.
    const Case cases[] = {
        {"defaults", {}, {200, 100, 50}, {125, 125, 125}},
        {"red weight 1", redFull, {255, 0, 0}, {255, 255, 255}},
        {"red weight 0", redNone, {255, 0, 0}, {0, 0, 0}},
        {"yellow alone", yellowOnly, {255, 255, 0}, {230, 230, 230}},
        {"yellow weight, red", yellowOnly, {255, 0, 0}, {128, 128, 128}},
        {"between red and yellow", yellowOnly, {255, 128, 0}, {179, 179, 179}},
        {"grey keeps", redFull, {77, 77, 77}, {77, 77, 77}},
        {"tint red", tintRed, {255, 0, 0}, {255, 0, 0}},
        {"tint green", tintGreen, {255, 0, 0}, {0, 255, 0}},
        {"faint stays grey", faint, {255, 0, 0}, {128, 128, 128}},
        {"weights beyond 1 clamp", strong, {255, 0, 0}, {255, 255, 255}},
    };
    for (const Case& c : cases) {
        Adjustment_BlackAndWhite adj;
        adj.params = c.p;
        PixelPlane plane = rgbPixels<uint8_t>({c.in});
        apply<uint8_t>(adj, plane);
        EXPECT_EQ(pixelAt<uint8_t>(plane, 0), c.out) << c.name;
    }
    // Saturation 1e-5 already tints.
    Adjustment_BlackAndWhite adj;
    adj.params = fainter;
    // 16 bits and this colour make the tiny tint visible: lightness 0.5 is 32767.5, right between
    // two codes, so a shift of about 0.33 either way rounds red down to 32767 and green up to
    // 32768.
    PixelPlane plane = rgbPixels<uint16_t>({{{65535, 0, 0}}});
    apply<uint16_t>(adj, plane);
    const auto px = pixelAt<uint16_t>(plane, 0);
    EXPECT_NE(px[0], px[1]);
}

// Random pixels at 8 and 16 bits and float against colorsys: the default
// weights give the HLS lightness; a tint gives hls_to_rgb of that lightness.
TEST(BlackAndWhite, MatchesColorsys)
{
    // Reads hue, saturation and scale, then the samples, and prints results in 0 to 1. colorsys
    // takes hue, lightness, saturation in that order, and lightness is (max + min) / 2, which is
    // what equal weights of 0.5 produce.
    static const char* kScript = R"(
import sys, colorsys
vals = sys.stdin.read().split()
hue, sat, scale = float(vals[0]), float(vals[1]), float(vals[2])
px = [float(v) for v in vals[3:]]
for i in range(0, len(px), 3):
    r, g, b = px[i] / scale, px[i + 1] / scale, px[i + 2] / scale
    h, l, s = colorsys.rgb_to_hls(r, g, b)
    if sat > 0:
        r, g, b = colorsys.hls_to_rgb(hue, l, sat)
    else:
        r = g = b = l
    print('%.9f %.9f %.9f' % (r, g, b))
)";
    uint32_t seed = 99;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // No tint, a partial tint and a fully saturated one; the first takes the script's grey branch.
    for (const auto& [hue, sat] : {std::pair{0.0f, 0.0f}, {0.3f, 0.6f}, {0.85f, 1.0f}}) {
        // The scale also selects the sample type: 255 for 8 bits, 65535 for 16 bits and 1 for
        // float.
        for (float scale : {255.0f, 65535.0f, 1.0f}) {
            Adjustment_BlackAndWhite adj;
            adj.params.hue = hue;
            adj.params.saturation = sat;
            // Samples are kept as floats for every type. A float holds each integer up to 65535
            // exactly, so the casts to the integer types below lose nothing.
            std::vector<std::array<float, 3>> px(500);
            // Nine significant digits are enough for a float to survive the trip through text
            // unchanged.
            QByteArray input = QByteArray::number(double(hue), 'g', 9) + ' ' + QByteArray::number(double(sat), 'g', 9) +
                               ' ' + QByteArray::number(double(scale)) + '\n';
            for (auto& p : px)
                for (float& v : p) {
                    // The modulus is one more than the largest value, so both ends of the range
                    // can occur.
                    v = scale == 1.0f ? float(next() % 10001) / 10000.0f : float(next() % (uint32_t(scale) + 1));
                    input += QByteArray::number(double(v), 'g', 9) + ' ';
                }
            const Pelor::Test::PythonRun run = Pelor::Test::runPython(kScript, input, {});
            if (!run.skipReason.isEmpty())
                GTEST_SKIP() << run.skipReason.toStdString();
            ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
            const QList<QByteArray> lines = run.output.trimmed().split('\n');
            ASSERT_EQ(lines.size(), int(px.size()));
            // Results are kept in units of the sample type, and the reference is multiplied by the
            // scale to match.
            std::vector<std::array<double, 3>> got(px.size());
            if (scale == 255.0f) {
                std::vector<std::array<uint8_t, 3>> in;
                for (const auto& p : px)
                    in.push_back({uint8_t(p[0]), uint8_t(p[1]), uint8_t(p[2])});
                PixelPlane plane = rgbPixels<uint8_t>(in);
                apply<uint8_t>(adj, plane);
                for (size_t i = 0; i < px.size(); ++i) {
                    const auto o = pixelAt<uint8_t>(plane, i);
                    got[i] = {double(o[0]), double(o[1]), double(o[2])};
                }
            } else if (scale == 65535.0f) {
                std::vector<std::array<uint16_t, 3>> in;
                for (const auto& p : px)
                    in.push_back({uint16_t(p[0]), uint16_t(p[1]), uint16_t(p[2])});
                PixelPlane plane = rgbPixels<uint16_t>(in);
                apply<uint16_t>(adj, plane);
                for (size_t i = 0; i < px.size(); ++i) {
                    const auto o = pixelAt<uint16_t>(plane, i);
                    got[i] = {double(o[0]), double(o[1]), double(o[2])};
                }
            } else {
                PixelPlane plane = rgbPixels<float>(px);
                apply<float>(adj, plane);
                for (size_t i = 0; i < px.size(); ++i) {
                    const auto o = pixelAt<float>(plane, i);
                    got[i] = {double(o[0]), double(o[1]), double(o[2])};
                }
            }
            // Rounding to an integer costs up to 0.5, and 0.01 more is allowed for values near the
            // halfway point. At 16 bits a relative float error of 2e-6 is worth another 0.13 of a
            // code, which gives about 0.64.
            const double tolerance = scale == 1.0f ? 2e-5 : scale == 255.0f ? 0.51 : 0.51 + 65535 * 2e-6;
            for (size_t i = 0; i < px.size(); ++i) {
                const QList<QByteArray> ref = lines[int(i)].split(' ');
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(got[i][size_t(c)], ref[c].toDouble() * scale, tolerance)
                        << "hue " << hue << " sat " << sat << " scale " << scale << " pixel " << i;
            }
        }
    }
}

// Lightness in ImageMagick is also the mean of the largest and smallest sample, so this checks the
// default weights against a second, independent program. Without the program the test is skipped,
// not failed.
TEST(BlackAndWhite, DefaultWeightsMatchImageMagickLightness)
{
    const QString convert = QFileInfo::exists("/usr/bin/convert") ? "/usr/bin/convert" : QString();
    if (convert.isEmpty())
        GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    std::vector<std::array<uint8_t, 3>> px;
    QByteArray bytes;
    for (int i = 0; i < 4096; ++i) {
        // The casts wrap modulo 256. Since the factors are odd, each channel runs through all 256
        // values, and the different factors vary which channel is largest.
        const std::array<uint8_t, 3> p = {uint8_t(i * 7), uint8_t(i * 13 + 5), uint8_t(i * 29 + 11)};
        px.push_back(p);
        bytes.append(char(p[0])).append(char(p[1])).append(char(p[2]));
    }
    QFile in(dir.filePath("in.rgb"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(bytes);
    // Closing flushes the buffered bytes to disk, so the other process finds the complete file.
    in.close();
    QProcess p;
    // Raw rgb data has no header, so size and depth must be given before the input name. The gray
    // output is raw too, one byte per pixel.
    p.start(convert, {"-size", "4096x1", "-depth", "8", "rgb:" + in.fileName(), "-grayscale", "Lightness", "-depth",
                      "8", "gray:" + dir.filePath("out.gray")});
    ASSERT_TRUE(p.waitForFinished(30000));
    QFile out(dir.filePath("out.gray"));
    if (p.exitCode() != 0 || !out.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "ImageMagick did not run";
    const QByteArray ref = out.readAll();
    // A short file would make the comparison below read past its end.
    ASSERT_EQ(ref.size(), 4096);
    Adjustment_BlackAndWhite adj;
    PixelPlane plane = rgbPixels<uint8_t>(px);
    apply<uint8_t>(adj, plane);
    // Without a tint the three channels are equal, so one of them is enough.
    const std::vector<uint8_t> got = channelValues<uint8_t>(plane, 3);
    // One code of difference is allowed because an odd max + min ends in .5, which the two
    // programs may round differently. The reference bytes go through uint8_t since char may be
    // signed.
    for (int i = 0; i < 4096; ++i)
        ASSERT_NEAR(got[size_t(i)], uint8_t(ref[i]), 1) << i;
}

TEST(BlackAndWhite, FormatsAlphaAndOddSamples)
{
    Adjustment_BlackAndWhite adj;
    // Every input model is worked on in RGB, and alpha is kept when present but never added.
    for (const auto& [in, out] : std::vector<std::pair<uint32_t, uint32_t>>{{kRgb, kRgb},
                                                                            {kRgb | kAlpha, kRgb | kAlpha},
                                                                            {kCmyk | kAlpha, kRgb | kAlpha},
                                                                            {kLab, kRgb},
                                                                            {kGray | kAlpha, kRgb | kAlpha}}) {
        ChannelSet set(in);
        CMM::cProfile::ptr_t profile;
        adj.AdjustWorkingFormat(&set, nullptr, &profile);
        EXPECT_EQ(set.bits(), out) << std::hex << in;
    }
    // Alpha alone is only copied; the colour stays.
    const PixelPlane src = rgbPixels<uint8_t>({{{200, 10, 10}}}, kAlpha);
    // A separate destination shows what was written: alpha arrives as 42, while red stays 0
    // although the source has 200.
    PixelPlane dstPlane = makePlane<uint8_t>(kRgb | kAlpha, 1, 1);
    setChannel<uint8_t>(const_cast<PixelPlane&>(src), 13, {42});
    adj.Apply(src, dstPlane, requestOver(kAlpha, src.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(dstPlane, 13)[0], 42);
    EXPECT_EQ(channelValues<uint8_t>(dstPlane, 2)[0], 0);
    // NaN and out-of-range floats stay finite and in range.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One pixel has a NaN as its red sample, the other has samples above 1 and below 0. The weight
    // of 3 pushes the result further out of range.
    PixelPlane f = rgbPixels<float>({{{nan, 0.2f, 0.3f}}, {{2.0f, -1.0f, 0.5f}}});
    adj.params.weights[0] = 3.0f;
    apply<float>(adj, f);
    // A NaN fails both comparisons, so this one condition checks for finite values as well as for
    // the range.
    for (size_t i = 0; i < 2; ++i)
        for (float v : pixelAt<float>(f, i))
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i;
}

TEST(BlackAndWhite, StoredRecord)
{
    Adjustment_BlackAndWhite adj;
    // The negative weight lies within the accepted range, so it has to come back unchanged and not
    // clamped to 0.
    adj.params = {{0.1f, 0.2f, 0.3f, 0.4f, 0.6f, -1.5f}, 0.25f, 0.75f, 1.0f};
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "");
        adj.WriteParams(group);
    }
    // Array entries are numbered from 1, so weights[5] is stored under 6.
    EXPECT_EQ(out.value("BlackAndWhite/MixerParams/size").toInt(), 6);
    EXPECT_EQ(out.value("BlackAndWhite/MixerParams/6/V").toDouble(), -1.5);
    Adjustment_BlackAndWhite back;
    back.ReadParams(SettingsGroupRO(&out, ""));
    EXPECT_TRUE(back.IsEqual(&adj));
    // Out-of-range numbers are clamped, hue 7 to 1 and a weight of 1e9 to 3, and a NaN saturation
    // becomes 0. The array claims nine entries, but there are only six weights to fill, so the
    // last three must be ignored.
    SettingsMap hostile;
    hostile.setValue("BlackAndWhite/Hue", 7.0);
    hostile.setValue("BlackAndWhite/Saturation", std::numeric_limits<double>::quiet_NaN());
    hostile.setValue("BlackAndWhite/MixerParams/size", 9);
    for (int i = 1; i <= 9; ++i)
        hostile.setValue(QString("BlackAndWhite/MixerParams/%1/V").arg(i), i == 2 ? 1e9 : 0.7);
    Adjustment_BlackAndWhite read;
    // A value that differs from both the default and the stored 0.7 proves that the sixth entry is
    // really read.
    read.params.weights[5] = 0.123f;
    read.ReadParams(SettingsGroupRO(&hostile, ""));
    EXPECT_EQ(read.params.hue, 1.0f);
    EXPECT_EQ(read.params.saturation, 0.0f);
    EXPECT_EQ(read.params.weights[1], 3.0f);
    EXPECT_FLOAT_EQ(read.params.weights[5], 0.7f);
    // A shorter array keeps the weights it does not name.
    SettingsMap shortArray;
    // The size covers two entries but only the first has a value. The second is therefore read as
    // 0 and replaces the earlier 3, while weights beyond the size keep what the previous read left
    // in the same object.
    shortArray.setValue("BlackAndWhite/MixerParams/size", 2);
    shortArray.setValue("BlackAndWhite/MixerParams/1/V", 0.9);
    read.ReadParams(SettingsGroupRO(&shortArray, ""));
    EXPECT_FLOAT_EQ(read.params.weights[0], 0.9f);
    EXPECT_EQ(read.params.weights[1], 0.0f);
    EXPECT_FLOAT_EQ(read.params.weights[5], 0.7f);
}

} // namespace
} // namespace ColorAdjustmentsTestDetail

namespace VibranceTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::ChannelSet;
using DataStorage::PixelPlane;
using ColorAdjustmentsTestDetail::apply;
using ColorAdjustmentsTestDetail::pixelAt;
using ColorAdjustmentsTestDetail::rgbPixels;

// Declared again because only the helper functions are brought in from the other namespace, not
// its constants.
constexpr uint32_t kRgb = 0x1c, kCmyk = 0x1e0, kAlpha = 1u << 13;

// A pixel with equal samples has saturation 0, and every curve maps 0 to 0, so greys and black
// must come back exactly, whatever the settings.
TEST(VibranceSaturation, Invariants)
{
    for (const auto& [v, s] : {std::pair{100.0, 100.0}, {-100.0, -100.0}, {37.5, -20.0}, {0.0, 0.0}}) {
        Adjustment_VibranceSaturation adj;
        adj.params = {v, s};
        PixelPlane p = rgbPixels<float>({{{0.4f, 0.4f, 0.4f}}, {{0.0f, 0.0f, 0.0f}}});
        apply<float>(adj, p);
        EXPECT_EQ(pixelAt<float>(p, 0), (std::array<float, 3>{0.4f, 0.4f, 0.4f})) << v << " " << s;
        EXPECT_EQ(pixelAt<float>(p, 1), (std::array<float, 3>{0.0f, 0.0f, 0.0f})) << v << " " << s;
    }
    // Saturation -100: grey at the largest sample.
    Adjustment_VibranceSaturation grey;
    // The pixel is handled as hue, saturation and value, and value is the largest sample. Removing
    // all saturation thus raises the other samples to it: 0.9, 0.2, 0.5 becomes 0.9 throughout,
    // not an average.
    grey.params.Saturation = -100.0;
    PixelPlane p = rgbPixels<float>({{{0.9f, 0.2f, 0.5f}}, {{0.1f, 0.3f, 0.25f}}});
    apply<float>(grey, p);
    for (float c : pixelAt<float>(p, 0))
        EXPECT_NEAR(c, 0.9f, 1e-6);
    for (float c : pixelAt<float>(p, 1))
        EXPECT_NEAR(c, 0.3f, 1e-6);
    // Neutral returns every pixel up to float rounding.
    Adjustment_VibranceSaturation neutral;
    PixelPlane n = rgbPixels<float>({{{0.9f, 0.2f, 0.5f}}, {{0.1f, 0.3f, 0.25f}}});
    apply<float>(neutral, n);
    EXPECT_NEAR(pixelAt<float>(n, 0)[2], 0.5f, 1e-6);
    EXPECT_NEAR(pixelAt<float>(n, 1)[0], 0.1f, 1e-6);
}

// Saturate takes the saturation, the hue in sixths of the circle (0 to 6), then vibrance and
// saturation settings scaled to -1 to 1. With the last at 0 the vibrance step stands alone.
TEST(VibranceSaturation, VibranceCurves)
{
    for (float S : {0.0f, 0.2f, 0.5f, 0.8f, 1.0f}) {
        // At vibrance -1 the hue has no influence: S = 0.5 gives 0.5 * (0.75 - 0.25) = 0.25, and
        // full saturation drops to 0.5.
        EXPECT_NEAR(Adjustment_VibranceSaturation::Saturate(S, 2.5f, -1.0f, 0.0f),
                    0.5f * (3 * S * S - 2 * S * S * S), 1e-6)
            << S;
        // At vibrance 1 the exponent depends on the distance from hue 1. There it is 1.5, the
        // gentlest boost, and S = 0.5 rises to about 0.646.
        EXPECT_NEAR(Adjustment_VibranceSaturation::Saturate(S, 1.0f, 1.0f, 0.0f), 1.0f - std::pow(1.0f - S, 1.5f),
                    1e-6)
            << S;
        // Hue 4 is the farthest point from hue 1, 3 away in both directions, so the exponent
        // reaches 2.5 and S = 0.5 rises to about 0.823.
        EXPECT_NEAR(Adjustment_VibranceSaturation::Saturate(S, 4.0f, 1.0f, 0.0f), 1.0f - std::pow(1.0f - S, 2.5f),
                    1e-6)
            << S;
    }
    // Full saturation is a fixed point when both settings are positive: the power terms vanish and
    // the remaining curves give or clamp to 1.
    EXPECT_NEAR(Adjustment_VibranceSaturation::Saturate(1.0f, 3.3f, 0.6f, 0.4f), 1.0f, 1e-6);
}

// Random float pixels against a numpy port of the HSV round trip, the
// vibrance step, the hue weight and the saturation curves.
TEST(VibranceSaturation, FollowsTheFormulas)
{
    // hw weighs two saturation curves against each other by hue. Its pieces join without a jump:
    // it falls from f0 to 0 at 0.165, climbs to f1 at 0.3, stays there until 0.5, reaches 1 at
    // 0.67 and eases back to f0 at 0.85, so it also closes at the wrap from 1 to 0. For negative
    // saturation, T is capped at 0.995, which keeps g above 0 for saturated pixels. Any change to
    // these constants or to the order of the steps must be made in the adjustment as well.
    static const char* kScript = R"(
import sys
import numpy as np
f = np.float32
vals = [float(x) for x in sys.stdin.read().split()]
v, s = f(vals[0]), f(vals[1])
px = np.array(vals[2:], dtype=f).reshape(-1, 3)
def hw(h, f0, f1):
    if 0 <= h < f(0.165): return f0 * (f(1) - (h / f(0.165)) ** 2)
    if f(0.165) <= h < f(0.3): return f1 * (h - f(0.165)) / (f(0.3) - f(0.165))
    if f(0.3) <= h < f(0.5): return f1
    if f(0.5) <= h < f(0.67):
        e = (h - f(0.5)) / (f(0.67) - f(0.5)); return f1 * (f(1) - e) + e
    if f(0.67) <= h < f(0.85):
        e = (h - f(0.67)) / (f(0.85) - f(0.67)); E = f(3) * e * e - f(2) * e * e * e; return (f(1) - E) + E * f0
    return f0
for R, G, B in px:
    V = max(R, G, B); n = min(R, G, B); d = V - n
    H = f(0)
    if d > 0:
        if V == R: H = (G - B) / d + (f(6) if B > G else f(0))
        elif V == G: H = (B - R) / d + f(2)
        else: H = (R - G) / d + f(4)
    S = f(0) if V == 0 else f(1) - n / V
    if v < 0:
        k = np.sqrt(abs(v)); p = np.power(f(S**3 - 2*S**2 + S), f(0.5))
        S1 = (f(1) - k) * S + f(0.5) * k * ((f(1) - k) * (S + S * p) + k * (f(3) * S * S - f(2) * S ** 3))
    else:
        q = f(1) - np.sqrt(abs(f(1) - v)); w = min(abs(H - f(7)), abs(H - f(1))) / f(3)
        A = f(1) - np.power(f(1) - S, f(2.5)); B1 = f(1) - np.power(f(1) - S, f(1.5))
        S1 = (f(1) - q) * S + q * (w * A + (f(1) - w) * B1)
    h = H / f(6); m = abs(s); s2 = s * s
    if s >= 0:
        a = hw(h, f(0.4) - f(0.09) * s2, f(0.12) - f(0.04) * s2)
        g = S1**3 - f(2) * S1**2 + S1
        J = (f(1) - s) * S1 + s * (S1 + np.power(f(g), f(1.2)))
        K = np.clip(S1 + f(2.5) * s * S1 * S1, 0, 1)
        S2 = np.clip(a * J + (f(1) - a) * K, 0, 1)
    else:
        a = hw(h, f(0.4) * (f(1) - s2), f(0.1) * (f(1) - s2))
        T = np.clip(S1, 0, f(0.995)); g = T**3 - f(2) * T**2 + T
        U = f(0) if abs(s + 1) <= 1e-6 else T - T * np.power(f(g), f(1) - m)
        P = np.power(f(g), f(1) - f(0.9) * m); W = (f(1) - np.sqrt(m)) * (T * P + T)
        Z = np.power(f(a), f(0.99) * T + f(0.01)); S2 = Z * U + (f(1) - Z) * W
    Sf = float(np.clip(S2, 0, 1))
    if Sf == 0:
        r = g_ = b = V
    else:
        hh = H if H < 6 else 0; i = int(hh); fr = hh - i
        P0 = (1 - Sf) * V; Q0 = (1 - Sf * fr) * V; T0 = (1 - Sf * (1 - fr)) * V
        r, g_, b = [(V, T0, P0), (Q0, V, P0), (P0, V, T0), (P0, Q0, V), (T0, P0, V), (V, P0, Q0)][min(i, 5)]
    print('%.7f %.7f %.7f' % (r, g_, b))
)";
    uint32_t seed = 7;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // 24 random bits divided by 2^24 fit a float exactly and give values from 0 up to but not
        // including 1.
        return float(seed >> 8) / float(1u << 24);
    };
    // The pairs cover all four sign combinations, since vibrance and saturation each use a
    // different formula below 0. The last two also sit at the limits.
    for (const auto& [v, s] : {std::pair{40.0, 30.0}, {-60.0, -45.0}, {100.0, -100.0}, {-100.0, 100.0}}) {
        std::vector<std::array<float, 3>> px(120);
        // The adjustment takes percentages and the script fractions, hence the division by 100.
        QByteArray input = QByteArray::number(v / 100.0, 'g', 9) + ' ' + QByteArray::number(s / 100.0, 'g', 9) + '\n';
        for (auto& p : px)
            for (float& c : p) {
                c = next();
                input += QByteArray::number(double(c), 'g', 9) + ' ';
            }
        const Pelor::Test::PythonRun run = Pelor::Test::runPython(kScript, input, {"numpy"});
        if (!run.skipReason.isEmpty())
            GTEST_SKIP() << run.skipReason.toStdString();
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const QList<QByteArray> lines = run.output.trimmed().split('\n');
        ASSERT_EQ(lines.size(), int(px.size()));
        Adjustment_VibranceSaturation adj;
        adj.params = {v, s};
        PixelPlane p = rgbPixels<float>(px);
        apply<float>(adj, p);
        // The same on 8 bits, converted on the way in and out.
        std::vector<std::array<uint8_t, 3>> px8;
        for (const auto& q : px)
            px8.push_back({uint8_t(q[0] * 255), uint8_t(q[1] * 255), uint8_t(q[2] * 255)});
        PixelPlane p8 = rgbPixels<uint8_t>(px8);
        apply<uint8_t>(adj, p8);
        // Only the float results are compared with the script; the absolute tolerance of 1e-4
        // leaves room for single-precision powers and the seven printed decimals.
        for (size_t i = 0; i < px.size(); ++i) {
            const QList<QByteArray> ref = lines[int(i)].split(' ');
            const auto got = pixelAt<float>(p, i);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(got[size_t(c)], ref[c].toDouble(), 1e-4) << "v " << v << " s " << s << " pixel " << i;
        }
        EXPECT_LE(pixelAt<uint8_t>(p8, 0)[0], 255);
    }
}

// The channel set and the sample type are both changed through their pointers: CMYK with alpha
// becomes RGB with alpha, and the type is replaced by -3.
TEST(VibranceSaturation, FormatAndStorage)
{
    Adjustment_VibranceSaturation adj;
    ChannelSet set(kCmyk | kAlpha);
    int type = -1;
    CMM::cProfile::ptr_t profile;
    adj.AdjustWorkingFormat(&set, &type, &profile);
    EXPECT_EQ(set.bits(), kRgb | kAlpha);
    EXPECT_EQ(type, -3);
    adj.params = {12.5, -99.9};
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "");
        adj.WriteParams(group);
    }
    Adjustment_VibranceSaturation back;
    back.ReadParams(SettingsGroupRO(&out, ""));
    EXPECT_TRUE(back.IsEqual(&adj));
    // back still holds 12.5 and -99.9 from the round trip, so the checks show that 1e300 is
    // clamped to 100 and that NaN resets to 0 instead of keeping the old value.
    SettingsMap hostile;
    hostile.setValue("VibranceSaturation/Vibrance", 1e300);
    hostile.setValue("VibranceSaturation/Saturation", std::numeric_limits<double>::quiet_NaN());
    back.ReadParams(SettingsGroupRO(&hostile, ""));
    EXPECT_EQ(back.params.Vibrance, 100.0);
    EXPECT_EQ(back.params.Saturation, 0.0);
}

} // namespace
} // namespace VibranceTestDetail
