#pragma once

// Deflate (TIFF compression 8 and 32946): every strip or tile is one zlib
// stream of its own (ZlibStream.h). Reset ends the stream and drops the
// input, so the next strip starts a new one; Finish ends an encoder's
// stream (its remaining bytes, the bytes written); the destructor writes
// nothing.
//
// Decoding takes a whole unit at once where it can, as libtiff does: on the
// first request after Reset, a unit whose byte count the directory gives and
// whose decoded size (its rows of the segment's row bytes) is at most
// 16 MiB is read whole and inflated in one call, and the requests are
// served from it. A unit that does not inflate to its end within that size (damaged, cut short, longer than its rows, or a
// wrong byte count) is read again from its start through zlib's stream as
// before, so what a damaged unit delivers, and how it fails, is unchanged.

#include "fileformat/codecs/TiffCodec.h"
#include "fileformat/codecs/ZlibStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class TiffZipCodec : public TiffCodec {
public:
    explicit TiffZipCodec(TiffFileStruct* file, int level = Z_DEFAULT_COMPRESSION);

    void Reset() override;
    int32_t Finish() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;

private:
    enum class Whole { Untried, Inflated, Streamed };
    // Reads and inflates the current unit whole; false (the device back at
    // the unit's start) when it cannot.
    bool inflateWhole();

    ZlibStream m_zlib;
    Whole m_whole = Whole::Untried;
    std::vector<uint8_t> m_packed;
    std::vector<uint8_t> m_unit;
    size_t m_unitSize = 0; // the bytes the unit inflated to
    size_t m_unitAt = 0;   // the next one to deliver
};

} // namespace Pelor::Document::FileFormat::Codecs
