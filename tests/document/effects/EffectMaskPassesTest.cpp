// The shared mask passes and the drop shadow: blur reach, spread and choke
// against scipy's disc dilation and erosion, the soft edge against scipy's
// Gaussian filter, and the drop shadow's mask, offset, reach, scaling and
// stored form.

#include "document/effects/DropShadow.h"
#include "document/effects/EffectMaskPasses.h"
#include "document/effects/SoftMaskRender.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/effects/BufferManager.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <vector>

namespace EffectMaskPassesTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;
using namespace Pelor::DataStorage;

// A float or 8-bit mask with a disc and a rectangle, as row-major values.
std::vector<float> discAndBox(int w, int h)
{
    std::vector<float> v(size_t(w) * size_t(h), 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double dx = x - w * 0.35, dy = y - h * 0.5;
            if (dx * dx + dy * dy <= 14.0 * 14.0)
                v[size_t(y) * w + x] = 1.0f;
            if (x >= w * 0.6 && x < w * 0.8 && y >= h * 0.3 && y < h * 0.6)
                v[size_t(y) * w + x] = 0.5f;
        }
    return v;
}

template <class T>
void writeChannel(DataChannel& c, const std::vector<float>& v, float full)
{
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) {
            const T e = T(full == 1.0f ? v[size_t(y) * c.width() + x] : std::lround(v[size_t(y) * c.width() + x] * full));
            c.fillRect(IRect(x, y, x + 1, y + 1), &e);
        }
}

template <class T>
std::vector<double> readChannel(const DataChannel& c, const IRect& r)
{
    std::vector<double> out;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const int tn = c.tileNumber(x / 64, y / 64);
            DataChannel::TileReadOnly reader(&c, tn);
            const IRect tr = c.tileRect(tn);
            T e{};
            if (c.isTileUniform(tn))
                reader.uniformValue(&e);
            else
                e = static_cast<const T*>(reader.data())[(y - tr.top) * 64 + (x - tr.left)];
            out.push_back(double(e));
        }
    return out;
}

QByteArray numbers(const std::vector<float>& v)
{
    QByteArray s;
    for (float f : v)
        s += QByteArray::number(double(f), 'g', 9) + ' ';
    return s + '\n';
}

std::vector<double> parse(const QByteArray& line)
{
    std::vector<double> out;
    for (const QByteArray& t : line.trimmed().split(' '))
        out.push_back(t.toDouble());
    return out;
}

// Harden, dilate or erode with a disc footprint, then blur with a Gaussian
// (edges repeat): the Part's pass with exact morphology and a true Gaussian
// in place of the three box passes. Also prints each pixel's distance to the
// nearest on pixel and to the nearest off pixel of the hardened mask, so
// that the disc's polygon approximation can be told apart from a fault.
const char* kSpreadScript = R"(
import sys
import numpy as np
from scipy import ndimage
w, h, size, spread, choke = [int(s) for s in sys.stdin.readline().split()]
m = np.array([float(s) for s in sys.stdin.readline().split()]).reshape(h, w)
p = spread if spread >= 1 else choke
e = int(np.trunc(np.float32(p) / np.float32(100) * np.float32(size) + np.float32(0.5)))
hard = m.copy()
if e >= 1:
    hard = (m != 0).astype(float)
    yy, xx = np.mgrid[-e:e + 1, -e:e + 1]
    disc = xx * xx + yy * yy <= e * e
    if spread >= 1:
        hard = ndimage.grey_dilation(hard, footprint=disc, mode='nearest')
    else:
        hard = ndimage.grey_erosion(hard, footprint=disc, mode='nearest')
rest = size - max(e, 0)
out = hard
if rest >= 1:
    s = max(1.0, rest / 2.5)
    out = np.clip(ndimage.gaussian_filter(hard, s, mode='nearest', truncate=4.0), 0, 1)
on = (m != 0)
d_on = ndimage.distance_transform_edt(~on) if on.any() else np.full(m.shape, 1e9)
d_off = ndimage.distance_transform_edt(on) if (~on).any() else np.full(m.shape, 1e9)
print(' '.join('%.7f' % v for v in out.ravel()))
print(' '.join('%.4f' % v for v in d_on.ravel()))
print(' '.join('%.4f' % v for v in d_off.ravel()))
)";

struct SpreadRun {
    std::vector<double> ref, distOn, distOff;
    QString skip;
};

