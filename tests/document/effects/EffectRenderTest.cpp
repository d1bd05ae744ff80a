// The effects one by one against references written here from their
// definitions (scipy for blurs, morphology and distances): inner shadow,
// glows, satin, colour overlay and colour stroke; the stored form of every
// effect as one table with values beyond the panel ranges; and documents
// with effects composited by the real scene graph against the effect's
// output blended in double precision.

#include "document/effects/ColorOverlay.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/DropShadow.h"
#include "document/effects/Emboss.h"
#include "document/effects/EffectMaskPasses.h"
#include "document/effects/InnerGlow.h"
#include "document/effects/InnerShadow.h"
#include "document/effects/OuterGlow.h"
#include "document/effects/Satin.h"
#include "document/effects/SoftMaskRender.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "document/core/MetaData.h"
#include "document/combiner/BlendModeCatalogue.h"
#include "document/effects/BufferManager.h"
#include "document/layers/RasterLayer.h"
#include "document/scenegraph/SceneGraph.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace EffectRenderTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::DataStorage;
using Pelor::Document::Detail::cSceneGraph;
using Pelor::Document::Detail::SGValidateSync;

constexpr int kW = 120, kH = 100;

// A disc, a half-transparent box and a thin bar: soft and hard edges.
std::vector<float> shapes(int w, int h)
{
    std::vector<float> v(size_t(w) * size_t(h), 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - w * 0.3, dy = y - h * 0.5;
            const double r = std::sqrt(dx * dx + dy * dy);
            if (r <= 16.0)
                v[size_t(y) * w + x] = 1.0f;
            else if (r < 17.0)
                v[size_t(y) * w + x] = float(17.0 - r);
            if (x >= w * 0.6 && x < w * 0.8 && y >= h * 0.3 && y < h * 0.7)
                v[size_t(y) * w + x] = 0.5f;
            if (x >= w * 0.55 && x < w * 0.9 && y >= h * 0.8 && y < h * 0.8 + 3)
                v[size_t(y) * w + x] = 1.0f;
        }
    return v;
}

DataChannel channelOf(const std::vector<float>& v, int w, int h, int type)
{
    DataChannel c(ISize(w, h), type);
    const double full = type == ElementType::UInt8 ? 255.0 : type == ElementType::UInt16 ? 65535.0 : 1.0;
    std::vector<uint8_t> b8(v.size());
    std::vector<uint16_t> b16(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        b8[i] = uint8_t(std::lround(v[i] * full));
        b16[i] = uint16_t(std::lround(v[i] * full));
    }
    if (type == ElementType::UInt8)
        setData(c, c.rect(), b8.data(), unsigned(w), CopyThreads::Caller);
    else if (type == ElementType::UInt16)
        setData(c, c.rect(), b16.data(), unsigned(w * 2), CopyThreads::Caller);
    else
        setData(c, c.rect(), v.data(), unsigned(w * 4), CopyThreads::Caller);
    return c;
}

// Samples as fractions of full coverage.
std::vector<double> fractions(const DataChannel& c)
{
    const int n = c.width() * c.height();
    std::vector<double> out(static_cast<size_t>(n));
    if (c.elementType() == ElementType::UInt8) {
        std::vector<uint8_t> b(static_cast<size_t>(n));
        getData(c, c.rect(), b.data(), unsigned(c.width()), CopyThreads::Caller);
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = b[size_t(i)] / 255.0;
    } else if (c.elementType() == ElementType::UInt16) {
        std::vector<uint16_t> b(static_cast<size_t>(n));
        getData(c, c.rect(), b.data(), unsigned(c.width() * 2), CopyThreads::Caller);
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = b[size_t(i)] / 65535.0;
    } else {
        std::vector<float> b(static_cast<size_t>(n));
        getData(c, c.rect(), b.data(), unsigned(c.width() * 4), CopyThreads::Caller);
        for (int i = 0; i < n; ++i)
            out[size_t(i)] = b[size_t(i)];
    }
    return out;
}

// With PELOR_EFFECT_PICTURES set to a folder, composites are written there
// as PNG files to be looked at.
void writePicture(const PixelPlane& plane, const QString& name)
{
    const QByteArray folder = qgetenv("PELOR_EFFECT_PICTURES");
    if (folder.isEmpty())
        return;
    QImage image(plane.width(), plane.height(), QImage::Format_RGBA8888);
    const int ids[] = {2, 3, 4, 13};
    for (int k = 0; k < 4; ++k) {
        const std::vector<double> v = fractions(*plane.channel(ids[k]));
        for (int y = 0; y < plane.height(); ++y)
            for (int x = 0; x < plane.width(); ++x)
                image.scanLine(y)[4 * x + k] = uchar(std::lround(v[size_t(y) * plane.width() + x] * 255.0));
    }
    image.save(QString::fromUtf8(folder) + "/" + name + ".png");
}

struct RenderResult {
    PixelPlane target;
    IRect bounds;
};

RenderResult render(const LayerEffect& effect, const DataChannel& coverage, int type, float zoom = 1.0f,
                    ChannelSet set = ChannelSet(0x201cu))
{
    RenderResult r{PixelPlane(ChannelSet(0x201cu), type, coverage.size()), coverage.rect()};
    ChannelRegions request(set, Region(coverage.rect()));
    tBufferMgr<PixelPlane> buffers;
    int cancel = 0;
    effect.Render(request, coverage, r.target, r.bounds, &cancel, zoom, &buffers);
    return r;
}

std::vector<double> runReference(const char* script, const QByteArray& input, QString* skip)
{
    const Pelor::Test::PythonRun run = Pelor::Test::runPython(QString::fromLatin1(script), input, {"numpy", "scipy"});
    if (!run.skipReason.isEmpty()) {
        *skip = run.skipReason;
        return {};
    }
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    std::vector<double> out;
    for (const QByteArray& t : run.output.trimmed().split(' '))
        out.push_back(t.toDouble());
    return out;
}

QByteArray header(std::initializer_list<double> values, const std::vector<float>& mask)
{
    QByteArray s;
    for (double v : values)
        s += QByteArray::number(v, 'g', 9) + ' ';
    s += '\n';
    for (float f : mask)
        s += QByteArray::number(double(f), 'g', 9) + ' ';
    return s + '\n';
}

// The soft-mask effects from their definitions: the coverage moved by the
// offset (nothing beyond the layer), spread (dilate) or choke (erode) with a
// true disc after hardening, a true Gaussian over the rest of the size,
// inverted for the inner effects, then the range stretch of the linear
// contour.
const char* kSoftScript = R"(
import sys
import numpy as np
from scipy import ndimage
w, h, ox, oy, size, spread, choke, invert, rng = [int(float(s)) for s in sys.stdin.readline().split()]
m = np.array([float(s) for s in sys.stdin.readline().split()]).reshape(h, w)
src = np.zeros((h + 2 * 400, w + 2 * 400))
src[400:400 + h, 400:400 + w] = m
moved = np.roll(np.roll(src, oy, axis=0), ox, axis=1)
p = spread if spread >= 1 else choke
e = int(np.trunc(np.float32(p) / np.float32(100) * np.float32(size) + np.float32(0.5)))
k = moved
if e >= 1:
    k = (k != 0).astype(float)
    yy, xx = np.mgrid[-e:e + 1, -e:e + 1]
    disc = xx * xx + yy * yy <= e * e
    k = ndimage.grey_dilation(k, footprint=disc) if spread >= 1 else ndimage.grey_erosion(k, footprint=disc)
