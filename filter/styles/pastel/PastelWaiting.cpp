// The dabs on the canvas rows and the strokes waiting for theirs.

#include "filter/styles/pastel/PastelWaiting.h"

#include "filter/styles/common/RandomStream.h"
#include "filter/styles/common/StyleJobs.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace Pastel {

// Gives each dab a box cut to the picture and returns the pixels in all boxes together. A box is a
// little wider than the disc: x = 10.5 with radius 3 gives columns 6 to 15. A dab off the picture
// gets a box that ends before it starts.
int64_t dabBoxes(const float* xs, const float* ys, int count, float radius, int width, int height, DabBox* boxes,
                 int& top, int& bottom)
{
    // These starting values describe an empty span, so a stroke without dabs, or with all of them
    // above the picture, leaves bottom below top.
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
        // An empty side counts as 0, so two negative sides cannot multiply into positive work.
        work += int64_t(std::max(0, b.rowTo - b.rowFrom + 1)) * std::max(0, b.colTo - b.colFrom + 1);
    }
    return work;
}

// Blends the dabs into one row in the order given, which matters because each blend starts from
// the result of the one before. It writes canvas pixels of this row alone, so different rows can
// be laid at the same time if each caller has its own `cover` of at least one row's width.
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
        // Skips a dab whose disc misses the row, before the root of a negative number could be
        // taken.
        if (!(room > 0.0f))
            continue;
        const float half = std::sqrt(room);
        // The estimate is one column too wide on both sides and is then trimmed with the exact
        // test, so rounding in the root loses no pixel. With px = 10.5, reach 4 and dy = 0 it
        // spans 5 to 16, the box of radius 3 cuts it to 6 to 15, and trimming leaves 7 to 14: two
        // rounds of four.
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
            // The mask turns the cover to 0 in lanes where the distance reaches the limit; 1 - d2
            // / reach2 would otherwise go negative there.
            _mm_storeu_ps(&cover[size_t(col)], _mm_and_ps(a, _mm_cmplt_ps(d2, vreach2)));
        }
        // The last columns, three at most, use the same formula in the same order, so a pixel's
        // cover does not depend on the loop that computes it.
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
            // With cover 0.25 and a stroke value of 0.2, a channel at 1 becomes 1 + 0.25 x (0.2 -
            // 1) = 0.8, and a paper share of 1 becomes 0.75.
            _mm_storeu_ps(p, _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(cover[size_t(col)]), _mm_sub_ps(stroke, c))));
        }
    }
}

// The divisions round up, so a partial cell at the right or bottom edge still counts. The fine
// grid takes one bit per cell: 130 cells need (130 + 63) / 64 = 3 words.
WaitingStrokes::WaitingStrokes(int width, int height)
    : width_(width), height_(height), cellsX_((width + kCell - 1) / kCell), cellsY_((height + kCell - 1) / kCell),
      fineX_((width + kFine - 1) / kFine), fineY_((height + kFine - 1) / kFine),
      cells_(size_t(cellsX_) * size_t(cellsY_)), large_(cells_.size(), 0),
      fineBits_((size_t(fineX_) * size_t(fineY_) + 63) / 64, 0)
{
}

// Copies the stroke's points and files them for lookup; the canvas is not touched until lay.
// Strokes are numbered in order of arrival, and both lay and after rely on that order.
void WaitingStrokes::add(const float* xs, const float* ys, int count, float radius, const float* colour)
{
    Stroke s;
    s.first = xs_.size();
    s.count = count;
    // The reach is one pixel more than the radius, and dabBoxes leaves room for it.
    const float reach = radius + 1.0f;
    s.reach2 = reach * reach;
    s.colour[0] = colour[0], s.colour[1] = colour[1], s.colour[2] = colour[2];
    xs_.insert(xs_.end(), xs, xs + count);
    ys_.insert(ys_.end(), ys, ys + count);
    boxes_.resize(s.first + size_t(count));
    // Taken after the resize, which may move the array.
    DabBox* boxes = boxes_.data() + s.first;
    s.work = dabBoxes(xs, ys, count, radius, width_, height_, boxes, s.top, s.bottom);
    // No row is reached, so the stroke is not listed. Its points stay in the arrays until forget,
    // and later strokes still find theirs because `first` counts them.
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
    // The dabs in groups along the stroke, each group in the cells its box
    // reaches.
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
                const size_t c = size_t(cy) * size_t(cellsX_) + size_t(cx);
                // A cell is noted when its first group arrives, so it stands in used_ once and
                // forget can clear just the cells that were filled.
                if (cells_[c].empty())
                    used_.push_back(uint32_t(c));
                const int x0 = cx * kCell, y0 = cy * kCell;
                // The group's box is cut to the cell and stored relative to its corner, which fits
                // 8 bits as long as kCell is at most 256. If cells were 32 wide, columns 20 to 50
                // would be stored as 0 to 18 in the second cell.
                const auto inCell = [](int v, int from) { return uint8_t(std::clamp(v - from, 0, kCell - 1)); };
                cells_[c].push_back({group, inCell(g.top, y0), inCell(g.bottom, y0), inCell(g.left, x0),
                                     inCell(g.right, x0)});
            }
        mark(g);
    }
}

