// Rows one at a time; columns in blocks of neighbouring columns that step
// through the recursion together (each column with exactly the operations
// of a single line), so that the column pass reads whole cache lines.

#include "filter/styles/gouache/GouacheTexture.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/YoungVanVliet.h"
#include "filter/styles/common/ProgressSteps.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

namespace Gouache {

using Pelor::Styles::stepAndContinue;

namespace {

constexpr int kBlock = 16;

bool finite(const Pelor::YoungVanVlietCoefficients& c)
{
    return std::isfinite(c.B) && std::isfinite(c.b1) && std::isfinite(c.b2) && std::isfinite(c.b3);
}


} // namespace

bool SmoothingAnisotropic(Random& random, int W, int H, float sigmaX, float sigmaY, float contrast, float* noise,
                          Pelor::DataStorage::ProgressData* progress)
{
    if (W <= 0 || H <= 0)
        return true;
    const size_t w = size_t(W), h = size_t(H), n = w * h;
    for (size_t i = 0; i < n; ++i)
        noise[i] = float(random.next()) / 32767.0f;

    Pelor::DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(int(std::min<int64_t>(int64_t(W) + H, INT32_MAX)));

    if (W >= 3 && H >= 3) {
        const Pelor::YoungVanVlietCoefficients cx = Pelor::youngVanVlietCoefficients(sigmaX);
        const Pelor::YoungVanVlietCoefficients cy = Pelor::youngVanVlietCoefficients(sigmaY);
        std::vector<float> temp(n);
        std::vector<float> forward(std::max(w, h * kBlock));
        for (size_t y = 0; y < h; ++y) {
            const float* in = noise + y * w;
            float* out = temp.data() + y * w;
            if (finite(cx))
                Pelor::youngVanVlietLines(cx, W, 1, in, forward.data(), out);
            else
                std::copy(in, in + w, out);
            if (!stepAndContinue(progress))
                return false;
        }
        std::vector<float> block(h * kBlock);
        for (size_t x0 = 0; x0 < w; x0 += kBlock) {
            const size_t lanes = std::min(size_t(kBlock), w - x0);
            for (size_t y = 0; y < h; ++y)
                std::copy_n(temp.data() + y * w + x0, lanes, block.data() + y * lanes);
            if (finite(cy))
                Pelor::youngVanVlietLines(cy, H, int(lanes), block.data(), forward.data(), block.data());
            for (size_t y = 0; y < h; ++y)
                std::copy_n(block.data() + y * lanes, lanes, noise + y * w + x0);
            for (size_t l = 0; l < lanes; ++l)
                if (!stepAndContinue(progress))
                    return false;
        }
    }

    for (size_t i = 0; i < n; ++i) {
        const float v = (noise[i] - 0.5f) * contrast + 0.25f;
        noise[i] = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
    }
    return true;
}

} // namespace Gouache
