// The pastel preparation stages against references written here from their
// formulas: the edge-preserving colour smoothing (a brute-force integer
// reference and the tap rule's boundary cases), the luminance and texture
// draws, the texture smoothing (the recursive Gaussian in double precision,
// then the stretch to 0..1), the colour noise and opacity, and the direction
// field (uniform pictures, edges, direction lines, both fill grids, outside
// line values).

#include "datastorage/core/ProgressData.h"
#include "app/MatrixDynamic.h"
#include "filter/styles/common/DirectionLines.h"
#include "filter/styles/common/GaussianGradient.h"
#include "filter/styles/common/MembraneFill.h"
#include "filter/styles/common/RandomStream.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/pastel/PastelDirections.h"
#include "filter/styles/pastel/PastelSmoothing.h"
#include "filter/styles/pastel/PastelTexture.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PastelPreparationTestFile {

using Pelor::IRect;

namespace {

std::vector<uint8_t> randomPicture(int w, int h, unsigned seed, int spread = 256)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    int base = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        if (i % 4 == 0)
            base = int(rng() % 256);
        px[i] = uint8_t(std::clamp(base + int(rng() % unsigned(spread)) - spread / 2, 0, 255));
    }
    return px;
}

// The smoothing exactly as described: row pass into rounded means, column
// pass testing the input bytes, in double precision.
std::vector<double> referenceSmoothing(const std::vector<uint8_t>& px, int w, int h)
{
    auto at = [&](int x, int y, int c) { return int(px[(size_t(y) * w + x) * 4 + c]); };
    auto takes = [&](int x, int y, int u, int v, int d) {
        int sum = 3 * d * d;
        for (int c = 0; c < 3; ++c)
            sum += (at(u, v, c) - at(x, y, c)) * (at(u, v, c) - at(x, y, c));
        return sum <= 224;
    };
    std::vector<int> first(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int n = 0, s[3] = {};
            for (int d = -6; d <= 6; ++d)
                if (x + d >= 0 && x + d < w && takes(x, y, x + d, y, d)) {
                    ++n;
                    for (int c = 0; c < 3; ++c)
                        s[c] += at(x + d, y, c);
                }
            for (int c = 0; c < 3; ++c)
                first[(size_t(y) * w + x) * 3 + c] = (2 * s[c] + n) / (2 * n);
        }
    std::vector<double> out(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int n = 0;
            double s[3] = {};
            for (int d = -6; d <= 6; ++d)
                if (y + d >= 0 && y + d < h && takes(x, y, x, y + d, d)) {
                    ++n;
                    for (int c = 0; c < 3; ++c)
                        s[c] += first[(size_t(y + d) * w + x) * 3 + c];
                }
            for (int c = 0; c < 3; ++c)
                out[(size_t(y) * w + x) * 3 + c] = s[c] / (n * 255.0);
        }
    return out;
}

// Sets the cancel flag once a stage with the given step total has counted
// `after` steps.
class CancelInStage : public Pelor::DataStorage::ProgressData {
public:
    CancelInStage(int total, int after) : total_(total), after_(after) {}
    void step() override
    {
        ProgressData::step();
        if (total() == total_ && done() >= after_)
            setCanceled(true);
    }

private:
    int total_, after_;
};

uint32_t lcg(uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return (state >> 16) & 0x7fffu;
}

} // namespace

TEST(PastelSmoothing, MatchesTheBruteForceReference)
{
    for (const auto& [w, h, spread] : {std::tuple{23, 17, 256}, {31, 9, 24}, {1, 15, 20}, {15, 1, 20}, {1, 1, 8},
                                       {2, 3, 30}, {40, 40, 12}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const std::vector<uint8_t> px = randomPicture(w, h, unsigned(w * 31 + h), spread);
        std::vector<float> colour(size_t(w) * h * 4, -1.0f);
        ASSERT_TRUE(Pastel::smoothColours(px.data(), w, h, colour.data(), nullptr));
        const std::vector<double> ref = referenceSmoothing(px, w, h);
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            for (int c = 0; c < 3; ++c)
                ASSERT_FLOAT_EQ(colour[4 * i + c], float(ref[3 * i + c])) << i;
            ASSERT_EQ(colour[4 * i + 3], -1.0f) << "the spare channel is not written";
        }
    }
}

