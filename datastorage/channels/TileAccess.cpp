// Tile accessors and the bulk transfers built on them: rectangle fills,
// copies between channels, and exchange with linear buffers.

#include "datastorage/channels/DataChannel.h"

#include "app/JobsPool.h"
#include "app/PixelFill.h"
#include "datastorage/conversions/ConvertMemory.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Log.h"
#include "datastorage/core/Region.h"
#include "datastorage/channels/TileScan.h"
#include "datastorage/channels/UniformTileRegistry.h"
#include "datastorage/channels/TileGeometry.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace Pelor::DataStorage {

namespace {

using Tile = DataChannel::Tile;
using ElementBuffer = uint8_t[256];

using Detail::offsetInTile;
using Detail::tileSquare;

} // namespace

// ---------------------------------------------------------------------------
// TileReadOnly

DataChannel::TileReadOnly::TileReadOnly(const DataChannel* channel) : channel_(channel) {}

// A number that validTile refuses leaves the accessor without a tile, and nothing is logged here.
// Otherwise the accessor holds one Reader reference on the pinned tile, the one the destructor
// gives back.
DataChannel::TileReadOnly::TileReadOnly(const DataChannel* channel, int tileNum) : channel_(channel)
{
    if (channel_ && channel_->validTile(tileNum)) {
        tNum_ = tileNum;
        tile_ = channel_->pinEntry(tileNum, false);
        data_ = tile_->data();
    }
}

// The copy points at the same tile and takes a Reader reference of its own, because both
// destructors will release one.
DataChannel::TileReadOnly::TileReadOnly(const TileReadOnly& other)
    : channel_(other.channel_), tNum_(other.tNum_), data_(other.data_), tile_(other.tile_)
{
    if (tile_)
        tile_->addRef(Tile::Reader);
}

DataChannel::TileReadOnly& DataChannel::TileReadOnly::operator=(const TileReadOnly& other)
{
    // The new tile is referenced before the old one is let go: the old reference leaves with
    // `copy` at the end of the function. Self-assignment therefore never drops the count to zero.
    TileReadOnly copy(other);
    swap(copy);
    return *this;
}

DataChannel::TileReadOnly::~TileReadOnly()
{
    if (tile_)
        tile_->release(Tile::Reader);
}

void DataChannel::TileReadOnly::swap(TileReadOnly& other) noexcept
{
    std::swap(channel_, other.channel_);
    std::swap(tNum_, other.tNum_);
    std::swap(data_, other.data_);
    std::swap(tile_, other.tile_);
}

void DataChannel::TileReadOnly::switchTo(int tileNum)
{
    // Staying on the same number keeps the tile pinned earlier. If a writer has replaced the
    // channel's entry since, this accessor goes on reading the older tile until it moves away and
    // back.
    if (tileNum == tNum_)
        return;
    if (tile_) {
        tile_->release(Tile::Reader);
        tile_ = nullptr;
        data_ = nullptr;
    }
    const bool valid = channel_ && channel_->validTile(tileNum);
    // -1 is the quiet request for "no tile". Other refused numbers are logged and then handled as
    // -1; the previous tile has been released by this point in either case.
    if (tileNum != -1 && !valid) {
        qCCritical(logCategory, "DataChannel::TileReadOnly::switchTo() -- tNum_ = %d, tileNum = %d, size = %ld\n", tNum_,
                   tileNum, long(channel_ ? channel_->tileCount() : 0));
        tileNum = -1;
    }
    tNum_ = tileNum;
    if (tileNum != -1) {
        tile_ = channel_->pinEntry(tileNum, false);
        data_ = tile_->data();
    }
}

void DataChannel::TileReadOnly::switchTo(const IPoint& tilePos)
{
    // Without a channel there is no number to compute. -2 differs from the quiet -1, so the call
    // is logged and the accessor ends up without a tile.
    switchTo(channel_ ? channel_->tileNumber(tilePos.x, tilePos.y) : -2);
}

void DataChannel::TileReadOnly::setChannel(const DataChannel* channel)
{
    *this = TileReadOnly(channel);
}

void DataChannel::TileReadOnly::uniformValue(void* dst) const
{
    // Without a tile dst is left unwritten. Tile::uniformValue does not check the state, so the
    // caller has to know that the tile is uniform before relying on the result.
    if (tile_)
        tile_->uniformValue(dst);
}

