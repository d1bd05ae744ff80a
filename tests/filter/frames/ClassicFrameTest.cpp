// The classic frame against references written here: which texel lands on
// every band pixel (mitred corners, clockwise strip, mirrored repetitions),
// the band geometry for many picture sizes (1x1 up, frames wider than the
// picture), brightness and levelling closed forms, the bevel shading of a
// flat texture, alpha-weighted scaling, and the failure paths.

#include "filter/frames/ClassicFrame.h"

#include "filter/frames/FrameOptions.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include "tests/filter/frames/FrameFixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstdint>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ClassicFrameTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

using Pelor::Test::bgraOf;
using Pelor::Test::solidImage;

// Where a band pixel takes its texel: the position t along its side and its
// depth d from the outer edge; false inside the frame. Top and bottom own the
// corner diagonals; the bottom runs right to left, the left bottom to top.
bool texelPosition(int x, int y, int W, int H, int N, int& t, int& d)
{
    const int j = y, jb = H - 1 - y, xb = W - 1 - x;
    if (j < N && x >= j && x <= W - 1 - j) {
        t = x;
        d = j;
        return true;
    }
    if (jb < N && xb >= jb && xb <= W - 1 - jb) {
        t = xb;
        d = jb;
        return true;
    }
    const int kr = W - 1 - x;
    if (kr < N && y >= kr + 1 && y <= H - 2 - kr) {
        t = y;
        d = kr;
        return true;
    }
    const int kl = x, yl = H - 1 - y;
    if (kl < N && yl >= kl + 1 && yl <= H - 2 - kl) {
        t = yl;
        d = kl;
        return true;
    }
    return false;
}

// A texture whose every texel names its own column (blue) and row (green).
QImage coordinateTexture(int w, int h)
{
    QImage t(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            t.setPixel(x, y, qRgba(7, y, x, 255));
    return t;
}

// The texture sized to the band depth, so no scaling happens: each band pixel
// must hold exactly the texel its position names.
TEST(ClassicFrame, EveryBandPixelTakesItsTexel)
{
    struct Case {
        int W, H, width, tw;
        bool mirror;
    } cases[] = {{200, 160, 50, 37, false}, {200, 160, 50, 37, true}, {131, 257, 100, 50, true},
                 {300, 70, 36, 64, false}};
    for (const Case& c : cases) {
        const int N = int(std::round(std::min(c.W, c.H) * 0.25 * c.width / 100.0));
        ClassicFrameOptions o;
        o.width = c.width;
        o.mirror = c.mirror;
        o.averageBrightness = false;
        PixelPlane plane;
        ASSERT_TRUE(makeClassicFrame(o, coordinateTexture(c.tw, N), ISize(c.W, c.H), plane, nullptr));
        ASSERT_EQ(plane.size(), ISize(c.W, c.H));
        const auto px = bgraOf(plane);
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x) {
                const uint8_t* p = &px[4 * (size_t(y) * size_t(c.W) + size_t(x))];
                int t = 0, d = 0;
                if (!texelPosition(x, y, c.W, c.H, N, t, d)) {
                    ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << "inside at " << x << "," << y;
                    continue;
                }
                int column = t % c.tw;
                if (c.mirror && (t / c.tw) % 2 == 1)
                    column = c.tw - 1 - column;
                ASSERT_EQ(p[0], column) << x << "," << y << " of " << c.W << "x" << c.H;
                ASSERT_EQ(p[1], d) << x << "," << y;
                ASSERT_EQ(p[2], 7);
                ASSERT_EQ(p[3], 255);
            }
    }
}

