// The derivative-of-Gaussian gradient against a double-precision convolution
// written here from the formula (its own taps, clamped edges), the kernel
// length seen as the reach of an impulse's response, and the progress and
// cancellation contract.

#include "filter/styles/common/GaussianGradient.h"

#include "datastorage/core/ProgressData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace GaussianGradientTestFile {

using Pelor::DataStorage::ProgressData;

namespace {

struct Reference {
    std::vector<double> gx, gy;
};

// Double-precision reference: taps for l = 0.. until the smoothing tap drops
// below 1e-5 (at most 13), x derivative of the row-smoothed image, y
// derivative of the column-smoothed image, coordinates clamped.
Reference reference(int w, int h, const std::vector<float>& img, double sigma)
{
    std::vector<double> g, d;
    for (int l = 0; l < 13; ++l) {
        auto e = [&](double t) { return std::exp(-t * t / (2 * sigma * sigma)); };
        const double s = (e(l) + e(l + 0.5) + e(l - 0.5)) / 3;
        if (s < 1e-5)
            break;
        g.push_back(s);
        d.push_back(-l * e(l) / (sigma * sigma));
    }
    auto at = [&](const std::vector<double>& p, int x, int y) {
        return p[size_t(std::clamp(y, 0, h - 1)) * size_t(w) + size_t(std::clamp(x, 0, w - 1))];
    };
    std::vector<double> src(img.begin(), img.end()), a(src.size()), b(src.size());
    const int taps = int(g.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sa = g[0] * at(src, x, y), sb = g[0] * at(src, x, y);
            for (int l = 1; l < taps; ++l) {
                sa += g[size_t(l)] * (at(src, x - l, y) + at(src, x + l, y));
                sb += g[size_t(l)] * (at(src, x, y - l) + at(src, x, y + l));
            }
            a[size_t(y * w + x)] = sa;
            b[size_t(y * w + x)] = sb;
        }
    Reference r{std::vector<double>(src.size()), std::vector<double>(src.size())};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double dx = 0, dy = 0;
            for (int l = 1; l < taps; ++l) {
                dx += d[size_t(l)] * (at(a, x - l, y) - at(a, x + l, y));
                dy += d[size_t(l)] * (at(b, x, y - l) - at(b, x, y + l));
            }
            r.gx[size_t(y * w + x)] = dx;
            r.gy[size_t(y * w + x)] = dy;
        }
    return r;
}

std::vector<float> noise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(size_t(w) * size_t(h));
    for (float& x : v)
        x = u(rng);
    return v;
}

// Counts the steps and keeps the step total seen at the last one (the stage
// the function opens restores the counts when it closes).
class CountingProgress : public ProgressData {
public:
    void step() override
    {
        ++steps;
        lastTotal = total();
        ProgressData::step();
    }
    int steps = 0;
    int lastTotal = -1;
};

} // namespace

class GaussianGradientSizes : public ::testing::TestWithParam<std::tuple<int, int, float>> {};

