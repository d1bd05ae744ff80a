// The stencil's median, lightness, bicubic rescale, box mean and guided
// filter against OpenCV's medianBlur, brute-force medians and small
// double-precision references written here from the formulas; worker-count
// independence, edges, progress and cancellation.

#include "filter/styles/stencil/BoxFilter.h"
#include "filter/styles/stencil/FastSmartBlur.h"
#include "filter/styles/stencil/GetLuminance.h"
#include "filter/styles/stencil/MedianRectangleFilter.h"
#include "filter/styles/stencil/ScalingFloat.h"
#include "filter/styles/stencil/StencilJobs.h"

#include "StencilTestSupport.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace StencilTest;
using Pelor::DataStorage::PixelFormat;
namespace ChannelId = Pelor::DataStorage::ChannelId;
namespace ElementType = Pelor::DataStorage::ElementType;

namespace {

// Median of the clamped window, brute force.
std::vector<uint8_t> bruteMedian(int w, int h, int rx, int ry, int channels, int skipped,
                                 const std::vector<uint8_t>& src, std::vector<uint8_t> dst)
{
    // One buffer serves every pixel and channel: clear() empties it but keeps its capacity, so the
    // quadruple loop does not allocate anew for each sample.
    std::vector<uint8_t> window;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < channels; ++c) {
                // A skipped value of -1 matches no channel, so all of them are filtered. The
                // skipped channel keeps whatever bytes the caller passed in dst, which is why dst
                // comes in by value with its starting contents.
                if (c == skipped)
                    continue;
                window.clear();
                for (int dy = -ry; dy <= ry; ++dy)
                    for (int dx = -rx; dx <= rx; ++dx) {
                        // Clamping repeats border pixels, so each window has (2rx+1)(2ry+1)
                        // entries even when it is larger than the image, and repeated pixels count
                        // once per repeat.
                        const int yy = std::clamp(y + dy, 0, h - 1), xx = std::clamp(x + dx, 0, w - 1);
                        window.push_back(src[(size_t(yy) * size_t(w) + size_t(xx)) * size_t(channels) + size_t(c)]);
                    }
                // The entry count is a product of two odd numbers, so index size/2 is the true
                // middle: with rx 2 and ry 5 there are 55 entries and index 27 has 27 on either
                // side. nth_element places that entry without a full sort.
                std::nth_element(window.begin(), window.begin() + long(window.size() / 2), window.end());
                dst[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(c)] = window[window.size() / 2];
            }
    return dst;
}

