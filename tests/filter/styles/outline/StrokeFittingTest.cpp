// Stroke fitting and the recursive Gaussian against double-precision
// evaluations of their stated formulas, with the line shapes they must give
// (horizontal, vertical and diagonal edges, thin and broad lines, no strokes
// at radius 0), short lines, cancellation and tiny pictures.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/outline/RecursiveGauss.h"
#include "filter/styles/outline/StrokeFitting.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace StrokeFittingTestFile {

namespace {

// An approximation of the exponential in three pieces, for the arguments of zero or less that the
// tests pass. E(0) is exactly 1. The parabola and the straight line both give 0.3872 at -1, where
// the exponential is about 0.368, and the line has fallen to practically 0 at -2.4938, so the
// pieces join without a visible step and the result does not go negative.
double E(double x)
{
    if (x > -1)
        return 0.3536 * x * x + 0.9664 * x + 1;
    if (x > -2.4938)
        return 0.2592 * x + 0.6464;
    return 0.0;
}

// The stroke fitting written out directly, in double precision after the
// exact integer sums. Where strokes of different strength lie at distances
// that single and double precision may order differently (within 1e-4 of the
// nearest), every such stroke's result is an acceptable answer: `alternatives`
// receives them.
std::vector<double> strokeReference(int w, int h, const std::vector<float>& s, const std::vector<float>& m, int R,
                                    double T, std::vector<std::vector<double>>* alternatives = nullptr)
{
    // The starting distance exceeds any distance inside the picture, so the first stroke that
    // comes near a pixel replaces it. A pixel no stroke reaches keeps this distance and strength
    // 255. It normally ends at 0, but where the magnitude makes the inner E zero the distance no
    // longer counts and the pixel ends at 255.
    std::vector<double> D(size_t(w * h), double(w * w + h * h)), M(size_t(w * h), 255.0);
    std::vector<std::vector<std::pair<double, double>>> candidates(size_t(w * h));
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            // A strength below 1 counts as no edge: such a pixel neither starts a stroke nor takes
            // part in the growth below.
            if (s[size_t(y0 * w + x0)] < 1)
                continue;
            // Pixels reached by steps that stay in the box and never lead back.
            std::vector<char> taken(size_t(w * h), 0);
            std::vector<std::pair<int, int>> todo{{x0, y0}};
            taken[size_t(y0 * w + x0)] = 1;
            while (!todo.empty()) {
                const auto [fx, fy] = todo.back();
                todo.pop_back();
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = fx + dx, ny = fy + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        if (std::abs(nx - x0) > R || std::abs(ny - y0) > R)
                            continue;
                        // The dot product of the step with the offset from the start must not be
                        // negative. At offset (3, 0) a step (-1, 1) gives -3 and is refused, while
                        // (0, 1) gives 0 and is allowed. At the start the offset is zero, so all
                        // eight directions pass. The test looks only at the current pixel and the
                        // step, so the order of the walk does not change the set reached.
                        if (dx * (fx - x0) + dy * (fy - y0) < 0 || s[size_t(ny * w + nx)] < 1)
                            continue;
                        // Marking a pixel when it is pushed, not when it is popped, keeps it from
                        // entering the list twice and from being counted twice in the sums.
                        if (!taken[size_t(ny * w + nx)]) {
                            taken[size_t(ny * w + nx)] = 1;
                            todo.push_back({nx, ny});
                        }
                    }
            }
            // Integer sums keep the comparisons with zero and between Qx and Qy below exact;
            // rounding there could pick the other line form.
            int64_t n = 0, Sx = 0, Sy = 0, Sxx = 0, Syy = 0, Sxy = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    if (taken[size_t(y * w + x)]) {
                        ++n, Sx += x, Sy += y, Sxx += x * x, Syy += y * y, Sxy += x * y;
                    }
            // Fewer than four pixels give no stroke. This also settles radius 0, where the box
            // holds just the start pixel and n is 1.
            if (n < 4)
                continue;
            // Qx and Qy are n squared times the variances of x and y, and C the same for their
            // covariance. Qx is 0 for a vertical run and Qy is 0 for a horizontal one; with four
            // or more distinct pixels they cannot both be 0.
            const double Qx = double(n * Sxx - Sx * Sx), Qy = double(n * Syy - Sy * Sy);
            const double C = double(n * Sxy - Sx * Sy);
            // This is the squared correlation, and a low value means a clump rather than a line. A
            // 2 x 2 block has Qx = Qy = 4 and C = 0, so it is dropped. Exactly horizontal or
            // vertical runs also have C = 0, which is why they must bypass the test through the
            // zero checks.
            if (Qx != 0 && Qy != 0 && C * C / (Qx * Qy) < 0.18)
                continue;
            // Least-squares lines in both forms: y = a x + b and x = c y + d. For a vertical run
            // the division by Qx = 0 makes a and b NaN, but useA is then false and they do not
            // reach the stroke; a horizontal run does the same to c and d.
            const double a = C / Qx, b = double(Sxx * Sy - Sx * Sxy) / Qx;
            const double c = C / Qy, d = double(Syy * Sx - Sy * Sxy) / Qy;
            // The discriminant of the fitted line cut with the circle of radius R around the start
            // pixel; a negative value means the line misses the circle. For a horizontal run
            // through the start pixel a is 0 and dA is R * R.
            const double dA = (1 + a * a) * R * R - std::pow(y0 - a * x0 - b, 2);
            const double dB = (1 + c * c) * R * R - std::pow(x0 - c * y0 - d, 2);
            // The line is taken along the axis with the larger spread, which keeps the slope
            // finite for steep lines. On a tie form A is drawn, but both lines must meet the
            // circle.
            const bool useA = Qx >= Qy;
            if ((useA && dA < 0) || (!useA && dB < 0) || (Qx == Qy && (dA < 0 || dB < 0)))
                continue;
            // The stroke runs between the two points where the line cuts the circle. With R = 6, a
            // horizontal run ends at x0 - 6 and x0 + 6, and a perfect diagonal at x0 - 4.24 and x0
            // + 4.24. The ends may lie outside the picture, so lines do not fade near its borders.
            double e1x, e1y, e2x, e2y;
            if (useA) {
                e1x = (x0 + a * (y0 - b) - std::sqrt(dA)) / (1 + a * a);
                e2x = (x0 + a * (y0 - b) + std::sqrt(dA)) / (1 + a * a);
                e1y = a * e1x + b, e2y = a * e2x + b;
            } else {
                e1y = (y0 + c * (x0 - d) - std::sqrt(dB)) / (1 + c * c);
                e2y = (y0 + c * (x0 - d) + std::sqrt(dB)) / (1 + c * c);
                e1x = c * e1y + d, e2x = c * e2y + d;
            }
            for (int Y = std::max(0, y0 - R - 2); Y <= std::min(h - 1, y0 + R + 2); ++Y)
                for (int X = std::max(0, x0 - R - 2); X <= std::min(w - 1, x0 + R + 2); ++X) {
                    const double ux = e2x - e1x, uy = e2y - e1y;
                    double dist;
                    // A pixel whose projection falls strictly between the ends is measured to the
                    // line, any other to the nearer end, so strokes have round caps.
                    if (ux * (X - e1x) + uy * (Y - e1y) > 0 && ux * (X - e2x) + uy * (Y - e2y) < 0)
                        dist = useA ? std::abs(Y - a * X - b) / std::sqrt(1 + a * a)
                                    : std::abs(X - c * Y - d) / std::sqrt(1 + c * c);
                    else
                        dist = std::min(std::hypot(X - e1x, Y - e1y), std::hypot(X - e2x, Y - e2y));
                    candidates[size_t(Y * w + X)].push_back({dist, s[size_t(y0 * w + x0)]});
                    // The strict comparison lets the first stroke in scan order win a tie. Another
                    // order of evaluation could choose differently, which is what the candidate
                    // list is for.
                    if (dist < D[size_t(Y * w + X)]) {
                        D[size_t(Y * w + X)] = dist;
                        M[size_t(Y * w + X)] = s[size_t(y0 * w + x0)];
                    }
                }
        }
    std::vector<double> out(size_t(w * h));
    // The distance is scaled by T and by a factor that falls as the magnitude rises: 1 at m = 0,
    // but 0.128 at m = 200, so a line reaches about eight times farther there.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = E(-T * D[i] * E(-0.01 * m[i])) * M[i];
    if (alternatives) {
        alternatives->assign(out.size(), {});
        for (size_t i = 0; i < out.size(); ++i)
            for (const auto& [dist, strength] : candidates[i])
                if (dist < D[i] + 1e-4)
                    (*alternatives)[i].push_back(E(-T * dist * E(-0.01 * m[i])) * strength);
    }
    return out;
}

