#pragma once

// Blend mode vivid light over the combiner frame (CombinerOperation.h). Its
// blend value of the unit colours c1 (backdrop) and c2 (source), complemented
// first for inverted operations, in single precision, tests in this order:
//   c2 >= 1: B = 1;  c2 <= 0: B = 0
//   c2 > 1/2: t = c2 - 0.5, t = t + t, q = c1 / (1 - t), B = min(q, 1)
//   else:     q = (1 - c1) / (c2 + c2), B = 1 - min(q, 1)
// then B is clamped to 0..1 (a NaN stays NaN; only a float backdrop outside
// 0..1 reaches the clamp). It enters the numerator as (A1 x B) x A2. The
// divisors are positive (1 - t is at least 2^-23 below c2 = 1), so no
// division by zero occurs; the 8-bit sample 128 and the 16-bit 32768 lie
// above one half.

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

struct internalFuncVividLight {
    static float blend(float c1, float c2)
    {
        if (c2 >= 1.0f)
            return 1.0f;
        if (c2 <= 0.0f)
            return 0.0f;
        float b;
        if (c2 > 0.5f) {
            float t = c2 - 0.5f;
            t = t + t;
            const float q = c1 / (1.0f - t);
            b = q > 1.0f ? 1.0f : q;
        } else {
            const float q = (1.0f - c1) / (c2 + c2);
            b = 1.0f - (q > 1.0f ? 1.0f : q);
        }
        return b < 0.0f ? 0.0f : b > 1.0f ? 1.0f : b;
    }

    static float numerator(const CombinerElement& e)
    {
        return separableNumerator(e, (e.a1 * blend(e.c1, e.c2)) * e.a2);
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_vivid_light
    : public DataProcessing_combiner_fn<internalFuncVividLight, Simd::VoidFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted), with the contract of createCombinerOperation (BlendFactory.h).
BaseDataProcessing::ptr_t createDataProcessing_vivid_light(int dstType, int x1Type, int a1Type, int x2Type,
                                                           int a2Type);

} // namespace Pelor::DataStorage
