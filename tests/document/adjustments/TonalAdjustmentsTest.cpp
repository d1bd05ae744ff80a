// The tonal adjustments applied to planes at 8 and 16 bits and float:
// brightness/contrast, invert, posterize, levels and curves. Worked cases as
// tables, closed forms in double precision, ImageMagick's -level and
// -negate where they compute the same thing, the stored forms with the
// clamps of values read from outside, the node cache, and cancellation.

#include "document/adjustments/CurvesLevels.h"
#include "document/adjustments/TonalAdjustments.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/core/ProgressData.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace TonalAdjustmentsTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::ChannelRegions;
using DataStorage::PixelPlane;

// Bit n is channel id n here as well: RGB is ids 2 to 4, CMYK 5 to 8, Lab 9 to 11, alpha 13 and
// mask 14. Grey planes below use 1u << 1.
constexpr uint32_t kRgb = 0x1c, kCmyk = 0x1e0, kLab = 0xe00, kAlpha = 1u << 13, kMask = 1u << 14;

// A 256 x 1 plane whose channels all hold the ramp 0..255 (scaled to the
// sample type's range, float as v / 255).
template <class T>
PixelPlane rampPlane(uint32_t ids, int width = 256)
{
    // Sample x holds x % 256 in 8-bit terms, so the tests read the result for input v at index v.
    // The 16-bit ramp scales by 257, since 255 x 257 = 65535 meets the top code exactly. Widths
    // above 256 repeat the ramp.
    PixelPlane plane = makePlane<T>(ids, width, 1);
    std::vector<T> ramp(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i) {
        if constexpr (std::is_same_v<T, float>)
            ramp[size_t(i)] = float(i % 256) / 255.0f;
        else if constexpr (std::is_same_v<T, uint16_t>)
            ramp[size_t(i)] = uint16_t((i % 256) * 257);
        else
            ramp[size_t(i)] = uint8_t(i % 256);
    }
    for (int id = 1; id < 32; ++id)
        if (ids & (1u << id))
            setChannel(plane, id, ramp);
    return plane;
}

// The plane is source and destination at once, so its old values are gone afterwards; compare with
// a fresh ramp or with values read before the call.
template <class T>
void applyInPlace(const Adjustment& adj, PixelPlane& plane, uint32_t ids, AdjustmentCache* cache = nullptr,
                  DataStorage::ProgressData* progress = nullptr)
{
    adj.Apply(plane, plane, requestOver(ids, plane.rect()), 0, progress, cache);
}

QString imageMagick()
{
    if (QFileInfo::exists("/usr/bin/convert"))
        return "/usr/bin/convert";
    return QStandardPaths::findExecutable("convert");
}

