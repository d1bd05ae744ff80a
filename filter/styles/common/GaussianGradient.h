#pragma once

// The derivative-of-Gaussian gradient of a one-channel float image, which the
// painting styles use to orient their strokes.
//
// The x derivative is taken of the image smoothed along x only, the y
// derivative of the image smoothed along y only. Smoothing taps are the
// Gaussian averaged over the tap centre and the two half-pixel offsets,
// derivative taps -l e(l) / sigma^2; neither is normalised. The kernel ends at
// the first smoothing tap below 1e-5, at most 13 taps. Coordinates outside the
// image repeat the edge pixel. A sigma that is not a positive number gives
// zero gradients.

namespace Pelor::DataStorage {
class ProgressData;
}

// Writes the x and y derivatives of `src` (width x height floats, packed rows)
// into `gx` and `gy` (caller-owned, same layout). With a progress record the
// step total is 2 x height, one step per row of each pass; a set cancel flag
// ends the run after the current row, leaving later rows of the outputs as
// they were. A negative size throws std::length_error before anything is
// written; an empty image writes nothing.
void GaussianGradient(int width, int height, const float* src, float* gx, float* gy,
                      Pelor::DataStorage::ProgressData* progress, float sigma);
