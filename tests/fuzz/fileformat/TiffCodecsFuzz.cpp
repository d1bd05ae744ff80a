// libFuzzer harness of every TIFF decoder on its own: a six-byte head
// chooses the decoder and the strip's geometry, the rest is the strip.
//   byte 0  decoder: 0 none, 1 CCITT RLE, 2 T.4 1-D, 3 T.4 2-D, 4 T.6,
//           5 LZW, 6 JPEG, 7 old-style JPEG (tables at offsets), 8 deflate,
//           9 CCITT RLEW, 10 PackBits, 11 ThunderScan, 12 SGILog L,
//           13 SGILog 32-bit LogLuv, 14 SGILog 24-bit LogLuv,
//           15 YCbCr uncompressed, 16 YCbCr LZW, 17 old-style JPEG of a
//           YCbCr page with its JPEGInterchangeFormat bytes (others wrap)
//   byte 1  width - 1; byte 2: rows - 1 (up to 64)
//   byte 3  bit 0 FillOrder 2, bit 1 big-endian, bits 2-3 samples (1, 3, 4,
//           2), bit 4 16-bit (12-bit for JPEG) samples, bits 5-7 YCbCr
//           subsampling (1, 2, 4 across; 1, 2, 4 down)
//   byte 4-5 a length n: for JPEG the first n bytes of the rest are the
//           JPEGTables; for old-style JPEG the three table offsets are n,
//           n + 64 and n + 128, and for decoder 17 the first n bytes of the
//           rest are also the JPEGInterchangeFormat bytes (a stream's
//           header, or a whole stream) and the strip follows them.
// Every row is decoded until the decoder fails with the format's error
// text; nothing may crash, hang or reach outside its buffers.

#include "fileformat/core/FileFormatError.h"
#include "tests/fuzz/fileformat/FormatFuzzSupport.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct Decoder {
    uint32_t compression;
    uint32_t photometric;
    uint32_t bitsPerSample; // 0: from the flags
    uint32_t t4Options;
    bool interchange = false; // JPEGInterchangeFormat bytes before the strip
};

constexpr Decoder kDecoders[] = {
    {1, 1, 0, 0},          {2, 0, 1, 0},          {3, 0, 1, 0},          {3, 0, 1, 1},     {4, 0, 1, 0},
    {5, 2, 0, 0},          {7, 2, 0, 0},          {6, 2, 0, 0},          {8, 2, 0, 0},     {32771, 0, 1, 0},
    {32773, 2, 0, 0},      {32809, 1, 4, 0},      {34676, 32844, 16, 0}, {34676, 32845, 16, 0},
    {34677, 32845, 16, 0}, {1, 6, 8, 0},          {5, 6, 8, 0},          {6, 6, 8, 0, true},
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    Pelor::Test::Fuzz::quietLogs();
    if (size < 6)
        return 0;
    const Decoder& d = kDecoders[data[0] % (sizeof(kDecoders) / sizeof(kDecoders[0]))];
    const uint32_t width = uint32_t(data[1]) + 1;
    const uint32_t rows = uint32_t(data[2] % 64) + 1;
    const uint8_t flags = data[3];
    const uint32_t n = uint32_t(data[4]) << 8 | data[5];
    static constexpr uint32_t kSamples[] = {1, 3, 4, 2};
    static constexpr uint16_t kFactors[] = {1, 2, 4};
    QByteArray strip(reinterpret_cast<const char*>(data + 6), int(size - 6));
    QBuffer buffer(&strip);
    buffer.open(QIODevice::ReadOnly);
    try {
        TiffFileStruct tiff(&buffer, (flags & 2) ? 0x4D4D : 0x4949);
        tiff.compression = d.compression;
        tiff.photometric = d.photometric;
        tiff.t4Options = d.t4Options;
        tiff.fillOrder = (flags & 1) ? 2 : 1;
        tiff.imageWidth = width;
        tiff.imageLength = rows;
        tiff.rowsPerStrip = rows;
        tiff.samplesPerPixel = kSamples[(flags >> 2) & 3];
        const bool jpeg = d.compression == 6 || d.compression == 7;
        tiff.bitsPerSample = d.bitsPerSample ? d.bitsPerSample : ((flags & 16) ? (jpeg ? 12 : 16) : 8);
        if (d.bitsPerSample == 1 || d.bitsPerSample == 4)
            tiff.samplesPerPixel = 1;
        if (d.photometric == 32844)
            tiff.samplesPerPixel = 1;
        if (d.photometric == 32845 || d.photometric == 6)
            tiff.samplesPerPixel = 3;
        tiff.yCbCrSubsampling = {kFactors[((flags >> 5) & 7) % 3], kFactors[((flags >> 5) & 7) / 3 % 3]};
        if (d.compression == 7 && n <= uint32_t(strip.size()))
            tiff.jpegTables = strip.left(int(n));
        if (d.compression == 6) {
            tiff.jpegQTables = {n, n + 64, n + 128};
            tiff.jpegDCTables = {n + 64};
            tiff.jpegACTables = {n + 128};
        }
        const bool leading = (d.compression == 7 || d.interchange) && n <= uint32_t(strip.size());
        if (d.interchange && leading)
            tiff.jpegInterchange = strip.left(int(n));
        const uint32_t start = leading ? n : 0;
        tiff.stripOffsets = {start};
        tiff.stripByteCounts = {uint32_t(strip.size()) - start};
        tiff.CreateCodec();
        if (!tiff.Codec())
            return 0;
        tiff.Seek(start);
        tiff.Codec()->Reset();
        const uint64_t rowBytes = tiff.RowBytes(width);
        std::vector<uint8_t> row(size_t(rowBytes) + 16);
        for (uint32_t y = 0; y < rows; ++y) {
            int64_t got;
            if (d.compression == 34676 || d.compression == 34677)
                got = tiff.Codec()->DecodeU16(reinterpret_cast<uint16_t*>(row.data()), int32_t(rowBytes / 2));
            else
                got = tiff.Codec()->DecodeBytes(row.data(), int32_t(rowBytes));
            if (got <= 0)
                break;
        }
    } catch (const FileFormatError&) {
    }
    return 0;
}