// Runs ImageMagick on a 256 x 1 8-bit grey ramp and returns its output.
std::vector<uint8_t> imageMagickOnRamp(const QStringList& operation)
{
    // An empty result means that convert was not found, did not finish within 30 seconds or
    // reported an error. Callers must test for it before they compare.
    const QString convert = imageMagick();
    if (convert.isEmpty())
        return {};
    QTemporaryDir dir;
    QFile in(dir.filePath("ramp.gray"));
    in.open(QIODevice::WriteOnly);
    QByteArray ramp(256, 0);
    for (int i = 0; i < 256; ++i)
        ramp[i] = char(i);
    in.write(ramp);
    // Closed before the process starts, so that the buffered bytes are on disk when convert reads
    // them.
    in.close();
    QProcess p;
    p.start(convert, QStringList{"-size", "256x1", "-depth", "8", "gray:" + in.fileName()} + operation +
                         QStringList{"-depth", "8", "gray:" + dir.filePath("out.gray")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QFile out(dir.filePath("out.gray"));
    out.open(QIODevice::ReadOnly);
    const QByteArray bytes = out.readAll();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// ---- Brightness and contrast ----

TEST(BrightnessContrast, WorkedCasesAt8Bits)
{
    struct Case {
        double bri, con;
        int in, out;
    };
    // For {50, 20} the factors are b = 1.5 and c = 1.1: input 100 gives 1.5 x (1.1 x (100 - 127.5)
    // + 127.5) = 145.875, stored as 145, so 8 bits truncate and do not round. Brightness 100
    // doubles, so 128 would become 256 and is held at 255. Contrast 200 sends 127 to 126.5, stored
    // as 126.
    const Case cases[] = {
        {100, 0, 64, 128},  {100, 0, 127, 254}, {100, 0, 128, 255}, {50, 20, 100, 145}, {50, 20, 128, 192},
        {0, 200, 127, 126}, {0, 200, 128, 128}, {-200, 0, 200, 0},  {0, 0, 77, 77},
    };
    for (const Case& c : cases) {
        Adjustment_BrightnessContrast adj;
        adj.params = {c.bri, c.con};
        PixelPlane plane = rampPlane<uint8_t>(kRgb);
        applyInPlace<uint8_t>(adj, plane, kRgb);
        for (int id = 2; id <= 4; ++id)
            EXPECT_EQ(channelValues<uint8_t>(plane, id)[size_t(c.in)], c.out)
                << "bri " << c.bri << " con " << c.con << " in " << c.in;
    }
    float gain = 0, offset = 0;
    // GainOffset folds the formula into gain x v + offset: gain = 1.5 x 1.1 = 1.65 and offset =
    // 1.5 x 127.5 x (1 - 1.1) = -19.125. The products with 2000 are checked as integers because
    // the cast drops fractions: a gain slightly too small would give 3299.
    Adjustment_BrightnessContrast::GainOffset({50, 20}, 127.5f, 255.0f, false, &gain, &offset);
    EXPECT_FLOAT_EQ(gain, 1.65f);
    EXPECT_NEAR(offset, -19.125f, 1e-4);
    EXPECT_EQ(int(gain * 2000), 3300);
    EXPECT_EQ(int(offset * 2000), -38250);
}

// 16-bit and float against b (c (v - m) + m) in double precision; 16 bits in
// fixed point lose at most the truncations of the factors and the quotient.
template <class T>
class BrightnessContrastTyped : public ::testing::Test {};
using SampleTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(BrightnessContrastTyped, SampleTypes);

TYPED_TEST(BrightnessContrastTyped, FollowsTheClosedForm)
{
    using T = TypeParam;
    const double M = std::is_same_v<T, uint8_t> ? 255.0 : std::is_same_v<T, uint16_t> ? 65535.0 : 1.0;
    for (const auto& [bri, con] : {std::pair{30.0, -40.0}, {-120.0, 150.0}, {200.0, 200.0}, {-50.5, 10.1}}) {
        for (bool cmyk : {false, true}) {
            Adjustment_BrightnessContrast adj;
            adj.params = {bri, con};
            const uint32_t ids = cmyk ? kCmyk : kRgb;
            PixelPlane plane = rampPlane<T>(ids);
            const std::vector<T> before = channelValues<T>(plane, cmyk ? 5 : 2);
            applyInPlace<T>(adj, plane, ids);
            const std::vector<T> after = channelValues<T>(plane, cmyk ? 5 : 2);
            // Positive brightness counts twice, so b runs from 0 at -200 to 3 at 200, whereas c
            // runs from 0 to 2. The pivot m is half the top value: 127.5, 32767.5 or 0.5.
            const double b = 1 + (bri > 0 ? 2 * bri : bri) / 200, c = 1 + con / 200, m = M / 2;
            for (size_t i = 0; i < before.size(); ++i) {
                double v = double(before[i]);
                // Ink is turned into light before the formula and back after it, so raising the
                // brightness lowers the ink.
                if (cmyk)
                    v = M - v;
                double ref = std::clamp(b * (c * (v - m) + m), 0.0, M);
                if (cmyk)
                    ref = M - ref;
                // The factors are truncated to thousandths of a half: the raw
                // sample times 1/2000, plus the truncated quotient.
                const double tolerance = std::is_same_v<T, float> ? 1e-5 : 2.0 + double(before[i]) / 2000.0;
                // At the top sample the bound is 2 + 255 / 2000 = 2.13 on 8 bits and 2 + 65535 /
                // 2000 = 34.8 on 16 bits.
                EXPECT_NEAR(double(after[i]), ref, tolerance) << "bri " << bri << " con " << con << " v " << v;
            }
        }
    }
}

TEST(BrightnessContrast, DarkestBrightnessGivesFullInkOnCmyk)
{
    Adjustment_BrightnessContrast adj;
    // Brightness -200 makes b = 0, so the light is 0 whatever the input, and its complement is
    // full ink: 255, 65535 or 1. No remainder of the fixed-point factors may show, hence equality
    // in all three sample types.
    adj.params = {-200, 0};
    PixelPlane p8 = rampPlane<uint8_t>(kCmyk);
    applyInPlace<uint8_t>(adj, p8, kCmyk);
    PixelPlane p16 = rampPlane<uint16_t>(kCmyk);
    applyInPlace<uint16_t>(adj, p16, kCmyk);
    PixelPlane pf = rampPlane<float>(kCmyk);
    applyInPlace<float>(adj, pf, kCmyk);
    for (int id = 5; id <= 8; ++id) {
        for (uint8_t v : channelValues<uint8_t>(p8, id))
            ASSERT_EQ(v, 255);
        for (uint16_t v : channelValues<uint16_t>(p16, id))
            ASSERT_EQ(v, 65535);
        for (float v : channelValues<float>(pf, id))
            ASSERT_EQ(v, 1.0f);
    }
}

TEST(BrightnessContrast, LabChangesLightnessOnly)
{
    Adjustment_BrightnessContrast adj;
    adj.params = {40, 30};
    const PixelPlane src = rampPlane<uint8_t>(kLab);
    // dst is a plane of its own: ids 10 and 11 can hold the ramps only if Apply brought them over,
    // so the equalities below check the copy as well as the untouched colour.
    PixelPlane dst = makePlane<uint8_t>(kLab, 256, 1);
    adj.Apply(src, dst, requestOver(kLab, src.rect()), 0, nullptr, nullptr);
    EXPECT_NE(channelValues<uint8_t>(dst, 9), channelValues<uint8_t>(src, 9));
    EXPECT_EQ(channelValues<uint8_t>(dst, 10), channelValues<uint8_t>(src, 10));
    EXPECT_EQ(channelValues<uint8_t>(dst, 11), channelValues<uint8_t>(src, 11));
}

TEST(BrightnessContrast, NeutralParametersShareTheSourceTiles)
{
    Adjustment_BrightnessContrast adj;
    PixelPlane src = makePlane<uint16_t>(kRgb, 128, 128);
    std::vector<uint16_t> pattern(128 * 128);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = uint16_t(i * 37);
    for (int id = 2; id <= 4; ++id)
        setChannel(src, id, pattern);
    PixelPlane dst = makePlane<uint16_t>(kRgb, 128, 128);
    adj.Apply(src, dst, requestOver(kRgb, src.rect()), 0, nullptr, nullptr);
    // The tiles themselves are compared, not samples read out of them: with neutral parameters the
    // destination takes over the tiles of the source.
    for (int id = 2; id <= 4; ++id)
        for (int t = 0; t < src.channel(id)->tileCount(); ++t)
            EXPECT_EQ(dst.channel(id)->tileAt(t), src.channel(id)->tileAt(t)) << id << " tile " << t;
}

// Stored values from outside are clamped to the panel's range, so the
// 16-bit fixed-point sums stay exact; what is not a number is 0.
TEST(BrightnessContrast, StoredValuesAreClamped)
{
    struct Case {
        QVariant bri, con;
        double expectBri, expectCon;
    };
    // Infinity counts as no number and gives 0, not the limit 200. A text that reads as a number,
    // such as "-7", is accepted, and an invalid QVariant stands for a key that is absent.
    const Case cases[] = {
        {1000.0, -5000.0, 200, -200},
        {QVariant(), 12.5, 0, 12.5},
        {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 0, 0},
        {"bright", "-7", 0, -7},
    };
    for (const Case& c : cases) {
        SettingsMap store;
        if (c.bri.isValid())
            store.setValue("BrightnessContrast/Brightness", c.bri);
        store.setValue("BrightnessContrast/Contrast", c.con);
        Adjustment_BrightnessContrast adj;
        adj.ReadParams(SettingsGroupRO(&store, ""));
        EXPECT_EQ(adj.params.brightness, c.expectBri);
        EXPECT_EQ(adj.params.contrast, c.expectCon);
    }
    // Brightness 1000 read from a file works as 200 on 16 bits.
    SettingsMap store;
    store.setValue("BrightnessContrast/Brightness", 1000.0);
    Adjustment_BrightnessContrast adj;
    adj.ReadParams(SettingsGroupRO(&store, ""));
    PixelPlane plane = rampPlane<uint16_t>(kRgb);
    applyInPlace<uint16_t>(adj, plane, kRgb);
    const std::vector<uint16_t> v = channelValues<uint16_t>(plane, 2);
    EXPECT_EQ(v[0], 0);
    // Brightness 200 triples the sample: 3 x 100 x 257 = 77100 is beyond 65535, so this one sits
    // at the limit.
    EXPECT_EQ(v[100], std::min(65535, 3 * 100 * 257));
    EXPECT_EQ(v[255], 65535);

    Adjustment_BrightnessContrast round;
    round.params = {-33.3, 150};
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "L");
        round.WriteParams(group);
    }
    Adjustment_BrightnessContrast back;
    back.ReadParams(SettingsGroupRO(&out, "L"));
    EXPECT_TRUE(back.IsEqual(&round));
}

// ---- Invert ----

TEST(Invert, ChannelsFollowTheRequest)
{
    struct Case {
        uint32_t request;
        uint32_t inverted;
    };
    // Alpha or mask is inverted when it is requested alone; next to the colours alpha stays, and
    // alpha together with mask inverts neither. One colour channel by itself is enough to invert
    // that channel. Bit 20, which the plane does not have, must not disturb the colours beside it.
    const Case cases[] = {
        {kRgb | kAlpha, kRgb}, {kAlpha, kAlpha}, {kAlpha | kMask, 0}, {kMask, kMask}, {1u << 3, 1u << 3},
        {kRgb | (1u << 20), kRgb},
    };
    for (const Case& c : cases) {
        const uint32_t ids = kRgb | kAlpha | kMask;
        const PixelPlane src = rampPlane<uint8_t>(ids);
        PixelPlane plane = src;
        Adjustment_Invert adj;
        applyInPlace<uint8_t>(adj, plane, c.request);
        for (int id : {2, 3, 4, 13, 14}) {
            const std::vector<uint8_t> before = channelValues<uint8_t>(src, id);
            const std::vector<uint8_t> after = channelValues<uint8_t>(plane, id);
            for (size_t i = 0; i < before.size(); ++i) {
                const int expected = (c.inverted & (1u << id)) ? 255 - before[i] : before[i];
                ASSERT_EQ(after[i], expected) << "request " << std::hex << c.request << " id " << id;
            }
        }
    }
}

TEST(Invert, MatchesImageMagickAndUndoesItself)
{
    const std::vector<uint8_t> negated = imageMagickOnRamp({"-negate"});
    PixelPlane plane = rampPlane<uint8_t>(1u << 1);
    Adjustment_Invert adj;
    applyInPlace<uint8_t>(adj, plane, 1u << 1);
    // Without ImageMagick just this comparison drops out; the rest of the test still runs.
    if (!negated.empty()) {
        EXPECT_EQ(channelValues<uint8_t>(plane, 1), negated);
    }
    // The second run gives 255 - (255 - v) = v, so the ramp must come back without loss; the
    // 16-bit ramp below does the same with 65535.
    applyInPlace<uint8_t>(adj, plane, 1u << 1);
    EXPECT_EQ(channelValues<uint8_t>(plane, 1), channelValues<uint8_t>(rampPlane<uint8_t>(1u << 1), 1));

    PixelPlane p16 = rampPlane<uint16_t>(kRgb);
    applyInPlace<uint16_t>(adj, p16, kRgb);
    applyInPlace<uint16_t>(adj, p16, kRgb);
    EXPECT_EQ(channelValues<uint16_t>(p16, 3), channelValues<uint16_t>(rampPlane<uint16_t>(kRgb), 3));

    PixelPlane pf = makePlane<float>(kRgb, 2, 1);
    // Float samples are not clamped: 1 - 1.25 = -0.25. Both inputs are exact binary fractions, so
    // the results can be compared with equality.
    setChannel<float>(pf, 2, {1.25f, 0.25f});
    applyInPlace<float>(adj, pf, kRgb);
    EXPECT_EQ(channelValues<float>(pf, 2), (std::vector<float>{-0.25f, 0.75f}));
}

TEST(Invert, MissingChannelsAreSkipped)
{
    PixelPlane plane = rampPlane<uint8_t>(kRgb);
    Adjustment_Invert adj;
    // The request names ids 1 and 13, which the plane does not have. They must be passed over and
    // not created, while the colours are still inverted: 255 - 10 = 245.
    applyInPlace<uint8_t>(adj, plane, kRgb | kAlpha | (1u << 1));
    EXPECT_EQ(channelValues<uint8_t>(plane, 2)[10], 245);
    EXPECT_FALSE(plane.hasChannel(13));
}

// ---- Posterize ----

TEST(Posterize, WorkedCases)
{
    struct Case {
        int levels;
        int type;
        double in, out;
    };
    // With n levels the bin is floor(v / top x n - 0.001), not below 0, and the output is bin x
    // top / (n - 1). At 5 levels 51 gives 0.999 and stays in bin 0, while 52 gives 1.019 and
    // becomes 63.75, stored as 64. On 16 bits at 4 levels 32768 gives 1.999, so it still belongs
    // to bin 1, 21845. In float 1.5 would reach 5 / 3 and is held at 1; NaN becomes 0.
    const Case cases[] = {
        {4, -1, 0, 0},        {4, -1, 63, 0},       {4, -1, 64, 85},          {4, -1, 127, 85},
        {4, -1, 128, 170},    {4, -1, 191, 170},    {4, -1, 192, 255},        {4, -1, 255, 255},
        {5, -1, 51, 0},       {5, -1, 52, 64},      {5, -1, 255, 255},        {2, -1, 127, 0},
        {2, -1, 128, 255},    {255, -1, 50, 49},    {255, -1, 128, 128},      {4, -2, 16384, 0},
        {4, -2, 32767, 21845}, {4, -2, 32768, 21845}, {4, -2, 65535, 65535},  {4, -3, 1.5, 1},
        {4, -3, -0.2, 0},     {4, -3, 0.5, 1.0 / 3}, {4, -3, NAN, 0},
    };
    for (const Case& c : cases) {
        Adjustment_Posterize adj;
        adj.levels = c.levels;
        double got = 0;
        if (c.type == -1) {
            PixelPlane p = makePlane<uint8_t>(kRgb, 1, 1);
            for (int id = 2; id <= 4; ++id)
                setChannel<uint8_t>(p, id, {uint8_t(c.in)});
            applyInPlace<uint8_t>(adj, p, kRgb);
            got = channelValues<uint8_t>(p, 3)[0];
        } else if (c.type == -2) {
            PixelPlane p = makePlane<uint16_t>(kRgb, 1, 1);
            for (int id = 2; id <= 4; ++id)
                setChannel<uint16_t>(p, id, {uint16_t(c.in)});
            applyInPlace<uint16_t>(adj, p, kRgb);
            got = channelValues<uint16_t>(p, 3)[0];
        } else {
            PixelPlane p = makePlane<float>(kLab, 1, 1);
            for (int id = 9; id <= 11; ++id)
                setChannel<float>(p, id, {float(c.in)});
            applyInPlace<float>(adj, p, kLab);
            got = channelValues<float>(p, 10)[0];
        }
        EXPECT_NEAR(got, c.out, 1e-6) << "levels " << c.levels << " type " << c.type << " in " << c.in;
    }
}

// Every level count over every 8-bit input against the formula in double
// precision.
TEST(Posterize, EveryLevelCountMatchesTheFormula)
{
    for (int n = 2; n <= 255; ++n) {
        Adjustment_Posterize adj;
        adj.levels = n;
        PixelPlane p = rampPlane<uint8_t>(1u << 1);
        applyInPlace<uint8_t>(adj, p, 1u << 1);
        const std::vector<uint8_t> got = channelValues<uint8_t>(p, 1);
        for (int v = 0; v < 256; ++v) {
            // The 0.001 puts a sample exactly on a border into the lower bin and keeps the top
            // input in the last one: with n = 4, 255 gives 3.999 and not 4. Without the max, v = 0
            // would fall into bin -1.
            const double bin = std::floor(std::max(0.0, v / 255.0 * n - 0.001));
            const double exact = std::min(1.0, bin * (255.0 / (n - 1)) / 255.0) * 255.0;
            // Single precision may land a level exactly on a half just below it.
            const bool half = std::fabs(exact - std::floor(exact) - 0.5) < 1e-4;
            // At 255 levels bin 127 is exactly 127.5, so a result one code off the rounded
            // reference must pass there. Away from such halves the tolerance is 0, which asks for
            // equality.
            ASSERT_NEAR(got[size_t(v)], std::round(exact), half ? 1.0 : 0.0) << "levels " << n << " v " << v;
        }
    }
}

TEST(Posterize, IncompleteModelsAndAlphaStayUnchanged)
{
    Adjustment_Posterize adj;
    const PixelPlane src = rampPlane<uint8_t>(kRgb | kAlpha);
    PixelPlane plane = src;
    // Id 4 is missing, so the request is not a complete RGB model and nothing changes. The second
    // request is complete: 100 falls into bin 1 of the default 4 levels and gives 85, while alpha
    // still stays as it was.
    applyInPlace<uint8_t>(adj, plane, (1u << 2) | (1u << 3) | kAlpha);
    for (int id : {2, 3, 13})
        EXPECT_EQ(channelValues<uint8_t>(plane, id), channelValues<uint8_t>(src, id)) << id;
    applyInPlace<uint8_t>(adj, plane, kRgb | kAlpha);
    EXPECT_EQ(channelValues<uint8_t>(plane, 2)[100], 85);
    EXPECT_EQ(channelValues<uint8_t>(plane, 13), channelValues<uint8_t>(src, 13));
}

TEST(Posterize, StoredLevelsAreClamped)
{
    for (const auto& [stored, expected] : std::vector<std::pair<QVariant, int>>{
             {1, 2}, {0, 2}, {-5, 2}, {300, 255}, {7, 7}, {"x", 4}, {QVariant(), 4}}) {
        SettingsMap store;
        if (stored.isValid())
            store.setValue("Posterize/Levels", stored);
        Adjustment_Posterize adj;
        // 99 is neither the default nor one of the stored values, so the expected 4 shows that a
        // missing or unreadable entry brings the default and does not keep the previous value.
        adj.levels = 99;
        adj.ReadParams(SettingsGroupRO(&store, ""));
        EXPECT_EQ(adj.levels, expected) << stored.toString().toStdString();
    }
    int levels = 9;
    SettingsMap preset;
    {
        SettingsGroupRW group(&preset, "");
        // The static pair works on a bare Levels key, without the Posterize group in front of it
        // that ReadParams looks for.
        Adjustment_Posterize::WriteLevels(12, group);
    }
    Adjustment_Posterize::ReadLevels(levels, SettingsGroupRO(&preset, ""));
    EXPECT_EQ(levels, 12);
    EXPECT_EQ(preset.allKeys(), QStringList{"Levels"});
    // Levels 1 set in code works as 2 and stays finite.
    Adjustment_Posterize adj;
    // One level would divide by n - 1 = 0. Counted as 2, the samples end at 0 or 1; a NaN would
    // fail both comparisons below.
    adj.levels = 1;
    PixelPlane p = rampPlane<float>(kRgb);
    applyInPlace<float>(adj, p, kRgb);
    for (float v : channelValues<float>(p, 2))
        ASSERT_TRUE(v == 0.0f || v == 1.0f);
}

// A progress record cancelled after the first tile leaves the later tiles
// of the region as they were.
class CancelAfterSteps : public DataStorage::ProgressData {
public:
    // steps counts the calls of step up to and including the one that cancels, so 1 cancels in the
    // first call.
    explicit CancelAfterSteps(int steps) : left_(steps) {}
    void step() override
    {
        ProgressData::step();
        if (--left_ <= 0)
            setCanceled(true);
    }

private:
    int left_;
};

TEST(Posterize, CancelStopsBetweenTiles)
{
    Adjustment_Posterize adj;
    // The tiles are 64 samples wide, so this row spans four of them. With the default 4 levels the
    // first tile, 0 to 63, becomes 0 throughout. Had the run gone on, 64 would read 85, so an
    // intact ramp from there on shows that the later tiles were not processed.
    const PixelPlane src = rampPlane<uint8_t>(1u << 1, 256);
    PixelPlane plane = src;
    CancelAfterSteps progress(1);
    applyInPlace<uint8_t>(adj, plane, 1u << 1, nullptr, &progress);
    const std::vector<uint8_t> got = channelValues<uint8_t>(plane, 1);
    for (int x = 0; x < 64; ++x)
        EXPECT_EQ(got[size_t(x)], 0) << x;
    for (int x = 64; x < 256; ++x)
        ASSERT_EQ(got[size_t(x)], x) << x;
}

// ---- Levels ----

using Levels = Adjustment_Levels::sChannelParams;

template <class T>
std::vector<T> levelsTable(const Levels& p, bool inverted)
{
    DataStorage::LevelsLUT<T> lut(p, inverted);
    lut.Build();
    return lut.table();
}

TEST(LevelsTables, WorkedEntries)
{
    Levels gamma2;
    gamma2.Gamma = 2.0f;
    // Gamma 2 means the exponent 1 / 2: input 64 gives sqrt(64 / 255) x 255 = 127.75, stored as
    // 128.
    const std::vector<uint8_t> t = levelsTable<uint8_t>(gamma2, false);
    ASSERT_EQ(t.size(), 256u);
    EXPECT_EQ((std::vector<int>{t[0], t[64], t[128], t[191], t[255]}), (std::vector<int>{0, 128, 181, 221, 255}));
    // The inverted table works on the complement: input 64 gives 255 - sqrt(191 / 255) x 255 =
    // 34.3, stored as 34.
    const std::vector<uint8_t> ink = levelsTable<uint8_t>(gamma2, true);
    EXPECT_EQ((std::vector<int>{ink[0], ink[64], ink[128], ink[191], ink[255]}),
              (std::vector<int>{0, 34, 75, 127, 255}));
    const std::vector<uint16_t> t16 = levelsTable<uint16_t>(gamma2, false);
    // One entry per 16-bit code: 32768 looks up round(sqrt(32768 / 65535)
    // x 65535) = round(46341.03).
    ASSERT_EQ(t16.size(), 65536u);
    EXPECT_EQ(t16[32768], 46341);
    EXPECT_EQ(DataStorage::LookupCurve(t16, uint16_t(32768)), 46341);
    // Float has no code of its own per value: the samples share a table of 65536 entries and have
    // to be mapped to an index within it.
    EXPECT_EQ(levelsTable<float>(gamma2, false).size(), 65536u);
}

TEST(Levels, WorkedCasesThroughApply)
{
    struct Case {
        Levels p;
        std::vector<std::pair<int, int>> map;
    };
    // The fields are SrcDark, SrcLight, Gamma, DstDark, DstLight. The first case stretches 51..204
    // to 0..255, so 52 gives 1 / 153 x 255 = 1.67, stored as 2. With dark and light both at 0.5
    // the stretch has no width, and the result is a threshold between 127 and 128. The third case
    // squeezes the output: 0.1 x 255 = 25.5, stored as 26.
    const Case cases[] = {
        {{0.2f, 0.8f, 1.0f, 0.0f, 1.0f}, {{51, 0}, {52, 2}, {128, 128}, {203, 253}, {204, 255}}},
        {{0.5f, 0.5f, 1.0f, 0.0f, 1.0f}, {{127, 0}, {128, 255}}},
        {{0.0f, 1.0f, 1.0f, 0.1f, 0.9f}, {{0, 26}, {128, 128}, {255, 230}}},
        {{0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, {{0, 0}, {99, 99}, {255, 255}}},
    };
    for (const Case& c : cases) {
        Adjustment_Levels adj;
        adj.levels[2] = c.p;
        PixelPlane plane = rampPlane<uint8_t>(kRgb);
        applyInPlace<uint8_t>(adj, plane, kRgb);
        const std::vector<uint8_t> red = channelValues<uint8_t>(plane, 2);
        for (const auto& [in, out] : c.map)
            EXPECT_EQ(red[size_t(in)], out) << in;
        EXPECT_EQ(channelValues<uint8_t>(plane, 3), channelValues<uint8_t>(rampPlane<uint8_t>(kRgb), 3));
    }
}

// The same power law as ImageMagick's -level black%,white%,gamma.
TEST(Levels, AgreesWithImageMagickLevel)
{
    struct Case {
        float black, white, gamma;
    };
    for (const Case& c : {Case{0.2f, 0.8f, 1.0f}, Case{0.1f, 0.9f, 2.0f}, Case{0.0f, 0.6f, 0.5f}, Case{0.3f, 1.0f, 3.3f}}) {
        // ImageMagick takes the two points in percent and the gamma as it is, so 0.2, 0.8 and 1
        // are passed as 20%,80%,1.
        const std::vector<uint8_t> ref = imageMagickOnRamp(
            {"-level", QString("%1%,%2%,%3").arg(c.black * 100).arg(c.white * 100).arg(double(c.gamma))});
        if (ref.empty())
            GTEST_SKIP() << "ImageMagick did not run";
        Adjustment_Levels adj;
        adj.levels[1] = {c.black, c.white, c.gamma, 0.0f, 1.0f};
        PixelPlane plane = rampPlane<uint8_t>(1u << 1);
        applyInPlace<uint8_t>(adj, plane, 1u << 1);
        const std::vector<uint8_t> got = channelValues<uint8_t>(plane, 1);
        ASSERT_EQ(ref.size(), got.size());
        // One code of leeway, because the two programs may round a value close to a half to
        // different sides.
        for (int v = 0; v < 256; ++v)
            EXPECT_NEAR(got[size_t(v)], ref[size_t(v)], 1) << "gamma " << c.gamma << " v " << v;
    }
}

TEST(Levels, CompositeActsAfterTheChannelsWithEntries)
{
    Adjustment_Levels adj;
    // Entry 0 is the composite, which follows the channel's own entry. The identity entry of green
    // is enough to receive it; blue has no entry and stays. Input 0 thus becomes 0.2 x 255 = 51 in
    // red and green but remains 0 in blue.
    adj.levels[0] = {0.0f, 1.0f, 1.0f, 0.2f, 0.8f};
    adj.levels[2] = {0.0f, 0.5f, 1.0f, 0.0f, 1.0f};
    adj.levels[3] = Levels();
    PixelPlane plane = rampPlane<uint8_t>(kRgb);
    applyInPlace<uint8_t>(adj, plane, kRgb);
    const std::vector<uint8_t> red = channelValues<uint8_t>(plane, 2);
    const std::vector<uint8_t> green = channelValues<uint8_t>(plane, 3);
    const std::vector<uint8_t> blue = channelValues<uint8_t>(plane, 4);
    for (int v = 0; v < 256; ++v) {
        // The reference rounds the red step to 8 bits before the composite, like two lookups one
        // after the other. At v = 64, 64 / 127.5 = 0.502 rounds to code 128, and 0.2 + 0.6 x 128 /
        // 255 = 0.501 gives 127.8.
        const double own = std::min(1.0, v / 127.5);
        const double redRef = 0.2 + 0.6 * (std::round(own * 255) / 255.0);
        EXPECT_NEAR(red[size_t(v)], redRef * 255, 1.0) << v;
        EXPECT_NEAR(green[size_t(v)], (0.2 + 0.6 * v / 255.0) * 255, 1.0) << v;
        EXPECT_EQ(blue[size_t(v)], v);
    }
    // A composite alone changes nothing.
    Adjustment_Levels alone;
    alone.levels[0] = {0.0f, 1.0f, 3.0f, 0.0f, 1.0f};
    PixelPlane untouched = rampPlane<uint8_t>(kRgb);
    applyInPlace<uint8_t>(alone, untouched, kRgb);
    EXPECT_EQ(channelValues<uint8_t>(untouched, 2), channelValues<uint8_t>(rampPlane<uint8_t>(kRgb), 2));
}

TEST(Levels, FloatSamplesOutsideTheRangeStayInsideTheTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Adjustment_Levels levels;
    // Both adjustments map 0 to a value above 0, here 0.05 and in the curve 0.3, so a bad sample
    // that was just set to 0 would not pass. Sample 5 holds 0 and is the reference for NaN and for
    // values below the range; 1.5 and infinity must agree with each other.
    levels.levels[2] = {0.1f, 0.9f, 2.0f, 0.05f, 0.95f};
    Adjustment_Curves curves;
    curves.curves[2].Points = {{0.0f, 0.3f}, {0.5f, 0.4f}, {1.0f, 0.7f}};
    for (const Adjustment* adj : {static_cast<const Adjustment*>(&levels), static_cast<const Adjustment*>(&curves)}) {
        PixelPlane plane = makePlane<float>(kRgb, 6, 1);
        setChannel<float>(plane, 2, {-0.25f, nan, -inf, 1.5f, inf, 0.0f});
        applyInPlace<float>(*adj, plane, kRgb);
        const std::vector<float> v = channelValues<float>(plane, 2);
        EXPECT_EQ(v[0], v[5]) << adj->Type();
        EXPECT_EQ(v[1], v[5]) << adj->Type();
        EXPECT_EQ(v[2], v[5]) << adj->Type();
        EXPECT_EQ(v[3], v[4]) << adj->Type();
        EXPECT_TRUE(std::isfinite(v[3])) << adj->Type();
        if (adj == &levels) {
            EXPECT_FLOAT_EQ(v[0], 0.05f);
        }
    }
}

TEST(Levels, InkPlanesInvertTheMapping)
{
    Adjustment_Levels adj;
    // Indexing creates the entry, with the other fields at their defaults. Channel 5 is an ink, so
    // the values expected below are those of the inverted gamma 2 table, not of the direct one.
    adj.levels[5].Gamma = 2.0f;
    PixelPlane plane = rampPlane<uint8_t>(kCmyk);
    applyInPlace<uint8_t>(adj, plane, kCmyk);
    const std::vector<uint8_t> c = channelValues<uint8_t>(plane, 5);
    EXPECT_EQ((std::vector<int>{c[0], c[64], c[128], c[191], c[255]}), (std::vector<int>{0, 34, 75, 127, 255}));
}

// Stored levels: gamma 10, which older panels could make, reads as 9.99;
// a group with a value that is no number, or a gamma not above 0, is skipped
// alone; points are clamped to 0..1.
TEST(LevelsStorage, ReadingClampsAndSkipsBadGroupsAlone)
{
    struct Group {
        const char* name;
        QVariant srcDark, srcLight, dstDark, dstLight, gamma;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Three of the seven groups leave an entry: Red as id 2, Blue as id 4 and (None) as the
    // composite, 0. Green fails on its gamma of 0 and Gray on the NaN. Alpha, though its numbers
    // are in range, and Cyan, which holds identity values, leave none.
    const Group groups[] = {
        {"Red", 0.0, 1.0, 0.0, 1.0, 10.0},   {"Green", 0.1, 0.9, 0.0, 1.0, 0.0}, {"Blue", 0.2, 1.0, 0.0, 1.0, 2.0},
        {"Gray", nan, 1.0, 0.0, 1.0, 1.0},    {"(None)", -0.5, 1.5, 0.0, 1.0, 50.0},
        {"Alpha", 0.3, 1.0, 0.0, 1.0, 1.0},   {"Cyan", 0.0, 1.0, 0.0, 1.0, 1.0},
    };
    SettingsMap store;
    for (const Group& g : groups) {
        const QString base = QString("Levels/Channels/%1/").arg(g.name);
        store.setValue(base + "SrcDark", g.srcDark);
        store.setValue(base + "SrcLight", g.srcLight);
        store.setValue(base + "DstDark", g.dstDark);
        store.setValue(base + "DstLight", g.dstLight);
        store.setValue(base + "Gamma", g.gamma);
    }
    Adjustment_Levels adj;
    adj.ReadParams(SettingsGroupRO(&store, ""));
    ASSERT_EQ(adj.levels.size(), 3u);
    // The count is asserted before the entry is indexed, since indexing an absent id would add a
    // default one.
    ASSERT_EQ(adj.levels.count(2), 1u);
    EXPECT_FLOAT_EQ(adj.levels[2].Gamma, 9.99f);
    ASSERT_EQ(adj.levels.count(4), 1u);
    EXPECT_FLOAT_EQ(adj.levels[4].SrcDark, 0.2f);
    ASSERT_EQ(adj.levels.count(0), 1u);
    EXPECT_EQ(adj.levels[0].SrcDark, 0.0f);
    EXPECT_EQ(adj.levels[0].SrcLight, 1.0f);
    EXPECT_FLOAT_EQ(adj.levels[0].Gamma, 9.99f);

    // What the reader kept is written and read back as it is.
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "");
        adj.WriteParams(group);
    }
    Adjustment_Levels back;
    back.ReadParams(SettingsGroupRO(&out, ""));
    EXPECT_TRUE(back.IsEqual(&adj));
    // Identity entries are not written; an empty map writes nothing.
    Adjustment_Levels identity;
    identity.levels[2] = Levels();
    SettingsMap none;
    {
        SettingsGroupRW group(&none, "");
        identity.WriteParams(group);
    }
    EXPECT_FALSE(none.contains("Levels/Channels/Red"));
    Adjustment_Levels empty;
    SettingsMap nothing;
    {
        SettingsGroupRW group(&nothing, "");
        empty.WriteParams(group);
    }
    EXPECT_FALSE(nothing.hasKeys());
}

// ---- Curves through Apply ----

TEST(Curves, CompositeAfterChannelEqualsTwoRuns)
{
    CurveSpline red;
    red.Points = {{0.0f, 0.1f}, {0.3f, 0.5f}, {0.7f, 0.6f}, {1.0f, 0.95f}};
    CurveSpline composite;
    composite.Points = {{0.0f, 0.0f}, {0.5f, 0.8f}, {1.0f, 1.0f}};
    Adjustment_Curves both;
    both.curves[0] = composite;
    both.curves[2] = red;
    Adjustment_Curves first, second;
    first.curves[2] = red;
    // The composite is entered here as an ordinary curve of channel 2, so that two runs do by hand
    // what one run does with entries 0 and 2. The order counts: red has to run first and this one
    // on its result.
    second.curves[2] = composite;
    PixelPlane once = rampPlane<uint8_t>(kRgb);
    applyInPlace<uint8_t>(both, once, kRgb);
    PixelPlane twice = rampPlane<uint8_t>(kRgb);
    applyInPlace<uint8_t>(first, twice, kRgb);
    applyInPlace<uint8_t>(second, twice, kRgb);
    EXPECT_EQ(channelValues<uint8_t>(once, 2), channelValues<uint8_t>(twice, 2));
    // Channels without an entry stay.
    EXPECT_EQ(channelValues<uint8_t>(once, 3), channelValues<uint8_t>(rampPlane<uint8_t>(kRgb), 3));

    PixelPlane once16 = rampPlane<uint16_t>(kRgb);
    applyInPlace<uint16_t>(both, once16, kRgb);
    PixelPlane twice16 = rampPlane<uint16_t>(kRgb);
    applyInPlace<uint16_t>(first, twice16, kRgb);
    applyInPlace<uint16_t>(second, twice16, kRgb);
    const std::vector<uint16_t> a = channelValues<uint16_t>(once16, 2), b = channelValues<uint16_t>(twice16, 2);
    // The 8-bit results above must be identical; at 16 bits up to 40 codes of 65535, about 0.06
    // percent, are allowed.
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], 40) << i;
}

