// Effect contours: the tables of every preset (corner pieces and the start
// ramp included) against scipy's natural cubic spline, the contour pass at
// every mask type with range and noise against a Python reference, the
// preset names, the stored form and malformed stored points.

#include "document/effects/EffectContour.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>

namespace EffectContourTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::DataStorage;

// The contour table as the Part builds it, in double precision with scipy:
// the natural spline through all points with flat ends, then every piece
// between corner points again (straight for two points), then the identity
// ramp for an identity curve and the start ramp.
const char* kContourScript = R"(
import sys
import numpy as np
from scipy.interpolate import CubicSpline

def spline_table(x, y):
    n = 256
    i = np.arange(n)
    m = np.float32(n - 1)
    if len(x) == 2 and abs(x[0]) <= 1e-6 and abs(y[0]) <= 1e-6 and abs(x[1] - 1) <= 1e-6 and abs(y[1] - 1) <= 1e-6:
        return None
    p0 = int(np.float32(x[0]) * m)
    pn = int(np.float32(x[-1]) * m)
    if len(x) == 2:
        out = np.zeros(n)
        if pn > p0:
            out[p0:pn] = y[0] + (i[p0:pn] - p0) * (y[1] - y[0]) / (pn - p0)
    else:
        out = np.clip(CubicSpline(x, y, bc_type='natural')(i / (n - 1)), 0, 1)
    out[i < p0] = y[0]
    out[i >= pn] = y[-1]
    return out

def rnd(v):
    return int(np.trunc(v + 0.5)) if v >= 0 else int(np.trunc(v - 0.5))

for line in sys.stdin:
    v = line.split()
    if not v:
        continue
    start = v[0] == '1'
    pts = [float(s) for s in v[1:]]
    x, y, s = np.array(pts[0::3]), np.array(pts[1::3]), [int(f) for f in pts[2::3]]
    t = spline_table(x, y)
    if len(s) >= 3 and any(f == 0 for f in s[1:-1]):
        a = 0
        for b in range(1, len(s)):
            if b + 1 < len(s) and s[b] != 0:
                continue
            ia, ib = rnd(255 * x[a]), rnd(255 * x[b])
            if ia < ib:
                if b - a == 1:
                    for j in range(ib - ia + 1):
                        t[ia + j] = j * (y[b] - y[a]) / (ib - ia) + y[a]
                else:
                    t[ia:ib + 1] = spline_table(x[a:b + 1], y[a:b + 1])[ia:ib + 1]
            a = b
    if t is None:
        t = np.arange(256) / 255.0
    if start and t[0] != 0:
        for k in range(26):
            t[k] = min(t[k], k / 26.0)
    print(' '.join('%.9f' % u for u in t))
)";

QByteArray contourLine(const EffectContour& c, bool startAtZero)
{
    QByteArray line = startAtZero ? "1" : "0";
    for (size_t i = 0; i < c.points.size(); ++i)
        line += ' ' + QByteArray::number(double(c.points[i].X), 'g', 9) + ' ' +
                QByteArray::number(double(c.points[i].Y), 'g', 9) + ' ' + QByteArray::number(int(c.smooth[i]));
    return line + '\n';
}

Pelor::Test::PythonRun runOracle(const char* script, const QByteArray& input)
{
    return Pelor::Test::runPython(QString::fromLatin1(script), input, {"numpy", "scipy"});
}

// Every preset, with and without the start ramp, and a custom corner curve.
TEST(EffectContour, TablesFollowTheNaturalSplineAndCornerPieces)
{
    std::vector<std::pair<EffectContour, bool>> cases;
    for (int p = 0; p < kContourPresetCount; ++p)
        for (bool start : {false, true}) {
            EffectContour c;
            c.SetPreset(p);
            cases.emplace_back(c, start);
        }
    EffectContour custom;
    custom.points = {{0.1f, 0.9f}, {0.3f, 0.2f}, {0.45f, 0.6f}, {0.8f, 0.3f}, {0.9f, 0.8f}};
    custom.smooth = {1, 1, 0, 1, 1};
    cases.emplace_back(custom, true);
    QByteArray input;
    for (const auto& [c, start] : cases)
        input += contourLine(c, start);
    const Pelor::Test::PythonRun run = runOracle(kContourScript, input);
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(cases.size()));
    for (size_t k = 0; k < cases.size(); ++k) {
        const std::vector<float> t = BuildContourLUT(cases[k].first, cases[k].second)->table();
        const QList<QByteArray> ref = lines[int(k)].split(' ');
        ASSERT_EQ(t.size(), 256u);
        ASSERT_EQ(ref.size(), 256);
        for (int i = 0; i < 256; ++i)
            // The spline is solved in single precision.
            ASSERT_NEAR(t[size_t(i)], ref[i].toDouble(), 3e-5)
                << cases[k].first.name.toStdString() << (cases[k].second ? " from zero" : "") << " entry " << i;
    }
}

