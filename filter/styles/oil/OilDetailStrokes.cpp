// Error-driven detail strokes over a cell table of the empty pixels.

#include "filter/styles/oil/OilDetailStrokes.h"

#include "cmm/core/Numeric.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/oil/OilColourDistance.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/outline/ToolSupport.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using Pelor::CMM::RoundToInt32;
using Outline::Detail::cancelled;
using Pelor::DataStorage::ProgressData;

namespace Oil {

namespace {

constexpr float kTraceStep = 0.4f;
constexpr float kTraceTolerance = 300.0f;

inline float errorAt(const PaintingPlanes& p, size_t i) { return colourDistance(p.canvas + i * 4, p.working + i * 4); }

struct Point {
    float x, y;
};

// The cell table of the detail strokes. Every cell keeps the largest error
// over its empty pixels and that pixel, the first in row order among equal
// errors; -1 when it has none. An empty pixel's canvas and working colours do
// not change until it is painted (painting marks it), so each cell's empty
// pixels are sorted once by that order and evaluating a cell again means
// passing over the pixels painted since: the same entry as a new scan, found
// without one. The cell of the largest entry (the first in cell order among
// equals) comes from a tournament over the cells.
class CellTable {
public:
    CellTable(const PaintingPlanes& planes, const DetailCells& cells)
        : p_(planes)
        , c_(cells)
        , count_(size_t(cells.columns) * size_t(cells.rows))
        , first_(count_ + 1, 0)
        , next_(count_, 0)
        , entry_(count_, Entry{-1.0f, 0})
    {
        size_t leaves = 1;
        while (leaves < count_)
            leaves *= 2;
        leaves_ = leaves;
        tree_.assign(2 * leaves_, Entry{-2.0f, 0});
        gather();
        for (size_t cell = 0; cell < count_; ++cell)
            evaluate(cell);
    }

    // The cell's entry after the pixels painted since its last evaluation.
    void evaluate(size_t cell)
    {
        size_t& k = next_[cell];
        while (k < first_[cell + 1] && p_.painted.data[candidates_[k].pixel])
            ++k;
        entry_[cell] = k < first_[cell + 1] ? candidates_[k] : Entry{-1.0f, 0};
        Entry e{entry_[cell].error, uint64_t(cell)};
        size_t node = leaves_ + cell;
        tree_[node] = e;
        for (node /= 2; node >= 1; node /= 2) {
            const Entry& a = tree_[2 * node];
            const Entry& b = tree_[2 * node + 1];
            tree_[node] = b.error > a.error ? b : a;
        }
    }
    void evaluateAt(int x, int y)
    {
        evaluate(size_t(y / c_.height) * size_t(c_.columns) + size_t(x / c_.width));
    }

    // The pixel of the largest entry; false when no cell holds an empty pixel.
    bool largest(int& x, int& y) const
    {
        const Entry& best = tree_[1];
        if (best.error < 0.0f)
            return false;
        const uint64_t pixel = entry_[size_t(best.pixel)].pixel; // the tree's entries carry the cell
        x = int(pixel % uint64_t(p_.width));
        y = int(pixel / uint64_t(p_.width));
        return true;
    }

private:
    struct Entry {
        float error;
        uint64_t pixel; // in the tree: the cell
    };

    // Each cell's empty pixels with their errors, largest first, then in
    // row order. The rows of cells go to the pool's workers: each counts,
    // gathers and sorts the cells of its own rows.
    void gather()
    {
        const int w = p_.width, h = p_.height;
        const size_t W = size_t(w);
        const auto forCellRows = [&](const std::function<void(int cellRow, int y0, int y1)>& body) {
            Pelor::Styles::forRows(c_.rows, Pelor::Styles::bandRows(int64_t(w) * c_.height), [&](int from, int to) {
                for (int r = from; r < to; ++r)
                    body(r, std::min(h, r * c_.height), std::min(h, (r + 1) * c_.height));
            });
        };
        forCellRows([&](int, int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < w; ++x)
                    if (!p_.painted.data[size_t(y) * W + size_t(x)])
                        ++first_[cellIndex(x, y) + 1];
        });
        for (size_t cell = 0; cell < count_; ++cell)
            first_[cell + 1] += first_[cell];
        candidates_.resize(first_[count_]);
        std::vector<size_t> fill(first_.begin(), first_.end() - 1);
        const size_t columns = size_t(c_.columns);
        forCellRows([&](int r, int y0, int y1) {
            for (int y = y0; y < y1; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = size_t(y) * W + size_t(x);
                    if (!p_.painted.data[i])
                        candidates_[fill[cellIndex(x, y)]++] = Entry{errorAt(p_, i), uint64_t(i)};
                }
            for (size_t cell = size_t(r) * columns; cell < size_t(r + 1) * columns; ++cell) {
                next_[cell] = first_[cell];
                std::sort(candidates_.begin() + ptrdiff_t(first_[cell]),
                          candidates_.begin() + ptrdiff_t(first_[cell + 1]), [](const Entry& a, const Entry& b) {
                              return a.error > b.error || (!(b.error > a.error) && a.pixel < b.pixel);
                          });
            }
        });
    }

    size_t cellIndex(int x, int y) const
    {
        return size_t(y / c_.height) * size_t(c_.columns) + size_t(x / c_.width);
    }

