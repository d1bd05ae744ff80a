// The oil style's colour steps against references written here in double
// precision: the saturation boost against the textbook HSV conversion with
// the saturation curve, the colour-gated smoothing against its rule applied
// directly, and the relief against its lighting formula; plus their closed
// forms (grey and pure red through the boost, alternating columns through
// the smoothing, thin pictures through the relief) and cancellation.

#include "filter/styles/oil/OilRelief.h"
#include "filter/styles/oil/OilSaturation.h"
#include "filter/styles/oil/OilSmoothing.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace OilColourTestFile {

using Pelor::DataStorage::ProgressData;

namespace {

using Rgb = std::array<double, 3>;

// The textbook HSV round trip (hue from the largest channel, red first
// among equals, which gives the same hue as any other choice), with the
// saturation (0..100) raised to min(100, S + (100 - S) S k 0.0002).
Rgb boosted(Rgb c, int strength)
{
    const double mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
    const double d = mx - mn;
    double hue = 0.0, S = 0.0;
    if (d > 0) {
        S = 100.0 * d / mx;
        if (mx == c[0])
            hue = 60.0 * std::fmod((c[1] - c[2]) / d + 6.0, 6.0);
        else if (mx == c[1])
            hue = 60.0 * ((c[2] - c[0]) / d + 2.0);
        else
            hue = 60.0 * ((c[0] - c[1]) / d + 4.0);
    }
    const double s = std::min(100.0, S + (100.0 - S) * S * strength * 0.0002) / 100.0;
    const double v = mx / 255.0;
    // Each channel from the hue's distance to the channel's primary.
    auto channel = [&](double n) {
        const double k = std::fmod(n + hue / 60.0, 6.0);
        return 255.0 * (v - v * s * std::max(0.0, std::min({k, 4.0 - k, 1.0})));
    };
    return {channel(5), channel(3), channel(1)};
}

std::vector<float> randomImage(int w, int h, unsigned seed, int levels = 256)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> u(0, levels - 1);
    std::vector<float> img(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < img.size(); ++i)
        img[i] = float(u(rng) * 255 / (levels - 1));
    return img;
}

} // namespace

TEST(OilSaturation, MatchesTheTextbookConversion)
{
    std::vector<float> img = randomImage(64, 64, 3);
    for (int strength : {1, 5, 20, 60, 100}) {
        std::vector<float> out = img;
        Oil::boostSaturation(out.data(), 64 * 64, strength);
        for (size_t i = 0; i < 64 * 64; ++i) {
            const Rgb ref = boosted({img[4 * i], img[4 * i + 1], img[4 * i + 2]}, strength);
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(out[4 * i + size_t(c)], ref[size_t(c)], 2e-3) << "strength " << strength << " pixel " << i;
            ASSERT_EQ(out[4 * i + 3], img[4 * i + 3]) << "the fourth float stays";
        }
    }
}

TEST(OilSaturation, ClosedForms)
{
    struct Case {
        float in[3];
        int strength;
        float out[3];
    } cases[] = {
        {{128, 128, 128}, 100, {128, 128, 128}}, // grey: no saturation to raise
        {{0, 0, 0}, 100, {0, 0, 0}},
        {{255, 255, 255}, 50, {255, 255, 255}},
        {{255, 0, 0}, 100, {255, 0, 0}}, // already fully saturated
        {{0, 0, 255}, 5, {0, 0, 255}},
        // S = 50 at the default 5 becomes 52.5: 200 x (1 - 0.525) = 95.
        {{200, 100, 100}, 5, {200, 95, 95}},
        // ... and 100 at the strongest setting.
        {{200, 100, 100}, 100, {200, 0, 0}},
        {{100, 200, 100}, 0, {100, 200, 100}}, // strength 0 changes nothing
    };
    for (const Case& c : cases) {
        float px[4] = {c.in[0], c.in[1], c.in[2], 7.0f};
        Oil::boostSaturation(px, 1, c.strength);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(px[k], c.out[k], 1e-3) << c.in[0] << "," << c.in[1] << "," << c.in[2] << " @" << c.strength;
        EXPECT_EQ(px[3], 7.0f);
    }
}

TEST(OilSmoothing, ShapeFollowsTheStrength)
{
    struct Case {
        int s, passes, radius;
        float limit;
    } cases[] = {{1, 2, 1, 1089}, {3, 2, 1, 1521}, {4, 3, 2, 1764}, {7, 4, 3, 2601}, {10, 5, 3, 3600}};
    for (const Case& c : cases) {
        const Oil::SmoothingShape shape = Oil::smoothingShape(c.s);
        EXPECT_EQ(shape.passes, c.passes) << c.s;
        EXPECT_EQ(shape.radius, c.radius) << c.s;
        EXPECT_EQ(shape.limit, c.limit) << c.s;
    }
}

