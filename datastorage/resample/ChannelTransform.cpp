/*
 * Resamples one channel through a destination-to-source transform by nearest, bilinear or bicubic
 * sampling. run settles the plain cases (no inverse, no overlap, uniform source), otherwise fills
 * the target with the background and hands it tile by tile to a TileWalker. The walker reads the
 * source patch a tile needs, averages it in boxes when the image shrinks by two or more, and
 * samples it; pixels it skips keep the background. Bilinear tiles run in parallel, each task with
 * its own Scratch, the other kinds on the calling thread. Cancelling during the walk leaves the
 * target partly done and returns false.
 */
#include "datastorage/resample/ChannelTransform.h"

#include "app/JobsPool.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/conversions/SampleConversion.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/resample/TransformRows.h"
#include "datastorage/warp/ProjectedBounds.h"
#include "datastorage/warp/ReduceBlocks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Pelor::DataStorage {

// Names of this file, apart from those of the files it is compiled with.
namespace ChannelTransformDetail {
namespace {

// Tied to the shifts by 6 and the + 63 roundings in run, and used as a bit mask, so it cannot be
// changed here alone.
constexpr int kTile = 64;
// The tolerance of the affine tests: the single-precision 1e-6.
constexpr double kEps = double(1e-6f);

enum class Kind { Nearest, Bilinear, Bicubic };

// True when equal steps in the destination are equal steps in the source. nearest relies on this
// to add increments instead of mapping each pixel, and run to use one footprint for the whole
// image.
bool perspectiveFree(const DAffineTransform& m)
{
    return std::fabs(m.m13) <= kEps && std::fabs(m.m23) <= kEps;
}

// Progress counts in int, so an area beyond INT_MAX is reported as INT_MAX.
int clampedArea(const IRect& r)
{
    return int(std::min<int64_t>(r.area(), INT_MAX));
}

// The two pieces of the cubic convolution kernel (a = -0.75), as written:
// distances up to 1 and from 1 to 2.
inline float cubicInner(float t)
{
    // Gives 1 at distance 0 and 0 at distance 1, where cubicOuter also gives 0, so the two pieces
    // join.
    return ((1.25f * t + 0.75f) - 3.0f) * t * t + 1.0f;
}
inline float cubicOuter(float t)
{
    return ((t - 5.0f) * -0.75f * t - 6.0f) * t + 3.0f;
}

// The share of a footprint F centred on p that lies on 0 .. size; a
// footprint that vanishes counts as lying wholly on the source.
inline float axisCoverage(double p, double f, float size)
{
    // Written as a negation so that a NaN footprint takes this way out as well.
    if (!(f > kEps))
        return 1.0f;
    // For size 100, p = 99.75 and f = 1, the footprint reaches from 99.25 to 100.25; a quarter
    // lies outside and the result is 0.75.
    const float lo = float(p - f / 2), hi = float(p + f / 2);
    float out = 0.0f;
    if (hi > size)
        out = float(double(hi - size) / f);
    else if (lo < 0.0f)
        out = float(double(0.0f - lo) / f);
    return std::clamp(1.0f - out, 0.0f, 1.0f);
}

// Only a tile lying wholly in the target may go through fillTile, which would otherwise overwrite
// pixels outside the requested rectangle; a clipped tile is filled as a rectangle.
template <class T>
void fillTileRect(DataChannel& dst, const IRect& tileRect, int tx, int ty, T value)
{
    const IRect square{tx * kTile, ty * kTile, tx * kTile + kTile, ty * kTile + kTile};
    if (tileRect == square)
        dst.fillTile(dst.tileNumber(tx, ty), &value);
    else
        dst.fillRect(tileRect, &value);
}

// What one call shares with its tile walks (read only while they run).
template <class T>
struct Frame {
    const DataChannel& src;
    DataChannel& dst;
    IRect srcRect;
    // The requested rectangle clipped to the destination; run sets it before a tile is walked.
    IRect rect;
    // m leads from destination to source and is used to sample; inv, set by run, leads back and
    // serves the bounds and the scale.
    DAffineTransform m;
    DAffineTransform inv;
    ProgressData* progress;
    T background;
    Kind kind;
    bool clampToUnit = false;
    int srcW = 0, srcH = 0;
    // Interpolating kinds.
    int bx = 1, by = 1;
    // Set when bx or by exceeds 1: the patch is then averaged in boxes of bx by by source pixels
    // before sampling.
    bool boxing = false;
    bool perspective = false;
    // Source pixels covered by one destination pixel along each axis. With perspective this
    // varies, so interpolate measures it per pixel instead.
    double footX = 1.0, footY = 1.0;
};

// The scratch of one tile walk (one task of the bilinear kind).
template <class T>
struct Scratch {
    // Kept from tile to tile so that the buffers' memory is reused.
    std::vector<T> patch;
    std::vector<BoxSum<T>> boxSums;
    std::vector<BlockSum<T>> blockSums;
    DataChannel::TileReadWrite out;
};

template <class T>
class TileWalker {
public:
    // The writer is bound to the destination once; the destructor lets go of the tile it may still
    // hold, also when the walk stops early.
    TileWalker(const Frame<T>& f, Scratch<T>& s) : f_(f), s_(s) { s_.out.setChannel(&f.dst); }
    ~TileWalker() { s_.out.switchTo(-1); }

