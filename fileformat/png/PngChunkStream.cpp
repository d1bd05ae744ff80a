// The IDAT stream of a PNG structure: reading joins the data of all IDAT
// chunks in file order and checks each chunk's CRC when its last byte is
// handed out; writing collects the codec's output and cuts it into IDAT
// chunks of more than 16384 bytes (a single write is never split).
//
// A device that delivers nothing (end of data, read error) while a chunk
// still owes bytes ends the read with what was delivered, so truncated data
// cannot loop.

#include "fileformat/png/PngFileStruct.h"

#include "fileformat/core/FileFormatError.h"

#include <zlib.h>

#include <algorithm>

namespace Pelor::Document::FileFormat {

int64_t PngFileStruct::ReadBytes(void* buffer, int64_t count)
{
    if (count < 1)
        return 0;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t delivered = 0;
    while (delivered < count) {
        if (m_count == 0) {
            if (m_nextChunk >= m_idat.size())
                return delivered;
            if (!Seek(int64_t(m_idat[m_nextChunk])))
                return delivered;
            ++m_nextChunk;
            m_count = ReadU32();
            const uint32_t type = ReadU32();
            const uint8_t bytes[4] = {uint8_t(type >> 24), uint8_t(type >> 16), uint8_t(type >> 8), uint8_t(type)};
            m_idatCrc = uint32_t(crc32(0, bytes, 4));
        }
        const int64_t want = std::min<int64_t>(count - delivered, m_count);
        const int64_t got = want > 0 ? BaseReadWrite::ReadBytes(out + delivered, want) : 0;
        if (got < 0 || (want > 0 && got == 0))
            return delivered;
        m_idatCrc = uint32_t(crc32(m_idatCrc, out + delivered, uInt(got)));
        m_count -= uint32_t(got);
        if (m_count == 0) {
            const int64_t at = Pos();
            if (at + 4 > Size())
                throwFormatError("Read error!", QStringLiteral("the CRC of IDAT chunk %1 at byte %2 lies past the "
                                                               "file's %3")
                                                    .arg(m_nextChunk)
                                                    .arg(countText(at), countOf(Size(), "byte", "bytes")));
            const uint32_t stored = ReadU32();
            if (stored != m_idatCrc)
                throwFormatError("CRC error!", QStringLiteral("the CRC of IDAT chunk %1 at byte %2 is %3; its data "
                                                              "give %4")
                                                   .arg(m_nextChunk)
                                                   .arg(countText(at), crcText(stored), crcText(m_idatCrc)));
        }
        delivered += got;
    }
    return count;
}

int64_t PngFileStruct::WriteBytes(const void* buffer, int64_t count)
{
    if (count <= 0)
        return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    if (m_count == 0)
        m_idatCrc = kIdatCrc;
    m_idatCrc = uint32_t(crc32(m_idatCrc, bytes, uInt(count)));
    if (int64_t(m_count) + count > int64_t(kWriteBufferSize)) {
        WriteU32(uint32_t(int64_t(m_count) + count));
        WriteU32(kIDAT);
        BaseReadWrite::WriteBytes(m_writeBuffer.data(), m_count);
        BaseReadWrite::WriteBytes(buffer, count);
        WriteU32(m_idatCrc);
        m_count = 0;
    } else {
        std::copy(bytes, bytes + count, m_writeBuffer.begin() + m_count);
        m_count += uint32_t(count);
    }
    return count;
}

void PngFileStruct::flushIdat()
{
    if (m_count == 0 || !m_idat.empty())
        return;
    WriteU32(m_count);
    WriteU32(kIDAT);
    BaseReadWrite::WriteBytes(m_writeBuffer.data(), m_count);
    WriteU32(m_idatCrc);
    m_count = 0;
}

} // namespace Pelor::Document::FileFormat