// Boxes of flat colour with noise, so that medians are not all alike.
std::vector<uint8_t> blotchyImage(int w, int h, unsigned seed)
{
    // All four channels start as noise; the flat blocks below overwrite only the first three, so
    // the fourth stays random everywhere.
    std::vector<uint8_t> img = randomBytes(size_t(w) * size_t(h) * 4, seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (((x / 5) + (y / 4)) % 3 == 0)
                for (int c = 0; c < 3; ++c)
                    img[(size_t(y) * size_t(w) + size_t(x)) * 4 + size_t(c)] = uint8_t(60 * c + 20);
    return img;
}

// The sRGB decoding curve for a channel value in 0..1: a power law above the threshold and a
// straight line near black.
double srgbToLinear(double c) { return c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92; }

double referenceLightness(int r, int g, int b)
{
    const double Y = 0.2126 * srgbToLinear(r / 255.0) + 0.7152 * srgbToLinear(g / 255.0) +
                     0.0722 * srgbToLinear(b / 255.0);
    // The linear branch avoids the steep cube root near zero and meets it at the threshold: both
    // give about 0.2069 at Y = 0.008856.
    const double f = Y > 0.008856 ? std::cbrt(Y) : 7.787 * Y + 0.13793103;
    // Black gives 1.16 * 0.13793103 - 0.16, a few billionths below zero through the rounded
    // constant, so the lower clamp is what makes it exactly 0.
    return std::clamp(1.16 * f - 0.16, 0.0, 1.0);
}

// Cubic through four equally spaced samples for t in 0..1. It yields p1 at t = 0 and p2 at t = 1;
// p0 and p3 only shape the slopes, so results can overshoot the range of the samples.
double catmullRom(double p0, double p1, double p2, double p3, double t)
{
    return p1 + 0.5 * t * (p2 - p0) + t * t * (p0 - 2.5 * p1 + 2 * p2 - 0.5 * p3) +
           t * t * t * (-0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3);
}

// Samples the source at i * sh / dh and j * sw / dw, without a half-pixel shift, so output pixel 0
// falls exactly on source pixel 0.
std::vector<double> referenceScaling(int sw, int sh, const std::vector<float>& src, int dw, int dh)
{
    std::vector<double> out(size_t(dw) * size_t(dh));
    auto at = [&](int x, int y) {
        // The four-tap kernel reaches one pixel before and two after the position, so indices from
        // -1 to sw + 1 occur and must be clamped to the border. This also lets a 1 x 1 source
        // work.
        return double(src[size_t(std::clamp(y, 0, sh - 1)) * size_t(sw) + size_t(std::clamp(x, 0, sw - 1))]);
    };
    for (int i = 0; i < dh; ++i)
        for (int j = 0; j < dw; ++j) {
            // The position is formed in double precision and rounded to float.
            const double y = double(float(double(sh) / dh * i));
            const double x = double(float(double(sw) / dw * j));
            // Positions are never negative, so truncation equals floor. Going from 32 to 17
            // columns, j = 1 lands at 1.882: ix is 1 and the fraction 0.882.
            const int iy = int(y), ix = int(x);
            double v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = catmullRom(at(ix - 1, iy - 1 + k), at(ix, iy - 1 + k), at(ix + 1, iy - 1 + k),
                                  at(ix + 2, iy - 1 + k), x - ix);
            // The four row results are interpolated vertically with the same cubic, so the kernel
            // is separable and covers 4 x 4 source pixels.
            out[size_t(i) * size_t(dw) + size_t(j)] = catmullRom(v[0], v[1], v[2], v[3], y - iy);
        }
    return out;
}

// Box mean with the effective radius rule, brute force.
std::vector<double> referenceBox(int radius, int w, int h, const std::vector<double>& src)
{
    // The radius is capped by the shorter side: radius 10 on 9 x 30 becomes min(15, 4) - 1 = 3. A
    // 3 x 3 plane gives 0 and a plane one pixel wide gives -1, and both are then returned
    // unchanged.
    const int r = std::min(radius, std::min(h / 2, w / 2) - 1);
    if (r < 1)
        return src;
    std::vector<double> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Here the window shrinks at the border instead of repeating pixels, and the sum is
            // divided by the pixels really inside: a corner with r = 2 averages 9 values, not 25.
            double sum = 0;
            int count = 0;
            for (int yy = std::max(y - r, 0); yy <= std::min(y + r, h - 1); ++yy)
                for (int xx = std::max(x - r, 0); xx <= std::min(x + r, w - 1); ++xx, ++count)
                    sum += src[size_t(yy) * size_t(w) + size_t(xx)];
            out[size_t(y) * size_t(w) + size_t(x)] = sum / count;
        }
    return out;
}