    // Processes one destination tile; false when the walk is to stop.
    bool tile(int tx, int ty);

private:
    void nearest(const IRect& t, T* out, const IRect& patch);
    void interpolate(const IRect& t, T* out, const IRect& patch, int gw, int gh, int stride);

    const Frame<T>& f_;
    Scratch<T>& s_;
};

// Returns false only on cancelling. A tile with no source pixels under it returns true and keeps
// the background run has filled in; its pixels still count as progress, so that the total is
// reached.
template <class T>
bool TileWalker<T>::tile(int tx, int ty)
{
    const IRect square{tx * kTile, ty * kTile, tx * kTile + kTile, ty * kTile + kTile};
    const IRect t = square.intersected(f_.rect);
    if (t.isEmpty())
        return true;
    const int pixels = clampedArea(t);
    auto advance = [&] {
        if (f_.progress)
            f_.progress->stepBy(pixels);
    };
    const IRect srcChannel = f_.src.rect();
    const IRect tileSrc = projectedBounds(t, f_.srcRect, f_.m, f_.inv);
    if (!tileSrc.intersects(srcChannel)) {
        advance();
        return true;
    }
    // The patch: the tile's source area with the kind's margin, aligned to
    // whole boxes when boxing.
    int64_t l, r, tp, b;
    // The bounds are 64-bit because a projected edge plus its margin, which is multiplied by the
    // box size, may not fit an int.
    if (f_.kind == Kind::Nearest) {
        l = int64_t(tileSrc.left) - 1, r = int64_t(tileSrc.right) + 1;
        tp = int64_t(tileSrc.top) - 1, b = int64_t(tileSrc.bottom) + 1;
    } else {
        const int margin = f_.kind == Kind::Bilinear ? 1 : 2;
        l = int64_t(tileSrc.left) - int64_t(margin) * f_.bx, r = int64_t(tileSrc.right) + int64_t(margin) * f_.bx;
        tp = int64_t(tileSrc.top) - int64_t(margin) * f_.by, b = int64_t(tileSrc.bottom) + int64_t(margin) * f_.by;
        // Box edges are moved outwards to multiples of bx and by in source coordinates, so
        // neighbouring tiles average the same boxes and no seam shows. With bx = 4 and a bilinear
        // margin, source columns 10..21 become 6..25 and then 4..28. Negative edges are left, as
        // the clamp below turns them into 0.
        if (f_.boxing) {
            if (f_.bx > 1) {
                if (l > 0 && l % f_.bx)
                    l -= l % f_.bx;
                if (r > 0 && r % f_.bx)
                    r += f_.bx - r % f_.bx;
            }
            if (f_.by > 1) {
                if (tp > 0 && tp % f_.by)
                    tp -= tp % f_.by;
                if (b > 0 && b % f_.by)
                    b += f_.by - b % f_.by;
            }
        }
    }
    // Tested before clamping. A patch reaching over the source's edge may need blending with the
    // background, so a uniform colour inside it does not settle the tile.
    const bool inside = l >= 0 && tp >= 0 && r <= srcChannel.right && b <= srcChannel.bottom;
    const IRect patch{int(std::clamp<int64_t>(l, 0, srcChannel.right)), int(std::clamp<int64_t>(tp, 0, srcChannel.bottom)),
                      int(std::clamp<int64_t>(r, 0, srcChannel.right)), int(std::clamp<int64_t>(b, 0, srcChannel.bottom))};
    if (inside) {
        T value{};
        if (f_.src.isUniform(patch, &value)) {
            fillTileRect(f_.dst, t, tx, ty, value);
            advance();
            return true;
        }
    }
    const int w = patch.width(), h = patch.height();
    if (w <= 0 || h <= 0) {
        advance();
        return true;
    }
    s_.patch.resize(size_t(w) * size_t(h));
    // The copy stays on this thread; bilinear tiles are already spread over several tasks.
    getData(f_.src, patch, s_.patch.data(), unsigned(size_t(w) * sizeof(T)), CopyThreads::Caller);
    int gw = w, gh = h, stride = w;
    if (f_.boxing) {
        // Rounded up, so a partial box at the end counts: 10 columns in boxes of 4 give 3.
        gw = int((int64_t(w) + f_.bx - 1) / f_.bx);
        gh = int((int64_t(h) + f_.by - 1) / f_.by);
        // boxReduce packs its result into rows of gw samples, so the stride shrinks with it. After
        // reduceBlocks the rows are still read w samples apart.
        if (f_.kind == Kind::Bilinear) {
            boxReduce(f_.bx, f_.by, w, h, s_.patch.data(), s_.boxSums);
            stride = gw;
        } else {
            reduceBlocks(f_.bx, f_.by, w, h, s_.patch.data(), s_.blockSums, 1);
        }
    }
    s_.out.switchTo(f_.dst.tileNumber(tx, ty));
    T* out = static_cast<T*>(s_.out.data());
    if (out) {
        if (f_.kind == Kind::Nearest)
            nearest(t, out, patch);
        else
            interpolate(t, out, patch, gw, gh, stride);
    }
    s_.out.switchTo(-1);
    if (f_.progress) {
        // Asked once per tile, after its pixels are written, so a cancelled walk ends on a whole
        // tile.
        if (f_.progress->isCanceled())
            return false;
        f_.progress->stepBy(pixels);
    }
    return true;
}

template <class T>
void TileWalker<T>::nearest(const IRect& t, T* out, const IRect& patch)
{
    const DAffineTransform& m = f_.m;
    const int w = t.width(), h = t.height();
    const int pw = patch.width();
    const T* in = s_.patch.data();
    // The tile's own origin, not the clipped rectangle's: for t.left = 70 it is 64, and column 70
    // is written at position 6 of the row.
    const int tileLeft = t.left & ~(kTile - 1), tileTop = t.top & ~(kTile - 1);
    // Writes the source pixel whose index is nearest; a position that rounds to outside the patch
    // leaves the background in place.
    auto put = [&](int x, int y, double px, double py) {
        int i = 0, j = 0;
        if (TransformRows::roundedIndex(px, patch.left, patch.right, i) &&
            TransformRows::roundedIndex(py, patch.top, patch.bottom, j))
            out[(y - tileTop) * kTile + (x - tileLeft)] = in[ptrdiff_t(j - patch.top) * pw + (i - patch.left)];
    };
    // Maps the centres of three corner pixels and walks between them with constant steps. At scale
    // 2 on a full tile starting at 0, the first and last columns map to 1 and 127, or 0.5 and
    // 126.5 as indices, so the step is 126 / 63 = 2.
    if (perspectiveFree(m)) {
        double x00, y00, x10, y10, x01, y01;
        m.map(t.left + 0.5, t.top + 0.5, x00, y00);
        m.map(t.right - 1 + 0.5, t.top + 0.5, x10, y10);
        m.map(t.left + 0.5, t.bottom - 1 + 0.5, x01, y01);
        // From pixel centres to indices: the centre of source pixel 0 lies at 0.5.
        x00 -= 0.5, y00 -= 0.5, x10 -= 0.5, y10 -= 0.5, x01 -= 0.5, y01 -= 0.5;
        // A tile part one pixel wide has no second corner to step to, and w - 1 would be a
        // division by zero.
        const double cx = w < 2 ? 0.0 : (x10 - x00) / (w - 1), cy = w < 2 ? 0.0 : (y10 - y00) / (w - 1);
        const double rx = h < 2 ? 0.0 : (x01 - x00) / (h - 1), ry = h < 2 ? 0.0 : (y01 - y00) / (h - 1);
        double rowX = x00, rowY = y00;
        for (int y = t.top; y < t.bottom; ++y, rowX += rx, rowY += ry) {
            double px = rowX, py = rowY;
            for (int x = t.left; x < t.right; ++x, px += cx, py += cy)
                put(x, y, px, py);
        }
    } else {
        for (int y = t.top; y < t.bottom; ++y)
            for (int x = t.left; x < t.right; ++x) {
                double px, py;
                m.map(x + 0.5, y + 0.5, px, py);
                put(x, y, px - 0.5, py - 0.5);
            }
    }
}

// Samples a patch of gw by gh values, either source pixels or box averages. Samples are read as
// scaled floats, and pixels near the source's edge are blended with the background by the share of
// their footprint that lies outside.
template <class T>
void TileWalker<T>::interpolate(const IRect& t, T* out, const IRect& patch, int gw, int gh, int stride)
{
    const DAffineTransform& m = f_.m;
    const bool cubic = f_.kind == Kind::Bicubic;
    const T* grid = s_.patch.data();
    const int tileLeft = t.left & ~(kTile - 1), tileTop = t.top & ~(kTile - 1);
    const double bx = f_.bx, by = f_.by;
    const double lowX = -bx, lowY = -by, highX = f_.srcW + bx, highY = f_.srcH + by;
    const float sizeX = float(f_.srcW), sizeY = float(f_.srcH);
    const float background = sampleToScaledFloat(f_.background);
    auto sample = [&](int i, int j) { return sampleToScaledFloat(grid[ptrdiff_t(j) * stride + i]); };
    for (int y = t.top; y < t.bottom; ++y)
        for (int x = t.left; x < t.right; ++x) {
            double px, py;
            m.map(x + 0.5, y + 0.5, px, py);
            // Points more than one box beyond the source keep the background. The negated form
            // rejects a NaN position too, before it reaches the conversion to int.
            if (!(px >= lowX && px <= highX && py >= lowY && py <= highY))
                continue;
            // Position in the patch's grid, whose integer part names the sample and whose fraction
            // gives the weights. Without boxing, px = 10.75 and patch.left = 4 give u = 6.25, so i
            // = 6 and fx = 0.25.
            const float u = float((px - 0.5 - patch.left) / bx), v = float((py - 0.5 - patch.top) / by);
            const int i = int(std::floor(u)), j = int(std::floor(v));
            const float fx = u - float(i), fy = v - float(j);
            if (i < -1 || i > gw || j < -1 || j > gh)
                continue;
            // True when every sample the kernel touches exists, so the indices need no clamping: i
            // - 1 to i + 2 for bicubic, i and i + 1 for bilinear. The edge blending is skipped as
            // well.
            const bool interior =
                cubic ? (i >= 1 && i <= gw - 3 && j >= 1 && j <= gh - 3) : (i >= 0 && i <= gw - 2 && j >= 0 && j <= gh - 2);
            float sum = 0.0f;
            if (cubic) {
                // Weights for the samples at i - 1 to i + 2 by their distance. For fx = 0.5 they
                // are -0.09375, 0.59375, 0.59375 and -0.09375, which add up to 1; the negative
                // ones let a result overshoot the range of its samples.
                const float wx[4] = {cubicOuter(1.0f + fx), cubicInner(fx), cubicInner(1.0f - fx), cubicOuter(2.0f - fx)};
                const float wy[4] = {cubicOuter(1.0f + fy), cubicInner(fy), cubicInner(1.0f - fy), cubicOuter(2.0f - fy)};
                for (int b = 0; b < 4; ++b) {
                    const int row = interior ? j - 1 + b : std::clamp(j - 1 + b, 0, gh - 1);
                    for (int a = 0; a < 4; ++a) {
                        const int col = interior ? i - 1 + a : std::clamp(i - 1 + a, 0, gw - 1);
                        sum += wx[a] * wy[b] * sample(col, row);
                    }
                }
            } else {
                int i0 = i, i1 = i + 1, j0 = j, j1 = j + 1;
                if (!interior) {
                    // Beyond the grid the edge sample is repeated; the coverage below then decides
                    // how much of it is seen.
                    i0 = std::clamp(i, 0, gw - 1), i1 = std::clamp(i + 1, 0, gw - 1);
                    j0 = std::clamp(j, 0, gh - 1), j1 = std::clamp(j + 1, 0, gh - 1);
                }
                sum = (1.0f - fx) * (1.0f - fy) * sample(i0, j0) + fx * (1.0f - fy) * sample(i1, j0) +
                      (1.0f - fx) * fy * sample(i0, j1) + fx * fy * sample(i1, j1);
            }
            float result = sum;
            if (!interior) {
                double footX = f_.footX, footY = f_.footY;
                // The footprint is the distance to where the next pixel to the right and the next
                // one below map, capped at one source pixel.
                if (f_.perspective) {
                    double qx, qy;
                    m.map(x + 1.5, y + 0.5, qx, qy);
                    footX = std::min(1.0, std::hypot(qx - px, qy - py));
                    m.map(x + 0.5, y + 1.5, qx, qy);
                    footY = std::min(1.0, std::hypot(qx - px, qy - py));
                }
                // The shares of both axes multiply: a footprint with a quarter outside on each
                // axis keeps 0.75 * 0.75 = 0.5625 of the sample. One lying wholly inside gets 1
                // and is not changed, so failing the interior test alone does no harm.
                const float c = axisCoverage(px, footX, sizeX) * axisCoverage(py, footY, sizeY);
                result = c * sum + (1.0f - c) * background;
            }
            T& dst = out[(y - tileTop) * kTile + (x - tileLeft)];
            if constexpr (std::is_same_v<T, float>) {
                // Only the cubic weights can overshoot, so only that kind is limited to 0..1. A
                // NaN fails the first comparison and becomes 0.
                if (cubic && f_.clampToUnit)
                    result = result > 0.0f ? (result < 1.0f ? result : 1.0f) : 0.0f;
                dst = result;
            } else {
                dst = scaledFloatToSample<T>(result);
            }
        }
}

// Returns true when the work is done or there was none, false when it was cancelled. The uniform
// and no-overlap tests come first, as they answer for the whole rectangle with one fill.
template <class T>
bool run(Frame<T>& f, const IRect& dstRect)
{
    // The bilinear kind keeps its stage from the start; the others open it
    // once they sample.
    ProgressStage bilinearStage(f.kind == Kind::Bilinear ? f.progress : nullptr);
    const IRect rect = dstRect.isEmpty() ? dstRect : dstRect.intersected(f.dst.rect());
    if (rect.isEmpty())
        return true;
    f.rect = rect;
    const T background = f.background;
    // A transform that cannot be inverted gives a plain background and still counts as done.
    if (!resamplingInverse(f.m, f.inv)) {
        f.dst.fillRect(rect, &background);
        return true;
    }
    f.srcW = f.src.width(), f.srcH = f.src.height();
    const IRect srcChannel = f.src.rect();
    const IRect srcBox = projectedBounds(rect, f.srcRect, f.m, f.inv);
    if (!srcBox.intersects(srcChannel)) {
        f.dst.fillRect(rect, &background);
        return true;
    }
    if (srcChannel.contains(srcBox)) {
        T value{};
        if (f.src.isUniform(srcBox, &value)) {
            f.dst.fillRect(rect, &value);
            // Nothing is left to walk, so the stage is opened with a total of one and completed in
            // a single step.
            if (f.progress && f.kind != Kind::Bilinear) {
                ProgressStage stage(f.progress);
                f.progress->setTotal(1);
                f.progress->step();
            }
            return true;
        }
    }
    if (f.kind != Kind::Nearest) {
        if (!perspectiveFree(f.m)) {
            f.perspective = true;
        } else {
            double sx = 0, sy = 0;
            // The scale of the inverse is destination pixels per source pixel, so its reciprocal
            // is the footprint. Shrinking to 0.4 gives 1 / 0.4 = 2.5 and boxes of 2; doubling
            // gives 0.5, which the clamp raises to boxes of 1, that is, no boxing.
            projectiveScaleAtOrigin(f.inv, sx, sy);
            f.footX = std::fabs(sx) <= kEps ? 1.0 : 1.0 / sx;
            f.footY = std::fabs(sy) <= kEps ? 1.0 : 1.0 / sy;
            // Boxes beyond the source's size average the same one block.
            f.bx = int(std::clamp(std::trunc(std::fabs(f.footX)), 1.0, double(std::max(f.srcW, 1))));
            f.by = int(std::clamp(std::trunc(std::fabs(f.footY)), 1.0, double(std::max(f.srcH, 1))));
            f.boxing = f.bx > 1 || f.by > 1;
        }
    }
    ProgressStage stage(f.kind == Kind::Bilinear ? nullptr : f.progress);
    if (f.progress)
        f.progress->setTotal(clampedArea(rect));
    // Has to precede the walk: the walker leaves a pixel alone when it maps outside the source and
    // counts on the background being there.
    f.dst.fillRect(rect, &background);

    const int tx0 = rect.left >> 6, ty0 = rect.top >> 6;
    const int tx1 = (rect.right + 63) >> 6, ty1 = (rect.bottom + 63) >> 6;
    const int cols = tx1 - tx0, rows = ty1 - ty0;
    if (f.kind != Kind::Bilinear) {
        Scratch<T> scratch;
        TileWalker<T> walker(f, scratch);
        for (int ty = ty0; ty < ty1; ++ty)
            for (int tx = tx0; tx < tx1; ++tx)
                if (!walker.tile(tx, ty))
                    return false;
        return true;
    }
    const Frame<T>& shared = f;
    // Tiles are numbered row by row: with 3 columns, number 7 is column 1 of row 2. Each number is
    // one tile, so no two tasks write the same one.
    parallel_for(
        0, unsigned(cols) * unsigned(rows),
        [&shared, tx0, ty0, cols](unsigned from, unsigned to) {
            Scratch<T> scratch;
            TileWalker<T> walker(shared, scratch);
            // Ends this task only; the others notice the cancelling at their own next tile, and
            // the return below reads the flag for them all.
            for (unsigned i = from; i < to; ++i)
                if (!walker.tile(tx0 + int(i % unsigned(cols)), ty0 + int(i / unsigned(cols))))
                    return;
        },
        1, hardware_threads);
    return !(f.progress && f.progress->isCanceled());
}

template <class T>
bool transformKind(Kind kind, const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                   const DAffineTransform& dstToSrc, ProgressData* progress, T background, bool clampToUnit)
{
    // Filled by position, so the order must follow Frame's members. The empty rectangle and the
    // identity transform hold the places of rect and inv until run computes them.
    Frame<T> f{src, dst, srcRect, IRect(), dstToSrc, DAffineTransform(), progress, background, kind};
    f.clampToUnit = clampToUnit;
    return run(f, dstRect);
}

} // namespace
} // namespace ChannelTransformDetail

