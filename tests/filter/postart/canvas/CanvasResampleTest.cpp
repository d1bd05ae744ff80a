// The canvas sample's rescale beside OpenCV: cubic (Keys, a = -0.75) for
// enlargements and mild reductions, area averaging for strong ones, the
// plain block mean for whole factors.

#include "filter/postart/canvas/CanvasResample.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace CanvasResampleTestFile {

namespace {

std::vector<uint8_t> noise(int w, int h, unsigned seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(size_t(w) * size_t(h));
    for (auto& p : v)
        p = uint8_t(gen() & 255);
    return v;
}

std::vector<uint8_t> rescaled(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh)
{
    std::vector<uint8_t> dst(size_t(dw) * size_t(dh), 0);
    Pelor::DataStorage::rescaleBSpline(dst.data(), dw, dh, src.data(), sw, sh, nullptr, false);
    return dst;
}

cv::Mat viewOf(std::vector<uint8_t>& v, int w, int h)
{
    return cv::Mat(h, w, CV_8UC1, v.data());
}

// The largest difference over the rectangle [x0, x1) x [y0, y1).
int maxDifference(const std::vector<uint8_t>& ours, const cv::Mat& theirs, int w, int x0, int y0, int x1, int y1)
{
    int worst = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            worst = std::max(worst, std::abs(int(ours[size_t(y) * size_t(w) + size_t(x)]) - int(theirs.at<uint8_t>(y, x))));
    return worst;
}

} // namespace

struct CubicCase {
    int sw, sh, dw, dh;
};

// OpenCV's cubic resize uses the same kernel and centre mapping but lets
// positions go below 0 at the top and left edges (where ours start at 0) and
// computes in fixed point: interior pixels agree within 1.
class CanvasResampleCubic : public ::testing::TestWithParam<CubicCase> {
};

TEST_P(CanvasResampleCubic, MatchesOpenCvInterior)
{
    const CubicCase c = GetParam();
    std::vector<uint8_t> src = noise(c.sw, c.sh, 7);
    const std::vector<uint8_t> ours = rescaled(src, c.sw, c.sh, c.dw, c.dh);
    cv::Mat theirs;
    cv::resize(viewOf(src, c.sw, c.sh), theirs, cv::Size(c.dw, c.dh), 0, 0, cv::INTER_CUBIC);
    const int mx = (c.dw + c.sw - 1) / c.sw * 2 + 2, my = (c.dh + c.sh - 1) / c.sh * 2 + 2;
    EXPECT_LE(maxDifference(ours, theirs, c.dw, mx, my, c.dw - mx, c.dh - my), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, CanvasResampleCubic,
                         ::testing::Values(CubicCase{64, 48, 100, 80}, CubicCase{100, 100, 150, 150},
                                           CubicCase{100, 100, 70, 60}, CubicCase{37, 90, 50, 91}));

// Reductions by two or more that are not whole factors average areas, as
// OpenCV's area resize does.
TEST(CanvasResample, StrongReductionsAverageAreas)
{
    const CubicCase cases[] = {{100, 100, 40, 40}, {97, 61, 33, 21}, {300, 200, 64, 48}};
    for (const auto& c : cases) {
        std::vector<uint8_t> src = noise(c.sw, c.sh, 11);
        const std::vector<uint8_t> ours = rescaled(src, c.sw, c.sh, c.dw, c.dh);
        cv::Mat theirs;
        cv::resize(viewOf(src, c.sw, c.sh), theirs, cv::Size(c.dw, c.dh), 0, 0, cv::INTER_AREA);
        EXPECT_LE(maxDifference(ours, theirs, c.dw, 0, 0, c.dw, c.dh), 1) << c.sw << "x" << c.sh;
    }
}

// Whole factors: each output is the rounded mean (S + n / 2) / n of its block.
TEST(CanvasResample, WholeFactorsTakeTheBlockMean)
{
    const int sw = 100, sh = 90, fx = 2, fy = 3, dw = 50, dh = 30;
    const std::vector<uint8_t> src = noise(sw, sh, 3);
    const std::vector<uint8_t> ours = rescaled(src, sw, sh, dw, dh);
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            int s = 0;
            for (int j = 0; j < fy; ++j)
                for (int i = 0; i < fx; ++i)
                    s += src[size_t(y * fy + j) * sw + size_t(x * fx + i)];
            ASSERT_EQ(ours[size_t(y) * dw + size_t(x)], (s + 3) / 6) << x << "," << y;
        }
}

// At an exact source position the cubic weights are 0, 0, 1, 0, 0.
TEST(CanvasResample, ExactPositionsKeepTheSourceValue)
{
    const int sw = 50, sh = 40;
    const std::vector<uint8_t> src = noise(sw, sh, 5);
    const std::vector<uint8_t> ours = rescaled(src, sw, sh, 150, 120);
    for (int y = 1; y < 120; y += 3)
        for (int x = 1; x < 150; x += 3)
            ASSERT_EQ(ours[size_t(y) * 150 + size_t(x)], src[size_t(y / 3) * sw + size_t(x / 3)]) << x << "," << y;
}

// One axis shrinks by ten, the other doubles: area averaging to 100 x 10,
// then the cubic pass to 100 x 20.
TEST(CanvasResample, MixedDirectionsReduceFirst)
{
    std::vector<uint8_t> src = noise(1000, 10, 9);
    const std::vector<uint8_t> ours = rescaled(src, 1000, 10, 100, 20);
    cv::Mat reduced, theirs;
    cv::resize(viewOf(src, 1000, 10), reduced, cv::Size(100, 10), 0, 0, cv::INTER_AREA);
    cv::resize(reduced, theirs, cv::Size(100, 20), 0, 0, cv::INTER_CUBIC);
    EXPECT_LE(maxDifference(ours, theirs, 100, 0, 3, 100, 17), 1);
}

TEST(CanvasResample, EmptySizesWriteNothing)
{
    std::vector<uint8_t> src(4, 9), dst(4, 1);
    Pelor::DataStorage::rescaleBSpline(dst.data(), 0, 4, src.data(), 2, 2, nullptr, false);
    Pelor::DataStorage::rescaleBSpline(dst.data(), 2, 2, src.data(), 0, 2, nullptr, false);
    EXPECT_EQ(dst, std::vector<uint8_t>(4, 1));
    Pelor::DataStorage::rescaleBSpline(dst.data(), 1, 1, src.data(), 1, 1, nullptr, false);
    EXPECT_EQ(dst[0], 9);
}

} // namespace CanvasResampleTestFile
