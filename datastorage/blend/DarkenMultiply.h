#pragma once

// Blend modes darken and multiply over the combiner frame
// (CombinerOperation.h). Their overlap terms, in single precision in this
// order, from the premultiplied colours P1 = c1 A1 and P2 = c2 A2 (+ 0 turns
// -0 into +0):
//   darken    W2 = A1 P2 + 0 (from the source), W1 = A2 P1 + 0 (from the
//             backdrop); W = W2 where W2 < W1, else W1 (equal candidates and
//             a NaN on either side give W1)
//   multiply  W = (P1 + 0)(P2 + 0) + 0
// which weigh B = min(c1, c2) and B = c1 c2 by A1 A2. The alpha product M
// takes no part in either: another grouping of the factors gives other last
// bits. Inverted operations blend the complemented colours, so darken then
// keeps the lighter colour and multiply screens.

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

struct internalFuncDarken {
    static float numerator(const CombinerElement& e)
    {
        const float p1 = e.c1 * e.a1;
        const float p2 = e.c2 * e.a2;
        const float w2 = e.a1 * p2 + 0.0f;
        const float w1 = e.a2 * p1 + 0.0f;
        return separableNumerator(e, w2 < w1 ? w2 : w1);
    }
};

struct internalFuncMultiply {
    static float numerator(const CombinerElement& e)
    {
        const float p1 = e.c1 * e.a1 + 0.0f;
        const float p2 = e.c2 * e.a2 + 0.0f;
        return separableNumerator(e, p1 * p2 + 0.0f);
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_darken
    : public DataProcessing_combiner_fn<internalFuncDarken, Simd::DarkenFn, T0, T1, T2, T3, T4> {};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_multiply
    : public DataProcessing_combiner_fn<internalFuncMultiply, Simd::MultiplyFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted), with the contract of createCombinerOperation (BlendFactory.h):
// x1 and a1 of different types throw std::logic_error; other codes outside
// -1, -2, -3 give a null handle and a critical message in "lib.ds".
BaseDataProcessing::ptr_t createDataProcessing_darken(int dstType, int x1Type, int a1Type, int x2Type, int a2Type);
BaseDataProcessing::ptr_t createDataProcessing_multiply(int dstType, int x1Type, int a1Type, int x2Type,
                                                        int a2Type);

} // namespace Pelor::DataStorage
