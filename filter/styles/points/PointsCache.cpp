#include "filter/styles/points/PointsCache.h"

#include <cstddef>

namespace Points {

void Cache::resize(const Pelor::IRect& r)
{
    rect = r;
    const size_t n = size_t(r.area());
    height.resize(n);
    warpedHeight.resize(n);
    gradX.resize(n);
    gradY.resize(n);
    mapX.resize(n);
    mapY.resize(n);
    canvas.resize(3 * n);
    chroma.resize(3 * n);
    coverage.resize(n);
    maxGradient = 0.0f;
}

void Cache::reset()
{
    valid = false;
    rect = Pelor::IRect();
    cachedRadius = -1;
}

} // namespace Points