// ---------------------------------------------------------------------------
// TileReadWrite

DataChannel::TileReadWrite::TileReadWrite(DataChannel* channel) : channel_(channel) {}

// Constructing the accessor already makes the tile private, which may copy it. checkMode decides
// what happens when a tile inside the channel is left: 1 scans the whole tile and shares it if
// uniform, other values make only the quick end test. Edge tiles are treated alike in both modes.
DataChannel::TileReadWrite::TileReadWrite(DataChannel* channel, int tileNum, int checkMode)
    : channel_(channel), checkMode_(checkMode)
{
    if (channel_ && channel_->validTile(tileNum)) {
        tNum_ = tileNum;
        detach();
    }
}

// Both accessors write to one tile and hold a Writer reference each. releaseImpl skips the
// uniformity work while writers() is not 1, so that work is left to the accessor that finds itself
// the last one.
DataChannel::TileReadWrite::TileReadWrite(const TileReadWrite& other)
    : channel_(other.channel_), tNum_(other.tNum_), data_(other.data_), tile_(other.tile_),
      checkMode_(other.checkMode_)
{
    if (tile_)
        tile_->addRef(Tile::Writer);
}

DataChannel::TileReadWrite::TileReadWrite(TileReadWrite&& other) noexcept
{
    // Swapping with the freshly initialised members leaves `other` without a tile, so its
    // destructor has nothing to release and the Writer count does not change.
    swap(other);
}

DataChannel::TileReadWrite& DataChannel::TileReadWrite::operator=(const TileReadWrite& other)
{
    TileReadWrite copy(other);
    swap(copy);
    return *this;
}

DataChannel::TileReadWrite& DataChannel::TileReadWrite::operator=(TileReadWrite&& other) noexcept
{
    // Going through `moved` means that the tile held before is left when this function ends, with
    // its uniformity check, and not at some later time when `other` dies.
    TileReadWrite moved(std::move(other));
    swap(moved);
    return *this;
}

DataChannel::TileReadWrite::~TileReadWrite()
{
    // Leaving a tile is more than dropping a reference: it may scan the content and put a shared
    // tile into the channel's entry. The channel must therefore outlive its writers.
    release();
}

void DataChannel::TileReadWrite::swap(TileReadWrite& other) noexcept
{
    std::swap(channel_, other.channel_);
    std::swap(tNum_, other.tNum_);
    std::swap(data_, other.data_);
    std::swap(tile_, other.tile_);
    std::swap(checkMode_, other.checkMode_);
}

void DataChannel::TileReadWrite::switchTo(int tileNum)
{
    if (tileNum == tNum_)
        return;
    // Must come before tNum_ changes, since releaseImpl uses tNum_ to find the row and the entry
    // of the tile being left.
    release();
    const bool valid = channel_ && channel_->validTile(tileNum);
    if (tileNum != -1 && !valid) {
        qCDebug(logCategory, "DataChannel::TileReadWrite::switchTo() -- tNum_ = %d, tileNum = %d, size = %ld\n", tNum_,
                tileNum, long(channel_ ? channel_->tileCount() : 0));
        tileNum = -1;
    }
    tNum_ = tileNum;
    if (tileNum != -1)
        detach();
}

// For callers that write all the elements of the tile. When the tile was shared, the replacement's
// storage is not initialised, so an element left unwritten would hold arbitrary bytes; when the
// channel owned the tile alone, the old content is still there.
void DataChannel::TileReadWrite::switchToOverwrite(int tileNum)
{
    if (tileNum == tNum_)
        return;
    release();
    const bool valid = channel_ && channel_->validTile(tileNum);
    // detach reads tNum_, so the number has to be in place before the call.
    tNum_ = valid ? tileNum : -1;
    if (valid)
        detach(false);
    else if (tileNum != -1)
        qCDebug(logCategory, "DataChannel::TileReadWrite::switchToOverwrite() -- tileNum = %d, size = %ld\n", tileNum,
                long(channel_ ? channel_->tileCount() : 0));
}

void DataChannel::TileReadWrite::switchTo(const IPoint& tilePos)
{
    switchTo(channel_ ? channel_->tileNumber(tilePos.x, tilePos.y) : -2);
}

void DataChannel::TileReadWrite::setChannel(DataChannel* channel)
{
    *this = TileReadWrite(channel);
}

