// Bicubic rescaling against a double-precision evaluation of the cubic
// convolution, and against OpenCV's INTER_CUBIC on the interior.

#include "datastorage/resample/RescaleBicubic.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/datastorage/channels/ChannelTestSupport.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <limits>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace RescaleBicubicTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test;
using Pelor::IRect;
using Pelor::ISize;

namespace {

// Weight of a sample at distance t: 1 at 0, and 0 at distance 1 and from 2 outwards. Half-way
// between two samples the four weights are -0.09375, 0.59375, 0.59375 and -0.09375, which sum to
// 1.
double keys(double t)
{
    t = std::fabs(t);
    // OpenCV's INTER_CUBIC uses the same coefficient; with another one the comparison against it
    // below would not hold.
    const double a = -0.75;
    if (t < 1)
        return (a + 2) * t * t * t - (a + 3) * t * t + 1;
    if (t < 2)
        return a * t * t * t - 5 * a * t * t + 8 * a * t - 4 * a;
    return 0;
}

// The cubic convolution in double precision, window clamped to the source.
double reference(const std::vector<double>& src, int sw, int sh, int dw, int dh, int i, int j)
{
    // Maps pixel centres. For 5 to 64 samples, i = 0 lands at -0.46 and is raised to 0, which also
    // lets int() below act as floor. The far end has no such limit: i = 63 lands at 4.46, past the
    // last sample 4.
    const double x = std::max(0.0, (i + 0.5) * sw / dw - 0.5);
    const double y = std::max(0.0, (j + 0.5) * sh / dh - 0.5);
    const int bx = int(x), by = int(y);
    double sum = 0;
    // The window is 4 x 4 whatever the scale: a reduction does not widen it, so some source
    // samples may have no part in the result.
    for (int r = -1; r <= 2; ++r)
        for (int c = -1; c <= 2; ++c) {
            // The index is clamped but the weight keeps the unclamped distance, so the weights
            // still sum to 1 and the edge sample stands in for those beyond it.
            const int cx = std::clamp(bx + c, 0, sw - 1), cy = std::clamp(by + r, 0, sh - 1);
            sum += src[size_t(cy) * sw + cx] * keys(x - (bx + c)) * keys(y - (by + r));
        }
    return sum;
}

// A smooth image inside 0.1 .. 0.9, so that nothing is clamped.
std::vector<double> smooth(int w, int h)
{
    std::vector<double> v(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            v[size_t(y) * w + x] = 0.5 + 0.35 * std::sin(x * 0.13) * std::cos(y * 0.09 + 0.3);
    return v;
}

// Integers are rounded half up after scaling, floats are just scaled. A test that builds a
// reference from the same values has to repeat this conversion, or it works from other samples
// than the channel holds.
template <class T>
DataChannel channelFrom(const std::vector<double>& v, int w, int h, int type, double scale)
{
    std::vector<T> t(v.size());
    for (size_t i = 0; i < v.size(); ++i)
        t[i] = T(std::is_integral_v<T> ? std::floor(v[i] * scale + 0.5) : v[i] * scale);
    DataChannel ch(ISize(w, h), type);
    setData(ch, ch.rect(), t.data(), unsigned(w * sizeof(T)));
    return ch;
}

template <class T>
std::vector<T> read(const DataChannel& ch)
{
    std::vector<T> out(size_t(ch.width()) * ch.height());
    getData(ch, ch.rect(), out.data(), unsigned(ch.width() * sizeof(T)));
    return out;
}

} // namespace

struct ScaleCase {
    int sw, sh, dw, dh;
};

class Bicubic : public testing::TestWithParam<ScaleCase> {};

TEST_P(Bicubic, FloatMatchesTheDoublePrecisionConvolution)
{
    const auto [sw, sh, dw, dh] = GetParam();
    const auto src = smooth(sw, sh);
    const DataChannel s = channelFrom<float>(src, sw, sh, -3, 1.0);
    DataChannel d(ISize(dw, dh), -3);
    ASSERT_TRUE(rescaleBicubicRect(&d, &s, d.rect(), s.rect(), nullptr));
    const auto out = read<float>(d);
    // The reference starts from the samples rounded to float, as the channel stores them, so that
    // the tolerance is spent on the weights and sums alone.
    std::vector<double> srcf(src.size());
    for (size_t i = 0; i < src.size(); ++i)
        srcf[i] = double(float(src[i]));
    for (int j = 0; j < dh; ++j)
        for (int i = 0; i < dw; ++i)
            ASSERT_NEAR(out[size_t(j) * dw + i], reference(srcf, sw, sh, dw, dh, i, j), 2e-6) << i << "," << j;
}

TEST_P(Bicubic, EightAndSixteenBitsRoundTheConvolution)
{
    const auto [sw, sh, dw, dh] = GetParam();
    const auto src = smooth(sw, sh);
    for (const auto& [type, full] : {std::pair{-1, 255.0}, std::pair{-2, 65535.0}}) {
        DataChannel s = type == -1 ? channelFrom<uint8_t>(src, sw, sh, -1, full) : channelFrom<uint16_t>(src, sw, sh, -2, full);
        DataChannel d(ISize(dw, dh), type);
        ASSERT_TRUE(rescaleBicubicRect(&d, &s, d.rect(), s.rect(), nullptr));
        std::vector<double> srcInt(src.size());
        for (size_t i = 0; i < src.size(); ++i)
            srcInt[i] = std::floor(src[i] * full + 0.5);
        std::vector<double> out(size_t(dw) * dh);
        if (type == -1) {
            const auto o = read<uint8_t>(d);
            std::copy(o.begin(), o.end(), out.begin());
        } else {
            const auto o = read<uint16_t>(d);
            std::copy(o.begin(), o.end(), out.begin());
        }
        for (int j = 0; j < dh; ++j)
            for (int i = 0; i < dw; ++i) {
                const double want = std::clamp(std::floor(reference(srcInt, sw, sh, dw, dh, i, j) + 0.5), 0.0, full);
                // The single-precision sum may land on the other side of a half.
                ASSERT_NEAR(out[size_t(j) * dw + i], want, 1.0) << i << "," << j;
            }
    }
}

TEST_P(Bicubic, AgreesWithOpenCVOnTheInterior)
{
    const auto [sw, sh, dw, dh] = GetParam();
    const auto src = smooth(sw, sh);
    const DataChannel s = channelFrom<float>(src, sw, sh, -3, 1.0);
    DataChannel d(ISize(dw, dh), -3);
    ASSERT_TRUE(rescaleBicubicRect(&d, &s, d.rect(), s.rect(), nullptr));
    const auto out = read<float>(d);
    // cv::Mat takes rows before columns, and so does at(); cv::Size takes the width first.
    cv::Mat m(sh, sw, CV_32F);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x)
            m.at<float>(y, x) = float(src[size_t(y) * sw + x]);
    cv::Mat r;
    cv::resize(m, r, cv::Size(dw, dh), 0, 0, cv::INTER_CUBIC);
    const double sx = double(sw) / dw, sy = double(sh) / dh;
    for (int j = 0; j < dh; ++j)
        for (int i = 0; i < dw; ++i) {
            const double x = (i + 0.5) * sx - 0.5, y = (j + 0.5) * sy - 0.5;
            // Keeps positions from 2 to sw - 3, whose window of one sample before and two after
            // stays inside the source, so no edge rule enters the comparison.
            if (x < 2 || y < 2 || x > sw - 3 || y > sh - 3)
                continue; // borders differ: OpenCV replicates beyond the edge differently
            ASSERT_NEAR(out[size_t(j) * dw + i], r.at<float>(j, i), 2e-5) << i << "," << j;
        }
}

