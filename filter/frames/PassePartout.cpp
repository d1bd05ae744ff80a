// The passe-partout engine: board, window, corner shapes in the alpha, then
// either the board's shadow on the picture or a bevel built as a height map
// (flat board 65535, picture 0, linear ramps between, corner patches) and
// shaded from its slopes by the light.

#include "filter/frames/PassePartout.h"

#include "filter/frames/FrameCompositing.h"
#include "filter/frames/FrameOptions.h"
#include "filter/frames/PassePartoutGeometry.h"

#include "cmm/manager/ManagerXForm.h"
#include "cmm/profile/Profile.h"
#include "cmm/values/ColorExchange.h"
#include "datastorage/blur/ChannelGaussBlur.h"
#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ElementTypes.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneCopy.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/common/ProgressSteps.h"

#include "filter/styles/StyleMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

constexpr int kFull = 65535;
constexpr double kPi = 3.14159265358979323846;

using Pelor::Styles::cancelled;

using Pelor::Filter::roundHalfUp;

// A value 0..1 as a 16-bit height, NaN as 0.
int unitToHeight(double g)
{
    if (!(g > 0.0))
        return 0;
    return g >= 1.0 ? kFull : roundHalfUp(g * kFull);
}

// The tiles of a rectangle, each cut to it, in rows from the top.
void forEachTilePart(const IRect& rect, const std::function<bool(const IRect&)>& visit)
{
    if (rect.isEmpty())
        return;
    for (int ty = rect.top / DataChannel::kTileSize; ty * DataChannel::kTileSize < rect.bottom; ++ty)
        for (int tx = rect.left / DataChannel::kTileSize; tx * DataChannel::kTileSize < rect.right; ++tx) {
            const IRect part = IRect{tx * DataChannel::kTileSize, ty * DataChannel::kTileSize, tx * DataChannel::kTileSize + DataChannel::kTileSize, ty * DataChannel::kTileSize + DataChannel::kTileSize}.intersected(rect);
            if (!visit(part))
                return;
        }
}

int tilesOf(const IRect& r)
{
    if (r.isEmpty())
        return 0;
    return ((r.right + DataChannel::kTileSize - 1) / DataChannel::kTileSize - r.left / DataChannel::kTileSize) * ((r.bottom + DataChannel::kTileSize - 1) / DataChannel::kTileSize - r.top / DataChannel::kTileSize);
}

// Applies fn(x, y, value) -> new value, or -1 to leave it, to every sample of
// the rectangle of a channel of element type E.
template <class E, class Fn>
void rewrite(DataChannel& channel, const IRect& rect, Fn fn)
{
    const IRect r = rect.intersected(channel.rect());
    if (r.isEmpty())
        return;
    std::vector<E> buf(size_t(r.width()) * r.height());
    getData(channel, r, buf.data(), unsigned(r.width() * sizeof(E)));
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            E& v = buf[size_t(y - r.top) * r.width() + (x - r.left)];
            const int n = fn(x, y, int(v));
            if (n >= 0)
                v = E(n);
        }
    setData(channel, r, buf.data(), unsigned(r.width() * sizeof(E)));
}

// ---- Corner shapes in the alpha ------------------------------------------

// The alpha a corner shape gives pixel (x, y) of one corner (0 top-left,
// 1 top-right, 2 bottom-left, 3 bottom-right), -1 to leave it.
struct CornerShapes {
    const PassePartoutGeometry& g;
    bool rounded, fully;

    IRect cornerRect(int corner) const
    {
        const IRect& w = g.window;
        const int cx = rounded ? g.radiusX : g.cornerSize, cy = rounded ? g.radiusY : g.cornerSize;
        const bool right = corner & 1, bottom = corner & 2;
        const int left = right ? w.right - cx : w.left, top = bottom ? w.bottom - cy : w.top;
        return IRect{left, top, left + cx, top + cy};
    }

