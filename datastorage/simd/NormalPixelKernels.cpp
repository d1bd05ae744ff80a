// The normal blend of whole pixels in 256-bit vectors: sixteen samples a
// step as two sets of eight floats, the alpha sum shared by every channel.

#include "datastorage/simd/NormalPixelKernels.h"

#include "datastorage/simd/Avx2Lines.h"
#include "datastorage/simd/KernelPrimitives.h"

#include <type_traits>

namespace Pelor::DataStorage::Simd {

namespace NormalPixelKernel {

// Sixteen samples as floats: samples 0..7 and 8..15.
struct Lanes {
    __m256 lo, hi;
};

template <int T>
PELOR_AVX2 inline Lanes loadUnit(const SampleOf<T>* p)
{
    if constexpr (T == ElementType::UInt8) {
        const __m256 k = _mm256_set1_ps(kInv255);
        const __m128i lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + 8));
        return {_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(lo)), k),
                _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(hi)), k)};
    } else if constexpr (T == ElementType::UInt16) {
        const __m256 k = _mm256_set1_ps(kInv65535);
        const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
        return {_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(lo)), k),
                _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(hi)), k)};
    } else {
        return {_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8)};
    }
}

// Sixteen samples as stored, in the width of their type.
template <int T>
struct Raw;
template <>
struct Raw<ElementType::UInt8> {
    __m128i v;
};
template <>
struct Raw<ElementType::UInt16> {
    __m256i v;
};
template <>
struct Raw<ElementType::Float> {
    __m256 lo, hi;
};

template <int T>
PELOR_AVX2 inline Raw<T> loadRaw(const SampleOf<T>* p)
{
    if constexpr (T == ElementType::UInt8)
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))};
    else if constexpr (T == ElementType::UInt16)
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))};
    else
        return {_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8)};
}

template <int T, bool Stream>
PELOR_AVX2 inline void storeRaw(SampleOf<T>* p, const Raw<T>& r)
{
    if constexpr (T == ElementType::UInt8) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r.v);
    } else if constexpr (T == ElementType::UInt16) {
        if constexpr (Stream)
            _mm256_stream_si256(reinterpret_cast<__m256i*>(p), r.v);
        else
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), r.v);
    } else if constexpr (Stream) {
        _mm256_stream_ps(p, r.lo);
        _mm256_stream_ps(p + 8, r.hi);
    } else {
        _mm256_storeu_ps(p, r.lo);
        _mm256_storeu_ps(p + 8, r.hi);
    }
}

// Two sets of eight 32-bit integers (samples 0..7 and 8..15) to sixteen
// bytes by the packs' saturation (signed to 16 bits, then unsigned, or for
// lane masks signed, to 8 bits), or to sixteen 16-bit elements (unsigned).
// The in-lane packs leave the samples in the order 0-3, 8-11 | 4-7, 12-15,
// which one permutation puts back.
template <bool SignedBytes>
PELOR_AVX2 inline __m128i packBytes(__m256i lo, __m256i hi)
{
    const __m256i words = _mm256_packs_epi32(lo, hi);
    const __m256i bytes = SignedBytes ? _mm256_packs_epi16(words, words) : _mm256_packus_epi16(words, words);
    return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)));
}

PELOR_AVX2 inline __m256i packWords(__m256i lo, __m256i hi)
{
    return _mm256_permute4x64_epi64(_mm256_packus_epi32(lo, hi), 0xD8);
}

// Values on the result's scale as samples: floats capped to 0..1 with NaN as
// 0; integers by trunc(v + 0.5). Integer samples and weights within
// 0..1 keep every alpha sum and quotient within 0 .. full + a few units in
// the last place, where the rounding and the packs' saturation give what the
// saturating conversions give, so integers skip the clamps (lanes whose sum
// is 0 give a NaN here, which the caller replaces).
template <int T>
PELOR_AVX2 inline Raw<T> toSamples(const Lanes& v)
{
    if constexpr (T == ElementType::Float) {
        const __m256 zero = _mm256_setzero_ps();
        const __m256 one = _mm256_set1_ps(1.0f);
        return {_mm256_min_ps(_mm256_max_ps(v.lo, zero), one), _mm256_min_ps(_mm256_max_ps(v.hi, zero), one)};
    } else {
        // trunc(v + 0.5), the scalar loops' rounding (exact halves up).
        const __m256 half = _mm256_set1_ps(0.5f);
        const __m256i lo = _mm256_cvttps_epi32(_mm256_add_ps(v.lo, half));
        const __m256i hi = _mm256_cvttps_epi32(_mm256_add_ps(v.hi, half));
        if constexpr (T == ElementType::UInt8)
            return {packBytes<false>(lo, hi)};
        else
            return {packWords(lo, hi)};
    }
}

