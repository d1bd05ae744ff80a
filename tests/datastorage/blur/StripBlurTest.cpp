// The strip blur of one channel: the two-pass blur against a double-precision
// convolution of the three-box kernel with the image borders repeated, on
// whole images and sub-rectangles, interleaved channels, both box-pass
// variants; and the single pass's strip, clip, divisor, clamp and
// cancellation rules.

#include "datastorage/core/ProgressData.h"
#include "datastorage/blur/StripBlur.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/datastorage/blur/ReferenceBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace StripBlurTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr float kUnset = -777.0f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::vector<float> randomValues(size_t n, unsigned seed, float lo = 0.0f, float hi = 1.0f)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(lo, hi);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

struct TwoPassCase {
    int width, height;
    float sigmaX, sigmaY;
    IRect output; // empty: the whole image
    int step;     // floats per pixel; channel 1 is blurred when step > 1
};

class StripBlurTwoPass : public testing::TestWithParam<TwoPassCase> {};

TEST_P(StripBlurTwoPass, MatchesDoublePrecisionConvolutionInsideTheOutputOnly)
{
    const TwoPassCase c = GetParam();
    const int w = c.width, h = c.height, step = c.step, channel = step > 1 ? 1 : 0;
    const IRect image{0, 0, w, h};
    const IRect output = c.output.isEmpty() ? image : c.output;
    const FastGaussBlur blur(3, c.sigmaX, c.sigmaY);

    const std::vector<float> src = randomValues(size_t(w) * h * step, 5);
    std::vector<double> plane(size_t(w) * h);
    for (size_t i = 0; i < plane.size(); ++i)
        plane[i] = src[i * step + channel];
    const std::vector<double> ref = Pelor::Test::convolve2D(plane, w, h, blur);

    for (bool scalar : {false, true}) {
        SCOPED_TRACE(scalar ? "scalar" : "vector");
        std::optional<Simd::ScalarOnlyScope> forced;
        if (scalar)
            forced.emplace();
        std::vector<float> dst(src.size(), kUnset), scratch(size_t(w) * h, 0.0f);
        BoxBlurBuffers<float> buffers({w, h}, IRect());
        blurChannelTwoPass(src.data() + channel, dst.data() + channel, w, w, step, step, nullptr, nullptr,
                           scratch.data(), blur, buffers, output, image, nullptr, false);
        double worst = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = 0; k < step; ++k) {
                    const float v = dst[(size_t(y) * w + x) * step + k];
                    if (k == channel && output.contains(x, y))
                        worst = std::max(worst, std::abs(double(v) - ref[size_t(y) * w + x]));
                    else
                        ASSERT_EQ(v, kUnset) << x << "," << y << " channel " << k;
                }
        EXPECT_LE(worst, 2e-5);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripBlurTwoPass,
    testing::Values(TwoPassCase{1, 1, 2.0f, 2.0f, {}, 1}, TwoPassCase{1, 70, 1.5f, 3.0f, {}, 1},
                    TwoPassCase{70, 1, 3.0f, 1.5f, {}, 1}, TwoPassCase{130, 70, 1.5f, 1.5f, {}, 3},
                    TwoPassCase{130, 70, 2.0f, 0.0f, {}, 1}, TwoPassCase{64, 129, 0.0f, 4.0f, {}, 2},
                    TwoPassCase{200, 150, 1.0f, 6.0f, {70, 80, 150, 140}, 3},
                    TwoPassCase{200, 150, 5.0f, 0.7f, {0, 0, 10, 10}, 1},
                    TwoPassCase{300, 90, 9.0f, 2.0f, {250, 30, 400, 200}, 4},
                    TwoPassCase{5, 7, 20.0f, 20.0f, {}, 1}));

// One pass over a plane of `w` x `h` floats, written transposed into a plane
// of `h` x `w`, with the given region and clips.
struct PassFixture {
    int w, h;
    std::vector<float> src, dst;
    BoxBlurBuffers<float> buffers;

