// Tone-curve tables: spline tables against scipy's natural cubic spline, the
// worked two-point table, free-hand resampling, the lookups at every sample
// type (with out-of-range and NaN floats), table sets with the composite
// composed after each channel, matching, and the stored form of curve maps.

#include "document/adjustments/CurveTables.h"
#include "document/adjustments/CurvesLevels.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace CurveTablesTestDetail {
namespace {

using namespace Pelor::Document;
using Pelor::DataStorage::CurvesLUT;
using Pelor::DataStorage::LookupCurve;

// Leaves SplineMode untouched and so relies on a default CurveSpline being in spline mode. The
// points are moved in unsorted and unchecked, which lets tests pass duplicates or falling x values
// straight to the table builder.
CurveSpline spline(std::vector<CurveSpline::Point> points)
{
    CurveSpline c;
    c.Points = std::move(points);
    return c;
}

// Switches to sample mode and leaves Points empty, so a table built from this curve can only come
// from the samples.
CurveSpline freeHand(std::vector<float> samples)
{
    CurveSpline c;
    c.SplineMode = false;
    c.Samples = std::move(samples);
    return c;
}

// Builds the table for sample type T and returns a copy, since the LUT itself dies here. A size of
// 0 lets the type or the sample count decide the length; any other value is a request that spline
// tables may cap.
template <class T>
std::vector<T> tableOf(const CurveSpline& curve, int size)
{
    CurvesLUT<T> lut(curve);
    lut.Build(size);
    return lut.table();
}

TEST(CurveTables, IdentityCurvesHaveNoTable)
{
    // An empty table stands for the identity. It results from fewer than two points, even if the
    // single point is off the diagonal, from the two diagonal corners, from corners only 1e-7 away
    // from them, and from a free-hand curve without samples.
    EXPECT_TRUE(tableOf<uint8_t>(spline({}), 0).empty());
    EXPECT_TRUE(tableOf<uint8_t>(spline({{0.3f, 0.7f}}), 0).empty());
    EXPECT_TRUE(tableOf<uint16_t>(spline({{0.0f, 0.0f}, {1.0f, 1.0f}}), 0).empty());
    EXPECT_TRUE(tableOf<float>(spline({{1e-7f, 0.0f}, {1.0f, 1.0f - 1e-7f}}), 0).empty());
    EXPECT_TRUE(tableOf<float>(freeHand({}), 0).empty());
    // A first point raised to 0.1 is far beyond the tolerance, so this curve counts as a real
    // change.
    EXPECT_FALSE(spline({{0.0f, 0.1f}, {1.0f, 1.0f}}).IsIdentity());
}

TEST(CurveTables, TwoPointsFlattenBothEnds)
{
    // The end points fall in entries int(0.25 * 255) = 63 and int(0.75 * 255) = 191, and the ramp
    // runs between those whole entries, not between the exact x values. Each step adds 0.8 / 128 =
    // 0.00625, so entry 64 holds 0.10625 * 255 = 27.09, stored as 27, and entry 128 holds 0.50625
    // * 255 = 129.09, stored as 129.
    const std::vector<uint8_t> t = tableOf<uint8_t>(spline({{0.25f, 0.1f}, {0.75f, 0.9f}}), 0);
    ASSERT_EQ(t.size(), 256u);
    // The flat part includes entry 63 itself: 0.1 * 255 = 25.5 is rounded up to 26, where
    // truncation would give 25.
    for (int i = 0; i <= 63; ++i)
        EXPECT_EQ(t[i], 26) << i;
    EXPECT_EQ(t[64], 27);
    EXPECT_EQ(t[128], 129);
    EXPECT_EQ(t[190], 228);
    for (int i = 191; i <= 255; ++i)
        EXPECT_EQ(t[i], 230) << i;
}

// Spline tables of three and more points at 8 and 16 bits and float against
// scipy's CubicSpline with natural ends, evaluated in double precision.
TEST(CurveTables, SplineTablesFollowTheNaturalCubicSpline)
{
    // The cases cover a plain bend, end points inside 0..1 that leave flat parts on both sides, a
    // zigzag between the limits, and very steep pieces only 0.01 wide next to a long flat one.
    const std::vector<std::vector<CurveSpline::Point>> cases = {
        {{0.0f, 0.0f}, {0.5f, 0.7f}, {1.0f, 1.0f}},
        {{0.1f, 0.2f}, {0.3f, 0.1f}, {0.6f, 0.9f}, {0.9f, 0.8f}},
        {{0.0f, 1.0f}, {0.2f, 0.0f}, {0.4f, 1.0f}, {0.6f, 0.0f}, {0.8f, 1.0f}, {1.0f, 0.0f}},
        {{0.0f, 0.05f}, {0.01f, 0.5f}, {0.99f, 0.5f}, {1.0f, 0.95f}},
    };
    QByteArray input;
    for (const auto& pts : cases) {
        // Nine significant digits are enough to restore a 32-bit float exactly, so scipy works on
        // the same coordinates as the table. Each case becomes one line of alternating x and y.
        for (const auto& p : pts)
            input += QByteArray::number(double(p.X), 'g', 9) + ' ' + QByteArray::number(double(p.Y), 'g', 9) + ' ';
        input += '\n';
    }
    // The flat ends are located in 32-bit float on purpose, because a double product could
    // truncate to a neighbouring entry. With x = 0.1 and 256 entries the spline starts at entry
    // 25, which lies at 0.098, slightly left of the point, so scipy extrapolates there.
    static const char* kScript = R"(
import sys
import numpy as np
from scipy.interpolate import CubicSpline
for line in sys.stdin:
    v = [float(s) for s in line.split()]
    if not v:
        continue
    x, y = np.array(v[0::2]), np.array(v[1::2])
    s = CubicSpline(x, y, bc_type='natural')
    for n in (256, 4096):
        # The table's ends are flat from the entries the end points fall in.
        i = np.arange(n)
        m = np.float32(n - 1)
        p0 = int(np.float32(x[0]) * m)
        pn = int(np.float32(x[-1]) * m)
        out = np.clip(s(i / (n - 1)), 0, 1)
        out[i < p0] = y[0]
        out[i >= pn] = y[-1]
        print(' '.join('%.9f' % u for u in out))
)";
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kScript, input, {"numpy", "scipy"});
    // A non-empty reason means the oracle could not be used, so the test is skipped; a script that
    // ran and failed is an error instead.
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(cases.size() * 2));
    for (size_t c = 0; c < cases.size(); ++c) {
        const QList<QByteArray> ref8 = lines[int(2 * c)].split(' ');
        const QList<QByteArray> ref16 = lines[int(2 * c + 1)].split(' ');
        const std::vector<uint8_t> t8 = tableOf<uint8_t>(spline(cases[c]), 0);
        const std::vector<uint16_t> t16 = tableOf<uint16_t>(spline(cases[c]), 0);
        const std::vector<float> tf = tableOf<float>(spline(cases[c]), 0);
        ASSERT_EQ(t8.size(), 256u);
        ASSERT_EQ(t16.size(), 4096u);
        ASSERT_EQ(tf.size(), 4096u);
        for (int i = 0; i < 256; ++i)
            EXPECT_NEAR(t8[i], ref8[i].toDouble() * 255.0, 1.0) << "case " << c << " entry " << i;
        // The 4096-entry reference serves both the 16-bit and the float table, since both have
        // that length at size 0. It holds values in 0..1, so only the integer table needs scaling.
        for (int i = 0; i < 4096; ++i) {
            EXPECT_NEAR(t16[i], ref16[i].toDouble() * 65535.0, 2.0) << "case " << c << " entry " << i;
            EXPECT_NEAR(tf[i], ref16[i].toDouble(), 2e-5) << "case " << c << " entry " << i;
        }
    }
}

