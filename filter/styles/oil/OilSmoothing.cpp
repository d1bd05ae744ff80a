// Colour-gated mean, horizontal then vertical, per pass.

#include "filter/styles/oil/OilSmoothing.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/simd/SimdLevel.h"
#include "filter/styles/oil/OilColourDistance.h"
#include "filter/styles/oil/OilSmoothingSse2.h"
#include "filter/styles/common/StyleJobs.h"

#include <vector>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Oil {

namespace {

// One pass: src -> scratch along rows, then (tests on src, values from
// scratch) -> dst along columns.
bool smoothPass(const float* src, float* scratch, float* dst, int w, int h, const SmoothingShape& shape,
                ProgressData* progress)
{
    const size_t W = size_t(w);
    const int r = shape.radius;
    const int band = Pelor::Styles::bandRows(int64_t(w) * 3 * (2 * r + 1));
    // Each row reads src and writes only its own row of scratch, so the rows do not depend on one
    // another.
    const bool across = Pelor::Styles::forRowsCounted(h, band, progress, [&](int y) {
        const float* row = src + size_t(y) * W * 4;
        float* out = scratch + size_t(y) * W * 4;
        for (int x = 0; x < w; ++x) {
            const float* c = row + size_t(x) * 4;
            float sr = 0.0f, sg = 0.0f, sb = 0.0f;
            int count = 0;
            for (int k = -r; k <= r; ++k) {
                const int xx = x + k;
                if (xx < 0 || xx >= w)
                    continue;
                const float* n = row + size_t(xx) * 4;
                // At strength 5 the radius is 2 and the limit 45 squared, 2025. A neighbour two
                // pixels away that differs by 30 in one channel gives 900 + 12 and is taken; one
                // that differs by 45 gives 2037 and is refused.
                if (colourDistance(n, c) + float(3 * k * k) < shape.limit) {
                    sr += n[0];
                    sg += n[1];
                    sb += n[2];
                    ++count;
                }
            }
            // The count is at least 1, because the centre has distance 0 at k = 0 and passes the
            // gate; the division needs this.
            const float n = float(count);
            out[size_t(x) * 4 + 0] = sr / n;
            out[size_t(x) * 4 + 1] = sg / n;
            out[size_t(x) * 4 + 2] = sb / n;
        }
    });
    // The vertical half reads scratch up to r rows above and below, so it may start only when the
    // horizontal half has finished every row.
    if (!across)
        return false;
    return Pelor::Styles::forRowsCounted(h, band, progress, [&](int y) {
        for (int x = 0; x < w; ++x) {
            const size_t centre = (size_t(y) * W + size_t(x)) * 4;
            const float* c = src + centre;
            float sr = 0.0f, sg = 0.0f, sb = 0.0f;
            int count = 0;
            for (int k = -r; k <= r; ++k) {
                const int yy = y + k;
                if (yy < 0 || yy >= h)
                    continue;
                const size_t at = (size_t(yy) * W + size_t(x)) * 4;
                // The gate compares the unsmoothed colours in src, so the blur of the horizontal
                // half cannot let a neighbour across a colour edge; only the values summed come
                // from scratch.
                if (colourDistance(src + at, c) + float(3 * k * k) < shape.limit) {
                    sr += scratch[at + 0];
                    sg += scratch[at + 1];
                    sb += scratch[at + 2];
                    ++count;
                }
            }
            const float n = float(count);
            dst[centre + 0] = sr / n;
            dst[centre + 1] = sg / n;
            dst[centre + 2] = sb / n;
        }
    });
}

} // namespace

SmoothingShape smoothingShape(int strength)
{
    const int s = strength;
    const float t = float(3 * s + 30);
    // Strength 1 gives 2 passes, radius 1 and limit 1089; strength 10 gives 5 passes, radius 3 and
    // limit 3600.
    return {(3 * s + 20) / 10, (3 * s + 9) / 10, t * t};
}

bool simplifyColours(float* const images[2], int width, int height, int strength, int& working,
                     ProgressData* progress)
{
    const SmoothingShape shape = smoothingShape(strength);
    const bool vector = Pelor::DataStorage::Simd::level() >= 1;
    // The vector pass keeps its intermediate values in planes, so this buffer stays empty for it.
    // The scalar pass needs the full size.
    std::vector<float> scratch(vector ? 0 : size_t(width) * size_t(height) * 4, 0.0f);
    SmoothingPlanes planes;
    int source = 1;
    for (int pass = 0; pass < shape.passes; ++pass) {
        if (progress)
            progress->nextStage(0.3 / shape.passes);
        ProgressStage stage(progress);
        if (progress)
            progress->setTotal(2 * height);
        const bool done =
            vector ? smoothPassSse2(images[source], images[1 - source], width, height, shape, planes, progress)
                   : smoothPass(images[source], scratch.data(), images[1 - source], width, height, shape, progress);
        // On a cancel working keeps the caller's value and the images are left partly smoothed, so
        // the caller must stop too.
        if (!done)
            return false;
        // The image just written becomes the next source. After the last pass source therefore
        // names the newest result, and the other image still holds what that pass read.
        source = 1 - source;
    }
    working = source;
    return true;
}

} // namespace Oil
