#include "fileformat/core/RowStrips.h"

#include "datastorage/planes/PlaneTransfer.h"

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace RowStripsDetail {
constexpr int kBand = 64;

// Reads the bytes in order, one per cache line, so that they are in the
// caches for a pass that reads them in another order.
void readInOrder(const uint8_t* bytes, size_t count)
{
    uint8_t sum = 0;
    for (size_t i = 0; i < count; i += 64)
        sum ^= bytes[i];
    asm volatile("" ::"r"(sum));
}
} // namespace RowStripsDetail

RowStripWriter::RowStripWriter(DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format, int width,
                               size_t rowStride, RowOrigin origin)
    : m_plane(plane), m_format(format), m_width(std::max(width, 0)),
      m_rowBytes(std::max(rowStride, size_t(m_width) * size_t(format.pixelSize()))), m_origin(origin),
      m_buffer(m_rowBytes * size_t(std::min(RowStripsDetail::kBand, std::max(plane.height(), 1))))
{
}

RowStripWriter::~RowStripWriter()
{
    try {
        Flush();
    } catch (...) {
        // The plane of a load that failed half-way is thrown away.
    }
}

uint8_t* RowStripWriter::Row(int y)
{
    const int band = y / RowStripsDetail::kBand;
    if (band != m_band) {
        Flush();
        m_band = band;
        m_top = y;
        m_bottom = y + 1;
    } else {
        m_top = std::min(m_top, y);
        m_bottom = std::max(m_bottom, y + 1);
    }
    return m_buffer.data() + size_t(y % RowStripsDetail::kBand) * m_rowBytes;
}

void RowStripWriter::Flush()
{
    if (m_band < 0 || m_bottom <= m_top)
        return;
    const uint8_t* first = m_buffer.data() + size_t(m_top % RowStripsDetail::kBand) * m_rowBytes;
    if (m_origin == RowOrigin::Decoded)
        RowStripsDetail::readInOrder(first, size_t(m_bottom - m_top) * m_rowBytes);
    DataStorage::setData(m_plane, IRect(0, m_top, m_width, m_bottom), first, unsigned(m_rowBytes), m_format);
    m_band = -1;
}

RowStripReader::RowStripReader(const DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format,
                               int width)
    : m_plane(plane), m_format(format), m_width(std::max(width, 0)),
      m_rowBytes(size_t(m_width) * size_t(format.pixelSize())),
      m_buffer(m_rowBytes * size_t(std::min(RowStripsDetail::kBand, std::max(plane.height(), 1))))
{
}

const uint8_t* RowStripReader::Row(int y)
{
    const int band = y / RowStripsDetail::kBand;
    if (band != m_band) {
        const int top = band * RowStripsDetail::kBand;
        const int bottom = std::min(top + RowStripsDetail::kBand, m_plane.height());
        DataStorage::getData(m_plane, IRect(0, top, m_width, bottom), m_buffer.data(), unsigned(m_rowBytes),
                             m_format);
        m_band = band;
    }
    return m_buffer.data() + size_t(y % RowStripsDetail::kBand) * m_rowBytes;
}

} // namespace Pelor::Document::FileFormat
