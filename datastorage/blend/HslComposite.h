#pragma once

// The HSL composite: the compositing step of the blend modes whose blend
// value depends on the whole colour of a pixel (darker colour, lighter
// colour, hue, saturation, colour, luminosity). The layer combiner computes
// that value per pixel and channel into a float plane beforehand; this
// operation is the five-input form of the combiner frame (CombinerOperation.h)
// whose fifth input x3 is that value, always float and never complemented.
// Its overlap term, in single precision in this order:
//   T = (x3 x A1) x A2, the numerator (X1 (1 - A2) + X2 (1 - A1)) + T
// which is the general compositing formula of the W3C compositing
// specification with B = x3.
//
// Classification, first rule that applies:
//   opacity 0                                   1 (the backdrop)
//   a1 and a2 both uniformly 0 (in their types) 1 (the backdrop: every element
//                                               keeps its own x1, none is
//                                               spread over the part)
//   all five inputs uniform                     -1 (one computed value)
//   otherwise                                   0 (computed; a source alpha
//                                               of 0 alone is computed too)

#include "datastorage/blend/BlendSamples.h"
#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage {

struct internalFuncHSL {
    static float numerator(const CombinerElement& e)
    {
        return separableNumerator(e, (e.x3 * e.a1) * e.a2);
    }

    template <int T2, int T4>
    static int classify(float clampedOpacity, const void* const u[], int count)
    {
        if (clampedOpacity == 0.0f)
            return 1;
        if (u[1] && u[3] && Blend::isZero<T2>(u[1]) && Blend::isZero<T4>(u[3]))
            return 1;
        for (int k = 0; k < count; ++k) {
            if (!u[k])
                return 0;
        }
        return -1;
    }
};

template <int T0, int T1, int T2, int T3, int T4, int T5>
class DataProcessingHSL
    : public DataProcessing_combiner_fn<internalFuncHSL, Simd::VoidFn, T0, T1, T2, T3, T4, T5> {
    static_assert(T5 == ElementType::Float, "the blend value is always float");
};

// The operation for the result, x1, a1, x2, a2 and x3 type codes (opacity 1,
// not inverted). a1 of another type than x1 throws std::logic_error "Assert
// a1 channelType same as x1 channelType"; then an x3 that is not float throws
// std::logic_error "Assert x3 channelType is float"; then a result, x1, x2 or
// a2 code other than -1, -2, -3 gives a null handle after the critical
// message "( t0, t2, t3 ) unsupported parameters type" in "lib.ds".
BaseDataProcessing::ptr_t createDataProcessingHSL(int dstType, int x1Type, int a1Type, int x2Type, int a2Type,
                                                  int x3Type);

} // namespace Pelor::DataStorage
