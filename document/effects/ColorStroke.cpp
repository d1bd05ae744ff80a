/*
 * Turns a layer's alpha into a stroke of even width along the shape's edge. Render fixes the
 * parameters for the zoom and picks the element type; the template then works in tiles: it classes
 * pixels, turns edge pixels into seeds, lets NearestEdgeDistances spread them and converts
 * distance into coverage. The coverage gathers in a scratch plane, is smoothed there if asked, and
 * becomes the target's alpha over a flat colour fill. The scratch memory comes from the caller's
 * buffer manager under fixed names, so two renders must not use one manager at once.
 */
#include "document/effects/ColorStroke.h"

#include "app/SettingsGroup.h"
#include "cmm/manager/ManagerXForm.h"
#include "datastorage/blur/BlurTiles.h"
#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/core/RequestRegions.h"
#include "document/effects/BufferManager.h"
#include "document/effects/EffectContour.h"
#include "document/effects/EffectMaskPasses.h"
#include "document/effects/SoftMaskRender.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace Pelor::Document {

using namespace DataStorage;

namespace ColorStrokeDetail {
namespace {

// The low two bits are a pixel's class and the third marks an edge. Readers mask with 3, so a mark
// set earlier in the same pass does not disturb the class its neighbours see.
constexpr uint8_t kMeasured = 1;
constexpr uint8_t kOpposite = 2;
constexpr uint8_t kEdge = 4;

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int strokeRound(float v)
{
    return int(v >= 0.0f ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f));
}

template <class T>
constexpr T fullOf()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 255;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 65535;
    else
        return 1.0f;
}

template <class T>
float fractionOf(T s)
{
    if constexpr (std::is_same_v<T, float>)
        return s;
    else
        return float(s) / float(fullOf<T>());
}

template <class T>
T rampOf(float v)
{
    if constexpr (std::is_same_v<T, float>)
        return v;
    else
        return T(std::clamp(v * float(fullOf<T>()), 0.0f, float(fullOf<T>())));
}

