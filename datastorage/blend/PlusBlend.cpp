// The 162 instances of plus and plus-ab and their factories.

#include "datastorage/blend/PlusBlend.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// The kernel argument differs between the two modes and must match the base class each one names
// in the header.
PELOR_INSTANTIATE_COMBINER(internalFuncPlus, Simd::PlusFn)
PELOR_INSTANTIATE_COMBINER(internalFuncPlusAb, Simd::VoidFn)

BaseDataProcessing::ptr_t createDataProcessing_plus(int dstType, int x1Type, int a1Type, int x2Type, int a2Type)
{
    return createCombinerOperation<DataProcessing_plus>(dstType, x1Type, a1Type, x2Type, a2Type);
}

// With c1 = 0.75 and c2 = 0.5 the sum 1.25 less 0.5 gives B = 0.75, where plus would cap at 1.
BaseDataProcessing::ptr_t createDataProcessing_plus_ab(int dstType, int x1Type, int a1Type, int x2Type, int a2Type)
{
    return createCombinerOperation<DataProcessing_plus_ab>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
