#pragma once

// The frame shared by the cubic and the Lanczos rescale (include only from
// their .cpp files): uniform fills, the choice between boxed reduction,
// summing and the filter (with a summing pre-reduction when one axis shrinks
// by two or more while the other grows), and the two-pass band filter.
//
// The filter runs in bands of 64 destination rows, each a row of tiles of the
// intermediate and destination channels: a vertical pass reads the band's
// source rows into a buffer and writes float rows of the source width into an
// intermediate channel; a horizontal pass reads them back and writes the
// destination rows. Each sum starts from 0 and adds the taps in order. With
// the vector kernels a band takes both passes at once, a strip of
// destination columns after another, each strip's vertical result kept in
// the worker's scratch instead of the intermediate channel (same sums, same
// results), unless the source is the destination.

#include "app/JobsPool.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/resample/FilterRows.h"
#include "datastorage/resample/ReduceBoxed.h"
#include "datastorage/resample/ResampleSupport.h"
#include "datastorage/resample/RescaleSumming.h"
#include "datastorage/resample/RowBands.h"
#include "datastorage/simd/SimdLevel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace Pelor::DataStorage::Resample {

template <class Taps>
inline constexpr int kTapCount = int(std::extent_v<decltype(Taps::weight)>);

// The two passes over bands of destination rows. Taps is CubicTaps or
// LanczosTaps; the cubic filter gives each worker call an intermediate
// channel of its own, the Lanczos filter shares one.
template <class Taps, class T, class Source, class Target>
class BandFilter {
public:
    static constexpr int kTaps = kTapCount<Taps>;
    static constexpr int kHalf = kTaps / 2;
    // Destination columns per strip of the direct passes: whole tiles.
    static constexpr int kStripColumns = 256;
    static_assert(kStripColumns % 64 == 0);

    BandFilter(const Source& src, const Target& dst, const ISize& srcSize, const ISize& dstSize,
               std::vector<int> ids, const std::vector<Taps>& horizontal, const std::vector<Taps>& vertical,
               ProgressData* progress, bool clampFloat)
        : src_(src), dst_(dst), srcSize_(srcSize), dstSize_(dstSize), ids_(std::move(ids)), h_(horizontal),
          v_(vertical), progress_(progress), clampFloat_(clampFloat)
    {
        const int sh = srcSize_.h, dh = dstSize_.h;
        // The source rows a band reads: as many as the kernel's footprint
        // over 64 destination rows, and never fewer than the taps need.
        rowsPerBand_ = int(int64_t(sh) * 64 / dh) + 2 * kHalf + 2;
        for (int y0 = 0; y0 < dh; y0 += 64) {
            const int y1 = std::min(dh, y0 + 64);
            rowsPerBand_ = std::max(rowsPerBand_, v_[size_t(y1 - 1)].base - v_[size_t(y0)].base + 2 * kHalf + 1);
        }
        // The horizontal taps as flat tables for the row filter.
        const int dw = dstSize_.w;
        hFirst_.resize(size_t(dw));
        hEdge_.resize(size_t(dw));
        hWeights_.resize(size_t(dw) * kTaps);
        for (int x = 0; x < dw; ++x) {
            const Taps& e = h_[size_t(x)];
            hFirst_[size_t(x)] = e.base - kHalf;
            hEdge_[size_t(x)] = e.edge ? 1 : 0;
            std::copy(e.weight, e.weight + kTaps, hWeights_.begin() + ptrdiff_t(x) * kTaps);
        }
        // The direct passes leave out a first tap whose weight is +0 in
        // every entry (the cubic kernel's first slot) when the samples are
        // integers: the sum then starts +0 + 0 x sample = +0 and goes on as
        // without it, since every sample and every vertical sum is finite.
        // Float samples keep it: an infinite or NaN sample there makes the
        // sum NaN.
        if constexpr (std::is_integral_v<T>) {
            const auto zeroFirst = [](const std::vector<Taps>& taps) {
                return std::all_of(taps.begin(), taps.end(),
                                   [](const Taps& e) { return e.weight[0] == 0.0f && !std::signbit(e.weight[0]); });
            };
            lead_ = kTaps == 5 && zeroFirst(h_) && zeroFirst(v_) ? 1 : 0;
        }
        const int taps = kTaps - lead_;
        directFirst_.resize(size_t(dw));
        directWeights_.resize(size_t(dw) * size_t(taps));
        for (int x = 0; x < dw; ++x) {
            directFirst_[size_t(x)] = hFirst_[size_t(x)] + lead_;
            std::copy(h_[size_t(x)].weight + lead_, h_[size_t(x)].weight + kTaps,
                      directWeights_.begin() + ptrdiff_t(x) * taps);
        }
    }

