// The gouache stroke pass against a double-precision reference of the whole
// pass written out from the rules (seed search, walks, cross sections,
// tapered textured painting over every pixel of the picture), on small
// pictures that exercise each rule; the pass's ends (no tries, no free seed,
// cancellation); and the texture lookup on pictures one pixel wide or high.

#include "datastorage/core/ProgressData.h"
#include "datastorage/simd/SimdLevel.h"
#include "filter/styles/gouache/GouacheStrokes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace GouacheStrokesTestFile {

namespace {

// The style generator, written out.
struct Lcg {
    uint32_t state = 0;
    int next()
    {
        state = state * 214013u + 2531011u;
        return int((state >> 16) & 0x7FFF);
    }
};

struct Scene {
    int W = 0, H = 0;
    std::vector<float> sL, sA, sB, cL, cA, cB, theta, noise;
    std::vector<uint8_t> mask;

    Scene(int w, int h)
        : W(w), H(h), sL(n()), sA(n()), sB(n()), cL(n(), 100.0f), cA(n()), cB(n()), theta(n()), noise(n(), 0.5f),
          mask(n())
    {
    }
    size_t n() const { return size_t(W) * size_t(H); }
    size_t at(int x, int y) const { return size_t(y) * size_t(W) + size_t(x); }
    void source(const std::function<void(int, int, float&, float&, float&)>& f)
    {
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                f(x, y, sL[at(x, y)], sA[at(x, y)], sB[at(x, y)]);
    }
    Gouache::StrokePlanes planes()
    {
        return {sL.data(), sA.data(), sB.data(), cL.data(), cA.data(), cB.data(), theta.data(), noise.data(),
                mask.data()};
    }
};

struct V {
    double x, y;
};

// The pass in double precision; returns the number of stroke attempts.
int referencePass(Lcg& rng, Scene& s, const Gouache::StrokePass& pass)
{
    const int W = s.W, H = s.H;
    int attempts = 0;
    double L0 = 0, A0 = 0, B0 = 0;
    auto walk = [&](V P, V D, int K) {
        if (K <= 0)
            return P;
        for (int k = 1; k <= K; ++k) {
            const V pos{P.x + k * D.x, P.y + k * D.y};
            const double fx = std::floor(pos.x), fy = std::floor(pos.y);
            if (fx < 0 || fx >= W || fy < 0 || fy >= H)
                return pos;
            const size_t i = s.at(int(fx), int(fy));
            const double d = std::pow(s.sL[i] - L0, 2) + std::pow(s.sA[i] - A0, 2) + std::pow(s.sB[i] - B0, 2);
            if (!(d <= pass.tolerance))
                return pos;
        }
        return V{P.x + K * D.x, P.y + K * D.y};
    };
    auto noiseAt = [&](double u, double v) {
        u = u < 0 ? 0 : std::min(u, W - 1.001);
        v = v < 0 ? 0 : std::min(v, H - 1.001);
        const int ix = int(u), iy = int(v);
        const int ix1 = std::min(ix + 1, W - 1), iy1 = std::min(iy + 1, H - 1);
        const double fx = u - ix, fy = v - iy;
        const double n = s.noise[s.at(ix, iy)] * (1 - fx) * (1 - fy) + s.noise[s.at(ix1, iy)] * fx * (1 - fy) +
                         s.noise[s.at(ix, iy1)] * (1 - fx) * fy + s.noise[s.at(ix1, iy1)] * fx * fy;
        return std::min(n, 1.0);
    };

    int k = 0;
    while (k < pass.count) {
        ++attempts;
        const int r = rng.next();
        const int w = int(std::round(((2.0 * r / 32767 - 1) * 0.6 + 1) * pass.thickness));
        if (pass.tries < 1)
            break;
        double best = -1;
        int sx = 0, sy = 0;
        for (int t = 0; t < pass.tries; ++t) {
            int x = 0, y = 0, pairs = 0;
            bool found = false;
            while (pairs < 5 && !found) {
                x = rng.next() % W;
                y = rng.next() % H;
                ++pairs;
                found = !s.mask[s.at(x, y)];
            }
            if (!found)
                break;
            const size_t i = s.at(x, y);
            const double E = std::pow(s.sL[i] - s.cL[i], 2) + std::pow(s.sA[i] - s.cA[i], 2) +
                             std::pow(s.sB[i] - s.cB[i], 2);
            if (E > best)
                best = E, sx = x, sy = y;
        }
        if (best < 0)
            break;
        const size_t si = s.at(sx, sy);
        s.mask[si] = 1;
        const double u1 = 2.0 * rng.next() / 32767 - 1, u2 = 2.0 * rng.next() / 32767 - 1;
        const double dx = std::sin(double(s.theta[si])) + pass.deviation * u1;
        const double dy = std::cos(double(s.theta[si])) + pass.deviation * u2;
        const V step{-2 * dx / std::hypot(dx, dy), 2 * dy / std::hypot(dx, dy)};
        L0 = s.sL[si], A0 = s.sA[si], B0 = s.sB[si];
        const V S{double(sx), double(sy)};
        const int K = int(pass.maxLength);
        const V F = walk(S, step, K), B = walk(S, {-step.x, -step.y}, K);
        const double len = std::hypot(B.x - F.x, B.y - F.y);
        if (len < pass.minLength)
            continue;
        V ends[4];
        bool narrow = false;
        for (int j = 0; j < 2 && !narrow; ++j) {
            const V P = j == 0 ? V{(2 * F.x + B.x) / 3, (2 * F.y + B.y) / 3} : V{(F.x + 2 * B.x) / 3, (F.y + 2 * B.y) / 3};
            ends[2 * j] = walk(P, {step.y, -step.x}, w);
            ends[2 * j + 1] = walk(P, {-step.y, step.x}, w);
            narrow = std::pow(ends[2 * j].x - ends[2 * j + 1].x, 2) + std::pow(ends[2 * j].y - ends[2 * j + 1].y, 2) <
                     std::pow(w / 5.7, 2);
        }
        if (narrow)
            continue;
        ++k;
        // Length 0: every t is 0 / 0. Width 0: the ends lie on the axis, m is 0
        // and the pixels on the axis have q = 0 / 0.
        if (len == 0 || w <= 0)
            continue;
        auto sd = [&](V E) { return ((E.x - F.x) * (B.y - F.y) - (E.y - F.y) * (B.x - F.x)) / len; };
        const double sA1 = sd(ends[0]), sB1 = sd(ends[1]), sA2 = sd(ends[2]), sB2 = sd(ends[3]);
        const double m = std::max({std::abs(sA1), std::abs(sB1), std::abs(sA2), std::abs(sB2)});
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const double t = ((x - F.x) * (B.x - F.x) + (y - F.y) * (B.y - F.y)) / (len * len);
                if (!(t > 0 && t < 1))
                    continue;
                const double sv = ((x - F.x) * (B.y - F.y) - (y - F.y) * (B.x - F.x)) / len;
                if (std::abs(sv) > m)
                    continue;
                // The side of the axis the pixel is on: A, B or neither.
                auto side = [&](double a, double b, double& out) {
                    if (a * sv >= 0)
                        return out = std::abs(a), true;
                    if (b * sv < 0)
                        return false;
                    return out = std::abs(b), true;
                };
                double h = 0;
                if (t < 1.0 / 3) {
                    if (!side(sA1, sB1, h))
                        continue;
                    h *= std::pow(3 * t, 0.25);
                } else if (t > 2.0 / 3) {
                    if (!side(sA2, sB2, h))
                        continue;
                    h *= std::pow(3 - 3 * t, 0.25);
                } else {
                    double s1 = 0;
                    if (!side(sA1, sB1, s1))
                        continue;
                    const double s2 = sA1 * sv >= 0 ? std::abs(sA2) : std::abs(sB2);
                    h = 3 * (2.0 / 3 - t) * s1 + 3 * (t - 1.0 / 3) * s2;
                }
                const double q = std::abs(sv) / h;
                if (!(q <= 1))
                    continue;
                const double u = S.x + step.x * (y - S.y) - step.y * (x - S.x);
                const double v = S.y + step.x * (x - S.x) + step.y * (y - S.y);
                const double n = noiseAt(u, v);
                const double g = n + (1 - n) * q * q;
                const size_t i = s.at(x, y);
                s.cL[i] = float((1 - g) * L0 + g * s.cL[i]);
                s.cA[i] = float((1 - g) * A0 + g * s.cA[i]);
                s.cB[i] = float((1 - g) * B0 + g * s.cB[i]);
            }
    }
    return attempts;
}

