// PackBits runs of TIFF strips and tiles.

#include "fileformat/codecs/TiffPackBitsCodec.h"

#include "fileformat/codecs/PackBits.h"

namespace Pelor::Document::FileFormat::Codecs {

void TiffPackBitsCodec::Reset()
{
    DropInput();
    m_pending = PendingRun();
}

int64_t TiffPackBitsCodec::DecodeBytes(void* buffer, int32_t count)
{
    return unpackBits(m_input, static_cast<uint8_t*>(buffer), count, nullptr, &m_pending);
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
