// The random streams and the distortion grid of the points filter: the
// streams against the generator's recurrence and its published first
// values, cubic Lagrange interpolation against a double reference and
// against polynomials it must reproduce, and the maps of the distortion
// stage (node values, bounds, the same distortion for a rectangle and the
// full image, no grid for small images).

#include "filter/styles/points/PointsDistortion.h"
#include "filter/styles/common/RandomStream.h"

#include "PointsTestSupport.h"
#include "filter/styles/PointsParams.h"
#include "filter/styles/points/PointsCache.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PointsDistortionTestFile {

using namespace PointsTest;

namespace {

// The recurrence written out: state x, draw (x >> 16) & 0x7FFF.
std::vector<int> draws(uint32_t seed, int count)
{
    std::vector<int> out;
    uint64_t x = seed;
    for (int i = 0; i < count; ++i) {
        x = (x * 214013 + 2531011) % 4294967296ull;
        out.push_back(int((x >> 16) & 0x7FFF));
    }
    return out;
}

double lagrangeRef(int node, double t)
{
    const double nodes[4] = {-1, 0, 1, 2};
    double v = 1;
    for (int m = 0; m < 4; ++m)
        if (m != node)
            v *= (t - nodes[m]) / (nodes[node] - nodes[m]);
    return v;
}

double cubicRef(const std::vector<float>& grid, int n, double gx, double gy)
{
    const int ix = int(gx), iy = int(gy);
    double s = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            s += lagrangeRef(j, gy - iy) * lagrangeRef(i, gx - ix) * grid[size_t(iy - 1 + j) * n + ix - 1 + i];
    return s;
}

} // namespace

TEST(PointsRandom, StreamsFollowTheRecurrence)
{
    // The generator's well-known first draws from state 1.
    Pelor::RandomStream one(1);
    for (int v : {41, 18467, 6334, 26500, 19169, 15724})
        EXPECT_EQ(one.next(), v);
    for (uint32_t seed : {0u, 5u, 9999u + 8u, 0xFFFFFFFFu}) {
        Pelor::RandomStream s(seed);
        for (int v : draws(seed, 1000))
            ASSERT_EQ(s.next(), v) << seed;
    }
    Pelor::RandomStream s(123);
    for (int v : draws(123, 200))
        ASSERT_FLOAT_EQ(s.nextSigned(), float(2 * v) / 32767.0f - 1.0f);
}

TEST(PointsRandom, PositionsBeyondFifteenBitsUseTwoDraws)
{
    // Up to 32768 one draw modulo the range, as before.
    Pelor::RandomStream a(77);
    const std::vector<int> ref = draws(77, 400);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(a.nextBelow(Pelor::Modulo(i % 2 ? 32768 : 1000)), ref[size_t(i)] % (i % 2 ? 32768 : 1000));
    // Beyond, every value can come out: the high part is reached.
    Pelor::RandomStream b(77);
    int above = 0;
    for (int i = 0; i < 200; ++i) {
        const int v = b.nextBelow(Pelor::Modulo(100000));
        ASSERT_EQ(v, int((uint32_t(ref[size_t(2 * i)]) << 15 | uint32_t(ref[size_t(2 * i + 1)])) % 100000u));
        above += v >= 32768;
    }
    EXPECT_GT(above, 100);
}

// The reduction by multiplication equals the remainder of the division.
TEST(PointsRandom, ModuloEqualsTheRemainder)
{
    const uint32_t divisors[] = {1, 2, 3, 7, 10, 641, 1000, 32767, 32768, 32769, 40000, 99991, 300000, 0x7FFFFFFF,
                                 0xFFFFFFFF};
    std::vector<uint32_t> values = {0, 1, 2, 32767, 32768, 0x3FFFFFFF, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu};
    uint32_t s = 12345;
    for (int i = 0; i < 20000 / Pelor::Test::sweepStride(4); ++i) {
        s = s * 214013u + 2531011u;
        values.push_back(s);
    }
    for (uint32_t d : divisors) {
        const Pelor::Modulo m(d);
        for (uint32_t v : values)
            ASSERT_EQ(m(v), v % d) << v << " mod " << d;
    }
}