    int bandCount() const { return (dstSize_.h + 63) / 64; }

    // The source rows [first, second) that bands [firstBand, endBand) read
    // (clipped to the source; a clamped tap lies inside them).
    std::pair<int, int> sourceRows(int firstBand, int endBand) const
    {
        const int sh = srcSize_.h;
        int top = sh, bottom = 0;
        for (int band = firstBand; band < endBand; ++band) {
            const int origin = v_[size_t(band * 64)].base - kHalf;
            top = std::min(top, std::max(0, origin));
            bottom = std::max(bottom, std::min(sh, origin + rowsPerBand_));
        }
        return {top, std::max(top, bottom)};
    }

    // Runs every band: on the calling thread when `serial`, else on the job
    // pool in as many chunks as the worker bound; with `sharedIntermediate`
    // all workers write one intermediate channel, otherwise each worker call
    // has its own.
    void run(bool serial, bool sharedIntermediate) { run(serial, sharedIntermediate, 0, bandCount()); }
    // Runs bands [firstBand, endBand) only; a shared intermediate channel
    // keeps no rows of them afterwards (no later band reads them).
    void run(bool serial, bool sharedIntermediate, int firstBand, int endBand)
    {
        // With the vector kernels each band goes through both passes at
        // once, its vertical result held in the worker's scratch, unless
        // the source is the destination: then every source row must be read
        // before any destination row is written.
        direct_ = !serial && Simd::level() > 0 && (kTaps == 5 || kTaps == 7);
        if (sharedIntermediate && !direct_ && !shared_)
            shared_.emplace(ISize(srcSize_.w, dstSize_.h), -3);
        const auto body = [this](unsigned first, unsigned end) { runBands(int(first), int(end)); };
        if (serial)
            body(unsigned(firstBand), unsigned(endBand));
        else
            parallel_for(unsigned(firstBand), unsigned(endBand), body, 1, workerBound());
        if (shared_)
            shared_->fillRect(IRect(0, firstBand * 64, srcSize_.w, std::min(dstSize_.h, endBand * 64)), nullptr);
    }

private:
    // False when the run was cancelled.
    bool rowDone()
    {
        if (!progress_)
            return true;
        if (progress_->isCanceled())
            return false;
        progress_->step();
        return true;
    }

    void runBands(int first, int end)
    {
        if (direct_) {
            Buffers buffers(srcSize_.w, dstSize_.w, rowsPerBand_, true);
            for (int id : ids_) {
                const DataChannel* src = src_.channel(id);
                DataChannel* dst = dst_.channelForOverwrite(id);
                for (int j = first; j < end; ++j)
                    if (!bothPasses(j, *src, *dst, buffers))
                        return;
            }
            return;
        }
        std::optional<DataChannel> own;
        DataChannel* intermediate;
        if (shared_) {
            intermediate = &*shared_;
        } else {
            own.emplace(ISize(srcSize_.w, dstSize_.h), -3);
            intermediate = &*own;
        }
        Buffers buffers(srcSize_.w, dstSize_.w, rowsPerBand_, false);
        for (int id : ids_) {
            const DataChannel* src = src_.channel(id);
            DataChannel* dst = dst_.channelForOverwrite(id);
            for (int j = first; j < end; ++j)
                if (!vertical(j, *src, *intermediate, buffers))
                    return;
            for (int j = first; j < end; ++j)
                if (!horizontal(j, *intermediate, *dst, buffers))
                    return;
        }
    }

