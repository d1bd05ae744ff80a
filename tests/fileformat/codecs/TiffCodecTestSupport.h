#pragma once

// A TIFF structure over bytes in memory for the codec tests: the page's
// geometry is set before a codec is built from it, as the reader and the
// writer do; and a most-significant-bit-first bit writer for hand-made
// code streams.

#include "fileformat/tiff/TiffFileStruct.h"

#include <QBuffer>
#include <QByteArray>

#include <cstdint>
#include <memory>
#include <vector>

namespace Pelor::Test::TiffCodecs {

struct Geometry {
    uint32_t width = 8;
    uint32_t rows = 1;
    uint32_t bitsPerSample = 8;
    uint32_t samplesPerPixel = 1;
    uint32_t planar = 1;
    uint32_t fillOrder = 1;
    uint16_t byteOrder = 0x4949;
};

struct CodecFile {
    explicit CodecFile(const QByteArray& bytes = {}, const Geometry& g = {})
        : data(bytes), tiff((buffer.setBuffer(&data), buffer.open(QIODevice::ReadWrite), &buffer), g.byteOrder)
    {
        tiff.imageWidth = g.width;
        tiff.imageLength = g.rows;
        tiff.rowsPerStrip = g.rows;
        tiff.bitsPerSample = g.bitsPerSample;
        tiff.samplesPerPixel = g.samplesPerPixel;
        tiff.planarConfiguration = g.planar;
        tiff.fillOrder = g.fillOrder;
    }

    // Installs a codec built from the structure and returns it.
    template <class Codec, class... Args>
    std::shared_ptr<Codec> install(Args&&... args)
    {
        auto codec = std::make_shared<Codec>(&tiff, std::forward<Args>(args)...);
        tiff.SetCodec(codec);
        return codec;
    }

    // From position 0 with a fresh segment.
    void rewind()
    {
        tiff.Seek(0);
        tiff.Codec()->Reset();
    }

    QByteArray data;
    QBuffer buffer;
    Document::FileFormat::TiffFileStruct tiff;
};

// Bits most significant first.
struct BitWriter {
    void put(uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i) {
            current = uint8_t(current << 1 | ((code >> i) & 1));
            if (++count == 8) {
                bytes.append(char(current));
                current = 0;
                count = 0;
            }
        }
    }
    void putBits(const char* bits)
    {
        for (const char* p = bits; *p; ++p)
            put(uint32_t(*p - '0'), 1);
    }
    QByteArray finish(bool ones = false)
    {
        while (count != 0)
            put(ones ? 1 : 0, 1);
        return bytes;
    }

    QByteArray bytes;
    uint8_t current = 0;
    int count = 0;
};

inline std::vector<uint8_t> toBytes(const QByteArray& data) { return {data.begin(), data.end()}; }

} // namespace Pelor::Test::TiffCodecs
