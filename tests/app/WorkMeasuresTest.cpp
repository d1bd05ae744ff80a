// The work measures the growth tests rely on: a step linear in its size
// passes, a quadratic one fails, and neither is judged by a wall clock.

#include "tests/common/WorkMeasures.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace WorkMeasuresTestFile {

namespace {

// Sums that the optimiser cannot drop.
volatile uint64_t sink = 0;

double linearSteps(int n)
{
    return Pelor::Test::processorSeconds([n] {
        uint64_t sum = 0;
        for (int k = 0; k < n * 2000; ++k)
            sum += uint64_t(k) * 2654435761u;
        sink = sum;
    });
}

double quadraticSteps(int n)
{
    return Pelor::Test::processorSeconds([n] {
        uint64_t sum = 0;
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k)
                sum += uint64_t(i ^ k) * 2654435761u;
        sink = sum;
    });
}

} // namespace

TEST(WorkGrowsLinearly, PassesALinearStepAndFailsAQuadraticOne)
{
    const int n = 25000;
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(linearSteps, n));
    EXPECT_FALSE(Pelor::Test::WorkGrowsLinearly(quadraticSteps, n));
}

TEST(WorkGrowsLinearly, ShortStepsPassWhateverTheirRatio)
{
    EXPECT_TRUE(Pelor::Test::WorkGrowsLinearly(quadraticSteps, 200));
}

} // namespace WorkMeasuresTestFile
