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

// out[x] = fromFiltered<T>(in[x], clampFloat) (ResampleSupport.h), x in [0, n).
template <class T>
void storeFiltered(T* out, const float* in, int n, bool clampFloat);

} // namespace Pelor::DataStorage::Resample
