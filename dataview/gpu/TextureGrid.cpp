/*
 * Shows one level of an image pyramid as a grid of cell textures and uploads them in measured
 * portions. Connect finds or makes a cache entry shared through a process-wide registry; Update
 * then runs Layout, which places the nodes and reuses their textures, and sends waiting cells
 * through UploadCell. Invalidate and SourceUpdated only mark work for a later Connect or Update.
 * pending_ counts the cells still to upload, queue_ orders them by distance from a focus cell, and
 * budget_ limits a pass once it is not negative.
 */
#include "dataview/gpu/TextureGrid.h"

#include "app/PixelFill.h"
#include "dataview/DataViewLog.h"
#include "dataview/gpu/Texture.h"
#include "dataview/gpu/TextureCacheEntry.h"
#include "dataview/gpu/TextureFormats.h"
#include "datastorage/core/Region.h"
#include "datastorage/pyramids/DataPyramid.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Pelor::GPU {

namespace TextureGridDetail {
namespace {

using DataStorage::ChannelSet;

// Set when the registry is destroyed at process exit (a flag that is itself
// never destroyed).
bool registryGone = false;

// The process-wide registry of cache entries.
struct Registry {
    std::vector<cTextureGrid::EntryPtr> entries;
    ~Registry()
    {
        // Set before the entries go, so that a grid destroyed during or after this gets null from
        // entryRegistry() and leaves the vector alone.
        registryGone = true;
        entries.clear();
    }
};

Registry& registryObject()
{
    static std::mutex creation;
    std::lock_guard lock(creation);
    static Registry registry;
    return registry;
}

cTextureGrid::Clock& clockOverride()
{
    static cTextureGrid::Clock clock;
    return clock;
}

// The colour class of a set of channels: 0 none or mixed, 1 RGB, 2 Lab,
// 3 CMYK, 4 gray, 5 indexed.
int colorClass(ChannelSet set)
{
    // Only channel ids 1 to 12 count. A class is found by ruling out all ids foreign to it: 2..4
    // are RGB, 5..8 CMYK, 9..11 Lab. Part of a class is enough, so id 3 alone gives 1, while ids 1
    // and 2 together pass no test and give 0.
    const uint32_t b = set.bits() & 0x1FFEu;
    auto has = [b](int first, int last) {
        for (int id = first; id <= last; ++id)
            if (b & (1u << id))
                return true;
        return false;
    };
    if (b == 0)
        return 0;
    if (!has(1, 1) && !has(5, 12))
        return 1;
    if (!has(1, 8) && !has(12, 12))
        return 2;
    if (!has(1, 4) && !has(9, 12))
        return 3;
    if (b == (1u << 1))
        return 4;
    if (b == (1u << 12))
        return 5;
    return 0;
}

int clampBudget(int64_t v)
{
    // Clamped while still 64 bits wide, so the narrowing to int cannot overflow.
    return int(std::clamp<int64_t>(v, cTextureGrid::kMinBudget, cTextureGrid::kMaxBudget));
}

// Moves the nodes (with their textures) of one matrix into another.
void moveNodes(cTextureGrid::NodeMatrix& from, cTextureGrid::NodeMatrix& to)
{
    // The size is read first because the source is reset to 0 x 0 below. Afterwards only the
    // target refers to the textures.
    const int32_t cols = from.cols, rows = from.rows;
    to.storage = std::move(from.storage);
    to.resize(cols, rows);
    from.storage.clear();
    from.resize(0, 0);
}

// A matrix of cols x rows empty nodes.
void sizeEmpty(cTextureGrid::NodeMatrix& m, int cols, int rows)
{
    // Clearing first makes resize create new nodes instead of keeping old ones. Callers move the
    // textures out beforehand, since the nodes hold them by plain pointer.
    m.storage.clear();
    m.resize(std::max(0, cols), std::max(0, rows));
}

} // namespace
} // namespace TextureGridDetail


void cTextureGrid::NodeMatrix::deleteTextures()
{
    for (size_t i = storage.size(); i-- > 0;) {
        delete storage[i].texture;
        storage[i].texture = nullptr;
    }
}

cTextureGrid::cTextureGrid() = default;

cTextureGrid::~cTextureGrid()
{
    ReleaseEntry();
    queue_.clear();
}

