// PackBits, deflate and predicted deflate rows of PSD channel data.

#include "fileformat/codecs/PsdCodecs.h"

#include "fileformat/codecs/PackBits.h"
#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/ByteSwap.h"

#include <cstring>
#include <limits>
#include <utility>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// The byte count of `count` elements of `size`, 0 when it leaves 32 bits.
int32_t rowBytes(int32_t count, int size)
{
    const int64_t bytes = int64_t(count) * size;
    // Widening before the multiply keeps the product exact: 600000000 floats make 2400000000
    // bytes, past 2147483647, so the answer is 0, which the callers treat like an empty row.
    return count <= 0 || bytes > std::numeric_limits<int32_t>::max() ? 0 : int32_t(bytes);
}

} // namespace

int32_t PackBitsCodec::Finish()
{
    GiveBackInput();
    return 0;
}

int64_t PackBitsCodec::DecodeBytes(void* buffer, int32_t count)
{
    UnpackedRow row;
    const int64_t decoded = unpackBits(m_input, static_cast<uint8_t*>(buffer), count, &row);
    if (row.cut)
        ++m_rowsCut;
    // Without counts the vector is empty and nothing is checked. A call that decodes nothing
    // leaves m_row alone, so each count stays paired with its row.
    if (m_row < m_rowCounts.size() && decoded > 0) {
        const int64_t counted = m_rowCounts[m_row];
        // No-op bytes after the row's runs, within its count, are its own.
        while (row.used < counted && (m_input.Left() > 0 || m_input.More()) && *m_input.Next() == 0x80) {
            m_input.Take(1);
            ++row.used;
        }
        if (row.used != counted) {
            // Later miscounts only raise the number of rows; the details stay those of the first.
            if (m_miscount.rows++ == 0) {
                m_miscount.first = int64_t(m_row);
                m_miscount.used = row.used;
                m_miscount.counted = counted;
            }
        }
        ++m_row;
    }
    return decoded;
}

void PackBitsCodec::SetRowCounts(std::vector<uint32_t> counts)
{
    m_rowCounts = std::move(counts);
    m_row = 0;
    // The miscount starts afresh with the new counts, but m_rowsCut runs on.
    m_miscount = Miscount();
}

int64_t PackBitsCodec::EncodeBytes(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    m_packed.clear();
    packBits(static_cast<const uint8_t*>(buffer), size_t(count), m_packed);
    return file->WriteBytes(m_packed.data(), int64_t(m_packed.size()));
}

int32_t ZipCodec::Finish() { return int32_t(m_zlib.Finish(file, m_input)); }

int64_t ZipCodec::DecodeBytes(void* buffer, int32_t count) { return m_zlib.Inflate(m_input, buffer, count); }

int64_t ZipCodec::EncodeBytes(const void* buffer, int32_t count) { return m_zlib.Deflate(file, buffer, count); }

int64_t ZipPredCodec::DecodeBytes(void* buffer, int32_t count)
{
    const int64_t got = ZipCodec::DecodeBytes(buffer, count);
    auto* p = static_cast<uint8_t*>(buffer);
    // Left to right in place, so p[i - 1] is already restored. Sums wrap at 256: 250, 10, 255
    // become 250, 4, 3.
    for (int64_t i = 1; i < got; ++i)
        p[i] = uint8_t(p[i] + p[i - 1]);
    return got;
}

int64_t ZipPredCodec::DecodeU16(uint16_t* buffer, int32_t count)
{
    const int32_t bytes = rowBytes(count, 2);
    if (bytes == 0)
        return 0;
    // The qualified call gets the plain inflated bytes; the override here would undo a byte
    // prediction that 16-bit rows don't have. An odd last byte is dropped.
    const int64_t whole = ZipCodec::DecodeBytes(buffer, bytes) / 2;
    // The swap must come before the sums, since carries pass from the low byte to the high one:
    // 0x00FF + 0x0001 is 0x0100, but the same values unswapped would add to 0.
    if (!file->IsLittleEndian())
        byteSwapArray(buffer, whole, 2);
    for (int64_t i = 1; i < whole; ++i)
        buffer[i] = uint16_t(buffer[i] + buffer[i - 1]);
    return whole;
}

