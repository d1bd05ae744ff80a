#pragma once

// The histograms of the channels of one plane: 256 bins for every requested
// channel id, plus two derived histograms under ids otherwise given to user
// types: 24, the bin-by-bin sum of the counted colour channels, and 25, the
// luminosity of an RGB or CMYK plane.
//
// Bins by element type: 8-bit v; 16-bit v / 257; float and double the integer
// part of v x 255 (in the type's own precision), values below 0 in bin 0,
// above 1 in bin 255 and NaN in bin 0. Where the plane has an Alpha channel,
// only pixels whose alpha is not 0 are counted (the Alpha histogram itself is
// counted without mask).
//
// Each histogram lives in a reference-counted ChannelStat shared
// copy-on-write between copies of a HistogramData. A HistogramData is used by
// one thread at a time; computing runs on the calling thread.

#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/RefCounted.h"

#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {

class DataChannel;
class PixelPlane;
class ProgressData;

class HistogramData {
public:
    static constexpr int kBins = 256;
    // The derived histograms.
    static constexpr int kCompositeId = 24;
    static constexpr int kLuminosityId = 25;

    // One channel's counts with cached statistics: the largest bin, the mean
    // of the non-empty bins, the total and the display maximum (the smaller
    // of the largest bin and four times the mean), all computed together on
    // the first displayMax or total call after the bins were written.
    class Histogram {
    public:
        Histogram() = default;
        Histogram(const Histogram& other) = default;
        Histogram& operator=(const Histogram& other) = default;
        ~Histogram() = default;
        void swap(Histogram& other) noexcept;

        const std::vector<int32_t>& bins() const { return bins_; }
        // The bins for writing; the statistics become stale.
        std::vector<int32_t>& binsForWrite();
        int channelId() const { return channelId_; }
        void setChannelId(int id) { channelId_ = id; }

        int displayMax() const;
        int total() const;
        int maxCount() const;
        int meanCount() const;

        // Writes into out this histogram resampled to count bins: a full copy
        // for the same count; otherwise, stretching repeats each bin about
        // count / n times, shrinking splits a bin that straddles two output
        // bins by its share (each share rounded down). Throws
        // std::invalid_argument for a count below 1 or a histogram without
        // bins.
        void rebin(Histogram& out, int count) const;

    private:
        friend class HistogramData;
        void computeStatistics() const;
        // Back to 256 zero bins with stale statistics of 0.
        void reset(int binCount);

        std::vector<int32_t> bins_;
        int32_t channelId_ = 0;
        mutable int32_t maxCount_ = 0;
        mutable int32_t meanCount_ = 0;
        mutable int32_t total_ = 0;
        // -1: the statistics are not computed.
        mutable int32_t displayMax_ = -1;
    };

    class ChannelStat : public RefCounted<MultiThreadedLocks> {
    public:
        using ptr_t = SharedPtr<ChannelStat>;

        ChannelStat() = default;
        ChannelStat(const ChannelStat& other) : RefCounted(other), hist_(other.hist_) {}
        ~ChannelStat() override;

        Histogram hist_;
    };

    HistogramData();
    ~HistogramData();
    HistogramData(const HistogramData& other) = default;
    HistogramData& operator=(const HistogramData& other) = default;

    // Stores the requested ids and marks the histograms for recounting. Id 25
    // is kept alone, or beside exactly the RGB or the CMYK channels (ids
    // outside 1..12 allowed); otherwise it is dropped.
    void setChannels(ChannelSet set);
    ChannelSet channels() const { return channels_; }
    // Whether the request changed since the last completed computation.
    bool isDirty() const { return dirty_; }

    // Counts the plane into the histograms when the request changed since the
    // last completed computation: the requested ids in ascending order, then
    // 25, then 24. A requested id the plane lacks keeps 256 zero bins. A
    // cancelled computation stays marked for recounting.
    void compute(const PixelPlane& plane, ProgressData* progress);

    int histogramCount() const { return int(stats_.size()); }
    // Throws std::out_of_range outside [0, histogramCount()).
    const Histogram& histogram(int index) const { return stats_.at(size_t(index))->hist_; }

    // Counts one channel into the histogram of id (which must exist:
    // std::invalid_argument otherwise), leaving out pixels whose mask sample
    // is 0; mask may be null and must have the channel's size. Tiles holding
    // one value are counted without reading their elements. A channel or mask
    // of a user element type is not counted.
    void countChannel(int id, const DataChannel* channel, const DataChannel* mask, ProgressData* progress);
    // Counts the Red, Green and Blue (count 3) or Cyan, Magenta, Yellow and
    // Black (count 4) channels, of one element type and size, in one pass,
    // with the luminosity into stats[count]. CMYK samples are counted
    // inverted. Throws std::invalid_argument for channels that do not fit.
    void countColorChannels(ChannelStat* stats[], const DataChannel* channels[], int count, const DataChannel* mask,
                            ProgressData* progress);

private:
    // The ChannelStat of an id, made private to this object; null when none.
    ChannelStat* statFor(int id);

    ChannelSet channels_;
    bool dirty_ = true;
    std::vector<ChannelStat::ptr_t> stats_;
};

} // namespace Pelor::DataStorage
