#pragma once

// The relief lighting of the oil style: the paint is lit as a height field
// by a light from below and in front. With Z the grey plane of the canvas
// (0.114 R + 0.587 G + 0.299 B), each pixel away from the border gets
// gx = Z(x+1) - Z(x-1), gy = Z(y+1) - Z(y-1), gz = 0.1 Z and the light
// l = max(0, (gy + gz) / |(gx, gy, gz)| / sqrt 2); its luma Y (0.299, 0.587,
// 0.114) rises by (l - 0.25)^2 x strength above l = 0.25 (at most to 255)
// and falls by (0.25 - l)^2 x strength below (at least to 0), with Cb and Cr
// kept. Border rows and columns, and pictures of at most two pixels a side,
// stay unlit.

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Oil {

// Lights the RGBA float canvas in place; `grey` (width x height floats)
// receives the grey plane of the unlit canvas. A strength of 0 or below
// changes nothing. False when cancelled (checked after the grey plane and
// after every row).
bool applyRelief(float* canvas, float* grey, int width, int height, int strength,
                 Pelor::DataStorage::ProgressData* progress);

} // namespace Oil
