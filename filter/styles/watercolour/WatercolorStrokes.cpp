// One wash after another: start, spine, capsule, rim, the race of spine and
// rim on a binary min-heap over the cost plane, the softened mask and the
// compositing. The heap keeps where each pixel's entry stands, so that a
// cheaper path moves that entry up instead of searching for it.

#include "filter/styles/watercolour/WatercolorStrokes.h"

#include "app/JobsPool.h"
#include "app/RandomGenerator.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleMath.h"
#include "filter/styles/common/RecursiveGaussianBlur.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/watercolour/WatercolorCallback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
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

namespace {

// The random draws of one wash: its candidates and the two draws for the
// colour shift and the radius.
struct WashDraws {
    int x[kCandidates], y[kCandidates];
    int32_t shift, radius;
};

// What a wash needs of the planes besides the canvas.
struct WashInputs {
    int W, H;
    SourceLab source;
    const float* noise;
    const float *T11, *T12, *T22;
    float variance, blurring, glazing, intensity;
};

// One wash from its start up to its mask, before it is laid: a function of
// the start alone, so that washes can be worked out ahead of the canvas.
// Its scratch planes cover the capsule's box.
struct Wash {
    int index = -1;  // the wash's number, -1 for none
    size_t start = 0; // the start pixel
    int bx0 = 0, by0 = 0;
    size_t bw = 0, bh = 0;
    float washL = 0.0f, washA = 0.0f, washB = 0.0f;
    std::vector<float> window, second, scratch;
    std::vector<double> costs;
    std::vector<uint8_t> labels;
    std::vector<size_t> spine;
};

// The candidate where the canvas differs most from the source (the earlier
// one on ties); canvasAt(p, L, a, b) gives the canvas values at pixel p.
template <class CanvasAt>
size_t washStartBy(const WashInputs& in, const WashDraws& d, const CanvasAt& canvasAt)
{
    const size_t w = size_t(in.W);
    float best = -1.0f;
    int x0 = -1, y0 = 0;
    for (int c = 0; c < kCandidates; ++c) {
        const int x = d.x[c], y = d.y[c];
        const size_t p = size_t(y) * w + size_t(x);
        float L, a, b;
        canvasAt(p, L, a, b);
        const float e = sq(in.source.L[p] - L) + sq(in.source.a[p] - a) + sq(in.source.b[p] - b);
        if (e > best || x0 < 0) {
            best = e > best ? e : best;
            x0 = x;
            y0 = y;
        }
    }
    return size_t(y0) * w + size_t(x0);
}

size_t washStart(const WashInputs& in, const WashDraws& d, const float* canvasL, const float* canvasA,
                 const float* canvasB)
{
    return washStartBy(in, d, [&](size_t p, float& L, float& a, float& b) {
        L = canvasL[p];
        a = canvasA[p];
        b = canvasB[p];
    });
}

// The spine, the capsule, the rim, the race and the softened mask of the
// wash starting at `wash.start`.
void shapeWash(const WashInputs& in, const WashDraws& d, Wash& wash)
{
    const int W = in.W, H = in.H;
    const size_t w = size_t(W);
    const SourceLab& source = in.source;
    const size_t s0 = wash.start;
    const int x0 = int(s0 % w), y0 = int(s0 / w);

    // The spine runs across the strongest lightness change.
    float theta = 0.5f * std::atan2(2.0f * in.T12[s0], in.T11[s0] - in.T22[s0]);
    if (!std::isfinite(theta))
        theta = 0.0f;
    const float sn = std::sin(theta), cs = std::cos(theta);
    const float L0 = source.L[s0], a0 = source.a[s0], b0 = source.b[s0];
    wash.spine.clear();
    wash.spine.push_back(s0);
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
            if (E > in.variance)
                return;
            wash.spine.push_back(p);
            sumL += source.L[p];
            sumA += source.a[p];
            sumB += source.b[p];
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
    const float shift = float(d.shift % 201 - 100) * in.glazing / 100.0f;
    const float R = 11.4f * std::sqrt(len / float(kSpineSteps)) * (1.0f + float(d.radius % 101) / 100.0f);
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
    // A pixel of the box by its place in the box's planes.
    auto local = [&](size_t p) { return (p / w - size_t(by0)) * bw + (p % w - size_t(bx0)); };
    wash.bx0 = bx0;
    wash.by0 = by0;
    wash.bw = bw;
    wash.bh = bh;
    wash.costs.assign(bw * bh, kUnreached);
    wash.labels.assign(bw * bh, kUntouched);
    double* costs = wash.costs.data();
    uint8_t* labels = wash.labels.data();
    CostHeap heap(costs, bw * bh, size_t(W) + size_t(H));
    // The start and the spine's points (all in the box), in order.
    for (const size_t p : wash.spine) {
        const size_t q = local(p);
        labels[q] = kWash;
        costs[q] = 0.0;
        heap.append(uint32_t(q));
    }

    // The rim: strong competitors where the colour differs from the start.
    for (int y = by0; y <= by1; ++y)
        for (int x = bx0; x <= bx1; ++x) {
            const float d2 = spineDistance2(float(x), float(y));
            if (d2 >= inner2 && d2 <= R2) {
                const size_t p = size_t(y) * w + size_t(x);
                const size_t q = size_t(y - by0) * bw + size_t(x - bx0);
                labels[q] = kSurroundings;
                costs[q] = double(R2 / (1.0f + 0.08f * source.distance2(p, L0, a0, b0)));
                heap.append(uint32_t(q));
            }
        }

    // The race: every reached capsule pixel takes the label of the
    // cheaper side.
    heap.build();
    while (!heap.empty()) {
        const uint32_t lp = heap.top();
        const double c = costs[lp];
        const uint8_t m = labels[lp];
        const int px = bx0 + int(lp % bw), py = by0 + int(lp / bw);
        const size_t p = size_t(py) * w + size_t(px);
        const int nx[4] = {px + 1, px, px - 1, px}, ny[4] = {py, py + 1, py, py - 1};
        for (int k = 0; k < 4; ++k) {
            if (nx[k] < 0 || ny[k] < 0 || nx[k] >= W || ny[k] >= H || !inBox(nx[k], ny[k]))
                continue;
            const uint32_t q = uint32_t(size_t(ny[k] - by0) * bw + size_t(nx[k] - bx0));
            if (costs[q] < 0.0 || spineDistance2(float(nx[k]), float(ny[k])) > R2)
                continue;
            const float step = 1.0f + 225.0f * source.distance2(p, size_t(ny[k]) * w + size_t(nx[k]));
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
        costs[lp] = -1.0;
    }

    // The mask: softened, then deepened along its rim and cleared just
    // outside it.
    wash.window.resize(bw * bh);
    wash.second.resize(bw * bh);
    wash.scratch.resize(bw * bh);
    float* window = wash.window.data();
    for (size_t j = 0; j < bw * bh; ++j)
        window[j] = labels[j] == kWash ? 0.0f : 1.0f;
    Pelor::recursiveGaussianBlur(int(bw), int(bh), window, window, wash.scratch.data(), in.blurring);
    Pelor::recursiveGaussianBlur(int(bw), int(bh), window, wash.second.data(), wash.scratch.data(), 1.0f);
    for (size_t j = 0; j < bw * bh; ++j)
        window[j] = std::clamp(window[j] + 3.4f * (window[j] - wash.second[j]), 0.0f, 1.0f);

    // The wash's colour.
    const float I = in.intensity;
    wash.washL = sumL / float(n) * I;
    wash.washA = (sumA / float(n) + shift) * I;
    wash.washB = (sumB / float(n) + shift) * I;
}

// A pixel of the canvas under the wash: L, a and b, the canvas values at p,
// become those after the wash, whose softened mask is `mask` there.
inline void layPixel(const WashInputs& in, const Wash& wash, size_t p, float mask, float& L, float& a, float& b)
{
    const float keep = 1.0f - in.intensity;
    const SourceLab& source = in.source;
    const float t = 0.6f * in.noise[p];
    const float u = mask + t - t * mask;
    a = (source.a[p] * keep + wash.washA) * (1.0f - u) + a * u;
    b = (source.b[p] * keep + wash.washB) * (1.0f - u) + b * u;
    const float v = source.L[p] * keep + wash.washL;
    const float e = (v - L) * u + L;
    L = e == 0.0f ? 0.0f : v * L / e;
}

// Lays the wash on the canvas over its box.
void layWash(const WashInputs& in, const Wash& wash, float* canvasL, float* canvasA, float* canvasB)
{
    const size_t w = size_t(in.W);
    for (size_t y = 0; y < wash.bh; ++y)
        for (size_t x = 0; x < wash.bw; ++x) {
            const size_t p = (size_t(wash.by0) + y) * w + size_t(wash.bx0) + x;
            float L = canvasL[p], a = canvasA[p], b = canvasB[p];
            layPixel(in, wash, p, wash.window[y * wash.bw + x], L, a, b);
            canvasL[p] = L;
            canvasA[p] = a;
            canvasB[p] = b;
        }
}

// A wash shaped on the job pool: its task's group until the painting
// thread has waited for it, whether its task has ended, and whether its
// shaping is complete. A task that failed (a want of memory) has ended with
// its shaping not complete: its half-made wash is never read.
struct Shaping {
    Wash wash;
    int group = -1;
    bool ended = false;
    bool done = false;
};

// The canvas planes the washes are laid on.
struct Canvas {
    float *L, *a, *b;
};

// The box of a wash's candidates, inclusive.
struct CandidateBox {
    int x0, y0, x1, y1;
};

// The washes after the one being laid, up to a window of them, each shaped
// by a task of its own on the job pool, at most `tasks` at a time (those
// whose start moved included, until they end). A wash is handed out from
// the start it takes on the canvas as the washes before it that are shaped
// but not yet laid will leave it (each applied where its box covers a
// candidate, in order, as the lay does); when a wash's shaping completes,
// the later ones whose candidates its box meets are judged again so, and
// handed out anew where their start moved. A task that ends does this
// itself, unless the painting thread is laying a wash (the canvas is then
// changing; the painting thread does it after the lay). Away from the
// painting thread the canvas is read under the lock only, and it changes
// only between beginLaying and endLaying. These starts only choose what to
// shape ahead: the painting thread checks every start on the canvas itself.
// So the judging and the hand-outs are best efforts: one that fails (a want
// of memory) leaves the washes it did not reach to the painting thread,
// which also shapes itself a wash whose shaping ahead failed, and ends the
// run if that fails too.
class WashesAhead {
public:
    WashesAhead(const WashInputs& in, const std::vector<WashDraws>& draws, const Canvas& canvas, int window,
                int tasks)
        : in_(in), draws_(draws), canvas_(canvas), tasks_(tasks), slots_(size_t(window))
    {
        boxes_.reserve(draws.size());
        for (const WashDraws& d : draws) {
            CandidateBox c{d.x[0], d.y[0], d.x[0], d.y[0]};
            for (int k = 1; k < kCandidates; ++k) {
                c.x0 = std::min(c.x0, d.x[k]);
                c.y0 = std::min(c.y0, d.y[k]);
                c.x1 = std::max(c.x1, d.x[k]);
                c.y1 = std::max(c.y1, d.y[k]);
            }
            boxes_.push_back(c);
        }
    }

    // Every task still on the pool ends before the planes and the draws
    // they read go.
    ~WashesAhead()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        for (std::unique_ptr<Shaping>& s : slots_)
            if (s)
                finishQuietly(*s);
        for (std::unique_ptr<Shaping>& s : moved_)
            finishQuietly(*s);
        for (const int group : ended_)
            waitQuietly(group);
    }

    WashesAhead(const WashesAhead&) = delete;
    WashesAhead& operator=(const WashesAhead&) = delete;

    // Wash `index`, the next to lay, shaped from the start the canvas gives
    // it now: the shaping handed out from that start (waited for) when it
    // completed, else one made here. Throws what made that fail.
    const Wash& shaped(int index)
    {
        waitEnded();
        std::unique_lock<std::mutex> lock(mutex_);
        current_ = index;
        bestEffort([this] { handOut(); });
        const size_t start = washStart(in_, draws_[size_t(index)], canvas_.L, canvas_.a, canvas_.b);
        std::unique_ptr<Shaping>& slot = slotOf(index);
        if (slot && slot->wash.index == index && slot->wash.start == start) {
            // The pool's wait runs queued tasks meanwhile, this one among
            // them if no worker has taken it.
            lock.unlock();
            finish(*slot);
            if (slot->done)
                return slot->wash;
        } else {
            if (slot)
                retire(slot);
            slot = fresh(index, start);
            lock.unlock();
        }
        // The slot's shaping is this thread's: no task has it, and the
        // others read only complete ones.
        shapeWash(in_, draws_[size_t(index)], slot->wash);
        lock.lock();
        slot->done = true;
        bestEffort([this, index] {
            judgeAfter(index);
            handOut();
        });
        return slot->wash;
    }

    // Around the lay of the wash `shaped` gave: no start is read meanwhile.
    void beginLaying()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        laying_ = true;
    }
    void endLaying()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        laying_ = false;
        // The laid wash's shaping serves again, or goes.
        bestEffort([this] { spare_.push_back(std::move(slotOf(current_))); });
        slotOf(current_).reset();
        current_ += 1;
        bestEffort([this] {
            for (const int m : deferred_)
                if (m >= current_)
                    judgeAfter(m);
        });
        deferred_.clear();
        bestEffort([this] { handOut(); });
    }

