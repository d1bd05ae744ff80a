#pragma once

// One-dimensional grey-level dilation and erosion along straight lines, by the
// van Herk/Gil-Werman method: every sample becomes the maximum (fmax) or the
// minimum (fmin) of the 2k+1 samples p + i*(dx, dy), -k <= i <= k, that lie
// inside the buffer, at a constant cost per sample whatever k is.
//
// A pass cuts the buffer into lines along its step, copies each line with k
// copies of its end samples on both sides into WorkBuffers::line, cuts it into
// blocks of 2k+1 places and forms a backward and a forward running extremum
// around each block's last place (the pivot) in WorkBuffers::runs; every
// output is the extremum of one backward and one forward value. Neighbouring
// lines are copied and filtered side by side, each with exactly the
// operations it would see alone. A line is read before any of its samples is
// written and the lines of a pass are disjoint, so a pass may work in place
// (src == dst).
//
// The circular filter approximates a disc by a sum of such segments in up to
// twelve directions. The steps (2, 1), (1, 2), (4, 1)... give periodic lines:
// their segments hold every step-th sample only.
//
// Buffers: width x height samples, rows width samples apart. Every pass takes
// the same arguments: the work buffers, width, height, the source, the
// half-length k, the destination and a progress record (null for none). With a
// record a pass opens a nested stage, sets the step total to its number of
// lines and counts one step per line; it tests the cancel flag after each line
// and stops there, the lines already done keeping their new values. Lines are
// processed in a fixed order, which decides which lines are done when a
// cancellation stops a pass and, for float samples with NaN, which operand of
// a comparison wins.

#include <cstdint>
#include <vector>

namespace Pelor::DataStorage {

class ProgressData;

// The operations of the filters. They take two samples and return a
// reference to one of them: fmax the first unless the second is larger, fmin
// the first unless the second is smaller. A comparison with a NaN fails, so
// the second argument wins then. Samples are only compared and copied.
template <class T>
inline T& fmax(T& a, T& b)
{
    return a >= b ? a : b;
}

template <class T>
inline T& fmin(T& a, T& b)
{
    return a <= b ? a : b;
}

// Scratch memory of the passes, owned by one filter object and reused by all
// its passes: `line` holds the padded lines being filtered, `runs` their
// running extrema of one block, `padded` the padded buffer the filter's
// drivers run the passes on.
// The passes resize `line` and `runs` on entry (growth zero-filled) and never
// clear them; no result depends on what earlier calls left in them.
template <class T>
struct WorkBuffers {
    std::vector<T> line;
    std::vector<T> runs;
    std::vector<T> padded;
};

// Signature shared by every pass.
template <class T>
using LinePass = void (*)(WorkBuffers<T>& buffers, int width, int height, const T* src, int k, T* dst,
                          ProgressData* progress);

// Step (1, 0): rows top to bottom.
template <class T, T& (*OP)(T&, T&)>
void horizontalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst, ProgressData* progress);
// Step (0, 1): columns left to right.
template <class T, T& (*OP)(T&, T&)>
void verticalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst, ProgressData* progress);
// Step (1, 1): lines from the top row, right to left, then from the left
// column, bottom to top.
template <class T, T& (*OP)(T&, T&)>
void diagonalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst, ProgressData* progress);
// Step (-1, 1): lines from the top row, left to right, then from the right
// column, bottom to top.
template <class T, T& (*OP)(T&, T&)>
void antiDiagonalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst, ProgressData* progress);

// Step (2, 1): from the top row right to left, then from column 0 and column
// 1, each bottom to top.
template <class T, T& (*OP)(T&, T&)>
void shallowDiagonalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst,
                         ProgressData* progress);
// Step (1, 2): from column 0 bottom to top, then from row 0 and row 1, each
// right to left.
template <class T, T& (*OP)(T&, T&)>
void steepDiagonalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst,
                       ProgressData* progress);
// Step (2, -1): from the bottom row right to left, then from column 0 and
// column 1, each top to bottom (lines walk up and to the right).
template <class T, T& (*OP)(T&, T&)>
void shallowAntiDiagonalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst,
                             ProgressData* progress);
// Step (1, -2): from column 0 top to bottom, then from the bottom row and the
// row above it, each right to left.
template <class T, T& (*OP)(T&, T&)>
void steepAntiDiagonalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst,
                           ProgressData* progress);

// Step (4, 1): from the top row right to left, then from columns 0, 1, 2 and
// 3 in turn, each bottom to top.
template <class T, T& (*OP)(T&, T&)>
void veryShallowDiagonalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst,
                             ProgressData* progress);
// Step (1, 4): from column 0 bottom to top, then from rows 0, 1, 2 and 3 in
// turn, each right to left.
template <class T, T& (*OP)(T&, T&)>
void verySteepDiagonalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst,
                           ProgressData* progress);
// Step (4, -1): from the bottom row right to left, then from columns 0, 1, 2
// and 3 in turn, each top to bottom.
template <class T, T& (*OP)(T&, T&)>
void veryShallowAntiDiagonalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst,
                                 ProgressData* progress);
// Step (1, -4): from column 0 top to bottom, then from the bottom row and the
// three rows above it in turn, each right to left.
template <class T, T& (*OP)(T&, T&)>
void verySteepAntiDiagonalPass(WorkBuffers<T>&, int width, int height, const T* src, int k, T* dst,
                               ProgressData* progress);

// The instances built (LinePasses.cpp): T = uint8_t, uint16_t, float with
// fmax<T> and fmin<T>.

} // namespace Pelor::DataStorage
