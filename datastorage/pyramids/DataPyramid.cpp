// DataPyramid: levels, bookkeeping of out-of-date tiles, derivation of one
// tile from the neighbouring level, current level and announcements.

#include "datastorage/pyramids/DataPyramid.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/resample/ReduceHalf.h"
#include "datastorage/resample/RescaleNearest.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace Pelor::DataStorage {

namespace {

// One counter serves every pyramid in the process, so a number identifies one announcement across
// all of them. Zero is never handed out by nextTransaction.
std::atomic<uint32_t> transactionCounter{0};

// Left and top rounded down, right and bottom rounded up to multiples of 64.
IRect alignOut(const IRect& r)
{
    // Clearing the low six bits rounds negative coordinates down too: -1 becomes -64. The right
    // and bottom sums are made in 64 bits because adding 63 to a large int could overflow.
    // Example: (10, 70, 65, 128) becomes (0, 64, 128, 128).
    return IRect(r.left & ~63, r.top & ~63, int((int64_t(r.right) + 63) & ~int64_t(63)),
                 int((int64_t(r.bottom) + 63) & ~int64_t(63)));
}

ISize nextLevelSize(const ISize& s)
{
    // Halves are rounded up so that an odd last column or row keeps a place in the coarser level:
    // 199 gives 100, and 1 stays 1.
    return ISize(std::max(1, (s.w + 1) >> 1), std::max(1, (s.h + 1) >> 1));
}

ISize atLeastOneTile(const ISize& size)
{
    // An empty or negative size has no levels; one 64 x 64 tile stands in, so create always builds
    // at least level 0.
    return DataPyramid::levelCount(size) == 0 ? ISize(64, 64) : size;
}

// The 9.999999974752427e-07 of the zoom comparisons: 1e-6 in single precision.
constexpr double kScaleEpsilon = double(1e-6f);

} // namespace

uint32_t DataPyramid::nextTransaction()
{
    uint32_t v;
    do {
        // fetch_add returns the value before the addition, so adding 1 gives this caller its own
        // number. After 0xFFFFFFFF the sum wraps to 0 and the loop takes the next number. Relaxed
        // order is enough because only uniqueness matters, not the order of other memory.
        v = transactionCounter.fetch_add(1, std::memory_order_relaxed) + 1;
    } while (v == 0);
    return v;
}