TEST(Curves, TablesStayInTheCacheUntilTheCurvesChange)
{
    Adjustment_Curves adj;
    // A falling line inverts the channel, so a second run over the same plane must bring the ramp
    // back; the comparison after the second call relies on that.
    adj.curves[2].Points = {{0.0f, 1.0f}, {1.0f, 0.0f}};
    AdjustmentCache cache;
    PixelPlane plane = rampPlane<uint8_t>(kRgb);
    applyInPlace<uint8_t>(adj, plane, kRgb, &cache);
    ASSERT_EQ(cache.size(), 1);
    ASSERT_TRUE(cache.contains("Curves"));
    // Reuse is told from rebuilding by the address of the record, which has to be the same after
    // the second run.
    const auto* record = cache["Curves"].get();
    applyInPlace<uint8_t>(adj, plane, kRgb, &cache);
    EXPECT_EQ(cache["Curves"].get(), record);
    EXPECT_EQ(channelValues<uint8_t>(plane, 2), channelValues<uint8_t>(rampPlane<uint8_t>(kRgb), 2));
    // Another sample type or other curves rebuild the tables.
    PixelPlane p16 = rampPlane<uint16_t>(kRgb);
    applyInPlace<uint16_t>(adj, p16, kRgb, &cache);
    EXPECT_EQ(channelValues<uint16_t>(p16, 2)[0], 65535);
    adj.curves[2].Points[0].Y = 0.5f;
    applyInPlace<uint16_t>(adj, p16, kRgb, &cache);
    // p16 was inverted by the run before, so sample 255 holds 0. The changed curve starts at 0.5,
    // and 0.5 x 65535 = 32767.5 is expected as 32768, give or take one code.
    EXPECT_NEAR(channelValues<uint16_t>(p16, 2)[255], 32768, 1);
}

TEST(Curves, OtherChannelsAreCopiedWhenThePlanesDiffer)
{
    Adjustment_Curves adj;
    adj.curves[2].Points = {{0.0f, 1.0f}, {1.0f, 0.0f}};
    const PixelPlane src = rampPlane<float>(kRgb | kAlpha);
    PixelPlane dst = makePlane<float>(kRgb | kAlpha, 256, 1);
    // Alpha is part of the request but has no curve; like green it has to reach dst unchanged. Red
    // at 0 becomes 1 on the falling line.
    adj.Apply(src, dst, requestOver(kRgb | kAlpha, src.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<float>(dst, 3), channelValues<float>(src, 3));
    EXPECT_EQ(channelValues<float>(dst, 13), channelValues<float>(src, 13));
    EXPECT_NEAR(channelValues<float>(dst, 2)[0], 1.0f, 1e-6);
}

} // namespace
} // namespace TonalAdjustmentsTestDetail
