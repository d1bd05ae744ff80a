#pragma once

// The watercolour painting's last step: its float RGB picture, painted at
// the working size, resampled to the destination size by separable cubic
// convolution (Keys, a = -0.5) and written as the R, G and B bytes of the
// destination's RGBA pixels; alpha bytes are never touched.
//
// Output index j along an axis with scale q = destination / source length
// samples the source at c = max(0, (j + 0.5) / q - 0.5) with the taps
// max(0, trunc(c - 1)) .. min(n - 1, trunc(c + 2)), tap l weighted K(c - l),
// weights not normalised. Columns of every channel are resampled first into
// an rw x H float plane, then its rows; results are rounded half away from
// zero and clamped to 0..255 (NaN gives 0). At equal sizes the bytes are the
// input values rounded and clamped.

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Watercolor {

// input: rw x rh pixels of three floats (R, G, B, nominally 0..255), packed
// rows; dst: W x H pixels of four bytes. With a progress record the step
// total is 6 H, one step per row of each of the six passes; a set cancel flag
// ends the work after the current row (the destination then holds the
// channels finished so far). Nothing is written when a size is below 1.
void enlargeBicubic(int rw, int rh, const float* input, int W, int H, uint8_t* dst,
                    Pelor::DataStorage::ProgressData* progress);

} // namespace Watercolor