namespace {

// The gated mean applied as stated, in double: horizontal half from src
// into a scratch image, vertical half testing src, averaging the scratch.
std::vector<double> referencePass(const std::vector<double>& src, int w, int h, int r, double limit)
{
    auto at = [&](const std::vector<double>& img, int x, int y, int c) { return img[(size_t(y) * w + x) * 4 + c]; };
    auto close = [&](int x0, int y0, int x1, int y1, int k) {
        double d = 0;
        for (int c = 0; c < 3; ++c)
            d += (at(src, x1, y1, c) - at(src, x0, y0, c)) * (at(src, x1, y1, c) - at(src, x0, y0, c));
        return d + 3.0 * k * k < limit;
    };
    std::vector<double> mid(src.size(), 0.0), out(src.size(), 0.0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s[3] = {0, 0, 0};
            int n = 0;
            for (int k = -r; k <= r; ++k)
                if (x + k >= 0 && x + k < w && close(x, y, x + k, y, k)) {
                    for (int c = 0; c < 3; ++c)
                        s[c] += at(src, x + k, y, c);
                    ++n;
                }
            for (int c = 0; c < 3; ++c)
                mid[(size_t(y) * w + x) * 4 + c] = s[c] / n;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s[3] = {0, 0, 0};
            int n = 0;
            for (int k = -r; k <= r; ++k)
                if (y + k >= 0 && y + k < h && close(x, y, x, y + k, k)) {
                    for (int c = 0; c < 3; ++c)
                        s[c] += at(mid, x, y + k, c);
                    ++n;
                }
            for (int c = 0; c < 3; ++c)
                out[(size_t(y) * w + x) * 4 + c] = s[c] / n;
        }
    return out;
}

} // namespace

// Every pass of every strength against the rule in double: the working image
// is the last pass, the canvas the pass before it. Colours on a coarse grid
// of levels put many neighbours right around the colour limit.
TEST(OilSmoothing, MatchesTheGatedMeanPassByPass)
{
    const int w = 23, h = 17;
    for (int s : {1, 4, 10}) {
        const std::vector<float> img = randomImage(w, h, unsigned(s), 6);
        std::vector<float> first(img.size(), 0.0f), second = img;
        float* const images[2] = {first.data(), second.data()};
        int working = -1;
        ASSERT_TRUE(Oil::simplifyColours(images, w, h, s, working, nullptr));
        const Oil::SmoothingShape shape = Oil::smoothingShape(s);
        std::vector<double> prev, cur(img.begin(), img.end());
        for (int pass = 0; pass < shape.passes; ++pass) {
            prev = cur;
            cur = referencePass(prev, w, h, shape.radius, shape.limit);
        }
        ASSERT_TRUE(working == 0 || working == 1);
        const float* work = images[working];
        const float* canvas = images[1 - working];
        for (size_t i = 0; i < size_t(w * h); ++i)
            for (size_t c = 0; c < 3; ++c) {
                ASSERT_NEAR(work[4 * i + c], cur[4 * i + c], 2e-3) << "strength " << s << " pixel " << i;
                ASSERT_NEAR(canvas[4 * i + c], prev[4 * i + c], 2e-3) << "strength " << s << " pixel " << i;
            }
        EXPECT_EQ(working, shape.passes % 2 == 0 ? 1 : 0);
    }
}

// The vector passes and the scalar passes give the same pictures bit for bit,
// on widths below, at and above the vector windows (2r + 4) and on thin
// pictures, at every strength.
TEST(OilSmoothing, VectorAndScalarPassesAgree)
{
    if (Pelor::DataStorage::Simd::level() < 1)
        GTEST_SKIP() << "no vector passes on this processor";
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {1, 9}, {9, 1}, {3, 5}, {7, 4}, {10, 3}, {11, 12}, {37, 23}};
    for (const auto& size : sizes)
        for (int s = 1; s <= 10; ++s) {
            const std::vector<float> img = randomImage(size.w, size.h, unsigned(s * 101 + size.w), 5);
            std::vector<float> results[2];
            int workings[2];
            for (int scalar = 0; scalar < 2; ++scalar) {
                std::optional<Pelor::DataStorage::Simd::ScalarOnlyScope> only;
                if (scalar)
                    only.emplace();
                std::vector<float> first(img.size(), 0.0f), second = img;
                float* const images[2] = {first.data(), second.data()};
                ASSERT_TRUE(Oil::simplifyColours(images, size.w, size.h, s, workings[scalar], nullptr));
                results[scalar] = first;
                results[scalar].insert(results[scalar].end(), second.begin(), second.end());
            }
            EXPECT_EQ(workings[0], workings[1]);
            ASSERT_EQ(results[0], results[1]) << size.w << " x " << size.h << " strength " << s;
        }
}

