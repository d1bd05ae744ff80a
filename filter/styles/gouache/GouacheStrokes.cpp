// The gouache stroke pass. All geometry is single precision; a position
// (x, y) lies on pixel (floor x, floor y). The painting visits, row by row,
// only the stretch of each row that can meet the stroke's rectangle (found
// in double precision and widened by two pixels); every pixel of it then
// takes the exact tests, so the result is that of the whole bounding box.
// Pixels go four at a time through SSE2 (when the SIMD level allows) with
// the operations of the one-pixel rule in its order, so the vector and the
// scalar paths give the same canvas bit for bit.

#include "filter/styles/gouache/GouacheStrokes.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/simd/SimdLevel.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/gouache/GouacheCallback.h"

#include <QElapsedTimer>

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Gouache {

using Pelor::DataStorage::ProgressData;

namespace {

struct Vec {
    float x, y;
};

// Strokes whose box holds at least this many pixels are painted on the job
// pool.
constexpr int64_t kParallelStroke = 1 << 21;

// Rounded half away from zero, saturated to int; NaN gives 0.
int roundToInt(float v)
{
    if (!(v == v))
        return 0;
    return Pelor::Filter::truncSaturated(std::round(double(v)));
}

class WaitingShapes;

class Pass {
public:
    Pass(int W, int H, const StrokePass& pass, const StrokePlanes& planes)
        : W_(W), H_(H), pass_(pass), p_(planes)
    {
    }

    void run(Random& random, ProgressData* progress, Pelor::GouacheCallback* callback);

private:
    void lay(Random& random, ProgressData* progress, Pelor::GouacheCallback* callback);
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
    // With more than one worker: the strokes laid but not yet painted.
    WaitingShapes* waiting_ = nullptr;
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

// One stroke's painting: the constants of its shape and the rule for one
// pixel. Pixels are independent (each reads and writes only its own canvas
// values), so they may be visited in any order.
struct Shape {
    Vec S, step, F;
    float ux, uy, len, len2, m;
    float sA1, sB1, sA2, sB2;
    float L0, A0, B0;
    int W, H;
    float uMax, vMax;
    const float* noise;
    float* canvasL;
    float* canvasA;
    float* canvasB;
    float* paper; // may be null

    // The texture at (u, v), bilinear, capped at 1. Positions are kept
    // within [0, W - 1.001] x [0, H - 1.001].
    float texture(float u, float v) const
    {
        u = u < 0.0f ? 0.0f : std::min(u, uMax);
        v = v < 0.0f ? 0.0f : std::min(v, vMax);
        const int ix = int(u), iy = int(v);
        const float fx = u - float(ix), fy = v - float(iy);
        // On a picture one pixel wide or high the cap lies below 0: the
        // neighbour is the pixel itself.
        const int ix1 = std::min(ix + 1, W - 1), iy1 = std::min(iy + 1, H - 1);
        const float* row0 = noise + size_t(iy) * size_t(W);
        const float* row1 = noise + size_t(iy1) * size_t(W);
        const float n = (row0[ix] * (1.0f - fx) + row0[ix1] * fx) * (1.0f - fy) +
                        (row1[ix] * (1.0f - fx) + row1[ix1] * fx) * fy;
        return std::min(n, 1.0f);
    }

    // The rule for one pixel: false when the stroke leaves it, else its
    // keep factor g (the canvas goes to (1 - g) seed + g canvas).
    bool keepFactor(int x, int y, float& g) const
    {
        constexpr float third = 1.0f / 3.0f, twoThirds = 2.0f / 3.0f;
        const float X = float(x), Y = float(y);
        const float t = ((X - F.x) * ux + (Y - F.y) * uy) / len2;
        if (!(t > 0.0f && t < 1.0f))
            return false;
        const float s = ((X - F.x) * uy - (Y - F.y) * ux) / len;
        if (std::abs(s) > m)
            return false;
        float h = 0.0f;
        if (t < third || t > twoThirds) {
            const bool near = t < third;
            const float a = near ? sA1 : sA2, b = near ? sB1 : sB2;
            const float r = std::sqrt(std::sqrt(near ? 3.0f * t : 3.0f - 3.0f * t));
            if (a * s >= 0.0f)
                h = r * std::abs(a);
            else if (b * s < 0.0f)
                return false;
            else
                h = r * std::abs(b);
        } else {
            float s1, s2;
            if (sA1 * s >= 0.0f)
                s1 = sA1, s2 = sA2;
            else if (sB1 * s < 0.0f)
                return false;
            else
                s1 = sB1, s2 = sB2;
            h = 3.0f * (twoThirds - t) * std::abs(s1) + 3.0f * (t - third) * std::abs(s2);
        }
        const float q = std::abs(s) / h;
        if (!(q <= 1.0f))
            return false;

        // The texture in the stroke's frame, anchored at the seed.
        const float u = S.x + step.x * (Y - S.y) - step.y * (X - S.x);
        const float v = S.y + step.x * (X - S.x) + step.y * (Y - S.y);
        const float n = texture(u, v);
        g = n + (1.0f - n) * q * q;
        return true;
    }

    // The rule for one pixel.
    void paintPixel(int x, int y) const
    {
        float g;
        if (!keepFactor(x, y, g))
            return;
        const size_t i = size_t(y) * size_t(W) + size_t(x);
        canvasL[i] = (1.0f - g) * L0 + g * canvasL[i];
        canvasA[i] = (1.0f - g) * A0 + g * canvasA[i];
        canvasB[i] = (1.0f - g) * B0 + g * canvasB[i];
        if (paper)
            paper[i] *= g;
    }

    // Asks for the canvas lines of pixels first..end-1 of row y and for the
    // texture lines they will read.
    void prefetchRow(int y, int first, int end) const
    {
        for (int x = first; x < end; x += 16) {
            const size_t i = size_t(y) * size_t(W) + size_t(x);
            __builtin_prefetch(canvasL + i, 1);
            __builtin_prefetch(canvasA + i, 1);
            __builtin_prefetch(canvasB + i, 1);
        }
        const float Y = float(y);
        for (int x = first; x < end; x += 4) {
            const float X = float(x);
            float u = S.x + step.x * (Y - S.y) - step.y * (X - S.x);
            float v = S.y + step.x * (X - S.x) + step.y * (Y - S.y);
            u = u < 0.0f ? 0.0f : std::min(u, uMax);
            v = v < 0.0f ? 0.0f : std::min(v, vMax);
            const int iy = int(v);
            const float* row0 = noise + size_t(iy) * size_t(W) + size_t(int(u));
            __builtin_prefetch(row0);
            __builtin_prefetch(row0 + (iy + 1 < H ? W : 0));
        }
    }

    // Pixels first..end-1 of row y: four at a time with the same operations
    // in the same order as paintPixel (so with the same results), the rest
    // one by one.
    void paintRun(int y, int first, int end) const
    {
        int x = first;
        if (vector)
            x = paintFours(y, first, end);
        for (; x < end; ++x)
            paintPixel(x, y);
    }

    // Returns the first pixel left to paint.
    int paintFours(int y, int first, int end) const;

    bool vector = false;
};

int Shape::paintFours(int y, int first, int end) const
{
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), three = _mm_set1_ps(3.0f);
    const __m128 third = _mm_set1_ps(1.0f / 3.0f), twoThirds = _mm_set1_ps(2.0f / 3.0f);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 Fx = _mm_set1_ps(F.x), Ux = _mm_set1_ps(ux), Uy = _mm_set1_ps(uy);
    const __m128 Len = _mm_set1_ps(len), Len2 = _mm_set1_ps(len2), M = _mm_set1_ps(m);
    const __m128 vA1 = _mm_set1_ps(sA1), vB1 = _mm_set1_ps(sB1), vA2 = _mm_set1_ps(sA2), vB2 = _mm_set1_ps(sB2);
    const __m128 aA1 = _mm_and_ps(vA1, absMask), aB1 = _mm_and_ps(vB1, absMask);
    const __m128 aA2 = _mm_and_ps(vA2, absMask), aB2 = _mm_and_ps(vB2, absMask);
    const __m128 Sx = _mm_set1_ps(S.x), Sy = _mm_set1_ps(S.y);
    const __m128 stepX = _mm_set1_ps(step.x), stepY = _mm_set1_ps(step.y);
    const float Y = float(y);
    const __m128 dyUy = _mm_set1_ps((Y - F.y) * uy), dyUx = _mm_set1_ps((Y - F.y) * ux);
    const __m128 uRow = _mm_set1_ps(S.x + step.x * (Y - S.y)), vRow = _mm_set1_ps(step.y * (Y - S.y));
    const __m128 UMax = _mm_set1_ps(uMax), VMax = _mm_set1_ps(vMax);
    const __m128 vL0 = _mm_set1_ps(L0), vA0 = _mm_set1_ps(A0), vB0 = _mm_set1_ps(B0);
    auto select = [](__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); };

    int x = first;
    for (; x + 4 <= end; x += 4) {
        const __m128 X = _mm_cvtepi32_ps(_mm_setr_epi32(x, x + 1, x + 2, x + 3));
        const __m128 dx = _mm_sub_ps(X, Fx);
        const __m128 t = _mm_div_ps(_mm_add_ps(_mm_mul_ps(dx, Ux), dyUy), Len2);
        const __m128 s = _mm_div_ps(_mm_sub_ps(_mm_mul_ps(dx, Uy), dyUx), Len);
        const __m128 absS = _mm_and_ps(s, absMask);
        __m128 keep = _mm_and_ps(_mm_cmpgt_ps(t, zero), _mm_cmplt_ps(t, one));
        keep = _mm_and_ps(keep, _mm_cmpngt_ps(absS, M));
        if (_mm_movemask_ps(keep) == 0)
            continue;

        const __m128 near = _mm_cmplt_ps(t, third), far = _mm_cmpgt_ps(t, twoThirds);
        const __m128 taper = _mm_or_ps(near, far);
        const __m128 a = select(near, vA1, vA2), b = select(near, vB1, vB2);
        const __m128 sideA = select(taper, _mm_cmpge_ps(_mm_mul_ps(a, s), zero), _mm_cmpge_ps(_mm_mul_ps(vA1, s), zero));
        const __m128 otherSide = select(taper, _mm_cmplt_ps(_mm_mul_ps(b, s), zero), _mm_cmplt_ps(_mm_mul_ps(vB1, s), zero));
        keep = _mm_andnot_ps(_mm_andnot_ps(sideA, otherSide), keep);

        const __m128 r = _mm_sqrt_ps(_mm_sqrt_ps(select(near, _mm_mul_ps(three, t), _mm_sub_ps(three, _mm_mul_ps(three, t)))));
        const __m128 hTaper = _mm_mul_ps(r, select(sideA, _mm_and_ps(a, absMask), _mm_and_ps(b, absMask)));
        const __m128 s1 = select(sideA, aA1, aB1), s2 = select(sideA, aA2, aB2);
        const __m128 hMiddle = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(three, _mm_sub_ps(twoThirds, t)), s1),
                                          _mm_mul_ps(_mm_mul_ps(three, _mm_sub_ps(t, third)), s2));
        const __m128 q = _mm_div_ps(absS, select(taper, hTaper, hMiddle));
        keep = _mm_and_ps(keep, _mm_cmple_ps(q, one));
        if (_mm_movemask_ps(keep) == 0)
            continue;

        // The texture, as texture() reads it.
        const __m128 dxS = _mm_sub_ps(X, Sx);
        const __m128 u = _mm_sub_ps(uRow, _mm_mul_ps(stepY, dxS));
        const __m128 v = _mm_add_ps(_mm_add_ps(Sy, _mm_mul_ps(stepX, dxS)), vRow);
        const __m128 uc = select(_mm_cmplt_ps(u, zero), zero, _mm_min_ps(UMax, u));
        const __m128 vc = select(_mm_cmplt_ps(v, zero), zero, _mm_min_ps(VMax, v));
        const __m128i iu = _mm_cvttps_epi32(uc), iv = _mm_cvttps_epi32(vc);
        const __m128 fx = _mm_sub_ps(uc, _mm_cvtepi32_ps(iu)), fy = _mm_sub_ps(vc, _mm_cvtepi32_ps(iv));
        alignas(16) int ix[4], iy[4];
        alignas(16) float n00[4], n10[4], n01[4], n11[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ix), iu);
        _mm_store_si128(reinterpret_cast<__m128i*>(iy), iv);
        for (int l = 0; l < 4; ++l) {
            const int ix1 = std::min(ix[l] + 1, W - 1), iy1 = std::min(iy[l] + 1, H - 1);
            const float* row0 = noise + size_t(iy[l]) * size_t(W);
            const float* row1 = noise + size_t(iy1) * size_t(W);
            n00[l] = row0[ix[l]];
            n10[l] = row0[ix1];
            n01[l] = row1[ix[l]];
            n11[l] = row1[ix1];
        }
        const __m128 gx = _mm_sub_ps(one, fx), gy = _mm_sub_ps(one, fy);
        const __m128 top = _mm_add_ps(_mm_mul_ps(_mm_load_ps(n00), gx), _mm_mul_ps(_mm_load_ps(n10), fx));
        const __m128 bottom = _mm_add_ps(_mm_mul_ps(_mm_load_ps(n01), gx), _mm_mul_ps(_mm_load_ps(n11), fx));
        const __m128 N = _mm_min_ps(one, _mm_add_ps(_mm_mul_ps(top, gy), _mm_mul_ps(bottom, fy)));
        const __m128 g = _mm_add_ps(N, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, N), q), q));
        const __m128 keepOut = _mm_sub_ps(one, g);
        const size_t i = size_t(y) * size_t(W) + size_t(x);
        const __m128 cL = _mm_loadu_ps(canvasL + i), cA = _mm_loadu_ps(canvasA + i), cB = _mm_loadu_ps(canvasB + i);
        _mm_storeu_ps(canvasL + i, select(keep, _mm_add_ps(_mm_mul_ps(keepOut, vL0), _mm_mul_ps(g, cL)), cL));
        _mm_storeu_ps(canvasA + i, select(keep, _mm_add_ps(_mm_mul_ps(keepOut, vA0), _mm_mul_ps(g, cA)), cA));
        _mm_storeu_ps(canvasB + i, select(keep, _mm_add_ps(_mm_mul_ps(keepOut, vB0), _mm_mul_ps(g, cB)), cB));
        if (paper) {
            const __m128 P = _mm_loadu_ps(paper + i);
            _mm_storeu_ps(paper + i, select(keep, _mm_mul_ps(P, g), P));
        }
    }
    return x;
}

