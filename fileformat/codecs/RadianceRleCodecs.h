#pragma once

// Scanline codecs of Radiance RGBE pictures. A scanline is count bytes,
// four per pixel (red, green, blue mantissas and the shared exponent).
// NewRleCodec reads and writes the per-component run-length form: the
// bytes 2, 2, the width as a big-endian 16-bit value, then each of the four
// components in turn as codes: 1..128 a literal of that many bytes,
// 129..255 a run of (code - 128) copies of one byte. The form holds widths
// of 8 to 32767 only; other scanlines are written flat. OldRleCodec reads
// the old form: pixels as they are, where a pixel 1, 1, 1, n repeats the
// pixel before it n times, and each repeat pixel right after another
// counts 256 times as much (n << 8, n << 16, ...); it writes flat. Each
// scanline of 8 to 32767 pixels is read in the form it starts with, as
// Radiance reads them: one file may hold both.
//
// Edge rules: decoding never writes outside the scanline and never throws:
// a code 0, a run longer than the scanline can still take, a code that
// would run past its component's end or the end of the file end the
// scanline early with the count of bytes placed, which the reader reports
// as a read error; so does an old-style repeat with no pixel before it in
// the file. An old-style repeat at the start of a scanline repeats the last
// pixel of the scanline before. Encoding swallows write errors and returns
// 0.

#include "fileformat/codecs/BaseCodec.h"

namespace Pelor::Document::FileFormat::Codecs {

class OldRleCodec : public BaseCodec {
public:
    // With runLengthScanlines (scanlines of 8 to 32767 pixels in data that
    // are not just the flat pixels) a scanline that starts with the
    // run-length header is read in that form.
    explicit OldRleCodec(BaseReadWrite* file, bool runLengthScanlines = false)
        : BaseCodec(file), m_runLengthScanlines(runLengthScanlines)
    {
    }

    int64_t DecodeBytes(void* buffer, int32_t count) override;

    // One scanline in the form it starts with: run-length after the
    // header, else the old form.
    int64_t DecodeEitherForm(uint8_t* line, int32_t count);

private:
    // One scanline in the old form; first, when given, is its first four
    // bytes, already read.
    int64_t DecodeFrom(uint8_t* line, int32_t count, const uint8_t* first);
    // The pixel a repeat at the start of the next scanline repeats.
    void SetPrevious(const uint8_t* pixel);

    bool m_runLengthScanlines;
    // The last pixel decoded, which a repeat pixel repeats.
    uint8_t m_previous[4] = {};
    bool m_havePrevious = false;
};

class NewRleCodec : public BaseCodec {
public:
    explicit NewRleCodec(BaseReadWrite* file) : BaseCodec(file), m_old(file) {}

    // A scanline without the run-length header is read in the old form.
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    // Returns the code and value bytes written (the 4 header bytes not counted).
    int64_t EncodeBytes(const void* buffer, int32_t count) override;

private:
    // The old form, for scanlines that do not start with the header.
    OldRleCodec m_old;
};

// The fewest bytes an old-style scanline of `width` pixels takes: a pixel
// and the repeat pixels that count the rest.
int64_t OldRleMinimumBytes(int64_t width);

} // namespace Pelor::Document::FileFormat::Codecs
