#pragma once

// Rows of a plane moved one band of tiles (64 rows) at a time. Readers and
// writers of row-based formats produce or consume one row after another;
// writing a plane row by row would release each tile 64 times, and every
// release re-examines whether the tile has become uniform (a whole-tile scan
// for a flat alpha), so rows are collected per band and stored with one
// transfer. Rows come in any order, but a band is stored when a row of
// another band is asked for: formats that run top-down or bottom-up store
// each band once. The buffer holds one band: 64 rows of the row size.

#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"

#include <cstdint>
#include <vector>

namespace Pelor::Document::FileFormat {

// Where a writer's rows come from. A codec library that decodes rows one by
// one (JPEG, PNG, compressed TIFF) works through memory of its own between
// them, which pushes the band's earlier rows out of the processor's caches
// before the band is stored. The store reads the band tile by tile, 64
// pixels of every row at the row stride, an order the processor does not
// fetch ahead, so decoded bands are first read once in order (without it a
// JPEG decode spent a fifth of its time in the store, 39 % of the codec's
// own time; with it 16 %).
// Rows copied from the file just before they are stored are still cached
// and skip that pass.
enum class RowOrigin { Decoded, Copied };

class RowStripWriter {
public:
    // Rows of `width` pixels of the format, starting at column 0. A row
    // stride (bytes, at least width x pixel size) leaves room after each row
    // for bytes that are not stored, such as a file row's padding, so that a
    // reader can decode its rows straight into the buffer.
    RowStripWriter(DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format, int width,
                   size_t rowStride = 0, RowOrigin origin = RowOrigin::Decoded);
    RowStripWriter(const RowStripWriter&) = delete;
    RowStripWriter& operator=(const RowStripWriter&) = delete;
    // Stores what is still collected (nothing throws out of it).
    ~RowStripWriter();

    // The buffer of row y (0 <= y < plane height), which the caller fills
    // whole (the stride's bytes); the band collected so far is stored first
    // when y lies in another band.
    uint8_t* Row(int y);
    // Stores the rows collected so far.
    void Flush();

private:
    DataStorage::PixelPlane& m_plane;
    DataStorage::PixelFormat m_format;
    int m_width;
    size_t m_rowBytes; // the stride
    RowOrigin m_origin;
    std::vector<uint8_t> m_buffer;
    int m_band = -1;
    int m_top = 0;    // first row collected in the band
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
