/*
 * Draws the raised or sunken edge of a layer as two coloured coverages, a highlight and a shadow,
 * and stores, compares and scales the parameters behind them. Render adapts the parameters to the
 * zoom and picks the sample type, then embossRender works out the area and hands it to embossChunk
 * piece by piece. A chunk thresholds the layer's alpha, measures distances to the edge, takes
 * their smoothed gradient and lights it into channels 10 and 11 of a shared temporary plane. Those
 * are blurred, reduced by each other and moved into the target. The chunks reuse the same named
 * buffers, so they have to run one after another, and a set cancel flag ends the work between
 * steps.
 */
#include "document/effects/Emboss.h"

#include "app/SettingsGroup.h"
#include "cmm/manager/ManagerXForm.h"
#include "document/effects/PlaneBlur.h"
#include "datastorage/blur/BlurTiles.h"
#include "datastorage/blur/FastGaussBlur.h"
#include "datastorage/channels/ChannelRegions.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/Region.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "document/core/RequestRegions.h"
#include "document/effects/BufferManager.h"
#include "document/effects/ColorStroke.h"
#include "document/effects/EffectMaskPasses.h"

#include <QColor>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace Pelor::Document {

using namespace DataStorage;

namespace EmbossDetail {
namespace {

// Rounds half away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinities give 0.
int embossRound(float v)
{
    if (!std::isfinite(v))
        return 0;
    // The limit keeps the value inside the range of int, where the cast below is defined.
    v = std::clamp(v, -1e9f, 1e9f);
    return int(v >= 0.0f ? std::trunc(v + 0.5f) : std::trunc(v - 0.5f));
}

// The sample value that stands for full coverage in T; float samples run from 0 to 1.
template <class T>
constexpr float fullScale()
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return 255.0f;
    else if constexpr (std::is_same_v<T, uint16_t>)
        return 65535.0f;
    else
        return 1.0f;
}

// A lit value (NaN as 0) stored as T.
template <class T>
T storeLit(float v)
{
    // Written as a negated comparison so that NaN, which compares false, lands here too.
    if (!(v > 0.0f))
        return T(0);
    // Integer types truncate instead of rounding: 0.5 becomes 127 in 8 bits, from 127.5.
    if constexpr (std::is_same_v<T, float>)
        return std::min(v, 1.0f);
    else
        return T(std::min(std::trunc(v * fullScale<T>()), fullScale<T>()));
}

// The colour ids of the plane's colour model, in order; empty for a set
// that is none of grey, RGB, CMYK, Lab or indexed.
std::vector<int> colourModelIds(const PixelPlane& plane)
{
    // One bit per colour channel present, so the switch matches a complete model exactly. RGB plus
    // one stray colour channel matches nothing and gives the empty list.
    uint32_t bits = 0;
    for (int id = 1; id <= 12; ++id)
        if (plane.hasChannel(id))
            bits |= 1u << id;
    switch (bits) {
    case 1u << 1:
        return {1};
    case (1u << 2) | (1u << 3) | (1u << 4):
        return {2, 3, 4};
    case (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8):
        return {5, 6, 7, 8};
    case (1u << 9) | (1u << 10) | (1u << 11):
        return {9, 10, 11};
    case 1u << 12:
        return {12};
    default:
        return {};
    }
}

// The values embossRender derives once from the parameters and passes unchanged to its chunks.
struct sEmbossSetup {
    // Smoothing radius of the gradient, 2 to 15; its sigma is a third of it.
    int r = 2;
    // How far in pixels the effect can spread beyond the bounds it is given.
    int reach = 0;
    // Width of the lit band in pixels, and the cut-off of the distances; iw is the same width
    // rounded for margins.
    float w = 0.0f;
    int iw = 0;
    // Unit vector of the light; lz is the part that comes from straight above.
    float lx = 0.0f, ly = 0.0f, lz = 1.0f;
    // Factor on the normal's height. Depth 10 gives 1 and depth 100 gives 0.1, so a greater depth
    // tilts the normals further and strengthens the contrast.
    float depthFactor = 1.0f;
};

// Computes the relief of one part from the layer's alpha and writes it to the two outputs within
// the part's bounding rectangle. It reads a margin around the part, so neighbouring chunks meet
// without a seam. A cancel sets stopped, which tells the caller to give up the remaining chunks as
// well.
template <class T>
void embossChunk(const BaseEmboss::EffectParams& p, const sEmbossSetup& s, const Region& part,
                 const DataChannel& layerAlpha, DataChannel& hlOut, DataChannel& shOut, int* cancel,
                 LayerEffect::Buffers* buffers, bool& stopped)
{
    // The smoothing taps of the gradient.
    const float sigma = float(s.r) / 3.0f;
    float m[13], dk[13];
    int taps = 13;
    for (int k = 0; k < 13; ++k) {
        const float two = 2.0f * sigma * sigma;
        const float gk = std::exp(-float(k * k) / two);
        // The smoothing weight averages the Gaussian at k - 0.5, k and k + 0.5; dk is the
        // Gaussian's derivative at k.
        m[k] = (std::exp(-(k - 0.5f) * (k - 0.5f) / two) + gk + std::exp(-(k + 0.5f) * (k + 0.5f) / two)) / 3.0f;
        dk[k] = -float(k) * gk / (sigma * sigma);
        // Cuts the kernel where the weights become negligible. With r = 2 the weight at k = 4 is
        // about 3e-7, so 4 taps remain; with r = 15 all 13 stay.
        if (taps == 13 && m[k] < 1e-5f)
            taps = k;
    }
    // What a pixel of the part reads: the gradient, taps - 1 either side, of
    // distances smoothed taps - 1 either side; each distance comes from edge
    // points up to the band's width away, and an edge is told by its
    // neighbours. With that margin the part's pixels never see the buffer's
    // border (where the mask ends, clamped reads and false edges begin), so
    // they come out the same wherever the buffer starts.
    const IRect whole = layerAlpha.rect();
    const IRect pr = part.boundingRect();
    // For example, r = 2 with a band of 5 pixels gives 2 * 4 + 5 + 2 = 15 pixels on each side.
    const int margin = 2 * taps + s.iw + 2;
    const IRect b = IRect(pr.left - margin, pr.top - margin, pr.right + margin, pr.bottom + margin).intersected(whole);
    const int bw = b.width(), bh = b.height();
    if (bw <= 0 || bh <= 0)
        return;
    const size_t n = size_t(bw) * size_t(bh);
    // data holds the alpha at first and is overwritten with the highlight during shading; data2
    // receives the shadow.
    T* data = buffers->GetArray<T>(QStringLiteral("Data_buf"), n, true);
    T* data2 = buffers->GetArray<T>(QStringLiteral("Data_buf2"), n, true);
    uint8_t* mask = buffers->GetArray<uint8_t>(QStringLiteral("Mask_buf"), n, true);
    float* dist = buffers->GetArray<float>(QStringLiteral("Float_buf"), n, true);
    float* gxs = buffers->GetArray<float>(QStringLiteral("Float_buf2"), n, true);
    float* gys = buffers->GetArray<float>(QStringLiteral("Float_buf3"), n, true);
    float* vs = buffers->GetArray<float>(QStringLiteral("Float_buf4"), n, true);
    float* hs = buffers->GetArray<float>(QStringLiteral("Float_buf5"), n, true);
    if (!data || !data2 || !mask || !dist || !gxs || !gys || !vs || !hs)
        return;
    getData(layerAlpha, b, data, unsigned(bw * sizeof(T)), CopyThreads::Caller);
    // The border is a percentage of full coverage. At 50 in 8 bits the threshold is 127.5, so 128
    // counts as inside and 127 as outside.
    const float thr = float(p.border) * 0.01f * fullScale<T>();
    const int pos = p.position;
    // The mask value assumed beyond the buffer. With position 2 the mask marks the outside of the
    // shape, so the surroundings count as set there and as unset otherwise.
    const uint8_t o = pos == 2 ? 1 : 0;
    const float ww = s.w * s.w;
    for (size_t i = 0; i < n; ++i) {
        const float a = float(data[i]);
        // Position 2 swaps the roles: the set pixels are those below the threshold, which puts the
        // band around the shape instead of in it.
        mask[i] = pos == 2 ? (a < thr ? 1 : 0) : (a >= thr ? 1 : 0);
        // Distances are kept squared until the signed distance is formed, and start at the squared
        // cut-off.
        dist[i] = ww;
    }
    if (EffectCancelled(cancel)) {
        stopped = true;
        return;
    }
    const auto at = [&](int x, int y) -> size_t { return size_t(y) * bw + x; };
    const auto maskAt = [&](int x, int y) -> uint8_t {
        return x < 0 || y < 0 || x >= bw || y >= bh ? o : mask[at(x, y)];
    };
    const auto alphaAt = [&](int x, int y) -> float {
        return x < 0 || y < 0 || x >= bw || y >= bh ? 0.0f : float(data[at(x, y)]);
    };
    // Set pixels with an unset neighbour on one of the four sides become edge pixels, marked 2.
    // Marking in place is harmless because the test looks for 0 and a marked neighbour is still
    // non-zero.
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            if (mask[at(x, y)] == 1 &&
                (maskAt(x - 1, y) == 0 || maskAt(x + 1, y) == 0 || maskAt(x, y - 1) == 0 || maskAt(x, y + 1) == 0))
                mask[at(x, y)] = 2;
    // The sub-pixel offset towards the outside neighbour on one axis; a
    // flat step (equal coverages) gives none.
    const auto offsetOf = [&](float a, uint8_t mNeg, uint8_t mPos, float aNeg, float aPos) {
        // Interpolates where the coverage crosses the threshold between the pixel and its unset
        // neighbour. With a = 200, a right neighbour of 0 and a threshold of 127.5 the offset is
        // 72.5 / 200 = 0.3625 to the right. When both neighbours are unset, or both set, the axis
        // gives 0.
        float v = 0.0f;
        if (mPos == 0 && mNeg != 0)
            v = a != aPos ? (a - thr) / (a - aPos) : 0.0f;
        else if (mNeg == 0 && mPos != 0)
            v = a != aNeg ? -(a - thr) / (a - aNeg) : 0.0f;
        return std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
    };
    std::vector<sEdgeSeed> seeds;
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x) {
            if (mask[at(x, y)] != 2)
                continue;
            const float a = float(data[at(x, y)]);
            const float h = offsetOf(a, maskAt(x - 1, y), maskAt(x + 1, y), alphaAt(x - 1, y), alphaAt(x + 1, y));
            const float g = offsetOf(a, maskAt(x, y - 1), maskAt(x, y + 1), alphaAt(x, y - 1), alphaAt(x, y + 1));
            // The edge point as an offset from its pixel: distances come
            // from integer offsets, the same wherever the buffer starts (a
            // part gives the samples of the whole).
            float ox = h, oy = g;
            // With a crossing on both axes the edge is taken as the line through (h, 0) and (0,
            // g), and the point used is the one on it closest to the pixel's centre. For h = g =
            // 0.5 that is (0.25, 0.25).
            if (std::fabs(h) > 1e-6f && std::fabs(g) > 1e-6f) {
                const float hg = h * h + g * g;
                ox = h * g * g / hg;
                oy = g * h * h / hg;
            }
            seeds.push_back(sEdgeSeed{x, y, ox, oy, ox, oy, ox, oy});
        }
    // Each pixel's nearest edge point within the band, edge pixels keeping
    // their own.
    int32_t* nearest = buffers->GetArray<int32_t>(QStringLiteral("Int_buf"), n, true);
    if (!nearest)
        return;
    // Fills dist with squared distances limited by ww. A false result is treated as a cancel.
    if (!NearestEdgeDistances(seeds, bw, bh, ww, dist, nearest, cancel)) {
        stopped = true;
        return;
    }
    for (size_t i = 0; i < n; ++i)
        dist[i] = std::min(dist[i], ww);
    // Tiles of 32 x 32 with an edge or a pixel the edges reached. Two
    // tiles away from every such tile the mask is constant and the distance
    // is the cut-off within the smoothing's reach (at most 29 pixels, for
    // at most 13 taps): the gradient is 0 and the pixel stays dark, so the
    // smoothing, the gradient and the shading run only near the edges.
    constexpr int kNear = 32;
    const int tw = (bw + kNear - 1) / kNear, th = (bh + kNear - 1) / kNear;
    // One allocation holds three tile maps of tw * th flags in a row: near, reached and smoothed.
    uint8_t* near = buffers->GetArray<uint8_t>(QStringLiteral("Mask_buf2"), size_t(tw) * size_t(th) * 3, true);
    if (!near)
        return;
    uint8_t* reached = near + size_t(tw) * th;
    uint8_t* smoothed = reached + size_t(tw) * th;
    // The loops below write nothing but 1, so the maps have to start at 0.
    std::fill(near, near + size_t(tw) * th * 3, uint8_t(0));
    for (int y = 0; y < bh; ++y)
        for (int x = 0; x < bw; ++x)
            if (mask[at(x, y)] == 2 || dist[at(x, y)] < ww)
                reached[size_t(y / kNear) * tw + size_t(x / kNear)] = 1;
    // near: within one tile of a reached tile; smoothed: within two.
    for (int ty = 0; ty < th; ++ty)
        for (int tx = 0; tx < tw; ++tx) {
            if (!reached[size_t(ty) * tw + tx])
                continue;
            // The extra ring of smoothed tiles is needed because the gradient of a near pixel
            // reads vs and hs up to 12 pixels away, which can fall in the next tile. Those two
            // buffers are filled in smoothed tiles only.
            for (int dy = -2; dy <= 2; ++dy)
                for (int dx = -2; dx <= 2; ++dx) {
                    const int x = tx + dx, y = ty + dy;
                    if (x < 0 || y < 0 || x >= tw || y >= th)
                        continue;
                    smoothed[size_t(y) * tw + x] = 1;
                    if (std::abs(dx) <= 1 && std::abs(dy) <= 1)
                        near[size_t(y) * tw + x] = 1;
                }
        }
    const auto nearAt = [&](const uint8_t* flags, int x, int y) { return flags[size_t(y / kNear) * tw + x / kNear] != 0; };
    // Signed distance, the inside of the shape positive; a pillow emboss
    // rises away from its edge on both sides.
    const bool pillow = pos == 1 && p.style == 1;
    // From here on dist holds signed lengths, not squares. With position 2 a set mask means
    // outside the shape, so the signs are the other way round.
    for (size_t i = 0; i < n; ++i) {
        const float sd = std::sqrt(std::max(dist[i], 0.0f));
        float v = pillow ? sd : pos == 2 ? (mask[i] != 0 ? -sd : sd) : (mask[i] != 0 ? sd : -sd);
        // Turning the sign reverses the slopes, so a sunken relief swaps its lit and dark sides.
        dist[i] = p.isUp ? v : -v;
    }
    // The smoothed gradient.
    float norm = m[0];
    for (int k = 1; k < taps; ++k)
        norm += 2.0f * m[k];
    // The part in buffer coordinates; wide adds the columns and rows that its gradient reads.
    const IRect local = pr.translated(-b.left, -b.top);
    const IRect wide = IRect(local.left - taps, local.top - taps, local.right + taps, local.bottom + taps)
                           .intersected(IRect(0, 0, bw, bh));
    for (int y = wide.top; y < wide.bottom; ++y)
        for (int x = wide.left; x < wide.right; ++x) {
            if (!nearAt(smoothed, x, y))
                continue;
            float sv = m[0] * dist[at(x, y)], sh = m[0] * dist[at(x, y)];
            for (int k = 1; k < taps; ++k) {
                // vs is smoothed along y and hs along x. Each is then differentiated along the
                // other axis, so the gradient is smoothed in both directions with one-dimensional
                // passes.
                sv += m[k] * (dist[at(x, std::max(y - k, 0))] + dist[at(x, std::min(y + k, bh - 1))]);
                sh += m[k] * (dist[at(std::max(x - k, 0), y)] + dist[at(std::min(x + k, bw - 1), y)]);
            }
            vs[at(x, y)] = sv / norm;
            hs[at(x, y)] = sh / norm;
        }
    for (int y = local.top; y < local.bottom; ++y)
        for (int x = local.left; x < local.right; ++x) {
            if (!nearAt(near, x, y))
                continue;
            float gx = 0.0f, gy = 0.0f;
            for (int k = 1; k < taps; ++k) {
                // dk is negative for k above 0, so gx is positive where the distance grows to the
                // right, and gy where it grows downwards.
                gx += dk[k] * (vs[at(std::max(x - k, wide.left), y)] - vs[at(std::min(x + k, wide.right - 1), y)]);
                gy += dk[k] * (hs[at(x, std::max(y - k, wide.top))] - hs[at(x, std::min(y + k, wide.bottom - 1))]);
            }
            gxs[at(x, y)] = gx;
            gys[at(x, y)] = gy;
        }
    // Shading.
    for (int y = local.top; y < local.bottom; ++y) {
        if (EffectCancelled(cancel)) {
            stopped = true;
            return;
        }
        for (int x = local.left; x < local.right; ++x) {
            const size_t i = at(x, y);
            // These pixels have to be set to 0 here: data still holds the layer's alpha, and no
            // gradient was computed for them.
            if (!nearAt(near, x, y)) {
                data[i] = T(0);
                data2[i] = T(0);
                continue;
            }
            const float t = std::fabs(dist[i]);
            const bool inMask = mask[i] != 0;
            bool band = false, fringe = false;
            // Positions 0 and 2 light the set side over the full width, plus a fringe of one pixel
            // on the other side that softens the outline. Position 1 lights both sides of the
            // edge, and its width is already halved in the setup.
            if (pos == 0 || pos == 2) {
                band = inMask && t < s.w;
                fringe = !inMask && t < 1.0f;
            } else if (pos == 1) {
                band = t < s.w;
            }
            float c = 0.0f;
            // Coverage is full up to the band's last pixel and fades out across it. With a width
            // of 5, a distance of 3 gives 1 and a distance of 4.3 gives 0.7.
            if (band)
                c = t > s.w - 1.0f ? std::max(0.0f, s.w - t) : 1.0f;
            else if (fringe)
                c = std::max(0.0f, 1.0f - t);
            float hl = 0.0f, shv = 0.0f;
            if (c > 0.0f) {
                // The sums in gxs and gys grow with the radius, so they are divided by it. With r
                // = 2 a distance rising by one per pixel gives about 0.83.
                const float u = gxs[i] / float(s.r), v = gys[i] / float(s.r);
                const float q = u * u + v * v;
                // The slope gives the horizontal part of the normal and the remainder to unit
                // length its height. The max keeps the root real when the slope exceeds 1.
                const float nz = std::sqrt(std::max(0.0f, 1.0f - q)) * s.depthFactor;
                const float len = std::sqrt(nz * nz + q);
                float dot = len > 0.0f ? (nz * s.lz + u * s.lx + v * s.ly) / len : 0.0f;
                if (!std::isfinite(dot))
                    dot = 0.0f;
                // The sign of the dot product decides the side: surfaces turned to the light go to
                // the highlight, those turned away to the shadow, and a pixel gets at most one of
                // the two.
                hl = c * std::max(0.0f, dot);
                shv = c * std::max(0.0f, -dot);
            }
            data[i] = storeLit<T>(hl);
            data2[i] = storeLit<T>(shv);
        }
    }
    // The results start at the part's corner inside the buffer, while the row stride stays that of
    // the whole buffer.
    const T* hlRows = data + at(local.left, local.top);
    const T* shRows = data2 + at(local.left, local.top);
    setData(hlOut, pr, hlRows, unsigned(bw * sizeof(T)), CopyThreads::Caller);
    setData(shOut, pr, shRows, unsigned(bw * sizeof(T)), CopyThreads::Caller);
}

