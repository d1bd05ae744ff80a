// Separable derivative-of-Gaussian gradients: one pass for both smoothings,
// one pass for both derivatives.

#include "filter/styles/stencil/MakeGrad.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

namespace {

// Limits the reach to offsets 0 to 7. A wide Gaussian is cut off there: with sigma 3 the weight at
// offset 7 is still about 0.07.
constexpr int kMaxTaps = 8;

// Holds one half of a symmetric filter: entry k serves both the sample at -k and the one at +k. A
// count of 0 means that no filter could be built.
struct Taps {
    float smooth[kMaxTaps] = {};
    float derivative[kMaxTaps] = {};
    int count = 0;
};

Taps makeTaps(float sigma)
{
    Taps t;
    // Written as a negated test so that a NaN sigma is rejected too; sigma <= 0 would let it
    // through.
    if (!(sigma > 0.0f))
        return t;
    const float sigma2 = sigma * sigma;
    auto g = [sigma2](float x) { return std::exp(-(x * x) / (2.0f * sigma2)); };
    for (int i = 0; i < kMaxTaps; ++i) {
        const float fi = float(i);
        const float s = (g(fi) + g(fi + 0.5f) + g(fi - 0.5f)) / 3.0f;
        // With sigma 1, offset 4 gives about 0.00085 and is kept, offset 5 gives about 0.000015
        // and ends the loop, so count is 5.
        if (s < 0.0001f)
            break;
        t.smooth[i] = s;
        // Entry 0 is zero, which is why the derivative pass starts at k = 1. The weights are
        // negative and get multiplied by left minus right, so a rise to the right comes out
        // positive.
        t.derivative[i] = -fi * g(fi) / sigma2;
        t.count = i + 1;
    }
    return t;
}

inline int clampIndex(int i, int last) { return i < 0 ? 0 : (i > last ? last : i); }

} // namespace

void MakeGrad(int width, int height, float sigma, const float* src, float* gx, float* gy, ProgressData* progress)
{
    if (width <= 0 || height <= 0 || !src || !gx || !gy)
        return;
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(2 * height);
    const size_t w = size_t(width);
    const size_t n = w * size_t(height);
    // Clearing comes before the sigma test so that the early return below still leaves defined
    // output. It also comes before src is read, so neither output may share memory with src.
    std::fill(gx, gx + n, 0.0f);
    std::fill(gy, gy + n, 0.0f);
    const Taps t = makeTaps(sigma);
    if (t.count == 0)
        return;
    const int lastX = width - 1;
    const int lastY = height - 1;
    // Photo-sized planes, cleared by the pool rather than by this thread.
    auto sh = Pelor::Styles::filledPlane<float>(n, 0.0f), sv = Pelor::Styles::filledPlane<float>(n, 0.0f);

    forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
        for (int y = int(from); y < int(to); ++y) {
            const float* row = src + size_t(y) * w;
            for (int x = 0; x < width; ++x) {
                float h = t.smooth[0] * row[x];
                float v = t.smooth[0] * row[x];
                for (int k = 1; k < t.count; ++k) {
                    h = h + t.smooth[k] * (row[clampIndex(x - k, lastX)] + row[clampIndex(x + k, lastX)]);
                    // Reads rows outside this range, which is fine because src is not written
                    // during the pass.
                    v = v + t.smooth[k] * (src[size_t(clampIndex(y - k, lastY)) * w + size_t(x)] +
                                           src[size_t(clampIndex(y + k, lastY)) * w + size_t(x)]);
                }
                sh[size_t(y) * w + size_t(x)] = h;
                sv[size_t(y) * w + size_t(x)] = v;
            }
            if (rowDone(progress))
                return;
        }
    });
    // After a cancel, sh and sv may have unfilled rows, so no derivative is taken from them and gx
    // and gy stay zero.
    if (cancelled(progress))
        return;
    // Needs the first pass complete for all rows, not just this range, since dy reads sh up to
    // seven rows above and below.
    forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
        for (int y = int(from); y < int(to); ++y) {
            const float* rowV = sv.data() + size_t(y) * w;
            for (int x = 0; x < width; ++x) {
                float dx = 0.0f;
                float dy = 0.0f;
                for (int k = 1; k < t.count; ++k) {
                    // Differentiates along x the plane smoothed along y, and dy does the reverse.
                    // At x = 0 the left sample clamps to column 0, so k = 1 gives row 0 minus row
                    // 1 of the columns; a one-pixel-wide image gives dx = 0.
                    dx = dx + t.derivative[k] * (rowV[clampIndex(x - k, lastX)] - rowV[clampIndex(x + k, lastX)]);
                    dy = dy + t.derivative[k] * (sh[size_t(clampIndex(y - k, lastY)) * w + size_t(x)] -
                                                 sh[size_t(clampIndex(y + k, lastY)) * w + size_t(x)]);
                }
                gx[size_t(y) * w + size_t(x)] = dx;
                gy[size_t(y) * w + size_t(x)] = dy;
            }
            if (rowDone(progress))
                return;
        }
    });
}

} // namespace Stencil
