#pragma once

// The worker counts the worker-count tests name, and a scope that runs one
// of them. A count runs as such when the job pool has that many workers:
// CTest starts the programs of such tests as on a machine of 13 processors
// (pelor_add_test's WORKERS: the processor-count library preloaded, with
// PELOR_TEST_PROCESSORS=13), so that the pool starts 13 workers whatever the
// processors, two included. Where the pool has fewer (a rerun as on a
// machine of fewer hardware threads, a run by hand), the count runs at the
// pool's and the test's output says so; where the processors told were
// enough, a count that does not run as such fails.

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
        const char* told = std::getenv("PELOR_TEST_PROCESSORS");
        if (told && std::atoi(told) >= int(workers) && !std::getenv("PELOR_OVERRIDE_THREADS")) {
            ADD_FAILURE() << workers << " workers named, " << runs << " run, though PELOR_TEST_PROCESSORS is "
                          << told;
        } else {
            std::printf("note: %u workers named, %u run: the job pool has %u (the processor-count library "
                        "preloaded with PELOR_TEST_PROCESSORS=%u starts them on any machine)\n",
                        workers, runs, runs, workers);
        }
    }

private:
    Pelor::WorkerLimit limit_;
};

} // namespace Pelor::Test
