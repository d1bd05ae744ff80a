// The emboss family: the relief of a straight edge against a Python model
// of its definition (signed distance, smoothed gradient, light), the
// plane's layout for the two composites, no NaN on a sharp star at every
// position and type (depth, border and altitude at their limits), and the
// stored form: both combiners kept apart, the older one-group form and the
// percent opacities still read, the class defaults, clamped sizes.

#include "document/effects/Emboss.h"
#include "document/effects/DropShadow.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/effects/BufferManager.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace EmbossTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::DataStorage;

std::vector<double> channelValues(const DataChannel& c)
{
    const int n = c.width() * c.height();
    std::vector<double> out(static_cast<size_t>(n));
    std::vector<float> f(static_cast<size_t>(n));
    DataChannel asFloat(c, ElementType::Float);
    // The stride is in bytes, hence four per float. The vector has no padding between rows, so the
    // stride must equal the row length exactly.
    getData(asFloat, asFloat.rect(), f.data(), unsigned(c.width() * 4), CopyThreads::Caller);
    for (int i = 0; i < n; ++i)
        out[size_t(i)] = f[size_t(i)];
    return out;
}

// Keeps the rendered plane together with the rectangle that Render takes by reference, so a test
// can look at the result after the call.
struct Rendered {
    PixelPlane target;
    IRect bounds;
};

// Renders at scale 1 over the whole coverage plane. The target and the coverage need not share an
// element type, since the type is passed on its own; the tests here pass the same one for both.
Rendered renderEmboss(const BaseEmboss& e, const DataChannel& coverage, int type)
{
    // 0x201c has bits 2, 3, 4 and 13 set: three colour channels and the highlight's opacity.
    // Channels 16 and 18 to 20 are not in the set, so where a test finds them, Render has added
    // them to the target.
    Rendered r{PixelPlane(ChannelSet(0x201cu), type, coverage.size()), IRect(coverage.rect())};
    ChannelRegions request(ChannelSet(0x201cu), Region(coverage.rect()));
    tBufferMgr<PixelPlane> buffers;
    int cancel = 0;
    e.Render(request, coverage, r.target, r.bounds, &cancel, 1.0f, &buffers);
    return r;
}

// A straight vertical edge: the relief from the definition, row by row.
const char* kEdgeScript = R"(
import sys
import numpy as np
W, E, size, angle, altitude, depth, position, up = [int(s) for s in sys.stdin.readline().split()]
f32 = np.float32
r = 2  # smooth 0
w = f32(size) if position != 1 else f32((size + 1) * 0.5)
x = np.arange(W)
# The edge point lies half a pixel right of the last opaque pixel E - 1;
# the inside of the shape is positive at every position.
s = np.clip((E - 0.5) - x, -w, w).astype(np.float64)
if not up:
    s = -s
sigma = r / 3.0
k = np.arange(13)
G = np.exp(-k * k / (2 * sigma * sigma))
m = (np.exp(-(k - 0.5) ** 2 / (2 * sigma * sigma)) + G + np.exp(-(k + 0.5) ** 2 / (2 * sigma * sigma))) / 3
d = -k * G / (sigma * sigma)
n = next((i for i in range(13) if m[i] < 1e-5), 13)
norm = m[0] + 2 * m[1:n].sum()
def at(a, i):
    return a[min(max(i, 0), W - 1)]
h = np.array([(m[0] * s[i] + sum(m[j] * (at(s, i - j) + at(s, i + j)) for j in range(1, n))) / norm for i in range(W)])
gx = np.array([sum(d[j] * (at(s, i - j) - at(s, i + j)) for j in range(1, n)) for i in range(W)])
zen = (90 - altitude) * np.pi / 180
a = angle * np.pi / 180
lx, ly, lz = -np.cos(a) * np.sin(zen), np.sin(a) * np.sin(zen), np.cos(zen)
df = 1 / (depth * 0.1)
out_h, out_s = [], []
for i in range(W):
    t = abs(s[i])
    inside = x[i] < E if position != 2 else x[i] >= E
    band = fringe = False
    if position in (0, 2):
        band = inside and t < w
        fringe = (not inside) and t < 1
    else:
        band = t < w
    c = 0.0
    if band:
        c = max(0.0, w - t) if t > w - 1 else 1.0
    elif fringe:
        c = max(0.0, 1 - t)
    u, v = gx[i] / r, 0.0
    q = u * u + v * v
    nz = np.sqrt(max(0.0, 1 - q)) * df
    dot = (nz * lz + u * lx + v * ly) / np.sqrt(nz * nz + q)
    hl, sh = c * max(0.0, dot), c * max(0.0, -dot)
    out_h.append(max(hl - sh, 0.0))
    out_s.append(max(sh - hl, 0.0))
