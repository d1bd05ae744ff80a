/*
 * Fills rows, rectangles and single channels of pixel memory with one repeated value, picking a
 * store loop by the value's size. Rectangles go down to fillPixelRow, as a single run when the
 * rows touch; a channel narrower than its pixel takes the strided loops, which leave the bytes
 * between values alone. The exported functions turn away empty sizes, and the helpers rely on
 * that.
 */
#include "app/PixelFill.h"

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

namespace {

// Sizes 2, 4 and 8: the value repeated over a 16-byte register, stored 32
// bytes a step; the rest (fewer than 32 bytes, whole pixels) from the same
// repeated pattern.
void fillReplicated(uint8_t* d, const void* pixel, int pixelSize, int count)
{
    // The aligned load below needs this alignment; the destination may be unaligned, as its stores
    // are.
    alignas(16) uint8_t pattern[16];
    for (int i = 0; i < 16; i += pixelSize)
        std::memcpy(pattern + i, pixel, size_t(pixelSize));
    const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(pattern));
    size_t bytes = size_t(count) * size_t(pixelSize);
    while (bytes >= 32) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), v);
        d += 32;
        bytes -= 32;
    }
    if (bytes >= 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
        d += 16;
        bytes -= 16;
    }
    // Each step so far wrote a multiple of 16 bytes, which the pixel size divides, so the tail
    // starts on a whole pixel. With 13 pixels of 4 bytes, 52 bytes go as 32, 16 and 4.
    std::memcpy(d, pattern, bytes);
}

// Any other size: the pixel's bytes copied per pixel, four pixels a step after
// a leading remainder.
void fillCopied(uint8_t* d, const uint8_t* p, size_t size, int count)
{
    // Leaves a multiple of four for the main loop: of 10 pixels, 2 go first and then two steps of
    // 4.
    int lead = count & 3;
    for (int i = 0; i < lead; ++i, d += size)
        std::memcpy(d, p, size);
    for (int i = lead; i < count; i += 4, d += 4 * size) {
        std::memcpy(d, p, size);
        std::memcpy(d + size, p, size);
        std::memcpy(d + 2 * size, p, size);
        std::memcpy(d + 3 * size, p, size);
    }
}

template <typename T>
void storeStrided(uint8_t* d, T v, int width, size_t stride)
{
    int x = 0;
    // Of 11 values, 8 are written here and 3 by the loop below. The fixed-size memcpy needs no
    // alignment of d.
    for (; x + 8 <= width; x += 8, d += 8 * stride)
        for (int k = 0; k < 8; ++k)
            std::memcpy(d + size_t(k) * stride, &v, sizeof v);
    for (; x < width; ++x, d += stride)
        std::memcpy(d, &v, sizeof v);
}

void copyStrided(uint8_t* d, const uint8_t* p, size_t size, int width, size_t stride)
{
    int x = 0;
    for (; x + 4 <= width; x += 4, d += 4 * stride) {
        std::memcpy(d, p, size);
        std::memcpy(d + stride, p, size);
        std::memcpy(d + 2 * stride, p, size);
        std::memcpy(d + 3 * stride, p, size);
    }
    for (; x < width; ++x, d += stride)
        std::memcpy(d, p, size);
}

} // namespace

void fillPixelRow(void* dst, const void* pixel, int pixelSize, int count)
{
    if (count <= 0 || pixelSize <= 0)
        return;
    uint8_t* d = static_cast<uint8_t*>(dst);
    switch (pixelSize) {
    case 1:
        std::memset(d, *static_cast<const uint8_t*>(pixel), size_t(count));
        break;
    case 2:
    case 4:
    case 8:
        fillReplicated(d, pixel, pixelSize, count);
        break;
    default:
        fillCopied(d, static_cast<const uint8_t*>(pixel), size_t(pixelSize), count);
        break;
    }
}

void fillPixels(void* dst, const void* pixel, int pixelSize, int width, int height, int rowStride)
{
    if (width <= 0 || height <= 0 || pixelSize <= 0)
        return;
    uint8_t* d = static_cast<uint8_t*>(dst);
    const int64_t rowBytes = int64_t(pixelSize) * width;
    // Rows without padding become one run: 100 x 50 pixels of 3 bytes with a stride of 300 are
    // 5000 pixels. The product is checked in 64 bits because the count passed on is an int.
    if (rowStride == rowBytes && int64_t(width) * height <= INT32_MAX) {
        fillPixelRow(d, pixel, pixelSize, width * height);
        return;
    }
    // Padding after a row is not written, and a negative stride walks upwards from dst.
    for (int y = 0; y < height; ++y, d += rowStride)
        fillPixelRow(d, pixel, pixelSize, width);
}

void fillPixelChannel(void* dst, const void* value, int valueSize, int width, int height, int pixelStride,
                      int rowStride)
{
    // A value as wide as the pixel step leaves no gaps, so the faster whole-pixel fill applies.
    if (valueSize == pixelStride) {
        fillPixels(dst, value, valueSize, width, height, rowStride);
        return;
    }
    if (width <= 0 || height <= 0 || valueSize <= 0)
        return;
    // dst points at the channel within the first pixel: for a one-byte value, a step of 4 and dst
    // at byte 3, bytes 3, 7 and 11 are written.
    uint8_t* d = static_cast<uint8_t*>(dst);
    const size_t stride = size_t(pixelStride);
    for (int y = 0; y < height; ++y, d += rowStride) {
        switch (valueSize) {
        case 1:
            storeStrided(d, *static_cast<const uint8_t*>(value), width, stride);
            break;
        case 2: {
            uint16_t v;
            // Copied rather than read through a cast pointer, as value need not be aligned for the
            // wider type.
            std::memcpy(&v, value, 2);
            storeStrided(d, v, width, stride);
            break;
        }
        case 4: {
            uint32_t v;
            std::memcpy(&v, value, 4);
            storeStrided(d, v, width, stride);
            break;
        }
        case 8: {
            uint64_t v;
            std::memcpy(&v, value, 8);
            storeStrided(d, v, width, stride);
            break;
        }
        default:
            copyStrided(d, static_cast<const uint8_t*>(value), size_t(valueSize), width, stride);
            break;
        }
    }
}
