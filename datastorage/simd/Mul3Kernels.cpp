// The three-factor multiply kernels (see Mul3Kernels.h): one template over
// the type codes, instantiated for the 81 combinations.

#include "datastorage/simd/Mul3Kernels.h"

#include "datastorage/interpolation/DomainArithmetic.h"
#include "datastorage/simd/KernelPrimitives.h"

namespace Pelor::DataStorage::Simd {

namespace Mul3KernelDetail {

// Four 32-bit triple products P (at most 255^3): floor((P + 32258) / 65025).
// t = P + 32258 stays below 2^24, so it is exact as a float, and the product
// of float(t) with the float nearest 1/65025, truncated, is floor(t / 65025)
// for every t from 32258 to 255^3 + 32258 (checked over that whole range;
// the test of every 8-bit triple runs each product through the kernel).
PELOR_SSE2 inline __m128i div65025Biased(__m128i p)
{
    // The smallest product that gives 1 is 65025 - 32258 = 32767. The largest, 255^3 = 16581375,
    // becomes t = 16613633, or about 255.5 after the division, so the result never passes 255.
    const __m128 t = _mm_cvtepi32_ps(_mm_add_epi32(p, _mm_set1_epi32(32258)));
    // The bias has already done the rounding, so this conversion must truncate. For 128 x 128 x
    // 128, t = 2129410 and the quotient is about 32.75: truncation gives 32, while a rounding
    // conversion would give 33.
    return _mm_cvttps_epi32(_mm_mul_ps(t, _mm_set1_ps(1.0f / 65025.0f)));
}

// Eight 16-bit elements each 0..255: a b is exact in 16 bits, its product
// with c is assembled in 32 bits from the low and high halves.
PELOR_SSE2 inline __m128i mul3Div65025Words(__m128i a, __m128i b, __m128i c)
{
    // a b reaches 65025, which fits 16 bits only as an unsigned value, so the high half below must
    // come from the unsigned multiply; a signed one would read products above 32767 as negative.
    const __m128i ab = _mm_mullo_epi16(a, b);
    const __m128i lo = _mm_mullo_epi16(ab, c);
    const __m128i hi = _mm_mulhi_epu16(ab, c);
    // Interleaving lo before hi forms lo + 65536 hi in each 32-bit lane: three factors of 255 give
    // lo = 767 and hi = 253, together 16581375. Elements 0..3 go to r0 and 4..7 to r1, the order
    // the pack restores.
    const __m128i r0 = div65025Biased(_mm_unpacklo_epi16(lo, hi));
    const __m128i r1 = div65025Biased(_mm_unpackhi_epi16(lo, hi));
    return _mm_packs_epi32(r0, r1); // levels 0..255 fit the signed pack
}

// Sixteen bytes: the even and the odd bytes as two sets of 16-bit elements.
PELOR_SSE2 inline __m128i mul3Div65025Bytes(__m128i a, __m128i b, __m128i c)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i even = mul3Div65025Words(_mm_and_si128(a, low), _mm_and_si128(b, low), _mm_and_si128(c, low));
    const __m128i odd = mul3Div65025Words(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8), _mm_srli_epi16(c, 8));
    // Both results are at most 255, so the shifted odd levels and the even levels occupy separate
    // bytes.
    return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
}

// The 8-bit domain rounds once, on the whole triple product. The 16-bit domain rounds after each
// multiply, so the order of the factors can matter: (1, 32768, 32768) gives 1, but (32768, 32768,
// 1) gives 0.
template <int W>
PELOR_SSE2 inline Samples16<W> product(const Samples16<W>& a, const Samples16<W>& b, const Samples16<W>& c)
{
    // Two mulDiv255 steps would not match this branch: 128, 1, 255 gives 1 through them, but 0
    // here, as 32640 + 32258 is below 65025.
    if constexpr (W == ElementType::UInt8)
        return {mul3Div65025Bytes(a.v, b.v, c.v)};
    else
        return mulSamples<W>(mulSamples<W>(a, b), c);
}