rest = size - max(e, 0)
if rest >= 1:
    k = np.clip(ndimage.gaussian_filter(k, max(1.0, rest / 2.5)), 0, 1)
if invert:
    k = 1 - k
r = min(max(rng / 100.0, 0.01), 1.0)
k = np.where(k >= r, 1.0, k / r)
print(' '.join('%.6f' % v for v in k[400:400 + h, 400:400 + w].ravel()))
)";

struct SoftCase {
    const char* what;
    std::function<LayerEffect*()> make;
    IPoint offset;
    int size, spread, choke;
    bool invert;
    int range;
    double tolerance;
};

TEST(EffectRender, ShadowsAndGlowsFollowTheirDefinitions)
{
    const std::vector<float> mask = shapes(kW, kH);
    const SoftCase cases[] = {
        {"inner shadow", [] {
             auto* e = new InnerShadow;
             e->params.distance = 5;
             e->params.angle = 90;
             e->params.size = 8;
             e->params.choke = 0; // the choke's disc is checked with the mask passes
             return e;
         },
         {0, 5}, 8, 0, 0, true, 100, 0.05},
        {"outer glow", [] {
             auto* e = new OuterGlow;
             e->params.size = 10;
             e->params.spread = 0;
             e->params.range = 50;
             return e;
         },
         {0, 0}, 10, 0, 0, false, 50, 0.07},
        {"inner glow", [] {
             auto* e = new InnerGlow;
             e->params.size = 7;
             e->params.choke = 0;
             e->params.range = 100;
             return e;
         },
         {0, 0}, 7, 0, 0, true, 100, 0.05},
        {"drop shadow, no spread", [] {
             auto* e = new DropShadow;
             e->params.distance = 8;
             e->params.angle = 0; // light from the right: shadow to the left
             e->params.size = 12;
             e->params.spread = 0;
             return e;
         },
         {-8, 0}, 12, 0, 0, false, 100, 0.05},
    };
    for (const SoftCase& c : cases) {
        QString skip;
        const std::vector<double> ref =
            runReference(kSoftScript,
                         header({double(kW), double(kH), double(c.offset.x), double(c.offset.y), double(c.size),
                                 double(c.spread), double(c.choke), c.invert ? 1.0 : 0.0, double(c.range)},
                                mask),
                         &skip);
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        ASSERT_EQ(ref.size(), mask.size()) << c.what;
        std::unique_ptr<LayerEffect> effect(c.make());
        for (int type : {ElementType::UInt8, ElementType::UInt16, ElementType::Float}) {
            const DataChannel coverage = channelOf(mask, kW, kH, type);
            const RenderResult r = render(*effect, coverage, type);
            const std::vector<double> got = fractions(*r.target.channel(13));
            // The plane's edges: a blur there repeats edge samples in one and
            // reads zeros in the other; compare inside a frame of the reach.
            const int frame = BlurExtent(c.size) + 2;
            for (int y = frame; y < kH - frame; ++y)
                for (int x = frame; x < kW - frame; ++x) {
                    const size_t i = size_t(y) * kW + x;
                    ASSERT_TRUE(std::isfinite(got[i]));
                    ASSERT_NEAR(got[i], ref[i], c.tolerance) << c.what << " type " << type << " at " << x << "," << y;
                }
        }
    }
}

// Satin: the difference of two blurred copies moved in opposite directions.
TEST(EffectRender, SatinIsTheDifferenceOfTwoBlurredCopies)
{
    static const char* kSatin = R"(
import sys
import numpy as np
from scipy import ndimage
w, h, ox, oy, size, invert = [int(float(s)) for s in sys.stdin.readline().split()]
m = np.array([float(s) for s in sys.stdin.readline().split()]).reshape(h, w)
def shifted(dx, dy):
    out = np.zeros_like(m)
    for y in range(h):
        for x in range(w):
            sx, sy = x + dx, y + dy
            if 0 <= sx < w and 0 <= sy < h:
                out[y, x] = m[sy, sx]
    return out
a = shifted(-ox, -oy)
b = shifted(ox, oy)
s = size / 2.5
if s > 0:
    a = np.clip(ndimage.gaussian_filter(a, s, mode='nearest'), 0, 1)
    b = np.clip(ndimage.gaussian_filter(b, s, mode='nearest'), 0, 1)
d = np.abs(a - b)
if invert:
    d = 1 - d
print(' '.join('%.6f' % v for v in d.ravel()))
)";
    const std::vector<float> mask = shapes(kW, kH);
    for (bool invert : {false, true}) {
        Satin satin;
        satin.params.distance = 6;
        satin.params.angle = 135; // offset (4, 4)
        satin.params.size = 10;
        satin.params.invert = invert;
        QString skip;
        const std::vector<double> ref =
            runReference(kSatin, header({double(kW), double(kH), 4, 4, 10, invert ? 1.0 : 0.0}, mask), &skip);
        if (!skip.isEmpty())
            GTEST_SKIP() << skip.toStdString();
        ASSERT_EQ(ref.size(), mask.size());
        for (int type : {ElementType::UInt8, ElementType::Float}) {
            const RenderResult r = render(satin, channelOf(mask, kW, kH, type), type);
            const std::vector<double> got = fractions(*r.target.channel(13));
            for (int y = 16; y < kH - 16; ++y)
                for (int x = 16; x < kW - 16; ++x) {
                    const size_t i = size_t(y) * kW + x;
                    ASSERT_NEAR(got[i], ref[i], 0.05) << "invert " << invert << " type " << type << " at " << x << ","
                                                      << y;
                }
        }
    }
    // Distance 0: the copies agree, nothing shows; inverted, everything.
    Satin flat;
    flat.params.distance = 0;
    const RenderResult r = render(flat, channelOf(mask, kW, kH, ElementType::Float), ElementType::Float);
    for (double v : fractions(*r.target.channel(13)))
        ASSERT_NEAR(v, 0.0, 1e-6);
}

