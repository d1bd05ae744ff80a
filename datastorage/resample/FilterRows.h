#pragma once

// The inner loops of the two-pass band filter, with SSE2 forms behind the SIMD
// level check. Every output is 0 plus the weighted taps added in tap order,
// in single precision, so the vector forms give the scalar results bit for
// bit.

#include <cstdint>

namespace Pelor::DataStorage::Resample {

// out[x] = sum over k < taps of rows[k][x] * weights[k], for x in [0, n).
template <class T>
void weightedRowSum(float* out, const T* const* rows, const float* weights, int taps, int n);

// A band of `height` rows (up to 64) of `width` floats, rows `width` apart,
// filtered along the rows: out[r * outWidth + x] = sum over k < taps of
// band[r][clamp(first[x] + k)] * weights[x * taps + k], where the column is
// clamped to 0..width - 1 only when edge[x] is set. scratch holds at least
// 64 x (width + outWidth) floats.
void filterBandRows(float* out, int outWidth, const float* band, int width, int height, const int* first,
                    const uint8_t* edge, const float* weights, int taps, float* scratch);

// The two passes of one band without the intermediate rows, for processors
// with the SSE2 level (Simd::level() above 0) and filters of 4, 5 or 7 taps
// (others throw std::invalid_argument); each value is the one the functions
// above give.
//
// The vertical pass into columns: columns[64 x + r] = sum over k < taps of
// rows[r * taps + k][x] * weights[r * taps + k], for r < height (at most 64)
// and x < width; rows from height up to a multiple of 4 are set to 0.
template <class T>
void weightedRowSumsToColumns(float* columns, const T* const* rows, const float* weights, int taps, int height,
                              int width);

// The row filter of filterBandRows over those columns, stored as samples:
// out[r * outStride + x] = fromFiltered<T>(sum over k < taps of
// columns[64 col + r] * weights[x * taps + k], clampFloat) for x < outWidth,
// with col = first[x] + k, clamped to 0..width - 1 only when edge[x] is set.
template <class T>
void filterColumnsToRows(T* out, int outStride, int outWidth, const float* columns, int width, int height,
                         const int* first, const uint8_t* edge, const float* weights, int taps, bool clampFloat);

// out[x] = fromFiltered<T>(in[x], clampFloat) (ResampleSupport.h), x in [0, n).
template <class T>
void storeFiltered(T* out, const float* in, int n, bool clampFloat);

} // namespace Pelor::DataStorage::Resample
