// The work measures the growth tests rely on: a step whose counted work is
// linear (or n log n) in its size passes, a faster-growing one fails at any
// size, and a step whose counters miss its work fails instead of passing.

#include "tests/common/WorkMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>

namespace WorkMeasuresTestFile {

namespace {

using Pelor::WorkCounter;

// Steps that add their elements to a counter of their own, a call at a time,
// as the counted code does.
std::uint64_t counted(const std::function<double(double)>& units, int n)
{
    static WorkCounter counter;
    return Pelor::Test::countedWork(counter, [&] { counter.add(std::uint64_t(std::llround(units(n)))); });
}

} // namespace

TEST(WorkGrowsLinearly, JudgesTheGrowthOfTheCountedWork)
{
    struct Case {
        const char* what;
        std::function<double(double)> units;
        int n;
        bool passes;
    } cases[] = {
        {"linear", [](double n) { return 3 * n; }, 25000, true},
        {"linear after a fixed start", [](double n) { return 1000 + n; }, 25000, true},
        {"n log n", [](double n) { return n * std::log2(n); }, 25000, true},
        {"n to the 1.5", [](double n) { return std::pow(n, 1.5); }, 25000, false},
        {"quadratic", [](double n) { return n * n / 2; }, 25000, false},
        // Counts are exact: a short quadratic step fails as a long one does.
        {"quadratic, short", [](double n) { return n * n / 2; }, 200, false},
        {"nothing counted", [](double) { return 0.0; }, 25000, false},
    };
    for (const Case& c : cases) {
        int last = 0;
        const auto measure = [&](int n) {
            last = n;
            return counted(c.units, n);
        };
        EXPECT_EQ(bool(Pelor::Test::WorkGrowsLinearly(measure, c.n)), c.passes) << c.what;
        EXPECT_EQ(last, c.n) << c.what << ": the last measurement is the one at n";
    }
}

TEST(WorkGrowsLinearly, CountsWhatTheStepAddsInEveryCounterGiven)
{
    WorkCounter first, second;
    first.add(5);
    EXPECT_EQ(Pelor::Test::countedWork({&first, &second}, [&] {
                  first.add(2);
                  second.add(3);
              }),
              5u);
    EXPECT_EQ(Pelor::Test::countedWork(second, [&] { first.add(7); }), 0u);
    EXPECT_EQ(first.total(), 14u);
}

} // namespace WorkMeasuresTestFile
