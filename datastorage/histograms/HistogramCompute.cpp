// Counting a plane into its histograms, tile by tile on the calling thread.
//
// Channels are walked over their 64 x 64 tiles, row by row. A channel
// counted alone takes a tile that holds one value without reading it; an
// alpha tile that holds 0 skips its tile before anything else is read. The
// RGB or CMYK channels with the luminosity read their tiles together once.
// The inner loops exist for every pair of sample type and mask type and count
// into four interleaved sets of bins, so that runs of equal samples do not
// wait on one another's increments.

#include "datastorage/histograms/HistogramData.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/core/ProgressData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace Pelor::DataStorage {

namespace {


// The bin of a sample. Floating samples outside 0..1 go to the nearest end
// bin and NaN to bin 0 (max(0, NaN) is 0).
inline int binOf(uint8_t v)
{
    return v;
}
inline int binOf(uint16_t v)
{
    // 257 x 255 = 65535, so the quotient stays within 0..255; only 65535 itself reaches bin 255,
    // and 65534 falls in bin 254.
    return v / 257;
}
inline int binOf(float v)
{
    // The argument order matters: std::max returns its first argument when the comparison with NaN
    // is false, so swapping the two would let NaN through to the int conversion.
    return int(std::min(std::max(0.0f, v * 255.0f), 255.0f));
}
inline int binOf(double v)
{
    // The result is cut, not rounded: 0.5 x 255 = 127.5 goes to bin 127.
    return int(std::min(std::max(0.0, v * 255.0), 255.0));
}

// Luminosity bin of R, G, B (weights 299, 587, 114 per mille).
inline int lumaOf(uint8_t r, uint8_t g, uint8_t b)
{
    // The weights add up to 1000, so white gives 255000 / 1000 = 255 and pure red gives 76245 /
    // 1000 = 76.
    return (299 * r + 587 * g + 114 * b) / 1000;
}
inline int lumaOf(uint16_t r, uint16_t g, uint16_t b)
{
    // 257000 joins the division by 1000 with the 16-bit to bin step of 257. The largest sum, 65535
    // x 1000, still fits an int.
    return (299 * r + 587 * g + 114 * b) / 257000;
}
inline int lumaOf(float r, float g, float b)
{
    // The weighted mean is a sample in the same scale as its inputs, so binOf() also clamps a
    // luminosity that leaves 0..1.
    return binOf(((299.0f * r + 587.0f * g) + 114.0f * b) / 1000.0f);
}
inline int lumaOf(double r, double g, double b)
{
    return binOf(((299.0 * r + 587.0 * g) + 114.0 * b) / 1000.0);
}

// The inverted sample of the CMYK path.
inline uint8_t inverted(uint8_t v)
{
    return uint8_t(255 - v);
}
inline uint16_t inverted(uint16_t v)
{
    return uint16_t(65535 - v);
}
inline float inverted(float v)
{
    // A sample outside 0..1 stays outside after inversion, and binOf() then puts it in the
    // opposite end bin.
    return 1.0f - v;
}
inline double inverted(double v)
{
    return 1.0 - v;
}

// A mask selects and does not weight: an 8-bit mask sample of 1 counts its pixel just as fully as
// 255.
template <class T>
inline bool isSet(T v)
{
    return v != 0;
}

// Four interleaved sets of bins, merged into a histogram at the end.
struct Counts {
    // Which of the four sets takes a sample has no effect on the result, because mergeInto() adds
    // them up. The loops may therefore spread samples as suits them.
    uint32_t bins[4][HistogramData::kBins];

    Counts() { std::memset(bins, 0, sizeof bins); }

    void add(int bin, uint32_t n) { bins[0][bin] += n; }

    // Adds to what out already holds, so the caller must have reset it for a fresh count. It needs
    // at least kBins entries. The sum is formed in 64 bits and held at the largest int32_t instead
    // of wrapping to a negative count.
    void mergeInto(std::vector<int32_t>& out) const
    {
        for (int b = 0; b < HistogramData::kBins; ++b) {
            const int64_t sum = int64_t(out[size_t(b)]) + bins[0][b] + bins[1][b] + bins[2][b] + bins[3][b];
            out[size_t(b)] = int32_t(std::min<int64_t>(sum, std::numeric_limits<int32_t>::max()));
        }
    }
};

// The tile walk of a channel: max(1, ceil(w / 64)) by max(1, ceil(h / 64))
// tiles, each clipped to the channel.
struct TileWalk {
    // A width of 130 gives (130 + 63) / 64 = 3 columns, the last one covering x 128 to 130. A
    // channel of width 0 still gets one column, whose area is empty; the loops step the progress
    // for it and then skip it.
    int cols, rows;
    ISize size;