// In turn: reduction by about half, enlargement, equal sizes, reduction across with enlargement
// down, and a 5 x 5 source where many windows reach past an edge.
INSTANTIATE_TEST_SUITE_P(Scales, Bicubic,
                         testing::Values(ScaleCase{150, 97, 75, 49}, ScaleCase{70, 50, 197, 131},
                                         ScaleCase{130, 130, 130, 130}, ScaleCase{300, 40, 77, 90},
                                         ScaleCase{5, 5, 64, 64}));

TEST(RescaleBicubic, EqualSizesCopyIntegersAndClampFloats)
{
    std::mt19937 rng(51);
    Image img(100, 70, 1);
    randomize(img, rng);
    DataChannel s(ISize(100, 70), -1), d(ISize(100, 70), -1);
    setData(s, s.rect(), img.bytes.data(), img.stride());
    ASSERT_TRUE(rescaleBicubicRect(&d, &s, d.rect(), s.rect(), nullptr));
    EXPECT_EQ(readAll(d).bytes, img.bytes);

    DataChannel f(ISize(64, 64), -3), g(ISize(64, 64), -3);
    const float big = 1.5f, small = 0.25f;
    f.fillRect(f.rect(), &big);
    ASSERT_TRUE(rescaleBicubicRect(&g, &f, g.rect(), f.rect(), nullptr));
    float v = 0;
    EXPECT_TRUE(g.isUniform(&v));
    EXPECT_EQ(v, 1.5f); // a uniform area is filled, not computed
    // One differing sample makes the area non-uniform, so the 1.5s are now computed and clamped to
    // 1. The sample at (30, 30) is far from the changed corner: its window, 29 to 32, holds 1.5
    // alone.
    f.fillRect(IRect(0, 0, 1, 1), &small);
    ASSERT_TRUE(rescaleBicubicRect(&g, &f, g.rect(), f.rect(), nullptr));
    readElement(g, 30, 30, &v);
    EXPECT_EQ(v, 1.0f);
}

