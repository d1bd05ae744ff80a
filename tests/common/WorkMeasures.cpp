/*
 * Turns counter readings into a verdict on how a step's work grows. The totals are read around a
 * step and subtracted; the caller's measure yields such differences at two sizes, and their ratio
 * is held against a fixed bound. The memory reading stands apart from the counters and covers the
 * process's whole life.
 */
#include "tests/common/WorkMeasures.h"

#include <algorithm>
#include <sys/resource.h>

namespace Pelor::Test {

namespace {

std::uint64_t totalOf(std::initializer_list<const WorkCounter*> counters)
{
    std::uint64_t total = 0;
    for (const WorkCounter* counter : counters)
        total += counter->total();
    return total;
}

} // namespace

std::uint64_t countedWork(std::initializer_list<const WorkCounter*> counters, const std::function<void()>& step)
{
    // The counters are not reset: with 100 units before and 130 after, the step did 30. A counter
    // listed twice is summed twice.
    const std::uint64_t before = totalOf(counters);
    step();
    return totalOf(counters) - before;
}

std::uint64_t countedWork(const WorkCounter& counter, const std::function<void()>& step)
{
    return countedWork({&counter}, step);
}

long peakResidentKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // Linux gives this in kilobytes; it is a high-water mark, so freeing memory does not lower it.
    return usage.ru_maxrss;
}

::testing::AssertionResult WorkGrowsLinearly(const std::function<std::uint64_t(int n)>& measure, int n)
{
    constexpr int kFactor = 8;
    constexpr double kBound = 2.0 * kFactor;
    // Below 8 items the division gives 0, so 1 is measured instead; n = 100 gives 12.
    const int small = std::max(1, n / kFactor);
    const std::uint64_t atSmall = measure(small);
    const std::uint64_t atLarge = measure(n);
    if (atLarge == 0)
        return ::testing::AssertionFailure() << "the step counted no work at " << n
                                             << " items: its counters do not reach the work it does";
    // A zero count at the small size is taken as 1 to keep the division defined: 0 then 16 units
    // passes, 0 then 20 fails.
    const double ratio = double(atLarge) / double(std::max<std::uint64_t>(atSmall, 1));
    if (ratio <= kBound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the counted work grew " << ratio << " times from " << small << " to "
                                         << n << " items (" << atSmall << ", then " << atLarge
                                         << " units; linear work grows about " << kFactor << " times)";
}

} // namespace Pelor::Test
