// The points filter's entry: stage order, stage weights, the analysis cache
// and the intermediate display.
//
// Stage weights (share w / W, W the sum over the stages that run): median 11
// (when the analysis runs with a radius above 0), colour 6 and gradient 3
// (when the analysis runs), distortion 3 (when it runs), points 25, compose
// 6. The analysis runs when the cache does not hold a complete analysis of
// this rectangle with this median radius; the cache is marked valid only
// once the gradient stage has finished, so a cancelled analysis is never
// reused.

#include "filter/styles/points/PointsFilter.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/points/PointsAnalysis.h"
#include "filter/styles/points/PointsCallback.h"
#include "filter/styles/points/PointsDistortion.h"
#include "filter/styles/points/PointsPainting.h"

#include <QElapsedTimer>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace Points {

namespace ChannelId = Pelor::DataStorage::ChannelId;
namespace ElementType = Pelor::DataStorage::ElementType;
using Pelor::DataStorage::PixelFormat;
using Pelor::DataStorage::ProgressData;

namespace {

const PixelFormat kRgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);

// Interleaved 8-bit pixels holding red, green and blue.
bool usableFormat(const PixelFormat& f)
{
    return f.commonType() == ElementType::UInt8 && f.hasChannel(ChannelId::Red) && f.hasChannel(ChannelId::Green) &&
           f.hasChannel(ChannelId::Blue);
}

using Pelor::Styles::nextStage;

// Every byte of each pixel but alpha's, from src to dst.
void copyColourBytes(const uint8_t* src, uint8_t* dst, size_t pixels, const PixelFormat& f)
{
    const int step = f.count();
    const int alphaIndex = f.indexOf(ChannelId::Alpha);
    const int alpha = alphaIndex >= 0 ? f.offset(alphaIndex) : -1;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < step; ++c)
            if (c != alpha)
                dst[i * size_t(step) + size_t(c)] = src[i * size_t(step) + size_t(c)];
}

// The stages of one call on a rectangle of at least the least side (16 pixels).
bool paint(Cache& cache, const Params& params, const uint8_t* source, uint8_t* destination, const Pelor::IRect& rect,
           const Pelor::ISize& fullSize, const PixelFormat& format, ProgressData* progress, QObject* showReceiver,
           Pelor::PointsCallback& callback)
{
    const int w = rect.width();
    const int h = rect.height();
    const size_t pixels = size_t(w) * size_t(h);

    const bool sameRect = cache.valid && cache.rect == rect;
    if (!sameRect)
        cache.resize(rect);
    const bool analyse = !sameRect || params.medianRadius != cache.cachedRadius;
    const bool median = analyse && params.medianRadius > 0;
    const bool distort = distortionRuns(params, fullSize);
    const double W = (median ? 11 : 0) + (analyse ? 6 + 3 : 0) + (distort ? 3 : 0) + 25 + 6;

    {
        Pelor::DataStorage::ProgressStage range(progress);

        // The dots take their colours from the unfiltered source, which an
        // in-place call would overwrite with the median.
        std::vector<uint8_t> sourceCopy;
        if (source == destination) {
            sourceCopy.assign(source, source + pixels * size_t(format.pixelSize()));
            source = sourceCopy.data();
        }

        callback.canvas = cache.canvas.data();
        callback.height = cache.height.data();
        callback.warpedHeight = cache.warpedHeight.data();
        callback.reliefStrength = float(params.relief) / 100.0f;
        callback.mapX = cache.mapX.data();
        callback.mapY = cache.mapY.data();
        callback.distorted = distort;

        if (showReceiver) {
            // A white sheet to start from.
            const int step = format.count();
            const int offsets[3] = {format.offset(format.indexOf(ChannelId::Red)),
                                    format.offset(format.indexOf(ChannelId::Green)),
                                    format.offset(format.indexOf(ChannelId::Blue))};
            for (size_t i = 0; i < pixels; ++i)
                for (int off : offsets)
                    destination[i * size_t(step) + size_t(off)] = 255;
            callback.ShowBuffer();
            if (cancelled(progress))
                return false;
        }

        qWarning("FO.start\n");
        if (analyse) {
            cache.valid = false;
            cache.cachedRadius = -1;
            if (median) {
                nextStage(progress, 11 / W);
                if (!medianFilter(source, destination, w, h, format, params.medianRadius, progress))
                    return false;
            } else {
                copyColourBytes(source, destination, pixels, format);
            }
            qWarning("FO.1\n");
            nextStage(progress, 6 / W);
            if (!colourStage(destination, w, h, format, cache, progress))
                return false;
            qWarning("FO.2\n");
            nextStage(progress, 3 / W);
            if (!gradientStage(cache, w, h, progress))
                return false;
            cache.valid = true;
            cache.cachedRadius = params.medianRadius;
            qWarning("FO.3\n");
        } else {
            qWarning("FO.1+2+3.c\n");
        }

        QElapsedTimer timer;
        if (showReceiver)
            timer.start();
        // The planes every call repaints, on the pool.
        Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
            std::fill(cache.height.begin() + ptrdiff_t(from), cache.height.begin() + ptrdiff_t(to), 0.0f);
            std::fill(cache.coverage.begin() + ptrdiff_t(from), cache.coverage.begin() + ptrdiff_t(to), uint8_t(0));
            std::transform(cache.chroma.begin() + ptrdiff_t(3 * from), cache.chroma.begin() + ptrdiff_t(3 * to),
                           cache.canvas.begin() + ptrdiff_t(3 * from), [](uint8_t v) { return float(v); });
        });

        if (distort) {
            nextStage(progress, 3 / W);
            if (!distortionStage(cache, params, rect, fullSize, progress))
                return false;
        }
        nextStage(progress, 25 / W);
        if (!paintDots(cache, params, rect, fullSize, source, format, progress, showReceiver ? &callback : nullptr,
                       &timer))
            return false;

        qWarning("FO.11\n");
        nextStage(progress, 6 / W);
        callback.makeBuff(progress, true);
        qWarning("FO.12\n");
    }
    qWarning("FilterCore(): exit\n");
    return !cancelled(progress);
}

} // namespace

