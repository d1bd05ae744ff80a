#pragma once

// One channel of an image: a width x height array of elements of one type,
// stored in 64 x 64 tiles that are shared copy-on-write.
//
// A copy of a channel shares all its tiles; copying whole aligned tiles
// between channels shares them; a tile whose elements all hold one value is,
// once that is known, replaced by the one process-wide tile of that element
// size and value (UniformTileRegistry.h). A write accessor copies a tile that
// another owner also holds before writing it.
//
// The tile table is made a row of tiles at a time, when something first
// writes into the row: a row never written reads as the shared zero tile
// (or the tile of the one value the whole channel was filled with) and
// costs nothing, so a large channel that holds something small (a cache of
// a small layer at the document's size) costs the rows it touches, and a
// channel of one value none.
//
// Locking: one reader-writer lock per made row of tiles guards its entries.
// A row lock is held only while entries are read (shared) or replaced
// (exclusive), never while element data are processed, and no operation
// holds row locks of two channels at once for writing; a row and the table
// of rows are put in place atomically and stay until the channel is
// destroyed or resized. Element data of a private tile are not locked:
// callers that read what they write, or write one tile from several
// threads, order that themselves; the transfers give each worker whole
// tiles. resize, swap, assignment, moving and destruction need exclusive
// use of the channel.

#include "app/Geometry.h"
#include "datastorage/core/RefCounted.h"

#include <QMetaType>

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <vector>

class QLoggingCategory;

namespace Pelor::DataStorage {

class Region;

namespace Detail {
struct TileSlab;
}

class DataChannel : public RefCounted<MultiThreadedLocks>, public Tagged {
public:
    class Tile;
    class TileReadOnly;
    class TileReadWrite;
    class TileNeighbourhood;

    using shared_ptr_t = SharedPtr<DataChannel>;

    static constexpr int kTileShift = 6;
    static constexpr int kTileSize = 64;
    static constexpr int kTileElements = 4096;

    // An empty channel: 0 x 0, element type -1, no tiles.
    DataChannel();
    // A channel that reads as all zeros: every entry is the shared zero tile.
    // Throws std::runtime_error "DataChannel with element size = 0" for type 0
    // (and for other types without an element size), std::invalid_argument
    // for a negative size.
    DataChannel(const ISize& size, int elementType);
    // Shares every tile of the source.
    DataChannel(const DataChannel& other);
    // A copy converted to another element type (a plain copy for the same
    // type). Throws std::invalid_argument for a pair of types that cannot be
    // converted.
    DataChannel(const DataChannel& other, int elementType);
    // Takes over the content; the moved-from channel is empty.
    DataChannel(DataChannel&& other) noexcept;
    ~DataChannel() override;

    DataChannel& operator=(const DataChannel& other);
    DataChannel& operator=(DataChannel&& other) noexcept;
    // Exchanges content; tags and reference counts stay with their objects.
    void swap(DataChannel& other) noexcept;

    int elementType() const { return elementType_; }
    int elementSize() const { return elementSize_; }
    const ISize& size() const { return size_; }
    int width() const { return size_.w; }
    int height() const { return size_.h; }
    IRect rect() const { return IRect(size_); }
    const ISize& sizeInTiles() const { return sizeInTiles_; }
    int tileCount() const { return tileCount_; }
    // The tile number of tile column x and tile row y.
    int tileNumber(int x, int y) const { return y * sizeInTiles_.w + x; }
    // The channel's part of a tile, in channel coordinates.
    IRect tileRect(int tileNum) const;

    // Gives the channel a new size; with keepContent the tiles of the common
    // part are kept (whole tiles), otherwise it reads as zeros.
    void resize(const ISize& size, bool keepContent);

    // Whether every element of a tile holds one value (settling an unknown
    // state and sharing a newly found uniform tile). False for a tile number
    // outside the table.
    bool isTileUniform(int tileNum) const;
    // The uniform value of a tile that isTileUniform reported uniform.
    void tileValue(int tileNum, void* dst) const;
    // Whether every element of the rectangle (clipped to the channel) holds
    // one value, which is then written to value (when not null). A mixed tile
    // wholly inside the rectangle counts as holding two values.
    bool isUniform(const IRect& rect, void* value) const;
    bool isUniform(void* value) const;

