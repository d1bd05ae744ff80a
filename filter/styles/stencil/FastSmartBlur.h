#pragma once

// Edge-preserving smoothing of a float plane: the guided filter with the
// image as its own guide, built from box means (BoxFilter) of the given
// radius. Where the local variance is small against epsilon the image is
// flattened to its local mean; across strong edges it is kept. The result is
// clamped to 0..1 (NaN gives 0). Source and destination may be one buffer.
// A negative or NaN epsilon counts as 0, and a zero variance then leaves the
// local mean.

namespace Stencil {

void FastSmartBlur(int width, int height, int radius, float epsilon, const float* src, float* dst);

} // namespace Stencil
