// The normal blend's compositing kernels: paths 0 (a2 x opacity), 1 (one
// source alpha) and 2 (a2), for every combination of sample types, sixteen
// samples a step as four sets of four floats with SSE2.
//
// Per sample, in single precision and in this order (s the source alpha):
//   u = (a1 + s) - a1 s
//   n = (1 - s)(a1 x1) + x2 s
//   u == 0 (-0.0 included, NaN not): the backdrop x1 converted to the result
//   type (x1 as stored for the same type, 8-bit x 257, 16-bit
//   floor((x + 128) / 257), integer to float by the widening constants, float
//   to integer as floatTo8 / floatTo16 but rounded as the loops round);
//   n >= u with 0 < u < infinity: full scale, without dividing (n / u would
//   be at least 1);
//   elsewhere n / u, times 255 or 65535 for an integer result, saturated to
//   0..full with NaN as 0 (a float result capped to 0..1), rounded as the
//   scalar loops round, trunc(t + 0.5), so that both give the same bits.
// A group of sixteen whose alpha sums are all zero keeps the backdrop and
// does not read x2; a set of four whose samples all take full scale or keep
// the backdrop does not divide.
//
// Where every pointer is 16-byte aligned and the destination is none of the
// inputs (streamable()), the aligned loop runs, storing 16-bit and float
// results with streaming stores (and fencing them before returning);
// otherwise the unaligned loop runs with ordinary stores.

#include "datastorage/simd/BlendKernels.h"
#include "datastorage/simd/KernelPrimitives.h"

#include <limits>

