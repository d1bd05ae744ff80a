// Stroke settings, growth, dabs and the stroke loop.

#include "filter/styles/pastel/PastelStrokes.h"

#include "filter/styles/StyleMath.h"
#include "filter/styles/pastel/PastelProgress.h"
#include "filter/styles/common/RandomStream.h"
#include "app/JobsPool.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/window/BaseCallback.h"

#include <algorithm>
#include <climits>
#include <immintrin.h>
#include <cmath>
#include <vector>

namespace Pastel {

namespace {

using Clock = std::chrono::steady_clock;

// Strokes whose dabs' boxes hold at least this many pixels in all are
// painted on the job pool.
constexpr int64_t kParallelStroke = 1 << 21;

// Waiting strokes are laid once their dabs' boxes hold this many pixels per
// worker, once their boxes cover a quarter of the picture (beyond that a
// start's candidates would often fall under several waiting strokes, each
// costing its dabs' formula to judge), or once this many wait.
constexpr int64_t kLayWorkPerWorker = 1 << 21;
constexpr int kAreaShare = 4;
constexpr size_t kMostWaiting = 4096;

// A coordinate rounded half away from zero when it lies on the pixels
// 0 .. last, else -1.
inline int pixelOf(float v, int last)
{
    const float r = std::round(v);
    return r >= 0.0f && r <= float(last) ? int(r) : -1;
}

inline uint8_t toByte(float v)
{
    const float r = std::round(v * 255.0f);
    return r > 0.0f ? (r < 255.0f ? uint8_t(r) : uint8_t(255)) : uint8_t(0);
}

// The rows and columns one dab can reach.
struct DabBox {
    int rowFrom, rowTo, colFrom, colTo;
};

// The boxes of a stroke's dabs of radius r; the rows they span (top above
// bottom when none) and the pixels of all the boxes.
int64_t dabBoxes(const float* xs, const float* ys, int count, float radius, int width, int height, DabBox* boxes,
                 int& top, int& bottom)
{
    top = height;
    bottom = -1;
    int64_t work = 0;
    for (int k = 0; k < count; ++k) {
        DabBox& b = boxes[k];
        b.rowFrom = std::max(0, int(ys[k] - radius - 1.0f));
        b.rowTo = std::min(height - 1, int(ys[k] + radius + 2.0f));
        b.colFrom = std::max(0, int(xs[k] - radius - 1.0f));
        b.colTo = std::min(width - 1, int(xs[k] + radius + 2.0f));
        top = std::min(top, b.rowFrom);
        bottom = std::max(bottom, b.rowTo);
        work += int64_t(std::max(0, b.rowTo - b.rowFrom + 1)) * std::max(0, b.colTo - b.colFrom + 1);
    }
    return work;
}

// The stroke's dabs on one canvas row, in the stroke's order (cover: one
// float per column of scratch).
void layRow(Planes& planes, int row, const float* xs, const float* ys, const DabBox* boxes, int count, float reach2,
            __m128 stroke, float* cover)
{
    const size_t w = size_t(planes.width);
    float* canvas = planes.canvas.data() + 4 * (size_t(row) * w);
    const float* opacity = planes.texture.data() + size_t(row) * w;
    for (int k = 0; k < count; ++k) {
        const DabBox& b = boxes[k];
        if (row < b.rowFrom || row > b.rowTo)
            continue;
        const float px = xs[k];
        const float dy = float(row) - ys[k];
        const float dy2 = dy * dy;
        // The run of the row inside the dab: the disc is convex, and a
        // pixel inside the run that misses the test by rounding gets no
        // cover, so the result is the pixel-by-pixel test's.
        auto inside = [&](int col) {
            const float dx = float(col) - px;
            return dx * dx + dy2 < reach2;
        };
        const float room = reach2 - dy2;
        if (!(room > 0.0f))
            continue;
        const float half = std::sqrt(room);
        int from = std::max(b.colFrom, int(std::floor(px - half)) - 1);
        int to = std::min(b.colTo, int(std::ceil(px + half)) + 1);
        while (from <= to && !inside(from))
            ++from;
        while (to >= from && !inside(to))
            --to;
        if (from > to)
            continue;
        int col = from;
        // Four columns at a time, each lane with the scalar operations.
        const __m128 vpx = _mm_set1_ps(px), vdy2 = _mm_set1_ps(dy2), vreach2 = _mm_set1_ps(reach2);
        const __m128 one = _mm_set1_ps(1.0f);
        for (; col + 3 <= to; col += 4) {
            const __m128 dx = _mm_sub_ps(_mm_cvtepi32_ps(_mm_setr_epi32(col, col + 1, col + 2, col + 3)), vpx);
            const __m128 d2 = _mm_add_ps(_mm_mul_ps(dx, dx), vdy2);
            const __m128 t = _mm_sub_ps(one, _mm_div_ps(d2, vreach2));
            const __m128 a = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(t, t), t), _mm_loadu_ps(opacity + col));
            _mm_storeu_ps(&cover[size_t(col)], _mm_and_ps(a, _mm_cmplt_ps(d2, vreach2)));
        }
        for (; col <= to; ++col) {
            const float dx = float(col) - px;
            const float d2 = dx * dx + dy2;
            const float t = 1.0f - d2 / reach2;
            const float a = t * t * t * opacity[col];
            cover[size_t(col)] = d2 < reach2 ? a : 0.0f;
        }
        // c + a (stroke - c) on red, green, blue and, in the fourth lane,
        // the paper share times 1 - a (the stroke's fourth lane is 0),
        // of each pixel at once.
        for (col = from; col <= to; ++col) {
            float* p = canvas + 4 * size_t(col);
            const __m128 c = _mm_loadu_ps(p);
            _mm_storeu_ps(p, _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(cover[size_t(col)]), _mm_sub_ps(stroke, c))));
        }
    }
}