// Guided filter with the image as its own guide: each window fits a line a * I + b, and the output
// uses the averaged coefficients. eps must be positive here, because a flat window with eps 0
// would divide zero by zero.
std::vector<double> referenceGuided(int w, int h, int radius, double eps, const std::vector<float>& in)
{
    const std::vector<double> I(in.begin(), in.end());
    std::vector<double> II(I.size());
    for (size_t i = 0; i < I.size(); ++i)
        II[i] = I[i] * I[i];
    const std::vector<double> mI = referenceBox(radius, w, h, I), mII = referenceBox(radius, w, h, II);
    std::vector<double> a(I.size()), b(I.size());
    for (size_t i = 0; i < I.size(); ++i) {
        // The mean of squares minus the squared mean can come out slightly negative through
        // rounding; the max keeps the denominator at eps or more.
        const double var = std::max(mII[i] - mI[i] * mI[i], 0.0) + eps;
        // The ratio decides between keeping and smoothing. With eps 0.01, a variance of 0.09 gives
        // a = 0.9 and nearly keeps the pixel, while a variance near 0 gives a near 0 and b near
        // the mean.
        a[i] = (mII[i] - mI[i] * mI[i]) / var;
        b[i] = mI[i] - a[i] * mI[i];
    }
    // Each pixel lies in many windows with different fits, so the coefficients are averaged by the
    // same box before use.
    const std::vector<double> mA = referenceBox(radius, w, h, a), mB = referenceBox(radius, w, h, b);
    std::vector<double> out(I.size());
    for (size_t i = 0; i < I.size(); ++i)
        out[i] = std::clamp(mA[i] * I[i] + mB[i], 0.0, 1.0);
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// Median

struct MedianCase {
    // r is a radius; OpenCV takes the full window width, 2r + 1.
    int w, h, r;
};

class StencilMedianVsOpenCv : public ::testing::TestWithParam<MedianCase> {};

TEST_P(StencilMedianVsOpenCv, SquareWindowWithReplicatedBorder)
{
    const MedianCase c = GetParam();
    const std::vector<uint8_t> src = blotchyImage(c.w, c.h, unsigned(c.w * 7 + c.r));
    // The fill value marks bytes the filter has not written, which lets the loop below prove that
    // channel 3 is left alone.
    std::vector<uint8_t> dst(src.size(), 0xAB);
    Stencil::MedianRectangleFilter(c.w, c.h, c.r, c.r, 4, 3, src.data(), dst.data(), nullptr);
    // The Mat wraps the source bytes without copying them. Its constructor wants a non-const
    // pointer, and medianBlur only reads its input, so the const_cast changes nothing. src must
    // outlive the Mat.
    cv::Mat in(c.h, c.w, CV_8UC4, const_cast<uint8_t*>(src.data())), out;
    cv::medianBlur(in, out, 2 * c.r + 1);
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                const uint8_t ours = dst[(size_t(y) * size_t(c.w) + size_t(x)) * 4 + size_t(ch)];
                // OpenCV filters all four channels, so its alpha is no reference; channel 3 is
                // compared with the fill value instead.
                if (ch == 3)
                    ASSERT_EQ(ours, 0xAB) << "alpha written at " << x << "," << y;
                else
                    ASSERT_EQ(ours, out.at<cv::Vec4b>(y, x)[ch]) << x << "," << y << " channel " << ch;
            }
}

// The radii give window widths of 3, 5, 7, 15 and 9.
INSTANTIATE_TEST_SUITE_P(Sizes, StencilMedianVsOpenCv,
                         ::testing::Values(MedianCase{37, 23, 1}, MedianCase{64, 48, 2}, MedianCase{31, 29, 3},
                                           MedianCase{40, 33, 7}, MedianCase{16, 70, 4}));

TEST(StencilMedian, RectangularWindowsAndThinImagesMatchBruteForce)
{
    // The cases include windows larger than the image, such as 25 x 25 on 5 x 5, and a radius of 0
    // in one direction only, which still takes a median along the other.
    struct Case {
        int w, h, rx, ry, channels, skipped;
    } cases[] = {{23, 17, 2, 5, 4, 3}, {23, 17, 6, 1, 3, -1}, {1, 30, 3, 3, 4, 3}, {30, 1, 2, 4, 4, 0},
                 {1, 1, 4, 4, 4, 3},   {2, 9, 0, 3, 1, -1},   {5, 5, 12, 12, 2, 1}};
    for (const Case& c : cases) {
        const std::vector<uint8_t> src = randomBytes(size_t(c.w * c.h * c.channels), unsigned(c.w + 31 * c.h));
        std::vector<uint8_t> dst(src.size(), 0x5A);
        Stencil::MedianRectangleFilter(c.w, c.h, c.rx, c.ry, c.channels, c.skipped, src.data(), dst.data(), nullptr);
        // Both buffers start with the same fill, so comparing whole vectors also checks that the
        // skipped channel was not touched.
        EXPECT_EQ(dst, bruteMedian(c.w, c.h, c.rx, c.ry, c.channels, c.skipped, src,
                                   std::vector<uint8_t>(src.size(), 0x5A)))
            << c.w << "x" << c.h << " r " << c.rx << "," << c.ry;
    }
}

