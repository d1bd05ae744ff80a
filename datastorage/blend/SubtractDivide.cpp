// The 162 instances of subtract and divide and their factories.

#include "datastorage/blend/SubtractDivide.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// Each pair repeats the template arguments of the matching base class in the header, so a change
// of kernel has to be made in both places.
PELOR_INSTANTIATE_COMBINER(internalFuncSubtract, Simd::SubtractFn)
PELOR_INSTANTIATE_COMBINER(internalFuncDivide, Simd::DivideFn)

BaseDataProcessing::ptr_t createDataProcessing_subtract(int dstType, int x1Type, int a1Type, int x2Type, int a2Type)
{
    return createCombinerOperation<DataProcessing_subtract>(dstType, x1Type, a1Type, x2Type, a2Type);
}

// With c1 = 0.25 and c2 = 0.5 divide gives B = 0.5, while subtract gives 0.
BaseDataProcessing::ptr_t createDataProcessing_divide(int dstType, int x1Type, int a1Type, int x2Type, int a2Type)
{
    return createCombinerOperation<DataProcessing_divide>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