std::vector<cTextureGrid::EntryPtr>* cTextureGrid::entryRegistry()
{
    using namespace TextureGridDetail;
    if (registryGone)
        return nullptr;
    // The vector belongs to the registry; callers must test for null, which is what they get
    // during process exit.
    return &registryObject().entries;
}

void cTextureGrid::setClock(Clock clock)
{
    using namespace TextureGridDetail;
    // An empty clock brings back the steady clock in now().
    clockOverride() = std::move(clock);
}

int64_t cTextureGrid::now()
{
    using namespace TextureGridDetail;
    if (const Clock& c = clockOverride())
        return c();
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Gives the number of cells that fit into kFrameUnits at the measured speed. Ten cells that took
// twice kFrameUnits give 5, before clamping to the budget limits. An elapsed time of zero or less
// counts as fastest and also avoids the division by zero.
int cTextureGrid::uploadRate(int64_t cells, int64_t elapsed)
{
    using namespace TextureGridDetail;
    if (elapsed <= 0)
        return kMaxBudget;
    return clampBudget(cells * kFrameUnits / elapsed);
}

// Rises at once but falls gently. With a budget of 40, a rate of 60 gives 60, a rate of 30 gives
// 35, and a rate of 10, less than half the budget, is passed over and leaves 40.
int cTextureGrid::adaptBudget(int budget, int rate)
{
    if (rate < budget && rate >= budget / 2)
        return (rate + budget) / 2;
    if (rate > budget)
        return rate;
    return budget;
}

IRect cTextureGrid::cellsOfChange(const IRect& changed, int level)
{
    // The change is given in full-resolution pixels and each level halves the size. Edges round
    // outward twice, first to level pixels and then to cells: at level 1 a left edge of 5 becomes
    // pixel 2 and a right edge of 5 becomes 3. A partly touched cell is therefore included.
    const double scale = std::ldexp(1.0, std::clamp(level, 0, 30));
    auto first = [&](int v) { return int(std::floor(std::floor(v / scale) / kCellSize)); };
    auto end = [&](int v) { return int(std::ceil(std::ceil(v / scale) / kCellSize)); };
    IRect r(first(changed.left), first(changed.top), end(changed.right), end(changed.bottom));
    // Even an empty change covers one cell.
    r.right = std::max(r.right, r.left + 1);
    r.bottom = std::max(r.bottom, r.top + 1);
    return r;
}

// ---------------------------------------------------------------------------
// Entry

void cTextureGrid::ReleaseEntry()
{
    if (!entry_)
        return;
    // Two references are the registry's and this grid's own, so no other user is left and the
    // registry must let go too; otherwise the entry would outlive its last grid.
    if (entry_->refCount() <= 2)
        if (std::vector<EntryPtr>* registry = entryRegistry()) {
            auto it = std::find(registry->begin(), registry->end(), entry_);
            if (it != registry->end())
                registry->erase(it);
        }
    entry_.reset();
}

bool cTextureGrid::Connect(DataStorage::DataPyramid* pyramid, DataStorage::ChannelSet channels,
                           const CMM::cProfile::ptr_t& monitorProfile)
{
    using namespace TextureGridDetail;
    using DataStorage::ChannelSet;
    // Called again without an Invalidate or a deferred source update, this does no lookup and
    // keeps the entry.
    if (!reconnect_)
        return IsValid();
    reconnect_ = false;
    if (!pyramid) {
        ReleaseEntry();
        return false;
    }
    const ChannelSet levelColors(pyramid->isEmpty() ? 0u
                                                    : pyramid->level(0).presentChannels(ChannelSet(0x1FFEu)).bits());
    const ChannelSet wanted(channels.bits() & 0x1FFEu);
    // The requested channels are used only if they are of the image's own colour class. For an RGB
    // image, asking for one RGB channel is honoured, while asking for gray falls back to the
    // channels present in level 0.
    const ChannelSet d = colorClass(levelColors) == colorClass(wanted) ? wanted : levelColors;

    std::vector<EntryPtr>* registry = entryRegistry();
    EntryPtr found;
    // Two different single channels of one pyramid also match: the entry is then switched to the
    // wanted channel by the Setup below instead of a second one being added.
    if (registry)
        for (const EntryPtr& e : *registry)
            if (e->pyramid == pyramid && (e->channels == d || (d.count() == 1 && e->channels.count() == 1))) {
                found = e;
                break;
            }
    if (!found) {
        ReleaseEntry();
        entry_ = EntryPtr(new sCacheEntry(pyramid, d, monitorProfile));
        if (registry)
            registry->push_back(entry_);
        return IsValid();
    }
    if (found.get() != entry_.get()) {
        ReleaseEntry();
        entry_ = found;
    }
    // A stamp_ of 0 asks for no particular state, so it does not force a Setup by itself; a change
    // of channels still does.
    if ((stamp_ != 0 && stamp_ != entry_->stamp) || entry_->channels != d)
        entry_->Setup(stamp_, d, monitorProfile);
    return IsValid();
}

bool cTextureGrid::IsValid() const
{
    // Format 8 is TextureNoFormat: there is an entry, but its image cannot be shown.
    return entry_ && entry_->pyramid && !entry_->pyramid->isEmpty() && entry_->textureFormat != 8;
}

bool cTextureGrid::IsColorIndependent() const
{
    return IsValid() && entry_->cmmSource == 0 && entry_->cmmTarget == 0;
}

int cTextureGrid::TextureFormat() const
{
    return entry_ ? entry_->textureFormat : 8;
}

// ---------------------------------------------------------------------------
// Nodes

IRect cTextureGrid::cellRect(int c, int r) const
{
    // Node indices count from the top left of the visible range, so cells_ has to be added to
    // reach level pixels. Cells at the level's edge come out smaller, and cells wholly outside it
    // come out empty.
    const int cx = cells_.left + c, cy = cells_.top + r;
    const IRect cell(cx * kCellSize, cy * kCellSize, cx * kCellSize + kCellSize, cy * kCellSize + kCellSize);
    const IRect clipped = cell.intersected(levelBounds_);
    return clipped.isEmpty() ? IRect() : clipped;
}

void cTextureGrid::setAllNotUploaded()
{
    for (sNodeInfo& n : nodes_.storage)
        n.flags = 0;
    // Counts nodes outside the level too, although they are never uploaded; the full pass in
    // Update replaces the count with the real remainder.
    pending_ = nodes_.cols * nodes_.rows;
    queue_.clear();
}

bool cTextureGrid::HasGPUResources() const
{
    for (const sNodeInfo& n : nodes_.storage)
        if (n.texture && n.texture->IsCreated())
            return true;
    return false;
}

void cTextureGrid::ReleaseGPU()
{
    // The texture objects stay with their nodes and only their GPU side goes, so a later Update
    // can fill them again.
    for (sNodeInfo& n : nodes_.storage)
        if (n.texture)
            n.texture->ReleaseGPU();
    setAllNotUploaded();
}

void cTextureGrid::Invalidate(int stamp)
{
    // The entry is kept until the next Connect, which compares this stamp with the entry's own.
    reconnect_ = true;
    stamp_ = stamp;
    setAllNotUploaded();
}

void cTextureGrid::CollectRepaintRegion(DataStorage::Region& region, const IRect& clip) const
{
    for (const sNodeInfo& n : nodes_.storage)
        if (!n.box.isEmpty() && !(n.flags & Drawn))
            region.addRect(n.box.intersected(clip));
}

void cTextureGrid::SourceUpdated(int transaction)
{
    // Nothing can be marked cell by cell without a usable entry, so the whole update is left to
    // the next Connect.
    if (!IsValid()) {
        reconnect_ = true;
        stamp_ = transaction;
        return;
    }
    // While a reconnect is waiting, Connect must see the newest transaction; otherwise the entry
    // takes it directly.
    if (reconnect_)
        stamp_ = transaction;
    else
        entry_->SetStamp(transaction);
    if (level_ < 0 || nodes_.storage.empty())
        return;
    const DataStorage::Region changed = entry_->pyramid->dirtyRegion();
    for (const IRect& rect : changed.rects()) {
        const IRect hit = cellsOfChange(rect, level_).intersected(cells_);
        for (int cy = hit.top; cy < hit.bottom; ++cy)
            for (int cx = hit.left; cx < hit.right; ++cx) {
                sNodeInfo& n = nodes_(cy - cells_.top, cx - cells_.left);
                // Cells not uploaded are already in pending_. Several changed rectangles can hit
                // one cell, and this test keeps it from being counted twice. Clearing all flags
                // also drops Drawn, so CollectRepaintRegion reports the cell.
                if (n.flags & Uploaded) {
                    n.flags = 0;
                    ++pending_;
                }
            }
    }
}

// ---------------------------------------------------------------------------
// Layout

void cTextureGrid::UpdateQuads(const DAffineTransform& transform)
{
    for (int r = 0; r < nodes_.rows; ++r)
        for (int c = 0; c < nodes_.cols; ++c) {
            sNodeInfo& n = nodes_(r, c);
            // A placed quad may have moved, so it must count as not drawn, while Uploaded stays
            // because the pixels are still good.
            n.flags &= ~Drawn;
            const IRect R = cellRect(c, r);
            if (R.isEmpty()) {
                n.box = IRect();
                continue;
            }
            n.size = ISize(R.width(), R.height());
            // Corners run top left, top right, bottom right, bottom left.
            const double xs[4] = {double(R.left), double(R.right), double(R.right), double(R.left)};
            const double ys[4] = {double(R.top), double(R.top), double(R.bottom), double(R.bottom)};
            double minX = 0, minY = 0, maxX = 0, maxY = 0;
            for (int k = 0; k < 4; ++k) {
                double x, y;
                transform.map(xs[k], ys[k], x, y);
                // Neighbouring cells map the same corner points, so rounding them to whole pixels
                // gives equal edges and leaves no gap between quads.
                x = std::round(x);
                y = std::round(y);
                n.corners[k].x = float(x);
                n.corners[k].y = float(y);
                if (k == 0 || x < minX)
                    minX = x;
                if (k == 0 || y < minY)
                    minY = y;
                if (k == 0 || x > maxX)
                    maxX = x;
                if (k == 0 || y > maxY)
                    maxY = y;
            }
            IRect box(int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)), int(std::ceil(maxY)));
            // A cell shrunk to nothing by the scale still covers one pixel, or its box would count
            // as empty and never be repainted.
            if (box.right == box.left)
                box.right = box.left + 1;
            if (box.bottom == box.top)
                box.bottom = box.top + 1;
            n.box = box;
        }
}

