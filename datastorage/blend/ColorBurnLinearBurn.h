#pragma once

// Blend modes colour burn and linear burn over the combiner frame
// (CombinerOperation.h). Both write their whole numerator r, in single
// precision in exactly this order (+ 0 turns -0 into +0), from the unit
// colours c1, c2, the alphas A1, A2 (A2 with the opacity) and the alpha
// product M of the union alpha:
//   colour burn  p1 = c1 A1 + 0, p2 = c2 A2 + 0;
//                p2 == 0 (the source adds no colour; no division):
//                  r = (1 - A2) p1 + 0, plus M where p1 == A1 (a white
//                  backdrop);
//                else s = ((p1 (1 - A2) + p2 (1 - A1)) + 0) + M,
//                  t = (1 - c1) / c2, m = 1 where 1 < t else t (a NaN t
//                  stays NaN, a negative t passes), r = s - (m M + 0)
//   linear burn  t = (c1 + c2) + -1; B = 0 where t < 0, else 1 where 1 < t,
//                else t (a NaN stays NaN); r = ((c1 A1)(1 - A2) +
//                (c2 A2)(1 - A1)) + 0 + ((B A1) A2 + 0), its own product of
//                the alphas rather than M
// which is the separable rule with the colour burn value
// B = 1 - min(1, (1 - c1) / c2) (1 for a white backdrop, 0 for a black
// source otherwise) and B = clamp(c1 + c2 - 1, 0, 1). The comparisons are
// ordered. Colour burn divides only where p2 is not 0, so c2 is not 0 there.
// Linear burn has no vector kernels.

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

struct internalFuncColorBurn {
    static float numerator(const CombinerElement& e)
    {
        const float d = e.m;
        const float p1 = e.c1 * e.a1 + 0.0f;
        const float p2 = e.c2 * e.a2 + 0.0f;
        if (p2 == 0.0f) {
            const float r = (1.0f - e.a2) * p1 + 0.0f;
            return p1 == e.a1 ? r + d : r;
        }
        const float s = ((p1 * (1.0f - e.a2) + p2 * (1.0f - e.a1)) + 0.0f) + d;
        const float t = (1.0f - e.c1) / e.c2;
        const float m = 1.0f < t ? 1.0f : t;
        return s - (m * d + 0.0f);
    }
};

struct internalFuncLinearBurn {
    static float numerator(const CombinerElement& e)
    {
        const float t = (e.c1 + e.c2) + -1.0f;
        const float upper = 1.0f < t ? 1.0f : t;
        const float b = t < 0.0f ? 0.0f : upper;
        return separableNumerator(e, (b * e.a1) * e.a2 + 0.0f);
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_color_burn
    : public DataProcessing_combiner_fn<internalFuncColorBurn, Simd::ColorBurnFn, T0, T1, T2, T3, T4> {};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_linear_burn
    : public DataProcessing_combiner_fn<internalFuncLinearBurn, Simd::VoidFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted), with the contract of createCombinerOperation (BlendFactory.h):
// x1 and a1 of different types throw std::logic_error; other codes outside
// -1, -2, -3 give a null handle and a critical message in "lib.ds".
BaseDataProcessing::ptr_t createDataProcessing_color_burn(int dstType, int x1Type, int a1Type, int x2Type,
                                                          int a2Type);
BaseDataProcessing::ptr_t createDataProcessing_linear_burn(int dstType, int x1Type, int a1Type, int x2Type,
                                                           int a2Type);

} // namespace Pelor::DataStorage
