// The 162 instances of overlay and soft light and their factories.

#include "datastorage/blend/OverlaySoftLight.h"

#include "datastorage/blend/CombinerOperationImpl.h"

namespace Pelor::DataStorage {

// The function and kernel named here must be the pair the class template derives from in the
// header, because a different pair names a different specialisation.
PELOR_INSTANTIATE_COMBINER(internalFuncOverlay, Simd::OverlayFn)
PELOR_INSTANTIATE_COMBINER(internalFuncSoftLight, Simd::SoftLightFn)

BaseDataProcessing::ptr_t createDataProcessing_overlay(int dstType, int x1Type, int a1Type, int x2Type, int a2Type)
{
    return createCombinerOperation<DataProcessing_overlay>(dstType, x1Type, a1Type, x2Type, a2Type);
}

// An opaque source of c2 = 0.5 is neutral: S = 1 and A2 = 1 give o = 0, so t = 0 and P stays X1.
BaseDataProcessing::ptr_t createDataProcessing_soft_light(int dstType, int x1Type, int a1Type, int x2Type,
                                                          int a2Type)
{
    return createCombinerOperation<DataProcessing_soft_light>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
