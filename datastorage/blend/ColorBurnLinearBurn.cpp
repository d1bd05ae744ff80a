// The 162 instances of colour burn and linear burn and their factories.

#include "datastorage/blend/ColorBurnLinearBurn.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// Simd::ColorBurnFn lets run use vector kernels where vectorKernelFits; linear burn's VoidFn
// leaves it the scalar rows at every size.
PELOR_INSTANTIATE_COMBINER(internalFuncColorBurn, Simd::ColorBurnFn)
PELOR_INSTANTIATE_COMBINER(internalFuncLinearBurn, Simd::VoidFn)

BaseDataProcessing::ptr_t createDataProcessing_color_burn(int dstType, int x1Type, int a1Type, int x2Type,
                                                          int a2Type)
{
    // Five codes of -1 select the CombinerUniform frame; changing only x2Type to -3 selects
    // CombinerMixed.
    return createCombinerOperation<DataProcessing_color_burn>(dstType, x1Type, a1Type, x2Type, a2Type);
}

BaseDataProcessing::ptr_t createDataProcessing_linear_burn(int dstType, int x1Type, int a1Type, int x2Type,
                                                           int a2Type)
{
    // Opaque unit colours 0.75 and 0.5 give 0.25, stored in uint8 as 64.
    return createCombinerOperation<DataProcessing_linear_burn>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