// Strokes laid but not yet painted, painted together on the job pool in
// their order: bands of rows taken in turn by the workers, each band's
// pixels receiving the strokes in order. Meanwhile the next seeds are chosen
// on the canvas as the waiting strokes will leave it: a candidate in an
// 8 x 8 tile that a waiting stroke's box reaches takes those strokes, in
// order, at its pixel with the painting's own rule.
class WaitingShapes {
public:
    WaitingShapes(int W, int H)
        : W_(W)
        , H_(H)
        , tilesX_((W + kTile - 1) / kTile)
        , tileEpoch_(size_t(tilesX_) * size_t((H + kTile - 1) / kTile), 0)
        , tileShapes_(tileEpoch_.size())
    {
    }

    int64_t work() const { return work_; }

    void add(const Shape& sh, Vec F, Vec B, int x0, int x1, int y0, int y1)
    {
        const uint32_t index = uint32_t(shapes_.size());
        shapes_.push_back({sh, F, B, x0, x1, y0, y1});
        work_ += int64_t(x1 - x0) * int64_t(y1 - y0);
        top_ = std::min(top_, y0);
        bottom_ = std::max(bottom_, y1);
        for (int ty = y0 / kTile; ty <= (y1 - 1) / kTile; ++ty)
            for (int tx = x0 / kTile; tx <= (x1 - 1) / kTile; ++tx) {
                const size_t tile = size_t(ty) * size_t(tilesX_) + size_t(tx);
                std::vector<uint32_t>& list = tileShapes_[tile];
                if (tileEpoch_[tile] != epoch_) {
                    tileEpoch_[tile] = epoch_;
                    list.clear();
                }
                list.push_back(index);
            }
    }