// Renders the requested regions for one sample type. It enlarges bounds to what the effect can
// cover even when the request turns out empty, computes the relief in a temporary plane, and then
// fills in colours and coverages. On a cancel it returns early and leaves the target partly
// updated.
template <class T>
void embossRender(ChannelRegions& request, const DataChannel& layerAlpha, PixelPlane& target, IRect& bounds,
                  int* cancel, const BaseEmboss::EffectParams& p, LayerEffect::Buffers* buffers)
{
    sEmbossSetup s;
    // Chisel hard keeps the facets: the least smoothing of the gradient.
    s.r = p.technique == 1 ? 2 : std::clamp(p.smooth, 2, 15);
    // Size 5 with smooth 4 gives 5 + 4 + 4 + 1 = 14, or 12 with technique 1. Reach() ignores the
    // technique, so it is at least as large as this value.
    s.reach = p.size + p.smooth + s.r + 1;
    // Position 1 spreads the size over both sides of the edge: a size of 4 gives 2.5 pixels on
    // each.
    s.w = p.position == 1 ? float(p.size + 1) * 0.5f : float(p.size);
    s.iw = embossRound(s.w);
    s.depthFactor = 1.0f / (float(p.depth) * 0.1f);
    // The altitude is measured from the surface, so 90 puts the light straight above and leaves lx
    // and ly at 0. An angle of 90 lights the upper edges of a raised shape, since rows count
    // downwards. Angle 120 with altitude 30 gives about (0.43, 0.75, 0.5).
    const float zenith = float(90 - p.altitude) * 3.14159265f / 180.0f;
    const float angle = float(p.angle) * 3.14159265f / 180.0f;
    s.lx = -std::cos(angle) * std::sin(zenith);
    s.ly = std::sin(angle) * std::sin(zenith);
    s.lz = std::cos(zenith);

    const IRect whole = layerAlpha.rect();
    bounds = IRect(bounds.left - s.reach, bounds.top - s.reach, bounds.right + s.reach, bounds.bottom + s.reach)
                 .intersected(whole);
    const Region u = UniteRequestRegions(request);
    if (u.isEmpty())
        return;
    const Region area = Region::intersected(u.grown(s.reach, s.reach), bounds);
    if (area.isEmpty())
        return;
    // Without smoothing this is the area itself; with smoothing it is replaced below by the larger
    // rectangle the blur reads.
    Region work = Region::intersected(area.grown(p.smooth, p.smooth), whole);
    IRect wb = work.boundingRect();
    // The smoothing blur keeps running sums from the corner of what it blurs
    // and rounds differently when they start elsewhere. So that a part comes
    // out as the whole does, with smoothing the blur starts at the layer's
    // corner and the relief is computed over all it reads: the part's far
    // sides plus the blur's reach, rounded up to its 64-pixel tiles, plus
    // the reach again.
    const float smoothSigma = float(p.smooth) / 3.0f;
    IRect blurRect = wb;
    if (p.smooth > 0) {
        const FastGaussBlur blur(3, smoothSigma, smoothSigma);
        const int gx = blur.x.passes * blur.x.radius, gy = blur.y.passes * blur.y.radius;
        const IRect part = area.boundingRect();
        const IRect tiles = BlurTiles::tilesOf(IRect(whole.left, whole.top, part.right + gx, part.bottom + gy));
        blurRect = IRect(whole.left, whole.top, part.right, part.bottom);
        // For a part ending at 100 and a blur reach of 6, 106 rounds up to 128 and the relief is
        // needed up to 134. The product is formed in 64 bits so that it cannot overflow before it
        // is limited to int.
        wb = IRect(whole.left, whole.top, BlurTiles::saturatedInt(int64_t(tiles.right) * BlurTiles::kTile + gx),
                   BlurTiles::saturatedInt(int64_t(tiles.bottom) * BlurTiles::kTile + gy))
                 .intersected(whole);
        work = Region(wb);
    }
    // The channel set 0xc00 stands for channels 10 and 11, which serve here as plain storage for
    // highlight and shadow.
    PixelPlane* tmp = buffers->GetBuffer(QStringLiteral("tmp_pp"), layerAlpha.elementType(), layerAlpha.size(),
                                         ChannelSet(0xc00u), true);
    if (!tmp)
        return;
    DataChannel* hl = tmp->channelForWrite(10);
    DataChannel* sh = tmp->channelForWrite(11);
    // Splits the rectangle into near-equal chunks of at most 1024 pixels a side, which bounds the
    // size of the named buffers. A width of 1500 becomes two chunks of 750, not 1024 and 476. The
    // area is not empty here, so nx and ny are at least 1.
    const int nx = (wb.width() + 1023) / 1024, ny = (wb.height() + 1023) / 1024;
    const int cw = (wb.width() + nx - 1) / nx, ch = (wb.height() + ny - 1) / ny;
    bool stopped = false;
    for (int y = wb.top; y < wb.bottom; y += ch)
        for (int x = wb.left; x < wb.right; x += cw) {
            if (EffectCancelled(cancel))
                return;
            const Region part = Region::intersected(work, IRect(x, y, x + cw, y + ch));
            if (part.isEmpty())
                continue;
            embossChunk<T>(p, s, part, layerAlpha, *hl, *sh, cancel, buffers, stopped);
            if (stopped)
                return;
        }
    if (p.smooth > 0) {
        const float sigma[2] = {smoothSigma, smoothSigma};
        // The blur runs in place, which is why the relief of all chunks has to be complete before
        // it starts.
        GaussBlurPlane<T>(*tmp, *tmp, sigma, blurRect, ChannelSet(0xc00u), whole, nullptr, true, false);
        hl = tmp->channelForWrite(10);
        sh = tmp->channelForWrite(11);
        if (EffectCancelled(cancel))
            return;
    }

    // The plane's layout: highlight colour and coverage in the colour
    // channels and Alpha, the shadow's coverage in 16 and its colour in 18
    // and up.
    const std::vector<int> ids = colourModelIds(target);
    const int coverageType = target.hasChannel(ChannelId::Alpha) ? target.channelType(ChannelId::Alpha)
                                                                  : layerAlpha.elementType();
    if (!target.hasChannel(ChannelId::Alpha))
        target.addChannel(ChannelId::Alpha, coverageType);
    // The shadow is prepared in a copy whose ordinary colour and Alpha slots take the target's
    // shadow channels. That lets the same fill and copy calls serve both sides, and shadow pixels
    // outside the area keep their values when the channels are swapped back.
    PixelPlane shadow(target);
    if (shadow.hasChannel(18)) {
        for (size_t k = 0; k < ids.size(); ++k)
            if (shadow.hasChannel(18 + int(k)))
                shadow.swapChannel(ids[k], shadow, 18 + int(k));
        if (shadow.hasChannel(ChannelId::Extra))
            shadow.swapChannel(ChannelId::Alpha, shadow, ChannelId::Extra);
    }
    const PixelFormat format = target.pixelFormat(ChannelSet(0x1ffeu));
    // The size is at least one pixel byte plus 16 spare bytes, so the buffers are not empty even
    // for a format without colour channels.
    std::vector<uint8_t> hlPixel(size_t(std::max(format.pixelSize(), 1)) + 16, 0), shPixel(hlPixel.size(), 0);
    p.highlightColor.convertTo(format, CMM::profileOf(target.profile()), hlPixel.data(), sXFormOptions{});
    p.shadowColor.convertTo(format, CMM::profileOf(target.profile()), shPixel.data(), sXFormOptions{});
    // Colours are filled for the requested channels only, whereas both coverages are written
    // whatever was asked for.
    const ChannelSet colours(request.flags() & 0x1ffeu);
    if (!colours.isEmpty()) {
        fillRegions(target, ChannelRegions(colours, area), hlPixel.data(), format);
        fillRegions(shadow, ChannelRegions(colours, area), shPixel.data(), format);
    }
    // Coverage: each side keeps what it has beyond the other.
    for (const IRect& rect : area.rects()) {
        if (EffectCancelled(cancel))
            return;
        const size_t count = size_t(rect.width()) * size_t(rect.height());
        std::vector<T> a(count), b(count);
        getData(*hl, rect, a.data(), unsigned(rect.width() * sizeof(T)), CopyThreads::Caller);
        getData(*sh, rect, b.data(), unsigned(rect.width() * sizeof(T)), CopyThreads::Caller);
        for (size_t i = 0; i < count; ++i) {
            const T x = a[i], y = b[i];
            // Blurring makes the two sides overlap. A highlight of 200 over a shadow of 50 leaves
            // 150 and 0, and equal values leave nothing. Comparing first keeps the difference from
            // wrapping around in the unsigned types.
            a[i] = x > y ? T(x - y) : T(0);
            b[i] = y > x ? T(y - x) : T(0);
        }
        setData(*hl, rect, a.data(), unsigned(rect.width() * sizeof(T)), CopyThreads::Caller);
        setData(*sh, rect, b.data(), unsigned(rect.width() * sizeof(T)), CopyThreads::Caller);
    }
    copyRegion(target, area, *hl, ChannelId::Alpha, IPoint());
    copyRegion(shadow, area, *sh, ChannelId::Alpha, IPoint());
    if (EffectCancelled(cancel))
        return;
    if (!target.hasChannel(ChannelId::Extra))
        target.addChannel(ChannelId::Extra, coverageType);
    target.swapChannel(ChannelId::Extra, shadow, ChannelId::Alpha);
    // Puts the shadow's colours into the target's channels from 18 up, in the order of the colour
    // model: for RGB, channels 2, 3 and 4 go to 18, 19 and 20.
    for (size_t k = 0; k < ids.size(); ++k) {
        if (!shadow.hasChannel(ids[k]))
            continue;
        if (!target.hasChannel(18 + int(k)))
            target.addChannel(18 + int(k), shadow.channelType(ids[k]));
        target.swapChannel(18 + int(k), shadow, ids[k]);
    }
    // Outside the enlarged bounds the effect covers nothing, so both coverages are reset there.
    // The colours may stay, as they have no effect without coverage.
    const Region outside = Region(whole).subtracted(bounds);
    for (int id : {int(ChannelId::Alpha), int(ChannelId::Extra)}) {
        DataChannel* c = target.channelForWrite(id);
        for (const IRect& piece : outside.rects())
            c->fillRect(piece.intersected(c->rect()), nullptr);
    }
}

} // namespace
} // namespace EmbossDetail

