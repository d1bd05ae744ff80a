// Hue/saturation: the HSL conversions against Python's colorsys, the master
// hue against ImageMagick's -modulate, neutral settings keeping 16-bit and
// float precision, the worked cases of master and range values and of
// colorize on RGB, CMYK and Lab, the stored form and the cached record.

#include "document/adjustments/HueSaturation.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"
#include "tests/document/support/PythonOracle.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace HueSaturationTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::PixelPlane;

// Bit n selects channel id n: RGB is 2 to 4, CMYK 5 to 8, Lab 9 to 11 and alpha 13. The tests rely
// on this when they address channels by number.
constexpr uint32_t kRgb = 0x1c, kCmyk = 0x1e0, kLab = 0xe00, kAlpha = 1u << 13;
// Hue shifts and range bounds are held in radians, so kPi is half a turn, and also the limit to
// which a stored hue is clamped.
constexpr float kPi = 3.14159265f;

// Builds a plane one pixel high, as wide as the first vector, so there must be at least one. The
// vectors are handed out to the set bits of ids in rising order: for kRgb | kAlpha the fourth goes
// to channel 13. If there are fewer vectors than bits, the remaining channels stay as makePlane
// left them.
template <class T>
PixelPlane plane(uint32_t ids, const std::vector<std::vector<T>>& channels)
{
    PixelPlane p = makePlane<T>(ids, int(channels[0].size()), 1);
    size_t k = 0;
    for (int id = 1; id < 32 && k < channels.size(); ++id)
        if (ids & (1u << id))
            setChannel(p, id, channels[k++]);
    return p;
}

// Adjusts the plane in place. T appears in no parameter, so it cannot be deduced and calls have to
// name it.
template <class T>
void apply(const Adjustment_HueSaturation& adj, PixelPlane& p, uint32_t ids, AdjustmentCache* cache = nullptr)
{
    adj.Apply(p, p, requestOver(ids, p.rect()), 0, nullptr, cache);
}

TEST(HueSaturationColour, HslMatchesColorsys)
{
    // colorsys returns hue, lightness, saturation in that order and on a scale of 0 to 1. The
    // script reorders and scales them to what RgbToHsl gives: degrees, then saturation and
    // lightness in percent, from channels of 0 to 255.
    static const char* kScript = R"(
import sys, colorsys
for line in sys.stdin:
    r, g, b = [float(v) for v in line.split()]
    h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
    print('%.9f %.9f %.9f' % (h * 360, s * 100, l * 100))
)";
    // Steps of 17 hit both 0 and 255, with 16 levels per channel and 4096 colours in all, greys
    // and pure primaries included.
    std::vector<std::array<float, 3>> grid;
    for (int r = 0; r < 256; r += 17)
        for (int g = 0; g < 256; g += 17)
            for (int b = 0; b < 256; b += 17)
                grid.push_back({float(r), float(g), float(b)});
    QByteArray input;
    for (const auto& c : grid)
        input += QByteArray::number(double(c[0])) + ' ' + QByteArray::number(double(c[1])) + ' ' +
                 QByteArray::number(double(c[2])) + '\n';
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kScript, input, {});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(grid.size()));
    for (size_t i = 0; i < grid.size(); ++i) {
        const QList<QByteArray> ref = lines[int(i)].split(' ');
        float h, s, l;
        RgbToHsl(grid[i][0], grid[i][1], grid[i][2], h, s, l);
        // Greys have no hue, so it is compared for coloured pixels only. The distance is taken
        // around the circle: 359.9998 and 0.0001 are 0.0003 apart, not almost 360.
        if (s > 0.0f) {
            const double dh = std::fabs(h - ref[0].toDouble());
            EXPECT_LT(std::min(dh, 360.0 - dh), 1e-3) << i;
        }
        EXPECT_NEAR(s, ref[1].toDouble(), 1e-3) << i;
        EXPECT_NEAR(l, ref[2].toDouble(), 1e-3) << i;
        float r, g, b;
        // The way back starts from the values just computed, not from the reference, so this
        // checks that the two functions undo each other.
        HslToRgb(h, s, l, r, g, b);
        EXPECT_NEAR(r, grid[i][0], 1e-2) << i;
        EXPECT_NEAR(g, grid[i][1], 1e-2) << i;
        EXPECT_NEAR(b, grid[i][2], 1e-2) << i;
    }
}