namespace CT = ChannelTransformDetail;

// Refuses a transform whose determinant is not finite or at most 1e-14 in size, and then leaves
// inverse untouched; otherwise invertTransform decides.
bool resamplingInverse(const DAffineTransform& m, DAffineTransform& inverse)
{
    const double det = m.m11 * (m.m22 * m.m33 - m.m23 * m.m32) - m.m12 * (m.m21 * m.m33 - m.m23 * m.m31) +
                       m.m13 * (m.m21 * m.m32 - m.m22 * m.m31);
    if (!std::isfinite(det) || std::fabs(det) <= 1e-14)
        return false;
    return invertTransform(m, inverse);
}

// Replaces data by the means of its bx by by boxes, packed from the front into rows of gw values.
// The sums are complete before the first mean is written, which is what makes working in place
// possible.
template <class T>
void boxReduce(int bx, int by, int w, int h, T* data, std::vector<BoxSum<T>>& sums)
{
    bx = std::max(bx, 1);
    by = std::max(by, 1);
    if (w <= 0 || h <= 0 || !data)
        return;
    const int gw = int((int64_t(w) + bx - 1) / bx), gh = int((int64_t(h) + by - 1) / by);
    sums.assign(size_t(gw) * size_t(gh), BoxSum<T>(0));
    // Box by box along each row: every sum takes its samples in row order,
    // as a float sum must for its rounding (integer sums are exact).
    for (int r = 0; r < h; ++r) {
        const T* row = data + ptrdiff_t(r) * w;
        BoxSum<T>* s = sums.data() + size_t(r / by) * size_t(gw);
        if (bx == 1) {
            for (int q = 0; q < w; ++q)
                s[q] += BoxSum<T>(row[q]);
            continue;
        }
        // Adding pairs first would change how a float sum rounds, so only the integer types take
        // this path.
        if (bx == 2 && !std::is_same_v<T, float>) {
            const int pairs = w / 2;
            for (int k = 0; k < pairs; ++k)
                s[k] += BoxSum<T>(row[2 * k]) + BoxSum<T>(row[2 * k + 1]);
            if (w % 2)
                s[pairs] += BoxSum<T>(row[w - 1]);
            continue;
        }
        for (int k = 0, q = 0; k < gw; ++k) {
            // The last box ends with the row; the 64-bit sum keeps q + bx from overflowing for
            // very large boxes.
            const int end = int(std::min<int64_t>(w, int64_t(q) + bx));
            BoxSum<T>& sum = s[k];
            for (; q < end; ++q)
                sum += BoxSum<T>(row[q]);
        }
    }
    // Boxes cut off at the right or bottom are divided by the samples they really hold. For 10 x 6
    // samples in boxes of 4 x 4, the grid is 3 x 2, and the last box holds 2 x 2 = 4 samples
    // instead of 16.
    const int rw = w % bx, rh = h % by;
    for (int l = 0; l < gh; ++l)
        for (int k = 0; k < gw; ++k) {
            const int64_t cols = (rw > 0 && k == gw - 1) ? rw : bx;
            const int64_t count = cols * ((rh > 0 && l == gh - 1) ? rh : by);
            const BoxSum<T> sum = sums[size_t(l) * size_t(gw) + size_t(k)];
            if constexpr (std::is_same_v<T, float>)
                data[ptrdiff_t(l) * gw + k] = sum / float(count);
            else
                data[ptrdiff_t(l) * gw + k] = T(truncatedMean(sum, uint64_t(count)));
        }
}