using namespace EmbossDetail;

// Allocates a separate combiner for each side, so a new record has no null combiner and the two
// blend settings can differ.
BaseEmboss::EffectParams::EffectParams()
    : highlightCombiner(new LayerCombiner), shadowCombiner(new LayerCombiner),
      highlightColor(ColorExchange::fromQColor(QColor(Qt::white))),
      shadowColor(ColorExchange::fromQColor(QColor(Qt::black)))
{
}

// Compares by content, so two records with separate but equal combiners are equal. A missing
// combiner equals only another missing one.
bool BaseEmboss::EffectParams::IsEqual(const EffectParams& o) const
{
    const auto same = [](const LayerCombiner::ptr_t& a, const LayerCombiner::ptr_t& b) {
        return a && b ? a->IsEqual(*b) : a.get() == b.get();
    };
    return same(highlightCombiner, o.highlightCombiner) && same(shadowCombiner, o.shadowCombiner) &&
           highlightColor.isEqual(o.highlightColor, false) && shadowColor.isEqual(o.shadowColor, false) &&
           isUp == o.isUp && size == o.size && smooth == o.smooth && angle == o.angle && altitude == o.altitude &&
           depth == o.depth && border == o.border && position == o.position && style == o.style &&
           technique == o.technique && gradient == o.gradient && contour.IsEqual(o.contour);
}

