// One wash after another: start, spine, capsule, rim, the race of spine and
// rim on a binary min-heap over the cost plane, the softened mask and the
// compositing. The heap keeps where each pixel's entry stands, so that a
// cheaper path moves that entry up instead of searching for it.

#include "filter/styles/watercolour/WatercolorStrokes.h"

#include "app/RandomGenerator.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/common/RecursiveGaussianBlur.h"
#include "filter/styles/watercolour/WatercolorCallback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <vector>

namespace Watercolor {

using Pelor::DataStorage::ProgressData;
using Pelor::DataStorage::ProgressStage;

using Pelor::Filter::roundAwaySaturated;

namespace {

constexpr int kCandidates = 40;
constexpr int kSpineSteps = 114;
constexpr double kUnreached = 1e20;
constexpr double kQueued = 5e19; // costs at or above it are not in the queue
constexpr uint8_t kUntouched = 2, kWash = 1, kSurroundings = 0;

float sq(float v) { return v * v; }

// The source colour planes with the squared Lab distance between pixels.
struct SourceLab {
    const float* L;
    const float* a;
    const float* b;
    float distance2(size_t p, float L0, float a0, float b0) const
    {
        return sq(L[p] - L0) + sq(a[p] - a0) + sq(b[p] - b0);
    }
    float distance2(size_t p, size_t q) const { return distance2(p, L[q], a[q], b[q]); }
};

// The queue of the race: pixel indices as a binary min-heap on the cost
// plane (children of j at 2j + 1 and 2j + 2), with the tie rules of each
// operation, and the heap position of every pixel's latest entry.
class CostHeap {
public:
    CostHeap(const double* costs, size_t pixels, size_t reserve)
        : costs_(costs)
        , position_(pixels, 0)
    {
        entries_.reserve(reserve);
    }

    bool empty() const { return entries_.empty(); }
    uint32_t top() const { return entries_.front(); }
    void append(uint32_t p) { entries_.push_back(p); }

    // Floyd's construction from the last parent down to the root: a parent
    // takes its right child when the left one costs strictly more, and the
    // child moves up while it costs at most what sinks.
    void build()
    {
        for (size_t j = 0; j < entries_.size(); ++j)
            position_[entries_[j]] = uint32_t(j);
        for (size_t j = entries_.size() / 2; j-- > 0;)
            sink(j, true);
    }

    // Appends p and moves it up.
    void push(uint32_t p)
    {
        entries_.push_back(p);
        moveUp(entries_.size() - 1);
    }

    // p's cost fell: its entry moves up.
    void decreased(uint32_t p)
    {
        size_t j = position_[p];
        if (j >= entries_.size() || entries_[j] != p) {
            // Another entry of the same pixel was placed since (a pixel can
            // be queued twice); take its first entry.
            const auto it = std::find(entries_.begin(), entries_.end(), p);
            if (it == entries_.end()) {
                push(p);
                return;
            }
            j = size_t(it - entries_.begin());
        }
        moveUp(j);
    }

    // The last entry takes the root's place and sinks, taking the cheaper
    // child (the left one on equal costs) while it costs strictly more.
    void popTop()
    {
        const uint32_t last = entries_.back();
        entries_.pop_back();
        if (entries_.empty())
            return;
        entries_[0] = last;
        sink(0, false);
    }

private:
    void place(size_t j, uint32_t p)
    {
        entries_[j] = p;
        position_[p] = uint32_t(j);
    }

    // Moves up while the parent costs strictly more.
    void moveUp(size_t j)
    {
        const uint32_t p = entries_[j];
        const double c = costs_[p];
        while (j > 0) {
            const size_t parent = (j - 1) / 2;
            if (!(costs_[entries_[parent]] > c))
                break;
            place(j, entries_[parent]);
            j = parent;
        }
        place(j, p);
    }

    void sink(size_t j, bool movesOnTies)
    {
        const uint32_t p = entries_[j];
        const double c = costs_[p];
        const size_t n = entries_.size();
        for (;;) {
            size_t child = 2 * j + 1;
            if (child >= n)
                break;
            if (child + 1 < n && costs_[entries_[child]] > costs_[entries_[child + 1]])
                ++child;
            const double cc = costs_[entries_[child]];
            if (!(movesOnTies ? cc <= c : c > cc))
                break;
            place(j, entries_[child]);
            j = child;
        }
        place(j, p);
    }

