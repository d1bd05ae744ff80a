// The final enlargement against a double-precision Keys resampling written
// here from the tap rule (edge samples repeated), the identity at equal size,
// a plain picture staying plain up to its borders, the clamps, the alpha
// bytes, and its progress and cancellation.

#include "filter/styles/watercolour/BicubicEnlargement.h"

#include "datastorage/core/ProgressData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace BicubicEnlargementTestFile {

namespace {

double keys(double t)
{
    const double a = std::fabs(t);
    if (a < 1)
        return (1.5 * a - 2.5) * t * t + 1;
    if (a < 2)
        return (-0.5 * a + 2.5) * t * t - 4 * a + 2;
    return 0;
}

// The taps of output index j: (source index, weight), the four around c
// with the edge samples standing in beyond the ends.
std::vector<std::pair<int, double>> taps(int j, int out, int in)
{
    const double c = std::max(0.0, (j + 0.5) * in / out - 0.5);
    std::vector<std::pair<int, double>> t;
    for (int l = int(c) - 1; l <= int(c) + 2; ++l)
        t.push_back({std::clamp(l, 0, in - 1), keys(c - l)});
    return t;
}

// The enlarged channel values before rounding.
std::vector<double> reference(int rw, int rh, const std::vector<float>& in, int W, int H, int ch)
{
    std::vector<double> out(size_t(W * H));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            double s = 0;
            for (const auto& [l, wy] : taps(y, H, rh)) {
                double row = 0;
                for (const auto& [m, wx] : taps(x, W, rw))
                    row += wx * in[size_t((l * rw + m) * 3 + ch)];
                s += wy * row;
            }
            out[size_t(y * W + x)] = s;
        }
    return out;
}

std::vector<float> picture(int rw, int rh, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-20.0f, 275.0f);
    std::vector<float> v(size_t(rw * rh * 3));
    for (float& x : v)
        x = u(rng);
    return v;
}

// Stops the run once `limit` steps are counted.
class CancelAfter : public Pelor::DataStorage::ProgressData {
public:
    explicit CancelAfter(int limit)
        : limit_(limit)
    {
    }
    void step() override
    {
        ProgressData::step();
        lastTotal = total();
        if (++count == limit_)
            setCanceled(true);
    }
    int count = 0;
    int lastTotal = 0;

private:
    int limit_;
};

} // namespace

TEST(BicubicEnlargement, MatchesTheDoubleKeysResampling)
{
    const int cases[][4] = {{7, 5, 17, 13}, {4, 4, 8, 8}, {10, 3, 31, 3}, {3, 9, 3, 20}, {1, 1, 5, 4}, {2, 1, 9, 1}};
    for (const auto& c : cases) {
        const int rw = c[0], rh = c[1], W = c[2], H = c[3];
        const std::vector<float> in = picture(rw, rh, unsigned(rw * 100 + W));
        std::vector<uint8_t> dst(size_t(W * H * 4), 77);
        Watercolor::enlargeBicubic(rw, rh, in.data(), W, H, dst.data(), nullptr);
        for (int ch = 0; ch < 3; ++ch) {
            const std::vector<double> ref = reference(rw, rh, in, W, H, ch);
            for (size_t i = 0; i < ref.size(); ++i) {
                const double v = std::clamp(ref[i], 0.0, 255.0);
                const int got = dst[i * 4 + size_t(ch)];
                // Float sums may fall on the other side of a half.
                const double nearHalf = std::fabs(v - std::floor(v) - 0.5);
                if (nearHalf < 1e-3)
                    ASSERT_NEAR(got, v, 0.5 + 1e-3);
                else
                    ASSERT_EQ(got, int(std::round(v))) << rw << "x" << rh << "->" << W << "x" << H << " ch " << ch
                                                       << " at " << i << " ref " << ref[i];
            }
        }
        for (size_t i = 3; i < dst.size(); i += 4)
            ASSERT_EQ(dst[i], 77);
    }
}

// At equal size every weight but K(0) = 1 is 0: the bytes are the inputs
// rounded half away from zero and clamped.
TEST(BicubicEnlargement, EqualSizeRoundsAndClamps)
{
    const float values[] = {0.0f, 0.49f, 0.5f, 127.5f, 254.49f, 254.5f, 300.0f, -3.0f, -0.5f, 1e30f, 64.0f, 200.2f};
    const int rw = 4, rh = 3;
    std::vector<float> in(size_t(rw * rh * 3));
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = values[i % std::size(values)];
    std::vector<uint8_t> dst(size_t(rw * rh * 4), 9);
    Watercolor::enlargeBicubic(rw, rh, in.data(), rw, rh, dst.data(), nullptr);
    const int expected[] = {0, 0, 1, 128, 254, 255, 255, 0, 0, 255, 64, 200};
    for (size_t p = 0; p < size_t(rw * rh); ++p) {
        for (size_t ch = 0; ch < 3; ++ch)
            ASSERT_EQ(dst[p * 4 + ch], expected[(p * 3 + ch) % std::size(expected)]) << p << " " << ch;
        ASSERT_EQ(dst[p * 4 + 3], 9);
    }
}