// Brings the fields into the ranges the rendering relies on. The lower limit of depth prevents a
// division by zero, and a border of 1 to 99 keeps empty samples outside and full ones inside the
// shape. The angle needs no limit because it is used through sine and cosine.
void BaseEmboss::EffectParams::Clamp()
{
    size = std::clamp(size, 1, kEffectMaxSize);
    smooth = std::clamp(smooth, 0, 50);
    altitude = std::clamp(altitude, 0, 90);
    depth = std::clamp(depth, 1, 150);
    border = std::clamp(border, 1, 99);
    position = std::clamp(position, 0, 2);
    style = std::clamp(style, 0, 2);
    technique = std::clamp(technique, 0, 2);
}

// The margin in pixels that the effect needs around its input, meant for clamped parameters. Size
// 5 with smooth 0 gives 5 + 0 + 2 + 1 = 8.
int BaseEmboss::EffectParams::Reach() const
{
    return size + smooth + std::clamp(smooth, 2, 15) + 1;
}

// Builds the default record of one kind of emboss. The opacity goes to both combiners, and fields
// not passed in keep their initial values.
BaseEmboss::EffectParams BaseEmboss::FamilyDefaults(int position, float opacity, int size, int angle, int altitude,
                                                    int depth)
{
    EffectParams p;
    p.position = position;
    p.highlightCombiner.Detach()->SetOpacity(opacity);
    p.shadowCombiner.Detach()->SetOpacity(opacity);
    p.size = size;
    p.angle = angle;
    p.altitude = altitude;
    p.depth = depth;
    return p;
}