// Band geometry for many sizes, frame widths beyond the panel's range
// included, and textures of every proportion (a moulding's profile one pixel
// wide and far taller than the band, whose strip once rounded to no column
// and left the frame empty while the step told success): alpha is full
// exactly within N of an edge, N never more than half the shorter side,
// nothing read or written outside.
TEST(ClassicFrame, BandGeometryForAnySize)
{
    const ISize sizes[] = {{1, 1},   {1, 7},   {7, 1},   {2, 2},     {3, 200},  {200, 3},   {20, 400},
                           {400, 20}, {63, 63}, {65, 64}, {127, 129}, {129, 70}, {1000, 600}};
    const int widths[] = {1, 40, 100, 400, 100000};
    const QSize textures[] = {{512, 128}, {1, 3000}, {7, 1000}, {1, 1}, {3, 2}};
    for (const QSize& texture : textures)
        for (const ISize& s : sizes)
            for (int w : widths) {
                ClassicFrameOptions o;
                o.width = w;
                PixelPlane plane;
                ASSERT_TRUE(makeClassicFrame(o, solidImage(texture.width(), texture.height(), qRgba(10, 20, 30, 255)),
                                             s, plane, nullptr));
                ASSERT_EQ(plane.size(), s);
                const int shorter = std::min(s.w, s.h);
                const int N = std::min(int(std::round(shorter * 0.25 * std::min(w, 100) / 100.0)), shorter / 2);
                const auto px = bgraOf(plane);
                for (int y = 0; y < s.h; ++y)
                    for (int x = 0; x < s.w; ++x) {
                        const bool inBand = std::min({x, y, s.w - 1 - x, s.h - 1 - y}) < N;
                        ASSERT_EQ(px[4 * (size_t(y) * size_t(s.w) + size_t(x)) + 3], inBand ? 255 : 0)
                            << x << "," << y << " of " << s.w << "x" << s.h << " width " << w << " texture "
                            << texture.width() << "x" << texture.height();
                    }
            }
    // The documented numbers: 1000 x 600 at width 40 gives a 60-pixel band.
    ClassicFrameOptions o;
    PixelPlane plane;
    ASSERT_TRUE(makeClassicFrame(o, solidImage(512, 128, qRgb(1, 2, 3)), ISize(1000, 600), plane, nullptr));
    const auto px = bgraOf(plane);
    EXPECT_EQ(px[4 * (59 * 1000 + 500) + 3], 255);
    EXPECT_EQ(px[4 * (60 * 1000 + 500) + 3], 0);
    EXPECT_EQ(px[4 * (300 * 1000 + 59) + 3], 255);
    EXPECT_EQ(px[4 * (300 * 1000 + 60) + 3], 0);
}

// A long thin texture scaled to the band depth keeps its proportions: a
// 65500 x 1 texture on a 160 x 107 picture would make a strip of 48 million
// pixels. It is refused; a strip within four times the picture (or 16
// million pixels) is built.
TEST(ClassicFrame, TexturesWhoseStripDwarfsThePictureAreRefused)
{
    ClassicFrameOptions o;
    o.width = 100;
    PixelPlane plane;
    EXPECT_FALSE(makeClassicFrame(o, solidImage(65500, 1, qRgb(9, 9, 9)), ISize(160, 107), plane, nullptr));
    EXPECT_TRUE(makeClassicFrame(o, solidImage(8000, 1, qRgb(9, 9, 9)), ISize(160, 107), plane, nullptr));
    EXPECT_EQ(bgraOf(plane)[3], 255);
}

TEST(ClassicFrame, BrightnessCurves)
{
    struct Case {
        int value, brightness, expected;
    } cases[] = {{64, 100, 128}, {64, 50, 96}, {191, -100, 127}, {0, 100, 0}, {255, -100, 255}, {200, 0, 200}};
    for (const Case& c : cases) {
        ClassicFrameOptions o;
        o.brightness = c.brightness;
        o.averageBrightness = false;
        PixelPlane plane;
        // 80 x 80 at width 50 gives N = 10, the texture's height: no scaling.
        ASSERT_TRUE(makeClassicFrame(o, solidImage(16, 10, qRgba(c.value, c.value, c.value, 77)),
                                     ISize(80, 80), plane, nullptr));
        const auto px = bgraOf(plane);
        EXPECT_EQ(px[0], c.expected) << c.value << " at " << c.brightness;
        EXPECT_EQ(px[2], c.expected);
        EXPECT_EQ(px[3], 77) << "alpha never changes";
    }
}

