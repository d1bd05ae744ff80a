#pragma once

// Lanczos rescale of a pyramid into a plane of any size with a separable
// three-lobe Lanczos filter (seven taps, normalised). A reduction by two or
// more on an axis goes first through the boxed reduction (when the size is
// exactly the source divided by whole factors, rounded up) or the summing
// rescale; the filter only runs below a factor of two or when enlarging.
// Channels (ids 1 to 17) that hold one value are filled with it. The pyramid
// is read at its current level, whose size is the source size.
//
// T is unsigned char, unsigned short or float; every processed channel holds
// T. Integer results round half away from zero and saturate; float results
// are clamped to 0..1 only with clampFloat. Work runs on the job pool in
// bands of 64 destination rows. Progress: a nested stage; the filter counts
// one step per destination row and pass and channel; cancellation leaves
// whole bands written. An empty source or destination returns at once; a
// processed channel missing or of another type throws std::invalid_argument
// before anything is written.

#include "app/Geometry.h"
#include "datastorage/resample/RowBands.h"

#include <vector>

namespace Pelor::DataStorage {

class PixelPlane;
class ProgressData;

// The filter of one destination column (row): weights of the source samples
// base - 3 .. base + 3, summing to 1 (the first is always 0); edge when any
// of them lies outside the source.
struct LanczosTaps {
    float weight[7];
    int base;
    bool edge;
};

// Resizes out to dstSize entries (dstSize at least 1) and fills them.
void lanczosWeights(std::vector<LanczosTaps>& out, int srcSize, int dstSize);

template <class T, class Source, class Destination>
void rescaleLanczos(const Source* src, Destination* dst, ProgressData* progress, bool clampFloat);

// rescaleLanczos of a plane (a pyramid's full-resolution level) to dstSize,
// whose destination is never held whole: it is made rowsPerBand rows at a
// time (rounded down to a multiple of 64, at least 64), each band handed to
// `sink` with the plane's pixel format and profile and then dropped. The
// bands together are rescaleLanczos's destination, bit for bit. Progress: a
// nested stage of one step per band. False when `sink` failed or the run was
// cancelled.
template <class T>
bool rescaleLanczosToRows(const PixelPlane& src, const ISize& dstSize, int rowsPerBand, const RowSink& sink,
                          ProgressData* progress, bool clampFloat);

} // namespace Pelor::DataStorage
