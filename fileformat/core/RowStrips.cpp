#include "fileformat/core/RowStrips.h"

#include "app/JobsPool.h"
#include "datastorage/planes/PlaneTransfer.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <new>
#include <system_error>
#include <utility>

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
    // Stored only once written: a group whose rows did not go in (no memory
    // for a tile) is still pending, and a later Flush stores it again.
    m_writer.writeRows(m_top, m_bottom,
                       m_buffer.data() + size_t(m_top % RowStripsDetail::kGroup) * m_rowBytes, m_rowBytes);
    m_group = -1;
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

RowStripPipe::RowStripPipe(DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format, int width)
    : m_plane(plane), m_format(format), m_width(std::max(width, 0)), m_height(plane.height()),
      m_rowBytes(size_t(m_width) * size_t(format.pixelSize()))
{
    if (workerBound() > 1 && m_height > RowStripsDetail::kGroup) {
        m_slots.assign(kSlots, std::vector<uint8_t>(m_rowBytes * RowStripsDetail::kGroup));
        m_free.reserve(kSlots);
        for (int k = kSlots - 1; k >= 0; --k)
            m_free.push_back(k);
        try {
            m_thread = std::thread([this] { Store(); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: the groups are stored here.
        } catch (const std::bad_alloc&) {
            // No memory for a thread: the same.
        }
        m_slots.clear();
        m_free.clear();
    }
    m_direct = std::make_unique<RowStripWriter>(plane, format, m_width);
}

RowStripPipe::~RowStripPipe()
{
    try {
        Flush();
    } catch (...) {
        // The plane of a load that failed half-way is thrown away.
    }
}

void RowStripPipe::Store()
{
    try {
        // Made here: the tiles it makes take their storage from this
        // thread's slabs.
        DataStorage::PlaneRowWriter writer(m_plane, m_format, m_width);
        for (;;) {
            Group group{};
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [this] { return m_queued > 0 || m_done; });
                if (m_queued == 0)
                    break;
                group = m_filled[size_t(m_first)];
                m_first = (m_first + 1) % kSlots;
                --m_queued;
            }
            writer.writeRows(group.top, group.bottom, m_slots[size_t(group.slot)].data(), m_rowBytes);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_free.push_back(group.slot);
            }
            m_changed.notify_all();
        }
        writer.close();
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_failure = std::current_exception();
        m_queued = 0;
    }
    m_changed.notify_all();
}

void RowStripPipe::Submit()
{
    if (m_slot < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_filled[size_t((m_first + m_queued) % kSlots)] = Group{m_slot, m_top, m_bottom};
        ++m_queued;
    }
    m_slot = -1;
    m_changed.notify_all();
}

uint8_t* RowStripPipe::Row(int y)
{
    if (y != m_next || y >= m_height)
        throw std::logic_error("RowStripPipe: row " + std::to_string(y) + " where row " + std::to_string(m_next) +
                               " was due");
    ++m_next;
    if (m_direct)
        return m_direct->Row(y);
    if (m_slot >= 0 && y / RowStripsDetail::kGroup == m_top / RowStripsDetail::kGroup) {
        m_bottom = y + 1;
        return m_slots[size_t(m_slot)].data() + size_t(y - m_top) * m_rowBytes;
    }
    Submit();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_free.empty() || m_failure; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    m_slot = m_free.back();
    m_free.pop_back();
    m_top = y;
    m_bottom = y + 1;
    return m_slots[size_t(m_slot)].data();
}

void RowStripPipe::Finish()
{
    if (!m_thread.joinable())
        return;
    Submit();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void RowStripPipe::Flush()
{
    if (m_direct) {
        m_direct->Flush();
        return;
    }
    Finish();
    if (m_failure)
        std::rethrow_exception(std::exchange(m_failure, nullptr));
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