void Detail::setTransactionCounter(uint32_t value)
{
    // The next number handed out is value + 1, or 1 when value is 0xFFFFFFFF.
    transactionCounter.store(value, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------
// Level

DataPyramidLevel::~DataPyramidLevel()
{
    for (int id = kLevelSlots - 1; id >= 0; --id)
        channels_[id].reset();
}

// Sets up an empty level. With skipChannels the slots stay null and the caller must fill them, as
// the constructor from a plane does. The pyramid's current level must already be set, since it
// decides whether tile words are kept here.
void DataPyramid::Level::init(DataPyramid* pyramid, int index, const ISize& size, const PixelFormat& format,
                              bool skipChannels)
{
    pyramid_ = pyramid;
    index_ = index;
    size_ = size;
    sizeInTiles_ = ISize((size.w + 63) / 64, (size.h + 63) / 64);
    if (!skipChannels) {
        for (int k = 0; k < format.count(); ++k)
            if (format.id(k) != 0)
                channels_[format.id(k)] = new DataChannel(size, format.type(k));
    }
    changedRegion_.addRect(IRect(size));
    // The current level holds the original samples and needs no marks, so its tileStates_ is
    // empty. Every other level has one word per tile, in which bit id says that channel id of the
    // tile is up to date; all start out of date.
    if (index == pyramid->currentLevel_)
        tileStates_.clear();
    else
        tileStates_.assign(size_t(sizeInTiles_.w) * size_t(sizeInTiles_.h), 0u);
    if (index == 0)
        pyramid->dirtyRegion_ = changedRegion_;
}

bool DataPyramid::Level::isCurrent() const
{
    return index_ == pyramid_->currentLevel_;
}

Region DataPyramid::Level::changedRegion() const
{
    std::lock_guard lock(pyramid_->state_);
    return changedRegion_;
}

bool DataPyramid::Level::isTileCurrent(int tileNum, int id) const
{
    std::lock_guard lock(pyramid_->state_);
    // An empty table means the current level, where each tile counts as up to date whatever its
    // number. Elsewhere tiles are numbered row by row, and a negative number turns into a huge
    // unsigned one and yields false.
    if (tileStates_.empty())
        return true;
    return unsigned(tileNum) < tileStates_.size() && (tileStates_[size_t(tileNum)] >> id) & 1u;
}

bool DataPyramid::Level::hasChannel(int id) const
{
    if (id < 0 || id >= kLevelSlots)
        return false;
    std::shared_lock lock(mutex_);
    return bool(channels_[id]);
}

int DataPyramid::Level::channelType(int id) const
{
    if (id < 0 || id >= kLevelSlots)
        return 0;
    std::shared_lock lock(mutex_);
    // Id 0 asks for the type of the level as a whole. The first channel found can answer, because
    // create refuses formats that mix element types.
    if (id == 0) {
        for (int i = 1; i < kLevelSlots; ++i)
            if (channels_[i])
                return channels_[i]->elementType();
        return 0;
    }
    return channels_[id] ? channels_[id]->elementType() : 0;
}

int DataPyramid::Level::channelCount() const
{
    std::shared_lock lock(mutex_);
    int n = 0;
    for (const auto& c : channels_)
        n += c ? 1 : 0;
    return n;
}

ChannelSet DataPyramid::Level::presentChannels(ChannelSet set) const
{
    std::shared_lock lock(mutex_);
    ChannelSet present;
    for (int id = 0; id < kLevelSlots; ++id)
        if (set.contains(id) && channels_[id])
            present.insert(id);
    return present;
}

PixelFormat DataPyramid::Level::pixelFormat(ChannelSet set) const
{
    ChannelDesc entries[kLevelSlots + 1];
    int n = 0;
    {
        std::shared_lock lock(mutex_);
        for (int id = 0; id < kLevelSlots; ++id)
            if (set.contains(id) && channels_[id])
                entries[n++] = ChannelDesc{id, channels_[id]->elementType()};
    }
    // The list ends with an id of -1, which is why the array has one entry more than there are
    // slots.
    entries[n] = ChannelDesc{-1, 0};
    return PixelFormat(entries);
}

const DataPyramid::PalettePtr& DataPyramid::Level::palette() const
{
    return pyramid_->palette_;
}

const DataPyramid::ProfilePtr& DataPyramid::Level::profile() const
{
    return pyramid_->profile_;
}

const DataChannel* DataPyramid::Level::channel(const IRect& rect, int id)
{
    if (id < 0 || id >= kLevelSlots)
        return nullptr;
    // An empty rect derives nothing and just returns the slot as it stands, possibly with tiles
    // out of date. Otherwise only the tiles touched by the clipped rect are brought up to date, so
    // samples outside them must not be relied on.
    const IRect c = rect.isEmpty() ? rect : rect.intersected(IRect(size_));
    if (!c.isEmpty())
        update(c, id);
    std::shared_lock lock(mutex_);
    return channels_[id].get();
}

// The callers hold mutex_ exclusively while the slot is detached; readers take it shared.
DataChannel* DataPyramid::Level::detachSlot(int id)
{
    return channels_[id].Detach();
}

DataChannel* DataPyramid::Level::channelForWrite(const IRect& rect, int id)
{
    if (id < 0 || id >= kLevelSlots)
        return nullptr;
    const IRect c = rect.isEmpty() ? rect : rect.intersected(IRect(size_));
    if (!c.isEmpty()) {
        // The update comes first for two reasons: a caller that changes only some samples finds
        // valid ones around them, and update takes the area out of changedRegion_, so that
        // invalidate sees it as newly changed and passes it on to the other levels.
        update(c, id);
        invalidate(c);
    }
    std::unique_lock lock(mutex_);
    return detachSlot(id);
}

DataChannel* DataPyramid::Level::channelForOverwrite(const IRect& rect, int id)
{
    if (id < 0 || id >= kLevelSlots)
        return nullptr;
    // No update here: the old samples in rect may be out of date, so the caller must write all of
    // them. The rect need not be clipped, as invalidateLocked does that.
    invalidate(rect);
    std::unique_lock lock(mutex_);
    return detachSlot(id);
}

void DataPyramid::Level::update(const IRect& rect, int id)
{
    if (id < 0 || id >= kLevelSlots || sizeInTiles_.w <= 0 || sizeInTiles_.h <= 0)
        return;
    {
        std::lock_guard lock(pyramid_->state_);
        // Once an area has been asked for, the next change there must spread again; taking it out
        // of changedRegion_ lets invalidateLocked notice that change. This is done on the current
        // level too, before the early return.
        changedRegion_.subtract(alignOut(rect));
    }
    if (isCurrent())
        return;
    // Tile range, end exclusive: left 70 and right 130 give c0 = 1 and c1 = 3, hence tiles 1 and
    // 2. The clamps keep the range inside the level and at least one tile wide, even for a rect
    // outside it.
    const int c0 = std::clamp(rect.left >> 6, 0, sizeInTiles_.w - 1);
    const int r0 = std::clamp(rect.top >> 6, 0, sizeInTiles_.h - 1);
    const int c1 = std::clamp((rect.right + 63) >> 6, c0 + 1, sizeInTiles_.w);
    const int r1 = std::clamp((rect.bottom + 63) >> 6, r0 + 1, sizeInTiles_.h);
    const uint32_t bit = 1u << id;
    for (int ty = r0; ty < r1; ++ty) {
        for (int tx = c0; tx < c1; ++tx) {
            {
                // The lock covers only this test, because deriveTile takes level locks and then
                // state_ itself. Another thread may derive the tile in between, so deriveTile
                // tests the bit again.
                std::lock_guard lock(pyramid_->state_);
                if (tileStates_[size_t(ty * sizeInTiles_.w + tx)] & bit)
                    continue;
            }
            deriveTile(tx, ty, id);
        }
    }
}

// Makes one tile of channel id from the neighbouring level towards the
// current level. The tile is marked up to date under the destination level's
// exclusive lock, which readers of the slot take shared: a reader that sees
// the mark reads the finished tile.
void DataPyramid::Level::deriveTile(int tx, int ty, int id)
{
    DataPyramid& p = *pyramid_;
    const int current = p.currentLevel_;
    const IRect D = IRect(64 * tx, 64 * ty, 64 * tx + 64, 64 * ty + 64).intersected(IRect(size_));
    const bool coarser = index_ > current;
    // N is one step nearer the current level. With level 0 current, level 2 is made from level 1;
    // with level 2 current, level 0 is made from level 1.
    DataPyramidLevel& N = *p.levels_[size_t(coarser ? index_ - 1 : index_ + 1)];
    IRect S = coarser ? IRect(2 * D.left, 2 * D.top, 2 * D.right, 2 * D.bottom)
                      : IRect(D.left / 2, D.top / 2, (D.right + 1) / 2, (D.bottom + 1) / 2);
    if (!S.isEmpty()) {
        // Level sizes are rounded up, so the doubled rect can pass the finer level's edge by one:
        // a width of 199 has 100 at the next level, and 2 * 100 is cut back to 199.
        S.right = std::min(S.right, N.size_.w);
        S.bottom = std::min(S.bottom, N.size_.h);
    }
    // The recursion moves one level at a time and ends at the current level, where update derives
    // nothing. It runs before any lock is taken here, so no level lock is held across it.
    N.update(S, id);

    const size_t n = size_t(ty * sizeInTiles_.w + tx);
    const uint32_t bit = 1u << id;
    // Two level locks, always the finer level's first: derivations towards
    // coarser and towards finer levels (the current level moves) then take
    // them in one order and cannot wait on each other.
    std::shared_lock source(N.mutex_, std::defer_lock);
    std::unique_lock destination(mutex_, std::defer_lock);
    if (coarser) {
        source.lock();
        destination.lock();
    } else {
        destination.lock();
        source.lock();
    }
    {
        std::lock_guard lock(p.state_);
        if (tileStates_[n] & bit)
            return; // derived by another thread meanwhile
        tileStates_[n] |= bit;
    }
    DataChannel* dst = detachSlot(id);
    const DataChannel* src = N.channels_[id].get();
    // When either level lacks the channel there is nothing to compute, and the tile stays marked
    // so that it is not tried again.
    if (!dst || !src)
        return;
    if (coarser) {
        // Palette indexes cannot be averaged, since the mean of two indexes may name an unrelated
        // colour; such pyramids pick existing samples instead.
        if (!p.palette_ && p.smoothReduction_ != 0)
            reduceHalfAverage(dst, src, D, S, nullptr);
        else
            reduceHalfPick(dst, src, D, S, nullptr);
    } else {
        rescaleNearestRect(dst, src, D, S, nullptr);
    }
}

void DataPyramid::Level::invalidate(const IRect& rect)
{
    std::lock_guard lock(pyramid_->state_);
    invalidateLocked(rect);
}

// The caller holds state_. The change spreads outwards from this level, away from the current one,
// and stops where the levels beyond already know of it.
void DataPyramid::Level::invalidateLocked(const IRect& rect)
{
    if (rect.isEmpty())
        return;
    IRect A = alignOut(rect);
    if (!A.isEmpty())
        A = A.intersected(IRect(size_));
    if (A.isEmpty())
        return;
    DataPyramid& p = *pyramid_;
    const bool changed = changedRegion_.addRect(A);
    const bool current = isCurrent();
    if (current) {
        const int s = index_;
        // The dirty region is kept in level 0 coordinates: on level 2, a tile covering 0..64
        // becomes 0..256. It is extended before the early return below, so a repeated write is
        // still announced.
        p.dirtyRegion_.addRect(IRect(A.left << s, A.top << s, A.right << s, A.bottom << s));
    }
    // The area was already noted as changed and has not been asked for since, so the neighbours
    // have been told.
    if (!changed)
        return;
    if (!current) {
        // A write affects the marks of all channels, so whole words are cleared. If none was set,
        // no level further out can hold a tile derived from these, because deriving one marks its
        // source tiles first; the walk can end.
        bool any = false;
        for (int ty = A.top >> 6; ty < (A.bottom + 63) >> 6; ++ty)
            for (int tx = A.left >> 6; tx < (A.right + 63) >> 6; ++tx) {
                uint32_t& word = tileStates_[size_t(ty * sizeInTiles_.w + tx)];
                any = any || word != 0;
                word = 0;
            }
        if (!any)
            return;
    }
    const int levels = int(p.levels_.size());
    // On the current level both this condition and the next hold and the change goes both ways; on
    // other levels only the direction away from the current level continues. Example: 64..128 here
    // is 32..64 one level coarser, which is then widened to the tile 0..64.
    if (index_ + 1 < levels && index_ >= p.currentLevel_)
        p.levels_[size_t(index_ + 1)]->invalidateLocked(
            IRect(A.left / 2, A.top / 2, (A.right + 1) / 2, (A.bottom + 1) / 2));
    if (index_ > 0 && index_ <= p.currentLevel_)
        p.levels_[size_t(index_ - 1)]->invalidateLocked(IRect(2 * A.left, 2 * A.top, 2 * A.right, 2 * A.bottom));
}

// ---------------------------------------------------------------------------
// Construction

DataPyramid::DataPyramid() = default;

DataPyramid::DataPyramid(const PixelPlane& plane)
{
    const PixelFormat format = plane.pixelFormat(ChannelSet(0x3FFFEu)); // ids 1..17
    // The last argument leaves level 0 without channels of its own, and the loop below puts the
    // plane's handles there. Coarser levels get new channels, filled when first asked for.
    create(atLeastOneTile(plane.size()), format, plane.palette(), plane.profile(), true);
    Level& zero = *levels_[0];
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k);
        zero.channels_[id] = plane.channelHandle(id);
    }
    // A plane of another size than the pyramid (an empty plane) leaves
    // level 0 with channels of its own size.
    if (plane.size() != zero.size_) {
        for (int k = 0; k < format.count(); ++k)
            zero.channels_[format.id(k)] = new DataChannel(zero.size_, format.type(k));
    }
}