// The tap rule at its boundaries, on one row: a neighbour 15 apart in every
// channel (675 > 224) stays out; at distance 6 (3 x 36 = 108) a colour
// difference sum of 116 takes part and 117 does not.
TEST(PastelSmoothing, TapRuleBoundaries)
{
    struct Case {
        int offset;         // column of the tap, the centre at 0
        uint8_t r, g, b;    // tap colour; the rest of the row is the centre's (100, 100, 100)
        bool joins;
    } cases[] = {{1, 115, 115, 115, false}, {1, 108, 108, 108, true}, {6, 110, 104, 100, true}, // 100 + 16 = 116
                 {6, 110, 104, 101, false}, // 117
                 {6, 100, 100, 100, true}};
    for (const Case& c : cases) {
        // Row: the centre at column 0, the tap at `offset`, columns between
        // far off so that only the centre and the tap can take part.
        const int w = 7;
        std::vector<uint8_t> px(size_t(w) * 4, 255);
        auto set = [&](int x, uint8_t r, uint8_t g, uint8_t b) {
            px[4 * x] = r, px[4 * x + 1] = g, px[4 * x + 2] = b, px[4 * x + 3] = 255;
        };
        for (int x = 0; x < w; ++x)
            set(x, 0, 255, 0);
        set(0, 100, 100, 100);
        set(c.offset, c.r, c.g, c.b);
        std::vector<float> colour(size_t(w) * 4);
        ASSERT_TRUE(Pastel::smoothColours(px.data(), w, 1, colour.data(), nullptr));
        const int expected = c.joins ? (2 * (100 + c.r) + 2) / 4 : 100; // the rounded mean of two, or the centre
        EXPECT_FLOAT_EQ(colour[0], float(expected) / 255.0f) << c.offset << " " << int(c.r);
    }
}

TEST(PastelSmoothing, CancelEndsTheRunAfterARowOrColumn)
{
    const int w = 20, h = 10;
    const std::vector<uint8_t> px = randomPicture(w, h, 3);
    std::vector<float> colour(size_t(w) * h * 4);
    Pelor::DataStorage::ProgressData cancelled;
    cancelled.setCanceled(true);
    EXPECT_FALSE(Pastel::smoothColours(px.data(), w, h, colour.data(), &cancelled));
    CancelInStage inColumns(2 * h, h + 3); // three columns into the column pass
    EXPECT_FALSE(Pastel::smoothColours(px.data(), w, h, colour.data(), &inColumns));
    Pelor::DataStorage::ProgressData progress;
    EXPECT_TRUE(Pastel::smoothColours(px.data(), w, h, colour.data(), &progress));
    EXPECT_EQ(progress.stageDepth(), 0);
}

// Skipping n draws of the styles' random stream lands where n calls of
// next() land, from any state (the pool's workers start their shares of the
// texture draws so).
TEST(PastelTexture, SkippedDrawsLandWhereTheDrawsLand)
{
    for (const uint32_t seed : {0u, 12345u, 0xFFFFFFFFu}) {
        Pelor::RandomStream drawn(seed);
        for (uint64_t n = 0; n <= 1000; ++n) {
            Pelor::RandomStream skipped(seed);
            skipped.skip(n);
            ASSERT_EQ(skipped.state(), drawn.state()) << seed << ", " << n;
            drawn.next();
        }
        for (uint64_t n = 1001; n < (uint64_t(1) << 20); ++n)
            drawn.next();
        Pelor::RandomStream far(seed);
        far.skip(uint64_t(1) << 20);
        ASSERT_EQ(far.state(), drawn.state()) << seed;
        Pelor::RandomStream wrapped(seed); // the stream's period is 2^32
        wrapped.skip(uint64_t(1) << 32);
        EXPECT_EQ(wrapped.state(), seed);
    }
}