// Writes into a group named after the effect. The highlight's combiner keys sit directly in that
// group and the shadow's in a subgroup, because both write the same key names and would overwrite
// each other.
void BaseEmboss::WriteParams(SettingsGroupRW& parent) const
{
    SettingsGroupRW group(parent, Name());
    LayerEffect::WriteParams(group);
    if (params.highlightCombiner)
        params.highlightCombiner->WriteParams(group);
    if (params.shadowCombiner) {
        SettingsGroupRW shadowGroup(group, QStringLiteral("ShadowCombiner"));
        params.shadowCombiner->WriteParams(shadowGroup);
    }
    saveColor(group, "HighlightColor", params.highlightColor);
    saveColor(group, "ShadowColor", params.shadowColor);
    group.setValue(QStringLiteral("isUp"), params.isUp);
    group.setValue(QStringLiteral("Size"), params.size);
    group.setValue(QStringLiteral("Smooth"), params.smooth);
    group.setValue(QStringLiteral("Angle"), params.angle);
    group.setValue(QStringLiteral("Altitude"), params.altitude);
    group.setValue(QStringLiteral("Depth"), params.depth);
    group.setValue(QStringLiteral("Border"), params.border);
    group.setValue(QStringLiteral("Position"), params.position);
    group.setValue(QStringLiteral("Style"), params.style);
    group.setValue(QStringLiteral("Technique"), params.technique);
    group.setValue(QStringLiteral("Gradient"), params.gradient);
    params.contour.WriteParams(group);
}