DataPyramid::DataPyramid(const ISize& size, const PalettePtr& palette, const ProfilePtr& profile)
{
    // A null palette makes create throw, as an Indexed channel requires one.
    create(atLeastOneTile(size), PixelFormat({ChannelId::Indexed}, ElementType::UInt8), palette, profile, false);
    smoothReduction_ = 0;
}

DataPyramid::DataPyramid(int elementType, const ISize& size)
{
    create(atLeastOneTile(size), PixelFormat({ChannelId::Alpha}, elementType), PalettePtr(), ProfilePtr(), false);
}

DataPyramid::DataPyramid(ChannelSet set, int elementType, const ISize& size, const ProfilePtr& profile)
{
    create(atLeastOneTile(size), PixelFormat(set, elementType), PalettePtr(), profile, false);
}

DataPyramid::DataPyramid(ChannelSet set, int elementType, const ISize& size)
    : DataPyramid(set, elementType, size, ProfilePtr())
{
}

DataPyramid::DataPyramid(const PixelFormat& format, const ISize& size, const ProfilePtr& profile)
{
    create(atLeastOneTile(size), format, PalettePtr(), profile, false);
}

DataPyramid::DataPyramid(const PixelFormat& format, const ISize& size) : DataPyramid(format, size, ProfilePtr()) {}