TEST_P(GaussianGradientSizes, MatchesTheDoublePrecisionConvolution)
{
    const auto [w, h, sigma] = GetParam();
    const std::vector<float> img = noise(w, h, unsigned(w * 131 + h));
    std::vector<float> gx(img.size(), -7.0f), gy(img.size(), -7.0f);
    GaussianGradient(w, h, img.data(), gx.data(), gy.data(), nullptr, sigma);
    const Reference r = reference(w, h, img, sigma);
    for (size_t i = 0; i < img.size(); ++i) {
        ASSERT_NEAR(gx[i], r.gx[i], 2e-5) << "pixel " << i;
        ASSERT_NEAR(gy[i], r.gy[i], 2e-5) << "pixel " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GaussianGradientSizes,
                         ::testing::Values(std::tuple{32, 32, 0.85f}, std::tuple{1, 17, 0.85f},
                                           std::tuple{19, 1, 0.85f}, std::tuple{1, 1, 0.85f},
                                           std::tuple{3, 40, 2.0f}, std::tuple{25, 9, 3.0f},
                                           std::tuple{16, 16, 0.5f}));

// The response to an impulse reaches 2(L - 1) pixels along each axis (L - 1
// for the smoothing, L - 1 for the derivative) and no further.
TEST(GaussianGradient, KernelLengthFollowsSigma)
{
    struct Case {
        float sigma;
        int taps;
    } cases[] = {{0.1f, 1}, {0.5f, 3}, {0.85f, 5}, {1.0f, 6}, {2.0f, 10}, {2.5f, 13}, {6.0f, 13}};
    const int n = 61, c = 30;
    for (const Case& k : cases) {
        std::vector<float> img(size_t(n) * n, 0.0f), gx(img.size()), gy(img.size());
        img[size_t(c * n + c)] = 1.0f;
        GaussianGradient(n, n, img.data(), gx.data(), gy.data(), nullptr, k.sigma);
        const int reach = 2 * (k.taps - 1);
        for (int dx = 1; dx <= 27; ++dx) {
            const float v = gx[size_t(c * n + c - dx)];
            if (dx <= reach)
                EXPECT_GT(v, 0.0f) << "sigma " << k.sigma << " dx " << dx;
            else
                EXPECT_EQ(v, 0.0f) << "sigma " << k.sigma << " dx " << dx;
            // Along x only: the row-smoothed image has no vertical spread.
            EXPECT_EQ(gx[size_t((c + 1) * n + c - dx)], 0.0f);
        }
        for (int dy = 1; dy <= 27; ++dy)
            EXPECT_EQ(gy[size_t((c - dy) * n + c)] != 0.0f, dy <= reach) << "sigma " << k.sigma << " dy " << dy;
    }
}

TEST(GaussianGradient, ConstantAndLinearImages)
{
    const int w = 40, h = 12;
    std::vector<float> flat(size_t(w * h), 0.37f), gx(flat.size()), gy(flat.size());
    GaussianGradient(w, h, flat.data(), gx.data(), gy.data(), nullptr, 0.85f);
    for (size_t i = 0; i < flat.size(); ++i) {
        EXPECT_EQ(gx[i], 0.0f);
        EXPECT_EQ(gy[i], 0.0f);
    }
    // A ramp along x: one constant positive x derivative away from the
    // borders, no y derivative anywhere.
    std::vector<float> ramp(flat.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ramp[size_t(y * w + x)] = 0.01f * float(x);
    GaussianGradient(w, h, ramp.data(), gx.data(), gy.data(), nullptr, 0.85f);
    const float inner = gx[size_t(5 * w + 20)];
    EXPECT_GT(inner, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 8; x < w - 8; ++x) {
            EXPECT_NEAR(gx[size_t(y * w + x)], inner, 1e-6f);
            EXPECT_EQ(gy[size_t(y * w + x)], 0.0f);
        }
}

TEST(GaussianGradient, ProgressAndCancellation)
{
    const int w = 8, h = 6;
    std::vector<float> img = noise(w, h, 3), gx(img.size(), 5.0f), gy(img.size(), 5.0f);
    CountingProgress progress;
    GaussianGradient(w, h, img.data(), gx.data(), gy.data(), &progress, 0.85f);
    EXPECT_EQ(progress.lastTotal, 2 * h);
    EXPECT_EQ(progress.steps, 2 * h);
    EXPECT_EQ(progress.stageDepth(), 0);

    // Cancelled during the smoothing pass: both outputs stay unwritten.
    CountingProgress cancelled;
    cancelled.setCanceled(true);
    std::fill(gx.begin(), gx.end(), 5.0f);
    std::fill(gy.begin(), gy.end(), 5.0f);
    GaussianGradient(w, h, img.data(), gx.data(), gy.data(), &cancelled, 0.85f);
    EXPECT_EQ(cancelled.steps, 1);
    for (size_t i = 0; i < img.size(); ++i) {
        EXPECT_EQ(gx[i], 5.0f);
        EXPECT_EQ(gy[i], 5.0f);
    }
}

TEST(GaussianGradient, EmptyNegativeAndDegenerateInput)
{
    float dummy = 3.0f, ox = 9.0f, oy = 9.0f;
    CountingProgress progress;
    GaussianGradient(0, 5, &dummy, &ox, &oy, &progress, 0.85f);
    EXPECT_EQ(progress.steps, 0);
    EXPECT_EQ(ox, 9.0f);
    EXPECT_THROW(GaussianGradient(-1, 5, &dummy, &ox, &oy, nullptr, 0.85f), std::length_error);
    EXPECT_THROW(GaussianGradient(-2, -3, &dummy, &ox, &oy, nullptr, 0.85f), std::length_error);
    EXPECT_EQ(ox, 9.0f);
    // A 1 x 1 image and sigmas that are not positive numbers give zeros.
    for (float sigma : {0.85f, 0.0f, -1.0f, std::nanf("")}) {
        GaussianGradient(1, 1, &dummy, &ox, &oy, nullptr, sigma);
        EXPECT_EQ(ox, 0.0f);
        EXPECT_EQ(oy, 0.0f);
    }
    std::vector<float> img = noise(9, 9, 4), gx(img.size()), gy(img.size());
    GaussianGradient(9, 9, img.data(), gx.data(), gy.data(), nullptr, std::nanf(""));
    for (size_t i = 0; i < img.size(); ++i)
        EXPECT_EQ(gx[i], 0.0f);
}

} // namespace GaussianGradientTestFile
