#pragma once

// Blend modes subtract and divide over the combiner frame
// (CombinerOperation.h). Their blend values of the unit colours c1
// (backdrop) and c2 (source), complemented first for inverted operations:
//   subtract  B = c1 - c2 where c2 < c1, else 0
//   divide    B = 1 where c1 >= c2 (a black source included), else c1 / c2;
//             but 0 for a black backdrop under a black source, as 0 / c2 is
//             0 for every other source (the editor draws it so)
// enter the numerator as (A1 x B) x A2. A negative float backdrop over a zero
// float source divides to an infinity; the result stage caps it (a float
// result stays within 0..1, an integer result saturates).

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

struct internalFuncSubtract {
    static float numerator(const CombinerElement& e)
    {
        const float b = e.c2 < e.c1 ? e.c1 - e.c2 : 0.0f;
        return separableNumerator(e, (e.a1 * b) * e.a2);
    }
};

struct internalFuncDivide {
    static float numerator(const CombinerElement& e)
    {
        const float b = e.c1 >= e.c2 ? (e.c1 != 0.0f ? 1.0f : 0.0f) : e.c1 / e.c2;
        return separableNumerator(e, (e.a1 * b) * e.a2);
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_subtract
    : public DataProcessing_combiner_fn<internalFuncSubtract, Simd::SubtractFn, T0, T1, T2, T3, T4> {};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_divide
    : public DataProcessing_combiner_fn<internalFuncDivide, Simd::DivideFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted). x1 and a1 of different types throw std::logic_error; a code
// other than -1, -2, -3 gives a null handle and the critical message "( r,
// x1, x2 ) unsupported parameters type" in "lib.ds".
BaseDataProcessing::ptr_t createDataProcessing_subtract(int dstType, int x1Type, int a1Type, int x2Type,
                                                        int a2Type);
BaseDataProcessing::ptr_t createDataProcessing_divide(int dstType, int x1Type, int a1Type, int x2Type, int a2Type);

} // namespace Pelor::DataStorage