    int straight(int corner, int x, int y) const
    {
        const IRect& w = g.window;
        const int c = g.cornerSize;
        const bool right = corner & 1, bottom = corner & 2;
        if (!fully) {
            const int a = right ? x - (w.right - c) : w.left + c - 1 - x;
            const int b = bottom ? w.bottom - 1 - y : y - w.top;
            return a > b ? 255 : (a == b ? 127 : -1);
        }
        const int innerColumn = right ? w.right - c : w.left + c - 1;
        const int innerRow = bottom ? w.bottom - c : w.top + c - 1;
        return x == innerColumn || y == innerRow ? 127 : 255;
    }

    int round(int corner, int x, int y) const
    {
        const IRect& w = g.window;
        const bool right = corner & 1, bottom = corner & 2;
        const double rx = g.radiusX - 0.5, ry = g.radiusY - 0.5;
        const double ratio = (rx / ry) * (rx / ry);
        double refX, refY;
        if (fully) {
            refX = right ? w.right : w.left;
            refY = bottom ? w.bottom : w.top;
        } else {
            refX = right ? w.right - g.radiusX : w.left + g.radiusX;
            refY = bottom ? w.bottom - g.radiusY : w.top + g.radiusY;
        }
        const double dy = refY - (y + 0.5), dx = refX - (x + 0.5);
        const double inner = (dy / (ry - 1)) * (dy / (ry - 1)) + (dx / (rx - 1)) * (dx / (rx - 1));
        const double outer = (dy / (ry + 1)) * (dy / (ry + 1)) + (dx / (rx + 1)) * (dx / (rx + 1));
        if (fully) {
            if (outer >= 1)
                return -1;
            if (inner <= 1)
                return 255;
        } else {
            if (inner <= 1)
                return -1;
            if (outer >= 1)
                return 255;
        }
        const double v = std::fabs(dx) >= std::fabs(dy) ? std::sqrt(dy * dy * ratio + dx * dx) - (rx - 1)
                                                        : std::sqrt(dy * dy + dx * dx / ratio) - (ry - 1);
        const double share = std::clamp(v / 2, 0.0, 1.0);
        return fully ? roundHalfUp((1 - share) * 255) : roundHalfUp(share * 255);
    }
};

bool drawCorners(DataChannel& alpha, const PassePartoutGeometry& g, const PassePartoutOptions& options,
                 ProgressData* progress)
{
    const CornerShapes shapes{g, options.cornerRounded, options.cornerFully};
    beginTileProgress(progress, g.window);
    bool ok = true;
    forEachTilePart(g.window, [&](const IRect& part) {
        for (int corner = 0; corner < 4; ++corner) {
            const IRect r = shapes.cornerRect(corner).intersected(part);
            if (r.isEmpty())
                continue;
            rewrite<uint8_t>(alpha, r, [&](int x, int y, int) {
                return shapes.rounded ? shapes.round(corner, x, y) : shapes.straight(corner, x, y);
            });
        }
        if (progress) {
            if (progress->isCanceled()) {
                ok = false;
                return false;
            }
            progress->step();
        }
        return true;
    });
    endTileProgress(progress);
    return ok && !cancelled(progress);
}

// ---- Inside: the board's shadow -----------------------------------------

bool castShadow(PixelPlane& frame, const PassePartoutGeometry& g, const PassePartoutOptions& options,
                ProgressData* progress)
{
    const IRect& w = g.window;
    const ISize size{g.width, g.height};
    DataChannel mask(size, ElementType::UInt16);
    const uint16_t full = kFull;
    mask.fillRect(mask.rect(), &full);
    // The alpha shifted towards the light: where it comes from, the board
    // moves into the window. Parts of the shifted rectangle beyond the
    // picture are not copied and stay board.
    const int sx = int(std::round(g.lightX * g.shadowOffset)), sy = int(std::round(g.lightY * g.shadowOffset));
    copyRect(mask, *frame.channel(ChannelId::Alpha), IRect{w.left + sx, w.top + sy, w.right, w.bottom}, w.topLeft());
    if (cancelled(progress))
        return false;
    if (g.shadowShift >= 4) {
        const float sigma[2] = {0.2f * float(g.shadowOffset), 0.2f * float(g.shadowOffset)};
        gaussianBlurChannel<uint16_t>(&mask, &mask, sigma, w, mask.rect(), nullptr, true);
        if (cancelled(progress))
            return false;
    }
    QColor shadow(Qt::black);
    shadow.setAlphaF(std::clamp(options.shadowPlay, 0, 100) / 100.0 * 0.6 + 0.2);
    PixelPlane shaded(frame.pixelFormat(ChannelSet(0x7FFFFFFEu)), size);
    paintThroughMask(shaded, mask, shadow, w, w.topLeft());
    if (cancelled(progress))
        return false;
    compositeFramePlane(frame, shaded, frame.rect(), IPoint{0, 0});
    if (cancelled(progress))
        return false;
    frame.swap(shaded);
    return true;
}

