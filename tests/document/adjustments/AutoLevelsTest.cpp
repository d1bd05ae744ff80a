// Automatic colour correction: the clip walks against numpy's cumulative
// sums, the worked edge cases, CMYK's exchanged clips and kept black, the
// monochromatic merges, and the stored options with their clamps.

#include "document/adjustments/AutoLevels.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace AutoLevelsTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using DataStorage::ChannelSet;
using Histogram = DataStorage::HistogramData::Histogram;
using Levels = Adjustment_Levels::ChannelLevels;

// The vector's length becomes the bin count, so a histogram may have fewer than 256 bins; the
// single-bin case in WorkedEdges relies on that.
Histogram histogram(int id, std::vector<int32_t> bins)
{
    Histogram h;
    h.setChannelId(id);
    h.binsForWrite() = std::move(bins);
    return h;
}

// Puts all samples into bin j of 256, so either clip walk can only cross a positive threshold
// there. j must be 0 to 255, as the index is not checked.
std::vector<int32_t> oneBin(int j, int count)
{
    std::vector<int32_t> bins(256, 0);
    bins[size_t(j)] = count;
    return bins;
}

// Clips are percentages of the sample count: 0.5 on 5000 samples gives a threshold of 25.
sACCParams perChannel(float dark, float light)
{
    sACCParams p;
    p.Algorithm = 2;
    p.ShadowsClip = dark;
    p.HighlightsClip = light;
    return p;
}

TEST(AutoLevels, ClipWalksMatchCumulativeSums)
{
    // The reference repeats the threshold arithmetic in float32 and truncates to int, since a
    // threshold one sample off could move a result by a bin. The dark walk adds up from the bottom
    // and leaves out the last bin, which is its answer when nothing before it reaches the
    // threshold. The light walk comes down from the top through every bin and would give -1 if
    // none reached it.
    static const char* kScript = R"(
import sys
import numpy as np
lines = sys.stdin.read().strip().split('\n')
for line in lines:
    v = [int(x) for x in line.split()]
    dark_pct, light_pct = v[0] / 1000.0, v[1] / 1000.0
    bins = np.array(v[2:], dtype=np.int64)
    n = len(bins); total = np.float32(bins.sum())
    td = int(np.float32(dark_pct) * (total * np.float32(0.01)))
    tl = int(np.float32(light_pct) * (total * np.float32(0.01)))
    c = np.cumsum(bins[:n - 1])
    hit = np.nonzero(c >= td)[0]
    dark = hit[0] if len(hit) else n - 1
    r = np.cumsum(bins[::-1])
    hit = np.nonzero(r >= tl)[0]
    light = n - 1 - hit[0] if len(hit) else -1
    print(dark, light)
)";
    // A fixed seed gives the same histograms on each run. The shift drops the low bits, which
    // repeat after short periods in a generator modulo 2^32.
    uint32_t seed = 5;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    std::vector<std::vector<int32_t>> all;
    std::vector<std::pair<int, int>> clips;
    QByteArray input;
    for (int k = 0; k < 40; ++k) {
        std::vector<int32_t> bins(256);
        // lo is 0 to 99 and hi 156 to 255, so at least 57 bins are filled and bin 255 stays empty.
        const int lo = int(next() % 100), hi = 156 + int(next() % 100);
        for (int i = lo; i < hi; ++i)
            bins[size_t(i)] = int32_t(next() % 5000);
        // Clips are drawn in thousandths of a percent, 0 to 9.989 %, and sent as integers so that
        // no decimal text has to be parsed; both sides divide by 1000.
        const int dark = int(next() % 9990), light = int(next() % 9990);
        clips.push_back({dark, light});
        all.push_back(bins);
        input += QByteArray::number(dark) + ' ' + QByteArray::number(light);
        for (int32_t b : bins)
            input += ' ' + QByteArray::number(b);
        input += '\n';
    }
    // All 40 histograms go through one Python process, one line each: the two clips, then the 256
    // bins.
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kScript, input, {"numpy"});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    // Has to hold before the loop, which indexes the output lines by histogram number.
    ASSERT_EQ(lines.size(), int(all.size()));
    for (size_t k = 0; k < all.size(); ++k) {
        Levels levels;
        ComputeAutoLevels(perChannel(clips[k].first / 1000.0f, clips[k].second / 1000.0f), ChannelSet(0x2),
                          {histogram(1, all[k])}, levels);
        const QList<QByteArray> ref = lines[int(k)].split(' ');
        // Levels are bin index over 256, not 255, so the top bin gives 255/256 and never 1.
        EXPECT_FLOAT_EQ(levels[1].SrcDark, ref[0].toInt() / 256.0f) << k;
        EXPECT_FLOAT_EQ(levels[1].SrcLight, ref[1].toInt() / 256.0f) << k;
        EXPECT_EQ(levels[1].Gamma, 1.0f);
    }
}

