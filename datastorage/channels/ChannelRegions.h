#pragma once

// Out-of-date areas of an image, per group of channels: one region shared by
// the colour channels (ids 1..12) and one region each for Alpha, Mask,
// Selection, Extra and VMask (ids 13..17). The flags name the channels that
// currently have areas recorded. Colour bits are set one by one, but as the
// colour channels share one region, every operation that empties the colour
// region drops all colour bits together. Other ids have no region: their
// bits only pass into the flags.
//
// A plain value, not synchronised. In every operation the colour group comes
// first, then ids 13..17 in ascending order.

#include "app/Geometry.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"

namespace Pelor::DataStorage {

class ChannelRegions {
public:
    // Ids 1..12 and ids 13..17 as channel sets, and both together: the
    // channels a record tracks.
    static constexpr uint32_t kColorMask = kColorChannels;
    static constexpr uint32_t kSingleMask = 0x3e000;
    static constexpr uint32_t kRegionMask = kColorMask | kSingleMask;
    static constexpr int kFirstSingle = ChannelId::Alpha;
    static constexpr int kLastSingle = ChannelId::VMask;

    ChannelRegions() = default;
    // Every group of the set covers the region; an empty region (or set)
    // gives an empty record without flags.
    ChannelRegions(ChannelSet set, const Region& region) { add(set, region); }
    ChannelRegions(const ChannelRegions& other) = default;
    ChannelRegions& operator=(const ChannelRegions& other) = default;
    void swap(ChannelRegions& other) noexcept;

    ChannelSet flags() const { return flags_; }

    // The flags become the set and the regions of the set's groups exactly
    // the rectangle (other groups untouched); an empty rectangle is
    // clear(set).
    void reset(ChannelSet set, const IRect& rect);
    // Empties the groups of the flagged members of the set and drops their
    // bits (all colour bits when any colour id counts).
    void clear(ChannelSet set);
    // Adds the region to every group the set names and ORs the set into the
    // flags; true when any group grew. An empty group takes a copy.
    bool add(ChannelSet set, const Region& region);
    bool addRect(ChannelSet set, const IRect& rect);
    // ORs the other record's flags in and merges each of its non-empty
    // regions into the counterpart, whatever the flags say; true when any
    // region grew.
    bool addRegions(const ChannelRegions& other);
    // Clips every flagged group to the rectangle, dropping the bits of groups
    // that become empty; an empty rectangle empties everything. Nothing when
    // no flags are set.
    void intersect(const IRect& rect);
    // Removes an area from the group of a flagged id; true when its region
    // changed. A group left empty loses its bits.
    bool subtract(int id, const IRect& rect);
    // Removes an area from the colour group when the set holds a colour id
    // (and the record has colour bits), and from the group of each id
    // 13..17 of the set that the record flags; true when any region changed.
    bool subtract(ChannelSet set, const IRect& rect);
    bool subtract(int id, const Region& region);
    // alignToGrid of every non-empty region.
    void alignToGrid(int step, bool clip);

    // The colour region for ids 1..12, the own region of ids 13..17, and an
    // always-empty region for any other id.
    const Region& region(int id) const;
    // The same, writable; null for ids without a region.
    Region* regionForWrite(int id);

    // Whether no flags are set and every region is empty.
    bool isEmpty() const;

private:
    static bool isColor(int id) { return id >= 1 && id <= 12; }
    static bool isSingle(int id) { return id >= kFirstSingle && id <= kLastSingle; }
    Region& single(int id) { return single_[id - kFirstSingle]; }
    void dropColor() { flags_ = flags_.bits() & ~kColorMask; }

    ChannelSet flags_;
    Region color_;
    Region single_[5];
};

} // namespace Pelor::DataStorage
