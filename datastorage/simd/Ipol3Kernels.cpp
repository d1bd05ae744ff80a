// The interpolation kernels: every member is one template over its type
// codes, the samples brought into the working domain, interpolated there and
// brought to the result type, instantiated below for each code the callers
// use.

#include "datastorage/simd/Ipol3Kernels.h"

#include "datastorage/simd/Avx2Lines.h"
#include "datastorage/simd/KernelPrimitives.h"
#include "datastorage/simd/SimdLevel.h"

namespace Pelor::DataStorage::Simd {

namespace Ipol3Kernel {

// Sixteen samples of a moved towards b by w in domain D: domainIpol.
//   8-bit:  floor((w b + (255 - w) a + 127) / 255), even and odd bytes as
//           two sets of 16-bit sums (at most 65025)
//   16-bit: floor((a (65535 - w) + b w + 32767) / 65535) on 32-bit sums
//   float:  ((1 - w) a + w b) + 0.0, each operation rounded on its own
template <int D>
PELOR_SSE2 inline Samples16<D> ipol(const Samples16<D>& a, const Samples16<D>& b, const Samples16<D>& w)
{
    if constexpr (D == ElementType::UInt8) {
        const __m128i low = _mm_set1_epi16(0x00FF);
        const __m128i c = _mm_xor_si128(w.v, _mm_set1_epi8(char(0xFF)));
        // w b + (255 - w) a for the even bytes and for the odd bytes.
        auto mix = [](__m128i av, __m128i bv, __m128i wv, __m128i cv) {
            return div255Words(_mm_add_epi16(_mm_mullo_epi16(wv, bv), _mm_mullo_epi16(cv, av)));
        };
        const __m128i even = mix(_mm_and_si128(a.v, low), _mm_and_si128(b.v, low), _mm_and_si128(w.v, low),
                                 _mm_and_si128(c, low));
        const __m128i odd = mix(_mm_srli_epi16(a.v, 8), _mm_srli_epi16(b.v, 8), _mm_srli_epi16(w.v, 8),
                                _mm_srli_epi16(c, 8));
        return {_mm_or_si128(even, _mm_slli_epi16(odd, 8))};
    } else if constexpr (D == ElementType::UInt16) {
        const __m128i ones = _mm_set1_epi16(-1);
        const __m128i bias = _mm_set1_epi32(32767);
        auto eight = [&](__m128i av, __m128i bv, __m128i wv) {
            const __m128i cv = _mm_xor_si128(wv, ones);
            const __m128i pl = _mm_mullo_epi16(av, cv);
            const __m128i ph = _mm_mulhi_epu16(av, cv);
            const __m128i ql = _mm_mullo_epi16(bv, wv);
            const __m128i qh = _mm_mulhi_epu16(bv, wv);
            const __m128i p0 = _mm_unpacklo_epi16(pl, ph), q0 = _mm_unpacklo_epi16(ql, qh);
            const __m128i p1 = _mm_unpackhi_epi16(pl, ph), q1 = _mm_unpackhi_epi16(ql, qh);
            return div65535Sums(_mm_add_epi32(_mm_add_epi32(p0, q0), bias), _mm_add_epi32(_mm_add_epi32(p1, q1), bias));
        };
        return {eight(a.lo, b.lo, w.lo), eight(a.hi, b.hi, w.hi)};
    } else {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 zero = _mm_setzero_ps();
        Samples16<D> r;
#pragma GCC unroll 4
        for (int k = 0; k < 4; ++k) {
            const __m128 pa = _mm_mul_ps(_mm_sub_ps(one, w.f.q[k]), a.f.q[k]);
            const __m128 pb = _mm_mul_ps(w.f.q[k], b.f.q[k]);
            r.f.q[k] = _mm_add_ps(_mm_add_ps(pa, pb), zero);
        }
        return r;
    }
}

// A weight or opacity argument on the scale of domain D: the low 8 or 16 bits
// of an int, or the float as passed.
template <int D, class S>
inline ElementType_t<D> scalarIn(S v)
{
    if constexpr (D == ElementType::Float)
        return v;
    else
        return ElementType_t<D>(v);
}

// Sixteen 16-bit sums t (t + 127 within 16 bits) to floor((t + 127) / 255):
// div255Words on 256-bit registers.
PELOR_AVX2 inline __m256i ipolDiv255WordsAvx2(__m256i t)
{
    const __m256i r = _mm256_add_epi16(t, _mm256_set1_epi16(127));
    return _mm256_srli_epi16(_mm256_mulhi_epu16(r, _mm256_set1_epi16(int16_t(32897))), 7);
}

// The 8-bit interpolation by one constant weight w, 32 samples at a time:
// the sums and the division of ipol<UInt8> on 256-bit registers, so every
// sample gets the same bits; a width that is an odd multiple of 16 ends with
// one 16-sample step of ipol<UInt8> itself. Plain stores: streaming the
// results measured slower here (the destination tiles are read again soon).
// Never inlined: its callers flatten their bodies, and AVX2 code inlined into
// a caller compiled without AVX2 cannot be generated.
PELOR_AVX2 __attribute__((noinline)) void ipolConstBytesAvx2(const int size[2], uint8_t w, uint8_t* dst, const uint8_t* a, const uint8_t* b)
{
    const __m256i low = _mm256_set1_epi16(0x00FF);
    const __m256i wv = _mm256_set1_epi16(int16_t(w));
    const __m256i cv = _mm256_set1_epi16(int16_t(255 - w));
    const Samples16<ElementType::UInt8> w16{_mm_set1_epi8(char(w))};
    const int width = size[0];
    long row = 0;
    for (int rows = size[1]; rows > 0; --rows, row += kTileRowStride) {
        int i = 0;
        for (; i + 32 <= width; i += 32) {
            const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + row + i));
            const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + row + i));
            // w b + (255 - w) a for the even bytes and for the odd bytes.
            const __m256i evenSum = _mm256_add_epi16(_mm256_mullo_epi16(wv, _mm256_and_si256(vb, low)),
                                                     _mm256_mullo_epi16(cv, _mm256_and_si256(va, low)));
            const __m256i oddSum = _mm256_add_epi16(_mm256_mullo_epi16(wv, _mm256_srli_epi16(vb, 8)),
                                                    _mm256_mullo_epi16(cv, _mm256_srli_epi16(va, 8)));
            const __m256i even = ipolDiv255WordsAvx2(evenSum);
            const __m256i odd = ipolDiv255WordsAvx2(oddSum);
            const __m256i r = _mm256_or_si256(even, _mm256_slli_epi16(odd, 8));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + row + i), r);
        }
        if (i < width) {
            const Samples16<ElementType::UInt8> va{_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + row + i))};
            const Samples16<ElementType::UInt8> vb{_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + row + i))};
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + row + i), ipol<ElementType::UInt8>(va, vb, w16).v);
        }
    }
}

} // namespace Ipol3Kernel