void DataChannel::TileReadWrite::uniformValue(void* dst) const
{
    if (tile_)
        tile_->uniformValue(dst);
}

// Makes the current tile private to the channel: a tile that only this
// channel's entry owns is written in place; a shared one is copied (or, for
// an overwrite, replaced by a new tile) and the new tile put into the entry.
void DataChannel::TileReadWrite::detach(bool keepContent)
{
    DataChannel& ch = *channel_;
    const int n = tNum_;
    const int es = ch.elementSize_;
    // Tiles are numbered row by row. With 10 tiles across, number 23 is entry 23 % 10 = 3 of row
    // 23 / 10 = 2.
    DataChannel::TileRow& row = ch.rowForWrite(n / ch.sizeInTiles_.w);
    Tile*& entry = row.entries()[n % ch.sizeInTiles_.w];
    std::shared_mutex& mutex = row.lock;
    // The look at the entry and the copying need only the shared lock, so writers of other tiles
    // in the row can work at the same time. The exclusive lock is taken just for exchanging the
    // pointer.
    for (;;) {
        std::shared_lock lock(mutex);
        Tile* t = entry;
        // One owner means that no other channel, snapshot or registry shows this tile. The Writer
        // reference is taken while the lock still keeps the entry from changing, and Mixed is set
        // before data is handed out, so that nobody takes the cached value for the content about
        // to be written.
        if (t->owners() == 1) {
            t->addRef(Tile::Writer);
            t->setUniformState(Tile::Mixed);
            tile_ = t;
            data_ = t->data();
            return;
        }
        Tile* copy = new Tile(es);
        // Two references for two holders: the owner reference is meant for the channel's entry,
        // the Writer reference for this accessor.
        copy->addOwner();
        copy->addRef(Tile::Writer);
        if (keepContent) {
            t->addRef(Tile::Reader);
            std::memcpy(copy->data(), t->data(), size_t(es) * kTileElements);
            t->release(Tile::Reader);
        }
        // A std::shared_mutex cannot be upgraded from shared to exclusive, so there is a gap
        // between the two locks in which another thread may exchange the entry. That is why the
        // entry is compared with t again below.
        lock.unlock();
        bool placed = false;
        {
            std::unique_lock exclusive(mutex);
            if (entry == t) {
                entry = copy;
                placed = true;
            }
        }
        if (placed) {
            // Gives back the reference that the entry held on the old tile. It runs after the
            // exclusive lock has ended, so a tile freed here does not hold up the row.
            t->releaseOwner();
            tile_ = copy;
            data_ = copy->data();
            return;
        }
        // Another writer replaced the entry meanwhile: look again.
        copy->release(Tile::Writer);
        // The copy was never put into an entry, so this second release brings its combined count
        // to zero and frees it.
        copy->releaseOwner();
    }
}

void DataChannel::TileReadWrite::release() noexcept
{
    if (!tile_)
        return;
    try {
        releaseImpl();
    } catch (...) {
        // Only sharing the registry's tile can fail (allocation): the tile
        // then simply stays in place.
        if (tile_)
            tile_->release(Tile::Writer);
    }
    // tNum_ keeps the old number; both switch functions assign a new one right after this call.
    tile_ = nullptr;
    data_ = nullptr;
}

