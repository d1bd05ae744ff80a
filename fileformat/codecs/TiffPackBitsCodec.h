#pragma once

// PackBits (TIFF compression 32773), read and written (PackBits.h); every
// strip or tile decodes on its own.

#include "fileformat/codecs/TiffCodec.h"

namespace Pelor::Document::FileFormat::Codecs {

class TiffPackBitsCodec : public TiffCodec {
public:
    using TiffCodec::TiffCodec;

    void Reset() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;

private:
    std::vector<uint8_t> m_packed;
};

} // namespace Pelor::Document::FileFormat::Codecs
