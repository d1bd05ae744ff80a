// The multi-channel Gaussian blur: masked channels against a double-precision
// convolution of the three-box kernel, unmasked channels copied, the alpha
// (weight) channel rule blur(c x a) / blur(a), clamping, in-place use, the
// copy-only cases and cancellation.

#include "datastorage/core/ProgressData.h"
#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/blur/InterleavedGaussianBlur.h"
#include "tests/datastorage/blur/ReferenceBlur.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace InterleavedGaussianBlurTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr float kUnset = -777.0f;

struct Image {
    int w, h, c, stride; // stride in pixels
    std::vector<float> data;

    Image(int width, int height, int channels, int rowStride, unsigned seed, float lo = 0.0f, float hi = 1.0f)
        : w(width), h(height), c(channels), stride(rowStride), data(size_t(rowStride) * height * channels)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> dist(lo, hi);
        for (float& v : data)
            v = dist(rng);
    }
    float& at(int x, int y, int k) { return data[(size_t(y) * stride + x) * c + k]; }
    float at(int x, int y, int k) const { return data[(size_t(y) * stride + x) * c + k]; }
    std::vector<double> channel(int k) const
    {
        std::vector<double> p(size_t(w) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                p[size_t(y) * w + x] = at(x, y, k);
        return p;
    }
};

void blur(const Image& src, Image& dst, std::vector<unsigned char> mask, float sx, float sy, const IRect& rect,
          bool clamp = false, int alpha = -1, ProgressData* progress = nullptr)
{
    BoxBlurBuffers<float> buffers({src.w, src.h}, IRect());
    gaussianBlurInterleaved(src.data.data(), src.stride, dst.data.data(), dst.stride, src.c, mask.data(), {sx, sy},
                            nullptr, buffers, rect, {src.w, src.h}, progress, clamp, alpha);
}

TEST(InterleavedGaussianBlur, MaskedChannelsBlurredUnmaskedCopied)
{
    const Image src(90, 70, 3, 100, 1);
    Image dst(90, 70, 3, 95, 2);
    std::fill(dst.data.begin(), dst.data.end(), kUnset);
    const IRect rect{10, 5, 80, 60};
    blur(src, dst, {1, 0, 1}, 2.5f, 1.0f, rect);
    const FastGaussBlur params(3, 2.5f, 1.0f);
    for (int k : {0, 2}) {
        const std::vector<double> ref = Pelor::Test::convolve2D(src.channel(k), src.w, src.h, params);
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x) {
                if (rect.contains(x, y))
                    ASSERT_NEAR(dst.at(x, y, k), ref[size_t(y) * src.w + x], 2e-5) << x << "," << y;
                else
                    ASSERT_EQ(dst.at(x, y, k), kUnset);
            }
    }
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x)
            ASSERT_EQ(dst.at(x, y, 1), src.at(x, y, 1)); // the whole image

    // In place: the same values, the unmasked channel untouched.
    Image same = src;
    blur(same, same, {1, 0, 1}, 2.5f, 1.0f, rect);
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(same.at(x, y, k), k == 1 ? src.at(x, y, 1) : dst.at(x, y, k));
}