// Traced strokes waiting for their dabs, so that many are laid at once,
// their rows in bands on the job pool. Every pixel still receives its dabs
// in stroke order, and a start chosen meanwhile reads the canvas as the
// waiting strokes will leave it (`after`, with the dabs' own operations),
// so the painting is the same as when each stroke is laid as it comes.
class WaitingStrokes {
public:
    WaitingStrokes(int width, int height)
        : width_(width), height_(height), cellsX_((width + kCell - 1) / kCell), cellsY_((height + kCell - 1) / kCell),
          cells_(size_t(cellsX_) * size_t(cellsY_))
    {
    }

    bool empty() const { return strokes_.empty(); }
    size_t size() const { return strokes_.size(); }
    int64_t work() const { return work_; }
    // The pixels of the waiting strokes' boxes, summed.
    int64_t area() const { return area_; }

    // A stroke of `count` points (copied) whose dabs have radius `radius`.
    void add(const float* xs, const float* ys, int count, float radius, const float* colour)
    {
        Stroke s;
        s.first = xs_.size();
        s.count = count;
        const float reach = radius + 1.0f;
        s.reach2 = reach * reach;
        s.colour[0] = colour[0], s.colour[1] = colour[1], s.colour[2] = colour[2];
        xs_.insert(xs_.end(), xs, xs + count);
        ys_.insert(ys_.end(), ys, ys + count);
        boxes_.resize(s.first + size_t(count));
        DabBox* boxes = boxes_.data() + s.first;
        s.work = dabBoxes(xs, ys, count, radius, width_, height_, boxes, s.top, s.bottom);
        if (s.bottom < s.top)
            return;
        s.left = width_;
        s.right = -1;
        for (int k = 0; k < count; ++k) {
            s.left = std::min(s.left, boxes[k].colFrom);
            s.right = std::max(s.right, boxes[k].colTo);
        }
        const uint32_t index = uint32_t(strokes_.size());
        strokes_.push_back(s);
        work_ += s.work;
        area_ += int64_t(s.right - s.left + 1) * int64_t(s.bottom - s.top + 1);
        // The dabs in groups along the stroke, each group in the cells its
        // box reaches.
        for (int first = 0; first < count; first += kGroup) {
            Group g;
            g.stroke = index;
            g.first = first;
            g.count = std::min(kGroup, count - first);
            for (int k = first; k < first + g.count; ++k) {
                const DabBox& b = boxes[k];
                if (b.rowTo < b.rowFrom || b.colTo < b.colFrom)
                    continue;
                g.top = std::min(g.top, b.rowFrom);
                g.bottom = std::max(g.bottom, b.rowTo);
                g.left = std::min(g.left, b.colFrom);
                g.right = std::max(g.right, b.colTo);
            }
            if (g.bottom < g.top)
                continue;
            const uint32_t group = uint32_t(groups_.size());
            groups_.push_back(g);
            for (int cy = g.top / kCell; cy <= g.bottom / kCell; ++cy)
                for (int cx = g.left / kCell; cx <= g.right / kCell; ++cx) {
                    std::vector<uint32_t>& cell = cells_[size_t(cy) * size_t(cellsX_) + size_t(cx)];
                    if (cell.empty())
                        used_.push_back(uint32_t(size_t(cy) * size_t(cellsX_) + size_t(cx)));
                    cell.push_back(group);
                }
        }
    }