// Prepares the quick test for whether a pixel may be reached. A small group sets bits in the fine
// grid; a group spanning more than kSmall fine cells either way flags its coarse cells instead,
// which saves setting a great many bits.
void WaitingStrokes::mark(const Group& g)
{
    const int fx0 = g.left / kFine, fx1 = g.right / kFine, fy0 = g.top / kFine, fy1 = g.bottom / kFine;
    if (fx1 - fx0 >= kSmall || fy1 - fy0 >= kSmall) {
        for (int cy = g.top / kCell; cy <= g.bottom / kCell; ++cy)
            for (int cx = g.left / kCell; cx <= g.right / kCell; ++cx)
                large_[size_t(cy) * size_t(cellsX_) + size_t(cx)] = 1;
        return;
    }
    anySmall_ = true;
    for (int fy = fy0; fy <= fy1; ++fy)
        for (int fx = fx0; fx <= fx1; ++fx) {
            const size_t f = size_t(fy) * size_t(fineX_) + size_t(fx);
            // Cell 130, for example, is bit 2 of word 2.
            fineBits_[f / 64] |= uint64_t(1) << (f % 64);
        }
}

// Goes through the whole list of the cell, small groups included. True means that the pixel lies
// in a group's box, not that a dab covers it; after decides that.
bool WaitingStrokes::reachedByLarge(size_t cell, int x, int y) const
{
    for (const Listed& listed : cells_[cell])
        if (listed.holds(x, y))
            return true;
    return false;
}

// Works out what a pixel will look like once the waiting strokes are laid, without laying them.
// `pixel` comes in as the canvas value and goes out blended; `opacity` is the texture value there.
// The tests, the formula and the order have to stay in step with layRow, or candidates would be
// judged against colours the canvas does not get.
void WaitingStrokes::after(int x, int y, float opacity, float pixel[4]) const
{
    __m128 c = _mm_loadu_ps(pixel);
    const std::vector<Listed>& cell = cells_[cellOf(x, y)];
    // The groups in stroke order and, within a stroke, in dab order.
    for (const Listed& listed : cell) {
        if (!listed.holds(x, y))
            continue;
        const Group& g = groups_[listed.group];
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
            // With d2 = 4, reach2 = 16 and opacity 0.5, t is 0.75 and the cover 0.421875 x 0.5,
            // about 0.211.
            const float a = t * t * t * opacity;
            c = _mm_add_ps(c, _mm_mul_ps(_mm_set1_ps(a), _mm_sub_ps(stroke, c)));
        }
    }
    _mm_storeu_ps(pixel, c);
}

