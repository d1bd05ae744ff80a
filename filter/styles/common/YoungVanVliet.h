#pragma once

// The line recursion of the Young-van Vliet recursive Gaussian, shared by the
// smoothing filters of the styles (each computes its coefficients as its own
// rules say): a third-order recursion forward and then backward, with
// samples beyond either end equal to the end sample:
//
//   w[0] = x[0], w[1] = B x[1] + (1 - B) x[0], w[2] = B x[2] + b1 w[1] + (b2 + b3) x[0],
//   w[k] = B x[k] + b1 w[k-1] + b2 w[k-2] + b3 w[k-3];
//   y[n-1] = w[n-1], y[n-2] = B w[n-2] + (1 - B) y[n-1],
//   y[n-3] = B w[n-3] + b1 y[n-2] + (b2 + b3) y[n-1],
//   y[k] = B w[k] + b1 y[k+1] + b2 y[k+2] + b3 y[k+3].
//
// Several lines run side by side as lanes of one buffer, each lane with
// exactly the operations of a single line.

#include <cstddef>

namespace Pelor {

struct YoungVanVlietCoefficients {
    float B, b1, b2, b3;
};

// Filters `lanes` interleaved lines of n >= 3 samples (sample k of lane l at
// x[k * lanes + l]) into out, through the forward buffer w (n * lanes
// floats). out may be x; w may be neither.
void youngVanVlietLines(const YoungVanVlietCoefficients& c, int n, int lanes, const float* x, float* w, float* out);

} // namespace Pelor