void cTextureGrid::BuildUploadQueue(int dx, int dy)
{
    queue_.clear();
    // An empty queue makes Update upload everything in one pass. That is wanted while no budget is
    // known, or when the budget covers all pending cells.
    if (budget_ < 0 || budget_ >= pending_)
        return;
    // A negative shift picks the last row or column, a positive one the first, and zero the
    // middle: cells 2 up to 7 (end excluded) give (2 + 7) / 2 = 4.
    auto focus = [](int d, int first, int end) { return d < 0 ? end - 1 : (d > 0 ? first : (first + end) / 2); };
    const int fr = focus(dy, cells_.top, cells_.bottom);
    const int fc = focus(dx, cells_.left, cells_.right);
    for (int r = 0; r < nodes_.rows; ++r)
        for (int c = 0; c < nodes_.cols; ++c) {
            sNodeInfo& n = nodes_(r, c);
            const IRect R = cellRect(c, r);
            if ((n.flags & Uploaded) || R.isEmpty())
                continue;
            const int row = cells_.top + r, col = cells_.left + c;
            // The item points into nodes_.storage, so the queue must be emptied before the nodes
            // are moved or resized.
            queue_.push_back(sUploadItem{(row - fr) * (row - fr) + (col - fc) * (col - fc), R, &n});
        }
    // Nearest cells go first; equal distances go from top to bottom, then left to right, which
    // makes the order repeatable.
    std::stable_sort(queue_.begin(), queue_.end(), [](const sUploadItem& a, const sUploadItem& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        if (a.rect.top != b.rect.top)
            return a.rect.top < b.rect.top;
        return a.rect.left < b.rect.left;
    });
}

