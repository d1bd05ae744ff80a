#pragma once

// The stroke-direction lines as the stroke styles take them. The lines come
// from outside (drawn, or read from line files), so before a filter samples
// along them: a line with a coordinate that is not a finite number is
// dropped; coordinates are clamped to the picture grown by a margin on every
// side (by default its longer side), which leaves every line drawn on the
// picture as it is and bounds the length of the others; only the first
// kMaxDirectionLines lines in list order are kept.

#include "app/Geometry.h"
#include "filter/window/DataUtils.h"

namespace Pelor {

inline constexpr int kMaxDirectionLines = 10240;

// The usable lines of `lines` in their order, for a picture covering
// `picture` (whole-image pixels; an empty picture keeps no line). A filter
// that sees only a rectangle of the picture gives its own margin, wide
// enough for the lines of any picture around the rectangle.
OutlineList usableDirectionLines(const OutlineList& lines, const IRect& picture);
OutlineList usableDirectionLines(const OutlineList& lines, const IRect& picture, double margin);

} // namespace Pelor