    // The canvas at (x, y) once the waiting strokes are painted.
    void canvasAt(int x, int y, float& L, float& A, float& B) const
    {
        if (shapes_.empty())
            return;
        const size_t tile = size_t(y / kTile) * size_t(tilesX_) + size_t(x / kTile);
        if (tileEpoch_[tile] != epoch_)
            return;
        for (const uint32_t index : tileShapes_[tile]) {
            const Waiting& w = shapes_[index];
            if (x < w.x0 || x >= w.x1 || y < w.y0 || y >= w.y1)
                continue;
            int first = 0, end = 0;
            rowStretch(double(y), w.F, w.B, double(w.sh.len), double(w.sh.m), w.x0, w.x1, first, end);
            float g;
            if (x < first || x >= end || !w.sh.keepFactor(x, y, g))
                continue;
            L = (1.0f - g) * w.sh.L0 + g * L;
            A = (1.0f - g) * w.sh.A0 + g * A;
            B = (1.0f - g) * w.sh.B0 + g * B;
        }
    }

    // Paints the waiting strokes and forgets them.
    void paint()
    {
        if (shapes_.empty())
            return;
        const int rows = bottom_ - top_;
        const int workers = int(Pelor::Styles::workerBound());
        // Bands of 16 rows (at least four for each worker), taken in turn: a
        // batch holds few strokes on a large picture; a small batch on the
        // calling thread.
        const int bands =
            work_ >= int64_t(Pelor::Styles::workGrain() / 8) ? std::min(rows, std::max(4 * workers, rows / 16)) : 1;
        std::atomic<int> next{0};
        Pelor::Styles::forRanges(unsigned(std::min(bands, workers)), 1, [&](unsigned, unsigned) {
            for (int band; (band = next.fetch_add(1)) < bands;) {
                const int from = top_ + int(int64_t(rows) * band / bands);
                const int to = top_ + int(int64_t(rows) * (band + 1) / bands);
                for (const Waiting& w : shapes_)
                    for (int y = std::max(from, w.y0); y < std::min(to, w.y1); ++y) {
                        int first = 0, end = 0;
                        rowStretch(double(y), w.F, w.B, double(w.sh.len), double(w.sh.m), w.x0, w.x1, first, end);
                        w.sh.paintRun(y, first, end);
                    }
            }
        });
        shapes_.clear();
        work_ = 0;
        top_ = H_;
        bottom_ = 0;
        if (++epoch_ == 0) {
            std::fill(tileEpoch_.begin(), tileEpoch_.end(), 0u);
            epoch_ = 1;
        }
    }

private:
    static constexpr int kTile = 8;
    struct Waiting {
        Shape sh;
        Vec F, B;
        int x0, x1, y0, y1;
    };
    int W_, H_;
    int tilesX_;
    // Per tile: the epoch of the batch its list belongs to, and the waiting
    // strokes whose boxes reach it, in order.
    std::vector<uint32_t> tileEpoch_;
    std::vector<std::vector<uint32_t>> tileShapes_;
    uint32_t epoch_ = 1;
    std::vector<Waiting> shapes_;
    int64_t work_ = 0;
    int top_ = H_, bottom_ = 0;
};

