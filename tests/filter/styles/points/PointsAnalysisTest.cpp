// The analysis stages of the points filter: the median against OpenCV's
// medianBlur (replicated edges, the same filter), the colour stage's
// lightness and ground colour, and the gradient against a double-precision
// evaluation of its kernels and against the closed form for a ramp.

#include "filter/styles/points/PointsAnalysis.h"

#include "PointsTestSupport.h"
#include "filter/styles/points/PointsCache.h"
#include "tests/common/TestSupport.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PointsAnalysisTestFile {

using namespace PointsTest;

namespace {

struct MedianCase {
    int w, h, r;
};

class PointsMedian : public testing::TestWithParam<MedianCase> {};

} // namespace

TEST_P(PointsMedian, EqualsOpenCvMedianBlurOnTheColourBytes)
{
    const MedianCase c = GetParam();
    std::vector<uint8_t> src = noise(size_t(c.w) * c.h * 4, uint32_t(c.w * 131 + c.h * 7 + c.r));
    // Some smooth areas too, where ties are frequent.
    for (int y = 0; y < c.h / 2; ++y)
        for (int x = 0; x < c.w; ++x)
            src[(size_t(y) * c.w + x) * 4 + 1] = uint8_t(x * 3 / 2);
    std::vector<uint8_t> dst(src.size(), 0);
    for (size_t i = 3; i < dst.size(); i += 4)
        dst[i] = 9;
    ASSERT_TRUE(Points::medianFilter(src.data(), dst.data(), c.w, c.h, kRgba, c.r, nullptr));

    cv::Mat in(c.h, c.w, CV_8UC4, src.data());
    cv::Mat out;
    cv::medianBlur(in, out, 2 * c.r + 1);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            const uint8_t* p = &dst[(size_t(y) * c.w + x) * 4];
            const cv::Vec4b ref = out.at<cv::Vec4b>(y, x);
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(p[ch], ref[ch]) << x << "," << y << " channel " << ch;
            ASSERT_EQ(p[3], 9) << "alpha is not written";
        }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PointsMedian,
                         testing::Values(MedianCase{10, 10, 1}, MedianCase{23, 17, 2}, MedianCase{31, 12, 3},
                                         MedianCase{40, 33, 5}, MedianCase{12, 11, 10}, MedianCase{64, 48, 10},
                                         MedianCase{1, 9, 2}, MedianCase{9, 1, 3}));

// Without alpha no byte is skipped; a lone black pixel vanishes and corner
// windows repeat the corner pixel.
TEST(PointsMedianEdges, ThreeChannelFormatAndEdges)
{
    const PixelFormat rgb({ChannelId::Red, ChannelId::Green, ChannelId::Blue}, ElementType::UInt8);
    std::vector<uint8_t> src(7 * 6 * 3, 255), dst(src.size(), 0);
    for (int c = 0; c < 3; ++c) {
        src[(2 * 7 + 3) * 3 + c] = 0; // lone black pixel
        src[0 + c] = 10;              // corner pixel
    }
    ASSERT_TRUE(Points::medianFilter(src.data(), dst.data(), 7, 6, rgb, 1, nullptr));
    EXPECT_TRUE(std::all_of(dst.begin() + 3, dst.end(), [](uint8_t v) { return v == 255; }));
    // The corner's window holds the corner pixel 4 times of 9: still white.
    EXPECT_EQ(dst[0], 255);
    src[3 * 1 + 0] = 10; // two corner-side pixels dark: 6 of 9 at the corner
    ASSERT_TRUE(Points::medianFilter(src.data(), dst.data(), 7, 6, rgb, 1, nullptr));
    EXPECT_EQ(dst[0], 10);
}

TEST(PointsMedianEdges, CancelAbortsAndCountsItsSteps)
{
    std::vector<uint8_t> src = noise(20 * 15 * 4, 1), dst(src.size());
    Pelor::DataStorage::ProgressData whole;
    ASSERT_TRUE(Points::medianFilter(src.data(), dst.data(), 20, 15, kRgba, 2, &whole));
    WatchingProgress progress;
    progress.onStep = [](WatchingProgress& pr) {
        EXPECT_EQ(pr.total(), (2 * 2 * 15 + 15 + 2 * 2) * 4);
        if (pr.steps == 25)
            pr.setCanceled(true);
    };
    EXPECT_FALSE(Points::medianFilter(src.data(), dst.data(), 20, 15, kRgba, 2, &progress));
    EXPECT_EQ(progress.steps, 25);
}

// Lightness within 1/255 of its range of the exact L*; the ground colour,
// the colour's L*a*b* with L* raised to 100, within one level of the exact
// conversion (white for greys).
TEST(PointsColourStage, LightnessAndGroundColour)
{
    const int w = 6, h = 2;
    const uint8_t colours[w * h][3] = {{0, 0, 0},     {128, 128, 128}, {255, 255, 255}, {30, 30, 30},
                                       {200, 200, 200}, {77, 77, 77},  {200, 30, 30},   {30, 160, 40},
                                       {40, 60, 190},   {250, 200, 20}, {90, 20, 120},   {10, 120, 130}};
    std::vector<uint8_t> buf(w * h * 4);
    for (int i = 0; i < w * h; ++i)
        for (int c = 0; c < 3; ++c)
            buf[size_t(i) * 4 + c] = colours[i][c];
    Points::Cache cache;
    cache.resize(Pelor::IRect(0, 0, w, h));
    Pelor::DataStorage::ProgressData progress;
    ASSERT_TRUE(Points::colourStage(buf.data(), w, h, kRgba, cache, &progress));
    for (int i = 0; i < w * h; ++i) {
        const LabD lab = referenceLab(colours[i][0], colours[i][1], colours[i][2]);
        EXPECT_NEAR(cache.height[i], lab.L, 100.0 / 255.0) << i;
        double ground[3];
        referenceRgb(100, lab.a, lab.b, ground);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(cache.chroma[3 * size_t(i) + c], std::clamp(std::round(ground[c] * 255), 0.0, 255.0), 1.0)
                << i;
            if (i < 6) {
                EXPECT_GE(cache.chroma[3 * size_t(i) + c], 254) << "grey " << i;
            }
        }
    }
}

