#pragma once

// Vector kernels of the three-factor multiply (DataProcessing_mul3): for
// every type combination T0 (result), T1, T2, T3 (factors a, b, c) of -1,
// -2, -3, 81 members.
//
// The working precision follows from the factors alone: float when all three
// are float, 16-bit when any is 16-bit, else 8-bit. Each factor is brought to
// it by itself (8 -> 16 bits x 257, float -> integer by the saturating
// floatTo8 or floatTo16), then
//   8-bit   r = floor((a b c + 32258) / 65025), the triple product rounded
//           once with that bias
//   16-bit  p2 = mulDiv65535(mulDiv65535(a, b), c), a and b first
//   float   (a b) c in single precision, nothing clamped
// and the working value converted to the result type by the primitives of
// KernelPrimitives.h.
//
// apply(size, dst, a, b, c) runs a tile part as the other operation kernels
// do (rows 64 elements apart, width a multiple of 16 up to 4096, heights 0
// or below write nothing, streaming stores and a fence when all four buffers
// are aligned). applyStep is the row kernel with the sample step; apply
// passes 16. The all-float member (-3, -3, -3, -3) has no row kernel. The int
// result carries no meaning.
//
// SSE2 only; callers run it behind vectorKernelFits.

namespace Pelor::DataStorage::Simd {

struct Mul3Fn {
    template <int T0, int T1, int T2, int T3>
    static int apply(const int size[2], void* dst, const void* a, const void* b, const void* c);

    template <int T0, int T1, int T2, int T3>
    static int applyStep(const int size[2], int step, void* dst, const void* a, const void* b, const void* c);
};

} // namespace Pelor::DataStorage::Simd
