/*
 * Checks the storage, copying, arithmetic and inversion of the dynamic matrix, and the bounding
 * box that ProjectedAABB computes from a projection and its inverse. Small helpers build matrices
 * and boxes from value lists and turn a MatrixError into its text, so that a test can name the
 * error it expects. Results that are exact in double precision are compared for equality, the
 * others with a small tolerance.
 */
#include "app/MatrixDynamic.h"
#include "app/ProjectedAABB.h"
#include "tests/common/LogCapture.h"

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace MatrixTestFile {

using Pelor::Invert;
using Pelor::Invert3by3;
using Pelor::InvertNbyN;
using Pelor::MatrixD;
using Pelor::MatrixDynamic;
using Pelor::MatrixError;

namespace {

// Takes rows before columns, while the MatrixD constructor takes columns first. The values are
// given row by row, as they are stored; missing ones stay zero, and there must not be more than
// rows times cols.
MatrixD matrix(int rows, int cols, std::initializer_list<double> values)
{
    MatrixD m(cols, rows);
    size_t i = 0;
    for (double v : values)
        m.storage[i++] = v;
    return m;
}

// Only MatrixError is caught; any other exception goes on to the test framework and fails the
// test.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const MatrixError& e) {
        return e.what();
    }
    return "no error";
}

TEST(Matrix, LayoutAndZeroes)
{
    MatrixDynamic<double> m(3, 3);
    EXPECT_EQ(m.storage.size(), 9u);
    for (double v : m.storage)
        EXPECT_EQ(v, 0.0);
    m(1, 1) = 5;
    // Elements are addressed as (row, column) and stored by rows: 1 * 3 + 1 = 4. In the wide
    // matrix below, row 1 starts after 4 columns, again at index 4.
    EXPECT_EQ(m.data[4], 5);
    EXPECT_EQ(m.data, m.storage.data());
    MatrixDynamic<float> wide(4, 2); // 4 columns, 2 rows
    wide(1, 0) = 7;
    EXPECT_EQ(wide.data[4], 7);
}

TEST(Matrix, EmptyMatricesHaveNoData)
{
    for (auto [c, r] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{0, 0}}) {
        MatrixDynamic<unsigned char> m(c, r);
        EXPECT_EQ(m.data, nullptr);
        EXPECT_TRUE(m.storage.empty());
        MatrixDynamic<unsigned char> copy(m);
        EXPECT_EQ(copy.data, nullptr);
    }
    // The product of the two negative sizes is a positive 6, so looking at the product alone would
    // not find them.
    EXPECT_THROW(MatrixDynamic<char>(-2, -3), std::length_error);
    EXPECT_THROW(MatrixDynamic<char>(2, -3), std::length_error);
    std::vector<MatrixDynamic<float>> levels(4);
    for (const auto& l : levels)
        EXPECT_EQ(l.data, nullptr);
}

TEST(Matrix, CopiesAreIndependent)
{
    MatrixDynamic<int> a(2, 2);
    a(0, 1) = 3;
    MatrixDynamic<int> b(a);
    b(0, 1) = 4;
    EXPECT_EQ(a(0, 1), 3);
    EXPECT_NE(a.data, b.data);
    MatrixDynamic<int> c;
    c = b;
    EXPECT_EQ(c(0, 1), 4);
    EXPECT_EQ(c.data, c.storage.data());
    MatrixDynamic<int> moved(std::move(c));
    EXPECT_EQ(moved(0, 1), 4);
    EXPECT_EQ(moved.data, moved.storage.data());
    // The moved-from matrix must not keep a pointer to storage that now belongs to the other one.
    EXPECT_EQ(c.data, nullptr);
}

TEST(Matrix, ResizeKeepsStorageOrder)
{
    MatrixDynamic<float> m(4, 2);
    for (int i = 0; i < 8; ++i)
        m.storage[size_t(i)] = float(i + 1);
    m.resize(2, 4);
    // The values stay in place and only their addresses change: index 2 was 0 * 4 + 2 and is now 1
    // * 2 + 0.
    EXPECT_EQ(m(1, 0), 3.0f); // was element (row 0, column 2)
    // Grows from 8 to 12 elements; the new ones at the end must be zero.
    m.resize(3, 4);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(m.storage[size_t(i)], float(i + 1));
    for (int i = 8; i < 12; ++i)
        EXPECT_EQ(m.storage[size_t(i)], 0.0f);
    EXPECT_EQ(m.data, m.storage.data());
}