template <class T>
bool nearestTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                      const DAffineTransform& dstToSrc, ProgressData* progress, T background)
{
    return CT::transformKind(CT::Kind::Nearest, src, dst, srcRect, dstRect, dstToSrc, progress, background, false);
}

template <class T>
bool bilinearTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                       const DAffineTransform& dstToSrc, ProgressData* progress, T background)
{
    return CT::transformKind(CT::Kind::Bilinear, src, dst, srcRect, dstRect, dstToSrc, progress, background, false);
}

// clampToUnit has an effect on float samples only; the integer types go through
// scaledFloatToSample either way.
template <class T>
bool bicubicTransform(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                      const DAffineTransform& dstToSrc, ProgressData* progress, T background, bool clampToUnit)
{
    return CT::transformKind(CT::Kind::Bicubic, src, dst, srcRect, dstRect, dstToSrc, progress, background, clampToUnit);
}

// Kind 1 is bilinear, 2 is bicubic with float results limited to 0..1, and other values mean
// nearest. The background is 0. Channels of different element types, or of a type not listed
// below, return with dst untouched, and a cancelled run is not reported to the caller.
void transformChannel(const DataChannel& src, DataChannel& dst, const IRect& srcRect, const IRect& dstRect,
                      const DAffineTransform& dstToSrc, int kind, ProgressData* progress)
{
    const int type = src.elementType();
    if (dst.elementType() != type)
        return;
    // The argument carries both the sample type, through decltype, and the background value.
    auto dispatch = [&](auto zero) {
        using T = decltype(zero);
        if (kind == 1)
            bilinearTransform<T>(src, dst, srcRect, dstRect, dstToSrc, progress, zero);
        else if (kind == 2)
            bicubicTransform<T>(src, dst, srcRect, dstRect, dstToSrc, progress, zero, true);
        else
            nearestTransform<T>(src, dst, srcRect, dstRect, dstToSrc, progress, zero);
    };
    switch (type) {
    case ElementType::UInt8:
        dispatch(uint8_t(0));
        break;
    case ElementType::UInt16:
        dispatch(uint16_t(0));
        break;
    case ElementType::Float:
        dispatch(0.0f);
        break;
    default:
        break;
    }
}

// The template bodies are in this file only, so other files can link just to the sample types
// instantiated here; a new type needs a line below as well as a case in transformChannel.
#define PELOR_CHANNEL_TRANSFORM(T)                                                                                  \
    template void boxReduce<T>(int, int, int, int, T*, std::vector<BoxSum<T>>&);                                 \
    template bool nearestTransform<T>(const DataChannel&, DataChannel&, const IRect&, const IRect&,                \
                                      const DAffineTransform&, ProgressData*, T);                                  \
    template bool bilinearTransform<T>(const DataChannel&, DataChannel&, const IRect&, const IRect&,               \
                                       const DAffineTransform&, ProgressData*, T);                                 \
    template bool bicubicTransform<T>(const DataChannel&, DataChannel&, const IRect&, const IRect&,                \
                                      const DAffineTransform&, ProgressData*, T, bool);
PELOR_CHANNEL_TRANSFORM(uint8_t)
PELOR_CHANNEL_TRANSFORM(uint16_t)
PELOR_CHANNEL_TRANSFORM(float)
#undef PELOR_CHANNEL_TRANSFORM

} // namespace Pelor::DataStorage