// The lane masks narrowed to the samples' width.
template <int T>
PELOR_AVX2 inline Raw<T> toMask(const Lanes& m)
{
    if constexpr (T == ElementType::Float) {
        return {m.lo, m.hi};
    } else {
        const __m256i lo = _mm256_castps_si256(m.lo);
        const __m256i hi = _mm256_castps_si256(m.hi);
        if constexpr (T == ElementType::UInt8)
            return {packBytes<true>(lo, hi)};
        else
            return {_mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8)};
    }
}

// kept where mask is set, else value.
template <int T>
PELOR_AVX2 inline Raw<T> select(const Raw<T>& mask, const Raw<T>& kept, const Raw<T>& value)
{
    if constexpr (T == ElementType::UInt8)
        return {_mm_blendv_epi8(value.v, kept.v, mask.v)};
    else if constexpr (T == ElementType::UInt16)
        return {_mm256_blendv_epi8(value.v, kept.v, mask.v)};
    else
        return {_mm256_blendv_ps(value.lo, kept.lo, mask.lo), _mm256_blendv_ps(value.hi, kept.hi, mask.hi)};
}

// The alpha union as its kernels store it: integers by floatTo8 or
// floatTo16, floats unchanged.
template <int T>
PELOR_AVX2 inline Raw<T> toAlpha(const Lanes& u)
{
    if constexpr (T == ElementType::Float) {
        return {u.lo, u.hi};
    } else {
        const __m256 full = _mm256_set1_ps(SampleTraits<T>::kFull);
        return toSamples<T>({_mm256_mul_ps(u.lo, full), _mm256_mul_ps(u.hi, full)});
    }
}

// Eight-bit samples 32 at a time, as four sets of eight floats: set j holds
// the samples j, j + 4, ..., j + 28, byte j of each of the eight 32-bit
// elements of one 32-byte load. The sets come by masking and one shift, not
// by shuffles (the widening shuffles share two of the four vector pipes with
// the products): set j is masked in place, so its integers are v 256^j, exact
// in a float, and its scale k8 / 256^j, an exact power-of-two multiple of k8,
// makes every product the float nearest v k8, what loadUnit gives; set 3 is
// shifted down, as its byte would read as a sign. The results go back by the
// same positions (shifts and ors), so no lane order changes.
struct Quads {
    __m256 v[4];
};

struct QuadBytes {
    __m256i raw;   // the 32 bytes as loaded
    __m256i v[4];  // set j: byte j of each element, in place (set 3 shifted down)
};

PELOR_AVX2 inline QuadBytes loadQuadBytes(const uint8_t* p)
{
    QuadBytes q;
    q.raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    q.v[0] = _mm256_and_si256(q.raw, _mm256_set1_epi32(0xFF));
    q.v[1] = _mm256_and_si256(q.raw, _mm256_set1_epi32(0xFF00));
    q.v[2] = _mm256_and_si256(q.raw, _mm256_set1_epi32(0xFF0000));
    q.v[3] = _mm256_srli_epi32(q.raw, 24);
    return q;
}

PELOR_AVX2 inline Quads toUnits(const QuadBytes& q)
{
    // k8, k8 / 2^8, k8 / 2^16, k8: set j's integers carry the factor 2^(8j)
    // (but set 3, shifted down).
    const __m256 k0 = _mm256_set1_ps(kInv255);
    const __m256 k1 = _mm256_set1_ps(kInv255 / 256.0f);
    const __m256 k2 = _mm256_set1_ps(kInv255 / 65536.0f);
    return {{_mm256_mul_ps(_mm256_cvtepi32_ps(q.v[0]), k0), _mm256_mul_ps(_mm256_cvtepi32_ps(q.v[1]), k1),
             _mm256_mul_ps(_mm256_cvtepi32_ps(q.v[2]), k2), _mm256_mul_ps(_mm256_cvtepi32_ps(q.v[3]), k0)}};
}

PELOR_AVX2 inline Quads loadQuads(const uint8_t* p)
{
    return toUnits(loadQuadBytes(p));
}

