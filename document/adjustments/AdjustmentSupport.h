#pragma once

// What the adjustment kinds share in their Apply and their stored forms: the
// area a request covers, per-channel runs of a one-input operation,
// dispatch by sample type, and reads of stored values clamped to the ranges
// their panels allow (a value that is not a finite number takes the default).

#include "app/SettingsGroup.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/processing/BaseDataProcessing.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace Pelor::Document::AdjustmentDetail {

// The colour channels, ids 1 to 12.
inline constexpr uint32_t kColorIds = 0x1ffe;
inline constexpr uint32_t kRgbIds = 0x1c;
inline constexpr uint32_t kCmykIds = 0x1e0;
inline constexpr uint32_t kLabIds = 0xe00;
inline constexpr uint32_t kGrayIds = 0x2;

// The union of the request's colour region and its five further regions.
DataStorage::Region requestArea(const DataStorage::ChannelRegions& request);

// The plane's colour channels (ids 1 to 12 present).
inline uint32_t colorIdsOf(const DataStorage::PixelPlane& plane)
{
    return plane.presentChannels(DataStorage::ChannelSet(kColorIds)).bits();
}

// Runs a one-input operation over each channel of the set in ascending
// order, dst's channel (taken for writing) from src's channel of the same id
// over the region; a channel either plane lacks is skipped. Each channel is
// a progress stage of weight 1/n; a cancel ends the walk.
void runOnChannels(DataStorage::BaseDataProcessing* op, const DataStorage::PixelPlane& src,
                   DataStorage::PixelPlane& dst, uint32_t ids, const DataStorage::Region& region,
                   DataStorage::ProgressData* progress);

// Copies the channels of the set from src to dst over their regions of the
// request; nothing when src and dst are one plane.
void copyUnchanged(const DataStorage::PixelPlane& src, DataStorage::PixelPlane& dst, uint32_t ids,
                   const DataStorage::ChannelRegions& request);

// The number of set bits.
inline int bitCount(uint32_t v)
{
    return __builtin_popcount(v);
}

// Stored values, clamped to lo..hi; missing, unreadable or not finite: def.
double readClamped(const SettingsGroupRO& group, const QString& key, double def, double lo, double hi);
int readClampedInt(const SettingsGroupRO& group, const QString& key, int def, int lo, int hi);

// Calls f(T()) with T the sample type of an element-type code (-1, -2, -3);
// false for any other code.
template <class F>
bool dispatchSampleType(int type, F&& f)
{
    switch (type) {
    case DataStorage::ElementType::UInt8:
        f(uint8_t());
        return true;
    case DataStorage::ElementType::UInt16:
        f(uint16_t());
        return true;
    case DataStorage::ElementType::Float:
        f(float());
        return true;
    default:
        return false;
    }
}

// The sample type's element-type code and full scale.
template <class T>
struct SampleTraits;
template <>
struct SampleTraits<uint8_t> {
    static constexpr int code = DataStorage::ElementType::UInt8;
    static constexpr float max = 255.0f;
};
template <>
struct SampleTraits<uint16_t> {
    static constexpr int code = DataStorage::ElementType::UInt16;
    static constexpr float max = 65535.0f;
};
template <>
struct SampleTraits<float> {
    static constexpr int code = DataStorage::ElementType::Float;
    static constexpr float max = 1.0f;
};

// 0..1 with NaN as 0.
inline float clampUnit(float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    return v < 1.0f ? v : 1.0f;
}

// For a per-sample function of 8 or 16-bit samples, its result for every
// sample value (256 or 65536 entries), so that a walk looks each sample up.
template <class T, class F>
std::vector<T> sampleTable(F&& f)
{
    static_assert(std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t>);
    std::vector<T> table(size_t(1) << (8 * sizeof(T)));
    for (size_t v = 0; v < table.size(); ++v)
        table[v] = f(T(v));
    return table;
}

// A one-input operation applying a per-sample function of T.
template <class T, class F>
class SampleMapProcessing : public DataStorage::BaseDataProcessing {
public:
    using BaseDataProcessing::classify;
    using BaseDataProcessing::process;

    explicit SampleMapProcessing(F f) : f_(std::move(f)) {}
    int argType(unsigned index) const override { return index < 2 ? SampleTraits<T>::code : 0; }
    void process(void* dst, const void* src, const int size[2], int) override
    {
        const auto* s = static_cast<const T*>(src);
        auto* d = static_cast<T*>(dst);
        for (int y = 0; y < size[1]; ++y, s += 64, d += 64)
            for (int x = 0; x < size[0]; ++x)
                d[x] = f_(s[x]);
    }

private:
    F f_;
};

template <class T, class F>
DataStorage::BaseDataProcessing::ptr_t makeSampleMap(F f)
{
    return DataStorage::BaseDataProcessing::ptr_t(new SampleMapProcessing<T, F>(std::move(f)));
}

} // namespace Pelor::Document::AdjustmentDetail
