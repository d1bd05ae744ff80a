#pragma once

// Gaussian blur of a one-channel float plane by the recursive filter of
// Young and van Vliet: every row of the source is filtered forward and then
// backward into the scratch plane, then every column of the scratch plane
// into the destination. The cost per sample does not depend on sigma.
//
// The coefficients are youngVanVlietCoefficients(sigma); samples beyond a
// line's ends count as the end sample, so a constant plane stays constant.
// Lines shorter than 3 samples are left as they are along that axis (a
// 2 x 30 plane is blurred down its columns only). A sigma that is not a
// positive number, or one whose coefficients are not finite, copies the
// source unchanged. The styles' washes, textures and noise planes use it.

namespace Pelor {

// Blurs `src` (width x height floats, packed rows) into `dst` through
// `scratch` (width x height floats, overwritten). dst may be src; scratch
// must be neither. An empty plane writes nothing.
void recursiveGaussianBlur(int width, int height, const float* src, float* dst, float* scratch, float sigma);

} // namespace Pelor