// Leaves the current tile, bringing its uniformity up to date. On return
// tile_ is null and the writer reference dropped; on an exception tile_ still
// holds it.
void DataChannel::TileReadWrite::releaseImpl()
{
    Tile* t = tile_;
    DataChannel& ch = *channel_;
    const int n = tNum_;
    const int es = ch.elementSize_;
    // tile_ is cleared before the reference goes, so that the handler in release() cannot drop the
    // same Writer reference twice. Afterwards t may be used only if some other reference is known
    // to hold it.
    auto dropWriter = [&] {
        tile_ = nullptr;
        t->release(Tile::Writer);
    };
    // While another writer is on the tile its content may still change, so a uniformity found now
    // could be wrong a moment later.
    if (t->writers() != 1) {
        dropWriter();
        return;
    }
    // The uniform state speaks of all 64 by 64 elements, and the ones outside the channel may hold
    // anything. An edge tile whose inner part is uniform is therefore exchanged for a registry
    // tile filled throughout. In a channel 100 wide, column 1 starts at 64 and only its first 36
    // columns are compared.
    if (ch.isEdgeTile(n)) {
        // Only the part inside the channel counts; it starts at the tile's
        // top-left corner.
        const IRect inside = ch.tileRect(n);
        if (!t->isRectUniform(es, IRect(0, 0, inside.width(), inside.height()))) {
            dropWriter();
            return;
        }
        // 256 bytes are enough for any element, as the Tile constructor refuses sizes above 255.
        ElementBuffer value;
        std::memcpy(value, t->data(), size_t(es));
        Tile* u = nullptr;
        // Brings u with an owner reference that is either passed on to the entry or released
        // below. If the call throws, nothing has been changed yet and release() drops the Writer
        // reference.
        getUniformTile(u, es, value);
        bool replaced = false;
        {
            DataChannel::TileRow& row = *ch.rowAt(n / ch.sizeInTiles_.w);
            std::unique_lock exclusive(row.lock);
            Tile*& entry = row.entries()[n % ch.sizeInTiles_.w];
            // The entry may have been given another tile by a fill or another writer in the
            // meantime. That newer tile stands, and u is returned.
            if (entry == t) {
                entry = u;
                replaced = true;
            }
            dropWriter();
        }
        // In the replaced case the entry's former owner reference has kept t alive past
        // dropWriter, and is given back here. In the other case t may already be gone and is not
        // touched.
        if (replaced)
            t->releaseOwner();
        else
            u->releaseOwner();
        return;
    }
    if (checkMode_ == 1) {
        // detach set the state to Mixed, at which scanUniform gives up without looking, so it has
        // to be Unknown first. A tile found not uniform keeps the state Unknown, and a later
        // checkUniform settles it.
        t->setUniformState(Tile::Unknown);
        if (!t->scanUniform(es)) {
            dropWriter();
            return;
        }
        // This temporary owner reference keeps t alive once the Writer reference is dropped. It
        // also makes owners() at least 2 while the entry holds t, so a new writer copies the tile
        // instead of changing it while it is being shared.
        t->addOwner();
        Tile* canonical = t;
        dropWriter();
        try {
            shareUniformTile(canonical, es);
        } catch (...) {
            // tile_ is null by now, so the handler in release() would do nothing. The temporary
            // reference is returned here, and the uniform tile simply stays in its entry unshared.
            t->releaseOwner();
            return;
        }
        // From here on the temporary owner reference counts for `canonical`, whichever tile that
        // is; it is released at the end of the branch. If t itself is the shared tile, the entry
        // is right already.
        if (canonical != t) {
            bool replaced = false;
            {
                DataChannel::TileRow& row = *ch.rowAt(n / ch.sizeInTiles_.w);
                std::unique_lock exclusive(row.lock);
                Tile*& entry = row.entries()[n % ch.sizeInTiles_.w];
                if (entry == t) {
                    // The entry needs a reference of its own beside the temporary one.
                    canonical->addOwner();
                    entry = canonical;
                    replaced = true;
                }
            }
            if (replaced)
                t->releaseOwner();
        }
        canonical->releaseOwner();
        return;
    }
    // Quick end test: the first and the last k elements (64 bytes for the
    // standard types) holding one value leave the tile undecided.
    const int k = std::max(3, 64 / es);
    const uint8_t* data = t->data();
    // Both runs are compared with the first element. For 4-byte elements k is 16, so elements 0 to
    // 15 and 4080 to 4095 are read; for 32-byte elements 64 / 32 = 2 is raised to 3. If they
    // differ the tile stays Mixed, as detach left it; if they agree, the full scan is left to
    // whoever asks for the uniformity later. The state is set before dropWriter, which may free t.
    if (Detail::runEqualsValue(data, es, k, data) &&
        Detail::runEqualsValue(data + size_t(kTileElements - k) * size_t(es), es, k, data))
        t->setUniformState(Tile::Unknown);
    dropWriter();
}

// ---------------------------------------------------------------------------
// TileNeighbourhood

DataChannel::TileNeighbourhood::TileNeighbourhood(const DataChannel* channel)
    : tiles_{TileReadOnly(channel), TileReadOnly(channel), TileReadOnly(channel), TileReadOnly(channel),
             TileReadOnly(channel)}
{
}