int64_t ZipPredCodec::DecodeFloat(float* buffer, int32_t count)
{
    const int32_t bytes = rowBytes(count, 4);
    if (bytes == 0)
        return 0;
    m_planes.resize(size_t(bytes));
    const int64_t got = ZipCodec::DecodeBytes(m_planes.data(), bytes);
    for (int64_t i = 1; i < got; ++i)
        m_planes[size_t(i)] = uint8_t(m_planes[size_t(i)] + m_planes[size_t(i - 1)]);
    // m_planes keeps the bytes of an earlier row, so after a short read the tail is cleared, or
    // old data would be mixed into these values.
    if (got < bytes)
        std::memset(m_planes.data() + got, 0, size_t(bytes - got));
    const size_t n = size_t(count);
    const uint8_t* plane = m_planes.data();
    for (size_t i = 0; i < n; ++i) {
        // For the two values 1.0 and 2.0 the planes are 3F 40, 80 00, 00 00, 00 00; value 0 takes
        // bytes 0, 2, 4 and 6, giving 0x3F800000.
        const uint32_t bits = uint32_t(plane[i]) << 24 | uint32_t(plane[n + i]) << 16 | uint32_t(plane[2 * n + i]) << 8 |
                              uint32_t(plane[3 * n + i]);
        std::memcpy(buffer + i, &bits, 4);
    }
    return got / 4;
}

int64_t ZipPredCodec::EncodeBytes(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    const auto* p = static_cast<const uint8_t*>(buffer);
    m_planes.resize(size_t(count));
    m_planes[0] = p[0];
    // Differences go to a buffer of the codec's own, as the caller's row is const, and wrap at 256
    // as the decoding sums do.
    for (int32_t i = 1; i < count; ++i)
        m_planes[size_t(i)] = uint8_t(p[i] - p[i - 1]);
    return ZipCodec::EncodeBytes(m_planes.data(), count);
}

int64_t ZipPredCodec::EncodeU16(const uint16_t* buffer, int32_t count)
{
    const int32_t bytes = rowBytes(count, 2);
    if (bytes == 0)
        return 0;
    m_values.resize(size_t(count));
    m_values[0] = buffer[0];
    for (int32_t i = 1; i < count; ++i)
        m_values[size_t(i)] = uint16_t(buffer[i] - buffer[i - 1]);
    // Swapped only after the differences are taken as numbers, the reverse of DecodeU16's order.
    if (!file->IsLittleEndian())
        byteSwapArray(m_values.data(), count, 2);
    return ZipCodec::EncodeBytes(m_values.data(), bytes);
}

int64_t ZipPredCodec::EncodeFloat(const float* buffer, int32_t count)
{
    const int32_t bytes = rowBytes(count, 4);
    if (bytes == 0)
        return 0;
    const size_t n = size_t(count);
    m_planes.resize(size_t(bytes));
    for (size_t i = 0; i < n; ++i) {
        uint32_t bits;
        std::memcpy(&bits, buffer + i, 4);
        for (size_t k = 0; k < 4; ++k)
            m_planes[k * n + i] = uint8_t(bits >> (24 - 8 * k));
    }
    // From the end backwards, so that each m_planes[i - 1] is still the original byte; going
    // forwards would subtract differences. 3F 40 80 00 becomes 3F 01 40 80, running across the
    // plane border.
    for (size_t i = size_t(bytes) - 1; i > 0; --i)
        m_planes[i] = uint8_t(m_planes[i] - m_planes[i - 1]);
    return ZipCodec::EncodeBytes(m_planes.data(), bytes);
}

} // namespace Pelor::Document::FileFormat::Codecs