// Neutral settings: 8 bits within one step, 16 bits within one code, float
// within 1e-5, on RGB and CMYK; Lab keeps its values.
TEST(HueSaturation, NeutralKeepsEverySampleType)
{
    Adjustment_HueSaturation adj;
    std::vector<uint16_t> a16, b16, c16;
    std::vector<float> af, bf, cf;
    std::vector<uint8_t> a8, b8, c8;
    // Three series that move differently, so that the triples cover many hues: one rising, one
    // falling, one scattered by a multiplication modulo the range. The float series are the 16-bit
    // ones divided by 65535, and the 8-bit casts wrap around on purpose.
    for (int i = 0; i < 512; ++i) {
        a16.push_back(uint16_t(i * 127));
        b16.push_back(uint16_t(65535 - i * 61));
        c16.push_back(uint16_t((i * 7919) % 65536));
        af.push_back(float(a16.back()) / 65535.0f);
        bf.push_back(float(b16.back()) / 65535.0f);
        cf.push_back(float(c16.back()) / 65535.0f);
        a8.push_back(uint8_t(i));
        b8.push_back(uint8_t(255 - i / 2));
        c8.push_back(uint8_t(i * 37));
    }
    for (uint32_t model : {kRgb, kCmyk}) {
        std::vector<std::vector<uint16_t>> in16 = {a16, b16, c16, a16};
        std::vector<std::vector<float>> inf = {af, bf, cf, af};
        std::vector<std::vector<uint8_t>> in8 = {a8, b8, c8, a8};
        // The fourth series serves as black for CMYK and is dropped for RGB, so that the number of
        // vectors matches the channels of the model.
        in16.resize(model == kRgb ? 3 : 4);
        inf.resize(model == kRgb ? 3 : 4);
        in8.resize(model == kRgb ? 3 : 4);
        PixelPlane p16 = plane<uint16_t>(model, in16);
        PixelPlane pf = plane<float>(model, inf);
        PixelPlane p8 = plane<uint8_t>(model, in8);
        apply<uint16_t>(adj, p16, model);
        apply<float>(adj, pf, model);
        apply<uint8_t>(adj, p8, model);
        const int first = model == kRgb ? 2 : 5;
        for (int c = 0; c < int(in16.size()); ++c) {
            const auto o16 = channelValues<uint16_t>(p16, first + c);
            const auto of = channelValues<float>(pf, first + c);
            const auto o8 = channelValues<uint8_t>(p8, first + c);
            for (size_t i = 0; i < a16.size(); ++i) {
                // One 8-bit step is 257 codes of 16 bits, so a detour through 8 bits would be off
                // by up to about 128 codes and fail here. The float limit of 1e-5 is finer still
                // than one 16-bit code, about 1.5e-5.
                ASSERT_NEAR(o16[i], in16[size_t(c)][i], 1) << std::hex << model << " c " << c << " i " << i;
                ASSERT_NEAR(of[i], inf[size_t(c)][i], 1e-5) << std::hex << model << " c " << c << " i " << i;
                ASSERT_NEAR(o8[i], in8[size_t(c)][i], 1) << std::hex << model << " c " << c << " i " << i;
            }
        }
    }
    PixelPlane lab = plane<uint16_t>(kLab, {a16, b16, c16});
    apply<uint16_t>(adj, lab, kLab);
    for (size_t i = 0; i < a16.size(); ++i)
        ASSERT_NEAR(channelValues<uint16_t>(lab, 9)[i], a16[i], 1) << i;
}

