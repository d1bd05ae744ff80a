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

#include "app/Geometry.h"
#include "datastorage/resample/RowBands.h"

#include <vector>

namespace Pelor::DataStorage {

class PixelFormat;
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

// rescaleBSpline of a source of srcSize that is never held whole: its rows
// come from `fetch`, rowsPerFetch at a time (rounded down to a multiple of
// 64, at least 64), and each is dropped once no destination row left reads
// it, so that no more than the rows the next destination rows read, and a
// fetch, are held. The result is rescaleBSpline's of the whole source, bit
// for bit. The destination must not be larger than the source on either
// axis (std::invalid_argument). `fetched` gives the channels read (of type
// T); the destination's other channels are left as they are, for the caller
// to fill with the values it knows them to hold. Progress: a nested stage of
// one step per group of destination rows. False when a fetch failed or the
// run was cancelled.
template <class T>
bool rescaleBSplineFromRows(const ISize& srcSize, const PixelFormat& fetched, const RowFetch& fetch,
                            int rowsPerFetch, PixelPlane& dst, ProgressData* progress, bool clampFloat);

} // namespace Pelor::DataStorage