TEST(InterleavedGaussianBlur, CopyOnlyCases)
{
    const Image src(40, 30, 3, 44, 3);
    const IRect rect{5, 5, 10, 10};
    // Zero sigmas: the same buffer stays, another gets every channel of the
    // whole image (not only the rectangle).
    for (std::vector<unsigned char> mask : {std::vector<unsigned char>{1, 1, 1}, std::vector<unsigned char>{0, 0, 0}}) {
        Image same = src;
        blur(same, same, mask, 0.0f, 0.0f, rect);
        EXPECT_EQ(same.data, src.data);
        Image other(40, 30, 3, 44, 4);
        blur(src, other, mask, 0.0f, 0.0f, rect);
        for (int y = 0; y < src.h; ++y)
            for (int x = 0; x < src.w; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(other.at(x, y, k), src.at(x, y, k));
    }
    // A zero mask without alpha copies everything even with sigmas.
    Image other(40, 30, 3, 44, 5);
    blur(src, other, {0, 0, 0}, 3.0f, 3.0f, rect);
    for (int y = 0; y < src.h; ++y)
        for (int x = 0; x < src.w; ++x)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(other.at(x, y, k), src.at(x, y, k));
}

TEST(InterleavedGaussianBlur, SigmaAlongXOnly)
{
    const Image src(70, 50, 1, 70, 6);
    Image dst(70, 50, 1, 70, 7);
    blur(src, dst, {1}, 2.0f, 0.0f, {0, 0, 70, 50});
    const FastGaussBlur params(3, 2.0f, 0.0f);
    const std::vector<double> ref = Pelor::Test::convolve(src.channel(0), 70, 50, params.x, false);
    for (size_t i = 0; i < ref.size(); ++i)
        ASSERT_NEAR(dst.data[i], ref[i], 1e-5);
}

// blur(c x a) / blur(a); with the alpha unmasked, blur(c x a) / a.
TEST(InterleavedGaussianBlur, AlphaChannelWeightsTheColours)
{
    const int w = 60, h = 50, a = 1;
    Image src(w, h, 3, w, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            src.at(x, y, a) = x < 20 ? 0.0f : float(x) / float(w);
    const IRect rect{0, 0, w, h};
    const FastGaussBlur params(3, 3.0f, 2.0f);
    const std::vector<double> alpha = src.channel(a);
    const std::vector<double> blurredAlpha = Pelor::Test::convolve2D(alpha, w, h, params);
    for (bool alphaMasked : {true, false}) {
        SCOPED_TRACE(alphaMasked);
        Image dst(w, h, 3, w, 9);
        blur(src, dst, {1, static_cast<unsigned char>(alphaMasked), 1}, 3.0f, 2.0f, rect, false, a);
        for (int k : {0, 2}) {
            std::vector<double> weighted = src.channel(k);
            for (size_t i = 0; i < weighted.size(); ++i)
                weighted[i] *= alpha[i];
            const std::vector<double> num = Pelor::Test::convolve2D(weighted, w, h, params);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * w + x;
                    const double d = alphaMasked ? blurredAlpha[i] : alpha[i];
                    const double expected = std::abs(d) > 1e-6 ? num[i] / d : num[i];
                    // The quotient magnifies the sums' rounding where alpha is small.
                    ASSERT_NEAR(dst.at(x, y, k), expected, 2e-5 / std::max(std::abs(d), 1e-2)) << x << "," << y;
                }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                ASSERT_NEAR(dst.at(x, y, a), alphaMasked ? blurredAlpha[i] : alpha[i], 2e-5);
            }
    }
}

// Row strides wider than the image: the divisor is read where the blurred
// alpha was written, so the result is the same as with packed rows.
TEST(InterleavedGaussianBlur, AlphaWithWideRowsMatchesPackedRows)
{
    const int w = 50, h = 40;
    const Image packed(w, h, 2, w, 21);
    Image wide(w, h, 2, w + 13, 22);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 2; ++k)
                wide.at(x, y, k) = packed.at(x, y, k);
    Image packedOut(w, h, 2, w, 23), wideOut(w, h, 2, w + 7, 24);
    blur(packed, packedOut, {1, 1}, 2.0f, 3.0f, {0, 0, w, h}, false, 1);
    blur(wide, wideOut, {1, 1}, 2.0f, 3.0f, {0, 0, w, h}, false, 1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < 2; ++k)
                ASSERT_EQ(wideOut.at(x, y, k), packedOut.at(x, y, k)) << x << "," << y << "," << k;
}