TEST(HueSaturation, MasterValues)
{
    // in and out list one pixel's channels in rising id order. The hue is in radians; saturation
    // and lightness run from -1 to 1.
    struct Case {
        const char* name;
        float hue, sat, light;
        uint32_t model;
        std::vector<uint8_t> in, out;
    };
    // Full lightness, up or down, empties or fills the three colour inks but leaves black at 33.
    // Without saturation, red keeps its lightness of (255 + 0) / 2 = 127.5, hence 128. Full
    // saturation on 150, 100, 100 keeps the lightness of 125 and spreads the channels as far as it
    // allows, to 250 and 0. A grey has no saturation to raise and must not pick up a tint.
    const Case cases[] = {
        {"lightness +1 RGB", 0, 0, 1, kRgb, {200, 10, 90}, {255, 255, 255}},
        {"lightness -1 RGB", 0, 0, -1, kRgb, {200, 10, 90}, {0, 0, 0}},
        {"lightness +1 CMYK", 0, 0, 1, kCmyk, {200, 10, 90, 33}, {0, 0, 0, 33}},
        {"lightness -1 CMYK", 0, 0, -1, kCmyk, {200, 10, 90, 33}, {255, 255, 255, 33}},
        {"hue pi turns red cyan", kPi, 0, 0, kRgb, {255, 0, 0}, {0, 255, 255}},
        {"grey keeps its hue", 1.0f, 0.5f, 0, kRgb, {90, 90, 90}, {90, 90, 90}},
        {"saturation -1 greys", 0, -1, 0, kRgb, {255, 0, 0}, {128, 128, 128}},
        {"saturation +1 fills", 0, 1, 0, kRgb, {150, 100, 100}, {250, 0, 0}},
    };
    for (const Case& c : cases) {
        Adjustment_HueSaturation adj;
        // Entry 0 is the master, which acts on all hues; entries 1 to 6 are the colour ranges.
        adj.params.ranges[0].Hue = c.hue;
        adj.params.ranges[0].Saturation = c.sat;
        adj.params.ranges[0].Lightness = c.light;
        std::vector<std::vector<uint8_t>> in;
        for (uint8_t v : c.in)
            in.push_back({v});
        PixelPlane p = plane<uint8_t>(c.model, in);
        apply<uint8_t>(adj, p, c.model);
        std::vector<uint8_t> got;
        for (int id = 1; id <= 12; ++id)
            if (c.model & (1u << id))
                got.push_back(channelValues<uint8_t>(p, id)[0]);
        for (size_t k = 0; k < got.size(); ++k)
            EXPECT_NEAR(got[k], c.out[k], 1) << c.name << " channel " << k;
    }
    // Lab lightness +1 gives L 1.
    Adjustment_HueSaturation adj;
    adj.params.ranges[0].Lightness = 1.0f;
    PixelPlane lab = plane<float>(kLab, {{0.3f}, {0.7f}, {0.2f}});
    apply<float>(adj, lab, kLab);
    EXPECT_EQ(channelValues<float>(lab, 9)[0], 1.0f);
}

