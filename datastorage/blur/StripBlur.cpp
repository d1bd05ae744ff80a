#include "datastorage/blur/BlurTiles.h"
#include "datastorage/blur/StripBlur.h"

#include "app/JobsPool.h"
#include "datastorage/core/ProgressData.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace Pelor::DataStorage {

namespace {

using namespace BlurTiles;

// Rows of a transposed strip: the clip height rounded up to a multiple of 4.
int paddedRows(int height) { return 4 * ((height - 1) / 4) + 4; }

// The tile rectangle of a region, at least one tile each way.
IRect regionTiles(const IRect& region)
{
    IRect t = tilesOf(region);
    if (t.right == t.left)
        t.right = t.left + 1;
    if (t.bottom == t.top)
        t.bottom = t.top + 1;
    return t;
}

// The pixel rectangle of tile column `strip`, rows of the tile rectangle.
IRect stripArea(int strip, const IRect& tiles)
{
    return {saturatedInt(int64_t(strip) * kTile), saturatedInt(int64_t(tiles.top) * kTile),
            saturatedInt(int64_t(strip) * kTile + kTile), saturatedInt(int64_t(tiles.bottom) * kTile)};
}

} // namespace

void gatherStrip(const ConstStridedPlane& source, const float* weights, const IRect& stripRect,
                 BoxBlurBuffers<float>& buffers, int strip, const IRect& tiles, float scale)
{
    IRect r = stripArea(strip, tiles).intersected(stripRect);
    if (r.isEmpty())
        return;
    // Never more rows than strip buffer A holds.
    r.bottom = saturatedInt(std::min<int64_t>(r.bottom, int64_t(r.top) + int64_t(buffers.stripA.size() / kTile)));
    float* out = buffers.stripA.data();
    const ptrdiff_t step = source.pixelStep;
    const int lanes = r.width();
    // The strip's rows lie a source row apart, each on another page of a
    // wide source: the rows kGatherAhead rows down are fetched early.
    constexpr int kGatherAhead = 8;
    for (int y = r.top; y < r.bottom; ++y) {
        float* row = out + ptrdiff_t(y - r.top) * kTile;
        const ptrdiff_t first = (ptrdiff_t(r.left) + ptrdiff_t(y) * source.rowStride) * step;
        const float* in = source.base + first;
        if (y + kGatherAhead < r.bottom) {
            const float* ahead = in + ptrdiff_t(kGatherAhead) * source.rowStride * step;
            const ptrdiff_t bytes = ptrdiff_t(lanes - 1) * step * ptrdiff_t(sizeof(float));
            for (ptrdiff_t b = 0; b <= bytes; b += 64)
                __builtin_prefetch(reinterpret_cast<const char*>(ahead) + b);
        }
        if (step == 1 && !weights) {
            std::memcpy(row, in, size_t(lanes) * sizeof(float));
        } else if (weights) {
            const float* w = weights + first;
            for (int i = 0; i < lanes; ++i)
                row[i] = in[i * step] * (w[i * step] / scale);
        } else {
            for (int i = 0; i < lanes; ++i)
                row[i] = in[i * step];
        }
    }
}

