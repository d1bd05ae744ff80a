// Comics entry: Lab conversion, optional quarter-size progressive display,
// the full-size segmentation and the composition of colours and outline.

#include "filter/styles/comics/PosterFilter.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/outline/LabColor.h"
#include "filter/styles/outline/OutlineCallback.h"
#include "filter/styles/outline/PlanePreview.h"
#include "filter/styles/outline/PosterCore.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Poster {

using Pelor::DataStorage::ProgressData;

namespace {

// Halves go away from zero, 2.5 to 3 and -2.5 to -3, so edges on either side of the origin round
// alike.
int roundAway(double v)
{
    return int(std::round(v));
}

// The quarter-size Lab image: every quarter pixel the mean of the full-size
// pixels around the position it maps to. One step per quarter row; false
// when cancelled.
bool downsample(const float* lab, int width, int height, std::vector<float>& quarter, int qw, int qh,
                ProgressData* progress)
{
    Pelor::DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(qh);
    // Quarter column j lies at full-size column j / sx, which puts the first and last columns of
    // both images on each other. Both sizes must be at least 2 in each direction, or a divisor
    // here or in the loops becomes zero. With width 16 and qw 4, sx is 3 / 15 = 0.2 and the
    // columns lie 5 pixels apart.
    const float sx = float(qw - 1) / float(width - 1);
    const float sy = float(qh - 1) / float(height - 1);
    for (int i = 0; i < qh; ++i) {
        const int y0 = std::max(0, int(std::round(float(i - 1) / sy)));
        const int y1 = std::min(height - 1, int(std::round(float(i + 1) / sy)));
        for (int j = 0; j < qw; ++j) {
            // The window reaches from the previous quarter column's position to the next one's,
            // both included, so neighbouring windows overlap. With width 16 and sx 0.2, j = 0
            // averages columns 0..5, j = 1 columns 0..10 and j = 3 columns 10..15; the clamps cut
            // off what lies outside.
            const int x0 = std::max(0, int(std::round(float(j - 1) / sx)));
            const int x1 = std::min(width - 1, int(std::round(float(j + 1) / sx)));
            float sum[3] = {0, 0, 0};
            for (int y = y0; y <= y1; ++y)
                for (int x = x0; x <= x1; ++x) {
                    const float* p = &lab[3 * (size_t(y) * size_t(width) + size_t(x))];
                    sum[0] += p[0], sum[1] += p[1], sum[2] += p[2];
                }
            const float n = float((y1 - y0 + 1) * (x1 - x0 + 1));
            float* q = &quarter[3 * (size_t(i) * size_t(qw) + size_t(j))];
            q[0] = sum[0] / n, q[1] = sum[1] / n, q[2] = sum[2] / n;
        }
        if (progress) {
            progress->step();
            if (progress->isCanceled())
                return false;
        }
    }
    return true;
}

} // namespace

bool Filter(Pelor::DataUtils* owner, const PosterParams& settings, const uint8_t* source, uint8_t* destination,
            const Pelor::IRect& rect, ProgressData* progress, QObject* receiver)
{
    Pelor::DataStorage::ProgressStage stage(progress);
    const int width = std::max(0, rect.width()), height = std::max(0, rect.height());
    const size_t count = size_t(width) * size_t(height);
    // An empty rectangle is not refused here. The test stands before any write, so a refused
    // picture leaves the destination as it was; the comics entry is 16, so 15 x 40 is turned down.
    if (count > 0 && Pelor::Filter::belowLeastSide(Pelor::Filter::StyleComics, width, height))
        return false;

    // Photo-sized planes, cleared by the pool rather than by this thread.
    using Pelor::Styles::filledPlane;
    auto lab = filledPlane<float>(3 * count, 0.0f), outline = filledPlane<float>(count, 0.0f);
    auto labels = filledPlane<int>(count, 0);
    // Must come before anything is written to the destination: when both buffers are the same, the
    // whitening below wipes out the source colours, and from then on only the Lab plane holds
    // them.
    Outline::rgbaToLab(source, count, lab.data());

    Pelor::OutlineCallback callback(owner, destination, width, height, Pelor::DataStorage::rgba8Format);

    if (receiver) {
        if (progress)
            progress->nextStage(0.1);
        // The edges are rounded, not the size, so the quarter depends on where the rectangle lies:
        // edges 0 and 18 become 0 and 5, edges 2 and 20 become 1 and 5.
        const Pelor::IRect quarterRect(roundAway(rect.left / 4.0), roundAway(rect.top / 4.0),
                                       roundAway(rect.right / 4.0), roundAway(rect.bottom / 4.0));
        const int qw = quarterRect.width(), qh = quarterRect.height();
        // The mapping divides by the quarter size less one: a quarter under
        // 2 pixels in a direction gets no progressive display.
        if (qw >= 2 && qh >= 2 && width >= 2 && height >= 2 && size_t(qw) * size_t(qh) <= count) {
            std::vector<float> quarter(3 * size_t(qw) * size_t(qh));
            std::vector<int> quarterLabels(size_t(qw) * size_t(qh));
            if (!downsample(lab.data(), width, height, quarter, qw, qh, progress))
                return false;
            if (progress)
                progress->nextStage(0.1);
            // Borrows the full-size outline plane for the quarter's outline, which is why the
            // condition above also asks that the quarter hold no more than count pixels.
            if (!FilterCore(settings, quarterRect, quarter.data(), quarterLabels.data(), outline.data(), true,
                            progress, nullptr))
                return false;
            // Whitened only once the quarter pass has succeeded, so a cancel up to here leaves the
            // destination untouched. Alpha is skipped because in a shared buffer it is still the
            // source's alpha, read at the end.
            Pelor::Styles::forPixels(count, [&](size_t from, size_t to) {
                for (size_t i = from; i < to; ++i)
                    destination[4 * i] = destination[4 * i + 1] = destination[4 * i + 2] = 255;
            });
            callback.setRegions(std::move(quarter), std::move(quarterLabels), qw, qh);
        }
        callback.connectReceiver(receiver);
    }

    if (progress)
        progress->nextStage(0.8);
    if (!FilterCore(settings, rect, lab.data(), labels.data(), outline.data(), true, progress,
                    receiver ? &callback : nullptr))
        return false;

    Pelor::Styles::forPixels(count, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            // Outline 0 leaves the colour as it is, 51 scales it by 0.8 and 255 or more gives
            // black. With edges off the outline plane is ignored.
            const float k = settings.edges ? std::min(1.0f, std::max(0.0f, 1.0f - outline[i] / 255.0f)) : 1.0f;
            float r, g, b;
            Outline::labToRgb(lab[3 * i], lab[3 * i + 1], lab[3 * i + 2], r, g, b);
            destination[4 * i] = Outline::toChannel8(r * k);
            destination[4 * i + 1] = Outline::toChannel8(g * k);
            destination[4 * i + 2] = Outline::toChannel8(b * k);
            destination[4 * i + 3] = source[4 * i + 3];
        }
    });
    return true;
}

bool FilterPreview(Pelor::DataUtils* owner, const PosterParams& settings,
                   const Pelor::DataStorage::PixelPlane& source, Pelor::DataStorage::PixelPlane& destination,
                   const Pelor::IRect& rect, ProgressData* progress)
{
    // The same buffer serves as source and destination, and without a receiver there is neither a
    // quarter pass nor whitening.
    return Outline::filterPlaneRect(source, destination, rect, [&](uint8_t* buffer) {
        return Filter(owner, settings, buffer, buffer, rect, progress, nullptr);
    });
}

} // namespace Poster
