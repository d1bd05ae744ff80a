// Typed binary reading and writing on a QIODevice in either byte order; see
// the header for the edge rules.

#include "fileformat/core/BaseReadWrite.h"

#include "fileformat/core/ByteSwap.h"
#include "fileformat/core/FileFormatError.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Pelor::Document::FileFormat {

// Moves typed values between memory and a QIODevice, with all reads of values and arrays going
// through readRaw and nearly all writes through writeRaw. The templates on top of these add the
// width, the error rule and the byte swap, which is done whenever the order is not "II"; memory is
// thus taken to be little-endian. Reads at an offset save the position, seek, read without the
// read end and seek back. Each object starts with a codec bound to itself, which SetCodec can
// replace.
BaseReadWrite::BaseReadWrite(QIODevice* device, uint16_t byteOrder)
    : m_device(device), m_codec(std::make_shared<Codecs::BaseCodec>(this)),
      m_byteOrder(byteOrder == kBigEndian ? kBigEndian : kLittleEndian)
{
}

// The read end and the damage notes are not carried over: the copy starts without a limit and with
// an empty list.
BaseReadWrite::BaseReadWrite(const BaseReadWrite& other)
    : m_device(other.m_device), m_codec(std::make_shared<Codecs::BaseCodec>(this)), m_byteOrder(other.m_byteOrder)
{
}

BaseReadWrite::~BaseReadWrite() = default;

int64_t BaseReadWrite::Size() { return m_device ? m_device->size() : 0; }

int64_t BaseReadWrite::Pos() { return m_device ? m_device->pos() : 0; }

// A negative position is refused before the device sees it.
bool BaseReadWrite::Seek(int64_t position) { return m_device && position >= 0 && m_device->seek(position); }

// The return value tells a failure (-1, also for a null device) from an end (0 or a short count),
// while the buffer is filled to its full length either way. With 8 bytes asked for and the read
// end 4 bytes ahead, 4 are read, 4 are zeroed and 4 is returned.
int64_t BaseReadWrite::readRaw(void* buffer, int64_t bytes, bool bounded)
{
    if (bytes <= 0)
        return 0;
    int64_t wanted = bytes;
    // A seek may have left the position beyond the read end; the inner max turns that negative
    // distance into 0 bytes.
    if (bounded && m_readEnd >= 0 && m_device)
        wanted = std::min(wanted, std::max<int64_t>(m_readEnd - m_device->pos(), 0));
    // At the read end the device is not asked at all, so the result is 0 and not an error.
    int64_t got = !m_device ? -1 : wanted > 0 ? m_device->read(static_cast<char*>(buffer), wanted) : 0;
    int64_t kept = std::max<int64_t>(got, 0);
    if (kept < bytes)
        std::memset(static_cast<char*>(buffer) + kept, 0, size_t(bytes - kept));
    return got;
}

template <class T>
T BaseReadWrite::readValue()
{
    T value;
    if (readRaw(&value, sizeof(T)) != int64_t(sizeof(T)))
        throwFormatError("Read error!");
    return IsLittleEndian() ? value : byteSwap(value);
}

template <class T>
T BaseReadWrite::readValueAt(int64_t& offset)
{
    const int64_t saved = Pos();
    if (!Seek(offset))
        throwFormatError("Seek error!");
    T value;
    const bool complete = readRaw(&value, sizeof(T), false) == int64_t(sizeof(T));
    // Going back comes before the check, so a short read throws with the caller's position already
    // restored.
    Seek(saved);
    if (!complete)
        throwFormatError("Read error!");
    offset += int64_t(sizeof(T));
    return IsLittleEndian() ? value : byteSwap(value);
}

uint8_t BaseReadWrite::ReadU8() { return readValue<uint8_t>(); }
uint8_t BaseReadWrite::ReadU8At(int64_t& offset) { return readValueAt<uint8_t>(offset); }
uint16_t BaseReadWrite::ReadU16() { return readValue<uint16_t>(); }
uint16_t BaseReadWrite::ReadU16At(int64_t& offset) { return readValueAt<uint16_t>(offset); }
uint32_t BaseReadWrite::ReadU32() { return readValue<uint32_t>(); }
uint32_t BaseReadWrite::ReadU32At(int64_t& offset) { return readValueAt<uint32_t>(offset); }
uint64_t BaseReadWrite::ReadU64() { return readValue<uint64_t>(); }
uint64_t BaseReadWrite::ReadU64At(int64_t& offset) { return readValueAt<uint64_t>(offset); }
float BaseReadWrite::ReadFloat() { return readValue<float>(); }
float BaseReadWrite::ReadFloatAt(int64_t& offset) { return readValueAt<float>(offset); }
double BaseReadWrite::ReadDouble() { return readValue<double>(); }
double BaseReadWrite::ReadDoubleAt(int64_t& offset) { return readValueAt<double>(offset); }

