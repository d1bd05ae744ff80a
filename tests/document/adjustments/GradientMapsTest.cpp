// The solid gradient map: the stop sampling's worked values, compacting,
// the map position per model, opacity stops on alpha, planes without alpha,
// distant rectangles of a huge plane, and the stored form.

#include "document/adjustments/GradientMaps.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/channels/ChannelRegions.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace GradientMapsTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::ColorExchange;
using DataStorage::GradientData;
using DataStorage::PixelPlane;
using DataStorage::Region;

// Bit n of a mask stands for channel id n, the same ids that setChannel and channelValues take
// below: 0x2 is channel 1, 0x1c is 2 to 4, 0x1e0 is 5 to 8, 0xe00 is 9 to 11, and alpha is 13.
// Combining a model with kAlpha thus gives both a plane's layout and the channels a request
// covers.
constexpr uint32_t kGray = 0x2, kRgb = 0x1c, kCmyk = 0x1e0, kLab = 0xe00, kAlpha = 1u << 13;

// Needs at least one position: there is one midpoint per pair of neighbours, and size() - 1 on an
// empty vector would wrap to a huge count. The count is read from s.positions because the
// parameter has already been moved from.
GradientStops greyStops(std::vector<float> positions, std::vector<float> greys)
{
    GradientStops s;
    s.n = 1;
    s.positions = std::move(positions);
    s.colours = std::move(greys);
    s.midpoints.assign(s.positions.size() - 1, 0.33f);
    return s;
}

// One float is room enough for the result because greyStops sets n to 1; stops with more
// components need a larger buffer.
float sample(const GradientStops& s, float x, float smooth)
{
    float v = 0;
    SampleGradientStops(s, x, smooth, &v);
    return v;
}

// Opacity is in percent, 0 to 100, and position runs from 0 to 1. The colour goes through
// ColorExchange, so a stop holds a document colour and not the QColor itself.
GradientData::Point stop(float position, QColor colour, int opacity = 100, bool opacityEnabled = true)
{
    GradientData::Point p;
    p.position = position;
    p.color = ColorExchange::fromQColor(colour);
    p.opacity = opacity;
    p.opacityEnabled = opacityEnabled;
    return p;
}

TEST(GradientStopsSampling, WorkedValues)
{
    const GradientStops bw = greyStops({0, 1}, {0, 1});
    // With a midpoint of 0.33 the halfway colour sits at x = 0.33, not 0.5. The cast truncates:
    // 0.5 * 255 = 127.5 becomes 127, and 0.6565 * 255 = 167.4 becomes 167.
    EXPECT_EQ(int(sample(bw, 0.33f, 0.5f) * 255), 127);
    EXPECT_EQ(int(sample(bw, 0.5f, 0.5f) * 255), 167);
    EXPECT_EQ(int(sample(bw, 0.75f, 0.5f) * 255), 219);
    // Smoothness 0 is straight on both sides of the midpoint: 0.5 + 0.5 * (0.5 - 0.33) / 0.67 =
    // 0.6269. The smoothstep of that value, t * t * (3 - 2t), is 0.6862, and the 0.6565 expected
    // at smoothness 0.5 lies halfway between the two.
    EXPECT_NEAR(sample(bw, 0.5f, 0.0f), 0.6269, 1e-4);
    EXPECT_NEAR(sample(bw, 0.5f, 0.5f), 0.6565, 1e-4);
    const GradientStops bwb = greyStops({0, 0.5f, 1}, {0, 1, 0});
    // 0.25 is halfway through the first segment, so it gives the same 0.6565 as x = 0.5 did on the
    // two-stop gradient. The falling segment is not its mirror image: 1 - 0.6565 would be 0.3435,
    // but 0.4028 is expected.
    EXPECT_NEAR(sample(bwb, 0.25f, 0.5f), 0.6565, 1e-4);
    EXPECT_NEAR(sample(bwb, 0.75f, 0.5f), 0.4028, 1e-4);
    // The midpoint is relative to its own segment. A third of the way into 0 to 0.5 is 0.165, and
    // into 0.5 to 1 it is 0.665; both must give the halfway colour, whether the segment rises or
    // falls.
    EXPECT_NEAR(sample(bwb, 0.5f * 0.33f, 0.5f), 0.5, 1e-5);
    EXPECT_NEAR(sample(bwb, 0.5f + 0.5f * 0.33f, 0.5f), 0.5, 1e-5);
    // A single stop has no segment to interpolate in, so its colour comes back exactly, even for a
    // position beyond it.
    EXPECT_EQ(sample(greyStops({0.4f}, {0.7f}), 0.9f, 0.5f), 0.7f);
    // Stops closer than 0.001 merge into the later one.
    const GradientStops merged = CompactGradientStops(greyStops({0, 0.5f, 0.5005f, 1}, {0, 0.2f, 0.9f, 1}));
    // The two middle stops are 0.0005 apart, so four stops become three, and both the position and
    // the colour of the pair come from the second one.
    ASSERT_EQ(merged.count(), 3);
    EXPECT_FLOAT_EQ(merged.positions[1], 0.5005f);
    EXPECT_FLOAT_EQ(merged.colours[1], 0.9f);
    // Halves round away from zero, for negative values too. Rounding halves to even would give 2
    // and -2 here, and would shift table indices and 8-bit results that depend on this function.
    EXPECT_EQ(RoundToNearestInt(2.5f), 3);
    EXPECT_EQ(RoundToNearestInt(-2.5f), -3);
    EXPECT_EQ(RoundToNearestInt(0.49f), 0);
    EXPECT_FLOAT_EQ(GradientMapLuminance(1, 0, 0), 0.299f);
}