    // Makes an entry of this channel refer to a tile of src (or of this
    // channel). Never holds row locks of two channels at once.
    void shareTile(int dstTile, const DataChannel& src, int srcTile);
    // Makes an entry refer to the shared uniform tile of a value (null: zero).
    void fillTile(int tileNum, const void* value);
    // Adds to the region the 64 x 64 squares of the tiles in which this
    // channel and another refer to different tile objects (the whole channel
    // when the sizes differ), clipped to the channel.
    void addDifferingTiles(const DataChannel& other, Region& region) const;
    // The tile object of an entry, for recognising shared tiles by identity;
    // no reference is taken. Throws std::out_of_range outside the table.
    const Tile* tileAt(int index) const;
    // Asks the processor to fetch the tile objects of tile row `row`,
    // columns c0 .. c1 - 1 (clipped to the table), into its caches; no
    // reference is taken. A pass over a row of tiles then does not wait for
    // each tile's counts and state in turn.
    void prefetchTileRow(int row, int c0, int c1) const;

    // Fills the rectangle (clipped to the channel) with one element value; a
    // null value fills zeros. Whole tiles become the shared uniform tile.
    void fillRect(const IRect& rect, const void* value);
    // fillRect with the full value of the type (255, 65535, 1.0); throws
    // std::logic_error "fillRectMax() for user channel type called" for user
    // element types.
    void fillRectMax(const IRect& rect);

    // The logging category "lib.ds".
    static const QLoggingCategory& logCategory();

private:
    friend class TileReadOnly;
    friend class TileReadWrite;
    friend void copyRect(DataChannel&, const DataChannel&, const IRect&, const IPoint&);

    // One made row of the tile table: its lock, then its entries, each
    // holding one owner reference of its tile.
    struct TileRow {
        std::shared_mutex lock;
        Tile** entries() { return reinterpret_cast<Tile**>(this + 1); }
    };
    using RowSlot = std::atomic<TileRow*>;

    bool validTile(int tileNum) const { return unsigned(tileNum) < unsigned(tileCount_); }
    bool isEdgeTile(int tileNum) const;
    void releaseTiles() noexcept;
    // Row r of the table, null while nothing was written into it.
    TileRow* rowAt(int r) const
    {
        const RowSlot* rows = rows_.load(std::memory_order_acquire);
        return rows ? rows[r].load(std::memory_order_acquire) : nullptr;
    }
    // Row r, made (every entry the zero tile) when missing.
    TileRow& rowForWrite(int r) const;
    // A new row of `width` entries, each the tile with an owner reference;
    // freed with its references by destroyRow.
    static TileRow* makeRow(int width, Tile* tile);
    static void destroyRow(TileRow* row, int width) noexcept;
    // The tile of an entry with an owner reference (else a reader
    // reference) taken, read under its row's lock.
    Tile* pinEntry(int tileNum, bool owner) const;
    // Puts a tile (one owner reference, which the entry takes) into an
    // entry, making its row when needed; the replaced tile is released.
    void putEntry(int tileNum, Tile* tile);
    // Settles the uniformity of an entry's tile in a made row and shares a
    // newly found uniform tile; the caller holds the row's shared lock,
    // which may be released and taken again meanwhile. Returns the entry.
    Tile* settleTile(TileRow& row, int column, std::shared_lock<std::shared_mutex>& lock) const;
    // settleTile for any entry: the zero tile for one of a missing row.
    Tile* settledTile(int tileNum, std::shared_lock<std::shared_mutex>& lock) const;

    int elementType_ = -1;
    int elementSize_ = 1;
    ISize size_;
    ISize sizeInTiles_;
    int tileCount_ = 0;
    // What every entry of a row not made holds, with one owner reference,
    // while the channel has tiles: the shared zero tile of the element size,
    // or the shared tile of the value that filled the whole channel before
    // any row was made.
    std::atomic<Tile*> fill_{nullptr};
    Tile* fillTile() const { return fill_.load(std::memory_order_acquire); }
    // The table of rows (sizeInTiles_.h slots), made at the first write.
    mutable std::atomic<RowSlot*> rows_{nullptr};
};

// One 64 x 64 tile: 4096 elements, row-major, rows 64 elements apart.
//
// References by kind: owners (tile-table entries and the uniform-tile
// registry), readers (read accessors and short internal reads), writers
// (write accessors). One combined atomic count decides when the tile is
// freed, so exactly one release frees it whichever kinds are dropped
// concurrently. The uniformity state (0 written or mixed, 1 uniform with a
// cached value, 2 undecided) and the cached value are atomic; an undecided
// state is settled by compare-and-exchange, so a writer that took the tile
// meanwhile (state 0) is never overruled.
class DataChannel::Tile {
public:
    enum Kind { Reader = 0, Writer = 1 };
    enum State { Mixed = 0, Uniform = 1, Unknown = 2 };

