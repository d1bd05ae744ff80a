#pragma once

// The worker counts the worker-count tests name, and a scope that runs one
// of them. A count runs as such when the job pool has that many workers:
// CTest starts the programs of such tests with PELOR_OVERRIDE_THREADS=13
// (pelor_add_test's WORKERS), so that the pool starts 13 workers whatever
// the processors, two included. Where the pool has fewer (a rerun as on a
// machine of fewer hardware threads, a run by hand without the override),
// the count runs at the pool's and the test's output says so; where the
// override asked for enough, a count that does not run as such fails.

#include "app/JobsPool.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Pelor::Test {

inline const std::vector<unsigned>& namedWorkerCounts()
{
    static const std::vector<unsigned> counts{1, 2, 3, 5, 8, 13};
    return counts;
}

// The worker bound lowered to `workers` while the object lives (a
// WorkerLimit), with the check that the count runs as such.
class WorkerCount {
public:
    explicit WorkerCount(unsigned workers) : limit_(workers)
    {
        const unsigned runs = Pelor::workerBound();
        if (runs == workers)
            return;
        const char* asked = std::getenv("PELOR_OVERRIDE_THREADS");
        if (asked && std::atoi(asked) >= int(workers)) {
            ADD_FAILURE() << workers << " workers named, " << runs << " run, though PELOR_OVERRIDE_THREADS is "
                          << asked;
        } else {
            std::printf("note: %u workers named, %u run: the job pool has %u (PELOR_OVERRIDE_THREADS=%u starts "
                        "them whatever the processors)\n",
                        workers, runs, runs, workers);
        }
    }

private:
    Pelor::WorkerLimit limit_;
};

} // namespace Pelor::Test