template <class T>
void renderColorStroke(const Region& r, IRect& bounds, const DataChannel& layerAlpha, PixelPlane& target,
                       const ColorStroke::EffectParams& p, int* cancel, LayerEffect::Buffers* buffers)
{
    // A centred stroke spreads half its size to each side of the edge, hence the factor 0.5.
    const int pos = p.position;
    const float f = pos == ColorStroke::CentrePosition ? 0.5f : 1.0f;
    const float rr = float(p.size) * f;
    const int m = p.Margin();
    // Distances are kept squared, so the limit is too. A centred stroke of size 5 has rr 2.5 and a
    // limit of 9: from distance 3 on, its coverage is 0 and the exact distance no longer matters.
    const float limit = (rr + 0.5f) * (rr + 0.5f);
    const T full = fullOf<T>();
    // Beyond the tile's buffer, outer and centred strokes see transparent pixels, which are their
    // measured side. For an inner stroke that side is opaque, so the outside must not count as
    // measured.
    const uint8_t outsideClass = pos == ColorStroke::InnerPosition ? 0 : kMeasured;
    const IRect whole = layerAlpha.rect();

    // Set before the early returns below, so the caller gets the grown bounds even when nothing is
    // requested.
    bounds = IRect(bounds.left - m, bounds.top - m, bounds.right + m, bounds.bottom + m).intersected(whole);
    if (r.isEmpty())
        return;
    const Region a = Region::intersected(r.grown(m, m), bounds);
    if (a.isEmpty())
        return;
    if (pos < 0 || pos > 2)
        return;
    IRect work = Region::intersected(a.grown(m, m), whole).boundingRect();
    if (work.isEmpty())
        return;
    // The smoothing blur keeps running sums down each column and along each
    // row from the layer's top-left corner, and rounds differently when they
    // start elsewhere or pass through other samples. So that a part comes out
    // as the whole stroke does, with smoothing the blur starts at the corner
    // and the stroke is computed over all the blur reads: up to the part's
    // far sides plus the blur's reach, rounded up to the blur's 64-pixel
    // tiles, plus the reach again (a tile's neighbourhood).
    const float smoothSigma = float(p.smooth) / 3.0f;
    IRect blurRect = work;
    if (p.smooth > 0) {
        const FastGaussBlur blur(3, smoothSigma, smoothSigma);
        const int gx = blur.x.passes * blur.x.radius, gy = blur.y.passes * blur.y.radius;
        const IRect part = a.boundingRect();
        const IRect tiles = BlurTiles::tilesOf(IRect(whole.left, whole.top, part.right + gx, part.bottom + gy));
        blurRect = IRect(whole.left, whole.top, part.right, part.bottom);
        // The product is formed in 64 bits and saturated, so a far tile edge cannot wrap around;
        // the intersection then brings it back inside the layer.
        work = IRect(whole.left, whole.top, BlurTiles::saturatedInt(int64_t(tiles.right) * BlurTiles::kTile + gx),
                     BlurTiles::saturatedInt(int64_t(tiles.bottom) * BlurTiles::kTile + gy))
                   .intersected(whole);
    }
    // The plane has the layer's exact size, so one set of coordinates serves the layer, the blur
    // and the final copy. Its old content is not cleared: whatever is read later must lie inside
    // the work area that the tiles fill.
    PixelPlane* qp = buffers->GetBuffer(QStringLiteral("tmp_pp"), layerAlpha.elementType(), layerAlpha.size(),
                                        ChannelSet(0x2000u), true);
    DataChannel* q = qp ? qp->channelForWrite(ChannelId::Alpha) : nullptr;
    if (!q)
        return;

    // Tiles of up to 1024 pixels a side, 2048 for wide bands so that the
    // margins each tile reads stay a small part of it.
    const int w = work.width(), h = work.height();
    const int side = m > 64 ? 2048 : 1024;
    // Both divisions round up, which shares the width out evenly instead of leaving a thin last
    // tile. A width of 2500 with side 1024 gives 3 tiles of 834, 834 and 832 pixels.
    const int nx = (w + side - 1) / side, ny = (h + side - 1) / side;
    const int tw = (w + nx - 1) / nx, th = (h + ny - 1) / ny;
    // Inner strokes get a ring of one transparent pixel around the data, so an opaque layer border
    // acts as an edge of the shape.
    const int pad = pos == ColorStroke::InnerPosition ? 2 : 0;
    std::vector<sEdgeSeed> seeds;
    for (int ty = work.top; ty < work.bottom; ty += th)
        for (int tx = work.left; tx < work.right; tx += tw) {
            if (EffectCancelled(cancel))
                return;
            const IRect tile = IRect(tx, ty, tx + tw, ty + th).intersected(work);
            // The margin lets a tile see edges that lie outside it but still reach its pixels;
            // without it the stroke would break at tile borders.
            const IRect d = IRect(tile.left - m, tile.top - m, tile.right + m, tile.bottom + m).intersected(whole);
            const int bw = d.width() + pad, bh = d.height() + pad;
            const size_t n = size_t(bw) * size_t(bh);
            // One name is one block whatever its type, so the arrays need different names. They
            // are fetched again for each tile because growing a block may move it.
            T* data = buffers->GetArray<T>(QStringLiteral("Data_buf"), n, true);
            uint8_t* flags = buffers->GetArray<uint8_t>(QStringLiteral("Mask_buf"), n, true);
            float* dist = buffers->GetArray<float>(QStringLiteral("Float_buf"), n, true);
            if (!data || !flags || !dist)
                return;
            // The block still holds the previous tile, and getData fills only the part inside the
            // ring, so the ring has to be zeroed first.
            std::fill(data, data + n, T(0));
            getData(layerAlpha, d, data + (pad / 2) * bw + pad / 2, unsigned(bw * sizeof(T)), CopyThreads::Caller);
            // The measured side is where the stroke thins out with distance: opaque pixels for
            // inner, transparent ones for outer. A centred stroke runs into both, so it classes
            // opaque pixels as the opposite side. Partly transparent pixels have class 0 in all
            // three.
            for (size_t i = 0; i < n; ++i) {
                const T s = data[i];
                uint8_t fl = 0;
                if (pos == ColorStroke::InnerPosition)
                    fl = s == full ? kMeasured : 0;
                else if (pos == ColorStroke::OuterPosition)
                    fl = s == T(0) ? kMeasured : 0;
                else
                    fl = s == T(0) ? kMeasured : s == full ? kOpposite : 0;
                flags[i] = fl;
            }
            const auto classAt = [&](int x, int y) -> uint8_t {
                if (x < 0 || y < 0 || x >= bw || y >= bh)
                    return outsideClass;
                return flags[size_t(y) * bw + x] & 3;
            };
            if (EffectCancelled(cancel))
                return;
            // Edge pixels: off the measured side and touching it (at the
            // centre also the partly transparent ones touching the opaque
            // side). Only bits 1 and 2 are read, so the order is free.
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x) {
                    uint8_t& fl = flags[size_t(y) * bw + x];
                    if (fl & kMeasured)
                        continue;
                    const uint8_t nb = classAt(x - 1, y) | classAt(x + 1, y) | classAt(x, y - 1) | classAt(x, y + 1);
                    if (nb & kMeasured)
                        fl |= kEdge;
                    else if ((nb & kOpposite) && fl == 0)
                        fl = kEdge;
                }
            seeds.clear();
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x) {
                    if (!(flags[size_t(y) * bw + x] & kEdge))
                        continue;
                    // The alpha of an edge pixel tells where inside it the edge runs, which is
                    // what keeps antialiased shapes smooth. The neighbours' classes give the
                    // direction; with the same side on both flanks, right wins over left and down
                    // over up.
                    const float av = fractionOf<T>(data[size_t(y) * bw + x]);
                    const uint8_t kL = classAt(x - 1, y), kR = classAt(x + 1, y);
                    const uint8_t kU = classAt(x, y - 1), kD = classAt(x, y + 1);
                    float dx = 0.0f, dy = 0.0f, cx = 0.0f, cy = 0.0f;
                    const uint8_t own = flags[size_t(y) * bw + x] & 3;
                    if (pos != ColorStroke::CentrePosition) {
                        // The offset moves the edge towards the measured side by the pixel's
                        // covered part. In an outer stroke, alpha 0.25 with a transparent right
                        // neighbour gives dx 0.25, so the next pixel is 0.75 away; behind a fully
                        // opaque pixel it would be 0 away.
                        const float t = pos == ColorStroke::InnerPosition ? 1.0f - av : av;
                        dx = kR != 0 ? t : kL != 0 ? -t : 0.0f;
                        dy = kD != 0 ? t : kU != 0 ? -t : 0.0f;
                        // An edge that runs in both directions is a corner or a slope, so pixels
                        // off the seed's row and column get a shortened offset: 1 and 1 become
                        // about 0.785 each.
                        if (std::fabs(dx) > 1e-6f && std::fabs(dy) > 1e-6f) {
                            cx = dx * 0.78539819f;
                            cy = dy * 0.78539819f;
                        } else {
                            cx = dx;
                            cy = dy;
                        }
                    } else if (own == kOpposite) {
                        // A fully opaque pixel that touches a transparent one has the edge on
                        // their common border, half a pixel from its centre.
                        dx = kR == 1 ? 0.5f : kL == 1 ? -0.5f : 0.0f;
                        dy = kD == 1 ? 0.5f : kU == 1 ? -0.5f : 0.0f;
                        cx = dx;
                        cy = dy;
                    } else {
                        // Places the edge where alpha would pass 0.5. With alpha 0.75, a
                        // transparent right neighbour gives 0.25 to the right; an opaque one gives
                        // -0.25, which is to the left.
                        const auto g = [av](uint8_t k) { return k == 1 ? av - 0.5f : 0.5f - av; };
                        dx = kR != 0 ? g(kR) : kL != 0 ? -g(kL) : 0.0f;
                        dy = kD != 0 ? g(kD) : kU != 0 ? -g(kU) : 0.0f;
                        cx = dx;
                        cy = dy;
                    }
                    // A seed carries three offsets: for pixels in its row, for those in its column
                    // and for all others.
                    seeds.push_back(sEdgeSeed{x, y, dx, 0.0f, 0.0f, dy, cx, cy});
                }
            // This array has a name of its own, so growing it leaves the pointers fetched above
            // valid.
            int32_t* nearest = buffers->GetArray<int32_t>(QStringLiteral("Int_buf"), n, true);
            if (!nearest || !NearestEdgeDistances(seeds, bw, bh, limit, dist, nearest, cancel))
                return;
            if (EffectCancelled(cancel))
                return;
            for (size_t i = 0; i < n; ++i) {
                // Pixels that no seed reached keep a start value beyond the limit, so they fall
                // into the zero branch below.
                const float dd = std::sqrt(dist[i]);
                T c;
                if (pos != ColorStroke::CentrePosition) {
                    // Pixels off the measured side are full whatever their distance. On the
                    // measured side an outer stroke of size 5 beside an opaque edge meets
                    // distances 0, 1, 2, 3, 4 and 5: five full pixels, then 0.
                    if ((flags[i] & 3) == 0)
                        c = full;
                    else if (dd >= rr)
                        c = T(0);
                    else if (dd <= rr - 1.0f)
                        c = full;
                    else
                        c = rampOf<T>(rr - dd);
                } else {
                    // Here both sides fade. Size 5 on a hard edge gives distances 0.5, 1.5 and 2.5
                    // on either side, so coverage 1, 1 and 0.5 twice, which adds up to 5. Partly
                    // transparent pixels that are no edge stay full.
                    if (flags[i] == 0)
                        c = full;
                    else if (dd >= rr + 0.5f)
                        c = T(0);
                    else if (dd <= rr - 0.5f)
                        c = full;
                    else
                        c = rampOf<T>(rr + 0.5f - dd);
                }
                data[i] = c;
            }
            if (EffectCancelled(cancel))
                return;
            // Only the tile itself goes back; its margin was context.
            const T* origin = data + size_t(tile.top - d.top + pad / 2) * bw + (tile.left - d.left + pad / 2);
            setData(*q, tile, origin, unsigned(bw * sizeof(T)), CopyThreads::Caller);
        }
    if (p.smooth > 0) {
        const float sigma[2] = {smoothSigma, smoothSigma};
        // Runs after all tiles are written, because the blur of a pixel near a tile border needs
        // coverage from the neighbouring tile.
        gaussianBlurChannel<T>(q, q, sigma, blurRect, whole, nullptr, true);
        if (EffectCancelled(cancel))
            return;
    }
    // The mask leaves out bit 0x2000, the alpha set requested for the scratch plane: the colour is
    // flat, and the stroke's shape arrives only with the alpha copy below.
    const PixelFormat format = target.pixelFormat(ChannelSet(0x1ffeu));
    std::vector<uint8_t> pixel(size_t(std::max(format.pixelSize(), 1)) + 16, 0);
    p.color.convertTo(format, CMM::profileOf(target.profile()), pixel.data(), sXFormOptions{});
    fillRegion(target, a, pixel.data(), format);
    if (EffectCancelled(cancel))
        return;
    if (!target.hasChannel(ChannelId::Alpha))
        return;
    copyRegion(target, a, *q, ChannelId::Alpha, IPoint());
    if (EffectCancelled(cancel))
        return;
    // The grown request can reach parts of the layer outside the bounds. The copy did not touch
    // their alpha, so they are filled separately.
    const Region z = Region::intersected(r.grown(m, m), whole).subtracted(a);
    DataChannel* alpha = target.channelForWrite(ChannelId::Alpha);
    for (const IRect& piece : z.rects())
        alpha->fillRect(piece, nullptr);
}

} // namespace
} // namespace ColorStrokeDetail

