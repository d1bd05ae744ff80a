#pragma once

// The sample conversions of the blend operations, one set for every family
// and every sample-type combination (codes -1 uint8, -2 uint16, -3 float).
//
//   unitSample        a stored sample as a unit-scale float: integers times
//                     the float nearest 1/255 or 1/65535 (never divided),
//                     floats as stored
//   complementSample  255 - v, 65535 - v, or 1 - v in single precision: the
//                     complement of the inverted (CMYK) blends, taken in the
//                     sample's own type before it is made unit-scale
//   storeUnit         a unit-scale result as a sample of the result type:
//                     trunc(q x 255 + 0.5) / trunc(q x 65535 + 0.5) in single
//                     precision, saturated to 0..full with NaN as 0; a float
//                     result is capped to 0..1 with NaN as 0 (the same caps a
//                     vector kernel applies with max(q, 0) then min(q, 1))
//   keptBackdrop      the backdrop colour where the union alpha is 0: x1
//                     converted to the result type (convertSample; of the
//                     same type, bit for bit, -0.0 and NaN included);
//                     inverted, the complement of x1 converted and
//                     complemented again
//
// Integer results therefore never wrap, and a float result never leaves 0..1
// or becomes infinite or NaN, whatever the float inputs are; in-range inputs
// keep the exact single-precision results of each family.

#include "datastorage/conversions/SampleConversion.h"

#include <cstddef>
#include <cstdint>

namespace Pelor::DataStorage::Blend {

template <int T>
using Sample = ElementType_t<T>;

template <int T>
inline constexpr Sample<T> kFull = ElementOf<T>::full;

// convertSample to float: integers times the float nearest 1/255 or
// 1/65535, floats as stored.
template <int T>
inline float unitSample(Sample<T> v)
{
    return convertSample<ElementType::Float, T>(v);
}

template <int T>
inline Sample<T> complementSample(Sample<T> v)
{
    if constexpr (T == ElementType::Float)
        return 1.0f - v;
    else
        return Sample<T>(kFull<T> - v);
}

// A colour sample as a unit-scale float, complemented first when Inverted.
template <int T, bool Inverted>
inline float unitColour(Sample<T> v)
{
    if constexpr (Inverted)
        return unitSample<T>(complementSample<T>(v));
    else
        return unitSample<T>(v);
}

// A float result capped to 0..1; NaN gives 0.
inline float capUnit(float q)
{
    const float lower = q > 0.0f ? q : 0.0f;
    return lower < 1.0f ? lower : 1.0f;
}

template <int T0>
inline Sample<T0> storeUnit(float q)
{
    if constexpr (T0 == ElementType::Float)
        return capUnit(q);
    else
        return floatToInt<Sample<T0>, ElementOf<T0>::full>(q);
}

// The stored result, complemented in the result type when Inverted.
template <int T0, bool Inverted>
inline Sample<T0> storeResult(float q)
{
    if constexpr (Inverted)
        return complementSample<T0>(storeUnit<T0>(q));
    else
        return storeUnit<T0>(q);
}

template <int T0, bool Inverted>
inline Sample<T0> fullResult()
{
    return Inverted ? Sample<T0>(0) : kFull<T0>;
}

template <int T0, int T1, bool Inverted>
inline Sample<T0> keptBackdrop(Sample<T1> x1)
{
    if constexpr (Inverted)
        return complementSample<T0>(convertSample<T0, T1>(complementSample<T1>(x1)));
    else if constexpr (T0 == T1)
        return x1;
    else
        return convertSample<T0, T1>(x1);
}

// Whether a uniform sample is zero in its own type (a float -0.0 is, NaN is
// not).
template <int T>
inline bool isZero(const void* u)
{
    return *static_cast<const Sample<T>*>(u) == Sample<T>(0);
}

// Element i of row y in a tile part whose rows lie 64 elements apart.
template <int T>
inline Sample<T>* rowOf(void* p, int y)
{
    return static_cast<Sample<T>*>(p) + ptrdiff_t(y) * 64;
}

template <int T>
inline const Sample<T>* rowOf(const void* p, int y)
{
    return static_cast<const Sample<T>*>(p) + ptrdiff_t(y) * 64;
}

} // namespace Pelor::DataStorage::Blend
