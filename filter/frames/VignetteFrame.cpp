// The vignette mask: per-column and per-row distance tables, tile
// classification by the corners of each tile's part, and the quarter mirrored
// into the rest of the picture when the vignette is centred.

#include "filter/frames/VignetteFrame.h"

#include "filter/frames/FrameReset.h"
#include "filter/frames/FrameOptions.h"

#include "datastorage/channels/DataChannel.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/FlipCopy.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// Turns the options into an inner, a middle and an outer curve around one centre, then gives each
// pixel a coverage by where it lies between the inner and the outer one. The mask is first filled
// with 65535 and computeRect writes just the tiles that may differ from that, so the fill has to
// come first. Distances are kept as p-th powers from the tables through to the curve tests, and a
// root is taken only for pixels in the transition.
constexpr int kVignetteTile = 64;

// A and B are the semi-axes of the middle curve; the suffixes i and o mark the inner and outer
// ones, and a trailing p their p-th powers, stored so that the curve tests need no pow per pixel.
struct Geometry {
    float cx, cy;
    int fcx, fcy;
    float p;
    float A, B, Ai, Bi, Ao, Bo;
    float Aip, Bip, Aop, Bop, ratio;
};

Geometry geometryOf(const VignetteFrameOptions& o, const ISize& size)
{
    Geometry g{};
    const float W = float(size.w), H = float(size.h);
    const int roundness = std::clamp(o.roundness, -100, 100);
    const int midpoint = std::clamp(o.midpoint, 0, 100);
    const int feather = std::clamp(o.feather, 0, 100);
    const int shiftX = std::clamp(o.shiftX, -100, 100), shiftY = std::clamp(o.shiftY, -100, 100);
    g.cx = W * 0.5f + float(shiftX) / 100.0f * W * 0.5f;
    // Subtracted because y grows downwards: a positive shiftY moves the centre up, and 100 puts it
    // on the top edge.
    g.cy = H * 0.5f - float(shiftY) / 100.0f * H * 0.5f;
    g.fcx = int(std::floor(g.cx));
    g.fcy = int(std::floor(g.cy));
    g.p = roundness < 0 ? -8.0f * float(roundness) / 100.0f + 2.0f : 2.0f;
    g.A = W * 0.5f;
    g.B = H * 0.5f;
    if (roundness > 0) {
        // At roundness 100 both axes meet at their mean: 500 and 300 give d = 100 and two axes of
        // 400. For a tall picture d is negative and the same lines still work.
        const float d = (g.A - g.B) * 0.5f * float(roundness) / 100.0f;
        g.A = g.A - d;
        g.B = g.B + d;
    }
    const float mid = float(midpoint) / 100.0f;
    if (mid != 0.5f) {
        // Midpoint 0 scales the axes by 1.25 and midpoint 100 by 0.75, so a higher midpoint brings
        // the vignette further in.
        const float k = (0.5f - mid) * 0.5f + 1.0f;
        g.A *= k;
        g.B *= k;
    }
    const float f = float(feather) / 100.0f;
    // Inner axes of pictures one or two pixels wide would be negative.
    g.Ai = std::max(0.0f, std::min(g.A - 1.0f, (1.0f - f) * g.A));
    g.Bi = std::max(0.0f, std::min(g.B - 1.0f, (1.0f - f) * g.B));
    // With A = 400, feather 50 gives 200 and 600, feather 0 gives 399 and 401. The outer axis
    // stays at least 1 above the inner one, so the divisions in pixelValue have no zero divisor.
    g.Ao = std::max(g.A + 1.0f, (1.0f + f) * g.A);
    g.Bo = std::max(g.B + 1.0f, (1.0f + f) * g.B);
    g.Aip = std::pow(g.Ai, g.p);
    g.Bip = std::pow(g.Bi, g.p);
    g.Aop = std::pow(g.Ao, g.p);
    g.Bop = std::pow(g.Bo, g.p);
    g.ratio = std::pow(g.A / g.B, g.p);
    return g;
}

// X and Y are distances from the centre already raised to p. An inner axis of 0 makes the sum
// infinite or not a number, the comparison fails, and no pixel counts as inside.
bool insideInner(const Geometry& g, float X, float Y) { return X / g.Aip + Y / g.Bip <= 1.0f; }
bool insideOuter(const Geometry& g, float X, float Y) { return X / g.Aop + Y / g.Bop <= 1.0f; }

uint16_t pixelValue(const Geometry& g, int x, int y, float X, float Y)
{
    if (X / g.Aop + Y / g.Bop >= 1.0f)
        return 65535;
    if (insideInner(g, X, Y))
        return 0;
    float t;
    // Compares |dx| / A with |dy| / B without dividing. The one-pixel minimum can give the two
    // axes different relative transition widths, so each pixel is measured along the axis that
    // dominates its position.
    if (float(std::abs(x - g.fcx)) * g.B >= float(std::abs(y - g.fcy)) * g.A) {
        // The horizontal semi-axis of the curve through this pixel that has the proportions of A
        // and B. With Ai = 50, Ao = 150 and rho = 75, t is 0.25 and the result 0.15625 x 65535,
        // rounded to 10240.
        const float rho = std::pow(X + g.ratio * Y, 1.0f / g.p);
        t = (rho - g.Ai) / (g.Ao - g.Ai);
    } else {
        const float rho = std::pow(Y + X / g.ratio, 1.0f / g.p);
        t = (rho - g.Bi) / (g.Bo - g.Bi);
    }
    // Negated on purpose: a NaN fails every comparison, so t < 0 would let it through to the
    // integer cast.
    if (!(t > 0.0f))
        t = 0.0f;
    if (t > 1.0f)
        t = 1.0f;
    return uint16_t(std::round((3.0f * t * t - 2.0f * t * t * t) * 65535.0f));
}

