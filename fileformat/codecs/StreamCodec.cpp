// Read-ahead input and typed elements of the stream codecs.

#include "fileformat/codecs/StreamCodec.h"

#include "fileformat/core/FileFormatError.h"

#include <algorithm>
#include <limits>

namespace Pelor::Document::FileFormat::Codecs {

namespace {
constexpr size_t kFirstBlock = 4096;
constexpr size_t kLargestBlock = 65536;
} // namespace

bool CodecInput::More()
{
    m_buffer.resize(m_block);
    const int64_t got = m_file->ReadBytes(m_buffer.data(), int64_t(m_block));
    m_block = std::min(m_block * 2, kLargestBlock);
    if (got <= 0) {
        m_next = m_end = nullptr;
        return false;
    }
    if (m_map)
        for (int64_t i = 0; i < got; ++i)
            m_buffer[size_t(i)] = m_map[m_buffer[size_t(i)]];
    m_next = m_buffer.data();
    m_end = m_next + got;
    return true;
}

void CodecInput::Drop()
{
    m_next = m_end = nullptr;
    m_block = kFirstBlock;
}

void CodecInput::Prime(const uint8_t* bytes, size_t count)
{
    m_buffer.assign(bytes, bytes + count);
    m_next = m_buffer.data();
    m_end = m_next + count;
    m_block = kFirstBlock;
}

void CodecInput::GiveBack()
{
    const size_t left = Left();
    if (left > 0)
        m_file->Seek(m_file->Pos() - int64_t(left));
    Drop();
}

void CodecInput::ThrowReadError() { throwFormatError("Read error!"); }

template <class T>
int64_t StreamCodec::decodeTyped(T* buffer, int32_t count, int size)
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

int64_t StreamCodec::DecodeU16(uint16_t* buffer, int32_t count) { return decodeTyped(buffer, count, 2); }
int64_t StreamCodec::DecodeU24(uint8_t* buffer, int32_t count) { return decodeTyped(buffer, count, 3); }
int64_t StreamCodec::DecodeU32(uint32_t* buffer, int32_t count) { return decodeTyped(buffer, count, 4); }
int64_t StreamCodec::DecodeU64(uint64_t* buffer, int32_t count) { return decodeTyped(buffer, count, 8); }
int64_t StreamCodec::DecodeFloat(float* buffer, int32_t count) { return decodeTyped(buffer, count, 4); }
int64_t StreamCodec::DecodeDouble(double* buffer, int32_t count) { return decodeTyped(buffer, count, 8); }

template <class T>
int64_t StreamCodec::encodeTyped(const T* buffer, int32_t count, std::vector<T>& scratch)
{
    if (count <= 0)
        return 0;
    const int64_t bytes = int64_t(count) * int64_t(sizeof(T));
    if (bytes > std::numeric_limits<int32_t>::max())
        throwFormatError("Write error!");
    return EncodeBytes(InFileOrder(buffer, count, scratch), int32_t(bytes));
}

int64_t StreamCodec::EncodeU16(const uint16_t* buffer, int32_t count) { return encodeTyped(buffer, count, m_scratch16); }
int64_t StreamCodec::EncodeU32(const uint32_t* buffer, int32_t count) { return encodeTyped(buffer, count, m_scratch32); }
int64_t StreamCodec::EncodeU64(const uint64_t* buffer, int32_t count) { return encodeTyped(buffer, count, m_scratch64); }
int64_t StreamCodec::EncodeFloat(const float* buffer, int32_t count)
{
    return encodeTyped(buffer, count, m_scratchFloat);
}
int64_t StreamCodec::EncodeDouble(const double* buffer, int32_t count)
{
    return encodeTyped(buffer, count, m_scratchDouble);
}

} // namespace Pelor::Document::FileFormat::Codecs
