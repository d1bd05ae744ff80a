// Box passes of the fast Gaussian blur: axis parameters, the two pass variants
// bit for bit, a whole-image blur in the drivers' order against a
// double-precision three-box convolution, and the impulse variance.

#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/datastorage/blur/ReferenceBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FastGaussBlurTestFile {

using Pelor::DataStorage::FastGaussBlur;
using Axis = FastGaussBlur::Axis;
using Pelor::Test::convolve;

namespace {

// A 16-byte aligned float buffer, as the SSE pass needs.
class Floats {
public:
    explicit Floats(size_t n, float fill = 0.0f)
        : data_(new (std::align_val_t(16)) float[n])
        , size_(n)
    {
        std::fill(data_.get(), data_.get() + n, fill);
    }
    float* data() { return data_.get(); }
    const float* data() const { return data_.get(); }
    float& operator[](size_t i) { return data_[i]; }
    float operator[](size_t i) const { return data_[i]; }
    size_t size() const { return size_; }

private:
    struct Free {
        void operator()(float* p) const { ::operator delete[](p, std::align_val_t(16)); }
    };
    std::unique_ptr<float[], Free> data_;
    size_t size_;
};

int paddedLength(int count)
{
    return ((count - 1) / 4) * 4 + 4;
}

uint32_t bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// One stage of the blur as the drivers run it: every 64-column strip of a
// width x height image is loaded into buffer A (rows of 64 floats), filtered by
// the axis's passes down the columns, the last pass writing transposed into B,
// and stored transposed: the result is height wide and width high.
std::vector<float> blurStage(const std::vector<float>& in, int width, int height, const Axis& axis, bool sse)
{
    const int pad = paddedLength(height);
    Floats a(size_t(std::max(height, pad)) * 64), b(size_t(std::max(height, pad)) * 64), acc(64);
    std::vector<float> out(size_t(width) * height);
    const int strips = (height + 63) / 64;
    auto pass = sse ? &FastGaussBlur::boxPassSSE : &FastGaussBlur::boxPassFloat;
    for (int c0 = 0; c0 < width; c0 += 64) {
        const int cols = std::min(64, width - c0);
        for (int i = 0; i < height; ++i)
            for (int j = 0; j < cols; ++j)
                a[size_t(i) * 64 + j] = in[size_t(i) * width + c0 + j];
        Floats* src = &a;
        Floats* dst = &b;
        for (int p = 0; p < axis.passes; ++p) {
            const bool last = p == axis.passes - 1;
            FastGaussBlur::startAccumulators(src->data(), acc.data(), axis, 0, height, cols);
            for (int s = 0; s < strips; ++s)
                pass(src->data(), dst->data(), acc.data(), axis, s, height, cols, 64, last ? pad : 64, last);
            std::swap(src, dst);
        }
        for (int j = 0; j < cols; ++j)
            for (int i = 0; i < height; ++i)
                out[size_t(c0 + j) * height + i] = (*src)[size_t(j) * pad + i];
    }
    return out;
}

std::vector<float> blurImage(const std::vector<float>& img, int width, int height, const FastGaussBlur& blur, bool sse)
{
    return blurStage(blurStage(img, width, height, blur.y, sse), height, width, blur.x, sse);
}

std::vector<float> randomImage(int width, int height, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 2.0f);
    std::vector<float> img(size_t(width) * height);
    for (float& v : img)
        v = dist(rng);
    return img;
}

TEST(FastGaussBlurAxis, ParametersOfTheWorkedSigmas)
{
    struct Case {
        float sigma;
        int radius;
        float inner, outer, sum;
        int passReach, totalReach;
        bool identity;
    };
    const Case cases[] = {
        {0.0f, 1, 1.0f, 0.0f, 1.0f, 1, 1, true},
        {1.0f, 1, 0.5f, 0.16666667f, 0.6666667f, 1, 1, false},
        {2.5f, 3, 0.19166666f, 0.0059523839f, 0.19761905f, 1, 1, false},
        {10.0f, 10, 0.02631579f, 0.023809524f, 0.02631579f + 0.023809524f, 1, 1, false},
        {200.0f, 200, 0.5f / 399, 0.5f / 401, 0.5f / 401 + 0.5f / 399, 4, 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sigma);
        const Axis a = FastGaussBlur::axisFor(3, c.sigma);
        EXPECT_EQ(a.radius, c.radius);
        EXPECT_EQ(a.passes, 3);
        EXPECT_FLOAT_EQ(a.innerWeight, c.inner);
        EXPECT_FLOAT_EQ(a.outerWeight, c.outer);
        EXPECT_FLOAT_EQ(a.weightSum, c.sum);
        EXPECT_EQ(a.weightSum, a.outerWeight + a.innerWeight);
        EXPECT_EQ(a.passReachStrips, c.passReach);
        EXPECT_EQ(a.totalReachStrips, c.totalReach);
        EXPECT_EQ(a.identity, c.identity);
    }
}