// The order matters: the combiners are read first, the separate opacity keys may then override
// their opacity, and the clamp comes last so that stored values out of range do not reach the
// rendering.
void BaseEmboss::ReadParams(const SettingsGroupRO& parent)
{
    const SettingsGroupRO group(parent, Name());
    LayerEffect::ReadParams(group);
    if (!params.highlightCombiner)
        params.highlightCombiner = LayerCombiner::ptr_t(new LayerCombiner);
    if (!params.shadowCombiner)
        params.shadowCombiner = LayerCombiner::ptr_t(new LayerCombiner);
    params.highlightCombiner.Detach()->ReadParams(group);
    const SettingsGroupRO shadowGroup(group, QStringLiteral("ShadowCombiner"));
    // Older groups hold one set of combiner keys for both.
    params.shadowCombiner.Detach()->ReadParams(shadowGroup.exists() ? shadowGroup : group);
    // Supplies the value for every colour and number the group does not contain.
    const EffectParams d = ResetToDefaults();
    params.highlightColor = loadColor(group, "HighlightColor", d.highlightColor);
    params.shadowColor = loadColor(group, "ShadowColor", d.shadowColor);
    // These keys hold whole percent: 75 becomes an opacity of 0.75. Without the key the opacity
    // read with the combiner stays.
    if (group.contains(QStringLiteral("HighlightOpacity")))
        params.highlightCombiner.Detach()->SetOpacity(
            float(group.value(QStringLiteral("HighlightOpacity"), 100).toInt()) / 100.0f);
    if (group.contains(QStringLiteral("ShadowOpacity")))
        params.shadowCombiner.Detach()->SetOpacity(
            float(group.value(QStringLiteral("ShadowOpacity"), 100).toInt()) / 100.0f);
    params.isUp = group.value(QStringLiteral("isUp"), d.isUp).toBool();
    params.size = group.value(QStringLiteral("Size"), d.size).toInt();
    params.smooth = group.value(QStringLiteral("Smooth"), d.smooth).toInt();
    params.angle = group.value(QStringLiteral("Angle"), d.angle).toInt();
    params.altitude = group.value(QStringLiteral("Altitude"), d.altitude).toInt();
    params.depth = group.value(QStringLiteral("Depth"), d.depth).toInt();
    params.border = group.value(QStringLiteral("Border"), d.border).toInt();
    params.position = group.value(QStringLiteral("Position"), d.position).toInt();
    params.style = group.value(QStringLiteral("Style"), d.style).toInt();
    params.technique = group.value(QStringLiteral("Technique"), d.technique).toInt();
    params.gradient = group.value(QStringLiteral("Gradient"), d.gradient).toInt();
    // Starting from the default contour means that it does not carry over settings from before the
    // read.
    params.contour = d.contour;
    params.contour.ReadParams(group);
    params.Clamp();
}

