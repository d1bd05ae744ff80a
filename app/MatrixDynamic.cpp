/*
 * Provides the double-matrix arithmetic and inversion, and instantiates the matrix template for
 * its five element types. Operations check shapes first, throw MatrixError on a mismatch and
 * return a new matrix, leaving their operands untouched. Invert picks the method by shape: closed
 * form for 3 x 3, elimination for other square sizes, and for the rest a product with the
 * transpose that leads back to a square case. InvertWithReduction sits on top and ends in Invert
 * on either path.
 */
#include "app/MatrixDynamic.h"

#include <cmath>

namespace Pelor {

template class MatrixDynamic<char>;
template class MatrixDynamic<unsigned char>;
template class MatrixDynamic<int>;
template class MatrixDynamic<float>;
template class MatrixDynamic<double>;

namespace {
constexpr double kSingular = 1e-16;
} // namespace

std::vector<double> operator*(const MatrixD& m, const std::vector<double>& v)
{
    if (size_t(m.cols) != v.size())
        throw MatrixError("Matrix operator* error");
    std::vector<double> out(size_t(m.rows));
    for (int i = 0; i < m.rows; ++i) {
        double s = 0.0;
        for (int j = 0; j < m.cols; ++j)
            s += m(i, j) * v[size_t(j)];
        out[size_t(i)] = s;
    }
    return out;
}

MatrixD operator*(const MatrixD& a, const MatrixD& b)
{
    if (a.cols != b.rows)
        throw MatrixError("Matrix operator* error");
    // The constructor takes columns first, while element access takes the row first: a 2 x 3
    // matrix times a 3 x 4 one allocates out(4, 2) and fills out(0..1, 0..3).
    MatrixD out(b.cols, a.rows);
    for (int i = 0; i < a.rows; ++i)
        for (int j = 0; j < b.cols; ++j) {
            double s = 0.0;
            for (int k = 0; k < a.cols; ++k)
                s += a(i, k) * b(k, j);
            out(i, j) = s;
        }
    return out;
}

MatrixD operator+(const MatrixD& a, const MatrixD& b)
{
    if (a.rows != b.rows || a.cols != b.cols)
        throw MatrixError("Matrix operator+ error");
    // Equal shapes mean equal row-major layout, so one flat pass pairs the right elements.
    MatrixD out(a.cols, a.rows);
    for (size_t i = 0; i < out.storage.size(); ++i)
        out.storage[i] = a.storage[i] + b.storage[i];
    return out;
}

MatrixD operator*(double s, const MatrixD& a)
{
    MatrixD out(a);
    for (double& e : out.storage)
        e *= s;
    return out;
}

template <>
MatrixD MatrixD::Transpose(const MatrixD& a)
{
    MatrixD out(a.rows, a.cols);
    for (int r = 0; r < a.rows; ++r)
        for (int c = 0; c < a.cols; ++c)
            out(c, r) = a(r, c);
    return out;
}

MatrixD Invert3by3(const MatrixD& m)
{
    if (m.rows != 3 || m.cols != 3)
        throw MatrixError("Matrix Invert3by3 error");
    const double a = m(0, 0), b = m(0, 1), c = m(0, 2);
    const double d = m(1, 0), e = m(1, 1), f = m(1, 2);
    const double g = m(2, 0), h = m(2, 1), i = m(2, 2);
    const double det = a * (e * i - f * h) + b * (f * g - d * i) + c * (d * h - e * g);
    // Written as a negated >= so that a NaN determinant, for which every comparison is false,
    // throws too.
    if (!(std::fabs(det) >= kSingular))
        throw MatrixError("Matrix Invert3by3 error");
    MatrixD out(3, 3);
    out(0, 0) = (e * i - f * h) / det;
    out(0, 1) = (c * h - b * i) / det;
    out(0, 2) = (b * f - c * e) / det;
    out(1, 0) = (f * g - d * i) / det;
    out(1, 1) = (a * i - c * g) / det;
    out(1, 2) = (c * d - a * f) / det;
    out(2, 0) = (d * h - e * g) / det;
    out(2, 1) = (b * g - a * h) / det;
    out(2, 2) = (a * e - b * d) / det;
    return out;
}

MatrixD InvertNbyN(const MatrixD& a)
{
    const int n = a.rows;
    if (n != a.cols || n < 1)
        throw MatrixError("Matrix InvertNbyN error");
    // [A | I], reduced column by column with the diagonal as pivot.
    MatrixD w(2 * n, n);
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            w(r, c) = a(r, c);
        w(r, n + r) = 1.0;
    }
    for (int j = 0; j < n; ++j) {
        // Copied before the row is divided, because the loop overwrites w(j, j) itself: with a
        // pivot of 4 it becomes 1, and later columns would then be divided by 1.
        const double pivot = w(j, j);
        if (!(std::fabs(pivot) >= kSingular))
            throw MatrixError("Matrix InvertNbyN error");
        for (int c = 0; c < 2 * n; ++c)
            w(j, c) /= pivot;
        // Clears column j above the diagonal as well as below, so the left half ends as the
        // identity and no back substitution is needed.
        for (int l = 0; l < n; ++l) {
            if (l == j)
                continue;
            const double factor = w(l, j);
            for (int c = 0; c < 2 * n; ++c)
                w(l, c) -= w(j, c) * factor;
        }
    }
    MatrixD out(n, n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            out(r, c) = w(r, n + c);
    return out;
}

MatrixD Invert(const MatrixD& a)
{
    if (a.rows < 2 || a.cols < 2)
        throw MatrixError("Matrix Invert error");
    if (a.rows == 3 && a.cols == 3)
        return Invert3by3(a);
    if (a.rows == a.cols)
        return InvertNbyN(a);
    // For a 3 x 2 matrix, at * a is 2 x 2 and the result 2 x 3. The product is always square, so
    // the recursion goes one level deep.
    const MatrixD at = MatrixD::Transpose(a);
    return Invert(at * a) * at;
}

template <>
MatrixD MatrixD::InvertWithReduction(const MatrixD& m, const MatrixD& r)
{
    // With m of 3 x 4 and r of 4 x 3, r * m is 4 x 4 and the result 4 x 3.
    if (m.rows != m.cols && r.cols == m.rows && r.rows == m.cols)
        return Invert(r * m) * r;
    return Invert(m);
}

} // namespace Pelor