TEST(MatrixArithmetic, ProductsSumsAndScaling)
{
    const MatrixD a = matrix(2, 3, {1, 2, 3, 4, 5, 6});
    const MatrixD b = matrix(3, 2, {7, 8, 9, 10, 11, 12});
    const MatrixD ab = a * b;
    EXPECT_EQ(ab.rows, 2);
    EXPECT_EQ(ab.cols, 2);
    // The first element is 1 * 7 + 2 * 9 + 3 * 11 = 58.
    EXPECT_EQ(ab.storage, (std::vector<double>{58, 64, 139, 154}));
    EXPECT_EQ((a * std::vector<double>{1, 0, -1}), (std::vector<double>{-2, -2}));
    EXPECT_EQ((a + a).storage, (std::vector<double>{2, 4, 6, 8, 10, 12}));
    EXPECT_EQ((0.5 * a).storage, (std::vector<double>{0.5, 1, 1.5, 2, 2.5, 3}));
    const MatrixD at = MatrixD::Transpose(a);
    EXPECT_EQ(at.rows, 3);
    EXPECT_EQ(at(2, 1), 6);
    EXPECT_EQ(errorOf([&] { (void)(a * a); }), "Matrix operator* error");
    EXPECT_EQ(errorOf([&] { (void)(a * std::vector<double>{1, 2}); }), "Matrix operator* error");
    EXPECT_EQ(errorOf([&] { (void)(a + b); }), "Matrix operator+ error");
}

