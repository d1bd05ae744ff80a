#pragma once
// Four-character ICC signatures as the 32-bit big-endian value of their bytes.

#include <cstdint>

namespace Pelor::CMM {

constexpr uint32_t Sig(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8)
        | uint32_t(uint8_t(s[3]));
}

} // namespace Pelor::CMM