// ---- Outside: the bevel's height map ------------------------------------

// The ramp value at distance d (0 .. Q) from the window in integers.
int rampValue(int q, int d)
{
    return int((int64_t(q) / 2 + int64_t(d) * kFull) / (q + 1));
}

bool buildSideRamps(DataChannel& height, const PassePartoutGeometry& g, ProgressData* progress)
{
    const IRect& w = g.window;
    const int q = g.bevelWidth;
    const IRect grown{w.left - q, w.top - q, w.right + q, w.bottom + q};
    height.fillRect(grown, nullptr);
    const IRect bands[4] = {
        {grown.left, grown.top, grown.right, w.top},       // top
        {grown.left, w.bottom, grown.right, grown.bottom}, // bottom
        {grown.left, grown.top, w.left, grown.bottom},     // left
        {w.right, grown.top, grown.right, grown.bottom},   // right
    };
    std::vector<int> ramp(size_t(q) + 1);
    for (int d = 1; d <= q; ++d)
        ramp[size_t(d)] = roundHalfUp((1.0 - double(d) / (q + 1)) * kFull);
    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(tilesOf(bands[0]) + tilesOf(bands[1]) + tilesOf(bands[2]) + tilesOf(bands[3]));
    for (int b = 0; b < 4; ++b) {
        forEachTilePart(bands[b], [&](const IRect& part) {
            rewrite<uint16_t>(height, part, [&](int x, int y, int v) {
                const int d = b == 0 ? y - grown.top + 1
                                     : b == 1 ? grown.bottom - y : b == 2 ? x - grown.left + 1 : grown.right - x;
                const int r = ramp[size_t(std::clamp(d, 1, q))];
                return r > v ? r : -1;
            });
            if (progress) {
                if (progress->isCanceled())
                    return false;
                progress->step();
            }
            return true;
        });
    }
    return !cancelled(progress);
}

