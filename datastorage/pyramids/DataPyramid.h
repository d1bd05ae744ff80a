#pragma once

// A multi-resolution image: the channels of one image at full size and at
// every halving down to one 64 x 64 tile. The current level holds the
// authoritative content; every other level is derived from it on demand,
// tile by tile and channel by channel, by halving (coarser levels) or
// nearest-neighbour doubling (finer levels) from its neighbour towards the
// current level. Writes into the current level mark the covering tiles of the
// other levels out of date and collect the change, in full-size coordinates,
// in the dirty region, which the owner announces with commitUpdates.
//
// Threads: the owner makes structural changes from one thread; job-pool
// workers may call channel and channelForWrite on the current level at the
// same time. The bookkeeping (tile states, changed regions, dirty region) is
// guarded by one mutex of the pyramid, each level's channel slots by the
// level's reader-writer lock. Signals are emitted with no lock held, in the
// thread that made the change; each announcement takes the next value of one
// process-wide atomic transaction counter (1, 2, ..., 0xFFFFFFFF, 1, ...).

#include "app/Geometry.h"
#include "datastorage/core/ColorProfileBase.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/channels/DataPalette.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/core/Region.h"

#include <QObject>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace Pelor::DataStorage {

class DataPyramid;
class PixelPlane;

// One level of a pyramid, DataPyramid::Level: a class of its own, so that
// the headers that only take levels by reference (PixelPlane.h) declare it
// without including this header.
class DataPyramidLevel {
public:
    // Channel ids 0..16 have slots on a level.
    static constexpr int kLevelSlots = 17;

    DataPyramidLevel() = default;
    DataPyramidLevel(const DataPyramidLevel&) = delete;
    DataPyramidLevel& operator=(const DataPyramidLevel&) = delete;
    ~DataPyramidLevel();

    const ISize& size() const { return size_; }
    IRect rect() const { return IRect(size_); }
    const ISize& sizeInTiles() const { return sizeInTiles_; }
    int index() const { return index_; }
    DataPyramid* pyramid() const { return pyramid_; }

    // Brings the rectangle (clipped to the level) of channel id up to
    // date, then returns the channel; null when absent.
    const DataChannel* channel(const IRect& rect, int id);
    // Brings the rectangle up to date, invalidates it, makes the channel
    // private to this level and returns it.
    DataChannel* channelForWrite(const IRect& rect, int id);
    // Invalidates the rectangle without bringing it up to date (the caller
    // overwrites it), makes the channel private and returns it.
    DataChannel* channelForOverwrite(const IRect& rect, int id);

    bool hasChannel(int id) const;
    // The channel's element type, 0 when absent; id 0: the type of the
    // lowest held channel.
    int channelType(int id) const;
    int channelCount() const;
    ChannelSet presentChannels(ChannelSet set) const;
    PixelFormat pixelFormat(ChannelSet set) const;
    const DataPalette::ptr& palette() const;
    const ProfileHandle& profile() const;

    // Brings the tiles of channel id that the rectangle touches up to date.
    void update(const IRect& rect, int id);
    // Marks a rectangle changed on this level and propagates it to the
    // other levels (and, on the current level, to the dirty region).
    void invalidate(const IRect& rect);

    // Reading and writing buffers (see the pyramid's functions).
    void getData(const IRect& rect, void* dst, unsigned stride, const PixelFormat& format);
    // The Indexed channel as 32-bit palette colours; an index beyond the
    // palette reads as 0.
    void getIndexedData(const IRect& rect, void* dst, unsigned stride, const DataPalette* palette);
    void setData(const PixelPlane& plane, ChannelSet channels, const Region& region, const IPoint& offset);

    // The slot's channel as it is, without bringing anything up to date
    // (for transfers that hold the level lock themselves).
    const DataChannel* slot(int id) const { return id >= 0 && id < kLevelSlots ? channels_[id].get() : nullptr; }
    std::shared_mutex& mutex() const { return mutex_; }
    // The level's changed region (a copy).
    Region changedRegion() const;
    // Whether channel id of a tile is up to date.
    bool isTileCurrent(int tileNum, int id) const;

private:
    friend class DataPyramid;

    void init(DataPyramid* pyramid, int index, const ISize& size, const PixelFormat& format, bool skipChannels);
    bool isCurrent() const;
    void invalidateLocked(const IRect& rect);
    void deriveTile(int tx, int ty, int id);
    DataChannel* detachSlot(int id);

    DataPyramid* pyramid_ = nullptr;
    ISize size_;
    ISize sizeInTiles_;
    int index_ = -1;
    DataChannel::shared_ptr_t channels_[kLevelSlots];
    Region changedRegion_;
    std::vector<uint32_t> tileStates_;
    mutable std::shared_mutex mutex_;
};

// The profile is held through the handle of pixel storage's profile base.
class DataPyramid : public QObject {
    Q_OBJECT

public:
    using ProfilePtr = ProfileHandle;
    using PalettePtr = DataPalette::ptr;
    using Level = DataPyramidLevel;

    static constexpr int kLevelSlots = Level::kLevelSlots;