DataPyramid::DataPyramid(const DataPyramid& other)
    : QObject(nullptr), currentLevel_(other.currentLevel_), palette_(other.palette_), profile_(other.profile_),
      smoothReduction_(other.smoothReduction_)
{
    // The copy starts with all of level 0 dirty, so its first commitUpdates announces the whole
    // image.
    if (!other.levels_.empty())
        dirtyRegion_.addRect(IRect(other.levels_[0]->size_));
    // Level locks are taken before the bookkeeping mutex, never after it.
    for (const auto& src : other.levels_) {
        auto level = std::make_unique<Level>();
        level->pyramid_ = this;
        level->size_ = src->size_;
        level->sizeInTiles_ = src->sizeInTiles_;
        level->index_ = src->index_;
        {
            std::shared_lock lock(src->mutex_);
            for (int id = 0; id < kLevelSlots; ++id)
                if (src->channels_[id])
                    level->channels_[id] = new DataChannel(*src->channels_[id]);
        }
        {
            std::lock_guard state(other.state_);
            level->changedRegion_ = src->changedRegion_;
            // The marks travel with the channels, so tiles out of date in the source are derived
            // again in the copy. The current level's empty table stays consistent because
            // currentLevel_ is copied as well.
            level->tileStates_ = src->tileStates_;
        }
        levels_.push_back(std::move(level));
    }
}

