#pragma once

// Small interleaved 8-bit planes for the pipeline tests: build a plane from
// bytes and read it back; a small picture file for the steps that load one.

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QImage>
#include <QString>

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

// A side x side PNG of colour ramps (red along x, green along y, blue their
// exclusive or) in a new temporary folder of that name; its path.
inline QString writeRampPicture(const char* folder, int side)
{
    const QString path =
        QDir(QString::fromStdString(makeTempDir(folder).string())).filePath(QString::fromLatin1(folder) + ".png");
    QImage img(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            img.setPixel(x, y, qRgb(x * 256 / side, y * 256 / side, ((x ^ y) * 256 / side) & 255));
    return img.save(path) ? path : QString();
}

} // namespace Pelor::Test
