#pragma once

// Mean of a float plane over a square window cut to the image.
//
// The effective radius is R = min(radius, min(width / 2, height / 2) - 1)
// (integer division); the output at (x, y) is the sum over x - R .. x + R,
// y - R .. y + R inside the image divided by the number of pixels summed,
// so border pixels are means of fewer samples. An effective radius below 1
// copies the source. Column sums and a running row sum make the cost per
// pixel independent of the radius. The rows are cut into fixed blocks of at
// least 4 R rows, each summed from its own start, and the blocks run over the
// job pool, so the result does not depend on the worker count. Source and
// destination may be one buffer.

namespace Stencil {

void BoxFilter(int radius, int width, int height, const float* src, float* dst);

} // namespace Stencil
