#pragma once

// Blend modes overlay and soft light over the combiner frame
// (CombinerOperation.h), two of the contrast group. Their overlap terms P, in
// single precision in exactly this order, with X1 = c1 A1, X2 = c2 A2 and M
// the product A1 A2 of the union alpha:
//   overlay     A1 >= X1 + X1 (backdrop at most 1/2): P = (X1 X2) 2;
//               else P = M - ((A2 - X2)(A1 - X1)) 2
//   soft light  cb = c1 (the backdrop colour itself), S = X2 + X2,
//               o = (S - A2) A1;
//               A2 >= S (source at most 1/2): t = (1 - cb)(o cb);
//               else A1 >= X1 4 (backdrop at most 1/4):
//                 t = (((cb - 1)(cb 16 + 4)) + 7)(o cb);
//               else t = (sqrt(cb) - cb) o;
//               P = X1 A2 + t
// The comparisons are ordered (a NaN fails them). These are the W3C
// compositing blend functions B, weighted by A1 A2.

#include "datastorage/blend/CombinerOperation.h"
#include "datastorage/simd/BlendKernels.h"

#include <cmath>

namespace Pelor::DataStorage {

struct internalFuncOverlay {
    static float numerator(const CombinerElement& e)
    {
        const float x1 = e.c1 * e.a1;
        const float x2 = e.c2 * e.a2;
        // Both forms are cheap: computing both and selecting one keeps an
        // unpredictable branch out of the loop.
        const float multiply = (x1 * x2) * 2.0f;
        const float screen = e.m - ((e.a2 - x2) * (e.a1 - x1)) * 2.0f;
        return separableNumerator(e, selectForm(e.a1 >= x1 + x1, multiply, screen));
    }
};

struct internalFuncSoftLight {
    static float numerator(const CombinerElement& e)
    {
        const float cb = e.c1;
        const float x1 = cb * e.a1;
        const float x2 = e.c2 * e.a2;
        const float s = x2 + x2;
        const float o = (s - e.a2) * e.a1;
        float t;
        if (e.a2 >= s) {
            t = (1.0f - cb) * (o * cb);
        } else if (e.a1 >= x1 * 4.0f) {
            const float poly = ((cb + -1.0f) * (cb * 16.0f + 4.0f)) + 7.0f;
            t = poly * (o * cb);
        } else {
            t = (std::sqrt(cb) - cb) * o;
        }
        return separableNumerator(e, x1 * e.a2 + t);
    }
};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_overlay
    : public DataProcessing_combiner_fn<internalFuncOverlay, Simd::OverlayFn, T0, T1, T2, T3, T4> {};

template <int T0, int T1, int T2, int T3, int T4>
class DataProcessing_soft_light
    : public DataProcessing_combiner_fn<internalFuncSoftLight, Simd::SoftLightFn, T0, T1, T2, T3, T4> {};

// The operation for the result, x1, a1, x2 and a2 type codes (opacity 1, not
// inverted), with the contract of createCombinerOperation (BlendFactory.h).
BaseDataProcessing::ptr_t createDataProcessing_overlay(int dstType, int x1Type, int a1Type, int x2Type, int a2Type);
BaseDataProcessing::ptr_t createDataProcessing_soft_light(int dstType, int x1Type, int a1Type, int x2Type,
                                                          int a2Type);

} // namespace Pelor::DataStorage