    // Whether a waiting stroke's dabs may reach pixel (x, y).
    bool mayReach(int x, int y) const
    {
        return !cells_[size_t(y / kCell) * size_t(cellsX_) + size_t(x / kCell)].empty();
    }

    // The canvas pixel (x, y), given as it is, as the waiting strokes will
    // leave it.
    void after(const Planes& planes, int x, int y, float pixel[4]) const
    {
        const float opacity = planes.texture[size_t(y) * size_t(width_) + size_t(x)];
        __m128 c = _mm_loadu_ps(pixel);
        // The groups in stroke order and, within a stroke, in dab order.
        for (const uint32_t index : cells_[size_t(y / kCell) * size_t(cellsX_) + size_t(x / kCell)]) {
            const Group& g = groups_[index];
            if (y < g.top || y > g.bottom || x < g.left || x > g.right)
                continue;
            const Stroke& s = strokes_[g.stroke];
            const __m128 stroke = _mm_setr_ps(s.colour[0], s.colour[1], s.colour[2], 0.0f);
            const size_t first = s.first + size_t(g.first);
            const float* xs = xs_.data() + first;
            const float* ys = ys_.data() + first;
            const DabBox* boxes = boxes_.data() + first;
            for (int k = 0; k < g.count; ++k) {
                const DabBox& b = boxes[k];
                if (y < b.rowFrom || y > b.rowTo || x < b.colFrom || x > b.colTo)
                    continue;
                const float dy = float(y) - ys[k];
                const float dy2 = dy * dy;
                const float dx = float(x) - xs[k];
                const float d2 = dx * dx + dy2;
                if (!(d2 < s.reach2))
                    continue;
                const float t = 1.0f - d2 / s.reach2;
                const float a = t * t * t * opacity;
                c = _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(a), _mm_sub_ps(stroke, c)));
            }
        }
        _mm_storeu_ps(pixel, c);
    }

    // Lays every waiting stroke, in order, row band by row band, and
    // forgets them. The bands hold equal shares of the dabs' work, so that
    // strokes crowded on some rows do not leave workers idle.
    void lay(Planes& planes, unsigned workers)
    {
        if (strokes_.empty())
            return;
        int top = height_, bottom = -1;
        for (const Stroke& s : strokes_) {
            top = std::min(top, s.top);
            bottom = std::max(bottom, s.bottom);
        }
        const int rows = bottom - top + 1;
        const int64_t grain = int64_t(Pelor::Styles::workGrain());
        const unsigned bands = unsigned(std::clamp<int64_t>(work_ / std::max<int64_t>(grain, 1), 1, workers));
        std::vector<int> bandTop{0, rows};
        if (bands > 1) {
            // The work of each row: the widths of the dab boxes over it.
            rowWork_.assign(size_t(rows) + 1, 0);
            for (const Stroke& s : strokes_)
                for (int k = 0; k < s.count; ++k) {
                    const DabBox& b = boxes_[s.first + size_t(k)];
                    if (b.rowTo < b.rowFrom || b.colTo < b.colFrom)
                        continue;
                    rowWork_[size_t(b.rowFrom - top)] += b.colTo - b.colFrom + 1;
                    rowWork_[size_t(b.rowTo - top + 1)] -= b.colTo - b.colFrom + 1;
                }
            bandTop.assign(1, 0);
            int64_t running = 0, done = 0;
            for (int r = 0; r < rows; ++r) {
                running += rowWork_[size_t(r)];
                done += running;
                if (done * int64_t(bands) >= work_ * int64_t(bandTop.size()) && bandTop.size() < bands)
                    bandTop.push_back(r + 1);
            }
            bandTop.push_back(rows);
        }
        const auto layBand = [&](int fromRow, int toRow) {
            std::vector<float> cover(static_cast<size_t>(width_));
            const int first = top + fromRow, last = top + toRow - 1;
            for (const Stroke& s : strokes_) {
                const int from = std::max(first, s.top), to = std::min(last, s.bottom);
                const __m128 stroke = _mm_setr_ps(s.colour[0], s.colour[1], s.colour[2], 0.0f);
                for (int row = from; row <= to; ++row)
                    layRow(planes, row, xs_.data() + s.first, ys_.data() + s.first, boxes_.data() + s.first, s.count,
                           s.reach2, stroke, cover.data());
            }
        };
        const unsigned count = unsigned(bandTop.size() - 1);
        parallel_for(0, count, [&](unsigned from, unsigned to) {
            for (unsigned b = from; b < to; ++b)
                layBand(bandTop[b], bandTop[b + 1]);
        }, 1, count);
        strokes_.clear();
        groups_.clear();
        xs_.clear();
        ys_.clear();
        boxes_.clear();
        for (const uint32_t cell : used_)
            cells_[cell].clear();
        used_.clear();
        work_ = 0;
        area_ = 0;
    }

