// SSE2 element-type row converters (see ConvertRow.h). Every kernel handles
// 16 elements a loop pass, with aligned loads and stores when both buffers
// are 16-byte aligned. Stores are ordinary, not streaming: the converted
// tiles are usually read again soon, and measured on whole tiles ordinary
// stores are faster.

#include "datastorage/simd/ConvertRow.h"

#include "datastorage/core/ElementTypes.h"

#include <emmintrin.h>

#include <cstdint>

#define PELOR_SSE2 __attribute__((target("sse2")))

namespace Pelor::DataStorage::Simd {

namespace {

bool aligned16(const void* a, const void* b)
{
    return ((reinterpret_cast<uintptr_t>(a) | reinterpret_cast<uintptr_t>(b)) & 15u) == 0;
}

template <bool Aligned>
PELOR_SSE2 inline __m128i loadI(const void* p)
{
    if constexpr (Aligned)
        return _mm_load_si128(static_cast<const __m128i*>(p));
    else
        return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

template <bool Aligned>
PELOR_SSE2 inline __m128 loadF(const float* p)
{
    if constexpr (Aligned)
        return _mm_load_ps(p);
    else
        return _mm_loadu_ps(p);
}

template <bool Aligned>
PELOR_SSE2 inline void storeI(void* p, __m128i v)
{
    if constexpr (Aligned)
        _mm_store_si128(static_cast<__m128i*>(p), v);
    else
        _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

template <bool Aligned>
PELOR_SSE2 inline void storeF(float* p, __m128 v)
{
    if constexpr (Aligned)
        _mm_store_ps(p, v);
    else
        _mm_storeu_ps(p, v);
}

// Runs Kernel::template pass<Aligned>(dst, src, i) for i = 0, 16, 32, ...
template <class Kernel>
PELOR_SSE2 inline int runRow(int count, void* dst, const void* src)
{
    const int n = count > 0 ? count & ~15 : 0;
    if (n == 0)
        return 0;
    if (aligned16(dst, src)) {
        for (int i = 0; i < n; i += 16)
            Kernel::template pass<true>(dst, src, i);
    } else {
        for (int i = 0; i < n; i += 16)
            Kernel::template pass<false>(dst, src, i);
    }
    return n;
}

// Float to a 32-bit integer for a destination of full value `full`: t = v x
// full, NaN and values below 0 give 0, values above full give full; in-range
// values round to nearest, ties to even.
PELOR_SSE2 inline __m128i floatToSaturatedInt(__m128 v, __m128 full)
{
    __m128 t = _mm_mul_ps(v, full);
    t = _mm_max_ps(t, _mm_setzero_ps()); // the second operand wins for NaN
    t = _mm_min_ps(t, full);
    return _mm_cvtps_epi32(t);
}

struct U8ToU16 {
    template <bool A>
    PELOR_SSE2 static void pass(void* dst, const void* src, int i)
    {
        const __m128i v = loadI<A>(static_cast<const uint8_t*>(src) + i);
        uint16_t* d = static_cast<uint16_t*>(dst) + i;
        storeI<A>(d, _mm_unpacklo_epi8(v, v));
        storeI<A>(d + 8, _mm_unpackhi_epi8(v, v));
    }
};

struct U8ToFloat {
    template <bool A>
    PELOR_SSE2 static void pass(void* dst, const void* src, int i)
    {
        const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
        const __m128i zero = _mm_setzero_si128();
        const __m128i v = loadI<A>(static_cast<const uint8_t*>(src) + i);
        const __m128i lo = _mm_unpacklo_epi8(v, zero);
        const __m128i hi = _mm_unpackhi_epi8(v, zero);
        float* d = static_cast<float*>(dst) + i;
        storeF<A>(d, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), scale));
        storeF<A>(d + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), scale));
        storeF<A>(d + 8, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), scale));
        storeF<A>(d + 12, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), scale));
    }
};

