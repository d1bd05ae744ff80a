#include "fileformat/core/RowStrips.h"

#include "datastorage/planes/PlaneTransfer.h"

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace RowStripsDetail {
constexpr int kBand = 64;
// Rows collected before they go into the tiles: few enough to stay in the
// processor's second-level cache for the rows of a 12-megapixel photo, and
// enough that each tile gets a run of whole cache lines at a time.
constexpr int kGroup = 16;
} // namespace RowStripsDetail

RowStripWriter::RowStripWriter(DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format, int width,
                               size_t rowStride)
    : m_writer(plane, format, std::max(width, 0)),
      m_rowBytes(std::max(rowStride, size_t(std::max(width, 0)) * size_t(format.pixelSize()))),
      m_buffer(m_rowBytes * size_t(std::min(RowStripsDetail::kGroup, std::max(plane.height(), 1))))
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

void RowStripWriter::StoreGroup()
{
    if (m_group < 0 || m_bottom <= m_top)
        return;
    m_group = -1;
    m_writer.writeRows(m_top, m_bottom,
                       m_buffer.data() + size_t(m_top % RowStripsDetail::kGroup) * m_rowBytes, m_rowBytes);
}

uint8_t* RowStripWriter::Row(int y)
{
    const int group = y / RowStripsDetail::kGroup;
    if (group != m_group) {
        StoreGroup();
        m_group = group;
        m_top = y;
        m_bottom = y + 1;
    } else {
        m_top = std::min(m_top, y);
        m_bottom = std::max(m_bottom, y + 1);
    }
    return m_buffer.data() + size_t(y % RowStripsDetail::kGroup) * m_rowBytes;
}

void RowStripWriter::Flush()
{
    StoreGroup();
    m_writer.close();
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
