#pragma once

// PackBits (TIFF compression 32773), read and written (PackBits.h); every
// strip or tile decodes on its own, as one stream: a run that a row's end
// cuts goes on in the next row, as libtiff decodes a strip. A run that goes
// on past the unit's last row (a short last strip's included) is damage,
// noted with the bytes dropped, where libtiff warns "Discarding N bytes to
// avoid buffer overrun".

#include "fileformat/codecs/PackBits.h"
#include "fileformat/codecs/TiffCodec.h"

namespace Pelor::Document::FileFormat::Codecs {

class TiffPackBitsCodec : public TiffCodec {
public:
    explicit TiffPackBitsCodec(TiffFileStruct* file) : TiffCodec(file) { ReverseInputByFillOrder(); }

    void Reset() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;

private:
    std::vector<uint8_t> m_packed;
    PendingRun m_pending;
    uint64_t m_unitAt = 0; // the bytes of the unit delivered
};

} // namespace Pelor::Document::FileFormat::Codecs
