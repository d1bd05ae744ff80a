#pragma once

// The squared RGB distance between two float colours (the first three floats
// of each, 0..255 scale): (a - b) per channel, squared, added red, green,
// blue. The oil style's smoothing gate, colour stops, detail traces and
// detail errors all measure with it.

namespace Oil {

inline float colourDistance(const float* a, const float* b)
{
    const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

} // namespace Oil
