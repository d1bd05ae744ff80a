// The recursive Gaussian blur against the line recursion written out here
// from its formulas: bit for bit with the same float coefficients, and close
// to the whole computation in double precision. Also the coefficient values
// at the three branches of q, constant planes, the shape of the impulse
// response, short lines, in-place use and unusable sigmas.
//
// The impulse response of this recursion is wider than a sampled Gaussian of
// the nominal sigma (its second moment is 1.09 to 1.24 sigma for sigma 0.5 to
// 15, and the peak differs by 2 to 9 %), so the recursion itself is the
// oracle, not a true Gaussian.

#include "filter/styles/common/RecursiveGaussianBlur.h"
#include "filter/styles/common/YoungVanVliet.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace RecursiveGaussianBlurTestFile {

namespace {

struct DoubleCoefficients {
    double B, b1, b2, b3;
};

DoubleCoefficients fromQ(double q)
{
    const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
    const double b1 = (2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q) / b0;
    const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q) / b0;
    const double b3 = 0.422205 * q * q * q / b0;
    return {1 - b1 - b2 - b3, b1, b2, b3};
}

DoubleCoefficients fromSigma(double s)
{
    const double q = s >= 2.5 ? 0.98711 * s - 0.96330
                   : s >= 0.5 ? 3.97156 - 4.14554 * std::sqrt(1 - 0.26891 * s)
                              : 0.229541 * s;
    return fromQ(q);
}

// One line, forward then backward, exactly as the recurrences read, in the
// arithmetic type T.
template <class T, class C>
std::vector<T> line(const std::vector<T>& x, const C& c)
{
    const size_t n = x.size();
    const T B = T(c.B), b1 = T(c.b1), b2 = T(c.b2), b3 = T(c.b3);
    std::vector<T> w(n), y(n);
    w[0] = x[0];
    w[1] = B * x[1] + (T(1) - B) * w[0];
    w[2] = B * x[2] + b1 * w[1] + (b2 + b3) * w[0];
    for (size_t j = 3; j < n; ++j)
        w[j] = B * x[j] + b1 * w[j - 1] + b2 * w[j - 2] + b3 * w[j - 3];
    y[n - 1] = w[n - 1];
    y[n - 2] = B * w[n - 2] + (T(1) - B) * y[n - 1];
    y[n - 3] = B * w[n - 3] + b1 * y[n - 2] + (b2 + b3) * y[n - 1];
    for (size_t j = n - 3; j-- > 0;)
        y[j] = B * w[j] + b1 * y[j + 1] + b2 * y[j + 2] + b3 * y[j + 3];
    return y;
}

// Rows, then columns; lines under 3 samples untouched.
template <class T, class C>
std::vector<T> planeReference(int w, int h, const std::vector<T>& src, const C& c)
{
    std::vector<T> p = src;
    if (w >= 3)
        for (int y = 0; y < h; ++y) {
            std::vector<T> row(p.begin() + y * w, p.begin() + (y + 1) * w);
            row = line(row, c);
            std::copy(row.begin(), row.end(), p.begin() + y * w);
        }
    if (h >= 3)
        for (int x = 0; x < w; ++x) {
            std::vector<T> col(size_t(h), T(0));
            for (int y = 0; y < h; ++y)
                col[size_t(y)] = p[size_t(y * w + x)];
            col = line(col, c);
            for (int y = 0; y < h; ++y)
                p[size_t(y * w + x)] = col[size_t(y)];
        }
    return p;
}

std::vector<float> noise(int w, int h, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> v(size_t(w) * size_t(h));
    for (float& x : v)
        x = u(rng);
    return v;
}

} // namespace

// q at the three sigmas the formulas name (1.0: middle branch, 0.5: where
// the straight line meets it, 3.0: the linear branch), checked through the
// coefficients those q values give.
TEST(RecursiveGaussianBlur, CoefficientsFollowQ)
{
    const std::pair<float, double> cases[] = {{1.0f, 0.4270}, {0.5f, 0.1148}, {0.4999f, 0.1148}, {3.0f, 1.9980}};
    for (const auto& [sigma, q] : cases) {
        const DoubleCoefficients e = fromQ(q);
        const Pelor::YoungVanVlietCoefficients c = Pelor::youngVanVlietCoefficients(sigma);
        // q is given to four digits; the coefficients move by well under
        // 1e-4 per 5e-5 of q.
        EXPECT_NEAR(c.b1, e.b1, 1e-4) << sigma;
        EXPECT_NEAR(c.b2, e.b2, 1e-4) << sigma;
        EXPECT_NEAR(c.b3, e.b3, 1e-4) << sigma;
        EXPECT_NEAR(c.B, e.B, 1e-4) << sigma;
        EXPECT_NEAR(double(c.B) + c.b1 + c.b2 + c.b3, 1.0, 1e-6);
    }
}

