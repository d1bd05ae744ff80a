#pragma once

// Blend modes difference and exclusion over the combiner frame
// (CombinerOperation.h). Both write their numerator from the premultiplied
// colours, in single precision in this order (+ 0 turns -0 into +0):
//   P1 = c1 A1 + 0, P2 = c2 A2 + 0, Q1 = P1 A2 + 0, Q2 = P2 A1 + 0
//   difference  m = the smaller of Q2 and Q1 (Q1 when either is NaN);
//               N = (P2 + P1) - (m + m)
//   exclusion   N = ((Q2 + Q1) - ((P2 + P2) P1))
//                   + ((((1 - A1) P2) + ((1 - A2) P1)) + 0)
// which is the separable rule with B = |c1 - c2| and B = c1 + c2 - 2 c1 c2.

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

struct internalFuncDifference {
    static float numerator(const CombinerElement& e)
    {
        const float p1 = e.c1 * e.a1 + 0.0f;
        const float p2 = e.c2 * e.a2 + 0.0f;
        const float q1 = p1 * e.a2 + 0.0f;
        const float q2 = p2 * e.a1 + 0.0f;
        const float m = q2 < q1 ? q2 : q1;
        return (p2 + p1) - (m + m);
    }
};

struct internalFuncExclusion {
    static float numerator(const CombinerElement& e)
    {
        const float p1 = e.c1 * e.a1 + 0.0f;
        const float p2 = e.c2 * e.a2 + 0.0f;
        const float q1 = p1 * e.a2 + 0.0f;
        const float q2 = p2 * e.a1 + 0.0f;
        const float overlap = (q2 + q1) - ((p2 + p2) * p1);
        const float uncovered = (((1.0f - e.a1) * p2) + ((1.0f - e.a2) * p1)) + 0.0f;
        return overlap + uncovered;
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_difference
    : public DataProcessing_combiner_fn<internalFuncDifference, Simd::DifferenceFn, T0, T1, T2, T3, T4> {};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_exclusion
    : public DataProcessing_combiner_fn<internalFuncExclusion, Simd::ExclusionFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted), with the contract of createCombinerOperation (BlendFactory.h):
// x1 and a1 of different types throw std::logic_error; other codes outside
// -1, -2, -3 give a null handle and a critical message in "lib.ds".
BaseDataProcessing::ptr_t createDataProcessing_difference(int dstType, int x1Type, int a1Type, int x2Type,
                                                          int a2Type);
BaseDataProcessing::ptr_t createDataProcessing_exclusion(int dstType, int x1Type, int a1Type, int x2Type,
                                                         int a2Type);

} // namespace Pelor::DataStorage
