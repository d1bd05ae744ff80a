#pragma once

// The smooth random distortion of the points canvas: two grids of random
// offsets (up to wobble / 100 x 5 pixels), one node about every 20 pixels of
// the full image, interpolated by cubic Lagrange polynomials into the maps
// `mapX`, `mapY` that give each pixel of the rectangle the position it is
// resampled from. The grid covers the full image whatever part of it the
// rectangle is, so a preview rectangle and the full image get the same
// distortion. Positions stay inside 0 .. w - 1.01 and 0 .. h - 1.01.
//
// A full image whose longer side is under 40 pixels gets no grid of two
// cells or more; it is not distorted.

#include "app/Geometry.h"

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Points {

struct Cache;
struct Params;

// Cubic Lagrange interpolation of an n x n row-major grid at (gx, gy), gx
// selecting the column, through the 4 x 4 nodes around it. Positions are
// held inside 1 .. n - 3 (NaN as 1), so every node read is in the grid;
// 0 for a grid smaller than 4 x 4.
float cubicSample(const float* grid, int n, float gx, float gy);

// Whether the distortion stage runs: wobble > 0 and a full image whose
// longer side is at least 40 pixels.
bool distortionRuns(const Params& params, const Pelor::ISize& fullSize);

// Fills the cache's maps for the rectangle (cache sized for it). Opens its
// own progress range of one step per row; false when cancelled.
bool distortionStage(Cache& cache, const Params& params, const Pelor::IRect& rect, const Pelor::ISize& fullSize,
                     Pelor::DataStorage::ProgressData* progress);

} // namespace Points
