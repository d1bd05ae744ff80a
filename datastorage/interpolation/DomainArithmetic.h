#pragma once

// The number domains of the interpolation operations and their arithmetic.
//
// Samples of different types meet in a domain: the promoted type of the set,
// 16-bit when any member is 16-bit, else 8-bit when any member is 8-bit, else
// float (an integer type wins over float, the wider integer over the
// narrower). Values enter a domain by convertSample (SampleConversion.h),
// which saturates floats entering an integer domain and maps NaN to 0.
//
// In a domain of full value F:
//   domainMul(o, w)     o w / F rounded: (o w + 127) / 255, (o w + 32767) /
//                       65535, or the float product (+0.0)
//   domainIpol(a, b, w) a moved towards b by w: (a (F - w) + b w + F/2) / F
//                       for the integer domains; ((1 - w) a + w b) + 0.0 in
//                       float, 1 - w first, each product rounded to single
//                       precision, then the sum (never fused, never
//                       a + (b - a) w)
// The +0.0 only turns a -0.0 into +0.0. Integer operands within 0..F keep
// every intermediate within 32 unsigned bits.

#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/processing/BaseDataProcessing.h"

#include <cstdint>

namespace Pelor::DataStorage {

constexpr int promotedType(int a, int b)
{
    if (a == ElementType::UInt16 || b == ElementType::UInt16)
        return -2;
    if (a == ElementType::UInt8 || b == ElementType::UInt8)
        return -1;
    return -3;
}

constexpr int promotedType(int a, int b, int c)
{
    return promotedType(promotedType(a, b), c);
}

template <int D>
inline ElementType_t<D> domainMul(ElementType_t<D> o, ElementType_t<D> w)
{
    if constexpr (D == ElementType::UInt8)
        return uint8_t((uint32_t(o) * w + 127u) / 255u);
    else if constexpr (D == ElementType::UInt16)
        return uint16_t((uint32_t(o) * w + 32767u) / 65535u);
    else
        return o * w + 0.0f;
}

template <int D>
inline ElementType_t<D> domainIpol(ElementType_t<D> a, ElementType_t<D> b, ElementType_t<D> w)
{
    if constexpr (D == ElementType::UInt8) {
        return uint8_t((uint32_t(a) * (255u - w) + uint32_t(b) * w + 127u) / 255u);
    } else if constexpr (D == ElementType::UInt16) {
        return uint16_t((uint32_t(a) * (65535u - w) + uint32_t(b) * w + 32767u) / 65535u);
    } else {
        const float u = 1.0f - w;
        const float pa = u * a;
        const float pb = w * b;
        return (pa + pb) + 0.0f;
    }
}

// An opacity on the scale of domain D: clamped to 0..1 (NaN as 0), then
// trunc(o F + 0.5) in single precision for the integer domains.
template <int D>
inline ElementType_t<D> domainOpacity(float opacity)
{
    const float o = clampOpacity(opacity);
    if constexpr (D == ElementType::Float)
        return o;
    else
        return ElementType_t<D>(int32_t(o * float(ElementOf<D>::full) + 0.5f));
}

// Whether a sample is zero (a float -0.0 is, a NaN is not).
template <int T>
inline bool isZeroSample(ElementType_t<T> v)
{
    return v == ElementType_t<T>(0);
}

// Whether a sample is at its type's full value (255, 65535 or exactly 1.0).
template <int T>
inline bool isFullSample(ElementType_t<T> v)
{
    return v == ElementOf<T>::full;
}

} // namespace Pelor::DataStorage
