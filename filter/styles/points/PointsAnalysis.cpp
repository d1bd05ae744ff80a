// The analysis stages of the points filter.
//
// The median walks the windows of each band of rows in a serpentine order
// (right along the band's first row, left along the next, and so on) with a
// 256-bin histogram and the count of window values below the current
// median, so each move costs 2 x (2r + 1) bin updates; the bands and the
// colour planes go on the job pool. The gradient smooths the lightness with k along one axis and
// differentiates with d along the other: gx is taken across the vertically
// smoothed plane and gy across the horizontally smoothed one. Coordinates
// outside the rectangle are clamped to its edge.

#include "filter/styles/points/PointsAnalysis.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/points/PointsCache.h"
#include "filter/styles/points/PointsColor.h"
#include "filter/styles/common/StyleJobs.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace Points {

namespace ChannelId = Pelor::DataStorage::ChannelId;
using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

namespace {

void setTotal(ProgressData* progress, int64_t total)
{
    if (progress)
        progress->setTotal(int(std::clamp<int64_t>(total, 0, INT_MAX)));
}

// The running median of one window.
class WindowMedian {
public:
    explicit WindowMedian(int side) : rank_((side * side + 1) / 2) {}

    void add(uint8_t v)
    {
        ++hist_[v];
        if (v < median_)
            ++below_;
    }
    void remove(uint8_t v)
    {
        --hist_[v];
        if (v < median_)
            --below_;
    }
    // Moves the median until it is the smallest value with rank_ values at or
    // below it.
    uint8_t median()
    {
        while (below_ + hist_[median_] < rank_) {
            below_ += hist_[median_];
            ++median_;
        }
        while (below_ >= rank_) {
            --median_;
            below_ -= hist_[median_];
        }
        return uint8_t(median_);
    }

private:
    int hist_[256] = {};
    int median_ = 0;
    int below_ = 0;
    int rank_;
};

} // namespace

bool medianFilter(const uint8_t* src, uint8_t* dst, int w, int h, const Pelor::DataStorage::PixelFormat& format,
                  int r, ProgressData* progress)
{
    const int channels = format.count();
    const int alphaIndex = format.indexOf(ChannelId::Alpha);
    const int alpha = alphaIndex >= 0 ? format.offset(alphaIndex) : -1;
    ProgressStage stage(progress);
    setTotal(progress, (2 * int64_t(r) * h + h + 2 * int64_t(r)) * channels);
    if (w <= 0 || h <= 0 || r < 1)
        return !cancelled(progress);

    const int side = 2 * r + 1;
    const size_t pw = size_t(w) + 2 * size_t(r);
    const size_t ph = size_t(h) + 2 * size_t(r);
    const size_t pixelStep = size_t(channels);
    std::vector<int> planes;
    for (int c = 0; c < channels; ++c)
        if (c != alpha)
            planes.push_back(c);
    const int planeCount = int(planes.size());
    std::vector<std::vector<uint8_t>> padded(planes.size(), std::vector<uint8_t>(pw * ph));

    // Padded planes: rows clamped, each row's ends repeated r times.
    const bool paddedDone = Pelor::Styles::forRowsCounted(
        planeCount * int(ph), Pelor::Styles::bandRows(int64_t(pw)), progress, [&](int k) {
            const size_t plane = size_t(k) / ph, row = size_t(k) % ph;
            const int64_t sy = std::clamp<int64_t>(int64_t(row) - r, 0, h - 1);
            const uint8_t* in = src + size_t(sy) * size_t(w) * pixelStep + size_t(planes[plane]);
            uint8_t* out = padded[plane].data() + row * pw;
            std::fill(out, out + r, in[0]);
            for (int x = 0; x < w; ++x)
                out[size_t(r) + size_t(x)] = in[size_t(x) * pixelStep];
            std::fill(out + r + w, out + pw, in[size_t(w - 1) * pixelStep]);
        }, Pelor::Styles::CancelTest::beforeStep);
    if (!paddedDone)
        return false;

    // Every output is the exact median of its window, so the rows may be cut
    // into bands, each walked serpentine from its own first window.
    const int band = std::max(8, Pelor::Styles::bandRows(int64_t(w) * 2 * side));
    const int bandsPerPlane = (h + band - 1) / band;
    Pelor::Styles::forRanges(unsigned(planeCount * bandsPerPlane), 1, [&](unsigned first, unsigned last) {
        for (unsigned task = first; task < last && !cancelled(progress); ++task) {
            const size_t plane = task / unsigned(bandsPerPlane);
            const int y0 = int(task % unsigned(bandsPerPlane)) * band, y1 = std::min(h, y0 + band);
            const size_t c = size_t(planes[plane]);
            const uint8_t* p = padded[plane].data();
            WindowMedian window(side);
            const auto at = [&](size_t px, size_t py) { return p[py * pw + px]; };
            for (int j = 0; j < side; ++j)
                for (int i = 0; i < side; ++i)
                    window.add(at(size_t(i), size_t(y0 + j)));
            // The histogram holds the window with top-left corner (x, y).
            int x = 0;
            for (int y = y0; y < y1; ++y) {
                const bool rightward = (y - y0) % 2 == 0;
                if (y > y0) {
                    // One row down at column x.
                    for (int i = 0; i < side; ++i) {
                        window.remove(at(size_t(x + i), size_t(y - 1)));
                        window.add(at(size_t(x + i), size_t(y - 1 + side)));
                    }
                }
                for (int step = 0; step < w; ++step) {
                    if (step > 0) {
                        const int leaving = rightward ? x : x + side - 1;
                        const int entering = rightward ? x + side : x - 1;
                        for (int j = 0; j < side; ++j) {
                            window.remove(at(size_t(leaving), size_t(y + j)));
                            window.add(at(size_t(entering), size_t(y + j)));
                        }
                        x += rightward ? 1 : -1;
                    }
                    dst[(size_t(y) * size_t(w) + size_t(x)) * pixelStep + c] = window.median();
                }
                if (cancelled(progress))
                    return;
                if (progress)
                    progress->stepBy(2 * r);
            }
        }
    });
    return !cancelled(progress);
}

