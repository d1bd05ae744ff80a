#include "datastorage/blur/BlurTiles.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/blur/ChannelGaussBlur.h"

#include "datastorage/blur/BlurStrips.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/resample/FilterRows.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Pelor::DataStorage {

namespace {

using namespace BlurTiles;

// The factor that turns colour x alpha into a premultiplied value on the
// colour's scale: 1 / the alpha's full value.
template <class T>
constexpr float premultiplyScale()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 1.0f / 255.0f;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 1.0f / 65535.0f;
    else
        return 1.0f;
}

int roundUp4(int v) { return int((int64_t(std::max(v, 0)) + 3) / 4 * 4); }

IRect pixelsOf(const IRect& tiles)
{
    return {saturatedInt(int64_t(tiles.left) * kTile), saturatedInt(int64_t(tiles.top) * kTile),
            saturatedInt(int64_t(tiles.right) * kTile), saturatedInt(int64_t(tiles.bottom) * kTile)};
}

// A float sample stored as T: integers rounded half away from zero and
// saturated (NaN as 0); floats clamped to 0..1 when asked.
// (Branch-free selects, so that the store loops vectorise.)
template <class D>
inline D storeSample(float v, bool clamp)
{
    if constexpr (std::is_same_v<D, float>) {
        return clamp ? (v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f) : v;
    } else {
        constexpr float full = std::is_same_v<D, uint8_t> ? 255.0f : 65535.0f;
        float r = v + 0.5f;
        r = r > 0.0f ? r : 0.0f; // NaN too
        r = r < full ? r : full;
        return D(int32_t(r));
    }
}

// What one pass works on: the strip column, its rows split into units of 64
// strip rows (one tile row when the column starts on the tile grid), and the
// tile classes of the units.
struct StripColumn {
    IRect rect;          // the column rectangle, clipped to the bounds
    int units = 0;       // ceil(rect height / 64)
    bool classify = false; // whether units are source tile rows
    std::vector<float>* values = nullptr;

    int rowsOf(int k) const { return std::min(kTile, rect.height() - kTile * k); }
};

// Integer samples in rows of 64 as floats at the same places of the strip.
// A single tap of weight 1 added to 0 gives every integer sample exactly, so
// the resampler's row kernel (vector code where the SIMD level allows) does
// the conversion; whole-width rows are contiguous and go in one call.
template <class S>
void widenStripSamples(const S* samples, float* a, int w, int h)
{
    static const float unitWeight = 1.0f;
    if (w == kTile) {
        const S* rows[1] = {samples};
        Resample::weightedRowSum<S>(a, rows, &unitWeight, 1, kTile * h);
        return;
    }
    for (int i = 0; i < h; ++i) {
        const S* rows[1] = {samples + ptrdiff_t(i) * kTile};
        Resample::weightedRowSum<S>(a + ptrdiff_t(i) * kTile, rows, &unitWeight, 1, w);
    }
}

// Copies a rectangle of src into strip A at `position` (rows of 64 floats),
// converting to float and premultiplying by the alpha when given.
template <class S, class B>
void readStripRect(const DataChannel& src, const DataChannel* srcAlpha, BoxBlurBuffers<B>& buffers, const IRect& rect,
                   int position)
{
    if (rect.isEmpty())
        return;
    float* a = buffers.stripA.data() + position;
    const int h = rect.height(), w = rect.width();
    if constexpr (std::is_same_v<S, float>) {
        getData(src, rect, a, kTile * sizeof(float), CopyThreads::Caller);
        if (srcAlpha) {
            float* alpha = buffers.stripB.data() + position;
            getData(*srcAlpha, rect, alpha, kTile * sizeof(float), CopyThreads::Caller);
            for (int i = 0; i < h; ++i)
                for (int j = 0; j < w; ++j) {
                    const ptrdiff_t at = ptrdiff_t(i) * kTile + j;
                    a[at] = alpha[at] * a[at];
                }
        }
    } else {
        static_assert(std::is_same_v<S, B>, "integer strips read through their own sample buffers");
        S* samples = buffers.sampleA.data() + position;
        getData(src, rect, samples, kTile * sizeof(S), CopyThreads::Caller);
        if (srcAlpha) {
            S* alpha = buffers.sampleB.data() + position;
            getData(*srcAlpha, rect, alpha, kTile * sizeof(S), CopyThreads::Caller);
            const float scale = premultiplyScale<S>();
            for (int i = 0; i < h; ++i)
                for (int j = 0; j < w; ++j) {
                    const ptrdiff_t at = ptrdiff_t(i) * kTile + j;
                    a[at] = float(alpha[at]) * float(samples[at]) * scale;
                }
        } else {
            widenStripSamples(samples, a, w, h);
        }
    }
}

