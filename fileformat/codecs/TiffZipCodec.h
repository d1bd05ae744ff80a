#pragma once

// Deflate (TIFF compression 8 and 32946): every strip or tile is one zlib
// stream of its own, inflated and deflated through zlib.
//
// Decoding: the first DecodeBytes after a Reset opens a stream; calls go on
// inflating it until it ends, after which they return 0 until the next
// Reset; the input read ahead past the stream's end is given back to the
// device. zlib's failures throw FileFormatError with zlib's own message
// (untranslated); input that ends before the stream does makes the call
// return 0.
//
// Encoding: EncodeBytes opens a stream at the default level when none is
// open and writes what deflate produced before it returns; Finish ends the
// stream (its remaining bytes, the bytes written) so the next strip starts
// a new one. Reset, Finish and the destructor release zlib's state; the
// destructor writes nothing.

#include "fileformat/codecs/TiffCodec.h"

#include <zlib.h>

#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class TiffZipCodec : public TiffCodec {
public:
    explicit TiffZipCodec(TiffFileStruct* file, int level = Z_DEFAULT_COMPRESSION);
    ~TiffZipCodec() override;

    void Reset() override;
    int32_t Finish() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;

private:
    enum class State { Idle, InflateOpen, Inflating, InflateDone, DeflateOpen, Deflating };

    void endStream();
    [[noreturn]] void fail();

    z_stream m_stream{};
    State m_state = State::Idle;
    int m_level;
    std::vector<uint8_t> m_output;
};

} // namespace Pelor::Document::FileFormat::Codecs
