#pragma once

// sum + term for the vector kernels whose results must equal the scalar
// loops' bit for bit, NaNs included. When both operands are NaN the processor
// keeps the one in the destination register; the scalar loops accumulate
// into the sum's register, so the vector form must too, and the compiler,
// which treats addition as commutative, would not keep that order by itself.

#include <emmintrin.h>

namespace Pelor::DataStorage::Simd {

__attribute__((target("sse2"))) inline __m128 addToSum(__m128 sum, __m128 term)
{
    __asm__("addps %1, %0" : "+x"(sum) : "x"(term));
    return sum;
}

} // namespace Pelor::DataStorage::Simd