struct U16ToU8 {
    // (min(v + 127, 65535) x 65281) >> 24 equals (v + 127) / 257 for every v.
    PELOR_SSE2 static __m128i div257(__m128i v)
    {
        const __m128i x = _mm_adds_epu16(v, _mm_set1_epi16(127));
        return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(int16_t(65281))), 8);
    }
    template <bool A>
    PELOR_SSE2 static void pass(void* dst, const void* src, int i)
    {
        const uint16_t* s = static_cast<const uint16_t*>(src) + i;
        const __m128i a = div257(loadI<A>(s));
        const __m128i b = div257(loadI<A>(s + 8));
        storeI<A>(static_cast<uint8_t*>(dst) + i, _mm_packus_epi16(a, b));
    }
};

struct U16ToFloat {
    template <bool A>
    PELOR_SSE2 static void pass(void* dst, const void* src, int i)
    {
        const __m128 scale = _mm_set1_ps(1.0f / 65535.0f);
        const __m128i zero = _mm_setzero_si128();
        const uint16_t* s = static_cast<const uint16_t*>(src) + i;
        float* d = static_cast<float*>(dst) + i;
        for (int k = 0; k < 2; ++k) {
            const __m128i v = loadI<A>(s + 8 * k);
            storeF<A>(d + 8 * k, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, zero)), scale));
            storeF<A>(d + 8 * k + 4, _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, zero)), scale));
        }
    }
};

struct FloatToU8 {
    template <bool A>
    PELOR_SSE2 static void pass(void* dst, const void* src, int i)
    {
        const __m128 full = _mm_set1_ps(255.0f);
        const float* s = static_cast<const float*>(src) + i;
        const __m128i a = floatToSaturatedInt(loadF<A>(s), full);
        const __m128i b = floatToSaturatedInt(loadF<A>(s + 4), full);
        const __m128i c = floatToSaturatedInt(loadF<A>(s + 8), full);
        const __m128i d = floatToSaturatedInt(loadF<A>(s + 12), full);
        storeI<A>(static_cast<uint8_t*>(dst) + i, _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d)));
    }
};

struct FloatToU16 {
    // 0..65535 in 32 bits to 16 bits: SSE2 packs only with signed saturation,
    // so the values are shifted into the signed range and back.
    PELOR_SSE2 static __m128i pack(__m128i a, __m128i b)
    {
        const __m128i bias32 = _mm_set1_epi32(32768);
        const __m128i bias16 = _mm_set1_epi16(int16_t(0x8000));
        const __m128i p = _mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32));
        return _mm_xor_si128(p, bias16);
    }
    template <bool A>
    PELOR_SSE2 static void pass(void* dst, const void* src, int i)
    {
        const __m128 full = _mm_set1_ps(65535.0f);
        const float* s = static_cast<const float*>(src) + i;
        uint16_t* d = static_cast<uint16_t*>(dst) + i;
        storeI<A>(d, pack(floatToSaturatedInt(loadF<A>(s), full), floatToSaturatedInt(loadF<A>(s + 4), full)));
        storeI<A>(d + 8,
                  pack(floatToSaturatedInt(loadF<A>(s + 8), full), floatToSaturatedInt(loadF<A>(s + 12), full)));
    }
};

} // namespace

template <>
PELOR_SSE2 int convertRow<ElementType::UInt16, ElementType::UInt8>(int count, void* dst, const void* src)
{
    return runRow<U8ToU16>(count, dst, src);
}

template <>
PELOR_SSE2 int convertRow<ElementType::Float, ElementType::UInt8>(int count, void* dst, const void* src)
{
    return runRow<U8ToFloat>(count, dst, src);
}

template <>
PELOR_SSE2 int convertRow<ElementType::UInt8, ElementType::UInt16>(int count, void* dst, const void* src)
{
    return runRow<U16ToU8>(count, dst, src);
}

template <>
PELOR_SSE2 int convertRow<ElementType::Float, ElementType::UInt16>(int count, void* dst, const void* src)
{
    return runRow<U16ToFloat>(count, dst, src);
}

template <>
PELOR_SSE2 int convertRow<ElementType::UInt8, ElementType::Float>(int count, void* dst, const void* src)
{
    return runRow<FloatToU8>(count, dst, src);
}

template <>
PELOR_SSE2 int convertRow<ElementType::UInt16, ElementType::Float>(int count, void* dst, const void* src)
{
    return runRow<FloatToU16>(count, dst, src);
}

} // namespace Pelor::DataStorage::Simd