SpreadRun spreadReference(int w, int h, int size, int spread, int choke, const std::vector<float>& mask)
{
    QByteArray input = QByteArray::number(w) + ' ' + QByteArray::number(h) + ' ' + QByteArray::number(size) + ' ' +
                       QByteArray::number(spread) + ' ' + QByteArray::number(choke) + '\n' + numbers(mask);
    const Pelor::Test::PythonRun run =
        Pelor::Test::runPython(QString::fromLatin1(kSpreadScript), input, {"numpy", "scipy"});
    SpreadRun out;
    if (!run.skipReason.isEmpty()) {
        out.skip = run.skipReason;
        return out;
    }
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    const QList<QByteArray> lines = run.output.trimmed().split('\n');
    if (lines.size() == 3) {
        out.ref = parse(lines[0]);
        out.distOn = parse(lines[1]);
        out.distOff = parse(lines[2]);
    }
    return out;
}

TEST(EffectMaskPasses, BlurExtentAndOffsets)
{
    const std::pair<int, int> extents[] = {{0, 1}, {1, 2}, {2, 3}, {5, 7}, {10, 13}, {20, 25}, {250, 301},
                                           {-7, 1}, {1000000, 301}, {INT32_MAX, 301}, {INT32_MIN, 1}};
    for (auto [size, reach] : extents)
        EXPECT_EQ(BlurExtent(size), reach) << size;
    struct Row {
        int angle, distance;
        IPoint offset;
    } rows[] = {{135, 15, {11, 11}}, {90, 10, {0, 10}}, {0, 10, {-10, 0}}, {180, 10, {10, 0}},
                {270, 7, {0, -7}},   {-45, 4, {-3, -3}}, {45, 1000000, {-2121, 2121}},
                // Exact halves go away from zero, though double precision
                // puts -cos(120 degrees) x 5 a hair below 2.5 (the editor
                // draws a shadow of distance 5 at 120 degrees 3 across).
                {120, 5, {3, 4}},    {60, 5, {-3, 4}},   {240, 5, {3, -4}},   {300, 5, {-3, -4}},
                {30, 3, {-3, 2}},    {150, 3, {3, 2}},   {210, 3, {3, -2}},   {330, 3, {-3, -2}}};
    for (const Row& r : rows) {
        const IPoint o = EffectOffset(r.angle, r.distance);
        EXPECT_EQ(o.x, r.offset.x) << r.angle << " " << r.distance;
        EXPECT_EQ(o.y, r.offset.y) << r.angle << " " << r.distance;
    }
}

// Hard spread, hard choke, a soft edge and both together, against scipy.
TEST(EffectMaskPasses, SpreadAndChokeFollowTheDiscAndTheBlurTheGaussian)
{
    const int w = 100, h = 80;
    const std::vector<float> src = discAndBox(w, h);
    struct Row {
        int size, spread, choke;
        // 0: hard morphology against the true disc; else the box passes
        // against a true Gaussian.
        double tolerance;
    } rows[] = {{10, 100, 0, 0.0}, {5, 100, 0, 0.0},  {8, 0, 100, 0.0}, {25, 100, 0, 0.0},
                {15, 0, 100, 0.0},  {10, 0, 0, 0.03},  {2, 0, 0, 0.08}};
    for (const Row& r : rows) {
        const SpreadRun ref = spreadReference(w, h, r.size, r.spread, r.choke, src);
        if (!ref.skip.isEmpty())
            GTEST_SKIP() << ref.skip.toStdString();
        ASSERT_EQ(ref.ref.size(), src.size());
        DataChannel mask(ISize(w, h), ElementType::Float);
        writeChannel<float>(mask, src, 1.0f);
        Region region(mask.rect());
        int cancel = 0;
        ASSERT_TRUE(SpreadAndBlur(r.size, r.spread, r.choke, region, mask, &cancel));
        const std::vector<double> got = readChannel<float>(mask, mask.rect());
        const int e = int(std::trunc(float(std::max(r.spread, r.choke)) / 100.0f * float(r.size) + 0.5f));
        int offDisc = 0;
        int off = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            ASSERT_TRUE(got[i] >= 0.0 && got[i] <= 1.0) << i;
            if (r.tolerance == 0.0) {
                // The true disc, sample for sample.
                const double d = r.spread ? ref.distOn[i] : ref.distOff[i];
                ASSERT_EQ(got[i], ref.ref[i]) << "size " << r.size << " at " << i % w << "," << i / w
                                              << ", distance " << d << " from the rim at " << e;
                offDisc += got[i] != ref.ref[i];
            } else {
                ASSERT_NEAR(got[i], ref.ref[i], r.tolerance) << "size " << r.size << " spread " << r.spread
                                                              << " at " << i % w << "," << i / w;
                off += std::fabs(got[i] - ref.ref[i]) > 0.03;
            }
        }
        // Larger differences only at a few corners of the spread shapes.
        EXPECT_LT(off, int(got.size() / 100)) << "size " << r.size << " spread " << r.spread;
        EXPECT_EQ(offDisc, 0) << "size " << r.size;
    }
}

