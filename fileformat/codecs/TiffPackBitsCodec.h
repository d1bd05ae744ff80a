#pragma once

// PackBits (TIFF compression 32773), read and written.
//
// Decoding: a header byte n (signed) is followed by n + 1 literal bytes (n
// from 0 to 127) or by one byte repeated 1 - n times (n from -127 to -1);
// -128 is skipped. A run is cut at the end of the request: the rest of a
// repetition is dropped, the rest of a literal stays unread. The file ending
// throws "Read error!".
//
// Encoding packs each call's buffer alone (the writer passes one row per
// call, as TIFF asks): two or more equal bytes form a replicate run of at
// most 128, other bytes literals of at most 128 that never swallow a pair.

#include "fileformat/codecs/TiffCodec.h"

namespace Pelor::Document::FileFormat::Codecs {

class TiffPackBitsCodec : public TiffCodec {
public:
    using TiffCodec::TiffCodec;

    void Reset() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;

    // The packed form of n bytes (what EncodeBytes writes).
    static void Pack(const uint8_t* data, size_t n, std::vector<uint8_t>& out);

private:
    std::vector<uint8_t> m_packed;
};

} // namespace Pelor::Document::FileFormat::Codecs