    // All counts 0, state 0, storage allocated and left uninitialised: from
    // the thread's slab inside a TileSlabScope (TileSlabs.h) unless
    // `slabAllowed` is false, else a block of its own.
    explicit Tile(int elementSize, bool slabAllowed = true);
    ~Tile();
    Tile(const Tile&) = delete;
    Tile& operator=(const Tile&) = delete;

    int elementSize() const { return elementSize_; }
    // Whether the storage lies in a slab (which the tile keeps alive).
    bool inSlab() const { return slab_ != nullptr; }
    uint8_t* data() { return data_; }
    const uint8_t* data() const { return data_; }

    // Kind 1 adds a writer reference, any other kind a reader reference.
    void addRef(int kind);
    // Drops a reference of that kind; frees the tile when it was the last
    // reference of any kind. Returns whether the tile is still alive.
    bool release(int kind);
    void addOwner();
    bool releaseOwner();

    int owners() const { return owners_.load(std::memory_order_acquire); }
    int readers() const { return readers_.load(std::memory_order_acquire); }
    int writers() const { return writers_.load(std::memory_order_acquire); }

    int state() const { return state_.load(std::memory_order_acquire); }
    // Stores the state; a non-zero state with an element size of at most 4
    // also caches the first element as the uniform value.
    void setUniformState(int state);
    // In state 2, compares every element with the first: all equal gives
    // state 1 (value cached) and true; otherwise false, state unchanged.
    // States 0 and 1 answer false and true without scanning.
    bool scanUniform(int elementSize);
    // States 0 and 1 are the answer; state 2 is settled by a scan under a
    // temporary reader reference and remembered (0 or 1): the answer is 3
    // when the tile was just found uniform, else 0.
    int checkUniform();
    // True in state 1, or when every element of the rectangle (placed inside
    // the tile by its coordinates modulo 64) equals its first element.
    bool isRectUniform(int elementSize, const IRect& rect) const;
    // Writes the tile's uniform value: the cached value for elements of up to
    // 4 bytes, else the first element (under a temporary reader reference).
    void uniformValue(void* dst);

private:
    void drop();

    std::atomic<int32_t> owners_{0};
    std::atomic<int32_t> readers_{0};
    std::atomic<int32_t> writers_{0};
    std::atomic<int64_t> total_{0};
    std::atomic<uint32_t> value_{0};
    uint8_t* data_;            // inside block_ or slab_, aligned
    void* block_;              // as the allocator gave it, or null
    Detail::TileSlab* slab_;   // the slab that holds data_, or null
    std::atomic<int32_t> state_{0};
    uint8_t elementSize_;
};

// A read accessor: pins one tile of a channel with a reader reference. Holds
// no lock while its data are used.
class DataChannel::TileReadOnly {
public:
    // An accessor on no tile (number -1).
    explicit TileReadOnly(const DataChannel* channel = nullptr);
    TileReadOnly(const DataChannel* channel, int tileNum);
    TileReadOnly(const TileReadOnly& other);
    TileReadOnly& operator=(const TileReadOnly& other);
    ~TileReadOnly();
    void swap(TileReadOnly& other) noexcept;

    // Moves to another tile; -1 selects none; any other number outside the
    // table is logged at critical level and selects none.
    void switchTo(int tileNum);
    // Tile column x and row y.
    void switchTo(const IPoint& tilePos);
    // Re-targets the accessor to another channel with no tile selected.
    void setChannel(const DataChannel* channel);

