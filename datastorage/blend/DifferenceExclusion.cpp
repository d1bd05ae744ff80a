// The 162 instances of difference and exclusion and their factories.

#include "datastorage/blend/DifferenceExclusion.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// Each mode has 81 instances, not 243: x1 and a1 share one type, leaving four free choices of
// three codes (result, x1 with a1, x2, a2).
PELOR_INSTANTIATE_COMBINER(internalFuncDifference, Simd::DifferenceFn)
PELOR_INSTANTIATE_COMBINER(internalFuncExclusion, Simd::ExclusionFn)

BaseDataProcessing::ptr_t createDataProcessing_difference(int dstType, int x1Type, int a1Type, int x2Type,
                                                          int a2Type)
{
    // Opaque c1 = 0.75 and c2 = 0.25 give m = 0.25 and N = 1 - 0.5 = 0.5.
    return createCombinerOperation<DataProcessing_difference>(dstType, x1Type, a1Type, x2Type, a2Type);
}

BaseDataProcessing::ptr_t createDataProcessing_exclusion(int dstType, int x1Type, int a1Type, int x2Type,
                                                         int a2Type)
{
    // The same opaque colours give an overlap of 1 - 0.375 = 0.625 and an uncovered part of 0.
    return createCombinerOperation<DataProcessing_exclusion>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
