// The gouache stroke pass. All geometry is single precision; a position
// (x, y) lies on pixel (floor x, floor y). The painting visits, row by row,
// only the stretch of each row that can meet the stroke's rectangle (found
// in double precision and widened by two pixels); every pixel of it then
// takes the exact tests, so the result is that of the whole bounding box.

#include "filter/styles/gouache/GouacheStrokes.h"

#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/gouache/GouacheCallback.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>

namespace Gouache {

using Pelor::DataStorage::ProgressData;

namespace {

struct Vec {
    float x, y;
};

// Rounded half away from zero, saturated to int; NaN gives 0.
int roundToInt(float v)
{
    if (!(v == v))
        return 0;
    return Pelor::Filter::truncSaturated(std::round(double(v)));
}

class Pass {
public:
    Pass(int W, int H, const StrokePass& pass, const StrokePlanes& planes)
        : W_(W), H_(H), pass_(pass), p_(planes)
    {
    }

    void run(Random& random, ProgressData* progress, Pelor::GouacheCallback* callback);

private:
    size_t index(int x, int y) const { return size_t(y) * size_t(W_) + size_t(x); }

    // The end of a walk from P by D of at most K moves (see the header).
    Vec walk(Vec P, Vec D, int K) const;
    // The free seed with the largest source-canvas difference; false when the
    // search finds none.
    bool chooseSeed(Random& random, int& sx, int& sy) const;
    void paint(Vec S, Vec step, Vec F, Vec B, float len, const Vec ends[4]);

