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

#include <array>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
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

// A RowStripWriter whose groups of rows go into the tiles on a thread of
// its own while the caller makes the next rows: a decoder's rows go on
// while the split into the channels' tiles (and the first touch of their
// memory) runs beside it. Rows come top-down, each once. With one worker
// (workerBound), or where no thread can be started, the groups are stored
// on the caller's thread as RowStripWriter stores them; the tiles are the
// same either way. The plane is the storing thread's until Flush (or the
// destructor) returns. Use the pipe on the thread that made it. Once the
// pipe is made, handing a group on and ending the thread take no memory,
// so that a want of memory anywhere (the caller's, the storing thread's)
// ends the load in words and the thread is always joined.
class RowStripPipe {
public:
    RowStripPipe(DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format, int width);
    RowStripPipe(const RowStripPipe&) = delete;
    RowStripPipe& operator=(const RowStripPipe&) = delete;
    // Stores what is still pending (nothing throws out of it).
    ~RowStripPipe();

    // The buffer of row y, which the caller fills whole; y is the row after
    // the last one asked for (0 first). Throws what made the storing
    // thread fail, if it did.
    uint8_t* Row(int y);
    // Stores the rows given so far and ends the storing thread; throws what
    // made it fail, if it did.
    void Flush();

private:
    struct Group {
        int slot, top, bottom;
    };
    static constexpr int kSlots = 4; // groups in flight
    void Submit();
    void Store();
    void Finish();

    std::unique_ptr<RowStripWriter> m_direct; // one worker: no thread
    DataStorage::PixelPlane& m_plane;
    DataStorage::PixelFormat m_format;
    int m_width;
    int m_height;
    size_t m_rowBytes;
    std::vector<std::vector<uint8_t>> m_slots; // groups of rows, in turn
    int m_next = 0;                            // the row due
    int m_slot = -1, m_top = 0, m_bottom = 0;  // the group being filled
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Waiting for the storing thread, in turn from m_first: at most one
    // group a slot.
    std::array<Group, kSlots> m_filled{};
    int m_first = 0, m_queued = 0;
    std::vector<int> m_free; // slots the caller may fill (room for all)
    bool m_done = false;
    std::exception_ptr m_failure;
    std::thread m_thread;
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