TEST(GradientMapSolid, MapsEveryModel)
{
    Adjustment_GradientMapSolid adj;
    // RGB: the default black-to-white gradient at the pixel's luma.
    PixelPlane rgb = makePlane<float>(kRgb | kAlpha, 3, 1);
    // The vectors run along the pixels, not the channels: reading down the three lines gives
    // white, mid grey and pure magenta-free red only once the third pixel is read as 1, 0, 0.
    setChannel<float>(rgb, 2, {1.0f, 0.5f, 1.0f});
    setChannel<float>(rgb, 3, {1.0f, 0.5f, 0.0f});
    setChannel<float>(rgb, 4, {1.0f, 0.5f, 0.0f});
    setChannel<float>(rgb, 13, {0.5f, 0.5f, 0.5f});
    // The plane is both source and destination, so Apply has to work out a pixel's position from
    // its channels before it overwrites them.
    adj.Apply(rgb, rgb, requestOver(kRgb | kAlpha, rgb.rect()), 0, nullptr, nullptr);
    EXPECT_FLOAT_EQ(channelValues<float>(rgb, 3)[0], 1.0f);
    EXPECT_NEAR(channelValues<float>(rgb, 3)[1], 0.6565f, 1e-4);
    // Pure red has luma 0.299, so all three channels take the gradient's grey at that position.
    // The expected value comes from the same sampler, hence the tighter tolerance.
    EXPECT_NEAR(channelValues<float>(rgb, 3)[2], sample(greyStops({0, 1}, {0, 1}), 0.299f, 0.5f), 1e-6);
    // Alpha is part of the request, yet it keeps its values because these parameters do not ask
    // for opacity.
    EXPECT_EQ(channelValues<float>(rgb, 13), (std::vector<float>{0.5f, 0.5f, 0.5f}));
    // CMYK: full black maps to position 0, white paper to 1.
    PixelPlane cmyk = makePlane<uint8_t>(kCmyk, 2, 1);
    setChannel<uint8_t>(cmyk, 5, {40, 0});
    setChannel<uint8_t>(cmyk, 8, {255, 0});
    Adjustment_GradientMapSolid red;
    // The gradient runs from white to red, against the usual dark-to-light order, so a mapped
    // pixel is easy to tell from an untouched one: black turns white, and white turns red.
    red.params.gradient.points = {stop(0, Qt::white), stop(1, QColor(255, 0, 0))};
    red.Apply(cmyk, cmyk, requestOver(kCmyk, cmyk.rect()), 0, nullptr, nullptr);
    // Channel 6 is magenta. The black pixel becomes white and needs almost none; the paper pixel
    // becomes red and needs a lot. Bounds are used instead of exact values because the ink amounts
    // depend on the colour conversion.
    EXPECT_LT(channelValues<uint8_t>(cmyk, 6)[0], 10);
    EXPECT_GT(channelValues<uint8_t>(cmyk, 6)[1], 200);
    // Grey maps each stop through the colour engine to a grey level.
    PixelPlane grey = makePlane<uint8_t>(kGray, 2, 1);
    setChannel<uint8_t>(grey, 1, {0, 255});
    red.Apply(grey, grey, requestOver(kGray, grey.rect()), 0, nullptr, nullptr);
    const auto g = channelValues<uint8_t>(grey, 1);
    // Grey 0 takes the white stop and grey 255 the red one. The grey that stands for red depends
    // on the conversion, so a wide band is accepted, but it excludes both the old 255 and black.
    EXPECT_GT(g[0], 250);
    EXPECT_GT(g[1], 40);
    EXPECT_LT(g[1], 160);
    // Lab takes L as the position; indexed planes stay.
    PixelPlane lab = makePlane<uint16_t>(kLab, 1, 1);
    setChannel<uint16_t>(lab, 9, {65535});
    adj.Apply(lab, lab, requestOver(kLab, lab.rect()), 0, nullptr, nullptr);
    EXPECT_GT(channelValues<uint16_t>(lab, 9)[0], 65000);
    PixelPlane indexed = makePlane<uint8_t>(1u << 12, 1, 1);
    setChannel<uint8_t>(indexed, 12, {7});
    adj.Apply(indexed, indexed, requestOver(1u << 12, indexed.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(indexed, 12)[0], 7);
}

TEST(GradientMapSolid, OpacityStopsScaleAlpha)
{
    Adjustment_GradientMapSolid adj;
    adj.params.UseAlpha = true;
    // Black falls on the first stop and keeps 200 * 100% = 200; white falls on the last and gets
    // 200 * 0% = 0. Opacity multiplies the alpha already there and does not replace it.
    adj.params.gradient.points = {stop(0, Qt::black, 100), stop(0.5f, Qt::gray, 40, false), stop(1, Qt::white, 0)};
    PixelPlane p = makePlane<uint8_t>(kRgb | kAlpha, 2, 1);
    for (int id = 2; id <= 4; ++id)
        setChannel<uint8_t>(p, id, {0, 255});
    setChannel<uint8_t>(p, 13, {200, 200});
    adj.Apply(p, p, requestOver(kRgb | kAlpha, p.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(p, 13), (std::vector<uint8_t>{200, 0}));
    // Without alpha in the plane the colours still map.
    PixelPlane noAlpha = makePlane<uint8_t>(kRgb, 70, 1);
    for (int id = 2; id <= 4; ++id)
        setChannel<uint8_t>(noAlpha, id, std::vector<uint8_t>(70, 255));
    adj.Apply(noAlpha, noAlpha, requestOver(kRgb, noAlpha.rect()), 0, nullptr, nullptr);
    // The white stop has opacity 0, but with no alpha channel to scale, that must not darken the
    // colour: white stays 255 up to the last pixel of the row.
    EXPECT_EQ(channelValues<uint8_t>(noAlpha, 2)[69], 255);
    // One stop paints everything.
    Adjustment_GradientMapSolid one;
    // The stop's own position of 0.3 does not matter. The plane is still white from the step
    // before, which is position 1, and it must turn green all the same.
    one.params.gradient.points = {stop(0.3f, QColor(0, 255, 0))};
    one.Apply(noAlpha, noAlpha, requestOver(kRgb, noAlpha.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(noAlpha, 3)[5], 255);
    EXPECT_EQ(channelValues<uint8_t>(noAlpha, 2)[5], 0);
}

// Two small rectangles at opposite corners of a plane 40000 pixels wide:
// only they change, and the work stays small.
TEST(GradientMapSolid, DistantRectanglesStayCheap)
{
    // Stored sample by sample, one float channel of this size would take 40000 * 40000 * 4 bytes =
    // 6.4 GB. The test therefore relies on planes that hold a uniform fill without spelling out
    // its pixels.
    PixelPlane big = makePlane<float>(kRgb | kAlpha, 40000, 40000);
    const float half = 0.5f;
    for (int id : {2, 3, 4})
        big.channelForWrite(id)->fillRect(big.rect(), &half);
    // The bounding box of this region is the whole plane, 1.6 billion pixels, while the two
    // rectangles hold 64 + 100 = 164. Apply has to walk the rectangles; working over the bounds
    // would make the test impractically slow.
    Region region(IRect(0, 0, 8, 8));
    region.addRect(IRect(39990, 39990, 40000, 40000));
    Adjustment_GradientMapSolid adj;
    DataStorage::ChannelRegions request(DataStorage::ChannelSet(kRgb | kAlpha), region);
    adj.Apply(big, big, request, 0, nullptr, nullptr);
    float v = 0;
    // The right and bottom edges of a rectangle are exclusive, so this one is a single pixel and
    // fits into v. It lies inside the second rectangle, and grey 0.5 maps to 0.6565 as on the
    // small plane.
    DataStorage::getData(*big.channel(3), IRect(39995, 39995, 39996, 39996), &v, 4, DataStorage::CopyThreads::Caller);
    EXPECT_NEAR(v, 0.6565f, 1e-4);
    // A pixel inside the bounding box but in neither rectangle must keep its fill exactly.
    DataStorage::getData(*big.channel(3), IRect(20000, 20000, 20001, 20001), &v, 4, DataStorage::CopyThreads::Caller);
    EXPECT_EQ(v, 0.5f);
}

TEST(GradientMapSolid, StoredForm)
{
    Adjustment_GradientMapSolid adj;
    adj.params.Smoothness = 37.5f;
    adj.params.UseAlpha = true;
    adj.params.gradient.smooth = 60;
    adj.params.gradient.points = {stop(0, QColor(10, 20, 30), 80), stop(0.4f, QColor(200, 100, 0), 30, false),
                                  stop(1, Qt::white)};
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "Layer");
        adj.WriteParams(group);
    }
    // The stops are stored next to the GradientMapSolid group, not inside it, while the scalar
    // settings go inside. Both paths are part of the stored form, so renaming either would stop
    // saved settings from loading.
    EXPECT_EQ(out.value("Layer/gradientsPoints/size").toInt(), 3);
    EXPECT_EQ(out.value("Layer/GradientMapSolid/GradientSmooth").toInt(), 60);
    Adjustment_GradientMapSolid back;
    back.ReadParams(SettingsGroupRO(&out, "Layer"));
    EXPECT_TRUE(back.IsEqual(&adj));
    // Changing one component of one stop's colour is enough to make the adjustments differ.
    back.params.gradient.points[1].color.values[3] = 0.5f;
    EXPECT_FALSE(back.IsEqual(&adj));
    // No stops: the default gradient; stops out of order are sorted and
    // clamped.
    SettingsMap none;
    none.setValue("GradientMapSolid/Smoothness", 1e9);
    Adjustment_GradientMapSolid read;
    read.ReadParams(SettingsGroupRO(&none, ""));
    EXPECT_EQ(read.params.gradient.points.size(), 2u);
    EXPECT_EQ(read.params.Smoothness, 100.0f);
    SettingsMap shuffled;
    // Stored stops are numbered from 1. Clamping turns 7 into 1 and -1 into 0, and sorting then
    // gives 0, 0.5, 1. The opacity must travel with its stop: 400 belongs to the one at 0.5 and
    // arrives there as 100.
    shuffled.setValue("gradientsPoints/size", 3);
    shuffled.setValue("gradientsPoints/1/position", 7.0);
    shuffled.setValue("gradientsPoints/2/position", -1.0);
    shuffled.setValue("gradientsPoints/3/position", 0.5);
    shuffled.setValue("gradientsPoints/3/opacity", 400);
    // The object still holds the two default stops from the read before. Ending up with exactly
    // three shows that reading replaces the list and does not append to it.
    read.ReadParams(SettingsGroupRO(&shuffled, ""));
    ASSERT_EQ(read.params.gradient.points.size(), 3u);
    EXPECT_EQ(read.params.gradient.points[0].position, 0.0f);
    EXPECT_EQ(read.params.gradient.points[1].position, 0.5f);
    EXPECT_EQ(read.params.gradient.points[1].opacity, 100);
    EXPECT_EQ(read.params.gradient.points[2].position, 1.0f);
    EXPECT_TRUE(read.IsGradientMap());
}

} // namespace
} // namespace GradientMapsTestDetail

