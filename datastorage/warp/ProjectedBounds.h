#pragma once

// Geometry of projective transforms for the resampling steps: the local
// scale of a transform at the origin and the integer bounds of a mapped
// rectangle.
//
// Transforms are Pelor::DAffineTransform (row vectors: a point (x, y) maps to
// (x m11 + y m21 + m31, x m12 + y m22 + m32), divided by
// w = x m13 + y m23 + m33 unless the transform is affine).

#include "app/DGeometry.h"
#include "app/Geometry.h"

namespace Pelor::DataStorage {

// The lengths of the images of the unit steps (1, 0) and (0, 1) from the
// origin: sx = |m(1, 0) - m(0, 0)|, sy = |m(0, 1) - m(0, 0)|. Non-finite
// images (a point on the horizon) give 0.
void projectiveScaleAtOrigin(const DAffineTransform& m, double& sx, double& sy);

// The integer bounds (floor of the minima, ceiling of the maxima) of rect
// (right and bottom exclusive) mapped through m. When the four mapped corners
// form a convex quadrilateral the bounds are theirs, each maximum raised to
// the next double so that the box is never empty; otherwise (a quadrilateral
// folded by the horizon, a corner at infinity) they are the bounds of the
// part of rect whose image falls inside clip, from ProjectedAABB, which gives
// the empty rectangle (with a critical log line) when that is unusable.
// Coordinates beyond the int range saturate; a non-finite result is empty.
IRect projectedBounds(const IRect& rect, const IRect& clip, const DAffineTransform& m,
                      const DAffineTransform& inverse);

// The inverse of a 3 x 3 transform (adjugate over determinant). False, with
// `inverse` untouched, when the transform is singular or not finite.
bool invertTransform(const DAffineTransform& m, DAffineTransform& inverse);

} // namespace Pelor::DataStorage
