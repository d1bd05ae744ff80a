#pragma once

// Subsampled YCbCr (photometric 6) of chunky pages, uncompressed, LZW,
// deflate (8 and 32946) or PackBits, delivered as interleaved 8-bit RGB rows
// so that the readers take the page as RGB.
//
// The data come in units of H x V pixels (H and V the YCbCrSubSampling
// values): the H x V luma samples row by row, then one Cb and one Cr; a
// unit's chroma serves all its pixels. Every pixel converts by the page's
// YCbCrCoefficients and ReferenceBlackWhite (YCbCrToRgb below; positioning
// is not read). Rows are decoded V at a time and handed out one by one; a
// request ends at the rows complete when the data run out (a short count,
// never stale bytes). The coding below reads a unit's stored bytes, whole
// rows of units (rowGroup and groupBytes of TiffCodec). Horizontal
// differencing (Predictor 2 under LZW and deflate) is undone on the units'
// Y, Cb and Cr, as libtiff undoes it on its decoded bytes, for units of
// 1 x 1 (a row of units is a row of pixels); the readers then take the rows
// as they come. Only 8-bit samples with three components are delivered; the
// dispatch refuses other pages and subsampled units under differencing.

#include "fileformat/codecs/TiffCodec.h"
#include "fileformat/codecs/TiffLZWCodec.h"
#include "fileformat/codecs/TiffPackBitsCodec.h"
#include "fileformat/codecs/TiffZipCodec.h"

#include <array>
#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

// The conversion of 8-bit YCbCr samples to RGB by a page's YCbCrCoefficients
// (Lr, Lg, Lb: the luma of red, green and blue) and ReferenceBlackWhite
// (the footroom and headroom codes of Y, Cb and Cr), as TIFF 6.0 and
// libtiff define it:
//   Y' = (Y - Yb) 255 / (Yw - Yb), Cb' = (Cb - Cbb) 127 / (Cbw - Cbb), Cr'
//   likewise (a headroom equal to its footroom divides by 1), each held to
//   -4096..4096
//   R = Y' + (2 - 2 Lr) Cr', B = Y' + (2 - 2 Lb) Cb'
//   G = Y' - Lb (2 - 2 Lb) / Lg Cb' - Lr (2 - 2 Lr) / Lg Cr'
// each plus 0.5, truncated and clamped to 0..255. With the tags' defaults
// (0.299, 0.587, 0.114 and 0, 255, 128, 255, 128, 255) this is JPEG's
// conversion, computed as before with its constants in single precision:
//   R = Y + 1.402 (Cr - 128), G = Y - 0.34414 (Cb - 128) - 0.71414 (Cr - 128),
//   B = Y + 1.772 (Cb - 128).
class YCbCrToRgb {
public:
    static constexpr std::array<double, 3> kDefaultCoefficients{0.299, 0.587, 0.114};
    static constexpr std::array<double, 6> kDefaultReference{0, 255, 128, 255, 128, 255};

    // JPEG's conversion.
    YCbCrToRgb() = default;
    // The tags' conversion. Coefficients whose green is 0 or that are not
    // finite, and reference values that are not finite, give no RGB: they
    // throw "Damaged file!" with the values (libtiff: "Invalid values for
    // YCbCrCoefficients tag").
    YCbCrToRgb(const std::array<double, 3>& coefficients, const std::array<double, 6>& reference);

    // Whether it is JPEG's conversion (the tags' defaults).
    bool standard() const { return m_standard; }
    // One pixel's YCbCr in 8 bits as RGB.
    void convert(float y, float cb, float cr, uint8_t* rgb) const;
    // The same before rounding: R, G, B as floats of the 0..255 scale.
    void convert(float y, float cb, float cr, float* rgb) const;

private:
    bool m_standard = true;
    // Y' = (Y - yBlack) yScale; Cb' = (Cb - cbBlack) cbScale; Cr' likewise.
    double m_yBlack = 0, m_yScale = 1, m_cbBlack = 128, m_cbScale = 1, m_crBlack = 128, m_crScale = 1;
    double m_crToR = 1.402, m_cbToG = 0.34414, m_crToG = 0.71414, m_cbToB = 1.772;
};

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
    // The unit bytes of one row of units; false when they are not all there
    // (by the coding's decoding of Base).
    virtual bool ReadUnits(uint8_t* units, size_t bytes);

private:
    void convertUnitRow();

    YCbCrToRgb m_conversion;
    bool m_differenced;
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

using TiffLZWYCbCrCodec = TiffYCbCrUnits<TiffLZWCodec>;
using TiffZipYCbCrCodec = TiffYCbCrUnits<TiffZipCodec>;
using TiffPackBitsYCbCrCodec = TiffYCbCrUnits<TiffPackBitsCodec>;

} // namespace Pelor::Document::FileFormat::Codecs