// The worked cases of the start ramp and the straight pieces.
TEST(EffectContour, StartRampAndStraightPieces)
{
    EffectContour cone;
    cone.SetPreset(2); // "Cone - Inverted" starts at 1
    const std::vector<float> t = BuildContourLUT(cone, true)->table();
    const std::vector<float> plain = BuildContourLUT(cone, false)->table();
    for (int i = 0; i <= 25; ++i)
        EXPECT_FLOAT_EQ(t[size_t(i)], std::min(plain[size_t(i)], float(i) / 26.0f)) << i;
    EXPECT_FLOAT_EQ(t[0], 0.0f);
    for (int i = 26; i < 256; ++i)
        EXPECT_EQ(t[size_t(i)], plain[size_t(i)]) << i;

    EffectContour saw;
    saw.SetPreset(11); // "Sawtooth 1": straight between (0,0) (0.25,0.5) (0.5,0) ...
    const std::vector<float> s = BuildContourLUT(saw, false)->table();
    EXPECT_NEAR(s[32], 32.0 * 0.5 / 64.0, 1e-6); // 0 .. 64 rises to 0.5
    EXPECT_NEAR(s[64], 0.5, 1e-6);
    EXPECT_NEAR(s[96], 0.5 - (96.0 - 64.0) * 0.5 / 64.0, 1e-6);
    EXPECT_NEAR(s[128], 0.0, 1e-6);

    EffectContour linear;
    const std::vector<float> id = BuildContourLUT(linear, true)->table();
    for (int i = 0; i < 256; ++i)
        ASSERT_FLOAT_EQ(id[size_t(i)], float(i) / 255.0f) << i;
}

TEST(EffectContour, PresetNamesAndLookup)
{
    struct Row {
        const char* name;
        int index;
    } rows[] = {
        {"Linear", 0}, {"Cone", 1}, {"Cone - Inverted", 2}, {"Cove - Deep", 3}, {"Cove - Shallow", 4},
        {"Gaussian", 5}, {"Half Round", 6}, {"Ring", 7}, {"Ring - Double", 8},
        {"Rolling Slope - Descending", 9}, {"Rounded Steps", 10}, {"Sawtooth 1", 11},
        {"3=Gaussian", 5}, {"x=Ring=y", 7}, {"Gaussian=3", -1}, {"gaussian", -1}, {"Custom", -1}, {"=", -1},
    };
    for (const Row& r : rows)
        EXPECT_EQ(FindContourPreset(QString::fromLatin1(r.name)), r.index) << r.name;
    for (int i = 0; i < kContourPresetCount; ++i)
        EXPECT_EQ(FindContourPreset(ContourPresetName(i)), i);
    EXPECT_EQ(ContourPresetName(12), "Custom");
    EXPECT_EQ(ContourPresetName(-1), "Custom");
    EXPECT_EQ(ContourBaseName("a=b=c"), "b");
    EXPECT_EQ(ContourBaseName("a=="), "a==");

    EffectContour c;
    c.noise = 7;
    c.antialias = true;
    c.SetPreset(12);
    EXPECT_EQ(c.name, "Linear");
    c.SetPreset(-1);
    EXPECT_TRUE(c.IsLinear());
    EXPECT_EQ(c.noise, 7);
    EXPECT_TRUE(c.antialias);
    c.SetPreset(11);
    EXPECT_TRUE(c.AllCorners());
    EXPECT_FALSE(c.IsLinear());
    c.SetPreset(10);
    EXPECT_FALSE(c.AllCorners());
}

