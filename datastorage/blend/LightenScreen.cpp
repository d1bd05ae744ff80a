// The 162 instances of lighten and screen and their factories.

#include "datastorage/blend/LightenScreen.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// Lighten adds the uncovered parts through separableNumerator; screen does not, because its
// two-term numerator already contains them.
PELOR_INSTANTIATE_COMBINER(internalFuncLighten, Simd::LightenFn)
PELOR_INSTANTIATE_COMBINER(internalFuncScreen, Simd::ScreenFn)

BaseDataProcessing::ptr_t createDataProcessing_lighten(int dstType, int x1Type, int a1Type, int x2Type, int a2Type)
{
    return createCombinerOperation<DataProcessing_lighten>(dstType, x1Type, a1Type, x2Type, a2Type);
}

BaseDataProcessing::ptr_t createDataProcessing_screen(int dstType, int x1Type, int a1Type, int x2Type, int a2Type)
{
    // White over white with both alphas 0.5 gives the numerator 1 - 0.25 = 0.75, equal to the
    // union alpha, so the colour stays 1.
    return createCombinerOperation<DataProcessing_screen>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