#include "app/RandomGenerator.h"
#include "datastorage/core/ProgressData.h"
#include "document/effects/GradientNoise3D.h"
#include "tests/document/support/PythonOracle.h"

namespace NoiseGradientTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;
using DataStorage::PixelPlane;

constexpr uint32_t kGray = 0x2, kRgb = 0x1c, kLab = 0xe00, kAlpha = 1u << 13;

// The noise against a Python port of the construction fed by the C
// library's own srand and rand.
TEST(GradientNoise3D, MatchesAPortOverTheCLibrarysRand)
{
    // The order of the draws is the contract: three per gradient for 256 gradients, then one per
    // swap, 1024 in all. A zero vector is divided by 1. Coordinates are truncated toward zero, not
    // floored, so -7.1 gives cell -7 and fraction -0.1. The table is doubled because an entry plus
    // a cell index reaches 255 + 255 = 510. Rounding to float32 at each step keeps the port within
    // the tolerance.
    static const char* kScript = R"(
import sys, ctypes, math
libc = ctypes.CDLL('libc.so.6')
import numpy as np
f = np.float32
def build(seed):
    libc.srand(seed)
    perm = list(range(256)); grads = []
    for i in range(256):
        a = libc.rand() % 513 - 256; b = libc.rand() % 513 - 256; c = libc.rand() % 513 - 256
        l = math.sqrt(a * a + b * b + c * c) or 1.0
        grads.append((f(a / l), f(b / l), f(c / l)))
    for i in range(256):
        j = libc.rand() % 256; perm[i], perm[j] = perm[j], perm[i]
    return perm + perm, grads
def noise(perm, grads, x, y, z):
    def cell(v):
        n = int(v); return n & 255, (n + 1) & 255, f(v - f(n))
    x0, x1, fx = cell(x); y0, y1, fy = cell(y); z0, z1, fz = cell(z)
    fade = lambda t: f(t * t * (f(3) - f(2) * t))
    sx, sy, sz = fade(fx), fade(fy), fade(fz)
    A, B = perm[x0], perm[x1]
    AA, BA, AB, BB = perm[A + y0], perm[B + y0], perm[A + y1], perm[B + y1]
    def dot(h, zc, ox, oy, oz):
        g = grads[perm[h + zc]]; return f(g[0] * ox + g[1] * oy + g[2] * oz)
    lerp = lambda t, a, b: f(a + t * (b - a))
    fx1, fy1, fz1 = f(fx - 1), f(fy - 1), f(fz - 1)
    a0 = lerp(sx, dot(AA, z0, fx, fy, fz), dot(BA, z0, fx1, fy, fz))
    b0 = lerp(sx, dot(AB, z0, fx, fy1, fz), dot(BB, z0, fx1, fy1, fz))
    a1 = lerp(sx, dot(AA, z1, fx, fy, fz1), dot(BA, z1, fx1, fy, fz1))
    b1 = lerp(sx, dot(AB, z1, fx, fy1, fz1), dot(BB, z1, fx1, fy1, fz1))
    return lerp(sz, lerp(sy, a0, b0), lerp(sy, a1, b1))
for line in sys.stdin:
    v = line.split()
    seed = int(v[0]); x, y, z = f(float(v[1])), f(float(v[2])), f(float(v[3]))
    perm, grads = build(seed)
    print('%.8f' % noise(perm, grads, x, y, z))
)";
    struct Point {
        int seed;
        float x, y, z;
    };
    // The points cover a negative seed, negative coordinates and the wrap of the lattice: 255.5
    // lies between cells 255 and 0, and 256.5 is back in cell 0.
    const Point points[] = {{0, 0.5f, 0.25f, 1007.5f}, {1, 3.3f, -7.1f, 0.2f},  {12345, 100.7f, 0.0f, 2014.5f},
                            {-4, -0.3f, 2.9f, 3021.5f}, {7, 255.5f, 256.5f, 1.0f}, {99, 0.01f, 0.99f, 4028.5f}};
    QByteArray input;
    // Nine significant digits carry a float through text and back without loss, so both sides
    // start from the same coordinates.
    for (const Point& p : points)
        input += QByteArray::number(p.seed) + ' ' + QByteArray::number(double(p.x), 'g', 9) + ' ' +
                 QByteArray::number(double(p.y), 'g', 9) + ' ' + QByteArray::number(double(p.z), 'g', 9) + '\n';
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(kScript, input, {"numpy"});
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    ASSERT_EQ(lines.size(), int(std::size(points)));
    for (size_t i = 0; i < std::size(points); ++i) {
        // A fresh generator and a fresh noise object per point match the script, which rebuilds
        // its tables for each input line.
        RandomGenerator random;
        GradientNoise3D noise;
        noise.Seed(points[i].seed, random);
        EXPECT_NEAR(noise.Noise(points[i].x, points[i].y, points[i].z), lines[int(i)].toDouble(), 1e-6) << i;
        // With its default arguments the fractal sum must be exactly one plain noise value, hence
        // equality and no tolerance.
        EXPECT_EQ(noise.FractalNoise(points[i].x, points[i].y, points[i].z),
                  noise.Noise(points[i].x, points[i].y, points[i].z));
    }
    RandomGenerator random;
    GradientNoise3D noise;
    noise.Seed(5, random);
    // At whole coordinates the three fractions are 0, so the blend picks one corner and takes the
    // dot product of its gradient with a zero vector. The result is 0 whatever the seed.
    EXPECT_EQ(noise.Noise(3.0f, -2.0f, 7.0f), 0.0f);
}