// Strength planes: straight and curved lines of varying strength, and some
// specks; the magnitude high on a patch.
void lineFixture(int w, int h, std::vector<float>& s, std::vector<float>& m, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> strength(1, 390), coin(0, 99);
    s.assign(size_t(w * h), 0.0f);
    m.assign(size_t(w * h), 0.0f);
    for (int x = 2; x < w - 3; ++x)
        s[size_t(5 * w + x)] = float(strength(rng));
    for (int y = 8; y < h - 2; ++y)
        s[size_t(y * w + 6)] = float(strength(rng));
    for (int k = 0; k < 14; ++k)
        s[size_t((10 + k) * w + 12 + k)] = float(strength(rng));
    for (int k = 0; k < 40; ++k) {
        const double t = k / 40.0 * 3.14159;
        s[size_t(int(20 + 7 * std::sin(t)) * w + int(20 + 9 * std::cos(t)))] = float(strength(rng));
    }
    for (int k = 0; k < 12; ++k)
        s[size_t(coin(rng) % h * w + coin(rng) % w)] = float(strength(rng));
    // The patch values run from 200 to 254.45 in steps of 0.55, so they lie on both sides of
    // 249.38, where E(-0.01 * m) becomes 0. The neighbours of that limit are 248.95 and 249.5, and
    // no value falls in the narrow zone where even the starting distance would give a partial
    // result.
    for (int y = 24; y < 30; ++y)
        for (int x = 2; x < 9; ++x)
            m[size_t(y * w + x)] = float(200 + coin(rng) * 0.55);
}

} // namespace