TEST(RescaleBicubic, RefusalsAndCancellation)
{
    DataChannel u(ISize(10, 10), 3), v(ISize(10, 10), 3);
    EXPECT_FALSE(rescaleBicubicRect(&v, &u, v.rect(), u.rect(), nullptr));
    DataChannel s(ISize(100, 100), -1), d(ISize(50, 50), -1);
    EXPECT_FALSE(rescaleBicubicRect(&d, &s, d.rect(), IRect(0, 0, 101, 100), nullptr));
    // A right edge of 5 before the left edge of 10 is reported by an exception, unlike the
    // refusals above, which return false.
    EXPECT_THROW(rescaleBicubicRect(&d, &s, IRect(10, 0, 5, 10), s.rect(), nullptr), std::length_error);
    ProgressData progress;
    progress.setCanceled(true);
    const uint8_t one = 1;
    s.fillRect(IRect(0, 0, 1, 1), &one);
    EXPECT_FALSE(rescaleBicubicRect(&d, &s, d.rect(), s.rect(), &progress));
}

TEST(RescaleBicubic, DestinationBeyondTheChannelUsesTheFullWeights)
{
    const auto src = smooth(80, 80);
    const DataChannel s = channelFrom<float>(src, 80, 80, -3, 1.0);
    // The scale comes from the rectangles, 80 to 40, and not from the part that fits the channel:
    // 80 to 30 would give a step of 2.67 instead of 2. The shared 30 x 30 samples must be exactly
    // equal.
    DataChannel whole(ISize(40, 40), -3), part(ISize(30, 30), -3);
    ASSERT_TRUE(rescaleBicubicRect(&whole, &s, whole.rect(), s.rect(), nullptr));
    ASSERT_TRUE(rescaleBicubicRect(&part, &s, IRect(0, 0, 40, 40), s.rect(), nullptr));
    const auto a = read<float>(whole), b = read<float>(part);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            ASSERT_EQ(b[size_t(y) * 30 + x], a[size_t(y) * 40 + x]);
}

