#pragma once

// PackBits, the byte-oriented run-length coding of TIFF (compression 32773)
// and of PSD channel data (compression 1).
//
// Decoding: a header byte n (signed) is followed by n + 1 literal bytes (n
// from 0 to 127) or by one byte repeated 1 - n times (n from -127 to -1);
// -128 is skipped. A run is cut at the end of the request: the rest of a
// repetition is dropped, the rest of a literal stays unread; or, for a
// stream whose runs may cross rows (a TIFF strip, which libtiff decodes as
// one buffer), the rest is kept and the next request goes on with it. The
// input ending throws "Read error!".
//
// Encoding packs one buffer alone (the writers pass one row per call): two
// or more equal bytes form a replicate run of at most 128, other bytes
// literals of at most 128 that never swallow a pair, a single last byte a
// literal of one.

#include "fileformat/codecs/StreamCodec.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

// What decoding one request took: the input bytes it used (headers, no-ops
// and values) and whether it ended inside a run.
struct UnpackedRow {
    int64_t used = 0;
    bool cut = false;
};

// The rest of a run a request ended inside: literal bytes still in the
// input, or repetitions of a value.
struct PendingRun {
    int32_t literal = 0;
    int32_t repeat = 0;
    uint8_t value = 0;
};

// Decodes exactly `count` bytes into `out`; returns count. `row`, where
// given, receives what the request took; `pending`, where given, holds the
// rest of a run across requests (it begins with what an earlier one left).
int64_t unpackBits(CodecInput& input, uint8_t* out, int32_t count, UnpackedRow* row = nullptr,
                   PendingRun* pending = nullptr);

// Appends the packed form of n bytes to `out`.
void packBits(const uint8_t* data, size_t n, std::vector<uint8_t>& out);

} // namespace Pelor::Document::FileFormat::Codecs
