/*
 * Shrinks images by area averaging: each source pixel is split among the destination cells it
 * overlaps, and the sums are scaled to means. Tables made once per axis hold the first cell and
 * the share of each source column and row, and the tile jobs only read them. A job handles one
 * destination tile, channel by channel, with alpha first because the other channels divide by the
 * mean alpha it leaves in the scratch. The whole-image form fills uniform channels and then uses
 * the same row runner as the band form, which goes straight to it.
 */
#include "datastorage/resample/RescaleSumming.h"

#include "app/JobsPool.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/resample/ResampleSupport.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace Pelor::DataStorage {

namespace {

constexpr int kAlpha = ChannelId::Alpha;

// Alpha weight of a colour sample and the mean alpha on the 0..1 scale.
template <class T>
inline float unitAlpha(float v)
{
    if constexpr (std::is_same_v<T, unsigned char>)
        return v / 255.0f;
    else if constexpr (std::is_same_v<T, unsigned short>)
        return v / 65535.0f;
    else
        return v;
}

// Where each source column (row) begins in the destination and the share of
// it that lies in that destination column (row); the rest lies in the next.
struct AxisTable {
    std::vector<int> dst;
    std::vector<float> frac;

    // One share per entry is enough because dstSize is at most srcSize, so a source pixel is no
    // wider than a cell and touches two at most. For 5 pixels into 2, s is 0.4: pixel 2 starts at
    // 0.8 in cell 0 and has (1 - 0.8) / 0.4 = 0.5 of itself there, while pixel 3 starts at 1.2 and
    // lies wholly in cell 1, its ratio of 2 being cut to 1.
    AxisTable(int srcSize, int dstSize)
    {
        const float s = float(dstSize) / float(srcSize);
        dst.resize(size_t(srcSize));
        frac.resize(size_t(srcSize));
        for (int i = 0; i < srcSize; ++i) {
            const float start = float(i) * s;
            dst[size_t(i)] = int(start);
            frac[size_t(i)] = std::min(1.0f, (float(dst[size_t(i)] + 1) - start) / s);
        }
    }
};

template <class T, class Source, class Target>
class SummingJob {
public:
    // The views are kept by reference and must outlive the job. area_ is the destination size over
    // the source size and turns a cell's sum into a mean: 5 x 4 pixels into 2 x 2 give 0.4 x 0.5 =
    // 0.2, and each cell gathers 5 pixels' worth.
    SummingJob(const Source& src, const Target& dst, ProgressData* progress, bool clampFloat)
        : src_(src), dst_(dst), progress_(progress), clampFloat_(clampFloat), srcSize_(src.size()),
          dstSize_(dst.size()), cols_(srcSize_.w, dstSize_.w), rows_(srcSize_.h, dstSize_.h),
          area_((float(dstSize_.w) / float(srcSize_.w)) * (float(dstSize_.h) / float(srcSize_.h)))
    {
    }

    void run()
    {
        const ChannelSet present = src_.channels(Source::kChannels);
        // Checked before the fills below, so that a throw leaves the destination untouched.
        Resample::requireChannels<T>("rescaleSumming", src_, dst_, present);
        // Uniform channels are filled and leave the set.
        ChannelSet set = present;
        // A uniform alpha leaves the set as well. The other channels are then averaged without
        // weights, which gives the same mean as an equal nonzero weight for every pixel.
        for (int id = 1; id < 32; ++id) {
            if (!present.contains(id))
                continue;
            T value{};
            if (src_.channel(id)->isUniform(&value)) {
                dst_.channelForOverwrite(id)->fillRect(IRect(dstSize_), &value);
                set.remove(id);
            }
        }
        runRows(set, 0, dstSize_.h);
    }

