// Catmull-Rom rescale: four source rows interpolated along x, the four
// results along y, in single precision.

#include "filter/styles/stencil/ScalingFloat.h"

#include "datastorage/ProgressData.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cstddef>
#include <vector>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

namespace {

inline float catmullRom(float p0, float p1, float p2, float p3, float t)
{
    return p1 + 0.5f * t * (p2 - p0) + t * t * (p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3) +
           t * t * t * (-0.5f * p0 + 1.5f * p1 - 1.5f * p2 + 0.5f * p3);
}

// The integer part of a non-negative position, kept inside 0..last.
inline int cell(float v, int last)
{
    const int i = v > 0.0f ? int(std::min(v, float(last))) : 0;
    return std::min(i, last);
}

} // namespace

void ScalingFloat(int srcWidth, int srcHeight, const float* src, int dstWidth, int dstHeight, float* dst,
                  ProgressData* progress)
{
    if (dstWidth <= 0 || dstHeight <= 0 || !dst)
        return;
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(dstHeight);
    if (srcWidth <= 0 || srcHeight <= 0 || !src) {
        std::fill(dst, dst + size_t(dstWidth) * size_t(dstHeight), 0.0f);
        return;
    }
    const double rx = double(srcWidth) / double(dstWidth);
    const double ry = double(srcHeight) / double(dstHeight);
    const int lastX = srcWidth - 1;
    const int lastY = srcHeight - 1;
    forRanges(unsigned(dstHeight), 1, [&](unsigned from, unsigned to) {
        std::vector<int> cols(size_t(dstWidth) * 4);
        std::vector<float> fracs(static_cast<size_t>(dstWidth));
        for (int j = 0; j < dstWidth; ++j) {
            const float x = float(rx * double(j));
            const int ix = cell(x, lastX);
            fracs[size_t(j)] = x - float(ix);
            int* c = &cols[size_t(j) * 4];
            c[0] = std::max(ix - 1, 0);
            c[1] = ix;
            c[2] = std::min(ix + 1, lastX);
            c[3] = std::min(ix + 2, lastX);
        }
        for (unsigned i = from; i < to; ++i) {
            const float y = float(ry * double(i));
            const int iy = cell(y, lastY);
            const float fy = y - float(iy);
            const float* rows[4] = {src + size_t(std::max(iy - 1, 0)) * size_t(srcWidth),
                                    src + size_t(iy) * size_t(srcWidth),
                                    src + size_t(std::min(iy + 1, lastY)) * size_t(srcWidth),
                                    src + size_t(std::min(iy + 2, lastY)) * size_t(srcWidth)};
            float* out = dst + size_t(i) * size_t(dstWidth);
            for (int j = 0; j < dstWidth; ++j) {
                const int* c = &cols[size_t(j) * 4];
                const float fx = fracs[size_t(j)];
                float v[4];
                for (int k = 0; k < 4; ++k)
                    v[k] = catmullRom(rows[k][c[0]], rows[k][c[1]], rows[k][c[2]], rows[k][c[3]], fx);
                out[j] = catmullRom(v[0], v[1], v[2], v[3], fy);
            }
            if (rowDone(progress))
                return;
        }
    });
}

} // namespace Stencil