TEST(CurveTables, SizesFollowTheSampleType)
{
    // For splines, size 0 means 256 entries at 8 bits and 4096 at the other types. Smaller
    // requests are honoured, while larger ones are capped by type: 300 becomes 256 for bytes and
    // 20000 becomes 4096 for floats, yet 16-bit tables accept 16384.
    const CurveSpline s = spline({{0.0f, 0.2f}, {0.5f, 0.3f}, {1.0f, 0.9f}});
    EXPECT_EQ(tableOf<uint8_t>(s, 0).size(), 256u);
    EXPECT_EQ(tableOf<uint8_t>(s, 100).size(), 100u);
    EXPECT_EQ(tableOf<uint8_t>(s, 300).size(), 256u);
    EXPECT_EQ(tableOf<float>(s, 1000).size(), 1000u);
    EXPECT_EQ(tableOf<float>(s, 20000).size(), 4096u);
    EXPECT_EQ(tableOf<uint16_t>(s, 16384).size(), 16384u);
    // Free-hand curves follow other rules: the float table takes the full 20000 entries asked for,
    // and size 0 keeps the number of samples.
    const CurveSpline f = freeHand({0.0f, 0.5f, 1.0f});
    EXPECT_EQ(tableOf<float>(f, 20000).size(), 20000u);
    EXPECT_EQ(tableOf<float>(f, 0).size(), 3u);
    // A resampled table of one entry takes the first sample, with no
    // division by zero.
    const std::vector<float> one = tableOf<float>(freeHand({0.25f, 0.75f}), 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], 0.25f);
}