void BaseReadWrite::UngetU8(uint8_t byte)
{
    if (m_device)
        m_device->ungetChar(char(byte));
}

int64_t BaseReadWrite::ReadBytes(void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    return readRaw(buffer, count);
}

// The width is passed in because T does not always tell it: 24-bit elements come as uint8_t
// pointers with width 3, so a count of 10 reads 30 bytes.
template <class T>
int64_t BaseReadWrite::readArray(T* buffer, int64_t count, int width)
{
    // The division keeps count * width from overflowing. A refused count returns before readRaw,
    // so the buffer is left as it was, not zeroed.
    if (count <= 0 || count > std::numeric_limits<int64_t>::max() / width)
        return 0;
    const int64_t got = std::max<int64_t>(readRaw(buffer, count * width), 0);
    // Only whole elements are swapped and counted: 7 bytes at width 4 give 1 element, and the 3
    // bytes after it stay in file order.
    const int64_t whole = got / width;
    if (!IsLittleEndian())
        byteSwapArray(buffer, whole, width);
    return whole;
}

int64_t BaseReadWrite::ReadU16Array(uint16_t* buffer, int64_t count) { return readArray(buffer, count, 2); }
int64_t BaseReadWrite::ReadU24Array(uint8_t* buffer, int64_t count) { return readArray(buffer, count, 3); }
int64_t BaseReadWrite::ReadU32Array(uint32_t* buffer, int64_t count) { return readArray(buffer, count, 4); }
int64_t BaseReadWrite::ReadU64Array(uint64_t* buffer, int64_t count) { return readArray(buffer, count, 8); }
int64_t BaseReadWrite::ReadS16Array(int16_t* buffer, int64_t count) { return readArray(buffer, count, 2); }
int64_t BaseReadWrite::ReadS24Array(uint8_t* buffer, int64_t count) { return readArray(buffer, count, 3); }
int64_t BaseReadWrite::ReadFloatArray(float* buffer, int64_t count) { return readArray(buffer, count, 4); }
int64_t BaseReadWrite::ReadDoubleArray(double* buffer, int64_t count) { return readArray(buffer, count, 8); }

template <class T>
int64_t BaseReadWrite::readArrayAt(T* buffer, int64_t count, int64_t& offset, int width)
{
    const int64_t saved = Pos();
    if (!Seek(offset))
        return 0;
    int64_t got = 0;
    if (count > 0 && count <= std::numeric_limits<int64_t>::max() / width)
        got = std::max<int64_t>(readRaw(buffer, count * width, false), 0);
    Seek(saved);
    // The offset moves by bytes, a partial element included: 7 bytes read at width 4 return 1 but
    // advance it by 7.
    offset += got;
    const int64_t whole = got / width;
    if (!IsLittleEndian())
        byteSwapArray(buffer, whole, width);
    return whole;
}

int64_t BaseReadWrite::ReadBytesAt(void* buffer, int64_t count, int64_t& offset)
{
    // Width 1 matches no case of byteSwapArray, so bytes pass unchanged in either order.
    return readArrayAt(static_cast<uint8_t*>(buffer), count, offset, 1);
}
int64_t BaseReadWrite::ReadU16ArrayAt(uint16_t* buffer, int64_t count, int64_t& offset)
{
    return readArrayAt(buffer, count, offset, 2);
}
int64_t BaseReadWrite::ReadU32ArrayAt(uint32_t* buffer, int64_t count, int64_t& offset)
{
    return readArrayAt(buffer, count, offset, 4);
}

void BaseReadWrite::writeRaw(const void* data, int64_t bytes)
{
    // A short write throws too, and the bytes the device did take stay written.
    if (!m_device || m_device->write(static_cast<const char*>(data), bytes) != bytes)
        throwFormatError("Write error!");
}

template <class T>
int64_t BaseReadWrite::writeValue(T value)
{
    if (!IsLittleEndian())
        value = byteSwap(value);
    writeRaw(&value, sizeof(T));
    return int64_t(sizeof(T));
}

