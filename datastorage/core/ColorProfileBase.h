#pragma once

// What pixel storage knows of a colour profile: an object shared by
// reference count that names the colour space of the pixels it describes
// (an ICC colour-space signature such as 'RGB ', 'GRAY', 'CMYK', 'Lab ').
// Planes and pyramids carry their profile through this base; the colour
// engine's profile class derives from it, and the engine takes a plane's
// profile back as its own class with CMM::profileOf.

#include "datastorage/core/RefCounted.h"

#include <cstdint>

namespace Pelor::DataStorage {

// A four-character signature, first character in the high byte.
constexpr uint32_t colorSpaceSignature(const char (&text)[5])
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

class ColorProfileBase : public RefCounted<MultiThreadedLocks> {
public:
    ~ColorProfileBase() override = default;

    uint32_t colorSpace = colorSpaceSignature("RGB ");

protected:
    ColorProfileBase() = default;
    ColorProfileBase(const ColorProfileBase&) = default;
    ColorProfileBase& operator=(const ColorProfileBase&) = delete;
};

using ProfileHandle = SharedPtr<ColorProfileBase>;

} // namespace Pelor::DataStorage
