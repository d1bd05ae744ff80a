#pragma once

// Blend modes lighten and screen over the combiner frame
// (CombinerOperation.h), with X1 = c1 A1 and X2 = c2 A2 the premultiplied
// colours, in single precision in exactly this order:
//   lighten  S = X2 A1 + 0 (the source term), B = X1 A2 + 0 (the backdrop
//            term); the overlap term is S where S > B, else B, so the
//            backdrop term wins a tie and a NaN comparison; it enters the
//            frame's numerator (the uncovered parts first, then the term).
//            Under full alphas the result is the larger colour (inverted,
//            the smaller).
//   screen   the whole numerator n = (X1 + X2) - (X1 X2 + 0), with
//            X1 = c1 A1 + 0 and X2 = c2 A2 + 0: the shape of the union alpha
//            applied to the premultiplied colours. This two-term form is the
//            one evaluated; it equals the separable form with
//            B = c1 + c2 - c1 c2 only in exact arithmetic (a white backdrop
//            under an opaque source can give 0.99999994 rather than 1).
// Both classify with the frame (opacity 0 or a uniform zero source alpha
// keep the backdrop; all inputs uniform compute one value).

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

struct internalFuncLighten {
    static float numerator(const CombinerElement& e)
    {
        const float x1 = e.c1 * e.a1;
        const float x2 = e.c2 * e.a2;
        const float s = x2 * e.a1 + 0.0f;
        const float b = x1 * e.a2 + 0.0f;
        return separableNumerator(e, s > b ? s : b);
    }
};

struct internalFuncScreen {
    static float numerator(const CombinerElement& e)
    {
        const float x1 = e.c1 * e.a1 + 0.0f;
        const float x2 = e.c2 * e.a2 + 0.0f;
        return (x1 + x2) - (x1 * x2 + 0.0f);
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_lighten
    : public DataProcessing_combiner_fn<internalFuncLighten, Simd::LightenFn, T0, T1, T2, T3, T4> {};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_screen
    : public DataProcessing_combiner_fn<internalFuncScreen, Simd::ScreenFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted), with the contract of createCombinerOperation (BlendFactory.h).
BaseDataProcessing::ptr_t createDataProcessing_lighten(int dstType, int x1Type, int a1Type, int x2Type, int a2Type);
BaseDataProcessing::ptr_t createDataProcessing_screen(int dstType, int x1Type, int a1Type, int x2Type, int a2Type);

} // namespace Pelor::DataStorage
