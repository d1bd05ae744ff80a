#pragma once

// How the painting styles spread their independent passes over the job pool.
//
// Every parallel loop of the styles passes the same worker bound to
// parallel_for: the program's (workerBound, hardware_threads unless lowered).
// Tests and benchmarks may lower it for a scope, to compare results at one and at many
// workers or to time one worker. A pass that runs on the pool writes
// disjoint rows or pixels and computes each of them as the single-threaded
// loop does, so the styles' results do not depend on the bound.

#include "app/JobsPool.h"
#include "app/UninitialisedAllocator.h"
#include "datastorage/core/ProgressData.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace Pelor::Styles {

// The worker bound for the styles' parallel loops: the program's
// (app/JobsPool.h), which a WorkerLimit lowers for a scope.
using Pelor::workerBound;
using Pelor::WorkerLimit;

// The smallest piece of work the loops hand to a worker, in sample
// operations: 256 K, so that a small picture runs on the calling thread
// alone (and is cancelled within one row as before). Tests lower it
// for a scope (process-wide), so that small pictures take the many-worker
// paths too; results do not depend on it.
size_t workGrain();

class WorkGrain {
public:
    explicit WorkGrain(size_t samples);
    ~WorkGrain();
    WorkGrain(const WorkGrain&) = delete;
    WorkGrain& operator=(const WorkGrain&) = delete;

private:
    size_t previous_;
};

// Rows per band for rows of `rowLength` samples of work each: at least one,
// and as many as make up the work grain.
int bandRows(int64_t rowLength);

// parallel_for over [0, count) with the styles' worker bound.
void forRanges(unsigned count, unsigned minChunk, const std::function<void(unsigned from, unsigned to)>& body);

// A per-pixel body over the flat index range [0, count), which may exceed
// the range of unsigned, in chunks of at least the work grain.
void forPixels(size_t count, const std::function<void(size_t from, size_t to)>& body);
// The same for a body that costs about `operationsPerPixel` sample
// operations a pixel (colour conversions through powers and roots): chunks
// of the work grain's operations, not its pixels.
void forPixels(size_t count, size_t operationsPerPixel, const std::function<void(size_t from, size_t to)>& body);

// A plane the pool's workers fill (filledPlane, or a pass writing every
// value), made without clearing: each worker touches the pages of its share
// first, instead of the calling thread clearing a photo-sized plane alone
// before the pass.
template <class T>
using PlaneVector = UninitialisedVector<T>;

// `count` copies of `value`, written by the pool's workers.
template <class T>
PlaneVector<T> filledPlane(size_t count, T value);

// Each matrix made cols x rows (cleared) by a worker of its own, so that the
// pages of photo-sized planes are first touched side by side rather than by
// the calling thread alone.
template <class... Matrices>
void makeSideBySide(int cols, int rows, Matrices&... matrices)
{
    const std::function<void()> tasks[] = {[&] { matrices = std::decay_t<Matrices>(cols, rows); }...};
    parallel_invoke(tasks, int(sizeof...(Matrices)));
}

// [first, first + count) copied to `to` by the pool's workers.
template <class T>
void copyInParallel(const T* first, size_t count, T* to);

// Rows [0, rows) in bands of at least minRows rows (a picture of fewer rows
// runs as one call on the calling thread).
void forRows(int rows, int minRows, const std::function<void(int from, int to)>& body);

// fill(k, record) for k = 0 .. count - 1 side by side, each a stage of
// `weight` of `progress` as when they run one after another: 0 on the
// calling thread with `progress` itself, the others on the pool with records
// of their own, cancelled once the first returns if `progress` was (their
// stages are entered after, each at once). Without a record every fill gets
// none. False when the run was cancelled or a fill returned false.
bool sideBySide(int count, DataStorage::ProgressData* progress, double weight,
                const std::function<bool(int k, DataStorage::ProgressData* record)>& fill);

// The end of a row in a body that reports progress: true when the cancel
// flag is set (the body then stops), otherwise one step. Nothing without a
// record.
inline bool rowDone(DataStorage::ProgressData* progress)
{
    if (!progress)
        return false;
    if (progress->isCanceled())
        return true;
    progress->step();
    return false;
}

// rowBody(y) for every row, in bands as forRows, with one progress step after
// each row and a test of the cancel flag after the step (or, where a style
// counts so, before it, a cancelled row then counting none): a band stops at
// the first row after which the flag is set. False when the run was
// cancelled. Once a run is cancelled, each band finishes at most the row it
// is in.
enum class CancelTest { afterStep, beforeStep };
bool forRowsCounted(int rows, int minRows, DataStorage::ProgressData* progress,
                    const std::function<void(int y)>& rowBody, CancelTest test = CancelTest::afterStep);

template <class T>
PlaneVector<T> filledPlane(size_t count, T value)
{
    PlaneVector<T> plane(count);
    forPixels(count, [&](size_t from, size_t to) { std::fill(plane.data() + from, plane.data() + to, value); });
    return plane;
}

template <class T>
void copyInParallel(const T* first, size_t count, T* to)
{
    forPixels(count, [&](size_t from, size_t end) { std::copy(first + from, first + end, to + from); });
}

} // namespace Pelor::Styles