    // The channels of the set (present in both images) for destination rows
    // [top, bottom).
    void runRows(ChannelSet set, int top, int bottom)
    {
        // list_ is appended to and never cleared, so one job object serves one call.
        Resample::requireChannels<T>("rescaleSumming", src_, dst_, set);
        top_ = std::max(0, top);
        bottom_ = std::min(dstSize_.h, bottom);
        if (set.isEmpty() || top_ >= bottom_)
            return;
        alpha_ = set.contains(kAlpha);
        for (int id = 1; id < 32; ++id)
            if (set.contains(id))
                list_.push_back(id);
        // Alpha must come first: its pass writes the tile's mean alpha, which the passes of the
        // other channels read. The order of the others does not matter.
        if (alpha_) {
            auto it = std::find(list_.begin(), list_.end(), kAlpha);
            std::iter_swap(list_.begin(), it);
        }
        tilesX_ = std::max(1, (dstSize_.w + 63) / 64);
        // Tiles are counted from the tile row that holds top_. Rows 100 to 199 touch tile rows 1
        // to 3, so firstTileRow_ is 1 and tilesY is 263 / 64 - 1 = 3.
        firstTileRow_ = top_ / 64;
        const int tilesY = (bottom_ + 63) / 64 - firstTileRow_;
        const int tiles = tilesX_ * tilesY;
        if (progress_)
            progress_->setTotal(tiles * int(list_.size()));
        const auto body = [this](unsigned from, unsigned to) { runTiles(int(from), int(to)); };
        // With one object on both sides, tiles run in parallel could overwrite pixels that another
        // tile still reads.
        if (src_.object() == dst_.object())
            body(0, unsigned(tiles));
        else
            parallel_for(0, unsigned(tiles), body, 1, hardware_threads);
    }

private:
    struct Scratch {
        std::vector<float> sums;  // the padded cell grid of one tile
        float meanAlpha[4096];
    };

    void runTiles(int from, int to)
    {
        Scratch scratch;
        std::memset(scratch.meanAlpha, 0, sizeof scratch.meanAlpha);
        for (int t = from; t < to; ++t)
            if (!runTile(t, scratch))
                return;
    }

