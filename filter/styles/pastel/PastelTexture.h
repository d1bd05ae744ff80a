#pragma once

// The pastel filter's picture-wide steps around the direction field:
//
// - startCanvas: the canvas becomes white, the luminance (lightness 0..1) is
//   computed from the smoothed colours (sRGB channels linearised, Y from the
//   Rec. 709 weights, L = 1.16 f(Y) - 0.16 with f the cube root above
//   0.008856 and 7.787 Y + 0.137931034 below), and the texture receives one
//   draw r = ((state >> 16) & 0x7fff) / 32767 per pixel in storage order of
//   the generator state = state x 214013 + 2531011 started at 0.
// - smoothTexture: the texture blurred by the recursive Gaussian of sigma
//   `sigma`, then stretched to 0..1 by its smallest and largest value (a
//   constant texture stays as it is). Lines shorter than 3 samples are not
//   blurred along their axis.
// - applyTextureNoise: each colour channel moves by (2 n - 1) x colorNoise,
//   the same offset for red, green and blue, clamped to 0..1; then the
//   texture value n becomes the stroke opacity n^2 x (0.95 - lightening) +
//   0.05.

#include "filter/styles/pastel/PastelPlanes.h"

#include <vector>

namespace Pastel {

// Needs `planes.colour` filled; sizes the canvas, the texture and
// `luminance`.
void startCanvas(Planes& planes, std::vector<float>& luminance);

void smoothTexture(Planes& planes, float sigma);

void applyTextureNoise(Planes& planes, float colorNoise, float lightening);

} // namespace Pastel
