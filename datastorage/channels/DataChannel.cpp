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
#include <stdexcept>

namespace Pelor::DataStorage {

namespace {

const int kChannelMetaType =
    qRegisterMetaType<DataChannel::shared_ptr_t>("Pelor::DataStorage::DataChannel::shared_ptr_t");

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
    return Pelor::DataStorage::logCategory();
}

DataChannel::DataChannel() = default;

DataChannel::DataChannel(const ISize& size, int elementType)
    : elementType_(elementType), elementSize_(elementTypeSize(elementType))
{
    if (elementSize_ == 0 || elementSize_ > 255)
        throw std::runtime_error("DataChannel with element size = 0");
    if (size.w < 0 || size.h < 0)
        throw std::invalid_argument("DataChannel with negative size");
    size_ = size;
    sizeInTiles_ = tilesFor(size);
    const int n = sizeInTiles_.w * sizeInTiles_.h;
    if (n < 1)
        return;
    Tile* zero = nullptr;
    getUniformTile(zero, elementSize_, nullptr);
    tiles_.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        zero->addOwner();
        tiles_.push_back(zero);
    }
    zero->releaseOwner();
    allocateRowLocks();
}

DataChannel::DataChannel(const DataChannel& other)
    : RefCounted(other), Tagged(other), elementType_(other.elementType_), elementSize_(other.elementSize_),
      size_(other.size_), sizeInTiles_(other.sizeInTiles_)
{
    if (other.tiles_.empty())
        return;
    allocateRowLocks();
    tiles_.reserve(other.tiles_.size());
    const int w = sizeInTiles_.w;
    for (int r = 0; r < sizeInTiles_.h; ++r) {
        std::shared_lock lock(other.mtxs_[size_t(r)]);
        for (int c = 0; c < w; ++c) {
            Tile* t = other.tiles_[size_t(r * w + c)];
            t->addOwner();
            tiles_.push_back(t);
        }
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
    if (other.tiles_.empty())
        return;
    allocateRowLocks();
    const int n = int(other.tiles_.size());
    tiles_.reserve(size_t(n));
    if (elementType == other.elementType_) {
        const int w = sizeInTiles_.w;
        for (int r = 0; r < sizeInTiles_.h; ++r) {
            std::shared_lock lock(other.mtxs_[size_t(r)]);
            for (int c = 0; c < w; ++c) {
                Tile* t = other.tiles_[size_t(r * w + c)];
                t->addOwner();
                tiles_.push_back(t);
            }
        }
        return;
    }
    try {
        TileReadOnly reader(&other);
        for (int i = 0; i < n; ++i) {
            if (other.isTileUniform(i)) {
                ElementBuffer src, dst;
                other.tileValue(i, src);
                convertMemory(dst, src, elementType_, other.elementType_, 1);
                Tile* u = nullptr;
                getUniformTile(u, elementSize_, dst);
                tiles_.push_back(u);
            } else {
                Tile* t = new Tile(elementSize_);
                t->addOwner();
                tiles_.push_back(t);
                reader.switchTo(i);
                convertMemory(t->data(), reader.data(), elementType_, other.elementType_, kTileElements);
            }
        }
    } catch (...) {
        releaseTiles();
        throw;
    }
}

DataChannel::DataChannel(DataChannel&& other) noexcept : RefCounted(other), Tagged(other)
{
    swap(other);
}

DataChannel::~DataChannel()
{
    releaseTiles();
}

DataChannel& DataChannel::operator=(const DataChannel& other)
{
    if (this != &other) {
        DataChannel copy(other);
        swap(copy);
    }
    return *this;
}

DataChannel& DataChannel::operator=(DataChannel&& other) noexcept
{
    swap(other);
    return *this;
}

void DataChannel::swap(DataChannel& other) noexcept
{
    std::swap(elementType_, other.elementType_);
    std::swap(elementSize_, other.elementSize_);
    std::swap(size_, other.size_);
    std::swap(sizeInTiles_, other.sizeInTiles_);
    tiles_.swap(other.tiles_);
    mtxs_.swap(other.mtxs_);
}

void DataChannel::allocateRowLocks()
{
    mtxs_.reset(new std::shared_mutex[size_t(std::max(1, sizeInTiles_.h))]);
}

void DataChannel::releaseTiles() noexcept
{
    for (size_t i = tiles_.size(); i-- > 0;)
        tiles_[i]->releaseOwner();
    tiles_.clear();
}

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
    return (col == sizeInTiles_.w - 1 && (size_.w & 63) != 0) || (row == sizeInTiles_.h - 1 && (size_.h & 63) != 0);
}

