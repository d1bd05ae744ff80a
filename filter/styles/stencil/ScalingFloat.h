#pragma once

// Bicubic (Catmull-Rom) rescaling of a float plane.
//
// Destination pixel (j, i) samples the source at (j sw / dw, i sh / dh): the
// ratios in double precision, the position rounded to float. Source pixel 0
// maps to destination pixel 0 (no half-pixel offset), so equal sizes copy the
// source. The 4 x 4 neighbourhood is clamped to the source; results are not
// clamped and may overshoot next to strong edges. An empty source gives a
// zero destination. Rows run over the job pool; with a progress record a
// nested stage with the destination height as step total, and a set cancel
// flag stops each worker after its current row.

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Stencil {

void ScalingFloat(int srcWidth, int srcHeight, const float* src, int dstWidth, int dstHeight, float* dst,
                  Pelor::DataStorage::ProgressData* progress);

} // namespace Stencil