TEST(EffectContour, StoredFormRoundTripsAndMalformedPointsAreDropped)
{
    for (int p = 0; p < kContourPresetCount; ++p) {
        EffectContour c;
        c.SetPreset(p);
        c.noise = 40;
        c.antialias = p % 2 == 1;
        SettingsMap store;
        SettingsGroupRW group(&store, QStringLiteral("E"));
        c.WriteParams(group);
        EffectContour back;
        back.ReadParams(SettingsGroupRO(&store, QStringLiteral("E")));
        // Hundredths are exact for every preset coordinate.
        EXPECT_TRUE(back.IsEqual(c)) << p;
    }

    struct Row {
        QStringList stored;
        std::vector<CurveSpline::Point> points;
        std::vector<uint8_t> smooth;
    } rows[] = {
        // The identity written by hand reads back as linear.
        {{"0/0/true", "100/100/true"}, {{0, 0}, {1, 1}}, {1, 1}},
        // Past 1, negative, equal x and a repeated x go with their flags.
        {{"0/0/true", "150/20/false", "30/-5/true", "40/60/false", "40/70/true", "100/100/true"},
         {{0, 0}, {0.4f, 0.6f}, {1, 1}},
         {1, 0, 1}},
        // A two-part entry keeps the point it replaces (here the default
        // curve's (1, 1)); the last point then no longer increases.
        {{"0/10/true", "50/50", "100/90/false"}, {{0, 0.1f}, {1, 1}}, {1, 1}},
        // Fewer than two good points: linear.
        {{"200/0/true", "300/0/true", "-1/5/true"}, {{0, 0}, {1, 1}}, {1, 1}},
        {{"abc/def/true", "1e9/1e9/true"}, {{0, 0}, {1, 1}}, {1, 1}},
    };
    for (const Row& r : rows) {
        SettingsMap store;
        SettingsGroupRW group(&store, QStringLiteral("E/Contour"));
        group.setValue("Points", r.stored);
        group.setValue("Noise", 1000000);
        EffectContour back;
        back.ReadParams(SettingsGroupRO(&store, QStringLiteral("E")));
        ASSERT_EQ(back.points.size(), r.points.size()) << r.stored.join(' ').toStdString();
        for (size_t i = 0; i < r.points.size(); ++i) {
            EXPECT_FLOAT_EQ(back.points[i].X, r.points[i].X);
            EXPECT_FLOAT_EQ(back.points[i].Y, r.points[i].Y);
        }
        EXPECT_EQ(back.smooth, r.smooth);
        EXPECT_EQ(back.noise, 100);
        const std::vector<float> t = BuildContourLUT(back, true)->table();
        ASSERT_EQ(t.size(), 256u);
        for (float v : t)
            ASSERT_TRUE(v >= 0.0f && v <= 1.0f);
    }

    // A contour built in code with points beyond the table stays inside it.
    EffectContour wild;
    wild.points = {{-3.0f, 0.5f}, {0.5f, 2.0f}, {0.5f, 0.1f}, {7.0f, -1.0f}};
    wild.smooth = {1, 0, 0, 1};
    const std::vector<float> t = BuildContourLUT(wild, false)->table();
    ASSERT_EQ(t.size(), 256u);
    for (float v : t)
        ASSERT_TRUE(std::isfinite(v));
}

// The contour pass over 8-bit, 16-bit and float masks with a range and noise,
// against a reference that applies the Part's formula to the table.
const char* kPassScript = R"(
import sys
import numpy as np
vals = [float(s) for s in sys.stdin.readline().split()]
table = [float(s) for s in sys.stdin.readline().split()]
rng, noise, seed, full = [int(s) for s in sys.stdin.readline().split()]
r = min(max(rng / 100.0, 0.01), 1.0)
z = min(max(noise / 100.0, 0.0), 1.0)
s = seed if noise > 0 else 1
out = []
for v in vals:
    v = max(v, 0.0)
    w = 1.0 if v >= r else v / r
    g = np.float32(w) * np.float32(255)
    k = int(g)
    if k >= 255:
        w = table[255]
    else:
        f = float(g) - k
        w = (1 - f) * table[k] + f * table[k + 1]
    if noise > 0:
        s = (s * 214013 + 2531011) & 0xffffffff
        q = ((s >> 16) & 0x7fff) * 2.0 / 32767.0 - 1.0
        w = min(max(w + q * z * min(1.0, 10.0 * v), 0.0), 1.0)
    out.append(w if full == 0 else int(np.trunc(full * w + 0.5)))
print(' '.join(repr(u) for u in out))
)";

