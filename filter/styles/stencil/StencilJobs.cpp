// The stencil's worker bound and its parallel loop helpers.

#include "filter/styles/stencil/StencilJobs.h"

#include "app/JobsPool.h"

#include <algorithm>
#include <atomic>
#include <limits>

namespace Stencil {

namespace {
// 0: no limit set, the pool's worker count applies.
std::atomic<unsigned> g_limit{0};
} // namespace

// A limit can only lower the bound: with 8 hardware threads a limit of 2 gives 2, and a limit of
// 16 gives 8.
unsigned workerBound()
{
    const unsigned limit = g_limit.load(std::memory_order_relaxed);
    return limit > 0 ? std::min(limit, hardware_threads) : hardware_threads;
}

// Zero is raised to 1 because a stored 0 means no limit. The exchange keeps the old limit for the
// destructor, so nested limits must end in the reverse order of their creation.
WorkerLimit::WorkerLimit(unsigned workers) : previous_(g_limit.exchange(std::max(workers, 1u))) {}

WorkerLimit::~WorkerLimit()
{
    g_limit.store(previous_);
}

void forRanges(unsigned count, unsigned minChunk, const std::function<void(unsigned, unsigned)>& body)
{
    if (count == 0)
        return;
    parallel_for(0, count, body, minChunk, workerBound());
}

void forPixels(size_t count, const std::function<void(size_t, size_t)>& body)
{
    if (count == 0)
        return;
    if (count <= std::numeric_limits<unsigned>::max()) {
        parallel_for(0, unsigned(count), [&body](unsigned from, unsigned to) { body(from, to); }, 1, workerBound());
        return;
    }
    // Blocks of 2^20 pixels for ranges beyond unsigned.
    constexpr size_t kBlock = size_t(1) << 20;
    // Rounded up so that a partial last block is counted; the min() in the body cuts that block's
    // end back to count.
    const size_t blocks = (count + kBlock - 1) / kBlock;
    parallel_for(0, unsigned(blocks), [&](unsigned from, unsigned to) {
        body(size_t(from) * kBlock, std::min(count, size_t(to) * kBlock));
    }, 1, workerBound());
}

} // namespace Stencil
