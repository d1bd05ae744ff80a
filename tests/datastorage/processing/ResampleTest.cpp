// The resampling templates: boxed reduction against plain box means, the
// summing rescale against an exact area-weighted reference in double
// precision, the cubic and Lanczos filters against double-precision
// references of the same kernels, the method choice, uniform channels,
// in-place runs, refused sizes and cancellation that leaves whole bands.

#include "app/JobsPool.h"
#include "cmm/profile/Profile.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/resample/FilterRows.h"
#include "datastorage/resample/ReduceBoxed.h"
#include "datastorage/resample/ResampleSupport.h"
#include "datastorage/resample/RescaleBSpline.h"
#include "datastorage/resample/RescaleLanczos.h"
#include "datastorage/resample/RescaleSumming.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/datastorage/processing/ProcessingTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ResampleTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using Pelor::IPoint;
using Pelor::IRect;
using Pelor::ISize;

namespace {

template <class T>
constexpr int codeOf()
{
    return std::is_same_v<T, uint8_t> ? -1 : std::is_same_v<T, uint16_t> ? -2 : -3;
}

template <class T>
double fullOf()
{
    return std::is_same_v<T, uint8_t> ? 255.0 : std::is_same_v<T, uint16_t> ? 65535.0 : 1.0;
}

// A smooth random picture: a few sine waves, some noise and a sharp edge,
// in 0..full.
template <class T>
Image smoothImage(int w, int h, std::mt19937& rng)
{
    Image img(w, h, int(sizeof(T)));
    std::uniform_real_distribution<double> phase(0.0, 6.28), noise(-0.03, 0.03);
    const double a = phase(rng), b = phase(rng);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double v = 0.5 + 0.25 * std::sin(x * 0.07 + a) * std::cos(y * 0.05 + b) + noise(rng);
            if (x > w / 3 && x < w / 3 + 7)
                v = 0.95; // a bar with sharp edges
            v = std::clamp(v, 0.0, 1.0);
            if constexpr (std::is_same_v<T, float>)
                store<float>(img, x, y, float(v));
            else
                store<T>(img, x, y, T(std::lround(v * fullOf<T>())));
        }
    return img;
}

DataChannel channelOf(const Image& img, int type)
{
    DataChannel ch(ISize(img.w, img.h), type);
    setData(ch, ch.rect(), img.bytes.data(), img.stride());
    return ch;
}

template <class T>
double at(const Image& img, int x, int y)
{
    return double(load<T>(img, x, y));
}

// Compares within a tolerance in sample units; reports the worst place.
template <class T>
::testing::AssertionResult near(const Image& expected, const Image& actual, double tolerance)
{
    double worst = 0;
    int wx = 0, wy = 0;
    for (int y = 0; y < expected.h; ++y)
        for (int x = 0; x < expected.w; ++x) {
            const double d = std::fabs(at<T>(expected, x, y) - at<T>(actual, x, y));
            if (!(d <= worst)) {
                worst = d;
                wx = x;
                wy = y;
            }
        }
    if (worst <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "difference " << worst << " at (" << wx << ", " << wy << "): expected "
                                         << at<T>(expected, wx, wy) << ", got " << at<T>(actual, wx, wy);
}

template <class T>
T toSample(double v, bool clampFloat = false)
{
    if constexpr (std::is_same_v<T, float>) {
        if (clampFloat)
            v = std::clamp(v, 0.0, 1.0);
        return float(v);
    } else {
        return T(std::clamp(std::round(v), 0.0, fullOf<T>()));
    }
}

// ---------------------------------------------------------------------------
// Double-precision references

// One axis of a separable filter: for every destination index the source
// positions (clamped to the source) and their weights.
struct AxisRef {
    std::vector<std::vector<std::pair<int, double>>> taps;
};

double keysRef(double r)
{
    r = std::fabs(r);
    if (r < 1)
        return 1.25 * r * r * r - 2.25 * r * r + 1;
    if (r < 2)
        return -0.75 * r * r * r + 3.75 * r * r - 6 * r + 3;
    return 0;
}

double lanczosRef(double x)
{
    if (std::fabs(x) <= 1e-6)
        return 1;
    if (std::fabs(x) >= 3)
        return 0;
    const double a = M_PI * x;
    return 3 * std::sin(a) * std::sin(a / 3) / (a * a);
}

AxisRef axisRef(int srcSize, int dstSize, int half, const std::function<double(double)>& kernel, bool normalise)
{
    AxisRef ref;
    ref.taps.resize(size_t(dstSize));
    for (int i = 0; i < dstSize; ++i) {
        const double p = std::max(0.0, (i + 0.5) * srcSize / dstSize - 0.5);
        const int base = int(std::floor(p));
        const double f = p - base;
        double sum = 0;
        for (int k = 0; k <= 2 * half; ++k) {
            const double w = kernel(f + half - k);
            sum += w;
            ref.taps[size_t(i)].push_back({std::clamp(base - half + k, 0, srcSize - 1), w});
        }
        if (normalise)
            for (auto& t : ref.taps[size_t(i)])
                t.second /= sum;
    }
    return ref;
}

template <class T>
std::vector<double> separableRef(const Image& src, int dw, int dh, int half, const std::function<double(double)>& kernel,
                                 bool normalise)
{
    const AxisRef h = axisRef(src.w, dw, half, kernel, normalise);
    const AxisRef v = axisRef(src.h, dh, half, kernel, normalise);
    std::vector<double> mid(size_t(src.w) * size_t(dh));
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < src.w; ++x) {
            double s = 0;
            for (const auto& [row, w] : v.taps[size_t(y)])
                s += w * at<T>(src, x, row);
            mid[size_t(y) * size_t(src.w) + size_t(x)] = s;
        }
    std::vector<double> out(size_t(dw) * size_t(dh));
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            double s = 0;
            for (const auto& [col, w] : h.taps[size_t(x)])
                s += w * mid[size_t(y) * size_t(src.w) + size_t(col)];
            out[size_t(y) * size_t(dw) + size_t(x)] = s;
        }
    return out;
}

template <class T>
Image toImage(const std::vector<double>& values, int w, int h, bool clampFloat = false)
{
    Image img(w, h, int(sizeof(T)));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            store<T>(img, x, y, toSample<T>(values[size_t(y) * size_t(w) + size_t(x)], clampFloat));
    return img;
}

// Area averaging with exact overlaps; with alpha the colour is weighted by
// it (0 where the mean alpha is below 1e-6).
template <class T>
std::vector<double> areaRef(const Image& src, const Image* alpha, int dw, int dh)
{
    const double fx = double(src.w) / dw, fy = double(src.h) / dh;
    std::vector<double> out(size_t(dw) * size_t(dh));
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const double x0 = x * fx, x1 = (x + 1) * fx, y0 = y * fy, y1 = (y + 1) * fy;
            double sum = 0, weights = 0, alphaSum = 0;
            for (int j = int(y0); j < std::min(src.h, int(std::ceil(y1))); ++j)
                for (int i = int(x0); i < std::min(src.w, int(std::ceil(x1))); ++i) {
                    const double w = (std::min(x1, i + 1.0) - std::max(x0, double(i))) *
                                     (std::min(y1, j + 1.0) - std::max(y0, double(j)));
                    if (w <= 0)
                        continue;
                    const double a = alpha ? at<T>(*alpha, i, j) / fullOf<T>() : 1.0;
                    sum += w * a * at<T>(src, i, j);
                    alphaSum += w * a;
                    weights += w;
                }
            const double meanAlpha = alphaSum / weights;
            out[size_t(y) * size_t(dw) + size_t(x)] = alpha ? (meanAlpha < 1e-6 ? 0.0 : sum / alphaSum) : sum / weights;
        }
    return out;
}

