#pragma once

// Sample values of the standard element types and the conversion of one value
// between them: the formulas behind convertMemory and the per-sample loops of
// the processing operations.
//
//   8 -> 16 bits      v x 257
//   16 -> 8 bits      (v + 128) / 257 rounded down: v x 255 / 65535 to
//                     nearest (never an exact half)
//   integer -> float  v times the float nearest to 1/255 (1/65535)
//   integer -> double v times the double nearest to 1/255 (1/65535)
//   float -> integer  t = v x 255 (65535) in single precision, t + 0.5
//                     truncated; saturated to the type's range, NaN to 0
//   double -> integer the same in double precision
//   float <-> double  widened or rounded after adding 0.0 (-0 becomes +0)
//   same type         unchanged

#include "datastorage/core/ElementTypes.h"

#include <bit>
#include <cstdint>
#include <type_traits>

namespace Pelor::DataStorage {

// The C++ type and the full value of an element type code (-1 .. -4).
template <int Code>
struct ElementOf;
template <>
struct ElementOf<ElementType::UInt8> {
    using type = uint8_t;
    static constexpr uint8_t full = 255;
};
template <>
struct ElementOf<ElementType::UInt16> {
    using type = uint16_t;
    static constexpr uint16_t full = 65535;
};
template <>
struct ElementOf<ElementType::Float> {
    using type = float;
    static constexpr float full = 1.0f;
};
template <>
struct ElementOf<ElementType::Double> {
    using type = double;
    static constexpr double full = 1.0;
};

template <int Code>
using ElementType_t = typename ElementOf<Code>::type;

// The element type code of a C++ sample type (the inverse of ElementOf) and
// the full value of that type as a double.
template <class T>
constexpr int elementCodeOf()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return ElementType::UInt8;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return ElementType::UInt16;
    else if constexpr (std::is_same_v<T, float>)
        return ElementType::Float;
    else {
        static_assert(std::is_same_v<T, double>, "no element type for this sample type");
        return ElementType::Double;
    }
}

template <class T>
constexpr double fullValueOf()
{
    return double(ElementOf<elementCodeOf<T>()>::full);
}

inline constexpr float kInv255f = 1.0f / 255.0f;
inline constexpr float kInv65535f = 1.0f / 65535.0f;
inline constexpr double kInv255 = 1.0 / 255.0;
inline constexpr double kInv65535 = 1.0 / 65535.0;

// float(v) exactly for v below 2^23, as (2^23 + v) - 2^23 from the bits of
// 2^23 + v. Unlike cvtsi2ss, which writes only the low lane and so waits for
// the register's previous value, this carries no dependency from one element
// of a sample loop to the next.
inline float exactFloat(uint32_t v)
{
    return std::bit_cast<float>(0x4B000000u | v) - 8388608.0f;
}

// v x (the float nearest 1/255) for every 8-bit value.
struct UnitTable8 {
    float values[256];
    constexpr UnitTable8() : values()
    {
        for (int v = 0; v < 256; ++v)
            values[v] = float(v) * kInv255f;
    }
};
inline constexpr UnitTable8 kUnit8;

// Float to an integer of full value Full: t = v x Full, t + 0.5 truncated,
// saturated to 0..Full; NaN gives 0.
template <class I, int Full>
inline I floatToInt(float v)
{
    const float r = v * float(Full) + 0.5f;
    if (!(r >= 1.0f))
        return 0;
    if (r >= float(Full))
        return I(Full);
    return I(int32_t(r));
}

// A value already on the integer scale (t, not v), rounded by + 0.5 and
// truncation, saturated to 0..Full; NaN gives 0.
template <class I, int Full>
inline I scaledFloatToInt(float t)
{
    const float r = t + 0.5f;
    if (!(r >= 1.0f))
        return 0;
    if (r >= float(Full))
        return I(Full);
    return I(int32_t(r));
}

// A value on the 0..255 scale as a byte: scaledFloatToInt for 8 bits.
inline uint8_t scaledFloatToByte(float t)
{
    return scaledFloatToInt<uint8_t, 255>(t);
}

// A value on the scale of the sample type T (0..255, 0..65535, 0..1) as a
// sample: integers as scaledFloatToInt, floats unchanged.
template <class T>
inline T scaledFloatToSample(float t)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return scaledFloatToInt<uint8_t, 255>(t);
    else if constexpr (std::is_same_v<T, uint16_t>)
        return scaledFloatToInt<uint16_t, 65535>(t);
    else
        return t;
}

// A sample as a float on its own scale (exact for every type).
template <class T>
inline float sampleToScaledFloat(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return exactFloat(v);
}

template <class I, int Full>
inline I doubleToInt(double v)
{
    const double r = v * double(Full) + 0.5;
    if (!(r >= 1.0))
        return 0;
    if (r >= double(Full))
        return I(Full);
    return I(int32_t(r));
}

// One value from element type S to element type D.
template <int D, int S>
inline ElementType_t<D> convertSample(ElementType_t<S> v)
{
    if constexpr (D == S) {
        return v;
    } else if constexpr (D == ElementType::UInt8) {
        if constexpr (S == ElementType::UInt16)
            return uint8_t((unsigned(v) + 128u) / 257u);
        else if constexpr (S == ElementType::Float)
            return floatToInt<uint8_t, 255>(v);
        else
            return doubleToInt<uint8_t, 255>(v);
    } else if constexpr (D == ElementType::UInt16) {
        if constexpr (S == ElementType::UInt8)
            return uint16_t(unsigned(v) * 257u);
        else if constexpr (S == ElementType::Float)
            return floatToInt<uint16_t, 65535>(v);
        else
            return doubleToInt<uint16_t, 65535>(v);
    } else if constexpr (D == ElementType::Float) {
        if constexpr (S == ElementType::UInt8)
            return kUnit8.values[v];
        else if constexpr (S == ElementType::UInt16)
            return exactFloat(v) * kInv65535f;
        else
            return float(v + 0.0);
    } else {
        if constexpr (S == ElementType::UInt8)
            return double(v) * kInv255;
        else if constexpr (S == ElementType::UInt16)
            return double(v) * kInv65535;
        else
            return double(v) + 0.0;
    }
}

} // namespace Pelor::DataStorage
