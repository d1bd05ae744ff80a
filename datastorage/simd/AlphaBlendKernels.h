#pragma once

// The vector kernels of the alpha blend (processing/AlphaBlend.h): the union
// of two coverage channels a1 + a2' - a1 a2', a2' = a2 x opacity, 16 samples
// a step over tile parts whose rows lie 64 samples apart (any width that is a
// multiple of 16; a height of 0 or below writes nothing). Members take the
// type codes of the result and the inputs, -1 uint8, -2 uint16, -3 float.
//
//   apply         u = (x1 + x2) - x1 x2 in single precision, x1 and x2 the
//                 alphas on the unit scale (times the float nearest 1/255 or
//                 1/65535), every operation rounded on its own
//   applyOpacity  the same with x2 = x2 x opacity, the opacity as passed
//   applyScale    the first alpha uniformly 0: a2 x opacity in the precision
//                 of a2, the opacity brought to it once (floatTo8, floatTo16
//                 or the float); T1 takes no part
//
// Results are stored with the conversions of KernelPrimitives.h (integers
// saturate, NaN gives 0, a float result unchanged). The union kernels round
// as the operation's scalar loops do (0.5 added, truncated), so the two
// paths give the same bits; applyScale still rounds half to even (the
// operation no longer calls it). Callers take a
// kernel only behind vectorKernelFits (SSE2 alone). Aligned calls stream
// their stores and end with a store fence.

namespace Pelor::DataStorage::Simd {

struct AlphaBlendFn {
    template <int T0, int T1, int T2>
    static void apply(const int size[2], void* dst, const void* a1, const void* a2)
    {
        applyStep<T0, T1, T2>(size, 16, dst, a1, a2);
    }

    template <int T0, int T1, int T2>
    static void applyStep(const int size[2], int step, void* dst, const void* a1, const void* a2);

    template <int T0, int T1, int T2>
    static void applyOpacity(const int size[2], float opacity, void* dst, const void* a1, const void* a2)
    {
        applyOpacityStep<T0, T1, T2>(size, 16, opacity, dst, a1, a2);
    }

    template <int T0, int T1, int T2>
    static void applyOpacityStep(const int size[2], int step, float opacity, void* dst, const void* a1,
                                 const void* a2);

    // The result is the row counter the row loop leaves (no meaning).
    template <int T0, int T2>
    static int applyScale(const int size[2], void* dst, const void* a2, float opacity)
    {
        return applyScaleStep<T0, T2>(size, 16, dst, a2, opacity);
    }

    template <int T0, int T2>
    static int applyScaleStep(const int size[2], int step, void* dst, const void* a2, float opacity);
};

} // namespace Pelor::DataStorage::Simd