template <int T0, int T1, int T2, int T3, Rounding R>
PELOR_KERNEL_BODY void Ipol3Fn::applyMaskStep(const int size[2], int step, void* dst, const void* a, const void* b,
                                               const void* mask)
{
    using namespace Ipol3Kernel;
    constexpr int D = promotedType(T1, T2);
    auto* d = static_cast<SampleOf<T0>*>(dst);
    const auto* pa = static_cast<const SampleOf<T1>*>(a);
    const auto* pb = static_cast<const SampleOf<T2>*>(b);
    const auto* pm = static_cast<const SampleOf<T3>*>(mask);
    byAlignment(streamable(d, pa, pb, pm), [&](auto aligned) {
        constexpr bool Al = decltype(aligned)::value;
        return forEachStep(size, step, [&](long k) {
            const Samples16<D> va = loadSamplesAs<D, T1, Al, R>(pa + k);
            const Samples16<D> vb = loadSamplesAs<D, T2, Al, R>(pb + k);
            const Samples16<D> vw = loadSamplesAs<D, T3, Al, R>(pm + k);
            storeSamples<T0, kVariantStore<Al>>(d + k, convertSamples<T0, D, R>(ipol<D>(va, vb, vw)));
        });
    });
}

template <int T0, int T1, int T2, int T3, Rounding R>
PELOR_KERNEL_BODY void Ipol3Fn::applyConstStep(const int size[2], int step, Scalar<T1, T2, T3> w, void* dst,
                                                const void* a, const void* b)
{
    using namespace Ipol3Kernel;
    constexpr int D = promotedType(T1, T2);
    constexpr int W = promotedType(T1, T2, T3);
    static_assert(T3 == constWeightCode(T1, T2, T3), "one member serves every mask type of a weight form");
    // The weight enters the domain once: reduced to 8 bits, to a float, or
    // as it is (the scalar loops' convertSample of the same value).
    const ElementType_t<D> wd = convertSample<D, W>(scalarIn<W>(w));
    auto* d = static_cast<SampleOf<T0>*>(dst);
    const auto* pa = static_cast<const SampleOf<T1>*>(a);
    const auto* pb = static_cast<const SampleOf<T2>*>(b);
    if constexpr (T0 == ElementType::UInt8 && T1 == ElementType::UInt8 && T2 == ElementType::UInt8) {
        if (step == 16 && hasAVX2()) {
            ipolConstBytesAvx2(size, wd, d, pa, pb);
            return;
        }
    }
    const Samples16<D> vw = broadcastSamples<D>(wd);
    byAlignment(streamable(d, pa, pb), [&](auto aligned) {
        constexpr bool Al = decltype(aligned)::value;
        return forEachStep(size, step, [&](long k) {
            const Samples16<D> va = loadSamplesAs<D, T1, Al, R>(pa + k);
            const Samples16<D> vb = loadSamplesAs<D, T2, Al, R>(pb + k);
            storeSamples<T0, kVariantStore<Al>>(d + k, convertSamples<T0, D, R>(ipol<D>(va, vb, vw)));
        });
    });
}

