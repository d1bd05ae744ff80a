#pragma once

// The pastel strokes' dabs on the canvas rows, and the traced strokes that
// wait to be laid together on the job pool while later starts are judged.
// Every pixel receives its dabs in stroke order whether the strokes are laid
// one by one or together, and a start judged meanwhile reads the canvas as
// the waiting strokes will leave it (with the dabs' own operations), so the
// painting does not depend on when the strokes are laid.

#include "filter/styles/pastel/PastelPlanes.h"

#include <climits>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <immintrin.h>
#include <vector>

namespace Pelor {
class RandomStream;
}

namespace Pastel {

// The rows and columns one dab can reach.
struct DabBox {
    int rowFrom, rowTo, colFrom, colTo;
};

// The boxes of a stroke's dabs of radius r; the rows they span (top above
// bottom when none) and the pixels of all the boxes.
int64_t dabBoxes(const float* xs, const float* ys, int count, float radius, int width, int height, DabBox* boxes,
                 int& top, int& bottom);

// The stroke's dabs on one canvas row, in the stroke's order (cover: one
// float per column of scratch).
void layRow(Planes& planes, int row, const float* xs, const float* ys, const DabBox* boxes, int count, float reach2,
            __m128 stroke, float* cover);

// Traced strokes waiting for their dabs, so that many are laid at once,
// their rows in bands on the job pool. The waiting dabs are kept in groups
// along each stroke, and each group is listed in the cells of the canvas its
// box reaches, in the order the groups came.
class WaitingStrokes {
public:
    WaitingStrokes(int width, int height);

    bool empty() const { return strokes_.empty(); }
    size_t size() const { return strokes_.size(); }
    int64_t work() const { return work_; }
    // The pixels of the waiting strokes' boxes, summed.
    int64_t area() const { return area_; }
    // A stroke of `count` points (copied) whose dabs have radius `radius`.
    void add(const float* xs, const float* ys, int count, float radius, const float* colour);

    // Whether a waiting stroke's dabs may reach pixel (x, y): a small group
    // of them by the bit of the fine cell, a large one by its box in the
    // list of the cell.
    bool mayReach(int x, int y) const
    {
        const size_t f = fineOf(x, y);
        if (fineBits_[f / 64] >> (f % 64) & 1u)
            return true;
        const size_t c = cellOf(x, y);
        return large_[c] && reachedByLarge(c, x, y);
    }

    // The canvas pixel (x, y), given as it is, as the waiting strokes will
    // leave it; `opacity` is the pixel's stroke opacity (the texture).
    void after(int x, int y, float opacity, float pixel[4]) const;

    // Lays every waiting stroke, in order, row band by row band, and
    // forgets them. The bands hold equal shares of the dabs' work, a few per
    // worker, and the workers take them in turn, so that strokes crowded on
    // some rows or a worker held up do not leave the others idle. With
    // `alongside`, one of the workers runs it first, then joins the laying
    // (it must not touch the canvas).
    void lay(Planes& planes, unsigned workers, const std::function<void()>& alongside = {});

private:
    static constexpr int kCell = 64;
    static constexpr int kGroup = 16;
    // Fine cells of kFine x kFine pixels; a group whose box spans more than
    // kSmall of them either way is large (its bits would cost more to set
    // than its list entries to read).
    static constexpr int kFine = 8;
    static constexpr int kSmall = 8;
    static constexpr unsigned kBandsPerWorker = 4;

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

    // A group listed in a cell, with its box clipped to the cell, relative
    // to the cell's corner (the cell's own pixels are tested on it alone).
    struct Listed {
        uint32_t group;
        uint8_t top, bottom, left, right;
        bool holds(int x, int y) const
        {
            const int cx = x % kCell, cy = y % kCell;
            return cy >= top && cy <= bottom && cx >= left && cx <= right;
        }
    };

    size_t cellOf(int x, int y) const { return size_t(y / kCell) * size_t(cellsX_) + size_t(x / kCell); }
    size_t fineOf(int x, int y) const { return size_t(y / kFine) * size_t(fineX_) + size_t(x / kFine); }
    bool reachedByLarge(size_t cell, int x, int y) const;
    // The group's bits in the fine cells its box reaches when small, else
    // the large flags of its cells.
    void mark(const Group& g);
    // The rows where the lay's bands begin, the last entry past the end.
    std::vector<int> bandTops(int top, int rows, unsigned bands);
    void forget();

    int width_, height_;
    int cellsX_, cellsY_;
    int fineX_, fineY_;
    std::vector<float> xs_, ys_;
    std::vector<DabBox> boxes_;
    std::vector<Stroke> strokes_;
    std::vector<Group> groups_;
    // Per cell of kCell x kCell pixels, the waiting strokes' dab groups
    // whose box reaches it, in stroke and dab order, and whether a large one
    // is among them; the cells that hold any. One bit per fine cell that a
    // small group's box reaches.
    std::vector<std::vector<Listed>> cells_;
    std::vector<uint8_t> large_;
    std::vector<uint32_t> used_;
    std::vector<uint64_t> fineBits_;
    bool anySmall_ = false;
    std::vector<int64_t> rowWork_;
    int64_t work_ = 0;
    int64_t area_ = 0;
};

// How far the canvas pixel lies from the colour there: the sum of the
// squared differences of red, green and blue.
inline float startError(const float* canvas, const float* colour)
{
    const float dr = canvas[0] - colour[0];
    const float dg = canvas[1] - colour[1];
    const float db = canvas[2] - colour[2];
    return dr * dr + dg * dg + db * db;
}

// A start's candidates as judged: their pixels, each pixel of the canvas as
// the waiting strokes left it then, its colour and stroke opacity (read
// once, as the pixels lie anywhere in the planes), and its start error.
struct Candidates {
    int* x = nullptr;
    int* y = nullptr;
    float* pixel = nullptr;  // four floats per candidate
    float* colour = nullptr; // red, green, blue, opacity; none kept when null
    float* error = nullptr;
};

// Draws `count` random candidate pixels (x then y of each, a draw / 32767 of
// the last column and row) and judges each on the canvas as the waiting
// strokes will leave it. The candidates are drawn in groups and their pixels
// fetched ahead, as they lie anywhere in the planes. Returns the first of
// the largest error, -1 when none exceeds -1 (the start is then pixel 0, 0).
int judgeCandidates(const Planes& planes, const WaitingStrokes& waiting, Pelor::RandomStream& random, int count,
                    const Candidates& out);

// The first of the largest error among candidates judged before strokes
// joined the waiting ones: a candidate that they may reach is judged again
// from its pixel as judged, on their dabs, so that the choice is the one
// judged now (-1 as above). `judged` counts the candidates judged again.
int judgeAgain(const WaitingStrokes& joined, int count, const Candidates& in, int64_t& judged);

} // namespace Pastel