TEST(InterleavedGaussianBlur, AlphaZeroGivesZeroAndAlphaOneTheUnweightedBlur)
{
    Image src(50, 40, 4, 50, 10);
    for (float value : {0.0f, 1.0f}) {
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x)
                src.at(x, y, 3) = value;
        Image weighted(50, 40, 4, 50, 11), plain(50, 40, 4, 50, 12);
        blur(src, weighted, {1, 1, 1, 1}, 2.0f, 2.0f, {0, 0, 50, 40}, false, 3);
        blur(src, plain, {1, 1, 1, 1}, 2.0f, 2.0f, {0, 0, 50, 40}, false, -1);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 50; ++x)
                for (int k = 0; k < 3; ++k)
                    ASSERT_NEAR(weighted.at(x, y, k), value * plain.at(x, y, k), 1e-5);
    }
    // A single channel never counts as alpha.
    const Image one(30, 20, 1, 30, 13);
    Image a(30, 20, 1, 30, 14), b(30, 20, 1, 30, 15);
    blur(one, a, {1}, 2.0f, 2.0f, {0, 0, 30, 20}, false, 0);
    blur(one, b, {1}, 2.0f, 2.0f, {0, 0, 30, 20}, false, -1);
    EXPECT_EQ(a.data, b.data);
}

TEST(InterleavedGaussianBlur, ClampLimitsBlurredChannelsAndAlphaNotCopiedOnes)
{
    const Image src(40, 40, 3, 40, 16, -1.0f, 2.0f);
    Image dst(40, 40, 3, 40, 17);
    blur(src, dst, {1, 0, 1}, 1.0f, 1.0f, {0, 0, 40, 40}, true, 2);
    bool copiedOutside = false;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            ASSERT_GE(dst.at(x, y, 0), 0.0f);
            ASSERT_LE(dst.at(x, y, 0), 1.0f);
            ASSERT_GE(dst.at(x, y, 2), 0.0f);
            ASSERT_LE(dst.at(x, y, 2), 1.0f);
            ASSERT_EQ(dst.at(x, y, 1), src.at(x, y, 1));
            copiedOutside |= src.at(x, y, 1) < 0.0f || src.at(x, y, 1) > 1.0f;
        }
    EXPECT_TRUE(copiedOutside);
}

TEST(InterleavedGaussianBlur, CancelledBeforeTheCallWritesNothing)
{
    const Image src(64, 64, 3, 64, 18);
    Image dst(64, 64, 3, 64, 19);
    std::fill(dst.data.begin(), dst.data.end(), kUnset);
    ProgressData progress;
    progress.setCanceled(true);
    blur(src, dst, {1, 1, 1}, 2.0f, 2.0f, {0, 0, 64, 64}, false, 1, &progress);
    for (float v : dst.data)
        ASSERT_EQ(v, kUnset);
}

TEST(InterleavedGaussianBlur, TinyImagesAndBadArguments)
{
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 9}, std::pair{9, 1}, std::pair{0, 5}}) {
        const Image src(w, h, 3, std::max(w, 1), 20);
        Image dst = src;
        blur(src, dst, {1, 1, 1}, 1.5f, 1.5f, {0, 0, w, h});
        if (w == 1 && h == 1) {
            for (size_t i = 0; i < dst.data.size(); ++i)
                ASSERT_NEAR(dst.data[i], src.data[i], 1e-6); // one pixel repeats itself
        }
    }
    std::vector<float> buf(100, 0.0f);
    BoxBlurBuffers<float> buffers({10, 10}, IRect());
    const unsigned char mask[3] = {1, 1, 1};
    EXPECT_THROW(gaussianBlurInterleaved(buf.data(), 5, buf.data(), 10, 1, mask, {1, 1}, nullptr, buffers,
                                         {0, 0, 10, 10}, {10, 10}, nullptr, false, -1),
                 std::invalid_argument);
    EXPECT_THROW(gaussianBlurInterleaved(buf.data(), 10, buf.data(), 10, 0, mask, {1, 1}, nullptr, buffers,
                                         {0, 0, 10, 10}, {10, 10}, nullptr, false, -1),
                 std::invalid_argument);
}

} // namespace

} // namespace InterleavedGaussianBlurTestFile