// Every size class: both axes filtered, rows only (height under 3), columns
// only (width under 3), neither; odd widths across the column blocks.
TEST(RecursiveGaussianBlur, MatchesTheRecursionBitForBitAndDoubleClosely)
{
    const struct {
        int w, h;
        float sigma;
    } cases[] = {{17, 11, 1.0f}, {64, 40, 1.5f}, {33, 70, 3.0f}, {100, 3, 2.2f}, {5, 2, 1.0f},
                 {2, 45, 0.7f},  {1, 1, 2.0f},   {2, 2, 2.0f},   {3, 3, 0.3f},  {71, 65, 15.0f}};
    for (const auto& c : cases) {
        const std::vector<float> src = noise(c.w, c.h, unsigned(c.w * 1000 + c.h));
        std::vector<float> dst(src.size(), -1.0f), scratch(src.size(), -7.0f);
        Pelor::recursiveGaussianBlur(c.w, c.h, src.data(), dst.data(), scratch.data(), c.sigma);

        const std::vector<float> exact = planeReference(c.w, c.h, src, Pelor::youngVanVlietCoefficients(c.sigma));
        ASSERT_EQ(0, std::memcmp(dst.data(), exact.data(), dst.size() * sizeof(float))) << c.w << "x" << c.h;

        const std::vector<double> wide = planeReference(c.w, c.h, std::vector<double>(src.begin(), src.end()),
                                                        fromSigma(c.sigma));
        // Float rounding of the coefficients weighs more as sigma grows.
        const double tolerance = c.sigma <= 3.0f ? 2e-5 : 1e-3;
        for (size_t i = 0; i < dst.size(); ++i)
            ASSERT_NEAR(dst[i], wide[i], tolerance) << c.w << "x" << c.h << " at " << i;

        // In place gives the same.
        std::vector<float> inPlace = src;
        Pelor::recursiveGaussianBlur(c.w, c.h, inPlace.data(), inPlace.data(), scratch.data(), c.sigma);
        EXPECT_EQ(inPlace, dst);
    }
}

// Up to the float rounding of the coefficients, which a constant feels at
// large sigmas (the second column).
TEST(RecursiveGaussianBlur, ConstantPlaneStaysConstant)
{
    const std::pair<float, float> cases[] = {{0.3f, 1e-6f}, {1.0f, 1e-6f}, {1.5f, 1e-6f}, {3.0f, 1e-6f}, {15.0f, 1e-3f}};
    for (const auto& [sigma, relative] : cases) {
        std::vector<float> plane(size_t(37 * 23), 42.5f), scratch(plane.size());
        Pelor::recursiveGaussianBlur(37, 23, plane.data(), plane.data(), scratch.data(), sigma);
        for (float v : plane)
            ASSERT_NEAR(v, 42.5f, 42.5f * relative) << sigma;
    }
}

// A unit impulse spreads into a symmetric bell that sums to 1 (far from the
// borders), falls away from the centre and is a little wider than sigma.
TEST(RecursiveGaussianBlur, ImpulseSpreadsIntoAUnitBell)
{
    for (float sigma : {0.5f, 1.0f, 2.0f, 3.0f}) {
        const int n = 61, c = 30;
        std::vector<float> plane(size_t(n * n), 0.0f), scratch(plane.size());
        plane[size_t(c * n + c)] = 1.0f;
        Pelor::recursiveGaussianBlur(n, n, plane.data(), plane.data(), scratch.data(), sigma);
        double sum = 0, second = 0;
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double v = plane[size_t(y * n + x)];
                sum += v;
                second += (x - c) * (x - c) * v;
                ASSERT_NEAR(v, plane[size_t(x * n + y)], 1e-7);
                ASSERT_NEAR(v, plane[size_t((n - 1 - y) * n + (n - 1 - x))], 1e-7);
                if (x > 0 && x <= c) {
                    ASSERT_GE(v, plane[size_t(y * n + x - 1)] - 1e-9);
                }
            }
        EXPECT_NEAR(sum, 1.0, 1e-5) << sigma;
        const double width = std::sqrt(second / sum);
        EXPECT_GT(width, 1.05 * sigma) << sigma;
        EXPECT_LT(width, 1.26 * sigma) << sigma;
    }
}

// Sigmas the coefficients cannot serve copy the source; a zero-sized plane
// writes nothing; a long single row is filtered along it.
TEST(RecursiveGaussianBlur, UnusableInputsAreSafe)
{
    const std::vector<float> src = noise(9, 7, 3);
    for (float sigma : {0.0f, -1.0f, std::nanf(""), INFINITY}) {
        std::vector<float> dst(src.size(), 5.0f), scratch(src.size());
        Pelor::recursiveGaussianBlur(9, 7, src.data(), dst.data(), scratch.data(), sigma);
        EXPECT_EQ(dst, src) << sigma;
    }
    float untouched = 3.0f;
    Pelor::recursiveGaussianBlur(0, 5, nullptr, &untouched, nullptr, 1.0f);
    Pelor::recursiveGaussianBlur(5, 0, nullptr, &untouched, nullptr, 1.0f);
    EXPECT_EQ(untouched, 3.0f);

    const int w = 30001;
    const std::vector<float> row = noise(w, 1, 9);
    std::vector<float> out(row.size()), scratch(row.size());
    Pelor::recursiveGaussianBlur(w, 1, row.data(), out.data(), scratch.data(), 2.0f);
    const std::vector<float> expected = line(row, Pelor::youngVanVlietCoefficients(2.0f));
    EXPECT_EQ(out, expected);
}

} // namespace RecursiveGaussianBlurTestFile