// The position may lie outside the channel and still have neighbours inside. With 4 by 3 tiles,
// position (-1, 1) has no centre tile, but its right neighbour is tile 1 * 4 - 1 + 1 = 4. Without
// a channel W and H are 0 and all five accessors end up empty.
void DataChannel::TileNeighbourhood::switchTo(const IPoint& tilePos)
{
    const DataChannel* ch = tiles_[Centre].channel();
    const int W = ch ? ch->sizeInTiles().w : 0;
    const int H = ch ? ch->sizeInTiles().h : 0;
    const int x = tilePos.x, y = tilePos.y;
    pos_ = tilePos;
    // Columns and rows are tested separately because the number alone does not show an overrun:
    // with 4 by 3 tiles, position (4, 1) would give 8, which is the valid tile (0, 2). Places
    // outside get -1, which switchTo accepts without logging.
    const bool inX = x >= 0 && x < W;
    const bool inY = y >= 0 && y < H;
    tiles_[Centre].switchTo(inX && inY ? y * W + x : -1);
    tiles_[Above].switchTo(inX && y > 0 && y - 1 < H ? (y - 1) * W + x : -1);
    tiles_[Left].switchTo(x > 0 && x - 1 < W && inY ? y * W + x - 1 : -1);
    tiles_[Right].switchTo(x + 1 >= 0 && x + 1 < W && inY ? y * W + x + 1 : -1);
    tiles_[Below].switchTo(inX && y + 1 >= 0 && y + 1 < H ? (y + 1) * W + x : -1);
}

// ---------------------------------------------------------------------------
// Fills

void DataChannel::fillRect(const IRect& rect, const void* value)
{
    if (rect.isEmpty() || tileCount_ == 0)
        return;
    const IRect r = rect.intersected(this->rect());
    if (r.isEmpty())
        return;
    const int es = elementSize_;
    // A null value stands for zeros in the partly covered tiles, which are painted directly from
    // `fill`.
    ElementBuffer zero = {};
    const void* fill = value ? value : zero;
    // The first column and row are inclusive, the last exclusive. A span from 70 to 130 gives 70
    // >> 6 = 1 and (130 + 63) >> 6 = 3, so columns 1 and 2.
    const int c0 = r.left >> 6, c1 = (r.right + 63) >> 6;
    const int r0 = r.top >> 6, r1 = (r.bottom + 63) >> 6;
    const int lastCol = sizeInTiles_.w - 1, lastRow = sizeInTiles_.h - 1;

    // u arrives with an owner reference held by this function: it is handed to fill_ in the short
    // way out, and otherwise released by the guard below.
    Tile* u = nullptr;
    getUniformTile(u, es, value);
    if (r == this->rect() && !rows_.load(std::memory_order_acquire)) {
        // The whole of a channel without rows: its fill tile, still no row.
        Tile* old = fill_.exchange(u, std::memory_order_acq_rel);
        old->releaseOwner();
        return;
    }
    // Returns the function's own reference on every way out, including an exception from making a
    // row or a tile. The entries that take u add references of their own.
    struct ReleaseFill {
        Tile* tile;
        ~ReleaseFill() { tile->releaseOwner(); }
    } releaseFill{u};
    for (int row = r0; row < r1; ++row) {
        // Its own fill over a row never made changes nothing.
        if (u == fillTile() && !rowAt(row))
            continue;
        TileRow& tiles = rowForWrite(row);
        // The row stays locked exclusively while its entries are exchanged and its partly covered
        // tiles painted, so the copy-on-write below needs no second look at the entry, unlike
        // detach.
        std::unique_lock lock(tiles.lock);
        for (int col = c0; col < c1; ++col) {
            const IRect sq = tileSquare(col, row);
            // An edge tile counts as covered once the rectangle reaches the channel's border. In a
            // channel 100 wide, the tile of column 1 spans 64 to 128, and a rectangle ending at
            // 100 is enough. The tile is then replaced whole, with no pixel painted.
            const bool coversX = rect.left <= sq.left && (rect.right >= sq.right || (col == lastCol && rect.right >= size_.w));
            const bool coversY = rect.top <= sq.top && (rect.bottom >= sq.bottom || (row == lastRow && rect.bottom >= size_.h));
            Tile*& entry = tiles.entries()[col];
            if (coversX && coversY) {
                // An entry that holds u already needs no further reference; adding one without an
                // exchange would leave the count too high for good.
                if (entry != u) {
                    u->addOwner();
                    Tile* old = entry;
                    entry = u;
                    old->releaseOwner();
                }
                continue;
            }
            Tile* t = entry;
            // A tile with other owners must not change under them, so the pixels outside the
            // filled part are carried over into a private copy.
            if (t->owners() == 1) {
                t->addRef(Tile::Writer);
            } else {
                Tile* copy = new Tile(es);
                copy->addOwner();
                copy->addRef(Tile::Writer);
                t->addRef(Tile::Reader);
                std::memcpy(copy->data(), t->data(), size_t(es) * kTileElements);
                t->release(Tile::Reader);
                entry = copy;
                t->releaseOwner();
                t = copy;
            }
            // The state stays Mixed after the painting, even if the tile now happens to hold a
            // single value. It is looked at again when a later TileReadWrite leaves the tile.
            t->setUniformState(Tile::Mixed);
            const IRect part = sq.intersected(r);
            fillPixels(t->data() + offsetInTile(part.left, part.top, es), fill, es, part.width(), part.height(),
                       64 * es);
            t->release(Tile::Writer);
        }
    }
}