// Integers of 0..255 in the four sets back into 32 bytes.
PELOR_AVX2 inline __m256i joinQuads(const __m256i r[4])
{
    const __m256i low = _mm256_or_si256(r[0], _mm256_slli_epi32(r[1], 8));
    const __m256i high = _mm256_or_si256(_mm256_slli_epi32(r[2], 16), _mm256_slli_epi32(r[3], 24));
    return _mm256_or_si256(low, high);
}

// trunc(v x 255 + 0.5), the loops' rounding, as toSamples rounds 8-bit
// results.
PELOR_AVX2 inline __m256i roundByte(__m256 v)
{
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), _mm256_set1_ps(0.5f)));
}

// Steps of 32 samples of an 8-bit composite: what two 16-sample steps of
// compositeRows give. With every sample and the weight within 0..1 each
// numerator stays within its alpha sum but for a few units in the last place
// (both are sums of the same non-negative terms, the numerator's scaled by
// colours of at most 1), so every rounded result of a sample that is not
// empty lies in 0..255, which the packs of the 16-sample step leave as it is;
// the empty ones, whose quotient is 0 / 0, take their x1 before the sets are
// joined.
//
// A step runs in two halves a step apart: the first computes the quotients
// of one group, the second rounds and stores those of the group before. The
// chain from the samples to a stored result (widening, products, division,
// rounding) is longer than the processor's window of a step holds, so the
// halves of neighbouring groups overlap only when the program orders them so.
constexpr int kMaxByteChannels = 8;

struct ByteStage {
    __m256 q[kMaxByteChannels][4]; // the quotients n / u, set by set
    __m256i x1[kMaxByteChannels];  // the backdrop bytes, for the empty samples
    __m256 empty[4];
    unsigned emptyBits;
};

template <bool PerSample, int Channels>
PELOR_AVX2 inline void quotientBytes32(int channels, const uint8_t* const r1[], const uint8_t* const r2[],
                                       const uint8_t* q1, const uint8_t* q2, uint8_t* da, int o, __m256 w,
                                       __m256 complement, ByteStage& stage)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const Quads alpha1 = loadQuads(q1 + o);
    Quads s{{w, w, w, w}};
    if constexpr (PerSample) {
        const Quads alpha2 = loadQuads(q2 + o);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j)
            s.v[j] = _mm256_mul_ps(alpha2.v[j], w);
    }
    Quads u, rest;
    unsigned emptyBits = 0;
#pragma GCC unroll 4
    for (int j = 0; j < 4; ++j) {
        u.v[j] = _mm256_sub_ps(_mm256_add_ps(alpha1.v[j], s.v[j]), _mm256_mul_ps(alpha1.v[j], s.v[j]));
        stage.empty[j] = _mm256_cmp_ps(u.v[j], zero, _CMP_EQ_OQ);
        emptyBits |= unsigned(_mm256_movemask_ps(stage.empty[j])) << (8 * j);
        rest.v[j] = PerSample ? _mm256_sub_ps(one, s.v[j]) : complement;
    }
    stage.emptyBits = emptyBits;
    if (da) {
        const __m256i r[4] = {roundByte(u.v[0]), roundByte(u.v[1]), roundByte(u.v[2]), roundByte(u.v[3])};
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(da + o), joinQuads(r));
    }
#pragma GCC unroll 8
    for (int c = 0; c < (Channels > 0 ? Channels : channels); ++c) {
        const QuadBytes b1 = loadQuadBytes(r1[c] + o);
        stage.x1[c] = b1.raw;
        if (emptyBits == 0xFFFFFFFFu)
            continue;
        const Quads c1 = toUnits(b1);
        const Quads c2 = loadQuads(r2[c] + o);
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) {
            const __m256 n = _mm256_add_ps(_mm256_mul_ps(rest.v[j], _mm256_mul_ps(alpha1.v[j], c1.v[j])),
                                           _mm256_mul_ps(c2.v[j], s.v[j]));
            stage.q[c][j] = _mm256_div_ps(n, u.v[j]);
        }
    }
}

