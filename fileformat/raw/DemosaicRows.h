#pragma once
// Row buffers shared by the streaming demosaics: a ring of rows addressed by
// row number, each row `width` pixels of `channels` floats plus `border`
// pixels on either side, and the band driver that runs a streaming pass over
// bands of rows side by side.

#include "datastorage/planes/PixelPlane.h"

#include <functional>
#include <vector>

namespace Pelor::DataStorage {
class ProgressData;
}

namespace Pelor::Document::FileFormat {

class RowRing {
public:
    RowRing(int rows, int width, int channels, int border)
        : rows_(rows), channels_(channels), border_(border),
          stride_(size_t(width + 2 * border) * size_t(channels)), data_(size_t(rows) * stride_, 0.0f)
    {
    }

    // The first element of pixel 0 of the row (border pixels lie before it).
    float* row(int r)
    {
        const int slot = ((r % rows_) + rows_) % rows_;
        return data_.data() + size_t(slot) * stride_ + size_t(border_) * size_t(channels_);
    }

private:
    int rows_;
    int channels_;
    int border_;
    size_t stride_;
    std::vector<float> data_;
};

// Copies whole pixels of `channels` floats: row[to] = row[from].
inline void copyPixel(float* row, int to, int from, int channels)
{
    for (int k = 0; k < channels; ++k)
        row[to * channels + k] = row[from * channels + k];
}

// Runs pass(firstRow, endRow) over bands of `band` rows (a multiple of 64, so
// that no two bands write one tile) on the job pool. The plane is written in
// place while the passes read the mosaic from `source`, a copy sharing the
// tiles as they were. One progress step per written row; the caller opens
// the stage.
void runBands(int height, int band, const std::function<void(int, int)>& pass);

} // namespace Pelor::Document::FileFormat