class CountingProgress : public Pelor::DataStorage::ProgressData {
public:
    void step() override
    {
        ++steps;
        ProgressData::step();
    }
    int steps = 0;
};

struct PassCase {
    const char* name;
    int W, H;
    Gouache::StrokePass pass;
    std::function<void(Scene&)> setUp;
};

void PrintTo(const PassCase& c, std::ostream* os)
{
    *os << c.name;
}

Gouache::StrokePass passOf(int count, int tries, float maxLength, float thickness, float deviation, int minLength)
{
    Gouache::StrokePass p;
    p.count = count;
    p.tries = tries;
    p.tolerance = 97.0f;
    p.maxLength = maxLength;
    p.thickness = thickness;
    p.deviation = deviation;
    p.minLength = minLength;
    return p;
}

void uniform(Scene& s)
{
    s.source([](int, int, float& L, float& a, float& b) { L = 50.0f, a = 20.0f, b = -10.0f; });
}

// A top band and a bottom band whose colours are far apart.
void bands(Scene& s)
{
    s.source([](int, int y, float& L, float& a, float& b) {
        L = y < 25 ? 30.0f : 70.0f, a = y < 25 ? 40.0f : -5.0f, b = y < 25 ? 10.0f : 35.0f;
    });
}

void smoothNoise(Scene& s)
{
    for (int y = 0; y < s.H; ++y)
        for (int x = 0; x < s.W; ++x)
            s.noise[s.at(x, y)] = float(0.5 + 0.4 * std::sin(0.7 * x) * std::cos(0.3 * y));
}

