#pragma once

// SSE2 kernels of the 2:1 averaging reduction: n destination samples from two
// source rows of 2n samples each, every sample the average of its 2 x 2
// block with the scalar rules exactly (8 and 16 bits: (a + b + c + d + 2) >> 2;
// float: (((a + b) + c) + d) x 0.25 with a, b the upper pair). Each converts
// the leading multiple of its step (16, 8 or 4 samples) and returns that
// number; the caller does the rest. Call only when Simd::level() is above 0.

#include <cstdint>

namespace Pelor::DataStorage::Simd {

int halveRowPair(int n, uint8_t* dst, const uint8_t* upper, const uint8_t* lower);
int halveRowPair(int n, uint16_t* dst, const uint16_t* upper, const uint16_t* lower);
int halveRowPair(int n, float* dst, const float* upper, const float* lower);

} // namespace Pelor::DataStorage::Simd