using namespace ColorStrokeDetail;

// Finds for each pixel the squared distance to the nearest seed by a sweep down and a sweep up,
// each going both ways along every row. Pixels pass on seed indices, not distances, so every
// distance is measured from the seed itself and no error builds up. Both arrays need room for bw *
// bh entries. False means cancelled, with the arrays half finished.
bool NearestEdgeDistances(const std::vector<sEdgeSeed>& seeds, int bw, int bh, float limit, float* dist,
                          int32_t* nearest, int* cancel)
{
    if (bw <= 0 || bh <= 0)
        return true;
    const size_t n = size_t(bw) * size_t(bh);
    // Entries: -1 no seed yet, k >= 0 seed k carried here, kFixed + k the
    // pixel of seed k itself (never changed). Unreached pixels start at the
    // carried reach, so a seed is taken only where it is nearer than all
    // before it and within that reach.
    constexpr int32_t kFixed = int32_t(1) << 30;
    if (seeds.size() >= size_t(kFixed))
        return true;
    // A pixel just beyond the limit may still pass a seed on to one within
    // it: carry seeds a little farther than the limit.
    const float reach = std::sqrt(std::max(limit, 0.0f)) + 2.0f;
    const float carried = reach * reach;
    std::fill(nearest, nearest + n, int32_t(-1));
    std::fill(dist, dist + n, std::max(carried, limit));
    // Blocks of 16 x 16 pixels within the reach of a seed's block: the
    // passes visit only those (elsewhere nothing arrives).
    constexpr int kBlock = 16;
    const int cols = (bw + kBlock - 1) / kBlock, rows = (bh + kBlock - 1) / kBlock;
    // With a limit of 30.25 the reach is 5.5 + 2 = 7.5 pixels, so blocks up to 2 away from a
    // seeded block are visited.
    const int grow = int(std::ceil(reach / float(kBlock))) + 1;
    // A summed table over the blocks, with an extra row and column of zeros in front so that the
    // sums need no border cases.
    std::vector<int> sums(size_t(cols + 1) * size_t(rows + 1), 0);
    const auto sumAt = [&](int c, int r) -> int& { return sums[size_t(r) * (cols + 1) + c]; };
    for (size_t k = 0; k < seeds.size(); ++k) {
        const sEdgeSeed& q = seeds[k];
        // Seeds outside the grid are skipped. If two seeds share a pixel, the later one replaces
        // the earlier.
        if (q.x < 0 || q.y < 0 || q.x >= bw || q.y >= bh)
            continue;
        const size_t i = size_t(q.y) * bw + q.x;
        nearest[i] = kFixed + int32_t(k);
        dist[i] = std::min(limit, q.cx * q.cx + q.cy * q.cy);
        // Set to 1, not counted up: the table only has to tell whether a block holds a seed.
        sumAt(q.x / kBlock + 1, q.y / kBlock + 1) = 1;
    }
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c)
            sumAt(c, r) += sumAt(c - 1, r) + sumAt(c, r - 1) - sumAt(c - 1, r - 1);
    // Per block row, the runs of visited pixels [begin, end).
    std::vector<std::vector<std::pair<int, int>>> runs(static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const int r0 = std::max(r - grow, 0), r1 = std::min(r + grow + 1, rows);
        for (int c = 0; c < cols; ++c) {
            const int c0 = std::max(c - grow, 0), c1 = std::min(c + grow + 1, cols);
            // Four corner values give the number of seeded blocks in the window around this one;
            // at zero no seed is close enough and the block is left out.
            if (sumAt(c1, r1) - sumAt(c0, r1) - sumAt(c1, r0) + sumAt(c0, r0) == 0)
                continue;
            const int x0 = c * kBlock, x1 = std::min(x0 + kBlock, bw);
            auto& list = runs[size_t(r)];
            // Blocks that touch are joined into one run, so the sweeps pass over their common
            // border without restarting.
            if (!list.empty() && list.back().second == x0)
                list.back().second = x1;
            else
                list.emplace_back(x0, x1);
        }
    }
    // Neighbours mostly carry the pixel's own seed: only another seed is
    // measured.
    const auto take = [&](int x, int y, size_t i, size_t j) {
        const int32_t v = nearest[j];
        if (v < 0)
            return;
        // Removes the kFixed bit, so a seed's own pixel and one that merely carries the seed yield
        // the same index.
        const int32_t k = v & (kFixed - 1);
        // The plain comparison works because callers skip fixed pixels, so nearest[i] has no
        // kFixed bit here.
        if (k == nearest[i])
            return;
        const sEdgeSeed& q = seeds[size_t(k)];
        float ox = q.cx, oy = q.cy;
        if (y == q.y)
            ox = q.rx, oy = q.ry;
        else if (x == q.x)
            ox = q.kx, oy = q.ky;
        // For a seed at (4, 7) with a row offset of 0.25, pixel (6, 7) lies 2 - 0.25 = 1.75 away,
        // so d is 3.0625.
        const float ux = float(x - q.x) - ox, uy = float(y - q.y) - oy;
        const float d = ux * ux + uy * uy;
        // Strictly nearer: on a tie the seed that came first stays, and one beyond the carried
        // reach is refused by the start value.
        if (d < dist[i]) {
            dist[i] = d;
            nearest[i] = k;
        }
    };
    // Downward sweep: the left neighbour and the row above are final for this pass when read. The
    // return run along the row then brings in seeds from the right.
    for (int y = 0; y < bh; ++y) {
        if (EffectCancelled(cancel))
            return false;
        const size_t row = size_t(y) * bw;
        const auto& list = runs[size_t(y / kBlock)];
        for (const auto& run : list)
            for (int x = run.first; x < run.second; ++x) {
                const size_t i = row + x;
                if (nearest[i] >= kFixed)
                    continue;
                if (x > 0)
                    take(x, y, i, i - 1);
                if (y > 0) {
                    if (x > 0)
                        take(x, y, i, i - bw - 1);
                    take(x, y, i, i - bw);
                    if (x + 1 < bw)
                        take(x, y, i, i - bw + 1);
                }
            }
        for (auto run = list.rbegin(); run != list.rend(); ++run)
            for (int x = std::min(run->second, bw - 1) - 1; x >= run->first; --x) {
                const size_t i = row + x;
                if (nearest[i] < kFixed)
                    take(x, y, i, i + 1);
            }
    }
    // The upward sweep mirrors the first and carries seeds to pixels above them; it starts from
    // the first sweep's results, so the order of the two matters.
    for (int y = bh - 1; y >= 0; --y) {
        if (EffectCancelled(cancel))
            return false;
        const size_t row = size_t(y) * bw;
        const auto& list = runs[size_t(y / kBlock)];
        for (auto run = list.rbegin(); run != list.rend(); ++run)
            for (int x = run->second - 1; x >= run->first; --x) {
                const size_t i = row + x;
                if (nearest[i] >= kFixed)
                    continue;
                if (x + 1 < bw)
                    take(x, y, i, i + 1);
                if (y + 1 < bh) {
                    if (x + 1 < bw)
                        take(x, y, i, i + bw + 1);
                    take(x, y, i, i + bw);
                    if (x > 0)
                        take(x, y, i, i + bw - 1);
                }
            }
        for (const auto& run : list)
            for (int x = std::max(run.first, 1); x < run.second; ++x) {
                const size_t i = row + x;
                if (nearest[i] < kFixed)
                    take(x, y, i, i - 1);
            }
    }
    return true;
}

