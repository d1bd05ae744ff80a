#pragma once
// Pixel unpackers and packers: between a caller's interleaved pixels,
// described by a format word, and the engine's vectors of 16 working values.
//
// Input vector: colour values in slots 0..C-1 (C = max(colours, 3); a gray
// value fills slots 0, 1 and 2), extra values from slot C. Output vector:
// colour values in slots 0..K-1 (K = colours), extra values from slot K.

#include "cmm/pixel/ColorFormat.h"

#include <cstdint>

namespace Pelor::CMM::Detail {

// The working vectors hold 16 values.
inline constexpr int WorkingSlots = 16;

struct sCommonConv : cColorFormat {
    explicit sCommonConv(uint32_t word)
        : cColorFormat(word)
    {
    }
    // Slot of the first extra value in the working vector.
    int ExtraSlot(bool input) const { return input ? (Colors() > 3 ? Colors() : 3) : Colors(); }
};

struct sInputConv : sCommonConv {
    using Routine = const uint8_t* (*)(const sInputConv& self, const uint8_t* src, uint16_t* vector);

    explicit sInputConv(uint32_t word);
    // Null when the format has no unpacker (element size code 3..7, or more
    // values than the working vector holds).
    Routine Unpack = nullptr;
    // Working slot of each stored value of a pixel.
    uint8_t slotOfStored[WorkingSlots] = {};
};

struct sOutputConv : sCommonConv {
    using Routine = uint8_t* (*)(const sOutputConv& self, const uint16_t* vector, uint8_t* dst);

    explicit sOutputConv(uint32_t word);
    Routine Pack = nullptr;
    // Working slot written to each stored position of a pixel.
    uint8_t slotOfStored[WorkingSlots] = {};
};

// Element conversions of the packers.
inline uint16_t FloatToWord(float x)
{
    const float d = x * 65535.0f;
    if (!(d > 0))
        return 0;
    if (d >= 65535.0f)
        return 0xFFFF;
    return uint16_t(d + 0.5f);
}

inline float WordToFloat(uint16_t v)
{
    return float(v) * 1.52590219e-5f;
}

inline uint8_t WordToByte(uint32_t v)
{
    return uint8_t((v + 127) / 257);
}

} // namespace Pelor::CMM::Detail
