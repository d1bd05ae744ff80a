#pragma once

// The channel codecs of PSD and PSB files: PackBits (compression 1), deflate
// (2) and deflate with prediction (3). The file structure installs one per
// block of channel data; readers decode one row per call (DecodeBytes for
// 8-bit, DecodeU16 for 16-bit, DecodeFloat for 32-bit samples), writers
// encode one row per call and add Finish's bytes to the block's length.
//
// PackBitsCodec: each call is one row of its own (PackBits.h); typed values
// are swapped between the structure's byte order and the machine's. Finish
// gives the read-ahead back (the device stands after the last run read)
// and returns 0. Every row is packed alone, in the bytes its row count
// gives (psd-tools decodes each row from its own bytes, the no-op -128
// anywhere in them): given the counts (SetRowCounts), a row takes the
// no-op bytes its count holds after its runs, the last row's too, and
// RowsMiscounted counts the rows whose bytes are not their count's; RowsCut
// counts the rows decoded so far that ended inside a run.
//
// ZipCodec: one zlib stream per codec until Finish (ZlibStream.h): after
// the stream's end decoding returns 0 until Finish; StreamEnd inflates what
// is left after the reader's rows and tells whether the stream ends there
// (InflateEnd.h); Finish ends an encoder's stream (the bytes written) or
// gives a decoder's unused read-ahead back, and makes the codec ready for a
// new stream. Typed values are plain values in the structure's byte order,
// floats included. The destructor releases the stream without writing
// (writers call Finish).
//
// ZipPredCodec: as ZipCodec, with prediction undone (decoding) or applied
// (encoding) per call: bytes and 16-bit values as differences from the
// previous one of the row (the first from 0); floats as four byte planes of
// the row (the most significant byte of every value first), every byte the
// difference from the previous one across the planes (the first from 0).

#include "fileformat/codecs/StreamCodec.h"
#include "fileformat/codecs/ZlibStream.h"

#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class PackBitsCodec : public StreamCodec {
public:
    using StreamCodec::StreamCodec;

    int32_t Finish() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;
    int64_t RowsCut() const { return m_rowsCut; }

    // The byte count of each row to come, in decoding order.
    void SetRowCounts(std::vector<uint32_t> counts);
    // The rows whose runs took other than their count's bytes; the first of
    // them (0 the first row decoded), the bytes it took and its count.
    struct Miscount {
        int64_t rows = 0;
        int64_t first = -1;
        int64_t used = 0;
        int64_t counted = 0;
    };
    const Miscount& RowsMiscounted() const { return m_miscount; }

private:
    std::vector<uint8_t> m_packed;
    int64_t m_rowsCut = 0;
    std::vector<uint32_t> m_rowCounts;
    size_t m_row = 0;
    Miscount m_miscount;
};

class ZipCodec : public StreamCodec {
public:
    using StreamCodec::StreamCodec;

    int32_t Finish() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;
    // After the rows a reader wants: the rest of the stream to its end.
    InflateEnd StreamEnd() { return m_zlib.InflateToEnd(m_input); }

private:
    ZlibStream m_zlib;
};

class ZipPredCodec : public ZipCodec {
public:
    using ZipCodec::ZipCodec;

    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t DecodeU16(uint16_t* buffer, int32_t count) override;
    int64_t DecodeFloat(float* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;
    int64_t EncodeU16(const uint16_t* buffer, int32_t count) override;
    int64_t EncodeFloat(const float* buffer, int32_t count) override;

private:
    std::vector<uint8_t> m_planes;
    std::vector<uint16_t> m_values;
};

} // namespace Pelor::Document::FileFormat::Codecs
