// The TIFF codec base: geometry, FillOrder, byte order, and the read-ahead
// input of the compressing decoders.

#include "fileformat/codecs/TiffCodec.h"

#include "fileformat/core/ByteSwap.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargestBlock = 65536;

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
    : BaseCodec(file), tiff(file), bitOrderTable(file->fillOrder == 2 ? bitReversalTable() : identityTable()),
      rowsPerBlock(file->isTiled ? file->tileLength : file->rowsPerStrip), samplesPerPixel(file->samplesPerPixel),
      bitsPerSample(file->bitsPerSample), blockWidth(file->isTiled ? file->tileWidth : file->imageWidth),
      rowBytes(file->RowBytes(file->isTiled ? file->tileWidth : file->imageWidth)), reverseBits(file->fillOrder == 2)
{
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

template <class T>
int64_t TiffCodec::decodeTyped(T* buffer, int32_t count, int size)
{
    const int64_t bytes = int64_t(count) * size;
    if (count <= 0 || bytes > std::numeric_limits<int32_t>::max())
        return 0;
    const int64_t got = DecodeBytes(buffer, int32_t(bytes));
    if (got <= 0)
        return got;
    const int64_t whole = got / size;
    if (!file->IsLittleEndian() && whole > 0)
        byteSwapArray(buffer, whole, size);
    return whole;
}

int64_t TiffCodec::DecodeU16(uint16_t* buffer, int32_t count) { return decodeTyped(buffer, count, 2); }
int64_t TiffCodec::DecodeU24(uint8_t* buffer, int32_t count) { return decodeTyped(buffer, count, 3); }
int64_t TiffCodec::DecodeU32(uint32_t* buffer, int32_t count) { return decodeTyped(buffer, count, 4); }
int64_t TiffCodec::DecodeU64(uint64_t* buffer, int32_t count) { return decodeTyped(buffer, count, 8); }
int64_t TiffCodec::DecodeFloat(float* buffer, int32_t count) { return decodeTyped(buffer, count, 4); }
int64_t TiffCodec::DecodeDouble(double* buffer, int32_t count) { return decodeTyped(buffer, count, 8); }

template <class T>
int64_t TiffCodec::encodeTyped(const T* buffer, int32_t count, std::vector<T>& scratch)
{
    if (count <= 0)
        return 0;
    const int64_t bytes = int64_t(count) * int64_t(sizeof(T));
    if (bytes > std::numeric_limits<int32_t>::max())
        throwFormatError("Write error!");
    if (file->IsLittleEndian())
        return EncodeBytes(buffer, int32_t(bytes));
    scratch.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        scratch[size_t(i)] = byteSwap(buffer[i]);
    return EncodeBytes(scratch.data(), int32_t(bytes));
}

int64_t TiffCodec::EncodeU16(const uint16_t* buffer, int32_t count) { return encodeTyped(buffer, count, m_scratch16); }
int64_t TiffCodec::EncodeU32(const uint32_t* buffer, int32_t count) { return encodeTyped(buffer, count, m_scratch32); }
int64_t TiffCodec::EncodeU64(const uint64_t* buffer, int32_t count) { return encodeTyped(buffer, count, m_scratch64); }

int64_t TiffCodec::EncodeFloat(const float* buffer, int32_t count) { return encodeTyped(buffer, count, m_scratchFloat); }
int64_t TiffCodec::EncodeDouble(const double* buffer, int32_t count)
{
    return encodeTyped(buffer, count, m_scratchDouble);
}

void TiffCodec::BeginStrip(uint32_t) {}

void TiffCodec::BeginTile(uint32_t, uint32_t) {}

bool TiffCodec::MoreInput()
{
    m_input.resize(m_block);
    const int64_t got = file->ReadBytes(m_input.data(), int64_t(m_block));
    m_block = std::min(m_block * 2, kLargestBlock);
    if (got <= 0) {
        m_inNext = m_inEnd = nullptr;
        return false;
    }
    m_inNext = m_input.data();
    m_inEnd = m_inNext + got;
    return true;
}

void TiffCodec::DropInput()
{
    m_inNext = m_inEnd = nullptr;
    m_block = kFirstBlock;
}

void TiffCodec::GiveBackInput()
{
    const size_t left = InputLeft();
    if (left > 0)
        file->Seek(file->Pos() - int64_t(left));
    DropInput();
}

void TiffCodec::ThrowReadError() { throwFormatError("Read error!"); }

} // namespace Pelor::Document::FileFormat::Codecs