void DataChannel::fillRectMax(const IRect& rect)
{
    // fillRect reads elementSize_ bytes from the pointer, so the constant must have exactly the
    // channel's type. Full scale is the largest number for the integer types and 1.0 for the
    // floating-point ones.
    switch (elementType_) {
    case ElementType::UInt8: {
        const uint8_t v = 255;
        fillRect(rect, &v);
        return;
    }
    case ElementType::UInt16: {
        const uint16_t v = 65535;
        fillRect(rect, &v);
        return;
    }
    case ElementType::Float: {
        const float v = 1.0f;
        fillRect(rect, &v);
        return;
    }
    case ElementType::Double: {
        const double v = 1.0;
        fillRect(rect, &v);
        return;
    }
    default:
        throw std::logic_error("fillRectMax() for user channel type called");
    }
}

// ---------------------------------------------------------------------------
// Copies between channels

void copyRect(DataChannel& dst, const DataChannel& srcChannel, const IRect& srcRect, const IPoint& dstPos)
{
    // Checked before the rectangles, so an impossible pair of types throws even when there is
    // nothing to copy.
    if (!canConvert(dst.elementType(), srcChannel.elementType()))
        throw std::invalid_argument(QString("copyRect(): can't convert element type %1 to %2")
                                        .arg(srcChannel.elementType())
                                        .arg(dst.elementType())
                                        .toStdString());
    if (srcRect.isEmpty())
        return;
    IRect s = srcRect.intersected(srcChannel.rect());
    if (s.isEmpty())
        return;
    // What was clipped off the source's left or top moves the destination by the same amount.
    // Copying x from -10 to 90 to position 0 starts at source 0 and destination 10.
    const IPoint d0 = dstPos + (s.topLeft() - srcRect.topLeft());
    const IRect d = IRect(d0, s.size()).intersected(dst.rect());
    if (d.isEmpty())
        return;
    // Cuts the source by what the destination lost. Continuing the example with a destination 60
    // wide, d runs from 10 to 60, so s becomes 0 to 50 and delta.x is 10.
    s = IRect(s.left + (d.left - d0.x), s.top + (d.top - d0.y), s.left + (d.right - d0.x), s.top + (d.bottom - d0.y));
    const IPoint delta = d.topLeft() - s.topLeft();

    // Within one channel, overlapping rectangles read from a snapshot that
    // shares the tiles: the writes below copy tiles first and never reach it.
    std::unique_ptr<DataChannel> snapshot;
    if (&dst == &srcChannel && s.intersects(d))
        snapshot = std::make_unique<DataChannel>(srcChannel);
    const DataChannel& src = snapshot ? *snapshot : srcChannel;

    const int dt = dst.elementType(), st = src.elementType();
    const int des = dst.elementSize(), ses = src.elementSize();
    for (int sr = s.top >> 6; sr < (s.bottom + 63) >> 6; ++sr) {
        for (int sc = s.left >> 6; sc < (s.right + 63) >> 6; ++sc) {
            const int sn = src.tileNumber(sc, sr);
            const IRect image = tileSquare(sc, sr).intersected(s).translated(delta);
            // Unless delta is a multiple of 64, a source tile straddles destination tiles, up to
            // four of them. With delta.x = 10, source columns 0 to 63 land on 10 to 73, in tile
            // columns 0 and 1.
            for (int dr = image.top >> 6; dr < (image.bottom + 63) >> 6; ++dr) {
                for (int dc = image.left >> 6; dc < (image.right + 63) >> 6; ++dc) {
                    const IRect piece = tileSquare(dc, dr).intersected(image);
                    if (piece.isEmpty())
                        continue;
                    const int dn = dst.tileNumber(dc, dr);
                    // A piece can be 64 by 64 only if delta is a multiple of 64 in both directions
                    // and the source tile lies wholly in s, so the two tiles correspond element
                    // for element.
                    if (piece.width() == 64 && piece.height() == 64 && des == ses) {
                        dst.shareTile(dn, src, sn);
                        continue;
                    }
                    const IRect from = piece.translated(-delta.x, -delta.y);
                    // One element is converted and then repeated, in place of converting up to
                    // 4096 equal ones.
                    if (src.isTileUniform(sn)) {
                        ElementBuffer value, converted, held;
                        src.tileValue(sn, value);
                        const void* fill = value;
                        if (dt != st) {
                            convertMemory(converted, value, dt, st, 1);
                            fill = converted;
                        }
                        // A destination tile that holds the value already
                        // (zeros copied into a channel that reads as zeros)
                        // stays the shared tile it is.
                        if (dst.isTileUniform(dn)) {
                            dst.tileValue(dn, held);
                            if (std::memcmp(held, fill, size_t(des)) == 0)
                                continue;
                        }
                        DataChannel::TileReadWrite writer(&dst, dn, 0);
                        uint8_t* out = static_cast<uint8_t*>(writer.data()) + offsetInTile(piece.left, piece.top, des);
                        fillPixels(out, fill, des, piece.width(), piece.height(), 64 * des);
                    } else {
                        DataChannel::TileReadWrite writer(&dst, dn, 0);
                        uint8_t* out = static_cast<uint8_t*>(writer.data()) + offsetInTile(piece.left, piece.top, des);
                        DataChannel::TileReadOnly reader(&src, sn);
                        const uint8_t* in =
                            static_cast<const uint8_t*>(reader.data()) + offsetInTile(from.left, from.top, ses);
                        convertMemory2D(out, in, dt, st, piece.width(), piece.height(), des, ses, 64 * des, 64 * ses);
                    }
                }
            }
        }
    }
}

