// Integer box sums of the tone mask.

#include "filter/styles/stencil/ToneMask.h"

#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace Stencil {

void Box(int width, int height, int radius, const int8_t* mask, int32_t* sum)
{
    if (width <= 0 || height <= 0 || !mask || !sum)
        return;
    // Beyond the image size a larger radius sums nothing more.
    const int r = std::clamp(radius, 0, std::max(width, height));
    const size_t w = size_t(width);
    forRanges(unsigned(height), unsigned(std::max(4 * r, 1)), [&](unsigned fromU, unsigned toU) {
        const int from = int(fromU), to = int(toU);
        std::vector<int32_t> column(w, 0);
        // The column sums start with the row the first output row's window
        // leaves, so that each row of the range adds one row and removes one.
        for (int y = std::max(from - r - 1, 0); y <= std::min(from + r - 1, height - 1); ++y)
            for (size_t x = 0; x < w; ++x)
                column[x] += mask[size_t(y) * w + x];
        for (int y = from; y < to; ++y) {
            if (y + r < height)
                for (size_t x = 0; x < w; ++x)
                    column[x] += mask[size_t(y + r) * w + x];
            if (y - r - 1 >= 0)
                for (size_t x = 0; x < w; ++x)
                    column[x] -= mask[size_t(y - r - 1) * w + x];
            int32_t running = 0;
            for (int x = 0; x < std::min(r, width); ++x)
                running += column[size_t(x)];
            int32_t* out = sum + size_t(y) * w;
            for (int x = 0; x < width; ++x) {
                if (x + r < width)
                    running += column[size_t(x + r)];
                if (x - r - 1 >= 0)
                    running -= column[size_t(x - r - 1)];
                out[x] = running;
            }
        }
    });
}

} // namespace Stencil
