#pragma once

// The part of a source rectangle that a projective resampling step reads:
// the axis-aligned box, in source coordinates, of the part of `src` whose
// image under `forward` falls inside `dst`. Transforms are nine doubles
// m00..m22 applied to row vectors: x' = (x m00 + y m10 + m20) / w,
// y' = (x m01 + y m11 + m21) / w, w = x m02 + y m12 + m22 (no division for an
// affine transform). Rectangles are (x0, y0, x1, y1); the box is half-open.
// A projection that folds over, or an overlap of fewer than three points,
// gives the empty box (0, 0, 0, 0) with a critical message.
void ProjectedAABB(const double inverse[9], const double forward[9], const double dst[4], const double src[4],
                   double box[4]);