// A disc on a ground, a swirling direction field and random noise.
void disc(Scene& s)
{
    std::mt19937 rng(5);
    s.source([&](int x, int y, float& L, float& a, float& b) {
        const bool in = (x - 25) * (x - 25) + (y - 20) * (y - 20) < 150;
        L = in ? 35.0f : 80.0f, a = in ? 50.0f : -10.0f, b = in ? 20.0f : 5.0f;
    });
    for (int y = 0; y < s.H; ++y)
        for (int x = 0; x < s.W; ++x) {
            s.theta[s.at(x, y)] = float(std::atan2(y - 20.0, x - 25.0 + 0.5) * 0.5);
            s.noise[s.at(x, y)] = float(rng() % 1000) / 999.0f;
        }
}

class StrokePassTest : public ::testing::TestWithParam<PassCase> {};

} // namespace

TEST_P(StrokePassTest, MatchesTheDoublePrecisionReference)
{
    const PassCase& c = GetParam();
    Scene ours(c.W, c.H);
    c.setUp(ours);
    Scene ref = ours;
    Gouache::Random random(0);
    CountingProgress progress;
    Gouache::DrawStroke(random, c.W, c.H, c.pass, ours.planes(), &progress, nullptr);
    Lcg lcg;
    const int attempts = referencePass(lcg, ref, c.pass);

    EXPECT_EQ(random.state(), lcg.state) << "the same random numbers were drawn";
    EXPECT_EQ(progress.steps, attempts) << "one step per stroke attempt";
    EXPECT_EQ(ours.mask, ref.mask) << "the same seeds";
    double worst = 0;
    int painted = 0;
    for (size_t i = 0; i < ours.n(); ++i) {
        worst = std::max({worst, std::abs(double(ours.cL[i]) - ref.cL[i]), std::abs(double(ours.cA[i]) - ref.cA[i]),
                          std::abs(double(ours.cB[i]) - ref.cB[i])});
        painted += ref.cL[i] != 100.0f;
    }
    // Single precision near the tapered ends: h grows as the fourth root of
    // t there, so a rounding of t shows a few thousandths in the canvas.
    EXPECT_LT(worst, 1e-2);
    RecordProperty("painted", painted);
}