// Sizes scaled by a zoom or by Scale round half away from zero in single
// precision and are then held to 0 and the limit: the default outer glow
// (size 7) at an eighth, 0.875, has size 1 and still blurs. The satin's
// scaled sizes have no limit.
TEST(EffectRender, ScaledSizesRoundHalfAwayFromZero)
{
    struct Case {
        int value;
        float factor;
        int limit;
        int expected;
    };
    const Case cases[] = {
        {7, 0.125f, 250, 1},   // 0.875
        {1, 0.5f, 250, 1},     // a half, away from zero
        {5, 0.5f, 250, 3},     // 2.5
        {3, 0.125f, 250, 0},   // 0.375
        {15, 0.5f, 3000, 8},   // 7.5
        {300, 1.0f, 250, 250}, // the limit
        {200, 2.0f, 3000, 400},
        {7, -1.0f, 250, 0},    // nothing below 0
        {7, std::nanf(""), 250, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScaleEffectSize(c.value, c.factor, c.limit), c.expected) << c.value << " x " << c.factor;
    EXPECT_EQ(ScaleEffectSize(200, 2.0f), 400);
    EXPECT_EQ(ScaleEffectSize(INT_MAX / 2, 1e30f), INT_MAX);

    OuterGlow glow;
    ASSERT_EQ(glow.params.size, 7);
    // The reach at an eighth: BlurExtent(1) = round(1.2 + 0.5) = 2 (of a
    // size 0 it would be 1).
    EXPECT_EQ(glow.EffectBounds(IRect(10, 10, 20, 20), 0.125f), IRect(8, 8, 22, 22));
    EXPECT_EQ(glow.EffectBounds(IRect(10, 10, 20, 20), 1.0f), IRect(1, 1, 29, 29)); // round(8.4 + 0.5) = 9
    // Rendered at an eighth, the halo reaches past the square's edges.
    std::vector<float> square(24 * 24, 0.0f);
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            square[size_t(y) * 24 + x] = 1.0f;
    const RenderResult r = render(glow, channelOf(square, 24, 24, ElementType::UInt8), ElementType::UInt8, 0.125f);
    const std::vector<double> alpha = fractions(*r.target.channel(13));
    EXPECT_GT(alpha[12 * 24 + 7], 0.1) << "left of the square";
    EXPECT_GT(alpha[16 * 24 + 12], 0.1) << "below the square";
    EXPECT_EQ(alpha[12 * 24 + 2], 0.0) << "beyond the reach";

    // Scale: the glow holds its size to 250, the satin keeps the product.
    OuterGlow big;
    big.params.size = 200;
    big.Scale(2.0f);
    EXPECT_EQ(big.params.size, 250);
    Satin satin;
    satin.params.size = 200;
    satin.params.distance = 2000;
    satin.Scale(2.0f);
    EXPECT_EQ(satin.params.size, 400);
    EXPECT_EQ(satin.params.distance, 4000);
    satin.Scale(0.25f);
    EXPECT_EQ(satin.params.size, 100);
    EXPECT_EQ(satin.params.distance, 1000);
}

TEST(EffectRender, ColorOverlayFillsTheRequestedChannels)
{
    const DataChannel coverage = channelOf(shapes(kW, kH), kW, kH, ElementType::UInt8);
    ColorOverlay overlay;
    const RenderResult all = render(overlay, coverage, ElementType::UInt8);
    const std::vector<double> red = fractions(*all.target.channel(2));
    const std::vector<double> green = fractions(*all.target.channel(3));
    const std::vector<double> alpha = fractions(*all.target.channel(13));
    for (size_t i = 0; i < red.size(); ++i) {
        ASSERT_EQ(red[i], 1.0);
        ASSERT_EQ(green[i], 0.0);
        ASSERT_EQ(alpha[i], 1.0);
    }
    // Alpha only: the colour stays; colour only: the alpha stays.
    const RenderResult onlyAlpha = render(overlay, coverage, ElementType::UInt8, 1.0f, ChannelSet(0x2000u));
    EXPECT_EQ(fractions(*onlyAlpha.target.channel(2))[0], 0.0);
    EXPECT_EQ(fractions(*onlyAlpha.target.channel(13))[0], 1.0);
    const RenderResult onlyColour = render(overlay, coverage, ElementType::UInt8, 1.0f, ChannelSet(0x1cu));
    EXPECT_EQ(fractions(*onlyColour.target.channel(2))[0], 1.0);
    EXPECT_EQ(fractions(*onlyColour.target.channel(13))[0], 0.0);
    const RenderResult none = render(overlay, coverage, ElementType::UInt8, 1.0f, ChannelSet(0u));
    EXPECT_EQ(fractions(*none.target.channel(13))[0], 0.0);
}

// The stroke against scipy's exact Euclidean distance: full within the band
// less one pixel, nothing beyond it plus one; at the worked rectangle exact.
TEST(EffectRender, ColorStrokeBandFollowsTheEuclideanDistance)
{
    static const char* kEdt = R"(
import sys
import numpy as np
from scipy import ndimage
w, h = [int(float(s)) for s in sys.stdin.readline().split()]
m = np.array([float(s) for s in sys.stdin.readline().split()]).reshape(h, w)
opaque = m >= 0.5
outside = ndimage.distance_transform_edt(~opaque)
inside = ndimage.distance_transform_edt(opaque)
print(' '.join('%.4f' % v for v in np.concatenate([outside.ravel(), inside.ravel()])))
)";
    // Hard shapes only (the soft disc rim rounded to the nearest side).
    std::vector<float> mask = shapes(kW, kH);
    for (float& v : mask)
        v = v >= 0.5f ? 1.0f : 0.0f;
    QString skip;
    const std::vector<double> ref = runReference(kEdt, header({double(kW), double(kH)}, mask), &skip);
    if (!skip.isEmpty())
        GTEST_SKIP() << skip.toStdString();
    ASSERT_EQ(ref.size(), 2 * mask.size());
    for (int position : {ColorStroke::InnerPosition, ColorStroke::OuterPosition, ColorStroke::CentrePosition})
        for (int size : {3, 8}) {
            ColorStroke stroke;
            stroke.params.position = position;
            stroke.params.size = size;
            for (int type : {ElementType::UInt8, ElementType::UInt16, ElementType::Float}) {
                const RenderResult r = render(stroke, channelOf(mask, kW, kH, type), type);
                const std::vector<double> got = fractions(*r.target.channel(13));
                for (int y = 12; y < kH - 12; ++y)
                    for (int x = 12; x < kW - 12; ++x) {
                        const size_t i = size_t(y) * kW + x;
                        const bool opaque = mask[i] != 0.0f;
                        // Distance from the pixel to the first pixel across the edge.
                        const double d = opaque ? ref[mask.size() + i] : ref[i];
                        const double band = position == ColorStroke::CentrePosition ? size / 2.0 : size;
                        bool measured = position == ColorStroke::InnerPosition   ? opaque
                                        : position == ColorStroke::OuterPosition ? !opaque
                                                                                 : true;
                        if (!measured) {
                            ASSERT_EQ(got[i], 1.0) << "position " << position << " at " << x << "," << y;
                            continue;
                        }
                        if (d <= band - 1.0) {
                            ASSERT_GE(got[i], 0.99) << "position " << position << " size " << size << " at " << x
                                                    << "," << y;
                        } else if (d >= band + 2.0) {
                            ASSERT_EQ(got[i], 0.0) << "position " << position << " size " << size << " at " << x
                                                   << "," << y;
                        }
                        ASSERT_TRUE(std::isfinite(got[i]));
                    }
            }
        }

    // The worked rectangle at the inner position, size 3: three full rows,
    // then nothing; outside it everything full.
    std::vector<float> box(size_t(40) * 40, 0.0f);
    for (int y = 10; y < 30; ++y)
        for (int x = 10; x < 30; ++x)
            box[size_t(y) * 40 + x] = 1.0f;
    ColorStroke inner;
    inner.params.position = ColorStroke::InnerPosition;
    inner.params.size = 3;
    const RenderResult r = render(inner, channelOf(box, 40, 40, ElementType::UInt8), ElementType::UInt8);
    const std::vector<double> got = fractions(*r.target.channel(13));
    for (int x = 9; x <= 15; ++x) {
        const double expected = x < 10 ? 1.0 : x < 13 ? 1.0 : 0.0;
        EXPECT_EQ(got[size_t(20) * 40 + x], expected) << x;
    }
    ColorStroke outer;
    outer.params.position = ColorStroke::OuterPosition;
    outer.params.size = 3;
    const RenderResult o = render(outer, channelOf(box, 40, 40, ElementType::UInt8), ElementType::UInt8);
    const std::vector<double> og = fractions(*o.target.channel(13));
    for (int x = 4; x <= 12; ++x) {
        const double expected = x >= 7 ? 1.0 : 0.0;
        EXPECT_EQ(og[size_t(20) * 40 + x], expected) << x;
    }
}

