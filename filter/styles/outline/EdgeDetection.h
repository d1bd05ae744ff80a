#pragma once

// Edges of a Lab image: derivative-of-Gaussian gradients of L, a and b
// (weights 2.0, 0.6, 0.6), the squared gradient magnitude m and the edge
// strength s after non-maximum suppression along the gradient direction
// (s = min(255, m x gain) where m is not below its larger interpolated
// neighbour along the gradient, else 0; both 0 where the gradient is 0).
// Borders repeat their edge pixel. Then the tone curve that every caller
// applies directly afterwards.

#include <cstddef>

namespace Pelor {
class OutlineCallback;
namespace DataStorage {
class ProgressData;
}
} // namespace Pelor

namespace Outline {

// The smoothing taps G (the Gaussian of sigma averaged over the offsets 0 and
// +-0.5, or +-0.25 without the half flag) and the derivative taps D, cut
// before the first smoothing weight below 0.00001 (at most 25 taps; taps 1
// to taps - 1 are used on either side of the centre).
struct EdgeKernels {
    int taps = 0;
    float G[25] = {};
    float D[25] = {};
};
EdgeKernels edgeKernels(float sigma, bool half);

// Writes the magnitude and strength planes (width x height floats each; they
// also hold intermediate smoothings). Reads the cancel flag after every row
// of every pass and returns false once it is set. With a callback the
// regions are painted after every row that is a multiple of height / 2, in
// both smoothing passes of each channel.
bool detectEdges(int width, int height, const float* lab, float* magnitude, float* strength, bool half, float sigma,
                 float gain, Pelor::DataStorage::ProgressData* progress, Pelor::OutlineCallback* callback);

// The approximation of exp on x <= 0 that the tone curves use:
// 0.3536 x^2 + 0.9664 x + 1 above -1, 0.2592 x + 0.6464 above -2.4938,
// else 0.
float expApprox(float x);

// Every strength s becomes (1 - E(-0.0063095726 s)) x 510 (values above 255
// mean a full line) and every magnitude m becomes
// (1 - E(-0.000074989424 m)) x 255, with E = expApprox.
void compressEdges(float* strength, float* magnitude, size_t count);

} // namespace Outline
