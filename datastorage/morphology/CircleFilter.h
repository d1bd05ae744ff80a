#pragma once

// Grey-level dilation (maximum) and erosion (minimum) with a disc-shaped
// structuring element of integer radius, for channels of uint8, uint16 and
// float samples.
//
// The disc is approximated by a polygon of 8, 12, 16 or 24 sides, the sum of
// centred line segments (CircleDecomposition.h); filtering by it runs one van
// Herk/Gil-Werman line pass per segment (LinePasses.h), so the work per
// sample does not grow with the radius. A channel is processed in megatiles
// of about 1024 x 1024 samples, each read with a margin of the radius into a
// private buffer, filtered and written back; a megatile whose source window
// holds one value is copied instead.

#include "app/Geometry.h"
#include "datastorage/morphology/LinePasses.h"

namespace Pelor::DataStorage {

class DataChannel;
class ProgressData;
class Region;

// The largest radius the channel entry points use (the largest size any
// caller offers); larger radii are reduced to it, which bounds the megatile
// buffer to (1024 + 2 * 250)^2 samples.
constexpr int kMaxCircleRadius = 250;

// Dilation by the disc of `radius` over the region: dst receives, over the
// bounding rectangle of the region's part in each megatile (clipped to both
// channels), the maximum of the source samples within the disc, the source
// being extended beyond its edges by its edge samples. dst may be src. A
// radius of 0 or less copies the region from src to dst (nothing when they
// are the same channel). A source of another element type than uint8, uint16
// or float writes nothing; a destination whose element type differs from the
// source's throws std::invalid_argument, as do null arguments. With a
// progress record the work is counted and the cancel flag honoured between
// megatiles and line passes: the megatile being filtered is then not
// written, earlier ones stay written. The region's cached bounds may be
// refreshed.
void dilateCircle(int radius, const DataChannel* src, DataChannel* dst, const Region* region,
                  ProgressData* progress);
// Erosion (minimum), otherwise as dilateCircle.
void erodeCircle(int radius, const DataChannel* src, DataChannel* dst, const Region* region,
                 ProgressData* progress);

// The disc filter on one buffer of width x height samples (rows width apart),
// in place: the buffer is padded by the polygon's pad width with repeated edge
// samples, the polygon's line passes run over the padded copy in order, and
// the inner part is copied back. With `needed`, only the samples of that
// rectangle are filtered (the others keep their values) and the passes skip
// what they do not need for it. Returns false, leaving the buffer as it was,
// when the radius has no decomposition (0 or less) or the progress record's
// cancel flag is set before a pass or after the last one; true otherwise.
// Throws std::length_error when the padded buffer would exceed 2^31 - 1
// samples.
template <class T, T& (*OP)(T&, T&)>
bool applyCircle(WorkBuffers<T>& buffers, int width, int height, T* buffer, int radius, ProgressData* progress,
                 const IRect* needed = nullptr);

// The 24-sided polygon with half-lengths h1 (axes), h2 (diagonals), h3 (the
// (2, 1) family) and h4 (the (4, 1) family), all at least 1: pads src by
// h1 + h2 + 2 h3 + 4 h4, runs the twelve passes and writes the inner part to
// dst (which may be src). A cancellation before a pass or after the last one
// leaves dst unwritten.
template <class T, T& (*OP)(T&, T&)>
void applyPolygon24(WorkBuffers<T>& buffers, int width, int height, const T* src, int h1, int h2, int h3, int h4,
                    T* dst, ProgressData* progress);

} // namespace Pelor::DataStorage