TEST(StencilMedian, InPlaceKeepsTheSkippedChannelAndSmallRadiiCopy)
{
    const int w = 21, h = 13;
    std::vector<uint8_t> img = blotchyImage(w, h, 5);
    // The call below overwrites img, so the reference needs the untouched pixels. They also serve
    // as its starting dst, since in place the skipped channel must keep its source bytes.
    const std::vector<uint8_t> original = img;
    Stencil::MedianRectangleFilter(w, h, 2, 2, 4, 3, img.data(), img.data(), nullptr);
    EXPECT_EQ(img, bruteMedian(w, h, 2, 2, 4, 3, original, original));

    // Radius below 1: a copy of every channel but the skipped one.
    std::vector<uint8_t> dst(original.size(), 7);
    Stencil::MedianRectangleFilter(w, h, 0, -4, 4, 3, original.data(), dst.data(), nullptr);
    for (size_t i = 0; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], i % 4 == 3 ? 7 : original[i]);

    // A single-colour image keeps its colour; five 0 and four 255 in a 3 x 3
    // window give 0, four 0 and five 255 give 255.
    std::vector<uint8_t> grid = {0, 255, 0, 255, 0, 255, 0, 255, 0};
    std::vector<uint8_t> out(9);
    Stencil::MedianRectangleFilter(3, 3, 1, 1, 1, -1, grid.data(), out.data(), nullptr);
    // Only the centre pixel has a 3 x 3 window without repeated border pixels, so only there do
    // the counts of 0 and 255 follow directly from the grid.
    EXPECT_EQ(out[4], 0);
    grid = {255, 0, 255, 0, 255, 0, 255, 0, 255};
    Stencil::MedianRectangleFilter(3, 3, 1, 1, 1, -1, grid.data(), out.data(), nullptr);
    EXPECT_EQ(out[4], 255);
}

TEST(StencilMedian, ProgressAndCancellation)
{
    const int w = 12, h = 10;
    const std::vector<uint8_t> src = randomBytes(size_t(w * h * 4), 9);
    CountingProgress progress;
    std::vector<uint8_t> dst(src.size(), 0);
    Stencil::MedianRectangleFilter(w, h, 1, 1, 4, 3, src.data(), dst.data(), &progress);
    // One step per row, not per pixel or channel.
    EXPECT_EQ(progress.steps, h);
    EXPECT_EQ(progress.total(), h);

    // Cancelled before the start with one worker: the first row is written,
    // the rest keeps its bytes, and the call returns normally.
    Stencil::WorkerLimit one(1);
    CountingProgress cancelled;
    cancelled.setCanceled(true);
    std::fill(dst.begin(), dst.end(), 0xEE);
    Stencil::MedianRectangleFilter(w, h, 1, 1, 4, 3, src.data(), dst.data(), &cancelled);
    // The reference covers the whole image, but only its first 48 bytes, one row of 12 pixels, are
    // compared; the skipped channel in that row holds 0xEE on both sides.
    const std::vector<uint8_t> full = bruteMedian(w, h, 1, 1, 4, 3, src, std::vector<uint8_t>(src.size(), 0xEE));
    for (size_t i = 0; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], i < size_t(w * 4) ? full[i] : 0xEE) << i;
    // The row that was still written is not reported as a step.
    EXPECT_EQ(cancelled.steps, 0);
}

// ---------------------------------------------------------------------------
// Lightness

