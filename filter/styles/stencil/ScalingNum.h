#pragma once

// Carries a segment label map from a reduced size to full size, guided by
// lightness: destination pixel (j, i) looks at source pixel (int(j sw / dw),
// int(i sh / dh)) and the source pixels of the rows and columns one before to
// two after it (clamped), in row-major order, and takes the label of the one
// whose lightness is nearest its own (the first of equals, the centre pixel
// first). Rows run over the job pool; with a progress record a nested stage
// with the destination height as step total, and a set cancel flag stops
// each worker after its current row.

#include <cstdint>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Stencil {

void ScalingNum(int srcWidth, int srcHeight, const float* srcLightness, const int32_t* srcLabels, int dstWidth,
                int dstHeight, const float* dstLightness, int32_t* dstLabels,
                Pelor::DataStorage::ProgressData* progress);

} // namespace Stencil
