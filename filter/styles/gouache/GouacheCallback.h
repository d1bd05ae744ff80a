#pragma once

// The display of the gouache filter while it paints: showGouacheCanvas turns
// the Lab canvas into 8-bit RGB with the table-driven Lab conversion,
// writes it into the red, green and blue bytes of the work buffer (alpha
// untouched) and shows the buffer through BaseCallback::ShowBuffer. The
// canvas is sampled at the work buffer's pixel centres, so a canvas of the
// buffer's size, as in every call of the filter, is copied.

#include "filter/styles/points/PointsColor.h"
#include "filter/window/BaseCallback.h"

#include <cstdint>
#include <vector>

namespace Pelor {

class GouacheCallback : public BaseCallback {
public:
    // work: the W x H RGBA buffer that the display writes and shows.
    GouacheCallback(DataUtils* owner, uint8_t* work, int width, int height, const DataStorage::PixelFormat& format);
    ~GouacheCallback() override;

    // The canvas of W x H pixels as L, a and b planes.
    void showGouacheCanvas(int W, int H, const float* L, const float* a, const float* b);

private:
    uint8_t* work_;
    Points::LabTables tables_;
    std::vector<uint8_t> rgb_;
};

} // namespace Pelor
