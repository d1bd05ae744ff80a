#pragma once

// Helpers of the JPEG, WebP and orientation tests: the fixture folder of
// data/jpeg/make_jpeg_fixtures.py with its manifest, reading a plane back as
// interleaved 8-bit samples, and planes of a known pattern.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/fileformat/FormatTestData.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Pelor::Test::Jpeg {

inline QString dataDir() { return Pelor::Test::formatDataPath("jpeg"); }

inline QString fixturePath(const std::string& name) { return dataDir() + "/" + QString::fromStdString(name); }

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Fixture {
    std::string name; // file name with extension
    int width = 0, height = 0;
    std::string kind; // rgb, gray, cmyk, rgba: the reference's layout
};

// The manifest rows whose file ends with the extension.
inline std::vector<Fixture> manifest(const std::string& extension)
{
    std::vector<Fixture> list;
    std::ifstream in((dataDir() + QStringLiteral("/manifest.txt")).toStdString());
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Fixture f;
        if (fields >> f.name >> f.width >> f.height >> f.kind && f.name.size() > extension.size() &&
            f.name.compare(f.name.size() - extension.size(), extension.size(), extension) == 0)
            list.push_back(f);
    }
    return list;
}

// The reference decode next to a fixture (same stem, the kind as extension).
inline QByteArray reference(const Fixture& f)
{
    const std::string stem = f.name.substr(0, f.name.rfind('.'));
    return readFile(fixturePath(stem + "." + f.kind));
}

// The plane's channels of the set as interleaved 8-bit samples.
inline QByteArray planeBytes(const DataStorage::PixelPlane& plane, uint32_t set)
{
    const DataStorage::PixelFormat format(DataStorage::ChannelSet(set), -1);
    int channels = 0;
    for (uint32_t bits = set; bits; bits &= bits - 1)
        ++channels;
    QByteArray bytes(plane.width() * plane.height() * channels, '\0');
    DataStorage::getData(plane, plane.rect(), bytes.data(), 0, format);
    return bytes;
}

// An 8-bit plane of the set whose sample (x, y, channel k) is (x*7 + y*13 +
// k*29 + 5) mod 256.
inline DataStorage::PixelPlane patternPlane(uint32_t set, int w, int h)
{
    DataStorage::PixelPlane plane(DataStorage::ChannelSet(set), -1, ISize(w, h));
    int channels = 0;
    for (uint32_t bits = set; bits; bits &= bits - 1)
        ++channels;
    std::vector<uint8_t> data(size_t(w) * size_t(h) * size_t(channels));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < channels; ++k)
                data[(size_t(y) * size_t(w) + size_t(x)) * size_t(channels) + size_t(k)] =
                    uint8_t((x * 7 + y * 13 + k * 29 + 5) % 256);
    DataStorage::setData(plane, plane.rect(), data.data(), 0, DataStorage::PixelFormat(DataStorage::ChannelSet(set), -1));
    return plane;
}

} // namespace Pelor::Test::Jpeg
