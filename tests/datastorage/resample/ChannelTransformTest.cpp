// Channel resampling under 3 x 3 transforms against a double-precision
// reference of the same sampling written here (box means on the source grid,
// bilinear and cubic convolution kernels, edge coverage blended with the
// background), for the three sample types, three kinds and four transforms;
// the interior also against OpenCV's warpAffine / warpPerspective. Also:
// identity exact, the nearest-neighbour rounding at the left edge, uniform
// tiles, 64-bit box sums, singular, non-finite and huge transforms, and
// cancellation.

#include "datastorage/resample/ChannelTransform.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/warp/ProjectedBounds.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ChannelTransformTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

template <class T>
double fullOf()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 255.0;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 65535.0;
    else
        return 1.0;
}

template <class T>
int typeOf()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return ElementType::UInt8;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return ElementType::UInt16;
    else
        return ElementType::Float;
}

// A smooth picture with a few hard steps, on the sample scale.
template <class T>
std::vector<T> picture(int w, int h)
{
    std::vector<T> out(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double u = 0.5 + 0.35 * std::sin(0.11 * x + 0.07 * y) + 0.1 * std::cos(0.05 * x * y / 40.0);
            if (((x / 37) + (y / 29)) % 5 == 0)
                u = 0.9;
            u *= fullOf<T>();
            out[size_t(y) * w + x] = std::is_same_v<T, float> ? T(u) : T(std::lround(u));
        }
    return out;
}

template <class T>
DataChannel channelOf(const std::vector<T>& data, int w, int h)
{
    DataChannel c(ISize{w, h}, typeOf<T>());
    setData(c, c.rect(), data.data(), unsigned(w * sizeof(T)), CopyThreads::Caller);
    return c;
}

template <class T>
std::vector<T> read(const DataChannel& c)
{
    std::vector<T> out(size_t(c.width()) * c.height());
    getData(c, c.rect(), out.data(), unsigned(c.width() * sizeof(T)), CopyThreads::Caller);
    return out;
}

void mapPoint(const DAffineTransform& m, double u, double v, double& x, double& y)
{
    const double w = m.m13 * u + m.m23 * v + m.m33;
    x = (m.m11 * u + m.m21 * v + m.m31) / w;
    y = (m.m12 * u + m.m22 * v + m.m32) / w;
}

double roundAway(double v) { return v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5); }

double cubicWeight(double t)
{
    t = std::fabs(t);
    const double a = -0.75;
    if (t <= 1)
        return (a + 2) * t * t * t - (a + 3) * t * t + 1;
    if (t < 2)
        return a * t * t * t - 5 * a * t * t + 8 * a * t - 4 * a;
    return 0;
}

