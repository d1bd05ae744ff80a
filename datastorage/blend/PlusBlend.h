#pragma once

// Blend modes plus ("Linear Dodge") and plus-ab (the "A" and "B" channels of
// Lab images in the modes that add) over the combiner frame
// (CombinerOperation.h). Their blend values of the unit colours c1 (backdrop)
// and c2 (source), complemented first for inverted operations, in single
// precision in this order:
//   plus     s = c1 + c2;            B = 0 where s < 0, else 1 where s > 1, else s
//   plus-ab  t = (c1 + c2) - 0.5;    B = 0 where t < 0, else 1 where t > 1, else t
// enter the numerator as (B x A1) x A2. The comparisons are ordered, so a NaN
// sum gives a NaN B (stored as 0 by the result stage). With integer colours
// plus meets only its upper bound; plus-ab meets both for every type. The
// neutral of plus-ab is the unit value 0.5 itself: over opaque 8-bit samples a
// source of 127 leaves the backdrop unchanged (plain), 128 does inverted.

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

namespace PlusDetail {

// t limited to 0..1; a NaN stays NaN.
inline float clampBlend(float t)
{
    if (t < 0.0f)
        return 0.0f;
    if (t > 1.0f)
        return 1.0f;
    return t;
}

} // namespace PlusDetail

struct internalFuncPlus {
    static float numerator(const CombinerElement& e)
    {
        const float b = PlusDetail::clampBlend(e.c1 + e.c2);
        return separableNumerator(e, (b * e.a1) * e.a2);
    }
};

struct internalFuncPlusAb {
    static float numerator(const CombinerElement& e)
    {
        const float b = PlusDetail::clampBlend((e.c1 + e.c2) - 0.5f);
        return separableNumerator(e, (b * e.a1) * e.a2);
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_plus : public DataProcessing_combiner_fn<internalFuncPlus, Simd::PlusFn, T0, T1, T2, T3, T4> {};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_plus_ab
    : public DataProcessing_combiner_fn<internalFuncPlusAb, Simd::VoidFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted), with the contract of createCombinerOperation (BlendFactory.h):
// x1 and a1 of different types throw std::logic_error; other codes outside
// -1, -2, -3 give a null handle and a critical message in "lib.ds".
BaseDataProcessing::ptr_t createDataProcessing_plus(int dstType, int x1Type, int a1Type, int x2Type, int a2Type);
BaseDataProcessing::ptr_t createDataProcessing_plus_ab(int dstType, int x1Type, int a1Type, int x2Type, int a2Type);

} // namespace Pelor::DataStorage