// The top-left corner patch (o + Q by t + Q samples from (x0 - Q, y0 - Q)),
// computed in place, then written to the four corners mirrored.
bool buildCornerPatches(DataChannel& height, const PassePartoutGeometry& g, const PassePartoutOptions& options,
                        ProgressData* progress)
{
    const IRect& w = g.window;
    const int q = g.bevelWidth, o = g.cornerX, t = g.cornerY;
    if (o <= 0 || t <= 0)
        return true;
    const int cw = o + q, ch = t + q;
    const IRect patchRect{w.left - q, w.top - q, w.left + o, w.top + t};
    std::vector<uint16_t> patch(size_t(cw) * ch);
    getData(height, patchRect, patch.data(), unsigned(cw * sizeof(uint16_t)));
    auto at = [&](int row, int col) -> uint16_t& { return patch[size_t(row) * cw + col]; };
    auto raise = [&](int row, int col, int v) {
        if (v > at(row, col))
            at(row, col) = uint16_t(v);
    };
    auto smoothstep = [](double dx, double bz) {
        const double a = std::acos(std::clamp(dx / bz, -1.0, 1.0)) / (kPi / 2);
        return 3 * a * a - 2 * a * a * a;
    };
    auto notchRamp = [&](int row, int col) {
        const int d = std::min(ch - 1 - row, cw - 1 - col);
        if (d > q)
            at(row, col) = kFull;
        else
            raise(row, col, rampValue(q, d));
    };

    const bool rounded = options.cornerRounded, fully = options.cornerFully;
    if (!rounded && !fully) {
        // Diagonal cut from (x0 - 0.5, y0 + t - 0.5) to (x0 + o - 0.5, y0 - 0.5).
        const double length = std::sqrt(double(o) * o + double(t) * t);
        for (int row = 0; row < ch; ++row)
            for (int col = 0; col < cw; ++col) {
                const double z = ((col - (q - 0.5)) * (-t) + ((ch - 0.5) - row) * o) / length;
                if (z >= q + 0.5)
                    at(row, col) = kFull;
                else if (z > 0)
                    raise(row, col, roundHalfUp(z * kFull / (q + 1)));
            }
    } else if (!rounded) {
        for (int row = 0; row < ch; ++row)
            for (int col = 0; col < cw; ++col)
                notchRamp(row, col);
    } else if (!fully) {
        const double ro = o - 0.5, rt = t - 0.5, k = ro / rt;
        for (int row = 0; row < ch; ++row)
            for (int col = 0; col < cw; ++col) {
                const double dx = cw - (col + 0.5), dy = ch - (row + 0.5);
                if ((dx / ro) * (dx / ro) + (dy / rt) * (dy / rt) <= 1)
                    continue;
                const double bz = std::sqrt(dx * dx + (k * dy) * (k * dy));
                const double ex = cw + 0.5, ey = ch + 0.5;
                if ((dx / ex) * (dx / ex) + (dy / ey) * (dy / ey) >= 1 && bz >= ex && bz >= ey * k) {
                    at(row, col) = kFull;
                    continue;
                }
                const double s = smoothstep(dx, bz);
                const double gr = (bz - ro) / (((1 - s) * ex + s * ey * k) - ro);
                raise(row, col, unitToHeight(gr));
            }
    } else {
        for (int row = 0; row < std::min(q, ch); ++row)
            for (int col = 0; col < cw; ++col)
                notchRamp(row, col);
        for (int row = 0; row < ch; ++row)
            for (int col = 0; col < std::min(q, cw); ++col)
                notchRamp(row, col);
        const double Y = o - 0.5, B = t - 0.5, k = Y / B;
        const double wi = std::max(0.0, o - q - 1.5), xi = std::max(0.0, t - q - 1.5);
        for (int j = 0; j < t; ++j)
            for (int i = 0; i < o; ++i) {
                const double ab = i + 0.5, z = j + 0.5;
                if ((ab / Y) * (ab / Y) + (z / B) * (z / B) >= 1)
                    continue;
                const double bz = std::sqrt(ab * ab + (z * k) * (z * k));
                double gr;
                if (wi > 0 && xi > 0) {
                    if ((z / xi) * (z / xi) + (ab / wi) * (ab / wi) <= 1 && bz <= wi && bz <= xi * k) {
                        at(q + j, q + i) = kFull;
                        continue;
                    }
                    const double s = smoothstep(ab, bz);
                    gr = (Y - bz) / (Y - ((1 - s) * wi + s * xi * k));
                } else {
                    gr = (Y - bz) * ((o - 1) / (q + 0.5)) / (Y - wi);
                }
                raise(q + j, q + i, unitToHeight(gr));
            }
    }

    // Written back, then mirrored into the other three corners.
    const unsigned stride = unsigned(cw * sizeof(uint16_t));
    if (cancelled(progress))
        return false;
    setData(height, patchRect, patch.data(), stride);
    std::vector<uint16_t> mirrored(patch.size());
    auto flipColumns = [&](const std::vector<uint16_t>& in, std::vector<uint16_t>& out) {
        for (int row = 0; row < ch; ++row)
            for (int col = 0; col < cw; ++col)
                out[size_t(row) * cw + col] = in[size_t(row) * cw + (cw - 1 - col)];
    };
    auto flipRows = [&](const std::vector<uint16_t>& in, std::vector<uint16_t>& out) {
        for (int row = 0; row < ch; ++row)
            std::copy_n(in.begin() + ptrdiff_t(ch - 1 - row) * cw, cw, out.begin() + ptrdiff_t(row) * cw);
    };
    flipColumns(patch, mirrored);
    if (cancelled(progress))
        return false;
    setData(height, IRect{w.right - o, w.top - q, w.right + q, w.top + t}, mirrored.data(), stride);
    flipRows(mirrored, patch);
    if (cancelled(progress))
        return false;
    setData(height, IRect{w.right - o, w.bottom - t, w.right + q, w.bottom + q}, patch.data(), stride);
    flipColumns(patch, mirrored);
    if (cancelled(progress))
        return false;
    setData(height, IRect{w.left - q, w.bottom - t, w.left + o, w.bottom + q}, mirrored.data(), stride);
    return true;
}

