#pragma once

// The archives made by data/make_zips.py, what Python's zip reader lists in
// them, and the formulas of the pictures inside them.

#include "tests/fileformat/FormatTestData.h"

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>

#include <zlib.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace Pelor::Test {

inline QString zipFixture(const char* name) { return Pelor::Test::formatDataPath(name); }

struct ManifestEntry {
    std::string name;
    qint64 size = 0;
    uint32_t crc = 0;
};

// Python's view of one archive, in archive order.
inline std::vector<ManifestEntry> manifest(const std::string& archive)
{
    std::vector<ManifestEntry> entries;
    QFile file(zipFixture("manifest.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split('\t');
        if (fields.size() != 4 || fields[0].toStdString() != archive)
            continue;
        entries.push_back({fields[1].toStdString(), fields[2].toLongLong(), uint32_t(fields[3].toULong(nullptr, 16))});
    }
    return entries;
}

inline uint32_t crcOf(const QByteArray& bytes)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

// The 12 x 8 RGBA pattern of the library's PNG members.
inline QColor patternPixel(int x, int y) { return QColor(x * 20, y * 30, (x + y) * 10, 255 - x * 10); }

// The colour of block (bx, by) of the library's JPEG members (uniform 8 x 8
// blocks).
inline QColor blockColour(int bx, int by) { return QColor(40 + 50 * bx, 200 - 60 * by, 90 + 20 * bx + 30 * by); }

// Largest channel difference between the image and the pattern.
inline int patternError(const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int worst = argb.width() == 12 && argb.height() == 8 ? 0 : 1000;
    for (int y = 0; y < argb.height() && worst < 1000; ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb p = argb.pixel(x, y);
            const QColor e = patternPixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - e.red()), std::abs(qGreen(p) - e.green()),
                              std::abs(qBlue(p) - e.blue()), std::abs(qAlpha(p) - e.alpha())});
        }
    return worst;
}

// Largest channel difference between a JPEG member of the given size and its
// block colours (opaque).
inline int blockError(const QImage& image, int width, int height)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    if (argb.width() != width || argb.height() != height)
        return 1000;
    int worst = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const QRgb p = argb.pixel(x, y);
            const QColor e = blockColour(x / 8, y / 8);
            worst = std::max({worst, std::abs(qRed(p) - e.red()), std::abs(qGreen(p) - e.green()),
                              std::abs(qBlue(p) - e.blue()), 255 - qAlpha(p)});
        }
    return worst;
}

} // namespace Pelor::Test
