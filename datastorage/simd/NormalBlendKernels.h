#pragma once

// The normal blend's path dispatch to its vector kernels (declared with
// Simd::BlendFn in BlendKernels.h, instantiated in NormalBlendKernels.cpp).
// Only DataProcessing_blend includes this header, behind vectorKernelFits.
//
// The compositing kernels (paths 0 to 2) give the scalar loop's results bit
// for bit, except that integer results round to nearest with ties to even
// where the loop adds 0.5 and truncates: at an exact half k + 0.5 with k even
// and at the largest float below 0.5 they store one less. The same holds for
// a float backdrop kept in an integer result where the alpha sum is zero.

#include "datastorage/simd/BlendKernels.h"

namespace Pelor::DataStorage::Simd {

// Paths 3 to 5 (the opaque-backdrop interpolations) have no kernel here and
// decline, so the operation runs their scalar loops.
template <int T0, int T1, int T2, int T3, int T4, class Form>
bool BlendFn::apply(const int size[2], int path, void* dst, const void* x1, const void* a1, const void* x2,
                    const void* a2, float clampedOpacity, float constAlpha, Form, Form)
{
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
    default:
        return false;
    }
}

} // namespace Pelor::DataStorage::Simd