TEST(PastelTexture, CanvasLuminanceAndDrawsFollowTheirFormulas)
{
    // With the default grain the picture is one share; with a grain of 8
    // pixels the workers draw shares of their own.
    for (const size_t grain : {Pelor::Styles::workGrain(), size_t(8)}) {
        Pelor::Styles::WorkGrain scope(grain);
        const int w = 13, h = 7;
        Pastel::Planes planes;
        planes.width = w, planes.height = h;
        planes.colour.resize(size_t(w) * h * 4);
        std::mt19937 rng(5);
        for (float& v : planes.colour)
            v = float(rng() % 1001) / 1000.0f;
        planes.colour[0] = planes.colour[1] = planes.colour[2] = 0.0f; // black
        planes.colour[4] = planes.colour[5] = planes.colour[6] = 1.0f; // white
        planes.colour[8] = planes.colour[9] = planes.colour[10] = 0.04f; // the linear segment, Y below 0.008856
        std::vector<float> luminance;
        Pastel::startCanvas(planes, luminance);
        uint32_t state = 0;
        for (size_t i = 0; i < size_t(w) * h; ++i) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(planes.canvas[4 * i + c], 1.0f);
            auto lin = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
            const double y = 0.2126 * lin(planes.colour[4 * i]) + 0.7152 * lin(planes.colour[4 * i + 1]) +
                             0.0722 * lin(planes.colour[4 * i + 2]);
            const double f = y > 0.008856 ? std::cbrt(y) : 7.787 * y + 0.137931034;
            ASSERT_NEAR(luminance[i], 1.16 * f - 0.16, 2e-6) << i;
            ASSERT_EQ(planes.texture[i], float(lcg(state)) / 32767.0f) << i << ", grain " << grain;
        }
        EXPECT_NEAR(luminance[0], 0.0, 1e-6);
        EXPECT_NEAR(luminance[1], 1.0, 1e-6);
    }
}

namespace {

// The recursive Gaussian of one line in double precision.
std::vector<double> yvvLine(const std::vector<double>& x, double sigma)
{
    const double q = sigma >= 2.5 ? 0.98711 * sigma - 0.96330
                                  : sigma >= 0.5 ? 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * sigma) : 0.229541 * sigma;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const double b1 = (2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q) / b0;
    const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q) / b0;
    const double b3 = 0.422205 * q * q * q / b0;
    const double B = 1 - b1 - b2 - b3;
    const size_t n = x.size();
    if (n < 3)
        return x;
    std::vector<double> w(n), y(n);
    w[0] = x[0];
    w[1] = B * x[1] + (1 - B) * w[0];
    w[2] = B * x[2] + b1 * w[1] + (b2 + b3) * w[0];
    for (size_t j = 3; j < n; ++j)
        w[j] = B * x[j] + b1 * w[j - 1] + b2 * w[j - 2] + b3 * w[j - 3];
    y[n - 1] = w[n - 1];
    y[n - 2] = B * w[n - 2] + (1 - B) * y[n - 1];
    y[n - 3] = B * w[n - 3] + b1 * y[n - 2] + (b2 + b3) * y[n - 1];
    for (size_t j = n - 3; j-- > 0;)
        y[j] = B * w[j] + b1 * y[j + 1] + b2 * y[j + 2] + b3 * y[j + 3];
    return y;
}

} // namespace

