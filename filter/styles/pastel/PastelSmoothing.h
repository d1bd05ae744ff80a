#pragma once

// The pastel filter's edge-preserving smoothing of the picture's colours, in
// two separable passes over 13 taps (offsets -6 .. +6 inside the row, then
// inside the column). A tap takes part when dR^2 + dG^2 + dB^2 + 3 d^2 <= 224
// for its offset d and its colour difference from the centre pixel, both
// passes testing the input bytes. The row pass keeps, per channel, the mean
// of the taps' bytes rounded with halves up, (2 S + n) / (2 n); the column
// pass averages those values over its taps and scales by 1 / 255. The centre
// always takes part, so every pixel has at least one tap; edge pixels simply
// have fewer.

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pastel {

// Smooths `rgba` (width x height pixels of R, G, B, A bytes, packed rows)
// into `colour` (4 floats per pixel: red, green, blue in 0..1, the fourth
// left as it was). Progress: a stage of weight 0.08 with 2 x height steps
// announced, one counted per row of the first pass and per column of the
// second. False when the progress record's cancel flag ended the run
// (`colour` then partly written).
bool smoothColours(const uint8_t* rgba, int width, int height, float* colour,
                   Pelor::DataStorage::ProgressData* progress);

} // namespace Pastel
