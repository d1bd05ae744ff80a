#pragma once

// SSE2 line passes of the circular filter.
//
// A line pass with step s and half-length k makes every sample the extremum of
// the samples p + i*s, |i| <= k, that lie inside the buffer (the reference
// passes of LinePasses.h repeat a line's end samples beyond its ends, which
// adds no new value). For integer samples the extremum of a set does not
// depend on the order in which its members are compared, so these passes give
// the reference results bit for bit. For float samples the same holds while
// no sample is a NaN or a negative zero: then two samples that compare equal
// have the same bits. vectorPassesExact tells whether samples qualify.
//
// A pass computes only the samples of a given rectangle, reading the buffer
// within reach of it; the samples outside keep their values. The circular
// filter gives each pass the rectangle that the passes after it read, so that
// no sample is filtered that nothing uses.
//
// Sloped passes (every step but (1, 0)) walk bands of neighbouring lines down
// the buffer, all lanes of a vector on different lines, with the van
// Herk/Gil-Werman running extrema kept in a scratch area, so their cost per
// sample does not depend on k and no line is copied out of the buffer. The
// horizontal pass works row by row on a padded copy of the row, doubling the
// covered window with each sweep (log2(2k+1) sweeps).
//
// Progress follows the reference passes: with a record a pass opens a nested
// stage, sets the step total to the reference pass's number of lines, counts
// one step per line and stops when the cancel flag is found set (the buffer
// is then partly filtered; the circular filter drops it).

#include "app/Geometry.h"

#include <cstddef>
#include <vector>

namespace Pelor::DataStorage {

class ProgressData;

// True when the vector passes reproduce the reference passes on these
// samples: always for uint8 and uint16; for float unless a sample is a NaN or
// a negative zero.
template <class T>
bool vectorPassesExact(const T* samples, size_t count);
template <>
bool vectorPassesExact<float>(const float* samples, size_t count);

// One pass with step (dx, dy) over width x height samples (rows rowStride
// apart, width when rowStride is 0),
// computing the samples of `rect` (clipped to the buffer). The step is one of
// the twelve of the circular filter: (1, 0), (0, 1), (1, 1), (-1, 1), (2, ±1),
// (1, ±2), (4, ±1), (1, ±4). The results are written in place, or, with a
// non-null dst and only for the step (1, 0), to dst, sample (x, y) of the
// rectangle at dst[(y - top) * dstStride + x - left], the buffer being left
// as it was. scratch is resized as needed; its contents do not matter. IsMax
// selects the maximum (dilation), otherwise the minimum. Throws
// std::invalid_argument for an empty buffer, a negative k, another step or a
// dst with a sloped step, and for a rowStride below width but not 0.
template <class T, bool IsMax>
void vectorLinePass(std::vector<T>& scratch, int width, int height, T* buffer, int dx, int dy, int k,
                    const IRect& rect, T* dst, ptrdiff_t dstStride, ProgressData* progress, ptrdiff_t rowStride = 0);

// The square of half-size k (1 or 2; the disc of radii 1 and 2), in place
// over `rect` (clipped to the buffer of width x height samples, rows width
// apart): every sample of it becomes the extremum of the (2k + 1)^2 samples
// around it, indices clamped to the buffer (its edge samples repeated), the
// samples outside keeping their values. The extremum along the rows, then
// along the columns, all in the cache: the same results as the horizontal
// and vertical line passes on the samples vectorPassesExact accepts. False,
// writing nothing, for another k.
template <class T, bool IsMax>
bool vectorSquareFilter(std::vector<T>& scratch, int width, int height, T* buffer, int k, const IRect& rect);

// The instances built: T = uint8_t, uint16_t, float, IsMax true and false.

} // namespace Pelor::DataStorage
