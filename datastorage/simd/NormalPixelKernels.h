#pragma once

// The normal blend of whole pixels with 256-bit vectors: every colour channel
// of a tile part and the alpha union in one pass, each input read once. The
// source weight and the alpha sum are computed once per sample for all
// channels; per channel and sample the compositing is that of the 128-bit
// kernels of NormalBlendKernels.cpp in the same single-precision operations
// and order, and the alpha that of the union kernels of AlphaBlendKernels.cpp,
// so the results are theirs bit for bit:
//   s = a2 x weight (PerSample) or weight,  u = (a1 + s) - a1 s
//   colour: u == 0 keeps x1; else n = (1 - s)(a1 x1) + x2 s, n / u (times
//           full for integers), saturated, NaN as 0, rounded as the loops
//           round (trunc(t + 0.5))
//   alpha:  u stored as the alpha union stores it (integers by floatTo8 or
//           floatTo16, floats as they are)
// All samples of one type T (colours, alphas, results). Rows 64 elements
// apart, any width that is a multiple of 16. Only for processors with AVX2
// (Simd::hasAVX2()); streamed 16-bit and float stores end with a fence.

namespace Pelor::DataStorage::Simd {

struct NormalPixelFn {
    // channels colour channels (1..8): dst[c], x1[c], x2[c]; a1, a2 the
    // backdrop and source alphas; alpha the union's destination or null.
    template <int T, bool PerSample>
    static void composite(const int size[2], int channels, void* const dst[], const void* const x1[],
                          const void* const x2[], const void* a1, const void* a2, float weight, void* alpha);
};

} // namespace Pelor::DataStorage::Simd
