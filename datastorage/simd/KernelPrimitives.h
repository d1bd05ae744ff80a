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
//   narrow16to8(x)     floor((x + 128) / 257), x 255 / 65535 to nearest
//                      (never an exact half)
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
#include <type_traits>

#define PELOR_SSE2 __attribute__((target("sse2")))
// A kernel's row function: every primitive, load, store and per-step body it
// calls is inlined into it (files with many instantiations otherwise exceed
// the inliner's growth limits and pass sample groups through memory).
#define PELOR_KERNEL_BODY __attribute__((flatten))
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
    return uint8_t((x + 128u) / 257u);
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

// Whether a call may take its aligned variant, whose results stream past the
// caches: every block 16-byte aligned and the destination none of the inputs.
// A kernel writing in place has just read the destination's lines into the
// caches, and streamed stores over cached lines are slow and uneven: an
// 8-bit multiply blend of 4096 x 4096 whole pixels in place took 71 to 324
// ms with them, 70 to 95 ms without; a float invert in place 10 to 14 ms
// against 7 to 9. In-place calls take the unaligned variant, whose loads and
// stores cost the same on aligned blocks.
template <class D, class... P>
inline bool streamable(const D* dst, const P*... inputs)
{
    return allAligned16(dst, inputs...) &&
           ((static_cast<const void*>(dst) != static_cast<const void*>(inputs)) && ...);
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

// How a kernel stores results of type T: aligned 16-bit and float results
// stream past the caches; 8-bit results are stored, which is faster for them
// (a streamed 8-bit multiply of 4096 x 4096 channels took about a sixth
// longer).
template <int T, bool Aligned>
inline constexpr Store kResultStore =
    !Aligned ? Store::Unaligned : (T == ElementType::UInt8 ? Store::Aligned : Store::Stream);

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

// Eight 16-bit elements: floor((a b + 32767) / 65535), in 16-bit lanes.
// With r = a b + 32767 (below 2^32), floor(r / 65535) equals
// (r + (r >> 16) + 1) >> 16: writing r = 65535 q + s, r >> 16 is q - 1 when
// s < q and q otherwise, so the sum is 65536 q + s + 1 - [s < q], whose high
// half is q. The 32-bit values are kept as a high and a low half, and each
// carry out of the low half is found by comparing the wrapping sum with the
// saturating one (equal, -1, when nothing carried).
PELOR_SSE2 inline __m128i mulDiv65535Words(__m128i a, __m128i b)
{
    const __m128i lo = _mm_mullo_epi16(a, b);
    const __m128i hi = _mm_mulhi_epu16(a, b);
    const __m128i bias = _mm_set1_epi16(32767);
    const __m128i two = _mm_set1_epi16(2);
    // r = a b + 32767: (hi + carry1 : lo1); h1 = (r >> 16) + 1 = hi + 2 - noCarry1.
    const __m128i lo1 = _mm_add_epi16(lo, bias);
    const __m128i noCarry1 = _mm_cmpeq_epi16(_mm_adds_epu16(lo, bias), lo1);
    const __m128i h1 = _mm_add_epi16(_mm_add_epi16(hi, two), noCarry1);
    // (r + (r >> 16) + 1) >> 16 = (r >> 16) + carry of (lo1 + h1) = h1 - noCarry2.
    const __m128i noCarry2 = _mm_cmpeq_epi16(_mm_adds_epu16(lo1, h1), _mm_add_epi16(lo1, h1));
    return _mm_add_epi16(h1, noCarry2);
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

// Two sets of eight 16-bit elements to sixteen bytes, floor((x + 128) / 257):
// (min(x + 128, 65535) x 65281) >> 24, equal for every x (t x 65281 / 2^24
// exceeds t / 257 by t / (257 x 2^24), less than 1 / 257, and x from 65408
// up gives 255 either way).
PELOR_SSE2 inline __m128i narrow16to8Words(__m128i x)
{
    const __m128i t = _mm_adds_epu16(x, _mm_set1_epi16(128));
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

// How the vector conversions round a value on the integer scale: to nearest
// with ties to even (the row converters, multiply, invert and interpolation
// kernels, whose scalar loops round so), or as the blend loops round
// (floatToInt: trunc(t + 0.5), an exact half up), for the kernels of the
// blend modes, whose results must not depend on which of the two paths a
// part's width chose.
enum class Rounding { TiesToEven, HalfUp };

// Four floats on the scale 0..full to 32-bit integers: saturated, NaN as 0,
// rounded by R.
template <Rounding R = Rounding::TiesToEven>
PELOR_SSE2 inline __m128i scaledToInt(__m128 t, __m128 full)
{
    if constexpr (R == Rounding::HalfUp)
        t = _mm_add_ps(t, _mm_set1_ps(0.5f));
    t = _mm_max_ps(t, _mm_setzero_ps()); // the second operand wins for NaN
    t = _mm_min_ps(t, full);
    if constexpr (R == Rounding::HalfUp)
        return _mm_cvttps_epi32(t);
    else
        return _mm_cvtps_epi32(t);
}

// Four 32-bit integers in 0..65535 each, twice, to eight 16-bit elements.
PELOR_SSE2 inline __m128i packUnsigned16(__m128i a, __m128i b)
{
    const __m128i bias32 = _mm_set1_epi32(32768);
    const __m128i p = _mm_packs_epi32(_mm_sub_epi32(a, bias32), _mm_sub_epi32(b, bias32));
    return _mm_xor_si128(p, _mm_set1_epi16(int16_t(0x8000)));
}

// Values already on the integer scale (0..255 or 0..65535) to sixteen bytes
// or eight 16-bit elements, saturated, NaN as 0, rounded by R.
template <Rounding R = Rounding::TiesToEven>
PELOR_SSE2 inline __m128i scaledTo8(const Lanes16& t)
{
    const __m128 full = _mm_set1_ps(255.0f);
    __m128i i[4];
    // Unrolled, so the four sets stay in registers rather than a stack array.
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        i[k] = scaledToInt<R>(t.q[k], full);
    return _mm_packus_epi16(_mm_packs_epi32(i[0], i[1]), _mm_packs_epi32(i[2], i[3]));
}

template <Rounding R = Rounding::TiesToEven>
PELOR_SSE2 inline __m128i scaledTo16(__m128 a, __m128 b)
{
    const __m128 full = _mm_set1_ps(65535.0f);
    return packUnsigned16(scaledToInt<R>(a, full), scaledToInt<R>(b, full));
}

// Unit-scale floats to sixteen bytes with floatTo8's rule (x 255, then as
// scaledTo8), or to eight 16-bit elements with floatTo16's; ties to even by
// default, as those two round.
template <Rounding R = Rounding::TiesToEven>
PELOR_SSE2 inline __m128i floatTo8(const Lanes16& v)
{
    const __m128 full = _mm_set1_ps(255.0f);
    Lanes16 t;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        t.q[k] = _mm_mul_ps(v.q[k], full);
    return scaledTo8<R>(t);
}

template <Rounding R = Rounding::TiesToEven>
PELOR_SSE2 inline __m128i floatTo16(__m128 a, __m128 b)
{
    const __m128 full = _mm_set1_ps(65535.0f);
    return scaledTo16<R>(_mm_mul_ps(a, full), _mm_mul_ps(b, full));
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
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            storeFloats<S>(p + 4 * k, v.q[k]);
    }
}

// ---------------------------------------------------------------------------
// Sixteen samples of one type in registers, and the sample-type conversions
// between such groups. Kernels that bring their inputs to a working
// precision, compute there and bring the result to the destination type
// (multiply, invert, the row converters) are written over these three steps.

template <int Code>
struct Samples16;

// 8-bit: one register of sixteen bytes.
template <>
struct Samples16<ElementType::UInt8> {
    __m128i v;
};

// 16-bit: samples 0..7 and 8..15, eight 16-bit elements each.
template <>
struct Samples16<ElementType::UInt16> {
    __m128i lo, hi;
};

// float: four sets of four floats.
template <>
struct Samples16<ElementType::Float> {
    Lanes16 f;
};

template <int Code, bool Aligned>
PELOR_SSE2 inline Samples16<Code> loadSamples(const SampleOf<Code>* p)
{
    if constexpr (Code == ElementType::UInt8) {
        return {loadBits<Aligned>(p)};
    } else if constexpr (Code == ElementType::UInt16) {
        return {loadBits<Aligned>(p), loadBits<Aligned>(p + 8)};
    } else {
        return {{{loadFloats<Aligned>(p), loadFloats<Aligned>(p + 4), loadFloats<Aligned>(p + 8),
                  loadFloats<Aligned>(p + 12)}}};
    }
}

template <int Code, Store S>
PELOR_SSE2 inline void storeSamples(SampleOf<Code>* p, const Samples16<Code>& s)
{
    if constexpr (Code == ElementType::UInt8) {
        storeBits<S>(p, s.v);
    } else if constexpr (Code == ElementType::UInt16) {
        storeBits<S>(p, s.lo);
        storeBits<S>(p + 8, s.hi);
    } else {
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            storeFloats<S>(p + 4 * k, s.f.q[k]);
    }
}

// From type From to type To by the primitives: widen8to16, narrow16to8,
// u8ToFloat, u16ToFloat, floatTo8, floatTo16 (saturating, rounded by R), or
// unchanged.
template <int To, int From, Rounding R = Rounding::TiesToEven>
PELOR_SSE2 inline Samples16<To> convertSamples(const Samples16<From>& s)
{
    constexpr int U8 = ElementType::UInt8;
    constexpr int U16 = ElementType::UInt16;
    if constexpr (To == From) {
        return s;
    } else if constexpr (To == U8 && From == U16) {
        return {narrow16to8(s.lo, s.hi)};
    } else if constexpr (To == U8) {
        return {floatTo8<R>(s.f)};
    } else if constexpr (To == U16 && From == U8) {
        return {widen8to16Low(s.v), widen8to16High(s.v)};
    } else if constexpr (To == U16) {
        return {floatTo16<R>(s.f.q[0], s.f.q[1]), floatTo16<R>(s.f.q[2], s.f.q[3])};
    } else if constexpr (From == U8) {
        return {u8ToFloat(s.v)};
    } else {
        return {{{u16ToFloatLow(s.lo), u16ToFloatHigh(s.lo), u16ToFloatLow(s.hi), u16ToFloatHigh(s.hi)}}};
    }
}

// Sixteen samples of type Code at p, brought to type To (a float into an
// integer type rounded by R).
template <int To, int Code, bool Aligned, Rounding R = Rounding::TiesToEven>
PELOR_SSE2 inline Samples16<To> loadSamplesAs(const SampleOf<Code>* p)
{
    return convertSamples<To, Code, R>(loadSamples<Code, Aligned>(p));
}

// The normalised product of two groups in one working precision: mulDiv255,
// mulDiv65535 or the single-precision product.
template <int W>
PELOR_SSE2 inline Samples16<W> mulSamples(const Samples16<W>& a, const Samples16<W>& b)
{
    if constexpr (W == ElementType::UInt8) {
        return {mulDiv255Bytes(a.v, b.v)};
    } else if constexpr (W == ElementType::UInt16) {
        return {mulDiv65535Words(a.lo, b.lo), mulDiv65535Words(a.hi, b.hi)};
    } else {
        Samples16<W> r;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k)
            r.f.q[k] = _mm_mul_ps(a.f.q[k], b.f.q[k]);
        return r;
    }
}

// The row loop of the tile kernels: for every row of the part (size[1]
// rows, none when 0 or negative), run step(offset) at offsets r 64 + i for
// i = 0, 16, ... below the width. Returns the row counter left over (0, or
// the height when that is 0 or negative).
template <class Step>
PELOR_SSE2 inline int forEachStep(const int size[2], int step, Step&& f)
{
    int rows = size[1];
    if (rows <= 0)
        return rows;
    for (long row = 0; rows > 0; --rows, row += kTileRowStride)
        for (int i = 0; i < size[0]; i += step)
            f(row + i);
    return rows;
}

// ---------------------------------------------------------------------------
// Division of a sum by 255 or 65535: the interpolation kernels divide a whole
// sum of two products, not one product.

// Eight 16-bit elements t (t + 127 within 16 bits): floor((t + 127) / 255),
// the high half of (t + 127) x 32897 shifted right by 7.
PELOR_SSE2 inline __m128i div255Words(__m128i t)
{
    const __m128i r = _mm_add_epi16(t, _mm_set1_epi16(127));
    return _mm_srli_epi16(_mm_mulhi_epu16(r, _mm_set1_epi16(int16_t(32897))), 7);
}

// Two sets of four 32-bit sums x (each at most 65535 x 65535 + 32767, the
// rounding bias included) to eight 16-bit elements floor(x / 65535), as the
// high halves of x + (x >> 16) + 1 (exact for every such x; checked over the
// whole range).
PELOR_SSE2 inline __m128i div65535Sums(__m128i x0, __m128i x1)
{
    const __m128i one = _mm_set1_epi32(1);
    const __m128i y0 = _mm_add_epi32(_mm_add_epi32(x0, _mm_srli_epi32(x0, 16)), one);
    const __m128i y1 = _mm_add_epi32(_mm_add_epi32(x1, _mm_srli_epi32(x1, 16)), one);
    // The quotients fit 16 bits: the arithmetic shift keeps their bits and
    // the signed pack then takes them unchanged.
    return _mm_packs_epi32(_mm_srai_epi32(y0, 16), _mm_srai_epi32(y1, 16));
}

// ---------------------------------------------------------------------------
// One value in all sixteen samples, and the choice of the memory variant.

// Sixteen copies of v, a value of type Code (a kernel's weight or opacity).
template <int Code>
PELOR_SSE2 inline Samples16<Code> broadcastSamples(SampleOf<Code> v)
{
    if constexpr (Code == ElementType::UInt8) {
        return {_mm_set1_epi8(char(v))};
    } else if constexpr (Code == ElementType::UInt16) {
        const __m128i r = _mm_set1_epi16(int16_t(v));
        return {r, r};
    } else {
        const __m128 r = _mm_set1_ps(v);
        return {{{r, r, r, r}}};
    }
}

// The store of a variant: streaming for aligned blocks, else unaligned.
template <bool Aligned>
inline constexpr Store kVariantStore = Aligned ? Store::Stream : Store::Unaligned;

// Runs body(std::true_type{}) when the call may stream (streamable(): every
// block 16-byte aligned, the destination none of the inputs; aligned loads,
// kVariantStore<true> stores) and then fences the streamed stores; otherwise
// body(std::false_type{}). Returns what body returns.
template <class Body>
PELOR_SSE2 inline auto byAlignment(bool aligned, Body&& body)
{
    if (aligned) {
        auto r = body(std::true_type{});
        storeFence();
        return r;
    }
    return body(std::false_type{});
}

} // namespace Pelor::DataStorage::Simd
