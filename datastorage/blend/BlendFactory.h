#pragma once

// The factory template of the blend families whose five type codes are the
// result, x1, a1 (always x1's type), x2 and a2. Include it only in the .cpp
// file that instantiates a family: each call creates 81 instances.

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/processing/OperationFactory.h"

namespace Pelor::DataStorage {

namespace BlendFactoryDetail {

template <template <int, int, int, int, int> class Mode>
struct WithBackdropAlpha {
    template <int T0, int T1, int T3, int T4>
    using type = Mode<T0, T1, T1, T3, T4>;
};

} // namespace BlendFactoryDetail

// The factory of a blend family over five codes (the combiner modes, the
// normal blend): a new Mode<t0, t1, t1, t3, t4> as it is constructed. x1 and a1 of different types throw
// std::logic_error (requireBackdropTypes) before anything else is looked at;
// a code other than -1, -2, -3 for the result, x1, x2 or a2 gives a null
// handle after the critical message "( t0, t1, t3 ) unsupported parameters
// type" in "lib.ds".
template <template <int, int, int, int, int> class Mode>
BaseDataProcessing::ptr_t createCombinerOperation(int t0, int t1, int t2, int t3, int t4)
{
    requireBackdropTypes(t1, t2);
    BaseDataProcessing* op = Detail::instantiateFamily<BlendFactoryDetail::WithBackdropAlpha<Mode>::template type>(
        Detail::NoInit(), t0, t1, t3, t4);
    if (!op)
        reportUnsupportedTypes({t0, t1, t3});
    return BaseDataProcessing::ptr_t(op);
}

} // namespace Pelor::DataStorage