TEST(ThickenLines, MatchesADoublePrecisionReference)
{
    const int w = 32, h = 32;
    for (const auto& [R, T, seed] : {std::tuple{6, 5.0f, 1u}, {3, 0.1f, 2u}, {8, 10.0f, 3u}, {1, 2.0f, 4u}}) {
        std::vector<float> s, m;
        lineFixture(w, h, s, m, seed);
        std::vector<std::vector<double>> alternatives;
        // The reference must be computed first, because thickenLines writes its result over the
        // strengths in s.
        const std::vector<double> ref = strokeReference(w, h, s, m, R, T, &alternatives);
        ASSERT_TRUE(Outline::thickenLines(w, h, s.data(), m.data(), R, T, nullptr, nullptr));
        int lit = 0;
        for (size_t i = 0; i < ref.size(); ++i) {
            lit += ref[i] > 1;
            // The tolerance is relative above 1 and absolute below it, so results near 0 do not
            // demand an impossible precision.
            bool matches = std::abs(s[i] - ref[i]) <= 1e-3 * std::max(1.0, ref[i]);
            for (double a : alternatives[i])
                matches |= std::abs(s[i] - a) <= 1e-3 * std::max(1.0, a);
            ASSERT_TRUE(matches) << "R " << R << " T " << T << " at " << i % w << "," << i / w << ": " << s[i]
                                 << " against " << ref[i];
        }
        // Guards against a fixture that comes out almost dark, where the comparison would pass
        // without testing any strokes.
        EXPECT_GT(lit, 60);
    }
}