    const DataChannel* channel() const { return channel_; }
    int tileNumber() const { return tNum_; }
    // The tile's 4096 elements (rows 64 elements apart), null on no tile.
    const void* data() const { return data_; }
    const Tile* tile() const { return tile_; }
    int state() const { return tile_ ? tile_->state() : 0; }
    void uniformValue(void* dst) const;

private:
    const DataChannel* channel_ = nullptr;
    int tNum_ = -1;
    const void* data_ = nullptr;
    Tile* tile_ = nullptr;
};

// A write accessor: makes its tile private to the channel first (copying a
// tile that another owner holds), and when it leaves the tile finds out
// whether the tile now holds one value, so that such tiles return to the
// shared uniform tiles. Check mode 1 scans the whole tile on leaving; any
// other mode only compares a few elements at both ends and leaves a likely
// uniform tile undecided for the next query. An edge tile is always judged
// over its part inside the channel.
class DataChannel::TileReadWrite {
public:
    explicit TileReadWrite(DataChannel* channel = nullptr);
    TileReadWrite(DataChannel* channel, int tileNum, int checkMode);
    TileReadWrite(const TileReadWrite& other);
    TileReadWrite(TileReadWrite&& other) noexcept;
    TileReadWrite& operator=(const TileReadWrite& other);
    TileReadWrite& operator=(TileReadWrite&& other) noexcept;
    ~TileReadWrite();
    void swap(TileReadWrite& other) noexcept;

    // Leaves the current tile, then selects and detaches another; -1 only
    // leaves; any other number outside the table is logged and selects none.
    void switchTo(int tileNum);
    void switchTo(const IPoint& tilePos);
    // switchTo for a tile whose 4096 elements the caller all writes before
    // the accessor leaves it: a tile that another owner holds is replaced by
    // a new one without copying its elements.
    void switchToOverwrite(int tileNum);
    void setChannel(DataChannel* channel);

    DataChannel* channel() const { return channel_; }
    int tileNumber() const { return tNum_; }
    void* data() const { return data_; }
    const Tile* tile() const { return tile_; }
    int checkMode() const { return checkMode_; }
    void uniformValue(void* dst) const;

private:
    void detach(bool keepContent = true);
    void release() noexcept;
    void releaseImpl();

    DataChannel* channel_ = nullptr;
    int tNum_ = -1;
    void* data_ = nullptr;
    Tile* tile_ = nullptr;
    int checkMode_ = 0;
};

// Five read accessors on one channel: a tile and its neighbours above, left,
// right and below (no tile where a neighbour lies outside the grid).
class DataChannel::TileNeighbourhood {
public:
    enum { Centre = 0, Above = 1, Left = 2, Right = 3, Below = 4 };

    explicit TileNeighbourhood(const DataChannel* channel);
    void switchTo(const IPoint& tilePos);

    const TileReadOnly& operator[](int i) const { return tiles_[i]; }
    const IPoint& position() const { return pos_; }

private:
    TileReadOnly tiles_[5];
    IPoint pos_;
};

// Copies the part of srcRect inside src to dst with srcRect's top-left corner
// at dstPos, clipped to dst, converting element types; whole aligned tiles of
// equal element size are shared, uniform source tiles copied as fills.
// Throws std::invalid_argument when the two element types cannot be
// converted.
void copyRect(DataChannel& dst, const DataChannel& src, const IRect& srcRect, const IPoint& dstPos);
// copyRect for every rectangle of the region, each placed at its top-left
// corner plus offset.
void copyRegion(DataChannel& dst, const DataChannel& src, const Region& region, const IPoint& offset);
// Where setData and getData copy: in at most three parallel runs of tiles on
// the job pool (for rectangles of many tiles), or all on the calling thread
// (for callers that already run in parallel).
enum class CopyThreads { Pool, Caller };
// Copies a linear buffer (rows stride bytes apart, elements packed) into the
// rectangle; only the part inside the channel is written, each element from
// its own place in the buffer.
void setData(DataChannel& channel, const IRect& rect, const void* src, unsigned stride,
             CopyThreads threads = CopyThreads::Pool);
// Copies the rectangle into a linear buffer; only the part inside the
// channel is read, the rest of the buffer is left as it was.
void getData(const DataChannel& channel, const IRect& rect, void* dst, unsigned stride,
             CopyThreads threads = CopyThreads::Pool);

// Whether the alpha channel holds one opaque value everywhere: 255, 65535,
// 1.0f, and 1.0 for double only when `doubleCounts` (a loaded layer is
// named after 8, 16-bit and float alphas only). NaN is not opaque.
bool IsAlphaUniformlyOpaque(const DataChannel& alpha, bool doubleCounts);

} // namespace Pelor::DataStorage

Q_DECLARE_METATYPE(Pelor::DataStorage::DataChannel::shared_ptr_t)