INSTANTIATE_TEST_SUITE_P(
    Passes, StrokePassTest,
    ::testing::Values(
        PassCase{"vertical", 40, 50, passOf(1, 1, 5, 4, 0.0f, 0), uniform},
        PassCase{"bandStopsTheWalks", 30, 60, passOf(6, 4, 20, 3, 0.0f, 0),
                 [](Scene& s) { bands(s), smoothNoise(s); }},
        PassCase{"diagonalTextureFrame", 48, 40, passOf(4, 4, 15, 5, 0.0f, 0),
                 [](Scene& s) {
                     uniform(s), smoothNoise(s);
                     std::fill(s.theta.begin(), s.theta.end(), float(M_PI / 4));
                 }},
        PassCase{"deviationOnASwirl", 50, 40, passOf(20, 4, 25, 6, 0.8f, 5), disc},
        PassCase{"spotsWithManyTries", 50, 40, passOf(30, 100, 8, 2, 0.2f, 3), disc},
        PassCase{"longStrokesLeaveThePicture", 20, 16, passOf(3, 4, 1000, 30, 0.2f, 2), disc},
        PassCase{"thicknessZeroCountsButPaintsNothing", 20, 20, passOf(7, 4, 10, 0, 0.2f, 0), disc},
        PassCase{"allRejectedUntilNoSeedIsFree", 4, 4, passOf(3, 1, 1, 2, 0.0f, 5), uniform},
        PassCase{"noTries", 10, 10, passOf(3, 0, 10, 2, 0.0f, 0), uniform},
        PassCase{"maxLengthBelowOne", 6, 6, passOf(2, 2, 0.5f, 2, 0.0f, 1), uniform},
        // No minimum length: strokes of length 0 count but cover no pixel.
        PassCase{"lengthZeroCountsButPaintsNothing", 6, 6, passOf(4, 2, 0.5f, 2, 0.0f, 0), uniform},
        PassCase{"onePixelWide", 1, 30, passOf(5, 4, 10, 2, 0.3f, 0),
                 [](Scene& s) {
                     uniform(s);
                     for (int y = 0; y < s.H; ++y)
                         s.noise[size_t(y)] = float(y % 2);
                 }},
        PassCase{"onePixelHigh", 30, 1, passOf(5, 4, 10, 2, 0.3f, 0),
                 [](Scene& s) {
                     uniform(s);
                     for (int x = 0; x < s.W; ++x)
                         s.noise[size_t(x)] = float(x % 3) / 2.0f;
                 }}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

TEST(GouacheStrokes, ThicknessZeroPaintsNothingYetEveryStrokeCounts)
{
    Scene s(20, 20);
    disc(s);
    const std::vector<float> before = s.cL;
    Gouache::Random random(0);
    CountingProgress progress;
    Gouache::DrawStroke(random, 20, 20, passOf(7, 4, 10, 0, 0.2f, 0), s.planes(), &progress, nullptr);
    EXPECT_EQ(s.cL, before);
    EXPECT_EQ(std::count(s.mask.begin(), s.mask.end(), 1), 7);
    EXPECT_EQ(progress.steps, 7);
}

// Strokes that can never be long enough use up the seeds: the pass ends when
// five random pairs in a row hit used pixels, having painted nothing.
TEST(GouacheStrokes, RejectedStrokesEndWhenNoFreeSeedTurnsUp)
{
    Scene s(4, 4);
    uniform(s);
    Gouache::Random random(0);
    CountingProgress progress;
    Gouache::DrawStroke(random, 4, 4, passOf(3, 1, 1, 2, 0.0f, 5), s.planes(), &progress, nullptr);
    const auto used = std::count(s.mask.begin(), s.mask.end(), 1);
    EXPECT_GT(used, 8);
    EXPECT_EQ(progress.steps, used + 1) << "every attempt marked a seed but the last";
    EXPECT_TRUE(std::all_of(s.cL.begin(), s.cL.end(), [](float v) { return v == 100.0f; }));
}

// With the canvas equal to the source every candidate has error 0 and the
// first one drawn becomes the seed.
TEST(GouacheStrokes, FirstOfEqualCandidatesWins)
{
    Scene s(37, 23);
    uniform(s);
    s.cL = s.sL, s.cA = s.sA, s.cB = s.sB;
    Gouache::Random random(0);
    Gouache::DrawStroke(random, 37, 23, passOf(1, 4, 5, 2, 0.0f, 0), s.planes(), nullptr, nullptr);
    Lcg lcg;
    lcg.next(); // the width draw
    const int x = lcg.next() % 37, y = lcg.next() % 23;
    EXPECT_EQ(std::count(s.mask.begin(), s.mask.end(), 1), 1);
    EXPECT_EQ(s.mask[s.at(x, y)], 1);
}

TEST(GouacheStrokes, CancelledBeforeTheFirstStrokeDrawsNothing)
{
    Scene s(20, 20);
    disc(s);
    const Scene before = s;
    Gouache::Random random(0);
    CountingProgress progress;
    progress.setCanceled(true);
    Gouache::DrawStroke(random, 20, 20, passOf(5, 4, 10, 3, 0.2f, 0), s.planes(), &progress, nullptr);
    EXPECT_EQ(progress.steps, 1);
    EXPECT_EQ(random.state(), 0u);
    EXPECT_EQ(s.cL, before.cL);
    EXPECT_EQ(s.mask, before.mask);
}

// On a picture one pixel high the texture cap W - 1.001 lies below 0 for the
// rows: the lookup must not read a row below the picture. The plane here is
// followed by a row of 1000s, which would show in the canvas if read.
TEST(GouacheStrokes, TextureLookupStaysInsideOnePixelHighPictures)
{
    for (const auto& [W, H] : {std::pair{30, 1}, std::pair{1, 30}}) {
        Scene s(W, H);
        uniform(s);
        std::vector<float> noise(s.n() + size_t(std::max(W, H)), 1000.0f);
        std::fill(noise.begin(), noise.begin() + ptrdiff_t(s.n()), 0.25f);
        Gouache::StrokePlanes planes = s.planes();
        planes.noise = noise.data();
        Gouache::Random random(0);
        Gouache::DrawStroke(random, W, H, passOf(6, 4, 10, 2, 0.3f, 0), planes, nullptr, nullptr);
        Scene ref(W, H);
        uniform(ref);
        std::fill(ref.noise.begin(), ref.noise.end(), 0.25f);
        Lcg lcg;
        referencePass(lcg, ref, passOf(6, 4, 10, 2, 0.3f, 0));
        int painted = 0;
        for (size_t i = 0; i < s.n(); ++i) {
            ASSERT_NEAR(s.cL[i], ref.cL[i], 1e-2) << W << " x " << H << " at " << i;
            ASSERT_NEAR(s.cA[i], ref.cA[i], 1e-2) << i;
            painted += s.cL[i] != 100.0f;
        }
        EXPECT_GT(painted, 0) << "strokes are painted on a line of pixels too";
    }
}

// The four-pixel painting does what the one-pixel rule does, bit for bit.
TEST(GouacheStrokes, VectorPaintingEqualsTheScalarRule)
{
    auto run = [](bool scalar) {
        Scene s(61, 47);
        disc(s);
        smoothNoise(s);
        std::optional<Pelor::DataStorage::Simd::ScalarOnlyScope> scope;
        if (scalar)
            scope.emplace();
        Gouache::Random random(0);
        Gouache::DrawStroke(random, 61, 47, passOf(40, 4, 30, 8, 0.6f, 3), s.planes(), nullptr, nullptr);
        Gouache::DrawStroke(random, 61, 47, passOf(60, 100, 10, 3, 0.6f, 2), s.planes(), nullptr, nullptr);
        return s;
    };
    const Scene vector = run(false), scalar = run(true);
    ASSERT_EQ(std::memcmp(vector.cL.data(), scalar.cL.data(), vector.n() * sizeof(float)), 0);
    ASSERT_EQ(std::memcmp(vector.cA.data(), scalar.cA.data(), vector.n() * sizeof(float)), 0);
    ASSERT_EQ(std::memcmp(vector.cB.data(), scalar.cB.data(), vector.n() * sizeof(float)), 0);
    EXPECT_GT(std::count_if(vector.cL.begin(), vector.cL.end(), [](float v) { return v != 100.0f; }), 1000);
}

// A direction that is not a number (or a zero vector after the deviation)
// cannot be followed: the stroke is rejected like a short one, its seed
// used, and nothing reaches the painting's integer conversions.
TEST(GouacheStrokes, StrokeWithoutADirectionIsRejected)
{
    Scene s(8, 8);
    uniform(s);
    std::fill(s.theta.begin(), s.theta.end(), std::nanf(""));
    Gouache::Random random(0);
    CountingProgress progress;
    Gouache::DrawStroke(random, 8, 8, passOf(3, 1, 10, 3, 0.2f, 0), s.planes(), &progress, nullptr);
    EXPECT_TRUE(std::all_of(s.cL.begin(), s.cL.end(), [](float v) { return v == 100.0f; }));
    const auto used = std::count(s.mask.begin(), s.mask.end(), 1);
    EXPECT_GT(used, 0);
    EXPECT_EQ(progress.steps, used + 1) << "every attempt was rejected until no free seed turned up";
}

} // namespace GouacheStrokesTestFile