TEST(PointsDistortion, CubicSampleMatchesLagrangeInterpolation)
{
    const int n = 9;
    std::vector<float> grid(size_t(n) * n);
    const auto bytes = noise(grid.size(), 3);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = float(bytes[i]) / 50.0f - 2.5f;
    const auto pos = noise(400, 11);
    for (size_t k = 0; k + 1 < pos.size(); k += 2) {
        const float gx = 1.0f + float(pos[k]) / 255.0f * float(n - 4);
        const float gy = 1.0f + float(pos[k + 1]) / 255.0f * float(n - 4);
        EXPECT_NEAR(Points::cubicSample(grid.data(), n, gx, gy), cubicRef(grid, n, gx, gy), 1e-4) << gx << "," << gy;
    }
    // At a node the node's value.
    EXPECT_FLOAT_EQ(Points::cubicSample(grid.data(), n, 3.0f, 4.0f), grid[4 * n + 3]);
}

// Cubic interpolation through four nodes is exact for polynomials of
// degree three in each direction.
TEST(PointsDistortion, CubicSampleReproducesCubicPolynomials)
{
    const int n = 8;
    const auto P = [](double x, double y) {
        return (1 + 0.5 * x - 0.2 * x * x + 0.03 * x * x * x) * (0.4 - 0.3 * y + 0.05 * y * y * y);
    };
    std::vector<float> grid(size_t(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            grid[size_t(j) * n + i] = float(P(i, j));
    for (double gy = 1; gy <= n - 3; gy += 0.37)
        for (double gx = 1; gx <= n - 3; gx += 0.29)
            EXPECT_NEAR(Points::cubicSample(grid.data(), n, float(gx), float(gy)), P(gx, gy), 2e-4);
}

TEST(PointsDistortion, CubicSampleStaysInsideTheGrid)
{
    const int n = 5;
    std::vector<float> grid(size_t(n) * n);
    for (size_t i = 0; i < grid.size(); ++i)
        grid[i] = float(i);
    // Positions outside 1 .. n - 3 read as their nearest inside position.
    EXPECT_FLOAT_EQ(Points::cubicSample(grid.data(), n, -7.0f, 1.0f), grid[1 * n + 1]);
    EXPECT_FLOAT_EQ(Points::cubicSample(grid.data(), n, 1e9f, 2.0f), grid[2 * n + 2]);
    EXPECT_FLOAT_EQ(Points::cubicSample(grid.data(), n, std::nanf(""), INFINITY), grid[2 * n + 1]);
    EXPECT_EQ(Points::cubicSample(grid.data(), 3, 1.0f, 1.0f), 0.0f);
}

TEST(PointsDistortion, RunsOnlyWithWobbleAndAGridOfTwoCells)
{
    Points::Params p;
    EXPECT_FALSE(Points::distortionRuns(p, {39, 39}));
    EXPECT_FALSE(Points::distortionRuns(p, {10, 10}));
    EXPECT_FALSE(Points::distortionRuns(p, {0, 0}));
    EXPECT_TRUE(Points::distortionRuns(p, {40, 10}));
    EXPECT_TRUE(Points::distortionRuns(p, {10, 40}));
    p.wobble = 0;
    EXPECT_FALSE(Points::distortionRuns(p, {400, 400}));
}

namespace {

Points::Cache mapsFor(const Points::Params& p, const Pelor::IRect& rect, const Pelor::ISize& full)
{
    Points::Cache cache;
    cache.resize(rect);
    EXPECT_TRUE(Points::distortionStage(cache, p, rect, full, nullptr));
    return cache;
}

} // namespace

// A full image of 101 x 101 has q = 5 cells of exactly 25 pixels: at the
// pixels on the cell corners the offset is the node's own draw of stream 5
// (x offset, then y offset, nodes row by row).
TEST(PointsDistortion, GridNodesTakeTheirDrawsFromStreamFive)
{
    Points::Params p;
    p.randomSeed = 321;
    const Pelor::ISize full(101, 101);
    const Points::Cache c = mapsFor(p, Pelor::IRect(0, 0, 101, 101), full);
    const int n = 5 + 3;
    const std::vector<int> d = draws(321 + 5, 2 * n * n);
    const float A = 50 / 100.0f * 5.0f;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            const int x = 25 * i, y = 25 * j;
            const size_t node = size_t(j + 1) * n + size_t(i + 1);
            const float dx = A * (float(2 * d[2 * node]) / 32767.0f - 1.0f);
            const float dy = A * (float(2 * d[2 * node + 1]) / 32767.0f - 1.0f);
            EXPECT_NEAR(c.mapX[size_t(y) * 101 + x], x + dx, 1e-4);
            EXPECT_NEAR(c.mapY[size_t(y) * 101 + x], y + dy, 1e-4);
        }
}

// The maps stay inside the rectangle, displace by at most the amplitude
// times the largest sum of the interpolation weights, and a rectangle of
// the image gets the full image's distortion.
TEST(PointsDistortion, MapsAreBoundedAndTheSameForARectangleOfTheImage)
{
    Points::Params p;
    p.randomSeed = 17;
    const Pelor::ISize full(120, 90);
    const Points::Cache whole = mapsFor(p, Pelor::IRect(0, 0, 120, 90), full);
    const float bound = 2.5f * 1.25f * 1.25f + 1e-4f;
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 120; ++x) {
            const float mx = whole.mapX[size_t(y) * 120 + x], my = whole.mapY[size_t(y) * 120 + x];
            ASSERT_GE(mx, 0.0f);
            ASSERT_LE(mx, 120 - 1.01f);
            ASSERT_GE(my, 0.0f);
            ASSERT_LE(my, 90 - 1.01f);
            EXPECT_LE(std::fabs(mx - x), bound);
            EXPECT_LE(std::fabs(my - y), bound);
        }
    const Pelor::IRect part(30, 20, 80, 70);
    const Points::Cache sub = mapsFor(p, part, full);
    int compared = 0;
    for (int y = 0; y < part.height(); ++y)
        for (int x = 0; x < part.width(); ++x) {
            const float fx = whole.mapX[size_t(y + 20) * 120 + x + 30] - 30;
            const float fy = whole.mapY[size_t(y + 20) * 120 + x + 30] - 20;
            if (fx <= 0 || fy <= 0 || fx >= part.width() - 1.01f || fy >= part.height() - 1.01f)
                continue; // clamped at the rectangle's edge
            EXPECT_NEAR(sub.mapX[size_t(y) * part.width() + x], fx, 1e-3);
            EXPECT_NEAR(sub.mapY[size_t(y) * part.width() + x], fy, 1e-3);
            ++compared;
        }
    EXPECT_GT(compared, 2000);
}

