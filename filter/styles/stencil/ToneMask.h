#pragma once

// Window sums of the stencil's three-level tone mask (-1 dark, 0 midtone,
// +1 light), which the filter iterates to clean the mask by majority.
//
// The output at (x, y) is the plain sum of the mask over x - R .. x + R,
// y - R .. y + R cut to the image (nothing divided, so border pixels sum
// fewer cells). Integer column sums and a running row sum keep the cost per
// pixel independent of the radius; rows run over the job pool in ranges of
// at least 4 R rows, each range summing exactly its own rows. A negative
// radius counts as 0.

#include <cstdint>

namespace Stencil {

void Box(int width, int height, int radius, const int8_t* mask, int32_t* sum);

} // namespace Stencil
