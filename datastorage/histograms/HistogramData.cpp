// Histogram values, their statistics and re-binning, and the normalisation of
// the requested channel set.

#include "datastorage/histograms/HistogramData.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

namespace Pelor::DataStorage {

namespace {


// Clamps rather than wraps, so a 64-bit sum above 2147483647 is stored as that limit and never
// turns negative.
int32_t saturate(int64_t v)
{
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

} // namespace

void HistogramData::Histogram::swap(Histogram& other) noexcept
{
    bins_.swap(other.bins_);
    std::swap(channelId_, other.channelId_);
    std::swap(maxCount_, other.maxCount_);
    std::swap(meanCount_, other.meanCount_);
    std::swap(total_, other.total_);
    std::swap(displayMax_, other.displayMax_);
}

// Staleness is set once, here, not on each write. After a statistics getter has run, writes
// through an older reference go unnoticed, so take the reference again before changing bins.
std::vector<int32_t>& HistogramData::Histogram::binsForWrite()
{
    displayMax_ = -1;
    return bins_;
}

void HistogramData::Histogram::reset(int binCount)
{
    bins_.assign(size_t(binCount), 0);
    maxCount_ = meanCount_ = total_ = 0;
    displayMax_ = -1;
}

// A displayMax_ of 0 or more marks all four cached values as current, which is why the fields are
// mutable and each getter calls this first.
void HistogramData::Histogram::computeStatistics() const
{
    if (displayMax_ >= 0)
        return;
    int32_t maxCount = 0;
    int64_t total = 0;
    int64_t nonEmpty = 0;
    for (int32_t b : bins_) {
        if (b == 0)
            continue;
        maxCount = std::max(maxCount, b);
        total += b;
        ++nonEmpty;
    }
    maxCount_ = maxCount;
    total_ = saturate(total);
    meanCount_ = nonEmpty > 0 ? saturate(total_ / nonEmpty) : 0;
    // Keeps one tall bin from setting the scale: five bins of 10 and one of 1000 have mean 175, so
    // the result is 700, not 1000. The product is formed in 64 bits because four times the mean
    // can exceed int32_t. Without counts the result is 0, which still marks the cache as current.
    displayMax_ = nonEmpty > 0 ? int32_t(std::min<int64_t>(maxCount_, 4 * int64_t(meanCount_))) : 0;
}

int HistogramData::Histogram::displayMax() const
{
    computeStatistics();
    return displayMax_;
}

int HistogramData::Histogram::total() const
{
    computeStatistics();
    return total_;
}

int HistogramData::Histogram::maxCount() const
{
    computeStatistics();
    return maxCount_;
}

int HistogramData::Histogram::meanCount() const
{
    computeStatistics();
    return meanCount_;
}

// Sums go to a separate 64-bit buffer and out is written only after the last source bin is read,
// so out may be this histogram itself.
void HistogramData::Histogram::rebin(Histogram& out, int count) const
{
    const int n = int(bins_.size());
    if (count < 1 || n < 1)
        throw std::invalid_argument("HistogramData::Histogram::rebin(): needs a positive bin count and a source bin");
    if (count == n) {
        out = *this;
        return;
    }
    std::vector<int64_t> acc(size_t(count), 0);
    if (count > n) {
        // Each output bin takes the source bin under its position.
        const double step = double(n) / double(count);
        double p = 0;
        for (int i = 0; i < count; ++i) {
            // Going from 2 bins to 4, p runs 0, 0.5, 1, 1.5 and reads bins 0, 0, 1, 1. The min
            // keeps accumulated rounding in p from reading past the end.
            acc[size_t(i)] += bins_[size_t(std::min(int(p), n - 1))];
            p += step;
        }
    } else {
        // Each source bin goes to the output bin under it, or is split by
        // share between the two it straddles.
        const double ratio = double(count) / double(n);
        double p = 0;
        for (int i = 0; i < n; ++i) {
            const int32_t v = bins_[size_t(i)];
            const int lo = std::min(int(p), count - 1);
            p += ratio;
            const int hi = int(p);
            // Going from 4 bins to 3, source bin 1 spans 0.75 to 1.5, so f is 2/3 and a count of
            // 10 adds 3 and 6; truncation can thus lower the total. When p reaches count there is
            // no upper bin, and lo takes everything.
            if (lo != hi && hi < count) {
                const double f = (p - hi) / ratio;
                acc[size_t(lo)] += int64_t((1 - f) * v);
                acc[size_t(hi)] += int64_t(f * v);
            } else {
                acc[size_t(lo)] += v;
            }
        }
    }
    out.channelId_ = channelId_;
    out.bins_.resize(size_t(count));
    for (int i = 0; i < count; ++i)
        out.bins_[size_t(i)] = saturate(acc[size_t(i)]);
    out.maxCount_ = out.meanCount_ = out.total_ = 0;
    out.displayMax_ = -1;
}

HistogramData::ChannelStat::~ChannelStat() = default;

HistogramData::HistogramData() = default;

HistogramData::~HistogramData()
{
    while (!stats_.empty())
        stats_.pop_back();
}

void HistogramData::setChannels(ChannelSet set)
{
    uint32_t bits = set.bits();
    const uint32_t color = bits & kColorChannels.bits();
    // The count includes id 25 itself, so 25 alone passes. Beside a single non-colour id, color is
    // 0, matches neither set, and 25 is dropped.
    if ((bits >> kLuminosityId) & 1u && set.count() >= 2 && color != kRgbChannels.bits() && color != kCmykChannels.bits())
        bits &= ~(1u << kLuminosityId);
    channels_ = ChannelSet(bits);
    dirty_ = true;
    for (auto& stat : stats_)
        stat.Detach();
}

// Ids are compared before detaching, so only the matching entry stops being shared with copies of
// this object.
HistogramData::ChannelStat* HistogramData::statFor(int id)
{
    for (auto& stat : stats_)
        if (stat->hist_.channelId_ == id)
            return stat.Detach();
    return nullptr;
}

} // namespace Pelor::DataStorage
