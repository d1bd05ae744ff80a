#pragma once

// The colour-simplifying smoothing of the oil style: a separable mean whose
// neighbours count only when they are close in colour and position, repeated
// over a few passes. With strength s (1..10): X = (3s + 20) / 10 passes,
// radius r = (3s + 9) / 10 and colour limit T = (3s + 30)^2 (integer
// divisions). A neighbour at offset k (-r..r, inside the row or column) is
// taken when its squared RGB distance from the centre plus 3k^2 is below T;
// the centre always is. The horizontal half averages the pass's source into
// a scratch image; the vertical half tests the same source colours but
// averages the scratch values into the pass's destination. Only R, G and B
// are written.

#include <cstddef>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Oil {

struct SmoothingShape {
    int passes;
    int radius;
    float limit;
};
SmoothingShape smoothingShape(int strength);

// Smooths `images[1]` (the source of the first pass) with the passes of the
// strength, alternating the two images as source and destination, through a
// scratch image of the same size allocated for the call. Afterwards
// `images[working]` holds the last destination and `images[1 - working]`
// the last source (the next-to-last result); `working` is returned through
// the reference. Progress: each pass a stage of weight 0.3 / X with one step
// per row of each half. False when cancelled.
bool simplifyColours(float* const images[2], int width, int height, int strength, int& working,
                     Pelor::DataStorage::ProgressData* progress);

} // namespace Oil
