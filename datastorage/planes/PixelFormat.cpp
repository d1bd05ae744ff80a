/*
 * Edits, filters and compares interleaved pixel layouts. append extends the offsets, pixel size
 * and id index in place, while removeChannel, blanked and withoutBlanks change the entry list
 * first and then call recompute, which rebuilds those derived values from it.
 */
#include "datastorage/planes/PixelFormat.h"

#include <stdexcept>

namespace Pelor::DataStorage {

void PixelFormat::clear()
{
    *this = PixelFormat();
}

void PixelFormat::append(int id, int type)
{
    // Both checks come before any member changes, so a refused entry leaves the format as it was.
    if (count_ >= kMaxEntries)
        throw std::length_error("PixelFormat::append(): more than 16 channels");
    const int size = elementTypeSize(type);
    if (id < 0 || id > kMaxId || size <= 0)
        throw std::invalid_argument("PixelFormat::append(): channel id or element type out of range");
    entries_[count_] = ChannelDesc{id, type};
    // The new entry starts where the pixel ended so far: after a single 1-byte entry, a 4-byte one
    // gets offset 1 and the pixel grows to 5 bytes.
    offsets_[count_] = pixelSize_;
    pixelSize_ += size;
    if (id != 0) {
        idIndex_[id] = int8_t(count_);
        if (count_ == 0)
            commonType_ = type;
        else if (type != commonType_)
            commonType_ = 0;
    }
    ++count_;
}

void PixelFormat::removeChannel(int id)
{
    const int k = indexOf(id);
    if (k < 0)
        return;
    for (int i = k; i + 1 < count_; ++i)
        entries_[i] = entries_[i + 1];
    --count_;
    recompute();
}

ChannelSet PixelFormat::channelSet() const
{
    ChannelSet set;
    for (int k = 0; k < count_; ++k)
        set.insert(entries_[k].id);
    return set;
}

PixelFormat PixelFormat::blanked(ChannelSet set) const
{
    PixelFormat f = *this;
    for (int k = 0; k < f.count_; ++k)
        if (set.contains(f.entries_[k].id))
            f.entries_[k].id = 0;
    f.recompute();
    return f;
}

PixelFormat PixelFormat::withoutBlanks() const
{
    PixelFormat f;
    for (int k = 0; k < count_; ++k)
        if (entries_[k].id != 0)
            f.entries_[f.count_++] = entries_[k];
    f.recompute();
    return f;
}

PixelFormat PixelFormat::BGRA8()
{
    // An id list rather than a ChannelSet, because the set constructor would put the entries in
    // ascending id order.
    return PixelFormat({ChannelId::Blue, ChannelId::Green, ChannelId::Red, ChannelId::Alpha}, ElementType::UInt8);
}

bool operator==(const PixelFormat& a, const PixelFormat& b)
{
    if (a.count_ != b.count_ || a.pixelSize_ != b.pixelSize_)
        return false;
    for (int k = 0; k < a.count_; ++k)
        if (a.entries_[k].id != b.entries_[k].id || a.entries_[k].type != b.entries_[k].type)
            return false;
    return true;
}

} // namespace Pelor::DataStorage