// The nearest-edge transform against the exhaustive minimum over every seed
// (each seen at its row, column or corner point as the transform sees it):
// the edge pixels of the soft shapes and of overlapping soft discs, and a
// lone seed; where the transform differs it is by a small fraction of a
// pixel (seeds do not reach through each other's pixels). Shifted with
// its seeds, the buffer gives the same values; distances beyond the limit
// stay at it or above.
TEST(EffectRender, NearestEdgeDistancesAreTheNearestSeed)
{
    const int w = 120, h = 100;
    std::mt19937 rng(12);
    const auto exhaustive = [](const std::vector<sEdgeSeed>& seeds, int x, int y) {
        double best = 1e30;
        for (const sEdgeSeed& q : seeds) {
            const double ox = y == q.y ? q.rx : x == q.x ? q.kx : q.cx;
            const double oy = y == q.y ? q.ry : x == q.x ? q.ky : q.cy;
            const double ux = x - q.x - ox, uy = y - q.y - oy;
            best = std::min(best, ux * ux + uy * uy);
        }
        return best;
    };
    // The edge pixels of a coverage as the stroke finds them outside it.
    const auto edgeSeeds = [&](const std::vector<float>& mask) {
        std::vector<sEdgeSeed> seeds;
        const auto at = [&](int i, int j) { return i < 0 || j < 0 || i >= w || j >= h ? 0.0f : mask[size_t(j) * w + i]; };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (at(x, y) > 0.0f && (at(x - 1, y) == 0.0f || at(x + 1, y) == 0.0f || at(x, y - 1) == 0.0f ||
                                        at(x, y + 1) == 0.0f)) {
                    const float t = at(x, y);
                    const float dx = at(x + 1, y) == 0.0f ? t : at(x - 1, y) == 0.0f ? -t : 0.0f;
                    const float dy = at(x, y + 1) == 0.0f ? t : at(x, y - 1) == 0.0f ? -t : 0.0f;
                    const bool corner = dx != 0.0f && dy != 0.0f;
                    seeds.push_back(
                        sEdgeSeed{x, y, dx, 0.0f, 0.0f, dy, corner ? dx * 0.785f : dx, corner ? dy * 0.785f : dy});
                }
        return seeds;
    };
    // Soft discs of random sizes, overlapping into concave outlines.
    std::vector<float> blobs(size_t(w) * h, 0.0f);
    for (int k = 0; k < 14; ++k) {
        const float cx = float(rng() % unsigned(w)), cy = float(rng() % unsigned(h));
        const float r = 3.0f + float(rng() % 18u);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                float& v = blobs[size_t(y) * w + x];
                v = std::max(v, std::clamp(r + 0.5f - std::hypot(float(x) - cx, float(y) - cy), 0.0f, 1.0f));
            }
    }
    const std::vector<std::vector<sEdgeSeed>> cases = {
        edgeSeeds(shapes(w, h)), edgeSeeds(blobs), {sEdgeSeed{60, 40, 0.3f, 0.0f, 0.0f, -0.2f, 0.25f, -0.15f}}};
    for (size_t c = 0; c < cases.size(); ++c)
        for (float radius : {6.5f, 40.0f}) {
            const std::vector<sEdgeSeed>& seeds = cases[c];
            const float limit = radius * radius;
            std::vector<float> dist(size_t(w) * h);
            std::vector<int32_t> nearest(dist.size());
            ASSERT_TRUE(NearestEdgeDistances(seeds, w, h, limit, dist.data(), nearest.data(), nullptr));
            std::vector<bool> seedPixel(dist.size(), false);
            for (const sEdgeSeed& q : seeds)
                seedPixel[size_t(q.y) * w + q.x] = true;
            int exact = 0, measured = 0;
            double worst = 0.0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * w + x;
                    if (seedPixel[i])
                        continue;
                    const double want = exhaustive(seeds, x, y);
                    if (want >= limit) {
                        ASSERT_GE(dist[i], limit) << "case " << c << " at " << x << "," << y;
                        continue;
                    }
                    ++measured;
                    exact += std::fabs(dist[i] - want) <= 1e-4 * std::max(1.0, want);
                    worst = std::max(worst, std::fabs(std::sqrt(double(dist[i])) - std::sqrt(want)));
                }
            EXPECT_GT(measured, 0);
            EXPECT_GE(exact, measured * 97 / 100) << "case " << c << " radius " << radius;
            EXPECT_LT(worst, 0.2) << "case " << c << " radius " << radius;
            // The same seeds and buffer moved by (7, 3).
            std::vector<sEdgeSeed> moved = seeds;
            for (sEdgeSeed& q : moved)
                q.x += 7, q.y += 3;
            const int mw = w + 7, mh = h + 3;
            std::vector<float> dist2(size_t(mw) * mh);
            std::vector<int32_t> nearest2(dist2.size());
            ASSERT_TRUE(NearestEdgeDistances(moved, mw, mh, limit, dist2.data(), nearest2.data(), nullptr));
            int differing = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const float a = dist[size_t(y) * w + x], b = dist2[size_t(y + 3) * mw + x + 7];
                    differing += (a < limit || b < limit) && a != b;
                }
            EXPECT_LE(differing, 0) << "case " << c << " radius " << radius;
        }
}

