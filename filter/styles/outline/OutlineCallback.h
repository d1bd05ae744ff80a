#pragma once

// The callback of the comics, pen-and-ink and linocut filters: a
// BaseCallback (owner, work buffer, picture size, pixel format) that also
// paints the regions of a quarter-size segmentation into the work buffer,
// region after region, so that the picture builds up while the full-size
// work runs. Only the comics filter hands it a quarter segmentation; without
// one paintRegions does nothing.
//
// paintRegions(false) paints the next batch: the pixels of the region whose
// first pixel comes first in scan order, then the next region, and so on,
// each quarter pixel as a 4 x 4 block of the work buffer (cut at its edges),
// showing the buffer (ShowBuffer) after every quarter width x height / 64
// pixels and returning after the first show; paintRegions(true) paints all
// that is left, showing at the same intervals. Fewer than 64 quarter pixels
// are never shown here.

#include "filter/window/BaseCallback.h"

#include <cstdint>
#include <vector>

namespace Pelor {

class OutlineCallback : public BaseCallback {
public:
    OutlineCallback(DataUtils* owner, uint8_t* buffer, int width, int height,
                    const DataStorage::PixelFormat& format);
    ~OutlineCallback() override;

    // Hands over the quarter-size result: its Lab colours (three floats per
    // pixel) and its region labels (>= 0), quarterWidth x quarterHeight of
    // each. Painting starts afresh.
    void setRegions(std::vector<float> quarterImage, std::vector<int> quarterLabels, int quarterWidth,
                    int quarterHeight);

    void paintRegions(bool all);

    // Painting state, for the filters' tests.
    int currentRegion() const { return currentRegion_; }
    int pixelsPerShow() const { return pixelsPerShow_; }

private:
    void paintPixel(int index);

    uint8_t* destination_;
    std::vector<float> quarterImage_;
    std::vector<int> quarterLabels_; // a painted pixel's label becomes -1
    int quarterWidth_ = 0;
    int quarterHeight_ = 0;
    int currentRegion_ = -1;
    int pixelsPerShow_ = 0;
    int paintedCount_ = 0;
    // The pixels of each region in scan order (regionPixels_ from
    // regionStart_[label] to regionStart_[label + 1]), the position reached
    // in the current region's list, and the first pixel in scan order that
    // may still be unpainted.
    std::vector<int> regionPixels_;
    std::vector<int> regionStart_;
    size_t scanPosition_ = 0;
    size_t firstUnpainted_ = 0;
};

} // namespace Pelor