// Aligned = true requires all four blocks to be 16-byte aligned, and step must keep that alignment
// at every offset. Each step handles 16 whole samples, so a width of 20 would touch samples 0..31.
template <int T0, int T1, int T2, int T3, bool Aligned>
PELOR_SSE2 int rows(const int size[2], int step, void* dst, const void* a, const void* b, const void* c)
{
    // T0 has no part in choosing W; the result type matters only in the final conversion. When W
    // is an integer type, a float factor is saturated on loading, with NaN as 0.
    constexpr int W = promotedType(T1, T2, T3);
    constexpr Store S = kResultStore<T0, Aligned>;
    auto* d = static_cast<SampleOf<T0>*>(dst);
    const auto* pa = static_cast<const SampleOf<T1>*>(a);
    const auto* pb = static_cast<const SampleOf<T2>*>(b);
    const auto* pc = static_cast<const SampleOf<T3>*>(c);
    return forEachStep(size, step, [&](long o) {
        // All three loads come before the store, so dst may be an input of the same sample size.
        // With a wider result over a narrower input at the same address, the first store would
        // overwrite samples not yet read.
        const Samples16<W> p = product<W>(loadSamplesAs<W, T1, Aligned>(pa + o), loadSamplesAs<W, T2, Aligned>(pb + o),
                                          loadSamplesAs<W, T3, Aligned>(pc + o));
        storeSamples<T0, S>(d + o, convertSamples<T0, W>(p));
    });
}

template <int T0, int T1, int T2, int T3>
PELOR_SSE2 int run(const int size[2], int step, void* dst, const void* a, const void* b, const void* c)
{
    // An in-place call fails this test even when its blocks are aligned, and takes the unaligned
    // path.
    if (streamable(dst, a, b, c)) {
        const int r = rows<T0, T1, T2, T3, true>(size, step, dst, a, b, c);
        // The fence has to follow the last row, so that streamed results are ordered before
        // whatever hands the tile on.
        storeFence();
        return r;
    }
    return rows<T0, T1, T2, T3, false>(size, step, dst, a, b, c);
}

constexpr bool allFloat(int t0, int t1, int t2, int t3)
{
    return t0 == -3 && t1 == -3 && t2 == -3 && t3 == -3;
}

} // namespace Mul3KernelDetail

template <int T0, int T1, int T2, int T3>
int Mul3Fn::applyStep(const int size[2], int step, void* dst, const void* a, const void* b, const void* c)
{
    // Instantiating applyStep for four float codes stops the build here.
    static_assert(!Mul3KernelDetail::allFloat(T0, T1, T2, T3), "this member runs its loop in apply");
    return Mul3KernelDetail::run<T0, T1, T2, T3>(size, step, dst, a, b, c);
}

template <int T0, int T1, int T2, int T3>
int Mul3Fn::apply(const int size[2], void* dst, const void* a, const void* b, const void* c)
{
    // The branch not chosen is discarded at compile time, so the all-float apply never
    // instantiates applyStep and its assertion.
    if constexpr (Mul3KernelDetail::allFloat(T0, T1, T2, T3))
        return Mul3KernelDetail::run<T0, T1, T2, T3>(size, 16, dst, a, b, c);
    else
        return applyStep<T0, T1, T2, T3>(size, 16, dst, a, b, c);
}

// The template bodies live in this source file, so other translation units can link only to the
// combinations instantiated below.
#define PELOR_MUL3_ENTRY(T0, T1, T2, T3)                                                                            \
    template int Mul3Fn::apply<T0, T1, T2, T3>(const int[2], void*, const void*, const void*, const void*);
#define PELOR_MUL3_MEMBER(T0, T1, T2, T3)                                                                           \
    PELOR_MUL3_ENTRY(T0, T1, T2, T3)                                                                                \
    template int Mul3Fn::applyStep<T0, T1, T2, T3>(const int[2], int, void*, const void*, const void*, const void*);