template <int T0, int T1, int T2, int T3, Rounding R>
PELOR_KERNEL_BODY void Ipol3Fn::applyMaskOpacityStep(const int size[2], int step, Scalar<T1, T2, T3> opacity,
                                                      void* dst, const void* a, const void* b, const void* mask)
{
    using namespace Ipol3Kernel;
    constexpr int W = promotedType(T1, T2, T3);
    const Samples16<W> vo = broadcastSamples<W>(scalarIn<W>(opacity));
    auto* d = static_cast<SampleOf<T0>*>(dst);
    const auto* pa = static_cast<const SampleOf<T1>*>(a);
    const auto* pb = static_cast<const SampleOf<T2>*>(b);
    const auto* pm = static_cast<const SampleOf<T3>*>(mask);
    byAlignment(streamable(d, pa, pb, pm), [&](auto aligned) {
        constexpr bool Al = decltype(aligned)::value;
        return forEachStep(size, step, [&](long k) {
            const Samples16<W> va = loadSamplesAs<W, T1, Al, R>(pa + k);
            const Samples16<W> vb = loadSamplesAs<W, T2, Al, R>(pb + k);
            const Samples16<W> vw = mulSamples<W>(vo, loadSamplesAs<W, T3, Al, R>(pm + k));
            storeSamples<T0, kVariantStore<Al>>(d + k, convertSamples<T0, W, R>(ipol<W>(va, vb, vw)));
        });
    });
}

