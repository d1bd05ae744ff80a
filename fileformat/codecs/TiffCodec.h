#pragma once

// The base of the TIFF codecs and the codec of uncompressed TIFF data.
//
// It takes the geometry of one strip or tile from the structure when it is
// built (segment width: TileWidth of a tiled page, else ImageWidth; segment
// rows: TileLength or RowsPerStrip; the bytes of one decoded row, computed
// in 64 bits) and FillOrder 2, as libtiff takes it: the bit order of every
// stored byte is reversed before it is decoded (uncompressed data as they
// are delivered, the compressed stream of LZW, deflate, PackBits,
// ThunderScan and SGILog as it is read), except that the fax codings map
// their bytes themselves and JPEG data are never reversed. Typed elements
// and the read-ahead input of the compressing decoders are the stream
// codecs' (StreamCodec.h).

#include "fileformat/codecs/StreamCodec.h"
#include "fileformat/core/FileFormatError.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat {
class TiffFileStruct;
}

namespace Pelor::Document::FileFormat::Codecs {

// Entry i is i with its eight bits in reverse order.
const uint8_t* bitReversalTable();

class TiffCodec : public StreamCodec {
public:
    explicit TiffCodec(TiffFileStruct* file);

    // Raw read, bits reversed when FillOrder is 2.
    int64_t DecodeBytes(void* buffer, int32_t count) override;

    // Called by the writer before each strip (its rows) or tile (its size).
    virtual void BeginStrip(uint32_t rows);
    virtual void BeginTile(uint32_t width, uint32_t height);

    TiffFileStruct* const tiff;
    // The identity table, or the bit reversal for FillOrder 2.
    const uint8_t* bitOrderTable;
    uint32_t maxSample = 0;
    float sampleOffset = 0.0f;
    uint32_t rowsPerBlock;
    uint32_t samplesPerPixel;
    uint32_t bitsPerSample;
    uint32_t blockWidth;
    uint64_t rowBytes;
    bool reverseBits;
    // Whether the compressed stream is read bit-reversed (FillOrder 2 in a
    // codec that asked for it).
    bool reverseInput = false;
    // Data stored in groups of rows (the units of subsampled YCbCr, each
    // group rowGroup rows of the page): the stored bytes of one group. 0:
    // rows stored one by one, of rowBytes each.
    uint32_t rowGroup = 1;
    uint64_t groupBytes = 0;

    // The stored bytes of `rows` decoded rows of a unit (a group cut by the
    // unit's end is stored whole).
    uint64_t storedBytes(uint32_t rows) const;

protected:
    // For the decoders of a compressed stream that libtiff bit-reverses
    // whole before decoding (LZW, deflate, PackBits, ThunderScan, SGILog):
    // under FillOrder 2 every byte of the stream is reversed as it is read.
    void ReverseInputByFillOrder();

    // The rows of the unit opened last (a strip's last may hold fewer).
    uint32_t rowsOfUnit() const;

    // Decodes whole rows of rowBytes into the buffer, each by `row(out)`
    // (false: no more rows). A format error ends the rows; those finished
    // before stand, and the short count tells the reader.
    template <class Row>
    int64_t DecodeWholeRows(void* buffer, int32_t count, Row row)
    {
        if (rowBytes == 0 || count <= 0)
            return 0;
        auto* out = static_cast<uint8_t*>(buffer);
        const size_t rowSize = size_t(rowBytes);
        const size_t rows = size_t(count) / rowSize;
        size_t done = 0;
        try {
            for (; done < rows; ++done)
                if (!row(out + done * rowSize))
                    break;
        } catch (const FileFormatError&) {
        }
        return int64_t(done * rowSize);
    }
};

} // namespace Pelor::Document::FileFormat::Codecs
