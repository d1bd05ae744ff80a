/*
 * Splits a plane's rows into bands for parallel passes and serves the mosaic rows those passes may
 * already have overwritten in place. The BandSource constructor copies the endangered rows, so it
 * must finish before runBands starts. After that, read looks in the bottom copy, then in the
 * band-start copies, and last in the live plane.
 */
#include "fileformat/raw/DemosaicRows.h"

#include "app/JobsPool.h"
#include "datastorage/planes/PlaneTransfer.h"

namespace Pelor::Document::FileFormat {

void runBands(int height, int band, const std::function<void(int, int)>& pass)
{
    const unsigned bands = unsigned((height + band - 1) / band);
    parallel_for(0, bands, [&](unsigned from, unsigned to) {
        // The last band is cut at the height: 600 rows in bands of 256 give 0-256, 256-512 and
        // 512-600.
        for (unsigned b = from; b < to; ++b)
            pass(int(b) * band, std::min(height, int(b + 1) * band));
    }, 1, 0);
}

BandSource::BandSource(const DataStorage::PixelPlane& plane, const DataStorage::PixelFormat& format, int band,
                       int above, int below)
    : plane_(plane), format_(format), band_(band), above_(above), below_(below), width_(plane.width()),
      height_(plane.height()), rowFloats_(size_t(plane.width()) * size_t(format.count()))
{
    const int starts = (height_ + band_ - 1) / band_;
    kept_.assign(size_t(starts) * size_t(above_ + below_) * rowFloats_, 0.0f);
    // Band 0 has no start shared with a band above, so its slot stays zero and read skips it.
    for (int b = 1; b < starts; ++b)
        for (int k = 0; k < above_ + below_; ++k) {
            const int r = b * band_ - above_ + k;
            if (r >= 0 && r < height_)
                DataStorage::getData(plane_, IRect(0, r, width_, r + 1),
                                     kept_.data() + (size_t(b) * size_t(above_ + below_) + size_t(k)) * rowFloats_, 0,
                                     format_);
        }
    const int tail = std::min(below_, height_);
    tail_.assign(size_t(tail) * rowFloats_, 0.0f);
    if (tail > 0)
        DataStorage::getData(plane_, IRect(0, height_ - tail, width_, height_), tail_.data(), 0, format_);
}

void BandSource::read(int r, float* dst) const
{
    const int tail = int(tail_.size() / std::max<size_t>(rowFloats_, 1));
    if (r >= height_ - tail && r < height_) {
        const float* row = tail_.data() + size_t(r - (height_ - tail)) * rowFloats_;
        std::copy(row, row + rowFloats_, dst);
        return;
    }
    // The nearest band start at or above the row's neighbourhood.
    const int b = (r + above_) / band_;
    const int k = r - (b * band_ - above_);
    // With band 256, above 14 and below 8, row 250 gives b = 1, k = 8 and is kept; row 264 gives k
    // = 22 and falls through. The size test rejects a b past the last band start.
    if (b >= 1 && k >= 0 && k < above_ + below_ && size_t(b) * size_t(above_ + below_) * rowFloats_ < kept_.size()) {
        const float* row = kept_.data() + (size_t(b) * size_t(above_ + below_) + size_t(k)) * rowFloats_;
        std::copy(row, row + rowFloats_, dst);
        return;
    }
    // This reads the live plane, so a pass must fetch such a row before writing it.
    DataStorage::getData(plane_, IRect(0, r, width_, r + 1), dst, 0, format_);
}

} // namespace Pelor::Document::FileFormat