// Writes a destination rectangle from the transposed strip B (rows of
// rowLength floats from `position`): divided by the destination alpha where
// its magnitude exceeds 1e-6, converted to D.
template <class D, class B>
void writeStripRect(DataChannel& dst, const DataChannel* dstAlpha, BoxBlurBuffers<B>& buffers, const IRect& rect,
                    int position, int rowLength, bool clamp)
{
    if (rect.isEmpty())
        return;
    float* b = buffers.stripB.data() + position;
    const int h = rect.height(), w = rect.width();
    if (dstAlpha) {
        float* alpha = buffers.stripA.data() + position;
        getData(*dstAlpha, rect, alpha, unsigned(rowLength) * sizeof(float), CopyThreads::Caller);
        for (int i = 0; i < h; ++i)
            for (int j = 0; j < w; ++j) {
                const ptrdiff_t at = ptrdiff_t(i) * rowLength + j;
                if (std::fabs(alpha[at]) > 1e-6f)
                    b[at] = b[at] / alpha[at];
            }
    }
    if constexpr (std::is_same_v<D, float>) {
        if (clamp)
            for (int i = 0; i < h; ++i)
                for (int j = 0; j < w; ++j) {
                    float& v = b[ptrdiff_t(i) * rowLength + j];
                    v = storeSample<float>(v, true);
                }
        setData(dst, rect, b, unsigned(rowLength) * sizeof(float), CopyThreads::Caller);
    } else {
        static_assert(std::is_same_v<D, B>, "integer strips write through their own sample buffers");
        D* out = buffers.sampleB.data() + position;
        // The resampler's store rounds half away from zero and saturates with
        // NaN as 0, which for integers is storeSample's result for every value.
        for (int i = 0; i < h; ++i)
            Resample::storeFiltered<D>(out + ptrdiff_t(i) * rowLength, b + ptrdiff_t(i) * rowLength, w, clamp);
        setData(dst, rect, out, unsigned(rowLength) * sizeof(D), CopyThreads::Caller);
    }
}

// Classifies and loads one strip column into strip A. flags1 marks uniform
// units that continue a run of one value, flags2 the solid units (marked
// within the full reach), flags3 the interior ones (solid within one pass's
// reach); the values of marked units go to `values`. With deferRead a column
// without marked units is only classified, and the caller reads it unit by
// unit (the result tells).
template <class S, class B>
bool loadBlurStrip(const DataChannel& src, const DataChannel* srcAlpha, BoxBlurBuffers<B>& buffers,
                   const StripColumn& col, int column, int firstTileRow, const FastGaussBlur::Axis& axis,
                   bool deferRead)
{
    std::vector<float>& values = *col.values;
    bool anyMarked = false;
    if (col.classify) {
        const int perRow = src.sizeInTiles().w;
        bool previousMarked = false;
        float runValue = 0.0f;
        for (int k = 0; k < col.units; ++k) {
            const int tile = column + (firstTileRow + k) * perRow;
            bool uniform = false;
            float value = 0.0f;
            S colour{};
            if (srcAlpha) {
                S alpha{};
                if (srcAlpha->isTileUniform(tile)) {
                    srcAlpha->tileValue(tile, &alpha);
                    if (alpha == S(0)) {
                        uniform = true;
                    } else if (src.isTileUniform(tile)) {
                        src.tileValue(tile, &colour);
                        uniform = true;
                        value = float(alpha) * float(colour) * premultiplyScale<S>();
                    }
                }
            } else if (src.isTileUniform(tile)) {
                src.tileValue(tile, &colour);
                uniform = true;
                value = float(colour);
            }
            const bool marked = uniform && (!previousMarked || std::fabs(value - runValue) <= 1e-6f);
            buffers.flags1[size_t(k)] = marked;
            if (marked) {
                runValue = value;
                values[size_t(k)] = value;
                anyMarked = true;
            }
            previousMarked = marked;
        }
    }
    if (!anyMarked) {
        for (int k = 0; k < col.units; ++k) {
            buffers.flags1[size_t(k)] = false;
            buffers.flags2[size_t(k)] = false;
            buffers.flags3[size_t(k)] = false;
        }
        if (deferRead)
            return true;
        readStripRect<S>(src, srcAlpha, buffers, col.rect, 0);
        return false;
    }
    erodeBitRow(buffers.flags2, buffers.flags1, col.units, axis.totalReachStrips);
    erodeBitRow(buffers.flags3, buffers.flags2, col.units, axis.passReachStrips);

    // Unmarked units are read in runs, each run with one copy.
    int runStart = -1;
    auto flushRun = [&](int end) {
        if (runStart < 0)
            return;
        const IRect r{col.rect.left, col.rect.top + kTile * runStart, col.rect.right,
                      std::min(col.rect.bottom, col.rect.top + kTile * end)};
        readStripRect<S>(src, srcAlpha, buffers, r, kTile * kTile * runStart);
        runStart = -1;
    };
    for (int k = 0; k < col.units; ++k) {
        if (!buffers.flags1[size_t(k)]) {
            if (runStart < 0)
                runStart = k;
            continue;
        }
        flushRun(k);
        if (!buffers.flags3[size_t(k)])
            std::fill_n(buffers.stripA.data() + ptrdiff_t(kTile) * kTile * k, ptrdiff_t(kTile) * col.rowsOf(k),
                        values[size_t(k)]);
    }
    flushRun(col.units);
    return false;
}

