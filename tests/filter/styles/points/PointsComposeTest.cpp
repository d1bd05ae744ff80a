// The compose stage of the points filter (PointsCallback::makeBuff):
// copying and resampling the canvas, the relief shading against a
// double-precision evaluation of its formula, the warp of the height, and
// what a cancelled record leaves.

#include "filter/styles/points/PointsCallback.h"

#include "PointsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PointsComposeTestFile {

using namespace PointsTest;

namespace {

struct Planes {
    int w, h;
    std::vector<float> canvas, height, warped, mapX, mapY;
    std::vector<uint8_t> dst;

    Planes(int width, int height_)
        : w(width)
        , h(height_)
        , canvas(size_t(w) * h * 3)
        , height(size_t(w) * h)
        , warped(size_t(w) * h)
        , mapX(size_t(w) * h)
        , mapY(size_t(w) * h)
        , dst(size_t(w) * h * 4, 0)
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                mapX[size_t(y) * w + x] = float(x);
                mapY[size_t(y) * w + x] = float(y);
            }
        for (size_t i = 0; i < dst.size(); i += 4)
            dst[i + 3] = 77; // alpha marker
    }

    void attach(Pelor::PointsCallback& cb, float relief, bool distorted)
    {
        cb.canvas = canvas.data();
        cb.height = height.data();
        cb.warpedHeight = warped.data();
        cb.mapX = mapX.data();
        cb.mapY = mapY.data();
        cb.reliefStrength = relief;
        cb.distorted = distorted;
    }
    const uint8_t* pixel(int x, int y) const { return &dst[(size_t(y) * w + x) * 4]; }
};

double bilinearRef(const std::vector<float>& p, int channels, int c, int w, double X, double Y)
{
    const int ix = int(X), iy = int(Y);
    const double fx = X - ix, fy = Y - iy;
    const auto at = [&](int x, int y) { return double(p[(size_t(y) * w + x) * channels + c]); };
    return (1 - fx) * (1 - fy) * at(ix, iy) + fx * (1 - fy) * at(ix + 1, iy) + (1 - fx) * fy * at(ix, iy + 1) +
           fx * fy * at(ix + 1, iy + 1);
}

// The shade of pixel (x, y) in double precision.
double shadeRef(const std::vector<float>& hs, int w, int h, int x, int y, double rho)
{
    const auto H = [&](int px, int py) {
        px = std::clamp(px, 0, w - 1);
        py = std::clamp(py, 0, h - 1);
        return double(hs[size_t(py) * w + px]);
    };
    const auto A = [&](int px, int py) {
        const double k[3][3] = {{1, 3, 1}, {3, 5, 3}, {1, 3, 1}};
        double s = 0;
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i)
                s += k[j + 1][i + 1] * H(px + i, py + j);
        return s / 21;
    };
    const double gx = A(std::min(x + 1, w - 1), y) - A(std::max(x - 1, 0), y);
    const double gy = A(x, std::min(y + 1, h - 1)) - A(x, std::max(y - 1, 0));
    const double E = gx * gx + gy * gy;
    const double F = std::sqrt(1 - std::min(1.0, E));
    // The normal (gx, gy, F) normalised, dotted with (1, 1, 1) / sqrt(3).
    const double lit = (gx + gy + F) / std::sqrt(gx * gx + gy * gy + F * F) / std::sqrt(3.0);
    return rho * 0.5 * (lit - 1 / std::sqrt(3.0)) * 255;
}

} // namespace

TEST(PointsCompose, WithoutReliefOrDistortionTheCanvasIsRoundedIntoTheColourBytes)
{
    Planes p(4, 3);
    const float values[] = {254.5f, 255.4f, -0.5f, 0.49f, 0.5f, 127.5f, 300.0f, 12.25f, 99.5f, 200.0f, 1.0f, 2.5f};
    for (size_t i = 0; i < p.canvas.size(); ++i)
        p.canvas[i] = values[i % 12];
    std::fill(p.height.begin(), p.height.end(), 5.0f);
    for (int k = 0; k < 3; ++k) { // relief 0 final pass, relief without final pass, no maps
        Pelor::PointsCallback cb(nullptr, p.dst.data(), p.w, p.h, kRgba);
        p.attach(cb, k == 1 ? 0.8f : 0.0f, false);
        cb.makeBuff(nullptr, k != 1);
        for (size_t i = 0; i < size_t(p.w) * p.h; ++i) {
            for (int c = 0; c < 3; ++c) {
                const float v = p.canvas[3 * i + c];
                const int want = int(std::clamp(std::round(double(v)), 0.0, 255.0));
                EXPECT_EQ(p.dst[4 * i + c], want) << v;
            }
            EXPECT_EQ(p.dst[4 * i + 3], 77) << "alpha is never written";
        }
    }
}