TEST(CurveTables, FreeHandTablesResampleLinearly)
{
    std::vector<float> samples(128);
    for (int k = 0; k < 128; ++k)
        samples[k] = float(std::sin(k / 127.0 * 1.5));
    const std::vector<float> t = tableOf<float>(freeHand(samples), 500);
    ASSERT_EQ(t.size(), 500u);
    for (int i = 0; i < 500; ++i) {
        // Entry i is mapped so that both ends coincide: entry 499 lands on sample 127 exactly.
        // Entry 250 lands at 63.63 and mixes samples 63 and 64.
        const double g = i / 499.0 * 127.0;
        const int h = int(g);
        // The last position has no right-hand neighbour, so it takes the final sample directly
        // instead of reading samples[128].
        const double ref = h >= 127 ? samples[127] : samples[h] + (g - h) * (samples[h + 1] - samples[h]);
        EXPECT_NEAR(t[i], ref, 1e-6) << i;
    }
    // A table of 128 samples on 8-bit input is interpolated: 255 gives the
    // last sample, 0 the first.
    const std::vector<uint8_t> t8 = tableOf<uint8_t>(freeHand(samples), 0);
    ASSERT_EQ(t8.size(), 128u);
    EXPECT_EQ(LookupCurve(t8, uint8_t(255)), t8[127]);
    EXPECT_EQ(LookupCurve(t8, uint8_t(0)), t8[0]);
}

// Every lookup against linear interpolation in double precision over the
// whole input range; floats outside 0..1 and NaN stay inside the table.
TEST(CurveTables, LookupsInterpolateInsideTheTable)
{
    // With size 0 the tables keep 777 entries, a length that matches neither 256 nor 4096, so the
    // lookups must scale the input to the table's own length.
    std::vector<float> samples(777);
    for (size_t k = 0; k < samples.size(); ++k)
        samples[k] = float(k) / 776.0f * float(k) / 776.0f;
    const CurveSpline curve = freeHand(samples);
    // Maps u = 1 to the last entry, where there is no next entry to blend with, so the last value
    // is returned as it is. The table must not be empty, because size() - 1 would wrap around.
    const auto reference = [&](const auto& t, double u) {
        const double g = u * double(t.size() - 1);
        const size_t idx = std::min(size_t(g), t.size() - 1);
        if (idx + 1 >= t.size())
            return double(t.back());
        return double(t[idx]) + (g - double(idx)) * (double(t[idx + 1]) - double(t[idx]));
    };

    const std::vector<uint8_t> t8 = tableOf<uint8_t>(curve, 0);
    for (int v = 0; v < 256; ++v)
        EXPECT_NEAR(LookupCurve(t8, uint8_t(v)), reference(t8, v / 255.0), 1.0) << v;

    const std::vector<uint16_t> t16 = tableOf<uint16_t>(curve, 0);
    for (int v = 0; v < 65536; ++v)
        // The position truncates to 1/16 of an entry, the result to an integer.
        ASSERT_NEAR(LookupCurve(t16, uint16_t(v)), reference(t16, v / 65535.0), 3.0) << v;

    // The extreme inputs must return the end entries exactly, with no loss from integer
    // interpolation.
    const std::vector<uint16_t> s16 = tableOf<uint16_t>(spline({{0.0f, 0.1f}, {0.4f, 0.3f}, {1.0f, 0.9f}}), 0);
    ASSERT_EQ(s16.size(), 4096u);
    EXPECT_EQ(LookupCurve(s16, uint16_t(65535)), s16[4095]);
    EXPECT_EQ(LookupCurve(s16, uint16_t(0)), s16[0]);

    const std::vector<float> tf = tableOf<float>(curve, 0);
    for (float u : {0.0f, 0.1f, 0.33f, 0.999f, 1.0f})
        EXPECT_NEAR(LookupCurve(tf, u), reference(tf, u), 1e-6) << u;
    // NaN must end at the front entry like negative input, because converting it to an index
    // without a guard would be undefined behaviour.
    EXPECT_EQ(LookupCurve(tf, -0.25f), tf.front());
    EXPECT_EQ(LookupCurve(tf, std::numeric_limits<float>::quiet_NaN()), tf.front());
    EXPECT_EQ(LookupCurve(tf, -std::numeric_limits<float>::infinity()), tf.front());
    EXPECT_EQ(LookupCurve(tf, 1.5f), tf.back());
    EXPECT_EQ(LookupCurve(tf, std::numeric_limits<float>::infinity()), tf.back());
}

