// The 162 instances of pin light and hard mix and their factories.

#include "datastorage/blend/PinLightHardMix.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// Both modes pass Simd::VoidFn, as their class templates do in the header, so only the numerator
// function tells the two sets of instances apart.
PELOR_INSTANTIATE_COMBINER(internalFuncPinLight, Simd::VoidFn)
PELOR_INSTANTIATE_COMBINER(internalFuncHardMix, Simd::VoidFn)

BaseDataProcessing::ptr_t createDataProcessing_pin_light(int dstType, int x1Type, int a1Type, int x2Type,
                                                         int a2Type)
{
    // For example, c1 = 0.3 under c2 = 0.75 gives t = 0.5, which exceeds c1, so B = 0.5.
    return createCombinerOperation<DataProcessing_pin_light>(dstType, x1Type, a1Type, x2Type, a2Type);
}

BaseDataProcessing::ptr_t createDataProcessing_hard_mix(int dstType, int x1Type, int a1Type, int x2Type,
                                                        int a2Type)
{
    return createCombinerOperation<DataProcessing_hard_mix>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