void scatterStrip(const StridedPlane& destination, const float* divisor, const BoxBlurBuffers<float>& buffers,
                  int strip, const IRect& tiles, int l4, float scale, const IPoint& offset, const IRect& destClip,
                  bool clamp)
{
    if (l4 <= 0)
        return;
    const int64_t ox = int64_t(kTile) * (offset.x / kTile);
    const int64_t oy = int64_t(kTile) * (offset.y / kTile);
    const int64_t x0 = int64_t(tiles.top) * kTile + oy;  // destination x of strip row 0
    const int64_t y0 = int64_t(strip) * kTile + ox;      // destination y of strip lane 0
    int64_t xEnd = int64_t(tiles.bottom) * kTile + oy;
    if (xEnd <= x0)
        return;
    // What stripB holds: 64 lanes of l4 rows.
    const int64_t lanes = std::min<int64_t>(kTile, int64_t(buffers.stripB.size() / size_t(l4)));
    xEnd = std::min(xEnd, x0 + l4);
    const int64_t xa = std::max<int64_t>(x0, destClip.left), xb = std::min<int64_t>(xEnd, destClip.right);
    const int64_t ya = std::max<int64_t>(y0, destClip.top), yb = std::min<int64_t>(y0 + lanes, destClip.bottom);
    if (xa >= xb || ya >= yb)
        return;
    const float* in = buffers.stripB.data();
    const ptrdiff_t step = destination.pixelStep;
    for (int64_t y = ya; y < yb; ++y) {
        const float* lane = in + (y - y0) * l4 + (xa - x0);
        float* out = destination.base + (xa + y * destination.rowStride) * step;
        const float* d = divisor ? divisor + xa + y * destination.rowStride : nullptr;
        if (step == 1 && !d && !clamp) {
            std::memcpy(out, lane, size_t(xb - xa) * sizeof(float));
            continue;
        }
        for (int64_t i = 0; i < xb - xa; ++i) {
            float v = lane[i];
            if (d) {
                const float q = d[i] / scale;
                if (std::fabs(q) > 1e-6f || std::isnan(q))
                    v = v / q;
            }
            if (clamp)
                v = std::clamp(v, 0.0f, 1.0f);
            out[i * step] = v;
        }
    }
}

namespace {

// What every strip of one pass shares.
struct StripPass {
    const ConstStridedPlane& source;
    const StridedPlane& destination;
    const float* weights;
    const float* divisor;
    const FastGaussBlur::Axis& axis;
    float scale;
    IRect tiles;
    IRect destClip;
    IRect sourceClip;
    IPoint offset;
    ProgressData* progress;
    bool clamp;
    int l4;
    // The transposed strip rows lie rowLength floats apart: l4 plus one
    // cache line. A row length that is a multiple of 4 KiB puts all 64 rows
    // of a strip into one cache set, and then every transposed store of the
    // last pass, and every load of the scatter after it, misses the cache.
    int rowLength;
    bool copyOnly;
    FastGaussBlur::BoxPass boxPass;
};

// The passes of one strip of `rows` rows and `lanes` lanes, run together
// tile row by tile row: pass p computes tile row t once pass p - 1 has
// computed every tile row its window reaches (`lag` rows further), so the
// rows being worked on stay in the cache instead of each pass streaming the
// whole strip. Every pass keeps its own running sums and output strip and
// performs the same operations on the same values as when the passes run one
// after the other; the last one writes transposed into B. False when
// cancelled.
bool runPassesTogether(const StripPass& pass, BoxBlurBuffers<float>& strips, AlignedVector<float>& sums,
                       AlignedVector<float>& stageStrips, int rows, int lanes)
{
    const FastGaussBlur::Axis& axis = pass.axis;
    const int tileRows = (rows + kTile - 1) / kTile;
    const int passes = axis.passes;
    const int lag = int(std::min<int64_t>((int64_t(axis.radius) + kTile - 1) / kTile, tileRows));
    // Stages lie two cache lines more than a strip apart: with strips of a
    // multiple of 4 KiB, a pass's loads from the stage before would match
    // its own recent stores in the address bits the processor compares
    // first, and wait for them.
    const size_t stageSize = size_t(kTile) * size_t(pass.l4) + 32;
    if (stageStrips.size() < size_t(passes - 1) * stageSize)
        stageStrips.resize(size_t(passes - 1) * stageSize);
    const int steps = tileRows + (passes - 1) * lag;
    for (int step = 0; step < steps; ++step) {
        for (int p = 0; p < passes; ++p) {
            const int t = step - p * lag;
            if (t < 0 || t >= tileRows)
                continue;
            const bool last = p == passes - 1;
            const float* in = p == 0 ? strips.stripA.data() : stageStrips.data() + size_t(p - 1) * stageSize;
            float* out = last ? strips.stripB.data() : stageStrips.data() + size_t(p) * stageSize;
            float* runningSums = sums.data() + ptrdiff_t(p) * kTile;
            if (t == 0)
                FastGaussBlur::startAccumulators(in, runningSums, axis, 0, rows, lanes, kTile);
            pass.boxPass(in, out, runningSums, axis, t, rows, lanes, kTile, last ? pass.rowLength : kTile, last);
            if (pass.progress) {
                if (pass.progress->isCanceled())
                    return false;
                pass.progress->step();
            }
        }
    }
    return true;
}

// Strips [first, end) with the strip buffers and running sums given:
// gathered, blurred (or only transposed) and scattered to the destination.
void blurStrips(const StripPass& pass, int first, int end, BoxBlurBuffers<float>& strips, AlignedVector<float>& sums)
{
    // The outputs of the passes before the last; the running sums of every
    // pass go to `sums`.
    AlignedVector<float> stageStrips;
    if (!pass.copyOnly && sums.size() < size_t(pass.axis.passes) * kTile)
        sums.resize(size_t(pass.axis.passes) * kTile);
    const int64_t ox = int64_t(kTile) * (pass.offset.x / kTile), oy = int64_t(kTile) * (pass.offset.y / kTile);
    for (int s = first; s < end; ++s) {
        const IRect strip = stripArea(s, pass.tiles).intersected(pass.sourceClip);
        const int rows = strip.height(), lanes = strip.width();
        if (rows <= 0 || lanes <= 0)
            continue;
        gatherStrip(pass.source, pass.weights, strip, strips, s, pass.tiles, pass.scale);
        if (pass.copyOnly) {
            const int tileRows = (rows + kTile - 1) / kTile;
            for (int t = 0; t < tileRows; ++t)
                transposeStrip(strips.stripA.data(), strips.stripB.data(), t, rows, lanes, kTile, pass.rowLength);
        } else if (!runPassesTogether(pass, strips, sums, stageStrips, rows, lanes)) {
            return;
        }
        // Only what the strip holds is written: lanes and rows beyond the
        // source clip would carry another strip's values.
        const IRect held{saturatedInt(strip.top + oy), saturatedInt(strip.left + ox), saturatedInt(strip.bottom + oy),
                         saturatedInt(strip.right + ox)};
        scatterStrip(pass.destination, pass.divisor, strips, s, pass.tiles, pass.rowLength, pass.scale, pass.offset,
                     pass.destClip.intersected(held), pass.clamp);
    }
}

} // namespace