ColorStroke::EffectParams::EffectParams() : combiner(new LayerCombiner), color(2)
{
    color.values[0] = color.values[1] = color.values[2] = 0.0f;
    color.values[3] = 1.0f;
}

bool ColorStroke::EffectParams::IsEqual(const EffectParams& o) const
{
    const bool combinersEqual =
        combiner && o.combiner ? combiner->IsEqual(*o.combiner) : combiner.get() == o.combiner.get();
    return combinersEqual && color.isEqual(o.color, false) && size == o.size && smooth == o.smooth &&
           position == o.position;
}

// Keeps the values within what the renderer accepts: it draws nothing for a position outside 0 to
// 2.
void ColorStroke::EffectParams::Clamp()
{
    size = std::clamp(size, 1, kEffectMaxSize);
    smooth = std::clamp(smooth, 0, 50);
    position = std::clamp(position, 0, 2);
}

// Size 5 gives strokeRound(5.5) = 6 for inner and outer strokes, and strokeRound(3.0) = 3 for a
// centred one.
int ColorStroke::EffectParams::Reach() const
{
    const float f = position == CentrePosition ? 0.5f : 1.0f;
    return strokeRound(float(size) * f + 0.5f);
}

void ColorStroke::WriteParams(SettingsGroupRW& parent) const
{
    SettingsGroupRW group(parent, QStringLiteral("ColorStroke"));
    LayerEffect::WriteParams(group);
    if (params.combiner)
        params.combiner->WriteParams(group);
    saveColor(group, "OverlayColor", params.color);
    group.setValue(QStringLiteral("Size"), params.size);
    group.setValue(QStringLiteral("Smooth"), params.smooth);
    group.setValue(QStringLiteral("Position"), params.position);
}

