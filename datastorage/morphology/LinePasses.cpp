#include "datastorage/morphology/LinePasses.h"

#include "datastorage/core/ProgressData.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <stdexcept>

namespace Pelor::DataStorage {

namespace {

// Line starts (x + c*ex, y + c*ey) for c = 0 .. count-1.
struct LineGroup {
    int x, y, ex, ey, count;
};

// How a pass cuts the buffer into lines: its step, its longest line and the
// groups of line starts in processing order.
struct Geometry {
    int dx, dy;
    int longest;
    int groupCount;
    LineGroup groups[5];

    int64_t lines() const
    {
        int64_t n = 0;
        for (int g = 0; g < groupCount; ++g)
            n += std::max(groups[g].count, 0);
        return n;
    }
};

// Number of positions p, p + d, p + 2d, ... inside 0..n-1.
int64_t stepsInside(int p, int d, int n)
{
    if (p < 0 || p >= n)
        return 0;
    if (d > 0)
        return (n - 1 - p) / d + 1;
    if (d < 0)
        return p / -d + 1;
    return INT64_MAX;
}

// Lines are filtered in batches of kLanes consecutive lines of one group,
// neighbours in the buffer. A batch is copied into WorkBuffers::line, lane j
// holding line j (padded place p of every line at line[p * kLanes + j]), so
// that the core runs on all lines at once with plain element loops over the
// lanes, which the compiler turns into vector instructions. Every lane sees
// exactly the operations the core performs on its line alone, in the same
// order.
constexpr int kLanes = 64;

// out = OP(a, b) lane by lane; a is the running value, b the new one.
template <class T, T& (*OP)(T&, T&)>
inline void laneOp(T* __restrict out, const T* __restrict a, const T* __restrict b)
{
    for (int j = 0; j < kLanes; ++j) {
        T x = a[j];
        T y = b[j];
        out[j] = OP(x, y);
    }
}

// The lines of one batch: lane j starts at start + j * laneStride and holds
// len[j] samples (0 for a line whose start lies outside the buffer), one
// `step` apart. Lanes run up the buffer's addresses (laneStride > 0), so the
// lanes of lines that follow each other in a row are contiguous; when the
// group's lines run down the addresses, lane j holds the batch's line
// lanes - 1 - j (`reversed`).
struct Batch {
    ptrdiff_t start;
    ptrdiff_t laneStride;
    ptrdiff_t step;
    int lanes;
    bool reversed;
    int len[kLanes];
    int minLen;
    int maxLen;
};

// Copies the batch into `line`: padded place p of lane j holds sample
// clamp(p - k, 0, len[j] - 1) of its line, for p below maxLen + 4k (the
// places past maxLen + 2k only feed runs that no output reads). Unused lanes
// are zero.
template <class T>
void gatherBatch(const Batch& b, const T* src, T* __restrict line, int k)
{
    const int places = b.maxLen + 4 * k;
    const ptrdiff_t laneStride = b.laneStride;
    const ptrdiff_t step = b.step;
    const int lanes = b.lanes;
    // Neighbouring lines share cache lines at each position: read position by
    // position as far as every lane has a sample.
    const int common = b.minLen;
    const T* __restrict first = src + b.start;
    for (int i = 0; i < common; ++i) {
        const T* __restrict in = first + i * step;
        T* __restrict out = line + ptrdiff_t(k + i) * kLanes;
        if (laneStride == 1 && lanes == kLanes) {
            for (int j = 0; j < kLanes; ++j)
                out[j] = in[j];
        } else {
            for (int j = 0; j < lanes; ++j)
                out[j] = in[j * laneStride];
        }
    }
    // The rest lane by lane: the samples not copied yet and the repeated end
    // samples; unused lanes are zero.
    for (int j = 0; j < kLanes; ++j) {
        T* __restrict out = line + j;
        const int n = j < lanes ? b.len[j] : 0;
        if (n == 0) {
            for (int p = 0; p < places; ++p)
                out[p * kLanes] = T();
            continue;
        }
        const T* __restrict in = first + j * laneStride;
        for (int i = common; i < n; ++i)
            out[(k + i) * kLanes] = in[i * step];
        const T head = in[0];
        const T tail = in[(n - 1) * step];
        for (int p = 0; p < k; ++p)
            out[p * kLanes] = head;
        for (int p = k + n; p < places; ++p)
            out[p * kLanes] = tail;
    }
}

// The van Herk/Gil-Werman core on every lane of a gathered batch. Block t
// covers padded places t .. t+2k with its pivot at t+2k; after the runs,
// runs[j] holds the extremum of places t+j .. t+2k and runs[2k+j] that of
// places t+2k .. t+2k+j, so output t+j, the extremum of places t+j .. t+j+2k
// (line samples t+j-k .. t+j+k), is OP(runs[j], runs[j+2k]). Outputs replace
// places t .. t+2k, which no later block reads.
template <class T, T& (*OP)(T&, T&)>
void filterBatch(T* line, T* runs, int maxLen, int k)
{
    const int d = 2 * k + 1;
    const int k2 = 2 * k;
    auto row = [](T* base, int p) { return base + ptrdiff_t(p) * kLanes; };
    for (int t = 0; t < maxLen; t += d) {
        T* block = row(line, t);
        std::copy(row(block, k2), row(block, k2) + kLanes, row(runs, k2));
        for (int i = 0; i < k2; ++i) {
            laneOp<T, OP>(row(runs, k2 - 1 - i), row(runs, k2 - i), row(block, k2 - 1 - i));
            laneOp<T, OP>(row(runs, k2 + 1 + i), row(runs, k2 + i), row(block, k2 + 1 + i));
        }
        const int outputs = std::min(maxLen - t, d);
        for (int j = 0; j < outputs; ++j)
            laneOp<T, OP>(row(block, j), row(runs, j), row(runs, j + k2));
    }
}

// Writes one lane's line back.
template <class T>
void scatterLane(const Batch& b, const T* __restrict line, T* dst, int j)
{
    T* __restrict out = dst + b.start + j * b.laneStride;
    const T* __restrict in = line + j;
    const ptrdiff_t step = b.step;
    const int n = b.len[j];
    for (int i = 0; i < n; ++i)
        out[i * step] = in[i * kLanes];
}

// Writes the whole batch back, in the order gatherBatch reads.
template <class T>
void scatterBatch(const Batch& b, const T* __restrict line, T* dst)
{
    const ptrdiff_t laneStride = b.laneStride;
    const ptrdiff_t step = b.step;
    const int lanes = b.lanes;
    const int common = b.minLen;
    T* __restrict first = dst + b.start;
    for (int i = 0; i < common; ++i) {
        const T* __restrict in = line + ptrdiff_t(i) * kLanes;
        T* __restrict out = first + i * step;
        if (laneStride == 1 && lanes == kLanes) {
            for (int j = 0; j < kLanes; ++j)
                out[j] = in[j];
        } else {
            for (int j = 0; j < lanes; ++j)
                out[j * laneStride] = in[j];
        }
    }
    for (int j = 0; j < lanes; ++j) {
        T* __restrict out = first + j * laneStride;
        const int n = b.len[j];
        for (int i = common; i < n; ++i)
            out[i * step] = line[ptrdiff_t(i) * kLanes + j];
    }
}

template <class T, T& (*OP)(T&, T&)>
void runPass(const Geometry& g, WorkBuffers<T>& buffers, int width, int height, const T* src, int k, T* dst,
             ProgressData* progress)
{
    if (width < 1 || height < 1)
        throw std::invalid_argument("line pass: empty buffer");
    if (k < 0)
        throw std::invalid_argument("line pass: negative half-length");

    // With a half-length of 0 every output equals its input: in place and
    // without a record to count lines in, there is nothing to do.
    if (k == 0 && src == dst && !progress)
        return;

    // A batch of the longest lines with their padding and the forward run
    // into the block after the last one.
    const int64_t n = std::max(g.longest, 0);
    buffers.line.resize(size_t((n + 4 * int64_t(k)) * kLanes));
    buffers.runs.resize(size_t((4 * int64_t(k) + 3) * kLanes));

    ProgressStage stage(progress);
    if (progress)
        progress->setTotal(int(std::min<int64_t>(g.lines(), INT_MAX)));

    for (int gi = 0; gi < g.groupCount; ++gi) {
        const LineGroup& group = g.groups[gi];
        for (int c0 = 0; c0 < group.count; c0 += kLanes) {
            Batch b;
            const int x0 = group.x + c0 * group.ex;
            const int y0 = group.y + c0 * group.ey;
            b.start = ptrdiff_t(y0) * width + x0;
            b.laneStride = ptrdiff_t(group.ey) * width + group.ex;
            b.step = ptrdiff_t(g.dy) * width + g.dx;
            b.lanes = std::min(kLanes, group.count - c0);
            b.reversed = b.laneStride < 0;
            if (b.reversed) {
                b.start += (b.lanes - 1) * b.laneStride;
                b.laneStride = -b.laneStride;
            }
            b.minLen = INT_MAX;
            b.maxLen = 0;
            for (int m = 0; m < b.lanes; ++m) {
                const int x = x0 + m * group.ex, y = y0 + m * group.ey;
                const int lane = b.reversed ? b.lanes - 1 - m : m;
                b.len[lane] = int(std::min(stepsInside(x, g.dx, width), stepsInside(y, g.dy, height)));
                b.minLen = std::min(b.minLen, b.len[lane]);
                b.maxLen = std::max(b.maxLen, b.len[lane]);
            }
            if (b.maxLen > 0) {
                gatherBatch(b, src, buffers.line.data(), k);
                filterBatch<T, OP>(buffers.line.data(), buffers.runs.data(), b.maxLen, k);
            }
            if (!progress) {
                scatterBatch(b, buffers.line.data(), dst);
                continue;
            }
            // With a progress record the lines are written and counted one by
            // one, so that a cancellation leaves exactly the lines before it.
            for (int m = 0; m < b.lanes; ++m) {
                scatterLane(b, buffers.line.data(), dst, b.reversed ? b.lanes - 1 - m : m);
                if (progress->isCanceled())
                    return;
                progress->step();
            }
        }
    }
}

} // namespace

template <class T, T& (*OP)(T&, T&)>
void horizontalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst, ProgressData* progress)
{
    const Geometry g{1, 0, w, 1, {{0, 0, 0, 1, h}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void verticalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst, ProgressData* progress)
{
    const Geometry g{0, 1, h, 1, {{0, 0, 1, 0, w}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void diagonalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst, ProgressData* progress)
{
    const Geometry g{1, 1, std::min(w, h), 2, {{w - 1, 0, -1, 0, w}, {0, h - 1, 0, -1, h - 1}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void antiDiagonalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst, ProgressData* progress)
{
    const Geometry g{-1, 1, std::min(w, h), 2, {{0, 0, 1, 0, w}, {w - 1, h - 1, 0, -1, h - 1}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void shallowDiagonalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst, ProgressData* progress)
{
    const Geometry g{2, 1, std::min(h, (w + 1) / 2), 3,
                     {{w - 1, 0, -1, 0, w}, {0, h - 1, 0, -1, h - 1}, {1, h - 1, 0, -1, h - 1}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void steepDiagonalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst, ProgressData* progress)
{
    const Geometry g{1, 2, std::min(w, (h + 1) / 2), 3,
                     {{0, h - 1, 0, -1, h}, {w - 1, 0, -1, 0, w - 1}, {w - 1, 1, -1, 0, w - 1}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void shallowAntiDiagonalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst, ProgressData* progress)
{
    const Geometry g{2, -1, std::min(h, (w + 1) / 2), 3,
                     {{w - 1, h - 1, -1, 0, w}, {0, 0, 0, 1, h - 1}, {1, 0, 0, 1, h - 1}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void steepAntiDiagonalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst, ProgressData* progress)
{
    const Geometry g{1, -2, std::min(w, (h + 1) / 2), 3,
                     {{0, 0, 0, 1, h}, {w - 1, h - 1, -1, 0, w - 1}, {w - 1, h - 2, -1, 0, w - 1}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void veryShallowDiagonalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst, ProgressData* progress)
{
    const Geometry g{4, 1, std::min(h, (w + 3) / 4), 5,
                     {{w - 1, 0, -1, 0, w},
                      {0, h - 1, 0, -1, h - 1},
                      {1, h - 1, 0, -1, h - 1},
                      {2, h - 1, 0, -1, h - 1},
                      {3, h - 1, 0, -1, h - 1}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void verySteepDiagonalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst, ProgressData* progress)
{
    const Geometry g{1, 4, std::min(w, (h + 3) / 4), 5,
                     {{0, h - 1, 0, -1, h},
                      {w - 1, 0, -1, 0, w - 1},
                      {w - 1, 1, -1, 0, w - 1},
                      {w - 1, 2, -1, 0, w - 1},
                      {w - 1, 3, -1, 0, w - 1}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void veryShallowAntiDiagonalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst,
                                 ProgressData* progress)
{
    const Geometry g{4, -1, std::min(h, (w + 3) / 4), 5,
                     {{w - 1, h - 1, -1, 0, w},
                      {0, 0, 0, 1, h - 1},
                      {1, 0, 0, 1, h - 1},
                      {2, 0, 0, 1, h - 1},
                      {3, 0, 0, 1, h - 1}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

template <class T, T& (*OP)(T&, T&)>
void verySteepAntiDiagonalPass(WorkBuffers<T>& b, int w, int h, const T* src, int k, T* dst,
                               ProgressData* progress)
{
    const Geometry g{1, -4, std::min(w, (h + 3) / 4), 5,
                     {{0, 0, 0, 1, h},
                      {w - 1, h - 1, -1, 0, w - 1},
                      {w - 1, h - 2, -1, 0, w - 1},
                      {w - 1, h - 3, -1, 0, w - 1},
                      {w - 1, h - 4, -1, 0, w - 1}}};
    runPass<T, OP>(g, b, w, h, src, k, dst, progress);
}

#define PELOR_LINE_PASSES(T, OP)                                                                                 \
    template void horizontalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*);          \
    template void verticalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*);            \
    template void diagonalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*);            \
    template void antiDiagonalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*);        \
    template void shallowDiagonalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*);     \
    template void steepDiagonalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*);       \
    template void shallowAntiDiagonalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*); \
    template void steepAntiDiagonalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*);   \
    template void veryShallowDiagonalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*); \
    template void verySteepDiagonalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*);   \
    template void veryShallowAntiDiagonalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*,             \
                                                        ProgressData*);                                           \
    template void verySteepAntiDiagonalPass<T, OP<T>>(WorkBuffers<T>&, int, int, const T*, int, T*, ProgressData*);

PELOR_LINE_PASSES(uint8_t, fmax)
PELOR_LINE_PASSES(uint8_t, fmin)
PELOR_LINE_PASSES(uint16_t, fmax)
PELOR_LINE_PASSES(uint16_t, fmin)
PELOR_LINE_PASSES(float, fmax)
PELOR_LINE_PASSES(float, fmin)

#undef PELOR_LINE_PASSES

} // namespace Pelor::DataStorage