// A progress record that counts the steps it is given.
class CountSteps : public ProgressData {
public:
    void step() override
    {
        ProgressData::step();
        ++steps;
    }
    std::atomic<int> steps{0};
};

// A progress record that cancels itself after a number of steps.
class CancelAfter : public ProgressData {
public:
    explicit CancelAfter(int steps) : left_(steps) {}
    void step() override
    {
        ProgressData::step();
        if (--left_ <= 0)
            setCanceled(true);
    }

private:
    std::atomic<int> left_;
};

// ---------------------------------------------------------------------------
// Boxed reduction

template <class T>
Image boxRef(const Image& src, int fx, int fy, int dw, int dh)
{
    Image out(dw, dh, int(sizeof(T)));
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            double sum = 0;
            float fsum = 0;
            int64_t n = 0;
            for (int j = fy * y; j < std::min(fy * (y + 1), src.h); ++j)
                for (int i = fx * x; i < std::min(fx * (x + 1), src.w); ++i) {
                    sum += at<T>(src, i, j);
                    fsum += load<T>(src, i, j);
                    ++n;
                }
            if constexpr (std::is_same_v<T, float>)
                store<float>(out, x, y, fsum / float(n));
            else
                store<T>(out, x, y, T((uint64_t(sum) + uint64_t(n) / 2) / uint64_t(n)));
        }
    return out;
}

template <class T>
class BoxedReduction : public ::testing::Test {};

using SampleTypes = ::testing::Types<uint8_t, uint16_t, float>;
TYPED_TEST_SUITE(BoxedReduction, SampleTypes);

TYPED_TEST(BoxedReduction, MatchesPlainBoxMeans)
{
    using T = TypeParam;
    std::mt19937 rng(31);
    struct Case {
        int sw, sh, fx, fy, dw, dh;
    };
    const Case cases[] = {{150, 130, 1, 1, 150, 130}, {5, 5, 2, 2, 3, 3},     {300, 200, 2, 2, 150, 100},
                          {301, 199, 2, 2, 151, 100}, {200, 130, 2, 1, 100, 130}, {517, 389, 8, 8, 65, 49},
                          {260, 700, 3, 7, 87, 100},  {130, 130, 2, 2, 60, 64}};
    for (const Case& c : cases) {
        Model src = randomModel(ISize(c.sw, c.sh), codeOf<T>(), rng, 0.2);
        DataChannel dst(ISize(c.dw, c.dh), codeOf<T>());
        reduceBoxed<T>(&src.channel, &dst, c.fx, c.fy, nullptr);
        ASSERT_TRUE(sameImage(boxRef<T>(src.image, c.fx, c.fy, c.dw, c.dh), readAll(dst), codeOf<T>()))
            << c.sw << "x" << c.sh << " by " << c.fx << "x" << c.fy;
    }
}

TEST(BoxedReduction, WorkedValues)
{
    DataChannel src(ISize(2, 1), -1), dst(ISize(1, 1), -1);
    const uint8_t row[2] = {1, 2};
    setData(src, src.rect(), row, 2);
    reduceBoxed<uint8_t>(&src, &dst, 2, 1, nullptr);
    uint8_t v = 0;
    readElement(dst, 0, 0, &v);
    EXPECT_EQ(v, 2); // 1.5 rounds up

    DataChannel full(ISize(8, 8), -2), one(ISize(1, 1), -2);
    const uint16_t max = 65535;
    full.fillRect(full.rect(), &max);
    reduceBoxed<uint16_t>(&full, &one, 8, 8, nullptr);
    uint16_t w = 0;
    readElement(one, 0, 0, &w);
    EXPECT_EQ(w, 65535);
}

TEST(BoxedReduction, HugeFactorsReadInBoundedStripsAndDoNotOverflow)
{
    // 1200 x 1000 into 2 x 2: boxes of 600 x 500 samples of 65535 sum past
    // 32 bits.
    DataChannel src(ISize(1200, 1000), -2), dst(ISize(2, 2), -2);
    const uint16_t max = 65535, small = 3;
    src.fillRect(src.rect(), &max);
    src.fillRect(IRect(600, 500, 1200, 1000), &small);
    src.fillRect(IRect(0, 0, 1, 1), &small); // not uniform inside the first box
    reduceBoxed<uint16_t>(&src, &dst, 600, 500, nullptr);
    uint16_t v[4];
    getData(dst, dst.rect(), v, 4);
    EXPECT_EQ(v[0], 65535); // (299999 x 65535 + 3) / 300000 rounds to 65535
    EXPECT_EQ(v[1], 65535);
    EXPECT_EQ(v[2], 65535);
    EXPECT_EQ(v[3], 3);

    // A box wider than a strip.
    std::mt19937 rng(32);
    Model wide = randomModel(ISize(300000, 3), -1, rng, 0.0);
    DataChannel out(ISize(2, 1), -1);
    reduceBoxed<uint8_t>(&wide.channel, &out, 299999, 3, nullptr);
    EXPECT_TRUE(sameImage(boxRef<uint8_t>(wide.image, 299999, 3, 2, 1), readAll(out), -1));
}

TEST(BoxedReduction, RefusesSizesWithoutSourceSamples)
{
    DataChannel src(ISize(5, 5), -1), dst(ISize(4, 3), -1), floats(ISize(3, 3), -3);
    const uint8_t seven = 7;
    dst.fillRect(dst.rect(), &seven);
    EXPECT_THROW(reduceBoxed<uint8_t>(&src, &dst, 2, 2, nullptr), std::invalid_argument); // 4 > ceil(5 / 2)
    EXPECT_THROW(reduceBoxed<uint8_t>(&src, &dst, 0, 1, nullptr), std::invalid_argument);
    EXPECT_THROW(reduceBoxed<uint8_t>(&src, &floats, 2, 2, nullptr), std::invalid_argument);
    EXPECT_THROW(reduceBoxed<float>(&src, &floats, 2, 2, nullptr), std::invalid_argument);
    const Image untouched = readAll(dst);
    for (uint8_t b : untouched.bytes)
        ASSERT_EQ(b, 7);
}

TEST(BoxedReduction, CancellationStopsEachJobAtATileBoundary)
{
    std::mt19937 rng(33);
    Model src = randomModel(ISize(1024, 1024), -1, rng, 0.0);
    DataChannel dst(ISize(512, 512), -1);
    ProgressData progress;
    progress.setCanceled(true);
    reduceBoxed<uint8_t>(&src.channel, &dst, 2, 2, &progress);
    EXPECT_EQ(progress.done(), 0);
    // Each job wrote the tile at which it saw the flag, and no other.
    int written = 0;
    for (int t = 0; t < dst.tileCount(); ++t)
        written += dst.tileAt(t) != uniformTileOf(-1, nullptr) ? 1 : 0;
    EXPECT_GE(written, 1);
    EXPECT_LE(written, int(hardware_threads));
}

// ---------------------------------------------------------------------------
// Summing rescale

template <class T>
PixelPlane planeOf(std::initializer_list<std::pair<int, const Image*>> channels)
{
    PixelPlane plane;
    for (const auto& [id, img] : channels)
        plane.setChannel(id, channelOf(*img, codeOf<T>()));
    return plane;
}

