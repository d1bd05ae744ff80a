#pragma once

// Helpers of the JPEG, WebP and orientation tests: the fixture folder of
// data/jpeg/make_jpeg_fixtures.py with its manifest, reading a plane back as
// interleaved 8-bit samples, planes of a known pattern, and files written
// for exiftool with its readings of them.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/common/ChildProcess.h"
#include "tests/fileformat/FormatTestData.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <fstream>
#include <map>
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

// Writes the bytes to the path; whether all were written.
inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// exiftool's readings of the tags (its -json output) of the files, by
// path; empty when exiftool did not run.
inline std::map<QString, QJsonObject> exiftoolReadings(const QStringList& tags, const QStringList& paths)
{
    std::map<QString, QJsonObject> readings;
    const ChildRun run = runChild(QStringLiteral("exiftool"), QStringList{QStringLiteral("-json")} + tags + paths);
    if (!run.finished || !run.exited)
        return readings;
    for (const QJsonValue& v : QJsonDocument::fromJson(run.output).array())
        readings[v.toObject().value(QStringLiteral("SourceFile")).toString()] = v.toObject();
    return readings;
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
