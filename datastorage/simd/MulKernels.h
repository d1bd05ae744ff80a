#pragma once

// Vector kernels of the two-factor multiply (DataProcessing_mul): for every
// type combination T0 (result), T1 (input a), T2 (input b) of -1, -2, -3.
//
// The product is formed in a working precision chosen by the inputs alone:
// float when both are float, else 16-bit when either is 16-bit, else 8-bit.
// Each input is brought to it (8 -> 16 bits x 257, float -> integer by
// floatTo8 or floatTo16), multiplied (mulDiv255, mulDiv65535 or the plain
// single-precision product, NaN, infinities and signed zeros as they come),
// and the product converted to the result type by the primitives of
// KernelPrimitives.h. A float meeting an integer input is reduced to that
// integer precision first, also for a float result.
//
// apply(size, dst, a, b) runs a tile part: size[1] rows 64 elements apart,
// size[0] samples each (a multiple of 16, up to 4096 as one row); heights 0
// or below write nothing. Buffers all 16-byte aligned take aligned loads and
// streaming stores followed by a store fence, others unaligned loads and
// ordinary stores; both give the same values. applyStep is the row kernel
// with the sample step (apply passes 16); the members (-1, -1, -1),
// (-1, -3, -3), (-2, -1, -1), (-2, -3, -3) and (-3, -3, -3) have none and
// run the loop in apply. The int result carries no meaning.
//
// SSE2 only; callers run it behind vectorKernelFits.

namespace Pelor::DataStorage::Simd {

struct MulFn {
    template <int T0, int T1, int T2>
    static int apply(const int size[2], void* dst, const void* a, const void* b);

    template <int T0, int T1, int T2>
    static int applyStep(const int size[2], int step, void* dst, const void* a, const void* b);
};

} // namespace Pelor::DataStorage::Simd