    // One worker call's scratch, reused for all its bands and channels:
    // source rows (vertical pass) or output rows (horizontal pass of the
    // two-pass form; the direct passes write into the tiles), and for
    // the two passes through the intermediate channel one band of float rows
    // of the source width, the filtered rows of the destination width and
    // the row filter's working space; for the direct passes a strip's
    // vertical result in columns.
    struct Buffers {
        std::vector<T> samples;
        std::vector<float> rows, filtered, scratch;

        Buffers(int sw, int dw, int rowsPerBand, bool direct)
            : samples(std::max(direct ? size_t(0) : size_t(dw) * 64, size_t(sw) * size_t(rowsPerBand)))
        {
            if (direct) {
                scratch.resize(64 * size_t(sw));
            } else {
                rows.resize(64 * size_t(sw));
                filtered.resize(64 * size_t(dw));
                scratch.resize(64 * (size_t(sw) + size_t(dw)));
            }
        }
    };

    // Reads the source rows of a band into the samples buffer, whose row r
    // then holds source row origin + r; returns origin.
    int readBandRows(int band, const DataChannel& src, Buffers& buffers, CopyThreads threads)
    {
        const int sw = srcSize_.w, sh = srcSize_.h;
        const int origin = v_[size_t(band * 64)].base - kHalf;
        const int top = std::max(0, origin);
        const int bottom = std::min(sh, origin + rowsPerBand_);
        getData(src, IRect(0, top, std::min(src.width(), sw), bottom),
                buffers.samples.data() + size_t(top - origin) * size_t(sw), unsigned(sw * int(sizeof(T))), threads);
        return origin;
    }

    // The source rows and weights of destination row y's vertical taps.
    void verticalTaps(int y, const T* buffer, int origin, const T** rows, const float** weights) const
    {
        const Taps& e = v_[size_t(y)];
        for (int k = 0; k < kTaps; ++k) {
            int row = e.base - kHalf + k;
            if (e.edge)
                row = std::clamp(row, 0, srcSize_.h - 1);
            rows[k] = buffer + size_t(row - origin) * size_t(srcSize_.w);
        }
        *weights = e.weight;
    }

    // Both passes of one band, in strips of destination columns: a strip's
    // vertical result goes into columns of the scratch (only the source
    // columns its taps read), the row filter reads them and stores samples.
    // A column that two strips read is summed again, alike, so the strips
    // give what one pass over the band gives; what a strip works in stays
    // in the processor's cache. Progress counts the band's rows of both
    // passes once the first strip is filtered vertically, before anything is
    // written, so that a cancelled run leaves whole bands.
    bool bothPasses(int band, const DataChannel& src, DataChannel& dst, Buffers& buffers)
    {
        const int sw = srcSize_.w, dw = dstSize_.w;
        const int taps = kTaps - lead_;
        const int y0 = band * 64, y1 = std::min(dstSize_.h, y0 + 64), height = y1 - y0;
        const int origin = readBandRows(band, src, buffers, CopyThreads::Caller);
        const T* rows[64 * kTaps];
        const T* stripRows[64 * kTaps];
        float weights[64 * kTaps];
        for (int y = y0; y < y1; ++y) {
            const T* all[kTaps];
            const float* w;
            verticalTaps(y, buffers.samples.data(), origin, all, &w);
            std::copy(all + lead_, all + kTaps, rows + size_t(y - y0) * taps);
            std::copy(w + lead_, w + kTaps, weights + size_t(y - y0) * taps);
        }
        float* columns = buffers.scratch.data();
        DataChannel::TileReadWrite writer(&dst, -1, 1);
        int first[kStripColumns];
        for (int x0 = 0; x0 < dw; x0 += kStripColumns) {
            const int x1 = std::min(dw, x0 + kStripColumns);
            // The source columns [c0, c1) that the strip's taps read. A tap
            // clamped to the first or last source column lies inside them:
            // c0 is 0 and c1 the source width when any tap of the strip
            // falls beyond.
            int c0 = sw, c1 = 0;
            for (int x = x0; x < x1; ++x) {
                c0 = std::min(c0, std::max(0, directFirst_[size_t(x)]));
                c1 = std::max(c1, std::min(sw, directFirst_[size_t(x)] + taps));
            }
            for (int i = 0; i < height * taps; ++i)
                stripRows[i] = rows[i] + c0;
            for (int x = x0; x < x1; ++x)
                first[x - x0] = directFirst_[size_t(x)] - c0;
            weightedRowSumsToColumns(columns, stripRows, weights, taps, height, c1 - c0);
            if (x0 == 0)
                for (int row = 0; row < 2 * height; ++row)
                    if (!rowDone())
                        return false;
            // A strip starts at a tile column: each 64 columns of it are
            // filtered straight into their destination tile.
            for (int t0 = x0; t0 < x1; t0 += 64) {
                const int width = std::min(64, x1 - t0);
                const int tile = dst.tileNumber(t0 >> 6, band);
                if (width == 64 && height == 64)
                    writer.switchToOverwrite(tile);
                else
                    writer.switchTo(tile);
                filterColumnsToRows(static_cast<T*>(writer.data()), 64, width, columns, c1 - c0, height,
                                    first + (t0 - x0), hEdge_.data() + t0,
                                    directWeights_.data() + size_t(t0) * size_t(taps), taps, clampFloat_);
            }
        }
        return true;
    }

