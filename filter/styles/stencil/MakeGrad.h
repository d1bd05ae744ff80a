#pragma once

// Derivative-of-Gaussian gradients of a float plane for the stencil's
// contours: every pixel smoothed along x (Sh) and along y (Sv) with the
// Gaussian averaged over the tap centre and the half-pixel offsets, then
// gx = sum Dk[k] (Sv(x - k) - Sv(x + k)), gy = sum Dk[k] (Sh(y - k) - Sh(y + k))
// with Dk[k] = -k g(k) / sigma^2. Taps end at the first smoothing tap below
// 1e-4, at most 8; none is normalised. Coordinates are clamped to the image.
// gx grows where the image brightens to the right, gy downwards.
//
// gx and gy are zero-filled first. Rows run over the job pool; with a
// progress record a nested stage of 2 x height steps, and a set cancel flag
// stops the run after the current row of each worker. A sigma that is not a
// positive number gives zero gradients.

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Stencil {

void MakeGrad(int width, int height, float sigma, const float* src, float* gx, float* gy,
              Pelor::DataStorage::ProgressData* progress);

} // namespace Stencil
