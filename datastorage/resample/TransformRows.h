#pragma once

// The row kernels of the plane transforms: source positions of a row of
// destination pixels, the nearest sample's index at each, and the bilinear
// taps and samples of an interior row. Each has a scalar form and a 256-bit
// form that runs when Simd::hasAVX2() reports it; both compute every value
// with the same operations in the same order (products and sums separately
// rounded, the perspective division per pixel), so they give the same bits.
// A row is at most one tile wide.

#include "app/DGeometry.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace Pelor::DataStorage::TransformRows {

inline constexpr int kMaxRow = 64;
// Elements a grid read by the gathers must hold past its last sample (they
// read four bytes at an 8- or 16-bit sample's address).
inline constexpr size_t kGatherSlack = 4;

// The source positions of the centres of n pixels of row y from x0 on, less
// 0.5 (sample centres at whole numbers): DAffineTransform::map of
// (x + 0.5, y + 0.5) with its perspective division, for a transform that is
// not affine.
void projectiveRow(const DAffineTransform& m, int x0, int y, int n, double* px, double* py);

// A position rounded half away from zero as an index of [lo, hi); false
// otherwise, NaN included, so no out-of-range double is converted.
inline bool roundedIndex(double v, int lo, int hi, int& out)
{
    const double r = v >= 0 ? std::trunc(v + 0.5) : std::trunc(v - 0.5);
    if (!(r >= double(lo) && r < double(hi)))
        return false;
    out = int(r);
    return true;
}

// Nearest samples: each position rounded half away from zero; the index
// (j - top) * width + (i - left) of the sample when (i, j) lies on the patch
// [left, right) x [top, bottom), else -1 (NaN included).
void nearestIndices(const double* px, const double* py, int n, int left, int top, int right, int bottom,
                    int64_t* index);

// The bilinear taps of an interior row: u = (px - left) / fx and
// v = (py - top) / fy in single precision, the cell (i, j) their truncation
// clamped to 0 .. gw - 2 and 0 .. gh - 2, the fractions a = u - i and
// b = v - j, and the four neighbours (i, j), (i + 1, j), (i, j + 1),
// (i + 1, j + 1) (the second of each pair clamped to the grid) as indices
// into the grid of width gw, with the weights (1 - a)(1 - b), a (1 - b),
// (1 - a) b and a b.
struct BilinearTaps {
    int32_t at00[kMaxRow], at10[kMaxRow], at01[kMaxRow], at11[kMaxRow];
    float w00[kMaxRow], w10[kMaxRow], w01[kMaxRow], w11[kMaxRow];
    // Whether every right neighbour follows its left one in the grid (at10
    // = at00 + 1, at11 = at01 + 1): a grid at least two samples wide and
    // high.
    bool adjacent = false;
};
void bilinearTaps(const double* px, const double* py, int n, double left, double top, double fx, double fy, int gw,
                  int gh, BilinearTaps& taps);

// The weighted sums w00 g00 + w10 g10 + w01 g01 + w11 g11 (in that order) of
// the taps over a grid, rounded and saturated to the sample type (half away
// from zero), into out. The grid holds kGatherSlack elements past its last.
void bilinearSamples(const uint8_t* grid, const BilinearTaps& taps, int n, uint8_t* out);
void bilinearSamples(const uint16_t* grid, const BilinearTaps& taps, int n, uint16_t* out);
void bilinearSamples(const float* grid, const BilinearTaps& taps, int n, float* out);

} // namespace Pelor::DataStorage::TransformRows