DataPyramid::~DataPyramid()
{
    profile_.reset();
    palette_.reset();
    levels_.clear();
}

void DataPyramid::create(const ISize& size, const PixelFormat& format, const PalettePtr& palette,
                         const ProfilePtr& profile, bool shareLevel0)
{
    // Formats the pyramid cannot hold are refused before anything changes.
    bool first = true;
    int firstType = 0;
    for (int k = 0; k < format.count(); ++k) {
        const int id = format.id(k), type = format.type(k);
        // Id 0 is an empty entry and is passed over, as Level::init does too.
        if (id == 0)
            continue;
        if (id < 1 || id > 16)
            throw std::logic_error(QString("Unsupported ChannelId: %1").arg(id).toStdString());
        if (id == ChannelId::Indexed && !palette)
            throw std::logic_error("For indexed mode, palette must be defined");
        if (id != ChannelId::Indexed && palette)
            throw std::logic_error(QString("Unsupported ChannelId: %1 with palette").arg(id).toStdString());
        if (!isStandardElementType(type))
            throw std::logic_error(QString("Unsupported ChannelType: %1").arg(type).toStdString());
        if (first) {
            if (palette && type != ElementType::UInt8)
                throw std::logic_error("Palette supported only 8bit channel type");
            firstType = type;
            first = false;
        } else if (type != firstType) {
            throw std::logic_error(QString("Expected ChannelType: %1").arg(firstType).toStdString());
        }
    }
    palette_ = palette;
    profile_ = profile;
    const ISize base = atLeastOneTile(size);
    // Each level halves the one before until it fits in one tile: 200 x 100 gives 200 x 100, 100 x
    // 50 and 50 x 25.
    const int count = levelCount(base);
    levels_.clear();
    ISize s = base;
    for (int k = 0; k < count; ++k) {
        levels_.push_back(std::make_unique<Level>());
        levels_.back()->init(this, k, s, format, shareLevel0 && k == 0);
        s = nextLevelSize(s);
    }
}