// The reference: one destination pixel's value, or NaN where the pixel keeps
// the background without blending.
template <class T>
double reference(const std::vector<T>& src, int w, int h, const DAffineTransform& m, int kind, int x, int y)
{
    double px, py;
    mapPoint(m, x + 0.5, y + 0.5, px, py);
    if (kind == 0) {
        const double i = roundAway(px - 0.5), j = roundAway(py - 0.5);
        if (i < 0 || j < 0 || i >= w || j >= h)
            return std::numeric_limits<double>::quiet_NaN();
        return double(src[size_t(j) * w + size_t(i)]);
    }
    // Box factors of an affine transform's shrink; the means sit on the
    // source grid.
    int bx = 1, by = 1;
    double footX = 1, footY = 1;
    const bool affine = std::fabs(m.m13) < 1e-6 && std::fabs(m.m23) < 1e-6;
    if (affine) {
        footX = std::hypot(m.m11, m.m12);
        footY = std::hypot(m.m21, m.m22);
        bx = std::max(1, int(footX));
        by = std::max(1, int(footY));
    } else {
        double qx, qy;
        mapPoint(m, x + 1.5, y + 0.5, qx, qy);
        footX = std::min(1.0, std::hypot(qx - px, qy - py));
        mapPoint(m, x + 0.5, y + 1.5, qx, qy);
        footY = std::min(1.0, std::hypot(qx - px, qy - py));
    }
    if (px < -bx || px > w + bx || py < -by || py > h + by)
        return std::numeric_limits<double>::quiet_NaN();
    const int gw = (w + bx - 1) / bx, gh = (h + by - 1) / by;
    auto mean = [&](int k, int l) {
        k = std::clamp(k, 0, gw - 1), l = std::clamp(l, 0, gh - 1);
        double sum = 0;
        int count = 0;
        for (int r = l * by; r < std::min(h, (l + 1) * by); ++r)
            for (int q = k * bx; q < std::min(w, (k + 1) * bx); ++q, ++count)
                sum += double(src[size_t(r) * w + q]);
        const double v = sum / count;
        return std::is_same_v<T, float> ? v : std::trunc(v);
    };
    const double u = (px - 0.5) / bx, v = (py - 0.5) / by;
    const int i = int(std::floor(u)), j = int(std::floor(v));
    if (i < -1 || i > gw || j < -1 || j > gh)
        return std::numeric_limits<double>::quiet_NaN();
    const double fx = u - i, fy = v - j;
    double sum = 0;
    if (kind == 1) {
        sum = (1 - fx) * (1 - fy) * mean(i, j) + fx * (1 - fy) * mean(i + 1, j) + (1 - fx) * fy * mean(i, j + 1) +
              fx * fy * mean(i + 1, j + 1);
    } else {
        for (int b = -1; b <= 2; ++b)
            for (int a = -1; a <= 2; ++a)
                sum += cubicWeight(a - fx) * cubicWeight(b - fy) * mean(i + a, j + b);
    }
    const bool interior = kind == 1 ? (i >= 0 && i <= gw - 2 && j >= 0 && j <= gh - 2)
                                    : (i >= 1 && i <= gw - 3 && j >= 1 && j <= gh - 3);
    if (!interior) {
        auto cover = [](double p, double f, double size) {
            double out = 0;
            if (p + f / 2 > size)
                out = (p + f / 2 - size) / f;
            else if (p - f / 2 < 0)
                out = -(p - f / 2) / f;
            return std::clamp(1 - out, 0.0, 1.0);
        };
        sum *= cover(px, footX, w) * cover(py, footY, h); // background 0
    }
    if (kind == 2)
        sum = std::clamp(sum, 0.0, fullOf<T>());
    return sum;
}

DAffineTransform rotationAbout(double degrees, double cx, double cy)
{
    const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a);
    // p' = R (p - centre) + centre, row vectors.
    return DAffineTransform(c, s, 0, -s, c, 0, cx - c * cx + s * cy, cy - s * cx - c * cy, 1);
}

struct TransformCase {
    const char* name;
    DAffineTransform m;
};

const TransformCase kTransforms[] = {
    {"translation", DAffineTransform(1, 0, 0, 0, 1, 0, 7.3, -4.6, 1)},
    {"rotation30", rotationAbout(30, 90, 70)},
    // The layer at a quarter of its size: four source pixels per destination
    // pixel, so boxes of four.
    {"scale0.25", DAffineTransform(4, 0, 0, 0, 4, 0, 0, 0, 1)},
    {"perspective", DAffineTransform(0.9, 0.05, 0.0009, -0.03, 1.05, 0.0006, 6, -4, 1)},
};

template <class T>
void checkAgainstReference(int kind)
{
    const int w = 180, h = 140;
    const std::vector<T> src = picture<T>(w, h);
    const DataChannel source = channelOf(src, w, h);
    for (const TransformCase& c : kTransforms) {
        SCOPED_TRACE(c.name);
        DataChannel dst(ISize{w, h}, typeOf<T>());
        transformChannel(source, dst, source.rect(), dst.rect(), c.m, kind, nullptr);
        const std::vector<T> got = read<T>(dst);
        const double tolerance = std::is_same_v<T, float> ? 2e-5 : 1.0;
        int sampled = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double want = reference(src, w, h, c.m, kind, x, y);
                if (std::isnan(want))
                    want = 0;
                else
                    ++sampled;
                ASSERT_NEAR(double(got[size_t(y) * w + x]), want, tolerance) << x << "," << y;
            }
        EXPECT_GT(sampled, w * h / 20);
    }
}

} // namespace

