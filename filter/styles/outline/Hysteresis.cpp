// Hysteresis by wave fills from the strong pixels into an output plane.

#include "filter/styles/outline/Hysteresis.h"

#include "filter/styles/outline/ToolSupport.h"
#include "filter/styles/outline/WaveFill.h"

#include <algorithm>
#include <vector>

namespace Outline {

// Works in a separate output plane and copies back at the end, which is what leaves strength
// unchanged on a cancelled fill.
bool hysteresis(int width, int height, float* strength, Pelor::DataStorage::ProgressData* progress)
{
    if (width <= 0 || height <= 0)
        return !Detail::cancelled(progress);
    const size_t count = size_t(width) * size_t(height);
    // -1 marks a pixel that no fill has taken.
    std::vector<float> output(count, -1.0f);
    s_accPoint fill(progress, width, height, strength, output.data(), 150.0f);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            // The output test skips strong pixels that an earlier fill already reached.
            if (strength[i] >= 250.0f && output[i] < 0.0f && !fill.fill(x, y))
                return false;
        }
    // Pixels still at -1 become 0 here.
    for (size_t i = 0; i < count; ++i)
        strength[i] = std::max(output[i], 0.0f);
    return true;
}

} // namespace Outline
