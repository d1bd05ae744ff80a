#pragma once

// What every vector kernel of the per-tile operations and blend families
// shares: the target attributes, the sample-type traits, aligned and
// unaligned loads and stores, the store fence, and the exact arithmetic
// primitives in scalar and vector form.
//
// Kernels run on 16 samples per step. Tile rows are 64 elements apart in
// every buffer, whatever the sample type; a tile part whose rows are all full
// width arrives as one row of 64 x height samples, so a kernel accepts any
// width that is a multiple of 16.
//
// Exact results of the primitives (a, b, x are sample values):
//   mulDiv255(a, b)    floor((a b + 127) / 255), a b / 255 to nearest
//   mulDiv65535(a, b)  floor((a b + 32767) / 65535)
//   widen8to16(x)      x 257
//   narrow16to8(x)     floor((x + 127) / 257), which rounds x = 257 k + 129
//                      down to k
//   floatTo8(x)        x 255 in single precision, saturated to 0..255 with
//                      NaN as 0, then rounded to nearest with ties to even
//   floatTo16(x)       the same on 0..65535
//   u8ToFloat(x)       x times the float nearest 1/255 (bits 0x3B808081)
//   u16ToFloat(x)      x times the float nearest 1/65535 (bits 0x37800080)
// The scalar loops of the operations round a float by adding 0.5 and
// truncating, so a kernel and its loop differ only at exact halves.
//
// Every kernel is compiled for SSE2 by its function attribute (x86-64's
// baseline); kernels that use an SSSE3 instruction carry PELOR_SSSE3 and run
// only when Simd::hasSSSE3() reports it.

#include "datastorage/core/ElementTypes.h"

#include <emmintrin.h>

#include <cmath>
#include <cstdint>

#define PELOR_SSE2 __attribute__((target("sse2")))
#define PELOR_SSSE3 __attribute__((target("ssse3")))

namespace Pelor::DataStorage::Simd {

// ---------------------------------------------------------------------------
// Sample-type traits

template <int Code>
struct SampleTraits;

template <>
struct SampleTraits<ElementType::UInt8> {
    using Type = uint8_t;
    static constexpr float kFull = 255.0f;
};

template <>
struct SampleTraits<ElementType::UInt16> {
    using Type = uint16_t;
    static constexpr float kFull = 65535.0f;
};

template <>
struct SampleTraits<ElementType::Float> {
    using Type = float;
    static constexpr float kFull = 1.0f;
};

template <int Code>
using SampleOf = typename SampleTraits<Code>::Type;

// Elements between the starts of two tile rows, in every buffer.
inline constexpr int kTileRowStride = 64;

// The float nearest 1/255 and the float nearest 1/65535.
inline constexpr float kInv255 = 1.0f / 255.0f;     // 0x3B808081
inline constexpr float kInv65535 = 1.0f / 65535.0f; // 0x37800080

// ---------------------------------------------------------------------------
// Scalar forms

constexpr uint8_t mulDiv255(unsigned a, unsigned b)
{
    return uint8_t((a * b + 127u) / 255u);
}

constexpr uint16_t mulDiv65535(unsigned a, unsigned b)
{
    return uint16_t((uint64_t(a) * b + 32767u) / 65535u);
}

constexpr uint16_t widen8to16(unsigned x)
{
    return uint16_t(x * 257u);
}

constexpr uint8_t narrow16to8(unsigned x)
{
    return uint8_t((x + 127u) / 257u);
}

// t on the scale 0..full, saturated, NaN as 0, ties to even.
inline int32_t scaledToInt(float t, float full)
{
    if (!(t > 0.0f))
        return 0;
    if (t >= full)
        return int32_t(full);
    return int32_t(std::nearbyint(t));
}

inline uint8_t floatTo8(float x)
{
    return uint8_t(scaledToInt(x * 255.0f, 255.0f));
}

inline uint16_t floatTo16(float x)
{
    return uint16_t(scaledToInt(x * 65535.0f, 65535.0f));
}

inline float u8ToFloat(unsigned x)
{
    return float(x) * kInv255;
}

inline float u16ToFloat(unsigned x)
{
    return float(x) * kInv65535;
}

// ---------------------------------------------------------------------------
// Memory access

template <class... P>
inline bool allAligned16(const P*... p)
{
    return ((reinterpret_cast<uintptr_t>(p) | ...) & 15u) == 0;
}

template <bool Aligned>
PELOR_SSE2 inline __m128i loadBits(const void* p)
{
    if constexpr (Aligned)
        return _mm_load_si128(static_cast<const __m128i*>(p));
    else
        return _mm_loadu_si128(static_cast<const __m128i*>(p));
}

template <bool Aligned>
PELOR_SSE2 inline __m128 loadFloats(const float* p)
{
    if constexpr (Aligned)
        return _mm_load_ps(p);
    else
        return _mm_loadu_ps(p);
}

// Stores: an aligned variant may stream past the caches; a call that streamed
// ends with storeFence() so another thread sees the tile once it is handed on.
enum class Store { Unaligned, Aligned, Stream };

template <Store S>
PELOR_SSE2 inline void storeBits(void* p, __m128i v)
{
    if constexpr (S == Store::Stream)
        _mm_stream_si128(static_cast<__m128i*>(p), v);
    else if constexpr (S == Store::Aligned)
        _mm_store_si128(static_cast<__m128i*>(p), v);
    else
        _mm_storeu_si128(static_cast<__m128i*>(p), v);
}

template <Store S>
PELOR_SSE2 inline void storeFloats(float* p, __m128 v)
{
    if constexpr (S == Store::Stream)
        _mm_stream_ps(p, v);
    else if constexpr (S == Store::Aligned)
        _mm_store_ps(p, v);
    else
        _mm_storeu_ps(p, v);
}

PELOR_SSE2 inline void storeFence()
{
    _mm_sfence();
}

// ---------------------------------------------------------------------------
// Vector forms of the integer primitives

// Eight 16-bit elements holding 0..255 each: floor((a b + 127) / 255), as
// the high half of (a b + 127) x 32897 shifted right by 7.
PELOR_SSE2 inline __m128i mulDiv255Words(__m128i a, __m128i b)
{
    const __m128i t = _mm_add_epi16(_mm_mullo_epi16(a, b), _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(int16_t(32897))), 7);
}