namespace {

// The gradient stage in double precision, straight from its formulas.
void referenceGradient(const std::vector<float>& L, int w, int h, std::vector<double>& gx, std::vector<double>& gy)
{
    std::vector<double> k, d;
    for (int i = 0; i < 13; ++i) {
        const double ki = (std::exp(-i * i / 2.0) + std::exp(-(i + 0.5) * (i + 0.5) / 2) +
                           std::exp(-(i - 0.5) * (i - 0.5) / 2)) /
                          3;
        if (ki < 1e-5)
            break;
        k.push_back(ki);
        d.push_back(-i * std::exp(-i * i / 2.0));
    }
    const int n = int(k.size());
    const auto at = [&](const std::vector<double>& p, int x, int y) {
        return p[size_t(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
    };
    std::vector<double> Ld(L.begin(), L.end()), Sv(L.size()), Sh(L.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sv = k[0] * at(Ld, x, y), sh = sv;
            for (int i = 1; i < n; ++i) {
                sv += k[size_t(i)] * (at(Ld, x, y + i) + at(Ld, x, y - i));
                sh += k[size_t(i)] * (at(Ld, x + i, y) + at(Ld, x - i, y));
            }
            Sv[size_t(y) * w + x] = sv;
            Sh[size_t(y) * w + x] = sh;
        }
    gx.assign(L.size(), 0);
    gy.assign(L.size(), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int i = 1; i < n; ++i) {
                gx[size_t(y) * w + x] += d[size_t(i)] * (at(Sv, x - i, y) - at(Sv, x + i, y));
                gy[size_t(y) * w + x] += d[size_t(i)] * (at(Sh, x, y - i) - at(Sh, x, y + i));
            }
}

} // namespace

TEST(PointsGradient, KernelHasElevenTaps)
{
    float k[13], d[13];
    EXPECT_EQ(Points::gradientKernels(k, d), 6);
    EXPECT_NEAR(k[0], (1 + 2 * std::exp(-0.125)) / 3, 1e-6);
    EXPECT_NEAR(d[2], -2 * std::exp(-2.0), 1e-7);
}

TEST(PointsGradient, MatchesTheFormulasInDoublePrecision)
{
    const int w = 32, h = 24;
    Points::Cache cache;
    cache.resize(Pelor::IRect(0, 0, w, h));
    const auto bytes = noise(size_t(w) * h, 21);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            cache.height[size_t(y) * w + x] = float(50 + 30 * std::sin(x * 0.3) * std::cos(y * 0.2)) +
                                              float(bytes[size_t(y) * w + x]) / 25.0f;
    std::vector<double> gx, gy;
    referenceGradient(cache.height, w, h, gx, gy);
    ASSERT_TRUE(Points::gradientStage(cache, w, h, nullptr));
    double largest = 0;
    for (size_t i = 0; i < gx.size(); ++i) {
        EXPECT_NEAR(cache.gradX[i], gx[i], 1e-3 * (1 + std::fabs(gx[i])));
        EXPECT_NEAR(cache.gradY[i], gy[i], 1e-3 * (1 + std::fabs(gy[i])));
        largest = std::max(largest, gx[i] * gx[i] + gy[i] * gy[i]);
    }
    EXPECT_NEAR(cache.maxGradient, std::sqrt(largest), 1e-3 * std::sqrt(largest));
}

// For L = x the smoothed plane is x times the kernel's sum K, so away from
// the edges gx = 2K sum(i^2 e^(-i^2/2)) and gy = 0.
TEST(PointsGradient, RampHasTheClosedFormSlope)
{
    const int w = 40, h = 20;
    Points::Cache cache;
    cache.resize(Pelor::IRect(0, 0, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            cache.height[size_t(y) * w + x] = float(x);
    Pelor::DataStorage::ProgressData progress;
    ASSERT_TRUE(Points::gradientStage(cache, w, h, &progress));
    double K = 0, moment = 0;
    for (int i = -5; i <= 5; ++i) {
        const double t = std::abs(i);
        K += (std::exp(-t * t / 2) + std::exp(-(t + 0.5) * (t + 0.5) / 2) + std::exp(-(t - 0.5) * (t - 0.5) / 2)) / 3;
        if (i > 0)
            moment += t * t * std::exp(-t * t / 2);
    }
    const double slope = 2 * K * moment;
    for (int y = 0; y < h; ++y)
        for (int x = 10; x < w - 10; ++x) {
            EXPECT_NEAR(cache.gradX[size_t(y) * w + x], slope, 1e-3 * slope);
            EXPECT_NEAR(cache.gradY[size_t(y) * w + x], 0.0, 1e-4);
        }
    EXPECT_NEAR(cache.maxGradient, slope, 1e-3 * slope);
}

TEST(PointsGradient, CancelAbortsAfterARow)
{
    Points::Cache cache;
    cache.resize(Pelor::IRect(0, 0, 16, 16));
    WatchingProgress progress;
    progress.onStep = [](WatchingProgress& pr) {
        EXPECT_EQ(pr.total(), 32);
        if (pr.steps == 20)
            pr.setCanceled(true);
    };
    EXPECT_FALSE(Points::gradientStage(cache, 16, 16, &progress));
    EXPECT_EQ(progress.steps, 20);
}

} // namespace PointsAnalysisTestFile
