#pragma once

// The pastel filter's field of stroke directions.
//
// The luminance's Gaussian gradient (sigma 0.85) gives, at every pixel whose
// squared gradient exceeds 0.01, the structure tensor Jxx, Jxy, Jyy summed
// over its 3 x 3 window (cut by the border); T is the largest of Jxx, |Jxy|
// and Jyy there. With fewer than 10 such pixels, ten seeds (Jxx = 1,
// Jxy = -1, Jyy = 1) are placed by the generator started at state 10 and T is
// 1. Each stroke-direction line, sampled at the middles of its
// trunc(length / 6 + 1) equal pieces, sets the tensor of its direction scaled
// by T at the samples inside the rectangle (later lines overwrite earlier
// ones). The membrane fill spreads the known tensor over the other pixels,
// on a grid three times coarser when the rectangle has more than 1,048,576
// pixels, and the angle is half the argument of (Jxx - Jyy, 2 Jxy): the
// orientation of the strongest change. Strokes run across it, along edges.
//
// A uniform picture thus gets the angle -pi/4 everywhere.

#include "app/Geometry.h"
#include "filter/window/DataUtils.h"

#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pastel {

// The pixel count above which the tensor is filled on the coarse grid.
inline constexpr int64_t kFullFillLimit = 1048576;

// Fills `angle` (width x height) from `luminance` of the rectangle `rect`
// (its left and top place the lines, whole-image pixels). `lines` are made
// safe first (see usableDirectionLines). Progress: the gradient (0.06), the
// tensor (0.04, one step per row) and one fill per component (0.3 each).
// False when the cancel flag ended the run.
bool directionField(const std::vector<float>& luminance, const Pelor::IRect& rect, const Pelor::OutlineList& lines,
                    std::vector<float>& angle, Pelor::DataStorage::ProgressData* progress);

} // namespace Pastel
