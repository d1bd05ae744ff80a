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

// The normal blend's kernel set. With kHasKernels it supplies
//   template <int T0, int T1, int T2, int T3, int T4>
//   static void apply(const int size[2], int path, void* dst, const void* x1, const void* a1, const void* x2,
//                     const void* a2, float clampedOpacity, float constAlpha, OpacityForm form, Weight c);
// for the six paths of DataProcessing_blend (constAlpha on path 1, c on
// path 4, on the scale of the opacity form).
struct BlendFn : VoidFn {};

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