    const PaintingPlanes& p_;
    DetailCells c_;
    size_t count_;
    size_t leaves_ = 1;
    std::vector<size_t> first_, next_;
    std::vector<Entry> candidates_, entry_, tree_;
};

// Walks from the seed in steps of 0.4 along (dx, dy) and returns the first
// position that leaves the picture, passes the half length, leaves the
// colour or meets paint.
Point trace(const PaintingPlanes& p, Point seed, float dx, float dy, const float colour[3], float halfLength)
{
    const size_t W = size_t(p.width);
    float px = seed.x, py = seed.y, walked = 0.0f;
    for (;;) {
        const int qx = RoundToInt32(px), qy = RoundToInt32(py);
        if (qx < 0 || qx >= p.width || qy < 0 || qy >= p.height || walked > halfLength)
            break;
        const size_t i = size_t(qy) * W + size_t(qx);
        if (colourDistance(p.working + i * 4, colour) >= kTraceTolerance || p.painted.data[i])
            break;
        walked += kTraceStep;
        px += kTraceStep * dx;
        py += kTraceStep * dy;
    }
    return {px, py};
}

struct Dab {
    const PaintingPlanes& p;
    const float* colour;
    int a1, a2;

    // Paints the 3 x 3 block around the integer centre (cx, cy) with the
    // weight that `weight` gives each pixel.
    template <typename Weight>
    void block(int cx, int cy, Weight weight) const
    {
        const size_t W = size_t(p.width);
        for (int y = std::max(0, cy - 1); y <= std::min(p.height - 1, cy + 1); ++y)
            for (int x = std::max(0, cx - 1); x <= std::min(p.width - 1, cx + 1); ++x) {
                const size_t i = size_t(y) * W + size_t(x);
                const float w = weight(x, y);
                const float o = float(a1 * std::abs(x - cx) + a2 * std::abs(y - cy) - 8);
                float* c = p.canvas + i * 4;
                const float* wk = p.working + i * 4;
                for (int k = 0; k < 3; ++k)
                    c[k] = (colour[k] - o) * w + wk[k] * (1.0f - w);
                p.painted.data[i] = 1;
            }
    }

    // A dab at one point: the weight follows the point's distance from the
    // pixel it rounds to.
    void point(Point u) const
    {
        const int cx = RoundToInt32(u.x), cy = RoundToInt32(u.y);
        const float ex = u.x - float(cx), ey = u.y - float(cy);
        const float w = std::exp(-0.9f * std::sqrt(ex * ex + ey * ey));
        block(cx, cy, [w](int, int) { return w; });
    }

    // Blocks every pixel of the way from u to v, weighted by the distance
    // from the line through them.
    void line(Point u, Point v) const
    {
        const float ux = v.x - u.x, uy = v.y - u.y;
        const float len = std::sqrt(ux * ux + uy * uy);
        const float step = 1.0f / len;
        if (!(step > 0.0f) || !std::isfinite(step)) {
            point(u);
            return;
        }
        for (float g = 0.0f; g <= 1.0f; g += step) {
            const int cx = RoundToInt32(u.x + g * ux), cy = RoundToInt32(u.y + g * uy);
            block(cx, cy, [&](int x, int y) {
                const float d = std::abs((float(x) - u.x) * uy - (float(y) - u.y) * ux) / len;
                return std::exp(-0.9f * d);
            });
        }
    }
};

} // namespace

DetailCells detailCells(int width, int height)
{
    const int cw = std::max(1, int(std::sqrt(float(width))));
    const int ch = std::max(1, int(std::sqrt(float(height))));
    return {cw, ch, int(float(width) / float(cw) + 1.0f), int(float(height) / float(ch) + 1.0f)};
}

bool detailPass(const PaintingPlanes& p, float halfLength, int microdetails, Random& random, ProgressData* progress)
{
    const int w = p.width, h = p.height;
    const size_t W = size_t(w);
    const size_t pixels = W * size_t(h);
    const float threshold = float(microdetails * 100);
    Pelor::Styles::forPixels(pixels, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (p.painted.data[i] && errorAt(p, i) > threshold)
                p.painted.data[i] = 0;
    });
    if (cancelled(progress))
        return false;

    const DetailCells cells = detailCells(w, h);
    CellTable table(p, cells);
    if (cancelled(progress))
        return false;

    int sx = 0, sy = 0;
    while (table.largest(sx, sy)) {
        const size_t seedAt = size_t(sy) * W + size_t(sx);
        const float* c = p.working + seedAt * 4;
        const float colour[3] = {c[0], c[1], c[2]};
        const float dx = p.dirX[seedAt], dy = p.dirY[seedAt];
        const Point seed{float(sx), float(sy)};
        const Point u = trace(p, seed, dx, dy, colour, halfLength);
        const Point v = trace(p, seed, -dx, -dy, colour, halfLength);
        const int a1 = 1 + (random.next() & 7);
        const int a2 = 1 + (random.next() & 7);
        const Dab dab{p, colour, a1, a2};
        if (u.x != v.x || u.y != v.y)
            dab.line(u, v);
        else
            dab.point(u);
        // Every stroke covers its seed; should rounding ever leave it
        // empty, a dab on the seed keeps the pass from choosing it forever.
        if (!p.painted.data[seedAt])
            dab.point(seed);
        table.evaluateAt(sx, sy);
        if (cancelled(progress))
            return false;
    }
    return true;
}

} // namespace Oil