    bool vertical(int band, const DataChannel& src, DataChannel& intermediate, Buffers& buffers)
    {
        T* buffer = buffers.samples.data();
        float* out = buffers.rows.data();
        const int sw = srcSize_.w;
        const int y0 = band * 64, y1 = std::min(dstSize_.h, y0 + 64);
        const int origin = readBandRows(band, src, buffers, CopyThreads::Pool);
        for (int y = y0; y < y1; ++y) {
            const T* taps[kTaps];
            const float* weights;
            verticalTaps(y, buffer, origin, taps, &weights);
            weightedRowSum(out + size_t(y - y0) * size_t(sw), taps, weights, kTaps, sw);
            if (!rowDone())
                return false;
        }
        setData(intermediate, IRect(0, y0, sw, y1), out, unsigned(sw * int(sizeof(float))));
        return true;
    }

    bool horizontal(int band, const DataChannel& intermediate, DataChannel& dst, Buffers& buffers)
    {
        T* out = buffers.samples.data();
        float* buffer = buffers.rows.data();
        const int sw = srcSize_.w, dw = dstSize_.w;
        const int y0 = band * 64, y1 = std::min(dstSize_.h, y0 + 64);
        getData(intermediate, IRect(0, y0, sw, y1), buffer, unsigned(sw * int(sizeof(float))));
        filterBandRows(buffers.filtered.data(), dw, buffer, sw, y1 - y0, hFirst_.data(), hEdge_.data(),
                       hWeights_.data(), kTaps, buffers.scratch.data());
        for (int y = y0; y < y1; ++y) {
            storeFiltered(out + size_t(y - y0) * size_t(dw), buffers.filtered.data() + size_t(y - y0) * size_t(dw), dw,
                          clampFloat_);
            if (!rowDone())
                return false;
        }
        setData(dst, IRect(0, y0, std::min(dst.width(), dw), std::min(dst.height(), y1)), out,
                unsigned(dw * int(sizeof(T))));
        return true;
    }

    const Source& src_;
    const Target& dst_;
    ISize srcSize_, dstSize_;
    std::vector<int> ids_;
    const std::vector<Taps>& h_;
    const std::vector<Taps>& v_;
    ProgressData* progress_;
    bool clampFloat_;
    int rowsPerBand_ = 0;
    bool direct_ = false;
    std::vector<int> hFirst_;
    std::vector<uint8_t> hEdge_;
    std::vector<float> hWeights_;
    // The direct passes' taps: from the first one that counts (lead_).
    int lead_ = 0;
    std::vector<int> directFirst_;
    std::vector<float> directWeights_;
    std::optional<DataChannel> shared_;
};