// The destination rectangle of strip rows fromRow .. toRow - 1 of a column
// (transposed: strip row i is destination column i + the column's top -
// offset.y), clipped.
IRect stripDestRect(const StripColumn& col, const IPoint& offset, const IRect& clip, int fromRow, int toRow)
{
    const int64_t x0 = int64_t(col.rect.top) - offset.y;
    const int64_t y0 = int64_t(col.rect.left) - offset.x;
    return IRect{saturatedInt(x0 + fromRow), saturatedInt(y0), saturatedInt(x0 + toRow),
                 saturatedInt(y0 + col.rect.width())}
        .intersected(clip);
}

// Writes unit k of a transposed strip (strip B, rows of rowLength floats) as
// computed samples, without a destination alpha: what storeBlurStrip writes
// for that unit when it is not solid.
template <class D, class B>
void storeStripUnit(DataChannel& dst, BoxBlurBuffers<B>& buffers, const StripColumn& col, int k, int rowLength,
                    const IPoint& offset, const IRect& clip, bool clamp)
{
    const IRect r = stripDestRect(col, offset, clip, kTile * k, kTile * k + col.rowsOf(k));
    if (r.isEmpty())
        return;
    const int64_t x0 = int64_t(col.rect.top) - offset.y;
    const int64_t y0 = int64_t(col.rect.left) - offset.x;
    writeStripRect<D>(dst, nullptr, buffers, r, int((r.top - y0) * rowLength + (r.left - x0)), rowLength, clamp);
}

// Writes one transposed strip (strip B, rows of rowLength floats) as a row of
// destination tiles: solid units as fills of their value, the others in runs
// through writeStripRect.
template <class D, class B>
void storeBlurStrip(DataChannel& dst, const DataChannel* dstAlpha, BoxBlurBuffers<B>& buffers,
                    const StripColumn& col, int rowLength, const IPoint& offset, const IRect& clip, bool clamp)
{
    const std::vector<float>& values = *col.values;
    const int64_t x0 = int64_t(col.rect.top) - offset.y;  // destination x of strip row 0
    const int64_t y0 = int64_t(col.rect.left) - offset.x; // destination y of strip column 0
    const int wc = col.rect.width();
    auto destRect = [&](int fromRow, int toRow) { return stripDestRect(col, offset, clip, fromRow, toRow); };
    auto positionOf = [&](const IRect& r) { return int((r.top - y0) * rowLength + (r.left - x0)); };

    int runStart = -1;
    auto flushRun = [&](int end) {
        if (runStart < 0)
            return;
        const IRect r = destRect(kTile * runStart, std::min(col.rect.height(), kTile * end));
        if (!r.isEmpty())
            writeStripRect<D>(dst, dstAlpha, buffers, r, positionOf(r), rowLength, clamp);
        runStart = -1;
    };
    for (int k = 0; k < col.units; ++k) {
        if (!buffers.flags2[size_t(k)]) {
            if (runStart < 0)
                runStart = k;
            continue;
        }
        const int r0 = kTile * k, r1 = r0 + col.rowsOf(k);
        float v = values[size_t(k)];
        const IRect r = destRect(r0, r1);
        if (dstAlpha && !r.isEmpty()) {
            float alpha = 0.0f;
            if (!dstAlpha->isUniform(r, &alpha)) {
                // The alpha varies over the tile: write its constant through
                // the per-sample division.
                for (int j = 0; j < wc; ++j)
                    std::fill_n(buffers.stripB.data() + ptrdiff_t(j) * rowLength + r0, r1 - r0, v);
                if (runStart < 0)
                    runStart = k;
                continue;
            }
            if (std::fabs(alpha) > 1e-6f)
                v = v / alpha;
        }
        flushRun(k);
        if (!r.isEmpty()) {
            const D value = storeSample<D>(v, clamp);
            dst.fillRect(r, &value);
        }
    }
    flushRun(col.units);
}

} // namespace