// T3 varies fastest and T0 slowest. The final all-float line uses the entry macro, because the
// member macro would also instantiate applyStep.
PELOR_MUL3_MEMBER(-1, -1, -1, -1)
PELOR_MUL3_MEMBER(-1, -1, -1, -2)
PELOR_MUL3_MEMBER(-1, -1, -1, -3)
PELOR_MUL3_MEMBER(-1, -1, -2, -1)
PELOR_MUL3_MEMBER(-1, -1, -2, -2)
PELOR_MUL3_MEMBER(-1, -1, -2, -3)
PELOR_MUL3_MEMBER(-1, -1, -3, -1)
PELOR_MUL3_MEMBER(-1, -1, -3, -2)
PELOR_MUL3_MEMBER(-1, -1, -3, -3)
PELOR_MUL3_MEMBER(-1, -2, -1, -1)
PELOR_MUL3_MEMBER(-1, -2, -1, -2)
PELOR_MUL3_MEMBER(-1, -2, -1, -3)
PELOR_MUL3_MEMBER(-1, -2, -2, -1)
PELOR_MUL3_MEMBER(-1, -2, -2, -2)
PELOR_MUL3_MEMBER(-1, -2, -2, -3)
PELOR_MUL3_MEMBER(-1, -2, -3, -1)
PELOR_MUL3_MEMBER(-1, -2, -3, -2)
PELOR_MUL3_MEMBER(-1, -2, -3, -3)
PELOR_MUL3_MEMBER(-1, -3, -1, -1)
PELOR_MUL3_MEMBER(-1, -3, -1, -2)
PELOR_MUL3_MEMBER(-1, -3, -1, -3)
PELOR_MUL3_MEMBER(-1, -3, -2, -1)
PELOR_MUL3_MEMBER(-1, -3, -2, -2)
PELOR_MUL3_MEMBER(-1, -3, -2, -3)
PELOR_MUL3_MEMBER(-1, -3, -3, -1)
PELOR_MUL3_MEMBER(-1, -3, -3, -2)
PELOR_MUL3_MEMBER(-1, -3, -3, -3)
PELOR_MUL3_MEMBER(-2, -1, -1, -1)
PELOR_MUL3_MEMBER(-2, -1, -1, -2)
PELOR_MUL3_MEMBER(-2, -1, -1, -3)
PELOR_MUL3_MEMBER(-2, -1, -2, -1)
PELOR_MUL3_MEMBER(-2, -1, -2, -2)
PELOR_MUL3_MEMBER(-2, -1, -2, -3)
PELOR_MUL3_MEMBER(-2, -1, -3, -1)
PELOR_MUL3_MEMBER(-2, -1, -3, -2)
PELOR_MUL3_MEMBER(-2, -1, -3, -3)
PELOR_MUL3_MEMBER(-2, -2, -1, -1)
PELOR_MUL3_MEMBER(-2, -2, -1, -2)
PELOR_MUL3_MEMBER(-2, -2, -1, -3)
PELOR_MUL3_MEMBER(-2, -2, -2, -1)
PELOR_MUL3_MEMBER(-2, -2, -2, -2)
PELOR_MUL3_MEMBER(-2, -2, -2, -3)
PELOR_MUL3_MEMBER(-2, -2, -3, -1)
PELOR_MUL3_MEMBER(-2, -2, -3, -2)
PELOR_MUL3_MEMBER(-2, -2, -3, -3)
PELOR_MUL3_MEMBER(-2, -3, -1, -1)
PELOR_MUL3_MEMBER(-2, -3, -1, -2)
PELOR_MUL3_MEMBER(-2, -3, -1, -3)
PELOR_MUL3_MEMBER(-2, -3, -2, -1)
PELOR_MUL3_MEMBER(-2, -3, -2, -2)
PELOR_MUL3_MEMBER(-2, -3, -2, -3)
PELOR_MUL3_MEMBER(-2, -3, -3, -1)
PELOR_MUL3_MEMBER(-2, -3, -3, -2)
PELOR_MUL3_MEMBER(-2, -3, -3, -3)
PELOR_MUL3_MEMBER(-3, -1, -1, -1)
PELOR_MUL3_MEMBER(-3, -1, -1, -2)
PELOR_MUL3_MEMBER(-3, -1, -1, -3)
PELOR_MUL3_MEMBER(-3, -1, -2, -1)
PELOR_MUL3_MEMBER(-3, -1, -2, -2)
PELOR_MUL3_MEMBER(-3, -1, -2, -3)
PELOR_MUL3_MEMBER(-3, -1, -3, -1)
PELOR_MUL3_MEMBER(-3, -1, -3, -2)
PELOR_MUL3_MEMBER(-3, -1, -3, -3)
PELOR_MUL3_MEMBER(-3, -2, -1, -1)
PELOR_MUL3_MEMBER(-3, -2, -1, -2)
PELOR_MUL3_MEMBER(-3, -2, -1, -3)
PELOR_MUL3_MEMBER(-3, -2, -2, -1)
PELOR_MUL3_MEMBER(-3, -2, -2, -2)
PELOR_MUL3_MEMBER(-3, -2, -2, -3)
PELOR_MUL3_MEMBER(-3, -2, -3, -1)
PELOR_MUL3_MEMBER(-3, -2, -3, -2)
PELOR_MUL3_MEMBER(-3, -2, -3, -3)
PELOR_MUL3_MEMBER(-3, -3, -1, -1)
PELOR_MUL3_MEMBER(-3, -3, -1, -2)
PELOR_MUL3_MEMBER(-3, -3, -1, -3)
PELOR_MUL3_MEMBER(-3, -3, -2, -1)
PELOR_MUL3_MEMBER(-3, -3, -2, -2)
PELOR_MUL3_MEMBER(-3, -3, -2, -3)
PELOR_MUL3_MEMBER(-3, -3, -3, -1)
PELOR_MUL3_MEMBER(-3, -3, -3, -2)
PELOR_MUL3_ENTRY(-3, -3, -3, -3)

#undef PELOR_MUL3_MEMBER
#undef PELOR_MUL3_ENTRY

} // namespace Pelor::DataStorage::Simd