TEST(ThickenLines, StraightEdgesGiveSymmetricLines)
{
    const int w = 40, h = 40;
    std::vector<float> m(size_t(w * h), 0.0f);
    // Horizontal edge on row 20 (line A), vertical on column 20 (line B).
    std::vector<float> horizontal(size_t(w * h), 0.0f), vertical(size_t(w * h), 0.0f), diagonal(size_t(w * h), 0.0f);
    for (int k = 0; k < w; ++k) {
        horizontal[size_t(20 * w + k)] = 300.0f;
        vertical[size_t(k * w + 20)] = 300.0f;
        diagonal[size_t(k * w + k)] = 300.0f;
    }
    const std::vector<double> refDiagonal = strokeReference(w, h, diagonal, m, 6, 1.0);
    ASSERT_TRUE(Outline::thickenLines(w, h, horizontal.data(), m.data(), 6, 1.0f, nullptr, nullptr));
    ASSERT_TRUE(Outline::thickenLines(w, h, vertical.data(), m.data(), 6, 1.0f, nullptr, nullptr));
    ASSERT_TRUE(Outline::thickenLines(w, h, diagonal.data(), m.data(), 6, 1.0f, nullptr, nullptr));
    for (int k = 0; k < w; ++k)
        for (int d = 0; d <= 5; ++d) {
            const float above = horizontal[size_t((20 - d) * w + k)], below = horizontal[size_t((20 + d) * w + k)];
            ASSERT_FLOAT_EQ(above, below) << k << " " << d;
            // With T = 1 and no magnitude the profile is 300 on the line, 116.16 one pixel away,
            // 38.4 at two and 0 from three on. It holds in the first and last columns too, since
            // the strokes run past the border.
            ASSERT_FLOAT_EQ(above, float(E(-1.0 * d) * 300.0)) << k << " " << d;
            ASSERT_FLOAT_EQ(vertical[size_t(k * w + 20 - d)], above);
            ASSERT_FLOAT_EQ(vertical[size_t(k * w + 20 + d)], above);
        }
    // The diagonal: distances to the line y = x, symmetric about it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            ASSERT_NEAR(diagonal[size_t(y * w + x)], refDiagonal[size_t(y * w + x)], 1e-3) << x << "," << y;
            ASSERT_FLOAT_EQ(diagonal[size_t(y * w + x)], diagonal[size_t(x * w + y)]);
        }
    // Pixel (22, 20) lies 2 / sqrt(2) = 1.414 from the line y = x, which gives about 0.28 * 300 =
    // 84.
    EXPECT_NEAR(diagonal[size_t(20 * w + 22)], E(-std::sqrt(2.0)) * 300, 1e-3);
}

TEST(ThickenLines, ThicknessSetsTheLineWidth)
{
    const int w = 24, h = 24;
    std::vector<float> m(size_t(w * h), 0.0f);
    // A larger T makes thinner lines. At T = 10 the neighbouring row already gives E(-10) = 0; at
    // T = 0.1 the rows one and three away keep about 231 and 189 of the 255.
    for (const auto& [T, darkAtOne, darkAtThree] : {std::tuple{10.0f, false, false}, {0.1f, true, true}}) {
        std::vector<float> s(size_t(w * h), 0.0f);
        for (int x = 0; x < w; ++x)
            s[size_t(12 * w + x)] = 255.0f;
        ASSERT_TRUE(Outline::thickenLines(w, h, s.data(), m.data(), 6, T, nullptr, nullptr));
        EXPECT_EQ(s[size_t(12 * w + 10)], 255.0f);
        EXPECT_EQ(s[size_t(13 * w + 10)] > 100.0f, darkAtOne) << T;
        EXPECT_EQ(s[size_t(15 * w + 10)] > 100.0f, darkAtThree) << T;
    }
}

TEST(ThickenLines, RadiusZeroDrawsNoStrokes)
{
    const int w = 32, h = 32;
    std::vector<float> s, m;
    lineFixture(w, h, s, m, 5);
    ASSERT_TRUE(Outline::thickenLines(w, h, s.data(), m.data(), 0, 5.0f, nullptr, nullptr));
    // No stroke is drawn, so the starting distance and strength decide: 255 where the magnitude
    // cancels the distance, 0 elsewhere.
    for (size_t i = 0; i < s.size(); ++i)
        ASSERT_EQ(s[i], m[i] >= 249.38f ? 255.0f : 0.0f) << i << " m " << m[i];
}

TEST(ThickenLines, CancelLeavesTheStrengthsAndSmallPicturesFinish)
{
    const int w = 32, h = 32;
    std::vector<float> s, m;
    lineFixture(w, h, s, m, 6);
    const std::vector<float> before = s;
    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    EXPECT_FALSE(Outline::thickenLines(w, h, s.data(), m.data(), 6, 5.0f, &progress, nullptr));
    EXPECT_EQ(s, before);

    for (const auto& [W, H] : {std::pair{1, 1}, {1, 9}, {9, 1}, {2, 3}, {30001, 1}}) {
        std::vector<float> a(size_t(W) * size_t(H), 300.0f), b(a.size(), 10.0f);
        EXPECT_TRUE(Outline::thickenLines(W, H, a.data(), b.data(), 8, 5.0f, nullptr, nullptr));
        for (float v : a)
            ASSERT_TRUE(v >= 0.0f && v <= 300.0f);
    }
    EXPECT_TRUE(Outline::thickenLines(0, 4, nullptr, nullptr, 6, 5.0f, nullptr, nullptr));

    // A stroke radius far outside the option's range neither allocates a
    // window of its size nor differs from the largest radius the tools take.
    std::vector<float> a, am, b, bm;
    lineFixture(w, h, a, am, 7);
    b = a, bm = am;
    EXPECT_TRUE(Outline::thickenLines(w, h, a.data(), am.data(), 1 << 30, 5.0f, nullptr, nullptr));
    EXPECT_TRUE(Outline::thickenLines(w, h, b.data(), bm.data(), 64, 5.0f, nullptr, nullptr));
    EXPECT_EQ(a, b);
    // The calls above overwrote the strengths. The same seed rebuilds the same lines, so that a
    // negative radius can be compared with radius 0.
    lineFixture(w, h, a, am, 7);
    b = a;
    EXPECT_TRUE(Outline::thickenLines(w, h, a.data(), am.data(), -5, 5.0f, nullptr, nullptr));
    EXPECT_TRUE(Outline::thickenLines(w, h, b.data(), am.data(), 0, 5.0f, nullptr, nullptr));
    EXPECT_EQ(a, b);
}