    const double* costs_;
    std::vector<uint32_t> entries_;
    std::vector<uint32_t> position_;
};

} // namespace

WashCounts washCounts(int W, int H)
{
    WashCounts k{};
    const int64_t area = int64_t(std::max(W, 0)) * int64_t(std::max(H, 0));
    k.f = std::pow(float(double(area) / 640000.0), 0.75f);
    k.washes = std::max(1, roundAwaySaturated(1700.0f * k.f));
    k.grid = k.f > 0.7f ? 25 : std::max(1, roundAwaySaturated(31.0f * k.f));
    k.gridWashes = k.f > 0.7f ? 625 : int(std::min(600.0f * k.f, 2147483647.0f));
    k.cellWidth = std::max(1, roundAwaySaturated(float(W) / float(k.grid)));
    k.cellHeight = std::max(1, roundAwaySaturated(float(H) / float(k.grid)));
    return k;
}

void paintWatercolorStrokes(int W, int H, float* canvasL, float* canvasA, float* canvasB, const float* sourceL,
                            float variance, float strokeIntensity, float blurring, float glazing,
                            const float* sourceA, const float* sourceB, const float* noise, const float* T11,
                            const float* T12, const float* T22, uint8_t* labels, double* costs,
                            ProgressData* progress, WatercolorCallback* callback)
{
    ProgressStage stage(progress);
    const WashCounts counts = washCounts(W, H);
    if (progress)
        progress->setTotal(counts.washes);
    if (W < 1 || H < 1 || uint64_t(W) * uint64_t(H) > uint64_t(UINT32_MAX))
        return;

    const size_t w = size_t(W);
    const SourceLab source{sourceL, sourceA, sourceB};
    Pelor::RandomGenerator rng(1);
    CostHeap heap(costs, w * size_t(H), size_t(W) + size_t(H));
    std::vector<float> window, second, scratch;
    const float I = strokeIntensity;
    using Clock = std::chrono::steady_clock;
    Clock::time_point shown = Clock::now();
    int cx = 0;

    for (int i = 0; i < counts.washes; ++i) {
        if (i % 16 == 0 && callback && Clock::now() - shown > std::chrono::milliseconds(1000)) {
            showWatercolorCanvas(callback, W, H, canvasL, canvasA, canvasB);
            shown = Clock::now();
        }

        // The start: the candidate where the canvas differs most from the
        // source (the earlier one on ties).
        float best = -1.0f;
        int x0 = -1, y0 = 0;
        for (int c = 0; c < kCandidates; ++c) {
            int x, y;
            if (i < counts.gridWashes) {
                const int64_t col = rng.next() % counts.cellWidth + int64_t(cx) * counts.cellWidth;
                const int64_t row = rng.next() % counts.cellHeight + int64_t(i / counts.grid) * counts.cellHeight;
                x = int(std::min<int64_t>(W - 1, col));
                y = int(std::min<int64_t>(H - 1, row));
            } else {
                x = rng.next() % W;
                y = rng.next() % H;
            }
            const size_t p = size_t(y) * w + size_t(x);
            const float e = sq(sourceL[p] - canvasL[p]) + sq(sourceA[p] - canvasA[p]) + sq(sourceB[p] - canvasB[p]);
            if (e > best || x0 < 0) {
                best = e > best ? e : best;
                x0 = x;
                y0 = y;
            }
        }

        // The spine runs across the strongest lightness change.
        const size_t s0 = size_t(y0) * w + size_t(x0);
        float theta = 0.5f * std::atan2(2.0f * T12[s0], T11[s0] - T22[s0]);
        if (!std::isfinite(theta))
            theta = 0.0f;
        const float sn = std::sin(theta), cs = std::cos(theta);
        const float L0 = sourceL[s0], a0 = sourceA[s0], b0 = sourceB[s0];
        labels[s0] = kWash;
        costs[s0] = 0.0;
        heap.append(uint32_t(s0));
        float sumL = 0.0f, sumA = 0.0f, sumB = 0.0f;
        int n = 0;
        // Follows one way from step `first` on; returns its last point.
        auto way = [&](int first, float dirX, float dirY, float& endX, float& endY) {
            float E = 0.0f;
            for (int k = first; k <= kSpineSteps; ++k) {
                endX = float(x0) + float(k) * dirX;
                endY = float(y0) + float(k) * dirY;
                const int px = roundAwaySaturated(endX), py = roundAwaySaturated(endY);
                if (px < 0 || py < 0 || px >= W || py >= H)
                    return;
                const size_t p = size_t(py) * w + size_t(px);
                E += float(k + 2) * source.distance2(p, L0, a0, b0);
                if (E > variance)
                    return;
                labels[p] = kWash;
                costs[p] = 0.0;
                heap.append(uint32_t(p));
                sumL += sourceL[p];
                sumA += sourceA[p];
                sumB += sourceB[p];
                ++n;
            }
        };
        float Ax = float(x0), Ay = float(y0), Bx = Ax, By = Ay;
        way(0, -sn, cs, Ax, Ay);
        way(1, sn, -cs, Bx, By);
        if (n == 0) { // only when the budget is negative: the start colour alone
            sumL = L0, sumA = a0, sumB = b0;
            n = 1;
        }

        // The capsule around the segment AB.
        const float dx = Bx - Ax, dy = By - Ay;
        const float len2 = std::max(dx * dx + dy * dy, 1.0f);
        const float len = std::sqrt(len2);
        const float shift = float(rng.next() % 201 - 100) * glazing / 100.0f;
        const float R = 11.4f * std::sqrt(len / float(kSpineSteps)) * (1.0f + float(rng.next() % 101) / 100.0f);
        const float R2 = R * R, inner2 = sq(R - 1.2f);
        auto spineDistance2 = [&](float px, float py) {
            if ((px - Bx) * dx + (py - By) * dy > 0.0f)
                return sq(px - Bx) + sq(py - By);
            if ((px - Ax) * dx + (py - Ay) * dy < 0.0f)
                return sq(px - Ax) + sq(py - Ay);
            return sq((px - Ax) * dy - (py - Ay) * dx) / len2;
        };
        auto bound = [](float v, int hi) { return v > 0.0f ? int(std::min(v, float(hi))) : 0; };
        const int bx0 = bound(std::min(Ax, Bx) - R, W - 1), bx1 = bound(std::max(Ax, Bx) + R + 1.0f, W - 1);
        const int by0 = bound(std::min(Ay, By) - R, H - 1), by1 = bound(std::max(Ay, By) + R + 1.0f, H - 1);
        const size_t bw = size_t(bx1 - bx0 + 1), bh = size_t(by1 - by0 + 1);
        auto inBox = [&](int x, int y) { return x >= bx0 && x <= bx1 && y >= by0 && y <= by1; };

        // The rim: strong competitors where the colour differs from the start.
        for (int y = by0; y <= by1; ++y)
            for (int x = bx0; x <= bx1; ++x) {
                const float d2 = spineDistance2(float(x), float(y));
                if (d2 >= inner2 && d2 <= R2) {
                    const size_t p = size_t(y) * w + size_t(x);
                    labels[p] = kSurroundings;
                    costs[p] = double(R2 / (1.0f + 0.08f * source.distance2(p, L0, a0, b0)));
                    heap.append(uint32_t(p));
                }
            }

        // The race: every reached capsule pixel takes the label of the
        // cheaper side.
        heap.build();
        while (!heap.empty()) {
            const uint32_t p = heap.top();
            const double c = costs[p];
            const uint8_t m = labels[p];
            const int px = int(p % w), py = int(p / w);
            const int nx[4] = {px + 1, px, px - 1, px}, ny[4] = {py, py + 1, py, py - 1};
            for (int k = 0; k < 4; ++k) {
                if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H || !inBox(nx[k], ny[k]))
                    continue;
                const uint32_t q = uint32_t(size_t(ny[k]) * w + size_t(nx[k]));
                if (costs[q] < 0.0 || spineDistance2(float(nx[k]), float(ny[k])) > R2)
                    continue;
                const float step = 1.0f + 225.0f * source.distance2(p, q);
                const double cost = c + double(step);
                if (cost < costs[q]) {
                    const double old = costs[q];
                    costs[q] = cost;
                    labels[q] = m;
                    if (old < kQueued)
                        heap.decreased(q);
                    else
                        heap.push(q);
                }
            }
            heap.popTop();
            costs[p] = -1.0;
        }

        // The mask: softened, then deepened along its rim and cleared just
        // outside it.
        window.resize(bw * bh);
        second.resize(bw * bh);
        scratch.resize(bw * bh);
        for (size_t y = 0; y < bh; ++y)
            for (size_t x = 0; x < bw; ++x)
                window[y * bw + x] = labels[(size_t(by0) + y) * w + size_t(bx0) + x] == kWash ? 0.0f : 1.0f;
        Pelor::recursiveGaussianBlur(int(bw), int(bh), window.data(), window.data(), scratch.data(), blurring);
        Pelor::recursiveGaussianBlur(int(bw), int(bh), window.data(), second.data(), scratch.data(), 1.0f);
        for (size_t j = 0; j < bw * bh; ++j)
            window[j] = std::clamp(window[j] + 3.4f * (window[j] - second[j]), 0.0f, 1.0f);

        // The wash's colour and its compositing over the box.
        const float washL = sumL / float(n) * I;
        const float washA = (sumA / float(n) + shift) * I;
        const float washB = (sumB / float(n) + shift) * I;
        const float keep = 1.0f - I;
        for (size_t y = 0; y < bh; ++y)
            for (size_t x = 0; x < bw; ++x) {
                const size_t p = (size_t(by0) + y) * w + size_t(bx0) + x;
                costs[p] = kUnreached;
                labels[p] = kUntouched;
                const float mask = window[y * bw + x];
                const float t = 0.6f * noise[p];
                const float u = mask + t - t * mask;
                canvasA[p] = (sourceA[p] * keep + washA) * (1.0f - u) + canvasA[p] * u;
                canvasB[p] = (sourceB[p] * keep + washB) * (1.0f - u) + canvasB[p] * u;
                const float v = sourceL[p] * keep + washL;
                const float cl = canvasL[p];
                const float e = (v - cl) * u + cl;
                canvasL[p] = e == 0.0f ? 0.0f : v * cl / e;
            }

        if (progress) {
            progress->step();
            if (progress->isCanceled())
                return;
        }
        if (++cx == counts.grid)
            cx = 0;
    }
}

} // namespace Watercolor