TEST(PastelTexture, SmoothingIsTheRecursiveGaussianStretchedToUnitRange)
{
    for (const auto& [w, h] : {std::pair{17, 11}, {40, 3}, {2, 9}, {1, 12}, {6, 1}}) {
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        Pastel::Planes planes;
        planes.width = w, planes.height = h;
        planes.texture.resize(size_t(w) * h);
        uint32_t state = 0;
        for (float& v : planes.texture)
            v = float(lcg(state)) / 32767.0f;
        std::vector<double> ref(planes.texture.begin(), planes.texture.end());
        for (int y = 0; y < h; ++y) {
            std::vector<double> row(ref.begin() + y * w, ref.begin() + (y + 1) * w);
            row = yvvLine(row, 0.9);
            std::copy(row.begin(), row.end(), ref.begin() + y * w);
        }
        for (int x = 0; x < w; ++x) {
            std::vector<double> col(static_cast<size_t>(h));
            for (int y = 0; y < h; ++y)
                col[size_t(y)] = ref[size_t(y * w + x)];
            col = yvvLine(col, 0.9);
            for (int y = 0; y < h; ++y)
                ref[size_t(y * w + x)] = col[size_t(y)];
        }
        const double lo = *std::min_element(ref.begin(), ref.end()), hi = *std::max_element(ref.begin(), ref.end());
        Pastel::smoothTexture(planes, 0.9f);
        for (size_t i = 0; i < ref.size(); ++i)
            ASSERT_NEAR(planes.texture[i], (ref[i] - lo) / (hi - lo), 2e-5) << i;
    }
    // A texture that is constant after the smoothing is left as it is.
    Pastel::Planes flat;
    flat.width = 5, flat.height = 4;
    flat.texture.assign(20, 0.0f);
    Pastel::smoothTexture(flat, 0.9f);
    for (float v : flat.texture)
        EXPECT_EQ(v, 0.0f);
}

TEST(PastelTexture, NoiseMovesTheColoursAndSetsTheOpacity)
{
    Pastel::Planes planes;
    planes.width = 5, planes.height = 1;
    const float texture[] = {0.0f, 0.25f, 0.5f, 0.9f, 1.0f};
    planes.texture.assign(std::begin(texture), std::end(texture));
    planes.colour = {0.1f, 0.5f, 0.95f, 0, 0.1f, 0.5f, 0.95f, 0, 0.1f, 0.5f, 0.95f, 0,
                     0.1f, 0.5f, 0.95f, 0, 0.1f, 0.5f, 0.95f, 0};
    Pastel::applyTextureNoise(planes, 0.16f, 0.498f);
    for (int i = 0; i < 5; ++i) {
        const double n = texture[i], offset = (2 * n - 1) * 0.16;
        const double start[] = {0.1, 0.5, 0.95};
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(planes.colour[size_t(4 * i + c)], std::clamp(start[c] + offset, 0.0, 1.0), 1e-6) << i;
        EXPECT_NEAR(planes.texture[size_t(i)], n * n * (0.95 - 0.498) + 0.05, 1e-6) << i;
    }
}

namespace {

std::vector<float> angles(const std::vector<float>& luminance, const IRect& rect, const Pelor::OutlineList& lines = {},
                          Pelor::DataStorage::ProgressData* progress = nullptr)
{
    std::vector<float> angle;
    EXPECT_TRUE(Pastel::directionField(luminance, rect, lines, angle, progress));
    return angle;
}

} // namespace

// Without edges only the ten seeds are known; the fill makes the tensor the
// same everywhere (Jxy = -Jxx = -Jyy), so every angle is -pi/4 on both the
// full grid and the coarse one (1025 x 1024 has more than 1,048,576 pixels).
TEST(PastelDirections, UniformPictureGivesMinusQuarterPiEverywhere)
{
    for (const auto& [w, h] : {std::pair{31, 23}, {1, 40}, {40, 1}, {1, 1}, {1025, 1024}}) {
        if (Pelor::Test::kSanitized && w * h > 100000)
            continue;
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        const std::vector<float> a = angles(std::vector<float>(size_t(w) * h, 0.6f), IRect(0, 0, w, h));
        ASSERT_EQ(a.size(), size_t(w) * h);
        for (size_t i = 0; i < a.size(); i += 7)
            ASSERT_NEAR(a[i], -std::numbers::pi / 4, 1e-5) << i;
    }
}

