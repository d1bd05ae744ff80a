/*
 * Checks an in-place two-dimensional Fourier transform against a slow sum over the definition and
 * against inputs whose result is known by hand. Each numeric test fills a Grid, hands its row
 * pointers and a WorkAreas to fft2d, and reads the result back from the same Grid. The column
 * argument of fft2d counts doubles, so it is twice the number of complex columns. The work areas
 * carry a table from one call to the next, so they must be sized for the largest dimension they
 * will serve.
 */
#include "app/FFT2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <stdexcept>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FFT2DTestFile {

namespace {

using Complex = std::complex<double>;

// An array of rows x columns complex values behind row pointers, with the
// rows in separate allocations as callers have them.
struct Grid {
    int rows, cols;
    // Each row holds 2 * cols doubles, real and imaginary parts alternating: column 3 is at 6 and
    // 7.
    std::vector<std::vector<double>> storage;
    // Points into storage, whose rows must therefore not be resized.
    std::vector<double*> ptrs;

    Grid(int r, int c) : rows(r), cols(c), storage(size_t(r), std::vector<double>(size_t(2 * c))), ptrs(size_t(r))
    {
        for (int i = 0; i < r; ++i)
            ptrs[size_t(i)] = storage[size_t(i)].data();
    }
    Complex get(int r, int c) const { return {storage[size_t(r)][size_t(2 * c)], storage[size_t(r)][size_t(2 * c + 1)]}; }
    void set(int r, int c, Complex v)
    {
        storage[size_t(r)][size_t(2 * c)] = v.real();
        storage[size_t(r)][size_t(2 * c + 1)] = v.imag();
    }
};

struct WorkAreas {
    std::vector<int> ip;
    std::vector<double> w;
    // For a largest dimension of 64 this gives 12 integers and 32 doubles; the max keeps one
    // double for a dimension of 1.
    explicit WorkAreas(int largest) : ip(size_t(2 + int(std::sqrt(largest)) + 2), 0), w(size_t(std::max(1, largest / 2)), 0)
    {
        // Starts with a table length of 1, which fft2d replaces once a transform needs a longer
        // table.
        ip[0] = 1;
    }
};

// The transform straight from its definition, in double precision.
std::vector<Complex> directDft(const Grid& g, int sign)
{
    std::vector<Complex> out(size_t(g.rows * g.cols));
    const double s = sign >= 0 ? 1 : -1;
    for (int k1 = 0; k1 < g.rows; ++k1)
        for (int k2 = 0; k2 < g.cols; ++k2) {
            Complex sum = 0;
            for (int j1 = 0; j1 < g.rows; ++j1)
                for (int j2 = 0; j2 < g.cols; ++j2) {
                    // Whole turns are dropped before the division, which keeps the angles small
                    // and the sines exact enough: with 8 rows, j1 = 3 and k1 = 5 give 15 % 8 = 7,
                    // so 7/8 of a turn.
                    const double angle = s * 2 * M_PI *
                                         (double((j1 * k1) % g.rows) / g.rows + double((j2 * k2) % g.cols) / g.cols);
                    sum += g.get(j1, j2) * Complex(std::cos(angle), std::sin(angle));
                }
            // Row-major order, which the tests index in the same way.
            out[size_t(k1 * g.cols + k2)] = sum;
        }
    return out;
}

struct Shape {
    int rows, cols;
};

class Fft2dShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(Fft2dShapes, MatchesTheDirectTransformInBothDirections)
{
    const Shape s = GetParam();
    // Seeded from the shape, so a failing size fails again with the same data.
    std::mt19937 rng(uint32_t(s.rows * 131 + s.cols));
    std::uniform_real_distribution<double> u(-1, 1);
    for (int sign : {1, -1}) {
        Grid g(s.rows, s.cols);
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c)
                g.set(r, c, {u(rng), u(rng)});
        // Must come before fft2d, which overwrites the input.
        const std::vector<Complex> expected = directDft(g, sign);
        WorkAreas work(std::max(s.rows, s.cols));
        fft2d(s.rows, 2 * s.cols, sign, g.ptrs.data(), work.ip.data(), work.w.data());
        // The allowed error grows with the number of terms summed: about 1e-8 for 32 x 32.
        const double tol = 1e-11 * s.rows * s.cols;
        for (int r = 0; r < s.rows; ++r)
            for (int c = 0; c < s.cols; ++c)
                EXPECT_LT(std::abs(g.get(r, c) - expected[size_t(r * s.cols + c)]), tol)
                    << "sign " << sign << " at " << r << "," << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Fft2dShapes,
                         ::testing::Values(Shape{1, 1}, Shape{1, 2}, Shape{2, 1}, Shape{2, 2}, Shape{1, 4}, Shape{4, 1},
                                           Shape{4, 4}, Shape{8, 2}, Shape{2, 16}, Shape{16, 8}, Shape{32, 32},
                                           Shape{1, 64}, Shape{64, 1}, Shape{4, 128}),
                         [](const ::testing::TestParamInfo<Shape>& i) {
                             // The names must be unique and free of punctuation for the test
                             // framework, such as "4x128".
                             return std::to_string(i.param.rows) + "x" + std::to_string(i.param.cols);
                         });

TEST(Fft2d, UnitImpulseAndConstant)
{
    for (int sign : {1, -1}) {
        Grid g(4, 8);
        // An impulse at the origin has angle zero in every term, so each output is 1 for either
        // sign.
        g.set(0, 0, 1);
        WorkAreas work(8);
        fft2d(4, 16, sign, g.ptrs.data(), work.ip.data(), work.w.data());
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 8; ++c)
                EXPECT_LT(std::abs(g.get(r, c) - Complex(1, 0)), 1e-15);
        Grid k(4, 8);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 8; ++c)
                k.set(r, c, {0.5, -2});
        fft2d(4, 16, sign, k.ptrs.data(), work.ip.data(), work.w.data());
        // All 32 equal values add up here: 32 * (0.5, -2) = (16, -64). Everywhere else they
        // cancel.
        EXPECT_LT(std::abs(k.get(0, 0) - Complex(16, -64)), 1e-12);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 8; ++c)
                if (r || c) {
                    EXPECT_LT(std::abs(k.get(r, c)), 1e-12);
                }
    }
}

