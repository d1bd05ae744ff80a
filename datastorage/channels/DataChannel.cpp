// DataChannel: construction, copying, converting copies, resizing, uniformity
// queries and tile-level sharing.

#include "datastorage/channels/DataChannel.h"

#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Log.h"
#include "datastorage/core/Region.h"
#include "datastorage/channels/TileScan.h"
#include "datastorage/channels/UniformTileRegistry.h"

#include <QString>

#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <stdexcept>

namespace Pelor::DataStorage {

namespace {

// The initialiser runs with the program's static initialisation, so Qt knows the pointer type by
// name before it is needed as a queued signal argument or in a QVariant.
const int kChannelMetaType =
    qRegisterMetaType<DataChannel::shared_ptr_t>("Pelor::DataStorage::DataChannel::shared_ptr_t");

// Rounds each side up to whole tiles: a width of 64 gives 1, 65 gives 2. The sums are made in 64
// bits, so a side near INT_MAX does not overflow, and the product is checked because tile numbers
// and counts are plain ints.
ISize tilesFor(const ISize& size)
{
    const int64_t w = (int64_t(size.w) + 63) / 64;
    const int64_t h = (int64_t(size.h) + 63) / 64;
    if (w * h > INT_MAX)
        throw std::length_error("DataChannel too large");
    return ISize(int(w), int(h));
}

// Up to 255 bytes: the largest element a channel holds.
using ElementBuffer = uint8_t[256];

} // namespace

const QLoggingCategory& DataChannel::logCategory()
{
    // The qualified name is needed: an unqualified call would find this member first and recurse
    // without end.
    return Pelor::DataStorage::logCategory();
}

DataChannel::DataChannel() = default;

DataChannel::DataChannel(const ISize& size, int elementType)
    : elementType_(elementType), elementSize_(elementTypeSize(elementType))
{
    // The upper limit follows from Tile, which keeps its element size in a uint8_t, and from
    // ElementBuffer, which has to hold one element.
    if (elementSize_ == 0 || elementSize_ > 255)
        throw std::runtime_error("DataChannel with element size = 0");
    if (size.w < 0 || size.h < 0)
        throw std::invalid_argument("DataChannel with negative size");
    size_ = size;
    sizeInTiles_ = tilesFor(size);
    // A size with an empty side, such as 0 x 10, ends here with a null fill tile and a tile count
    // of 0, so validTile() rejects every number.
    if (sizeInTiles_.w * sizeInTiles_.h < 1)
        return;
    Tile* zero = nullptr;
    // The null value asks for the zero tile. It arrives with one owner reference, which fill_
    // keeps until releaseTiles() gives it back.
    getUniformTile(zero, elementSize_, nullptr);
    fill_.store(zero, std::memory_order_release);
    tileCount_ = sizeInTiles_.w * sizeInTiles_.h;
}

DataChannel::DataChannel(const DataChannel& other)
    : RefCounted(other), Tagged(other), elementType_(other.elementType_), elementSize_(other.elementSize_),
      size_(other.size_), sizeInTiles_(other.sizeInTiles_)
{
    if (other.tileCount_ == 0)
        return;
    Tile* const fill = other.fillTile();
    fill->addOwner();
    fill_.store(fill, std::memory_order_release);
    tileCount_ = other.tileCount_;
    // The made rows, each entry sharing its tile; a row that holds only the
    // fill tile stays unmade in the copy.
    const int w = sizeInTiles_.w;
    try {
        for (int r = 0; r < sizeInTiles_.h; ++r) {
            TileRow* from = other.rowAt(r);
            if (!from)
                continue;
            // Holding the source row's shared lock keeps its entries from being replaced between
            // reading a pointer and taking the owner reference on it. The new row needs no lock,
            // as no other thread knows this channel yet.
            std::shared_lock lock(from->lock);
            Tile* const* entries = from->entries();
            if (std::all_of(entries, entries + w, [&](const Tile* t) { return t == fill; }))
                continue;
            Tile** to = rowForWrite(r).entries();
            for (int c = 0; c < w; ++c) {
                if (entries[c] == fill)
                    continue;
                // makeRow() gave every entry an owner reference on the fill tile, so each replaced
                // entry hands one back. That release cannot free the fill tile, because fill_
                // holds a reference of its own.
                entries[c]->addOwner();
                fill->releaseOwner();
                to[c] = entries[c];
            }
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the references
        // taken so far are given back here.
        releaseTiles();
        throw;
    }
}

DataChannel::DataChannel(const DataChannel& other, int elementType)
    : RefCounted(other), Tagged(other), elementType_(elementType), elementSize_(elementTypeSize(elementType)),
      size_(other.size_), sizeInTiles_(other.sizeInTiles_)
{
    if (elementSize_ == 0 || elementSize_ > 255)
        throw std::runtime_error("DataChannel with element size = 0");
    if (!canConvert(elementType, other.elementType_))
        throw std::invalid_argument(QString("DataChannel can't convert element type %1 to %2")
                                        .arg(other.elementType_)
                                        .arg(elementType)
                                        .toStdString());
    if (other.tileCount_ == 0)
        return;
    if (elementType == other.elementType_) {
        // Same type: sharing the tiles is enough. The swap leaves the tags alone, but those were
        // already copied with the base classes.
        DataChannel copy(other);
        swap(copy);
        return;
    }
    tileCount_ = other.tileCount_;
    try {
        // The tile a uniform source tile becomes: the shared tile of its
        // value converted.
        auto convertedUniform = [&](const void* value) {
            ElementBuffer dst;
            convertMemory(dst, value, elementType_, other.elementType_, 1);
            Tile* u = nullptr;
            getUniformTile(u, elementSize_, dst);
            return u;
        };
        // Rows the source never made hold its fill tile converted.
        ElementBuffer fill;
        other.fillTile()->uniformValue(fill);
        // This has to come before the first rowForWrite(), which fills each new row with the tile
        // stored here.
        fill_.store(convertedUniform(fill), std::memory_order_release);
        const int w = sizeInTiles_.w;
        TileReadOnly reader(&other);
        for (int r = 0; r < sizeInTiles_.h; ++r) {
            if (!other.rowAt(r))
                continue;
            Tile** to = rowForWrite(r).entries();
            for (int c = 0; c < w; ++c) {
                const int i = tileNumber(c, r);
                Tile* t = nullptr;
                // Asking for uniformity also settles an undecided tile, so a tile of one value
                // costs the conversion of a single element instead of 4096 and ends up as a shared
                // tile.
                if (other.isTileUniform(i)) {
                    ElementBuffer value;
                    other.tileValue(i, value);
                    t = convertedUniform(value);
                } else {
                    t = new Tile(elementSize_);
                    t->addOwner();
                    reader.switchTo(i);
                    convertMemory(t->data(), reader.data(), elementType_, other.elementType_, kTileElements);
                }
                // After the swap t names the tile the entry held before, the fill tile that
                // makeRow() put there, and its owner reference is dropped.
                std::swap(to[c], t);
                t->releaseOwner();
            }
        }
    } catch (...) {
        releaseTiles();
        throw;
    }
}

DataChannel::DataChannel(DataChannel&& other) noexcept : RefCounted(other), Tagged(other)
{
    // This object still has its default members at this point, so the swap leaves the source as a
    // 0 x 0 channel of type -1 without tiles.
    swap(other);
}

DataChannel::~DataChannel()
{
    releaseTiles();
}

DataChannel& DataChannel::operator=(const DataChannel& other)
{
    if (this != &other) {
        // The copy is made before anything here changes, so an exception leaves this channel as it
        // was. The old tiles go with the temporary at the end of the block.
        DataChannel copy(other);
        swap(copy);
    }
    return *this;
}

DataChannel& DataChannel::operator=(DataChannel&& other) noexcept
{
    // Unlike move construction, this does not empty the source: it receives this channel's former
    // content and releases it when it is destroyed or overwritten.
    swap(other);
    return *this;
}

void DataChannel::swap(DataChannel& other) noexcept
{
    std::swap(elementType_, other.elementType_);
    std::swap(elementSize_, other.elementSize_);
    std::swap(size_, other.size_);
    std::swap(sizeInTiles_, other.sizeInTiles_);
    std::swap(tileCount_, other.tileCount_);
    // Relaxed order is enough because the caller has both channels to itself. The members are
    // exchanged one after another, so a concurrent reader could see a mixture of the two.
    Tile* fill = fill_.load(std::memory_order_relaxed);
    fill_.store(other.fill_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    other.fill_.store(fill, std::memory_order_relaxed);
    RowSlot* rows = rows_.load(std::memory_order_relaxed);
    rows_.store(other.rows_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    other.rows_.store(rows, std::memory_order_relaxed);
}

// One block holds the TileRow followed directly by its pointers, which is where entries() looks
// for them. The allocation comes before any reference is taken, so running out of memory leaves
// the tile's counts unchanged.
DataChannel::TileRow* DataChannel::makeRow(int width, Tile* tile)
{
    void* memory = ::operator new(sizeof(TileRow) + size_t(width) * sizeof(Tile*));
    auto* row = new (memory) TileRow;
    Tile** entries = row->entries();
    for (int c = 0; c < width; ++c) {
        tile->addOwner();
        entries[c] = tile;
    }
    return row;
}

// The row does not record its own length, so the width has to be the one given to makeRow(). As
// the row was built by placement new in raw memory, its destructor is called explicitly before the
// memory is returned.
void DataChannel::destroyRow(TileRow* row, int width) noexcept
{
    Tile** entries = row->entries();
    for (int c = width; c-- > 0;)
        entries[c]->releaseOwner();
    row->~TileRow();
    ::operator delete(row);
}

// Makes the table and the row without a lock, and is const because reading code may call it
// through a const channel. r has to lie within the table's height, since it is not checked.
DataChannel::TileRow& DataChannel::rowForWrite(int r) const
{
    RowSlot* rows = rows_.load(std::memory_order_acquire);
    if (!rows) {
        // The trailing parentheses zero the slots, and a null slot is what marks a row as not
        // made.
        auto* fresh = new RowSlot[size_t(sizeInTiles_.h)]();
        // When two threads get here together, one exchange succeeds. The other fails and loads the
        // winner's table into rows, so the loser only has to delete its own attempt.
        if (rows_.compare_exchange_strong(rows, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
            rows = fresh;
        else
            delete[] fresh;
    }
    TileRow* row = rows[r].load(std::memory_order_acquire);
    if (!row) {
        TileRow* fresh = makeRow(sizeInTiles_.w, fillTile());
        // The same race for a single row: the losing thread continues with the winner's row, and
        // destroyRow() gives back the references its own row had taken on the fill tile.
        if (rows[r].compare_exchange_strong(row, fresh, std::memory_order_acq_rel, std::memory_order_acquire))
            row = fresh;
        else
            destroyRow(fresh, sizeInTiles_.w);
    }
    return *row;
}

// Relies on sizeInTiles_ still being the size the rows were made with. The exchanges leave null
// pointers behind, so a second call, as from the destructor of an emptied channel, does nothing.
void DataChannel::releaseTiles() noexcept
{
    if (RowSlot* rows = rows_.exchange(nullptr, std::memory_order_acq_rel)) {
        for (int r = sizeInTiles_.h; r-- > 0;)
            if (TileRow* row = rows[r].load(std::memory_order_relaxed))
                destroyRow(row, sizeInTiles_.w);
        delete[] rows;
    }
    if (Tile* fill = fill_.exchange(nullptr, std::memory_order_acq_rel))
        fill->releaseOwner();
    tileCount_ = 0;
}

// With 5 tiles per row, number 13 is row 2, column 3. The reference is taken while the row's lock
// is held; otherwise putEntry() could swap the entry and free the tile between the read and the
// count. The caller has to check the number first.
DataChannel::Tile* DataChannel::pinEntry(int tileNum, bool owner) const
{
    const int w = sizeInTiles_.w;
    TileRow* row = rowAt(tileNum / w);
    // The fill tile of a missing row lives as long as the registry: no lock
    // keeps it.
    std::shared_lock<std::shared_mutex> lock;
    if (row)
        lock = std::shared_lock(row->lock);
    Tile* t = row ? row->entries()[tileNum % w] : fillTile();
    if (owner)
        t->addOwner();
    else
        t->addRef(Tile::Reader);
    return t;
}

// In a 100 x 70 channel, which has 2 x 2 tiles, tile 3 gives (64, 64, 100, 70). The max() avoids a
// division by zero in a channel without tiles.
IRect DataChannel::tileRect(int tileNum) const
{
    const int x = (tileNum % std::max(1, sizeInTiles_.w)) * kTileSize;
    const int y = (tileNum / std::max(1, sizeInTiles_.w)) * kTileSize;
    return IRect(x, y, std::min(x + kTileSize, size_.w), std::min(y + kTileSize, size_.h));
}

bool DataChannel::isEdgeTile(int tileNum) const
{
    // Channels of whole tiles have none (and need no division to tell).
    if ((size_.w & 63) == 0 && (size_.h & 63) == 0)
        return false;
    const int col = tileNum % sizeInTiles_.w;
    const int row = tileNum / sizeInTiles_.w;
    // At 130 x 128 the last column is an edge, as 130 leaves 2 elements over, but the last row is
    // not, as 128 is a whole number of tiles.
    return (col == sizeInTiles_.w - 1 && (size_.w & 63) != 0) || (row == sizeInTiles_.h - 1 && (size_.h & 63) != 0);
}

void DataChannel::resize(const ISize& size, bool keepContent)
{
    // The new table is built beside the old one and swapped in at the end, so an exception on the
    // way leaves the channel unchanged.
    DataChannel resized(size, elementType_);
    if (keepContent) {
        const int rows = std::min(sizeInTiles_.h, resized.sizeInTiles_.h);
        const int cols = std::min(sizeInTiles_.w, resized.sizeInTiles_.w);
        for (int r = 0; r < rows; ++r) {
            TileRow* from = rowAt(r);
            std::shared_lock<std::shared_mutex> lock;
            if (from)
                lock = std::shared_lock(from->lock);
            auto entry = [&](int c) { return from ? from->entries()[c] : fillTile(); };
            // A row whose kept entries are all the new channel's zero tile stays unmade. If the
            // channel was filled with 7 and grows from 128 to 192 wide, its rows differ from zero
            // and are made as 7, 7, 0.
            bool plain = true;
            for (int c = 0; c < cols && plain; ++c)
                plain = entry(c) == resized.fillTile();
            if (plain)
                continue;
            Tile** to = resized.rowForWrite(r).entries();
            for (int c = 0; c < cols; ++c) {
                Tile* t = entry(c);
                // The tile is shared rather than copied, so it carries over whole, including
                // elements that lie beyond the new edge.
                t->addOwner();
                std::swap(to[c], t);
                t->releaseOwner();
            }
        }
    }
    swap(resized);
}

DataChannel::Tile* DataChannel::settleTile(TileRow& row, int column, std::shared_lock<std::shared_mutex>& lock) const
{
    Tile* t = row.entries()[column];
    // Only the answer 3, a tile found uniform by this very call, leads on to sharing. Tiles
    // already known as mixed or uniform return at once.
    if (t->checkUniform() != 3)
        return t;
    // Just found uniform: share the registry's tile of its value, or register
    // this one.
    t->addOwner();
    Tile* canonical = t;
    shareUniformTile(canonical, elementSize_);
    if (canonical != t) {
        // A shared_mutex cannot be upgraded from shared to exclusive, so the shared lock is
        // dropped first. Another thread may replace the entry in that gap, hence the comparison
        // with t before writing.
        lock.unlock();
        Tile* replaced = nullptr;
        {
            std::unique_lock exclusive(*lock.mutex());
            Tile*& entry = row.entries()[column];
            if (entry == t) {
                canonical->addOwner();
                replaced = entry;
                entry = canonical;
            }
        }
        // Released after the exclusive lock is gone, so that freeing a tile does not hold up
        // readers of the row.
        if (replaced)
            replaced->releaseOwner();
        lock.lock();
    }
    canonical->releaseOwner();
    // The entry is read again because it may have changed while the lock was down. It can even be
    // a tile that is not uniform, so callers look at the state of the returned tile.
    return row.entries()[column];
}

// The lock belongs to the caller because it is what keeps the returned tile in its entry; the
// pointer is good only while it is held. For a row not made it stays empty.
DataChannel::Tile* DataChannel::settledTile(int tileNum, std::shared_lock<std::shared_mutex>& lock) const
{
    TileRow* row = rowAt(tileNum / sizeInTiles_.w);
    if (!row)
        return fillTile();
    lock = std::shared_lock(row->lock);
    return settleTile(*row, tileNum % sizeInTiles_.w, lock);
}

bool DataChannel::isTileUniform(int tileNum) const
{
    if (!validTile(tileNum))
        return false;
    std::shared_lock<std::shared_mutex> lock;
    return settledTile(tileNum, lock)->state() == Tile::Uniform;
}

void DataChannel::tileValue(int tileNum, void* dst) const
{
    // An invalid number leaves dst untouched. Otherwise dst needs room for one element.
    if (!validTile(tileNum))
        return;
    std::shared_lock<std::shared_mutex> lock;
    settledTile(tileNum, lock)->uniformValue(dst);
}

bool DataChannel::isUniform(void* value) const
{
    return isUniform(rect(), value);
}

bool DataChannel::isUniform(const IRect& query, void* value) const
{
    const IRect r = query.intersected(rect());
    // An empty query counts as uniform but leaves value unwritten, so a caller who reads it has to
    // initialise it.
    if (r.isEmpty() || tileCount_ == 0)
        return true;
    const int es = elementSize_;
    ElementBuffer ref;
    bool haveRef = false;
    // The right and bottom bounds are exclusive: left 70 and right 130 give c0 = 1 and c1 = 3,
    // which visits columns 1 and 2.
    const int c0 = r.left >> 6, c1 = (r.right + 63) >> 6;
    const int r0 = r.top >> 6, r1 = (r.bottom + 63) >> 6;
    for (int row = r0; row < r1; ++row) {
        TileRow* tiles = rowAt(row);
        std::shared_lock<std::shared_mutex> lock;
        if (tiles)
            lock = std::shared_lock(tiles->lock);
        for (int col = c0; col < c1; ++col) {
            const int n = tileNumber(col, row);
            Tile* t = tiles ? settleTile(*tiles, col, lock) : fillTile();
            if (t->state() == Tile::Uniform) {
                ElementBuffer v;
                t->uniformValue(v);
                // Values are compared byte by byte, so 0.0f and -0.0f count as different.
                if (haveRef && std::memcmp(v, ref, size_t(es)) != 0)
                    return false;
                std::memcpy(ref, v, size_t(es));
                haveRef = true;
                continue;
            }
            // The tile's rectangle is already clipped to the channel, so an edge tile counts as
            // wholly inside once the query covers its visible part.
            const IRect tr = tileRect(n);
            if (r.contains(tr))
                return false; // a mixed tile is trusted to hold two values
            const IRect part = tr.intersected(r);
            t->addRef(Tile::Reader);
            // Coordinates modulo 64 give the place inside the tile: a part starting at left 130,
            // top 70 begins at element 6 * 64 + 2 = 386.
            const uint8_t* first = t->data() + (size_t(part.top & 63) * 64 + size_t(part.left & 63)) * size_t(es);
            if (!haveRef) {
                std::memcpy(ref, first, size_t(es));
                haveRef = true;
            }
            const bool same = Detail::blockEqualsValue(first, es, part.width(), part.height(), ref);
            t->release(Tile::Reader);
            if (!same)
                return false;
        }
    }
    // ref is set by now, because a query that is not empty visits at least one tile.
    if (value)
        std::memcpy(value, ref, size_t(es));
    return true;
}

void DataChannel::shareTile(int dstTile, const DataChannel& src, int srcTile)
{
    if (!validTile(dstTile) || !src.validTile(srcTile))
        throw std::out_of_range("DataChannel::shareTile(): tile number outside the table");
    // Only the sizes have to agree, not the types: a shared tile is taken over as bytes, without
    // conversion.
    if (src.elementSize_ != elementSize_)
        throw std::invalid_argument("DataChannel::shareTile(): element sizes differ");
    if (&src == this && dstTile == srcTile)
        return;
    // The source entry is read under its own row lock, which is released
    // before the destination row is locked: two channels sharing tiles both
    // ways cannot deadlock.
    putEntry(dstTile, src.pinEntry(srcTile, true));
}

// Consumes the caller's owner reference on every path: it moves into the entry, or is released
// when the row can stay unmade or making it throws.
void DataChannel::putEntry(int tileNum, Tile* tile)
{
    const int w = sizeInTiles_.w;
    // The fill tile in a row not made: the row reads so already.
    if (tile == fillTile() && !rowAt(tileNum / w)) {
        tile->releaseOwner();
        return;
    }
    TileRow* row = nullptr;
    try {
        row = &rowForWrite(tileNum / w);
    } catch (...) {
        tile->releaseOwner();
        throw;
    }
    Tile* old;
    {
        std::unique_lock lock(row->lock);
        Tile*& entry = row->entries()[tileNum % w];
        old = entry;
        entry = tile;
    }
    // Dropping the old tile may free it, so this waits until the row's lock has been released.
    old->releaseOwner();
}

void DataChannel::fillTile(int tileNum, const void* value)
{
    if (!validTile(tileNum))
        throw std::out_of_range("DataChannel::fillTile(): tile number outside the table");
    Tile* u = nullptr;
    // The tile comes with an owner reference, which putEntry() takes over, so nothing is released
    // here.
    getUniformTile(u, elementSize_, value);
    putEntry(tileNum, u);
}

void DataChannel::addDifferingTiles(const DataChannel& other, Region& region) const
{
    if (&other == this)
        return;
    if (other.size_ != size_) {
        region.addRect(rect());
        return;
    }
    // A region that is already the whole channel cannot grow, which saves the pass over the tiles.
    if (region.isSingleRect() && region.rects().front() == rect())
        return;
    // Each row's entries are pinned under this channel's row lock and
    // compared under the other's: no two row locks are held at once, and the
    // reader references keep the pinned tiles from being freed and their
    // addresses from being reused meanwhile. Two unmade rows hold the same
    // tile when the channels' fill tiles agree.
    const int w = sizeInTiles_.w;
    std::vector<Tile*> row(size_t(std::max(0, w)));
    for (int r = 0; r < sizeInTiles_.h; ++r) {
        TileRow* mine = rowAt(r);
        TileRow* theirs = other.rowAt(r);
        if (!mine && !theirs && fillTile() == other.fillTile())
            continue;
        if (mine) {
            std::shared_lock lock(mine->lock);
            for (int c = 0; c < w; ++c) {
                row[size_t(c)] = mine->entries()[c];
                row[size_t(c)]->addRef(Tile::Reader);
            }
        } else {
            Tile* const fill = fillTile();
            for (int c = 0; c < w; ++c) {
                row[size_t(c)] = fill;
                fill->addRef(Tile::Reader);
            }
        }
        {
            std::shared_lock<std::shared_mutex> lock;
            if (theirs)
                lock = std::shared_lock(theirs->lock);
            // Tiles are compared by address, not content: two separate tiles with equal elements
            // are reported as differing, while shared ones cost no look at their data.
            for (int c = 0; c < w; ++c)
                if ((theirs ? theirs->entries()[c] : other.fillTile()) != row[size_t(c)])
                    region.addRect(IRect(64 * c, 64 * r, 64 * c + 64, 64 * r + 64));
        }
        for (int c = 0; c < w; ++c)
            row[size_t(c)]->release(Tile::Reader);
    }
    // Squares are added at full size, so in a channel 100 wide column 1 adds 64 to 128 and is cut
    // to 100 here. Areas the caller's region already had outside the channel are cut as well.
    region.intersect(rect());
}

void DataChannel::prefetchTileRow(int row, int c0, int c1) const
{
    if (row < 0 || row >= sizeInTiles_.h)
        return;
    TileRow* entries = rowAt(row);
    if (!entries)
        return;
    c0 = std::max(c0, 0);
    c1 = std::min(c1, sizeInTiles_.w);
    // While the lock is held no entry can be replaced, so the addresses read below belong to tiles
    // the row still owns.
    std::shared_lock lock(entries->lock);
    for (int c = c0; c < c1; ++c) {
        const auto* t = reinterpret_cast<const char*>(entries->entries()[c]);
        if (!t)
            continue;
        // The object's first and last bytes: its fields may span two lines.
        __builtin_prefetch(t);
        __builtin_prefetch(t + sizeof(Tile) - 1);
    }
}

const DataChannel::Tile* DataChannel::tileAt(int index) const
{
    if (!validTile(index))
        throw std::out_of_range("DataChannel::tileAt(): index outside the tile table");
    TileRow* row = rowAt(index / sizeInTiles_.w);
    if (!row)
        return fillTile();
    // The lock ends with the return, so a later write to the entry may free the tile. The pointer
    // serves for comparing unless the caller keeps the entry from changing.
    std::shared_lock lock(row->lock);
    return row->entries()[index % sizeInTiles_.w];
}

bool IsAlphaUniformlyOpaque(const DataChannel& alpha, bool doubleCounts)
{
    // The zeros matter for a channel without elements: isUniform() then answers true without
    // writing a value, and zero is not opaque in any of the types below.
    alignas(8) unsigned char value[8] = {};
    if (!alpha.isUniform(value))
        return false;
    switch (alpha.elementType()) {
    case ElementType::UInt8:
        return value[0] == 255;
    case ElementType::UInt16: {
        uint16_t v;
        // Copying the bytes reads the value without breaking the aliasing rules, as a cast of the
        // buffer's pointer would.
        std::memcpy(&v, value, sizeof v);
        return v == 65535;
    }
    case ElementType::Float: {
        float v;
        std::memcpy(&v, value, sizeof v);
        return v == 1.0f;
    }
    case ElementType::Double: {
        double v;
        std::memcpy(&v, value, sizeof v);
        return doubleCounts && v == 1.0;
    }
    default:
        return false;
    }
}

} // namespace Pelor::DataStorage