template <int Channels>
PELOR_AVX2 inline void storeBytes32(int channels, uint8_t* const d[], int o, const ByteStage& stage)
{
    const unsigned emptyBits = stage.emptyBits;
#pragma GCC unroll 8
    for (int c = 0; c < (Channels > 0 ? Channels : channels); ++c) {
        if (emptyBits == 0xFFFFFFFFu) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d[c] + o), stage.x1[c]);
            continue;
        }
        __m256i r[4];
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j)
            r[j] = roundByte(stage.q[c][j]);
        if (emptyBits != 0) {
            // x1 in the empty samples: its bytes j of each element, shifted
            // down.
            const __m256i mask = _mm256_set1_epi32(0xFF);
            const __m256i raw = stage.x1[c];
            const __m256i kept[4] = {_mm256_and_si256(raw, mask), _mm256_and_si256(_mm256_srli_epi32(raw, 8), mask),
                                     _mm256_and_si256(_mm256_srli_epi32(raw, 16), mask), _mm256_srli_epi32(raw, 24)};
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j)
                r[j] = _mm256_castps_si256(
                    _mm256_blendv_ps(_mm256_castsi256_ps(r[j]), _mm256_castsi256_ps(kept[j]), stage.empty[j]));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d[c] + o), joinQuads(r));
    }
}

// The 32-sample steps of one row from `o` on; returns where they ended.
template <bool PerSample, int Channels>
PELOR_AVX2 inline int compositeBytesRow(int width, int channels, uint8_t* const d[], const uint8_t* const r1[],
                                        const uint8_t* const r2[], const uint8_t* q1, const uint8_t* q2,
                                        uint8_t* da, __m256 w, __m256 complement)
{
    if (width < 32)
        return 0;
    ByteStage stages[2];
    quotientBytes32<PerSample, Channels>(channels, r1, r2, q1, q2, da, 0, w, complement, stages[0]);
    int o = 32;
    for (; o + 32 <= width; o += 32) {
        ByteStage& next = stages[(o >> 5) & 1];
        quotientBytes32<PerSample, Channels>(channels, r1, r2, q1, q2, da, o, w, complement, next);
        storeBytes32<Channels>(channels, d, o - 32, stages[((o >> 5) & 1) ^ 1]);
    }
    storeBytes32<Channels>(channels, d, o - 32, stages[((o >> 5) & 1) ^ 1]);
    return o;
}

// Channels: the channel count when fixed (unrolled), 0 for `channels`.
template <int T, bool PerSample, bool Stream, int Channels>
PELOR_AVX2 void compositeRows(const int size[2], int count, void* const dst[], const void* const x1[],
                              const void* const x2[], const void* a1, const void* a2, float weight, void* alpha)
{
    using S = SampleOf<T>;
    const int channels = Channels > 0 ? Channels : count;
    constexpr int kMaxChannels = 8;
    S* d[kMaxChannels];
    const S* r1[kMaxChannels];
    const S* r2[kMaxChannels];
    for (int c = 0; c < channels; ++c) {
        d[c] = static_cast<S*>(dst[c]);
        r1[c] = static_cast<const S*>(x1[c]);
        r2[c] = static_cast<const S*>(x2[c]);
    }
    const S* q1 = static_cast<const S*>(a1);
    const S* q2 = static_cast<const S*>(a2);
    S* da = static_cast<S*>(alpha);

    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 full = _mm256_set1_ps(SampleTraits<T>::kFull);
    const __m256 w = _mm256_set1_ps(weight);
    const __m256 complement = _mm256_set1_ps(1.0f - weight);
    // The 32-sample steps of 8-bit samples hold for weights within 0..1 (the
    // ones the blends pass); any other weight takes the 16-sample steps.
    const bool bytes32 = T == ElementType::UInt8 && weight >= 0.0f && weight <= 1.0f;

    for (int y = 0; y < size[1]; ++y) {
        int o = 0;
        if constexpr (T == ElementType::UInt8) {
            if (bytes32)
                o = compositeBytesRow<PerSample, Channels>(size[0], channels, d, r1, r2, q1, q2, da, w, complement);
        }
        for (; o + 16 <= size[0]; o += 16) {
            const Lanes alpha1 = loadUnit<T>(q1 + o);
            Lanes s{w, w};
            if constexpr (PerSample) {
                const Lanes alpha2 = loadUnit<T>(q2 + o);
                s = {_mm256_mul_ps(alpha2.lo, w), _mm256_mul_ps(alpha2.hi, w)};
            }
            const Lanes u{_mm256_sub_ps(_mm256_add_ps(alpha1.lo, s.lo), _mm256_mul_ps(alpha1.lo, s.lo)),
                          _mm256_sub_ps(_mm256_add_ps(alpha1.hi, s.hi), _mm256_mul_ps(alpha1.hi, s.hi))};
            const Lanes empty{_mm256_cmp_ps(u.lo, zero, _CMP_EQ_OQ), _mm256_cmp_ps(u.hi, zero, _CMP_EQ_OQ)};
            const int emptyBits = _mm256_movemask_ps(empty.lo) | (_mm256_movemask_ps(empty.hi) << 8);
            if (da)
                storeRaw<T, Stream>(da + o, toAlpha<T>(u));

            if (emptyBits == 0xFFFF) {
                for (int c = 0; c < channels; ++c)
                    storeRaw<T, Stream>(d[c] + o, loadRaw<T>(r1[c] + o));
                continue;
            }
            const Lanes rest = PerSample ? Lanes{_mm256_sub_ps(one, s.lo), _mm256_sub_ps(one, s.hi)}
                                         : Lanes{complement, complement};
#pragma GCC unroll 8
            for (int c = 0; c < channels; ++c) {
                const Lanes c1 = loadUnit<T>(r1[c] + o);
                const Lanes c2 = loadUnit<T>(r2[c] + o);
                const __m256 nlo = _mm256_add_ps(_mm256_mul_ps(rest.lo, _mm256_mul_ps(alpha1.lo, c1.lo)),
                                                 _mm256_mul_ps(c2.lo, s.lo));
                const __m256 nhi = _mm256_add_ps(_mm256_mul_ps(rest.hi, _mm256_mul_ps(alpha1.hi, c1.hi)),
                                                 _mm256_mul_ps(c2.hi, s.hi));
                Lanes q{_mm256_div_ps(nlo, u.lo), _mm256_div_ps(nhi, u.hi)};
                if constexpr (T != ElementType::Float)
                    q = {_mm256_mul_ps(q.lo, full), _mm256_mul_ps(q.hi, full)};
                Raw<T> result = toSamples<T>(q);
                if (emptyBits != 0)
                    result = select<T>(toMask<T>(empty), loadRaw<T>(r1[c] + o), result);
                storeRaw<T, Stream>(d[c] + o, result);
            }
        }
        for (int c = 0; c < channels; ++c) {
            d[c] += kTileRowStride;
            r1[c] += kTileRowStride;
            r2[c] += kTileRowStride;
        }
        q1 += kTileRowStride;
        if constexpr (PerSample)
            q2 += kTileRowStride;
        if (da)
            da += kTileRowStride;
    }
    if constexpr (Stream)
        _mm_sfence();
}

} // namespace NormalPixelKernel