template <class S, class D>
void blurStripPass(const DataChannel* src, DataChannel* dst, const DataChannel* srcAlpha, const DataChannel* dstAlpha,
                   const FastGaussBlur::Axis& axis, BoxBlurBuffers<StripBufferType<S, D>>& buffers,
                   const IRect& region, const IRect& clip, const IRect& bounds, const IPoint& offset,
                   ProgressData* progress, bool clamp)
{
    if (!src || !dst || src->elementType() != elementCodeOf<S>() || dst->elementType() != elementCodeOf<D>())
        return;
    if (srcAlpha && (srcAlpha->elementType() != elementCodeOf<S>() || !srcAlpha->rect().contains(src->rect())))
        return;
    if (dstAlpha && (dstAlpha->elementType() != ElementType::Float || !dstAlpha->rect().contains(dst->rect())))
        return;
    const IRect valid = bounds.intersected(src->rect());
    const IRect area = region.intersected(valid);
    const IRect outClip = clip.intersected(dst->rect());
    if (area.isEmpty() || outClip.isEmpty())
        return;
    if (progress && progress->isCanceled())
        return;

    const IRect tiles = tilesOf(area);
    const int h4 = roundUp4(valid.height());
    const size_t stripNeed = size_t(kTile) * size_t(h4);
    if (buffers.stripA.size() < stripNeed || buffers.stripB.size() < stripNeed || buffers.accumulators.size() < size_t(kTile))
        return; // buffers not built for these bounds
    if constexpr (!std::is_same_v<StripBufferType<S, D>, float>) {
        if (buffers.sampleA.size() < stripNeed || buffers.sampleB.size() < stripNeed)
            return;
    }
    // The transposed result rows lie rowLength floats apart: the column
    // height rounded up to four plus one cache line. A row length that is a
    // multiple of 4 KiB puts all 64 rows of a strip into one cache set, and
    // then every transposed store of the last pass, and every load of the
    // store after it, misses the cache.
    const int rowLength = h4 + 16;
    const size_t transposedNeed = size_t(kTile) * size_t(rowLength);
    for (auto* strip : {&buffers.stripA, &buffers.stripB})
        if (strip->size() < transposedNeed)
            strip->resize(transposedNeed);
    if constexpr (!std::is_same_v<StripBufferType<S, D>, float>) {
        if (buffers.sampleB.size() < transposedNeed)
            buffers.sampleB.resize(transposedNeed);
    }
    const size_t units = size_t(tiles.height());
    for (auto* f : {&buffers.flags1, &buffers.flags2, &buffers.flags3})
        if (f->size() < units)
            f->resize(units);
    std::vector<float> values(units);

    ProgressStage stage(progress);
    const int passes = axis.identity ? 1 : std::max(axis.passes, 1);
    if (progress)
        progress->setTotal(int(std::min<int64_t>(int64_t(passes) * tiles.width() * tiles.height(), INT_MAX)));

    const auto boxPass = hasSSE() ? &FastGaussBlur::boxPassSSE : &FastGaussBlur::boxPassFloat;
    float* acc = buffers.accumulators.data();

    // Columns without solid units run their passes together, unit by unit:
    // pass p computes unit k once pass p - 1 has computed every unit its
    // window reaches, so the units being worked on stay in the cache instead
    // of each pass streaming the whole column. Every pass keeps its own
    // running sums and intermediate strip and performs the same operations
    // on the same values as when the passes run one after the other. Such a
    // column is read unit by unit too and, without a destination alpha or a
    // progress record, stored unit by unit as the last pass completes it.
    const bool pipelined = !axis.identity && passes > 1;
    const bool storeEachUnit = !dstAlpha && !progress;
    // A float source reads its alpha into strip B, which the last pass fills
    // meanwhile: weighted columns are read whole before the passes.
    const bool readEachUnit = pipelined && !srcAlpha;
    const int lagUnits = int(std::min<int64_t>((int64_t(axis.radius) + kTile - 1) / kTile, int64_t(units)));
    AlignedVector<float> stageStrips, stageSums;
    if (pipelined) {
        stageStrips.resize(size_t(passes - 1) * stripNeed);
        stageSums.resize(size_t(passes) * kTile);
    }

    for (int c = tiles.left; c < tiles.right; ++c) {
        StripColumn col;
        col.rect = IRect{saturatedInt(int64_t(c) * kTile), saturatedInt(int64_t(tiles.top) * kTile),
                         saturatedInt(int64_t(c) * kTile + kTile), saturatedInt(int64_t(tiles.bottom) * kTile)}
                       .intersected(valid);
        if (col.rect.isEmpty())
            continue;
        const int hc = col.rect.height(), wc = col.rect.width();
        col.units = (hc + kTile - 1) / kTile;
        col.classify = col.rect.top == tiles.top * kTile;
        col.values = &values;
        const bool deferred = loadBlurStrip<S>(*src, srcAlpha, buffers, col, c, tiles.top, axis, readEachUnit);

        float* a = buffers.stripA.data();
        float* b = buffers.stripB.data();
        if (pipelined && std::none_of(buffers.flags2.begin(), buffers.flags2.begin() + col.units,
                                      [](bool solid) { return solid; })) {
            // Step s reads unit s (when deferred) and runs pass p on unit
            // s - readLead - p * lagUnits.
            const int readLead = deferred ? lagUnits : 0;
            const int steps = col.units + readLead + (passes - 1) * lagUnits;
            for (int step = 0; step < steps; ++step) {
                if (deferred && step < col.units) {
                    const IRect unit{col.rect.left, col.rect.top + kTile * step, col.rect.right,
                                     std::min(col.rect.bottom, col.rect.top + kTile * (step + 1))};
                    readStripRect<S>(*src, srcAlpha, buffers, unit, kTile * kTile * step);
                }
                for (int p = 0; p < passes; ++p) {
                    const int k = step - readLead - p * lagUnits;
                    if (k < 0 || k >= col.units)
                        continue;
                    const bool last = p == passes - 1;
                    const float* in = p == 0 ? a : stageStrips.data() + size_t(p - 1) * stripNeed;
                    float* out = last ? b : stageStrips.data() + size_t(p) * stripNeed;
                    float* sums = stageSums.data() + ptrdiff_t(p) * kTile;
                    if (k == 0)
                        FastGaussBlur::startAccumulators(in, sums, axis, 0, hc, roundUp4(wc), kTile);
                    boxPass(in, out, sums, axis, k, hc, wc, kTile, last ? rowLength : kTile, last);
                    if (last && storeEachUnit)
                        storeStripUnit<D>(*dst, buffers, col, k, rowLength, offset, outClip, clamp);
                    if (progress) {
                        if (progress->isCanceled())
                            return;
                        progress->step();
                    }
                }
            }
            if (!storeEachUnit)
                storeBlurStrip<D>(*dst, dstAlpha, buffers, col, rowLength, offset, outClip, clamp);
            continue;
        }
        if (deferred)
            readStripRect<S>(*src, srcAlpha, buffers, col.rect, 0);

        for (int p = 0; p < passes; ++p) {
            const bool last = p == passes - 1;
            const float* in = (p & 1) ? b : a;
            float* out = (p & 1) ? a : b;
            bool primed = false;
            for (int k = 0; k < col.units; ++k) {
                if (buffers.flags2[size_t(k)]) {
                    if (!last && !buffers.flags3[size_t(k)])
                        std::fill_n(out + ptrdiff_t(kTile) * kTile * k, ptrdiff_t(kTile) * col.rowsOf(k),
                                    values[size_t(k)]);
                } else if (axis.identity) {
                    transposeStrip(in, out, k, hc, wc, kTile, rowLength);
                } else {
                    if (!primed) {
                        FastGaussBlur::startAccumulators(in, acc, axis, kTile * k, hc, roundUp4(wc), kTile);
                        primed = true;
                    }
                    boxPass(in, out, acc, axis, k, hc, wc, kTile, last ? rowLength : kTile, last);
                }
                if (progress) {
                    if (progress->isCanceled())
                        return;
                    progress->step();
                }
            }
        }
        // An even pass count would leave the result in A; the store reads B.
        if (passes % 2 == 0)
            std::swap(buffers.stripA, buffers.stripB);
        storeBlurStrip<D>(*dst, dstAlpha, buffers, col, rowLength, offset, outClip, clamp);
    }
}