// The field of a picture of more than 1,048,576 pixels with flat areas,
// soft discs, hard edges and a ramp, against the plain reading of its rules
// on the coarse grid: the tensor at every pixel of a strong gradient, the
// block mask and the mean of each block's known pixels, the membrane over
// the blocks, every unknown pixel from its block and the block on its side
// (the centre pixel from its own), and the angle; the gradient and the
// membrane fill have rules and tests of their own. The same angles, bit for
// bit.
TEST(PastelDirections, CoarseFillOfAPictureWithEdgesFollowsItsRules)
{
    if (Pelor::Test::kSanitized)
        GTEST_SKIP() << "a picture of more than a million pixels";
    const int w = 1031, h = 1027;
    const size_t n = size_t(w) * size_t(h);
    std::vector<float> luminance(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float v = 0.5f;
            if (std::hypot(x - 300.0, y - 400.0) < 150.0)
                v = 0.2f + 0.3f * float(std::max(0.0, 1.0 - std::hypot(x - 300.0, y - 400.0) / 150.0));
            if (x > 700 && y < 300)
                v = 0.9f;
            if (y > 800)
                v = 0.1f + 0.0007f * float(x);
            luminance[size_t(y) * size_t(w) + size_t(x)] = v;
        }

    std::vector<float> gx(n), gy(n);
    GaussianGradient(w, h, luminance.data(), gx.data(), gy.data(), nullptr, 0.85f);
    Pelor::MatrixDynamic<float> J[3] = {{w, h}, {w, h}, {w, h}};
    Pelor::MatrixDynamic<unsigned char> unknown(w, h);
    std::fill(unknown.storage.begin(), unknown.storage.end(), 1);
    int strong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = size_t(y) * size_t(w) + size_t(x);
            if (!(gx[i] * gx[i] + gy[i] * gy[i] > 0.01f))
                continue;
            float sxx = 0, sxy = 0, syy = 0;
            for (int v = std::max(0, y - 1); v <= std::min(h - 1, y + 1); ++v)
                for (int u = std::max(0, x - 1); u <= std::min(w - 1, x + 1); ++u) {
                    const size_t j = size_t(v) * size_t(w) + size_t(u);
                    sxx += gx[j] * gx[j];
                    sxy += gx[j] * gy[j];
                    syy += gy[j] * gy[j];
                }
            J[0].data[i] = sxx, J[1].data[i] = sxy, J[2].data[i] = syy;
            unknown.data[i] = 0;
            ++strong;
        }
    ASSERT_GT(strong, 10);
    ASSERT_GT(std::count(unknown.storage.begin(), unknown.storage.end(), 1), long(n / 2)) << "much to fill";
    const int w3 = (w + 2) / 3, h3 = (h + 2) / 3;
    Pelor::MatrixDynamic<unsigned char> blockUnknown(w3, h3);
    for (int by = 0; by < h3; ++by)
        for (int bx = 0; bx < w3; ++bx) {
            bool known = false;
            for (int y = 3 * by; y < std::min(h, 3 * by + 3); ++y)
                for (int x = 3 * bx; x < std::min(w, 3 * bx + 3); ++x)
                    known = known || unknown.data[size_t(y) * size_t(w) + size_t(x)] == 0;
            blockUnknown.data[size_t(by) * size_t(w3) + size_t(bx)] = known ? 0 : 1;
        }
    for (Pelor::MatrixDynamic<float>& plane : J) {
        Pelor::MatrixDynamic<float> coarse(w3, h3);
        for (int by = 0; by < h3; ++by)
            for (int bx = 0; bx < w3; ++bx) {
                float sum = 0;
                int count = 0;
                for (int y = 3 * by; y < std::min(h, 3 * by + 3); ++y)
                    for (int x = 3 * bx; x < std::min(w, 3 * bx + 3); ++x)
                        if (unknown.data[size_t(y) * size_t(w) + size_t(x)] == 0) {
                            sum += plane.data[size_t(y) * size_t(w) + size_t(x)];
                            ++count;
                        }
                coarse.data[size_t(by) * size_t(w3) + size_t(bx)] = count > 0 ? sum / float(count) : 0.0f;
            }
        fillMaskedByMembrane(coarse, blockUnknown, nullptr);
        auto C = [&](int bx, int by) {
            return coarse.data[size_t(std::clamp(by, 0, h3 - 1)) * size_t(w3) + size_t(std::clamp(bx, 0, w3 - 1))];
        };
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * size_t(w) + size_t(x);
                if (unknown.data[i] == 0)
                    continue;
                const int bx = x / 3, by = y / 3;
                const float side = C(bx + x % 3 - 1, by + y % 3 - 1);
                plane.data[i] = x % 3 == 1 && y % 3 == 1 ? C(bx, by) : (2.0f * C(bx, by) + side) / 3.0f;
            }
    }
    std::vector<float> expected(n);
    for (size_t i = 0; i < n; ++i)
        expected[i] = 0.5f * std::atan2(2.0f * J[1].data[i], J[0].data[i] - J[2].data[i]);

    EXPECT_EQ(angles(luminance, IRect(0, 0, w, h)), expected);
}