namespace Pelor::DataStorage::Simd {

namespace NormalBlendKernel {

// A group of sixteen results in the result type: one, two or four vectors.
template <int T0>
inline constexpr int kVectors = T0 == ElementType::UInt8 ? 1 : (T0 == ElementType::UInt16 ? 2 : 4);

template <int T0>
struct Group {
    __m128i v[kVectors<T0>];
};

// The backdrop kept where the alpha sum is zero: sixteen x1 samples read as
// stored and converted to the result type.
template <int T0, int T1, bool Aligned>
PELOR_SSE2 inline Group<T0> keptBackdrop(const SampleOf<T1>* x1)
{
    Group<T0> g;
    if constexpr (T0 == T1) {
#pragma GCC unroll 4
        for (int i = 0; i < kVectors<T0>; ++i)
            g.v[i] = loadBits<Aligned>(reinterpret_cast<const char*>(x1) + 16 * i);
    } else if constexpr (T0 == ElementType::Float) {
        const Lanes16 f = loadLanes<T1, Aligned>(x1);
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            g.v[i] = _mm_castps_si128(f.q[i]);
    } else if constexpr (T0 == ElementType::UInt16 && T1 == ElementType::UInt8) {
        const __m128i b = loadBits<Aligned>(x1);
        g.v[0] = widen8to16Low(b);
        g.v[1] = widen8to16High(b);
    } else if constexpr (T0 == ElementType::UInt8 && T1 == ElementType::UInt16) {
        g.v[0] = narrow16to8(loadBits<Aligned>(x1), loadBits<Aligned>(x1 + 8));
    } else if constexpr (T0 == ElementType::UInt8) {
        g.v[0] = floatTo8<Rounding::HalfUp>(loadLanes<T1, Aligned>(x1));
    } else {
        const Lanes16 f = loadLanes<T1, Aligned>(x1);
        g.v[0] = floatTo16<Rounding::HalfUp>(f.q[0], f.q[1]);
        g.v[1] = floatTo16<Rounding::HalfUp>(f.q[2], f.q[3]);
    }
    return g;
}

// Computed lanes on the result scale to results: integers saturated and
// rounded as the loops round, floats capped to 0..1 (NaN as 0).
template <int T0>
PELOR_SSE2 inline Group<T0> toResult(const Lanes16& v)
{
    Group<T0> g;
    if constexpr (T0 == ElementType::UInt8) {
        g.v[0] = scaledTo8<Rounding::HalfUp>(v);
    } else if constexpr (T0 == ElementType::UInt16) {
        g.v[0] = scaledTo16<Rounding::HalfUp>(v.q[0], v.q[1]);
        g.v[1] = scaledTo16<Rounding::HalfUp>(v.q[2], v.q[3]);
    } else {
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            g.v[i] = _mm_castps_si128(_mm_min_ps(_mm_max_ps(v.q[i], _mm_setzero_ps()), _mm_set1_ps(1.0f)));
    }
    return g;
}

// The four lane masks of empty samples narrowed to the result's width.
template <int T0>
PELOR_SSE2 inline Group<T0> resultMask(const __m128 e[4])
{
    Group<T0> g;
    if constexpr (T0 == ElementType::UInt8) {
        g.v[0] = _mm_packs_epi16(_mm_packs_epi32(_mm_castps_si128(e[0]), _mm_castps_si128(e[1])),
                                 _mm_packs_epi32(_mm_castps_si128(e[2]), _mm_castps_si128(e[3])));
    } else if constexpr (T0 == ElementType::UInt16) {
        g.v[0] = _mm_packs_epi32(_mm_castps_si128(e[0]), _mm_castps_si128(e[1]));
        g.v[1] = _mm_packs_epi32(_mm_castps_si128(e[2]), _mm_castps_si128(e[3]));
    } else {
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            g.v[i] = _mm_castps_si128(e[i]);
    }
    return g;
}

template <int T0, Store S>
PELOR_SSE2 inline void storeGroup(SampleOf<T0>* d, const Group<T0>& g)
{
#pragma GCC unroll 4
    for (int i = 0; i < kVectors<T0>; ++i)
        storeBits<S>(reinterpret_cast<char*>(d) + 16 * i, g.v[i]);
}

// The rows of one call. PerSample: the source alpha is a2 x weight per
// sample (T4 is a2's type); otherwise it is weight itself and a2 is not read.
template <int T0, int T1, int T3, int T4, bool PerSample, bool Aligned>
PELOR_SSE2 void compositeRows(const int size[2], int step, void* dst, const void* x1, const void* a1,
                              const void* x2, const void* a2, float weight)
{
    constexpr Store kStore = kResultStore<T0, Aligned>;
    const int height = size[1];
    if (height <= 0 || step <= 0)
        return;

    SampleOf<T0>* d = static_cast<SampleOf<T0>*>(dst);
    const SampleOf<T1>* r1 = static_cast<const SampleOf<T1>*>(x1);
    const SampleOf<T1>* q1 = static_cast<const SampleOf<T1>*>(a1);
    const SampleOf<T3>* r2 = static_cast<const SampleOf<T3>*>(x2);
    const SampleOf<T4>* q2 = static_cast<const SampleOf<T4>*>(a2);

    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 full = _mm_set1_ps(SampleTraits<T0>::kFull);
    const __m128 infinity = _mm_set1_ps(std::numeric_limits<float>::infinity());
    const __m128 w = _mm_set1_ps(weight);
    const __m128 complement = _mm_set1_ps(1.0f - weight);

    for (int y = 0; y < height; ++y) {
        for (int o = 0; o <= size[0] - 16; o += step) {
            const Lanes16 alpha1 = loadLanes<T1, Aligned>(q1 + o);
            Lanes16 s;
            if constexpr (PerSample) {
                const Lanes16 alpha2 = loadLanes<T4, Aligned>(q2 + o);
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k)
                    s.q[k] = _mm_mul_ps(alpha2.q[k], w);
            } else {
#pragma GCC unroll 4
                for (int k = 0; k < 4; ++k)
                    s.q[k] = w;
            }

            __m128 u[4];
            __m128 empty[4];
            int emptyBits = 0;
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                u[k] = _mm_sub_ps(_mm_add_ps(alpha1.q[k], s.q[k]), _mm_mul_ps(alpha1.q[k], s.q[k]));
                empty[k] = _mm_cmpeq_ps(u[k], zero);
                emptyBits |= _mm_movemask_ps(empty[k]) << (4 * k);
            }

            if (emptyBits == 0xFFFF) {
                storeGroup<T0, kStore>(d + o, keptBackdrop<T0, T1, Aligned>(r1 + o));
                continue;
            }

            const Lanes16 c1 = loadLanes<T1, Aligned>(r1 + o);
            const Lanes16 c2 = loadLanes<T3, Aligned>(r2 + o);
            Lanes16 v;
#pragma GCC unroll 4
            for (int k = 0; k < 4; ++k) {
                const __m128 backdrop = _mm_mul_ps(alpha1.q[k], c1.q[k]);
                const __m128 rest = PerSample ? _mm_sub_ps(one, s.q[k]) : complement;
                const __m128 n = _mm_add_ps(_mm_mul_ps(rest, backdrop), _mm_mul_ps(c2.q[k], s.q[k]));
                const __m128 capped = _mm_and_ps(_mm_cmpge_ps(n, u[k]),
                                                 _mm_and_ps(_mm_cmpgt_ps(u[k], zero), _mm_cmplt_ps(u[k], infinity)));
                if (_mm_movemask_ps(_mm_or_ps(capped, empty[k])) == 0xF) {
                    v.q[k] = full;
                    continue;
                }
                // A capped sample's quotient is at least 1, so the saturation
                // of the result gives it full scale as well.
                v.q[k] = _mm_div_ps(n, u[k]);
                if constexpr (T0 != ElementType::Float)
                    v.q[k] = _mm_mul_ps(v.q[k], full);
            }

            Group<T0> result = toResult<T0>(v);
            if (emptyBits != 0) {
                const Group<T0> kept = keptBackdrop<T0, T1, Aligned>(r1 + o);
                const Group<T0> mask = resultMask<T0>(empty);
#pragma GCC unroll 4
                for (int i = 0; i < kVectors<T0>; ++i)
                    result.v[i] = _mm_or_si128(_mm_and_si128(mask.v[i], kept.v[i]),
                                               _mm_andnot_si128(mask.v[i], result.v[i]));
            }
            storeGroup<T0, kStore>(d + o, result);
        }
        d += kTileRowStride;
        r1 += kTileRowStride;
        q1 += kTileRowStride;
        r2 += kTileRowStride;
        if constexpr (PerSample)
            q2 += kTileRowStride;
    }
    if constexpr (kStore == Store::Stream)
        storeFence();
}