private:
    // Lock held. Runs a judging or a hand-out, which changes nothing where
    // it fails (each of its steps is made whole or not at all); what it did
    // not reach is left to the painting thread.
    template <class Work>
    static void bestEffort(const Work& work) noexcept
    {
        try {
            work();
        } catch (...) {
        }
    }

    std::unique_ptr<Shaping>& slotOf(int index) { return slots_[size_t(index) % slots_.size()]; }
    int windowEnd() const { return std::min(int(draws_.size()), current_ + int(slots_.size())); }

    // The shaping of wash m if it is in its slot and complete.
    const Shaping* completed(int m)
    {
        const Shaping* s = slotOf(m).get();
        return s && s->wash.index == m && s->done ? s : nullptr;
    }

    static bool covers(const Wash& w, int x, int y)
    {
        return x >= w.bx0 && y >= w.by0 && size_t(x - w.bx0) < w.bw && size_t(y - w.by0) < w.bh;
    }
    static bool meets(const Wash& w, const CandidateBox& c)
    {
        return c.x1 >= w.bx0 && c.y1 >= w.by0 && c.x0 < w.bx0 + int(w.bw) && c.y0 < w.by0 + int(w.bh);
    }

    // Lock held, not laying. The start of wash k on the canvas as the
    // complete shapings of the washes from the current one to k will
    // leave it.
    size_t judgedStart(int k)
    {
        const size_t w = size_t(in_.W);
        return washStartBy(in_, draws_[size_t(k)], [&](size_t p, float& L, float& a, float& b) {
            L = canvas_.L[p];
            a = canvas_.a[p];
            b = canvas_.b[p];
            const int x = int(p % w), y = int(p / w);
            for (int m = current_; m < k; ++m)
                if (const Shaping* s = completed(m))
                    if (covers(s->wash, x, y))
                        layPixel(in_, s->wash, p,
                                 s->wash.window[size_t(y - s->wash.by0) * s->wash.bw + size_t(x - s->wash.bx0)], L,
                                 a, b);
        });
    }

    // Lock held. The shaping leaves its slot: it waits for its task's end
    // (if it has one) or serves again.
    void retire(std::unique_ptr<Shaping>& slot) { (slot->group >= 0 ? moved_ : spare_).push_back(std::move(slot)); }

    // Lock held. Wash m's shaping is complete: the later washes of the
    // window whose candidates its box meets are judged again, and those
    // whose start moved leave their slots for a new hand-out (a complete
    // one among them has the washes after it judged again in turn).
    void judgeAfter(int m)
    {
        if (laying_) {
            deferred_.push_back(m);
            return;
        }
        std::vector<int>& todo = todo_;
        todo.assign(1, m);
        while (!todo.empty()) {
            const int from = todo.back();
            todo.pop_back();
            // The box of a complete shaping; otherwise every later wash is
            // judged again.
            const Shaping* changed = slotOf(from).get();
            const Wash* box = changed && changed->wash.index == from && changed->done ? &changed->wash : nullptr;
            for (int k = from + 1; k < windowEnd(); ++k) {
                std::unique_ptr<Shaping>& slot = slotOf(k);
                if (!slot || slot->wash.index != k || (box && !meets(*box, boxes_[size_t(k)])))
                    continue;
                if (judgedStart(k) == slot->wash.start)
                    continue;
                const bool wasDone = slot->done;
                retire(slot);
                if (wasDone)
                    todo.push_back(k);
            }
        }
    }

    // Lock held. Hands the washes after the current one that have no
    // shaping to the pool, lowest first, while fewer than `tasks` run. A
    // wash's shaping is made and its task queued before it takes the slot:
    // a hand-out that fails leaves the slot empty (the wash is shaped when
    // its turn comes) and no task of it queued.
    void handOut()
    {
        if (laying_ || stopping_)
            return;
        collectMoved();
        const int end = windowEnd();
        for (int j = current_ + 1; j < end && running_ < tasks_; ++j) {
            std::unique_ptr<Shaping>& slot = slotOf(j);
            if (slot && slot->wash.index == j)
                continue;
            std::unique_ptr<Shaping> made = fresh(j, judgedStart(j));
            if (slot)
                retire(slot);
            Shaping* const s = made.get();
            const JobsPool::Task task = [this, s] { run(*s); };
            s->group = JobsPool::instance().run_tasks(&task, 1);
            ++running_;
            slot = std::move(made);
        }
    }

    // A task's work: the shaping, then the judging and hand-out it allows.
    // A shaping that fails ends its task without being complete; the
    // painting thread shapes the wash itself.
    void run(Shaping& s) noexcept
    {
        bool shaped = false;
        try {
            shapeWash(in_, draws_[size_t(s.wash.index)], s.wash);
            shaped = true;
        } catch (...) {
        }
        std::lock_guard<std::mutex> lock(mutex_);
        s.ended = true;
        s.done = shaped;
        --running_;
        bestEffort([this, &s, shaped] {
            if (shaped && !stopping_ && slotOf(s.wash.index).get() == &s)
                judgeAfter(s.wash.index);
            handOut();
        });
    }

    std::unique_ptr<Shaping> fresh(int index, size_t start)
    {
        std::unique_ptr<Shaping> s;
        if (spare_.empty()) {
            s = std::make_unique<Shaping>();
        } else {
            s = std::move(spare_.back());
            spare_.pop_back();
        }
        s->wash.index = index;
        s->wash.start = start;
        s->group = -1;
        s->ended = false;
        s->done = false;
        return s;
    }

    // Waits for the shaping's task, if it has one (without the lock);
    // rethrows what it threw.
    static void finish(Shaping& s)
    {
        if (s.group < 0)
            return;
        const int group = s.group;
        s.group = -1;
        JobsPool::instance().wait(group);
    }

    static void finishQuietly(Shaping& s) noexcept
    {
        try {
            finish(s);
        } catch (...) {
            // The washes are dropped: what failed no longer matters.
        }
    }

    // Lock held. Shapings that left their slots serve again once their
    // tasks have ended; their groups wait for the painting thread (a wait
    // may run other tasks, which take the lock). Room is made before a
    // shaping moves, so that it moves whole or not at all.
    void collectMoved()
    {
        for (size_t k = 0; k < moved_.size();) {
            if (!moved_[k]->ended) {
                ++k;
                continue;
            }
            ended_.reserve(ended_.size() + 1);
            spare_.reserve(spare_.size() + 1);
            ended_.push_back(moved_[k]->group);
            moved_[k]->group = -1;
            spare_.push_back(std::move(moved_[k]));
            moved_[k] = std::move(moved_.back());
            moved_.pop_back();
        }
    }

    // Without the lock: waits for the groups of the tasks collected so;
    // rethrows what one threw.
    void waitEnded()
    {
        std::vector<int> groups;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            groups.swap(ended_);
        }
        for (size_t k = 0; k < groups.size(); ++k) {
            try {
                JobsPool::instance().wait(groups[k]);
            } catch (...) {
                for (size_t rest = k + 1; rest < groups.size(); ++rest)
                    waitQuietly(groups[rest]);
                throw;
            }
        }
    }

    static void waitQuietly(int group) noexcept
    {
        try {
            JobsPool::instance().wait(group);
        } catch (...) {
            // The washes are dropped: what failed no longer matters.
        }
    }

    const WashInputs& in_;
    const std::vector<WashDraws>& draws_;
    const Canvas canvas_;
    const int tasks_;
    std::vector<CandidateBox> boxes_; // each wash's candidates
    std::mutex mutex_;
    int current_ = 0; // the wash being laid or about to be
    int running_ = 0;
    bool laying_ = false, stopping_ = false;
    std::vector<std::unique_ptr<Shaping>> slots_; // wash j at j modulo the window
    std::vector<std::unique_ptr<Shaping>> moved_, spare_;
    std::vector<int> ended_;    // groups of ended tasks not waited for yet
    std::vector<int> deferred_; // washes whose judging waits for the lay's end
    std::vector<int> todo_;     // washes whose later ones are being judged again
};

} // namespace

