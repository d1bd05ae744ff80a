#pragma once

// Blend modes hard light and linear light over the combiner frame
// (CombinerOperation.h). Their overlap terms, in single precision in exactly
// this order, with X1 = c1 A1, X2 = c2 A2 and M the product A1 A2 of the
// union alpha:
//   hard light    A2 >= X2 + X2 (source at most 1/2): P = X1 X2 + X1 X2;
//                 else P = M - (Q + Q) with Q = (A1 - X1)(A2 - X2)
//                 (the source decides: multiply below one half, screen
//                 above; an unordered comparison takes the screen form)
//   linear light  v = ((c2 + c2) + c1) + -1, B = v clamped to 0..1 (a NaN v
//                 stays NaN), P = (B A1) A2
// These are the W3C compositing blend functions B(cb, cs) for hard light and
// the clamped cb + 2 cs - 1 for linear light, weighted by A1 A2. Hard light
// of the complemented colours is the complement of hard light, so the
// inverted form differs from the plain one only in the last unit.

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

struct internalFuncHardLight {
    static float numerator(const CombinerElement& e)
    {
        const float x1 = e.c1 * e.a1;
        const float x2 = e.c2 * e.a2;
        float p;
        if (e.a2 >= x2 + x2) {
            const float product = x1 * x2;
            p = product + product;
        } else {
            const float q = (e.a1 - x1) * (e.a2 - x2);
            p = e.m - (q + q);
        }
        return separableNumerator(e, p);
    }
};

struct internalFuncLinearLight {
    static float numerator(const CombinerElement& e)
    {
        const float v = ((e.c2 + e.c2) + e.c1) + -1.0f;
        const float b = v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v;
        return separableNumerator(e, (b * e.a1) * e.a2);
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_hard_light
    : public DataProcessing_combiner_fn<internalFuncHardLight, Simd::HardLightFn, T0, T1, T2, T3, T4> {};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_linear_light
    : public DataProcessing_combiner_fn<internalFuncLinearLight, Simd::VoidFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted), with the contract of createCombinerOperation (BlendFactory.h).
BaseDataProcessing::ptr_t createDataProcessing_hard_light(int dstType, int x1Type, int a1Type, int x2Type,
                                                          int a2Type);
BaseDataProcessing::ptr_t createDataProcessing_linear_light(int dstType, int x1Type, int a1Type, int x2Type,
                                                            int a2Type);

} // namespace Pelor::DataStorage