// Spread and blur together: the blur of the hard spread mask (whose disc
// is checked above) by a true Gaussian of sigma rest / 2.5.
TEST(EffectMaskPasses, SpreadThenBlurIsTheGaussianOfTheSpreadMask)
{
    static const char* kGauss = R"(
import sys
import numpy as np
from scipy import ndimage
w, h, sigma = [float(s) for s in sys.stdin.readline().split()]
m = np.array([float(s) for s in sys.stdin.readline().split()]).reshape(int(h), int(w))
print(' '.join('%.7f' % v for v in np.clip(ndimage.gaussian_filter(m, sigma, mode='nearest'), 0, 1).ravel()))
)";
    const int w = 100, h = 80;
    const std::vector<float> src = discAndBox(w, h);
    for (auto [size, spread] : {std::pair{10, 50}, {20, 30}}) {
        const int e = int(std::trunc(float(spread) / 100.0f * float(size) + 0.5f));
        DataChannel hard(ISize(w, h), ElementType::Float);
        writeChannel<float>(hard, src, 1.0f);
        Region region(hard.rect());
        ASSERT_TRUE(SpreadAndBlur(e, 100, 0, region, hard, nullptr)); // dilation by e alone
        std::vector<float> spreadMask;
        for (double v : readChannel<float>(hard, hard.rect()))
            spreadMask.push_back(float(v));
        const QByteArray input = QByteArray::number(w) + ' ' + QByteArray::number(h) + ' ' +
                                 QByteArray::number(std::max(1.0, (size - e) / 2.5)) + '\n' + numbers(spreadMask);
        const Pelor::Test::PythonRun run = Pelor::Test::runPython(QString::fromLatin1(kGauss), input, {"numpy", "scipy"});
        if (!run.skipReason.isEmpty())
            GTEST_SKIP() << run.skipReason.toStdString();
        ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
        const std::vector<double> ref = parse(run.output);
        ASSERT_EQ(ref.size(), src.size());
        DataChannel mask(ISize(w, h), ElementType::Float);
        writeChannel<float>(mask, src, 1.0f);
        ASSERT_TRUE(SpreadAndBlur(size, spread, 0, region, mask, nullptr));
        const std::vector<double> got = readChannel<float>(mask, mask.rect());
        for (size_t i = 0; i < got.size(); ++i)
            ASSERT_NEAR(got[i], ref[i], 0.03) << "size " << size << " spread " << spread << " at " << i % w << ","
                                              << i / w;
    }
}