// The aligned or the unaligned loop, chosen once for the call on all five
// pointers (a2 included, also where it is not read).
template <int T0, int T1, int T3, int T4, bool PerSample>
void composite(const int size[2], int step, void* dst, const void* x1, const void* a1, const void* x2,
               const void* a2, float weight)
{
    if (streamable(static_cast<const char*>(dst), static_cast<const char*>(x1), static_cast<const char*>(a1),
                     static_cast<const char*>(x2), static_cast<const char*>(a2)))
        compositeRows<T0, T1, T3, T4, PerSample, true>(size, step, dst, x1, a1, x2, a2, weight);
    else
        compositeRows<T0, T1, T3, T4, PerSample, false>(size, step, dst, x1, a1, x2, a2, weight);
}

// Paths 3 to 5 from float colours into a float result, sixteen samples a
// step: Weight 0 takes w from a2 (of type T4), 1 the one weight, 2 opacity x
// a2 + 0.
template <int T4, int Weight>
PELOR_KERNEL_BODY void interpolate(const int size[2], float scalar, void* dst, const void* x1, const void* x2,
                                   const void* a2)
{
    constexpr int F = ElementType::Float;
    auto* d = static_cast<float*>(dst);
    const auto* p1 = static_cast<const float*>(x1);
    const auto* p2 = static_cast<const float*>(x2);
    const auto* q2 = static_cast<const SampleOf<T4>*>(a2);
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 s = _mm_set1_ps(scalar);
    const bool aligned = Weight == 1 ? streamable(d, p1, p2) : streamable(d, p1, p2, q2);
    byAlignment(aligned, [&](auto al) {
        constexpr bool Al = decltype(al)::value;
        return forEachStep(size, 16, [&](long k) {
            const Lanes16 a = loadLanes<F, Al>(p1 + k);
            const Lanes16 b = loadLanes<F, Al>(p2 + k);
            Lanes16 w{{s, s, s, s}};
            if constexpr (Weight == 0) {
                w = loadLanes<T4, Al>(q2 + k);
            } else if constexpr (Weight == 2) {
                const Lanes16 m = loadLanes<F, Al>(q2 + k);
#pragma GCC unroll 4
                for (int i = 0; i < 4; ++i)
                    w.q[i] = _mm_add_ps(_mm_mul_ps(s, m.q[i]), zero);
            }
#pragma GCC unroll 4
            for (int i = 0; i < 4; ++i) {
                const __m128 pa = _mm_mul_ps(_mm_sub_ps(one, w.q[i]), a.q[i]);
                const __m128 pb = _mm_mul_ps(w.q[i], b.q[i]);
                const __m128 r = _mm_add_ps(_mm_add_ps(pa, pb), zero);
                // max first: its second operand (0) wins for NaN and -0.
                storeFloats<kVariantStore<Al>>(d + k + 4 * i, _mm_min_ps(_mm_max_ps(r, zero), one));
            }
        });
    });
}

} // namespace NormalBlendKernel

template <int T4>
void BlendFn::interpolateMask(const int size[2], void* dst, const void* x1, const void* x2, const void* a2)
{
    NormalBlendKernel::interpolate<T4, 0>(size, 0.0f, dst, x1, x2, a2);
}

void BlendFn::interpolateConst(const int size[2], float w, void* dst, const void* x1, const void* x2)
{
    NormalBlendKernel::interpolate<ElementType::Float, 1>(size, w, dst, x1, x2, nullptr);
}

void BlendFn::interpolateMaskOpacity(const int size[2], float opacity, void* dst, const void* x1, const void* x2,
                                     const void* a2)
{
    NormalBlendKernel::interpolate<ElementType::Float, 2>(size, opacity, dst, x1, x2, a2);
}

template void BlendFn::interpolateMask<-1>(const int[2], void*, const void*, const void*, const void*);
template void BlendFn::interpolateMask<-2>(const int[2], void*, const void*, const void*, const void*);
template void BlendFn::interpolateMask<-3>(const int[2], void*, const void*, const void*, const void*);

