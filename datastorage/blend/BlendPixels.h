#pragma once

// Whole pixels of a blend: every colour channel of a source composited onto
// a backdrop by its operation (a four-input blend operation: x1, a1, x2, a2)
// and the union of the alphas by an alpha-blend operation, in one walk over
// the tiles (runDataProcessingLanes), so that the alphas, which every channel
// reads, are read once per tile. The channels end as if each channel's run
// and then the alpha's ran one after the other.
//
// Where the colour operations are normal blends of one sample type T
// (DataProcessing_blend<T, T, T, T, T>) and the alpha operation the alpha
// blend of T at the same opacity, tile parts on the compositing paths (0 to
// 2) run the whole-pixel kernels of simd/NormalPixelKernels.h on processors
// with AVX2: the results of the per-channel kernels bit for bit.

#include "app/Geometry.h"

namespace Pelor::DataStorage {

class BaseDataProcessing;
class DataChannel;
class ProgressData;
class Region;

struct BlendPixelChannel {
    BaseDataProcessing* op = nullptr;
    DataChannel* dst = nullptr;
    const DataChannel* backdrop = nullptr;
    const DataChannel* source = nullptr;
};

// The channels' runs over the region (destination coordinates): backdrop
// colours and alpha at (0, 0), source colours at sourceOffset, the source
// alpha at alphaOffset. alphaOp and alpha may be null (no alpha step);
// otherwise the alpha step reads backdropAlpha and sourceAlpha.
void runBlendPixels(const Region& region, const BlendPixelChannel* channels, int count,
                    const DataChannel* backdropAlpha, const DataChannel* sourceAlpha, IPoint sourceOffset,
                    IPoint alphaOffset, BaseDataProcessing* alphaOp, DataChannel* alpha, ProgressData* progress);

} // namespace Pelor::DataStorage