TEST(StencilLuminance, MatchesTheFormulaForGreysAndColours)
{
    // Row 0 holds each of the 256 grey levels once; the other two rows hold random colours.
    const int w = 256, h = 3;
    std::vector<uint8_t> img(size_t(w * h * 4));
    std::mt19937 rng(3);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            uint8_t* p = &img[(size_t(y) * w + size_t(x)) * 4];
            if (y == 0) {
                p[0] = p[1] = p[2] = uint8_t(x);
            } else {
                p[0] = uint8_t(rng() >> 24);
                p[1] = uint8_t(rng() >> 24);
                p[2] = uint8_t(rng() >> 24);
            }
            // Alpha is random, so a result that depended on it would miss the reference.
            p[3] = uint8_t(rng() >> 24);
        }
    // -1 lies outside the valid range, so an entry left unwritten fails the comparison.
    std::vector<float> L(size_t(w * h), -1.0f);
    Stencil::GetLuminance(w, h, img.data(), L.data(), rgba(), nullptr);
    for (size_t i = 0; i < L.size(); ++i)
        ASSERT_NEAR(L[i], referenceLightness(img[i * 4], img[i * 4 + 1], img[i * 4 + 2]), 2e-6) << i;
    EXPECT_EQ(L[0], 0.0f);
    EXPECT_NEAR(L[255], 1.0f, 1e-6);

    // Pure red and green; blue, green, red and alpha order in memory.
    const PixelFormat bgra({ChannelId::Blue, ChannelId::Green, ChannelId::Red, ChannelId::Alpha}, ElementType::UInt8);
    // Two pixels in the order blue, green, red, alpha: the first is pure red, the second pure
    // green. Mixing up red and blue would give a clearly darker value for the first.
    const uint8_t colours[] = {0, 0, 255, 9, 0, 255, 0, 9};
    float out[2];
    Stencil::GetLuminance(2, 1, colours, out, bgra, nullptr);
    // Pure red has Y = 0.2126, whose cube root is 0.597, and 1.16 * 0.597 - 0.16 is about 0.532.
    EXPECT_NEAR(out[0], 0.532, 0.001);
    EXPECT_NEAR(out[1], 0.877, 0.001);

    // No red channel: the plane is left as it was.
    const PixelFormat grey({ChannelId::Green, ChannelId::Blue}, ElementType::UInt8);
    out[0] = 42.0f;
    Stencil::GetLuminance(1, 1, colours, out, grey, nullptr);
    EXPECT_EQ(out[0], 42.0f);
}

// ---------------------------------------------------------------------------
// Bicubic rescale

TEST(StencilScalingFloat, MatchesTheCatmullRomReference)
{
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {{32, 32, 17, 45}, {32, 32, 64, 64}, {13, 7, 5, 3}, {1, 1, 4, 4}, {3, 40, 11, 9}, {32, 32, 32, 32}};
    for (const Case& c : cases) {
        const std::vector<float> src = randomPlane(c.sw, c.sh, unsigned(c.sw + c.dw));
        std::vector<float> dst(size_t(c.dw * c.dh), -9.0f);
        Stencil::ScalingFloat(c.sw, c.sh, src.data(), c.dw, c.dh, dst.data(), nullptr);
        const std::vector<double> ref = referenceScaling(c.sw, c.sh, src, c.dw, c.dh);
        for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_NEAR(dst[i], ref[i], 1e-5) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << i;
        // At equal sizes each position is a whole number and the fraction is 0, so the cubic
        // reduces to p1 and the copy must be exact, not merely close.
        if (c.sw == c.dw && c.sh == c.dh) {
            EXPECT_EQ(dst, src);
        }
    }
    // Halving samples the even source pixels exactly.
    const std::vector<float> src = randomPlane(20, 10, 8);
    std::vector<float> half(50);
    Stencil::ScalingFloat(20, 10, src.data(), 10, 5, half.data(), nullptr);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 10; ++j)
            EXPECT_EQ(half[size_t(i * 10 + j)], src[size_t(2 * i * 20 + 2 * j)]);
    // An empty source gives zeros.
    Stencil::ScalingFloat(0, 5, src.data(), 10, 5, half.data(), nullptr);
    // half still holds the previous result here, so a zero shows that the call really wrote to the
    // destination.
    EXPECT_EQ(half[7], 0.0f);
}

// ---------------------------------------------------------------------------
// Box mean and guided filter