template <int T0, int T1, int T2, int T3, int T4>
void BlendFn::applyOpacityStep(const int size[2], int step, void* dst, const void* x1, const void* a1,
                               const void* x2, const void* a2, float opacity)
{
    NormalBlendKernel::composite<T0, T1, T3, T4, true>(size, step, dst, x1, a1, x2, a2, opacity);
}

template <int T0, int T1, int T2, int T3, int T4>
void BlendFn::applyOpacity(const int size[2], void* dst, const void* x1, const void* a1, const void* x2,
                           const void* a2, float opacity)
{
    applyOpacityStep<T0, T1, T2, T3, T4>(size, 16, dst, x1, a1, x2, a2, opacity);
}

// One loop for every a2 type: a2 only takes part in the choice of loop.
template <int T0, int T1, int T2, int T3, int T4>
void BlendFn::applyConstAlphaStep(const int size[2], int step, void* dst, const void* x1, const void* a1,
                                  const void* x2, const void* a2, float alpha)
{
    NormalBlendKernel::composite<T0, T1, T3, ElementType::Float, false>(size, step, dst, x1, a1, x2, a2, alpha);
}

template <int T0, int T1, int T2, int T3, int T4>
void BlendFn::applyConstAlpha(const int size[2], void* dst, const void* x1, const void* a1, const void* x2,
                              const void* a2, float alpha)
{
    applyConstAlphaStep<T0, T1, T2, T3, T4>(size, 16, dst, x1, a1, x2, a2, alpha);
}

// Full opacity is the opacity loop at 1.0: a2 x 1.0 is a2 exactly, so the
// products and sums are those of a2 itself.
template <int T0, int T1, int T2, int T3, int T4>
void BlendFn::applyFullStep(const int size[2], int step, void* dst, const void* x1, const void* a1,
                            const void* x2, const void* a2)
{
    NormalBlendKernel::composite<T0, T1, T3, T4, true>(size, step, dst, x1, a1, x2, a2, 1.0f);
}

template <int T0, int T1, int T2, int T3, int T4>
void BlendFn::applyFull(const int size[2], void* dst, const void* x1, const void* a1, const void* x2,
                        const void* a2)
{
    applyFullStep<T0, T1, T2, T3, T4>(size, 16, dst, x1, a1, x2, a2);
}

#define PELOR_NORMAL_KERNELS(T0, T1, T3, T4)                                                                   \
    template void BlendFn::applyOpacity<T0, T1, T1, T3, T4>(const int[2], void*, const void*, const void*,     \
                                                             const void*, const void*, float);                \
    template void BlendFn::applyOpacityStep<T0, T1, T1, T3, T4>(const int[2], int, void*, const void*,         \
                                                                 const void*, const void*, const void*, float); \
    template void BlendFn::applyConstAlpha<T0, T1, T1, T3, T4>(const int[2], void*, const void*, const void*,  \
                                                                const void*, const void*, float);             \
    template void BlendFn::applyConstAlphaStep<T0, T1, T1, T3, T4>(                                            \
        const int[2], int, void*, const void*, const void*, const void*, const void*, float);                 \
    template void BlendFn::applyFull<T0, T1, T1, T3, T4>(const int[2], void*, const void*, const void*,        \
                                                          const void*, const void*);                          \
    template void BlendFn::applyFullStep<T0, T1, T1, T3, T4>(const int[2], int, void*, const void*,            \
                                                              const void*, const void*, const void*);
#define PELOR_NORMAL_KERNELS_T4(T0, T1, T3) \
    PELOR_NORMAL_KERNELS(T0, T1, T3, -1)    \
    PELOR_NORMAL_KERNELS(T0, T1, T3, -2)    \
    PELOR_NORMAL_KERNELS(T0, T1, T3, -3)
#define PELOR_NORMAL_KERNELS_T3(T0, T1)   \
    PELOR_NORMAL_KERNELS_T4(T0, T1, -1)   \
    PELOR_NORMAL_KERNELS_T4(T0, T1, -2)   \
    PELOR_NORMAL_KERNELS_T4(T0, T1, -3)
#define PELOR_NORMAL_KERNELS_T1(T0)   \
    PELOR_NORMAL_KERNELS_T3(T0, -1)   \
    PELOR_NORMAL_KERNELS_T3(T0, -2)   \
    PELOR_NORMAL_KERNELS_T3(T0, -3)
PELOR_NORMAL_KERNELS_T1(-1)
PELOR_NORMAL_KERNELS_T1(-2)
PELOR_NORMAL_KERNELS_T1(-3)
#undef PELOR_NORMAL_KERNELS_T1
#undef PELOR_NORMAL_KERNELS_T3
#undef PELOR_NORMAL_KERNELS_T4
#undef PELOR_NORMAL_KERNELS

} // namespace Pelor::DataStorage::Simd
