// The TIFF codec base: geometry and FillOrder.

#include "fileformat/codecs/TiffCodec.h"

#include "fileformat/tiff/TiffFileStruct.h"

#include <algorithm>
#include <array>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// With reverse set, bit b moves to bit 7 - b, so 0x06 (bits 1 and 2) becomes 0x60 (bits 6 and 5);
// otherwise each entry equals its index.
std::array<uint8_t, 256> makeTable(bool reverse)
{
    std::array<uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        int r = 0;
        for (int b = 0; b < 8; ++b)
            if (i & (1 << b))
                r |= 1 << (reverse ? 7 - b : b);
        table[size_t(i)] = uint8_t(r);
    }
    return table;
}

const uint8_t* identityTable()
{
    // Built on the first call and kept until the program ends, so codecs can hold the raw pointer
    // in bitOrderTable.
    static const std::array<uint8_t, 256> table = makeTable(false);
    return table.data();
}

} // namespace

const uint8_t* bitReversalTable()
{
    static const std::array<uint8_t, 256> table = makeTable(true);
    return table.data();
}

TiffCodec::TiffCodec(TiffFileStruct* file)
    : StreamCodec(file), tiff(file), bitOrderTable(file->fillOrder == 2 ? bitReversalTable() : identityTable()),
      rowsPerBlock(file->isTiled ? file->tileLength : file->rowsPerStrip), samplesPerPixel(file->samplesPerPixel),
      bitsPerSample(file->bitsPerSample), blockWidth(file->isTiled ? file->tileWidth : file->imageWidth),
      rowBytes(file->RowBytes(file->isTiled ? file->tileWidth : file->imageWidth)), reverseBits(file->fillOrder == 2)
{
}

void TiffCodec::ReverseInputByFillOrder()
{
    reverseInput = reverseBits;
    // Null rather than the identity table when no reversal is needed.
    m_input.MapBytes(reverseInput ? bitOrderTable : nullptr);
}

int64_t TiffCodec::DecodeBytes(void* buffer, int32_t count)
{
    const int64_t got = file->ReadBytes(buffer, count);
    if (count > 0 && reverseBits) {
        auto* p = static_cast<uint8_t*>(buffer);
        for (int32_t i = 0; i < count; ++i)
            p[i] = bitOrderTable[p[i]];
    }
    return got;
}

uint32_t TiffCodec::rowsOfUnit() const
{
    // Tiles keep their full height even at the page's edge; a zero height returns here before it
    // can divide.
    if (tiff->isTiled || rowsPerBlock == 0)
        return rowsPerBlock;
    // Rounded up in 64 bits, as a very large RowsPerStrip would wrap 32: 100 rows in strips of 32
    // make 4 strips.
    const uint64_t perPlane = (uint64_t(tiff->imageLength) + rowsPerBlock - 1) / rowsPerBlock;
    // chunkIndex counts from 1, with 0 taken as the first; the remainder folds later planes back
    // onto the first, so chunk 8 of 4 per plane has index 3.
    const uint64_t index = (std::max<uint32_t>(tiff->chunkIndex, 1) - 1) % std::max<uint64_t>(perPlane, 1);
    // Index 3 starts at row 96 of 100, which leaves 4 rows; the inner minimum keeps the unsigned
    // subtraction from wrapping.
    return uint32_t(std::min<uint64_t>(rowsPerBlock, uint64_t(tiff->imageLength) - std::min<uint64_t>(
                                                                                       index * rowsPerBlock,
                                                                                       tiff->imageLength)));
}

uint64_t TiffCodec::storedBytes(uint32_t rows) const
{
    if (groupBytes == 0 || rowGroup <= 1)
        return uint64_t(rows) * rowBytes;
    // Rounds up to whole groups: 5 rows in groups of 2 take 3 groupBytes.
    return (uint64_t(rows) + rowGroup - 1) / rowGroup * groupBytes;
}

void TiffCodec::BeginStrip(uint32_t) {}

void TiffCodec::BeginTile(uint32_t, uint32_t) {}

} // namespace Pelor::Document::FileFormat::Codecs
