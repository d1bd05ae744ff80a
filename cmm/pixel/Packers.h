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

// Lab values in caller buffers: the engine's own encoding (float Lab as L
// 0..100 and a, b -128..127; 8-bit and 16-bit Lab as general values), or the
// pixel storage's (8-bit, 16-bit and float over the whole element range, L
// 100 at the top, a and b 0 at 128/255 of it).
enum class LabEncoding { Engine, Storage };

struct sInputConv : sCommonConv {
    using Routine = const uint8_t* (*)(const sInputConv& self, const uint8_t* src, uint16_t* vector);

    explicit sInputConv(uint32_t word, LabEncoding lab = LabEncoding::Engine);
    // Null when the format has no unpacker (element size code 3..7, or more
    // values than the working vector holds).
    Routine Unpack = nullptr;
    // Working slot of each stored value of a pixel.
    uint8_t slotOfStored[WorkingSlots] = {};
};

struct sOutputConv : sCommonConv {
    using Routine = uint8_t* (*)(const sOutputConv& self, const uint16_t* vector, uint8_t* dst);

    explicit sOutputConv(uint32_t word, LabEncoding lab = LabEncoding::Engine);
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

// The byte nearest a 16-bit word: v x 255 / 65535 to nearest (never a half).
inline uint8_t WordToByte(uint32_t v)
{
    return uint8_t((v + 128) / 257);
}

// The pixel storage's Lab encodings.
inline uint16_t StorageLab8ToWord(uint8_t x)
{
    return uint16_t(x << 8);
}

inline uint16_t StorageLab16ToWord(uint16_t x)
{
    return uint16_t(((uint64_t((uint32_t(x) << 8) | 0x80)) * 0xFF0100u) >> 32);
}

inline uint16_t StorageLabFloatToWord(float x)
{
    const float d = x * 65280.0f;
    if (!(d > 0))
        return 0;
    if (d >= 65535.0f)
        return 0xFFFF;
    return uint16_t(d + 0.5f);
}

inline uint8_t WordToStorageLab8(uint32_t v)
{
    const uint32_t b = (v + 127) >> 8;
    return uint8_t(b > 255 ? 255 : b);
}

inline uint16_t WordToStorageLab16(uint32_t v)
{
    return uint16_t((257 * (v < 65280 ? v : 65280) + 128) >> 8);
}

inline float WordToStorageLabFloat(uint32_t v)
{
    return v > 65280 ? 1.0f : float(v) * 1.5318628e-5f;
}

} // namespace Pelor::CMM::Detail