print(' '.join('%.6f' % v for v in out_h + out_s))
)";

TEST(Emboss, StraightEdgeFollowsTheDefinition)
{
    // The shape is opaque in columns 0 to 79 and empty from column 80 on, so the edge runs down
    // the middle of the plane, far from its left and right borders.
    const int w = 160, h = 90, e = 80;
    // The first two rows differ in the light's angle alone. In the middle of the band the model
    // gives a highlight of about 0.96 at angle 0 and a shadow of about 0.73 at angle 180. Position
    // 1 halves the width: size 8 gives 4.5, so columns 76 to 83 are lit, four on each side of the
    // edge. The last row flips the sign of the distance, which turns the slope over but leaves the
    // band where it is.
    struct Row {
        int position, size, angle, altitude, depth;
        bool up;
    } rows[] = {{0, 10, 0, 30, 29, true}, {0, 10, 180, 30, 29, true}, {1, 8, 20, 45, 60, true},
                {0, 12, 0, 10, 100, false}};
    for (const Row& row : rows)
        for (int type : {ElementType::UInt8, ElementType::Float}) {
            // The coverage has the same element type as the target, so the UInt8 pass also takes
            // in the rounding of the stored result.
            DataChannel coverage(ISize(w, h), type);
            const double full = type == ElementType::UInt8 ? 255.0 : 1.0;
            const uint8_t one8 = 255;
            const float onef = 1.0f;
            // fillRect reads the value through an untyped pointer, so it must point at a variable
            // of the channel's own type. The two-way choice fits the two types of this loop; a
            // UInt16 pass would need a value of its own.
            coverage.fillRect(IRect(0, 0, e, h), type == ElementType::UInt8 ? static_cast<const void*>(&one8) : &onef);
            (void)full;
            Bevel bevel;
            // Starting from the class defaults fixes the parameters that the rows don't name, so
            // the fields set below are the whole difference.
            bevel.params = bevel.ResetToDefaults();
            bevel.params.position = row.position;
            bevel.params.size = row.size;
            // The script has this value built in as r = 2. Changing the smoothing here without
            // changing r there makes the two reliefs differ.
            bevel.params.smooth = 0;
            bevel.params.angle = row.angle;
            bevel.params.altitude = row.altitude;
            bevel.params.depth = row.depth;
            bevel.params.isUp = row.up;
            // The order must match the script's first line: width, edge, size, angle, altitude,
            // depth, position, up. Each is parsed as an integer. The height is not sent, because
            // the model computes a single row.
            const QByteArray input = QByteArray::number(w) + ' ' + QByteArray::number(e) + ' ' +
                                     QByteArray::number(row.size) + ' ' + QByteArray::number(row.angle) + ' ' +
                                     QByteArray::number(row.altitude) + ' ' + QByteArray::number(row.depth) + ' ' +
                                     QByteArray::number(row.position) + ' ' + QByteArray::number(row.up ? 1 : 0) +
                                     '\n';
            const Pelor::Test::PythonRun run =
                Pelor::Test::runPython(QString::fromLatin1(kEdgeScript), input, {"numpy"});
            // The skip leaves the whole test, not just this row. It is checked before the exit
            // code because a run that never took place has no exit code worth judging.
            if (!run.skipReason.isEmpty())
                GTEST_SKIP() << run.skipReason.toStdString();
            ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
            std::vector<double> ref;
            for (const QByteArray& t : run.output.trimmed().split(' '))
                ref.push_back(t.toDouble());
            // The script prints one row of highlights followed by one row of shadows, 320 numbers
            // here, so the shadow of column x is at w + x.
            ASSERT_EQ(ref.size(), size_t(2 * w));
            const Rendered r = renderEmboss(bevel, coverage, type);
            ASSERT_TRUE(r.target.hasChannel(ChannelId::Extra));
            ASSERT_TRUE(r.target.hasChannel(18) && r.target.hasChannel(19) && r.target.hasChannel(20));
            // Channel 13 holds the highlight's opacity and channel 16 the shadow's. They are
            // compared separately, so light that lands in the wrong one fails.
            const std::vector<double> hl = channelValues(*r.target.channel(13));
            const std::vector<double> sh = channelValues(*r.target.channel(16));
            int lit = 0;
            // The model varies along x alone, so the comparison stays 30 rows away from the top
            // and bottom of the shape, where further edges could bend the relief.
            for (int y = 30; y < 60; ++y)
                for (int x = 40; x < 120; ++x) {
                    const size_t i = size_t(y) * w + x;
                    // Two steps of an 8-bit channel are allowed, for Float as well, which leaves
                    // room for the renderer's approximations.
                    ASSERT_NEAR(hl[i], ref[size_t(x)], 2.0 / 255.0)
                        << "position " << row.position << " angle " << row.angle << " type " << type << " at " << x;
                    ASSERT_NEAR(sh[i], ref[size_t(w + x)], 2.0 / 255.0)
                        << "position " << row.position << " angle " << row.angle << " type " << type << " at " << x;
                    lit += hl[i] > 0.05 || sh[i] > 0.05;
                }
            // Two empty results would agree with each other, so this asks for visible relief. With
            // 30 equal rows, more than 100 lit pixels means at least four lit columns.
            EXPECT_GT(lit, 100);
            // The highlight colour is white, the shadow's (18..20) black.
            EXPECT_NEAR(channelValues(*r.target.channel(2))[size_t(45) * w + 75], 1.0, 1e-3);
            EXPECT_NEAR(channelValues(*r.target.channel(18))[size_t(45) * w + 75], 0.0, 1e-3);
        }
}

