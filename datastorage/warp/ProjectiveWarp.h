#pragma once

// Renders a rectangle of a destination plane from a source plane through a
// 3 x 3 transform that maps destination coordinates to source coordinates
// (affine or projective), with bicubic convolution (a = -0.75).
//
// Destination pixel (x, y) is sampled at the image of (x + 0.5, y + 0.5).
// Colours are weighted by the source alpha (channel 13) when it is not
// uniformly full; the border of the source is anti-aliased by the share of
// each destination pixel's footprint that falls on the source; an affine
// transform that shrinks the source first averages it by whole box factors;
// uniform source blocks become uniform destination tiles without sampling.
// The rectangle is first cleared to alpha 0 (destination with alpha) or
// filled with the background (without), and pixels that receive no sample
// keep that state.
//
// Edge cases: a rectangle outside the destination, a transform that maps it
// outside the source, and a singular or non-finite transform draw nothing
// (beyond clearing the rectangle) and return true; a destination or source whose
// colour channels (or alpha) are missing or not of type T is refused with
// false, nothing written; colour results are rounded half away from zero and
// saturated (float: clamped to 0..1); the opacity never exceeds 1; src and
// dst may be one plane (the warp then reads the picture as it was).

#include "app/DGeometry.h"
#include "app/Geometry.h"

namespace Pelor::DataStorage {

class PixelPlane;
class ProgressData;

// Renders dstRect of dst. background (one T per source colour channel, in
// ascending id order) may be null: the type's full value is used. Returns
// false only when progress was cancelled (or the planes do not fit T);
// true otherwise, also when nothing was drawn. Instances: uint8_t, uint16_t,
// float, chosen by the destination's common element type.
template <class T>
bool projectiveWarp(const PixelPlane& src, PixelPlane& dst, const IRect& dstRect,
                     const DAffineTransform& dstToSrc, ProgressData* progress, const T* background);

} // namespace Pelor::DataStorage