// The cast gives null for a null pointer or an object that is not an emboss, and the result is
// then false.
bool BaseEmboss::IsEqual(const QObject* other) const
{
    const BaseEmboss* o = qobject_cast<const BaseEmboss*>(other);
    return o && params.IsEqual(o->params);
}

// Changes the stored lengths for good; angles, depth and border do not depend on the scale. A size
// of 3 scaled by 0.1 rounds to 0 and is raised to 1, while the smoothing may drop to 0.
void BaseEmboss::Scale(float factor)
{
    params.size = std::clamp(embossRound(float(params.size) * factor), 1, kEffectMaxSize);
    params.smooth = std::clamp(embossRound(float(params.smooth) * factor), 0, 50);
}

// Returns a clamped copy for the zoom and leaves the stored parameters alone. At zoom 0.5 a size
// of 5 becomes 3, from 2.5 rounded up.
BaseEmboss::EffectParams BaseEmboss::ParamsAt(float zoom) const
{
    EffectParams p = params;
    if (zoom != 1.0f) {
        p.size = std::clamp(embossRound(float(p.size) * zoom), 1, kEffectMaxSize);
        p.smooth = std::clamp(embossRound(float(p.smooth) * zoom), 0, 50);
    }
    p.Clamp();
    return p;
}

// Adds the pixels around the requested regions that the relief depends on, limited to clip. It
// uses the stored sizes without any zoom.
void BaseEmboss::ExpandRegion(const IRect& clip, ChannelSet channels, ChannelRegions& request) const
{
    EffectParams p = params;
    p.Clamp();
    const int g = p.Reach();
    request.add(channels, Region::intersected(UniteRequestRegions(request).grown(g, g), clip));
}

