#pragma once

// The layout of one interleaved pixel: up to 16 entries (channel id, element
// type) in memory order, each at the byte offset that the entries before it
// leave. Channel id 0 is a gap: its bytes belong to the pixel but transfers
// neither read nor write them. A small value type, freely copied.
//
// Formats keep within 16 entries and channel ids 0..30: the constructors take
// the first 16 valid entries and drop entries whose id lies outside 0..30 or
// whose type has no element size; append refuses them with an exception.

#include "datastorage/core/ElementTypes.h"

#include <cstdint>
#include <initializer_list>

namespace Pelor::DataStorage {

struct ChannelDesc {
    int id;
    int type;
};

class PixelFormat {
public:
    static constexpr int kMaxEntries = 16;
    static constexpr int kMaxId = ChannelId::MaxId;

    // The empty format.
    constexpr PixelFormat() { recompute(); }
    // Every member of the set (ids 0..30) in ascending id order, all of type `type`.
    constexpr PixelFormat(ChannelSet set, int type)
    {
        for (int id = 0; id <= kMaxId && count_ < kMaxEntries; ++id)
            if (set.contains(id))
                put(id, type);
        recompute();
    }
    // The ids of a list ended by -1, all of type `type`; null gives the empty format.
    constexpr PixelFormat(const int* ids, int type)
    {
        for (int i = 0; ids && ids[i] != -1 && count_ < kMaxEntries; ++i)
            put(ids[i], type);
        recompute();
    }
    constexpr PixelFormat(std::initializer_list<int> ids, int type)
    {
        for (int id : ids)
            if (count_ < kMaxEntries)
                put(id, type);
        recompute();
    }
    // The (id, type) pairs of a list ended by id -1; null gives the empty format.
    constexpr PixelFormat(const ChannelDesc* entries)
    {
        for (int i = 0; entries && entries[i].id != -1 && count_ < kMaxEntries; ++i)
            put(entries[i].id, entries[i].type);
        recompute();
    }
    constexpr PixelFormat(std::initializer_list<ChannelDesc> entries)
    {
        for (const ChannelDesc& e : entries)
            if (count_ < kMaxEntries)
                put(e.id, e.type);
        recompute();
    }

    constexpr int count() const { return count_; }
    constexpr int pixelSize() const { return pixelSize_; }
    // The type shared by all entries, 0 when they differ or there are none.
    constexpr int commonType() const { return commonType_; }
    constexpr bool isEmpty() const { return count_ == 0; }
    constexpr const ChannelDesc& entry(int k) const { return entries_[k]; }
    constexpr int id(int k) const { return entries_[k].id; }
    constexpr int type(int k) const { return entries_[k].type; }
    constexpr int offset(int k) const { return offsets_[k]; }
    constexpr int elementSize(int k) const { return elementTypeSize(entries_[k].type); }
    // The position of the entry of a channel id (the first one after a
    // recomputation, the last appended one after append), -1 when absent.
    constexpr int indexOf(int id) const { return id >= 0 && id <= kMaxId ? idIndex_[id] : -1; }
    constexpr bool hasChannel(int id) const { return indexOf(id) >= 0; }

    void clear();
    // Adds one entry at the end without recomputing (the last entry of an id
    // becomes its index). Throws std::length_error when the format is full
    // and std::invalid_argument for an id outside 0..30 or a type without size.
    void append(int id, int type);
    // Removes the entry of an id (nothing when absent) and recomputes.
    void removeChannel(int id);

    // The ids of all entries (a gap sets bit 0).
    ChannelSet channelSet() const;
    // A copy in which the entries of the set's ids become gaps of the same type.
    PixelFormat blanked(ChannelSet set) const;
    // A copy without the gaps.
    PixelFormat withoutBlanks() const;

    // Blue, Green, Red, Alpha of 8 bits: a 32-bit (A)RGB image on a
    // little-endian machine.
    static PixelFormat BGRA8();

    friend bool operator==(const PixelFormat& a, const PixelFormat& b);

private:
    constexpr void put(int id, int type)
    {
        if (id < 0 || id > kMaxId || elementTypeSize(type) <= 0)
            return;
        entries_[count_++] = ChannelDesc{id, type};
    }
    constexpr void recompute()
    {
        for (auto& i : idIndex_)
            i = -1;
        pixelSize_ = 0;
        commonType_ = count_ > 0 ? entries_[0].type : 0;
        for (int k = 0; k < count_; ++k) {
            offsets_[k] = pixelSize_;
            if (idIndex_[entries_[k].id] < 0)
                idIndex_[entries_[k].id] = int8_t(k);
            pixelSize_ += elementTypeSize(entries_[k].type);
            if (entries_[k].type != commonType_)
                commonType_ = 0;
        }
    }

    ChannelDesc entries_[kMaxEntries] = {};
    int offsets_[kMaxEntries] = {};
    int8_t idIndex_[kMaxId + 1] = {};
    int count_ = 0;
    int pixelSize_ = 0;
    int commonType_ = 0;
};

// Red, Green, Blue, Alpha as floats: the form in which colour values turn
// into platform colours.
inline constexpr PixelFormat rgbaFloatFormat{ChannelSet(0x201C), ElementType::Float};
// L, A, B as floats.
inline constexpr PixelFormat labFloatFormat{ChannelSet(0xE00), ElementType::Float};
// Red, Green, Blue, Alpha of 8 bits, bytes 0 to 3: the work buffers of the
// painting styles.
inline constexpr PixelFormat rgba8Format{ChannelSet(0x201C), ElementType::UInt8};

} // namespace Pelor::DataStorage