// The members of every code combination of the callers.
#define PELOR_IPOL3_MEMBERS_R(T0, T1, T2, T3, R)                                                             \
    template void Ipol3Fn::applyMaskStep<T0, T1, T2, T3, R>(const int*, int, void*, const void*, const void*, \
                                                            const void*);                                     \
    template void Ipol3Fn::applyMaskOpacityStep<T0, T1, T2, T3, R>(const int*, int, Scalar<T1, T2, T3>, void*, \
                                                                   const void*, const void*, const void*);
#define PELOR_IPOL3_MEMBERS(T0, T1, T2, T3)                             \
    PELOR_IPOL3_MEMBERS_R(T0, T1, T2, T3, Rounding::TiesToEven)         \
    PELOR_IPOL3_MEMBERS_R(T0, T1, T2, T3, Rounding::HalfUp)
#define PELOR_IPOL3_MEMBERS_T3(T0, T1, T2) \
    PELOR_IPOL3_MEMBERS(T0, T1, T2, -1)    \
    PELOR_IPOL3_MEMBERS(T0, T1, T2, -2)    \
    PELOR_IPOL3_MEMBERS(T0, T1, T2, -3)
#define PELOR_IPOL3_MEMBERS_T2(T0, T1)  \
    PELOR_IPOL3_MEMBERS_T3(T0, T1, -1) \
    PELOR_IPOL3_MEMBERS_T3(T0, T1, -2) \
    PELOR_IPOL3_MEMBERS_T3(T0, T1, -3)
#define PELOR_IPOL3_MEMBERS_T1(T0)  \
    PELOR_IPOL3_MEMBERS_T2(T0, -1) \
    PELOR_IPOL3_MEMBERS_T2(T0, -2) \
    PELOR_IPOL3_MEMBERS_T2(T0, -3)
PELOR_IPOL3_MEMBERS_T1(-1)
PELOR_IPOL3_MEMBERS_T1(-2)
PELOR_IPOL3_MEMBERS_T1(-3)

// The 42 constant-weight members: per result type, the 8-bit domain with the
// 8-bit and the 16-bit weight, the 16-bit domain with its one weight form,
// the float domain with the 8-bit, 16-bit and float weight.
#define PELOR_IPOL3_CONST_R(T0, T1, T2, T3, R)                                                                     \
    template void Ipol3Fn::applyConstStep<T0, T1, T2, T3, R>(const int*, int, Scalar<T1, T2, T3>, void*, const void*, \
                                                             const void*);
#define PELOR_IPOL3_CONST(T0, T1, T2, T3)                     \
    PELOR_IPOL3_CONST_R(T0, T1, T2, T3, Rounding::TiesToEven) \
    PELOR_IPOL3_CONST_R(T0, T1, T2, T3, Rounding::HalfUp)
#define PELOR_IPOL3_CONST_T0(T0)    \
    PELOR_IPOL3_CONST(T0, -1, -1, -1) \
    PELOR_IPOL3_CONST(T0, -1, -1, -2) \
    PELOR_IPOL3_CONST(T0, -1, -3, -1) \
    PELOR_IPOL3_CONST(T0, -1, -3, -2) \
    PELOR_IPOL3_CONST(T0, -3, -1, -1) \
    PELOR_IPOL3_CONST(T0, -3, -1, -2) \
    PELOR_IPOL3_CONST(T0, -1, -2, -1) \
    PELOR_IPOL3_CONST(T0, -2, -1, -1) \
    PELOR_IPOL3_CONST(T0, -2, -2, -1) \
    PELOR_IPOL3_CONST(T0, -2, -3, -1) \
    PELOR_IPOL3_CONST(T0, -3, -2, -1) \
    PELOR_IPOL3_CONST(T0, -3, -3, -1) \
    PELOR_IPOL3_CONST(T0, -3, -3, -2) \
    PELOR_IPOL3_CONST(T0, -3, -3, -3)
PELOR_IPOL3_CONST_T0(-1)
PELOR_IPOL3_CONST_T0(-2)
PELOR_IPOL3_CONST_T0(-3)

} // namespace Pelor::DataStorage::Simd