template <class T>
PixelPlane blankLike(const PixelPlane& src, const ISize& size)
{
    return PixelPlane(src.presentChannels(0x7FFFFFFE), codeOf<T>(), size);
}

template <class T>
class SummingRescale : public ::testing::Test {};
TYPED_TEST_SUITE(SummingRescale, SampleTypes);

TYPED_TEST(SummingRescale, MatchesExactAreaAverages)
{
    using T = TypeParam;
    // Float results carry the single-precision tables' rounding.
    const double tolerance = std::is_same_v<T, float> ? 5e-5 : 1.0;
    std::mt19937 rng(41);
    const Image red = smoothImage<T>(203, 150, rng), green = smoothImage<T>(203, 150, rng);
    const PixelPlane src = planeOf<T>({{2, &red}, {3, &green}});
    for (const ISize d : {ISize(203, 150), ISize(101, 75), ISize(80, 61), ISize(67, 50), ISize(150, 149), ISize(1, 1)}) {
        PixelPlane dst = blankLike<T>(src, d);
        rescaleSumming<T, PixelPlane, PixelPlane>(src, dst, nullptr, false);
        for (const auto& [id, img] : {std::pair{2, &red}, std::pair{3, &green}})
            ASSERT_TRUE(near<T>(toImage<T>(areaRef<T>(*img, nullptr, d.w, d.h), d.w, d.h), readAll(*dst.channel(id)),
                                tolerance))
                << d.w << "x" << d.h << " channel " << id;
    }
}

TYPED_TEST(SummingRescale, WeighsColourByAlpha)
{
    using T = TypeParam;
    const double tolerance = std::is_same_v<T, float> ? 1e-4 : 1.0;
    std::mt19937 rng(42);
    const Image grey = smoothImage<T>(190, 170, rng);
    Image alpha = smoothImage<T>(190, 170, rng);
    for (int y = 100; y < 170; ++y) // a transparent corner
        for (int x = 120; x < 190; ++x)
            store<T>(alpha, x, y, T(0));
    const PixelPlane src = planeOf<T>({{1, &grey}, {13, &alpha}});
    const ISize d(63, 57);
    PixelPlane dst = blankLike<T>(src, d);
    rescaleSumming<T, PixelPlane, PixelPlane>(src, dst, nullptr, false);
    EXPECT_TRUE(near<T>(toImage<T>(areaRef<T>(alpha, nullptr, d.w, d.h), d.w, d.h), readAll(*dst.channel(13)),
                        tolerance));
    EXPECT_TRUE(near<T>(toImage<T>(areaRef<T>(grey, &alpha, d.w, d.h), d.w, d.h), readAll(*dst.channel(1)),
                        tolerance));
    EXPECT_EQ(at<T>(readAll(*dst.channel(1)), 60, 55), 0.0); // all alpha 0
}

TEST(SummingRescale, ExactReductionByTwoGivesRoundedBlockMeans)
{
    std::mt19937 rng(43);
    Model m = randomModel(ISize(140, 100), -1, rng, 0.0);
    const PixelPlane src(m.channel, 2);
    PixelPlane dst(ChannelSet::of({2}), -1, ISize(70, 50));
    rescaleSumming<uint8_t, PixelPlane, PixelPlane>(src, dst, nullptr, false);
    EXPECT_TRUE(sameImage(boxRef<uint8_t>(m.image, 2, 2, 70, 50), readAll(*dst.channel(2)), -1));
}

TEST(SummingRescale, UniformChannelsAreFilledAndUniformAlphaLeavesPlainMeans)
{
    std::mt19937 rng(44);
    const Image grey = smoothImage<uint8_t>(150, 150, rng);
    DataChannel alpha(ISize(150, 150), -1), blue(ISize(150, 150), -1);
    const uint8_t opaque = 255, nine = 9;
    alpha.fillRect(alpha.rect(), &opaque);
    blue.fillRect(blue.rect(), &nine);
    PixelPlane src(channelOf(grey, -1), 1);
    src.setChannel(13, alpha);
    src.setChannel(4, blue);
    PixelPlane dst(ChannelSet::of({1, 4, 13}), -1, ISize(70, 45));
    CountSteps progress;
    rescaleSumming<uint8_t, PixelPlane, PixelPlane>(src, dst, &progress, false);
    EXPECT_TRUE(dst.channel(4)->isUniform(nullptr));
    uint8_t v = 0;
    readElement(*dst.channel(4), 69, 44, &v);
    EXPECT_EQ(v, 9);
    EXPECT_TRUE(near<uint8_t>(toImage<uint8_t>(areaRef<uint8_t>(grey, nullptr, 70, 45), 70, 45),
                              readAll(*dst.channel(1)), 1.0));
    EXPECT_EQ(progress.steps, 2); // two tiles, one filtered channel
}

TEST(SummingRescale, ClampsFloatsOnlyWhenAsked)
{
    DataChannel ch(ISize(20, 20), -3);
    const float hot = 1.5f, cold = -0.5f;
    ch.fillRect(IRect(0, 0, 20, 10), &hot);
    ch.fillRect(IRect(0, 10, 20, 20), &cold);
    const PixelPlane src(ch, 1);
    for (const bool clamp : {false, true}) {
        PixelPlane dst(ChannelSet::of({1}), -3, ISize(10, 10));
        rescaleSumming<float, PixelPlane, PixelPlane>(src, dst, nullptr, clamp);
        float top = 0, bottom = 0;
        readElement(*dst.channel(1), 3, 1, &top);
        readElement(*dst.channel(1), 3, 8, &bottom);
        EXPECT_EQ(top, clamp ? 1.0f : 1.5f);
        EXPECT_EQ(bottom, clamp ? 0.0f : -0.5f);
    }
}

TEST(SummingRescale, RefusesALargerDestinationAndIgnoresAnEmptyOne)
{
    PixelPlane src(ChannelSet::of({1}), -1, ISize(50, 50));
    PixelPlane larger(ChannelSet::of({1}), -1, ISize(60, 40));
    EXPECT_THROW((rescaleSumming<uint8_t, PixelPlane, PixelPlane>(src, larger, nullptr, false)), std::invalid_argument);
    PixelPlane empty(ChannelSet::of({1}), -1, ISize(0, 10));
    EXPECT_NO_THROW((rescaleSumming<uint8_t, PixelPlane, PixelPlane>(src, empty, nullptr, false)));
    PixelPlane wrongType(ChannelSet::of({1}), -2, ISize(20, 20));
    EXPECT_THROW((rescaleSumming<uint8_t, PixelPlane, PixelPlane>(src, wrongType, nullptr, false)),
                 std::invalid_argument);
}

TEST(SummingRescale, InPlaceAtEqualSizeKeepsThePlane)
{
    std::mt19937 rng(45);
    Model m = randomModel(ISize(150, 140), -2, rng);
    PixelPlane plane(m.channel, 3);
    rescaleSumming<uint16_t, PixelPlane, PixelPlane>(plane, plane, nullptr, false);
    EXPECT_TRUE(sameImage(m.image, readAll(*plane.channel(3)), -2));
}

// ---------------------------------------------------------------------------
// Cubic rescale

