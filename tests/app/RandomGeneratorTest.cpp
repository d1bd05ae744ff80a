// The filters' generator gives, for every seed, the C library's own rand()
// sequence (glibc's random_r with its 128-byte state is the oracle).

#include "app/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace RandomGeneratorTestFile {

namespace {

TEST(RandomGenerator, MatchesTheCLibrarySequenceForEverySeedTried)
{
    for (const uint32_t seed : {0u, 1u, 2u, 42u, 12345u, 2147483647u, 2147483648u, 4294967295u}) {
        random_data data{};
        char state[128] = {};
        ASSERT_EQ(initstate_r(seed, state, sizeof state, &data), 0);
        Pelor::RandomGenerator generator(seed);
        for (int k = 0; k < 2000; ++k) {
            int32_t expected = 0;
            ASSERT_EQ(random_r(&data, &expected), 0);
            ASSERT_EQ(generator.next(), expected) << "seed " << seed << ", draw " << k;
        }
    }
}

TEST(RandomGenerator, FillGivesTheSequenceOfNextInAnyChunks)
{
    for (const uint32_t seed : {1u, 42u, 4294967295u}) {
        random_data data{};
        char state[128] = {};
        ASSERT_EQ(initstate_r(seed, state, sizeof state, &data), 0);
        Pelor::RandomGenerator generator(seed);
        // Chunks shorter and longer than the table, empty ones, and single
        // draws in between, so that chunks start at every table position.
        int drawn = 0;
        for (const int chunk : {1, 2, 3, 0, 28, 31, 5, 64, 1, 30, 29, 100, 7, 300, 13}) {
            std::vector<int32_t> values(size_t(chunk) + 1, -1);
            generator.fill(values.data(), chunk);
            for (int k = 0; k < chunk; ++k) {
                int32_t expected = 0;
                ASSERT_EQ(random_r(&data, &expected), 0);
                ASSERT_EQ(values[size_t(k)], expected) << "seed " << seed << ", draw " << drawn + k;
            }
            EXPECT_EQ(values[size_t(chunk)], -1) << "fill wrote past its count";
            drawn += chunk;
            int32_t expected = 0;
            ASSERT_EQ(random_r(&data, &expected), 0);
            ASSERT_EQ(generator.next(), expected) << "seed " << seed << ", draw " << drawn;
            ++drawn;
        }
    }
}

TEST(RandomGenerator, ReseedingRestartsTheSequenceAndObjectsAreIndependent)
{
    Pelor::RandomGenerator a(7), b(7);
    const int32_t first = a.next();
    (void)a.next();
    a.setSeed(7);
    EXPECT_EQ(a.next(), first);
    EXPECT_EQ(b.next(), first);
    Pelor::RandomGenerator unseeded;
    Pelor::RandomGenerator one(1);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(unseeded.next(), one.next());
}

} // namespace

} // namespace RandomGeneratorTestFile