// Sixteen bytes: the even and the odd bytes as two sets of 16-bit elements.
PELOR_SSE2 inline __m128i mulDiv255Bytes(__m128i a, __m128i b)
{
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i even = mulDiv255Words(_mm_and_si128(a, low), _mm_and_si128(b, low));
    const __m128i odd = mulDiv255Words(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
    return _mm_or_si128(even, _mm_slli_epi16(odd, 8));
}

// r = a b + 32767 in unsigned 32 bits, then
// (r + (r >> 16) + (((r & 0xFFFF) + (r >> 15)) >> 16)) >> 16 = floor(r / 65535).
PELOR_SSE2 inline __m128i div65535Dwords(__m128i r)
{
    const __m128i lowMask = _mm_set1_epi32(0xFFFF);
    const __m128i inner = _mm_srli_epi32(_mm_add_epi32(_mm_and_si128(r, lowMask), _mm_srli_epi32(r, 15)), 16);
    return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(r, _mm_srli_epi32(r, 16)), inner), 16);
}

// Eight 16-bit elements: floor((a b + 32767) / 65535).
PELOR_SSE2 inline __m128i mulDiv65535Words(__m128i a, __m128i b)
{
    const __m128i lo = _mm_mullo_epi16(a, b);
    const __m128i hi = _mm_mulhi_epu16(a, b);
    const __m128i bias = _mm_set1_epi32(32767);
    __m128i p0 = div65535Dwords(_mm_add_epi32(_mm_unpacklo_epi16(lo, hi), bias));
    __m128i p1 = div65535Dwords(_mm_add_epi32(_mm_unpackhi_epi16(lo, hi), bias));
    // Results fit 16 bits: shift into the signed range to pack, and back.
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(p0, bias32), _mm_sub_epi32(p1, bias32));
    return _mm_xor_si128(packed, _mm_set1_epi16(int16_t(0x8000)));
}

// Bytes to 16-bit elements x 257: the low and the high eight bytes.
PELOR_SSE2 inline __m128i widen8to16Low(__m128i v)
{
    return _mm_unpacklo_epi8(v, v);
}

PELOR_SSE2 inline __m128i widen8to16High(__m128i v)
{
    return _mm_unpackhi_epi8(v, v);
}

// Two sets of eight 16-bit elements to sixteen bytes, floor((x + 127) / 257):
// (min(x + 127, 65535) x 65281) >> 24, equal for every x.
PELOR_SSE2 inline __m128i narrow16to8Words(__m128i x)
{
    const __m128i t = _mm_adds_epu16(x, _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(t, _mm_set1_epi16(int16_t(65281))), 8);
}

PELOR_SSE2 inline __m128i narrow16to8(__m128i a, __m128i b)
{
    return _mm_packus_epi16(narrow16to8Words(a), narrow16to8Words(b));
}

// ---------------------------------------------------------------------------
// Float lanes: sixteen samples as four sets of four floats

struct Lanes16 {
    __m128 q[4];
};

