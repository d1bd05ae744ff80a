#pragma once

// Recursive Gaussian blur of a float plane (Young and van Vliet): a
// third-order recursion forwards and then backwards along every row, then
// along every column, with samples beyond the ends equal to the end sample.
// The cost per sample does not depend on sigma.
//
// Lines shorter than 3 samples are left as they are along that axis. A sigma
// that is not a positive number, or one so large that the coefficients are
// not finite, leaves the plane unchanged. The destination may be the source.
// Rows, then columns, run over the job pool.

namespace Stencil {

void Smoothing(float sigma, int width, int height, const float* src, float* dst);

} // namespace Stencil
