// The dot painting of the points filter: the dot count, the colours a dot
// takes, the height and coverage it leaves, reproducibility, positions on
// pictures wider or higher than 32768 pixels, and the stop and cancel flags.

#include "filter/styles/points/PointsPainting.h"

#include "PointsTestSupport.h"
#include "filter/styles/PointsParams.h"
#include "filter/styles/points/PointsCache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PointsPaintingTestFile {

using namespace PointsTest;

namespace {

// A cache for a rectangle with a given ground colour and gradient.
Points::Cache prepared(int w, int h, const uint8_t (&ground)[3], float gx = 0.0f, float gy = 0.0f)
{
    Points::Cache cache;
    cache.resize(Pelor::IRect(0, 0, w, h));
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        for (int c = 0; c < 3; ++c) {
            cache.chroma[3 * i + c] = ground[c];
            cache.canvas[3 * i + c] = float(ground[c]);
        }
        cache.gradX[i] = gx;
        cache.gradY[i] = gy;
    }
    cache.maxGradient = std::hypot(gx, gy);
    return cache;
}

std::vector<uint8_t> uniform(int w, int h, uint8_t r, uint8_t g, uint8_t b)
{
    std::vector<uint8_t> px(size_t(w) * h * 4, 255);
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = r, px[i + 1] = g, px[i + 2] = b;
    return px;
}

bool paint(Points::Cache& cache, const Points::Params& p, int w, int h, const std::vector<uint8_t>& src,
           Pelor::DataStorage::ProgressData* progress = nullptr)
{
    return Points::paintDots(cache, p, Pelor::IRect(0, 0, w, h), {w, h}, src.data(), kRgba, progress, nullptr,
                             nullptr);
}

} // namespace

TEST(PointsPainting, DotCountFollowsDensitySizeAndAspect)
{
    Points::Params p;
    p.numPoints = 10, p.pointSize = 100, p.aspect = 0;
    EXPECT_EQ(Points::dotCount(p, 100, 100), 5);
    // Against the formula in double precision.
    for (int np : {10, 25, 92, 100})
        for (int sp : {10, 13, 50, 100})
            for (int asp : {0, 50, 69, 100}) {
                p.numPoints = np, p.pointSize = sp, p.aspect = asp;
                const double a0 = 1 - asp / 100.0, s = sp / 10.0;
                const double n = np / 200.0 * (4000.0 * 3000.0) / ((0.6 * a0 + 0.4) * s * s);
                EXPECT_NEAR(double(Points::dotCount(p, 4000, 3000)), std::trunc(n), 1.0 + n * 1e-6)
                    << np << " " << sp << " " << asp;
            }
    p = Points::Params();
    EXPECT_EQ(Points::dotCount(p, 4000, 3000), 85714);
    EXPECT_EQ(Points::dotCount(p, 0, 3000), 0);
    p.pointSize = 0; // outside the range: held to two dots per pixel, no overflow
    EXPECT_EQ(Points::dotCount(p, 100, 100), 20000);
}

// Grey source pixels give grey dots whatever the saturation and hue
// scatter; without both, dots keep the source colour exactly, so every
// canvas value lies between the ground and the source colour.
TEST(PointsPainting, DotColoursComeFromTheSource)
{
    const int w = 40, h = 30;
    const uint8_t ground[3] = {250, 240, 245};
    Points::Params p;
    p.saturation = 100, p.hueScatter = 100;
    Points::Cache grey = prepared(w, h, ground);
    for (int c = 0; c < 3; ++c)
        for (size_t i = 0; i < size_t(w) * h; ++i)
            grey.canvas[3 * i + c] = 240.0f;
    ASSERT_TRUE(paint(grey, p, w, h, uniform(w, h, 90, 90, 90)));
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        ASSERT_EQ(grey.canvas[3 * i], grey.canvas[3 * i + 1]);
        ASSERT_EQ(grey.canvas[3 * i], grey.canvas[3 * i + 2]);
    }
    EXPECT_LT(*std::min_element(grey.canvas.begin(), grey.canvas.end()), 100.0f) << "dots were painted";

    p.saturation = 0, p.hueScatter = 0;
    Points::Cache plain = prepared(w, h, ground);
    ASSERT_TRUE(paint(plain, p, w, h, uniform(w, h, 200, 50, 30)));
    const float src[3] = {200, 50, 30};
    int reached = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        // The share of the source colour, the same on every channel.
        const float t = (plain.canvas[3 * i] - ground[0]) / (src[0] - ground[0]);
        for (int c = 1; c < 3; ++c)
            ASSERT_NEAR(plain.canvas[3 * i + c], ground[c] + t * (src[c] - ground[c]), 0.01f);
        reached += std::fabs(t - 1) < 1e-4f;
    }
    EXPECT_GT(reached, 0);

    // With hue scatter the dots leave that line.
    p.hueScatter = 40;
    Points::Cache varied = prepared(w, h, ground);
    ASSERT_TRUE(paint(varied, p, w, h, uniform(w, h, 200, 50, 30)));
    int off = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        const float t = (varied.canvas[3 * i] - ground[0]) / (src[0] - ground[0]);
        off += std::fabs(varied.canvas[3 * i + 1] - (ground[1] + t * (src[1] - ground[1]))) > 1.0f;
    }
    EXPECT_GT(off, 0);
}

