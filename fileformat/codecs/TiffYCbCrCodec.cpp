// Subsampled YCbCr units to RGB rows.

#include "fileformat/codecs/TiffYCbCrCodec.h"

#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/tiff/TiffFileStruct.h"

#include <algorithm>
#include <cstring>

namespace Pelor::Document::FileFormat::Codecs {

namespace {

uint8_t ycbcrSample(float v)
{
    v += 0.5f;
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? 255 : uint8_t(v);
}

} // namespace

void ycbcrToRgb(float y, float cb, float cr, uint8_t* rgb)
{
    const float c = cr - 128.0f;
    const float b = cb - 128.0f;
    rgb[0] = ycbcrSample(y + 1.402f * c);
    rgb[1] = ycbcrSample((y + -0.34414f * b) + -0.71414f * c);
    rgb[2] = ycbcrSample(y + 1.772f * b);
}

template <class Base>
TiffYCbCrUnits<Base>::TiffYCbCrUnits(TiffFileStruct* file)
    : Base(file), unitRows(std::max<uint32_t>(file->yCbCrSubsampling[1], 1)),
      unitColumns(std::max<uint32_t>(file->yCbCrSubsampling[0], 1))
{
}

template <class Base>
void TiffYCbCrUnits<Base>::Reset()
{
    Base::Reset();
    this->maxSample = 255;
    this->sampleOffset = 128.5f;
    const size_t units = (size_t(this->blockWidth) + unitColumns - 1) / unitColumns;
    m_unitData.assign(units * (size_t(unitColumns) * unitRows + 2), 0);
    m_rowStride = units * unitColumns * 3;
    m_rowData.assign(m_rowStride * unitRows, 0);
    m_rowsDelivered = 0;
    m_lastRowDecoded = -1;
}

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
                ycbcrToRgb(unit[size_t(i) * unitColumns + j], cb, cr,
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
        if (m_lastRowDecoded < int64_t(m_rowsDelivered)) {
            bool complete = false;
            try {
                complete = ReadUnits(m_unitData.data(), m_unitData.size());
            } catch (const FileFormatError&) {
                complete = false;
            }
            if (!complete)
                return delivered;
            convertUnitRow();
            m_lastRowDecoded += unitRows;
        }
        const size_t row = size_t(m_rowsDelivered - (m_lastRowDecoded - unitRows + 1));
        const size_t take = std::min<size_t>(rowBytes, size_t(count - delivered));
        std::memcpy(out + delivered, m_rowData.data() + row * m_rowStride, take);
        delivered += int64_t(take);
        ++m_rowsDelivered;
    }
    return delivered;
}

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

bool TiffLZWYCbCrCodec::ReadUnits(uint8_t* units, size_t bytes)
{
    return TiffLZWCodec::DecodeBytes(units, int32_t(bytes)) == int64_t(bytes);
}

template class TiffYCbCrUnits<TiffCodec>;
template class TiffYCbCrUnits<TiffLZWCodec>;

} // namespace Pelor::Document::FileFormat::Codecs
