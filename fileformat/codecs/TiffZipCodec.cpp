// One zlib stream per TIFF strip or tile.

#include "fileformat/codecs/TiffZipCodec.h"

#include "fileformat/tiff/TiffFileStruct.h"

namespace Pelor::Document::FileFormat::Codecs {

TiffZipCodec::TiffZipCodec(TiffFileStruct* file, int level) : TiffCodec(file), m_zlib(level) {}

void TiffZipCodec::Reset()
{
    m_zlib.End();
    DropInput();
}

int64_t TiffZipCodec::DecodeBytes(void* buffer, int32_t count) { return m_zlib.Inflate(m_input, buffer, count); }

int64_t TiffZipCodec::EncodeBytes(const void* buffer, int32_t count) { return m_zlib.Deflate(file, buffer, count); }

int32_t TiffZipCodec::Finish() { return int32_t(m_zlib.Finish(file, m_input)); }

} // namespace Pelor::Document::FileFormat::Codecs