// The channel blur as the effects use it: zero sigmas copy the area, an
// area outside the clip writes nothing, results are clamped to 0..1, and
// samples beyond the area but inside the clip are read.
TEST(EffectMaskPasses, ChannelBlurEdgeRules)
{
    const int w = 90, h = 70;
    DataChannel src(ISize(w, h), ElementType::Float);
    writeChannel<float>(src, discAndBox(w, h), 1.0f);
    const float big = 3.0f;
    src.fillRect(IRect(5, 5, 15, 15), &big);
    const IRect area(10, 10, 60, 50);

    DataChannel copy(ISize(w, h), ElementType::Float);
    const float zeros[2] = {0.0f, 0.0f};
    gaussianBlurChannel<float>(&src, &copy, zeros, area, src.rect(), nullptr, true);
    const std::vector<double> a = readChannel<float>(src, area), b = readChannel<float>(copy, area);
    EXPECT_EQ(a, b);
    EXPECT_EQ(readChannel<float>(copy, IRect(60, 50, 90, 70)), std::vector<double>(30 * 20, 0.0));

    DataChannel untouched(ISize(w, h), ElementType::Float);
    const float sigma[2] = {3.0f, 3.0f};
    gaussianBlurChannel<float>(&src, &untouched, sigma, IRect(200, 200, 220, 220), src.rect(), nullptr, true);
    for (double v : readChannel<float>(untouched, untouched.rect()))
        ASSERT_EQ(v, 0.0);

    DataChannel blurred(ISize(w, h), ElementType::Float);
    gaussianBlurChannel<float>(&src, &blurred, sigma, area, src.rect(), nullptr, true);
    const std::vector<double> got = readChannel<float>(blurred, area);
    for (double v : got)
        ASSERT_TRUE(v >= 0.0 && v <= 1.0);
    // The bright square at 5..15 lies partly outside the area: without its
    // outer part the area's corner comes out darker.
    DataChannel cut(src);
    const Region outer = Region(src.rect()).subtracted(area);
    for (const IRect& piece : outer.rects())
        cut.fillRect(piece, nullptr);
    DataChannel cutBlurred(ISize(w, h), ElementType::Float);
    gaussianBlurChannel<float>(&cut, &cutBlurred, sigma, area, cut.rect(), nullptr, false);
    DataChannel fullBlurred(ISize(w, h), ElementType::Float);
    gaussianBlurChannel<float>(&src, &fullBlurred, sigma, area, src.rect(), nullptr, false);
    EXPECT_GT(readChannel<float>(fullBlurred, area)[0], readChannel<float>(cutBlurred, area)[0] + 0.1);
}

TEST(EffectMaskPasses, SpreadAndChokeTogetherChangeNothing)
{
    DataChannel mask(ISize(40, 40), ElementType::Float);
    writeChannel<float>(mask, discAndBox(40, 40), 1.0f);
    const std::vector<double> before = readChannel<float>(mask, mask.rect());
    Region region(mask.rect());
    EXPECT_FALSE(SpreadAndBlur(10, 5, 5, region, mask, nullptr));
    EXPECT_EQ(readChannel<float>(mask, mask.rect()), before);
    // A set cancel flag is reported.
    int cancel = 1;
    EXPECT_FALSE(SpreadAndBlur(10, 50, 0, region, mask, &cancel));
    // Size 0 and a 8-bit mask: nothing to do, nothing done.
    DataChannel bytes(ISize(8, 8), ElementType::UInt8);
    EXPECT_FALSE(SpreadAndBlur(10, 0, 0, region, bytes, nullptr));
}

// The drop shadow's mask against the same reference: the layer's coverage
// moved by the offset, hardened and spread, blurred over the rest.
TEST(DropShadow, MaskIsTheMovedSpreadAndBlurredCoverage)
{
    const int w = 120, h = 100;
    const std::vector<float> src = discAndBox(w, h);
    for (int type : {ElementType::UInt8, ElementType::UInt16, ElementType::Float}) {
        const float full = type == ElementType::UInt8 ? 255.0f : type == ElementType::UInt16 ? 65535.0f : 1.0f;
        DataChannel coverage(ISize(w, h), type);
        if (type == ElementType::UInt8)
            writeChannel<uint8_t>(coverage, src, full);
        else if (type == ElementType::UInt16)
            writeChannel<uint16_t>(coverage, src, full);
        else
            writeChannel<float>(coverage, src, full);

        DropShadow shadow;
        shadow.params.distance = 6;
        shadow.params.angle = 90; // straight down: offset (0, 6)
        shadow.params.size = 10;
        shadow.params.spread = 30;
        // The reference of the moved mask: the source moved down by 6 (rows
        // above taken as empty, as the shadow reads nothing above the layer).
        std::vector<float> moved(src.size(), 0.0f);
        for (int y = 6; y < h; ++y)
            for (int x = 0; x < w; ++x)
                moved[size_t(y) * w + x] = src[size_t(y - 6) * w + x];
        const SpreadRun ref = spreadReference(w, h, 10, 30, 0, moved);
        if (!ref.skip.isEmpty())
            GTEST_SKIP() << ref.skip.toStdString();
        ASSERT_EQ(ref.ref.size(), src.size());

        PixelPlane target(ChannelSet(0x201cu), type, ISize(w, h));
        ChannelRegions request(ChannelSet(0x201cu), Region(IRect(0, 0, w, h)));
        IRect bounds(0, 0, w, h);
        tBufferMgr<PixelPlane> buffers;
        int cancel = 0;
        shadow.Render(request, coverage, target, bounds, &cancel, 1.0f, &buffers);
        EXPECT_EQ(bounds, IRect(0, 0, w, h));
        std::vector<double> alpha;
        if (type == ElementType::UInt8)
            alpha = readChannel<uint8_t>(*target.channel(13), target.rect());
        else if (type == ElementType::UInt16)
            alpha = readChannel<uint16_t>(*target.channel(13), target.rect());
        else
            alpha = readChannel<float>(*target.channel(13), target.rect());
        // Away from the top edge (where the reference's empty rows and the
        // blur's repeated edge differ) the mask follows the reference.
        for (int y = 20; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                ASSERT_NEAR(alpha[i] / full, ref.ref[i], 0.06 + 1.0 / full) << "type " << type << " at " << x << "," << y;
            }
        // The colour is black over the painted area.
        const std::vector<double> red = type == ElementType::UInt8 ? readChannel<uint8_t>(*target.channel(2), target.rect())
                                        : type == ElementType::UInt16 ? readChannel<uint16_t>(*target.channel(2), target.rect())
                                                                      : readChannel<float>(*target.channel(2), target.rect());
        for (double v : red)
            ASSERT_NEAR(v, 0.0, 1e-3 * full);
    }
}

