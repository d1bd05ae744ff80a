#pragma once

// Shared pieces of the BMP, TGA and Radiance tests: the committed fixtures
// of data/raster (made by data/make_rasters.py with ImageMagick and struct),
// the shared fault files of tests/data/faults, Pillow's decode of a file, a
// structure over bytes in memory, a plane read back as 8-bit RGBA, and the
// row of sample pixels the alpha tables draw.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/BaseReadWrite.h"
#include "tests/common/SourceTree.h"
#include "tests/fileformat/FormatTestData.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Pelor::Test::Raster {

inline QString fixturePath(const std::string& name)
{
    return Pelor::Test::formatDataPath("raster/") + QString::fromStdString(name);
}

inline QByteArray fixture(const std::string& name)
{
    QFile file(fixturePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// A file of tests/data/faults (the shared fault files the tests keep).
inline QString faultPath(const std::string& name)
{
    return QString::fromStdString(Pelor::Test::sourceFile("tests/data/faults/" + name).string());
}

// Pillow's decode of a file as RGBA bytes, top row first; empty without
// Pillow (Debian's python3-pil) or when it refuses the file.
inline std::vector<uint8_t> pillowRgba(const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  {QStringLiteral("-c"),
                   QStringLiteral("import sys\nfrom PIL import Image\n"
                                  "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGBA').tobytes())"),
                   path});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    const QByteArray out = process.readAllStandardOutput();
    return {out.begin(), out.end()};
}

// A readable and writable buffer over bytes, with a structure bound to it.
struct MemoryFile {
    explicit MemoryFile(const QByteArray& bytes = {}, uint16_t order = 0x4949) : data(bytes)
    {
        buffer.setBuffer(&data);
        buffer.open(QIODevice::ReadWrite);
        file = std::make_unique<Document::FileFormat::BaseReadWrite>(&buffer, order);
    }
    QByteArray data;
    QBuffer buffer;
    std::unique_ptr<Document::FileFormat::BaseReadWrite> file;
};

inline std::vector<uint8_t> bytesOf(const QByteArray& data) { return {data.begin(), data.end()}; }

// The plane as red, green, blue, alpha bytes, top row first; a gray plane
// gives its gray value in all three colour bytes.
inline std::vector<uint8_t> planeRgba(const DataStorage::PixelPlane& plane)
{
    namespace Id = DataStorage::ChannelId;
    const int w = plane.size().width();
    const int h = plane.size().height();
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4, 0);
    if (plane.hasChannel(Id::Gray)) {
        std::vector<uint8_t> ga(size_t(w) * size_t(h) * 2, 0);
        DataStorage::getData(plane, plane.rect(), ga.data(), unsigned(2 * w),
                             DataStorage::PixelFormat({Id::Gray, Id::Alpha}, -1));
        for (size_t i = 0; i < size_t(w) * size_t(h); ++i) {
            out[4 * i] = out[4 * i + 1] = out[4 * i + 2] = ga[2 * i];
            out[4 * i + 3] = ga[2 * i + 1];
        }
    } else {
        DataStorage::getData(plane, plane.rect(), out.data(), unsigned(4 * w),
                             DataStorage::PixelFormat({Id::Red, Id::Green, Id::Blue, Id::Alpha}, -1));
    }
    return out;
}

// An 8-bit plane of the channel set filled from RGBA bytes (gray from red).
inline DataStorage::PixelPlane planeFromRgba(uint32_t channels, int w, int h, const std::vector<uint8_t>& rgba)
{
    namespace Id = DataStorage::ChannelId;
    DataStorage::PixelPlane plane(channels, -1, ISize(w, h));
    const DataStorage::PixelFormat format = (channels & 0x2) ? DataStorage::PixelFormat({Id::Gray, 0, 0, Id::Alpha}, -1)
                                                             : DataStorage::PixelFormat({Id::Red, Id::Green, Id::Blue, Id::Alpha}, -1);
    DataStorage::setData(plane, plane.rect(), rgba.data(), unsigned(4 * w), format);
    return plane;
}

// The alpha tables' row of sample pixels: alpha 0, 1, 127, 254 and 255,
// then 255, 128 and 64, each under a strong colour (red, green, blue bytes).
constexpr int kAlphaSampleCount = 8;
inline constexpr uint8_t kSampleAlphas[kAlphaSampleCount] = {0, 1, 127, 254, 255, 255, 128, 64};
inline constexpr uint8_t kSampleColours[kAlphaSampleCount][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                                                 {255, 255, 0}, {255, 0, 255}, {0, 255, 255},
                                                                 {200, 100, 50}, {10, 20, 30}};

} // namespace Pelor::Test::Raster
