#pragma once

// The vector functors of the blend families: one type per blend mode, named
// by the mode's operation as its second template argument. A functor with
// kHasKernels true supplies
//
//   template <int T0, int T1, int T2, int T3, int T4>
//   static void apply(const int size[2], bool inverted, void* dst, const void* x1, const void* a1,
//                     const void* x2, float opacity, const void* a2);
//
// which computes a whole tile part (rows 64 elements apart, width a multiple
// of 16) with the family's rule and the conversions of blend/BlendSamples.h
// (saturating stores, NaN as 0). The operation calls it only behind
// vectorKernelFits; every functor without kernels leaves the part to the
// scalar loops. A kernel set drops in by giving its functor kHasKernels and
// apply here; the families do not change.

// The kernel set of a separable combiner mode (datastorage/simd/
// CombinerKernel.h defines its members over the mode's term policy):
//   apply      the entry the combiner frame calls, step 16
//   applyStep  the row kernel, the advance between vector steps after size
#define PELOR_COMBINER_KERNEL_SET                                                                                \
    static constexpr bool kHasKernels = true;                                                                    \
    template <int T0, int T1, int T2, int T3, int T4>                                                            \
    static void apply(const int size[2], bool inverted, void* dst, const void* x1, const void* a1, const void* x2, \
                      float opacity, const void* a2);                                                            \
    template <int T0, int T1, int T2, int T3, int T4>                                                            \
    static void applyStep(const int size[2], int step, bool inverted, void* dst, const void* x1, const void* a1, \
                          const void* x2, float opacity, const void* a2);

namespace Pelor::DataStorage::Simd {

// A mode without vector kernels: its operation always runs the scalar loops.
struct VoidFn {
    static constexpr bool kHasKernels = false;
};

// The normal blend's kernel set (datastorage/simd/NormalBlendKernels.h holds
// apply, NormalBlendKernels.cpp the kernels). apply computes a whole part on
// one path of DataProcessing_blend (paths 3 to 5 in the interpolation kernels
// of Ipol3Fn) and returns true, or false for a path number outside 0..5, whose
// part the scalar loops then compute. The compositing kernels take
// (size, dst, x1, a1, x2, a2) of the operation's types, rows 64 elements
// apart, any width that is a multiple of 16:
//   applyOpacity      path 0: source alpha a2 x opacity, per sample
//   applyConstAlpha   path 1: one source alpha for the part (a2 is not read)
//   applyFull         path 2: source alpha a2
// The Step forms take the distance between groups after size (16).
struct BlendFn {
    static constexpr bool kHasKernels = true;

    template <int T0, int T1, int T2, int T3, int T4, class Form>
    static bool apply(const int size[2], int path, void* dst, const void* x1, const void* a1, const void* x2,
                      const void* a2, float clampedOpacity, float constAlpha, Form form, Form c);

    template <int T0, int T1, int T2, int T3, int T4>
    static void applyOpacity(const int size[2], void* dst, const void* x1, const void* a1, const void* x2,
                             const void* a2, float opacity);
    template <int T0, int T1, int T2, int T3, int T4>
    static void applyOpacityStep(const int size[2], int step, void* dst, const void* x1, const void* a1,
                                 const void* x2, const void* a2, float opacity);

    template <int T0, int T1, int T2, int T3, int T4>
    static void applyConstAlpha(const int size[2], void* dst, const void* x1, const void* a1, const void* x2,
                                const void* a2, float alpha);
    template <int T0, int T1, int T2, int T3, int T4>
    static void applyConstAlphaStep(const int size[2], int step, void* dst, const void* x1, const void* a1,
                                    const void* x2, const void* a2, float alpha);

    template <int T0, int T1, int T2, int T3, int T4>
    static void applyFull(const int size[2], void* dst, const void* x1, const void* a1, const void* x2,
                          const void* a2);
    template <int T0, int T1, int T2, int T3, int T4>
    static void applyFullStep(const int size[2], int step, void* dst, const void* x1, const void* a1,
                              const void* x2, const void* a2);

    // Paths 3 to 5 from float colours into a float result: x1 moved towards
    // x2 by w, ((1 - w) x1 + w x2) + 0 in single precision, capped to 0..1
    // (NaN as 0) as the blend stores floats, which the interpolation kernels
    // do not; the scalar loops' results bit for bit. w is a2 as a float
    // (T4 any type), one weight, or opacity x a2 + 0 (float a2).
    template <int T4>
    static void interpolateMask(const int size[2], void* dst, const void* x1, const void* x2, const void* a2);
    static void interpolateConst(const int size[2], float w, void* dst, const void* x1, const void* x2);
    static void interpolateMaskOpacity(const int size[2], float opacity, void* dst, const void* x1, const void* x2,
                                       const void* a2);
};

struct SubtractFn {
    PELOR_COMBINER_KERNEL_SET
};
struct DivideFn {
    PELOR_COMBINER_KERNEL_SET
};
struct DifferenceFn {
    PELOR_COMBINER_KERNEL_SET
};
struct ExclusionFn {
    PELOR_COMBINER_KERNEL_SET
};
struct OverlayFn {
    PELOR_COMBINER_KERNEL_SET
};
struct SoftLightFn {
    PELOR_COMBINER_KERNEL_SET
};
struct HardLightFn {
    PELOR_COMBINER_KERNEL_SET
};
// The plus blend's kernel set (the plus-ab blend and the HSL composite have
// none: they bind VoidFn).
struct PlusFn {
    PELOR_COMBINER_KERNEL_SET
};
struct DarkenFn {
    PELOR_COMBINER_KERNEL_SET
};
struct MultiplyFn {
    PELOR_COMBINER_KERNEL_SET
};
struct ColorBurnFn {
    PELOR_COMBINER_KERNEL_SET
};
struct LightenFn {
    PELOR_COMBINER_KERNEL_SET
};
struct ScreenFn {
    PELOR_COMBINER_KERNEL_SET
};
struct ColorDodgeFn {
    PELOR_COMBINER_KERNEL_SET
};

} // namespace Pelor::DataStorage::Simd
