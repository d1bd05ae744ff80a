#pragma once

// How the stencil filters spread their work over the job pool and report
// progress.
//
// Every parallel loop of the stencil style passes the same worker bound to
// parallel_for: the job pool's worker count (hardware_threads). Tests and
// benchmarks may lower it for a scope, to compare results at one and at many
// workers or to time one worker. The filters' results do not depend on it.

#include "datastorage/core/ProgressData.h"
#include "filter/styles/common/ProgressSteps.h"

#include <cstddef>
#include <functional>

namespace Stencil {

// The worker bound for the stencil's parallel loops.
unsigned workerBound();

// Lowers the worker bound (at least 1) while the object lives; process-wide.
class WorkerLimit {
public:
    explicit WorkerLimit(unsigned workers);
    ~WorkerLimit();
    WorkerLimit(const WorkerLimit&) = delete;
    WorkerLimit& operator=(const WorkerLimit&) = delete;

private:
    unsigned previous_;
};

// parallel_for over [0, count) with the stencil's worker bound.
void forRanges(unsigned count, unsigned minChunk, const std::function<void(unsigned from, unsigned to)>& body);

// A per-pixel body over the flat index range [0, count), which may exceed
// the range of unsigned.
void forPixels(size_t count, const std::function<void(size_t from, size_t to)>& body);

// The end of a row in a body that reports progress: true when the cancel
// flag is set (the body then stops), otherwise one step. Nothing without a
// record.
inline bool rowDone(Pelor::DataStorage::ProgressData* progress)
{
    if (!progress)
        return false;
    if (progress->isCanceled())
        return true;
    progress->step();
    return false;
}

using Pelor::Styles::cancelled;

} // namespace Stencil