    // One destination tile's rows of the run, channel by channel, alpha
    // first. False when the run was cancelled.
    bool runTile(int t, Scratch& scratch)
    {
        const int sw = srcSize_.w, sh = srcSize_.h, dw = dstSize_.w, dh = dstSize_.h;
        const int tx = t % tilesX_, ty = firstTileRow_ + t / tilesX_;
        const int x0 = tx * 64, x1 = std::min(dw, x0 + 64);
        const int tileTop = ty * 64;
        const int y0 = std::max(top_, tileTop), y1 = std::min(bottom_, tileTop + 64);
        // The source window: one pixel wider than the rows' footprint.
        const int cx0 = int(std::max<int64_t>(0, int64_t(sw) * x0 / dw - 1));
        // The bounds are exact integers while the axis tables are single precision, so the two may
        // disagree by a pixel at a cell border; the margin covers that. For 200 columns into 100,
        // the tile from column 64 reads from 200 x 64 / 100 - 1 = 127 up to 200, where the source
        // ends.
        const int cx1 = int(std::min<int64_t>(sw, (dw + int64_t(sw) * x1 - 1) / dw + 1));
        const auto [cy0, cy1] = summingSourceRows(sh, dh, y0, y1);
        // Cells the window reaches, padded so that every add lands in the
        // grid; cells outside the tile are never read.
        const int cellLeft = cols_.dst[size_t(cx0)], cellTop = rows_.dst[size_t(cy0)];
        // The last source pixel may also add to the cell after its own, hence the 2. In the
        // example above, the cells run from 63 to 100, so the grid is 99 + 2 - 63 = 38 wide.
        const int gridW = cols_.dst[size_t(cx1 - 1)] + 2 - cellLeft;
        const int gridH = rows_.dst[size_t(cy1 - 1)] + 2 - cellTop;

        for (int id : list_) {
            const DataChannel* src = src_.channel(id);
            const bool weighted = alpha_ && id != kAlpha;
            const DataChannel* alpha = weighted ? src_.channel(kAlpha) : nullptr;
            DataChannel* dst = dst_.channelForWrite(id);
            DataChannel::TileReadOnly reader(src), alphaReader(alpha);
            DataChannel::TileReadWrite writer(dst, dst->tileNumber(tx, ty), 0);

            scratch.sums.assign(size_t(gridW) * size_t(gridH), 0.0f);
            float* grid = scratch.sums.data();
            for (int sty = cy0 >> 6; sty < std::max((cy0 >> 6) + 1, (cy1 + 63) >> 6); ++sty) {
                for (int stx = cx0 >> 6; stx < std::max((cx0 >> 6) + 1, (cx1 + 63) >> 6); ++stx) {
                    // The same tile number serves the alpha channel, which relies on both channels
                    // having the same size.
                    const int n = src->tileNumber(stx, sty);
                    reader.switchTo(n);
                    const T* data = static_cast<const T*>(reader.data());
                    const T* alphaData = nullptr;
                    if (weighted) {
                        alphaReader.switchTo(n);
                        alphaData = static_cast<const T*>(alphaReader.data());
                    }
                    const int j0 = std::max(cy0, sty * 64), j1 = std::min(cy1, sty * 64 + 64);
                    const int i0 = std::max(cx0, stx * 64), i1 = std::min(cx1, stx * 64 + 64);
                    for (int j = j0; j < j1; ++j) {
                        const float p = rows_.frac[size_t(j)];
                        const float q = 1.0f - p;
                        float* cellRow = grid + size_t(rows_.dst[size_t(j)] - cellTop) * size_t(gridW);
                        float* nextRow = cellRow + gridW;
                        const size_t rowOffset = size_t(j & 63) * 64;
                        for (int i = i0; i < i1; ++i) {
                            const size_t k = rowOffset + size_t(i & 63);
                            float v = float(data[k]);
                            // A weighted sample adds its value times its alpha: an 8-bit 200 under
                            // alpha 51 counts as 200 x 0.2 = 40.
                            if (weighted)
                                v = v * unitAlpha<T>(float(alphaData[k]));
                            const float x = cols_.frac[size_t(i)];
                            const float vx = v * x;
                            const float vr = v * (1.0f - x);
                            const int c = cols_.dst[size_t(i)] - cellLeft;
                            // The four shares add up to 1, so no part of a sample is lost. A value
                            // of 100 with x = 0.5 and p = 0.75 puts 37.5 into each cell of this
                            // row and 12.5 into each of the next.
                            cellRow[c] += vx * p;
                            cellRow[c + 1] += vr * p;
                            nextRow[c] += vx * q;
                            nextRow[c + 1] += vr * q;
                        }
                    }
                }
            }

            T* out = static_cast<T*>(writer.data());
            const bool storeAlpha = alpha_ && id == kAlpha;
            for (int y = y0; y < y1; ++y) {
                // Skips the padding cells left of and above the tile. The window starts no later
                // than the tile, so neither offset is negative.
                const float* sums = grid + size_t(y - cellTop) * size_t(gridW) + (x0 - cellLeft);
                T* o = out + (y - tileTop) * 64;
                float* m = scratch.meanAlpha + (y - tileTop) * 64;
                for (int x = 0; x < x1 - x0; ++x) {
                    const float s = sums[x] * area_;
                    // The weighted case divides by the mean alpha to undo the weighting. Two
                    // pixels of equal area, 200 at full alpha and 100 at zero alpha, give s = 100
                    // and m = 0.5, hence 200: the transparent pixel does not tint the result.
                    if (!weighted)
                        o[x] = Resample::fromFiltered<T>(s, clampFloat_);
                    else
                        o[x] = m[x] < 1e-6f ? T(0) : Resample::fromFiltered<T>(s / m[x], clampFloat_);
                    // Taken from the unrounded mean, so the division for the other channels does
                    // not pick up the rounding of the stored alpha.
                    if (storeAlpha)
                        m[x] = unitAlpha<T>(s);
                }
            }
            if (progress_) {
                progress_->step();
                if (progress_->isCanceled())
                    return false;
            }
        }
        return true;
    }

