#pragma once

// Vector kernels of the invert operation (DataProcessing_invert): full scale
// minus the source, for every result type T0 and source type T1 of -1, -2,
// -3. The inversion is made in the source's precision (the complement of an
// integer sample, 1.0 - x for a float) and the inverted value converted to
// the result type by the primitives of KernelPrimitives.h (float to integer
// saturating, NaN as 0).
//
// apply(size, dst, src) runs a tile part as the other operation kernels do
// (rows 64 elements apart, width a multiple of 16 up to 4096, heights 0 or
// below write nothing, streaming stores and a fence when both buffers are
// aligned). The int result carries no meaning.
//
// SSE2 only; callers run it behind vectorKernelFits.

namespace Pelor::DataStorage::Simd {

struct InvertFn {
    template <int T0, int T1>
    static int apply(const int size[2], void* dst, const void* src);
};

} // namespace Pelor::DataStorage::Simd