void blurStripPass(const ConstStridedPlane& source, const StridedPlane& destination, const float* weights,
                   const float* divisor, const FastGaussBlur::Axis& axis, BoxBlurBuffers<float>& buffers, float scale,
                   AlignedVector<float>& accumulators, const IRect& sourceRegion, const IRect& destClip,
                   const IRect& sourceClip, const IPoint& offset, ProgressData* progress, bool clamp, unsigned workers)
{
    ProgressStage stage(progress);
    const IRect tiles = regionTiles(sourceRegion);
    const int l4 = paddedRows(sourceClip.height());
    if (buffers.stripA.size() < size_t(kTile) * size_t(l4) || buffers.stripB.size() < size_t(kTile) * size_t(l4) ||
        accumulators.size() < size_t(kTile))
        throw std::invalid_argument("blurStripPass: strip buffers smaller than the source clip needs");
    if (int64_t(sourceClip.left) > int64_t(tiles.left) * kTile || int64_t(sourceClip.top) > int64_t(tiles.top) * kTile)
        throw std::invalid_argument("blurStripPass: source clip starts inside the region's first tile");
    const StripPass pass{source, destination, weights, divisor, axis, scale, tiles, destClip, sourceClip, offset,
                         progress, clamp, l4, l4 + 16, axis.identity || axis.passes < 1,
                         FastGaussBlur::selectBoxPass()};
    for (auto* strip : {&buffers.stripA, &buffers.stripB})
        if (strip->size() < size_t(kTile) * size_t(pass.rowLength))
            strip->resize(size_t(kTile) * size_t(pass.rowLength));

    if (progress) {
        if (progress->isCanceled())
            return;
        const int64_t columns = int64_t(tiles.right) - tiles.left, rows = int64_t(tiles.bottom) - tiles.top;
        progress->setTotal(columns > 0 && rows > 0 ? int(std::min<int64_t>(columns * rows, INT_MAX)) : 0);
    }

    const int64_t stripCount = int64_t(tiles.right) - tiles.left;
    if (workers <= 1 || stripCount < 2) {
        blurStrips(pass, tiles.left, tiles.right, buffers, accumulators);
        return;
    }
    // The strips are independent: each worker takes a run of them with strip
    // buffers of its own (the first run the caller's), every strip computed
    // as above.
    parallel_for(0, unsigned(stripCount), [&](unsigned from, unsigned to) {
        const int first = saturatedInt(int64_t(tiles.left) + from), end = saturatedInt(int64_t(tiles.left) + to);
        if (from == 0) {
            blurStrips(pass, first, end, buffers, accumulators);
            return;
        }
        BoxBlurBuffers<float> own({0, 0}, IRect());
        own.stripA.resize(size_t(kTile) * size_t(pass.rowLength));
        own.stripB.resize(size_t(kTile) * size_t(pass.rowLength));
        AlignedVector<float> sums(size_t(std::max(axis.passes, 1)) * kTile);
        blurStrips(pass, first, end, own, sums);
    }, 1, workers);
}

