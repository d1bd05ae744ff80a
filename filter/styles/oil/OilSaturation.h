#pragma once

// The saturation boost of the oil style, per pixel on floats of the 0..255
// scale: the colour goes to hue, saturation (0..100) and value, the
// saturation S grows to min(100, S + (100 - S) x S x strength x 0.0002), and
// the colour comes back in the usual sextant form. Grey pixels (no spread
// between the channels) keep their value; a fully saturated colour stays as
// it is. The hue takes the blue formula when blue is the largest channel
// (within 0.1), else green's, else red's.

#include <cstddef>

namespace Oil {

// Boosts R, G and B of `pixels` RGBA float pixels in place; the fourth float
// is left alone. A strength of 0 or below changes nothing.
void boostSaturation(float* rgba, size_t pixels, int strength);

} // namespace Oil