TEST(ChannelTransform, MatchesTheDoublePrecisionReference)
{
    for (int kind = 0; kind <= 2; ++kind) {
        SCOPED_TRACE(kind);
        checkAgainstReference<uint8_t>(kind);
        checkAgainstReference<uint16_t>(kind);
        checkAgainstReference<float>(kind);
    }
}

TEST(ChannelTransform, IdentityIsExactForEveryKind)
{
    const int w = 150, h = 77;
    const std::vector<uint16_t> src = picture<uint16_t>(w, h);
    const DataChannel source = channelOf(src, w, h);
    for (int kind = 0; kind <= 2; ++kind) {
        DataChannel dst(ISize{w, h}, ElementType::UInt16);
        transformChannel(source, dst, source.rect(), dst.rect(), DAffineTransform(), kind, nullptr);
        EXPECT_EQ(read<uint16_t>(dst), src) << kind;
    }
}

// OpenCV maps pixel indices, we map pixel centres: its matrix is
// (+0.5) * ours * (-0.5), column vectors. It rounds positions to 1/32 pixel,
// which a smooth float picture keeps within the tolerance.
TEST(ChannelTransform, AgreesWithOpenCVInsideThePicture)
{
    const int w = 200, h = 150;
    cv::Mat src(h, w, CV_32F);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src.at<float>(y, x) = float(0.5 + 0.4 * std::sin(0.07 * x + 0.04 * y));
    std::vector<float> data(src.begin<float>(), src.end<float>());
    const DataChannel source = channelOf(data, w, h);
    for (const TransformCase& c : kTransforms) {
        if (std::string(c.name) == "scale0.25")
            continue; // OpenCV does not pre-average a shrink
        for (int kind : {1, 2}) {
            SCOPED_TRACE(std::string(c.name) + (kind == 1 ? " bilinear" : " bicubic"));
            DataChannel dst(ISize{w, h}, ElementType::Float);
            transformChannel(source, dst, source.rect(), dst.rect(), c.m, kind, nullptr);
            const std::vector<float> got = read<float>(dst);
            const cv::Matx33d t(c.m.m11, c.m.m21, c.m.m31, c.m.m12, c.m.m22, c.m.m32, c.m.m13, c.m.m23, c.m.m33);
            const cv::Matx33d in(1, 0, 0.5, 0, 1, 0.5, 0, 0, 1), out(1, 0, -0.5, 0, 1, -0.5, 0, 0, 1);
            cv::Mat want;
            const int flags = (kind == 1 ? cv::INTER_LINEAR : cv::INTER_CUBIC) | cv::WARP_INVERSE_MAP;
            if (std::fabs(c.m.m13) + std::fabs(c.m.m23) == 0)
                cv::warpAffine(src, want, cv::Mat(out * t * in).rowRange(0, 2), src.size(), flags);
            else
                cv::warpPerspective(src, want, cv::Mat(out * t * in), src.size(), flags);
            int compared = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    double px, py;
                    mapPoint(c.m, x + 0.5, y + 0.5, px, py);
                    if (px < 3 || py < 3 || px > w - 3 || py > h - 3)
                        continue; // the border: OpenCV has no edge coverage
                    ASSERT_NEAR(got[size_t(y) * w + x], want.at<float>(y, x), 4e-3) << x << "," << y;
                    ++compared;
                }
            EXPECT_GT(compared, w * h / 3);
        }
    }
}

// Left edge: a source point x of 0.1 takes column 0, -0.1 and exactly 0 keep
// the background, exactly 1.0 takes column 1.
TEST(ChannelTransform, NearestRoundsHalfAwayFromZeroAtTheEdge)
{
    const std::vector<uint8_t> src = {10, 20, 30, 40};
    const DataChannel source = channelOf(src, 4, 1);
    const double shifts[] = {0.1 - 0.5, -0.1 - 0.5, 0.0 - 0.5, 1.0 - 0.5};
    const int want[] = {10, 0, 0, 20};
    for (int k = 0; k < 4; ++k) {
        DataChannel dst(ISize{1, 1}, ElementType::UInt8);
        transformChannel(source, dst, source.rect(), dst.rect(), DAffineTransform(1, 0, 0, 0, 1, 0, shifts[k], 0, 1), 0,
                         nullptr);
        EXPECT_EQ(read<uint8_t>(dst)[0], want[k]) << k;
    }
}