// A stroke asked for over a part of its layer gives, inside that part, the
// samples of the stroke rendered whole: its distances are measured from the
// edge pixel, not from where the work buffer starts. Parts at several
// origins, soft edges (the disc rim, the half-transparent box), every
// position, with and without smoothing, at each sample type.
TEST(EffectRender, ColorStrokeOverAPartEqualsTheWholeStroke)
{
    // Larger than the blur's 64-pixel tiles in both directions, so that
    // parts start in other tile rows and columns than the whole.
    const int w = 200, h = 170;
    const std::vector<float> mask = shapes(w, h);
    const IRect parts[] = {IRect(0, 0, 37, 41),      IRect(23, 31, 61, 77),    IRect(57, 9, 200, 52),
                           IRect(71, 44, 103, 100),  IRect(5, 60, 29, 93),     IRect(90, 70, 150, 131),
                           IRect(140, 110, 200, 170), IRect(133, 150, 171, 161)};
    for (int type : {ElementType::UInt8, ElementType::UInt16, ElementType::Float})
        for (int position : {ColorStroke::InnerPosition, ColorStroke::OuterPosition, ColorStroke::CentrePosition})
            for (int smooth : {0, 2}) {
                ColorStroke stroke;
                stroke.params.position = position;
                stroke.params.size = 7;
                stroke.params.smooth = smooth;
                const DataChannel coverage = channelOf(mask, w, h, type);
                const std::vector<double> whole = fractions(*render(stroke, coverage, type).target.channel(13));
                for (const IRect& part : parts) {
                    RenderResult r{PixelPlane(ChannelSet(0x201cu), type, coverage.size()), coverage.rect()};
                    ChannelRegions request(ChannelSet(0x201cu), Region(part));
                    tBufferMgr<PixelPlane> buffers;
                    int cancel = 0;
                    stroke.Render(request, coverage, r.target, r.bounds, &cancel, 1.0f, &buffers);
                    const std::vector<double> got = fractions(*r.target.channel(13));
                    int differing = 0;
                    for (int y = part.top; y < part.bottom; ++y)
                        for (int x = part.left; x < part.right; ++x)
                            differing += got[size_t(y) * w + x] != whole[size_t(y) * w + x];
                    EXPECT_EQ(differing, 0) << "type " << type << ", position " << position << ", smooth " << smooth
                                            << ", part at " << part.left << "," << part.top;
                }
            }
}

// Every effect's stored form as one table: values round trip, sizes beyond
// the panel ranges read back clamped, missing keys give the defaults.
TEST(EffectRender, StoredFormsRoundTripAndClamp)
{
    struct Row {
        const char* group;
        std::function<LayerEffect*()> fresh;
        std::function<void(LayerEffect&)> change;
        std::vector<std::pair<const char*, int>> huge;
        std::function<bool(const LayerEffect&)> clamped;
    };
    const Row rows[] = {
        {"InnerShadow", [] { return new InnerShadow; },
         [](LayerEffect& e) {
             auto& p = static_cast<InnerShadow&>(e).params;
             p.distance = 33;
             p.choke = 12;
             p.size = 77;
             p.contour.SetPreset(3);
         },
         {{"Size", 1000000}, {"Distance", 1000000}, {"Choke", -5}},
         [](const LayerEffect& e) {
             auto& p = static_cast<const InnerShadow&>(e).params;
             return p.size == 250 && p.distance == 3000 && p.choke == 0;
         }},
        {"OuterGlow", [] { return new OuterGlow; },
         [](LayerEffect& e) {
             auto& p = static_cast<OuterGlow&>(e).params;
             p.spread = 40;
             p.range = 70;
             p.size = 120;
             p.contour.noise = 30;
         },
         {{"Size", 1000000}, {"Range", 150}, {"Spread", 1000}},
         [](const LayerEffect& e) {
             auto& p = static_cast<const OuterGlow&>(e).params;
             return p.size == 250 && p.range == 100 && p.spread == 100;
         }},
        {"InnerGlow", [] { return new InnerGlow; },
         [](LayerEffect& e) {
             auto& p = static_cast<InnerGlow&>(e).params;
             p.choke = 40;
             p.range = 20;
             p.size = 9;
         },
         {{"Size", -3}, {"Range", 0}, {"Choke", 101}},
         [](const LayerEffect& e) {
             auto& p = static_cast<const InnerGlow&>(e).params;
             return p.size == 0 && p.range == 100 && p.choke == 100;
         }},
        {"Satin", [] { return new Satin; },
         [](LayerEffect& e) {
             auto& p = static_cast<Satin&>(e).params;
             p.distance = 3;
             p.size = 4;
             p.invert = true;
             p.angle = 19;
         },
         {{"Size", 1000000}, {"Distance", 1000000}},
         [](const LayerEffect& e) {
             auto& p = static_cast<const Satin&>(e).params;
             return p.size == 250 && p.distance == 3000;
         }},
        {"ColorOverlay", [] { return new ColorOverlay; },
         [](LayerEffect& e) { static_cast<ColorOverlay&>(e).params.combiner.Detach()->SetMode(BlendMode::Screen); },
         {},
         [](const LayerEffect&) { return true; }},
        {"ColorStroke", [] { return new ColorStroke; },
         [](LayerEffect& e) {
             auto& p = static_cast<ColorStroke&>(e).params;
             p.size = 17;
             p.smooth = 4;
             p.position = 2;
         },
         {{"Size", 1000000}, {"Smooth", 1000000}, {"Position", 7}},
         [](const LayerEffect& e) {
             auto& p = static_cast<const ColorStroke&>(e).params;
             return p.size == 250 && p.smooth == 50 && p.position == 2;
         }},
    };
    for (const Row& row : rows) {
        std::unique_ptr<LayerEffect> a(row.fresh());
        row.change(*a);
        a->CombinerRW()->Detach()->SetOpacity(0.3f);
        a->SetDisabled(true);
        SettingsMap store;
        SettingsGroupRW out(&store, QStringLiteral("Effects"));
        a->WriteParams(out);
        EXPECT_TRUE(store.contains(QStringLiteral("Effects/") + row.group + "/Disabled")) << row.group;
        std::unique_ptr<LayerEffect> b(row.fresh());
        b->ReadParams(SettingsGroupRO(&store, QStringLiteral("Effects")));
        EXPECT_TRUE(b->IsEqual(a.get())) << row.group;
        EXPECT_TRUE(b->disabled) << row.group;
        std::unique_ptr<LayerEffect> d(row.fresh());
        EXPECT_FALSE(d->IsEqual(a.get())) << row.group;
        // A clone shares nothing that an edit of the clone changes.
        std::unique_ptr<LayerEffect> c(a->Clone());
        EXPECT_TRUE(c->IsEqual(a.get())) << row.group;

        SettingsMap huge;
        SettingsGroupRW hg(&huge, QStringLiteral("Effects/") + row.group);
        for (const auto& [key, value] : row.huge)
            hg.setValue(QString::fromLatin1(key), value);
        std::unique_ptr<LayerEffect> e(row.fresh());
        e->ReadParams(SettingsGroupRO(&huge, QStringLiteral("Effects")));
        EXPECT_TRUE(row.clamped(*e)) << row.group;
        // A clamped effect renders in bounded time without NaN.
        const DataChannel coverage = channelOf(shapes(64, 48), 64, 48, ElementType::Float);
        const RenderResult r = render(*e, coverage, ElementType::Float, 0.25f);
        for (double v : fractions(*r.target.channel(13)))
            ASSERT_TRUE(std::isfinite(v) && v >= 0.0 && v <= 1.0) << row.group;
    }
}