    const Source& src_;
    const Target& dst_;
    ProgressData* progress_;
    bool clampFloat_;
    // The sizes must stay declared before the tables and area_, whose initialisers read them.
    ISize srcSize_, dstSize_;
    AxisTable cols_, rows_;
    float area_;
    // From here on, runRows sets the members before the tile jobs start, and the jobs only read
    // them, so they share them without locks.
    bool alpha_ = false;
    std::vector<int> list_;
    int tilesX_ = 1;
    int firstTileRow_ = 0;
    int top_ = 0, bottom_ = 0;
};

template <class T, class Source, class Target>
void summing(const Source& src, const Target& dst, ProgressData* progress, bool clampFloat)
{
    ProgressStage stage(progress);
    const ISize s = src.size(), d = dst.size();
    if (s.isEmpty() || d.isEmpty())
        return;
    // Equal sizes are allowed. Anything larger would break the axis tables, which let a source
    // pixel reach two cells at most.
    if (d.w > s.w || d.h > s.h)
        throw std::invalid_argument("rescaleSumming: the destination is larger than the source");
    SummingJob<T, Source, Target>(src, dst, progress, clampFloat).run();
}

} // namespace

std::pair<int, int> summingSourceRows(int srcHeight, int dstHeight, int top, int bottom)
{
    const int64_t sh = srcHeight, dh = dstHeight;
    // Neighbouring ranges overlap, so a caller that drops source rows must keep those the next
    // range needs. For 100 rows into 40, rows 0 to 15 read [0, 41) and rows 16 to 31 read [39,
    // 81).
    return {int(std::max<int64_t>(0, sh * top / dh - 1)), int(std::min<int64_t>(sh, (dh + sh * bottom - 1) / dh + 1))};
}

template <class T>
void rescaleSummingRows(const PixelPlane& src, PixelPlane& dst, ChannelSet channels, int top, int bottom,
                        ProgressData* progress, bool clampFloat)
{
    ProgressStage stage(progress);
    const auto source = Resample::sourceView(src);
    const auto target = Resample::targetView(dst);
    const ISize s = source.size(), d = target.size();
    if (s.isEmpty() || d.isEmpty())
        return;
    if (d.w > s.w || d.h > s.h)
        throw std::invalid_argument("rescaleSumming: the destination is larger than the source");
    // The tables are made from the full plane sizes, so a destination row has the same cells and
    // shares whichever range it is asked for in.
    SummingJob<T, Resample::PlaneSource, Resample::PlaneTarget>(source, target, progress, clampFloat)
        .runRows(channels, top, bottom);
}

template <class T, class Source, class Destination>
void rescaleSumming(const Source& src, Destination& dst, ProgressData* progress, bool clampFloat)
{
    summing<T>(Resample::sourceView(src), Resample::targetView(dst), progress, clampFloat);
}

// The template bodies live in this .cpp, so a combination of types not instantiated here fails at
// link time. The macro brings its own semicolon.
#define PELOR_RESCALE_SUMMING(T, Source, Destination) \
    template void rescaleSumming<T, Source, Destination>(const Source&, Destination&, ProgressData*, bool);
#define PELOR_RESCALE_SUMMING_FORMS(T)                \
    PELOR_RESCALE_SUMMING(T, PixelPlane, PixelPlane)  \
    PELOR_RESCALE_SUMMING(T, DataPyramid, PixelPlane) \
    PELOR_RESCALE_SUMMING(T, DataPyramid, DataPyramid)
PELOR_RESCALE_SUMMING_FORMS(unsigned char)
PELOR_RESCALE_SUMMING_FORMS(unsigned short)
PELOR_RESCALE_SUMMING_FORMS(float)

template void rescaleSummingRows<unsigned char>(const PixelPlane&, PixelPlane&, ChannelSet, int, int, ProgressData*,
                                                bool);
template void rescaleSummingRows<unsigned short>(const PixelPlane&, PixelPlane&, ChannelSet, int, int,
                                                 ProgressData*, bool);
template void rescaleSummingRows<float>(const PixelPlane&, PixelPlane&, ChannelSet, int, int, ProgressData*, bool);

} // namespace Pelor::DataStorage
