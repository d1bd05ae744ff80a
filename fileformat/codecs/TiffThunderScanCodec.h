#pragma once

// ThunderScan 4-bit data (TIFF compression 32809), read only. Each row of
// the segment's width is coded byte by byte from the top two bits: a run
// repeating the last pixel (bits 0-5 its length; written only when it ends
// inside the row), three 2-bit deltas (+0, +1, skip, -1), two 3-bit deltas
// (+0, +1, +2, +3, skip, -3, -2, -1) or a raw pixel, all modulo 16. Pixels
// are packed two per byte, the first in the high nibble, into a row cleared
// first; nothing is written past the row. Data that end early give the
// rows completed before (a short count).

#include "fileformat/codecs/TiffCodec.h"

namespace Pelor::Document::FileFormat::Codecs {

class TiffThunderScanCodec : public TiffCodec {
public:
    explicit TiffThunderScanCodec(TiffFileStruct* file) : TiffCodec(file) { ReverseInputByFillOrder(); }

    void Reset() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;

private:
    void decodeRow(uint8_t* row);
};

} // namespace Pelor::Document::FileFormat::Codecs
