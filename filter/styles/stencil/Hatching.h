#pragma once

// Hatching of the stencil's midtone layer: parallel lines, one direction per
// tone segment, multiplied into the layer.
//
// A segment's direction comes from a hash of its tone centre (quantised to
// 1/64) and the seed; with `cross` a second draw turns it by pi/8 to
// pi/8 + pi/2. Per pixel with e = centre / medium, the line period is
// step e^2 and the line width thickness e^2; the coverage c is 0 on a line,
// 1 between lines with a linear edge, and the layer is multiplied by
// centre + (1 - centre) c. Pixels whose segment centre is 0 or below (period
// and width 0), or whose label is not a segment, keep their layer value.
//
// Rows run over the job pool; with a progress record a nested stage with
// the height as step total, and a set cancel flag stops each worker after
// its current row.

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Stencil {

void Hatching(int width, int height, float step, float thickness, float medium, float* layer,
              const int32_t* labels, const float* centres, int segments, int seed, bool cross,
              Pelor::DataStorage::ProgressData* progress);

// The hatch angle of a segment with the given tone centre (radians, single
// precision).
float hatchAngle(float centre, int seed, bool cross);

} // namespace Stencil
