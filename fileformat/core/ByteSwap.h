#pragma once

// Byte reversal of file values: 16, 32 and 64-bit integers, floats and
// doubles swapped as their 32 and 64-bit words, 24-bit elements as three
// packed bytes. The array forms swap in place and compile to vector code.

#include <bit>
#include <cstdint>
#include <cstring>

namespace Pelor::Document::FileFormat {

inline uint16_t byteSwap(uint16_t v) { return __builtin_bswap16(v); }
inline int16_t byteSwap(int16_t v) { return int16_t(__builtin_bswap16(uint16_t(v))); }
inline uint32_t byteSwap(uint32_t v) { return __builtin_bswap32(v); }
inline uint64_t byteSwap(uint64_t v) { return __builtin_bswap64(v); }
inline uint8_t byteSwap(uint8_t v) { return v; }
inline float byteSwap(float v) { return std::bit_cast<float>(__builtin_bswap32(std::bit_cast<uint32_t>(v))); }
inline double byteSwap(double v) { return std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(v))); }

// Swaps `count` elements of `width` bytes (2, 3, 4 or 8) in place.
inline void byteSwapArray(void* data, int64_t count, int width)
{
    auto* p = static_cast<unsigned char*>(data);
    switch (width) {
    case 2:
        for (int64_t i = 0; i < count; ++i) {
            uint16_t v;
            std::memcpy(&v, p + 2 * i, 2);
            v = __builtin_bswap16(v);
            std::memcpy(p + 2 * i, &v, 2);
        }
        break;
    case 3:
        for (int64_t i = 0; i < count; ++i) {
            unsigned char t = p[3 * i];
            p[3 * i] = p[3 * i + 2];
            p[3 * i + 2] = t;
        }
        break;
    case 4:
        for (int64_t i = 0; i < count; ++i) {
            uint32_t v;
            std::memcpy(&v, p + 4 * i, 4);
            v = __builtin_bswap32(v);
            std::memcpy(p + 4 * i, &v, 4);
        }
        break;
    case 8:
        for (int64_t i = 0; i < count; ++i) {
            uint64_t v;
            std::memcpy(&v, p + 8 * i, 8);
            v = __builtin_bswap64(v);
            std::memcpy(p + 8 * i, &v, 8);
        }
        break;
    default:
        break;
    }
}

} // namespace Pelor::Document::FileFormat
