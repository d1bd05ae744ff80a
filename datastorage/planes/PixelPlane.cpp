/*
 * Keeps an image as a table of separately stored channels, one slot per channel id, that planes
 * can share. Copying a plane or building one from a pyramid level copies channel handles, and the
 * write accessors separate a shared channel before it is changed. The mutex guards the slots
 * together with the channel count and the common type, which have to change in step with them.
 * Larger changes, such as assignment and resizing, are prepared in a temporary plane and then
 * swapped in.
 */
#include "datastorage/planes/PixelPlane.h"

#include "datastorage/pyramids/DataPyramid.h"

#include <mutex>
#include <stdexcept>
#include <string>

namespace Pelor::DataStorage {

namespace {

// Used by the calls that put a channel into a slot, where a bad id has to stop the caller; lookups
// and removal test validId instead and return null, 0 or nothing.
void checkId(int id, const char* where)
{
    if (id < 0 || id >= PixelPlane::kSlots)
        throw std::out_of_range(std::string(where) + ": channel id outside 0..30");
}

// Locks two planes' mutexes exclusively in address order.
struct TwoPlaneLock {
    std::unique_lock<std::shared_mutex> first, second;
    TwoPlaneLock(std::shared_mutex& a, std::shared_mutex& b)
    {
        // A shared_mutex must not be locked twice by one thread, so for a single plane second
        // stays empty.
        if (&a == &b) {
            // Address order makes a.swap(b) and b.swap(a), running in two threads, take the same
            // mutex first, so neither waits for the other forever.
            first = std::unique_lock(a);
        } else if (&a < &b) {
            first = std::unique_lock(a);
            second = std::unique_lock(b);
        } else {
            first = std::unique_lock(b);
            second = std::unique_lock(a);
        }
    }
};

} // namespace

PixelPlane::PixelPlane() = default;

PixelPlane::PixelPlane(ChannelSet set, int type, const ISize& size, const ProfilePtr& profile)
    : commonType_(type), profile_(profile)
{
    // Has to precede the loop, since addChannel creates new channels at size_.
    setSize(size);
    for (int id = 0; id < kSlots; ++id)
        if (set.contains(id))
            addChannel(id, type);
}

PixelPlane::PixelPlane(ChannelSet set, int type, const ISize& size) : PixelPlane(set, type, size, ProfilePtr()) {}

PixelPlane::PixelPlane(const PixelFormat& format, const ISize& size, const ProfilePtr& profile) : profile_(profile)
{
    setSize(size);
    // Gaps get no channel. An id listed twice keeps one channel, which ends with the type of its
    // later entry.
    for (int k = 0; k < format.count(); ++k)
        if (format.id(k) != 0)
            addChannel(format.id(k), format.type(k));
}

PixelPlane::PixelPlane(const PixelFormat& format, const ISize& size) : PixelPlane(format, size, ProfilePtr()) {}

PixelPlane::PixelPlane(const PixelPlane& other)
    : RefCounted(other), Tagged(other), size_(other.size_), sizeInTiles_(other.sizeInTiles_),
      palette_(other.palette_), profile_(other.profile_)
{
    std::shared_lock lock(other.mutex_);
    channelCount_ = other.channelCount_;
    commonType_ = other.commonType_;
    // Both planes now refer to the same channel objects; channelForWrite or channelForOverwrite
    // gives a plane its own when it is about to change one.
    for (int id = 0; id < kSlots; ++id)
        channels_[id] = other.channels_[id];
}

PixelPlane::PixelPlane(PixelPlane&& other) : RefCounted(other), Tagged(other)
{
    // The members here still have their default values, so the swap leaves other as an empty
    // plane.
    swap(other);
}

PixelPlane::PixelPlane(const DataChannel& channel, int id)
{
    checkId(id, "PixelPlane");
    setSize(channel.size());
    commonType_ = channel.elementType();
    setChannel(id, channel);
}

PixelPlane::PixelPlane(const DataPyramid::Level& constLevel)
{
    // Deriving the level caches content; the level's image does not change.
    auto& level = const_cast<DataPyramid::Level&>(constLevel);
    setSize(level.size());
    palette_ = level.palette();
    profile_ = level.profile();
    commonType_ = level.channelType(0);
    for (int id = 0; id < DataPyramid::kLevelSlots; ++id) {
        if (!level.hasChannel(id))
            continue;
        // Called for its effect, not its result: it derives the content of the whole level for
        // this id before the slot is taken over below.
        level.channel(level.rect(), id);
        std::shared_lock lock(level.mutex());
        // The handle shares the level's channel without copying pixels. It needs a non-const
        // pointer, but writes through the plane go by way of the separating accessors.
        channels_[id] = const_cast<DataChannel*>(level.slot(id));
        ++channelCount_;
    }
}

PixelPlane::PixelPlane(const DataPyramid& pyramid)
{
    if (pyramid.isEmpty())
        return;
    PixelPlane fromLevel(pyramid.level(0));
    swap(fromLevel);
    palette_ = pyramid.palette();
    profile_ = pyramid.profile();
}

PixelPlane& PixelPlane::operator=(const DataPyramid::Level& level)
{
    // The new plane is complete before the swap, so an exception while building it leaves this one
    // unchanged.
    PixelPlane plane(level);
    swap(plane);
    return *this;
}

PixelPlane& PixelPlane::operator=(const DataPyramid& pyramid)
{
    PixelPlane plane(pyramid);
    swap(plane);
    return *this;
}

DataChannel::shared_ptr_t PixelPlane::channelHandle(int id) const
{
    if (!validId(id))
        return {};
    std::shared_lock lock(mutex_);
    // The returned handle keeps the channel alive even if the slot is later replaced or removed,
    // unlike the bare pointer from channel(). While held it also counts as a sharer, so a write to
    // the plane meanwhile goes to a separate channel.
    return channels_[id];
}

PixelPlane::~PixelPlane()
{
    for (int id = kSlots - 1; id >= 0; --id)
        channels_[id].reset();
    profile_.reset();
    palette_.reset();
}

PixelPlane& PixelPlane::operator=(const PixelPlane& other)
{
    if (this != &other) {
        // The copy constructor has released other's lock by the time swap locks this plane.
        PixelPlane copy(other);
        swap(copy);
    }
    return *this;
}

PixelPlane& PixelPlane::operator=(PixelPlane&& other)
{
    // An exchange, not a release: other ends up with the former channels of this plane.
    swap(other);
    return *this;
}

void PixelPlane::swap(PixelPlane& other)
{
    if (this == &other)
        return;
    TwoPlaneLock lock(mutex_, other.mutex_);
    std::swap(size_, other.size_);
    std::swap(sizeInTiles_, other.sizeInTiles_);
    std::swap(channelCount_, other.channelCount_);
    std::swap(commonType_, other.commonType_);
    palette_.swap(other.palette_);
    profile_.swap(other.profile_);
    for (int id = 0; id < kSlots; ++id)
        channels_[id].swap(other.channels_[id]);
}

void PixelPlane::setSize(const ISize& size)
{
    size_ = size;
    // Rounds up to whole tiles of 64 pixels: a width of 64 gives 1 tile, 65 gives (65 + 63) / 64 =
    // 2, and 0 gives 0.
    sizeInTiles_ = ISize((size.w + 63) / 64, (size.h + 63) / 64);
}

int PixelPlane::channelCount() const
{
    std::shared_lock lock(mutex_);
    return channelCount_;
}

int PixelPlane::commonType() const
{
    std::shared_lock lock(mutex_);
    return commonType_;
}

const DataChannel* PixelPlane::channel(int id) const
{
    if (!validId(id))
        return nullptr;
    // The lock covers the lookup only; the pointer holds no reference and is good as long as
    // something keeps the channel alive.
    std::shared_lock lock(mutex_);
    return channels_[id].get();
}

// The rectangle is ignored because a plane's channels are already there in full; a pyramid level
// takes the same arguments.
const DataChannel* PixelPlane::channel(const IRect&, int id) const
{
    return channel(id);
}

DataChannel* PixelPlane::channelForWrite(int id)
{
    if (!validId(id))
        return nullptr;
    // Exclusive even for what looks like a lookup, because Detach may put a different channel into
    // the slot.
    std::unique_lock lock(mutex_);
    return channels_[id].Detach();
}

// For callers that will write every pixel: a shared channel is replaced by a new one of the same
// size and type instead of being copied, so the old content must not be relied on.
DataChannel* PixelPlane::channelForOverwrite(int id)
{
    if (!validId(id))
        return nullptr;
    {
        std::shared_lock lock(mutex_);
        DataChannel* ch = channels_[id].get();
        if (!ch || ch->refCount() < 2)
            return ch;
    }
    std::unique_lock lock(mutex_);
    DataChannel::shared_ptr_t& slot = channels_[id];
    // Tested again because a shared lock cannot be upgraded: between the two locks another thread
    // may have replaced the channel or dropped its reference.
    if (slot && slot->refCount() >= 2)
        slot = new DataChannel(slot->size(), slot->elementType());
    return slot.get();
}

bool PixelPlane::hasChannel(int id) const
{
    return channel(id) != nullptr;
}

int PixelPlane::channelType(int id) const
{
    if (!validId(id))
        return 0;
    std::shared_lock lock(mutex_);
    // Id 0 asks for the common type of the plane, not for the type of slot 0.
    if (id == 0)
        return commonType_;
    return channels_[id] ? channels_[id]->elementType() : 0;
}

int PixelPlane::colorType() const
{
    std::shared_lock lock(mutex_);
    if (commonType_ != 0)
        return commonType_;
    int type = 0;
    // With mixed types only ids 1 to 12 decide: 8-bit Red, Green and Blue beside a float Alpha
    // give the 8-bit type. Without a channel in that range the result is 0.
    for (int id = 1; id <= 12; ++id) {
        if (!channels_[id])
            continue;
        const int t = channels_[id]->elementType();
        if (type == 0)
            type = t;
        else if (t != type)
            return 0;
    }
    return type;
}

ChannelSet PixelPlane::presentChannels(ChannelSet set) const
{
    std::shared_lock lock(mutex_);
    ChannelSet present;
    for (int id = 0; id < kSlots; ++id)
        if (set.contains(id) && channels_[id])
            present.insert(id);
    return present;
}

PixelFormat PixelPlane::pixelFormat(ChannelSet set) const
{
    // One element more than a format can hold, for the closing id -1 at which the PixelFormat
    // constructor stops reading.
    ChannelDesc entries[PixelFormat::kMaxEntries + 1];
    int n = 0;
    {
        std::shared_lock lock(mutex_);
        for (int id = 0; id < kSlots && n < PixelFormat::kMaxEntries; ++id)
            if (set.contains(id) && channels_[id])
                entries[n++] = ChannelDesc{id, channels_[id]->elementType()};
    }
    entries[n] = ChannelDesc{-1, 0};
    return PixelFormat(entries);
}

bool PixelPlane::isProfileSuitable(const ProfilePtr& profile) const
{
    if (size_.isEmpty() || !profile)
        return true;
    ChannelSet colour;
    {
        std::shared_lock lock(mutex_);
        for (int id = 1; id <= 12; ++id)
            if (channels_[id])
                colour.insert(id);
    }
    using namespace ChannelId;
    uint32_t signature;
    // The set must match exactly, so Gray together with Red suits no profile, and neither does a
    // plane without colour channels. Ids above 12, such as Alpha, were not collected and do not
    // matter.
    if (colour == ChannelSet::of({Gray}))
        signature = colorSpaceSignature("GRAY");
    else if (colour == ChannelSet::of({Red, Green, Blue}) || colour == ChannelSet::of({Indexed}))
        signature = colorSpaceSignature("RGB ");
    else if (colour == ChannelSet::of({Cyan, Magenta, Yellow, Black}))
        signature = colorSpaceSignature("CMYK");
    else if (colour == ChannelSet::of({L, A, B}))
        signature = colorSpaceSignature("Lab ");
    else
        return false;
    return profile->colorSpace == signature;
}

void PixelPlane::addChannel(int id, int type)
{
    checkId(id, "PixelPlane::addChannel");
    std::unique_lock lock(mutex_);
    DataChannel::shared_ptr_t& slot = channels_[id];
    if (slot && slot->elementType() == type)
        return;
    if (slot) {
        // Converts the existing channel to the new type; the count stays, as the slot was already
        // taken.
        slot = new DataChannel(*slot, type);
    } else {
        slot = new DataChannel(size_, type);
        ++channelCount_;
    }
    // Also reached when the only channel was just converted, so the common type follows it.
    if (channelCount_ == 1)
        commonType_ = type;
    else if (type != commonType_)
        commonType_ = 0;
}

void PixelPlane::setChannel(int id, const DataChannel& channel)
{
    checkId(id, "PixelPlane::setChannel");
    std::unique_lock lock(mutex_);
    DataChannel::shared_ptr_t& slot = channels_[id];
    // The count as it will be afterwards. Nothing is stored until the size check has passed, so a
    // refused channel leaves the plane unchanged.
    const int count = channelCount_ + (slot ? 0 : 1);
    if (count > 1 && channel.size() != size_)
        throw std::invalid_argument("PixelPlane::setChannel(): the channel's size differs from the plane's");
    slot = new DataChannel(channel);
    channelCount_ = count;
    // A sole channel sets the plane's size, whether it is the first or replaces the only one.
    if (count == 1) {
        commonType_ = channel.elementType();
        setSize(channel.size());
    } else if (channel.elementType() != commonType_) {
        commonType_ = 0;
    }
}

// Takes no lock itself: callers already hold the mutex exclusively, and locking it again would
// hang or be undefined.
int PixelPlane::recomputeCommonType() const
{
    int type = 0;
    bool first = true;
    for (int id = 0; id < kSlots; ++id) {
        if (!channels_[id])
            continue;
        const int t = channels_[id]->elementType();
        if (first) {
            type = t;
            first = false;
        } else if (t != type) {
            return 0;
        }
    }
    return type;
}

void PixelPlane::removeChannel(int id)
{
    if (!validId(id))
        return;
    std::unique_lock lock(mutex_);
    if (!channels_[id])
        return;
    channels_[id].reset();
    --channelCount_;
    if (channelCount_ == 0)
        commonType_ = 0;
    else if (commonType_ == 0)
        commonType_ = recomputeCommonType();
}

void PixelPlane::swapChannel(int id, PixelPlane& other, int otherId)
{
    checkId(id, "PixelPlane::swapChannel");
    checkId(otherId, "PixelPlane::swapChannel");
    if (&other == this) {
        if (id == otherId)
            return;
        // Exchanging two slots of one plane changes neither its count nor its set of types.
        std::unique_lock lock(mutex_);
        channels_[id].swap(channels_[otherId]);
        return;
    }
    if (other.size_ != size_)
        throw std::invalid_argument("PixelPlane::swapChannel(): the planes' sizes differ");
    TwoPlaneLock lock(mutex_, other.mutex_);
    const bool mine = bool(channels_[id]), theirs = bool(other.channels_[otherId]);
    channels_[id].swap(other.channels_[otherId]);
    if (mine != theirs) {
        // One channel moved from one plane to the other.
        channelCount_ += mine ? -1 : 1;
        // With counts 4 and 1, giving a channel to other leaves 3 and 2.
        other.channelCount_ += mine ? 1 : -1;
        commonType_ = recomputeCommonType();
        other.commonType_ = other.recomputeCommonType();
    }
}

void PixelPlane::setProfile(const ProfilePtr& profile)
{
    if (profile_.get() != profile.get())
        profile_ = profile;
}

void PixelPlane::setPalette(const PalettePtr& palette)
{
    if (palette_.get() != palette.get())
        palette_ = palette;
}

void PixelPlane::resize(const ISize& size, bool keepContent)
{
    // Declared outside the locked block, so the old channels it receives are released only after
    // the mutex is free.
    PixelPlane resized;
    resized.setSize(size);
    resized.palette_ = palette_;
    resized.profile_ = profile_;
    {
        std::unique_lock lock(mutex_);
        resized.channelCount_ = channelCount_;
        resized.commonType_ = commonType_;
        for (int id = 0; id < kSlots; ++id) {
            const DataChannel::shared_ptr_t& ch = channels_[id];
            if (!ch)
                continue;
            // A channel that already has the new size stays shared and keeps its pixels, even when
            // keepContent is false.
            if (ch->size() == size) {
                resized.channels_[id] = ch;
            } else if (keepContent) {
                resized.channels_[id] = ch;
                // The handle copied just above makes the channel shared, so Detach resizes a
                // separate one and the original stays intact in its slot until the swap.
                resized.channels_[id].Detach()->resize(size, true);
            } else {
                resized.channels_[id] = new DataChannel(size, ch->elementType());
            }
        }
        // Exchanged member by member because swap() would lock mutex_, which this thread already
        // holds. The temporary plane needs no lock, as no other thread can reach it.
        std::swap(size_, resized.size_);
        std::swap(sizeInTiles_, resized.sizeInTiles_);
        std::swap(channelCount_, resized.channelCount_);
        std::swap(commonType_, resized.commonType_);
        palette_.swap(resized.palette_);
        profile_.swap(resized.profile_);
        for (int id = 0; id < kSlots; ++id)
            channels_[id].swap(resized.channels_[id]);
    }
}

} // namespace Pelor::DataStorage
