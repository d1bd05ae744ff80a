// Rows are filtered one at a time; columns in blocks of neighbouring columns
// copied side by side, all lanes of a block stepping through the recursion
// together, so that the column pass reads whole cache lines.

#include "filter/styles/common/RecursiveGaussianBlur.h"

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

    std::vector<float> forward(std::max(w, h * kBlurColumnBlock));
    for (size_t y = 0; y < h; ++y) {
        const float* in = src + y * w;
        float* out = scratch + y * w;
        if (width < 3)
            std::memcpy(out, in, w * sizeof(float));
        else
            youngVanVlietLines(c, width, 1, in, forward.data(), out);
    }

    if (height < 3) {
        std::memcpy(dst, scratch, w * h * sizeof(float));
        return;
    }
    std::vector<float> block(h * kBlurColumnBlock);
    for (size_t x0 = 0; x0 < w; x0 += kBlurColumnBlock) {
        const size_t lanes = std::min(kBlurColumnBlock, w - x0);
        for (size_t y = 0; y < h; ++y)
            std::memcpy(&block[y * lanes], scratch + y * w + x0, lanes * sizeof(float));
        youngVanVlietLines(c, height, int(lanes), block.data(), forward.data(), block.data());
        for (size_t y = 0; y < h; ++y)
            std::memcpy(dst + y * w + x0, &block[y * lanes], lanes * sizeof(float));
    }
}

} // namespace Pelor