TEST(PointsCompose, DistortedCanvasIsSampledBilinearlyThroughTheMaps)
{
    Planes p(9, 7);
    auto bytes = noise(p.canvas.size(), 5);
    for (size_t i = 0; i < p.canvas.size(); ++i)
        p.canvas[i] = float(bytes[i]);
    auto shifts = noise(p.mapX.size() * 2, 9);
    for (size_t i = 0; i < p.mapX.size(); ++i) {
        p.mapX[i] = std::min(float(shifts[2 * i]) / 255.0f * float(p.w), float(p.w) - 1.01f);
        p.mapY[i] = std::min(float(shifts[2 * i + 1]) / 255.0f * float(p.h), float(p.h) - 1.01f);
    }
    p.mapX[0] = 3.0f, p.mapY[0] = 2.0f; // a whole pixel position copies that pixel
    Pelor::PointsCallback cb(nullptr, p.dst.data(), p.w, p.h, kRgba);
    p.attach(cb, 0.0f, true);
    cb.makeBuff(nullptr, true);
    for (size_t i = 0; i < size_t(p.w) * p.h; ++i)
        for (int c = 0; c < 3; ++c) {
            const double ref = bilinearRef(p.canvas, 3, c, p.w, p.mapX[i], p.mapY[i]);
            EXPECT_NEAR(p.dst[4 * i + c], ref, 0.5 + 1e-3) << i;
        }
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(p.dst[c], bytes[(2 * 9 + 3) * 3 + c]);

    // Not the final pass: the flat canvas, maps ignored.
    Pelor::PointsCallback flat(nullptr, p.dst.data(), p.w, p.h, kRgba);
    p.attach(flat, 0.5f, true);
    flat.makeBuff(nullptr, false);
    for (size_t i = 0; i < p.canvas.size(); ++i)
        EXPECT_EQ(p.dst[i / 3 * 4 + i % 3], bytes[i]);
}

TEST(PointsCompose, FlatHeightGivesNoShade)
{
    Planes p(6, 5);
    std::fill(p.canvas.begin(), p.canvas.end(), 100.0f);
    std::fill(p.height.begin(), p.height.end(), 3.7f);
    Pelor::PointsCallback cb(nullptr, p.dst.data(), p.w, p.h, kRgba);
    p.attach(cb, 1.0f, false);
    cb.makeBuff(nullptr, true);
    for (size_t i = 0; i < p.dst.size(); i += 4)
        EXPECT_EQ(p.dst[i], 100);
}

// A height field with slopes and a bump: the shade of every pixel against
// the formula in double precision; a slope rising toward the light
// (towards +x and +y) brightens, one falling away darkens.
TEST(PointsCompose, ReliefShadeMatchesTheLightingFormula)
{
    Planes p(12, 10);
    std::fill(p.canvas.begin(), p.canvas.end(), 128.0f);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x) {
            const double dx = x - 6.0, dy = y - 4.0;
            p.height[size_t(y) * p.w + x] = float(0.15 * x + 0.9 * std::exp(-(dx * dx + dy * dy) / 6));
        }
    for (float rho : {0.15f, 1.0f}) {
        Pelor::PointsCallback cb(nullptr, p.dst.data(), p.w, p.h, kRgba);
        p.attach(cb, rho, false);
        cb.makeBuff(nullptr, true);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                const double want = 128 + shadeRef(p.height, p.w, p.h, x, y, rho);
                EXPECT_NEAR(p.pixel(x, y)[0], std::clamp(want, 0.0, 255.0), 0.5 + 1e-3) << x << "," << y;
                EXPECT_EQ(p.pixel(x, y)[0], p.pixel(x, y)[2]) << "the same shade on every channel";
            }
        EXPECT_GT(p.pixel(1, 1)[0], 128) << "a slope up towards +x faces the light";
    }
    // The bump's far side (beyond its top in +x and +y) faces away.
    EXPECT_LT(p.pixel(8, 6)[0], p.pixel(4, 2)[0]);
}

// With relief and distortion the height is warped through the maps first and
// the shade taken from the warped height.
TEST(PointsCompose, WarpPassResamplesTheHeight)
{
    Planes p(8, 6);
    std::fill(p.canvas.begin(), p.canvas.end(), 90.0f);
    for (size_t i = 0; i < p.height.size(); ++i)
        p.height[i] = float(i % 7) * 0.2f;
    for (size_t i = 0; i < p.mapX.size(); ++i) {
        p.mapX[i] = std::min(p.mapX[i] + 0.3f, float(p.w) - 1.01f);
        p.mapY[i] = std::min(p.mapY[i] + 0.6f, float(p.h) - 1.01f);
    }
    Pelor::PointsCallback cb(nullptr, p.dst.data(), p.w, p.h, kRgba);
    p.attach(cb, 0.5f, true);
    cb.makeBuff(nullptr, true);
    for (size_t i = 0; i < p.warped.size(); ++i)
        EXPECT_NEAR(p.warped[i], bilinearRef(p.height, 1, 0, p.w, p.mapX[i], p.mapY[i]), 1e-5);
    for (int y = 0; y < p.h; ++y)
        for (int x = 0; x < p.w; ++x)
            EXPECT_NEAR(p.pixel(x, y)[1], 90 + shadeRef(p.warped, p.w, p.h, x, y, 0.5), 0.5 + 1e-3);
}

// Cancelled after the step of row 1: row 2 is checked and written before
// the flag is seen; the rows after it keep what they held.
TEST(PointsCompose, CancelStopsAfterTheRowThatSawIt)
{
    Planes p(5, 6);
    std::fill(p.canvas.begin(), p.canvas.end(), 10.0f);
    std::fill(p.dst.begin(), p.dst.end(), 255);
    WatchingProgress progress;
    progress.onStep = [](WatchingProgress& pr) {
        if (pr.steps == 2)
            pr.setCanceled(true);
    };
    Pelor::PointsCallback cb(nullptr, p.dst.data(), p.w, p.h, kRgba);
    p.attach(cb, 0.0f, false);
    cb.makeBuff(&progress, true);
    for (int y = 0; y < p.h; ++y)
        EXPECT_EQ(p.pixel(2, y)[0], y <= 2 ? 10 : 255) << y;

    // Cancelled before: nothing is written.
    std::fill(p.dst.begin(), p.dst.end(), 255);
    Pelor::DataStorage::ProgressData canceled;
    canceled.setCanceled(true);
    cb.makeBuff(&canceled, true);
    EXPECT_TRUE(std::all_of(p.dst.begin(), p.dst.end(), [](uint8_t v) { return v == 255; }));
}

} // namespace PointsComposeTestFile
