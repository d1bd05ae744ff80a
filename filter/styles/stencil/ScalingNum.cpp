// Label upscaling by the nearest lightness among the 4 x 4 source
// neighbourhood.

#include "filter/styles/stencil/ScalingNum.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace Stencil {

// A label is copied whole from one source pixel and never blended, so the output holds no label
// that srcLabels lacks. With a source width of 4 and a destination width of 8, rx is 0.5; column 5
// lands at 2.5, so cx is 2 and the search covers columns 1 to 3, the fourth being cut off at the
// edge.
void ScalingNum(int srcWidth, int srcHeight, const float* srcLightness, const int32_t* srcLabels, int dstWidth,
                int dstHeight, const float* dstLightness, int32_t* dstLabels, ProgressData* progress)
{
    // On an empty size or a null pointer dstLabels keeps what it held, and no progress stage is
    // opened.
    if (srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0 || !srcLightness || !srcLabels ||
        !dstLightness || !dstLabels)
        return;
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(dstHeight);
    const double rx = double(srcWidth) / double(dstWidth);
    const double ry = double(srcHeight) / double(dstHeight);
    const size_t sw = size_t(srcWidth);
    forRanges(unsigned(dstHeight), 1, [&](unsigned from, unsigned to) {
        for (int i = int(from); i < int(to); ++i) {
            // The cap keeps the row inside the source even if the product rounds up to srcHeight.
            const int cy = std::min(int(double(i) * ry), srcHeight - 1);
            for (int j = 0; j < dstWidth; ++j) {
                const int cx = std::min(int(double(j) * rx), srcWidth - 1);
                const float target = dstLightness[size_t(i) * size_t(dstWidth) + size_t(j)];
                size_t best = size_t(cy) * sw + size_t(cx);
                float bestDiff = std::fabs(srcLightness[best] - target);
                for (int y = std::max(cy - 1, 0); y <= std::min(cy + 2, srcHeight - 1); ++y)
                    for (int x = std::max(cx - 1, 0); x <= std::min(cx + 2, srcWidth - 1); ++x) {
                        const size_t k = size_t(y) * sw + size_t(x);
                        const float diff = std::fabs(srcLightness[k] - target);
                        // The strict comparison lets the centre pixel and then the earliest match
                        // win ties. A NaN difference is never smaller, so it cannot replace the
                        // best so far.
                        if (diff < bestDiff) {
                            bestDiff = diff;
                            best = k;
                        }
                    }
                dstLabels[size_t(i) * size_t(dstWidth) + size_t(j)] = srcLabels[best];
            }
            if (rowDone(progress))
                return;
        }
    });
}

} // namespace Stencil