    explicit TileWalk(const DataChannel& ch)
        : cols(std::max(1, (ch.width() + 63) / 64)), rows(std::max(1, (ch.height() + 63) / 64)), size(ch.size())
    {
    }
    int count() const { return cols * rows; }
    IRect area(int tx, int ty) const
    {
        return IRect(tx * 64, ty * 64, std::min(size.w, tx * 64 + 64), std::min(size.h, ty * 64 + 64));
    }
};

// How a mask tile limits its tile: not at all, wholly, or pixel by pixel.
enum class MaskState { All, None, PerPixel };

// M must be the mask's own element type, since tileValue() writes a sample into v and the callers
// read the tile data as M. The reader stands on the tile only after PerPixel is returned; in the
// other two states its data must not be used.
template <class M>
MaskState maskStateOf(const DataChannel* mask, int tileNum, DataChannel::TileReadOnly& reader)
{
    if (!mask)
        return MaskState::All;
    if (mask->isTileUniform(tileNum)) {
        M v{};
        mask->tileValue(tileNum, &v);
        return isSet(v) ? MaskState::All : MaskState::None;
    }
    reader.switchTo(tileNum);
    return MaskState::PerPixel;
}

// Counts whether cancelled; steps the progress once per tile.
bool stepCancelled(ProgressData* progress)
{
    // The step is counted before the tile is worked on, so skipped and empty tiles advance the
    // progress too and the done count reaches the total set from TileWalk::count(). A cancel
    // request takes effect at the next tile.
    if (!progress)
        return false;
    progress->step();
    return progress->isCanceled();
}

template <class T>
void countRun(Counts& counts, const T* p, int n)
{
    int x = 0;
    // Neighbouring samples go to different sets, so four equal samples raise four separate
    // counters. The remaining up to three samples go to set 0.
    for (; x + 4 <= n; x += 4) {
        ++counts.bins[0][binOf(p[x])];
        ++counts.bins[1][binOf(p[x + 1])];
        ++counts.bins[2][binOf(p[x + 2])];
        ++counts.bins[3][binOf(p[x + 3])];
    }
    for (; x < n; ++x)
        ++counts.bins[0][binOf(p[x])];
}

// 8-bit runs read eight samples per load.
template <>
void countRun(Counts& counts, const uint8_t* p, int n)
{
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        uint64_t v;
        // memcpy allows a load from any address. The byte order of the machine only decides which
        // set a sample lands in, not its bin, so the merged counts are the same.
        std::memcpy(&v, p + x, 8);
        ++counts.bins[0][v & 0xFF];
        ++counts.bins[1][(v >> 8) & 0xFF];
        ++counts.bins[2][(v >> 16) & 0xFF];
        ++counts.bins[3][(v >> 24) & 0xFF];
        ++counts.bins[0][(v >> 32) & 0xFF];
        ++counts.bins[1][(v >> 40) & 0xFF];
        ++counts.bins[2][(v >> 48) & 0xFF];
        ++counts.bins[3][v >> 56];
    }
    for (; x < n; ++x)
        ++counts.bins[0][p[x]];
}

// Returns true when cancelled, with counts holding the tiles done so far. T and M must be the
// element types of ch and mask, because the tile data is cast to them unchecked.
template <class T, class M>
bool countChannelTiles(Counts& counts, const DataChannel& ch, const DataChannel* mask, ProgressData* progress)
{
    const TileWalk walk(ch);
    if (progress)
        progress->setTotal(walk.count());
    // Without a mask its reader is built on null and is not switched to any tile.
    DataChannel::TileReadOnly reader(&ch), maskReader(mask);
    for (int ty = 0; ty < walk.rows; ++ty)
        for (int tx = 0; tx < walk.cols; ++tx) {
            if (stepCancelled(progress))
                return true;
            const IRect a = walk.area(tx, ty);
            if (a.isEmpty())
                continue;
            const int tn = ch.tileNumber(tx, ty);
            // The channel's tile number is used for the mask as well, which requires both to have
            // the same size; checkMask() ensures this before the count.
            const MaskState ms = maskStateOf<M>(mask, tn, maskReader);
            if (ms == MaskState::None)
                continue;
            const int w = a.width(), h = a.height();
            const M* m = ms == MaskState::PerPixel ? static_cast<const M*>(maskReader.data()) : nullptr;

            if (ch.isTileUniform(tn)) {
                T v{};
                ch.tileValue(tn, &v);
                // The area is already clipped to the channel, so the part of an edge tile beyond
                // it is not counted: a tile of 2 x 64 valid pixels adds 128.
                uint32_t n = uint32_t(w * h);
                if (m) {
                    n = 0;
                    for (int y = 0; y < h; ++y)
                        for (int x = 0; x < w; ++x)
                            n += isSet(m[y * 64 + x]);
                }
                counts.add(binOf(v), n);
                continue;
            }

            reader.switchTo(tn);
            const T* d = static_cast<const T*>(reader.data());
            if (m) {
                for (int y = 0; y < h; ++y) {
                    const T* row = d + y * 64;
                    const M* mrow = m + y * 64;
                    for (int x = 0; x < w; ++x)
                        if (isSet(mrow[x]))
                            ++counts.bins[x & 3][binOf(row[x])];
                }
            } else if (w == 64) {
                // Rows a whole tile wide follow one another: one run.
                countRun(counts, d, 64 * h);
            } else {
                // In a tile narrower than 64 the samples after the first w of a row lie outside
                // the channel, so each row is a run of its own.
                for (int y = 0; y < h; ++y)
                    countRun(counts, d + y * 64, w);
            }
        }
    return false;
}

