// PackBits runs of TIFF strips and tiles.

#include "fileformat/codecs/TiffPackBitsCodec.h"

#include "app/CountWords.h"
#include "fileformat/codecs/PackBits.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <algorithm>

namespace Pelor::Document::FileFormat::Codecs {

// Decodes and writes strips or tiles as run-length coded bytes. A run cut by the end of one
// request is carried in m_pending to the next DecodeBytes call, while m_unitAt tracks how far into
// the unit decoding has come; Reset must clear both before another unit starts.
void TiffPackBitsCodec::Reset()
{
    DropInput();
    m_pending = PendingRun();
    m_unitAt = 0;
}

int64_t TiffPackBitsCodec::DecodeBytes(void* buffer, int32_t count)
{
    const int64_t got = unpackBits(m_input, static_cast<uint8_t*>(buffer), count, nullptr, &m_pending);
    const uint64_t unitBytes = storedBytes(rowsOfUnit());
    const uint64_t before = m_unitAt;
    // A negative result counts as zero, since adding it to the unsigned position would wrap.
    m_unitAt += uint64_t(std::max<int64_t>(got, 0));
    // Every row of the unit out: no run may go on past them.
    const uint64_t left = uint64_t(m_pending.repeat) + uint64_t(m_pending.literal);
    // True only in the call that crosses the unit's end: for 100 bytes read as 60 and 40, the
    // second call has before 60 and m_unitAt 100.
    if (before < unitBytes && m_unitAt >= unitBytes && left > 0)
        file->NoteDamage(formatText("%1 %2: a PackBits run goes on %3 past its last row; they are dropped")
                             .arg(formatText(tiff->isTiled ? "tile" : "strip"))
                             .arg(std::max<uint32_t>(tiff->chunkIndex, 1))
                             .arg(countOf(int64_t(left), "byte", "bytes")));
    return got;
}

int64_t TiffPackBitsCodec::EncodeBytes(const void* buffer, int32_t count)
{
    if (count <= 0)
        return 0;
    m_packed.clear();
    packBits(static_cast<const uint8_t*>(buffer), size_t(count), m_packed);
    return file->WriteBytes(m_packed.data(), int64_t(m_packed.size()));
}

} // namespace Pelor::Document::FileFormat::Codecs