// The way a source size goes to a destination size: the filter (below a
// factor of two on both axes, or enlarging both), the boxed reduction (the
// destination is the source divided by whole factors, rounded up), a summing
// pre-reduction to rw x rh followed by the filter (one axis shrinks by two or
// more while the other grows), or the summing rescale alone.
struct SeparablePlan {
    enum Method { Filter, Boxed, SummedFilter, Summing };

    SeparablePlan(const ISize& s, const ISize& d)
    {
        const int sw = s.w, sh = s.h, dw = d.w, dh = d.h;
        share = sw / 2 > dw || sh / 2 > dh ? 0.25 : 0.0;
        if (sw / 2 < dw && sh / 2 < dh) {
            method = Filter;
            return;
        }
        fx = std::max(1, sw / dw < 2 ? 1 : sw / dw);
        fy = std::max(1, sh / dh < 2 ? 1 : sh / dh);
        reduced = ISize((sw + fx - 1) / fx, (sh + fy - 1) / fy);
        method = reduced == d ? Boxed : dw > sw || dh > sh ? SummedFilter : Summing;
    }

    Method method = Filter;
    int fx = 1, fy = 1;
    ISize reduced;
    // The progress share of a pre-reduction.
    double share = 0.0;
};

// The method choice and the filter phase. Filter gives what the cubic and
// the Lanczos rescale differ in: Taps, weights(out, srcSize, dstSize),
// kSharedIntermediate, kName and reducedCopy(image, size) (a copy of the
// source at the reduced size, for a summing pre-reduction).
template <class Filter, class T, class Image>
void rescaleSeparable(const Image& src, PixelPlane& dst, ProgressData* progress, bool clampFloat)
{
    using Taps = typename Filter::Taps;
    ProgressStage stage(progress);
    const auto source = sourceView(src);
    const PlaneTarget target(dst);
    const ISize s = source.size(), d = target.size();
    if (s.isEmpty() || d.isEmpty())
        return;
    const int dh = d.h;
    const SeparablePlan plan(s, d);

    const ChannelSet present = source.channels(decltype(source)::kChannels);
    requireChannels<T>(Filter::kName, source, target, present);
    std::vector<int> ids;
    for (int id = 1; id < 32; ++id) {
        if (!present.contains(id))
            continue;
        T value{};
        if (source.channel(id)->isUniform(&value))
            target.channelForOverwrite(id)->fillRect(IRect(d), &value);
        else
            ids.push_back(id);
    }
    if (ids.empty())
        return;

    const auto filter = [&](const auto& from, const ISize& size) {
        if (progress) {
            progress->nextStage(1.0 - plan.share);
            progress->setTotal(int(std::min<int64_t>(int64_t(ids.size()) * dh * 2, std::numeric_limits<int>::max())));
        }
        std::vector<Taps> horizontal, vertical;
        Filter::weights(horizontal, size.w, d.w);
        Filter::weights(vertical, size.h, dh);
        BandFilter<Taps, T, std::decay_t<decltype(from)>, PlaneTarget> bands(from, target, size, d, ids, horizontal,
                                                                             vertical, progress, clampFloat);
        bands.run(from.object() == target.object(), Filter::kSharedIntermediate);
    };

    switch (plan.method) {
    case SeparablePlan::Filter:
        filter(source, s);
        return;
    case SeparablePlan::Boxed:
        for (int id : ids) {
            if (progress)
                progress->nextStage(1.0 / double(ids.size()));
            reduceBoxed<T>(source.channel(id), target.channelForWrite(id), plan.fx, plan.fy, progress);
            if (progress && progress->isCanceled())
                return;
        }
        return;
    case SeparablePlan::SummedFilter: {
        const auto reduced = Filter::reducedCopy(src, plan.reduced);
        if (progress)
            progress->nextStage(plan.share);
        rescaleSumming<T>(src, *reduced, progress, clampFloat);
        if (progress && progress->isCanceled())
            return;
        filter(sourceView(*reduced), plan.reduced);
        return;
    }
    case SeparablePlan::Summing:
        rescaleSumming<T>(src, dst, progress, clampFloat);
        return;
    }
}

