// Subsampled YCbCr units to RGB rows.

#include "fileformat/codecs/TiffYCbCrCodec.h"

#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

// Expands units of luma samples with shared chroma into interleaved RGB rows, on top of whichever
// byte codec Base is. DecodeBytes fills m_unitData through ReadUnits, undoes differencing, has
// convertUnitRow write m_rowData, and copies rows out of that buffer. Reset sizes both buffers
// from blockWidth and restarts the row counters, so the width must be settled before it runs.
// YCbCrToRgb rejects unusable tag values when constructed, which lets its convert methods run per
// pixel without checks.
uint8_t ycbcrSample(float v)
{
    v += 0.5f;
    // Negated so that NaN also gives 0; converting NaN to uint8_t would be undefined.
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : uint8_t(v);
}

} // namespace

YCbCrToRgb::YCbCrToRgb(const std::array<double, 3>& coefficients, const std::array<double, 6>& reference)
{
    // An exact match of doubles: values off by even the last bit take the general path. The
    // standard case returns below before any scale is set, since convert then uses its own
    // constants.
    m_standard = coefficients == kDefaultCoefficients && reference == kDefaultReference;
    const auto finite = [](double v) { return std::isfinite(v); };
    const auto listed = [](const auto& values) {
        QStringList parts;
        for (double v : values)
            parts.append(QString::number(v));
        return parts.join(QStringLiteral(", "));
    };
    if (!std::all_of(coefficients.begin(), coefficients.end(), finite))
        damaged(formatText("YCbCrCoefficients %1: a value is not a finite number (a ratio over 0)")
                    .arg(listed(coefficients)));
    // Must precede the divisions by green at the end of this constructor. The share test below
    // would let a green of 0 through.
    if (coefficients[1] == 0.0)
        damaged(formatText("YCbCrCoefficients %1: no RGB comes from a green coefficient of 0").arg(listed(coefficients)));
    // Each coefficient is the share of its primary in the luma.
    const auto share = [](double v) { return v >= 0.0 && v <= 1.0; };
    if (!std::all_of(coefficients.begin(), coefficients.end(), share))
        damaged(formatText("YCbCrCoefficients %1: each is a primary's share of the luma, from 0 to 1")
                    .arg(listed(coefficients)));
    if (!std::all_of(reference.begin(), reference.end(), finite))
        damaged(formatText("ReferenceBlackWhite %1: a value is not a finite number (a ratio over 0)")
                    .arg(listed(reference)));
    // The range libtiff takes: the scaled codes stay within 32-bit integers.
    const auto codeRange = [](double v) { return v > -2147483647.0 + 128.0 && v < 2147483647.0; };
    if (!std::all_of(reference.begin(), reference.end(), codeRange))
        damaged(formatText("ReferenceBlackWhite %1: a value lies outside -2147483519 to 2147483646")
                    .arg(listed(reference)));
    if (m_standard)
        return;
    const auto scale = [](double black, double white, double range) {
        // Equal black and white codes would divide by zero, so the span becomes 1. For luma codes
        // 16 and 235 the scale is 255 / 219, about 1.164.
        return range / (white != black ? white - black : 1.0);
    };
    m_yBlack = reference[0];
    m_yScale = scale(reference[0], reference[1], 255);
    m_cbBlack = reference[2];
    m_cbScale = scale(reference[2], reference[3], 127);
    m_crBlack = reference[4];
    m_crScale = scale(reference[4], reference[5], 127);
    const double red = coefficients[0], green = coefficients[1], blue = coefficients[2];
    // With red 0.299 this gives 2 - 0.598 = 1.402, and m_crToG becomes 0.299 * 1.402 / 0.587,
    // about 0.714.
    m_crToR = 2 - 2 * red;
    m_cbToB = 2 - 2 * blue;
    m_crToG = red * m_crToR / green;
    m_cbToG = blue * m_cbToB / green;
}

void YCbCrToRgb::convert(float y, float cb, float cr, float* rgb) const
{
    if (m_standard) {
        const float c = cr - 128.0f;
        const float b = cb - 128.0f;
        rgb[0] = y + 1.402f * c;
        rgb[1] = (y + -0.34414f * b) + -0.71414f * c;
        rgb[2] = y + 1.772f * b;
        return;
    }
    // A narrow reference range scales the codes far out; libtiff holds the
    // scaled values within 32 times the code range, and so do we.
    const auto held = [](double v) { return std::clamp(v, -4096.0, 4096.0); };
    const double luma = held((double(y) - m_yBlack) * m_yScale);
    const double blue = held((double(cb) - m_cbBlack) * m_cbScale);
    const double red = held((double(cr) - m_crBlack) * m_crScale);
    rgb[0] = float(luma + m_crToR * red);
    rgb[1] = float(luma - m_cbToG * blue - m_crToG * red);
    rgb[2] = float(luma + m_cbToB * blue);
}

void YCbCrToRgb::convert(float y, float cb, float cr, uint8_t* rgb) const
{
    float v[3];
    convert(y, cb, cr, v);
    for (int c = 0; c < 3; ++c)
        rgb[c] = ycbcrSample(v[c]);
}

