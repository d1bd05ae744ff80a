#pragma once

// The base of the TIFF codecs and the codec of uncompressed TIFF data.
//
// It takes the geometry of one strip or tile from the structure when it is
// built (segment width: TileWidth of a tiled page, else ImageWidth; segment
// rows: TileLength or RowsPerStrip; the bytes of one decoded row, computed
// in 64 bits), reverses the bit order of every delivered byte when FillOrder
// is 2, and puts typed elements between the file's byte order and the
// machine's: DecodeU16 ... DecodeDouble decode count x size bytes through the
// codec's own DecodeBytes and swap every whole element of a big-endian file
// (24-bit elements: first and third byte), returning whole elements; the
// encoders swap into a scratch copy, never the caller's buffer.
//
// The compressing decoders read their stream through NextByte: bytes are
// read ahead in blocks (4 KiB after a Reset, growing to 64 KiB while a
// segment goes on), and GiveBackInput moves the device back over what was
// read ahead and not used, so the position is exact where a stream ends.
// NextByte throws "Read error!" when the file ends.

#include "fileformat/codecs/BaseCodec.h"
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

class TiffCodec : public BaseCodec {
public:
    explicit TiffCodec(TiffFileStruct* file);

    // Raw read, bits reversed when FillOrder is 2.
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t DecodeU16(uint16_t* buffer, int32_t count) override;
    int64_t DecodeU24(uint8_t* buffer, int32_t count) override;
    int64_t DecodeU32(uint32_t* buffer, int32_t count) override;
    int64_t DecodeU64(uint64_t* buffer, int32_t count) override;
    int64_t DecodeFloat(float* buffer, int32_t count) override;
    int64_t DecodeDouble(double* buffer, int32_t count) override;

    int64_t EncodeU16(const uint16_t* buffer, int32_t count) override;
    int64_t EncodeU32(const uint32_t* buffer, int32_t count) override;
    int64_t EncodeU64(const uint64_t* buffer, int32_t count) override;
    int64_t EncodeFloat(const float* buffer, int32_t count) override;
    int64_t EncodeDouble(const double* buffer, int32_t count) override;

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

protected:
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
    // The next input byte (through NextByte no bit order is applied).
    uint8_t NextByte()
    {
        if (m_inNext == m_inEnd && !MoreInput())
            ThrowReadError();
        return *m_inNext++;
    }
    // Reads the next block of input; false when the file has no more.
    bool MoreInput();
    // The bytes read ahead and not yet taken.
    size_t InputLeft() const { return size_t(m_inEnd - m_inNext); }
    const uint8_t* InputNext() const { return m_inNext; }
    void TakeInput(size_t n) { m_inNext += n; }
    // Forgets the buffered input (the next read starts at the device's
    // position) and starts again with small blocks.
    void DropInput();
    // Moves the device back over the unused input, then drops it.
    void GiveBackInput();
    [[noreturn]] static void ThrowReadError();

private:
    template <class T>
    int64_t decodeTyped(T* buffer, int32_t count, int size);
    template <class T>
    int64_t encodeTyped(const T* buffer, int32_t count, std::vector<T>& scratch);

    std::vector<uint16_t> m_scratch16;
    std::vector<uint32_t> m_scratch32;
    std::vector<uint64_t> m_scratch64;
    std::vector<float> m_scratchFloat;
    std::vector<double> m_scratchDouble;
    std::vector<uint8_t> m_input;
    const uint8_t* m_inNext = nullptr;
    const uint8_t* m_inEnd = nullptr;
    size_t m_block = 4096;
};

} // namespace Pelor::Document::FileFormat::Codecs
