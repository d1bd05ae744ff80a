// ThunderScan rows.

#include "fileformat/codecs/TiffThunderScanCodec.h"

#include "fileformat/core/FileFormatError.h"

#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// Turns ThunderScan bytes into rows of packed 4-bit pixels. DecodeBytes gives DecodeWholeRows a
// callback that decodes one row per call, and decodeRow draws its bytes with NextByte and stores
// them through setPixel. The previous pixel restarts at 0 on each row, so no row depends on the
// one above.
constexpr int kTwoBitDelta[4] = {0, 1, 0, -1};
// The 0 at index 4 is filler: decodeRow skips that code before the lookup, as it does code 2 of
// the table above.
constexpr int kThreeBitDelta[8] = {0, 1, 2, 3, 0, -3, -2, -1};

void setPixel(uint8_t* row, uint32_t x, uint32_t width, int value)
{
    if (x >= width)
        return;
    uint8_t& byte = row[x >> 1];
    if (x & 1)
        byte = uint8_t((byte & 0xF0) | (value & 0x0F));
    else
        byte = uint8_t((byte & 0x0F) | (value & 0x0F) << 4);
}

} // namespace

void TiffThunderScanCodec::Reset() { DropInput(); }

void TiffThunderScanCodec::decodeRow(uint8_t* row)
{
    std::memset(row, 0, size_t(rowBytes));
    const uint32_t width = blockWidth;
    int last = 0;
    uint32_t count = 0;
    while (count < width) {
        const uint8_t n = NextByte();
        switch (n >> 6) {
        case 0: {
            const uint32_t run = n & 0x3F;
            if (count + run < width)
                for (uint32_t i = 0; i < run; ++i)
                    setPixel(row, count + i, width, last);
            count += run;
            break;
        }
        case 1:
            for (int shift : {4, 2, 0}) {
                const int d = (n >> shift) & 3;
                if (d == 2)
                    continue;
                // The mask wraps both ways: 0 with delta -1 gives 15, and 15 with delta 1 gives 0.
                last = (last + kTwoBitDelta[d]) & 0xF;
                // One byte can carry count past width here; setPixel drops such pixels.
                setPixel(row, count++, width, last);
            }
            break;
        case 2:
            for (int shift : {3, 0}) {
                const int d = (n >> shift) & 7;
                if (d == 4)
                    continue;
                last = (last + kThreeBitDelta[d]) & 0xF;
                setPixel(row, count++, width, last);
            }
            break;
        default:
            last = n & 0xF;
            setPixel(row, count++, width, last);
            break;
        }
    }
}

int64_t TiffThunderScanCodec::DecodeBytes(void* buffer, int32_t count)
{
    return DecodeWholeRows(buffer, count, [this](uint8_t* out) {
        decodeRow(out);
        return true;
    });
}

} // namespace Pelor::Document::FileFormat::Codecs
