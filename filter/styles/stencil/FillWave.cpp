// The wave-by-wave flood fill shared by the stencil's hysteresis, line
// support and tone segmentation.

#include "filter/styles/stencil/FillWave.h"

namespace Stencil {

// Spreads from the seed using two lists that swap after each wave. Points are marked when queued,
// not when expanded, so isFree turns away later arrivals and the fill comes to an end.
void s_fillWave::fill(s_fillWave& wave, int x, int y)
{
    if (x < 0 || y < 0 || x >= wave.width || y >= wave.height)
        return;
    static constexpr int kOffsets[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    std::vector<std::pair<int32_t, int32_t>> current{{x, y}}, next;
    wave.setPoint(x, y);
    while (!current.empty()) {
        next.clear();
        for (const auto& [px, py] : current)
            for (const auto& d : kOffsets) {
                const int nx = px + d[0];
                const int ny = py + d[1];
                if (nx < 0 || ny < 0 || nx >= wave.width || ny >= wave.height)
                    continue;
                // testPoint must run first: s_MPoint rejects points beyond its window there, and
                // its isFree would otherwise index outside the mask.
                if (wave.testPoint(nx, ny, px, py) && wave.isFree(nx, ny)) {
                    wave.setPoint(nx, ny);
                    next.emplace_back(nx, ny);
                }
            }
        current.swap(next);
    }
}

} // namespace Stencil
