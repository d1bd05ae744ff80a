// Rows one at a time; columns in blocks of neighbouring columns that step
// through the recursion together (each column with exactly the operations
// of a single line), so that the column pass reads whole cache lines.

#include "filter/styles/gouache/GouacheTexture.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/YoungVanVliet.h"
#include "filter/styles/common/StyleJobs.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <vector>

namespace Gouache {

namespace {

// Texture values are drawn in sequence, smoothed along rows into a temporary plane, smoothed along
// columns back into the caller's plane, then stretched. This constant sets how many neighbouring
// columns share one pass of the recursion, so it sizes the scratch buffers and the block count: 40
// columns give three blocks, the last one 8 wide.
constexpr int kBlock = 16;

// A single non-finite coefficient would spread through the whole recursion, so each pass tests its
// set first and leaves its axis unsmoothed instead.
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
    // The draws stay in one serial loop ahead of the parallel work, because their order decides
    // both the texture and the generator state handed back.
    for (size_t i = 0; i < n; ++i)
        noise[i] = float(random.next()) / 32767.0f;

    Pelor::DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(int(std::min<int64_t>(int64_t(W) + H, INT32_MAX)));

    if (W >= 3 && H >= 3) {
        const Pelor::YoungVanVlietCoefficients cx = Pelor::youngVanVlietCoefficients(sigmaX);
        const Pelor::YoungVanVlietCoefficients cy = Pelor::youngVanVlietCoefficients(sigmaY);
        std::vector<float> temp(n);
        Pelor::Styles::forRows(H, Pelor::Styles::bandRows(W), [&](int from, int to) {
            std::vector<float> forward(w);
            for (int y = from; y < to && !(progress && progress->isCanceled()); ++y) {
                const float* in = noise + size_t(y) * w;
                float* out = temp.data() + size_t(y) * w;
                if (finite(cx))
                    Pelor::youngVanVlietLines(cx, W, 1, in, forward.data(), out);
                else
                    std::copy(in, in + w, out);
                if (progress)
                    progress->step();
            }
        });
        // After a cancel some rows of temp may be unfilled, so the column pass must not start from
        // it.
        if (progress && progress->isCanceled())
            return false;
        const int blocks = int((w + kBlock - 1) / kBlock);
        Pelor::Styles::forRows(blocks, Pelor::Styles::bandRows(int64_t(H) * kBlock), [&](int from, int to) {
            std::vector<float> forward(h * kBlock), block(h * kBlock);
            for (int b = from; b < to && !(progress && progress->isCanceled()); ++b) {
                const size_t x0 = size_t(b) * kBlock;
                const size_t lanes = std::min(size_t(kBlock), w - x0);
                // Lines are packed lanes apart, not kBlock apart, so a narrow last block stays
                // contiguous and matches the line count passed to the filter.
                for (size_t y = 0; y < h; ++y)
                    std::copy_n(temp.data() + y * w + x0, lanes, block.data() + y * lanes);
                // The filter works in place here. When it is skipped, the block is still copied
                // back, so the row-smoothed values reach noise.
                if (finite(cy))
                    Pelor::youngVanVlietLines(cy, H, int(lanes), block.data(), forward.data(), block.data());
                for (size_t y = 0; y < h; ++y)
                    std::copy_n(block.data() + y * lanes, lanes, noise + y * w + x0);
                for (size_t l = 0; l < lanes && progress; ++l) {
                    progress->step();
                    if (progress->isCanceled())
                        return;
                }
            }
        });
        if (progress && progress->isCanceled())
            return false;
    }

    Pelor::Styles::forPixels(n, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            // With contrast 2, 0.5 becomes 0.25, 0.3 becomes -0.15 and ends as 0, and 0.9 becomes
            // 1.05 and ends as 1.
            const float v = (noise[i] - 0.5f) * contrast + 0.25f;
            // A comparison with NaN is false, so NaN takes the 0 branch.
            noise[i] = v > 0.0f ? std::min(v, 1.0f) : 0.0f;
        }
    });
    return true;
}

} // namespace Gouache
