#pragma once

// The flow field of a lightness plane and the line integral convolution
// along it, which turn the zone borders of the stencil into stroke-like
// curves.
//
// GetTangentField: the structure tensor of the image's Gaussian gradient
// (sigma 0.85), each component smoothed with the recursive Gaussian of the
// given sigma; per pixel the eigenvector of the smaller eigenvalue, the
// direction of least change: tx = lambda - G, ty = F (not normalised, zero
// where the tensor is isotropic). Progress: a nested stage of six steps; a
// set cancel flag ends the run between steps with tx, ty incomplete.
//
// LineIntegralConvolutionWithGauss: each pixel is the Gaussian-weighted mean
// of the source along the streamline through it, L = int(2 sigma + 0.5)
// fourth-order Runge-Kutta steps of half a pixel each way (at most 65536), the
// field and the source sampled at truncated positions, the result clamped to
// 0..255. The source must not be the destination. Progress: a nested stage
// with the height as step total; a set cancel flag stops each worker after
// its current row.

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Stencil {

void GetTangentField(int width, int height, float sigma, const float* lightness, float* tx, float* ty,
                     Pelor::DataStorage::ProgressData* progress);

void LineIntegralConvolutionWithGauss(int width, int height, const float* tx, const float* ty, const float* src,
                                      float* dst, float sigma, Pelor::DataStorage::ProgressData* progress);

} // namespace Stencil