    PassFixture(int width, int height, unsigned seed)
        : w(width), h(height), src(randomValues(size_t(width) * height, seed)),
          dst(size_t(width) * height, kUnset), buffers({width, height}, IRect())
    {
    }
    void run(const FastGaussBlur::Axis& axis, const IRect& region, const IRect& destClip, const IRect& sourceClip,
             const float* weights = nullptr, const float* divisor = nullptr, bool clamp = false,
             ProgressData* progress = nullptr)
    {
        blurStripPass({src.data(), w, 1}, {dst.data(), h, 1}, weights, divisor, axis, buffers, 1.0f,
                      buffers.accumulators, region, destClip, sourceClip, {0, 0}, progress, clamp);
    }
    float out(int x, int y) const { return dst[size_t(x) * h + y]; } // source coordinates
};

TEST(StripBlurPass, IdentityAxisCopiesTransposed)
{
    PassFixture f(100, 70, 1);
    f.run(FastGaussBlur::axisFor(3, 0.0f), {0, 0, 100, 70}, {0, 0, 70, 100}, {0, 0, 100, 70});
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            ASSERT_EQ(f.out(x, y), f.src[size_t(y) * f.w + x]);
}

// Any pass count: with an even one the last pass lands in buffer A, and the
// write-back still finds it.
TEST(StripBlurPass, EveryPassCountMatchesTheConvolution)
{
    for (int passes : {1, 2, 3, 4}) {
        SCOPED_TRACE(passes);
        const FastGaussBlur::Axis axis = FastGaussBlur::axisFor(passes, 2.5f);
        PassFixture f(130, 90, 8);
        f.run(axis, {0, 0, 130, 90}, {0, 0, 90, 130}, {0, 0, 130, 90});
        std::vector<double> column(size_t(f.h));
        for (int x = 0; x < f.w; ++x) {
            for (int y = 0; y < f.h; ++y)
                column[size_t(y)] = f.src[size_t(y) * f.w + x];
            const std::vector<double> ref = Pelor::Test::convolve(column, 1, f.h, axis, true);
            for (int y = 0; y < f.h; ++y)
                ASSERT_NEAR(f.out(x, y), ref[size_t(y)], 1e-5) << x << "," << y;
        }
    }
}

TEST(StripBlurPass, StripsSpanWholeTileColumnsAndStopAtTheClips)
{
    // A 10-pixel region inside the second tile column: columns 64..127 are
    // blurred, as far as the source clip (x < 120) allows; the first column
    // and everything beyond the clip stay unwritten. Samples outside the
    // source clip are NaN, so reading one would show.
    PassFixture f(140, 50, 2);
    for (int y = 0; y < f.h; ++y)
        for (int x = 120; x < f.w; ++x)
            f.src[size_t(y) * f.w + x] = kNaN;
    const FastGaussBlur::Axis axis = FastGaussBlur::axisFor(3, 2.0f);
    f.run(axis, {70, 5, 80, 20}, {0, 0, 50, 140}, {0, 0, 120, 50});

    std::vector<double> column(size_t(f.h));
    for (int x = 0; x < f.w; ++x) {
        for (int y = 0; y < f.h; ++y)
            column[size_t(y)] = f.src[size_t(y) * f.w + x];
        const std::vector<double> ref = Pelor::Test::convolve(column, 1, f.h, axis, true);
        for (int y = 0; y < f.h; ++y) {
            if (x >= 64 && x < 120)
                ASSERT_NEAR(f.out(x, y), ref[size_t(y)], 1e-5) << x << "," << y;
            else
                ASSERT_EQ(f.out(x, y), kUnset) << x << "," << y;
        }
    }

    // The destination clip cuts what is written.
    PassFixture g(140, 50, 2);
    g.run(axis, {0, 0, 140, 50}, {10, 70, 20, 75}, {0, 0, 140, 50});
    for (int x = 0; x < g.w; ++x)
        for (int y = 0; y < g.h; ++y)
            ASSERT_EQ(g.out(x, y) != kUnset, x >= 70 && x < 75 && y >= 10 && y < 20) << x << "," << y;
}

TEST(StripBlurPass, RegionEdgeOnATileBorderTakesNoExtraStripAndAnEmptyRegionOneTile)
{
    const FastGaussBlur::Axis axis = FastGaussBlur::axisFor(3, 1.0f);
    PassFixture f(200, 20, 3);
    f.run(axis, {0, 0, 64, 20}, {0, 0, 20, 200}, {0, 0, 200, 20});
    for (int x = 0; x < f.w; ++x)
        EXPECT_EQ(f.out(x, 0) != kUnset, x < 64) << x;

    PassFixture g(200, 20, 3);
    g.run(axis, {130, 7, 130, 7}, {0, 0, 20, 200}, {0, 0, 200, 20});
    for (int x = 0; x < g.w; ++x)
        EXPECT_EQ(g.out(x, 0) != kUnset, x >= 128 && x < 192) << x;
}

