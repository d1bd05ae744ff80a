#pragma once

// Vector kernels of the bicubic rectangle rescale. One lane computes one
// destination sample and adds its sixteen products in the scalar rule's
// order (row by row of the window, left to right within a row, each product
// (sample x column weight) x row weight), so the results are bit-identical
// to the scalar loop's.
//
// Rows of products and sums hold up to 64 destination columns (one tile);
// counts are rounded up inside, so every buffer has room for 64 entries.
// Call only when Simd::level() is above 0.

#include <cstdint>

namespace Pelor::DataStorage::Simd {

// Copies of the first and last sample on each side of a widened row.
constexpr int BicubicPad = 2;

// One source row of `count` samples as floats, with BicubicPad copies of its
// first sample before and of its last sample after: `out` holds
// count + 2 x BicubicPad floats.
void bicubicWidenRow(const uint8_t* in, int count, float* out);
void bicubicWidenRow(const uint16_t* in, int count, float* out);
void bicubicWidenRow(const float* in, int count, float* out);

// The horizontal products of one widened source row (pointing at its first
// real sample) for destination columns i < count:
// products[64 k + i] = row[start[i] + k] x weights[i][k], k = 0..3.
// Columns up to count rounded up to 16 are formed too, so their start and
// weights must be set (start -BicubicPad and weights 0 do).
void bicubicProducts(const float* row, const int* start, const float (*weights)[4], int count, float* products);

// The sums of one destination row for columns i < count: starting from 0,
// sum += products[j][64 k + i] x v[j] for j = 0..3 and, within j, k = 0..3.
void bicubicSums(const float* const* products, const float* v, int count, float* sums);

// The sums as samples, for columns i < count: 8 and 16 bits rounded half
// away from zero and clamped to the type's range (NaN gives 0), float
// clamped to 0..1 (NaN gives 0).
void bicubicStore(const float* sums, int count, uint8_t* out);
void bicubicStore(const float* sums, int count, uint16_t* out);
void bicubicStore(const float* sums, int count, float* out);

} // namespace Pelor::DataStorage::Simd
