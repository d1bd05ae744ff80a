#pragma once

// A run-time-sized dense matrix owning its elements, row-major without
// padding: element (row r, column c) is data[r * cols + c]. An interleaved
// image of W pixels with k channels is a matrix of W * k columns. Copies are
// independent; `data` always points into the matrix's own storage (null when
// empty). For double matrices: products, sums, scaling, transposition and
// inversion, which report misuse with Pelor::MatrixError.

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Pelor {

template <typename T>
class MatrixBase {
public:
    virtual ~MatrixBase() {}

    int32_t cols = 0;
    int32_t rows = 0;
    T* data = nullptr;
};

template <typename T>
class MatrixDynamic : public MatrixBase<T> {
public:
    MatrixDynamic() = default;
    // All elements value-initialised (zero for numbers). Negative sizes throw
    // std::length_error.
    MatrixDynamic(int32_t cols, int32_t rows) { resize(cols, rows); }
    MatrixDynamic(const MatrixDynamic& o)
        : MatrixBase<T>()
        , storage(o.storage)
    {
        this->cols = o.cols;
        this->rows = o.rows;
        repoint();
    }
    MatrixDynamic(MatrixDynamic&& o) noexcept
        : MatrixBase<T>()
        , storage(std::move(o.storage))
    {
        this->cols = o.cols;
        this->rows = o.rows;
        repoint();
        o.cols = o.rows = 0;
        o.storage.clear();
        o.repoint();
    }
    MatrixDynamic& operator=(const MatrixDynamic& o)
    {
        if (this != &o) {
            storage = o.storage;
            this->cols = o.cols;
            this->rows = o.rows;
            repoint();
        }
        return *this;
    }
    MatrixDynamic& operator=(MatrixDynamic&& o) noexcept
    {
        if (this != &o) {
            storage = std::move(o.storage);
            this->cols = o.cols;
            this->rows = o.rows;
            repoint();
            o.cols = o.rows = 0;
            o.storage.clear();
            o.repoint();
        }
        return *this;
    }
    ~MatrixDynamic() override {}

    // New dimensions; the storage keeps its elements in storage order (not
    // re-laid out), new ones are zero, surplus ones dropped.
    void resize(int32_t cols, int32_t rows)
    {
        if (cols < 0 || rows < 0)
            throw std::length_error("vector");
        storage.resize(size_t(int64_t(cols) * int64_t(rows)));
        this->cols = cols;
        this->rows = rows;
        repoint();
    }

    T& operator()(int32_t row, int32_t col) { return this->data[size_t(row) * size_t(this->cols) + size_t(col)]; }
    const T& operator()(int32_t row, int32_t col) const
    {
        return this->data[size_t(row) * size_t(this->cols) + size_t(col)];
    }

    // The transposed matrix (cols x rows).
    static MatrixDynamic Transpose(const MatrixDynamic& a);
    // The inverse of a camera matrix M with the reduction matrix R: when M is
    // not square and R has M's transposed shape, (R x M)^-1 x R; else Invert(M).
    static MatrixDynamic InvertWithReduction(const MatrixDynamic& m, const MatrixDynamic& r);

    std::vector<T> storage;

private:
    void repoint() { this->data = storage.empty() ? nullptr : storage.data(); }
};

class MatrixError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using MatrixD = MatrixDynamic<double>;

// M x v: "Matrix operator* error" when M.cols differs from v's size.
std::vector<double> operator*(const MatrixD& m, const std::vector<double>& v);
// A x B: "Matrix operator* error" when A.cols differs from B.rows.
MatrixD operator*(const MatrixD& a, const MatrixD& b);
// A + B: "Matrix operator+ error" when the shapes differ.
MatrixD operator+(const MatrixD& a, const MatrixD& b);
MatrixD operator*(double s, const MatrixD& a);
// Fewer than 2 rows or columns: "Matrix Invert error"; 3 x 3: Invert3by3;
// other square: InvertNbyN; non-square: the left pseudo-inverse.
MatrixD Invert(const MatrixD& a);
// Closed form; |determinant| < 1e-16: "Matrix Invert3by3 error".
MatrixD Invert3by3(const MatrixD& a);
// Gauss-Jordan without row exchanges; |pivot| < 1e-16: "Matrix InvertNbyN error".
MatrixD InvertNbyN(const MatrixD& a);

template <>
MatrixD MatrixD::Transpose(const MatrixD& a);
template <>
MatrixD MatrixD::InvertWithReduction(const MatrixD& m, const MatrixD& r);

extern template class MatrixDynamic<char>;
extern template class MatrixDynamic<unsigned char>;
extern template class MatrixDynamic<int>;
extern template class MatrixDynamic<float>;
extern template class MatrixDynamic<double>;

} // namespace Pelor