// Shades the bevel from the height map's slopes, one row of tiles at a time.
void shadeBevel(PixelPlane& frame, const DataChannel& height, const PassePartoutGeometry& g,
                const PassePartoutOptions& options, ProgressData* progress)
{
    const IRect& w = g.window;
    const int q = g.bevelWidth;
    const IRect area = IRect{w.left - q - 1, w.top - q - 1, w.right + q + 1, w.bottom + q + 1}.intersected(frame.rect());
    if (area.isEmpty())
        return;
    const QColor bevelColour = options.shearColor.alpha() != 0 ? options.shearColor : options.frameColor;
    const int bevel[3] = {bevelColour.blue(), bevelColour.green(), bevelColour.red()};
    const int board[3] = {options.frameColor.blue(), options.frameColor.green(), options.frameColor.red()};
    const double play = std::clamp(options.shadowPlay, 0, 100) / 100.0;
    const double elevation = std::sin(options.lightAltitude * kPi / 180.0);
    const double lx = g.lightX, ly = g.lightY;
    const double flat = 0.25 * 1.0 / (q + 1);
    const PixelFormat bgr({ChannelId::Blue, ChannelId::Green, ChannelId::Red}, ElementType::UInt8);

    const int aw = area.width();
    // Heights of the band's rows and one row above and below, one column
    // left and right; samples outside the shaded area count as board.
    std::vector<uint16_t> h;
    std::vector<uint8_t> rgb;
    beginTileProgress(progress, area);
    for (int top = area.top; top < area.bottom; top = (top / DataChannel::kTileSize + 1) * DataChannel::kTileSize) {
        const int bottom = std::min(area.bottom, (top / DataChannel::kTileSize + 1) * DataChannel::kTileSize);
        const int rows = bottom - top;
        const int hw = aw + 2;
        h.assign(size_t(hw) * (rows + 2), uint16_t(kFull));
        const IRect inner = IRect{area.left, top - 1, area.right, bottom + 1}.intersected(area);
        std::vector<uint16_t> part(size_t(aw) * inner.height());
        getData(height, inner, part.data(), unsigned(aw * sizeof(uint16_t)));
        for (int y = inner.top; y < inner.bottom; ++y)
            std::copy_n(part.begin() + ptrdiff_t(y - inner.top) * aw, aw,
                        h.begin() + ptrdiff_t(y - (top - 1)) * hw + 1);
        const IRect band{area.left, top, area.right, bottom};
        rgb.resize(size_t(aw) * rows * 3);
        getData(frame, band, rgb.data(), unsigned(aw * 3), bgr);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < aw; ++x) {
                const uint16_t* up = h.data() + size_t(y) * hw + x;
                const uint16_t* mid = up + hw;
                const uint16_t* down = mid + hw;
                const int n[9] = {up[0], up[1], up[2], mid[0], mid[1], mid[2], down[0], down[1], down[2]};
                bool allLow = true, allHigh = true, anyHigh = false;
                for (int v : n) {
                    allLow = allLow && v == 0;
                    allHigh = allHigh && v == kFull;
                    anyHigh = anyHigh || v == kFull;
                }
                if (allLow || allHigh)
                    continue;
                int gx = n[3] - n[5], gy = n[1] - n[7];
                if (n[4] == 0 && gx == 0 && gy == 0) {
                    if (n[0] != n[8]) {
                        gx = gy = n[0] - n[8];
                    } else {
                        gy = n[2] - n[6];
                        gx = n[6] - n[2];
                    }
                }
                const double u = gy / double(kFull), wv = gx / double(kFull);
                const double gg = u * u + wv * wv;
                const double nz = std::sqrt(1 - std::min(1.0, gg)) * flat;
                const double len = std::sqrt(nz * nz + gg);
                double light = (elevation * nz + wv * lx + u * ly) / len;
                const int tone = light >= 0 ? 255 : 0;
                light = std::fabs(light);
                const int a = std::clamp(roundHalfUp(light * play * 255), 0, 255);
                const int e = std::clamp(roundHalfUp((1 - nz / len) * 255), 0, 255);
                uint8_t* px = rgb.data() + (size_t(y) * aw + x) * 3;
                for (int c = 0; c < 3; ++c) {
                    const int shaded = (bevel[c] * (255 - a) + a * tone) / 255;
                    px[c] = uint8_t(anyHigh ? (board[c] * (255 - e) + e * shaded) / 255 : shaded);
                }
            }
        setData(frame, band, rgb.data(), unsigned(aw * 3), bgr);
        if (progress) {
            progress->stepBy(tilesOf(band));
            if (progress->isCanceled())
                break;
        }
    }
    endTileProgress(progress);
}