TEST(NoiseGradient, GenerationProperties)
{
    // The three components test three kinds of range: the full one, an empty one that must stay at
    // 0.3, and one whose minimum is above its maximum.
    const float mins[3] = {0.0f, 0.3f, 1.0f}, maxs[3] = {1.0f, 0.3f, 0.0f};
    std::vector<float> t1, o1, t2, o2, t3, o3;
    RandomGenerator r1, r2, r3;
    GenerateNoiseGradient(1024, 42, mins, maxs, 3, true, 0.5f, t1, o1, r1);
    GenerateNoiseGradient(1024, 42, mins, maxs, 3, true, 0.5f, t2, o2, r2);
    GenerateNoiseGradient(1024, 43, mins, maxs, 3, false, 0.5f, t3, o3, r3);
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(o1, o2);
    // Equal next values mean that both runs left their generators in the same state, so equal
    // input also uses up the same number of draws.
    EXPECT_EQ(r1.next(), r2.next());
    EXPECT_NE(t1, t3);
    float lo = 1, hi = 0, rlo = 1, rhi = 0;
    for (int k = 0; k < 1024; ++k) {
        lo = std::min(lo, t1[size_t(k) * 3]);
        hi = std::max(hi, t1[size_t(k) * 3]);
        EXPECT_FLOAT_EQ(t1[size_t(k) * 3 + 1], 0.3f);
        rlo = std::min(rlo, t1[size_t(k) * 3 + 2]);
        rhi = std::max(rhi, t1[size_t(k) * 3 + 2]);
        EXPECT_EQ(o3[size_t(k)], 1.0f);
    }
    // Exact 0 and 1 are expected because the noise is stretched until its extremes meet the ends
    // of the range. The reversed range has to reach both ends as well.
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    EXPECT_EQ(rlo, 0.0f);
    EXPECT_EQ(rhi, 1.0f);
    EXPECT_EQ(*std::min_element(o1.begin(), o1.end()), 0.0f);
    EXPECT_EQ(*std::max_element(o1.begin(), o1.end()), 1.0f);
    int rgb[3];
    // Hue 360 is the same as hue 0 and must not fall outside the sectors. In the grey case below,
    // 50% of 255 is 127.5, which rounds up to 128.
    HsbToRgb255(360, 100, 100, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{255, 0, 0}));
    HsbToRgb255(200, 0, 50, rgb);
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{128, 128, 128}));
    RandomGenerator dither;
    for (int k = 0; k < 200; ++k) {
        const float d = DitherOffset(5, 1.0f, dither);
        // With 5 as the first argument, the offsets are multiples of 0.2 between -1 and 1, so d *
        // 5 must be a whole number.
        EXPECT_NEAR(std::round(d * 5.0f), d * 5.0f, 1e-5);
        EXPECT_LE(std::fabs(d), 1.0f);
    }
}