int64_t BaseReadWrite::WriteU8(uint8_t value)
{
    if (!m_device || !m_device->putChar(char(value)))
        throwFormatError("Write error!");
    return 1;
}
int64_t BaseReadWrite::WriteU16(uint16_t value) { return writeValue(value); }
int64_t BaseReadWrite::WriteU32(uint32_t value) { return writeValue(value); }
int64_t BaseReadWrite::WriteU64(uint64_t value) { return writeValue(value); }
int64_t BaseReadWrite::WriteFloat(float value) { return writeValue(value); }
int64_t BaseReadWrite::WriteDouble(double value) { return writeValue(value); }

int64_t BaseReadWrite::WriteBytes(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    writeRaw(buffer, count);
    return count;
}

template <class T, class Single>
int64_t BaseReadWrite::writeArray(const T* buffer, int64_t count, Single single)
{
    if (count <= 0 || count > std::numeric_limits<int64_t>::max() / int64_t(sizeof(T)))
        return 0;
    // Values in memory already have the file's order here, so the whole array goes out in one
    // piece.
    if (IsLittleEndian()) {
        writeRaw(buffer, count * int64_t(sizeof(T)));
        return count * int64_t(sizeof(T));
    }
    int64_t written = 0;
    for (int64_t i = 0; i < count; ++i)
        written += (this->*single)(buffer[i]);
    return written;
}

int64_t BaseReadWrite::WriteU16Array(const uint16_t* buffer, int64_t count)
{
    return writeArray(buffer, count, &BaseReadWrite::WriteU16);
}
int64_t BaseReadWrite::WriteU32Array(const uint32_t* buffer, int64_t count)
{
    return writeArray(buffer, count, &BaseReadWrite::WriteU32);
}
int64_t BaseReadWrite::WriteU64Array(const uint64_t* buffer, int64_t count)
{
    return writeArray(buffer, count, &BaseReadWrite::WriteU64);
}
int64_t BaseReadWrite::WriteFloatArray(const float* buffer, int64_t count)
{
    return writeArray(buffer, count, &BaseReadWrite::WriteFloat);
}
int64_t BaseReadWrite::WriteDoubleArray(const double* buffer, int64_t count)
{
    return writeArray(buffer, count, &BaseReadWrite::WriteDouble);
}

void BaseReadWrite::WriteCString(const char* text)
{
    if (!text)
        return;
    for (const char* p = text; *p; ++p)
        WriteU8(uint8_t(*p));
    // An empty string still writes its zero byte; only null writes nothing.
    WriteU8(0);
}

void BaseReadWrite::SetCodec(const std::shared_ptr<Codecs::BaseCodec>& codec)
{
    // Null is ignored, because the Decode and Encode forwards use m_codec without a test.
    if (codec)
        m_codec = codec;
}

// A negative n moves back.
bool BaseReadWrite::Skip(int64_t n) { return Seek(Pos() + n); }

QByteArray BaseReadWrite::Read(int64_t n)
{
    QByteArray result;
    if (!m_device || n <= 0)
        return result;
    // Never reserve more than the device holds: a count from a file header
    // must not allocate gigabytes for a few bytes of data.
    constexpr int64_t kChunk = 1 << 16;
    // QByteArray sizes are handled as int here, so one call returns at most half of that range.
    const int64_t cap = int64_t(std::numeric_limits<int>::max() / 2);
    // A sequential device has no meaningful size, so for it only the chunks below keep the memory
    // in step with the data.
    if (!m_device->isSequential())
        n = std::min(n, std::max<int64_t>(m_device->size() - m_device->pos(), m_device->bytesAvailable()));
    if (m_readEnd >= 0)
        n = std::min(n, std::max<int64_t>(m_readEnd - m_device->pos(), 0));
    n = std::min(n, cap);
    // The array grows by at most 64 KiB ahead of the data: for n = 100000 the reads ask for 65536
    // and then 34464 bytes.
    while (n > 0) {
        const int64_t want = std::min(n, kChunk);
        const int old = result.size();
        result.resize(old + int(want));
        const int64_t got = m_device->read(result.data() + old, want);
        // Trims the part not filled; an error (-1) trims the whole chunk and keeps the earlier
        // ones.
        result.resize(old + int(std::max<int64_t>(got, 0)));
        if (got < want)
            break;
        n -= got;
    }
    return result;
}

QByteArray BaseReadWrite::ReadAll()
{
    if (!m_device)
        return QByteArray();
    // With a read end set this goes through Read and its cap; a position already past the end
    // gives an empty array.
    return m_readEnd >= 0 ? Read(std::max<int64_t>(m_readEnd - m_device->pos(), 0)) : m_device->readAll();
}

} // namespace Pelor::Document::FileFormat
