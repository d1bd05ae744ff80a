#pragma once

// Blend modes pin light and hard mix over the combiner frame
// (CombinerOperation.h), in single precision in exactly this order, on the
// unit colours c1 (backdrop) and c2 (source), complemented first for
// inverted operations, with M the product A1 A2 of the union alpha:
//   pin light  c2 > 1/2: t = c2 - 0.5, t = t + t, B = t where t > c1, else c1;
//              else:     t = c2 + c2,              B = t where t < c1, else c1;
//              B clamped to 0..1 (a NaN c1 stays NaN); P = (A1 B) A2
//   hard mix   d = 1 - c1; P = M where d == 0 or d < c2, else +0
// Every comparison is ordered: a NaN c2 gives pin light B = c1 and hard mix
// P = +0. Hard mix decides on the single-precision fractions, never on the
// stored integers, so pairs whose stored sum is exactly full scale fall on
// either side by the rounding of the fractions (a full-scale backdrop always
// gives M).

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

struct internalFuncPinLight {
    static float numerator(const CombinerElement& e)
    {
        float b;
        if (e.c2 > 0.5f) {
            float t = e.c2 - 0.5f;
            t = t + t;
            b = t > e.c1 ? t : e.c1;
        } else {
            const float t = e.c2 + e.c2;
            b = t < e.c1 ? t : e.c1;
        }
        b = b < 0.0f ? 0.0f : b > 1.0f ? 1.0f : b;
        return separableNumerator(e, (e.a1 * b) * e.a2);
    }
};

struct internalFuncHardMix {
    static float numerator(const CombinerElement& e)
    {
        const float d = 1.0f - e.c1;
        const float w = d == 0.0f || d < e.c2 ? e.m : 0.0f;
        return separableNumerator(e, w);
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_pin_light
    : public DataProcessing_combiner_fn<internalFuncPinLight, Simd::VoidFn, T0, T1, T2, T3, T4> {};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_hard_mix
    : public DataProcessing_combiner_fn<internalFuncHardMix, Simd::VoidFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted), with the contract of createCombinerOperation (BlendFactory.h).
BaseDataProcessing::ptr_t createDataProcessing_pin_light(int dstType, int x1Type, int a1Type, int x2Type,
                                                         int a2Type);
BaseDataProcessing::ptr_t createDataProcessing_hard_mix(int dstType, int x1Type, int a1Type, int x2Type,
                                                        int a2Type);

} // namespace Pelor::DataStorage
