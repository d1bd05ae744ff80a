#pragma once

// The base of the codecs that read a compressed stream from their structure
// and write one to it (the TIFF codecs, the PSD channel codecs), with the
// two services they share:
//
//  - Read-ahead input (CodecInput): bytes are read in blocks (4 KiB after
//    a Drop, growing to 64 KiB while a stream goes on); GiveBack moves the
//    device back over what was read ahead and not used, so the position is
//    exact where a stream ends. NextByte throws "Read error!" when the file
//    ends. A byte map (MapBytes) turns each byte as it is read.
//  - Typed elements: DecodeU16 ... DecodeDouble decode count x size bytes
//    through the codec's own DecodeBytes and swap every whole element of a
//    big-endian structure (24-bit elements: first and third byte),
//    returning whole elements; the encoders swap into a scratch copy, never
//    the caller's buffer, and hand it to EncodeBytes.

#include "fileformat/codecs/BaseCodec.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/ByteSwap.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class CodecInput {
public:
    explicit CodecInput(BaseReadWrite* file) : m_file(file) {}

    // The next input byte.
    uint8_t NextByte()
    {
        if (m_next == m_end && !More())
            ThrowReadError();
        return *m_next++;
    }
    // Reads the next block; false when the file has no more.
    bool More();
    // The bytes read ahead and not yet taken.
    size_t Left() const { return size_t(m_end - m_next); }
    const uint8_t* Next() const { return m_next; }
    void Take(size_t n) { m_next += n; }
    // Forgets the buffered input (the next read starts at the device's
    // position) and starts again with small blocks.
    void Drop();
    // Makes the bytes the next input, before what the device holds (bytes
    // that are not the device's: no GiveBack may follow).
    void Prime(const uint8_t* bytes, size_t count);
    // Moves the device back over the unused input, then drops it.
    void GiveBack();
    // Maps every byte read from the device from now on through the table of
    // 256 entries (null: bytes as stored); primed bytes are not mapped.
    void MapBytes(const uint8_t* table) { m_map = table; }

    [[noreturn]] static void ThrowReadError();

private:
    BaseReadWrite* m_file;
    std::vector<uint8_t> m_buffer;
    const uint8_t* m_next = nullptr;
    const uint8_t* m_end = nullptr;
    const uint8_t* m_map = nullptr;
    size_t m_block = 4096;
};

class StreamCodec : public BaseCodec {
public:
    explicit StreamCodec(BaseReadWrite* file) : BaseCodec(file), m_input(file) {}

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

protected:
    uint8_t NextByte() { return m_input.NextByte(); }
    bool MoreInput() { return m_input.More(); }
    size_t InputLeft() const { return m_input.Left(); }
    const uint8_t* InputNext() const { return m_input.Next(); }
    void TakeInput(size_t n) { m_input.Take(n); }
    void DropInput() { m_input.Drop(); }
    void PrimeInput(const uint8_t* bytes, size_t count) { m_input.Prime(bytes, count); }
    void GiveBackInput() { m_input.GiveBack(); }
    [[noreturn]] static void ThrowReadError() { CodecInput::ThrowReadError(); }

    // The element values of `count` elements in the structure's byte order,
    // in the scratch copy (or the buffer itself for a little-endian one).
    template <class T>
    const T* InFileOrder(const T* buffer, int32_t count, std::vector<T>& scratch);

    CodecInput m_input;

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
};

template <class T>
const T* StreamCodec::InFileOrder(const T* buffer, int32_t count, std::vector<T>& scratch)
{
    if (file->IsLittleEndian())
        return buffer;
    scratch.resize(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        scratch[size_t(i)] = byteSwap(buffer[i]);
    return scratch.data();
}

} // namespace Pelor::Document::FileFormat::Codecs
