/*
 * Mixes two colours by their alphas with 32-bit integer arithmetic on a 16-bit scale. process
 * first tries the cases that copy one colour, and only the samples left over reach the
 * premultiplied mix and the division by the interpolated alpha. classify makes the same tests on
 * uniform inputs, so a change to a test or its order in one must be made in the other. Both work
 * out the weight from opacity_ on every call, and nothing passes from classify to process.
 */
#pragma once

// The members of DataProcessing_ipol5, for the files that instantiate it.

#include "datastorage/interpolation/Interpolate5.h"

#include <algorithm>

namespace Pelor::DataStorage {

namespace Ipol5Detail {

// wm above this is a full weight: (wm + 32767) / 65535 would be 65535.
inline constexpr uint32_t kFullWeightProduct = 4294803457u;

// A colour premultiplied by its alpha, on the 16-bit scale.
template <int T>
inline uint32_t premultiplied16(ElementType_t<T> x, ElementType_t<T> a)
{
    // The casts matter: two 16-bit samples would otherwise multiply as int and overflow. The 8-bit
    // form rounds in 8 bits and then spreads to 16: x = 128, a = 128 gives 16511 / 255 = 64, then
    // 64 x 257 = 16448.
    if constexpr (T == ElementType::UInt8)
        return 257u * ((uint32_t(x) * a + 127u) / 255u);
    else if constexpr (T == ElementType::UInt16)
        return (uint32_t(x) * a + 32767u) / 65535u;
    else
        return convertSample<ElementType::UInt16, ElementType::Float>(x * a);
}

// The interpolated alpha on the 16-bit scale, in precision P.
template <int P, int T1, int T2>
inline uint32_t interpolatedAlpha16(ElementType_t<T1> a1, ElementType_t<T2> a2, uint32_t w16)
{
    if constexpr (P == ElementType::UInt16) {
        // The two weights add up to 65535, so the sum is at most 65535 x 65535 + 32767 =
        // 4294868992, which fits 32 bits.
        return (uint32_t(convertSample<ElementType::UInt16, T1>(a1)) * (65535u - w16) +
                uint32_t(convertSample<ElementType::UInt16, T2>(a2)) * w16 + 32767u) /
               65535u;
    } else if constexpr (P == ElementType::UInt8) {
        // The weight is rounded to 8 bits as well: w16 = 32768 gives w8 = 128, and alphas 255 and
        // 100 then give 45312 / 255 = 177, returned as 45489.
        const uint32_t w8 = convertSample<ElementType::UInt8, ElementType::UInt16>(uint16_t(w16));
        const uint32_t b1 = convertSample<ElementType::UInt8, T1>(a1);
        const uint32_t b2 = convertSample<ElementType::UInt8, T2>(a2);
        return 257u * (((255u - w8) * b1 + w8 * b2 + 127u) / 255u);
    } else {
        const float w = float(w16) * kInv65535f;
        const float t = 1.0f - w;
        const float p1 = t * a1;
        const float p2 = w * a2;
        // A sum above 1 saturates, and a tiny one becomes 0: 0.000005 x 65535 + 0.5 truncates to
        // 0. That is why process tests the result before dividing.
        return convertSample<ElementType::UInt16, ElementType::Float>(p1 + p2);
    }
}

} // namespace Ipol5Detail

template <int T0, int T1, int T2, int T3>
DataProcessing_ipol5<T0, T1, T2, T3>::DataProcessing_ipol5()
{
    // opacity_ belongs to the base class, so the initializer list cannot set it.
    opacity_ = 1.0f;
}

template <int T0, int T1, int T2, int T3>
int DataProcessing_ipol5<T0, T1, T2, T3>::argType(unsigned index) const
{
    return argTypeAt<T0, T1, T1, T2, T2, T3>(index);
}

template <int T0, int T1, int T2, int T3>
int DataProcessing_ipol5<T0, T1, T2, T3>::classify(const void* u1, const void* u2, const void* u3, const void* u4,
                                                   const void* u5)
{
    using A = ElementType_t<T1>;
    using B = ElementType_t<T2>;
    using M = ElementType_t<T3>;
    // Each shortcut answers only what process would answer for every sample
    // of the block, so that a result never depends on which tiles happened
    // to be uniform (that is, on where the area processed starts).
    bool weightKnown = false;
    if (u5) {
        const M m = *static_cast<const M*>(u5);
        if (isZeroSample<T3>(m))
            return 1;
        // Must stay the same expression as in process, or a mask close to full would be judged
        // differently when it is uniform.
        const uint32_t weight = convertSample<ElementType::UInt16, ElementType::Float>(clampOpacity(opacity_));
        if (weight * uint32_t(convertSample<ElementType::UInt16, T3>(m)) > Ipol5Detail::kFullWeightProduct)
            return 3;
        weightKnown = true;
    }
    // The alphas' shortcuts need a weight that is neither 0 nor full.
    if (weightKnown && u4 && isZeroSample<T2>(*static_cast<const B*>(u4)))
        return 1;
    // With a varying mask this would be wrong, since a sample of mask 0 takes colour A even where
    // alpha A is 0. Alpha B is tested first because two zero alphas give A.
    if (weightKnown && u2 && isZeroSample<T1>(*static_cast<const A*>(u2)))
        return 3;
    // Needs neither mask nor alphas, as every path in process then ends in this colour. Different
    // inputs can meet after conversion: 16-bit 32768 and 8-bit 128 are both 128 in an 8-bit
    // result.
    if (u1 && u3 &&
        convertSample<T0, T1>(*static_cast<const A*>(u1)) == convertSample<T0, T2>(*static_cast<const B*>(u3)))
        return 1;
    return u1 && u2 && u3 && u4 && u5 ? -1 : 0;
}

template <int T0, int T1, int T2, int T3>
void DataProcessing_ipol5<T0, T1, T2, T3>::process(void* dst, const void* x1, const void* a1, const void* x2,
                                                   const void* a2, const void* mask, const int size[2], int)
{
    using D = ElementType_t<T0>;
    using A = ElementType_t<T1>;
    using B = ElementType_t<T2>;
    using M = ElementType_t<T3>;
    const uint32_t weight = convertSample<ElementType::UInt16, ElementType::Float>(clampOpacity(opacity_));

    for (int y = 0; y < size[1]; ++y) {
        const size_t row = size_t(y) * 64;
        D* d = static_cast<D*>(dst) + row;
        const A* px1 = static_cast<const A*>(x1) + row;
        const A* pa1 = static_cast<const A*>(a1) + row;
        const B* px2 = static_cast<const B*>(x2) + row;
        const B* pa2 = static_cast<const B*>(a2) + row;
        const M* pm = static_cast<const M*>(mask) + row;
        for (int x = 0; x < size[0]; ++x) {
            if (isZeroSample<T3>(pm[x])) {
                d[x] = convertSample<T0, T1>(px1[x]);
                continue;
            }
            const uint32_t wm = weight * convertSample<ElementType::UInt16, T3>(pm[x]);
            if (wm > Ipol5Detail::kFullWeightProduct) {
                d[x] = convertSample<T0, T2>(px2[x]);
                continue;
            }
            if (isZeroSample<T2>(pa2[x])) {
                d[x] = convertSample<T0, T1>(px1[x]);
                continue;
            }
            if (isZeroSample<T1>(pa1[x])) {
                d[x] = convertSample<T0, T2>(px2[x]);
                continue;
            }
            // Two equal colours mix to that colour, whatever the weights
            // (as classify answers for uniform equal colours).
            if (convertSample<T0, T1>(px1[x]) == convertSample<T0, T2>(px2[x])) {
                d[x] = convertSample<T0, T1>(px1[x]);
                continue;
            }
            // Lies in 0 to 65534, since full weights have left above; it can be 0 for a tiny mask
            // or opacity.
            const uint32_t w16 = (wm + 32767u) / 65535u;
            const uint32_t alpha = Ipol5Detail::interpolatedAlpha16<AlphaPrecision, T1, T2>(pa1[x], pa2[x], w16);
            if (alpha == 0) {
                d[x] = convertSample<T0, T1>(px1[x]);
                continue;
            }
            const uint32_t p1 = Ipol5Detail::premultiplied16<T1>(px1[x], pa1[x]);
            const uint32_t p2 = Ipol5Detail::premultiplied16<T2>(px2[x], pa2[x]);
            const uint32_t n = (p1 * (65535u - w16) + p2 * w16 + 32767u) / 65535u;
            // n is at most 65535, so the product fits 32 bits. The cap is needed because alpha may
            // be rounded more coarsely than n: 8-bit x1 = 255, a1 = 255, x2 = 254, a2 = 1 with w16
            // = 32640 give n = 33023 but alpha = 32896.
            const uint32_t r = std::min((n * 65535u) / alpha, 65535u);
            d[x] = convertSample<T0, ElementType::UInt16>(uint16_t(r));
        }
    }
}

} // namespace Pelor::DataStorage
