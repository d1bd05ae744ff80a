// Young - van Vliet recursive Gaussian. Rows are filtered one at a time;
// columns in blocks of neighbouring columns, all lanes of a block stepping
// through the recursion together, so that the column pass reads whole cache
// lines.

#include "filter/styles/outline/RecursiveGauss.h"

#include "filter/styles/outline/ToolSupport.h"

#include <algorithm>
#include <vector>

namespace Outline {

namespace {

// Sixteen floats fill 64 bytes. A width of 35 gives (35 + 15) / 16 = 3 blocks, of 16, 16 and 3
// lanes.
constexpr int kBlock = 16;

} // namespace

bool recursiveGauss(int width, int height, float* plane, float* scratch, Pelor::DataStorage::ProgressData* progress,
                    Pelor::OutlineCallback* callback, float sigma)
{
    if (width <= 0 || height <= 0)
        return !Detail::cancelled(progress);
    const Pelor::YoungVanVlietCoefficients c = Pelor::youngVanVlietCoefficients(sigma);
    const size_t w = size_t(width), h = size_t(height);

    Pelor::Styles::forRows(height, Detail::bandRows(width), [&](int from, int to) {
        // Each band has its own work buffer, because bands may run at the same time.
        std::vector<float> forward(w);
        for (int y = from; y < to && !Detail::cancelled(progress); ++y) {
            const float* in = plane + size_t(y) * w;
            float* out = scratch + size_t(y) * w;
            // The copy is needed although nothing is filtered: the column pass reads its input
            // from scratch alone.
            if (width < 3)
                std::copy(in, in + w, out);
            else
                Pelor::youngVanVlietLines(c, width, 1, in, forward.data(), out);
        }
    });
    const bool rowsDone = !Detail::cancelled(progress);
    // Up to here only scratch has been written, so a cancel during the row pass leaves the plane's
    // values as they came in.
    if (!rowsDone)
        return false;
    Detail::showPass(callback, 0, height, height / 2);

    const int blocks = (width + kBlock - 1) / kBlock;
    Pelor::Styles::forRows(blocks, Detail::bandRows(height * kBlock), [&](int from, int to) {
        std::vector<float> forward(h * kBlock), block(h * kBlock);
        for (int b = from; b < to && !Detail::cancelled(progress); ++b) {
            const int x0 = b * kBlock;
            const int lanes = std::min(kBlock, width - x0);
            // Columns too short to filter still have to be copied, or the plane would lose the
            // result of the row pass.
            if (height < 3) {
                for (size_t y = 0; y < h; ++y)
                    std::copy(scratch + y * w + size_t(x0), scratch + y * w + size_t(x0 + lanes),
                              plane + y * w + size_t(x0));
                continue;
            }
            // Rows are packed lanes apart, not kBlock apart, so a narrower last block uses only
            // the first height * lanes floats of the buffer.
            for (size_t y = 0; y < h; ++y)
                std::copy(scratch + y * w + size_t(x0), scratch + y * w + size_t(x0 + lanes), &block[y * size_t(lanes)]);
            // The block is filtered in place, being both input and output; the forward pass has
            // its own buffer.
            Pelor::youngVanVlietLines(c, height, lanes, block.data(), forward.data(), block.data());
            for (size_t y = 0; y < h; ++y)
                std::copy(&block[y * size_t(lanes)], &block[y * size_t(lanes)] + lanes, plane + y * w + size_t(x0));
        }
    });
    if (Detail::cancelled(progress))
        return false;
    // Counted in single columns, not blocks: a width of 100 paints for columns 0 and 50, a width
    // of 1 has period 0 and paints nothing.
    Detail::showPass(callback, 0, width, width / 2);
    return true;
}

} // namespace Outline