template <class T>
void gaussianBlurChannel(const DataChannel* src, DataChannel* dst, const float sigma[2], const IRect& rect,
                         const IRect& bounds, ProgressData* progress, bool clamp)
{
    if (!src || !dst || src->elementType() != elementCodeOf<T>() || dst->elementType() != elementCodeOf<T>())
        return;
    const float sx = sigma && !std::isnan(sigma[0]) ? sigma[0] : 0.0f;
    const float sy = sigma && !std::isnan(sigma[1]) ? sigma[1] : 0.0f;
    if (sx <= 0.0f && sy <= 0.0f) {
        if (src != dst)
            copyRect(*dst, *src, rect, IPoint{rect.left, rect.top});
        return;
    }
    const IRect valid = bounds.intersected(src->rect());
    if (valid.isEmpty())
        return;
    const IRect out = rect.intersected(valid).intersected(dst->rect());
    if (out.isEmpty())
        return;

    const FastGaussBlur params(3, sx, sy);
    const int64_t reachX = int64_t(params.x.passes) * params.x.radius;
    const int64_t reachY = int64_t(params.y.passes) * params.y.radius;
    const IRect first = IRect{saturatedInt(out.left - reachX), saturatedInt(out.top - reachY),
                              saturatedInt(out.right + reachX), saturatedInt(out.bottom + reachY)}
                            .intersected(valid);
    const IRect aligned = pixelsOf(tilesOf(first)).intersected(valid);

    // The intermediate holds the aligned area transposed.
    DataChannel temp(ISize{aligned.height(), aligned.width()}, ElementType::Float);
    const IRect tempRect = temp.rect();
    const IRect tempTiles = tilesOf(tempRect);
    const IRect flagTiles{0, 0, std::max(tilesOf(first).width(), tempTiles.width()),
                          std::max(tilesOf(first).height(), tempTiles.height())};
    BoxBlurBuffers<T> buffers(valid.size(), flagTiles);

    ProgressStage stage(progress);
    if (progress)
        progress->nextStage(0.5);
    blurStripPass<T, float>(src, &temp, nullptr, nullptr, params.y, buffers, first, tempRect, valid,
                            IPoint{aligned.left, aligned.top}, progress, false);
    if (progress) {
        if (progress->isCanceled())
            return;
        progress->nextStage(0.5);
    }
    blurStripPass<float, T>(&temp, dst, nullptr, nullptr, params.x, buffers, tempRect, out, tempRect,
                            IPoint{-aligned.top, -aligned.left}, progress, clamp);
}

