#pragma once

// Gaussian blur of one rectangle of a tiled channel (8-bit, 16-bit or float),
// for large masks that are mostly uniform.
//
// The blur runs three box passes per axis (FastGaussBlur), along y into a
// transposed float intermediate and then along the intermediate's columns
// back into the destination, one tile column (64 samples wide) at a time.
// Within a column, a tile whose whole neighbourhood within the blur's reach
// holds one value ("solid") is neither read nor computed: it is stored as a
// uniform tile of that value. Samples beyond the bounds repeat the nearest
// edge sample.
//
// Edge rules:
//  - both sigmas <= 0 (NaN counts as 0): the rectangle is copied from src to
//    dst (nothing happens when they are one channel); a negative sigma acts as
//    its magnitude while the other one is positive; sigmas beyond
//    FastGaussBlur::kMaxSigma are clamped to it;
//  - empty bounds, or a rectangle outside them: nothing is written;
//  - null channels, or channels whose element type is not T: nothing happens;
//  - integer results are rounded half away from zero and saturated to the
//    type's range; float results are clamped to 0..1 when clamp is set;
//  - a cancelled progress record stops at the next tile: during the first
//    pass dst stays untouched, during the second the tile rows already stored
//    stay written.

#include "app/Geometry.h"
#include "datastorage/blur/BoxBlurBuffers.h"
#include "datastorage/blur/FastGaussBlur.h"

#include <cstdint>
#include <type_traits>

namespace Pelor::DataStorage {

class DataChannel;
class ProgressData;

// Blurs the samples of src inside rect (x sigma first, then y) and writes the
// result into dst inside rect ∩ bounds. bounds is the area of valid source
// samples (clipped to src); src and dst may be the same channel; progress may
// be null.
template <class T>
void gaussianBlurChannel(const DataChannel* src, DataChannel* dst, const float sigma[2], const IRect& rect,
                         const IRect& bounds, ProgressData* progress, bool clamp);

// The sample type whose BoxBlurBuffers serve a pass from S to D: the integer
// one of the two, float when both are float.
template <class S, class D>
using StripBufferType = std::conditional_t<std::is_same_v<S, float>, D, S>;

// One axis of the blur: blurs `region` of src along its columns with the
// axis parameters and writes the result transposed into dst: source sample
// (x, y) lands on destination (y - offset.y, x - offset.x). Only destination
// samples inside clip (and dst) are written. bounds is the area of valid
// source samples (region is clipped to it; the edge samples repeat beyond
// it). srcAlpha (type S, may be null) premultiplies every sample on loading
// (by alpha / full scale); dstAlpha (float, the blurred alpha as a fraction,
// may be null) divides every result where its magnitude exceeds 1e-6. clamp
// limits stored values to the type's range (float: 0..1). Progress: a nested
// range of passes x tiles steps; a cancelled record stops at the next tile.
// Buffers must come from a BoxBlurBuffers built for at least bounds' size.
template <class S, class D>
void blurStripPass(const DataChannel* src, DataChannel* dst, const DataChannel* srcAlpha, const DataChannel* dstAlpha,
                   const FastGaussBlur::Axis& axis, BoxBlurBuffers<StripBufferType<S, D>>& buffers,
                   const IRect& region, const IRect& clip, const IRect& bounds, const IPoint& offset,
                   ProgressData* progress, bool clamp);

} // namespace Pelor::DataStorage
