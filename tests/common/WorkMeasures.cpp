#include "tests/common/WorkMeasures.h"

#include <algorithm>
#include <ctime>
#include <sys/resource.h>

namespace Pelor::Test {

namespace {

double processorClock()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

} // namespace

double processorSeconds(const std::function<void()>& work)
{
    const double start = processorClock();
    work();
    return processorClock() - start;
}

long peakResidentKilobytes()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

::testing::AssertionResult WorkGrowsLinearly(const std::function<double(int n)>& measure, int n)
{
    constexpr int kFactor = 8;
    constexpr double kBound = 3.0 * kFactor;
    constexpr double kNegligible = 0.05;
    const int small = std::max(1, n / kFactor);
    // The least of a few runs of the small size: its time is short, and one
    // fault or cache refill would weigh on it.
    double atSmall = measure(small);
    for (int run = 0; run < 2; ++run)
        atSmall = std::min(atSmall, measure(small));
    double atLarge = measure(n);
    if (atLarge < kNegligible)
        return ::testing::AssertionSuccess();
    // A slow moment of the large run alone is measured again once.
    if (atLarge > kBound * atSmall)
        atLarge = std::min(atLarge, measure(n));
    const double ratio = atLarge / std::max(atSmall, 1e-6);
    if (ratio <= kBound)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the work grew " << ratio << " times from " << small << " to " << n
                                         << " items (" << atSmall << " s, then " << atLarge << " s; linear work grows about "
                                         << kFactor << " times)";
}

} // namespace Pelor::Test
