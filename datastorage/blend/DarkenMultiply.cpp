// The 162 instances of darken and multiply and their factories.

#include "datastorage/blend/DarkenMultiply.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// The functor and kernel type must be the same pair that DataProcessing_darken and
// DataProcessing_multiply pass to their base in the header, since both are part of the base's
// type.
PELOR_INSTANTIATE_COMBINER(internalFuncDarken, Simd::DarkenFn)
PELOR_INSTANTIATE_COMBINER(internalFuncMultiply, Simd::MultiplyFn)

BaseDataProcessing::ptr_t createDataProcessing_darken(int dstType, int x1Type, int a1Type, int x2Type, int a2Type)
{
    return createCombinerOperation<DataProcessing_darken>(dstType, x1Type, a1Type, x2Type, a2Type);
}

// With opaque inputs c1 = 0.75 and c2 = 0.25, multiply gives 0.1875 where darken gives 0.25.
BaseDataProcessing::ptr_t createDataProcessing_multiply(int dstType, int x1Type, int a1Type, int x2Type, int a2Type)
{
    return createCombinerOperation<DataProcessing_multiply>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