    int W_, H_;
    StrokePass pass_;
    StrokePlanes p_;
    float L0_ = 0, A0_ = 0, B0_ = 0; // seed colour
};

Vec Pass::walk(Vec P, Vec D, int K) const
{
    if (K <= 0)
        return P;
    for (int k = 1; k <= K; ++k) {
        const Vec pos{P.x + float(k) * D.x, P.y + float(k) * D.y};
        const float fx = std::floor(pos.x), fy = std::floor(pos.y);
        if (!(fx >= 0.0f && fx < float(W_) && fy >= 0.0f && fy < float(H_)))
            return pos;
        const size_t i = index(int(fx), int(fy));
        const float dl = p_.sourceL[i] - L0_, da = p_.sourceA[i] - A0_, db = p_.sourceB[i] - B0_;
        if (!(dl * dl + da * da + db * db <= pass_.tolerance))
            return pos;
    }
    return {P.x + float(K) * D.x, P.y + float(K) * D.y};
}

bool Pass::chooseSeed(Random& random, int& sx, int& sy) const
{
    float best = -1.0f;
    for (int t = 0; t < pass_.tries; ++t) {
        int x = 0, y = 0;
        bool free = false;
        for (int pair = 0; pair < 5 && !free; ++pair) {
            x = random.next() % W_;
            y = random.next() % H_;
            free = p_.seedMask[index(x, y)] == 0;
        }
        if (!free)
            break;
        const size_t i = index(x, y);
        const float dl = p_.sourceL[i] - p_.canvasL[i], da = p_.sourceA[i] - p_.canvasA[i],
                    db = p_.sourceB[i] - p_.canvasB[i];
        const float E = dl * dl + da * da + db * db;
        if (E > best) {
            best = E;
            sx = x;
            sy = y;
        }
    }
    return best >= 0.0f;
}

// The columns of row Y that may lie inside 0 < t < 1, |s| <= m, as
// [first, end), within [x0, x1).
void rowStretch(double Y, Vec F, Vec B, double len, double m, int x0, int x1, int& first, int& end)
{
    const double dx = double(B.x) - F.x, dy = double(B.y) - F.y;
    const double ry = Y - F.y;
    double lo = x0, hi = x1;
    auto limit = [&](double coefficient, double a, double b) {
        // a <= coefficient x (X - F.x) <= b
        if (std::abs(coefficient) < 1e-3)
            return;
        double u = a / coefficient, v = b / coefficient;
        if (u > v)
            std::swap(u, v);
        lo = std::max(lo, F.x + u);
        hi = std::min(hi, F.x + v);
    };
    limit(dx, -ry * dy, len * len - ry * dy);          // 0 < t < 1
    limit(dy, -m * len + ry * dx, m * len + ry * dx);  // |s| <= m
    const double a = std::floor(lo) - 2.0, b = std::ceil(hi) + 3.0;
    first = a > x0 ? (a < x1 ? int(a) : x1) : x0;
    end = b < x1 ? (b > x0 ? int(b) : x0) : x1;
}

void Pass::paint(Vec S, Vec step, Vec F, Vec B, float len, const Vec ends[4])
{
    // Signed distances of the four cross-section ends from the axis.
    const float ux = B.x - F.x, uy = B.y - F.y;
    auto signedDistance = [&](Vec E) { return ((E.x - F.x) * uy - (E.y - F.y) * ux) / len; };
    const float sA1 = signedDistance(ends[0]), sB1 = signedDistance(ends[1]);
    const float sA2 = signedDistance(ends[2]), sB2 = signedDistance(ends[3]);
    const float m = std::max(std::max(std::abs(sA1), std::abs(sB1)), std::max(std::abs(sA2), std::abs(sB2)));
    if (!std::isfinite(m))
        return;

    const int y0 = std::max(0, Pelor::Filter::truncSaturated(double(std::min(F.y, B.y) - m)));
    const int y1 = std::min(H_, Pelor::Filter::truncSaturated(double(std::max(F.y, B.y) + m + 2.0f)));
    const int x0 = std::max(0, Pelor::Filter::truncSaturated(double(std::min(F.x, B.x) - m)));
    const int x1 = std::min(W_, Pelor::Filter::truncSaturated(double(std::max(F.x, B.x) + m + 2.0f)));
    const float len2 = len * len;
    const float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
    const float uMax = float(W_) - 1.001f, vMax = float(H_) - 1.001f;

    for (int y = y0; y < y1; ++y) {
        int first = x0, end = x1;
        rowStretch(double(y), F, B, double(len), double(m), x0, x1, first, end);
        const float Y = float(y);
        for (int x = first; x < end; ++x) {
            const float X = float(x);
            const float t = ((X - F.x) * ux + (Y - F.y) * uy) / len2;
            if (!(t > 0.0f && t < 1.0f))
                continue;
            const float s = ((X - F.x) * uy - (Y - F.y) * ux) / len;
            if (std::abs(s) > m)
                continue;
            float h = 0.0f;
            if (t < third || t > twoThirds) {
                const bool near = t < third;
                const float a = near ? sA1 : sA2, b = near ? sB1 : sB2;
                const float r = std::sqrt(std::sqrt(near ? 3.0f * t : 3.0f - 3.0f * t));
                if (a * s >= 0.0f)
                    h = r * std::abs(a);
                else if (b * s < 0.0f)
                    continue;
                else
                    h = r * std::abs(b);
            } else {
                float s1, s2;
                if (sA1 * s >= 0.0f)
                    s1 = sA1, s2 = sA2;
                else if (sB1 * s < 0.0f)
                    continue;
                else
                    s1 = sB1, s2 = sB2;
                h = 3.0f * (twoThirds - t) * std::abs(s1) + 3.0f * (t - third) * std::abs(s2);
            }
            const float q = std::abs(s) / h;
            if (!(q <= 1.0f))
                continue;

            // The texture in the stroke's frame, anchored at the seed.
            float u = S.x + step.x * (Y - S.y) - step.y * (X - S.x);
            float v = S.y + step.x * (X - S.x) + step.y * (Y - S.y);
            u = u < 0.0f ? 0.0f : std::min(u, uMax);
            v = v < 0.0f ? 0.0f : std::min(v, vMax);
            const int ix = int(u), iy = int(v);
            const float fx = u - float(ix), fy = v - float(iy);
            // On a picture one pixel wide or high the cap lies below 0: the
            // neighbour is the pixel itself.
            const int ix1 = std::min(ix + 1, W_ - 1), iy1 = std::min(iy + 1, H_ - 1);
            const float* row0 = p_.noise + size_t(iy) * size_t(W_);
            const float* row1 = p_.noise + size_t(iy1) * size_t(W_);
            float n = (row0[ix] * (1.0f - fx) + row0[ix1] * fx) * (1.0f - fy) +
                      (row1[ix] * (1.0f - fx) + row1[ix1] * fx) * fy;
            n = std::min(n, 1.0f);

            const float g = n + (1.0f - n) * q * q;
            const size_t i = index(x, y);
            p_.canvasL[i] = (1.0f - g) * L0_ + g * p_.canvasL[i];
            p_.canvasA[i] = (1.0f - g) * A0_ + g * p_.canvasA[i];
            p_.canvasB[i] = (1.0f - g) * B0_ + g * p_.canvasB[i];
        }
    }
}

void Pass::run(Random& random, ProgressData* progress, Pelor::GouacheCallback* callback)
{
    Pelor::DataStorage::ProgressStage stage(progress);
    if (progress)
        progress->setTotal(pass_.count);
    QElapsedTimer timer;
    timer.start();
    const int K = Pelor::Filter::truncSaturated(double(pass_.maxLength));

    int k = 0;
    while (k < pass_.count) {
        if (progress) {
            progress->step();
            if (progress->isCanceled())
                return;
        }
        if (callback && k % 64 == 0 && timer.elapsed() > 1000) {
            callback->showGouacheCanvas(W_, H_, p_.canvasL, p_.canvasA, p_.canvasB);
            timer.restart();
        }
        const int r = random.next();
        const int w = roundToInt(((float(2 * r) / 32767.0f - 1.0f) * 0.6f + 1.0f) * pass_.thickness);
        if (pass_.tries < 1)
            return;
        int sx = 0, sy = 0;
        if (!chooseSeed(random, sx, sy))
            return;
        const size_t si = index(sx, sy);
        p_.seedMask[si] = 1;

        const float theta = p_.theta[si];
        const float u1 = float(2 * random.next()) / 32767.0f - 1.0f;
        const float u2 = float(2 * random.next()) / 32767.0f - 1.0f;
        const float dx = std::sin(theta) + pass_.deviation * u1;
        const float dy = std::cos(theta) + pass_.deviation * u2;
        const float norm = std::sqrt(dx * dx + dy * dy);
        const Vec step{-2.0f * dx / norm, 2.0f * dy / norm};
        if (!(std::isfinite(step.x) && std::isfinite(step.y)))
            continue; // no direction: rejected

        L0_ = p_.sourceL[si];
        A0_ = p_.sourceA[si];
        B0_ = p_.sourceB[si];
        const Vec S{float(sx), float(sy)};
        const Vec F = walk(S, step, K);
        const Vec B = walk(S, {-step.x, -step.y}, K);
        const float len = std::sqrt((B.x - F.x) * (B.x - F.x) + (B.y - F.y) * (B.y - F.y));
        if (len < float(pass_.minLength))
            continue;

        const Vec across{step.y, -step.x}, back{-step.y, step.x};
        const float narrowest = float(w) / 5.7f;
        auto tooNarrow = [&](Vec a, Vec b) {
            return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) < narrowest * narrowest;
        };
        Vec ends[4];
        const Vec P1{(2.0f * F.x + B.x) / 3.0f, (2.0f * F.y + B.y) / 3.0f};
        ends[0] = walk(P1, across, w);
        ends[1] = walk(P1, back, w);
        if (tooNarrow(ends[0], ends[1]))
            continue;
        const Vec P2{(F.x + 2.0f * B.x) / 3.0f, (F.y + 2.0f * B.y) / 3.0f};
        ends[2] = walk(P2, across, w);
        ends[3] = walk(P2, back, w);
        if (tooNarrow(ends[2], ends[3]))
            continue;

        // A stroke of length 0 covers no pixel (every t would be 0 / 0); one
        // of width 0 has its cross-section ends on its axis, so its only
        // candidates are pixels on the axis, where q = 0 / 0. Neither is
        // left to the rounding of the positions.
        if (len > 0.0f && w > 0)
            paint(S, step, F, B, len, ends);
        ++k;
    }
}

} // namespace

StrokePass PatchStroke(const GouacheParams& p, int count, int W, int H)
{
    StrokePass s;
    s.count = count;
    s.tries = p.strokeTries;
    s.tolerance = float(p.strokeTolerance);
    s.maxLength = float(p.strokeMaxLength);
    s.thickness = float(p.strokeThickness);
    s.deviation = p.deviation;
    s.minLength = std::min(p.strokeMinLength, std::min(W, H) / 8);
    return s;
}

StrokePass PatchSpot(const GouacheParams& p, int count, int W, int H)
{
    StrokePass s;
    s.count = count;
    s.tries = p.spotTries;
    s.tolerance = float(p.spotTolerance);
    s.maxLength = float(p.spotMaxLength);
    s.thickness = float(p.spotThickness);
    s.deviation = p.deviation;
    s.minLength = std::min(p.spotMinLength, std::min(W, H) / 8);
    return s;
}

void DrawStroke(Random& random, int W, int H, const StrokePass& pass, const StrokePlanes& planes,
                ProgressData* progress, Pelor::GouacheCallback* callback)
{
    if (W <= 0 || H <= 0)
        return;
    Pass(W, H, pass, planes).run(random, progress, callback);
}

} // namespace Gouache