void blurChannelTwoPass(const float* sourceBase, float* destinationBase, int sourceRowStride, int destinationRowStride,
                        int sourcePixelStep, int destinationPixelStep, const float* weights, const float* divisor,
                        float* scratch, const FastGaussBlur& params, BoxBlurBuffers<float>& buffers,
                        const IRect& outputRect, const IRect& imageRect, ProgressData* progress, bool clamp,
                        unsigned workers)
{
    ProgressStage stage(progress);
    const IRect output = outputRect.intersected(imageRect);
    if (output.isEmpty())
        return;

    // The area the output needs: every box pass reaches `radius` further.
    const int64_t reachX = int64_t(params.x.passes) * params.x.radius;
    const int64_t reachY = int64_t(params.y.passes) * params.y.radius;
    const IRect needed = IRect{saturatedInt(output.left - reachX), saturatedInt(output.top - reachY),
                               saturatedInt(output.right + reachX), saturatedInt(output.bottom + reachY)}
                             .intersected(imageRect);
    // Aligned to whole tiles, then cut to the image.
    const IRect tiles = regionTiles(needed);
    const IRect aligned = IRect{saturatedInt(int64_t(tiles.left) * kTile), saturatedInt(int64_t(tiles.top) * kTile),
                                saturatedInt(int64_t(tiles.right) * kTile), saturatedInt(int64_t(tiles.bottom) * kTile)}
                              .intersected(imageRect);
    if (aligned.isEmpty())
        return;

    // The scratch holds the aligned area transposed.
    const StridedPlane transposed{scratch, aligned.height(), 1};
    const IRect scratchExtent{0, 0, aligned.height(), aligned.width()};

    if (progress) {
        if (progress->isCanceled())
            return;
        progress->nextStage(0.5);
    }
    blurStripPass({sourceBase, sourceRowStride, sourcePixelStep}, transposed, weights, nullptr, params.y, buffers, 1.0f,
                  buffers.accumulators, needed, scratchExtent, imageRect, {-aligned.left, -aligned.top}, progress,
                  false, workers);

    if (progress) {
        if (progress->isCanceled())
            return;
        progress->nextStage(0.5);
    }
    blurStripPass({scratch, aligned.height(), 1}, {destinationBase, destinationRowStride, destinationPixelStep},
                  nullptr, divisor, params.x, buffers, 1.0f, buffers.accumulators, scratchExtent, output,
                  scratchExtent, {aligned.top, aligned.left}, progress, clamp, workers);
}

} // namespace Pelor::DataStorage
