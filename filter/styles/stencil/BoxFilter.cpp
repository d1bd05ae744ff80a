// Box mean with per-block column sums and a running sum along each row.

#include "filter/styles/stencil/BoxFilter.h"

#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace Stencil {

namespace {

// Rows [from, to) of the mean with radius r (1 <= r).
void boxRows(int r, int w, int h, const float* src, float* dst, int from, int to)
{
    std::vector<float> column(size_t(w), 0.0f);
    // The column sums start with the row the first output row's window
    // leaves, so that each row of the range adds one row and removes one.
    const size_t stride = size_t(w);
    for (int y = std::max(from - r - 1, 0); y <= std::min(from + r - 1, h - 1); ++y) {
        const float* row = src + size_t(y) * stride;
        for (int x = 0; x < w; ++x)
            column[size_t(x)] += row[x];
    }
    for (int y = from; y < to; ++y) {
        if (y + r < h) {
            const float* row = src + size_t(y + r) * stride;
            for (int x = 0; x < w; ++x)
                column[size_t(x)] += row[x];
        }
        if (y - r - 1 >= 0) {
            const float* row = src + size_t(y - r - 1) * stride;
            for (int x = 0; x < w; ++x)
                column[size_t(x)] -= row[x];
        }
        const int rows = std::min(y + r, h - 1) - std::max(y - r, 0) + 1;
        float* out = dst + size_t(y) * stride;
        float sum = 0.0f;
        for (int x = 0; x < std::min(r, w); ++x)
            sum += column[size_t(x)];
        for (int x = 0; x < w; ++x) {
            if (x + r < w)
                sum += column[size_t(x + r)];
            if (x - r - 1 >= 0)
                sum -= column[size_t(x - r - 1)];
            const int cols = std::min(x + r, w - 1) - std::max(x - r, 0) + 1;
            out[x] = sum / float(rows * cols);
        }
    }
}

} // namespace

void BoxFilter(int radius, int width, int height, const float* src, float* dst)
{
    if (width <= 0 || height <= 0 || !src || !dst)
        return;
    const int r = std::min(radius, std::min(height / 2, width / 2) - 1);
    const size_t count = size_t(width) * size_t(height);
    if (r < 1) {
        if (src != dst)
            std::memmove(dst, src, count * sizeof(float));
        return;
    }
    std::vector<float> copy;
    if (src == dst) {
        copy.assign(src, src + count);
        src = copy.data();
    }
    const int blockRows = std::max(4 * r, 16);
    const unsigned blocks = unsigned((height + blockRows - 1) / blockRows);
    forRanges(blocks, 1, [&](unsigned first, unsigned last) {
        for (unsigned b = first; b < last; ++b) {
            const int from = int(b) * blockRows;
            boxRows(r, width, height, src, dst, from, std::min(from + blockRows, height));
        }
    });
}

} // namespace Stencil