// Small cases that can be worked by hand. The same levels object is passed from call to call, so
// each call must overwrite what the last one left for channel 1.
TEST(AutoLevels, WorkedEdges)
{
    Levels levels;
    levels[2].Gamma = 3.0f;
    const Levels before = levels;
    // An empty channel set adds no entry, even though a histogram for channel 2 is supplied.
    ComputeAutoLevels(perChannel(0.1f, 0.1f), ChannelSet(0), {histogram(2, oneBin(5, 100))}, levels);
    EXPECT_EQ(levels.size(), before.size());
    // Threshold 0 (a clip of fewer than one sample): 0 and 255/256.
    ComputeAutoLevels(perChannel(0.1f, 0.1f), ChannelSet(0x2), {histogram(1, oneBin(77, 999))}, levels);
    // 999 samples at 0.1 % make 0.999, truncated to 0. A running sum of 0 already meets that, so
    // both walks stop at their first bin and never reach bin 77.
    EXPECT_EQ(levels[1].SrcDark, 0.0f);
    EXPECT_FLOAT_EQ(levels[1].SrcLight, 255.0f / 256.0f);
    // The threshold is 25 and one bin holds all 5000 samples, so dark and light meet in it. For j
    // = 255 the dark walk finds nothing in bins 0 to 254 and falls back to the last bin.
    for (int j : {0, 100, 255}) {
        ComputeAutoLevels(perChannel(0.5f, 0.5f), ChannelSet(0x2), {histogram(1, oneBin(j, 5000))}, levels);
        EXPECT_FLOAT_EQ(levels[1].SrcDark, j / 256.0f) << j;
        EXPECT_FLOAT_EQ(levels[1].SrcLight, j / 256.0f) << j;
    }
    // With one bin the last bin is also bin 0, so the dark fallback gives 0.
    ComputeAutoLevels(perChannel(0.5f, 0.5f), ChannelSet(0x2), {histogram(1, {4000})}, levels);
    EXPECT_EQ(levels[1].SrcDark, 0.0f);
    // Negative clips (from old settings) count as 0.
    ComputeAutoLevels(perChannel(-5.0f, -5.0f), ChannelSet(0x2), {histogram(1, oneBin(9, 5000))}, levels);
    EXPECT_EQ(levels[1].SrcDark, 0.0f);
}

// Bits 5 to 8 of the set are the CMYK channels, 8 being black. The ink histogram has 10 of its
// 10000 samples in bin 10 and the rest in bin 200, so a 0.5 % clip, 50 samples, skips bin 10 and
// stops at 200.
TEST(AutoLevels, CmykExchangesClipsAndKeepsBlack)
{
    Levels levels;
    levels[8].SrcDark = 0.25f;
    std::vector<int32_t> ink(256, 0);
    ink[10] = 10;
    ink[200] = 9990;
    const std::vector<Histogram> hs = {histogram(5, ink), histogram(6, ink), histogram(7, ink), histogram(8, ink)};
    // The shadows clip cuts the top of each ink histogram.
    ComputeAutoLevels(perChannel(0.5f, 0.0f), ChannelSet(0x1e0), hs, levels);
    EXPECT_EQ(levels[5].SrcDark, 0.0f);
    EXPECT_FLOAT_EQ(levels[5].SrcLight, 200.0f / 256.0f);
    // The same on RGB cuts the bottom.
    Levels rgb;
    // From the bottom, bin 10 brings the sum to 10, short of 50, and bin 200 passes it. The zero
    // highlights clip leaves the light end at bin 255.
    ComputeAutoLevels(perChannel(0.5f, 0.0f), ChannelSet(0x1c), {histogram(2, ink)}, rgb);
    EXPECT_FLOAT_EQ(rgb[2].SrcDark, 200.0f / 256.0f);
    EXPECT_FLOAT_EQ(rgb[2].SrcLight, 255.0f / 256.0f);
    EXPECT_EQ(levels[8].SrcDark, 0.25f);
    Levels onlyBlack;
    // Black as the only requested channel yields no entry at all, though histograms for all four
    // inks are passed.
    ComputeAutoLevels(perChannel(0.1f, 0.1f), ChannelSet(1u << 8), hs, onlyBlack);
    EXPECT_TRUE(onlyBlack.empty());
}