private:
    static constexpr int kCell = 64;
    static constexpr int kGroup = 16;

    struct Stroke {
        size_t first = 0;
        int count = 0;
        float reach2 = 0.0f;
        float colour[3] = {};
        int top = 0, bottom = -1, left = 0, right = -1;
        int64_t work = 0;
    };

    // kGroup successive dabs of a stroke and the box they reach.
    struct Group {
        uint32_t stroke = 0;
        int first = 0, count = 0;
        int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    };

    int width_, height_;
    int cellsX_, cellsY_;
    std::vector<float> xs_, ys_;
    std::vector<DabBox> boxes_;
    std::vector<Stroke> strokes_;
    std::vector<Group> groups_;
    // Per cell of kCell x kCell pixels, the waiting strokes' dab groups
    // whose box reaches it, in stroke and dab order; the cells that hold
    // any.
    std::vector<std::vector<uint32_t>> cells_;
    std::vector<uint32_t> used_;
    std::vector<int64_t> rowWork_;
    int64_t work_ = 0;
    int64_t area_ = 0;
};

// The random start pixel among `count` candidates where the canvas (as the
// waiting strokes will leave it) differs most from the colour plane; ties
// keep the earlier one. The candidates are drawn first and their pixels
// fetched ahead, as they lie anywhere in the planes.
void chooseStart(const Planes& planes, const WaitingStrokes& waiting, Pelor::RandomStream& random, int count,
                 float lastX, float lastY, int& x0, int& y0)
{
    constexpr int kBatch = 64;
    float best = -1.0f;
    size_t where[kBatch];
    const bool anyWaiting = !waiting.empty();
    for (int first = 0; first < count; first += kBatch) {
        const int n = std::min(kBatch, count - first);
        for (int c = 0; c < n; ++c) {
            const int x = int(float(random.next()) / 32767.0f * lastX);
            const int y = int(float(random.next()) / 32767.0f * lastY);
            where[c] = size_t(y) * size_t(planes.width) + size_t(x);
            __builtin_prefetch(&planes.canvas[4 * where[c]]);
            __builtin_prefetch(&planes.colour[4 * where[c]]);
        }
        for (int c = 0; c < n; ++c) {
            const size_t i = 4 * where[c];
            float canvas[4] = {planes.canvas[i], planes.canvas[i + 1], planes.canvas[i + 2], planes.canvas[i + 3]};
            if (anyWaiting) {
                const int x = int(where[c] % size_t(planes.width)), y = int(where[c] / size_t(planes.width));
                if (waiting.mayReach(x, y))
                    waiting.after(planes, x, y, canvas);
            }
            const float dr = canvas[0] - planes.colour[i];
            const float dg = canvas[1] - planes.colour[i + 1];
            const float db = canvas[2] - planes.colour[i + 2];
            const float error = dr * dr + dg * dg + db * db;
            if (error > best) {
                best = error;
                x0 = int(where[c] % size_t(planes.width));
                y0 = int(where[c] / size_t(planes.width));
            }
        }
    }
}

} // namespace