TEST(BicubicWeights, EqualSizesGiveTheIdentityUpTo2048)
{
    std::vector<CubicTaps> taps;
    for (int n = 1; n <= 2048; ++n) {
        bicubicWeights(taps, n, n);
        ASSERT_EQ(taps.size(), size_t(n));
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(taps[size_t(i)].base, i) << n;
            const float expected[5] = {0, 0, 1, 0, 0};
            for (int k = 0; k < 5; ++k)
                ASSERT_EQ(taps[size_t(i)].weight[k], expected[k]) << n << " " << i;
        }
    }
    bicubicWeights(taps, 10, 0);
    EXPECT_TRUE(taps.empty());
}

TEST(BicubicWeights, MatchTheKernelInDoublePrecision)
{
    std::vector<CubicTaps> taps;
    for (const auto& [s, d] : {std::pair{100, 37}, {37, 100}, {1000, 999}, {3, 11}}) {
        bicubicWeights(taps, s, d);
        for (int i = 0; i < d; ++i) {
            // The sampling point as the table computes it, in single precision.
            const double p = std::max(0.0f, ((float(i) + 0.5f) * float(s)) / float(d) - 0.5f);
            const CubicTaps& e = taps[size_t(i)];
            ASSERT_EQ(e.base, int(p));
            EXPECT_EQ(e.weight[0], 0.0f);
            double sum = 0;
            for (int k = 0; k < 5; ++k) {
                EXPECT_NEAR(e.weight[k], keysRef(p - e.base + 2 - k), 1e-5);
                sum += e.weight[k];
            }
            EXPECT_NEAR(sum, 1.0, 1e-5);
            EXPECT_EQ(e.edge, e.base < 2 || e.base >= s - 2);
        }
    }
}

template <class T>
class CubicRescale : public ::testing::Test {};
TYPED_TEST_SUITE(CubicRescale, SampleTypes);

TYPED_TEST(CubicRescale, MatchesADoublePrecisionReference)
{
    using T = TypeParam;
    const double tolerance = std::is_same_v<T, float> ? 2e-5 : 1.0;
    std::mt19937 rng(51);
    const Image img = smoothImage<T>(170, 150, rng);
    const PixelPlane src(channelOf(img, codeOf<T>()), 2);
    for (const ISize d : {ISize(170, 150), ISize(230, 200), ISize(100, 90), ISize(511, 80), ISize(90, 290),
                          ISize(171, 76)}) {
        PixelPlane dst(ChannelSet::of({2}), codeOf<T>(), d);
        rescaleBSpline<T, PixelPlane, PixelPlane>(&src, &dst, nullptr, false);
        const Image expected = toImage<T>(separableRef<T>(img, d.w, d.h, 2, keysRef, false), d.w, d.h);
        ASSERT_TRUE(near<T>(expected, readAll(*dst.channel(2)), tolerance)) << d.w << "x" << d.h;
    }
}

TYPED_TEST(CubicRescale, VectorAndScalarLoopsAgreeBitForBit)
{
    using T = TypeParam;
    std::mt19937 rng(56);
    const Image img = smoothImage<T>(203, 141, rng);
    const PixelPlane src(channelOf(img, codeOf<T>()), 2);
    const DataPyramid pyramid(src);
    for (const ISize d : {ISize(250, 190), ISize(150, 101), ISize(7, 3)}) {
        std::vector<uint8_t> results[2][2];
        for (int scalar = 0; scalar < 2; ++scalar) {
            std::optional<Simd::ScalarOnlyScope> scope;
            if (scalar)
                scope.emplace();
            PixelPlane cubic(ChannelSet::of({2}), codeOf<T>(), d), lanczos(ChannelSet::of({2}), codeOf<T>(), d);
            rescaleBSpline<T, PixelPlane, PixelPlane>(&src, &cubic, nullptr, false);
            rescaleLanczos<T, DataPyramid, PixelPlane>(&pyramid, &lanczos, nullptr, false);
            results[scalar][0] = readAll(*cubic.channel(2)).bytes;
            results[scalar][1] = readAll(*lanczos.channel(2)).bytes;
        }
        EXPECT_EQ(results[0][0], results[1][0]) << d.w << "x" << d.h;
        EXPECT_EQ(results[0][1], results[1][1]) << d.w << "x" << d.h;
    }
}

// The vector kernels pass each band through both filters at once, in strips
// of 256 destination columns; the scalar loops go through the intermediate
// rows. Random samples (float ones beyond 0..1, infinite and NaN as well),
// several bands, widths that are no multiple of 4 or 64, enlarging and
// reducing by less than two, one strip and up to five.
TYPED_TEST(CubicRescale, BandsThroughBothPassesMatchTheScalarLoopsBitForBit)
{
    using T = TypeParam;
    std::mt19937 rng(58);
    Image img(261, 203, int(sizeof(T)));
    randomize(img, rng);
    if constexpr (std::is_same_v<T, float>) {
        std::uniform_real_distribution<float> value(-0.5f, 1.5f);
        const float specials[] = {std::numeric_limits<float>::infinity(), -0.0f,
                                  std::numeric_limits<float>::quiet_NaN(), 1e30f};
        for (int y = 0; y < img.h; ++y)
            for (int x = 0; x < img.w; ++x) {
                const float f = rng() % 400 == 0 ? specials[rng() % 4] : value(rng);
                std::memcpy(img.at(x, y), &f, sizeof f);
            }
    }
    const PixelPlane src(channelOf(img, codeOf<T>()), 2);
    const DataPyramid pyramid(src);
    for (const ISize d : {ISize(301, 390), ISize(150, 102), ISize(262, 67), ISize(131, 200), ISize(522, 130),
                          ISize(3, 129), ISize(259, 150), ISize(1030, 70)}) {
        for (const bool clamp : {false, true}) {
            std::vector<uint8_t> results[2][2];
            for (int scalar = 0; scalar < 2; ++scalar) {
                std::optional<Simd::ScalarOnlyScope> scope;
                if (scalar)
                    scope.emplace();
                PixelPlane cubic(ChannelSet::of({2}), codeOf<T>(), d), lanczos(ChannelSet::of({2}), codeOf<T>(), d);
                rescaleBSpline<T, PixelPlane, PixelPlane>(&src, &cubic, nullptr, clamp);
                rescaleLanczos<T, DataPyramid, PixelPlane>(&pyramid, &lanczos, nullptr, clamp);
                results[scalar][0] = readAll(*cubic.channel(2)).bytes;
                results[scalar][1] = readAll(*lanczos.channel(2)).bytes;
            }
            EXPECT_EQ(results[0][0], results[1][0]) << "cubic " << d.w << "x" << d.h << " clamp " << clamp;
            EXPECT_EQ(results[0][1], results[1][1]) << "Lanczos " << d.w << "x" << d.h << " clamp " << clamp;
        }
    }
    // A source of a few columns: clamped taps in every strip (integer
    // samples: random float bytes would be NaNs of any payload).
    if constexpr (std::is_same_v<T, float>)
        return;
    Image tiny(5, 4, int(sizeof(T)));
    randomize(tiny, rng);
    const PixelPlane small(channelOf(tiny, codeOf<T>()), 2);
    for (const ISize d : {ISize(700, 70), ISize(600, 3)}) {
        std::vector<uint8_t> results[2];
        for (int scalar = 0; scalar < 2; ++scalar) {
            std::optional<Simd::ScalarOnlyScope> scope;
            if (scalar)
                scope.emplace();
            PixelPlane cubic(ChannelSet::of({2}), codeOf<T>(), d);
            rescaleBSpline<T, PixelPlane, PixelPlane>(&small, &cubic, nullptr, false);
            results[scalar] = readAll(*cubic.channel(2)).bytes;
        }
        EXPECT_EQ(results[0], results[1]) << "cubic from 5x4 to " << d.w << "x" << d.h;
    }
}