int DataPyramid::levelCount(const ISize& size)
{
    // Counts tiles along the longer side and halves that count, rounding up, until one is left:
    // 200 elements are 4 tiles, then 2, then 1, so 3 levels.
    int64_t n = std::max((int64_t(size.w) + 63) / 64, (int64_t(size.h) + 63) / 64);
    if (size.w <= 0 || size.h <= 0 || n <= 0)
        return 0;
    int levels = 1;
    while (n > 1) {
        n = (n + 1) / 2;
        ++levels;
    }
    return levels;
}

// Picks the coarsest level that need not be enlarged for this zoom and replaces scale by the zoom
// that remains relative to it. With three levels, 0.25 gives level 2 and scale 1, 0.3 gives level
// 1 and 0.6, and 0.1 gives level 2 and 0.4. From 1 upwards it is level 0 with scale unchanged.
int DataPyramid::levelForScale(double& scale) const
{
    const int levels = int(levels_.size());
    if (levels == 0)
        return 0;
    // The small addition lets a zoom that rounding left just under a power of two still match its
    // level.
    const double s = scale + kScaleEpsilon;
    int i = 0;
    bool found = false;
    for (; i < levels; ++i)
        if (s >= 1.0 / double(int64_t(1) << i)) {
            found = true;
            break;
        }
    if (!found) {
        i = levels - 1;
    } else if (i == 0) {
        return 0;
    } else if (std::fabs(scale - 1.0 / double(int64_t(1) << i)) > kScaleEpsilon) {
        // The level found is smaller than the zoom asks for, so the next finer one is taken and
        // reduced.
        --i;
    }
    scale *= double(int64_t(1) << i);
    return i;
}

Region DataPyramid::dirtyRegion() const
{
    std::lock_guard lock(state_);
    return dirtyRegion_;
}

ChannelSet DataPyramid::heldSet() const
{
    // Level 0 can answer for the whole pyramid, as create gives all levels the same channels. The
    // mask covers ids 1 to 16, the ones create accepts.
    return levels_.empty() ? ChannelSet() : levels_[0]->presentChannels(ChannelSet(0x1FFFEu));
}

// ---------------------------------------------------------------------------
// Current level

const DataChannel* DataPyramid::channel(int id)
{
    // The pyramid must have levels here; a default-constructed one has none until resize or swap
    // provides them.
    Level& l = *levels_[size_t(currentLevel_)];
    return l.channel(l.rect(), id);
}

const DataChannel* DataPyramid::channel(const IRect& rect, int id)
{
    return levels_[size_t(currentLevel_)]->channel(rect, id);
}

DataChannel* DataPyramid::channelForWrite(int id)
{
    Level& l = *levels_[size_t(currentLevel_)];
    return l.channelForWrite(l.rect(), id);
}

DataChannel* DataPyramid::channelForOverwrite(int id)
{
    Level& l = *levels_[size_t(currentLevel_)];
    return l.channelForOverwrite(l.rect(), id);
}

ChannelSet DataPyramid::presentChannels(ChannelSet set) const
{
    return levels_.empty() ? ChannelSet() : levels_[0]->presentChannels(set);
}