// Does as little as the change permits: nothing, new quads only, new filters, a scroll that keeps
// shared cells, or a full change that reuses textures by index. Each path that moves quads stores
// the new cells_ and levelBounds_ first, because UpdateQuads reads them through cellRect.
void cTextureGrid::Layout(const IRect& Q, const IRect& B, int k, double sx, double sy, const DAffineTransform& T,
                          int minKind, int magKind)
{
    using namespace TextureGridDetail;
    // The screen box of the level.
    IRect box;
    {
        const double xs[4] = {double(B.left), double(B.right), double(B.right), double(B.left)};
        const double ys[4] = {double(B.top), double(B.top), double(B.bottom), double(B.bottom)};
        double minX = 0, minY = 0, maxX = 0, maxY = 0;
        for (int i = 0; i < 4; ++i) {
            double x, y;
            T.map(xs[i], ys[i], x, y);
            minX = i == 0 ? x : std::min(minX, x);
            minY = i == 0 ? y : std::min(minY, y);
            maxX = i == 0 ? x : std::max(maxX, x);
            maxY = i == 0 ? y : std::max(maxY, y);
        }
        box = IRect(int(std::floor(minX)), int(std::floor(minY)), int(std::ceil(maxX)), int(std::ceil(maxY)));
    }
    const bool sameKinds = minKind == minKind_ && magKind == magKind_;

    if (Q == cells_ && k == level_ && sameKinds) {
        // The level's screen box stands for the transform here: when the view moves within the
        // same cells, the box shifts and the quads are computed again, with no upload.
        if (B == levelBounds_ && sx == scale_[0] && sy == scale_[1] && box == screenBox_)
            return;
        levelBounds_ = B;
        scale_[0] = sx;
        scale_[1] = sy;
        screenBox_ = box;
        UpdateQuads(T);
        return;
    }
    levelBounds_ = B;
    screenBox_ = box;
    const int newCount = std::max(0, Q.width()) * std::max(0, Q.height());

    // First layout: there are no textures to keep, so each node gets an object that UploadCell
    // sets up later.
    if (nodes_.cols == 0 || nodes_.rows == 0) {
        cells_ = Q;
        level_ = k;
        scale_[0] = sx;
        scale_[1] = sy;
        minKind_ = minKind;
        magKind_ = magKind;
        sizeEmpty(nodes_, Q.width(), Q.height());
        for (sNodeInfo& n : nodes_.storage)
            n.texture = new cTexture;
        UpdateQuads(T);
        pending_ = nodes_.cols * nodes_.rows;
        BuildUploadQueue(0, 0);
        return;
    }

    if (!sameKinds) {
        minKind_ = minKind;
        magKind_ = magKind;
        for (sNodeInfo& n : nodes_.storage)
            if (n.texture && n.texture->minKind != 3) {
                n.texture->SetMinFilterKind(minKind);
                n.texture->SetMagFilterKind(magKind);
            }
        // Filters do not alter the pixels, so uploaded cells stay uploaded and only the quads are
        // refreshed.
        if (Q == cells_ && k == level_) {
            scale_[0] = sx;
            scale_[1] = sy;
            UpdateQuads(T);
            return;
        }
    }

    // Its items point at nodes that are about to move.
    queue_.clear();
    const IRect overlap = Q.intersected(cells_);
    const int oldCount = nodes_.cols * nodes_.rows;
    if (k == level_ && !overlap.isEmpty()) {
        // Scrolling: keep the cells still in view, recycle the textures of
        // the cells that left for the cells that came in.
        NodeMatrix old;
        moveNodes(nodes_, old);
        const IRect oldCells = cells_;
        sizeEmpty(nodes_, Q.width(), Q.height());
        pending_ = newCount;
        // Limits the created textures held after the scroll. With 12 old and 12 new cells, a
        // kMaxRecycled of at least 12 and 9 created textures kept in view, 3 more may be recycled.
        int allowance = std::min({newCount, oldCount, kMaxRecycled});
        for (int cy = overlap.top; cy < overlap.bottom; ++cy)
            for (int cx = overlap.left; cx < overlap.right; ++cx) {
                sNodeInfo& from = old(cy - oldCells.top, cx - oldCells.left);
                sNodeInfo& to = nodes_(cy - Q.top, cx - Q.left);
                // The exchange leaves null behind, so the old matrix does not delete a texture
                // that now belongs to the new one.
                to.texture = std::exchange(from.texture, nullptr);
                to.flags = from.flags & Uploaded;
                if (to.texture && to.texture->IsCreated())
                    --allowance;
                if (to.flags & Uploaded)
                    --pending_;
            }
        std::vector<cTexture*> aside;
        for (sNodeInfo& n : old.storage) {
            if (!n.texture)
                continue;
            if (n.texture->IsCreated() && int(aside.size()) < allowance) {
                aside.push_back(std::exchange(n.texture, nullptr));
            } else {
                n.flags = 0;
                // Frees the GPU side now; the object itself goes with the old matrix.
                n.texture->ReleaseGPU();
            }
        }
        if (pending_ > 0)
            for (sNodeInfo& n : nodes_.storage) {
                if (n.texture && n.texture->IsCreated())
                    continue;
                // A kept texture that was never created gives way to a recycled one, which
                // UploadCell may be able to refill without a new Setup.
                if (n.texture) {
                    if (!aside.empty()) {
                        delete n.texture;
                        n.texture = aside.back();
                        aside.pop_back();
                    }
                } else if (!aside.empty()) {
                    n.texture = aside.back();
                    aside.pop_back();
                } else {
                    n.texture = new cTexture;
                }
            }
        // Nodes without a texture cannot stay: give them fresh ones.
        for (sNodeInfo& n : nodes_.storage)
            if (!n.texture)
                n.texture = new cTexture;
        cells_ = Q;
        scale_[0] = sx;
        scale_[1] = sy;
        UpdateQuads(T);
        // The shift is old minus new position. Scrolling from column 4 to column 2 gives +2, which
        // puts the focus on the first column, where the new cells came in.
        BuildUploadQueue(oldCells.left - Q.left, oldCells.top - Q.top);
        for (cTexture* t : aside)
            delete t;
        return; // `old` deletes its remaining textures
    }

    // A new level, or no cell in common: textures are reused by index.
    NodeMatrix old;
    moveNodes(nodes_, old);
    level_ = k;
    cells_ = Q;
    scale_[0] = sx;
    scale_[1] = sy;
    sizeEmpty(nodes_, Q.width(), Q.height());
    // The reused textures hold other cells' pixels. Only the pointer is carried over, not the
    // Uploaded flag, and all new cells are pending again.
    const size_t reuse = size_t(std::min(newCount, oldCount));
    for (size_t i = 0; i < reuse; ++i)
        nodes_.storage[i].texture = std::exchange(old.storage[i].texture, nullptr);
    for (sNodeInfo& n : old.storage)
        if (n.texture)
            n.texture->ReleaseGPU();
    for (sNodeInfo& n : nodes_.storage)
        if (!n.texture)
            n.texture = new cTexture;
    UpdateQuads(T);
    pending_ = newCount;
    BuildUploadQueue(0, 0);
}

