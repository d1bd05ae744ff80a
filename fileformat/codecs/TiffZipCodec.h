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
// served from it. Once the unit's rows are out, its stream must end there
// (InflateEnd.h), so that zlib compares its check value: a stream that goes
// on past the segment's rows, fails after the unit's rows ("incorrect data
// check") or is cut before its end is told as damage naming the unit ("strip
// 3: the deflated data go on past the 16 rows of the strip; its rows are read
// as inflated"), the rows kept. A strip's last of fewer rows is held to the
// same: its stream may hold the segment's rows, but ends with them or before
// (one cut where the last strip's rows end, without its final block or its
// check value, is told as in any other strip). A unit that does not inflate to its rows
// within that size (damaged or cut short before them, or a wrong byte count)
// is read again from its start through zlib's stream as before, so what such
// a unit delivers, and how it fails, is unchanged; a unit read through the
// stream has its end checked when all the segment's rows are out of it.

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
    // The packed unit into the unit buffer, its end checked; false when the
    // stream does not give the unit's rows.
    bool inflateUnit();
    // Tells the damage of a unit's stream end.
    void noteEnd(const InflateEnd& end);
    // A unit of fewer rows than the segment (a strip's last), read through
    // the stream, once its rows are out: the stream ends there or after at
    // most the segment's rows (`segmentRest` more bytes).
    void checkShortUnitEnd(size_t segmentRest);

    ZlibStream m_zlib;
    Whole m_whole = Whole::Untried;
    std::vector<uint8_t> m_packed;
    std::vector<uint8_t> m_unit;
    size_t m_unitSize = 0; // the bytes the unit inflated to
    size_t m_unitAt = 0;   // the next one to deliver (read through the stream: delivered)
};

} // namespace Pelor::Document::FileFormat::Codecs