void paintWatercolorStrokes(int W, int H, float* canvasL, float* canvasA, float* canvasB, const float* sourceL,
                            float variance, float strokeIntensity, float blurring, float glazing,
                            const float* sourceA, const float* sourceB, const float* noise, const float* T11,
                            const float* T12, const float* T22, uint8_t* /*labels*/, double* /*costs*/,
                            ProgressData* progress, WatercolorCallback* callback)
{
    ProgressStage stage(progress);
    const WashCounts counts = washCounts(W, H);
    if (progress)
        progress->setTotal(counts.washes);
    if (W < 1 || H < 1 || uint64_t(W) * uint64_t(H) > uint64_t(UINT32_MAX))
        return;

    // Every wash's draws, in the order one generator gives them.
    std::vector<WashDraws> draws(size_t(counts.washes));
    {
        Pelor::RandomGenerator rng(1);
        int cx = 0;
        for (int i = 0; i < counts.washes; ++i) {
            WashDraws& d = draws[size_t(i)];
            for (int c = 0; c < kCandidates; ++c) {
                if (i < counts.gridWashes) {
                    const int64_t col = rng.next() % counts.cellWidth + int64_t(cx) * counts.cellWidth;
                    const int64_t row = rng.next() % counts.cellHeight + int64_t(i / counts.grid) * counts.cellHeight;
                    d.x[c] = int(std::min<int64_t>(W - 1, col));
                    d.y[c] = int(std::min<int64_t>(H - 1, row));
                } else {
                    d.x[c] = rng.next() % W;
                    d.y[c] = rng.next() % H;
                }
            }
            d.shift = rng.next();
            d.radius = rng.next();
            if (++cx == counts.grid)
                cx = 0;
        }
    }

    const WashInputs in{W,     H,       SourceLab{sourceL, sourceA, sourceB}, noise,   T11, T12, T22, variance,
                        blurring, glazing, strokeIntensity};
    using Clock = std::chrono::steady_clock;
    Clock::time_point shown = Clock::now();

    const unsigned workers = Pelor::Styles::workerBound();
    const auto show = [&](int i) {
        if (i % 16 == 0 && callback && Clock::now() - shown > std::chrono::milliseconds(1000)) {
            showWatercolorCanvas(callback, W, H, canvasL, canvasA, canvasB);
            shown = Clock::now();
        }
    };
    if (workers <= 1) {
        Wash wash;
        for (int i = 0; i < counts.washes; ++i) {
            wash.index = i;
            wash.start = washStart(in, draws[size_t(i)], canvasL, canvasA, canvasB);
            shapeWash(in, draws[size_t(i)], wash);
            show(i);
            layWash(in, wash, canvasL, canvasA, canvasB);
            if (progress) {
                progress->step();
                if (progress->isCanceled())
                    return;
            }
        }
        return;
    }

    // On more than one worker the washes after the one being laid are
    // shaped ahead on the pool, each from the start it takes on the canvas
    // as the washes shaped before it will leave it; a wash is laid from its
    // shaping ahead when its start, chosen on the canvas the washes before
    // it left, is the one it was shaped from, else it is shaped again here.
    // So the canvas and every wash are those of one wash after another. The
    // window: four times the workers, so that the pool keeps busy while a
    // wash waits for the shapings its start depends on.
    const int window = int(std::min<unsigned>(4 * workers, 256u));
    WashesAhead ahead(in, draws, Canvas{canvasL, canvasA, canvasB}, window, int(workers));
    for (int i = 0; i < counts.washes; ++i) {
        const Wash& wash = ahead.shaped(i);
        show(i);
        ahead.beginLaying();
        layWash(in, wash, canvasL, canvasA, canvasB);
        ahead.endLaying();
        if (progress) {
            progress->step();
            if (progress->isCanceled())
                return;
        }
    }
}

} // namespace Watercolor