// ---------------------------------------------------------------------------
// Uploads

bool cTextureGrid::UploadCell(sNodeInfo& node, const IRect& rect, int minKind, int magKind, bool detectUniform)
{
    if (!node.texture || !entry_)
        return false;
    cTexture& t = *node.texture;
    // An entry without a format still gets a gray texture, so that the cell has something to carry
    // the placeholder.
    int f = entry_->textureFormat;
    if (f == 8)
        f = 1;
    cTexture::sLock lock;
    const int detect = detectUniform ? 1 : 0;
    bool locked;
    // Only a created texture of the right format with uniformState 0 is refilled in place; any
    // other one is set up from scratch.
    if (t.IsCreated() && t.format == f && t.uniformState == 0) {
        locked = t.LockRect(lock, IRect(0, 0, t.width, t.height), detect);
    } else {
        t.Setup(kCellSize, kCellSize, f, 1, false, minKind, magKind);
        locked = t.Lock(lock, detect);
    }
    // The flags are untouched, so the cell stays pending.
    if (!locked || !lock.data)
        return false;
    // A card whose textures are smaller than a cell shows the cell's top-left
    // corner rather than writing past the buffer.
    IRect R = rect;
    R.right = std::min(R.right, R.left + t.width);
    R.bottom = std::min(R.bottom, R.top + t.height);
    const bool ok = entry_->GetData(level_, R, lock.data, lock.stride);
    // A failed fetch still ends as an uploaded cell: it shows the placeholder and is not fetched
    // again until something clears its flag.
    if (!ok)
        lock.flag = cTexture::PlaceholderFlag;
    // The margin matters only while the buffer is still to be examined for a single value. A cell
    // as large as its texture has no margin.
    if (ok && lock.flag != 0 && lock.flag != cTexture::PlaceholderFlag) {
        // The margin beyond the cell takes the cell's first pixel, so that a
        // flat cell is still recognised as one value.
        const int bpp = textureBytesPerPixel(t.format);
        if (lock.format == TextureBGRX8) {
            // The fourth byte of this format is never written by the fetch
            // and the upload buffer is reused: left alone, the previous
            // upload's bytes would decide whether the cell counts as flat
            // or as transparent. The texture arrives opaque, so say so.
            for (int y = 0; y < R.height(); ++y) {
                uint8_t* row = static_cast<uint8_t*>(lock.data) + size_t(y) * size_t(lock.stride);
                for (int x = 0; x < R.width(); ++x)
                    row[4 * x + 3] = 0xFF;
            }
        }
        if (bpp > 0) {
            // Sixteen bytes hold any pixel of the table, whose largest is 4 bytes. The cell must
            // not be empty, which callers ensure by skipping empty rectangles.
            uint8_t first[16] = {};
            std::memcpy(first, lock.data, size_t(bpp));
            IRect pieces[4];
            const int n = DataStorage::subtractRect(IRect(0, 0, t.width, t.height),
                                                    IRect(0, 0, R.width(), R.height()), pieces);
            for (int i = 0; i < n; ++i)
                fillPixels(static_cast<uint8_t*>(lock.data) + size_t(pieces[i].top) * size_t(lock.stride) +
                               size_t(pieces[i].left) * size_t(bpp),
                           first, bpp, pieces[i].width(), pieces[i].height(), lock.stride);
        }
    }
    cTexture::Unlock(lock);
    // Assigning rather than adding the flag drops Drawn, so the new pixels get painted.
    node.flags = Uploaded;
    return true;
}