// Uses the zoomed sizes, so the margin matches what Render needs at the same zoom. The result is
// not clipped to the layer.
IRect BaseEmboss::EffectBounds(const IRect& outputRect, float zoom) const
{
    const int g = ParamsAt(zoom).Reach();
    return IRect(outputRect.left - g, outputRect.top - g, outputRect.right + g, outputRect.bottom + g);
}

// Picks the template by the sample type of the layer's alpha. With empty bounds, no buffers or
// another sample type, the target and the bounds stay as they were.
void BaseEmboss::Render(ChannelRegions& request, const DataChannel& layerAlpha, PixelPlane& target, IRect& bounds,
                        int* cancel, float zoom, Buffers* buffers) const
{
    if (bounds.isEmpty() || !buffers)
        return;
    const EffectParams p = ParamsAt(zoom);
    switch (layerAlpha.elementType()) {
    case ElementType::UInt8:
        embossRender<uint8_t>(request, layerAlpha, target, bounds, cancel, p, buffers);
        break;
    case ElementType::UInt16:
        embossRender<uint16_t>(request, layerAlpha, target, bounds, cancel, p, buffers);
        break;
    case ElementType::Float:
        embossRender<float>(request, layerAlpha, target, bounds, cancel, p, buffers);
        break;
    default:
        break;
    }
}

} // namespace Pelor::Document