TEST(FastGaussBlurAxis, WholeSigmasSplitEvenlyUntilSinglePrecisionRunsOut)
{
    for (int s = 1; s < 2048; ++s) {
        const Axis a = FastGaussBlur::axisFor(3, float(s));
        ASSERT_EQ(a.radius, s);
        ASSERT_EQ(a.innerWeight, 0.5f / float(2 * s - 1)) << s;
        ASSERT_EQ(a.outerWeight, 0.5f / float(2 * s + 1)) << s;
    }
    // From 2048 on, 4 sigma^2 + 1 is no longer exact and the shares drift.
    const Axis a = FastGaussBlur::axisFor(3, 2048.0f);
    EXPECT_EQ(a.radius, 2048);
    EXPECT_FLOAT_EQ(a.innerWeight, 0.50003052f / 4095.0f);
}

TEST(FastGaussBlurAxis, OutOfRangeSigmasAreClamped)
{
    const Axis zero = FastGaussBlur::axisFor(3, 0.0f);
    const Axis nan = FastGaussBlur::axisFor(3, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(nan.identity);
    EXPECT_EQ(nan.radius, zero.radius);
    EXPECT_EQ(nan.innerWeight, zero.innerWeight);

    const Axis pos = FastGaussBlur::axisFor(3, 2.5f);
    const Axis neg = FastGaussBlur::axisFor(3, -2.5f);
    EXPECT_EQ(neg.radius, pos.radius);
    EXPECT_EQ(neg.innerWeight, pos.innerWeight);
    EXPECT_EQ(neg.outerWeight, pos.outerWeight);
    EXPECT_FALSE(neg.identity);

    // Sigmas whose box width squared would leave the 32-bit range.
    const Axis cap = FastGaussBlur::axisFor(1, FastGaussBlur::kMaxSigma);
    for (float sigma : {1e6f, 1e30f, std::numeric_limits<float>::infinity()}) {
        for (int passes : {1, 3}) {
            const Axis a = FastGaussBlur::axisFor(passes, sigma);
            EXPECT_GT(a.radius, 1000);
            EXPECT_LE(a.radius, cap.radius);
            EXPECT_GE(a.innerWeight, 0.0f);
            EXPECT_GE(a.outerWeight, 0.0f);
            EXPECT_NEAR(a.innerWeight * float(2 * a.radius - 1) + a.outerWeight * float(2 * a.radius + 1), 1.0f, 1e-3f);
        }
    }
    const Axis ninf = FastGaussBlur::axisFor(3, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(ninf.radius, FastGaussBlur::axisFor(3, FastGaussBlur::kMaxSigma).radius);

    // A pass count below one counts as one.
    EXPECT_EQ(FastGaussBlur::axisFor(0, 2.0f).passes, 1);
    EXPECT_EQ(FastGaussBlur::axisFor(-5, 2.0f).radius, FastGaussBlur::axisFor(1, 2.0f).radius);

    const FastGaussBlur blur(3, 1.0f, 2.5f);
    EXPECT_EQ(blur.x.radius, 1);
    EXPECT_EQ(blur.y.radius, 3);
}

// The two pass variants agree bit for bit on every row and column both
// produce, straight and transposed, for radii below, around and above the
// strip length and counts that end inside a group of four.
TEST(FastGaussBlurPass, ScalarAndSseAreBitIdentical)
{
    for (float sigma : {0.0f, 1.0f, 2.5f, 10.0f, 60.0f}) {
        for (int count : {1, 3, 5, 64, 70, 130, 200}) {
            for (int width : {1, 13, 64}) {
                for (bool transposed : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "sigma " << sigma << " count " << count << " width " << width
                                                    << (transposed ? " transposed" : ""));
                    const Axis axis = FastGaussBlur::axisFor(3, sigma);
                    const int rows = paddedLength(count);
                    std::vector<float> img = randomImage(64, rows, unsigned(count * 131 + width));
                    Floats src(size_t(rows) * 64);
                    std::copy(img.begin(), img.end(), src.data());
                    const int dstStride = transposed ? rows : 64;
                    const size_t dstSize = transposed ? size_t(64) * rows : size_t(rows) * 64;
                    Floats dstF(dstSize, -7.0f), dstS(dstSize, -7.0f), accF(64), accS(64);
                    FastGaussBlur::startAccumulators(src.data(), accF.data(), axis, 0, count, width);
                    FastGaussBlur::startAccumulators(src.data(), accS.data(), axis, 0, count, width);
                    for (int s = 0; s * 64 < count; ++s) {
                        FastGaussBlur::boxPassFloat(src.data(), dstF.data(), accF.data(), axis, s, count, width, 64,
                                                    dstStride, transposed);
                        FastGaussBlur::boxPassSSE(src.data(), dstS.data(), accS.data(), axis, s, count, width, 64,
                                                  dstStride, transposed);
                    }
                    for (int i = 0; i < count; ++i)
                        for (int j = 0; j < width; ++j) {
                            const size_t at = transposed ? size_t(j) * dstStride + i : size_t(i) * dstStride + j;
                            ASSERT_EQ(bits(dstF[at]), bits(dstS[at])) << "row " << i << " column " << j;
                            ASSERT_NE(dstF[at], -7.0f);
                        }
                }
            }
        }
    }
}

// The scalar pass produces exactly the strip's rows and width columns.
TEST(FastGaussBlurPass, ScalarPassWritesOnlyItsRowsAndColumns)
{
    const Axis axis = FastGaussBlur::axisFor(3, 2.5f);
    const int count = 70, width = 13, pad = paddedLength(count);
    std::vector<float> img = randomImage(64, pad, 5);
    Floats src(size_t(pad) * 64), dst(size_t(64) * pad, -7.0f), acc(64);
    std::copy(img.begin(), img.end(), src.data());
    FastGaussBlur::startAccumulators(src.data(), acc.data(), axis, 0, count, width);
    FastGaussBlur::boxPassFloat(src.data(), dst.data(), acc.data(), axis, 0, count, width, 64, pad, true);
    FastGaussBlur::boxPassFloat(src.data(), dst.data(), acc.data(), axis, 1, count, width, 64, pad, true);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < pad; ++i)
            EXPECT_EQ(dst[size_t(j) * pad + i] == -7.0f, j >= width || i >= count) << j << "," << i;
}

