// The alpha-union kernels: one template per member over the type codes,
// instantiated below for every combination.

#include "datastorage/simd/AlphaBlendKernels.h"

#include "datastorage/simd/KernelPrimitives.h"

namespace Pelor::DataStorage::Simd {

namespace AlphaUnionKernel {

// Sixteen floats within -0.5 / full .. 1 + 0.5 / full as integers of type
// T0, trunc(u full + 0.5) as the loops round: floatTo8 and floatTo16 on that
// range (the packs saturate the one unit above full).
template <int T0>
PELOR_SSE2 inline Samples16<T0> unitToInteger(const Samples16<ElementType::Float>& u)
{
    const __m128 full = _mm_set1_ps(T0 == ElementType::UInt8 ? 255.0f : 65535.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    __m128i i[4];
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k)
        i[k] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(u.f.q[k], full), half));
    if constexpr (T0 == ElementType::UInt8)
        return {_mm_packus_epi16(_mm_packs_epi32(i[0], i[1]), _mm_packs_epi32(i[2], i[3]))};
    else
        return {packUnsigned16(i[0], i[1]), packUnsigned16(i[2], i[3])};
}

// The union of 16 alphas on the unit scale, x2 scaled by the opacity first
// when WithOpacity: (x1 + x2) - x1 x2.
template <int T0, int T1, int T2, bool WithOpacity>
PELOR_SSE2 inline void unite(const int size[2], int step, float opacity, void* dst, const void* a1,
                             const void* a2)
{
    constexpr int F = ElementType::Float;
    constexpr int U8 = ElementType::UInt8;
    auto* d = static_cast<SampleOf<T0>*>(dst);
    const auto* p1 = static_cast<const SampleOf<T1>*>(a1);
    const auto* p2 = static_cast<const SampleOf<T2>*>(a2);
    const __m128 o = _mm_set1_ps(opacity);
    byAlignment(streamable(d, p1, p2), [&](auto aligned) {
        constexpr bool Al = decltype(aligned)::value;
        if constexpr (T0 == U8 && T1 == U8 && T2 == U8 && !WithOpacity) {
            // All 8-bit at full opacity the float union rounds, for every
            // pair, to the nearest integer of a1 + a2 - a1 a2 / 255 (never a
            // tie), which is a1 - mulDiv255(a1, a2) + a2 in bytes (the
            // product is at most a1, the sum at most 255).
            return forEachStep(size, step, [&](long k) {
                const __m128i x1 = loadBits<Al>(p1 + k);
                const __m128i x2 = loadBits<Al>(p2 + k);
                const __m128i u = _mm_add_epi8(_mm_sub_epi8(x1, mulDiv255Bytes(x1, x2)), x2);
                storeBits<kVariantStore<Al>>(d + k, u);
            });
        }
        // Integer alphas under an opacity within 0..1 keep the union within
        // 0..1 up to its last bit, so u x full lies within -0.5 .. full + 0.5
        // and the packs' own saturation stores exactly what floatTo8 and
        // floatTo16 store, without their clamps.
        constexpr bool kIntegers = T0 != F && T1 != F && T2 != F;
        const bool inUnit = kIntegers && (!WithOpacity || (opacity >= 0.0f && opacity <= 1.0f));
        auto rows = [&](auto unitRange) {
            return forEachStep(size, step, [&](long k) {
                const Samples16<F> x1 = loadSamplesAs<F, T1, Al>(p1 + k);
                Samples16<F> x2 = loadSamplesAs<F, T2, Al>(p2 + k);
                Samples16<F> u;
#pragma GCC unroll 4
                for (int q = 0; q < 4; ++q) {
                    if constexpr (WithOpacity)
                        x2.f.q[q] = _mm_mul_ps(x2.f.q[q], o);
                    u.f.q[q] = _mm_sub_ps(_mm_add_ps(x1.f.q[q], x2.f.q[q]), _mm_mul_ps(x1.f.q[q], x2.f.q[q]));
                }
                if constexpr (decltype(unitRange)::value)
                    storeSamples<T0, kVariantStore<Al>>(d + k, unitToInteger<T0>(u));
                else if constexpr (T0 == U8)
                    storeSamples<T0, kVariantStore<Al>>(d + k, Samples16<T0>{floatTo8<Rounding::HalfUp>(u.f)});
                else if constexpr (T0 == ElementType::UInt16)
                    storeSamples<T0, kVariantStore<Al>>(
                        d + k, Samples16<T0>{floatTo16<Rounding::HalfUp>(u.f.q[0], u.f.q[1]), floatTo16<Rounding::HalfUp>(u.f.q[2], u.f.q[3])});
                else
                    storeSamples<T0, kVariantStore<Al>>(d + k, convertSamples<T0, F>(u));
            });
        };
        if constexpr (kIntegers) {
            if (inUnit)
                return rows(std::true_type{});
        }
        return rows(std::false_type{});
    });
}

