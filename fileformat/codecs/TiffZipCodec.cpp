// One zlib stream per TIFF strip or tile; whole units inflated at once.

#include "fileformat/codecs/TiffZipCodec.h"

#include "fileformat/tiff/TiffFileStruct.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

namespace {
constexpr uint64_t kLargestWholeUnit = 16u << 20;
}

TiffZipCodec::TiffZipCodec(TiffFileStruct* file, int level) : TiffCodec(file), m_zlib(level) {}

void TiffZipCodec::Reset()
{
    m_zlib.End();
    DropInput();
    m_whole = Whole::Untried;
    m_unitSize = 0;
    m_unitAt = 0;
}

bool TiffZipCodec::inflateWhole()
{
    // The unit that the reader opened last (it counts on after opening).
    const uint32_t unit = tiff->chunkIndex - 1;
    if (tiff->chunkIndex == 0 || unit >= tiff->stripByteCounts.size() || rowBytes == 0)
        return false;
    const uint64_t packed = tiff->stripByteCounts[unit];
    const uint64_t decoded = uint64_t(rowsPerBlock) * rowBytes;
    const int64_t start = file->Pos();
    if (packed == 0 || packed > kLargestWholeUnit || decoded == 0 || decoded > kLargestWholeUnit ||
        start < 0 || int64_t(packed) > file->Size() - start)
        return false;
    m_packed.resize(size_t(packed));
    m_unit.resize(size_t(decoded));
    // One call inflates the whole stream; it fails when the stream is
    // damaged or does not end within the unit's rows.
    uLongf produced = uLongf(decoded);
    uLong used = uLong(packed);
    if (file->ReadBytes(m_packed.data(), int64_t(packed)) == int64_t(packed) &&
        uncompress2(m_unit.data(), &produced, m_packed.data(), &used) == Z_OK) {
        m_unitSize = size_t(produced);
        m_unitAt = 0;
        return true;
    }
    if (!file->Seek(start))
        ThrowReadError();
    return false;
}

int64_t TiffZipCodec::DecodeBytes(void* buffer, int32_t count)
{
    if (m_whole == Whole::Untried && count > 0)
        m_whole = inflateWhole() ? Whole::Inflated : Whole::Streamed;
    if (m_whole != Whole::Inflated)
        return m_zlib.Inflate(m_input, buffer, count);
    if (count <= 0)
        return 0;
    const size_t take = std::min(size_t(count), m_unitSize - m_unitAt);
    std::memcpy(buffer, m_unit.data() + m_unitAt, take);
    m_unitAt += take;
    return int64_t(take);
}

int64_t TiffZipCodec::EncodeBytes(const void* buffer, int32_t count) { return m_zlib.Deflate(file, buffer, count); }

int32_t TiffZipCodec::Finish() { return int32_t(m_zlib.Finish(file, m_input)); }

} // namespace Pelor::Document::FileFormat::Codecs