struct ImageCase {
    int width, height;
    float sigmaX, sigmaY;
};

class FastGaussBlurImage : public testing::TestWithParam<ImageCase> {};

// The strip passes in the drivers' order equal the double-precision
// three-box convolution within float rounding, on both pass variants.
TEST_P(FastGaussBlurImage, MatchesDoublePrecisionThreeBoxConvolution)
{
    const ImageCase c = GetParam();
    const FastGaussBlur blur(3, c.sigmaX, c.sigmaY);
    const std::vector<float> img = randomImage(c.width, c.height, 17);
    std::vector<double> ref(img.begin(), img.end());
    ref = convolve(ref, c.width, c.height, blur.y, true);
    ref = convolve(ref, c.width, c.height, blur.x, false);

    // Running sums carry one rounding per row and pass forward: on samples of
    // magnitude up to 2 and a few hundred rows that stays within a few 1e-6.
    const double tolerance = 2e-5;
    for (bool sse : {false, true}) {
        SCOPED_TRACE(sse ? "SSE" : "scalar");
        const std::vector<float> out = blurImage(img, c.width, c.height, blur, sse);
        double worst = 0;
        for (size_t i = 0; i < out.size(); ++i)
            worst = std::max(worst, std::abs(double(out[i]) - ref[i]));
        EXPECT_LE(worst, tolerance);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, FastGaussBlurImage,
                         testing::Values(ImageCase{70, 45, 1.0f, 2.5f}, ImageCase{130, 70, 10.0f, 3.0f},
                                         ImageCase{13, 200, 0.0f, 30.0f}, ImageCase{5, 7, 20.0f, 20.0f},
                                         ImageCase{129, 129, 0.7f, 0.0f}));

// An impulse far from the edges spreads into a kernel of total weight 1 whose
// variance along each axis is sigma^2. The sums run over the kernel's support
// (passes x radius on each side): beyond it the running sums leave only their
// rounding residue, which distance squared would magnify.
TEST(FastGaussBlurImpulse, VarianceIsSigmaSquared)
{
    for (float sigma : {1.0f, 2.5f, 7.0f, 10.0f, 16.3f}) {
        SCOPED_TRACE(sigma);
        const FastGaussBlur blur(3, sigma, sigma * 0.5f);
        const int size = 257, centre = 128;
        std::vector<float> img(size_t(size) * size, 0.0f);
        img[size_t(centre) * size + centre] = 1.0f;
        const std::vector<float> out = blurImage(img, size, size, blur, true);
        const int reachX = blur.x.passes * blur.x.radius, reachY = blur.y.passes * blur.y.radius;
        double total = 0, varX = 0, varY = 0;
        for (int y = centre - reachY; y <= centre + reachY; ++y)
            for (int x = centre - reachX; x <= centre + reachX; ++x) {
                const double v = out[size_t(y) * size + x];
                total += v;
                varX += v * (x - centre) * (x - centre);
                varY += v * (y - centre) * (y - centre);
            }
        EXPECT_NEAR(total, 1.0, 1e-5);
        EXPECT_NEAR(varX / total, double(sigma) * sigma, 1e-4 * sigma * sigma);
        EXPECT_NEAR(varY / total, double(sigma) * sigma * 0.25, 1e-4 * sigma * sigma);
    }
}

// A pass started at a later strip treats every row above it as a copy of its
// first row, so on a column that is constant down to there it gives what a
// pass from the top gives.
TEST(FastGaussBlurPass, StartingAtALaterStripRepeatsItsFirstRow)
{
    const Axis axis = FastGaussBlur::axisFor(3, 12.0f);
    const int count = 200, width = 16;
    Floats src(size_t(count) * 64), fromTop(size_t(count) * 64), fromStrip(size_t(count) * 64), acc(64);
    std::vector<float> noise = randomImage(64, count, 9);
    for (int i = 0; i < count; ++i)
        for (int j = 0; j < 64; ++j)
            src[size_t(i) * 64 + j] = i <= 64 ? 0.25f * float(j) : noise[size_t(i) * 64 + j];
    FastGaussBlur::startAccumulators(src.data(), acc.data(), axis, 0, count, width);
    for (int s = 0; s < 4; ++s)
        FastGaussBlur::boxPassSSE(src.data(), fromTop.data(), acc.data(), axis, s, count, width, 64, 64, false);
    FastGaussBlur::startAccumulators(src.data(), acc.data(), axis, 64, count, width);
    for (int s = 1; s < 4; ++s)
        FastGaussBlur::boxPassSSE(src.data(), fromStrip.data(), acc.data(), axis, s, count, width, 64, 64, false);
    for (int i = 64; i < count; ++i)
        for (int j = 0; j < width; ++j)
            EXPECT_NEAR(fromStrip[size_t(i) * 64 + j], fromTop[size_t(i) * 64 + j], 1e-5f) << i << "," << j;
}

TEST(FastGaussBlurPass, ConstantColumnStaysConstant)
{
    const Axis axis = FastGaussBlur::axisFor(3, 5.0f);
    const int count = 100;
    Floats src(size_t(count) * 64, 0.625f), dst(size_t(count) * 64), acc(64);
    FastGaussBlur::startAccumulators(src.data(), acc.data(), axis, 0, count, 64);
    const float start = acc[0];
    EXPECT_NEAR(start, 0.625f, 1e-6f);
    for (int s = 0; s < 2; ++s)
        FastGaussBlur::boxPassSSE(src.data(), dst.data(), acc.data(), axis, s, count, 64, 64, 64, false);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(dst[size_t(i) * 64 + 5], start);
}

TEST(FastGaussBlur, TransposeStripCopiesColumnsToRows)
{
    const int count = 70, width = 13, pad = paddedLength(count);
    std::vector<float> img = randomImage(64, count, 3);
    std::vector<float> dst(size_t(64) * pad, -1.0f);
    for (int s = 0; s < 2; ++s)
        Pelor::DataStorage::transposeStrip(img.data(), dst.data(), s, count, width, 64, pad);
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < pad; ++i)
            EXPECT_EQ(dst[size_t(j) * pad + i], (j < width && i < count) ? img[size_t(i) * 64 + j] : -1.0f);
}

TEST(FastGaussBlur, HasSseFollowsTheScalarSwitch)
{
    EXPECT_TRUE(Pelor::DataStorage::hasSSE()); // every x86-64 processor has SSE
    {
        Pelor::DataStorage::Simd::ScalarOnlyScope scalar;
        EXPECT_FALSE(Pelor::DataStorage::hasSSE());
    }
    EXPECT_TRUE(Pelor::DataStorage::hasSSE());
}

} // namespace

} // namespace FastGaussBlurTestFile