// A one-pixel-wide full image with a long side has a grid but no width to
// scale over; every position is read inside the grid.
TEST(PointsDistortion, DegenerateFullSizesReadInsideTheGrid)
{
    Points::Params p;
    for (const Pelor::ISize full : {Pelor::ISize(1, 400), Pelor::ISize(400, 1), Pelor::ISize(40, 40)}) {
        const Pelor::IRect rect(0, 0, std::max(full.w, 10), std::max(full.h, 10));
        const Points::Cache c = mapsFor(p, rect, full);
        for (size_t i = 0; i < c.mapX.size(); ++i) {
            ASSERT_TRUE(std::isfinite(c.mapX[i]) && std::isfinite(c.mapY[i]));
            ASSERT_LE(c.mapX[i], rect.width() - 1.01f);
            ASSERT_LE(c.mapY[i], rect.height() - 1.01f);
        }
    }
}

TEST(PointsDistortion, CancelAbortsAfterARow)
{
    Points::Params p;
    Points::Cache cache;
    const Pelor::IRect rect(0, 0, 50, 50);
    cache.resize(rect);
    WatchingProgress progress;
    progress.onStep = [](WatchingProgress& pr) {
        if (pr.steps == 3)
            pr.setCanceled(true);
    };
    EXPECT_FALSE(Points::distortionStage(cache, p, rect, {50, 50}, &progress));
    EXPECT_EQ(progress.steps, 3);
}

} // namespace PointsDistortionTestFile