// Columns alternating by 40 in each channel are 4800 + 3 apart, beyond the
// limit of strength 3: nothing is averaged across them, and the columns
// themselves are uniform, so the picture comes through unchanged.
TEST(OilSmoothing, ColoursBeyondTheLimitStayApart)
{
    const int w = 12, h = 9;
    std::vector<float> img(size_t(w * h) * 4, 0.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                img[(size_t(y) * w + x) * 4 + c] = float(100 + (x % 2) * 40 + c);
    std::vector<float> first(img.size(), 0.0f), second = img;
    float* const images[2] = {first.data(), second.data()};
    int working = -1;
    ASSERT_TRUE(Oil::simplifyColours(images, w, h, 3, working, nullptr));
    for (size_t i = 0; i < img.size(); ++i)
        if (i % 4 != 3) {
            ASSERT_EQ(images[working][i], img[i]) << i;
        }
}

TEST(OilSmoothing, CancellationStopsThePasses)
{
    const int w = 8, h = 8;
    const std::vector<float> img = randomImage(w, h, 9);
    std::vector<float> first(img.size(), 0.0f), second = img;
    float* const images[2] = {first.data(), second.data()};
    ProgressData progress;
    progress.setCanceled(true);
    int working = -1;
    EXPECT_FALSE(Oil::simplifyColours(images, w, h, 5, working, &progress));
    EXPECT_EQ(progress.stageDepth(), 0);
}

namespace {

void referenceRelief(std::vector<double>& c, int w, int h, double k)
{
    std::vector<double> z(size_t(w * h));
    for (size_t i = 0; i < z.size(); ++i)
        z[i] = 0.114 * c[4 * i] + 0.587 * c[4 * i + 1] + 0.299 * c[4 * i + 2];
    for (int y = 1; y < h - 1; ++y)
        for (int x = 1; x < w - 1; ++x) {
            const size_t i = size_t(y) * w + x;
            const double gx = z[i + 1] - z[i - 1], gy = z[i + w] - z[i - w], gz = 0.1 * z[i];
            const double len = std::sqrt(gx * gx + gy * gy + gz * gz);
            const double l = std::max(0.0, (len == 0 ? (gy + gz) : (gy + gz) / len) / std::sqrt(2.0));
            double* p = &c[4 * i];
            const double Y = 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
            const double Cb = -0.16874 * p[0] - 0.33126 * p[1] + 0.5 * p[2];
            const double Cr = 0.5 * p[0] - 0.41869 * p[1] - 0.08131 * p[2];
            const double Yl = l > 0.25 ? std::min(255.0, Y + (l - 0.25) * (l - 0.25) * k)
                                       : std::max(0.0, Y - (0.25 - l) * (0.25 - l) * k);
            p[0] = Yl + 1.402 * Cr;
            p[1] = Yl - 0.34414 * Cb - 0.71414 * Cr;
            p[2] = Yl + 1.772 * Cb;
        }
}

} // namespace

TEST(OilRelief, MatchesTheLightingFormula)
{
    const int w = 31, h = 19;
    for (int strength : {1, 20, 50, 100}) {
        std::vector<float> canvas = randomImage(w, h, unsigned(strength));
        std::vector<double> ref(canvas.begin(), canvas.end());
        std::vector<float> grey(size_t(w * h));
        ASSERT_TRUE(Oil::applyRelief(canvas.data(), grey.data(), w, h, strength, nullptr));
        referenceRelief(ref, w, h, strength);
        for (size_t i = 0; i < canvas.size(); ++i)
            ASSERT_NEAR(canvas[i], ref[i], 5e-3) << "strength " << strength << " at " << i;
    }
}

TEST(OilRelief, ClosedFormsAndEdges)
{
    // A flat grey canvas is lit from the front: l = 1 / sqrt 2, so every
    // inner pixel rises by (0.7071 - 0.25)^2 x strength; the border stays.
    const int w = 5, h = 4;
    std::vector<float> canvas(size_t(w * h) * 4, 100.0f), grey(size_t(w * h));
    ASSERT_TRUE(Oil::applyRelief(canvas.data(), grey.data(), w, h, 50, nullptr));
    const double lift = std::pow(1.0 / std::sqrt(2.0) - 0.25, 2) * 50;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool inner = x > 0 && x < w - 1 && y > 0 && y < h - 1;
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(canvas[(size_t(y) * w + x) * 4 + c], inner ? 100.0 + lift : 100.0, 1e-3);
        }
    // Two pixels a side: nothing is lit, whatever the strength.
    for (auto [ww, hh] : {std::pair{2, 9}, std::pair{9, 2}, std::pair{1, 1}}) {
        std::vector<float> c = randomImage(ww, hh, 4), g(size_t(ww * hh));
        const std::vector<float> before = c;
        ASSERT_TRUE(Oil::applyRelief(c.data(), g.data(), ww, hh, 100, nullptr));
        EXPECT_EQ(c, before);
    }
    // Strength 0 leaves the canvas as it is; cancellation is reported.
    std::vector<float> c = randomImage(6, 6, 5), g(36);
    const std::vector<float> before = c;
    ASSERT_TRUE(Oil::applyRelief(c.data(), g.data(), 6, 6, 0, nullptr));
    EXPECT_EQ(c, before);
    ProgressData cancelled;
    cancelled.setCanceled(true);
    EXPECT_FALSE(Oil::applyRelief(c.data(), g.data(), 6, 6, 30, &cancelled));
    EXPECT_EQ(c, before);
}

} // namespace OilColourTestFile