TYPED_TEST(CubicRescale, FilteredValuesAreStoredAlikeByBothLoops)
{
    using T = TypeParam;
    std::vector<float> values = {0.0f,    -0.0f,   0.49f,    0.5f,     -0.5f,     -0.51f,   1.0f,     254.5f,
                                 254.49f, 255.0f,  255.49f,  255.5f,   256.0f,    1e9f,     -1e9f,    65534.5f,
                                 65535.f, 65535.6f, 70000.f, 1.0001f, -1e-30f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    std::mt19937 rng(57);
    std::uniform_real_distribution<float> spread(-300.0f, 66000.0f);
    while (values.size() < 200)
        values.push_back(spread(rng));
    for (const bool clamp : {false, true}) {
        std::vector<T> fast(values.size()), slow(values.size());
        Resample::storeFiltered(fast.data(), values.data(), int(values.size()), clamp);
        for (size_t i = 0; i < values.size(); ++i)
            slow[i] = Resample::fromFiltered<T>(values[i], clamp);
        EXPECT_EQ(0, std::memcmp(fast.data(), slow.data(), fast.size() * sizeof(T)));
    }
}

TEST(CubicRescale, EqualSizesReproduceIntegerChannelsExactly)
{
    std::mt19937 rng(52);
    Model a = randomModel(ISize(300, 211), -1, rng, 0.1);
    Model b = randomModel(ISize(300, 211), -2, rng, 0.1);
    for (Model* m : {&a, &b}) {
        const PixelPlane src(m->channel, 1);
        PixelPlane dst(ChannelSet::of({1}), m->type, ISize(300, 211));
        if (m->type == -1)
            rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&src, &dst, nullptr, false);
        else
            rescaleBSpline<uint16_t, PixelPlane, PixelPlane>(&src, &dst, nullptr, false);
        EXPECT_TRUE(sameImage(m->image, readAll(*dst.channel(1)), m->type));
    }
}

TEST(CubicRescale, EnlargingKeepsTheFirstSampleAndClampsRinging)
{
    // A hard edge from 0 to 255, enlarged three times.
    Image img(20, 10, 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            *img.at(x, y) = x < 10 ? 0 : 255;
    *img.at(0, 0) = 40;
    const PixelPlane src(channelOf(img, -1), 1);
    PixelPlane dst(ChannelSet::of({1}), -1, ISize(60, 30));
    rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&src, &dst, nullptr, false);
    const Image out = readAll(*dst.channel(1));
    EXPECT_EQ(*out.at(0, 0), 40);
    const Image expected = toImage<uint8_t>(separableRef<uint8_t>(img, 60, 30, 2, keysRef, false), 60, 30);
    EXPECT_TRUE(near<uint8_t>(expected, out, 1.0));

    // The same edge in float keeps its overshoot unless clamped.
    Image f(20, 10, 4);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            store<float>(f, x, y, x < 10 ? 0.0f : 1.0f);
    const PixelPlane fsrc(channelOf(f, -3), 1);
    for (const bool clamp : {false, true}) {
        PixelPlane fdst(ChannelSet::of({1}), -3, ISize(60, 30));
        rescaleBSpline<float, PixelPlane, PixelPlane>(&fsrc, &fdst, nullptr, clamp);
        const Image fo = readAll(*fdst.channel(1));
        float lo = 1, hi = 0;
        for (int x = 0; x < 60; ++x) {
            lo = std::min(lo, load<float>(fo, x, 5));
            hi = std::max(hi, load<float>(fo, x, 5));
        }
        EXPECT_EQ(lo < 0.0f, !clamp);
        EXPECT_EQ(hi > 1.0f, !clamp);
    }
}

TEST(CubicRescale, ChoosesBoxedSummingOrAPreReduction)
{
    std::mt19937 rng(53);
    const Image img = smoothImage<uint8_t>(200, 200, rng);
    const PixelPlane src(channelOf(img, -1), 1);
    auto cubic = [&](const PixelPlane& from, const ISize& size) {
        PixelPlane dst(ChannelSet::of({1}), -1, size);
        rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&from, &dst, nullptr, false);
        return readAll(*dst.channel(1));
    };
    // Exactly two in both directions: the boxed reduction only.
    DataChannel boxed(ISize(100, 100), -1);
    reduceBoxed<uint8_t>(src.channel(1), &boxed, 2, 2, nullptr);
    EXPECT_TRUE(sameImage(readAll(boxed), cubic(src, ISize(100, 100)), -1));

    // 201 x 200 to 100 x 100: ceil(201 / 2) is not 100, so summing only.
    const Image wider = smoothImage<uint8_t>(201, 200, rng);
    const PixelPlane src2(channelOf(wider, -1), 1);
    PixelPlane summed(ChannelSet::of({1}), -1, ISize(100, 100));
    rescaleSumming<uint8_t, PixelPlane, PixelPlane>(src2, summed, nullptr, false);
    EXPECT_TRUE(sameImage(readAll(*summed.channel(1)), cubic(src2, ISize(100, 100)), -1));

    // 200 x 40 to 60 x 80: the width shrinks by three while the height grows,
    // so summing to 67 x 40 first, then the cubic filter.
    const Image flat = smoothImage<uint8_t>(200, 40, rng);
    const PixelPlane src3(channelOf(flat, -1), 1);
    PixelPlane reduced(ChannelSet::of({1}), -1, ISize(67, 40));
    rescaleSumming<uint8_t, PixelPlane, PixelPlane>(src3, reduced, nullptr, false);
    EXPECT_TRUE(sameImage(cubic(reduced, ISize(60, 80)), cubic(src3, ISize(60, 80)), -1));

    // Below a factor of two: the filter directly.
    EXPECT_TRUE(near<uint8_t>(toImage<uint8_t>(separableRef<uint8_t>(img, 120, 140, 2, keysRef, false), 120, 140),
                              cubic(src, ISize(120, 140)), 1.0));
}

TEST(CubicRescale, UniformChannelsAreFilledAndEmptySizesReturn)
{
    DataChannel grey(ISize(100, 80), -2);
    const uint16_t v = 1234;
    grey.fillRect(grey.rect(), &v);
    const PixelPlane src(grey, 1);
    PixelPlane dst(ChannelSet::of({1}), -2, ISize(333, 17));
    CountSteps progress;
    rescaleBSpline<uint16_t, PixelPlane, PixelPlane>(&src, &dst, &progress, false);
    uint16_t out = 0;
    EXPECT_TRUE(dst.channel(1)->isUniform(&out));
    EXPECT_EQ(out, 1234);
    EXPECT_EQ(progress.steps, 0); // no filtering

    PixelPlane empty(ChannelSet::of({1}), -2, ISize(0, 5));
    EXPECT_NO_THROW((rescaleBSpline<uint16_t, PixelPlane, PixelPlane>(&src, &empty, nullptr, false)));
    const PixelPlane emptySource(ChannelSet::of({1}), -2, ISize(7, 0));
    EXPECT_NO_THROW((rescaleBSpline<uint16_t, PixelPlane, PixelPlane>(&emptySource, &dst, nullptr, false)));
    PixelPlane wrong(ChannelSet::of({1}), -1, ISize(10, 10));
    EXPECT_THROW((rescaleBSpline<uint16_t, PixelPlane, PixelPlane>(&src, &wrong, nullptr, false)),
                 std::invalid_argument);
}