// Relief 0 leaves the height flat; with relief every dot raises paint where
// it covers, and coverage marks where paint landed.
TEST(PointsPainting, HeightAndCoverage)
{
    const int w = 48, h = 32;
    const uint8_t ground[3] = {255, 255, 255};
    const auto src = scene(w, h);
    Points::Params p;
    p.relief = 0;
    Points::Cache flat = prepared(w, h, ground);
    ASSERT_TRUE(paint(flat, p, w, h, src));
    EXPECT_TRUE(std::all_of(flat.height.begin(), flat.height.end(), [](float v) { return v == 0.0f; }));

    p.relief = 60;
    Points::Cache raised = prepared(w, h, ground);
    ASSERT_TRUE(paint(raised, p, w, h, src));
    int covered = 0;
    for (size_t i = 0; i < size_t(w) * h; ++i) {
        if (raised.coverage[i] > 0) {
            ++covered;
            EXPECT_GT(raised.height[i], 0.0f);
        } else {
            // At most the faintest edge of a dot (opacity under 1/510).
            for (int c = 0; c < 3; ++c)
                EXPECT_GT(raised.canvas[3 * i + c], 254.5f) << "no paint, ground colour";
        }
    }
    EXPECT_GT(covered, w * h / 2) << "dots go preferably where no paint is";
}

TEST(PointsPainting, SameSeedSameDotsOtherSeedOtherDots)
{
    const int w = 40, h = 36;
    const uint8_t ground[3] = {240, 230, 220};
    const auto src = scene(w, h);
    Points::Params p;
    p.randomSeed = 4321;
    Points::Cache a = prepared(w, h, ground, 0.3f, -0.2f), b = prepared(w, h, ground, 0.3f, -0.2f);
    ASSERT_TRUE(paint(a, p, w, h, src));
    ASSERT_TRUE(paint(b, p, w, h, src));
    EXPECT_EQ(a.canvas, b.canvas);
    EXPECT_EQ(a.height, b.height);
    p.randomSeed = 4322;
    Points::Cache c = prepared(w, h, ground, 0.3f, -0.2f);
    ASSERT_TRUE(paint(c, p, w, h, src));
    EXPECT_NE(a.canvas, c.canvas);
}

// Dots reach every column of a picture 40000 pixels wide and every row of
// one 40000 pixels high (15-bit draws alone stop at 32767).
TEST(PointsPainting, PositionsReachBeyondFifteenBits)
{
    const uint8_t ground[3] = {255, 255, 255};
    Points::Params p;
    p.numPoints = 10, p.pointSize = 100, p.aspect = 0, p.jitter = 0; // 200 dots
    for (bool wide : {true, false}) {
        const int w = wide ? 40000 : 10, h = wide ? 10 : 40000;
        Points::Cache cache = prepared(w, h, ground);
        ASSERT_TRUE(paint(cache, p, w, h, uniform(w, h, 0, 0, 0)));
        int beyond = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if ((wide ? x : y) > 32767 + 30 && cache.coverage[size_t(y) * w + x] > 0)
                    ++beyond;
        EXPECT_GT(beyond, 0) << (wide ? "wide" : "high");
    }
}

TEST(PointsPainting, StopEndsThePaintingAndCancelAbortsIt)
{
    const int w = 40, h = 30;
    const uint8_t ground[3] = {255, 255, 255};
    const auto src = scene(w, h);
    Points::Params p;
    WatchingProgress stopped;
    int total = 0;
    stopped.onStep = [&total](WatchingProgress& pr) {
        total = pr.total();
        if (pr.steps == 3)
            pr.setStopped(true);
    };
    Points::Cache a = prepared(w, h, ground);
    EXPECT_TRUE(paint(a, p, w, h, src, &stopped));
    EXPECT_EQ(stopped.steps, 3);
    EXPECT_EQ(total, Points::dotCount(p, w, h)) << "one step per dot";

    WatchingProgress canceled;
    canceled.onStep = [](WatchingProgress& pr) {
        if (pr.steps == 5)
            pr.setCanceled(true);
    };
    Points::Cache b = prepared(w, h, ground);
    EXPECT_FALSE(paint(b, p, w, h, src, &canceled));
    EXPECT_EQ(canceled.steps, 5);
}

} // namespace PointsPaintingTestFile