float diagonalLength(int width, int height)
{
    const int64_t w = std::max(width, 0), h = std::max(height, 0);
    return std::sqrt(float(w * w + h * h));
}

StrokeSettings strokeSettings(const PastelParams& p, float diagonal, int width, int height)
{
    StrokeSettings s;
    s.scale = diagonal * 0.001f;
    s.baseWidth = p.strokeWidth * s.scale;
    s.radiusFactor = s.baseWidth / 3.7f;
    s.step = (0.6f * s.scale + 0.4f) * p.intensity;
    s.inertia = 1.0f - p.turnRate;
    s.tolerance = p.colorTolerance;
    s.maxLength = float(p.maxLength) * s.scale;
    s.minLength = s.scale * float(p.minLength) / 5.0f;
    s.candidates = 11 - p.smoothing;
    s.strokes = Pelor::Filter::truncSaturated(double(diagonalLength(width, height) * p.density * 10.0f));
    return s;
}

int pointCapacity(float maxLength, float step)
{
    const double stated = std::trunc(double(2.0f * maxLength / step + 3.0f));
    if (!(stated >= 3.0))
        return 5;
    return int(std::min(stated, 1.0e6)) + 2;
}

void strokeDirections(const float* angle, size_t pixels, float* directions)
{
    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            directions[2 * i] = -std::sin(angle[i]);
            directions[2 * i + 1] = std::cos(angle[i]);
        }
    });
}

void traceStroke(int width, int height, int x0, int y0, int dir, int& count, float step, float tolerance,
                 float maxLength, float inertia, float* xs, float* ys, int capacity, const float* colour,
                 const float* directions)
{
    const size_t w = size_t(width);
    const float* c0 = colour + 4 * (size_t(y0) * w + size_t(x0));
    const float sx = float(x0), sy = float(y0);
    float px = sx, py = sy;
    const float turn = 1.0f - inertia;
    const float d = float(dir);
    const float* v = directions + 2 * (size_t(y0) * w + size_t(x0));
    float dx = d * v[0], dy = d * v[1];
    float previous = 0.0f, length = 0.0f;
    int cx = x0, cy = y0;
    do {
        v = directions + 2 * (size_t(cy) * w + size_t(cx));
        dx = inertia * dx + turn * d * v[0];
        dy = inertia * dy + turn * d * v[1];
        const float norm = std::sqrt(dx * dx + dy * dy);
        dx /= norm;
        dy /= norm;
        const float qx = px + step * dx, qy = py + step * dy;
        const float distance = (qx - sx) * (qx - sx) + (qy - sy) * (qy - sy);
        if (distance < previous)
            return;
        previous = distance;
        const int ix = pixelOf(qx, width - 1), iy = pixelOf(qy, height - 1);
        if (ix < 0 || iy < 0)
            return;
        const float* c = colour + 4 * (size_t(iy) * w + size_t(ix));
        const float dr = c[0] - c0[0], dg = c[1] - c0[1], db = c[2] - c0[2];
        if (0.5f * dr * dr + 1.6f * dg * dg + 0.9f * db * db > tolerance)
            return;
        if (count >= capacity)
            return;
        xs[count] = qx;
        ys[count] = qy;
        ++count;
        cx = ix;
        cy = iy;
        px = qx;
        py = qy;
        length += step;
    } while (maxLength > length);
}