void DataChannel::resize(const ISize& size, bool keepContent)
{
    DataChannel resized(size, elementType_);
    if (keepContent) {
        const int rows = std::min(sizeInTiles_.h, resized.sizeInTiles_.h);
        const int cols = std::min(sizeInTiles_.w, resized.sizeInTiles_.w);
        for (int r = 0; r < rows; ++r) {
            std::shared_lock lock(mtxs_[size_t(r)]);
            for (int c = 0; c < cols; ++c) {
                Tile* t = tiles_[size_t(tileNumber(c, r))];
                Tile*& entry = resized.tiles_[size_t(resized.tileNumber(c, r))];
                t->addOwner();
                entry->releaseOwner();
                entry = t;
            }
        }
    }
    swap(resized);
}

DataChannel::Tile* DataChannel::settleTile(int tileNum, std::shared_lock<std::shared_mutex>& lock) const
{
    Tile* t = tiles_[size_t(tileNum)];
    if (t->checkUniform() != 3)
        return t;
    // Just found uniform: share the registry's tile of its value, or register
    // this one.
    t->addOwner();
    Tile* canonical = t;
    shareUniformTile(canonical, elementSize_);
    if (canonical != t) {
        lock.unlock();
        Tile* replaced = nullptr;
        {
            std::unique_lock exclusive(*lock.mutex());
            Tile*& entry = tiles_[size_t(tileNum)];
            if (entry == t) {
                canonical->addOwner();
                replaced = entry;
                entry = canonical;
            }
        }
        if (replaced)
            replaced->releaseOwner();
        lock.lock();
    }
    canonical->releaseOwner();
    return tiles_[size_t(tileNum)];
}

bool DataChannel::isTileUniform(int tileNum) const
{
    if (!validTile(tileNum))
        return false;
    std::shared_lock lock(rowLock(tileNum));
    return settleTile(tileNum, lock)->state() == Tile::Uniform;
}

void DataChannel::tileValue(int tileNum, void* dst) const
{
    if (!validTile(tileNum))
        return;
    std::shared_lock lock(rowLock(tileNum));
    settleTile(tileNum, lock)->uniformValue(dst);
}

bool DataChannel::isUniform(void* value) const
{
    return isUniform(rect(), value);
}

