#pragma once

// Scanline codecs of Radiance RGBE pictures. A scanline is count bytes,
// four per pixel (red, green, blue mantissas and the shared exponent).
// NewRleCodec reads and writes the per-component run-length form: the
// bytes 2, 2, the width as a big-endian 16-bit value, then each of the four
// components in turn as codes: 1..128 a literal of that many bytes,
// 129..255 a run of (code - 128) copies of one byte. OldRleCodec passes
// the bytes through unchanged.
//
// Edge rules: decoding never writes outside the scanline and never throws:
// a code 0, a run longer than the scanline can still take, a code that
// would run past its component's end or the end of the file end the
// scanline early with the count of bytes placed, which the reader reports
// as a read error. Encoding swallows write errors and returns 0.

#include "fileformat/codecs/BaseCodec.h"

namespace Pelor::Document::FileFormat::Codecs {

class NewRleCodec : public BaseCodec {
public:
    explicit NewRleCodec(BaseReadWrite* file) : BaseCodec(file) {}

    int64_t DecodeBytes(void* buffer, int32_t count) override;
    // Returns the code and value bytes written (the 4 header bytes not counted).
    int64_t EncodeBytes(const void* buffer, int32_t count) override;
};

class OldRleCodec : public BaseCodec {
public:
    explicit OldRleCodec(BaseReadWrite* file) : BaseCodec(file) {}
};

} // namespace Pelor::Document::FileFormat::Codecs