#define PELOR_CHANNEL_GAUSS_BLUR(T)                                                                                   \
    template void gaussianBlurChannel<T>(const DataChannel*, DataChannel*, const float[2], const IRect&,             \
                                         const IRect&, ProgressData*, bool);                                         \
    template void blurStripPass<T, float>(const DataChannel*, DataChannel*, const DataChannel*, const DataChannel*,  \
                                          const FastGaussBlur::Axis&, BoxBlurBuffers<T>&, const IRect&, const IRect&, \
                                          const IRect&, const IPoint&, ProgressData*, bool);

PELOR_CHANNEL_GAUSS_BLUR(uint8_t)
PELOR_CHANNEL_GAUSS_BLUR(uint16_t)
PELOR_CHANNEL_GAUSS_BLUR(float)

template void blurStripPass<float, uint8_t>(const DataChannel*, DataChannel*, const DataChannel*, const DataChannel*,
                                            const FastGaussBlur::Axis&, BoxBlurBuffers<uint8_t>&, const IRect&,
                                            const IRect&, const IRect&, const IPoint&, ProgressData*, bool);
template void blurStripPass<float, uint16_t>(const DataChannel*, DataChannel*, const DataChannel*, const DataChannel*,
                                             const FastGaussBlur::Axis&, BoxBlurBuffers<uint16_t>&, const IRect&,
                                             const IRect&, const IRect&, const IPoint&, ProgressData*, bool);

#undef PELOR_CHANNEL_GAUSS_BLUR

} // namespace Pelor::DataStorage
