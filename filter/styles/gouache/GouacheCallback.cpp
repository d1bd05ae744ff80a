// Canvas -> RGB bytes -> work buffer -> owner's working result.

#include "filter/styles/gouache/GouacheCallback.h"

#include <algorithm>
#include <cmath>

namespace Pelor {

GouacheCallback::GouacheCallback(DataUtils* owner_, uint8_t* work, int width_, int height_,
                                 const DataStorage::PixelFormat& format_)
    : BaseCallback(owner_, work, width_, height_, format_)
    , work_(work)
{
}

GouacheCallback::~GouacheCallback() = default;

// Converts the whole canvas first, then picks the nearest source pixel for each buffer pixel,
// without averaging.
void GouacheCallback::showGouacheCanvas(int W, int H, const float* L, const float* a, const float* b)
{
    if (W <= 0 || H <= 0 || width <= 0 || height <= 0)
        return;
    const size_t n = size_t(W) * size_t(H);
    // Kept as a member so that later calls with a canvas of the same size reuse the storage.
    rgb_.resize(n * 3);
    for (size_t i = 0; i < n; ++i)
        Points::labToRgb(tables_, L[i], a[i], b[i], rgb_[3 * i], rgb_[3 * i + 1], rgb_[3 * i + 2]);

    // Source row and column of each buffer pixel: floor((i + 0.5) / (size / source size)).
    const double rowScale = double(height) / double(H), columnScale = double(width) / double(W);
    // A canvas 4 wide shown 2 wide has scale 0.5 and picks columns 1 and 3; one 2 wide shown 4
    // wide picks 0, 0, 1, 1. The limit is applied while still in double, so the conversion to int
    // cannot overflow.
    auto sourceIndex = [](int i, double scale, int last) {
        const double s = std::floor((double(i) + 0.5) / scale);
        return s > 0.0 ? std::min(int(std::min(s, double(last))), last) : 0;
    };
    // Column indices are the same for every row, so they are worked out once.
    std::vector<int> columns(static_cast<size_t>(width));
    for (int j = 0; j < width; ++j)
        columns[size_t(j)] = sourceIndex(j, columnScale, W - 1);
    for (int i = 0; i < height; ++i) {
        const uint8_t* from = rgb_.data() + size_t(sourceIndex(i, rowScale, H - 1)) * size_t(W) * 3;
        uint8_t* to = work_ + size_t(i) * size_t(width) * 4;
        for (int j = 0; j < width; ++j) {
            const uint8_t* p = from + size_t(columns[size_t(j)]) * 3;
            to[4 * size_t(j)] = p[0];
            to[4 * size_t(j) + 1] = p[1];
            to[4 * size_t(j) + 2] = p[2];
        }
    }
    // Called after the last row is written, so the buffer shown holds the complete canvas.
    ShowBuffer();
}

} // namespace Pelor