// A master hue shift on 8-bit RGB against ImageMagick's HSL -modulate.
TEST(HueSaturation, MasterHueMatchesImageMagickModulate)
{
    if (!QFileInfo::exists("/usr/bin/convert"))
        GTEST_SKIP() << "ImageMagick is not installed";
    QTemporaryDir dir;
    std::vector<std::vector<uint8_t>> rgb(3);
    QByteArray bytes;
    // Steps of 15 reach 255 and give 18 levels per channel, 5832 pixels. They are kept twice:
    // planar for the adjustment and interleaved for the raw file.
    for (int r = 0; r < 256; r += 15)
        for (int g = 0; g < 256; g += 15)
            for (int b = 0; b < 256; b += 15) {
                rgb[0].push_back(uint8_t(r));
                rgb[1].push_back(uint8_t(g));
                rgb[2].push_back(uint8_t(b));
                bytes.append(char(r)).append(char(g)).append(char(b));
            }
    const int n = int(rgb[0].size());
    QFile in(dir.filePath("in.rgb"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(bytes);
    // Closing flushes the data, so the external program finds the whole file.
    in.close();
    // The third -modulate value is a percentage where 100 means no change and 200 is half a turn
    // on, so one percent is 1.8 degrees. 60 degrees becomes 133.33 and -100 becomes 44.44.
    for (const double degrees : {60.0, -100.0, 150.0}) {
        QProcess p;
        p.start("/usr/bin/convert",
                {"-size", QString("%1x1").arg(n), "-depth", "8", "rgb:" + in.fileName(), "-modulate",
                 QString("100,100,%1").arg(100.0 + degrees / 1.8), "-depth", "8", "rgb:" + dir.filePath("out.rgb")});
        ASSERT_TRUE(p.waitForFinished(30000));
        QFile out(dir.filePath("out.rgb"));
        // The exit code means something only after the process has finished, which the assertion
        // above ensures. A converter that fails leads to a skip, since it says nothing about the
        // adjustment.
        if (p.exitCode() != 0 || !out.open(QIODevice::ReadOnly))
            GTEST_SKIP() << "ImageMagick did not run";
        const QByteArray ref = out.readAll();
        ASSERT_EQ(ref.size(), 3 * n);
        Adjustment_HueSaturation adj;
        adj.params.ranges[0].Hue = float(degrees * 3.141592653589793 / 180.0);
        PixelPlane pl = plane<uint8_t>(kRgb, rgb);
        apply<uint8_t>(adj, pl, kRgb);
        for (int c = 0; c < 3; ++c) {
            const std::vector<uint8_t> got = channelValues<uint8_t>(pl, 2 + c);
            // The reference is interleaved, so channel c of pixel i is at 3 * i + c. The cast is
            // needed because QByteArray holds char, which may be signed: 255 would read as -1. Two
            // steps of tolerance allow for rounding on both sides.
            for (int i = 0; i < n; ++i)
                ASSERT_NEAR(got[size_t(i)], uint8_t(ref[3 * i + c]), 2) << "hue " << degrees << " pixel " << i;
        }
    }
}

TEST(HueSaturation, RangesFeatherBetweenTheirBounds)
{
    // Reds saturation -1: hue 0 (in the core) loses all saturation, hue 30
    // (half Reds, half Yellows) keeps half of it, hue 120 keeps it all.
    Adjustment_HueSaturation adj;
    adj.params.ranges[1].Saturation = -1.0f;
    // One vector per channel, so the pixels read downwards: red, an orange at hue 30 and green.
    // The default Reds fall off from 15 to 45 degrees, and hue 30 is halfway: the weight is 0.5
    // and a saturation of 100 drops to 50.
    PixelPlane p = plane<uint8_t>(kRgb, {{255, 255, 0}, {0, 128, 255}, {0, 0, 0}});
    apply<uint8_t>(adj, p, kRgb);
    // Gives just the saturation of pixel x, in percent; hue and lightness are computed and
    // dropped.
    const auto hslAt = [&](size_t x) {
        float h, s, l;
        RgbToHsl(channelValues<uint8_t>(p, 2)[x], channelValues<uint8_t>(p, 3)[x], channelValues<uint8_t>(p, 4)[x], h, s,
                 l);
        return s;
    };
    EXPECT_NEAR(hslAt(0), 0.0f, 1.0f);
    EXPECT_NEAR(hslAt(1), 50.0f, 2.0f);
    EXPECT_NEAR(hslAt(2), 100.0f, 1.0f);
}

// A range whose bounds cross hue 0 between any two of them, as the panel
// lets a user move it and as files from the editor hold it (bounds in HSL
// degrees, the form those files store): saturation -1 greys a hue in its
// core, halves the saturation at the middle of a border and keeps it
// outside, for every range and wherever the crossing falls.
TEST(HueSaturation, RangesCrossingHueZeroAnywhere)
{
    // The bounds go around the circle in the order start of the rise, start of the core, end of
    // the core, end of the fall. The other three numbers are hues to test: one in the core, one in
    // the middle of a border and one outside.
    struct Row {
        int range;
        float bounds[4];
        float core, border, outside;
    };
    // The middle of a border is measured along the circle. From 351 to 37 is 46 degrees, so the
    // middle is 351 + 23 = 374, which is 14; a plain average would give 194, on the far side.
    // Likewise 279 to 46 spans 127 degrees and has its middle at 342.5.
    const Row rows[] = {
        {1, {315, 345, 15, 45}, 0, 330, 120},    // the default Reds: in the core
        {1, {207, 239, 351, 37}, 295, 14, 120},  // Reds moved: in the falling border
        {4, {279, 46, 107, 147}, 76.5f, 342.5f, 200}, // Cyans: in the rising border
        {5, {222, 260, 353, 23}, 306.5f, 8, 120},     // Blues: in the falling border
        {2, {330, 359, 29, 59}, 14, 344.5f, 180},     // Yellows: in the core
        {6, {255, 285, 315, 345}, 300, 270, 120},     // Magentas as they are
    };
    for (const Row& row : rows) {
        Adjustment_HueSaturation adj;
        HueRange& range = adj.params.ranges[row.range];
        float* stored[4] = {&range.pH0, &range.pH1, &range.pH2, &range.pH3};
        // The params hold a bound as radians shifted by half a turn: 315 degrees becomes 135
        // degrees or 2.356, and 15 becomes -165 degrees or -2.880. Hue 0 thus lies at the seam
        // between pi and -pi, and a range across it has bounds that do not rise from one to the
        // next.
        for (int b = 0; b < 4; ++b)
            *stored[b] = (row.bounds[b] - 180.0f) * kPi / 180.0f;
        range.Saturation = -1.0f;
        std::vector<std::vector<uint8_t>> rgb(3);
        for (const float hue : {row.core, row.border, row.outside}) {
            float r, g, b;
            // At full saturation and half lightness, the saturation left after a change of -1
            // reads directly as a percentage: 100 minus the weight of the range.
            HslToRgb(hue, 100.0f, 50.0f, r, g, b);
            rgb[0].push_back(uint8_t(std::lround(r)));
            rgb[1].push_back(uint8_t(std::lround(g)));
            rgb[2].push_back(uint8_t(std::lround(b)));
        }
        PixelPlane p = plane<uint8_t>(kRgb, rgb);
        apply<uint8_t>(adj, p, kRgb);
        const float expected[3] = {0.0f, 50.0f, 100.0f};
        for (size_t x = 0; x < 3; ++x) {
            float h, s, l;
            RgbToHsl(channelValues<uint8_t>(p, 2)[x], channelValues<uint8_t>(p, 3)[x], channelValues<uint8_t>(p, 4)[x],
                     h, s, l);
            // The tolerance covers the rounding to 8 bits, which moves both the hue that goes in
            // and the saturation that is read back.
            EXPECT_NEAR(s, expected[x], 3.0f) << "range " << row.range << " from " << row.bounds[0] << " pixel " << x;
        }
    }
}

TEST(HueSaturation, Colorize)
{
    Adjustment_HueSaturation adj;
    adj.params.Colorize = true;
    adj.params.HueColorize = 1.2f;
    adj.params.SaturationColorize = 0.0f;
    PixelPlane grey = plane<uint8_t>(kRgb, {{200}, {50}, {50}});
    apply<uint8_t>(adj, grey, kRgb);
    // With no saturation, hue 1.2 has no effect and the lightness is left: (200 + 50) / 2 = 125 in
    // each channel.
    EXPECT_EQ(channelValues<uint8_t>(grey, 2)[0], 125);
    EXPECT_EQ(channelValues<uint8_t>(grey, 3)[0], 125);
    for (const auto& [light, expected] : {std::pair{-1.0f, 0}, {1.0f, 255}}) {
        adj.params.SaturationColorize = 0.6f;
        adj.params.LightnessColorize = light;
        PixelPlane p = plane<uint16_t>(kRgb, {{40000}, {1000}, {9000}});
        apply<uint16_t>(adj, p, kRgb);
        // 257 stretches 8 bits to 16, so 255 * 257 = 65535, the full code. At either end of the
        // lightness the saturation of 0.6 must leave no trace, so the match is exact.
        EXPECT_EQ(channelValues<uint16_t>(p, 3)[0], expected * 257) << light;
    }
    // Lab ignores the pixel's chroma; full saturation puts 0.4 on the
    // larger axis.
    adj.params.LightnessColorize = 0.0f;
    adj.params.SaturationColorize = 1.0f;
    adj.params.HueColorize = 0.0f;
    // Two pixels with the same L but different a and b. Equal results show that the colour comes
    // from the parameters alone. On these axes 0.5 is neutral, so chroma is measured as the
    // distance from it.
    PixelPlane lab = plane<float>(kLab, {{0.4f, 0.4f}, {0.1f, 0.9f}, {0.5f, 0.2f}});
    apply<float>(adj, lab, kLab);
    const auto A = channelValues<float>(lab, 10), B = channelValues<float>(lab, 11);
    EXPECT_EQ(A[0], A[1]);
    EXPECT_EQ(B[0], B[1]);
    EXPECT_NEAR(std::max(std::fabs(A[0] - 0.5f), std::fabs(B[0] - 0.5f)), 0.4f, 1e-5);
    // CMYK colorize recomputes black.
    adj.params.SaturationColorize = 0.0f;
    // Black ink of 128 on bare paper is a mid grey. Colorized without saturation it stays that
    // grey and is carried by black alone: cyan 0, black about 128. This differs from the master
    // sliders, which pass black through.
    PixelPlane cmyk = plane<uint8_t>(kCmyk, {{0}, {0}, {0}, {128}});
    apply<uint8_t>(adj, cmyk, kCmyk);
    EXPECT_EQ(channelValues<uint8_t>(cmyk, 5)[0], 0);
    EXPECT_NEAR(channelValues<uint8_t>(cmyk, 8)[0], 128, 1);
}

TEST(HueSaturation, StoredForm)
{
    Adjustment_HueSaturation defaults;
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "");
        defaults.WriteParams(group);
    }
    // Ranges still at their defaults are left out of the list, so its size is 0, while single
    // values such as SaturationColorize are written regardless.
    EXPECT_EQ(out.value("HueSaturation/Params/size").toInt(), 0);
    EXPECT_EQ(out.value("HueSaturation/Params/SaturationColorize").toDouble(), 0.25);
    Adjustment_HueSaturation back;
    back.ReadParams(SettingsGroupRO(&out, ""));
    EXPECT_TRUE(back.IsEqual(&defaults));

    Adjustment_HueSaturation adj;
    adj.params.ranges[6].Hue = 0.5f;
    adj.params.ranges[6].pH0 = 1.0f;
    adj.params.ranges[3].pH1 = 0.3f; // moved bounds without a change are stored too
    SettingsMap two;
    {
        SettingsGroupRW group(&two, "");
        adj.WriteParams(group);
    }
    // Two changed ranges give two entries, numbered from 1 in rising range order. An entry's
    // number is not its range: Model holds that, so entry 1 is range 3 and entry 2 is range 6.
    EXPECT_EQ(two.value("HueSaturation/Params/size").toInt(), 2);
    EXPECT_EQ(two.value("HueSaturation/Params/1/Model").toInt(), 3);
    EXPECT_EQ(two.value("HueSaturation/Params/2/Model").toInt(), 6);
    Adjustment_HueSaturation read;
    read.ReadParams(SettingsGroupRO(&two, ""));
    EXPECT_FLOAT_EQ(read.params.ranges[6].Hue, 0.5f);
    EXPECT_FLOAT_EQ(read.params.ranges[6].pH0, 1.0f);
    EXPECT_FLOAT_EQ(read.params.ranges[3].pH1, 0.3f);
    EXPECT_TRUE(read.IsEqual(&adj));

    // Every bound of every range moved alone comes back (equality counts
    // the bounds, so a record of moved bounds written without them read
    // back as the default one: a preset of them was listed, then dropped
    // by the next load as a default).
    for (int r = 0; r < 7; ++r) {
        for (int b = 0; b < 4; ++b) {
            // Names the failing pair in the output: a trace of 13 is range 3, bound 1.
            SCOPED_TRACE(r * 4 + b);
            Adjustment_HueSaturation moved;
            HueRange& range = moved.params.ranges[r];
            float* bound[4] = {&range.pH0, &range.pH1, &range.pH2, &range.pH3};
            *bound[b] += 0.25f;
            // Checked first because the round trip below proves something only if equality sees
            // the moved bound; otherwise a lost bound would still compare as equal.
            ASSERT_FALSE(moved.IsEqual(&defaults));
            SettingsMap stored;
            {
                SettingsGroupRW group(&stored, "");
                moved.WriteParams(group);
            }
            Adjustment_HueSaturation again;
            again.ReadParams(SettingsGroupRO(&stored, ""));
            EXPECT_TRUE(again.IsEqual(&moved));
        }
    }

    // Model 9 ends the reading; values are clamped; non-numbers keep.
    SettingsMap hostile;
    // The size claims two billion entries, so reading has to stop at the unknown model in entry 2
    // and not run on to the count. Entry 3 is valid in itself but comes after the stop, which is
    // why range 4 keeps hue 0.
    hostile.setValue("HueSaturation/Params/size", 2000000000);
    hostile.setValue("HueSaturation/Params/1/Model", 2);
    hostile.setValue("HueSaturation/Params/1/Hue", 100.0);
    hostile.setValue("HueSaturation/Params/1/Saturation", "x");
    hostile.setValue("HueSaturation/Params/2/Model", 9);
    hostile.setValue("HueSaturation/Params/3/Model", 4);
    hostile.setValue("HueSaturation/Params/3/Hue", 0.7);
    hostile.setValue("HueSaturation/Params/SaturationColorize", 7.0);
    Adjustment_HueSaturation h;
    h.ReadParams(SettingsGroupRO(&hostile, ""));
    // 100 radians is cut to pi. The text "x" is no number and leaves the saturation at its
    // default, and the colorize value is still read, and clamped, after the list was cut short.
    EXPECT_FLOAT_EQ(h.params.ranges[2].Hue, kPi);
    EXPECT_EQ(h.params.ranges[2].Saturation, 0.0f);
    EXPECT_EQ(h.params.ranges[4].Hue, 0.0f);
    EXPECT_EQ(h.params.SaturationColorize, 1.0f);

    // Equality: colorize values only when colorize is on.
    Adjustment_HueSaturation a, b;
    a.params.ranges[2].Hue = 0.3f;
    EXPECT_FALSE(a.IsEqual(&b));
    // With colorize on in both, the hue difference in range 2 set above no longer counts. Colorize
    // values are then compared with a small tolerance: 1e-7 passes as equal, 0.5 does not.
    a.params.Colorize = b.params.Colorize = true;
    EXPECT_TRUE(a.IsEqual(&b));
    b.params.HueColorize = 1e-7f;
    EXPECT_TRUE(a.IsEqual(&b));
    b.params.HueColorize = 0.5f;
    EXPECT_FALSE(a.IsEqual(&b));
}

TEST(HueSaturation, RecordInTheCache)
{
    AdjustmentCache cache;
    Adjustment_HueSaturation adj;
    PixelPlane p = plane<uint8_t>(kRgb | kAlpha, {{10}, {20}, {30}, {40}});
    // The request covers alpha alone, so no colour may change, but Apply must still fill the
    // record in the cache.
    adj.Apply(p, p, requestOver(kAlpha, p.rect()), 0, nullptr, &cache);
    auto* record = Adjustment_HueSaturation::GetPrecalcParams(&cache, "HueSaturation", false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->table[512][1], 0.0f);
    adj.params.ranges[0].Saturation = 0.4f;
    adj.Apply(p, p, requestOver(kAlpha, p.rect()), 0, nullptr, &cache);
    // The record is looked up once and read again through the same pointer, so the second Apply
    // has to refresh the cached record in place. The master saturation of 0.4 then shows up in
    // column 1 of the table.
    EXPECT_EQ(record->table[1024][1], 0.4f);
    EXPECT_EQ(channelValues<uint8_t>(p, 2)[0], 10);
}

} // namespace
} // namespace HueSaturationTestDetail