bool FilterCore(Cache& cache, Pelor::DataUtils* owner, const Params& params, const uint8_t* source,
                uint8_t* destination, const Pelor::IRect& rect, const Pelor::ISize& fullSize,
                const PixelFormat& format, ProgressData* progress, QObject* showReceiver)
{
    const int w = rect.width();
    const int h = rect.height();
    Pelor::PointsCallback callback(owner, destination, w, h, format);
    if (showReceiver)
        callback.connectReceiver(showReceiver);
    qWarning("Points::FilterCore(): dstRect = [(%d, %d),(%d x %d)]\n", rect.left, rect.top, w, h);

    if (Pelor::Filter::belowLeastSide(Pelor::Filter::StylePoints, w, h) || !usableFormat(format)) {
        if (source != destination && w > 0 && h > 0)
            std::memcpy(destination, source, size_t(w) * size_t(h) * size_t(format.pixelSize()));
        return false;
    }
    if (cancelled(progress))
        return false;
    try {
        return paint(cache, params, source, destination, rect, fullSize, format, progress, showReceiver, callback);
    } catch (...) {
        // A half-built cache is no cache (whatever stopped it, a want of
        // memory or a thread that could not start); the run's guard tells
        // the failure.
        cache.reset();
        throw;
    }
}

bool FilterPreview(Cache& cache, Pelor::DataUtils* owner, const Params& params,
                   const Pelor::DataStorage::PixelPlane& sourcePlane, Pelor::DataStorage::PixelPlane& resultPlane,
                   const Pelor::IRect& rect, ProgressData* progress)
{
    if (rect.isEmpty())
        return false;
    const unsigned stride = unsigned(rect.width()) * 4u;
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(size_t(stride) * size_t(rect.height()), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    Pelor::DataStorage::getData(sourcePlane, rect, buffer.data(), stride, kRgba);
    if (!FilterCore(cache, owner, params, buffer.data(), buffer.data(), rect, sourcePlane.size(), kRgba, progress,
                    nullptr))
        return false;
    Pelor::DataStorage::PixelPlane plane(sourcePlane.pixelFormat(Pelor::DataStorage::ChannelSet(0x7FFFFFFFu)),
                                         rect.size(), sourcePlane.profile());
    Pelor::DataStorage::setData(plane, Pelor::IRect(rect.size()), buffer.data(), stride, kRgba);
    resultPlane = std::move(plane);
    return true;
}

void scaleForThumbnail(Params& params, int width, int referenceWidth)
{
    if (!(2 * int64_t(width) < int64_t(referenceWidth)) || referenceWidth <= 0)
        return;
    const double k = 2.0 * double(width) / double(referenceWidth);
    params.medianRadius = int32_t(std::lround(double(params.medianRadius) * k));
    params.pointSize = std::max(int32_t(10), int32_t(std::lround(double(params.pointSize) * k)));
}

} // namespace Points
