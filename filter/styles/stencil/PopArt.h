#pragma once

// Pop-art pattern of the stencil's midtone layer: one element shape stamped
// on a regular or staggered grid, multiplying the layer by f inside the
// shape and leaving it outside.
//
// The element of size s is a (2s + 1) x (2s + 1) mask, 0 inside the shape
// and growing to 1 (capped) outside: type 2 square, 3 diamond, 4 a diagonal
// ramp, 5 a diagonal cross, 6 a dollar sign, any other a round dot. The grid
// pitch is the element step, or the size when the step is not larger; it is
// fixed to the whole image through the rectangle's origin, so a part of the
// image gets the same pattern as the whole. Staggered placing stamps two
// grids, the second shifted by half a pitch, with a row pitch of twice the
// step (types 2, 4, 5) or sqrt(3) times it (others, both pitches even).
//
// Runs on the calling thread. Progress: a nested stage; staggered grids are
// two stages of weight 0.5, and PlaceElements steps once per row of cells.
// A set cancel flag stops after the current row of cells and skips the
// second grid. A size or step below 1 leaves the layer unchanged.

#include "app/Geometry.h"

#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Stencil {

void doPopArt(const Pelor::IRect& rect, int elementStep, int elementSize, int elementType, bool staggered,
              float* layer, float strength, Pelor::DataStorage::ProgressData* progress);

// Stamps the element on the grid whose cells are centred at
// (offsetX + k pitchX, offsetY + l pitchY) over a width x height layer.
void PlaceElements(int offsetX, int offsetY, int pitchX, int pitchY, int size, const float* element, float strength,
                   int width, int height, float* layer, Pelor::DataStorage::ProgressData* progress);

// The element mask of a type and size, row-major.
std::vector<float> popArtElement(int type, int size);

} // namespace Stencil