// Returns the count of cells still waiting, so the caller can repeat the call until it is 0. Zero
// is also the answer when no level is connected.
int cTextureGrid::Update(const IRect& cellRange, int level, double scaleX, double scaleY,
                         const DAffineTransform& transform, int minKind, int magKind, bool detectUniform)
{
    if (!entry_ || !entry_->pyramid || level < 0 || level >= entry_->pyramid->levelCount()) {
        qCCritical(dataViewLog, "Texture grid updated without a connected image level\n");
        return 0;
    }
    const ISize size = entry_->pyramid->level(level).size();
    // Runs even if nothing needs uploading, because the quads must follow the transform.
    Layout(cellRange, IRect(0, 0, size.w, size.h), level, scaleX, scaleY, transform, minKind, magKind);
    if (pending_ <= 0) {
        pending_ = 0;
        return 0;
    }
    const int64_t start = now();

    if (!queue_.empty() && budget_ >= 0) {
        const int n = std::min(budget_, int(queue_.size()));
        int done = 0;
        for (int i = 0; i < n; ++i)
            if (UploadCell(*queue_[size_t(i)].node, queue_[size_t(i)].rect, minKind, magKind, detectUniform))
                ++done;
        const int64_t elapsed = now() - start;
        // Only a full batch adjusts the budget; the short one at the end of a queue leaves it
        // alone.
        if (n == budget_ && elapsed != 0)
            budget_ = adaptBudget(budget_, uploadRate(n, elapsed));
        // Failed cells leave the queue as well but remain in pending_, so a rebuilt queue or a
        // full pass picks them up.
        queue_.erase(queue_.begin(), queue_.begin() + n);
        pending_ = std::max(0, pending_ - done);
        // Cells reset since the queue was built are missing from it. With a budget of 10, at most
        // 10 queued and 16 or more pending, a new queue takes them in.
        if (budget_ >= int(queue_.size()) && pending_ > budget_ * 3 / 2)
            BuildUploadQueue(0, 0);
        return pending_;
    }

    const int before = pending_;
    int failed = 0;
    for (int r = 0; r < nodes_.rows; ++r)
        for (int c = 0; c < nodes_.cols; ++c) {
            sNodeInfo& n = nodes_(r, c);
            const IRect R = cellRect(c, r);
            if ((n.flags & Uploaded) || R.isEmpty())
                continue;
            if (!UploadCell(n, R, minKind, magKind, detectUniform))
                ++failed;
        }
    const int64_t elapsed = now() - start;
    // Uploading stays unlimited until one full pass takes longer than kFrameUnits. If 30 cells
    // took three times that, later passes get 10 each, within the budget limits.
    if (budget_ < 0 && elapsed > kFrameUnits)
        budget_ = uploadRate(before, elapsed);
    // Cells whose lock failed stay pending and are tried again next time.
    pending_ = failed;
    queue_.clear();
    return pending_;
}

} // namespace Pelor::GPU
