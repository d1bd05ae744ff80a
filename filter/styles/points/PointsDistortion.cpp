// The distortion stage of the points filter. Stream 5 gives two signed
// draws per grid node, the x offset and then the y offset, nodes in
// row-major order; the grid is (q + 3) x (q + 3) with q = longer side / 20,
// and the full image maps onto grid positions 1 .. q.

#include "filter/styles/points/PointsDistortion.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/PointsParams.h"
#include "filter/styles/points/PointsCache.h"
#include "filter/styles/common/RandomStream.h"
#include "filter/styles/common/StyleJobs.h"

#include <algorithm>
#include <vector>

namespace Points {

using Pelor::Modulo;
using Pelor::RandomStream;

namespace {

int gridCells(const Pelor::ISize& fullSize)
{
    return std::max(fullSize.w, fullSize.h) / 20;
}

// The four Lagrange weights of nodes -1, 0, 1, 2 at t.
void lagrange(float t, float (&L)[4])
{
    L[0] = -t * (t - 1.0f) * (t - 2.0f) / 6.0f;
    L[1] = (t + 1.0f) * (t - 1.0f) * (t - 2.0f) / 2.0f;
    L[2] = -(t + 1.0f) * t * (t - 2.0f) / 2.0f;
    L[3] = (t + 1.0f) * t * (t - 1.0f) / 6.0f;
}

} // namespace

float cubicSample(const float* grid, int n, float gx, float gy)
{
    if (n < 4)
        return 0.0f;
    const float hi = float(n - 3);
    gx = gx > 1.0f ? std::min(gx, hi) : 1.0f;
    gy = gy > 1.0f ? std::min(gy, hi) : 1.0f;
    const int ix = int(gx);
    const int iy = int(gy);
    float Lx[4], Ly[4];
    lagrange(gx - float(ix), Lx);
    lagrange(gy - float(iy), Ly);
    float sum = 0.0f;
    for (int j = 0; j < 4; ++j) {
        const float* row = grid + size_t(iy - 1 + j) * size_t(n) + size_t(ix - 1);
        for (int i = 0; i < 4; ++i)
            sum += Ly[j] * Lx[i] * row[i];
    }
    return sum;
}

bool distortionRuns(const Params& params, const Pelor::ISize& fullSize)
{
    return float(params.wobble) / 100.0f * 5.0f > 0.0f && gridCells(fullSize) >= 2;
}

bool distortionStage(Cache& cache, const Params& params, const Pelor::IRect& rect, const Pelor::ISize& fullSize,
                     Pelor::DataStorage::ProgressData* progress)
{
    const int w = rect.width();
    const int h = rect.height();
    Pelor::DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(std::max(h, 0));

    const float A = float(params.wobble) / 100.0f * 5.0f;
    const int q = gridCells(fullSize);
    if (q < 2 || w <= 0 || h <= 0)
        return !(progress && progress->isCanceled());
    const int n = q + 3;
    const size_t nodes = size_t(n) * size_t(n);
    std::vector<float> dx(nodes), dy(nodes);
    RandomStream stream(uint32_t(params.randomSeed) + 5u);
    for (size_t k = 0; k < nodes; ++k) {
        dx[k] = A * stream.nextSigned();
        dy[k] = A * stream.nextSigned();
    }

    const float scaleX = float(fullSize.w - 1) / float(q - 1);
    const float scaleY = float(fullSize.h - 1) / float(q - 1);
    const float maxX = float(w) - 1.01f;
    const float maxY = float(h) - 1.01f;
    return Pelor::Styles::forRowsCounted(h, Pelor::Styles::bandRows(int64_t(w) * 40), progress, [&](int y) {
        const float gy = float(y + rect.top) / scaleY + 1.0f;
        float* mx = cache.mapX.data() + size_t(y) * size_t(w);
        float* my = cache.mapY.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) {
            const float gx = float(x + rect.left) / scaleX + 1.0f;
            const float X = float(x) + cubicSample(dx.data(), n, gx, gy);
            const float Y = float(y) + cubicSample(dy.data(), n, gx, gy);
            mx[x] = X > 0.0f ? std::min(X, maxX) : 0.0f;
            my[x] = Y > 0.0f ? std::min(Y, maxY) : 0.0f;
        }
    }, Pelor::Styles::CancelTest::beforeStep);
}

} // namespace Points
