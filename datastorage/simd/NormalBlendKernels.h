#pragma once

// The normal blend's path dispatch to its vector kernels (declared with
// Simd::BlendFn in BlendKernels.h, instantiated in NormalBlendKernels.cpp).
// Only DataProcessing_blend includes this header, behind vectorKernelFits.
//
// The compositing kernels (paths 0 to 2) give the scalar loop's results bit
// for bit: integer results are rounded as the loop rounds them, 0.5 added
// and truncated (exact halves up), also a float backdrop kept in an integer
// result where the alpha sum is zero.
// Paths 3 to 5, an opaque backdrop, interpolate x1 towards x2 in the
// interpolation kernels of Ipol3Kernels.h, with their floats rounded into
// integers half up as the loops round them (also at an exact half, so a
// sample's result does not depend on the width of its part); from float
// colours into a float result in the blend's own kernels, which give the
// scalar loops' bits.

#include "datastorage/simd/BlendKernels.h"
#include "datastorage/simd/Ipol3Kernels.h"

namespace Pelor::DataStorage::Simd {

// The path's kernel: 0 to 2 composite, 3 to 5 interpolate (3 by a2, 4 by the
// weight c, the opacity form times the uniform a2, and 5 by the opacity form
// times a2). A float interpolation into a float result takes the blend's own
// kernels, which cap the result as the blend stores floats.
template <int T0, int T1, int T2, int T3, int T4, class Form>
bool BlendFn::apply(const int size[2], int path, void* dst, const void* x1, const void* a1, const void* x2,
                    const void* a2, float clampedOpacity, float constAlpha, Form form, Form c)
{
    using Weight = Ipol3Fn::Scalar<T1, T3, T4>;
    constexpr bool kFloatResult = T0 == ElementType::Float;
    constexpr bool kFloatMix = kFloatResult && promotedType(T1, T3) == ElementType::Float;
    constexpr bool kFloatWeight = kFloatResult && promotedType(T1, T3, T4) == ElementType::Float;
    if constexpr (kFloatMix) {
        if (path == 3) {
            interpolateMask<T4>(size, dst, x1, x2, a2);
            return true;
        }
        if (path == 4) {
            interpolateConst(size, convertSample<ElementType::Float, promotedType(T1, T3, T4)>(c), dst, x1, x2);
            return true;
        }
    }
    if constexpr (kFloatWeight) {
        if (path == 5) {
            interpolateMaskOpacity(size, float(form), dst, x1, x2, a2);
            return true;
        }
    }
    switch (path) {
    case 0:
        applyOpacity<T0, T1, T2, T3, T4>(size, dst, x1, a1, x2, a2, clampedOpacity);
        return true;
    case 1:
        applyConstAlpha<T0, T1, T2, T3, T4>(size, dst, x1, a1, x2, a2, constAlpha);
        return true;
    case 2:
        applyFull<T0, T1, T2, T3, T4>(size, dst, x1, a1, x2, a2);
        return true;
    case 3:
        Ipol3Fn::applyMask<T0, T1, T3, T4, Rounding::HalfUp>(size, dst, x1, x2, a2);
        return true;
    case 4:
        Ipol3Fn::applyConst<T0, T1, T3, T4, Rounding::HalfUp>(size, Weight(c), dst, x1, x2);
        return true;
    case 5:
        Ipol3Fn::applyMaskOpacity<T0, T1, T3, T4, Rounding::HalfUp>(size, Weight(form), dst, x1, x2, a2);
        return true;
    default:
        return false;
    }
}

} // namespace Pelor::DataStorage::Simd
