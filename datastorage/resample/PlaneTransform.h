#pragma once

// Resampling a whole plane (colour channels and alpha together) into another
// under a 3 x 3 transform from destination to source coordinates: the free
// transform of a layer. Two kernels share one frame, nearest neighbour and
// bilinear (with box pre-reduction of a shrink by 2 or more, alpha-weighted
// colours and a coverage fade at the source's edges); transformPlane picks
// them, or the bicubic perspective warp, by a kind code.
//
// The frame: the destination rectangle (clipped to the destination) is first
// initialised: alpha 0 when the destination has alpha (colours left as they
// are), else every colour channel the background (the type's full value when
// none is given). Its 64 x 64 tiles are then visited row by row; a tile whose
// source area misses the source keeps that state, one over transparent
// source stays transparent, one over a uniform opaque area becomes uniform
// tiles without a pixel pass. Where the source is partly transparent the
// destination's alpha is written, or, without one, the colour is composited
// over the background. The colour channels are ids 1..12 in ascending order,
// alpha is id 13.
//
// Edge cases: a singular or non-finite transform, and a rectangle that maps
// outside the source, leave the initialisation; positions that are not finite
// or lie far outside the source leave their pixel unchanged; the bilinear
// fast path reads only where the tile's mapped corners lie inside the source,
// so a tile folded by a perspective goes through the bounded general path.
// Planes that do not fit (a colour channel of the source missing in the
// destination, another sample type than T anywhere, or one plane for both)
// are refused with false and nothing written. Integer results are rounded
// half away from zero and saturated.
//
// Progress: with a ProgressData the call counts the rectangle's pixels and
// stops after a pixel pass when the cancel flag is set, returning false; the
// tiles done keep their pixels, the others their initialisation. Everything
// runs on the caller's thread.

#include "app/DGeometry.h"
#include "app/Geometry.h"

#include <vector>

namespace Pelor::DataStorage {

class PixelPlane;
class ProgressData;

// background (one value per source colour channel, ascending ids) may be
// null. True when finished (or nothing was to do), false when cancelled or
// refused. Instances: uint8_t, uint16_t, float.
template <class T>
bool nearestTransformPlane(const PixelPlane& src, PixelPlane& dst, const IRect& dstRect,
                           const DAffineTransform& dstToSrc, ProgressData* progress, const T* background);
template <class T>
bool bilinearTransformPlane(const PixelPlane& src, PixelPlane& dst, const IRect& dstRect,
                            const DAffineTransform& dstToSrc, ProgressData* progress, const T* background);

// Replaces the colour samples (w x h, row by row) by the alpha-weighted
// means of fx x fy blocks, ceil(w / fx) x ceil(h / fy) of them from the
// start of colour: a transparent sample adds nothing to its block's colour.
// A block without weight keeps its plain sum. Integer results are rounded
// half away from zero. sums and weights are scratch.
template <class T>
void reduceBoxedByAlpha(int fx, int fy, int w, int h, T* colour, std::vector<float>& sums, const T* alpha,
                        std::vector<float>& weights);

// By the source's common sample type (-1, -2, -3; any other does nothing)
// and the kind: 1 bilinear, 2 the perspective warp, anything else nearest;
// no background. Callers read cancellation from the progress record.
void transformPlane(const PixelPlane& src, PixelPlane& dst, const IRect& dstRect, const DAffineTransform& dstToSrc,
                    int kind, ProgressData* progress);

} // namespace Pelor::DataStorage