    // The empty pyramid.
    DataPyramid();
    // The plane's channels among ids 1..16 (the level-0 channels are the
    // plane's channel objects), its size (64 x 64 when a side is below 1),
    // palette and profile. Throws std::logic_error for a plane the pyramid
    // cannot hold (VMask or other ids above 16, mixed element types, an
    // Indexed channel without a palette...).
    explicit DataPyramid(const PixelPlane& plane);
    // Indexed colour: one 8-bit Indexed channel with the palette.
    DataPyramid(const ISize& size, const PalettePtr& palette, const ProfilePtr& profile);
    // One Alpha channel of the element type.
    DataPyramid(int elementType, const ISize& size);
    DataPyramid(ChannelSet set, int elementType, const ISize& size, const ProfilePtr& profile);
    DataPyramid(ChannelSet set, int elementType, const ISize& size);
    DataPyramid(const PixelFormat& format, const ISize& size, const ProfilePtr& profile);
    DataPyramid(const PixelFormat& format, const ISize& size);
    // Shares the channels of every level; the dirty region holds the whole image.
    DataPyramid(const DataPyramid& other);
    ~DataPyramid() override;

    // The number of levels of a size: 1 + ceil(log2 of the larger side in
    // tiles); 0 for an empty size.
    static int levelCount(const ISize& size);
    // The level to draw a zoom factor from; scale becomes the factor left
    // over relative to that level.
    int levelForScale(double& scale) const;

    bool isEmpty() const { return levels_.empty(); }
    int levelCount() const { return int(levels_.size()); }
    Level& level(int i) { return *levels_[size_t(i)]; }
    const Level& level(int i) const { return *levels_[size_t(i)]; }
    int currentLevel() const { return currentLevel_; }
    // Level 0's size (0 x 0 for the empty pyramid).
    ISize size() const { return levels_.empty() ? ISize() : levels_[0]->size(); }
    const PalettePtr& palette() const { return palette_; }
    const ProfilePtr& profile() const { return profile_; }
    int smoothReduction() const { return smoothReduction_; }
    // The changes not yet announced, in full-size coordinates (a copy).
    Region dirtyRegion() const;

    // Channel access on the current level.
    const DataChannel* channel(int id);
    const DataChannel* channel(const IRect& rect, int id);
    DataChannel* channelForWrite(int id);
    DataChannel* channelForOverwrite(int id);
    ChannelSet presentChannels(ChannelSet set) const;

    // Makes another level the authoritative one; with keepContent it is first
    // derived from the current level, otherwise everything is derived anew
    // from content the caller then supplies.
    void setCurrentLevel(int level, bool keepContent);
    // Announces the dirty region with Updated (nothing when it is empty).
    void commitUpdates();
    // Replaces the profile and announces ProfileChanged.
    void setProfile(const ProfilePtr& profile);
    // Exchanges the levels, palette, profile and current level; both
    // pyramids announce Recreated with one transaction number.
    void swap(DataPyramid& other);
    // A new size; the content reads zero; announces Recreated.
    void resize(const ISize& size);

    // Synchronisation (see PyramidSync.cpp): make the pyramid show a plane or
    // another pyramid, taking channel objects by reference and announcing the
    // changed tiles once, or rebuilding when the geometry differs.
    DataPyramid& assign(const PixelPlane& plane);
    DataPyramid& operator=(const DataPyramid& other);
    void adoptChannels(const PixelPlane& plane, const Region& changed);
    void adoptChannels(const DataPyramid& other, const Region& changed);
    void setChannel(int id, const DataChannel& channel, const Region& changed);

    // Transfers (see PyramidTransfer.cpp). Writes collect the dirty region;
    // the caller announces, except on the whole-plane fast paths.
    void setData(const PixelPlane& plane, ChannelSet channels, const IRect& srcRect, const IPoint& dstPos);
    void setData(const PixelPlane& plane, ChannelSet channels, const Region& region, const IPoint& offset);
    void setChannelData(const Region& region, const DataChannel& channel, int id, const IPoint& offset);
    void fill(const Region& region, const void* pixel, const PixelFormat& format);
    void getData(const IRect& rect, void* dst, unsigned stride, const PixelFormat& format);

    // The next process-wide transaction number.
    static uint32_t nextTransaction();

Q_SIGNALS:
    void Recreated(int transaction);
    void Updated(int transaction);
    void PaletteChanged(int transaction);
    void ProfileChanged(int transaction);

private:
    // A level reads and marks its pyramid's state.
    friend class DataPyramidLevel;

    void create(const ISize& size, const PixelFormat& format, const PalettePtr& palette, const ProfilePtr& profile,
                bool shareLevel0);
    ChannelSet heldSet() const;
    void announceAfterAdopt(const ProfilePtr& profile, const PalettePtr& palette);
    void makeLevelZeroCurrent();
    void emitUpdatedIfDirty();

    Region dirtyRegion_;
    int currentLevel_ = 0;
    std::vector<std::unique_ptr<Level>> levels_;
    PalettePtr palette_;
    ProfilePtr profile_;
    int smoothReduction_ = 1;
    // Guards tile states, changed regions and the dirty region.
    mutable std::recursive_mutex state_;
};

namespace Detail {
// Sets the process-wide transaction counter (tests of its wrap-around).
void setTransactionCounter(uint32_t value);
} // namespace Detail

} // namespace Pelor::DataStorage
