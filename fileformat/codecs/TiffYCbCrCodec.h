#pragma once

// Subsampled YCbCr (photometric 6) of uncompressed and LZW pages, delivered
// as interleaved 8-bit RGB rows so that the readers take the page as RGB.
//
// The data come in units of H x V pixels (H and V the YCbCrSubSampling
// values): the H x V luma samples row by row, then one Cb and one Cr; a
// unit's chroma serves all its pixels. Every pixel converts with fixed
// coefficients (YCbCrCoefficients, ReferenceBlackWhite and positioning are
// not read), in single precision:
//   R = Y + 1.402 (Cr - 128)
//   G = Y - 0.34414 (Cb - 128) - 0.71414 (Cr - 128)
//   B = Y + 1.772 (Cb - 128)
// each plus 0.5, truncated and clamped to 0..255. Rows are decoded V at a
// time and handed out one by one; a request ends at the rows complete when
// the data run out (a short count, never stale bytes). Only 8-bit samples
// with three components are delivered; the dispatch refuses other pages.

#include "fileformat/codecs/TiffCodec.h"
#include "fileformat/codecs/TiffLZWCodec.h"

#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

// The unit conversion over the byte decoding of Base.
template <class Base>
class TiffYCbCrUnits : public Base {
public:
    explicit TiffYCbCrUnits(TiffFileStruct* file);

    void Reset() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;

    uint32_t unitRows;
    uint32_t unitColumns;

protected:
    // The unit bytes of one row of units; false when they are not all there.
    virtual bool ReadUnits(uint8_t* units, size_t bytes) = 0;

private:
    void convertUnitRow();

    std::vector<uint8_t> m_unitData;
    std::vector<uint8_t> m_rowData;
    size_t m_rowStride = 0;
    uint32_t m_rowsDelivered = 0;
    int64_t m_lastRowDecoded = -1;
};

class TiffYCbCrCodec : public TiffYCbCrUnits<TiffCodec> {
public:
    using TiffYCbCrUnits<TiffCodec>::TiffYCbCrUnits;

protected:
    bool ReadUnits(uint8_t* units, size_t bytes) override;
};

class TiffLZWYCbCrCodec : public TiffYCbCrUnits<TiffLZWCodec> {
public:
    using TiffYCbCrUnits<TiffLZWCodec>::TiffYCbCrUnits;

protected:
    bool ReadUnits(uint8_t* units, size_t bytes) override;
};

// One pixel's YCbCr in 8 bits as RGB (the formulas above).
void ycbcrToRgb(float y, float cb, float cr, uint8_t* rgb);

} // namespace Pelor::Document::FileFormat::Codecs