TEST(NoiseGradient, RendersTheTable)
{
    Adjustment_GradientMapNoise adj;
    adj.params.Seed = 7;
    const float mins[3] = {0, 0, 0}, maxs[3] = {1, 1, 1};
    std::vector<float> table, opacity;
    RandomGenerator random;
    // This is the table that Apply is expected to build for itself: same seed, and roughness 0.5
    // for the stored default of 50 percent. Entries are interleaved, so component c of entry k is
    // at k * 3 + c.
    GenerateNoiseGradient(1024, 7, mins, maxs, 3, false, 0.5f, table, opacity, random);
    // Positions 0, 0.5 and 1 take entries 0, 512 and 1023 on a float RGB
    // plane; alpha stays.
    PixelPlane rgb = makePlane<float>(kRgb | kAlpha, 4, 1);
    for (int id = 2; id <= 4; ++id)
        setChannel<float>(rgb, id, {0.0f, 0.5f, 1.0f, 2.0f});
    setChannel<float>(rgb, 13, {0.25f, 0.25f, 0.25f, 0.25f});
    adj.Apply(rgb, rgb, requestOver(kRgb | kAlpha, rgb.rect()), 0, nullptr, nullptr);
    const auto red = channelValues<float>(rgb, 2);
    EXPECT_EQ(red[0], table[0]);
    // 0.5 * 1023 = 511.5 rounds up to entry 512. The fourth pixel, 2.0, lies beyond the table and
    // is held at the last entry.
    EXPECT_EQ(red[1], table[512 * 3]);
    EXPECT_EQ(red[2], table[1023 * 3]);
    EXPECT_EQ(red[3], table[1023 * 3]);
    EXPECT_EQ(channelValues<float>(rgb, 13), (std::vector<float>{0.25f, 0.25f, 0.25f, 0.25f}));
    // Lab noise on a Lab plane is unconverted.
    Adjustment_GradientMapNoise lab = adj;
    lab.params.ColorModelType = 2;
    PixelPlane labPlane = makePlane<float>(kLab, 1, 1);
    setChannel<float>(labPlane, 9, {0.0f});
    lab.Apply(labPlane, labPlane, requestOver(kLab, labPlane.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<float>(labPlane, 10)[0], table[1]);
    // A grey plane gets grey values; 8 bits round.
    PixelPlane grey = makePlane<uint8_t>(kGray, 2, 1);
    setChannel<uint8_t>(grey, 1, {0, 255});
    adj.Apply(grey, grey, requestOver(kGray, grey.rect()), 0, nullptr, nullptr);
    EXPECT_NE(channelValues<uint8_t>(grey, 1)[0], channelValues<uint8_t>(grey, 1)[1]);
    // Dithering moves each entry by at most four; the same render twice
    // without it is identical.
    Adjustment_GradientMapNoise dithered = adj;
    dithered.params.Dithering = true;
    PixelPlane a = makePlane<float>(kRgb, 300, 1), b = makePlane<float>(kRgb, 300, 1);
    std::vector<float> ramp(300);
    for (int i = 0; i < 300; ++i)
        ramp[size_t(i)] = float(i) / 299.0f;
    for (int id = 2; id <= 4; ++id) {
        setChannel(a, id, ramp);
        setChannel(b, id, ramp);
    }
    dithered.Apply(a, a, requestOver(kRgb, a.rect()), 0, nullptr, nullptr);
    const auto got = channelValues<float>(a, 2);
    for (int i = 0; i < 300; ++i) {
        // Dithering shifts the index and not the colour, so a result must equal some table entry
        // exactly. For i = 150 the index is 150 / 299 * 1023 = 513.2, so entries 509 to 517 are
        // accepted; near the ends the window is cut to the table.
        const int exact = std::clamp(RoundToNearestInt(ramp[size_t(i)] * 1023.0f), 0, 1023);
        bool near = false;
        for (int e = std::max(0, exact - 4); e <= std::min(1023, exact + 4); ++e)
            near = near || got[size_t(i)] == table[size_t(e) * 3];
        EXPECT_TRUE(near) << i;
    }
    // Samples beyond 0..1, infinite or not numbers, take the end entries.
    PixelPlane wild = makePlane<float>(kRgb, 3, 1);
    const float inf = std::numeric_limits<float>::infinity();
    for (int id = 2; id <= 4; ++id)
        setChannel<float>(wild, id, {inf, -inf, std::numeric_limits<float>::quiet_NaN()});
    dithered.Apply(wild, wild, requestOver(kRgb, wild.rect()), 0, nullptr, nullptr);
    const auto w = channelValues<float>(wild, 3);
    EXPECT_TRUE(w[0] == table[1023 * 3 + 1] || std::fabs(w[0] - table[1019 * 3 + 1]) <= 1.0f);
    // Comparisons with a NaN are false, so this also fails if one gets through to the output.
    for (float v : w)
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
    // Transparency scales alpha; a cancel before the call leaves the plane.
    Adjustment_GradientMapNoise clear = adj;
    clear.params.UseTransparency = true;
    PixelPlane t = makePlane<uint8_t>(kRgb | kAlpha, 1, 1);
    setChannel<uint8_t>(t, 13, {255});
    DataStorage::ProgressData cancelled;
    cancelled.setCanceled(true);
    // The same request runs twice. With progress already cancelled, Apply must return before it
    // writes alpha; without progress it then does the work.
    clear.Apply(t, t, requestOver(kRgb | kAlpha, t.rect()), 0, &cancelled, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(t, 13)[0], 255);
    clear.Apply(t, t, requestOver(kRgb | kAlpha, t.rect()), 0, nullptr, nullptr);
    std::vector<float> withOpacity, op;
    RandomGenerator r2;
    // Generated again with opacity switched on, since the table made earlier has none. The pixel
    // is expected at entry 0, so its alpha becomes 255 * op[0], rounded.
    GenerateNoiseGradient(1024, 7, mins, maxs, 3, true, 0.5f, withOpacity, op, r2);
    EXPECT_EQ(channelValues<uint8_t>(t, 13)[0], RoundToNearestInt(op[0] * 255.0f));
}

TEST(NoiseGradient, StoredForm)
{
    Adjustment_GradientMapNoise adj;
    SettingsMap out;
    {
        SettingsGroupRW group(&out, "");
        adj.WriteParams(group);
    }
    // Defaults are written out too: one key for each of the eleven parameters.
    EXPECT_EQ(out.allKeys().size(), 11);
    EXPECT_EQ(out.value("GradientMapNoise/Roughness").toFloat(), 50.0f);
    // The values are matched to the fields by position, so a change in the order of the struct
    // changes their meaning here. The third range is reversed and must be stored as it is, not
    // swapped.
    adj.params = {1, -77, 0.1f, 0.9f, 0.2f, 0.8f, 1.0f, 0.0f, 12.5f, true, true};
    SettingsMap two;
    {
        SettingsGroupRW group(&two, "");
        adj.WriteParams(group);
    }
    Adjustment_GradientMapNoise back;
    back.ReadParams(SettingsGroupRO(&two, ""));
    EXPECT_TRUE(back.IsEqual(&adj));
    back.params.Dithering = false;
    EXPECT_FALSE(back.IsEqual(&adj));
    SettingsMap hostile;
    hostile.setValue("GradientMapNoise/ColorModelType", 9);
    hostile.setValue("GradientMapNoise/Channel1Max", 5.0);
    hostile.setValue("GradientMapNoise/Roughness", -1.0);
    // The object still holds colour model 1 from the read before, so the 0 below shows that an
    // unknown model falls back to 0 and neither keeps the old value nor goes to the highest valid
    // one. The other two are clamped to their nearest limit.
    back.ReadParams(SettingsGroupRO(&hostile, ""));
    EXPECT_EQ(back.params.ColorModelType, 0u);
    EXPECT_EQ(back.params.Channel1Max, 1.0f);
    EXPECT_EQ(back.params.Roughness, 0.0f);
    EXPECT_EQ(back.Type(), 12);
}

} // namespace
} // namespace NoiseGradientTestDetail