template <class T>
void checkPass(int type, float full, int range, int noise, int preset)
{
    // Two tiles side by side, three rows: the pass goes tile by tile.
    const ISize size(100, 3);
    DataChannel mask(size, type);
    std::vector<double> inOrder;
    QByteArray vals;
    auto valueAt = [&](int x, int y) { return ((x * 37 + y * 101) % 256) / 255.0; };
    for (int y = 0; y < size.h; ++y)
        for (int x = 0; x < size.w; ++x) {
            const double v = valueAt(x, y);
            const T e = full == 0 ? T(v) : T(std::lround(v * full));
            mask.fillRect(IRect(x, y, x + 1, y + 1), &e);
        }
    std::vector<IPoint> order;
    for (int tx : {0, 1})
        for (int y = 0; y < size.h; ++y)
            for (int x = tx * 64; x < std::min(size.w, tx * 64 + 64); ++x) {
                order.push_back({x, y});
                const double stored = full == 0 ? double(float(valueAt(x, y))) : std::lround(valueAt(x, y) * full) / double(full);
                vals += QByteArray::number(stored, 'g', 17) + ' ';
            }
    ContourPass pass;
    pass.contour.SetPreset(preset);
    pass.contour.noise = noise;
    pass.range = range;
    pass.seed = 1001;
    QByteArray input = vals + '\n';
    const auto lut = BuildContourLUT(pass.contour, false);
    for (float t : lut->table())
        input += QByteArray::number(double(t), 'g', 17) + ' ';
    input += '\n' + QByteArray::number(range) + ' ' + QByteArray::number(noise) + " 1001 " +
             QByteArray::number(int(full)) + '\n';
    const Pelor::Test::PythonRun run = runOracle(kPassScript, input);
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> ref = run.output.trimmed().split(' ');
    ASSERT_EQ(ref.size(), int(order.size()));
    int cancel = 0;
    ASSERT_TRUE(ApplyContour(pass, Region(mask.rect()), mask, &cancel));
    for (size_t k = 0; k < order.size(); ++k) {
        T got{};
        DataChannel::TileReadOnly reader(&mask, mask.tileNumber(order[k].x / 64, order[k].y / 64));
        const IRect tr = mask.tileRect(reader.tileNumber());
        if (reader.state() != 0 && mask.isTileUniform(reader.tileNumber()))
            reader.uniformValue(&got);
        else
            got = static_cast<const T*>(reader.data())[(order[k].y - tr.top) * 64 + order[k].x - tr.left];
        // float rounding of the reference's arithmetic may tip an integer by 1
        ASSERT_NEAR(double(got), ref[int(k)].toDouble(), full == 0 ? 1e-5 : 1.0)
            << "type " << type << " range " << range << " noise " << noise << " at " << order[k].x << ","
            << order[k].y;
    }
}

TEST(EffectContour, PassMatchesTheReferenceAtEveryType)
{
    for (auto [range, noise, preset] : {std::tuple{100, 0, 5}, {50, 0, 1}, {100, 60, 0}, {30, 100, 10}}) {
        checkPass<uint8_t>(ElementType::UInt8, 255.0f, range, noise, preset);
        checkPass<uint16_t>(ElementType::UInt16, 65535.0f, range, noise, preset);
        checkPass<float>(ElementType::Float, 0.0f, range, noise, preset);
    }
}

TEST(EffectContour, PassEdgeCases)
{
    // Linear, no noise, full range: nothing to do.
    ContourPass pass;
    DataChannel wrong(ISize(8, 8), ElementType::UInt8);
    EXPECT_TRUE(ApplyContour(pass, Region(wrong.rect()), wrong, nullptr));

    // Noise 100 on a transparent mask keeps it transparent; uniform tiles of
    // a float mask remap once.
    DataChannel mask(ISize(130, 70), ElementType::Float);
    const float zero = 0.0f;
    mask.fillRect(mask.rect(), &zero);
    pass.contour.noise = 100;
    EXPECT_TRUE(ApplyContour(pass, Region(mask.rect()), mask, nullptr));
    float v = 1.0f;
    EXPECT_TRUE(mask.isUniform(&v));
    EXPECT_EQ(v, 0.0f);

    // Range 50: every value at or above 0.5 maps to the table's last entry.
    pass.contour.noise = 0;
    pass.contour.SetPreset(1); // "Cone" ends at 0
    pass.range = 50;
    const float half = 0.75f;
    mask.fillRect(mask.rect(), &half);
    EXPECT_TRUE(ApplyContour(pass, Region(mask.rect()), mask, nullptr));
    EXPECT_TRUE(mask.isUniform(&v));
    EXPECT_EQ(v, BuildContourLUT(pass.contour, false)->table()[255]);

    // A set cancel flag is reported.
    int cancel = 1;
    EXPECT_FALSE(ApplyContour(pass, Region(mask.rect()), mask, &cancel));
}

} // namespace
} // namespace EffectContourTestDetail