// counts needs count + 1 entries: one for each colour channel in the order of channels, then the
// luminosity. The channels must share the element type T and one size, since the tile numbers of
// the first are used for all of them.
template <class T, class M>
bool countColorTiles(Counts* counts, const DataChannel* const* channels, int count, const DataChannel* mask,
                     ProgressData* progress)
{
    const DataChannel& first = *channels[0];
    const TileWalk walk(first);
    if (progress)
        progress->setTotal(walk.count());
    // The fourth reader gets null for three channels, because channels[3] is then not an entry to
    // rely on; the loop over count leaves it alone.
    DataChannel::TileReadOnly readers[4] = {DataChannel::TileReadOnly(channels[0]),
                                            DataChannel::TileReadOnly(channels[1]),
                                            DataChannel::TileReadOnly(channels[2]),
                                            DataChannel::TileReadOnly(count > 3 ? channels[3] : nullptr)};
    DataChannel::TileReadOnly maskReader(mask);
    const bool cmyk = count == 4;
    for (int ty = 0; ty < walk.rows; ++ty)
        for (int tx = 0; tx < walk.cols; ++tx) {
            if (stepCancelled(progress))
                return true;
            const IRect a = walk.area(tx, ty);
            if (a.isEmpty())
                continue;
            const int tn = first.tileNumber(tx, ty);
            const MaskState ms = maskStateOf<M>(mask, tn, maskReader);
            if (ms == MaskState::None)
                continue;
            const M* m = ms == MaskState::PerPixel ? static_cast<const M*>(maskReader.data()) : nullptr;
            const T* d[4] = {};
            for (int c = 0; c < count; ++c) {
                readers[c].switchTo(tn);
                d[c] = static_cast<const T*>(readers[c].data());
            }
            for (int y = 0; y < a.height(); ++y)
                for (int x = 0; x < a.width(); ++x) {
                    const int i = y * 64 + x;
                    if (m && !isSet(m[i]))
                        continue;
                    // All bins here, the luminosity included, are taken from inverted samples: a
                    // stored 8-bit 0 is counted in bin 255. The fourth channel has its own
                    // histogram but no part in the luminosity.
                    if (cmyk) {
                        const T c = inverted(d[0][i]), mg = inverted(d[1][i]), ye = inverted(d[2][i]),
                                k = inverted(d[3][i]);
                        ++counts[0].bins[0][binOf(c)];
                        ++counts[1].bins[0][binOf(mg)];
                        ++counts[2].bins[0][binOf(ye)];
                        ++counts[3].bins[0][binOf(k)];
                        ++counts[4].bins[0][lumaOf(c, mg, ye)];
                    } else {
                        const T r = d[0][i], g = d[1][i], b = d[2][i];
                        ++counts[0].bins[0][binOf(r)];
                        ++counts[1].bins[0][binOf(g)];
                        ++counts[2].bins[0][binOf(b)];
                        ++counts[3].bins[0][lumaOf(r, g, b)];
                    }
                }
        }
    return false;
}