TEST(Fft2d, FourPointRowBothSigns)
{
    for (int sign : {1, -1}) {
        Grid g(1, 4);
        // Off the origin the impulse turns by a quarter per output column, so this case tells the
        // two signs apart: 1, i, -1, -i for a positive sign and 1, -i, -1, i for a negative one.
        g.set(0, 1, 1);
        WorkAreas work(4);
        fft2d(1, 8, sign, g.ptrs.data(), work.ip.data(), work.w.data());
        const double i = sign >= 0 ? 1 : -1;
        const Complex expected[] = {{1, 0}, {0, i}, {-1, 0}, {0, -i}};
        for (int c = 0; c < 4; ++c)
            EXPECT_LT(std::abs(g.get(0, c) - expected[c]), 1e-15) << sign << " " << c;
    }
}

TEST(Fft2d, ForwardThenBackwardScalesByTheSize)
{
    const int rows = 16, cols = 32;
    Grid g(rows, cols);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            g.set(r, c, {u(rng), u(rng)});
    // Only the values are independent: the copied row pointers still lead to g, so read this copy
    // through get and do not transform it.
    const Grid original = g;
    WorkAreas work(32);
    fft2d(rows, 2 * cols, 1, g.ptrs.data(), work.ip.data(), work.w.data());
    fft2d(rows, 2 * cols, -1, g.ptrs.data(), work.ip.data(), work.w.data());
    // Neither direction divides by the size, so the round trip multiplies each value by 16 * 32 =
    // 512.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            EXPECT_LT(std::abs(g.get(r, c) - original.get(r, c) * double(rows * cols)), 1e-10);
}

TEST(Fft2d, TableIsBuiltOnceAndGrownWhenNeeded)
{
    // Sized for 64 so that the same areas also have room for the 32-row transform below.
    WorkAreas work(64);
    Grid a(8, 8);
    a.set(1, 2, 1);
    fft2d(8, 16, -1, a.ptrs.data(), work.ip.data(), work.w.data());
    // Half the larger dimension, 8 / 2; the 32-row transform raises it to 16.
    EXPECT_EQ(work.ip[0], 4);
    EXPECT_EQ(work.ip[1], 1);
    // A second call of the same size reads the table as it is: spoiling it
    // spoils the result, which shows that it was not rebuilt.
    const std::vector<double> table = work.w;
    work.w[1] = 0.123;
    Grid b(8, 8);
    b.set(1, 2, 1);
    fft2d(8, 16, -1, b.ptrs.data(), work.ip.data(), work.w.data());
    EXPECT_GT(std::abs(b.get(1, 1) - a.get(1, 1)), 1e-3);
    // A larger transform rebuilds it.
    Grid c(32, 8);
    c.set(3, 1, 1);
    // Agreement with the direct sum also shows that the spoiled entry was replaced, not merely
    // that the table grew.
    const std::vector<Complex> expected = directDft(c, 1);
    fft2d(32, 16, 1, c.ptrs.data(), work.ip.data(), work.w.data());
    EXPECT_EQ(work.ip[0], 16);
    for (int r = 0; r < 32; ++r)
        for (int k = 0; k < 8; ++k)
            EXPECT_LT(std::abs(c.get(r, k) - expected[size_t(r * 8 + k)]), 1e-12);
}

TEST(Fft2d, SizesThatAreNoPowerOfTwoAreRefused)
{
    WorkAreas work(16);
    // Large enough for each shape passed below, so only the sizes are at issue: 3 rows, then 6
    // doubles or 3 columns, then no rows.
    Grid g(3, 4);
    EXPECT_THROW(fft2d(3, 8, 1, g.ptrs.data(), work.ip.data(), work.w.data()), std::invalid_argument);
    EXPECT_THROW(fft2d(2, 6, 1, g.ptrs.data(), work.ip.data(), work.w.data()), std::invalid_argument);
    EXPECT_THROW(fft2d(0, 4, 1, g.ptrs.data(), work.ip.data(), work.w.data()), std::invalid_argument);
}

} // namespace

} // namespace FFT2DTestFile