void ColorStroke::ReadParams(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, QStringLiteral("ColorStroke"));
    LayerEffect::ReadParams(group);
    // A default set supplies the value for any key that the group lacks.
    const EffectParams d;
    if (!params.combiner)
        params.combiner = LayerCombiner::ptr_t(new LayerCombiner);
    params.combiner.Detach()->ReadParams(group);
    params.color = loadColor(group, "OverlayColor", d.color);
    params.size = group.value(QStringLiteral("Size"), d.size).toInt();
    params.smooth = group.value(QStringLiteral("Smooth"), d.smooth).toInt();
    params.position = group.value(QStringLiteral("Position"), d.position).toInt();
    // Stored numbers can be out of range, and text that is no number reads as 0, so the values are
    // clamped before use.
    params.Clamp();
}

bool ColorStroke::IsEqual(const QObject* other) const
{
    const ColorStroke* o = qobject_cast<const ColorStroke*>(other);
    return o && params.IsEqual(o->params);
}

// Changes the stored values, so rounding stays in them: size 5 scaled by 0.5 becomes 3, and scaled
// by 2 again 6. Size never falls below 1, while smoothing may reach 0.
void ColorStroke::Scale(float factor)
{
    params.size = std::clamp(strokeRound(float(params.size) * factor), 1, kEffectMaxSize);
    params.smooth = std::clamp(strokeRound(float(params.smooth) * factor), 0, 50);
}