TEST(StencilBoxFilter, MatchesTheBruteForceMeanAtEveryWorkerCount)
{
    // The radius cap turns 10 on 9 x 30 into 3, and makes 3 on 1 x 20 and 2 on 3 x 3 plain copies;
    // the other cases keep their radius.
    struct Case {
        int radius, w, h;
    } cases[] = {{2, 32, 32}, {5, 40, 70}, {10, 9, 30}, {1, 4, 4}, {3, 1, 20}, {2, 3, 3}, {7, 100, 17}};
    for (const Case& c : cases) {
        const std::vector<float> src = randomPlane(c.w, c.h, unsigned(c.radius * 100 + c.w));
        const std::vector<double> ref =
            referenceBox(c.radius, c.w, c.h, std::vector<double>(src.begin(), src.end()));
        std::vector<float> first;
        for (unsigned workers : {1u, 3u, 8u}) {
            // The limit lives for one pass of the loop, so each worker count is set afresh.
            Stencil::WorkerLimit limit(workers);
            std::vector<float> dst(src.size(), -1.0f);
            Stencil::BoxFilter(c.radius, c.w, c.h, src.data(), dst.data());
            for (size_t i = 0; i < dst.size(); ++i)
                ASSERT_NEAR(dst[i], ref[i], 2e-6) << "radius " << c.radius << " " << c.w << "x" << c.h << " at " << i;
            // The single-worker result becomes the reference for the others, which must match it
            // bit for bit. The tolerance above would hide small differences in summation order.
            if (first.empty())
                first = dst;
            EXPECT_EQ(dst, first) << "workers " << workers;
        }
    }
    // A constant plane stays constant everywhere, in place too.
    std::vector<float> flat(33 * 21, 0.3f);
    Stencil::BoxFilter(4, 33, 21, flat.data(), flat.data());
    for (float v : flat)
        EXPECT_NEAR(v, 0.3f, 1e-6);
}

TEST(StencilFastSmartBlur, MatchesTheGuidedFilterReference)
{
    // Noise, and a step edge with noise that the filter must keep.
    std::vector<float> noise = randomPlane(32, 32, 11);
    // Noise of up to 0.05 either way has a variance well below eps and is smoothed, while the 0.6
    // step added below has one well above it and is kept.
    std::vector<float> step = randomPlane(32, 32, 12, -0.05f, 0.05f);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            step[size_t(y * 32 + x)] += x < 15 ? 0.2f : 0.8f;
    for (const std::vector<float>* in : {&noise, &step}) {
        std::vector<float> out(in->size(), -1.0f);
        Stencil::FastSmartBlur(32, 32, 2, 0.01f, in->data(), out.data());
        const std::vector<double> ref = referenceGuided(32, 32, 2, 0.01, *in);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_NEAR(out[i], ref[i], 2e-5) << i;
    }
    // The edge survives: left and right halves stay apart.
    std::vector<float> out(step.size());
    Stencil::FastSmartBlur(32, 32, 2, 0.01f, step.data(), out.data());
    // The two box passes of radius 2 together reach 4 columns. Column 12 thus depends on columns 8
    // to 16 and column 18 on 14 to 22, so both take in pixels from across the step at column 15.
    EXPECT_LT(out[16 * 32 + 12], 0.3f);
    EXPECT_GT(out[16 * 32 + 18], 0.7f);

    // Constant planes stay (clamped), in place; wild input stays in 0..1.
    std::vector<float> flat(15 * 9, 0.4f);
    Stencil::FastSmartBlur(15, 9, 2, 0.01f, flat.data(), flat.data());
    for (float v : flat)
        EXPECT_NEAR(v, 0.4f, 1e-6);
    // A flat plane has no variance, so a is 0 and b is the mean, 1.7; the final clamp brings it to
    // exactly 1.
    std::vector<float> bright(15 * 9, 1.7f);
    Stencil::FastSmartBlur(15, 9, 2, 0.01f, bright.data(), bright.data());
    for (float v : bright)
        EXPECT_EQ(v, 1.0f);
    std::vector<float> wild = randomPlane(20, 20, 13, -3.0f, 4.0f);
    // A NaN pixel together with eps 0 tests the hardest input: NaN spreads through sums, and a
    // flat window would leave no denominator.
    wild[5] = std::nanf("");
    Stencil::FastSmartBlur(20, 20, 2, 0.0f, wild.data(), wild.data());
    // Comparisons with NaN are false, so this check also fails if any NaN is left in the output.
    for (float v : wild)
        EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
}
