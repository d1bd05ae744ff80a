#pragma once

// One image: shared DataChannels in 31 slots by channel id (0..30), all of
// one size, with an optional palette and an optional colour profile. A plane
// owns no pixels: copying it shares its channels, and a channel becomes
// private to a plane (channelForWrite) only when it is written.
//
// The plane's shared mutex guards the slots, the channel count and the common
// type; it is held only for the slot operation itself, never while pixels are
// processed. Two planes are locked in address order. Size, palette and
// profile are read without the lock.
//
// The profile is held through the handle of pixel storage's profile base;
// the colour engine's profiles derive from it.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/channels/DataPalette.h"
#include "datastorage/core/ColorProfileBase.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/core/RefCounted.h"

#include <shared_mutex>

namespace Pelor::DataStorage {

// Planes are made from pyramids and their levels, which the pyramid's header
// declares (the files that make them include it).
class DataPyramid;
class DataPyramidLevel;

class PixelPlane : public RefCounted<MultiThreadedLocks>, public Tagged {
public:
    using ptr_t = SharedPtr<PixelPlane>;
    using shared_ptr_t = ptr_t;
    using ProfilePtr = ProfileHandle;
    using PalettePtr = DataPalette::ptr;

    static constexpr int kSlots = 31;

    // An empty plane: 0 x 0, no channels, type 0, no palette, no profile.
    PixelPlane();
    // A channel of `type` for every member of the set (ids 0..30); the common
    // type is `type` even for an empty set.
    PixelPlane(ChannelSet set, int type, const ISize& size, const ProfilePtr& profile);
    PixelPlane(ChannelSet set, int type, const ISize& size);
    // A channel for every entry of the format that is not a gap, of the
    // entry's type.
    PixelPlane(const PixelFormat& format, const ISize& size, const ProfilePtr& profile);
    PixelPlane(const PixelFormat& format, const ISize& size);
    // Shares every channel, the palette and the profile.
    PixelPlane(const PixelPlane& other);
    PixelPlane(PixelPlane&& other);
    // A plane of one channel (a copy sharing its tiles) under the id.
    PixelPlane(const DataChannel& channel, int id);
    // A plane sharing the channel objects of a pyramid level (of level 0),
    // after bringing the whole level up to date; the pyramid's palette and
    // profile. A pyramid without levels gives an empty plane.
    explicit PixelPlane(const DataPyramidLevel& level);
    explicit PixelPlane(const DataPyramid& pyramid);
    ~PixelPlane() override;

    PixelPlane& operator=(const PixelPlane& other);
    PixelPlane& operator=(PixelPlane&& other);
    PixelPlane& operator=(const DataPyramidLevel& level);
    PixelPlane& operator=(const DataPyramid& pyramid);
    // Exchanges everything but the tag, under both planes' exclusive locks.
    void swap(PixelPlane& other);

    const ISize& size() const { return size_; }
    int width() const { return size_.w; }
    int height() const { return size_.h; }
    IRect rect() const { return IRect(size_); }
    const ISize& sizeInTiles() const { return sizeInTiles_; }
    int channelCount() const;
    // The element type of the channels when they all share one, else 0.
    int commonType() const;
    const PalettePtr& palette() const { return palette_; }
    const ProfilePtr& profile() const { return profile_; }
    std::shared_mutex& mutex() const { return mutex_; }

    // The channel of an id, or null; no reference is taken: the pointer stays
    // valid while the slot keeps that channel. The rectangle does not matter.
    const DataChannel* channel(int id) const;
    const DataChannel* channel(const IRect& rect, int id) const;
    // The channel made private to this plane first (a copy sharing the tiles
    // when another holder shares it), or null when absent.
    DataChannel* channelForWrite(int id);
    // The channel, replaced by a blank one of the same size and type when it
    // is shared (its content is to be overwritten whole); null when absent.
    DataChannel* channelForOverwrite(int id);
    // A shared handle to the channel of an id (null when absent), for holders
    // that keep the channel object itself (pyramids).
    DataChannel::shared_ptr_t channelHandle(int id) const;

    bool hasChannel(int id) const;
    // Id 0: the common type; otherwise the channel's type, 0 when absent.
    int channelType(int id) const;
    // The common type, else the type shared by the present colour channels
    // (ids 1..12), 0 when they differ or none is present.
    int colorType() const;
    // The members of the set whose slot holds a channel.
    ChannelSet presentChannels(ChannelSet set) const;
    // One entry per present member of the set, ascending by id, each of the
    // channel's own type; at most 16 entries.
    PixelFormat pixelFormat(ChannelSet set) const;
    // Whether the profile's colour space fits the plane's colour channels
    // (Gray: "GRAY"; RGB or Indexed: "RGB "; CMYK: "CMYK"; L, A, B: "Lab ").
    // True for an empty plane or a null profile.
    bool isProfileSuitable(const ProfilePtr& profile) const;

    // A filled slot of another type is converted; an empty slot gets a new
    // blank channel of the plane's size. Throws std::out_of_range for an id
    // outside 0..30.
    void addChannel(int id, int type);
    // Puts a copy of the channel (sharing its tiles) into the slot. A plane
    // that then holds only this channel takes its size; otherwise a channel
    // of another size is refused with std::invalid_argument.
    void setChannel(int id, const DataChannel& channel);
    // Empties a slot (nothing when it is empty).
    void removeChannel(int id);
    // Exchanges two slots, within this plane or with another of the same size
    // (std::invalid_argument otherwise); counts and common types follow the
    // channels.
    void swapChannel(int id, PixelPlane& other, int otherId);

    void setProfile(const ProfilePtr& profile);
    void setPalette(const PalettePtr& palette);

    // A new size: with keepContent each channel keeps its overlapping content
    // (whole tiles), otherwise every channel is blank.
    void resize(const ISize& size, bool keepContent);

private:
    static bool validId(int id) { return id >= 0 && id < kSlots; }
    void setSize(const ISize& size);
    int recomputeCommonType() const;

    ISize size_;
    ISize sizeInTiles_;
    int channelCount_ = 0;
    int commonType_ = 0;
    PalettePtr palette_;
    ProfilePtr profile_;
    DataChannel::shared_ptr_t channels_[kSlots];
    mutable std::shared_mutex mutex_;
};

} // namespace Pelor::DataStorage
