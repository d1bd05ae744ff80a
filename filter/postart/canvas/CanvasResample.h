#pragma once

// The canvas texture's resampling: an 8-bit one-channel sample buffer
// rescaled to another size by the library's cubic rescale (Keys' kernel,
// a = -0.75, source position max(0, (i + 0.5) src / dst - 0.5)), which
// reduces by whole factors with the box mean, by other factors of two or
// more with the area sum, and filters what is left (enlargements and mild
// reductions) with the cubic kernel. Results round half away from zero and
// saturate to 0..255.
//
// Edge rules: an empty source or destination (a side below 1) writes
// nothing. Cancellation through `progress` leaves part of the destination
// unwritten; the caller tests the flag afterwards.

#include <cstdint>

namespace Pelor::DataStorage {

class ProgressData;

// dst (dw x dh) from src (sw x sh); rows packed without gaps, distinct
// buffers. `clampFloat` is passed on and has no effect on 8-bit samples.
void rescaleBSpline(uint8_t* dst, int dw, int dh, const uint8_t* src, int sw, int sh, ProgressData* progress,
                    bool clampFloat);

} // namespace Pelor::DataStorage
