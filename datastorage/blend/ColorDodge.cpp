// The 81 instances of colour dodge and its factory.

#include "datastorage/blend/ColorDodge.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// For opaque unit colours 0.25 over which 0.5 is dodged, B = 0.25 / (1 - 0.5) = 0.5, so a uint8
// result stores trunc(127.5 + 0.5) = 128.
PELOR_INSTANTIATE_COMBINER(internalFuncColorDodge, Simd::ColorDodgeFn)

BaseDataProcessing::ptr_t createDataProcessing_color_dodge(int dstType, int x1Type, int a1Type, int x2Type,
                                                           int a2Type)
{
    return createCombinerOperation<DataProcessing_color_dodge>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