// The opacity in the precision of a2: floatTo8, floatTo16, or the float.
template <int T2>
inline SampleOf<T2> opacityIn(float opacity)
{
    if constexpr (T2 == ElementType::UInt8)
        return floatTo8(opacity);
    else if constexpr (T2 == ElementType::UInt16)
        return floatTo16(opacity);
    else
        return opacity;
}

} // namespace AlphaUnionKernel

template <int T0, int T1, int T2>
PELOR_KERNEL_BODY void AlphaBlendFn::applyStep(const int size[2], int step, void* dst, const void* a1, const void* a2)
{
    AlphaUnionKernel::unite<T0, T1, T2, false>(size, step, 1.0f, dst, a1, a2);
}

template <int T0, int T1, int T2>
PELOR_KERNEL_BODY void AlphaBlendFn::applyOpacityStep(const int size[2], int step, float opacity, void* dst,
                                                      const void* a1, const void* a2)
{
    AlphaUnionKernel::unite<T0, T1, T2, true>(size, step, opacity, dst, a1, a2);
}

template <int T0, int T2>
PELOR_KERNEL_BODY int AlphaBlendFn::applyScaleStep(const int size[2], int step, void* dst, const void* a2,
                                                   float opacity)
{
    auto* d = static_cast<SampleOf<T0>*>(dst);
    const auto* p2 = static_cast<const SampleOf<T2>*>(a2);
    const Samples16<T2> o = broadcastSamples<T2>(AlphaUnionKernel::opacityIn<T2>(opacity));
    return byAlignment(streamable(d, p2), [&](auto aligned) {
        constexpr bool Al = decltype(aligned)::value;
        return forEachStep(size, step, [&](long k) {
            const Samples16<T2> x2 = loadSamples<T2, Al>(p2 + k);
            storeSamples<T0, kVariantStore<Al>>(d + k, convertSamples<T0, T2>(mulSamples<T2>(x2, o)));
        });
    });
}

#define PELOR_ALPHA_UNION_MEMBERS(T0, T1, T2)                                                                  \
    template void AlphaBlendFn::applyStep<T0, T1, T2>(const int*, int, void*, const void*, const void*);       \
    template void AlphaBlendFn::applyOpacityStep<T0, T1, T2>(const int*, int, float, void*, const void*,       \
                                                             const void*);
#define PELOR_ALPHA_UNION_T2(T0, T1)      \
    PELOR_ALPHA_UNION_MEMBERS(T0, T1, -1) \
    PELOR_ALPHA_UNION_MEMBERS(T0, T1, -2) \
    PELOR_ALPHA_UNION_MEMBERS(T0, T1, -3)
#define PELOR_ALPHA_UNION_T1(T0) \
    PELOR_ALPHA_UNION_T2(T0, -1) \
    PELOR_ALPHA_UNION_T2(T0, -2) \
    PELOR_ALPHA_UNION_T2(T0, -3)
PELOR_ALPHA_UNION_T1(-1)
PELOR_ALPHA_UNION_T1(-2)
PELOR_ALPHA_UNION_T1(-3)

#define PELOR_ALPHA_SCALE_MEMBERS(T0)                                                        \
    template int AlphaBlendFn::applyScaleStep<T0, -1>(const int*, int, void*, const void*, float); \
    template int AlphaBlendFn::applyScaleStep<T0, -2>(const int*, int, void*, const void*, float); \
    template int AlphaBlendFn::applyScaleStep<T0, -3>(const int*, int, void*, const void*, float);
PELOR_ALPHA_SCALE_MEMBERS(-1)
PELOR_ALPHA_SCALE_MEMBERS(-2)
PELOR_ALPHA_SCALE_MEMBERS(-3)

} // namespace Pelor::DataStorage::Simd