TEST(MatrixArithmetic, InversionRules)
{
    // A single element and a matrix with more columns than rows are both refused.
    EXPECT_EQ(errorOf([] { Invert(matrix(1, 1, {2})); }), "Matrix Invert error");
    EXPECT_EQ(errorOf([] { Invert(matrix(1, 3, {1, 2, 3})); }), "Matrix Invert error");
    // This matrix has an inverse, namely itself, but the zero at its first diagonal place is an
    // error here. The 3 x 3 permutation below also has zeros on its diagonal and is inverted.
    EXPECT_EQ(errorOf([] { Invert(matrix(2, 2, {0, 1, 1, 0})); }), "Matrix InvertNbyN error");
    // The determinant is about 1e-17: not zero, yet small enough to be refused. In the next case
    // it is not a number, for which an ordinary "too small" comparison would be false.
    EXPECT_EQ(errorOf([] { Invert(matrix(3, 3, {1e-6, 0, 0, 0, 1e-6, 0, 0, 0, 1e-5})); }), "Matrix Invert3by3 error");
    EXPECT_EQ(errorOf([] { Invert(matrix(3, 3, {0, 0, 0, 0, 0, 0, 0, 0, std::nan("")})); }), "Matrix Invert3by3 error");

    const MatrixD perm = matrix(3, 3, {0, 1, 0, 0, 0, 1, 1, 0, 0});
    const MatrixD inv = Invert(perm);
    EXPECT_EQ((inv * perm).storage, (std::vector<double>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

    // Square, 3 x 3 and pseudo-inverse against the identity in double precision.
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (auto [r, c] : {std::pair{2, 2}, std::pair{3, 3}, std::pair{5, 5}, std::pair{4, 3}}) {
        MatrixD m(c, r);
        for (double& e : m.storage)
            e = u(rng);
        for (int k = 0; k < std::min(r, c); ++k)
            m(k, k) += 4; // well conditioned
        const MatrixD p = Invert(m);
        EXPECT_EQ(p.rows, c);
        EXPECT_EQ(p.cols, r);
        // The order matters for the 4 x 3 case: p * m is the 3 x 3 identity, while m * p is 4 x 4
        // and can't be one, as its rank is at most 3.
        const MatrixD id = p * m;
        for (int i = 0; i < c; ++i)
            for (int j = 0; j < c; ++j)
                EXPECT_NEAR(id(i, j), i == j ? 1 : 0, 1e-12) << r << "x" << c;
    }
}

TEST(MatrixArithmetic, InvertWithReduction)
{
    const MatrixD m = matrix(4, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1});
    // The product r * m has 1.5 on its diagonal and 0.5 elsewhere, so it can be inverted.
    const MatrixD r = matrix(3, 4, {1, 0, 0, 0.5, 0, 1, 0, 0.5, 0, 0, 1, 0.5});
    const MatrixD p = MatrixD::InvertWithReduction(m, r);
    EXPECT_EQ(p.rows, 3);
    EXPECT_EQ(p.cols, 4);
    const MatrixD id = p * m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(id(i, j), i == j ? 1 : 0, 1e-12);
    const MatrixD sq = matrix(2, 2, {2, 0, 0, 4});
    // The 3 x 4 matrix r does not fit a 2 x 2 one. That the call still gives the plain inverse
    // shows that r plays no part for square input.
    EXPECT_EQ(MatrixD::InvertWithReduction(sq, r).storage, (std::vector<double>{0.5, 0, 0, 0.25}));
}

// --- Projected bounding box ------------------------------------------------

struct Box {
    double v[4];
};

// Both rectangles are left, top, right, bottom. The lists must hold at most four values, the size
// of the arrays they are copied to.
Box projected(const double inv[9], const double fwd[9], std::initializer_list<double> dst,
              std::initializer_list<double> src)
{
    double d[4], s[4];
    std::copy(dst.begin(), dst.end(), d);
    std::copy(src.begin(), src.end(), s);
    Box b{};
    ProjectedAABB(inv, fwd, d, s, b.v);
    return b;
}

constexpr double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// The next larger double. The box's right and bottom edges are expected exactly this one step
// beyond the computed value.
double up(double v)
{
    return std::nextafter(v, std::numeric_limits<double>::infinity());
}

TEST(ProjectedBox, IdentityOverALargerSourceGivesTheDestination)
{
    Box b = projected(kIdentity, kIdentity, {10, 20, 30, 40}, {0, 0, 100, 100});
    EXPECT_EQ(b.v[0], 10);
    EXPECT_EQ(b.v[1], 20);
    EXPECT_EQ(b.v[2], up(30));
    EXPECT_EQ(b.v[3], up(40));
}

TEST(ProjectedBox, TranslationCutsTheSource)
{
    const double fwd[9] = {1, 0, 0, 0, 1, 0, 10, 0, 1};
    const double inv[9] = {1, 0, 0, 0, 1, 0, -10, 0, 1};
    // The destination 0 to 50 comes from x between -10 and 40 in the source. The source begins at
    // 0, so 0 to 40 remains; y is not moved.
    Box b = projected(inv, fwd, {0, 0, 50, 50}, {0, 0, 100, 100});
    EXPECT_EQ(b.v[0], 0);
    EXPECT_EQ(b.v[1], 0);
    EXPECT_EQ(b.v[2], up(40));
    EXPECT_EQ(b.v[3], up(50));
}

TEST(ProjectedBox, PerspectiveAgainstSampledPoints)
{
    // A mild perspective and its inverse: the box must contain every source
    // point whose image lands in the destination.
    const double fwd[9] = {1.1, 0.05, 0.0005, -0.1, 0.9, 0.0002, 5, -3, 1};
    MatrixD f = matrix(3, 3, {1.1, 0.05, 0.0005, -0.1, 0.9, 0.0002, 5, -3, 1});
    const MatrixD fi = Invert(f);
    double inv[9];
    std::copy(fi.storage.begin(), fi.storage.end(), inv);
    const double dst[4] = {20, 10, 70, 60}, src[4] = {0, 0, 100, 100};
    Box b{};
    ProjectedAABB(inv, fwd, dst, src, b.v);
    ASSERT_LT(b.v[0], b.v[2]);
    for (double x = 0; x <= 100; x += 0.5)
        for (double y = 0; y <= 100; y += 0.5) {
            // Points are row vectors, so the translation is in elements 6 and 7 and the divisor
            // comes from elements 2, 5 and 8.
            const double w = x * fwd[2] + y * fwd[5] + fwd[8];
            const double px = (x * fwd[0] + y * fwd[3] + fwd[6]) / w, py = (x * fwd[1] + y * fwd[4] + fwd[7]) / w;
            // Checks only that no matching point lies outside the box, not that the box is as
            // small as possible.
            if (px >= dst[0] && px <= dst[2] && py >= dst[1] && py <= dst[3]) {
                EXPECT_GE(x, b.v[0] - 1e-9);
                EXPECT_LE(x, b.v[2] + 1e-9);
                EXPECT_GE(y, b.v[1] - 1e-9);
                EXPECT_LE(y, b.v[3] + 1e-9);
            }
        }
}

TEST(ProjectedBox, EmptyAndFoldedProjectionsGiveTheEmptyBox)
{
    // Must exist before the calls whose messages it is to collect.
    Pelor::Test::LogCapture log;
    Box outside = projected(kIdentity, kIdentity, {200, 200, 300, 300}, {0, 0, 100, 100});
    // The corner (0, 100) lands behind the viewer: the quadrilateral folds over.
    const double fold[9] = {1, 0, 0, 0, 1, -0.02, 0, 0, 1};
    // At (0, 100) the divisor is 1 - 0.02 * 100 = -1, while at (0, 0) it is 1.
    Box folded = projected(kIdentity, fold, {0, 0, 10, 10}, {0, 0, 100, 100});
    const QStringList criticals = log.criticals();
    for (const Box& b : {outside, folded})
        for (double v : b.v)
            EXPECT_EQ(v, 0);
    // Stops the test before the two indexed reads if a message is missing. Their order follows the
    // order of the calls.
    ASSERT_EQ(criticals.size(), 2);
    EXPECT_EQ(criticals[0].toStdString(), "ProjectedAABB ABBB isEmpty\n");
    EXPECT_EQ(criticals[1].toStdString(), "ProjectedAABB not Convex\n");
}

} // namespace

} // namespace MatrixTestFile