bool colourStage(const uint8_t* buffer, int w, int h, const Pelor::DataStorage::PixelFormat& format, Cache& cache,
                 ProgressData* progress)
{
    ProgressStage stage(progress);
    setTotal(progress, h);
    const LabTables tables;
    const int stride = format.count();
    const int offR = format.offset(format.indexOf(ChannelId::Red));
    const int offG = format.offset(format.indexOf(ChannelId::Green));
    const int offB = format.offset(format.indexOf(ChannelId::Blue));
    if (w <= 0 || h <= 0)
        return !cancelled(progress);
    return Pelor::Styles::forRowsCounted(h, Pelor::Styles::bandRows(int64_t(w) * 8), progress, [&](int y) {
        for (size_t i = size_t(y) * size_t(w), end = i + size_t(w); i < end; ++i) {
            const uint8_t* px = buffer + i * size_t(stride);
            const LabColor lab = rgbToLab(tables, px[offR], px[offG], px[offB]);
            cache.height[i] = lab.L;
            uint8_t* ground = &cache.chroma[3 * i];
            labToRgb(tables, 100.0f, lab.a, lab.b, ground[0], ground[1], ground[2]);
        }
    });
}

int gradientKernels(float (&k)[13], float (&d)[13])
{
    int n = 13;
    for (int i = 0; i < 13; ++i) {
        const double t = i;
        const double ki = (std::exp(-t * t / 2) + std::exp(-(t + 0.5) * (t + 0.5) / 2) +
                           std::exp(-(t - 0.5) * (t - 0.5) / 2)) /
                          3;
        k[i] = float(ki);
        d[i] = float(-t * std::exp(-t * t / 2));
        if (ki < 1e-5 && n == 13)
            n = i;
    }
    return n;
}

bool gradientStage(Cache& cache, int w, int h, ProgressData* progress)
{
    ProgressStage stage(progress);
    setTotal(progress, 2 * int64_t(h));
    float k[13], d[13];
    const int n = gradientKernels(k, d);
    cache.maxGradient = 0.0f;
    if (w <= 0 || h <= 0)
        return !cancelled(progress);

    const size_t count = size_t(w) * size_t(h);
    const float* L = cache.height.data();
    float* Sv = cache.canvas.data();
    float* Sh = Sv + count;
    const auto idx = [w](int x, int y) { return size_t(y) * size_t(w) + size_t(x); };
    const auto cx = [w](int x) { return std::clamp(x, 0, w - 1); };
    const auto cy = [h](int y) { return std::clamp(y, 0, h - 1); };

    const int band = Pelor::Styles::bandRows(int64_t(w) * 4 * n);
    const bool smoothed = Pelor::Styles::forRowsCounted(h, band, progress, [&](int y) {
        for (int x = 0; x < w; ++x) {
            float sh = k[0] * L[idx(x, y)];
            float sv = k[0] * L[idx(x, y)];
            for (int i = 1; i < n; ++i) {
                sh += k[i] * (L[idx(cx(x + i), y)] + L[idx(cx(x - i), y)]);
                sv += k[i] * (L[idx(x, cy(y + i))] + L[idx(x, cy(y - i))]);
            }
            Sv[idx(x, y)] = sv;
            Sh[idx(x, y)] = sh;
        }
    });
    if (!smoothed)
        return false;

    // The largest squared gradient of each row, then of the rows.
    std::vector<float> rowLargest(size_t(h), 0.0f);
    const bool derived = Pelor::Styles::forRowsCounted(h, band, progress, [&](int y) {
        float largest = 0.0f;
        for (int x = 0; x < w; ++x) {
            float gx = 0.0f;
            float gy = 0.0f;
            for (int i = 1; i < n; ++i) {
                gx += d[i] * (Sv[idx(cx(x - i), y)] - Sv[idx(cx(x + i), y)]);
                gy += d[i] * (Sh[idx(x, cy(y - i))] - Sh[idx(x, cy(y + i))]);
            }
            cache.gradX[idx(x, y)] = gx;
            cache.gradY[idx(x, y)] = gy;
            largest = std::max(largest, gx * gx + gy * gy);
        }
        rowLargest[size_t(y)] = largest;
    });
    if (!derived)
        return false;
    float largest = 0.0f;
    for (const float v : rowLargest)
        largest = std::max(largest, v);
    cache.maxGradient = std::sqrt(largest);
    return true;
}

} // namespace Points
