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
// that no two bands write one tile) on the job pool. One progress step per
// written row; the caller opens the stage.
void runBands(int height, int band, const std::function<void(int, int)>& pass);

// The mosaic rows a band pass reads while the passes write the plane in
// place: the rows from `above` rows before to `below` rows after every band
// start, and the last `below` rows of the plane (which the passes read again
// for the rows beyond the bottom), are kept aside before the passes begin;
// every other row a pass reads lies in its own band and is read from the
// plane before the pass writes it.
class BandSource {
public:
    BandSource(const DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format, int band, int above,
               int below);
    // Row r (0 .. height - 1) in the format, `width` pixels.
    void read(int r, float* dst) const;

private:
    const DataStorage::PixelPlane& plane_;
    DataStorage::PixelFormat format_;
    int band_, above_, below_, width_, height_;
    size_t rowFloats_;
    std::vector<float> kept_; // for each band start: above + below rows
    std::vector<float> tail_; // the last `below` rows
};

} // namespace Pelor::Document::FileFormat