TEST(Emboss, SharpStarGivesNoNaNAtAnyLimit)
{
    const int w = 96, h = 96;
    // The star is built once as floats and converted for each type, so every pass starts from the
    // same shape.
    std::vector<float> star(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - 48.0, dy = y - 48.0;
            // The distance from the centre is stretched by a seven-fold wave between 0.3 and 1.7.
            // The outline at 25 therefore lies at about 14.7 pixels in the notches and would reach
            // 83 at the points, which run off the 96 pixel plane and are cut by its border.
            const double rr = std::sqrt(dx * dx + dy * dy) * (1.0 + 0.7 * std::sin(7.0 * std::atan2(dy, dx)));
            // The rim falls from 1 to 0 between 25 and 26, so a value of 25.25 gives a coverage of
            // 0.75.
            star[size_t(y) * w + x] = rr < 25 ? 1.0f : rr < 26 ? float(26 - rr) : 0.0f;
        }
    for (int type : {ElementType::UInt8, ElementType::UInt16, ElementType::Float}) {
        DataChannel coverage(ISize(w, h), ElementType::Float);
        setData(coverage, coverage.rect(), star.data(), unsigned(w * 4), CopyThreads::Caller);
        const DataChannel typed(coverage, type);
        for (int position : {0, 1, 2})
            for (auto [depth, border, altitude] : {std::tuple{0, 0, 0}, {1000, 100, 90}, {29, 50, 6}}) {
                // Stored values beyond the ranges go through ReadParams.
                SettingsMap store;
                // The settings go into a subgroup with the class's name, since ReadParams is given
                // the parent group and finds its own part below it.
                SettingsGroupRW g(&store, QStringLiteral("E/Emboss"));
                g.setValue("Depth", depth);
                g.setValue("Border", border);
                g.setValue("Altitude", altitude);
                g.setValue("Position", position);
                g.setValue("Smooth", 5);
                Emboss e;
                e.ReadParams(SettingsGroupRO(&store, QStringLiteral("E")));
                const Rendered r = renderEmboss(e, typed, type);
                // Both opacities are checked over the whole plane, including the cut points at the
                // border. An integer channel cannot hold a NaN, so the Float pass is where one
                // would show up as such.
                for (int id : {13, 16})
                    for (double v : channelValues(*r.target.channel(id)))
                        ASSERT_TRUE(std::isfinite(v) && v >= 0.0 && v <= 1.0)
                            << "type " << type << " position " << position << " depth " << depth;
            }
    }
}