// Bad transforms give the background over the rectangle at once; a huge one
// that lands far outside the source too, and a huge shrink averages the
// whole source without overflowing its sums.
TEST(ChannelTransform, DegenerateTransformsGiveTheBackground)
{
    const int w = 300, h = 200;
    const DataChannel source = channelOf(picture<uint16_t>(w, h), w, h);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const DAffineTransform cases[] = {
        DAffineTransform(0, 0, 0, 0, 0, 0, 5, 5, 1),             // singular
        DAffineTransform(1e-9, 0, 0, 0, 1e-9, 0, 5, 5, 1),       // |det| below the threshold
        DAffineTransform(nan, 0, 0, 0, 1, 0, 0, 0, 1),           // not finite
        DAffineTransform(1, 0, 0, 0, 1, 0, inf, 0, 1),           // not finite
        DAffineTransform(1, 0, 0, 0, 1, 0, 1e300, -1e300, 1),    // far outside
        DAffineTransform(1, 0, 0.5, 0, 1, 0.5, 0, 0, -1e-300),   // beyond the horizon
    };
    for (int kind = 0; kind <= 2; ++kind)
        for (const DAffineTransform& m : cases) {
            DataChannel dst(ISize{w, h}, ElementType::UInt16);
            const uint16_t seven = 7;
            dst.fillRect(dst.rect(), &seven);
            transformChannel(source, dst, source.rect(), dst.rect(), m, kind, nullptr);
            for (uint16_t v : read<uint16_t>(dst))
                ASSERT_EQ(v, 0) << kind;
        }
    // A 65536-times shrink of a full-valued 16-bit source: one box of all
    // samples, whose 32-bit sum would wrap.
    const int big = 1024;
    std::vector<uint16_t> full(size_t(big) * big, 65535);
    full[0] = 65534; // not uniform, so the boxes are summed
    const DataChannel bright = channelOf(full, big, big);
    DataChannel dst(ISize{1, 1}, ElementType::UInt16);
    bilinearTransform<uint16_t>(bright, dst, bright.rect(), dst.rect(), DAffineTransform(1024, 0, 0, 0, 1024, 0, 0, 0, 1),
                                nullptr, 0);
    EXPECT_GE(read<uint16_t>(dst)[0], 30000); // half covered at the corner, never a wrapped sum
    std::vector<uint64_t> sums;
    std::vector<uint16_t> block(size_t(512) * 512, 65535);
    boxReduce<uint16_t>(512, 512, 512, 512, block.data(), sums);
    EXPECT_EQ(block[0], 65535);
    std::vector<uint8_t> small = {3, 3, 3, 4, 9};
    std::vector<uint64_t> sums8;
    boxReduce<uint8_t>(2, 2, 5, 1, small.data(), sums8); // boxes of 2 x 1: 3, 3, 9
    EXPECT_EQ(small[0], 3);
    EXPECT_EQ(small[1], 3);
    EXPECT_EQ(small[2], 9);
}