// Splits the rows into bands of similar work. The result holds the first row of each band, counted
// from `top`, and ends with `rows`, so band b runs from entry b up to the row before entry b + 1.
std::vector<int> WaitingStrokes::bandTops(int top, int rows, unsigned bands)
{
    if (bands <= 1)
        return {0, rows};
    // The work of each row: the widths of the dab boxes over it.
    rowWork_.assign(size_t(rows) + 1, 0);
    for (const Stroke& s : strokes_)
        for (int k = 0; k < s.count; ++k) {
            const DabBox& b = boxes_[s.first + size_t(k)];
            if (b.rowTo < b.rowFrom || b.colTo < b.colFrom)
                continue;
            // Only the changes are noted, and the running sum below restores the widths. A box 5
            // wide over rows 2 to 4 adds 5 at row 2 and takes it off at row 5; the extra entry
            // holds the change after the last row.
            rowWork_[size_t(b.rowFrom - top)] += b.colTo - b.colFrom + 1;
            rowWork_[size_t(b.rowTo - top + 1)] -= b.colTo - b.colFrom + 1;
        }
    std::vector<int> tops{0};
    int64_t running = 0, done = 0;
    for (int r = 0; r < rows; ++r) {
        running += rowWork_[size_t(r)];
        done += running;
        // With work 100 and 4 bands, the cuts fall after the rows where the sum reaches 25, 50 and
        // 75. A row makes one cut at most, so a heavy row can leave fewer bands. A cut after the
        // last row gives an empty final band, which layBand passes over.
        if (done * int64_t(bands) >= work_ * int64_t(tops.size()) && tops.size() < bands)
            tops.push_back(r + 1);
    }
    tops.push_back(rows);
    return tops;
}

// Lays all waiting strokes and empties the list. Bands share no rows and each takes the strokes in
// order, so the canvas comes out the same for any number of workers. `alongside` is called once,
// even with nothing to lay; it may run while other workers write the canvas and read this list, so
// it must not change either.
void WaitingStrokes::lay(Planes& planes, unsigned workers, const std::function<void()>& alongside)
{
    if (strokes_.empty()) {
        if (alongside)
            alongside();
        return;
    }
    int top = height_, bottom = -1;
    for (const Stroke& s : strokes_) {
        top = std::min(top, s.top);
        bottom = std::max(bottom, s.bottom);
    }
    const int rows = bottom - top + 1;
    const int64_t grain = int64_t(Pelor::Styles::workGrain());
    // About one band per grain of work, within the limit per worker: work 1000000 with a grain of
    // 100000 asks for 10.
    const unsigned bands =
        unsigned(std::clamp<int64_t>(work_ / std::max<int64_t>(grain, 1), 1, int64_t(kBandsPerWorker) * workers));
    const std::vector<int> bandTop = bandTops(top, rows, bands);
    const unsigned count = unsigned(bandTop.size() - 1);
    const auto layBand = [&](unsigned b, float* cover) {
        const int first = top + bandTop[b], last = top + bandTop[b + 1] - 1;
        for (const Stroke& s : strokes_) {
            const int from = std::max(first, s.top), to = std::min(last, s.bottom);
            const __m128 stroke = _mm_setr_ps(s.colour[0], s.colour[1], s.colour[2], 0.0f);
            for (int row = from; row <= to; ++row)
                layRow(planes, row, xs_.data() + s.first, ys_.data() + s.first, boxes_.data() + s.first, s.count,
                       s.reach2, stroke, cover);
        }
    };
    // The workers take the bands in turn, the first after `alongside`.
    std::atomic<unsigned> next{0};
    // With `alongside`, the first task is busy elsewhere, so all workers are called even for few
    // bands. For 3 bands and 8 workers that makes 8 tasks, against 3 without it.
    const unsigned tasks = alongside ? std::max(1u, workers) : std::clamp(count, 1u, std::max(1u, workers));
    Pelor::Styles::forRanges(tasks, 1, [&](unsigned task, unsigned) {
        if (task == 0 && alongside)
            alongside();
        std::vector<float> cover(static_cast<size_t>(width_));
        // The counter gives each band to one task. Relaxed order is enough, as it passes on no
        // other data.
        for (unsigned b = next.fetch_add(1, std::memory_order_relaxed); b < count;
             b = next.fetch_add(1, std::memory_order_relaxed))
            layBand(b, cover.data());
    });
    forget();
}

// Clearing the vectors keeps their memory for the next strokes. The cells in used_ include every
// cell that mark flagged as large, so both can be reset together.
void WaitingStrokes::forget()
{
    strokes_.clear();
    groups_.clear();
    xs_.clear();
    ys_.clear();
    boxes_.clear();
    for (const uint32_t cell : used_) {
        cells_[cell].clear();
        large_[cell] = 0;
    }
    used_.clear();
    if (anySmall_)
        std::fill(fineBits_.begin(), fineBits_.end(), uint64_t(0));
    anySmall_ = false;
    work_ = 0;
    area_ = 0;
}