// One method of a plan over bands of destination rows, for a source or a
// destination that is not held whole: the filter runs bands of 64 rows, the
// reductions any rows. The source and destination planes stay the same
// objects from one call to the next; the filter's weights are made once.
template <class Filter, class T>
class BandedRescale {
public:
    using Taps = typename Filter::Taps;

    // `from` is the source of the method (the reduced copy for a summed
    // filter); the processed channels are those of `ids`.
    BandedRescale(const SeparablePlan& plan, const PixelPlane& from, PixelPlane& to, std::vector<int> ids,
                  bool clampFloat)
        : plan_(plan), from_(from), to_(to), source_(from), target_(to), ids_(std::move(ids)), clampFloat_(clampFloat)
    {
        for (int id : ids_)
            set_.insert(id);
        requireChannels<T>(Filter::kName, source_, target_, set_);
        if (plan_.method == SeparablePlan::Filter || plan_.method == SeparablePlan::SummedFilter) {
            const ISize s = from.size(), d = to.size();
            Filter::weights(horizontal_, s.w, d.w);
            Filter::weights(vertical_, s.h, d.h);
            bands_.emplace(source_, target_, s, d, ids_, horizontal_, vertical_, nullptr, clampFloat);
        }
    }

    // The filter's bands and weights refer into this object.
    BandedRescale(const BandedRescale&) = delete;
    BandedRescale& operator=(const BandedRescale&) = delete;

    // Whether the method is the filter, whose steps are bands of 64 rows.
    bool filters() const { return bands_.has_value(); }

    // The source rows [first, second) that destination rows [top, bottom)
    // read.
    std::pair<int, int> sourceRows(int top, int bottom) const
    {
        const int sh = from_.height(), dh = to_.height();
        if (bands_)
            return bands_->sourceRows(top / 64, (bottom + 63) / 64);
        if (plan_.method == SeparablePlan::Boxed)
            return {int(std::min<int64_t>(sh, int64_t(plan_.fy) * top)),
                    int(std::min<int64_t>(sh, int64_t(plan_.fy) * bottom))};
        return summingSourceRows(sh, dh, top, bottom);
    }

    // Destination rows [top, bottom); for the filter, top is a multiple of
    // 64 and bottom one too or the destination's height.
    void run(int top, int bottom)
    {
        if (bands_) {
            bands_->run(false, Filter::kSharedIntermediate, top / 64, (bottom + 63) / 64);
        } else if (plan_.method == SeparablePlan::Boxed) {
            for (int id : ids_)
                reduceBoxedRows<T>(from_.channel(id), to_.channelForWrite(id), plan_.fx, plan_.fy, top, bottom,
                                   nullptr);
        } else {
            rescaleSummingRows<T>(from_, to_, set_, top, bottom, nullptr, clampFloat_);
        }
    }

private:
    SeparablePlan plan_;
    const PixelPlane& from_;
    PixelPlane& to_;
    PlaneSource source_;
    PlaneTarget target_;
    std::vector<int> ids_;
    ChannelSet set_;
    bool clampFloat_;
    std::vector<Taps> horizontal_, vertical_;
    std::optional<BandFilter<Taps, T, PlaneSource, PlaneTarget>> bands_;
};