// Box means against a double-precision mean of each box, for box sizes and
// picture sizes that leave narrower last columns and rows: integer means
// truncate exactly, float means are within rounding.
TEST(ChannelTransform, BoxMeansEqualTheMeanOfEachBox)
{
    std::mt19937 rng(5);
    const struct {
        int bx, by, w, h;
    } cases[] = {{1, 1, 9, 4}, {2, 2, 17, 9}, {2, 3, 64, 10}, {3, 2, 29, 7}, {7, 5, 50, 23}, {64, 1, 130, 2}, {1, 4, 3, 13}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bx << "x" << c.by << " over " << c.w << "x" << c.h);
        const int gw = (c.w + c.bx - 1) / c.bx, gh = (c.h + c.by - 1) / c.by;
        auto mean = [&](const auto& v, int k, int l) {
            double sum = 0;
            int n = 0;
            for (int y = l * c.by; y < std::min(c.h, (l + 1) * c.by); ++y)
                for (int x = k * c.bx; x < std::min(c.w, (k + 1) * c.bx); ++x, ++n)
                    sum += double(v[size_t(y) * c.w + x]);
            return sum / n;
        };
        std::vector<uint8_t> v8(size_t(c.w) * c.h);
        std::vector<uint16_t> v16(v8.size());
        std::vector<float> vf(v8.size());
        for (size_t i = 0; i < v8.size(); ++i) {
            v8[i] = uint8_t(rng());
            v16[i] = uint16_t(rng());
            vf[i] = float(rng() % 100000) / 100000.0f;
        }
        const std::vector<uint8_t> in8 = v8;
        const std::vector<uint16_t> in16 = v16;
        const std::vector<float> inf = vf;
        std::vector<uint64_t> sums;
        std::vector<float> fsums;
        boxReduce<uint8_t>(c.bx, c.by, c.w, c.h, v8.data(), sums);
        boxReduce<uint16_t>(c.bx, c.by, c.w, c.h, v16.data(), sums);
        boxReduce<float>(c.bx, c.by, c.w, c.h, vf.data(), fsums);
        for (int l = 0; l < gh; ++l)
            for (int k = 0; k < gw; ++k) {
                const size_t at = size_t(l) * gw + k;
                ASSERT_EQ(v8[at], uint8_t(std::floor(mean(in8, k, l)))) << k << "," << l;
                ASSERT_EQ(v16[at], uint16_t(std::floor(mean(in16, k, l)))) << k << "," << l;
                ASSERT_NEAR(vf[at], mean(inf, k, l), 1e-6) << k << "," << l;
            }
    }
}

// A tile over a uniform source area becomes one shared uniform tile, even
// beside resampled neighbours.
TEST(ChannelTransform, UniformSourceAreasGiveUniformTiles)
{
    const int w = 256, h = 256;
    std::vector<uint8_t> src(size_t(w) * h, 90);
    for (int y = 0; y < h; ++y)
        for (int x = 160; x < w; ++x)
            src[size_t(y) * w + x] = uint8_t(x + y);
    const DataChannel source = channelOf(src, w, h);
    for (int kind = 0; kind <= 2; ++kind) {
        DataChannel dst(ISize{w, h}, ElementType::UInt8);
        transformChannel(source, dst, source.rect(), dst.rect(), DAffineTransform(1, 0, 0, 0, 1, 0, 0.25, 0.5, 1), kind,
                         nullptr);
        uint8_t value = 0;
        EXPECT_TRUE(dst.isUniform(IRect{64, 64, 128, 128}, &value)) << kind;
        EXPECT_EQ(value, 90);
        EXPECT_FALSE(dst.isUniform(IRect{192, 0, 256, 64}, &value)) << kind;
    }
}

// A cancel flag set before the walk stops it after the first resampled tile:
// false, and the rest keeps the background.
TEST(ChannelTransform, CancellationStopsTheWalk)
{
    const int w = 512, h = 512;
    const DataChannel source = channelOf(picture<uint8_t>(w, h), w, h);
    for (int kind = 0; kind <= 2; ++kind) {
        ProgressData progress;
        progress.setCanceled(true);
        DataChannel dst(ISize{w, h}, ElementType::UInt8);
        const DAffineTransform m = rotationAbout(10, 256, 256);
        bool finished = true;
        if (kind == 0)
            finished = nearestTransform<uint8_t>(source, dst, source.rect(), dst.rect(), m, &progress, 0);
        else if (kind == 1)
            finished = bilinearTransform<uint8_t>(source, dst, source.rect(), dst.rect(), m, &progress, 0);
        else
            finished = bicubicTransform<uint8_t>(source, dst, source.rect(), dst.rect(), m, &progress, 0, true);
        EXPECT_FALSE(finished) << kind;
        const std::vector<uint8_t> got = read<uint8_t>(dst);
        int written = 0;
        for (uint8_t v : got)
            written += v != 0;
        EXPECT_LT(written, w * h / 2) << kind;
    }
}

} // namespace ChannelTransformTestFile
