#pragma once

// The stroke-direction lines as the stroke styles take them. The lines come
// from outside (drawn, or read from line files), so before a filter samples
// along them: a line with a coordinate that is not a finite number is
// dropped; a line is cut to the part of it inside the picture grown by a
// margin on every side (by default 2^20 pixels, beyond any picture), so a
// line keeps its direction and every line that stays within the margin is
// kept as drawn, while the length of the others is bounded; only the first
// kMaxDirectionLines lines in list order are kept.

#include "app/Geometry.h"
#include "filter/window/DataUtils.h"

namespace Pelor {

inline constexpr int kMaxDirectionLines = 10240;

// The margin around the picture within which direction lines are kept as
// drawn.
inline constexpr double kDirectionLineMargin = 1048576.0;

// Cuts `line` to the part of it inside the closed box [left, right] x
// [top, bottom], keeping its direction (computed in double precision; an end
// inside the box keeps its value exactly). False, leaving `line` as it was,
// when no part of a line of positive length is inside (or only one point of
// it), or when a single point lies outside.
bool clipLineToBox(OutlineLine& line, double left, double top, double right, double bottom);

// The usable lines of `lines` in their order, for a picture covering
// `picture` (whole-image pixels; an empty picture keeps no line).
OutlineList usableDirectionLines(const OutlineList& lines, const IRect& picture,
                                 double margin = kDirectionLineMargin);

// The range [first, last] (within 0 .. n - 1, narrowed from what the caller
// passes) of the k whose samples p0 + (k + 0.5) s along one axis may lie in
// [a, b]; empty when first > last. Computed in double with a sample to spare
// at either end, so that a filter visits only the samples of a long line that
// can land in its rectangle; the exact test of each sample is the caller's.
void lineSampleRange(double p0, double s, double a, double b, int n, int& first, int& last);

} // namespace Pelor
