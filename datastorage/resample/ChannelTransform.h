#pragma once

// Resampling one channel into another under a 3 x 3 transform that maps
// destination coordinates to source coordinates (a Pelor::DAffineTransform,
// row vectors; divided by w unless the transform is affine), by nearest
// neighbour, bilinear or bicubic (cubic convolution, a = -0.75)
// interpolation, at the sample types uint8, uint16 and float. Masks of
// layers and smart filters are transformed with it.
//
// Conventions: destination pixel (x, y) is sampled at the image of its
// centre (x + 0.5, y + 0.5); source pixel (i, j) covers [i, i + 1) x
// [j, j + 1). Only pixels of dstRect (clipped to the destination) are
// written: first the background, then every destination tile whose source
// area meets the source. A tile whose source area (with the kind's margin)
// lies inside the source and holds one value becomes one shared uniform tile
// without sampling.
//
// Bilinear and bicubic: an affine transform that shrinks by a whole factor
// of 2 or more first averages the source in boxes of that factor (aligned to
// the source grid, so neighbouring tiles see the same boxes); at the
// source's border a destination pixel is blended with the background by the
// share of its footprint that lies on the source. Integer results are
// rounded half away from zero and saturated; bicubic results are clamped to
// the sample range (float: to 0..1 when clampToUnit is set).
//
// Edge cases: a singular transform (|det| <= 1e-14) or one with a value that
// is not finite gives the background over dstRect; positions that are not
// finite or lie far outside the source keep the background, so no value
// outside the int range is ever converted. Box factors are capped at the
// source's size and box sums are 64-bit, whatever the shrink.
//
// Progress and cancellation: with a ProgressData the call counts the pixels
// of dstRect and stops after a resampled tile when the cancel flag is set
// (returning false); finished tiles stay written, the rest of dstRect holds
// the background. The bilinear kind spreads its tiles over the job pool; the
// other kinds run on the caller's thread.

#include "app/DGeometry.h"
#include "app/Geometry.h"

#include <cstdint>
#include <type_traits>
#include <vector>

namespace Pelor::DataStorage {

class DataChannel;
class ProgressData;

// Chooses the member by the source's element type and the kind (1 bilinear,
// 2 bicubic clamped to the unit range, anything else nearest neighbour) with
// the background 0. Other element types, or a destination of another type,
// write nothing.
void transformChannel(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                      const DAffineTransform& dstToSrc, int kind, ProgressData* progress);

// The members. srcRect (source coordinates) is the part of the source that
// holds content; it only bounds the source area of a rectangle whose image
// the perspective folds. True when finished (or nothing was to do), false
// when cancelled.
template <class T>
bool nearestTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                      const DAffineTransform& dstToSrc, ProgressData* progress, T background);
template <class T>
bool bilinearTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                       const DAffineTransform& dstToSrc, ProgressData* progress, T background);
template <class T>
bool bicubicTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                      const DAffineTransform& dstToSrc, ProgressData* progress, T background, bool clampToUnit);

// The running sum of one box: 64-bit for the integer types (no overflow at
// any box size), float for float samples.
template <class T>
using BoxSum = std::conditional_t<std::is_same_v<T, float>, float, uint64_t>;

// Replaces the w x h samples at data (row by row) by their bx x by box means,
// ceil(w / bx) x ceil(h / by) of them written from the start of data, rows
// ceil(w / bx) apart. A box of the last column or row may be narrower or
// shorter and is divided by its true count; integer means truncate. sums is
// resized and zeroed. Factors below 1 count as 1.
template <class T>
void boxReduce(int bx, int by, int w, int h, T* data, std::vector<BoxSum<T>>& sums);

// Whether a transform can be inverted for resampling: finite, with
// |det| > 1e-14; then `inverse` holds its inverse.
bool resamplingInverse(const DAffineTransform& dstToSrc, DAffineTransform& inverse);

} // namespace Pelor::DataStorage
