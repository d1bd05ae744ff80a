#pragma once

// Cubic rescale of a plane into a plane of any size with a separable cubic
// convolution (Keys' kernel, a = -0.75; four non-zero taps per sample). The
// kernel does not widen when reducing, so a reduction by two or more on an
// axis goes first through the boxed reduction (when the size is exactly the
// source divided by whole factors, rounded up) or the summing rescale; the
// cubic filter only runs below a factor of two or when enlarging. Channels
// (ids 1 to 30) that hold one value are filled with it.
//
// T is unsigned char, unsigned short or float; every processed channel of
// both planes holds T. Integer results round half away from zero and
// saturate; float results are clamped to 0..1 only with clampFloat. Work runs
// on the job pool in bands of 64 destination rows. Progress: a nested stage;
// the filter counts one step per destination row and pass and channel;
// cancellation leaves whole bands written. An empty source or destination
// returns at once; a processed channel missing or of another type throws
// std::invalid_argument before anything is written.

#include <vector>

namespace Pelor::DataStorage {

class PixelPlane;
class ProgressData;

// The filter of one destination column (row): weights of the source samples
// base - 2 .. base + 2 (the first is always 0); edge when any of them lies
// outside the source.
struct CubicTaps {
    float weight[5];
    int base;
    bool edge;
};

// One entry per destination index; empty for a dstSize of 0.
void bicubicWeights(std::vector<CubicTaps>& out, int srcSize, int dstSize);

template <class T, class Source, class Destination>
void rescaleBSpline(const Source* src, Destination* dst, ProgressData* progress, bool clampFloat);

} // namespace Pelor::DataStorage
