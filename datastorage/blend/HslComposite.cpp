// The 81 instances of the HSL composite (the five-input form of the combiner
// frame) and their factory.

#include "datastorage/blend/HslComposite.h"

#include "datastorage/blend/CombinerOperationImpl.h"

#include <stdexcept>

namespace Pelor::DataStorage {

// The five-input instances: x1 and a1 of one type, the blend value float.
#define PELOR_HSL_T4(T0, T1, T3)                                                                      \
    template class DataProcessing_combiner_fn<internalFuncHSL, Simd::VoidFn, T0, T1, T1, T3, -1, -3>; \
    template class DataProcessing_combiner_fn<internalFuncHSL, Simd::VoidFn, T0, T1, T1, T3, -2, -3>; \
    template class DataProcessing_combiner_fn<internalFuncHSL, Simd::VoidFn, T0, T1, T1, T3, -3, -3>;
#define PELOR_HSL_T3(T0, T1) \
    PELOR_HSL_T4(T0, T1, -1) \
    PELOR_HSL_T4(T0, T1, -2) \
    PELOR_HSL_T4(T0, T1, -3)
#define PELOR_HSL_T1(T0) \
    PELOR_HSL_T3(T0, -1) \
    PELOR_HSL_T3(T0, -2) \
    PELOR_HSL_T3(T0, -3)
template class CombinerUniform<internalFuncHSL, Simd::VoidFn, -1, -3>;
template class CombinerUniform<internalFuncHSL, Simd::VoidFn, -2, -3>;
template class CombinerUniform<internalFuncHSL, Simd::VoidFn, -3, -3>;
template class CombinerMixed<internalFuncHSL, Simd::VoidFn, -3>;
PELOR_HSL_T1(-1)
PELOR_HSL_T1(-2)
PELOR_HSL_T1(-3)
#undef PELOR_HSL_T1
#undef PELOR_HSL_T3
#undef PELOR_HSL_T4

namespace {

// The instance of five codes, its blend value float.
template <int T0, int T1, int T2, int T3, int T4>
using HslOverFloat = DataProcessingHSL<T0, T1, T2, T3, T4, ElementType::Float>;

} // namespace

BaseDataProcessing::ptr_t createDataProcessingHSL(int dstType, int x1Type, int a1Type, int x2Type, int a2Type,
                                                  int x3Type)
{
    if (a1Type != x1Type)
        throw std::logic_error("Assert a1 channelType same as x1 channelType");
    if (x3Type != ElementType::Float)
        throw std::logic_error("Assert x3 channelType is float");
    // x1 and a1 agree here, so the message's codes are the result, a1 and x2.
    return createCombinerOperation<HslOverFloat>(dstType, x1Type, a1Type, x2Type, a2Type);
}

} // namespace Pelor::DataStorage