TEST(CurveTables, SplineKnotsOfDuplicatePointsAreDropped)
{
    // Points at one x and points out of order would divide by zero in the
    // spline; the table is built from the points that strictly increase.
    const std::vector<uint8_t> t =
        tableOf<uint8_t>(spline({{0.0f, 0.0f}, {0.5f, 0.2f}, {0.5f, 0.9f}, {0.4f, 0.1f}, {1.0f, 1.0f}}), 0);
    // The second 0.5 is dropped because it equals the last kept x, and 0.4 because it lies behind
    // it; the first point at an x wins, so 0.2 survives and 0.9 does not.
    const std::vector<uint8_t> ref = tableOf<uint8_t>(spline({{0.0f, 0.0f}, {0.5f, 0.2f}, {1.0f, 1.0f}}), 0);
    EXPECT_EQ(t, ref);
    std::vector<SplineKnot> knots;
    // An empty list has no knots to build, so it is reported by an exception instead of an empty
    // result.
    EXPECT_THROW(BuildNaturalSpline({}, knots), std::length_error);
}

TEST(CurveTables, SetsComposeTheCompositeAfterEachChannel)
{
    // Key 0 is the composite, 2 red and 3 an identity channel. The composite maps u to 0.2 + 0.6u.
    ChannelCurves curves;
    curves[0] = spline({{0.0f, 0.2f}, {1.0f, 0.8f}});
    curves[2] = spline({{0.0f, 1.0f}, {1.0f, 0.0f}});
    curves[3] = CurveSpline();
    CurveTableSet set;
    BuildCurvesLUTs<uint8_t>(set, curves, 0);
    ASSERT_EQ(set.size(), 3u);
    const auto* composite = TableOf<uint8_t>(set, 0);
    const auto* red = TableOf<uint8_t>(set, 2);
    ASSERT_TRUE(composite && red);
    // Red inverts, then the composite compresses to 0.2..0.8.
    EXPECT_EQ(red->table()[0], 204);
    EXPECT_EQ(red->table()[255], 51);
    // The identity channel shares the composite's table.
    EXPECT_EQ(set[3].get(), set[0].get());
    // Asking for a sample type other than the one the set was built with yields null, so callers
    // must check the pointer.
    EXPECT_EQ(TableOf<uint16_t>(set, 2), nullptr);

    EXPECT_TRUE(CurvesLUTsMatch(set, curves));
    ChannelCurves changed = curves;
    changed[2].Points[1].Y = 0.1f;
    EXPECT_FALSE(CurvesLUTsMatch(set, changed));
    changed = curves;
    // Adding a channel breaks the match even though its curve is the identity, as the set of keys
    // is compared too.
    changed[4] = CurveSpline();
    EXPECT_FALSE(CurvesLUTsMatch(set, changed));
    EXPECT_TRUE(CurvesLUTsMatch(CurveTableSet(), ChannelCurves()));

    // Without a composite an identity channel has no table.
    ChannelCurves alone;
    alone[3] = CurveSpline();
    // The set still holds the three tables from above; building again must replace them, not add
    // to them.
    BuildCurvesLUTs<float>(set, alone, 0);
    EXPECT_TRUE(set.empty());
}