// Draws `count` pixels and returns the index of the one with the largest start error, or -1 when
// count is 0. Each candidate takes two draws, x before y, so the stream moves on by 2 x count
// whatever is waiting.
int judgeCandidates(const Planes& planes, const WaitingStrokes& waiting, Pelor::RandomStream& random, int count,
                    const Candidates& out)
{
    constexpr int kAhead = 64;
    const float lastX = float(planes.width - 1), lastY = float(planes.height - 1);
    const size_t w = size_t(planes.width);
    const bool anyWaiting = !waiting.empty();
    float best = -1.0f;
    int chosen = -1;
    for (int first = 0; first < count; first += kAhead) {
        const int n = std::min(kAhead, count - first);
        for (int c = first; c < first + n; ++c) {
            // A draw of 0 gives column 0 and 32767 the last one. At width 101, a draw of 8192
            // gives 25.0008, cut to 25.
            out.x[c] = int(float(random.next()) / 32767.0f * lastX);
            out.y[c] = int(float(random.next()) / 32767.0f * lastY);
            const size_t i = size_t(out.y[c]) * w + size_t(out.x[c]);
            // The positions are scattered, so a whole group is requested from memory before the
            // loop below reads it.
            __builtin_prefetch(&planes.canvas[4 * i]);
            __builtin_prefetch(&planes.colour[4 * i]);
            if (out.colour)
                __builtin_prefetch(&planes.texture[i]);
        }
        for (int c = first; c < first + n; ++c) {
            const size_t at = size_t(out.y[c]) * w + size_t(out.x[c]), i = 4 * at;
            float* pixel = out.pixel + 4 * size_t(c);
            std::copy(&planes.canvas[i], &planes.canvas[i] + 4, pixel);
            // Kept for judgeAgain, which reads the colour and the opacity from here instead of the
            // planes.
            if (out.colour) {
                float* colour = out.colour + 4 * size_t(c);
                std::copy(&planes.colour[i], &planes.colour[i] + 3, colour);
                colour[3] = planes.texture[at];
            }
            if (anyWaiting && waiting.mayReach(out.x[c], out.y[c]))
                waiting.after(out.x[c], out.y[c], planes.texture[at], pixel);
            out.error[c] = startError(pixel, &planes.colour[i]);
            // The strict comparison lets the earliest of equal errors win; judgeAgain has to do
            // the same to choose alike.
            if (out.error[c] > best) {
                best = out.error[c];
                chosen = c;
            }
        }
    }
    return chosen;
}

// Chooses again among candidates already judged, after more strokes have joined. Those the new
// strokes cannot reach keep their stored error, and the others are blended further and measured
// anew. It needs `in.colour` filled. `judged` grows by the number measured anew and is not reset
// here.
int judgeAgain(const WaitingStrokes& joined, int count, const Candidates& in, int64_t& judged)
{
    // In groups: which candidates the joined strokes may reach, their pixels
    // and colours fetched ahead (other workers judged them), then the group
    // in order.
    constexpr int kAhead = 64;
    const bool anyJoined = !joined.empty();
    float best = -1.0f;
    int chosen = -1;
    bool reached[kAhead];
    for (int first = 0; first < count; first += kAhead) {
        const int n = std::min(kAhead, count - first);
        for (int c = first; c < first + n; ++c) {
            reached[c - first] = anyJoined && joined.mayReach(in.x[c], in.y[c]);
            if (reached[c - first]) {
                __builtin_prefetch(in.pixel + 4 * size_t(c));
                __builtin_prefetch(in.colour + 4 * size_t(c));
            }
        }
        for (int c = first; c < first + n; ++c) {
            float error = in.error[c];
            if (reached[c - first]) {
                // A local copy leaves the stored pixel and error as they were first judged.
                float pixel[4];
                std::copy(in.pixel + 4 * size_t(c), in.pixel + 4 * size_t(c) + 4, pixel);
                const float* colour = in.colour + 4 * size_t(c);
                joined.after(in.x[c], in.y[c], colour[3], pixel);
                error = startError(pixel, colour);
                ++judged;
            }
            if (error > best) {
                best = error;
                chosen = c;
            }
        }
    }
    return chosen;
}

} // namespace Pastel
