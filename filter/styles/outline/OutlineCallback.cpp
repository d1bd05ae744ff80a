// Region-by-region painting of the quarter-size comics result.

#include "filter/styles/outline/OutlineCallback.h"

#include "filter/styles/outline/LabColor.h"

#include <algorithm>

namespace Pelor {

OutlineCallback::OutlineCallback(DataUtils* owner_, uint8_t* buffer_, int width_, int height_,
                                 const DataStorage::PixelFormat& format_)
    : BaseCallback(owner_, buffer_, width_, height_, format_)
    , destination_(buffer_)
{
}

OutlineCallback::~OutlineCallback() = default;

// Resets all painting state and builds the per-region pixel lists that paintRegions walks, so
// painting a region does not mean searching the whole label plane.
void OutlineCallback::setRegions(std::vector<float> quarterImage, std::vector<int> quarterLabels, int quarterWidth,
                                 int quarterHeight)
{
    const size_t count =
        quarterWidth > 0 && quarterHeight > 0 ? size_t(quarterWidth) * size_t(quarterHeight) : 0;
    quarterWidth_ = count ? quarterWidth : 0;
    quarterHeight_ = count ? quarterHeight : 0;
    quarterImage_ = std::move(quarterImage);
    quarterLabels_ = std::move(quarterLabels);
    // Arrays too short for the stated size are treated as no segmentation, and paintRegions then
    // returns at once.
    if (quarterImage_.size() < 3 * count || quarterLabels_.size() < count) {
        quarterWidth_ = quarterHeight_ = 0;
        quarterLabels_.clear();
    }
    quarterLabels_.resize(size_t(quarterWidth_) * size_t(quarterHeight_));
    currentRegion_ = -1;
    // With 320 x 240 quarter pixels this is 1200. Below 64 pixels it is 0, which the count in
    // paintRegions, raised before it is compared, does not meet.
    pixelsPerShow_ = int(int64_t(quarterWidth_) * int64_t(quarterHeight_) / 64);
    paintedCount_ = 0;
    scanPosition_ = 0;
    firstUnpainted_ = 0;

    // The pixels of every region in scan order (a counting sort by label).
    int regions = 0;
    for (int label : quarterLabels_)
        regions = std::max(regions, label + 1);
    // Counts go one slot above their label, so the running sum turns them into start positions.
    // Labels 0, 1, 0 give 0, 2, 1, then 0, 2, 3, and the pixel list becomes 0, 2, 1.
    regionStart_.assign(size_t(regions) + 1, 0);
    for (int label : quarterLabels_)
        if (label >= 0)
            ++regionStart_[size_t(label) + 1];
    for (size_t k = 1; k < regionStart_.size(); ++k)
        regionStart_[k] += regionStart_[k - 1];
    regionPixels_.assign(size_t(regionStart_.back()), 0);
    // A copy of the starts serves as write cursors, because regionStart_ itself must stay intact
    // for paintRegions.
    std::vector<int> fill(regionStart_.begin(), regionStart_.end() - 1);
    for (size_t i = 0; i < quarterLabels_.size(); ++i)
        if (quarterLabels_[i] >= 0)
            regionPixels_[size_t(fill[size_t(quarterLabels_[i])]++)] = int(i);
}

void OutlineCallback::paintPixel(int index)
{
    const int qx = index % quarterWidth_, qy = index / quarterWidth_;
    float r, g, b;
    Outline::labToRgb(quarterImage_[3 * size_t(index)], quarterImage_[3 * size_t(index) + 1],
                      quarterImage_[3 * size_t(index) + 2], r, g, b);
    const uint8_t rgb[3] = {Outline::toChannel8(r), Outline::toChannel8(g), Outline::toChannel8(b)};
    const int ids[3] = {DataStorage::ChannelId::Red, DataStorage::ChannelId::Green, DataStorage::ChannelId::Blue};
    const int stride = format.pixelSize();
    // The last blocks are cut at the right and bottom edges when the picture is not a multiple of
    // 4.
    for (int y = 4 * qy; y < std::min(4 * qy + 4, height); ++y)
        for (int x = 4 * qx; x < std::min(4 * qx + 4, width); ++x) {
            uint8_t* px = destination_ + (size_t(y) * size_t(width) + size_t(x)) * size_t(stride);
            for (int c = 0; c < 3; ++c) {
                const int k = format.indexOf(ids[c]);
                if (k >= 0)
                    px[format.offset(k)] = rgb[c];
            }
        }
    // This mark is how paintRegions recognises painted pixels.
    quarterLabels_[size_t(index)] = -1;
}

// Can stop in the middle of a region: currentRegion_ and scanPosition_ keep the place, and the
// next call goes on from there.
void OutlineCallback::paintRegions(bool all)
{
    for (;;) {
        if (currentRegion_ < 0) {
            // The first unpainted pixel in scan order starts the next region.
            while (firstUnpainted_ < quarterLabels_.size() && quarterLabels_[firstUnpainted_] < 0)
                ++firstUnpainted_;
            if (firstUnpainted_ >= quarterLabels_.size())
                return;
            currentRegion_ = quarterLabels_[firstUnpainted_];
            scanPosition_ = size_t(regionStart_[size_t(currentRegion_)]);
        }
        const size_t end = size_t(regionStart_[size_t(currentRegion_) + 1]);
        while (scanPosition_ < end) {
            // The position moves on before painting, so returning after a show does not repeat
            // this pixel.
            const int index = regionPixels_[scanPosition_++];
            if (quarterLabels_[size_t(index)] != currentRegion_)
                continue;
            paintPixel(index);
            if (++paintedCount_ == pixelsPerShow_) {
                ShowBuffer();
                paintedCount_ = 0;
                if (!all)
                    return;
            }
        }
        // The list is used up, so the next round looks for a new region. This also covers a call
        // that had returned right on the region's last pixel.
        currentRegion_ = -1;
    }
}

} // namespace Pelor