TEST(Emboss, StoredFormKeepsBothCombinersAndReadsTheOlderForm)
{
    Emboss a;
    // Detach gives access for writing, and the second call keeps the mode set by the first. The
    // two combiners get different modes and opacities, so storing one over the other or swapping
    // them is noticed.
    a.params.highlightCombiner.Detach()->SetMode(BlendMode::Screen);
    a.params.highlightCombiner.Detach()->SetOpacity(0.7f);
    a.params.shadowCombiner.Detach()->SetMode(BlendMode::Multiply);
    a.params.shadowCombiner.Detach()->SetOpacity(0.4f);
    a.params.size = 21;
    a.params.isUp = false;
    a.params.gradient = 3;
    SettingsMap store;
    SettingsGroupRW out(&store, QStringLiteral("Effects"));
    a.WriteParams(out);
    Emboss b;
    b.ReadParams(SettingsGroupRO(&store, QStringLiteral("Effects")));
    // Equality covers all that the parameters compare; the getters after it check directly that
    // the first combiner is the highlight's and the second the shadow's.
    EXPECT_TRUE(b.IsEqual(&a));
    EXPECT_EQ(b.GetCombiner()->Mode(), BlendMode::Screen);
    EXPECT_EQ(b.GetCombiner2()->Mode(), BlendMode::Multiply);
    EXPECT_FLOAT_EQ(b.GetCombiner2()->Opacity(), 0.4f);

    // The older form: one set of combiner keys, percent opacities.
    SettingsMap old;
    {
        SettingsGroupRW g(&old, QStringLiteral("Effects/Bevel"));
        LayerCombiner c;
        c.SetMode(BlendMode::Multiply);
        // The keys go straight into the effect's group and name neither highlight nor shadow, so
        // the one stored mode has to turn up in both combiners.
        c.WriteParams(g);
        // Stored as whole percent: 40 must be read as an opacity of 0.4 and 90 as 0.9.
        g.setValue("HighlightOpacity", 40);
        g.setValue("ShadowOpacity", 90);
        // Size and depth lie outside their ranges on purpose and must come back as the nearest
        // limits, 250 and 1.
        g.setValue("Size", 1000000);
        g.setValue("Depth", 0);
    }
    Bevel bevel;
    bevel.ReadParams(SettingsGroupRO(&old, QStringLiteral("Effects")));
    EXPECT_EQ(bevel.GetCombiner()->Mode(), BlendMode::Multiply);
    EXPECT_EQ(bevel.GetCombiner2()->Mode(), BlendMode::Multiply);
    EXPECT_FLOAT_EQ(bevel.GetCombiner()->Opacity(), 0.4f);
    EXPECT_FLOAT_EQ(bevel.GetCombiner2()->Opacity(), 0.9f);
    EXPECT_EQ(bevel.params.angle, 135); // the bevel's own default
    EXPECT_EQ(bevel.params.size, 250);
    EXPECT_EQ(bevel.params.depth, 1);
    Emboss plain;
    plain.ReadParams(SettingsGroupRO(&old, QStringLiteral("Effects")));
    // The store holds a Bevel group and no Emboss group, so this object falls back on its own
    // defaults, where the angle is 35 and not 135.
    EXPECT_EQ(plain.params.angle, 35);

    // Family defaults, scaling, reach and equality across the family.
    EXPECT_EQ(Scarf().ResetToDefaults().position, 2);
    EXPECT_FLOAT_EQ(Scarf().ResetToDefaults().shadowCombiner->Opacity(), 0.8f);
    Emboss s;
    s.Scale(0.5f);
    EXPECT_EQ(s.params.size, 4);
    EXPECT_EQ(s.params.smooth, 2);
    Emboss big;
    big.Scale(100.0f);
    // Scaling obeys the same upper limit of 250 as reading. At the other end the size stops at 1,
    // while the smoothing may drop to 0.
    EXPECT_EQ(big.params.size, 250);
    Emboss tiny;
    tiny.Scale(0.01f);
    EXPECT_EQ(tiny.params.size, 1);
    EXPECT_EQ(tiny.params.smooth, 0);
    // With the default parameters the effect reaches 15 pixels past each side: 10 - 15 = -5 and 20
    // + 15 = 35.
    EXPECT_EQ(Emboss().EffectBounds(IRect(10, 10, 20, 20), 1.0f), IRect(-5, -5, 35, 35));
    Bevel asBevel;
    // Within the family, equality depends on the parameters and not on the class, so the answer
    // must be the same as comparing the parameters directly. An effect from outside the family is
    // unequal.
    EXPECT_TRUE(asBevel.IsEqual(&plain) == asBevel.params.IsEqual(plain.params));
    DropShadow other;
    EXPECT_FALSE(Emboss().IsEqual(&other));
    EXPECT_TRUE(Emboss().IsEqual(&s) == false);
}

} // namespace
} // namespace EmbossTestDetail