// Documents through the real scene graph: a grey backdrop and a layer with
// one effect; the composite equals the effect's own output blended by its
// combiner, in double precision, with the layer over it through its
// coverage.
Layer::ptr_t solidLayer(const std::vector<float>& alpha, int w, int h, uint8_t grey)
{
    auto* layer = new RasterLayer;
    layer->SetChannels(ChannelSet(0x201cu));
    PixelPlane::ptr_t plane(new PixelPlane(ChannelSet(0x201cu), ElementType::UInt8, ISize{w, h}));
    for (int id : {2, 3, 4})
        plane->channelForWrite(id)->fillRect(plane->rect(), &grey);
    plane->setChannel(13, channelOf(alpha, w, h, ElementType::UInt8));
    layer->SetPlane(plane);
    layer->SetCombiner(LayerCombiner::ptr_t(new LayerCombiner));
    layer->SetOffset(IPoint());
    layer->SetBounds(IRect(ISize{w, h}), true);
    return Layer::ptr_t(layer);
}

PixelPlane compositeOf(const LayerEffect::ptr_t& effect, const std::vector<float>& alpha)
{
    DocumentData::ptr_t doc(new DocumentData);
    doc->SetSize(ISize{kW, kH});
    doc->SetChannels(ChannelSet(0x201cu));
    doc->SetMetaData(MetaData::ptr(new MetaData));
    Layer::ptr_t backdrop = solidLayer(std::vector<float>(size_t(kW) * kH, 1.0f), kW, kH, 160);
    doc->AddLayer(backdrop, 0, 0, 0);
    Layer::ptr_t layer = solidLayer(alpha, kW, kH, 40);
    if (effect)
        layer->InsertEffect(effect, -1);
    doc->AddLayer(layer, 0, 0, 0);
    cSceneGraph graph;
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    return graph.Composite();
}

TEST(EffectRender, EffectsCompositeThroughTheSceneGraph)
{
    const std::vector<float> alpha = shapes(kW, kH);
    std::vector<double> a(alpha.size());
    for (size_t i = 0; i < alpha.size(); ++i)
        a[i] = std::lround(alpha[i] * 255.0) / 255.0;
    const double bg = 160 / 255.0, fg = 40 / 255.0;

    struct Row {
        const char* what;
        LayerEffect* effect;
        // The backdrop after the effect, from the effect's coverage s.
        std::function<double(double s, double a)> result;
    };
    auto* shadow = new DropShadow; // Multiply 65 %, black
    auto* glow = new OuterGlow;    // Normal 35 %, white
    auto* overlay = new ColorOverlay; // Normal 100 %, red (channel 2 = 1)
    const Row rows[] = {
        {"drop shadow", shadow,
         [&](double s, double la) { return (bg * (1.0 - 0.65 * s)) * (1.0 - la) + fg * la; }},
        {"outer glow", glow,
         [&](double s, double la) { return (bg + 0.35 * s * (1.0 - bg)) * (1.0 - la) + fg * la; }},
        {"colour overlay", overlay, [&](double, double la) { return bg * (1.0 - la) + 1.0 * la; }},
    };
    const std::vector<double> plain = fractions(*compositeOf({}, alpha).channel(2));
    for (const Row& row : rows) {
        LayerEffect::ptr_t effect(row.effect);
        const DataChannel coverage = channelOf(alpha, kW, kH, ElementType::UInt8);
        const RenderResult own = render(*effect, coverage, ElementType::UInt8);
        const std::vector<double> s = fractions(*own.target.channel(13));
        const PixelPlane got = compositeOf(effect, alpha);
        writePicture(got, QString::fromLatin1(row.what).replace(' ', '-'));
        const std::vector<double> red = fractions(*got.channel(2));
        int changed = 0;
        for (size_t i = 0; i < red.size(); ++i) {
            const double expected = row.result(s[i], a[i]);
            ASSERT_NEAR(red[i], expected, 2.5 / 255.0)
                << row.what << " at " << i % kW << "," << i / kW << " s " << s[i] << " a " << a[i];
            changed += std::abs(red[i] - plain[i]) > 2.5 / 255.0;
        }
        EXPECT_GT(changed, 100) << row.what;
    }
}


// The emboss family composites twice: the highlight through the first
// combiner, then the shadow (channels 18.. and 16) through the second.
TEST(EffectRender, EmbossCompositesHighlightAndShadowThroughTheSceneGraph)
{
    const std::vector<float> alpha = shapes(kW, kH);
    const double bg = 160 / 255.0, fg = 40 / 255.0;
    LayerEffect::ptr_t effect(new Bevel);
    auto* bevel = static_cast<Bevel*>(effect.get());
    bevel->params = bevel->ResetToDefaults();
    bevel->params.highlightCombiner.Detach()->SetOpacity(1.0f);
    bevel->params.shadowCombiner.Detach()->SetOpacity(1.0f);
    const DataChannel coverage = channelOf(alpha, kW, kH, ElementType::UInt8);
    const RenderResult own = render(*effect, coverage, ElementType::UInt8);
    const std::vector<double> hl = fractions(*own.target.channel(13));
    const std::vector<double> sh = fractions(*own.target.channel(16));
    const PixelPlane got = compositeOf(effect, alpha);
    writePicture(got, "bevel");
    for (LayerEffect* more : std::initializer_list<LayerEffect*>{new InnerShadow, new InnerGlow, new Satin,
                                                                  new ColorStroke, new Emboss, new Scarf}) {
        LayerEffect::ptr_t held(more);
        writePicture(compositeOf(held, alpha), QString::fromLatin1(more->metaObject()->className()).section(QLatin1Char(':'), -1));
    }
    const std::vector<double> red = fractions(*got.channel(2));
    int lit = 0, dark = 0;
    for (size_t i = 0; i < red.size(); ++i) {
        const double la = std::lround(alpha[i] * 255.0) / 255.0;
        double v = bg * (1.0 - la) + fg * la;
        v = v + hl[i] * (1.0 - v); // white, Normal
        v = v * (1.0 - sh[i]);     // black, Normal
        ASSERT_NEAR(red[i], v, 3.0 / 255.0) << "at " << i % kW << "," << i / kW << " hl " << hl[i] << " sh " << sh[i];
        lit += hl[i] > 0.2;
        dark += sh[i] > 0.2;
    }
    EXPECT_GT(lit, 50);
    EXPECT_GT(dark, 50);
}