// The rescale of a source read a band of rows at a time, into a destination
// held whole (see RowBands.h). The source is a plane of the full size whose
// tiles hold only the rows the next destination rows read: rows are fetched
// in order, rowsPerFetch at a time, and dropped once no destination row
// left reads them.
template <class Filter, class T>
bool rescaleFromRows(const ISize& s, const PixelFormat& fetched, const RowFetch& fetch, int rowsPerFetch,
                     PixelPlane& dst, ProgressData* progress, bool clampFloat)
{
    ProgressStage stage(progress);
    const ISize d = dst.size();
    if (s.isEmpty() || d.isEmpty() || fetched.isEmpty())
        return true;
    const SeparablePlan plan(s, d);
    if (plan.method == SeparablePlan::SummedFilter)
        throw std::invalid_argument(std::string(Filter::kName) + ": a source read by rows cannot grow on an axis");
    rowsPerFetch = std::max(64, rowsPerFetch / 64 * 64);
    PixelPlane source(fetched, s, dst.profile());
    std::vector<int> ids;
    for (int k = 0; k < fetched.count(); ++k)
        ids.push_back(fetched.id(k));
    BandedRescale<Filter, T> rescale(plan, source, dst, ids, clampFloat);

    // Whether each channel held one value in every row read so far.
    struct Uniformity {
        bool uniform = true, seen = false;
        T value{};
    };
    std::vector<Uniformity> uniformity(ids.size());
    // Steps of as many destination rows as a fetch's rows give (whole bands
    // for the filter), so that the job pool has work for its workers.
    const int rowsPerFetchInDestination = int(int64_t(rowsPerFetch) * d.h / s.h);
    const int chunk = rescale.filters() ? 64 * std::max(1, rowsPerFetchInDestination / 64)
                                        : std::max(1, rowsPerFetchInDestination);
    if (progress)
        progress->setTotal((d.h + chunk - 1) / chunk);
    // Rows fetched and not yet in the source: the fetch of the rows the next
    // step reads runs on this thread (a host's rows come over its channel
    // here) while the pool makes the step's destination rows; they go into
    // the source once the step is done. One worker keeps them in turn.
    const bool overlap = workerBound() > 1;
    std::vector<std::pair<int, PixelPlane>> pending;
    int fetchedTo = 0, takenTo = 0, droppedTo = 0;
    auto fetchUpTo = [&](int need) {
        while (fetchedTo < need) {
            const int end = std::min(s.h, fetchedTo + rowsPerFetch);
            PixelPlane rows(fetched, ISize(s.w, end - fetchedTo));
            if (!fetch(fetchedTo, end, rows))
                return false;
            pending.emplace_back(fetchedTo, std::move(rows));
            fetchedTo = end;
        }
        return true;
    };
    auto takePending = [&] {
        for (auto& [first, rows] : pending) {
            const int end = first + rows.height();
            for (size_t k = 0; k < ids.size(); ++k) {
                const DataChannel* from = rows.channel(ids[k]);
                if (!from || from->size() != ISize(s.w, end - first) || from->elementType() != elementCodeOf<T>())
                    throw std::logic_error(std::string(Filter::kName) + ": fetched rows of another size or type");
                DataChannel* into = source.channelForWrite(ids[k]);
                Uniformity& u = uniformity[k];
                T value{};
                if (u.uniform) {
                    u.uniform = from->isUniform(&value) && (!u.seen || value == u.value);
                    u.value = value;
                    u.seen = true;
                }
                const int firstTileRow = first / 64;
                for (int ty = 0; ty < from->sizeInTiles().h; ++ty)
                    for (int tx = 0; tx < from->sizeInTiles().w; ++tx)
                        into->shareTile(into->tileNumber(tx, firstTileRow + ty), *from, from->tileNumber(tx, ty));
            }
            takenTo = end;
        }
        pending.clear();
    };
    for (int top = 0; top < d.h; top += chunk) {
        const int bottom = std::min(d.h, top + chunk);
        if (!fetchUpTo(rescale.sourceRows(top, bottom).second))
            return false;
        takePending();
        const int nextNeed = bottom < d.h ? rescale.sourceRows(bottom, std::min(d.h, bottom + chunk)).second : 0;
        if (overlap && nextNeed > fetchedTo) {
            bool fetchedAll = false;
            const std::function<void()> both[2] = {[&] { rescale.run(top, bottom); },
                                                   [&] { fetchedAll = fetchUpTo(nextNeed); }};
            parallel_invoke(both, 2);
            if (!fetchedAll)
                return false;
        } else {
            rescale.run(top, bottom);
        }
        // Rows no destination row left reads go (whole tiles).
        const int keep = bottom < d.h ? rescale.sourceRows(bottom, std::min(d.h, bottom + chunk)).first / 64 * 64 : s.h;
        if (keep > droppedTo) {
            for (int id : ids)
                source.channelForWrite(id)->fillRect(IRect(0, droppedTo, s.w, std::min(keep, takenTo)), nullptr);
            droppedTo = std::min(keep, takenTo);
        }
        if (progress) {
            if (progress->isCanceled())
                return false;
            progress->step();
        }
    }
    for (size_t k = 0; k < ids.size(); ++k)
        if (uniformity[k].uniform)
            dst.channelForOverwrite(ids[k])->fillRect(IRect(d), &uniformity[k].value);
    return true;
}

