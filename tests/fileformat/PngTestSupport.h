#pragma once

// Helpers of the PNG tests: PNG files built in memory (chunks with zlib's
// CRC, image data deflated by zlib), the fixture folder and its manifest,
// ImageMagick's reference decodes, and reading a plane back as 16-bit RGBA.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "tests/fileformat/FormatTestData.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace Pelor::Test::Png {

inline QString dataDir() { return Pelor::Test::formatDataPath("png"); }

inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Fixture {
    std::string name;
    int width = 0, height = 0, colorType = 0, depth = 0, interlace = 0;
    bool reference = false;
};

inline std::vector<Fixture> manifest(bool withReference)
{
    std::vector<Fixture> list;
    std::ifstream in(dataDir().toStdString() + "/manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        Fixture f;
        int ref = 0;
        if (fields >> f.name >> f.width >> f.height >> f.colorType >> f.depth >> f.interlace >> ref) {
            f.reference = ref != 0;
            if (f.reference == withReference)
                list.push_back(f);
        }
    }
    return list;
}

// The reference decode: width x height x 4 samples of 16 bits.
inline std::vector<uint16_t> reference(const std::string& name)
{
    const QByteArray bytes = readFile(dataDir() + "/" + QString::fromStdString(name) + ".rgba");
    std::vector<uint16_t> samples(size_t(bytes.size()) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = qFromLittleEndian<uint16_t>(bytes.constData() + 2 * i);
    return samples;
}

// The plane as RGBA samples of 16 bits (gray spread to red, green, blue;
// 8-bit values times 257).
inline std::vector<uint16_t> planeRgba16(const DataStorage::PixelPlane& plane)
{
    const bool gray = plane.hasChannel(1);
    const DataStorage::PixelFormat format(DataStorage::ChannelSet(gray ? 0x2002 : 0x201C), -2);
    const size_t channels = gray ? 2 : 4;
    std::vector<uint16_t> raw(size_t(plane.width()) * size_t(plane.height()) * channels);
    DataStorage::getData(plane, plane.rect(), raw.data(), 0, format);
    std::vector<uint16_t> rgba;
    rgba.reserve(size_t(plane.width()) * size_t(plane.height()) * 4);
    for (size_t p = 0; p < raw.size() / channels; ++p) {
        const uint16_t* px = raw.data() + p * channels;
        if (gray)
            rgba.insert(rgba.end(), {px[0], px[0], px[0], px[1]});
        else
            rgba.insert(rgba.end(), {px[0], px[1], px[2], px[3]});
    }
    return rgba;
}

inline QByteArray u32(uint32_t v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray chunk(const char* type, const QByteArray& data)
{
    const QByteArray typed = QByteArray(type, 4) + data;
    return u32(uint32_t(data.size())) + typed +
           u32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size()))));
}

inline QByteArray signature() { return QByteArray("\x89PNG\r\n\x1a\n", 8); }

inline QByteArray ihdr(uint32_t w, uint32_t h, int depth, int colorType, int interlace = 0)
{
    QByteArray data = u32(w) + u32(h);
    data.append(char(depth)).append(char(colorType)).append('\0').append('\0').append(char(interlace));
    return chunk("IHDR", data);
}

inline QByteArray deflated(const QByteArray& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    QByteArray out(int(size), '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
              uLong(raw.size()), 9);
    out.resize(int(size));
    return out;
}

// A whole file: signature, IHDR, the extra chunks, one IDAT of the raw
// (already filtered) rows, IEND.
inline QByteArray file(uint32_t w, uint32_t h, int depth, int colorType, const QByteArray& rows,
                       const QByteArray& extra = QByteArray())
{
    return signature() + ihdr(w, h, depth, colorType) + extra + chunk("IDAT", deflated(rows)) +
           chunk("IEND", QByteArray());
}

// A file of 8-bit samples (or of `depth` 1, 2 or 4 bits, packed as PNG
// packs them) written a row at a time, never whole in memory:
// `row(y, samples)` fills row y's samples; a row equal to the one above goes
// as filter Up, any other as filter Sub, so that pictures of uniform runs
// compress to a few kilobytes; the image data is one zlib stream in IDAT
// chunks of up to 1 MiB, run-length coded (zlib's fastest way for such
// rows). False when the file cannot be written.
inline bool writeRowByRow(const QString& path, uint32_t w, uint32_t h, int colorType,
                          const std::function<void(uint32_t y, unsigned char* samples)>& row, int depth = 8)
{
    const int channels = colorType == 0 ? 1 : colorType == 2 ? 3 : colorType == 4 ? 2 : 4;
    const size_t bytes = (size_t(w) * size_t(channels) * size_t(depth) + 7) / 8;
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(signature() + ihdr(w, h, depth, colorType)) < 0)
        return false;
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return false;
    std::vector<unsigned char> previous(bytes), current(bytes), filtered(bytes + 1);
    QByteArray buffer(1 << 20, '\0');
    bool ok = true;
    auto drain = [&](int flush) {
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer.data());
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            const int produced = buffer.size() - int(z.avail_out);
            if (produced > 0)
                ok = ok && out.write(chunk("IDAT", buffer.left(produced))) >= 0;
        } while (z.avail_out == 0);
    };
    for (uint32_t y = 0; y < h && ok; ++y) {
        row(y, current.data());
        if (y > 0 && current == previous) {
            filtered[0] = 2; // Up: every difference is 0
            std::fill(filtered.begin() + 1, filtered.end(), 0);
        } else {
            filtered[0] = 1; // Sub
            for (size_t i = 0; i < bytes; ++i)
                filtered[i + 1] = uint8_t(current[i] - (i >= size_t(channels) ? current[i - size_t(channels)] : 0));
        }
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        while (z.avail_in > 0 && ok)
            drain(Z_NO_FLUSH);
        std::swap(previous, current);
    }
    drain(Z_FINISH);
    deflateEnd(&z);
    return ok && out.write(chunk("IEND", QByteArray())) >= 0;
}

} // namespace Pelor::Test::Png