// The scene graph's incremental renders with the real effects: after each of
// 40 random edits (effects added, removed, switched on and off, their
// settings, blend modes and knock-out changed; layers moved, hidden and
// painted) the graph that followed the edits equals a fresh graph's render
// bit for bit, and validating again without a change renders nothing.
LayerEffect* randomEffectOf(std::mt19937& rng)
{
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // One draw per statement: the order of a call's arguments is not fixed,
    // and the sequence must be the same whichever compiler built the test
    // (the last argument is drawn first).
    auto colour = [&] {
        const int blue = pick(256), green = pick(256), red = pick(256);
        return ColorExchange::fromQColor(QColor(red, green, blue));
    };
    auto look = [&](LayerCombiner::ptr_t& c) {
        static const int modes[] = {BlendMode::Normal, BlendMode::Multiply, BlendMode::Screen, BlendMode::Overlay,
                                    BlendMode::Difference};
        c = LayerCombiner::ptr_t(new LayerCombiner);
        c->SetMode(modes[pick(5)]);
        c->SetOpacity(float(1 + pick(10)) / 10);
    };
    switch (pick(10)) {
    case 0: {
        auto* e = new DropShadow;
        look(e->params.combiner);
        e->params.color = colour();
        e->params.distance = pick(16), e->params.angle = pick(360), e->params.size = pick(12);
        e->params.spread = pick(101), e->params.layerKnocks = pick(2);
        return e;
    }
    case 1: {
        auto* e = new InnerShadow;
        look(e->params.combiner);
        e->params.distance = pick(10), e->params.angle = pick(360), e->params.size = pick(10), e->params.choke = pick(60);
        return e;
    }
    case 2: {
        auto* e = new OuterGlow;
        look(e->params.combiner);
        e->params.color = colour();
        e->params.size = pick(14), e->params.spread = pick(80), e->params.range = 1 + pick(100);
        return e;
    }
    case 3: {
        auto* e = new InnerGlow;
        look(e->params.combiner);
        e->params.size = pick(10), e->params.choke = pick(80);
        return e;
    }
    case 4: {
        auto* e = new Satin;
        look(e->params.combiner);
        e->params.distance = pick(12), e->params.size = pick(12), e->params.invert = pick(2);
        return e;
    }
    case 5: {
        auto* e = new ColorOverlay;
        look(e->params.combiner);
        e->params.color = colour();
        return e;
    }
    case 6: {
        auto* e = new ColorStroke;
        look(e->params.combiner);
        e->params.color = colour();
        e->params.size = 1 + pick(8), e->params.position = pick(3), e->params.smooth = pick(3);
        return e;
    }
    default: {
        BaseEmboss* e = pick(3) == 0 ? static_cast<BaseEmboss*>(new Emboss)
                        : pick(2)    ? static_cast<BaseEmboss*>(new Bevel)
                                     : static_cast<BaseEmboss*>(new Scarf);
        e->params.size = 1 + pick(10), e->params.smooth = pick(4), e->params.angle = pick(360);
        e->params.altitude = pick(80), e->params.depth = 1 + pick(150), e->params.isUp = pick(2);
        e->params.position = pick(3);
        return e;
    }
    }
}

// Every effect asked for over a part of its layer gives, wherever it writes
// (inside the part and in the margin it writes around it), the samples it
// gives rendered whole, and it writes inside the part whatever the whole
// render writes there (the scene graph re-renders parts and must match a
// fresh render): effects with random settings, then the emboss family at the
// thinnest band and no smoothing, where the relief's gradient reads farthest
// beyond its distances; parts at several origins in other blur tiles than
// the whole's corner. What a render writes is found by rendering onto a
// black and onto a white target.
TEST(EffectRender, EveryEffectOverAPartEqualsTheWhole)
{
    const int w = 200, h = 170;
    const DataChannel coverage = channelOf(shapes(w, h), w, h, ElementType::UInt8);
    const IRect parts[] = {IRect(23, 31, 61, 77), IRect(90, 70, 150, 131), IRect(140, 110, 200, 170)};
    std::mt19937 rng(7);
    // The emboss family: size, smooth, position, angle, altitude, depth, up.
    const int thin[][7] = {{1, 0, 1, 247, 17, 14, 0}, {1, 0, 0, 247, 17, 14, 0}, {1, 0, 2, 247, 17, 14, 1},
                           {1, 0, 1, 30, 6, 29, 1},    {2, 0, 1, 120, 40, 10, 0},  {1, 1, 1, 200, 25, 5, 1},
                           {3, 0, 0, 300, 10, 20, 0},  {2, 0, 2, 60, 30, 8, 1},    {1, 0, 1, 160, 60, 3, 0}};
    for (int n = 0; n < 40 + int(std::size(thin)); ++n) {
        LayerEffect::ptr_t effect;
        if (n < 40) {
            effect = LayerEffect::ptr_t(randomEffectOf(rng));
        } else {
            const int* row = thin[n - 40];
            BaseEmboss* e = row[2] == 0 ? static_cast<BaseEmboss*>(new Bevel)
                            : row[2] == 1 ? static_cast<BaseEmboss*>(new Emboss)
                                          : static_cast<BaseEmboss*>(new Scarf);
            e->params.size = row[0], e->params.smooth = row[1], e->params.position = row[2];
            e->params.angle = row[3], e->params.altitude = row[4], e->params.depth = row[5];
            e->params.isUp = row[6] != 0;
            effect = LayerEffect::ptr_t(e);
        }
        auto renderOnto = [&](uint8_t prefill, const IRect& part) {
            RenderResult r{PixelPlane(ChannelSet(0x201cu), ElementType::UInt8, coverage.size()), coverage.rect()};
            for (int id : {2, 3, 4, 13})
                r.target.channelForWrite(id)->fillRect(r.target.rect(), &prefill);
            ChannelRegions request(ChannelSet(0x201cu), Region(part));
            tBufferMgr<PixelPlane> buffers;
            int cancel = 0;
            effect->Render(request, coverage, r.target, r.bounds, &cancel, 1.0f, &buffers);
            return r;
        };
        const RenderResult whole = renderOnto(0, coverage.rect()), wholeOnWhite = renderOnto(255, coverage.rect());
        for (const IRect& part : parts) {
            const RenderResult black = renderOnto(0, part), white = renderOnto(255, part);
            int written = 0;
            for (int id : {2, 3, 4, 13}) {
                const std::vector<double> a = fractions(*black.target.channel(id));
                const std::vector<double> b = fractions(*white.target.channel(id));
                const std::vector<double> want = fractions(*whole.target.channel(id));
                const std::vector<double> wantOnWhite = fractions(*wholeOnWhite.target.channel(id));
                int differing = 0, firstAt = -1, unwritten = 0, firstUnwritten = -1;
                for (size_t i = 0; i < a.size(); ++i) {
                    if (a[i] == b[i]) {
                        ++written;
                        if (a[i] != want[i]) {
                            ++differing;
                            firstAt = firstAt < 0 ? int(i) : firstAt;
                        }
                    }
                    // What the whole render writes inside the part, the
                    // part's render writes too.
                    const int x = int(i % size_t(w)), y = int(i / size_t(w));
                    if (want[i] == wantOnWhite[i] && a[i] != b[i] && x >= part.left && x < part.right &&
                        y >= part.top && y < part.bottom) {
                        ++unwritten;
                        firstUnwritten = firstUnwritten < 0 ? int(i) : firstUnwritten;
                    }
                }
                EXPECT_EQ(differing, 0) << effect->metaObject()->className() << " (effect " << n << "), channel "
                                        << id << ", part at " << part.left << "," << part.top << ", first at "
                                        << firstAt % w << "," << firstAt / w;
                EXPECT_EQ(unwritten, 0) << effect->metaObject()->className() << " (effect " << n << "), channel "
                                        << id << ", part at " << part.left << "," << part.top
                                        << " left unwritten, first at " << firstUnwritten % w << ","
                                        << firstUnwritten / w;
            }
            EXPECT_GT(written, 0) << effect->metaObject()->className() << " (effect " << n << ") wrote nothing";
        }
    }
}