void DataPyramid::setCurrentLevel(int level, bool keepContent)
{
    if (level == currentLevel_ || level < 0 || level >= int(levels_.size()))
        return;
    // The target must be complete before the switch, because afterwards its samples are the source
    // for all other levels and are no longer derived. This runs before state_ is locked, since
    // update takes that lock itself.
    if (keepContent) {
        Level& target = *levels_[size_t(level)];
        const ChannelSet held = heldSet();
        for (int id = 1; id <= 16; ++id)
            if (held.contains(id))
                target.update(target.rect(), id);
    }
    std::lock_guard lock(state_);
    Level& old = *levels_[size_t(currentLevel_)];
    // The former current level had no tile words; it gets them now, all zero, so its tiles are
    // derived from the new current level when next asked for.
    old.tileStates_.assign(size_t(old.sizeInTiles_.w) * size_t(old.sizeInTiles_.h), 0u);
    currentLevel_ = level;
    levels_[size_t(level)]->tileStates_.clear();
    // Without keepContent the target's samples count as they stand, and every tile of the other
    // levels is out of date. The fill does nothing on the target, whose table has just been
    // emptied.
    if (!keepContent) {
        for (auto& l : levels_) {
            l->changedRegion_.addRect(l->rect());
            std::fill(l->tileStates_.begin(), l->tileStates_.end(), 0u);
        }
    }
    dirtyRegion_.assign(levels_[0]->rect());
}

void DataPyramid::emitUpdatedIfDirty()
{
    {
        std::lock_guard lock(state_);
        if (dirtyRegion_.isEmpty())
            return;
    }
    // Emitted with no lock held: a receiver may read the pyramid, and the
    // dirty region, while it runs.
    Q_EMIT Updated(int(nextTransaction()));
    std::lock_guard lock(state_);
    dirtyRegion_.clear();
}

void DataPyramid::commitUpdates()
{
    emitUpdatedIfDirty();
}

void DataPyramid::setProfile(const ProfilePtr& profile)
{
    // Setting the same profile object again is not announced.
    if (profile.get() == profile_.get())
        return;
    profile_ = profile;
    Q_EMIT ProfileChanged(int(nextTransaction()));
    std::lock_guard lock(state_);
    // Pending sample changes are dropped from the dirty region without an Updated signal, so a
    // receiver of ProfileChanged must refresh the samples as well.
    dirtyRegion_.clear();
}

void DataPyramid::swap(DataPyramid& other)
{
    // Besides saving work, this keeps the lock below from being given the same mutex twice.
    if (&other == this)
        return;
    {
        // Both mutexes are taken together without risk of deadlock, even if another thread swaps
        // the same pair in the opposite order.
        std::scoped_lock lock(state_, other.state_);
        std::swap(currentLevel_, other.currentLevel_);
        levels_.swap(other.levels_);
        palette_.swap(other.palette_);
        profile_.swap(other.profile_);
        std::swap(smoothReduction_, other.smoothReduction_);
        // Levels reach the lock, the current level and the palette through pyramid_, so each must
        // point to its new owner before the locks are released.
        for (auto& l : levels_)
            l->pyramid_ = this;
        for (auto& l : other.levels_)
            l->pyramid_ = &other;
    }
    // Both signals carry the same number, which shows receivers that they belong to one exchange.
    const int t = int(nextTransaction());
    for (DataPyramid* p : {this, &other}) {
        {
            std::lock_guard lock(p->state_);
            // The whole of level 0 is dirty while the receivers run, and the region is emptied
            // after them so that no Updated follows for the same change.
            p->dirtyRegion_.assign(p->levels_.empty() ? IRect() : p->levels_[0]->rect());
        }
        Q_EMIT p->Recreated(t);
        std::lock_guard lock(p->state_);
        p->dirtyRegion_.clear();
    }
}

// Samples are not carried over: a new pyramid of the same kind is built and swapped in, and the
// old levels are destroyed with the local object. The current level and smoothReduction_ also come
// from the new one. Receivers get Recreated from swap.
void DataPyramid::resize(const ISize& size)
{
    if (levels_.empty()) {
        // With no levels there is no format to keep, so the result has a single 8-bit Alpha
        // channel. The profile is set directly, without a ProfileChanged signal.
        DataPyramid fresh(ElementType::UInt8, size);
        fresh.profile_ = profile_;
        swap(fresh);
        return;
    }
    if (size == levels_[0]->size_)
        return;
    if (palette_) {
        DataPyramid fresh(size, palette_, profile_);
        swap(fresh);
        return;
    }
    // Id 0 yields the element type common to all channels, so the new pyramid holds the same ids
    // in the same type.
    DataPyramid fresh(heldSet(), levels_[0]->channelType(0), size, profile_);
    swap(fresh);
}

} // namespace Pelor::DataStorage
