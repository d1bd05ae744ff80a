#pragma once

// SGILog high-dynamic-range data, read only, delivered as 16-bit display
// samples: the square root of the linear value times 65535 (truncated,
// clamped to 0..65535, 0 for negative values and NaN).
//  - TiffSGILogCodec: LogL (photometric 32844, compression 34676), 16-bit
//    log luminance in two run-length coded byte planes per row; one sample
//    per value.
//  - TiffSGILog32Codec: 32-bit LogLuv (compression 34676), four byte planes
//    per row (luminance as LogL, u' and v' in 8 bits each at 1/410).
//  - TiffSGILog24Codec: 24-bit LogLuv (34677), three bytes per pixel: 10-bit
//    log luminance and a 14-bit index into the u'v' cells (LogLuvCells.h).
// LogLuv pixels become R, G, B through XYZ. Byte planes are coded as runs
// (a byte n >= 128 repeats the next byte n - 126 times) and literals (n
// bytes), never past the row. Data that end early give the rows completed.

#include "fileformat/codecs/TiffCodec.h"

#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

class TiffSGILogBase : public TiffCodec {
public:
    explicit TiffSGILogBase(TiffFileStruct* file) : TiffCodec(file) { ReverseInputByFillOrder(); }

    void Reset() override;
    int64_t DecodeU16(uint16_t* buffer, int32_t count) override;

protected:
    // Decodes one row of blockWidth pixels into values (per pixel
    // samplesPerPixel of them).
    virtual void decodeRow(uint16_t* row) = 0;
    // The row's pixels from `planes` byte planes, most significant first.
    void readBytePlanes(std::vector<uint32_t>& words, int planes);

    std::vector<uint32_t> m_words;
};

class TiffSGILogCodec : public TiffSGILogBase {
public:
    using TiffSGILogBase::TiffSGILogBase;

protected:
    void decodeRow(uint16_t* row) override;
};

class TiffSGILog32Codec : public TiffSGILogBase {
public:
    using TiffSGILogBase::TiffSGILogBase;

protected:
    void decodeRow(uint16_t* row) override;
};

class TiffSGILog24Codec : public TiffSGILogBase {
public:
    using TiffSGILogBase::TiffSGILogBase;

protected:
    void decodeRow(uint16_t* row) override;
};

// The conversions, for tests: a 16-bit LogL value to its display sample,
// and L, u', v' to R, G, B samples.
uint16_t logLToSample(uint32_t value);
void logLuvToRgb(double luminance, double u, double v, uint16_t* rgb);
// The luminance and chromaticity of a 24-bit LogLuv pixel.
void logLuv24Decode(uint32_t pixel, double& luminance, double& u, double& v);

} // namespace Pelor::Document::FileFormat::Codecs