namespace {

// The recursion over one line in double precision.
std::vector<double> yvvReference(const std::vector<double>& x, double sigma)
{
    // The middle and lower formulas agree at 0.5, both giving about 0.115, but at 2.5 the upper
    // one gives 1.504 and the middle one about 1.598. Sigma 2.5 must therefore take the upper
    // branch, and the test below uses exactly that value.
    const double q = sigma >= 2.5   ? 0.98711 * sigma - 0.96330
                     : sigma >= 0.5 ? 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * sigma)
                                    : 0.229541 * sigma;
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const double b1 = (2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q) / b0;
    const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q) / b0;
    const double b3 = 0.422205 * q * q * q / b0;
    // B makes the four weights sum to 1, so a constant line passes unchanged.
    const double B = 1 - b1 - b2 - b3;
    const size_t N = x.size();
    std::vector<double> w(N), y(N);
    // Samples before the start are taken to equal x[0], which folds their weights into one term;
    // the backward pass does the same with the last value. Treating them as zero would darken both
    // ends.
    w[0] = x[0];
    w[1] = B * x[1] + (1 - B) * x[0];
    w[2] = B * x[2] + b1 * w[1] + (b2 + b3) * x[0];
    for (size_t k = 3; k < N; ++k)
        w[k] = B * x[k] + b1 * w[k - 1] + b2 * w[k - 2] + b3 * w[k - 3];
    y[N - 1] = w[N - 1];
    y[N - 2] = B * w[N - 2] + (1 - B) * y[N - 1];
    y[N - 3] = B * w[N - 3] + b1 * y[N - 2] + (b2 + b3) * y[N - 1];
    // The decrement in the condition makes the first index N - 4; with three samples the body does
    // not run.
    for (size_t k = N - 3; k-- > 0;)
        y[k] = B * w[k] + b1 * y[k + 1] + b2 * y[k + 2] + b3 * y[k + 3];
    return y;
}

} // namespace

TEST(RecursiveGauss, RowsThenColumnsFollowTheDoubleRecursion)
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> value(0, 255);
    for (const auto& [w, h, sigma] : {std::tuple{37, 29, 0.6f}, {20, 45, 2.5f}, {3, 3, 0.3f}, {50, 4, 7.0f}}) {
        std::vector<float> plane(size_t(w * h)), scratch(plane.size());
        for (float& v : plane)
            v = value(rng);
        std::vector<double> ref(plane.begin(), plane.end());
        for (int y = 0; y < h; ++y) {
            std::vector<double> row(ref.begin() + y * w, ref.begin() + (y + 1) * w);
            row = yvvReference(row, sigma);
            std::copy(row.begin(), row.end(), ref.begin() + y * w);
        }
        for (int x = 0; x < w; ++x) {
            std::vector<double> col(static_cast<size_t>(h));
            for (int y = 0; y < h; ++y)
                col[size_t(y)] = ref[size_t(y * w + x)];
            col = yvvReference(col, sigma);
            for (int y = 0; y < h; ++y)
                ref[size_t(y * w + x)] = col[size_t(y)];
        }
        ASSERT_TRUE(Outline::recursiveGauss(w, h, plane.data(), scratch.data(), nullptr, nullptr, sigma));
        for (size_t i = 0; i < plane.size(); ++i)
            ASSERT_NEAR(plane[i], ref[i], 5e-3) << w << "x" << h << " sigma " << sigma << " at " << i;
    }
}