// Levelling: a calm row is evened out towards its mean brightness (grey
// stays grey, so each value is round(mean / local x value)); a rough row and
// a black row are left alone.
TEST(ClassicFrame, LevellingOfCalmRows)
{
    const int tw = 64, N = 3;
    QImage tex(tw, N, QImage::Format_ARGB32);
    for (int x = 0; x < tw; ++x) {
        const int ramp = 100 + x / 3;
        tex.setPixel(x, 0, qRgb(ramp, ramp, ramp));
        tex.setPixel(x, 1, x % 2 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        tex.setPixel(x, 2, qRgb(0, 0, 0));
    }
    ClassicFrameOptions o;
    o.width = 100;
    o.averageBrightness = true;
    PixelPlane plane;
    ASSERT_TRUE(makeClassicFrame(o, tex, ISize(tw * 2, 12), plane, nullptr));
    const auto px = bgraOf(plane);
    const int W = tw * 2;
    double mean = 0;
    std::vector<double> luma(tw);
    for (int x = 0; x < tw; ++x)
        mean += luma[size_t(x)] = 100 + x / 3;
    mean /= tw;
    for (int x = 3; x < tw; ++x) { // the top row from column 3 on holds texels 3..63
        double local = 0;
        for (int k = x - 5; k <= x + 5; ++k)
            local += luma[size_t(std::clamp(k, 0, tw - 1))];
        local /= 11;
        const double expected = std::round(mean / local * luma[size_t(x)]);
        EXPECT_NEAR(px[4 * size_t(x)], expected, 1.0) << x;
        EXPECT_EQ(px[4 * size_t(x)], px[4 * size_t(x) + 2]) << "grey stays grey";
        const uint8_t rough = px[4 * (size_t(W) + size_t(x))];
        EXPECT_EQ(rough, x % 2 ? 0 : 255);
        EXPECT_EQ(px[4 * (2 * size_t(W) + size_t(x))], 0);
    }
}

// The bevel of a flat grey texture against a double-precision reference of
// the surface normal, per side and depth.
TEST(ClassicFrame, BevelShading)
{
    struct Case {
        int convexity, contrast, bevelWidth;
    } cases[] = {{0, 100, 100}, {40, 80, 100}, {-50, 100, 60}, {25, 0, 100}, {0, 100, 1}};
    const int W = 240, H = 200, N = 25; // width 50 of 200
    for (const Case& c : cases) {
        ClassicFrameOptions o;
        o.width = 50;
        o.averageBrightness = false;
        o.use3D = true;
        o.contrast = c.contrast;
        o.convexity = c.convexity;
        o.bevelWidth = c.bevelWidth;
        PixelPlane plane;
        ASSERT_TRUE(makeClassicFrame(o, solidImage(40, N, qRgba(128, 128, 128, 200)), ISize(W, H), plane,
                                     nullptr));
        const auto px = bgraOf(plane);
        const double a = -30 * M_PI / 180, e = 45 * M_PI / 180;
        const double lx = std::sin(a) * std::cos(e), ly = -std::cos(a) * std::cos(e);
        const double lz = std::sqrt(1 - lx * lx - ly * ly);
        const int B = int(std::round(c.bevelWidth / 100.0 * ((N + 1) / 2)));
        auto p = [&](double u) { return c.convexity > 0 ? 1 - (1 - u) * (1 - u) : u * u; };
        for (int d = 0; d < N; ++d) {
            double shade[4] = {0, 0, 0, 0};
            const int cd = std::min(d, N - 1 - d);
            if (B >= 2 && cd < B) {
                const double slope = B * (p((cd + 1.0) / B) - p(double(cd) / B));
                const double k = std::abs(c.convexity) / 50.0;
                const double nz = std::min(1.0, (1 - k) * std::sqrt(0.5) + k / std::sqrt(1 + slope * slope));
                const double nh = std::sqrt(1 - nz * nz), sign = d <= B ? 1 : -1;
                const double I[4] = {nz * lz - sign * nh * ly, nz * lz + sign * nh * ly, nz * lz - sign * nh * lx,
                                     nz * lz + sign * nh * lx};
                for (int s = 0; s < 4; ++s)
                    shade[s] = (I[s] - lz) * c.contrast / 100.0 * (I[s] < lz ? 0.5 : 1.0);
            }
            // Middle of each side at depth d: top, bottom, left, right.
            const size_t at[4] = {size_t(d) * W + W / 2, size_t(H - 1 - d) * W + W / 2,
                                  size_t(H / 2) * W + size_t(d), size_t(H / 2) * W + size_t(W - 1 - d)};
            for (int s = 0; s < 4; ++s) {
                const double expected = std::clamp(std::round(128 + 255 * shade[s]), 0.0, 255.0);
                EXPECT_NEAR(px[4 * at[s]], expected, 1.0) << "side " << s << " depth " << d << " case "
                                                          << c.convexity << "/" << c.contrast << "/" << c.bevelWidth;
                EXPECT_EQ(px[4 * at[s] + 3], 200) << "alpha is never shaded";
            }
        }
        if (c.convexity == 0 && c.contrast > 0 && B >= 2) {
            // Light from the upper left: outer top and left bevels lit, bottom and right shaded.
            EXPECT_GT(px[4 * (W / 2)], 128);
            EXPECT_GT(px[4 * (size_t(H / 2) * W)], 128);
            EXPECT_LT(px[4 * (size_t(H - 1) * W + W / 2)], 128);
            EXPECT_LT(px[4 * (size_t(H / 2) * W + W - 1)], 128);
        }
    }
}

// Scaling the texture weights colours by alpha: clear red texels never tint
// the strip, whether it is reduced (area averaging) or enlarged (cubic).
TEST(ClassicFrame, ScalingWeightsColoursByAlpha)
{
    QImage tex(64, 16, QImage::Format_ARGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            tex.setPixel(x, y, (x + y) % 2 ? qRgba(255, 0, 0, 0) : qRgba(0, 0, 200, 255));
    for (int pictureSide : {24, 400}) { // N = 3 (reduced) and 50 (enlarged)
        ClassicFrameOptions o;
        o.width = 50;
        o.averageBrightness = false;
        PixelPlane plane;
        ASSERT_TRUE(makeClassicFrame(o, tex, ISize(pictureSide, pictureSide), plane, nullptr));
        const auto px = bgraOf(plane);
        int visible = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            if (px[i + 3] > 0) {
                ++visible;
                ASSERT_LE(px[i + 2], 1) << "red leaked in at side " << pictureSide;
                if (px[i + 3] > 32) {
                    ASSERT_NEAR(px[i], 200, 2) << pictureSide;
                }
            }
        EXPECT_GT(visible, 0);
    }
}

TEST(ClassicFrame, FailuresAndEmptyBands)
{
    ClassicFrameOptions o;
    PixelPlane plane(PixelFormat::BGRA8(), ISize(10, 10));
    std::vector<uint8_t> ones(400, 1);
    setData(plane, plane.rect(), ones.data(), 40, PixelFormat::BGRA8());
    EXPECT_FALSE(makeClassicFrame(o, QImage(), ISize(10, 10), plane, nullptr));
    EXPECT_EQ(bgraOf(plane), std::vector<uint8_t>(400, 0)) << "the plane is cleared before the texture is read";
    EXPECT_FALSE(makeClassicFrame(o, solidImage(4, 4, 0xFFFFFFFF), ISize(0, 10), plane, nullptr));

    o.width = 1; // N rounds to 0 on 10 x 10
    EXPECT_TRUE(makeClassicFrame(o, solidImage(4, 4, 0xFFFFFFFF), ISize(10, 10), plane, nullptr));
    EXPECT_EQ(bgraOf(plane), std::vector<uint8_t>(400, 0));

    // A plane of another size is resized; a plane of other channels replaced.
    PixelPlane gray(ChannelSet::of({1}), ElementType::UInt16, ISize(5, 5));
    o.width = 100;
    EXPECT_TRUE(makeClassicFrame(o, solidImage(4, 4, 0xFFFFFFFF), ISize(30, 20), gray, nullptr));
    EXPECT_EQ(gray.size(), ISize(30, 20));
    EXPECT_EQ(gray.presentChannels(ChannelSet(0xFFFFFFFF)), ChannelSet(0x201C));
    EXPECT_EQ(gray.commonType(), ElementType::UInt8);

    ProgressData progress;
    progress.setCanceled(true);
    EXPECT_FALSE(makeClassicFrame(o, solidImage(4, 4, 0xFFFFFFFF), ISize(30, 20), plane, &progress));
    ProgressData running;
    EXPECT_TRUE(makeClassicFrame(o, solidImage(4, 4, 0xFFFFFFFF), ISize(30, 20), plane, &running));
}

} // namespace

} // namespace ClassicFrameTestFile
