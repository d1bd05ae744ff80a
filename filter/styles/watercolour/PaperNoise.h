#pragma once

// The watercolour paper's grain: a smooth, cloudy value-noise plane, roughly
// 0..1, that depends only on the plane's size (the same size always gets the
// same grain; nothing is random).
//
// bicubicValueNoise interpolates hashed lattice values with the Keys cubic
// over the 5 x 5 lattice points around the nearest one (weights not
// normalised, so results may leave 0..1 slightly). The lattice value of
// (X, Y) comes from 32-bit integer arithmetic that wraps:
// E = 16807 Y (69069 X + 28), G = X (985517088 - 698050805 (Y + 2)),
// V = ((E + G)(E % 13 + G % 31) with the sign bit cleared) % 432435136
// / 432435136, remainders taking the dividend's sign.
//
// paperNoise evaluates four octaves (lattice spacing 40, 20, 10 and 5 points,
// weights 0.45^k over their sum) on a plane of half the size, rounded up,
// and enlarges it bilinearly with centre alignment.

#include <cstdint>
#include <vector>

namespace Watercolor {

// The hashed lattice value V(X, Y), 0 <= V < 1.
float latticeValue(int32_t X, int32_t Y);

float bicubicValueNoise(float x, float y);

// The rw x rh texture, packed rows; empty when either side is below 1.
std::vector<float> paperNoise(int rw, int rh);

} // namespace Watercolor
