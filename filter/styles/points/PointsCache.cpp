#include "filter/styles/points/PointsCache.h"

#include "app/JobsPool.h"

#include <cstddef>
#include <functional>
#include <iterator>

namespace Points {

void Cache::resize(const Pelor::IRect& r)
{
    rect = r;
    const size_t n = size_t(r.area());
    // Each plane sized by a worker of its own: the pages of photo-sized
    // planes are cleared side by side rather than by the painting thread
    // alone.
    const std::function<void()> tasks[] = {
        [&] { height.resize(n); },      [&] { warpedHeight.resize(n); }, [&] { gradX.resize(n); },
        [&] { gradY.resize(n); },       [&] { mapX.resize(n); },         [&] { mapY.resize(n); },
        [&] { canvas.resize(3 * n); },  [&] { chroma.resize(3 * n); },   [&] { coverage.resize(n); },
    };
    parallel_invoke(tasks, int(std::size(tasks)));
    maxGradient = 0.0f;
}

void Cache::reset()
{
    valid = false;
    rect = Pelor::IRect();
    cachedRadius = -1;
}

} // namespace Points
