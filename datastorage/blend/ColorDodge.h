#pragma once

// Blend mode colour dodge over the combiner frame (CombinerOperation.h).
// With X1 = c1 A1 and X2 = c2 A2 the premultiplied colours, S the frame's
// uncovered parts X1 (1 - A2) + X2 (1 - A1) and M = A1 A2, the numerator in
// single precision, in three cases tested in this order:
//   A2 > X2 (a visible source below white):
//       B = c1 / (1 - c2), taken as 1 where it exceeds 1; n = S + M B
//   else X1 == 0 (a black or transparent backdrop): n = X2 (1 - A1) alone
//   else (a white source over a non-black backdrop): n = M + S
// The comparisons are ordered (a NaN fails them). This is the W3C colour
// dodge B(cb, cs): 0 for a black backdrop, 1 for a white source, else
// min(1, cb / (1 - cs)). The division only runs where c2 < 1, so it never
// divides by zero; out-of-range float samples can still drive it to an
// infinity, which the result stage caps like any other overshoot.

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

struct internalFuncColorDodge {
    static float numerator(const CombinerElement& e)
    {
        const float x1 = e.c1 * e.a1;
        const float x2 = e.c2 * e.a2;
        if (e.a2 > x2) {
            const float q = e.c1 / (1.0f - e.c2);
            const float b = q > 1.0f ? 1.0f : q;
            return separableNumerator(e, e.m * b);
        }
        if (x1 == 0.0f)
            return x2 * (1.0f - e.a1);
        return separableNumerator(e, e.m);
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_color_dodge
    : public DataProcessing_combiner_fn<internalFuncColorDodge, Simd::ColorDodgeFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted), with the contract of createCombinerOperation (BlendFactory.h).
BaseDataProcessing::ptr_t createDataProcessing_color_dodge(int dstType, int x1Type, int a1Type, int x2Type,
                                                           int a2Type);

} // namespace Pelor::DataStorage