TEST(StripBlurPass, ConstantPlaneStaysConstant)
{
    PassFixture f(150, 300, 4);
    std::fill(f.src.begin(), f.src.end(), 0.625f);
    f.run(FastGaussBlur::axisFor(3, 7.5f), {0, 0, 150, 300}, {0, 0, 300, 150}, {0, 0, 150, 300});
    for (float v : f.dst)
        ASSERT_NEAR(v, 0.625f, 1e-5f);
}

TEST(StripBlurPass, WeightsDivisorAndClamp)
{
    const FastGaussBlur::Axis axis = FastGaussBlur::axisFor(3, 1.5f);
    const int w = 40, h = 30;
    PassFixture plain(w, h, 6);
    for (float& v : plain.src)
        v = v * 3.0f - 1.0f; // -1 .. 2
    plain.run(axis, {0, 0, w, h}, {0, 0, h, w}, {0, 0, w, h});

    // Weights of 2 everywhere double the result; a divisor (destination
    // layout: x + y * h) of 4 divides it, one of 0 leaves it undivided.
    PassFixture weighted = plain;
    const std::vector<float> weights(size_t(w) * h, 2.0f);
    std::vector<float> divisor(size_t(w) * h, 4.0f);
    divisor[3 + 5 * size_t(h)] = 0.0f; // destination (3, 5): source (5, 3)
    weighted.run(axis, {0, 0, w, h}, {0, 0, h, w}, {0, 0, w, h}, weights.data(), divisor.data());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float expected = x == 5 && y == 3 ? 2.0f * plain.out(x, y) : 0.5f * plain.out(x, y);
            ASSERT_FLOAT_EQ(weighted.out(x, y), expected) << x << "," << y;
        }

    PassFixture clamped = plain;
    clamped.run(axis, {0, 0, w, h}, {0, 0, h, w}, {0, 0, w, h}, nullptr, nullptr, true);
    bool below = false, above = false;
    for (size_t i = 0; i < plain.dst.size(); ++i) {
        below |= plain.dst[i] < 0.0f;
        above |= plain.dst[i] > 1.0f;
        ASSERT_EQ(clamped.dst[i], std::clamp(plain.dst[i], 0.0f, 1.0f));
    }
    EXPECT_TRUE(below && above); // the fixture reaches both limits
}

TEST(StripBlurPass, CancelledBeforeTheCallWritesNothing)
{
    PassFixture f(100, 100, 7);
    ProgressData progress;
    progress.setCanceled(true);
    f.run(FastGaussBlur::axisFor(3, 2.0f), {0, 0, 100, 100}, {0, 0, 100, 100}, {0, 0, 100, 100}, nullptr, nullptr,
          false, &progress);
    for (float v : f.dst)
        ASSERT_EQ(v, kUnset);

    std::vector<float> src(100 * 100, 0.5f), dst(100 * 100, kUnset), scratch(100 * 100);
    BoxBlurBuffers<float> buffers({100, 100}, IRect());
    blurChannelTwoPass(src.data(), dst.data(), 100, 100, 1, 1, nullptr, nullptr, scratch.data(),
                       FastGaussBlur(3, 2.0f, 2.0f), buffers, {0, 0, 100, 100}, {0, 0, 100, 100}, &progress, false);
    for (float v : dst)
        ASSERT_EQ(v, kUnset);
}

TEST(StripBlurPass, BuffersTooSmallForTheClipAreRefused)
{
    std::vector<float> src(10 * 300, 0.5f), dst(10 * 300, kUnset);
    BoxBlurBuffers<float> small({10, 10}, IRect());
    EXPECT_THROW(blurStripPass({src.data(), 10, 1}, {dst.data(), 300, 1}, nullptr, nullptr,
                               FastGaussBlur::axisFor(3, 1.0f), small, 1.0f, small.accumulators, {0, 0, 10, 300},
                               {0, 0, 300, 10}, {0, 0, 10, 300}, {0, 0}, nullptr, false),
                 std::invalid_argument);
    for (float v : dst)
        ASSERT_EQ(v, kUnset);
}

} // namespace

} // namespace StripBlurTestFile