TEST(CurveTables, EqualityWithinAMillionth)
{
    const CurveSpline a = spline({{0.0f, 0.1f}, {1.0f, 0.9f}});
    CurveSpline b = a;
    // The two changes add up: after the second one the difference is about 5.5e-6, above the
    // limit. The numbers passed beside the curves must also agree.
    b.Points[0].Y += 5e-7f;
    EXPECT_TRUE(CurveSplinesEqual(1, a, 1, b));
    EXPECT_FALSE(CurveSplinesEqual(1, a, 2, b));
    b.Points[0].Y += 5e-6f;
    EXPECT_FALSE(CurveSplinesEqual(1, a, 1, b));
    CurveSpline c = a;
    c.SplineMode = false;
    EXPECT_FALSE(CurveSplinesEqual(1, a, 1, c));
}

// ---- Stored form of curve maps ----

struct StoredCurveCase {
    const char* name;
    // Keys are relative to the channel's group, and a later entry with the same key overwrites an
    // earlier one when stored.
    std::vector<std::pair<QString, QVariant>> keys;
    // Stays empty when too little survives for the channel to be kept.
    ChannelCurves expected;
};

TEST(CurveStorage, WriteThenReadGivesTheMapBack)
{
    ChannelCurves curves;
    curves[0] = spline({{0.0f, 0.1f}, {0.5f, 0.6f}, {1.0f, 0.9f}});
    curves[3] = freeHand({0.0f, 0.25f, 1.0f});
    // A free-hand curve may still carry points, and these are written alongside its samples.
    curves[3].Points = {{0.2f, 0.3f}};
    curves[4] = CurveSpline(); // identity: not written
    Pelor::SettingsMap store;
    {
        Pelor::SettingsGroupRW group(&store, "Adj");
        Adjustment_Curves::WriteChannels(curves, group);
    }
    EXPECT_FALSE(store.contains("Adj/Channels/Blue"));
    EXPECT_EQ(store.value("Adj/Channels/Green/Curves/size").toInt(), 3);
    // Stored entries count from 1, so Points/2 is the middle point at x = 0.5.
    EXPECT_EQ(store.value("Adj/Channels/(None)/Points/2/X").toDouble(), 0.5);
    ChannelCurves back;
    Adjustment_Curves::ReadChannels(back, Pelor::SettingsGroupRO(&store, "Adj"));
    // The identity on blue was never written and cannot come back, so it has to leave the expected
    // map before the comparison.
    curves.erase(4);
    EXPECT_TRUE(ChannelCurvesEqual(back, curves));

    Adjustment_Curves adj;
    adj.curves = curves;
    Pelor::SettingsMap store2;
    {
        Pelor::SettingsGroupRW group(&store2, "Layer");
        adj.WriteParams(group);
    }
    Adjustment_Curves read;
    read.ReadParams(Pelor::SettingsGroupRO(&store2, "Layer"));
    EXPECT_TRUE(read.IsEqual(&adj));
}

