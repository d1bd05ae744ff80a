// The 81 instances of vivid light and its factory.

#include "datastorage/blend/VividLight.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// The pair must stay equal to the one in the header's base class.
PELOR_INSTANTIATE_COMBINER(internalFuncVividLight, Simd::VoidFn)

BaseDataProcessing::ptr_t createDataProcessing_vivid_light(int dstType, int x1Type, int a1Type, int x2Type,
                                                           int a2Type)
{
    // For example, c1 = 0.25 under c2 = 0.75 gives t = 0.5 and q = 0.25 / 0.5, so B = 0.5.
    return createCombinerOperation<DataProcessing_vivid_light>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