// Step 4: the rectangle computed tile by tile. False when cancelled.
bool computeRect(const Geometry& g, DataChannel& mask, const IRect& r, ProgressData* progress)
{
    // The two terms of the curve equation depend on x alone and y alone, so pow runs once per
    // column and row. The distances are taken at pixel centres.
    std::vector<float> X(size_t(r.width())), Y(size_t(r.height()));
    for (int x = r.left; x < r.right; ++x)
        X[size_t(x - r.left)] = std::pow(std::fabs(float(x) + 0.5f - g.cx), g.p);
    for (int y = r.top; y < r.bottom; ++y)
        Y[size_t(y - r.top)] = std::pow(std::fabs(float(y) + 0.5f - g.cy), g.p);
    auto Xat = [&](int x) { return X[size_t(x - r.left)]; };
    auto Yat = [&](int y) { return Y[size_t(y - r.top)]; };

    beginTileProgress(progress, r);
    bool cancelled = false;
    std::vector<uint16_t> buffer(size_t(kVignetteTile) * kVignetteTile);
    const int tx0 = r.left / kVignetteTile, tx1 = (r.right - 1) / kVignetteTile, ty0 = r.top / kVignetteTile, ty1 = (r.bottom - 1) / kVignetteTile;
    for (int ty = ty0; ty <= ty1 && !cancelled; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx) {
            if (progress)
                progress->step();
            const IRect part = IRect(tx * kVignetteTile, ty * kVignetteTile, (tx + 1) * kVignetteTile, (ty + 1) * kVignetteTile).intersected(r);
            const int xs[2] = {part.left, part.right - 1}, ys[2] = {part.top, part.bottom - 1};
            // The inner curve is convex, as p is at least 2, so four corners inside it mean that
            // the whole part is inside.
            bool allInner = true, anyOuter = false;
            for (int cy : ys)
                for (int cx : xs) {
                    allInner = allInner && insideInner(g, Xat(cx), Yat(cy));
                    anyOuter = anyOuter || insideOuter(g, Xat(cx), Yat(cy));
                }
            if (allInner) {
                mask.fillRect(part, nullptr);
            } else if (anyOuter || (g.fcx > part.left && g.fcx < part.right) ||
                       (g.fcy > part.top && g.fcy < part.bottom)) {
                const int w = part.width();
                for (int y = part.top; y < part.bottom; ++y)
                    for (int x = part.left; x < part.right; ++x)
                        buffer[size_t(y - part.top) * size_t(w) + size_t(x - part.left)] =
                            pixelValue(g, x, y, Xat(x), Yat(y));
                setData(mask, part, buffer.data(), unsigned(2 * w), CopyThreads::Caller);
            }
            if (progress && progress->isCanceled()) {
                // Leaves through the loop condition instead of returning, so that endTileProgress
                // still runs.
                cancelled = true;
                break;
            }
        }
    endTileProgress(progress);
    return !cancelled;
}

} // namespace

bool makeVignetteMask(const VignetteFrameOptions& options, DataChannel& mask, const IRect& rect,
                      ProgressData* progress)
{
    if (mask.size().isEmpty() || mask.elementType() != ElementType::UInt16)
        return false;
    const Geometry g = geometryOf(options, mask.size());
    mask.fillRectMax(mask.rect());
    const IRect r = rect.intersected(mask.rect());
    if (r.isEmpty())
        return true;
    const int W = mask.width(), H = mask.height();
    // Mirroring needs the full mask and a centre exactly in the middle.
    const bool mirrored = r == mask.rect() && W > 128 && H > 128 && options.shiftX == 0 && options.shiftY == 0;
    if (!mirrored)
        return computeRect(g, mask, r, progress) && !(progress && progress->isCanceled());

    ProgressStage quarterStage(progress);
    if (progress)
        progress->nextStage(0.8);
    // Rounded up to include the middle column and row of odd sizes: for W = 201 columns 0 to 100
    // are computed, and 0 to 99 are then mirrored to 101 to 200.
    if (!computeRect(g, mask, IRect(0, 0, (W + 1) / 2, (H + 1) / 2), progress))
        return false;
    if (progress) {
        if (progress->isCanceled())
            return false;
        progress->nextStage(0.2);
    }
    ProgressStage mirrorStage(progress);
    if (progress)
        progress->setTotal(2);
    flipCopy(mask, mask, IRect(0, 0, W / 2, (H + 1) / 2), IPoint((W + 1) / 2, 0), eFlipHorizontal);
    if (progress) {
        progress->step();
        if (progress->isCanceled())
            return false;
    }
    // Has to follow the horizontal flip, as it copies the top rows at full width, including the
    // right half just filled.
    flipCopy(mask, mask, IRect(0, 0, W, H / 2), IPoint(0, (H + 1) / 2), eFlipVertical);
    if (progress) {
        progress->step();
        if (progress->isCanceled())
            return false;
    }
    return true;
}

bool makeVignetteFrame(const VignetteFrameOptions& options, ISize size, DataChannel& mask, ProgressData* progress)
{
    if (size.w < 1 || size.h < 1)
        return false;
    resetFrameMask(mask, size);
    // The amount matters here only as zero or not; other values do not change the mask.
    if (options.amount == 0) {
        mask.fillRect(mask.rect(), nullptr);
        return true;
    }
    const bool done = makeVignetteMask(options, mask, mask.rect(), progress);
    return done && !(progress && progress->isCanceled());
}