void copyRegion(DataChannel& dst, const DataChannel& src, const Region& region, const IPoint& offset)
{
    // `offset` is a displacement added to the rectangles' own positions, whereas copyRect takes
    // the destination's top-left corner.
    for (const IRect& r : region.rects())
        copyRect(dst, src, r, r.topLeft() + offset);
}

// ---------------------------------------------------------------------------
// Linear buffers

namespace {

// The tiles of the part of `rect` inside the channel, as window indices for
// parallel_for: index i is window column i mod columns, row i / columns.
struct TileWindow {
    IRect clipped;
    // These stay 0 for an empty rectangle. column() and row() divide by `columns`, so callers must
    // return on an empty `clipped` first.
    int c0 = 0, r0 = 0, columns = 0, rows = 0;

    TileWindow(const DataChannel& channel, const IRect& rect) : clipped(rect.intersected(channel.rect()))
    {
        if (clipped.isEmpty())
            return;
        c0 = clipped.left >> 6;
        r0 = clipped.top >> 6;
        columns = ((clipped.right + 63) >> 6) - c0;
        rows = ((clipped.bottom + 63) >> 6) - r0;
    }
    unsigned count() const { return unsigned(columns) * unsigned(rows); }
    // With c0 = 2 and 3 columns, index 4 is column 2 + 4 % 3 = 3 and row r0 + 4 / 3 = r0 + 1.
    int column(unsigned i) const { return c0 + int(i % unsigned(columns)); }
    int row(unsigned i) const { return r0 + int(i / unsigned(columns)); }
};

// Rows of `bytes` bytes; whole tile rows of 8, 16 and 32-bit samples are
// copied by size known here, so that a row is a few vector moves rather
// than a call.
template <size_t Bytes>
void copyRowsOf(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, int rows)
{
    for (int y = 0; y < rows; ++y, dst += dstStride, src += srcStride)
        std::memcpy(dst, src, Bytes);
}

void copyRows(uint8_t* dst, size_t dstStride, const uint8_t* src, size_t srcStride, size_t bytes, int rows)
{
    // Only the byte count matters, not the sample type: half a tile row of 16-bit samples is 64
    // bytes as well and takes the first case.
    switch (bytes) {
    case 64: copyRowsOf<64>(dst, dstStride, src, srcStride, rows); return;
    case 128: copyRowsOf<128>(dst, dstStride, src, srcStride, rows); return;
    case 256: copyRowsOf<256>(dst, dstStride, src, srcStride, rows); return;
    default:
        for (int y = 0; y < rows; ++y, dst += dstStride, src += srcStride)
            std::memcpy(dst, src, bytes);
    }
}

// setData and getData hand runs of fewer tiles to the job pool only when
// there are many: handing a few tiles over costs more than copying them.
constexpr unsigned MinTilesPerRun = 16;

} // namespace