// Calls f with a null pointer of the sample type of a standard element type
// code; false for other codes.
template <class F>
bool withSampleType(int type, F&& f)
{
    // The null pointer only carries the type: the callers' lambdas take its decltype and do not
    // read through it. Two nested calls choose among the 4 x 4 pairs of sample and mask type.
    switch (type) {
    case ElementType::UInt8:
        f(static_cast<uint8_t*>(nullptr));
        return true;
    case ElementType::UInt16:
        f(static_cast<uint16_t*>(nullptr));
        return true;
    case ElementType::Float:
        f(static_cast<float*>(nullptr));
        return true;
    case ElementType::Double:
        f(static_cast<double*>(nullptr));
        return true;
    default:
        return false;
    }
}

void checkMask(const DataChannel* mask, const DataChannel& channel, const char* where)
{
    // Only the size is compared; the mask may have another element type than the channel, as M is
    // chosen separately from T. No mask is always accepted.
    if (mask && mask->size() != channel.size())
        throw std::invalid_argument(std::string(where) + ": the mask's size differs from the channel's");
}

} // namespace

void HistogramData::countChannel(int id, const DataChannel* channel, const DataChannel* mask, ProgressData* progress)
{
    ChannelStat* stat = statFor(id);
    if (!stat)
        throw std::invalid_argument("HistogramData::countChannel(): no histogram for the channel id");
    // Set before the null check, so a call without a channel resets this value as well while the
    // bins stay as they are.
    stat->hist_.displayMax_ = -1;
    if (!channel)
        return;
    checkMask(mask, *channel, "HistogramData::countChannel()");
    // An 8-bit mask type stands in for no mask.
    const int maskType = mask ? mask->elementType() : ElementType::UInt8;
    // Counting goes into local sets, and the histogram is touched only by the merge at the end.
    // After a cancel the merge still runs, so the bins then hold a partial count. An element type
    // outside the four standard ones leaves the sets at 0.
    Counts counts;
    withSampleType(maskType, [&](auto* maskSample) {
        using M = std::remove_pointer_t<decltype(maskSample)>;
        withSampleType(channel->elementType(), [&](auto* sample) {
            using T = std::remove_pointer_t<decltype(sample)>;
            countChannelTiles<T, M>(counts, *channel, mask, progress);
        });
    });
    counts.mergeInto(stat->hist_.bins_);
}

void HistogramData::countColorChannels(ChannelStat* stats[], const DataChannel* channels[], int count,
                                       const DataChannel* mask, ProgressData* progress)
{
    if (count != 3 && count != 4)
        throw std::invalid_argument("HistogramData::countColorChannels(): needs 3 or 4 colour channels");
    // stats holds count + 1 entries, the last being the luminosity, hence the <=. The size check
    // guards mergeInto(), which writes kBins entries without looking at the length.
    for (int c = 0; c <= count; ++c) {
        if (!stats[c] || stats[c]->hist_.bins_.size() != size_t(kBins))
            throw std::invalid_argument("HistogramData::countColorChannels(): needs a histogram of 256 bins per channel");
        stats[c]->hist_.displayMax_ = -1;
    }
    for (int c = 0; c < count; ++c)
        if (!channels[c] || channels[c]->elementType() != channels[0]->elementType() ||
            channels[c]->size() != channels[0]->size())
            throw std::invalid_argument(
                "HistogramData::countColorChannels(): the colour channels must share one element type and size");
    checkMask(mask, *channels[0], "HistogramData::countColorChannels()");

    const int maskType = mask ? mask->elementType() : ElementType::UInt8;
    // Five sets cover the larger case of four channels plus luminosity; with three channels the
    // last one stays unused.
    Counts counts[5];
    withSampleType(maskType, [&](auto* maskSample) {
        using M = std::remove_pointer_t<decltype(maskSample)>;
        withSampleType(channels[0]->elementType(), [&](auto* sample) {
            using T = std::remove_pointer_t<decltype(sample)>;
            countColorTiles<T, M>(counts, channels, count, mask, progress);
        });
    });
    for (int c = 0; c <= count; ++c)
        counts[c].mergeInto(stats[c]->hist_.bins_);
}