// Algorithm 1 merges channels and 2 treats each by itself.
TEST(AutoLevels, MonochromaticMerges)
{
    const std::vector<Histogram> rgb = {histogram(2, oneBin(20, 1000)), histogram(3, oneBin(40, 1000)),
                                        histogram(4, oneBin(80, 1000))};
    sACCParams mono = perChannel(0.5f, 0.5f);
    mono.Algorithm = 1;
    Levels levels;
    ComputeAutoLevels(mono, ChannelSet(0x1c), rgb, levels);
    // The merge weighs the three clip points: 6 + 23.6 + 8.8 = 38.4, and 38.4 / 256 = 0.15. All
    // three channels must get this same value, which keeps neutral colours neutral.
    const double d = (0.3 * 20 + 0.59 * 40 + 0.11 * 80) / 256.0;
    for (int id = 2; id <= 4; ++id) {
        EXPECT_NEAR(levels[id].SrcDark, d, 1e-6) << id;
        EXPECT_NEAR(levels[id].SrcLight, d, 1e-6) << id;
    }
    const std::vector<Histogram> lab = {histogram(9, oneBin(30, 1000)), histogram(10, oneBin(60, 1000)),
                                        histogram(11, oneBin(90, 1000))};
    Levels labMono, labPer;
    ComputeAutoLevels(mono, ChannelSet(0xe00), lab, labMono);
    ComputeAutoLevels(perChannel(0.5f, 0.5f), ChannelSet(0xe00), lab, labPer);
    // For Lab the merged mode corrects channel 9 from its own histogram and leaves 10 and 11 at
    // the full range 0 to 1, whereas the per-channel mode moves them too.
    EXPECT_FLOAT_EQ(labMono[9].SrcDark, 30.0f / 256.0f);
    EXPECT_EQ(labMono[10].SrcDark, 0.0f);
    EXPECT_EQ(labMono[11].SrcLight, 1.0f);
    EXPECT_FLOAT_EQ(labPer[10].SrcDark, 60.0f / 256.0f);
    Levels greyMono, greyPer;
    ComputeAutoLevels(mono, ChannelSet(0x2), {histogram(1, oneBin(9, 1000))}, greyMono);
    ComputeAutoLevels(perChannel(0.5f, 0.5f), ChannelSet(0x2), {histogram(1, oneBin(9, 1000))}, greyPer);
    EXPECT_EQ(greyMono[1].SrcDark, greyPer[1].SrcDark);
    // Bit 13 next to RGB does not change the model, but RGB together with the grey channel matches
    // no single model and gives 0.
    EXPECT_EQ(ColorModelOfChannels(ChannelSet(0x1c | 0x2000)), 2);
    EXPECT_EQ(ColorModelOfChannels(ChannelSet(0x1c | 0x2)), 0);
    EXPECT_EQ(ColorModelOfChannels(ChannelSet(0x1000)), 5);
}

// Settings missing from the map read as algorithm 2 and a 0.1 % clip.
TEST(AutoLevels, StoredOptions)
{
    SettingsMap empty;
    sACCParams p;
    ReadACCParams(SettingsGroupRO(&empty, ""), p);
    EXPECT_EQ(p.Algorithm, 2);
    EXPECT_FLOAT_EQ(p.ShadowsClip, 0.1f);
    // 0.5 and 2.25 are exact in binary, so they can be compared for equality after being stored.
    p = {1, 0.5f, 2.25f};
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "Filters/Parameters/Levels");
        WriteACCParams(group, p);
    }
    sACCParams back;
    ReadACCParams(SettingsGroupRO(&out, "Filters/Parameters/Levels"), back);
    EXPECT_EQ(back.Algorithm, 1);
    EXPECT_EQ(back.ShadowsClip, 0.5f);
    EXPECT_EQ(back.HighlightsClip, 2.25f);
    // back still holds 1, 0.5 and 2.25 here, so the checks show that bad values are replaced and
    // not skipped: an unknown algorithm becomes 2, a negative clip 0, and an infinite one the
    // default 0.1.
    SettingsMap hostile;
    hostile.setValue("Auto/Algorithm", 77);
    hostile.setValue("Auto/ShadowsClip", -3.0);
    hostile.setValue("Auto/HighlightsClip", std::numeric_limits<double>::infinity());
    ReadACCParams(SettingsGroupRO(&hostile, ""), back);
    EXPECT_EQ(back.Algorithm, 2);
    EXPECT_EQ(back.ShadowsClip, 0.0f);
    EXPECT_FLOAT_EQ(back.HighlightsClip, 0.1f);
}

} // namespace
} // namespace AutoLevelsTestDetail