// Subsampling values of 0 are raised to 1 because both are divisors or multipliers below. The
// initializer of m_differenced reads unitRows and unitColumns, which works because the class
// declares them before it; keep that order.
template <class Base>
TiffYCbCrUnits<Base>::TiffYCbCrUnits(TiffFileStruct* file)
    : Base(file), unitRows(std::max<uint32_t>(file->yCbCrSubsampling[1], 1)),
      unitColumns(std::max<uint32_t>(file->yCbCrSubsampling[0], 1)),
      m_conversion(file->yCbCrCoefficients, file->referenceBlackWhite),
      m_differenced(file->predictor == 2 && compressionTakesPredictor(file->compression) && unitRows == 1 &&
                    unitColumns == 1)
{
    // The coding reads whole rows of units.
    this->rowGroup = unitRows;
    // Columns round up to whole units: 5 pixels in 2 x 2 units need 3 units of 4 + 2 bytes, 18 in
    // all. Reset sizes m_unitData by the same formula, so change both together.
    this->groupBytes =
        (uint64_t(this->blockWidth) + unitColumns - 1) / unitColumns * (uint64_t(unitColumns) * unitRows + 2);
}

// A short decode counts as failure, so a partly filled row of units is never converted.
template <class Base>
bool TiffYCbCrUnits<Base>::ReadUnits(uint8_t* units, size_t bytes)
{
    return Base::DecodeBytes(units, int32_t(bytes)) == int64_t(bytes);
}

template <class Base>
void TiffYCbCrUnits<Base>::Reset()
{
    Base::Reset();
    this->maxSample = 255;
    this->sampleOffset = 128.5f;
    const size_t units = (size_t(this->blockWidth) + unitColumns - 1) / unitColumns;
    m_unitData.assign(units * (size_t(unitColumns) * unitRows + 2), 0);
    // Spans whole units and can exceed the pixels of the row: 5 pixels in units of 2 columns give
    // 3 * 2 * 3 = 18 bytes, not 15. DecodeBytes copies no more than rowBytes of it.
    m_rowStride = units * unitColumns * 3;
    m_rowData.assign(m_rowStride * unitRows, 0);
    m_rowsDelivered = 0;
    // The index of the last row held in m_rowData; -1 means none yet, so the first request reads a
    // row of units.
    m_lastRowDecoded = -1;
}

// Each unit holds its lumas row by row, then Cb and Cr at offsets lumas and lumas + 1. Luma (i, j)
// of unit u lands in output row i at pixel u * unitColumns + j.
template <class Base>
void TiffYCbCrUnits<Base>::convertUnitRow()
{
    const size_t units = m_rowStride / (size_t(unitColumns) * 3);
    const size_t lumas = size_t(unitColumns) * unitRows;
    const uint8_t* unit = m_unitData.data();
    for (size_t u = 0; u < units; ++u, unit += lumas + 2) {
        const float cb = unit[lumas];
        const float cr = unit[lumas + 1];
        for (uint32_t i = 0; i < unitRows; ++i)
            for (uint32_t j = 0; j < unitColumns; ++j)
                m_conversion.convert(float(unit[size_t(i) * unitColumns + j]), cb, cr,
                                     m_rowData.data() + size_t(i) * m_rowStride + (u * unitColumns + j) * 3);
    }
}

template <class Base>
int64_t TiffYCbCrUnits<Base>::DecodeBytes(void* buffer, int32_t count)
{
    if (this->rowBytes == 0 || count <= 0)
        return 0;
    if (m_rowData.empty())
        Reset();
    auto* out = static_cast<uint8_t*>(buffer);
    const size_t rowBytes = size_t(std::min<uint64_t>(this->rowBytes, m_rowStride));
    int64_t delivered = 0;
    while (delivered < count) {
        // The cast keeps the comparison signed; as unsigned, the starting -1 would look like a
        // huge row number.
        if (m_lastRowDecoded < int64_t(m_rowsDelivered)) {
            bool complete = false;
            try {
                complete = ReadUnits(m_unitData.data(), m_unitData.size());
            } catch (const FileFormatError&) {
                // A decoding error is treated like missing data, so rows already copied are still
                // reported as a short count instead of being lost to the exception.
                complete = false;
            }
            if (!complete)
                return delivered;
            // Units of 1 x 1: Y, Cb and Cr of each pixel, differenced along the row.
            if (m_differenced)
                for (size_t i = 3; i < m_unitData.size(); ++i)
                    m_unitData[i] = uint8_t(m_unitData[i] + m_unitData[i - 3]);
            convertUnitRow();
            m_lastRowDecoded += unitRows;
        }
        // The row's place within the decoded group: with unitRows 2 and m_lastRowDecoded 3, the
        // buffer holds rows 2 and 3, so row 3 gives 3 - (3 - 2 + 1) = 1.
        const size_t row = size_t(m_rowsDelivered - (m_lastRowDecoded - unitRows + 1));
        const size_t take = std::min<size_t>(rowBytes, size_t(count - delivered));
        std::memcpy(out + delivered, m_rowData.data() + row * m_rowStride, take);
        delivered += int64_t(take);
        // A row cut short by count is counted too, and the next request starts at the following
        // row. Callers wanting whole rows ask for multiples of rowBytes.
        ++m_rowsDelivered;
    }
    return delivered;
}

// Bits are reversed here, before differencing and conversion see the bytes, and only once the full
// count has arrived.
bool TiffYCbCrCodec::ReadUnits(uint8_t* units, size_t bytes)
{
    const int64_t got = BaseCodec::DecodeBytes(units, int32_t(bytes));
    if (got != int64_t(bytes))
        return false;
    if (reverseBits)
        for (size_t i = 0; i < bytes; ++i)
            units[i] = bitOrderTable[units[i]];
    return true;
}

// The member bodies live in this source file, so a new Base needs its own instantiation here or
// its users will not link.
template class TiffYCbCrUnits<TiffCodec>;
template class TiffYCbCrUnits<TiffLZWCodec>;
template class TiffYCbCrUnits<TiffZipCodec>;
template class TiffYCbCrUnits<TiffPackBitsCodec>;

} // namespace Pelor::Document::FileFormat::Codecs