void paintStroke(Planes& planes, const float* xs, const float* ys, int count, float radius, const float* colour)
{
    const int width = planes.width, height = planes.height;
    if (count <= 0 || width <= 0 || height <= 0)
        return;
    const float reach = radius + 1.0f;
    const float reach2 = reach * reach;
    const __m128 stroke = _mm_setr_ps(colour[0], colour[1], colour[2], 0.0f);

    // The box of each dab, and the rows of them all.
    std::vector<DabBox> boxes(static_cast<size_t>(count));
    int top = height, bottom = -1;
    const int64_t work = dabBoxes(xs, ys, count, radius, width, height, boxes.data(), top, bottom);
    if (bottom < top)
        return;

    // Row by row, and on each row the dabs in stroke order: every pixel
    // receives its dabs in the stroke's order, while the row stays in the
    // cache for all of them. Rows are independent, so a large stroke's rows
    // go in bands on the job pool.
    const int rows = bottom - top + 1;
    const int band = work >= kParallelStroke ? Pelor::Styles::bandRows(std::max<int64_t>(1, work / rows)) : rows;
    Pelor::Styles::forRows(rows, band, [&](int fromRow, int toRow) {
        std::vector<float> cover(static_cast<size_t>(width));
        for (int row = top + fromRow; row < top + toRow; ++row)
            layRow(planes, row, xs, ys, boxes.data(), count, reach2, stroke, cover.data());
    });
}

void writeCanvas(const Planes& planes, uint8_t* rgba)
{
    Pelor::Styles::forPixels(planes.pixels(), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const float* c = &planes.canvas[4 * i];
            uint8_t* out = rgba + 4 * i;
            out[0] = toByte(c[0]);
            out[1] = toByte(c[1]);
            out[2] = toByte(c[2]);
        }
    });
}

namespace {

// Where the strokes go: with one worker each is painted as it comes; with
// more they wait until their dabs make work for all of the workers, their
// boxes cover a share of the canvas or they are many, and are then laid
// together.
class StrokeLayer {
public:
    explicit StrokeLayer(const Planes& planes)
        : workers_(Pelor::Styles::workerBound()), waiting_(planes.width, planes.height),
          layWork_(int64_t(workers_) * kLayWorkPerWorker),
          layArea_(std::max<int64_t>(1, int64_t(planes.pixels()) / kAreaShare))
    {
    }

    const WaitingStrokes& waiting() const { return waiting_; }

    void add(Planes& planes, const float* xs, const float* ys, int count, float radius, const float* colour)
    {
        if (workers_ <= 1) {
            paintStroke(planes, xs, ys, count, radius, colour);
            return;
        }
        waiting_.add(xs, ys, count, radius, colour);
        if (waiting_.work() >= layWork_ || waiting_.area() >= layArea_ || waiting_.size() >= kMostWaiting)
            waiting_.lay(planes, workers_);
    }

