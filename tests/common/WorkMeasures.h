#pragma once

#include "app/WorkCounter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>

namespace Pelor::Test {

// The units that step() adds to the counters, summed over them: the work the
// counted code does in every thread of the program while the step runs. A
// count does not change with the load of the machine, as a time would.
std::uint64_t countedWork(std::initializer_list<const WorkCounter*> counters, const std::function<void()>& step);
std::uint64_t countedWork(const WorkCounter& counter, const std::function<void()>& step);

// The peak of this process's resident memory so far, in kilobytes: a step
// that touches a large allocation raises it, whatever the time it takes.
long peakResidentKilobytes();

// Checks that a step does work at most linear in its size: measure(n) sets up
// n items, returns the countedWork() of the step on them, and may check its
// results. It is measured at n / 8 and at n, where a linear step counts about
// 8 times the work (n log n a little more) and a quadratic one 64 times; more
// than 16 times fails, and so does a step that counts no work at n (its
// counters miss the work, and would pass anything). The last call is at n, so
// what it leaves behind can be checked after.
::testing::AssertionResult WorkGrowsLinearly(const std::function<std::uint64_t(int n)>& measure, int n);

} // namespace Pelor::Test