TEST(CubicRescale, InPlaceAtEqualSizeKeepsThePlane)
{
    std::mt19937 rng(54);
    Model m = randomModel(ISize(200, 150), -1, rng);
    PixelPlane plane(m.channel, 2);
    rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&plane, &plane, nullptr, false);
    EXPECT_TRUE(sameImage(m.image, readAll(*plane.channel(2)), -1));
}

TEST(CubicRescale, CancellationLeavesWholeBands)
{
    std::mt19937 rng(55);
    const Image img = smoothImage<uint8_t>(300, 300, rng);
    const PixelPlane src(channelOf(img, -1), 1);
    PixelPlane full(ChannelSet::of({1}), -1, ISize(400, 450));
    rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&src, &full, nullptr, false);
    const Image complete = readAll(*full.channel(1));
    for (const int steps : {1, 70, 300, 700, 850}) {
        PixelPlane dst(ChannelSet::of({1}), -1, ISize(400, 450));
        const uint8_t old = 7;
        dst.channelForWrite(1)->fillRect(dst.rect(), &old);
        CancelAfter progress(steps);
        rescaleBSpline<uint8_t, PixelPlane, PixelPlane>(&src, &dst, &progress, false);
        EXPECT_TRUE(progress.isCanceled());
        const Image out = readAll(*dst.channel(1));
        int finished = 0;
        for (int band = 0; band * 64 < 450; ++band) {
            bool same = true, untouched = true;
            for (int y = band * 64; y < std::min(450, band * 64 + 64); ++y)
                for (int x = 0; x < 400; ++x) {
                    same = same && *out.at(x, y) == *complete.at(x, y);
                    untouched = untouched && *out.at(x, y) == old;
                }
            ASSERT_TRUE(same || untouched) << "band " << band << " after " << steps << " steps";
            finished += same && !untouched;
        }
        EXPECT_LT(finished, 8);
    }
}

// ---------------------------------------------------------------------------
// Lanczos weights

TEST(LanczosWeights, HalfwayAndQuarterPointsGiveTheTabulatedWeights)
{
    std::vector<LanczosTaps> taps;
    // 2 x enlargement: destination 0 takes source 0; then f alternates
    // between 0.25 and 0.75.
    lanczosWeights(taps, 10, 20);
    EXPECT_EQ(taps[0].base, 0);
    EXPECT_NEAR(taps[0].weight[3], 1.0f, 1e-6);
    const double quarter[7] = {0, 0.0301, -0.1333, 0.8928, 0.2710, -0.0680, 0.0074};
    const LanczosTaps& q = taps[3]; // p = 1.25
    EXPECT_EQ(q.base, 1);
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(q.weight[k], quarter[k], 1e-4) << k;
    // Halfway: 3 samples into 2 puts destination 1 at source 1.75; 2 into 1
    // at 0.5.
    lanczosWeights(taps, 2, 1);
    const double half[7] = {0, 0.0245, -0.1359, 0.6114, 0.6114, -0.1359, 0.0245};
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR(taps[0].weight[k], half[k], 1e-4) << k;
    EXPECT_TRUE(taps[0].edge);
}

