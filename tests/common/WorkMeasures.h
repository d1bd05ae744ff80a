#pragma once

#include <gtest/gtest.h>

#include <functional>

namespace Pelor::Test {

// The processor time, in seconds, that this process spends in work(): the
// work done, counted in every thread of the program and in none of the other
// processes that share the machine (a wall clock on a busy machine would
// measure the load).
double processorSeconds(const std::function<void()>& work);

// The peak of this process's resident memory so far, in kilobytes: a step
// that touches a large allocation raises it, whatever the time it takes.
long peakResidentKilobytes();

// Checks that a step does work at most linear in its size, without a bound
// on its time: measure(n) sets up n items, returns the processorSeconds() of
// the step on them, and may check its results. It is measured at n / 8 and
// at n, where a linear step does about 8 times the work and a quadratic one
// 64 times; more than 24 times fails. The last call is always at n, so
// what it leaves behind can be checked after. A step whose work at n stays below a
// twentieth of a second passes whatever its ratio: no quadratic cost hides
// there, and ratios of such short times are mostly noise.
::testing::AssertionResult WorkGrowsLinearly(const std::function<double(int n)>& measure, int n);

} // namespace Pelor::Test
