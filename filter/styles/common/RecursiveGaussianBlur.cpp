// Rows are filtered one at a time; columns in blocks of neighbouring columns
// copied side by side, all lanes of a block stepping through the recursion
// together, so that the column pass reads whole cache lines.

#include "filter/styles/common/RecursiveGaussianBlur.h"

#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/common/YoungVanVliet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace Pelor {

namespace {

constexpr size_t kBlurColumnBlock = 32;

bool usableBlur(float sigma, const YoungVanVlietCoefficients& c)
{
    return sigma > 0.0f && std::isfinite(sigma) && std::isfinite(c.B) && std::isfinite(c.b1) &&
           std::isfinite(c.b2) && std::isfinite(c.b3);
}

} // namespace

void recursiveGaussianBlur(int width, int height, const float* src, float* dst, float* scratch, float sigma)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t w = size_t(width), h = size_t(height);
    const YoungVanVlietCoefficients c = youngVanVlietCoefficients(sigma);
    if (!usableBlur(sigma, c)) {
        if (src != dst)
            std::memmove(dst, src, w * h * sizeof(float));
        return;
    }

    // Rows, then blocks of columns, in bands on the job pool (a small plane
    // such as a wash's mask on the calling thread alone).
    Styles::forRows(height, Styles::bandRows(8 * int64_t(width)), [&](int from, int to) {
        std::vector<float> forward(w);
        for (size_t y = size_t(from); y < size_t(to); ++y) {
            const float* in = src + y * w;
            float* out = scratch + y * w;
            if (width < 3)
                std::memcpy(out, in, w * sizeof(float));
            else
                youngVanVlietLines(c, width, 1, in, forward.data(), out);
        }
    });

    if (height < 3) {
        std::memcpy(dst, scratch, w * h * sizeof(float));
        return;
    }
    const int blocks = int((w + kBlurColumnBlock - 1) / kBlurColumnBlock);
    Styles::forRows(blocks, Styles::bandRows(8 * int64_t(height) * int64_t(kBlurColumnBlock)), [&](int from, int to) {
        std::vector<float> forward(h * kBlurColumnBlock), block(h * kBlurColumnBlock);
        for (size_t x0 = size_t(from) * kBlurColumnBlock; x0 < std::min(w, size_t(to) * kBlurColumnBlock);
             x0 += kBlurColumnBlock) {
            const size_t lanes = std::min(kBlurColumnBlock, w - x0);
            for (size_t y = 0; y < h; ++y)
                std::memcpy(&block[y * lanes], scratch + y * w + x0, lanes * sizeof(float));
            youngVanVlietLines(c, height, int(lanes), block.data(), forward.data(), block.data());
            for (size_t y = 0; y < h; ++y)
                std::memcpy(dst + y * w + x0, &block[y * lanes], lanes * sizeof(float));
        }
    });
}

} // namespace Pelor