TEST(LanczosWeights, AreNormalisedAndIdentityAtEqualSizes)
{
    std::vector<LanczosTaps> taps;
    for (const auto& [s, d] : {std::pair{100, 37}, {37, 100}, {2048, 2048}, {500, 999}}) {
        lanczosWeights(taps, s, d);
        ASSERT_EQ(taps.size(), size_t(d));
        for (int i = 0; i < d; ++i) {
            const double p = std::max(0.0f, ((float(i) + 0.5f) * float(s)) / float(d) - 0.5f);
            const LanczosTaps& e = taps[size_t(i)];
            ASSERT_EQ(e.base, int(p));
            double sum = 0, raw = 0;
            for (int k = 0; k < 7; ++k) {
                sum += e.weight[k];
                raw += lanczosRef(p - e.base + 3 - k);
            }
            EXPECT_NEAR(sum, 1.0, 1e-5);
            for (int k = 0; k < 7; ++k)
                EXPECT_NEAR(e.weight[k], lanczosRef(p - e.base + 3 - k) / raw, 1e-5);
            if (s == d) {
                EXPECT_EQ(e.weight[3], 1.0f);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Pyramid forms

TEST(SummingFromPyramids, MatchesThePlaneFormIntoAPlaneAndIntoAPyramid)
{
    std::mt19937 rng(61);
    const Image grey = smoothImage<uint16_t>(300, 200, rng), alpha = smoothImage<uint16_t>(300, 200, rng);
    const PixelPlane plane = planeOf<uint16_t>({{1, &grey}, {13, &alpha}});
    const DataPyramid pyramid(plane);
    const ISize d(130, 77);

    PixelPlane expected = blankLike<uint16_t>(plane, d);
    rescaleSumming<uint16_t, PixelPlane, PixelPlane>(plane, expected, nullptr, false);

    PixelPlane intoPlane = blankLike<uint16_t>(plane, d);
    rescaleSumming<uint16_t, DataPyramid, PixelPlane>(pyramid, intoPlane, nullptr, false);

    DataPyramid intoPyramid(ChannelSet::of({1, 13}), -2, d, nullptr);
    rescaleSumming<uint16_t, DataPyramid, DataPyramid>(pyramid, intoPyramid, nullptr, false);

    for (int id : {1, 13}) {
        const Image want = readAll(*expected.channel(id));
        EXPECT_TRUE(sameImage(want, readAll(*intoPlane.channel(id)), -2)) << id;
        EXPECT_TRUE(sameImage(want, readAll(*intoPyramid.channel(id)), -2)) << id;
    }
    // The coarser level of the written pyramid is the reduction of its new
    // base level.
    const DataPyramid rebuilt(expected);
    for (int id : {1, 13}) {
        const IRect r = intoPyramid.level(1).rect();
        EXPECT_TRUE(sameImage(readAll(*const_cast<DataPyramid&>(rebuilt).level(1).channel(r, id)),
                              readAll(*intoPyramid.level(1).channel(r, id)), -2))
            << id;
    }
}

TEST(SummingFromPyramids, ReadsTheCurrentLevelWithItsOwnGeometry)
{
    std::mt19937 rng(62);
    const Image grey = smoothImage<uint8_t>(400, 300, rng);
    const PixelPlane plane = planeOf<uint8_t>({{1, &grey}});
    DataPyramid pyramid(plane);
    pyramid.setCurrentLevel(1, true);
    const DataPyramid::Level& level = pyramid.level(1);
    ASSERT_EQ(level.size(), ISize(200, 150));
    const PixelPlane levelPlane(*pyramid.channel(1), 1);

    PixelPlane expected(ChannelSet::of({1}), -1, ISize(90, 70));
    rescaleSumming<uint8_t, PixelPlane, PixelPlane>(levelPlane, expected, nullptr, false);
    PixelPlane out(ChannelSet::of({1}), -1, ISize(90, 70));
    rescaleSumming<uint8_t, DataPyramid, PixelPlane>(pyramid, out, nullptr, false);
    EXPECT_TRUE(sameImage(readAll(*expected.channel(1)), readAll(*out.channel(1)), -1));
    // A destination larger than the current level is refused.
    PixelPlane tooLarge(ChannelSet::of({1}), -1, ISize(300, 100));
    EXPECT_THROW((rescaleSumming<uint8_t, DataPyramid, PixelPlane>(pyramid, tooLarge, nullptr, false)),
                 std::invalid_argument);
}

TEST(SummingFromPyramids, AnEmptyPyramidLeavesTheDestinationAlone)
{
    const DataPyramid empty;
    DataChannel ch(ISize(10, 10), -1);
    const uint8_t five = 5;
    ch.fillRect(ch.rect(), &five);
    PixelPlane dst(ch, 1);
    ProgressData progress;
    rescaleSumming<uint8_t, DataPyramid, PixelPlane>(empty, dst, &progress, false);
    EXPECT_TRUE(dst.channel(1)->isUniform(nullptr));
    EXPECT_EQ(progress.stageDepth(), 0);
}

template <class T>
class LanczosRescale : public ::testing::Test {};
TYPED_TEST_SUITE(LanczosRescale, SampleTypes);

TYPED_TEST(LanczosRescale, MatchesADoublePrecisionReference)
{
    using T = TypeParam;
    const double tolerance = std::is_same_v<T, float> ? 2e-5 : 1.0;
    std::mt19937 rng(71);
    const Image img = smoothImage<T>(170, 150, rng);
    const DataPyramid src(PixelPlane(channelOf(img, codeOf<T>()), 2));
    for (const ISize d : {ISize(170, 150), ISize(230, 200), ISize(100, 90), ISize(511, 80), ISize(90, 290),
                          ISize(171, 76)}) {
        PixelPlane dst(ChannelSet::of({2}), codeOf<T>(), d);
        rescaleLanczos<T, DataPyramid, PixelPlane>(&src, &dst, nullptr, false);
        const Image expected = toImage<T>(separableRef<T>(img, d.w, d.h, 3, lanczosRef, true), d.w, d.h);
        ASSERT_TRUE(near<T>(expected, readAll(*dst.channel(2)), tolerance)) << d.w << "x" << d.h;
    }
}

TEST(LanczosRescale, EqualSizesReproduceIntegerChannelsExactly)
{
    std::mt19937 rng(72);
    Model m = randomModel(ISize(300, 211), -2, rng, 0.1);
    const DataPyramid src(PixelPlane(m.channel, 1));
    PixelPlane dst(ChannelSet::of({1}), -2, ISize(300, 211));
    rescaleLanczos<uint16_t, DataPyramid, PixelPlane>(&src, &dst, nullptr, false);
    EXPECT_TRUE(sameImage(m.image, readAll(*dst.channel(1)), -2));
}

TEST(LanczosRescale, ChoosesBoxedSummingOrAPreReduction)
{
    std::mt19937 rng(73);
    auto lanczos = [&](const DataPyramid& from, const ISize& size, bool clamp = false) {
        PixelPlane dst(ChannelSet::of({1}), -3, size);
        rescaleLanczos<float, DataPyramid, PixelPlane>(&from, &dst, nullptr, clamp);
        return readAll(*dst.channel(1));
    };
    const Image img = smoothImage<float>(200, 200, rng);
    const PixelPlane plane(channelOf(img, -3), 1);
    const DataPyramid src(plane);
    DataChannel boxed(ISize(100, 100), -3);
    reduceBoxed<float>(plane.channel(1), &boxed, 2, 2, nullptr);
    EXPECT_TRUE(sameImage(readAll(boxed), lanczos(src, ISize(100, 100)), -3));

    const PixelPlane wider(channelOf(smoothImage<float>(201, 200, rng), -3), 1);
    PixelPlane summed(ChannelSet::of({1}), -3, ISize(100, 100));
    rescaleSumming<float, PixelPlane, PixelPlane>(wider, summed, nullptr, false);
    EXPECT_TRUE(sameImage(readAll(*summed.channel(1)), lanczos(DataPyramid(wider), ISize(100, 100)), -3));

    const PixelPlane flat(channelOf(smoothImage<float>(200, 40, rng), -3), 1);
    PixelPlane reduced(ChannelSet::of({1}), -3, ISize(67, 40));
    rescaleSumming<float, PixelPlane, PixelPlane>(flat, reduced, nullptr, false);
    EXPECT_TRUE(sameImage(lanczos(DataPyramid(reduced), ISize(60, 80)), lanczos(DataPyramid(flat), ISize(60, 80)),
                          -3));
}

TEST(LanczosRescale, ReadsTheCurrentLevelWithItsOwnGeometry)
{
    std::mt19937 rng(74);
    const Image img = smoothImage<uint8_t>(256, 192, rng);
    DataPyramid pyramid(PixelPlane(channelOf(img, -1), 1));
    pyramid.setCurrentLevel(1, true);
    const DataPyramid levelOne(PixelPlane(*pyramid.channel(1), 1));
    PixelPlane expected(ChannelSet::of({1}), -1, ISize(200, 150));
    rescaleLanczos<uint8_t, DataPyramid, PixelPlane>(&levelOne, &expected, nullptr, false);
    PixelPlane out(ChannelSet::of({1}), -1, ISize(200, 150));
    rescaleLanczos<uint8_t, DataPyramid, PixelPlane>(&pyramid, &out, nullptr, false);
    EXPECT_TRUE(sameImage(readAll(*expected.channel(1)), readAll(*out.channel(1)), -1));
}

TEST(LanczosRescale, UniformChannelsFillAndEmptySizesReturn)
{
    DataChannel a(ISize(90, 90), -1);
    const uint8_t v = 77;
    a.fillRect(a.rect(), &v);
    const DataPyramid src(PixelPlane(a, 13));
    PixelPlane dst(ChannelSet::of({13}), -1, ISize(301, 5));
    rescaleLanczos<uint8_t, DataPyramid, PixelPlane>(&src, &dst, nullptr, false);
    uint8_t out = 0;
    EXPECT_TRUE(dst.channel(13)->isUniform(&out));
    EXPECT_EQ(out, 77);
    PixelPlane empty(ChannelSet::of({13}), -1, ISize(4, 0));
    EXPECT_NO_THROW((rescaleLanczos<uint8_t, DataPyramid, PixelPlane>(&src, &empty, nullptr, false)));
    const DataPyramid none;
    EXPECT_NO_THROW((rescaleLanczos<uint8_t, DataPyramid, PixelPlane>(&none, &dst, nullptr, false)));
}

TEST(LanczosRescale, CancellationLeavesWholeBands)
{
    std::mt19937 rng(75);
    const DataPyramid src(PixelPlane(channelOf(smoothImage<uint16_t>(300, 300, rng), -2), 1));
    PixelPlane full(ChannelSet::of({1}), -2, ISize(350, 500));
    rescaleLanczos<uint16_t, DataPyramid, PixelPlane>(&src, &full, nullptr, false);
    const Image complete = readAll(*full.channel(1));
    for (const int steps : {1, 200, 600, 900}) {
        PixelPlane dst(ChannelSet::of({1}), -2, ISize(350, 500));
        const uint16_t old = 7;
        dst.channelForWrite(1)->fillRect(dst.rect(), &old);
        CancelAfter progress(steps);
        rescaleLanczos<uint16_t, DataPyramid, PixelPlane>(&src, &dst, &progress, false);
        const Image out = readAll(*dst.channel(1));
        for (int band = 0; band * 64 < 500; ++band) {
            bool same = true, untouched = true;
            for (int y = band * 64; y < std::min(500, band * 64 + 64); ++y)
                for (int x = 0; x < 350; ++x) {
                    same = same && load<uint16_t>(out, x, y) == load<uint16_t>(complete, x, y);
                    untouched = untouched && load<uint16_t>(out, x, y) == old;
                }
            ASSERT_TRUE(same || untouched) << "band " << band << " after " << steps << " steps";
        }
    }
}

// ---------------------------------------------------------------------------
// Rescales done a band of rows at a time

// A plane with a smooth colour channel, a smooth alpha (which weights the
// colour when summing) and a uniform channel, of a size that no tile divides.
template <class T>
PixelPlane bandSource(const ISize& size, std::mt19937& rng)
{
    PixelPlane plane;
    const Image colour = smoothImage<T>(size.w, size.h, rng), alpha = smoothImage<T>(size.w, size.h, rng);
    plane.setChannel(1, channelOf(colour, codeOf<T>()));
    plane.setChannel(13, channelOf(alpha, codeOf<T>()));
    DataChannel flat(size, codeOf<T>());
    const T v = toSample<T>(0.25 * fullOf<T>());
    flat.fillRect(flat.rect(), &v);
    plane.setChannel(2, flat);
    return plane;
}

template <class T>
class BandedRescale : public ::testing::Test {};
TYPED_TEST_SUITE(BandedRescale, SampleTypes);

TYPED_TEST(BandedRescale, RowsFetchedInBandsGiveTheWholeCubicRescaleBitForBit)
{
    using T = TypeParam;
    std::mt19937 rng(81);
    const ISize s(400, 333);
    const PixelPlane src = bandSource<T>(s, rng);
    const PixelFormat fetched(ChannelSet::of({1, 2, 13}), codeOf<T>());
    // The filter (below a factor of two), the boxed reduction (by 2 x 3),
    // summing, and summing that reads many rows per destination row.
    for (const ISize d : {ISize(250, 210), ISize(200, 111), ISize(130, 101), ISize(390, 20)}) {
        PixelPlane whole = blankLike<T>(src, d);
        rescaleBSpline<T, PixelPlane, PixelPlane>(&src, &whole, nullptr, false);
        for (const int rowsPerFetch : {64, 200}) {
            PixelPlane banded = blankLike<T>(src, d);
            int next = 0;
            const bool done = rescaleBSplineFromRows<T>(
                s, fetched,
                [&](int top, int bottom, PixelPlane& rows) {
                    // In order, each row once, tile rows at a time.
                    EXPECT_EQ(top, next);
                    EXPECT_EQ(bottom, std::min(s.h, top + rowsPerFetch / 64 * 64));
                    next = bottom;
                    std::vector<uint8_t> bytes(size_t(s.w) * size_t(bottom - top) * sizeof(T));
                    for (int id : {1, 2, 13}) {
                        getData(*src.channel(id), IRect(0, top, s.w, bottom), bytes.data(), unsigned(s.w * sizeof(T)));
                        setData(*rows.channelForWrite(id), rows.rect(), bytes.data(), unsigned(s.w * sizeof(T)));
                    }
                    return true;
                },
                rowsPerFetch, banded, nullptr, false);
            EXPECT_TRUE(done);
            EXPECT_EQ(next, s.h);
            for (int id : {1, 2, 13})
                EXPECT_TRUE(sameImage(readAll(*whole.channel(id)), readAll(*banded.channel(id)), codeOf<T>()))
                    << d.w << " x " << d.h << ", " << rowsPerFetch << " rows a fetch, channel " << id;
            T v{};
            EXPECT_TRUE(banded.channel(2)->isUniform(&v));
        }
    }
}

TYPED_TEST(BandedRescale, BandsHandedOnGiveTheWholeLanczosRescaleBitForBit)
{
    using T = TypeParam;
    std::mt19937 rng(82);
    const PixelPlane src = bandSource<T>(ISize(90, 70), rng);
    const PixelPlane wide = bandSource<T>(ISize(200, 40), rng);
    // Enlarging (the filter), the boxed reduction, summing, and a summing
    // pre-reduction of the width while the height grows.
    const std::pair<const PixelPlane*, ISize> cases[] = {
        {&src, ISize(500, 333)}, {&src, ISize(45, 35)}, {&src, ISize(40, 31)}, {&wide, ISize(60, 80)}};
    for (const auto& c : cases) {
        // Plain names, not a structured binding: the lambda below captures them.
        const PixelPlane* const from = c.first;
        const ISize d = c.second;
        PixelPlane whole = blankLike<T>(*from, d);
        const DataPyramid pyramid(*from);
        rescaleLanczos<T, DataPyramid, PixelPlane>(&pyramid, &whole, nullptr, true);
        for (const int rowsPerBand : {64, 130}) {
            PixelPlane assembled = blankLike<T>(*from, d);
            int next = 0;
            const bool done = rescaleLanczosToRows<T>(
                *from, d, rowsPerBand,
                [&](int top, const PixelPlane& rows) {
                    EXPECT_EQ(top, next);
                    EXPECT_EQ(rows.size(), ISize(d.w, std::min(d.h - top, rowsPerBand / 64 * 64)));
                    next = top + rows.height();
                    std::vector<uint8_t> bytes(size_t(d.w) * size_t(rows.height()) * sizeof(T));
                    for (int id : {1, 2, 13}) {
                        getData(*rows.channel(id), rows.rect(), bytes.data(), unsigned(d.w * sizeof(T)));
                        setData(*assembled.channelForWrite(id), IRect(0, top, d.w, next), bytes.data(),
                                unsigned(d.w * sizeof(T)));
                    }
                    return true;
                },
                nullptr, true);
            EXPECT_TRUE(done);
            EXPECT_EQ(next, d.h);
            for (int id : {1, 2, 13})
                EXPECT_TRUE(sameImage(readAll(*whole.channel(id)), readAll(*assembled.channel(id)), codeOf<T>()))
                    << d.w << " x " << d.h << ", " << rowsPerBand << " rows a band, channel " << id;
        }
    }
}

TEST(BandedRescale, AFailedFetchOrSinkEndsTheRunAndASourceByRowsMayNotGrow)
{
    std::mt19937 rng(83);
    const ISize s(300, 300);
    const PixelPlane src = bandSource<uint8_t>(s, rng);
    const PixelFormat fetched(ChannelSet::of({1}), -1);
    PixelPlane dst(ChannelSet::of({1}), -1, ISize(100, 90));
    int fetches = 0;
    EXPECT_FALSE(rescaleBSplineFromRows<uint8_t>(
        s, fetched, [&](int, int, PixelPlane&) { return ++fetches < 2; }, 64, dst, nullptr, false));
    EXPECT_EQ(fetches, 2);
    PixelPlane taller(ChannelSet::of({1}), -1, ISize(100, 400));
    EXPECT_THROW(rescaleBSplineFromRows<uint8_t>(
                     s, fetched, [](int, int, PixelPlane&) { return true; }, 64, taller, nullptr, false),
                 std::invalid_argument);
    int bands = 0;
    EXPECT_FALSE(rescaleLanczosToRows<uint8_t>(
        src, ISize(600, 600), 64, [&](int, const PixelPlane&) { return ++bands < 3; }, nullptr, false));
    EXPECT_EQ(bands, 3);
    CancelAfter progress(1);
    EXPECT_FALSE(rescaleLanczosToRows<uint8_t>(
        src, ISize(600, 600), 64, [](int, const PixelPlane&) { return true; }, &progress, false));
}

} // namespace

} // namespace ResampleTestFile