bool DataChannel::isUniform(const IRect& query, void* value) const
{
    const IRect r = query.intersected(rect());
    if (r.isEmpty() || tiles_.empty())
        return true;
    const int es = elementSize_;
    ElementBuffer ref;
    bool haveRef = false;
    const int c0 = r.left >> 6, c1 = (r.right + 63) >> 6;
    const int r0 = r.top >> 6, r1 = (r.bottom + 63) >> 6;
    for (int row = r0; row < r1; ++row) {
        std::shared_lock lock(mtxs_[size_t(row)]);
        for (int col = c0; col < c1; ++col) {
            const int n = tileNumber(col, row);
            Tile* t = settleTile(n, lock);
            if (t->state() == Tile::Uniform) {
                ElementBuffer v;
                t->uniformValue(v);
                if (haveRef && std::memcmp(v, ref, size_t(es)) != 0)
                    return false;
                std::memcpy(ref, v, size_t(es));
                haveRef = true;
                continue;
            }
            const IRect tr = tileRect(n);
            if (r.contains(tr))
                return false; // a mixed tile is trusted to hold two values
            const IRect part = tr.intersected(r);
            t->addRef(Tile::Reader);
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
    if (value)
        std::memcpy(value, ref, size_t(es));
    return true;
}

void DataChannel::shareTile(int dstTile, const DataChannel& src, int srcTile)
{
    if (!validTile(dstTile) || !src.validTile(srcTile))
        throw std::out_of_range("DataChannel::shareTile(): tile number outside the table");
    if (src.elementSize_ != elementSize_)
        throw std::invalid_argument("DataChannel::shareTile(): element sizes differ");
    if (&src == this && dstTile == srcTile)
        return;
    // The source entry is read under its own row lock, which is released
    // before the destination row is locked: two channels sharing tiles both
    // ways cannot deadlock.
    Tile* t;
    {
        std::shared_lock lock(src.rowLock(srcTile));
        t = src.tiles_[size_t(srcTile)];
        t->addOwner();
    }
    Tile* old;
    {
        std::unique_lock lock(rowLock(dstTile));
        Tile*& entry = tiles_[size_t(dstTile)];
        old = entry;
        entry = t;
    }
    old->releaseOwner();
}

void DataChannel::fillTile(int tileNum, const void* value)
{
    if (!validTile(tileNum))
        throw std::out_of_range("DataChannel::fillTile(): tile number outside the table");
    Tile* u = nullptr;
    getUniformTile(u, elementSize_, value);
    Tile* old;
    {
        std::unique_lock lock(rowLock(tileNum));
        Tile*& entry = tiles_[size_t(tileNum)];
        old = entry;
        entry = u;
    }
    old->releaseOwner();
}

void DataChannel::addDifferingTiles(const DataChannel& other, Region& region) const
{
    if (&other == this)
        return;
    if (other.size_ != size_) {
        region.addRect(rect());
        return;
    }
    if (region.isSingleRect() && region.rects().front() == rect())
        return;
    // Each row's entries are pinned under this channel's row lock and
    // compared under the other's: no two row locks are held at once, and the
    // reader references keep the pinned tiles from being freed and their
    // addresses from being reused meanwhile.
    const int w = sizeInTiles_.w;
    std::vector<Tile*> row(size_t(std::max(0, w)));
    for (int r = 0; r < sizeInTiles_.h; ++r) {
        {
            std::shared_lock lock(mtxs_[size_t(r)]);
            for (int c = 0; c < w; ++c) {
                row[size_t(c)] = tiles_[size_t(r * w + c)];
                row[size_t(c)]->addRef(Tile::Reader);
            }
        }
        {
            std::shared_lock lock(other.mtxs_[size_t(r)]);
            for (int c = 0; c < w; ++c)
                if (other.tiles_[size_t(r * w + c)] != row[size_t(c)])
                    region.addRect(IRect(64 * c, 64 * r, 64 * c + 64, 64 * r + 64));
        }
        for (int c = 0; c < w; ++c)
            row[size_t(c)]->release(Tile::Reader);
    }
    region.intersect(rect());
}

void DataChannel::prefetchTileRow(int row, int c0, int c1) const
{
    if (row < 0 || row >= sizeInTiles_.h)
        return;
    c0 = std::max(c0, 0);
    c1 = std::min(c1, sizeInTiles_.w);
    std::shared_lock lock(mtxs_[size_t(row)]);
    for (int c = c0; c < c1; ++c) {
        const auto* t = reinterpret_cast<const char*>(tiles_[size_t(tileNumber(c, row))]);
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
    std::shared_lock lock(rowLock(index));
    return tiles_[size_t(index)];
}

bool IsAlphaUniformlyOpaque(const DataChannel& alpha, bool doubleCounts)
{
    alignas(8) unsigned char value[8] = {};
    if (!alpha.isUniform(value))
        return false;
    switch (alpha.elementType()) {
    case ElementType::UInt8:
        return value[0] == 255;
    case ElementType::UInt16: {
        uint16_t v;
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
