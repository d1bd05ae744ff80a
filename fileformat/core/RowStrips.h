#pragma once

// Rows of a plane moved one row at a time. Readers and writers of row-based
// formats produce or consume one row after another. A writer collects a
// group of 16 rows and splits them into the channels' tiles when a row of
// another group is asked for (or at Flush), while they are still in the
// processor's caches; the tiles of their band (64 rows) stay open meanwhile,
// so that each tile is released, and re-examined for uniformity, once per
// band (PlaneRowWriter). Rows come in any order; formats that run top-down
// or bottom-up open each band once. The reader gets one band of 64 rows at a
// time.

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"

#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat {

class RowStripWriter {
public:
    // Rows of `width` pixels of the format, starting at column 0. A row
    // stride (bytes, at least width x pixel size) leaves room after each row
    // for bytes that are not stored, such as a file row's padding, so that a
    // reader can decode its rows straight into the buffer. Use the writer on
    // the thread that made it.
    RowStripWriter(DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format, int width,
                   size_t rowStride = 0);
    RowStripWriter(const RowStripWriter&) = delete;
    RowStripWriter& operator=(const RowStripWriter&) = delete;
    // Stores what is still pending (nothing throws out of it).
    ~RowStripWriter();

    // The buffer of row y (0 <= y < plane height), which the caller fills
    // whole (the stride's bytes); the group collected so far is stored first
    // when y lies in another group.
    uint8_t* Row(int y);
    // Stores the rows given so far.
    void Flush();

private:
    void StoreGroup();

    DataStorage::PlaneRowWriter m_writer;
    size_t m_rowBytes; // the stride
    std::vector<uint8_t> m_buffer; // one group of rows
    int m_group = -1;
    int m_top = 0;    // first row collected in the group
    int m_bottom = 0; // one past the last
};

class RowStripReader {
public:
    RowStripReader(const DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format, int width);

    // Row y of the plane in the format, valid until the next call.
    const uint8_t* Row(int y);

private:
    const DataStorage::PixelPlane& m_plane;
    DataStorage::PixelFormat m_format;
    int m_width;
    size_t m_rowBytes;
    std::vector<uint8_t> m_buffer;
    int m_band = -1;
};

} // namespace Pelor::Document::FileFormat