TEST(DropShadow, DefaultsReachScalingAndStoredForm)
{
    DropShadow d;
    EXPECT_EQ(d.GetCombiner()->Mode(), BlendMode::Multiply);
    EXPECT_FLOAT_EQ(d.GetCombiner()->Opacity(), 0.65f);
    EXPECT_EQ(d.EffectType(), 2);
    EXPECT_EQ(d.Placement(), 0);
    EXPECT_TRUE(d.LayerKnocksOut());
    EXPECT_EQ(EffectOffset(d.params.angle, d.params.distance), IPoint(11, 11));

    d.params.angle = 90;
    d.params.distance = 10;
    EXPECT_EQ(d.EffectBounds(IRect(100, 100, 200, 150), 1.0f), IRect(75, 65, 225, 165));
    // Zoom 0.5: distance 5 and size 10 (reach 13).
    EXPECT_EQ(d.EffectBounds(IRect(100, 100, 200, 150), 0.5f), IRect(87, 82, 213, 158));

    ChannelRegions request(ChannelSet(0x2000u), Region(IRect(10, 10, 20, 20)));
    d.ExpandRegion(IRect(0, 0, 40, 40), ChannelSet(0x2000u), request);
    EXPECT_EQ(request.region(13).boundingRect(), IRect(0, 0, 40, 40).intersected(IRect(-15, -5, 45, 55)));

    DropShadow s;
    s.params.distance = 200;
    s.Scale(20.0f);
    EXPECT_EQ(s.params.distance, 3000);
    DropShadow tiny;
    tiny.Scale(0.01f);
    EXPECT_EQ(tiny.params.size, 0);
    DropShadow z;
    EXPECT_EQ(ScaleEffectSize(15, 0.5f, 3000), 8);
    EXPECT_EQ(ScaleEffectSize(20, 0.5f, 250), 10);

    // The stored form round trips; sizes from a document are clamped.
    DropShadow a;
    a.params.distance = 42;
    a.params.angle = 33;
    a.params.spread = 17;
    a.params.size = 99;
    a.params.layerKnocks = false;
    a.params.contour.SetPreset(7);
    a.params.contour.noise = 12;
    a.params.combiner.Detach()->SetOpacity(0.25f);
    a.SetDisabled(true);
    SettingsMap store;
    SettingsGroupRW group(&store, QStringLiteral("Effects"));
    a.WriteParams(group);
    DropShadow b;
    b.ReadParams(SettingsGroupRO(&store, QStringLiteral("Effects")));
    EXPECT_TRUE(b.IsEqual(&a));
    EXPECT_TRUE(b.disabled);
    EXPECT_FALSE(b.IsEqual(&z));

    SettingsMap huge;
    SettingsGroupRW hg(&huge, QStringLiteral("Effects/DropShadow"));
    hg.setValue("Size", 1000000);
    hg.setValue("Distance", -1000000);
    hg.setValue("Spread", 1000);
    DropShadow c;
    c.ReadParams(SettingsGroupRO(&huge, QStringLiteral("Effects")));
    EXPECT_EQ(c.params.size, 250);
    EXPECT_EQ(c.params.distance, 0);
    EXPECT_EQ(c.params.spread, 100);
    EXPECT_EQ(c.params.angle, 135); // missing keys take the defaults
}

} // namespace
} // namespace EffectMaskPassesTestDetail
