#pragma once

// Deflate (TIFF compression 8 and 32946): every strip or tile is one zlib
// stream of its own (ZlibStream.h). Reset ends the stream and drops the
// input, so the next strip starts a new one; Finish ends an encoder's
// stream (its remaining bytes, the bytes written); the destructor writes
// nothing.

#include "fileformat/codecs/TiffCodec.h"
#include "fileformat/codecs/ZlibStream.h"

namespace Pelor::Document::FileFormat::Codecs {

class TiffZipCodec : public TiffCodec {
public:
    explicit TiffZipCodec(TiffFileStruct* file, int level = Z_DEFAULT_COMPRESSION);

    void Reset() override;
    int32_t Finish() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;

private:
    ZlibStream m_zlib;
};

} // namespace Pelor::Document::FileFormat::Codecs
