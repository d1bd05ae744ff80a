#pragma once

// A per-pixel walker over a region: rectangle by rectangle, each rectangle
// 64 x 64 tile by tile, with one tile accessor per processed channel of an
// input plane and of an output plane, so that a pixel's new samples may
// depend on all of its samples (luminance, colour conversions). The class
// derived from an instance supplies the step
//
//     void processPixel(int index);
//
// index = (x mod 64) + 64 (y mod 64) inside the current tile; it reads
// inData(k)[index] and writes outData(k)[index]. The derived constructor
// fills the accessor lists (inputs for reading, outputs on channels taken for
// writing) and sets the plane bounds; rectangles are clipped to the bounds,
// so a region reaching outside the planes never moves an accessor off the
// channel.
//
// Progress: run opens a nested stage for the whole region, one stage per
// rectangle weighted by its share of the area, and runRect a nested range of
// one step per tile. Cancellation is tested before each rectangle and after
// each tile; the tiles already written keep their new samples.
//
// Everything runs on the calling thread; output tiles are detached before
// they are written (the write accessors), so shared tiles never change.

#include "app/Geometry.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/core/Region.h"

#include <algorithm>
#include <vector>

namespace Pelor::DataStorage {

template <class Derived>
class tRegionPixelLoop {
public:
    static constexpr int kMaxChannels = 8;

    void run(const Region& region, ProgressData* progress)
    {
        ProgressStage stage(progress);
        progress_ = progress;
        int64_t total = 0;
        if (region.isSingleRect())
            total = region.boundingRect().area();
        else
            for (const IRect& r : region.rects())
                total += r.area();
        for (const IRect& r : region.rects()) {
            if (progress && progress->isCanceled())
                break;
            if (progress && !progress->simpleMode())
                progress->nextStage(total > 0 ? double(r.area()) / double(total) : 0.0);
            runRect(r, progress);
        }
    }

    void runRect(const IRect& rect, ProgressData* progress)
    {
        progress_ = progress;
        rect_ = rect.intersected(IRect(bounds_));
        if (rect_.isEmpty())
            return;
        firstTile_ = IPoint(rect_.left >> 6, rect_.top >> 6);
        endTile_ = IPoint(std::max((rect_.right + 63) >> 6, firstTile_.x + 1),
                          std::max((rect_.bottom + 63) >> 6, firstTile_.y + 1));
        beginTileProgress(progress, rect_);
        Derived& self = static_cast<Derived&>(*this);
        bool stop = false;
        for (int ty = firstTile_.y; ty < endTile_.y && !stop; ++ty) {
            for (int tx = firstTile_.x; tx < endTile_.x; ++tx) {
                const IRect part = rect_.intersected(IRect(tx << 6, ty << 6, (tx + 1) << 6, (ty + 1) << 6));
                beginTile(tx, ty);
                if (!part.isEmpty()) {
                    const int x0 = part.left & 63;
                    const int w = part.width();
                    if (w == 64) {
                        const int begin = (part.top & 63) << 6;
                        const int end = begin + (part.height() << 6);
                        for (int i = begin; i < end; ++i)
                            self.processPixel(i);
                    } else {
                        for (int y = part.top; y < part.bottom; ++y) {
                            const int begin = ((y & 63) << 6) + x0;
                            for (int i = begin; i < begin + w; ++i)
                                self.processPixel(i);
                        }
                    }
                }
                if (progress && progress->isCanceled()) {
                    stop = true;
                    break;
                }
            }
        }
        endTileProgress(progress);
    }

    void beginTile(int tx, int ty)
    {
        if (progress_)
            progress_->step();
        currentTile_ = IPoint(tx, ty);
        const int number = ty * tilesPerRow_ + tx;
        for (size_t k = 0; k < inputs_.size(); ++k) {
            inputs_[k].switchTo(number);
            in_[k] = inputs_[k].data();
        }
        for (size_t k = 0; k < outputs_.size(); ++k) {
            outputs_[k].switchTo(number);
            out_[k] = outputs_[k].data();
        }
    }

protected:
    tRegionPixelLoop() = default;
    ~tRegionPixelLoop() = default;
    tRegionPixelLoop(const tRegionPixelLoop&) = delete;
    tRegionPixelLoop& operator=(const tRegionPixelLoop&) = delete;

    // The area the planes share; rectangles are clipped to it.
    void setBounds(const ISize& size)
    {
        bounds_ = size;
        tilesPerRow_ = (size.w + 63) >> 6;
    }
    // Accessors in the order the step addresses them (at most kMaxChannels
    // each); a null channel adds nothing.
    void addInput(const DataChannel* channel)
    {
        if (channel && inputs_.size() < size_t(kMaxChannels))
            inputs_.emplace_back(channel);
    }
    void addOutput(DataChannel* channel)
    {
        if (channel && outputs_.size() < size_t(kMaxChannels))
            outputs_.emplace_back(channel);
    }
    int inputCount() const { return int(inputs_.size()); }
    int outputCount() const { return int(outputs_.size()); }

    template <class T>
    const T* inData(int k) const
    {
        return static_cast<const T*>(in_[k]);
    }
    template <class T>
    T* outData(int k) const
    {
        return static_cast<T*>(out_[k]);
    }

    IPoint currentTile_;
    IRect rect_;
    IPoint firstTile_, endTile_;
    ProgressData* progress_ = nullptr;

private:
    std::vector<DataChannel::TileReadOnly> inputs_;
    std::vector<DataChannel::TileReadWrite> outputs_;
    const void* in_[kMaxChannels] = {};
    void* out_[kMaxChannels] = {};
    ISize bounds_;
    int tilesPerRow_ = 0;
};

} // namespace Pelor::DataStorage