// The vector path against the scalar rule, bit for bit: random samples
// (float ones beyond 0..1, infinite and NaN as well), random sizes from
// strong reduction to strong enlargement, source rectangles inside larger
// channels and destination rectangles reaching past their channel.
TEST(RescaleBicubic, VectorPathMatchesTheScalarRuleBitForBit)
{
    std::mt19937 rng(2109);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int type : {-1, -2, -3}) {
        for (int trial = 0; trial < 60; ++trial) {
            // About a third of the sizes are 1 to 8, where a window can be clamped on both sides
            // at once; the rest run up to 260.
            const int sw = uniform(1, 3) == 1 ? uniform(1, 8) : uniform(1, 260);
            const int sh = uniform(1, 3) == 1 ? uniform(1, 8) : uniform(1, 260);
            const int dw = uniform(1, 3) == 1 ? uniform(1, 8) : uniform(1, 300);
            const int dh = uniform(1, 3) == 1 ? uniform(1, 8) : uniform(1, 300);
            const int ox = uniform(0, 70), oy = uniform(0, 70);
            DataChannel s(ISize(sw + ox + uniform(0, 70), sh + oy + uniform(0, 70)), type);
            Image img(s.width(), s.height(), s.elementSize());
            randomize(img, rng);
            if (type == -3) {
                std::uniform_real_distribution<float> value(-0.3f, 1.3f);
                const float specials[] = {std::numeric_limits<float>::infinity(), -0.0f,
                                          std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f};
                for (int y = 0; y < img.h; ++y)
                    for (int x = 0; x < img.w; ++x) {
                        // About one sample in 500 is special, sparse enough that most windows
                        // still give finite results.
                        const float f = uniform(0, 500) == 0 ? specials[uniform(0, 4)] : value(rng);
                        std::memcpy(img.at(x, y), &f, sizeof f);
                    }
            }
            // Some uniform areas, which are filled rather than computed.
            img.fill(IRect(0, 0, img.w / 2, img.h / 3), img.at(0, 0));
            setData(s, s.rect(), img.bytes.data(), img.stride());
            const IRect srcRect(ox, oy, ox + sw, oy + sh);
            // Supplies the corner alone; its zero right and bottom are not used, and dstFull holds
            // the real rectangle.
            const IRect dstRect(uniform(-40, 40), uniform(-40, 40), 0, 0);
            const IRect dstFull(dstRect.left, dstRect.top, dstRect.left + dw, dstRect.top + dh);
            // The channel size is drawn apart from the rectangle, which may reach past it or miss
            // it altogether: left = 40 on a channel 30 wide has no sample to write, and the call
            // must still return true.
            DataChannel vec(ISize(uniform(1, 330), uniform(1, 330)), type), sca(vec.size(), type);
            // Both channels start from the same random bytes, so the comparison covers the samples
            // outside the rectangle too and shows a stray write made by one path.
            Image before(vec.width(), vec.height(), vec.elementSize());
            randomize(before, rng);
            setData(vec, vec.rect(), before.bytes.data(), before.stride());
            setData(sca, sca.rect(), before.bytes.data(), before.stride());
            ASSERT_TRUE(rescaleBicubicRect(&vec, &s, dstFull, srcRect, nullptr));
            {
                // The inner block ends the scope before the next trial, whose first call has to
                // take the vector path again.
                Simd::ScalarOnlyScope scalar;
                ASSERT_TRUE(rescaleBicubicRect(&sca, &s, dstFull, srcRect, nullptr));
            }
            // Bytes are compared, since as floats NaN is unequal to itself and -0 equals 0.
            ASSERT_EQ(readAll(vec).bytes, readAll(sca).bytes)
                << "type " << type << ": " << sw << "x" << sh << " to " << dw << "x" << dh << " at " << dstRect.left
                << "," << dstRect.top;
        }
    }
}

} // namespace RescaleBicubicTestFile
