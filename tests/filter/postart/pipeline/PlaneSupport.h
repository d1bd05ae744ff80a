#pragma once

// Small interleaved 8-bit planes for the pipeline tests: build a plane from
// bytes and read it back.

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include <cstdint>
#include <vector>

namespace Pelor::Test {

inline DataStorage::PixelPlane planeOf(const DataStorage::PixelFormat& format, int w, int h,
                                       const std::vector<uint8_t>& bytes)
{
    DataStorage::PixelPlane plane(format, ISize(w, h));
    const unsigned n = unsigned(format.pixelSize());
    DataStorage::setData(plane, IRect(ISize(w, h)), bytes.data(), unsigned(w) * n, format);
    return plane;
}

inline std::vector<uint8_t> bytesOf(const DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format,
                                    const IRect& rect)
{
    const unsigned n = unsigned(format.pixelSize());
    std::vector<uint8_t> bytes(size_t(rect.area()) * n);
    DataStorage::getData(plane, rect, bytes.data(), unsigned(rect.width()) * n, format);
    return bytes;
}

inline std::vector<uint8_t> bytesOf(const DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format)
{
    return bytesOf(plane, format, plane.rect());
}

// Deterministic pseudo-random bytes (a small LCG, so the fixtures do not
// depend on the library's generators).
inline std::vector<uint8_t> noiseBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> v(n);
    for (auto& b : v) {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return v;
}

} // namespace Pelor::Test