template <int T, bool PerSample>
void NormalPixelFn::composite(const int size[2], int channels, void* const dst[], const void* const x1[],
                              const void* const x2[], const void* a1, const void* a2, float weight, void* alpha)
{
    // 16-bit and float results stream past the caches where every written
    // block is 32-byte aligned (a tile's rows are, from its first column)
    // and none is an input (see streamable() for in-place calls); 8-bit
    // results stream no faster than they store.
    auto aligned32 = [](const void* p) { return (reinterpret_cast<uintptr_t>(p) & 31u) == 0; };
    bool streams = T != ElementType::UInt8 && (!alpha || (aligned32(alpha) && alpha != a1 && alpha != a2));
    for (int c = 0; c < channels && streams; ++c)
        streams = aligned32(dst[c]) && dst[c] != x1[c] && dst[c] != x2[c];
    auto run = [&](auto stream) {
        constexpr bool kStream = decltype(stream)::value;
        using namespace NormalPixelKernel;
        switch (channels) {
        case 1: return compositeRows<T, PerSample, kStream, 1>(size, 1, dst, x1, x2, a1, a2, weight, alpha);
        case 3: return compositeRows<T, PerSample, kStream, 3>(size, 3, dst, x1, x2, a1, a2, weight, alpha);
        case 4: return compositeRows<T, PerSample, kStream, 4>(size, 4, dst, x1, x2, a1, a2, weight, alpha);
        default: return compositeRows<T, PerSample, kStream, 0>(size, channels, dst, x1, x2, a1, a2, weight, alpha);
        }
    };
    if (streams)
        run(std::true_type{});
    else
        run(std::false_type{});
}

#define PELOR_NORMAL_PIXELS(T)                                                                                 \
    template void NormalPixelFn::composite<T, true>(const int[2], int, void* const[], const void* const[],     \
                                                     const void* const[], const void*, const void*, float, void*); \
    template void NormalPixelFn::composite<T, false>(const int[2], int, void* const[], const void* const[],    \
                                                      const void* const[], const void*, const void*, float, void*);
PELOR_NORMAL_PIXELS(-1)
PELOR_NORMAL_PIXELS(-2)
PELOR_NORMAL_PIXELS(-3)
#undef PELOR_NORMAL_PIXELS

} // namespace Pelor::DataStorage::Simd