TEST(CurveStorage, ReadingStopsAtTheFirstBadEntry)
{
    // Writes the size first and numbers the points from 1, as the stored form does. The announced
    // size counts the bad points as well, so the reader has to stop on content.
    const auto points = [](std::vector<std::pair<double, double>> p) {
        std::vector<std::pair<QString, QVariant>> keys;
        keys.push_back({"Points/size", int(p.size())});
        for (size_t i = 0; i < p.size(); ++i) {
            keys.push_back({QString("Points/%1/X").arg(i + 1), p[i].first});
            keys.push_back({QString("Points/%1/Y").arg(i + 1), p[i].second});
        }
        return keys;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Everything after the first bad entry is lost, even valid points such as x = 0.9. In the
    // second case only one point remains, which is no curve, so the channel is missing from the
    // result.
    std::vector<StoredCurveCase> cases = {
        {"x not increasing", points({{0.2, 0.1}, {0.5, 0.6}, {0.4, 0.7}, {0.9, 0.9}}),
         {{2, spline({{0.2f, 0.1f}, {0.5f, 0.6f}})}}},
        {"y above 1", points({{0.0, 0.1}, {0.5, 1.5}, {0.9, 0.9}}), {}},
        {"NaN x", points({{0.0, 0.1}, {0.3, 0.4}, {nan, 0.5}, {0.9, 0.9}}),
         {{2, spline({{0.0f, 0.1f}, {0.3f, 0.4f}})}}},
        {"samples cut at -0.1",
         {{"SplineMode", false},
          {"Curves/size", 4},
          {"Curves/1/M", 0.0},
          {"Curves/2/M", 0.5},
          {"Curves/3/M", -0.1},
          {"Curves/4/M", 1.0}},
         {{2, freeHand({0.0f, 0.5f})}}},
    };
    StoredCurveCase text{"text for a number", points({{0.0, 0.1}, {0.5, 0.5}, {0.7, 0.8}}),
                         {{2, spline({{0.0f, 0.1f}, {0.5f, 0.5f}})}}};
    // Replaces the valid 0.7 stored earlier under this key, so the third point is rejected for its
    // type and two points remain.
    text.keys.push_back({"Points/3/X", "zero"});
    cases.push_back(text);
    for (const StoredCurveCase& c : cases) {
        Pelor::SettingsMap store;
        for (const auto& [key, value] : c.keys)
            store.setValue("Channels/Red/" + key, value);
        ChannelCurves back;
        Adjustment_Curves::ReadChannels(back, Pelor::SettingsGroupRO(&store, ""));
        EXPECT_TRUE(ChannelCurvesEqual(back, c.expected)) << c.name;
    }
}

TEST(CurveStorage, GroupsOfNonColourChannelsAndHugeListsAreRefused)
{
    Pelor::SettingsMap store;
    store.setValue("Channels/Alpha/Points/size", 2);
    store.setValue("Channels/Alpha/Points/1/X", 0.0);
    store.setValue("Channels/Alpha/Points/1/Y", 0.5);
    store.setValue("Channels/Alpha/Points/2/X", 1.0);
    store.setValue("Channels/Alpha/Points/2/Y", 0.5);
    store.setValue("Channels/Unknown/Points/size", 2);
    store.setValue("Channels/Unknown/Points/1/X", 0.0);
    store.setValue("Channels/Unknown/Points/1/Y", 0.5);
    store.setValue("Channels/Unknown/Points/2/X", 1.0);
    store.setValue("Channels/Unknown/Points/2/Y", 0.5);
    store.setValue("Channels/Blue/SplineMode", false);
    store.setValue("Channels/Blue/Curves/size", 40000);
    // Only 20000 of the announced 40000 samples are stored, and the reader keeps no more than
    // kMaxCurveEntries.
    for (int i = 1; i <= 20000; ++i)
        store.setValue(QString("Channels/Blue/Curves/%1/M").arg(i), 0.5);
    ChannelCurves back;
    Adjustment_Curves::ReadChannels(back, Pelor::SettingsGroupRO(&store, ""));
    ASSERT_EQ(back.size(), 2u);
    // An unknown name is the composite; Alpha is no colour channel.
    EXPECT_EQ(back.count(0), 1u);
    EXPECT_EQ(back.count(13), 0u);
    ASSERT_EQ(back.count(4), 1u);
    EXPECT_EQ(back[4].Samples.size(), size_t(kMaxCurveEntries));
}

// The availability rule of channel maps for the colour-model codes.
TEST(CurveStorage, AvailabilityFollowsTheChannels)
{
    struct Case {
        std::vector<int> ids;
        // Indexed by the colour-model code.
        bool codes[6];
    };
    // A code is available only if every channel in the map belongs to it. Channel 0 fits codes 2
    // and 3 and channel 1 fits code 1, so {0, 1} fits none, while an empty map fits all.
    const Case cases[] = {
        {{}, {true, true, true, true, true, true}},
        {{0}, {false, false, true, true, false, false}},
        {{0, 1}, {false, false, false, false, false, false}},
        {{1}, {false, true, false, false, false, false}},
        {{2, 3, 4}, {false, false, true, false, false, false}},
        {{0, 5, 8}, {false, false, false, true, false, false}},
        {{9, 11}, {false, false, false, false, true, false}},
        {{12}, {false, false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        Adjustment_Curves curves;
        Adjustment_Levels levels;
        for (int id : c.ids) {
            // Neither the flat curve nor a gamma of 2 is an identity, so both maps hold real
            // changes and must give the same answers.
            curves.curves[id] = spline({{0.0f, 0.5f}, {1.0f, 0.5f}});
            levels.levels[id].Gamma = 2.0f;
        }
        for (int code = 0; code <= 5; ++code) {
            EXPECT_EQ(curves.IsAvailable(code), c.codes[code]) << "code " << code << " first id "
                                                               << (c.ids.empty() ? -1 : c.ids[0]);
            EXPECT_EQ(levels.IsAvailable(code), c.codes[code]) << "code " << code;
        }
    }
}

} // namespace
} // namespace CurveTablesTestDetail
