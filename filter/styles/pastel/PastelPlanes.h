#pragma once

// The working planes that the pastel preparation leaves to the stroke loop,
// all of the rectangle's width x height, packed rows:
// - colour: 4 floats per pixel (red, green, blue in 0..1, a spare), the
//   smoothed picture, later the noisy stroke colours;
// - canvas: 4 floats per pixel, the painting (red, green, blue, white at the
//   start) and the share of the paper it still shows (1 at the start);
// - texture: the random texture, later each pixel's stroke opacity;
// - angle: the stroke orientation in radians (strokes run across it).
// The colour, canvas and texture planes are made without clearing: the
// passes that start them write every value, on the job pool.

#include "app/UninitialisedAllocator.h"

#include <cstddef>
#include <vector>

namespace Pastel {

struct Planes {
    int width = 0;
    int height = 0;
    Pelor::UninitialisedVector<float> colour;
    Pelor::UninitialisedVector<float> canvas;
    Pelor::UninitialisedVector<float> texture;
    std::vector<float> angle;

    size_t pixels() const { return size_t(width) * size_t(height); }
};

} // namespace Pastel
