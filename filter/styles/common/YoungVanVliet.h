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
//
// youngVanVlietCoefficients is the coefficient rule that the recursive
// Gaussian blur and the comics outline smoothing share: from sigma,
// q = 0.98711 sigma - 0.96330 (sigma >= 2.5),
// q = 3.97156 - 4.14554 sqrt(1 - 0.26891 sigma) (0.5 <= sigma < 2.5),
// q = 0.229541 sigma (sigma < 0.5); b0 = 1.57825 + 2.44413 q + 1.4281 q^2 +
// 0.422205 q^3, b1 = (2.44413 q + 2.85619 q^2 + 1.26661 q^3) / b0,
// b2 = -(1.4281 q^2 + 1.26661 q^3) / b0, b3 = 0.422205 q^3 / b0,
// B = 1 - b1 - b2 - b3; all in double precision, then rounded to float. The
// rounding leaves the four floats' sum a little off 1, which a constant line
// feels at large sigmas (some 3e-4 of its value at sigma 15, none to speak
// of at the sigmas up to 3 that the washes use).

#include <cstddef>

namespace Pelor {

struct YoungVanVlietCoefficients {
    float B, b1, b2, b3;
};

YoungVanVlietCoefficients youngVanVlietCoefficients(float sigma);

// Filters `lanes` interleaved lines of n >= 3 samples (sample k of lane l at
// x[k * lanes + l]) into out, through the forward buffer w (n * lanes
// floats). out may be x; w may be neither.
void youngVanVlietLines(const YoungVanVlietCoefficients& c, int n, int lanes, const float* x, float* w, float* out);

} // namespace Pelor