// Waiting strokes are painted once their boxes hold twice the work grain in
// pixels (at least 4 K).
int64_t batchWork()
{
    return std::max<int64_t>(2 * int64_t(Pelor::Styles::workGrain()), 1 << 12);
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
        float L = p_.canvasL[i], A = p_.canvasA[i], B = p_.canvasB[i];
        if (waiting_)
            waiting_->canvasAt(x, y, L, A, B);
        const float dl = p_.sourceL[i] - L, da = p_.sourceA[i] - A, db = p_.sourceB[i] - B;
        const float E = dl * dl + da * da + db * db;
        if (E > best) {
            best = E;
            sx = x;
            sy = y;
        }
    }
    return best >= 0.0f;
}

void Pass::paint(Vec S, Vec step, Vec F, Vec B, float len, const Vec ends[4])
{
    Shape sh;
    sh.S = S, sh.step = step, sh.F = F;
    sh.ux = B.x - F.x, sh.uy = B.y - F.y;
    sh.len = len, sh.len2 = len * len;
    // Signed distances of the four cross-section ends from the axis.
    auto signedDistance = [&](Vec E) { return ((E.x - F.x) * sh.uy - (E.y - F.y) * sh.ux) / len; };
    sh.sA1 = signedDistance(ends[0]), sh.sB1 = signedDistance(ends[1]);
    sh.sA2 = signedDistance(ends[2]), sh.sB2 = signedDistance(ends[3]);
    sh.m = std::max(std::max(std::abs(sh.sA1), std::abs(sh.sB1)), std::max(std::abs(sh.sA2), std::abs(sh.sB2)));
    if (!std::isfinite(sh.m))
        return;
    sh.L0 = L0_, sh.A0 = A0_, sh.B0 = B0_;
    sh.W = W_, sh.H = H_;
    sh.uMax = float(W_) - 1.001f, sh.vMax = float(H_) - 1.001f;
    sh.noise = p_.noise;
    sh.canvasL = p_.canvasL, sh.canvasA = p_.canvasA, sh.canvasB = p_.canvasB;
    sh.paper = p_.paper;
    sh.vector = Pelor::DataStorage::Simd::level() > 0;
    const float m = sh.m;

    const int y0 = std::max(0, Pelor::Filter::truncSaturated(double(std::min(F.y, B.y) - m)));
    const int y1 = std::min(H_, Pelor::Filter::truncSaturated(double(std::max(F.y, B.y) + m + 2.0f)));
    const int x0 = std::max(0, Pelor::Filter::truncSaturated(double(std::min(F.x, B.x) - m)));
    const int x1 = std::min(W_, Pelor::Filter::truncSaturated(double(std::max(F.x, B.x) + m + 2.0f)));
    if (y0 >= y1 || x0 >= x1)
        return;
    if (waiting_) {
        waiting_->add(sh, F, B, x0, x1, y0, y1);
        if (waiting_->work() >= batchWork())
            waiting_->paint();
        return;
    }

    // A large stroke's rows go in bands on the job pool: each pixel reads and
    // writes only its own canvas values.
    if (int64_t(y1 - y0) * int64_t(x1 - x0) >= kParallelStroke) {
        Pelor::Styles::forRows(y1 - y0, Pelor::Styles::bandRows(x1 - x0), [&](int from, int to) {
            for (int y = y0 + from; y < y0 + to; ++y) {
                int first = 0, end = 0;
                rowStretch(double(y), F, B, double(len), double(m), x0, x1, first, end);
                sh.paintRun(y, first, end);
            }
        });
        return;
    }

    // The canvas and texture lines of a row are asked for a few rows before
    // it is painted: a stroke's rows are short runs far apart in memory,
    // which the processor does not fetch ahead by itself.
    constexpr int kAhead = 3;
    int stretch[kAhead][2];
    for (int y = y0; y < y0 + kAhead && y < y1; ++y) {
        rowStretch(double(y), F, B, double(len), double(m), x0, x1, stretch[y % kAhead][0], stretch[y % kAhead][1]);
        sh.prefetchRow(y, stretch[y % kAhead][0], stretch[y % kAhead][1]);
    }
    for (int y = y0; y < y1; ++y) {
        const int first = stretch[y % kAhead][0], end = stretch[y % kAhead][1];
        if (const int ahead = y + kAhead; ahead < y1) {
            int* next = stretch[ahead % kAhead];
            rowStretch(double(ahead), F, B, double(len), double(m), x0, x1, next[0], next[1]);
            sh.prefetchRow(ahead, next[0], next[1]);
        }
        sh.paintRun(y, first, end);
    }
}

void Pass::run(Random& random, ProgressData* progress, Pelor::GouacheCallback* callback)
{
    if (Pelor::Styles::workerBound() < 2) {
        lay(random, progress, callback);
        return;
    }
    WaitingShapes waiting(W_, H_);
    waiting_ = &waiting;
    lay(random, progress, callback);
    waiting.paint();
    waiting_ = nullptr;
}

void Pass::lay(Random& random, ProgressData* progress, Pelor::GouacheCallback* callback)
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
            if (waiting_)
                waiting_->paint();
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
