// Histogram median with a serpentine walk: a move by one column or one row
// updates the histograms by one line of the window, and each channel's
// median moves from its previous value with the count of samples below it.

#include "filter/styles/stencil/MedianRectangleFilter.h"

#include "filter/styles/stencil/StencilJobs.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using Pelor::DataStorage::ProgressData;

namespace Stencil {

namespace {

// Bounds the window at 2001 x 2001 = 4,004,001 samples, which the 32-bit counters hold easily.
constexpr int kMaxRadius = 1000;

// The rule to keep is that below equals the sum of count[0] to count[median - 1]. Adding and
// removing samples preserves it for an unchanged median; moving the median must adjust below by
// the bin that is crossed.
struct ChannelHistogram {
    std::array<uint32_t, 256> count{};
    uint32_t median = 0;
    uint32_t below = 0; // window samples strictly below the median
};

// Each instance serves one range of rows and one call of run, because run adds its first window to
// histograms it expects to be empty. The channel list is held by reference and must outlive the
// walker.
class MedianWalker {
public:
    MedianWalker(int width, int height, int rx, int ry, int pixelSize, const std::vector<int>& channels,
                 const uint8_t* src, uint8_t* dst)
        : w_(width), h_(height), rx_(rx), ry_(ry), pixel_(size_t(pixelSize)), channels_(channels), src_(src),
          dst_(dst), hist_(channels.size()),
          half_(uint32_t((uint64_t(2 * rx + 1) * uint64_t(2 * ry + 1)) / 2))
    {
    }

    // Handles rows from up to but not including to, and expects at least one row, since the first
    // is written before to is checked.
    void run(int from, int to, ProgressData* progress)
    {
        int x = 0;
        int y = from;
        // The full window is summed just once per range. The median is still 0 here, so no sample
        // counts as below it and the first settling climbs from 0.
        for (int r = y - ry_; r <= y + ry_; ++r)
            for (int c = -rx_; c <= rx_; ++c)
                add(clampRow(r), clampCol(c));
        settleAndWrite(x, y);
        int dir = 1;
        for (;;) {
            while (x + dir >= 0 && x + dir < w_) {
                // With rx = 2 and x = 10 the window spans columns 8 to 12. Moving right drops 8
                // and takes in 13; moving left drops 12 and takes in 7.
                const int leaving = clampCol(x - dir * rx_);
                const int entering = clampCol(x + dir + dir * rx_);
                for (int r = y - ry_; r <= y + ry_; ++r) {
                    const int row = clampRow(r);
                    // Both columns are clamped exactly as when they were first added, so what is
                    // removed is always present in the histogram. Near an edge the two may be the
                    // same column and cancel out.
                    remove(row, leaving);
                    add(row, entering);
                }
                x += dir;
                settleAndWrite(x, y);
            }
            // rowDone comes first so that the last row of the range is reported as well.
            if (rowDone(progress) || y + 1 >= to)
                return;
            // Computed before y advances: with ry = 1 and y = 5, row 4 leaves and row 7 enters. x
            // stays at the end of the row, so the next row is walked the other way without
            // rebuilding the window.
            const int leaving = clampRow(y - ry_);
            const int entering = clampRow(y + 1 + ry_);
            for (int c = x - rx_; c <= x + rx_; ++c) {
                const int col = clampCol(c);
                remove(leaving, col);
                add(entering, col);
            }
            ++y;
            dir = -dir;
            settleAndWrite(x, y);
        }
    }

private:
    int clampRow(int r) const { return r < 0 ? 0 : (r >= h_ ? h_ - 1 : r); }
    int clampCol(int c) const { return c < 0 ? 0 : (c >= w_ ? w_ - 1 : c); }
    const uint8_t* at(int row, int col) const { return src_ + (size_t(row) * size_t(w_) + size_t(col)) * pixel_; }

    void add(int row, int col)
    {
        const uint8_t* p = at(row, col);
        for (size_t k = 0; k < channels_.size(); ++k) {
            ChannelHistogram& h = hist_[k];
            const uint8_t v = p[channels_[k]];
            ++h.count[v];
            // Samples equal to the median are left out of below; they are found in count[median].
            h.below += uint32_t(v < h.median);
        }
    }

    void remove(int row, int col)
    {
        const uint8_t* p = at(row, col);
        for (size_t k = 0; k < channels_.size(); ++k) {
            ChannelHistogram& h = hist_[k];
            const uint8_t v = p[channels_[k]];
            --h.count[v];
            h.below -= uint32_t(v < h.median);
        }
    }

    // The smallest value m for which more than half of the window is <= m.
    void settleAndWrite(int x, int y)
    {
        uint8_t* out = dst_ + (size_t(y) * size_t(w_) + size_t(x)) * pixel_;
        for (size_t k = 0; k < channels_.size(); ++k) {
            ChannelHistogram& h = hist_[k];
            // Walks down while too many samples lie below, then up while too few lie at or below.
            // In a 3 x 3 window half_ is 4: with three samples of 10, two of 20 and four of 30,
            // value 10 covers 3 samples and is passed, 20 covers 5 and is the median. Neighbouring
            // windows share most samples, so the walk is usually short.
            while (h.below > half_ && h.median > 0) {
                --h.median;
                h.below -= h.count[h.median];
            }
            while (h.median < 255 && h.below + h.count[h.median] <= half_) {
                h.below += h.count[h.median];
                ++h.median;
            }
            out[channels_[k]] = uint8_t(h.median);
        }
    }

    int w_, h_, rx_, ry_;
    size_t pixel_;
    const std::vector<int>& channels_;
    const uint8_t* src_;
    uint8_t* dst_;
    std::vector<ChannelHistogram> hist_;
    // Half the window size rounded down, with clamped duplicates included. The window size is odd,
    // so exactly one sample is the middle one.
    uint32_t half_;
};

} // namespace

void MedianRectangleFilter(int width, int height, int radiusX, int radiusY, int channels, int skippedChannel,
                           const uint8_t* src, uint8_t* dst, ProgressData* progress)
{
    if (width <= 0 || height <= 0 || channels <= 0 || !src || !dst)
        return;
    const int rx = std::clamp(radiusX, 0, kMaxRadius);
    const int ry = std::clamp(radiusY, 0, kMaxRadius);
    // A skippedChannel outside 0 to channels - 1 matches nothing, so every channel is filtered.
    std::vector<int> filtered;
    for (int c = 0; c < channels; ++c)
        if (c != skippedChannel)
            filtered.push_back(c);
    const size_t bytes = size_t(width) * size_t(height) * size_t(channels);

    // One zero radius is still a real filter, a single row or column; both must be zero to take
    // the copy path.
    if (rx < 1 && ry < 1) {
        if (src == dst)
            return;
        if (filtered.size() == size_t(channels)) {
            std::memcpy(dst, src, bytes);
            return;
        }
        for (size_t p = 0; p < bytes; p += size_t(channels))
            for (int c : filtered)
                dst[p + size_t(c)] = src[p + size_t(c)];
        return;
    }
    if (filtered.empty())
        return;

    std::vector<uint8_t> copy;
    // Walkers read source rows above and below the one they write, and other workers write theirs
    // at the same time, so filtering in place needs an untouched copy of the input.
    if (src == dst) {
        copy.assign(src, src + bytes);
        src = copy.data();
    }
    if (progress)
        progress->setTotal(height);
    forRanges(unsigned(height), 1, [&](unsigned from, unsigned to) {
        MedianWalker walker(width, height, rx, ry, channels, filtered, src, dst);
        walker.run(int(from), int(to), progress);
    });
}

} // namespace Stencil