// `src` holds the pixel at the top-left corner of `rect`, even where that lies outside the
// channel; source pixels outside are skipped. `stride` is the distance between source rows in
// bytes.
void setData(DataChannel& channel, const IRect& rect, const void* src, unsigned stride, CopyThreads threads)
{
    const TileWindow window(channel, rect);
    if (window.clipped.isEmpty())
        return;
    const int es = channel.elementSize();
    const auto* in = static_cast<const uint8_t*>(src);
    parallel_for(
        0, window.count(),
        [&](unsigned from, unsigned to) {
            // One accessor serves a whole run. Moving it on leaves the previous tile, and with
            // mode 1 that tile is scanned and shared if uniform; the last tile of the run is left
            // by the destructor.
            DataChannel::TileReadWrite writer(&channel, -1, 1);
            for (unsigned i = from; i < to; ++i) {
                const int col = window.column(i), row = window.row(i);
                const IRect part = tileSquare(col, row).intersected(window.clipped);
                // A whole tile is written over: nothing of it is copied first.
                if (part.width() == 64 && part.height() == 64)
                    writer.switchToOverwrite(channel.tileNumber(col, row));
                else
                    writer.switchTo(channel.tileNumber(col, row));
                auto* tile = static_cast<uint8_t*>(writer.data());
                // The source offset counts from `rect`, not from the clipped part. With rect.left
                // = -10, part.left = 0 and 4-byte elements, copying starts 40 bytes into the
                // source row.
                copyRows(tile + offsetInTile(part.left, part.top, es), size_t(64) * size_t(es),
                         in + size_t(part.top - rect.top) * stride + size_t(part.left - rect.left) * size_t(es), stride,
                         size_t(part.width()) * size_t(es), part.height());
            }
        },
        threads == CopyThreads::Pool ? MinTilesPerRun : window.count(), 3);
}

// The mirror of setData: `dst` stands for the whole of `rect`, and its pixels outside the channel
// keep what they held.
void getData(const DataChannel& channel, const IRect& rect, void* dst, unsigned stride, CopyThreads threads)
{
    const TileWindow window(channel, rect);
    if (window.clipped.isEmpty())
        return;
    const int es = channel.elementSize();
    auto* out = static_cast<uint8_t*>(dst);
    parallel_for(
        0, window.count(),
        [&](unsigned from, unsigned to) {
            DataChannel::TileReadOnly reader(&channel);
            for (unsigned i = from; i < to; ++i) {
                const int col = window.column(i), row = window.row(i);
                // Pins the new tile after releasing the last one, so a run holds one tile at a
                // time. A writer that replaces the entry during the copy does not pull the pinned
                // storage away.
                reader.switchTo(channel.tileNumber(col, row));
                const IRect part = tileSquare(col, row).intersected(window.clipped);
                const auto* tile = static_cast<const uint8_t*>(reader.data());
                copyRows(out + size_t(part.top - rect.top) * stride + size_t(part.left - rect.left) * size_t(es), stride,
                         tile + offsetInTile(part.left, part.top, es), size_t(64) * size_t(es),
                         size_t(part.width()) * size_t(es), part.height());
            }
        },
        threads == CopyThreads::Pool ? MinTilesPerRun : window.count(), 3);
}

} // namespace Pelor::DataStorage