// Four floats on the scale 0..full to 32-bit integers: saturated, NaN as 0,
// ties to even.
PELOR_SSE2 inline __m128i scaledToInt(__m128 t, __m128 full)
{
    t = _mm_max_ps(t, _mm_setzero_ps()); // the second operand wins for NaN
    t = _mm_min_ps(t, full);
    return _mm_cvtps_epi32(t);
}

// Four 32-bit integers in 0..65535 each, twice, to eight 16-bit elements.
PELOR_SSE2 inline __m128i packUnsigned16(__m128i a, __m128i b)
{
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i p = _mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32));
    return _mm_xor_si128(p, _mm_set1_epi16(int16_t(0x8000)));
}

// Sixteen floats to sixteen bytes with floatTo8's rule.
PELOR_SSE2 inline __m128i floatTo8(const Lanes16& v)
{
    const __m128 full = _mm_set1_ps(255.0f);
    __m128i i[4];
    for (int k = 0; k < 4; ++k)
        i[k] = scaledToInt(_mm_mul_ps(v.q[k], full), full);
    return _mm_packus_epi16(_mm_packs_epi32(i[0], i[1]), _mm_packs_epi32(i[2], i[3]));
}

// Eight floats to eight 16-bit elements with floatTo16's rule.
PELOR_SSE2 inline __m128i floatTo16(__m128 a, __m128 b)
{
    const __m128 full = _mm_set1_ps(65535.0f);
    return packUnsigned16(scaledToInt(_mm_mul_ps(a, full), full), scaledToInt(_mm_mul_ps(b, full), full));
}

// Values already on the integer scale (0..255 or 0..65535), rounded the same way.
PELOR_SSE2 inline __m128i scaledTo8(const Lanes16& t)
{
    const __m128 full = _mm_set1_ps(255.0f);
    __m128i i[4];
    for (int k = 0; k < 4; ++k)
        i[k] = scaledToInt(t.q[k], full);
    return _mm_packus_epi16(_mm_packs_epi32(i[0], i[1]), _mm_packs_epi32(i[2], i[3]));
}

PELOR_SSE2 inline __m128i scaledTo16(__m128 a, __m128 b)
{
    const __m128 full = _mm_set1_ps(65535.0f);
    return packUnsigned16(scaledToInt(a, full), scaledToInt(b, full));
}

// Sixteen bytes to floats: each times kInv255.
PELOR_SSE2 inline Lanes16 u8ToFloat(__m128i v)
{
    const __m128 k = _mm_set1_ps(kInv255);
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(v, zero);
    const __m128i hi = _mm_unpackhi_epi8(v, zero);
    return {{_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero)), k),
             _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero)), k),
             _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero)), k),
             _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero)), k)}};
}

// Eight 16-bit elements to floats: each times kInv65535 (low four, high four).
PELOR_SSE2 inline __m128 u16ToFloatLow(__m128i v)
{
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(v, _mm_setzero_si128())), _mm_set1_ps(kInv65535));
}

PELOR_SSE2 inline __m128 u16ToFloatHigh(__m128i v)
{
    return _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(v, _mm_setzero_si128())), _mm_set1_ps(kInv65535));
}

// Sixteen samples of type Code starting at p, as floats on 0..1 (floats as
// they are).
template <int Code, bool Aligned>
PELOR_SSE2 inline Lanes16 loadLanes(const SampleOf<Code>* p)
{
    if constexpr (Code == ElementType::UInt8) {
        return u8ToFloat(loadBits<Aligned>(p));
    } else if constexpr (Code == ElementType::UInt16) {
        const __m128i a = loadBits<Aligned>(p);
        const __m128i b = loadBits<Aligned>(p + 8);
        return {{u16ToFloatLow(a), u16ToFloatHigh(a), u16ToFloatLow(b), u16ToFloatHigh(b)}};
    } else {
        return {{loadFloats<Aligned>(p), loadFloats<Aligned>(p + 4), loadFloats<Aligned>(p + 8),
                 loadFloats<Aligned>(p + 12)}};
    }
}

// Sixteen floats on 0..1 stored as type Code: integers by floatTo8 or
// floatTo16, floats as they are.
template <int Code, Store S>
PELOR_SSE2 inline void storeLanes(SampleOf<Code>* p, const Lanes16& v)
{
    if constexpr (Code == ElementType::UInt8) {
        storeBits<S>(p, floatTo8(v));
    } else if constexpr (Code == ElementType::UInt16) {
        storeBits<S>(p, floatTo16(v.q[0], v.q[1]));
        storeBits<S>(p + 8, floatTo16(v.q[2], v.q[3]));
    } else {
        for (int k = 0; k < 4; ++k)
            storeFloats<S>(p + 4 * k, v.q[k]);
    }
}

} // namespace Pelor::DataStorage::Simd