void HistogramData::compute(const PixelPlane& plane, ProgressData* progress)
{
    // The flag is cleared only at the end of a full count, so a cancelled or throwing run leaves
    // it set and the next call resets the bins and counts everything again.
    if (!dirty_)
        return;

    // Keep the histograms still requested, in their order; reset or append
    // those of the counted ids, then 25, then 24.
    stats_.erase(std::remove_if(stats_.begin(), stats_.end(),
                                [&](const ChannelStat::ptr_t& s) { return !channels_.contains(s->hist_.channelId_); }),
                 stats_.end());
    auto prepare = [&](int id) {
        ChannelStat* stat = statFor(id);
        if (!stat) {
            ChannelStat::ptr_t fresh(new ChannelStat);
            fresh->hist_.channelId_ = id;
            stats_.push_back(fresh);
            // The raw pointer outlives fresh, because stats_ now holds the object too.
            stat = fresh.get();
        }
        stat->hist_.reset(kBins);
    };
    uint32_t counted = 0;
    for (int id = 0; id <= ChannelId::MaxId; ++id)
        if (channels_.contains(id) && id != kCompositeId && id != kLuminosityId) {
            prepare(id);
            // One bit per channel id, so the ids must stay below 32.
            counted |= 1u << id;
        }
    if (channels_.contains(kLuminosityId))
        prepare(kLuminosityId);
    if (channels_.contains(kCompositeId))
        prepare(kCompositeId);

    const uint32_t color = counted & kColorChannels.bits();
    // The joint pass runs only if luminosity is requested and the counted colour channels are
    // exactly the RGB or the CMYK set. Otherwise each is counted alone, and a requested luminosity
    // histogram stays as prepare() left it.
    const uint32_t joint = channels_.contains(kLuminosityId) && (color == kRgbChannels.bits() || color == kCmykChannels.bits()) ? color : 0;
    const uint32_t single = counted & ~joint;

    ProgressStage stage(progress);
    const int units = ChannelSet(single).count() + (joint ? 1 : 0);
    // Each single channel and the joint pass get an equal share: four single channels and a joint
    // pass make 5 units of 0.2. With nothing to count there are no units, and the test avoids a
    // division by 0.
    const double weight = units > 0 ? 1.0 / units : 0.0;
    // The plane's alpha limits the count whether or not an alpha histogram was requested.
    const DataChannel* alpha = plane.presentChannels(ChannelSet::of({ChannelId::Alpha})).isEmpty()
                                   ? nullptr
                                   : plane.channel(ChannelId::Alpha);

    for (int id = 0; id <= ChannelId::MaxId; ++id) {
        if (!((single >> id) & 1u))
            continue;
        // Opened even when the plane lacks the channel, so the stages match the number of units.
        // It must come before the count, which sets the step total of the current stage.
        if (progress)
            progress->nextStage(weight);
        const DataChannel* channel = plane.channel(id);
        // Alpha is not masked by itself, or its pixels of value 0 would be missing from its own
        // histogram.
        if (channel)
            countChannel(id, channel, id == ChannelId::Alpha ? nullptr : alpha, progress);
        if (progress && progress->isCanceled())
            return;
    }

    if (joint) {
        ChannelStat* stats[5] = {};
        const DataChannel* channels[4] = {};
        int n = 0;
        bool complete = true;
        // Ascending ids fix the channel order that countColorTiles() takes for its weights, and
        // give n = 3 or 4. The luminosity then goes to stats[n], directly after the colours.
        for (int id = 1; id <= 12; ++id)
            if ((joint >> id) & 1u) {
                stats[n] = statFor(id);
                channels[n] = plane.channel(id);
                complete = complete && channels[n];
                ++n;
            }
        stats[n] = statFor(kLuminosityId);
        if (progress)
            progress->nextStage(weight);
        // If one colour channel is missing, the whole pass is left out and its histograms stay as
        // prepared.
        if (complete)
            countColorChannels(stats, channels, n, alpha, progress);
        if (progress && progress->isCanceled())
            return;
    }

    if (ChannelStat* sum = statFor(kCompositeId)) {
        Histogram& h = sum->hist_;
        h.reset(int(h.bins_.size()));
        // After a joint pass the composite adds up only the colour channels and leaves out others
        // such as alpha; without one it adds every channel counted alone. Neither mask contains
        // the luminosity or the composite itself.
        const uint32_t parts = joint ? joint : single;
        for (const auto& stat : stats_) {
            const int id = stat->hist_.channelId_;
            // The range test comes first because shifting a 32-bit value by a negative amount or
            // by more than 31 is undefined.
            if (id < 0 || id > 31 || !((parts >> id) & 1u))
                continue;
            const auto& bins = stat->hist_.bins_;
            if (bins.size() != h.bins_.size() || bins.empty())
                continue;
            // Adding in 64 bits and capping at the largest int32_t keeps a bin from wrapping when
            // several large channels are summed.
            for (size_t b = 0; b < bins.size(); ++b)
                h.bins_[b] = int32_t(std::min<int64_t>(int64_t(h.bins_[b]) + bins[b], std::numeric_limits<int32_t>::max()));
        }
    }
    dirty_ = false;
}

} // namespace Pelor::DataStorage
