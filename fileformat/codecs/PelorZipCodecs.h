#pragma once

// The deflate codecs of the native layered format. PelorZipCodec (codec kind
// 1) turns every encode call into one complete zlib stream (level 6, 32 KiB
// window) written through the bound structure, and every decode call reads
// exactly one such stream back. PelorZipPredCodec (kind 2) does the same
// and, for a call of exactly 4096 elements (one whole tile), keeps a filter
// byte 0 in front of the elements inside the stream.
//
// Elements inside a stream are in the structure's byte order ("II" as they
// are, otherwise byte-swapped element by element). Encode calls return the
// compressed bytes written; decode calls return the whole elements produced
// (fewer than asked when the structure ends before the stream does).
//
// Edge rules:
//  - Input is read in chunks of at most 256 bytes; what inflate did not use
//    of the last chunk is given back by seeking the structure back, so after
//    a decode the structure stands right after the stream's last byte.
//  - Data that do not inflate throw "Damaged file!" with zlib's message
//    as the cause ("Damaged file! (the deflated data do not inflate:
//    incorrect data check)"); the readers put where the stream lies before
//    it. Other zlib failures throw FileFormatError with zlib's message, a
//    want of memory std::bad_alloc; a device read error throws "Read
//    error!", a short write "Write error!".
//  - A decode that fills the caller's buffer inflates the rest of the
//    stream (InflateEnd.h), so that zlib compares its check value: a stream
//    that goes on past the bytes asked for, fails there ("incorrect data
//    check") or is cut before its end throws "Damaged file! (the deflated
//    data go on past the 4,097 bytes read)" once the caller's buffer is
//    filled as inflated; EndFault keeps the words for a reader that keeps
//    the bytes and tells the damage itself.
//  - Each call is a stream of its own, deflated by the format library's
//    deflate (DeflateStream.h; a stream longer than one of its pieces is
//    deflated in pieces on the job pool), written in chunks of at most 256
//    bytes; the codec keeps zlib's working memory from one call to the next
//    (reset, not reallocated), which changes no byte of the streams.

#include "fileformat/codecs/BaseCodec.h"
#include "fileformat/codecs/DeflateStream.h"

#include <QString>
#include <zlib.h>

#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class PelorZipCodec : public BaseCodec {
public:
    explicit PelorZipCodec(BaseReadWrite* file);
    ~PelorZipCodec() override;

    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t DecodeU16(uint16_t* buffer, int32_t count) override;
    int64_t DecodeFloat(float* buffer, int32_t count) override;
    int64_t DecodeDouble(double* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;
    int64_t EncodeU16(const uint16_t* buffer, int32_t count) override;
    int64_t EncodeFloat(const float* buffer, int32_t count) override;
    int64_t EncodeDouble(const double* buffer, int32_t count) override;

    // What was wrong with the last decode's stream after the caller's
    // bytes were all out of it (empty: it ended there soundly).
    const QString& EndFault() const { return m_endFault; }

protected:
    // One zlib stream of the bytes; the compressed bytes written.
    int64_t deflateBytes(const void* data, int64_t count);
    // Inflates one stream into up to `count` bytes; the bytes produced. A
    // full output is followed by the check of the stream's end (EndFault).
    int64_t inflateBytes(void* out, int64_t count);
    // The result of a decode whose output is complete, or the damage of its
    // stream's end thrown.
    int64_t endChecked(int64_t result) const;
    // Typed forms: the elements in the structure's byte order.
    int64_t encodeElements(const void* data, int32_t count, int width);
    int64_t decodeElements(void* out, int32_t count, int width);

    // A fresh stream state, made on first use and reset for every call.
    z_stream& inflater();

    uint8_t m_buffer[256] = {};
    // Byte-swapped copies for big-endian structures, one per width.
    std::vector<uint16_t> m_scratch16;
    std::vector<uint32_t> m_scratch32;
    std::vector<uint64_t> m_scratch64;

private:
    // The next input chunk into the stream; false at the device's end.
    bool readInput(z_stream& stream);

    DeflateStream m_deflater;
    z_stream m_inflate{};
    bool m_inflating = false;
    QString m_endFault;
};

class PelorZipPredCodec : public PelorZipCodec {
public:
    static constexpr int32_t kTileElements = 4096;

    explicit PelorZipPredCodec(BaseReadWrite* file) : PelorZipCodec(file) {}

    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t DecodeU16(uint16_t* buffer, int32_t count) override;
    int64_t DecodeFloat(float* buffer, int32_t count) override;
    int64_t DecodeDouble(double* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;
    int64_t EncodeU16(const uint16_t* buffer, int32_t count) override;
    int64_t EncodeFloat(const float* buffer, int32_t count) override;
    int64_t EncodeDouble(const double* buffer, int32_t count) override;

private:
    int64_t encodeTile(const void* data, int width);
    int64_t decodeTile(void* out, int width);

    // The filter byte and the elements of a whole-tile call.
    std::vector<uint8_t> m_tile;
};

} // namespace Pelor::Document::FileFormat::Codecs