// A vertical step in luminance: the strongest change is along x, angle 0
// near the edge (strokes run down it); a horizontal step gives pi/2 (or
// -pi/2, the same orientation).
TEST(PastelDirections, EdgesSetTheOrientationOfTheStrongestChange)
{
    const int w = 40, h = 30;
    std::vector<float> vertical(size_t(w) * h), horizontal(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            vertical[size_t(y * w + x)] = x < 20 ? 0.2f : 0.8f;
            horizontal[size_t(y * w + x)] = y < 15 ? 0.2f : 0.8f;
        }
    const std::vector<float> a = angles(vertical, IRect(0, 0, w, h));
    const std::vector<float> b = angles(horizontal, IRect(0, 0, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_NEAR(a[size_t(y * w + x)], 0.0, 1e-4) << x << "," << y;
            ASSERT_NEAR(std::fabs(b[size_t(y * w + x)]), std::numbers::pi / 2, 1e-4) << x << "," << y;
        }
}

// A line across a uniform picture sets its own direction along it (strokes
// run along (-sin a, cos a)); pixels near it follow.
TEST(PastelDirections, LinesPinTheStrokeDirection)
{
    const int w = 60, h = 40;
    const std::vector<float> flat(size_t(w) * h, 0.5f);
    const IRect rect(100, 200, 100 + w, 200 + h); // lines are in whole-image pixels
    for (const auto& [x1, y1, x2, y2] : {std::tuple{100.0f, 220.0f, 160.0f, 220.0f}, {130.0f, 200.0f, 130.0f, 240.0f},
                                         {100.0f, 200.0f, 160.0f, 240.0f}}) {
        const std::vector<float> a = angles(flat, rect, {{x1, y1, x2, y2}});
        const double lx = x2 - x1, ly = y2 - y1, len = std::hypot(lx, ly);
        const int n = int(len / 6 + 1);
        auto along = [&](int x, int y) {
            const double angle = a[size_t(y * w + x)];
            return std::fabs(-std::sin(angle) * lx / len + std::cos(angle) * ly / len);
        };
        for (int k = 0; k < n; ++k) {
            // The sample pixel holds the line's own tensor; its neighbour
            // across the line (inside the rectangle) nearly follows.
            const int x = int(std::lround(x1 + (k + 0.5) * lx / n)) - rect.left;
            const int y = int(std::lround(y1 + (k + 0.5) * ly / n)) - rect.top;
            if (x < 0 || y < 0 || x >= w || y >= h)
                continue;
            EXPECT_NEAR(along(x, y), 1.0, 1e-5) << x << "," << y;
            const int nx = std::clamp(x + (ly != 0 ? 1 : 0), 0, w - 1), ny = std::clamp(y + (ly == 0 ? 1 : 0), 0, h - 1);
            EXPECT_GT(along(nx, ny), 0.95) << nx << "," << ny;
        }
    }
    // A line of length 0 or wholly outside the rectangle changes nothing.
    const std::vector<float> none = angles(flat, rect);
    EXPECT_EQ(angles(flat, rect, {{120.0f, 210.0f, 120.0f, 210.0f}}), none);
    EXPECT_EQ(angles(flat, rect, {{0.0f, 0.0f, 50.0f, 90.0f}}), none);
}

// Lines from outside: non-finite values are dropped, huge ones cut to a
// margin of 2^20 pixels around the picture (the sampling stays bounded and
// the line keeps its direction), and the count is capped.
TEST(PastelDirections, OutsideLineValuesAreCheckedAndBounded)
{
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const IRect picture(0, 0, 80, 50);
    const Pelor::OutlineList raw = {{inf, 10, 20, 20},  {10, nan, 20, 20},   {10, 10, 20, 20},
                                    {-1e30f, 5, 1e30f, 5}, {40, -3e9f, 40, 3e9f}};
    const Pelor::OutlineList usable = Pelor::usableDirectionLines(raw, picture);
    ASSERT_EQ(usable.size(), 3);
    EXPECT_EQ(usable[0], (Pelor::OutlineLine{10, 10, 20, 20}));
    EXPECT_EQ(usable[1], (Pelor::OutlineLine{-1048576, 5, 80 + 1048576, 5}));
    EXPECT_EQ(usable[2], (Pelor::OutlineLine{40, -1048576, 40, 50 + 1048576}));
    EXPECT_TRUE(Pelor::usableDirectionLines(raw, IRect()).isEmpty());

    Pelor::OutlineList many(20000, Pelor::OutlineLine{1, 1, 5, 9});
    many[Pelor::kMaxDirectionLines] = {2, 2, 3, 3};
    const Pelor::OutlineList capped = Pelor::usableDirectionLines(many, picture);
    EXPECT_EQ(capped.size(), Pelor::kMaxDirectionLines);
    EXPECT_EQ(capped.back(), (Pelor::OutlineLine{1, 1, 5, 9}));

    // The cut horizontal line pins its samples along row 5, where the
    // sampling of the whole cut line in double precision puts them.
    const std::vector<float> a = angles(std::vector<float>(80 * 50, 0.5f), picture, {usable[1]});
    const double x0 = usable[1].x1, length = double(usable[1].x2) - x0, n = std::trunc(length / 6 + 1);
    int samples = 0;
    for (double k = 0; k < n; ++k) {
        const double x = x0 + (k + 0.5) * length / n;
        if (x < -1 || x > 81)
            continue;
        ASSERT_GT(std::fabs(std::fabs(x - std::trunc(x)) - 0.5), 0.1) << "no rounding tie";
        const long px = std::lround(x);
        if (px < 0 || px >= 80)
            continue;
        ++samples;
        ASSERT_NEAR(std::fabs(a[size_t(5 * 80 + px)]), std::numbers::pi / 2, 1e-5) << px;
    }
    EXPECT_GE(samples, 13);
}

TEST(PastelDirections, CancelInTheTensorOrAFillEndsTheField)
{
    const int w = 30, h = 20;
    const std::vector<float> flat(size_t(w) * h, 0.5f);
    CancelInStage inTensor(h, 4);
    std::vector<float> angle;
    EXPECT_FALSE(Pastel::directionField(flat, IRect(0, 0, w, h), {}, angle, &inTensor));
    EXPECT_EQ(inTensor.stageDepth(), 0);
    Pelor::DataStorage::ProgressData progress;
    EXPECT_TRUE(Pastel::directionField(flat, IRect(0, 0, w, h), {}, angle, &progress));
    EXPECT_EQ(progress.stageDepth(), 0);
}

} // namespace PastelPreparationTestFile