// The rescale of a source held whole into a destination handed on a band of
// rows at a time (see RowBands.h): the destination is a plane of the full
// size whose tiles hold one band, rowsPerBand rows, at a time.
template <class Filter, class T>
bool rescaleToRows(const PixelPlane& src, const ISize& d, int rowsPerBand, const RowSink& sink,
                   ProgressData* progress, bool clampFloat)
{
    ProgressStage stage(progress);
    const ISize s = src.size();
    if (s.isEmpty() || d.isEmpty())
        return true;
    const SeparablePlan plan(s, d);
    rowsPerBand = std::max(64, rowsPerBand / 64 * 64);
    const ChannelSet present = src.presentChannels(ChannelSet(kPlaneChannels));
    PixelPlane target(src.pixelFormat(present), d, src.profile());
    std::vector<int> ids;
    std::vector<std::pair<int, T>> uniform;
    for (int id = 1; id < 32; ++id) {
        if (!present.contains(id))
            continue;
        T value{};
        if (src.channel(id)->isUniform(&value))
            uniform.emplace_back(id, value);
        else
            ids.push_back(id);
    }
    // A summed filter reduces the whole source first.
    PixelPlane reduced;
    if (plan.method == SeparablePlan::SummedFilter && !ids.empty()) {
        reduced = PixelPlane(src.pixelFormat(present), plan.reduced, src.profile());
        rescaleSumming<T>(src, reduced, nullptr, clampFloat);
    }
    std::optional<BandedRescale<Filter, T>> rescale;
    if (!ids.empty())
        rescale.emplace(plan, plan.method == SeparablePlan::SummedFilter ? reduced : src, target, ids, clampFloat);
    if (progress)
        progress->setTotal((d.h + rowsPerBand - 1) / rowsPerBand);
    // A band's rows, made and taken out of the target (which then holds
    // none of them).
    auto makeBand = [&](int top) {
        const int bottom = std::min(d.h, top + rowsPerBand);
        if (rescale)
            rescale->run(top, bottom);
        PixelPlane band(target.pixelFormat(present), ISize(d.w, bottom - top), src.profile());
        for (int id : ids) {
            const DataChannel* from = target.channel(id);
            DataChannel* into = band.channelForWrite(id);
            for (int ty = 0; ty < into->sizeInTiles().h; ++ty)
                for (int tx = 0; tx < into->sizeInTiles().w; ++tx)
                    into->shareTile(into->tileNumber(tx, ty), *from, from->tileNumber(tx, top / 64 + ty));
            target.channelForWrite(id)->fillRect(IRect(0, top, d.w, bottom), nullptr);
        }
        for (const auto& [id, value] : uniform)
            band.channelForOverwrite(id)->fillRect(band.rect(), &value);
        return band;
    };
    // Each band is handed on (on this thread: a host's rows go over its
    // channel here) while the pool makes the next; one worker keeps them in
    // turn. The bands are the same either way.
    const bool overlap = workerBound() > 1;
    PixelPlane band = makeBand(0);
    for (int top = 0; top < d.h; top += rowsPerBand) {
        const int next = top + rowsPerBand;
        PixelPlane nextBand;
        bool taken = false;
        if (next < d.h && overlap) {
            const std::function<void()> both[2] = {[&] { nextBand = makeBand(next); },
                                                   [&] { taken = sink(top, band); }};
            parallel_invoke(both, 2);
        } else {
            taken = sink(top, band);
            if (taken && next < d.h)
                nextBand = makeBand(next);
        }
        if (!taken)
            return false;
        if (progress) {
            if (progress->isCanceled())
                return false;
            progress->step();
        }
        band = std::move(nextBand);
    }
    return true;
}

} // namespace Pelor::DataStorage::Resample