TEST(RecursiveGauss, ImpulseResponseIsAUnitBellCurve)
{
    // These coefficients give a bell a little wider than the nominal sigma
    // (about 10 % at sigma 3 and above, checked against the recursion in
    // double): unit gain, symmetric, falling from the centre, and within 13 %
    // of the Gaussian's peak everywhere.
    for (float sigma : {2.0f, 3.0f, 5.0f, 10.0f}) {
        // The impulse is repeated in all three rows, so the columns are constant and the vertical
        // pass leaves them as they are. The middle row then shows the horizontal response alone,
        // and 200 samples on each side leave room for the tails at sigma 10.
        const int w = 401, h = 3;
        std::vector<float> plane(size_t(w * h), 0.0f), scratch(plane.size());
        for (int y = 0; y < h; ++y)
            plane[size_t(y * w + 200)] = 1.0f;
        ASSERT_TRUE(Outline::recursiveGauss(w, h, plane.data(), scratch.data(), nullptr, nullptr, sigma));
        const float* row = &plane[size_t(w)];
        double sum = 0, second = 0;
        const double peak = 1 / (std::sqrt(2 * M_PI) * sigma);
        for (int x = 0; x < w; ++x) {
            sum += row[x];
            second += (x - 200.0) * (x - 200.0) * row[x];
            const double g = peak * std::exp(-(x - 200.0) * (x - 200.0) / (2.0 * sigma * sigma));
            ASSERT_NEAR(row[x], g, 0.13 * peak) << sigma << " " << x;
            if (x > 0 && x <= 200) {
                ASSERT_GE(row[x], row[x - 1] - 1e-12);
            }
            ASSERT_NEAR(row[x], row[400 - x], 1e-6);
        }
        EXPECT_NEAR(sum, 1.0, 1e-4);
        // The sum is 1 to within 1e-4, so the root of the second moment is the measured standard
        // deviation of the bell.
        EXPECT_GT(std::sqrt(second), sigma);
        EXPECT_LT(std::sqrt(second), 1.15 * sigma);
    }
}

TEST(RecursiveGauss, ConstantStaysAndShortLinesAreLeftAlone)
{
    std::vector<float> plane(size_t(17 * 11), 42.5f), scratch(plane.size());
    ASSERT_TRUE(Outline::recursiveGauss(17, 11, plane.data(), scratch.data(), nullptr, nullptr, 0.6f));
    for (float v : plane)
        ASSERT_NEAR(v, 42.5f, 1e-3);

    // Lines of one or two samples: left unchanged along that direction.
    for (const auto& [w, h] : {std::pair{1, 1}, {2, 2}, {1, 30}, {30, 1}, {2, 30}, {30, 2}, {30001, 1}}) {
        std::vector<float> p(size_t(w) * size_t(h)), s(p.size());
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = float(i % 7) * 10.0f;
        const std::vector<float> before = p;
        ASSERT_TRUE(Outline::recursiveGauss(w, h, p.data(), s.data(), nullptr, nullptr, 2.0f));
        if (w < 3 && h < 3) {
            EXPECT_EQ(p, before) << w << "x" << h;
        }
        for (float v : p)
            ASSERT_TRUE(std::isfinite(v));
        // Just the first row is compared, at a stride, since the reference filters one line at a
        // time. The guard on w also keeps yvvReference from getting fewer than three samples.
        if (h < 3 && w >= 3) { // rows filtered, columns untouched: each row as its own line
            std::vector<double> row(before.begin(), before.begin() + w);
            row = yvvReference(row, 2.0);
            for (int x = 0; x < w; x += Pelor::Test::sweepStride(50))
                ASSERT_NEAR(p[size_t(x)], row[size_t(x)], 1e-3);
        }
        if (w < 3 && h >= 3) { // columns filtered only
            std::vector<double> col(static_cast<size_t>(h));
            for (int y = 0; y < h; ++y)
                col[size_t(y)] = before[size_t(y * w)];
            col = yvvReference(col, 2.0);
            for (int y = 0; y < h; ++y)
                ASSERT_NEAR(p[size_t(y * w)], col[size_t(y)], 1e-3);
        }
    }

    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    EXPECT_FALSE(Outline::recursiveGauss(17, 11, plane.data(), scratch.data(), &progress, nullptr, 0.6f));
}

} // namespace StrokeFittingTestFile