// The frame plane as BGRA8 of the size, with an alpha channel.
void prepareFramePlane(PixelPlane& frame, const ISize& size)
{
    // The channels of BGRA8 (in ascending id order, as a plane lists them),
    // all 8-bit, and nothing else.
    const PixelFormat bgra = PixelFormat::BGRA8();
    const bool isBgra8 = frame.channelCount() == bgra.count() &&
                         frame.presentChannels(bgra.channelSet()) == bgra.channelSet() &&
                         frame.commonType() == ElementType::UInt8;
    if (!isBgra8)
        PixelPlane(bgra, size).swap(frame);
    if (frame.size() != size)
        frame.resize(size, false);
    if (!frame.hasChannel(ChannelId::Alpha))
        frame.addChannel(ChannelId::Alpha, frame.channelType(0));
}

} // namespace

bool makePassePartout(const PassePartoutOptions& options, const ISize& size, PixelPlane& frame,
                      ProgressData* progress)
{
    const ISize picture{std::max(size.w, 0), std::max(size.h, 0)};
    prepareFramePlane(frame, picture);
    const PassePartoutGeometry g = passePartoutGeometry(options, picture);
    ProgressStage stage(progress);

    // Board: the whole plane in the board colour, in the plane's profile.
    const PixelFormat bgra = PixelFormat::BGRA8();
    uint8_t pixel[4] = {};
    const sXFormOptions transform{};
    ColorExchange::fromQColor(options.frameColor).convertTo(bgra, CMM::profileOf(frame.profile()), pixel, transform);
    fillRect(frame, frame.rect(), pixel, bgra);
    if (cancelled(progress))
        return false;
    if (!g.hasWindow())
        return true;

    // Window, with its outermost ring half transparent.
    DataChannel* alpha = frame.channelForWrite(ChannelId::Alpha);
    const IRect& w = g.window;
    alpha->fillRect(w, nullptr);
    const uint8_t half = 127;
    alpha->fillRect(IRect{w.left, w.top, w.right, w.top + 1}, &half);
    alpha->fillRect(IRect{w.left, w.bottom - 1, w.right, w.bottom}, &half);
    alpha->fillRect(IRect{w.left, w.top, w.left + 1, w.bottom}, &half);
    alpha->fillRect(IRect{w.right - 1, w.top, w.right, w.bottom}, &half);
    if (cancelled(progress))
        return false;

    const bool corners = options.cornerSize >= 1 && g.cornerX > 0 && g.cornerY > 0;
    if (corners && !drawCorners(*alpha, g, options, progress))
        return false;

    if (options.shearWidth <= 0)
        return true;
    if (options.shearSlope != 0)
        return castShadow(frame, g, options, progress);

    DataChannel height(picture, ElementType::UInt16);
    const uint16_t full = kFull;
    height.fillRect(height.rect(), &full);
    if (!buildSideRamps(height, g, progress))
        return false;
    if (corners && !buildCornerPatches(height, g, options, progress))
        return false;
    shadeBevel(frame, height, g, options, progress);
    return true;
}