// Works on a copy, so drawing at another zoom leaves the stored parameters alone.
ColorStroke::EffectParams ColorStroke::ParamsAt(float zoom) const
{
    EffectParams p = params;
    if (zoom != 1.0f) {
        p.size = std::clamp(strokeRound(float(p.size) * zoom), 1, kEffectMaxSize);
        p.smooth = std::clamp(strokeRound(float(p.smooth) * zoom), 0, 50);
    }
    p.Clamp();
    return p;
}

void ColorStroke::ExpandRegion(const IRect& clip, ChannelSet channels, ChannelRegions& request) const
{
    EffectParams p = params;
    p.Clamp();
    // Twice the margin: Render draws up to one margin beyond the request, and each drawn pixel
    // depends on alpha up to another margin away.
    const int d = 2 * p.Margin();
    const Region m = Region::intersected(UniteRequestRegions(request).grown(d, d), clip);
    if (m.isEmpty())
        return;
    // The 0x2000 bit adds alpha to the channels asked for, since the stroke is computed from it.
    request.add(ChannelSet(channels | 0x2000u), m);
}

IRect ColorStroke::EffectBounds(const IRect& outputRect, float zoom) const
{
    const int g = 2 * ParamsAt(zoom).Margin();
    return IRect(outputRect.left - g, outputRect.top - g, outputRect.right + g, outputRect.bottom + g);
}

void ColorStroke::Render(ChannelRegions& request, const DataChannel& layerAlpha, PixelPlane& target, IRect& bounds,
                         int* cancel, float zoom, Buffers* buffers) const
{
    // Without a buffer manager there is no scratch memory, so nothing is drawn and the bounds stay
    // as they are.
    if (bounds.isEmpty() || !buffers)
        return;
    const EffectParams p = ParamsAt(zoom);
    const Region r = UniteRequestRegions(request);
    switch (layerAlpha.elementType()) {
    case ElementType::UInt8:
        renderColorStroke<uint8_t>(r, bounds, layerAlpha, target, p, cancel, buffers);
        break;
    case ElementType::UInt16:
        renderColorStroke<uint16_t>(r, bounds, layerAlpha, target, p, cancel, buffers);
        break;
    case ElementType::Float:
        renderColorStroke<float>(r, bounds, layerAlpha, target, p, cancel, buffers);
        break;
    default:
        break;
    }
}

} // namespace Pelor::Document
