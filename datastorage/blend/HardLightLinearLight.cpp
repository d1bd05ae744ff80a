// The 162 instances of hard light and linear light and their factories.

#include "datastorage/blend/HardLightLinearLight.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// Hard light is paired with its own kernel type and linear light with Simd::VoidFn; each must
// match the base class arguments in the header.
PELOR_INSTANTIATE_COMBINER(internalFuncHardLight, Simd::HardLightFn)
PELOR_INSTANTIATE_COMBINER(internalFuncLinearLight, Simd::VoidFn)

BaseDataProcessing::ptr_t createDataProcessing_hard_light(int dstType, int x1Type, int a1Type, int x2Type,
                                                          int a2Type)
{
    // Opaque c1 = 0.25 and c2 = 0.75 take the screen form: Q = 0.1875, P = 0.625.
    return createCombinerOperation<DataProcessing_hard_light>(dstType, x1Type, a1Type, x2Type, a2Type);
}

BaseDataProcessing::ptr_t createDataProcessing_linear_light(int dstType, int x1Type, int a1Type, int x2Type,
                                                            int a2Type)
{
    // The same colours give v = 1.5 + 0.25 - 1 = 0.75, which needs no clamping.
    return createCombinerOperation<DataProcessing_linear_light>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