// Doubling: output row 0 and column 0 sit on source 0 (the clamp at 0), where
// only K(0) = 1 weighs, so the corner copies the source corner; along row 0
// every output column comes from source row 0 alone.
TEST(BicubicEnlargement, DoublingKeepsTheFirstRowAndColumn)
{
    const int rw = 6, rh = 5;
    std::vector<float> in(size_t(rw * rh * 3));
    for (int y = 0; y < rh; ++y)
        for (int x = 0; x < rw; ++x)
            for (int ch = 0; ch < 3; ++ch)
                in[size_t((y * rw + x) * 3 + ch)] = y == 0 ? float(40 + 20 * x + ch) : 250.0f;
    std::vector<uint8_t> dst(size_t(4 * rw * rh * 4));
    Watercolor::enlargeBicubic(rw, rh, in.data(), 2 * rw, 2 * rh, dst.data(), nullptr);
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(dst[size_t(ch)], 40 + ch);
    const std::vector<double> ref = reference(rw, rh, in, 2 * rw, 2 * rh, 0);
    for (int x = 0; x < 2 * rw; ++x) {
        EXPECT_EQ(dst[size_t(x) * 4], int(std::round(ref[size_t(x)]))) << x;
        EXPECT_LT(dst[size_t(x) * 4], 160) << x; // nothing of the rows below
    }
}

// The fault the edge rule mends: with the taps beyond the edges left out,
// a plain 200 enlarged 2.4 times came out 160 in its last column and row and
// above 200 near its first ones.
TEST(BicubicEnlargement, PlainPictureStaysPlainToItsBorders)
{
    for (const auto& [rw, rh, W, H] : {std::array{5, 4, 12, 10}, {3, 3, 17, 16}, {1, 2, 9, 9}, {40, 30, 200, 150}}) {
        std::vector<float> in(size_t(rw * rh * 3), 200.0f);
        std::vector<uint8_t> dst(size_t(W * H * 4), 0);
        Watercolor::enlargeBicubic(rw, rh, in.data(), W, H, dst.data(), nullptr);
        for (size_t i = 0; i < dst.size(); i += 4)
            ASSERT_EQ(dst[i], 200) << rw << "x" << rh << "->" << W << "x" << H << " at " << i / 4;
    }
}

TEST(BicubicEnlargement, ProgressCountsSixStepsPerRowAndCancelStops)
{
    const int rw = 5, rh = 4, W = 11, H = 9;
    const std::vector<float> in = picture(rw, rh, 5);
    std::vector<uint8_t> full(size_t(W * H * 4), 1);
    // The stage's counts are read at its steps (closing it restores the
    // caller's).
    CancelAfter progress(-1);
    Watercolor::enlargeBicubic(rw, rh, in.data(), W, H, full.data(), &progress);
    EXPECT_EQ(progress.count, 6 * H);
    EXPECT_EQ(progress.lastTotal, 6 * H);
    EXPECT_FALSE(progress.isCanceled());

    // Cancelled after the first channel's two passes: red written, green and
    // blue untouched.
    CancelAfter cancel(2 * H);
    std::vector<uint8_t> part(size_t(W * H * 4), 1);
    Watercolor::enlargeBicubic(rw, rh, in.data(), W, H, part.data(), &cancel);
    EXPECT_EQ(cancel.count, 2 * H);
    for (size_t i = 0; i < part.size(); i += 4) {
        ASSERT_EQ(part[i], full[i]);
        ASSERT_EQ(part[i + 1], 1);
        ASSERT_EQ(part[i + 2], 1);
    }
}

TEST(BicubicEnlargement, EmptySizesWriteNothing)
{
    std::vector<float> in(12, 100.0f);
    std::vector<uint8_t> dst(64, 5);
    Watercolor::enlargeBicubic(0, 2, in.data(), 4, 4, dst.data(), nullptr);
    Watercolor::enlargeBicubic(2, 2, in.data(), 0, 4, dst.data(), nullptr);
    Watercolor::enlargeBicubic(2, 2, nullptr, 4, 4, dst.data(), nullptr);
    EXPECT_EQ(dst, std::vector<uint8_t>(64, 5));
}

} // namespace BicubicEnlargementTestFile