    // The waiting strokes laid now.
    void lay(Planes& planes) { waiting_.lay(planes, workers_); }

private:
    const unsigned workers_;
    WaitingStrokes waiting_;
    const int64_t layWork_;
    const int64_t layArea_;
};

// A stroke grown from its start both ways along the directions while the
// colour stays near the start's: the count of its points, the start's
// first.
int traceFromStart(const Planes& planes, const StrokeSettings& settings, const float* directions, int x0, int y0,
                   float* xs, float* ys, int capacity)
{
    xs[0] = float(x0);
    ys[0] = float(y0);
    int count = 1;
    for (int dir : {+1, -1})
        traceStroke(planes.width, planes.height, x0, y0, dir, count, settings.step, settings.tolerance,
                    settings.maxLength, settings.inertia, xs, ys, capacity, planes.colour.data(), directions);
    return count;
}

// The time of each part of one stroke's turn, between the six moments that
// bound them.
void countStrokeTimes(StrokeTimes& times, const Clock::time_point (&t)[6])
{
    times.start += t[1] - t[0];
    times.grow += t[2] - t[1];
    times.paint += t[3] - t[2];
    times.show += t[4] - t[3];
    times.progress += t[5] - t[4];
}

} // namespace

bool paintStrokes(Planes& planes, const StrokeSettings& settings, Pelor::BaseCallback* callback, uint8_t* output,
                  Pelor::DataStorage::ProgressData* progress, StrokeTimes& times)
{
    const Clock::time_point setupBegin = Clock::now();
    const int64_t total = settings.strokes;
    StageProgress stage(progress, 0.8, total);
    const int capacity = pointCapacity(settings.maxLength, settings.step);
    std::vector<float> xs(size_t(capacity), 0.0f), ys(size_t(capacity), 0.0f);
    if (total <= 0 || planes.pixels() == 0)
        return !stage.cancelled();

    Pelor::RandomStream random(12345);
    Clock::time_point nextShow = Clock::now() + std::chrono::seconds(1);
    const int64_t phaseBoundary = (2 * total) / 3;
    const float secondMinLength = settings.minLength * 0.25f;
    const int secondCandidates = 30 * settings.candidates;
    const float lastX = float(planes.width - 1), lastY = float(planes.height - 1);
    const size_t w = size_t(planes.width);
    std::vector<float> directions(2 * planes.pixels());
    strokeDirections(planes.angle.data(), planes.pixels(), directions.data());
    planes.angle = {};
    StrokeLayer layer(planes);
    const Clock::time_point loopBegin = Clock::now();
    times.setup = loopBegin - setupBegin;

    for (int64_t k = 0; k < total; ++k) {
        const bool early = k + 1 < phaseBoundary;
        const int candidates = early ? settings.candidates : secondCandidates;
        const float minLength = early ? settings.minLength : secondMinLength;

        Clock::time_point t[6];
        t[0] = Clock::now();
        int x0 = 0, y0 = 0;
        chooseStart(planes, layer.waiting(), random, candidates, lastX, lastY, x0, y0);
        t[1] = Clock::now();
        const int count = traceFromStart(planes, settings, directions.data(), x0, y0, xs.data(), ys.data(), capacity);
        t[2] = Clock::now();
        if (count > 0 && float(count) * settings.step > minLength)
            layer.add(planes, xs.data(), ys.data(), count, settings.radiusFactor * float(count),
                      &planes.colour[4 * (size_t(y0) * w + size_t(x0))]);
        t[3] = Clock::now();
        if (callback && k != 0 && k % 128 == 0 && t[3] >= nextShow) {
            layer.lay(planes);
            writeCanvas(planes, output);
            callback->ShowBuffer();
            nextShow = Clock::now() + std::chrono::seconds(1);
        }
        t[4] = Clock::now();
        const bool stop = stage.step();
        t[5] = Clock::now();
        countStrokeTimes(times, t);
        if (stop) {
            layer.lay(planes);
            return false;
        }
    }
    layer.lay(planes);
    times.loop = Clock::now() - loopBegin;
    return true;
}

} // namespace Pastel