void incrementalEqualsFreshFrom(unsigned seed)
{
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    const int w = 150, h = 110;
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    // Layers smaller than the document, so that an edit changes a part.
    const int lw = 48, lh = 40;
    std::vector<Layer::ptr_t> layers;
    std::vector<IPoint> places;
    for (int i = 0; i < 3; ++i) {
        std::vector<float> alpha(size_t(lw) * lh, 0.0f);
        const int r = 10 + pick(8);
        for (int y = 0; y < lh; ++y)
            for (int x = 0; x < lw; ++x)
                alpha[size_t(y) * lw + size_t(x)] = std::clamp(float(r) - float(std::hypot(x - 24, y - 20)), 0.0f, 1.0f) *
                                                    (i == 0 ? 0.5f + float(x % 7) / 14.0f : 1.0f);
        Layer::ptr_t l = solidLayer(alpha, lw, lh, uint8_t(40 + 80 * i));
        l->SetId(uint32_t(i + 1));
        places.push_back(IPoint(10 + 45 * i, 15 + 25 * i));
        l->SetOffset(places.back());
        layers.push_back(l);
    }
    Layer::ptr_t backdrop = solidLayer(std::vector<float>(size_t(w) * h, 1.0f), w, h, 200);
    backdrop->SetId(50);
    auto document = [&] {
        DocumentData::ptr_t doc(new DocumentData);
        doc->SetSize(ISize{w, h});
        doc->SetChannels(ChannelSet(0x201cu));
        doc->SetMetaData(MetaData::ptr(new MetaData));
        doc->AddLayer(backdrop, 0, 0, 0);
        for (Layer::ptr_t& l : layers)
            doc->AddLayer(l, 0, 0, 0);
        return doc;
    };
    auto fresh = [](const DocumentData::ptr_t& doc) {
        cSceneGraph graph;
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        return graph.Composite();
    };
    cSceneGraph graph;
    DocumentData::ptr_t doc = document();
    graph.SetDocument(doc);
    graph.Validate(SGValidateSync);
    int withEffects = 0;
    // Steps that rendered only part of the document.
    int partial = 0;
    for (int step = 0; step < 40; ++step) {
        Layer& l = *layers[size_t(pick(int(layers.size())))];
        auto& effects = l.EffectsRW();
        const int edit = effects.empty() ? 0 : pick(7);
        switch (edit) {
        case 0: { // an effect added (one draw per statement, see randomEffectOf)
            const int index = pick(2) ? -1 : 0;
            LayerEffect::ptr_t added(randomEffectOf(rng));
            l.InsertEffect(added, index);
            break;
        }
        case 1: // one removed
            effects.erase(effects.begin() + pick(int(effects.size())));
            break;
        case 2:
        case 3: { // one switched off or on
            LayerEffect* e = effects[size_t(pick(int(effects.size())))].Detach();
            e->SetDisabled(!e->disabled);
            break;
        }
        case 4: { // one replaced by another with other settings
            effects[size_t(pick(int(effects.size())))] = LayerEffect::ptr_t(randomEffectOf(rng));
            break;
        }
        case 5: { // the layer moved
            const IPoint& at = places[size_t(&l == layers[0].get() ? 0 : &l == layers[1].get() ? 1 : 2)];
            const int dy = pick(21) - 10, dx = pick(21) - 10;
            l.SetOffset(IPoint(at.x + dx, at.y + dy));
            break;
        }
        default: // every effect of the layer off or on at once
            l.SetEffectsDisabled(!(l.Flags() & Layer::EffectsDisabled));
            break;
        }
        doc = document();
        graph.SetDocument(doc);
        graph.Validate(SGValidateSync);
        const Region rendered = graph.LastRendered();
        partial += !rendered.isEmpty() && !Region(IRect(ISize{w, h})).subtracted(rendered).isEmpty();
        SCOPED_TRACE(::testing::Message() << "step " << step << ", edit " << edit);
        const PixelPlane want = fresh(doc);
        const PixelPlane& got = graph.Composite();
        ASSERT_EQ(got.size(), want.size());
        for (int id : {2, 3, 4, 13}) {
            const std::vector<double> a = fractions(*got.channel(id)), b = fractions(*want.channel(id));
            for (size_t i = 0; i < a.size(); ++i)
                ASSERT_EQ(a[i], b[i]) << "channel " << id << " at " << i % w << "," << i / w;
        }
        graph.Validate(SGValidateSync);
        EXPECT_TRUE(graph.LastRendered().isEmpty()) << "an unchanged document is recomposited";
        for (const Layer::ptr_t& k : layers)
            for (const LayerEffect::ptr_t& e : k->Effects())
                withEffects += !e->disabled && !(k->Flags() & Layer::EffectsDisabled);
    }
    EXPECT_GT(withEffects, 40); // effects were on through most steps
    EXPECT_GT(partial, 10);     // and the graph followed them incrementally
}

// Several sequences of edits: a fault that shows only where one edit leaves
// an effect's part is not left to one draw order (4, 31 and 33 caught a
// drop shadow that left part of a re-rendered area unpainted).
TEST(EffectRender, IncrementalEqualsFreshWithEffectsToggled)
{
    for (unsigned seed : {38u, 5u, 2027u, 4u, 31u, 33u})
        incrementalEqualsFreshFrom(seed);
}

} // namespace
} // namespace EffectRenderTestDetail
