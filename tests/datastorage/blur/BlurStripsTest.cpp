// Bit-row erosion against a brute-force window test.

#include "datastorage/blur/BlurStrips.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <vector>

using Pelor::DataStorage::erodeBitRow;

namespace {

std::vector<bool> bitsFrom(const char* pattern)
{
    std::vector<bool> row;
    for (const char* p = pattern; *p; ++p)
        row.push_back(*p == '1');
    return row;
}

// dst bit k is set exactly when the source bits within n of k (inside the row) are all set.
std::vector<bool> bruteForce(const std::vector<bool>& src, int count, int n)
{
    std::vector<bool> out(src.begin(), src.begin() + count);
    for (int k = 0; k < count; ++k) {
        bool all = true;
        for (int m = std::max(0, k - std::max(n, 0)); m <= std::min(count - 1, k + std::max(n, 0)); ++m)
            all = all && src[m];
        out[k] = all;
    }
    return out;
}

TEST(ErodeBitRow, WorkedExamples)
{
    struct Case {
        const char* src;
        int n;
        const char* expected;
    };
    const Case cases[] = {
        {"1111011111", 2, "1100000111"},
        {"0000000000", 3, "0000000000"},
        {"1111111111", 20, "1111111111"}, // the row's ends do not erode
        {"1101100111", 0, "1101100111"},
        {"1101100111", -4, "1101100111"},
        {"1111111110", 10, "0000000000"},
    };
    for (const Case& c : cases) {
        const std::vector<bool> src = bitsFrom(c.src);
        std::vector<bool> dst(src.size(), true);
        erodeBitRow(dst, src, int(src.size()), c.n);
        EXPECT_EQ(dst, bitsFrom(c.expected)) << c.src << " n " << c.n;
    }
}

TEST(ErodeBitRow, RandomRowsMatchTheWindowTest)
{
    std::mt19937 rng(7);
    for (int trial = 0; trial < 2000; ++trial) {
        const int size = 1 + int(rng() % 150);
        const int count = 1 + int(rng() % size);
        const int n = int(rng() % 12) - 2;
        const unsigned density = 2 + rng() % 30;
        std::vector<bool> src(size), dst(size + int(rng() % 3));
        for (int k = 0; k < size; ++k)
            src[k] = rng() % density != 0;
        for (size_t k = 0; k < dst.size(); ++k)
            dst[k] = rng() % 2;
        const std::vector<bool> before = dst;
        erodeBitRow(dst, src, count, n);
        const std::vector<bool> want = bruteForce(src, count, n);
        for (int k = 0; k < count; ++k)
            ASSERT_EQ(dst[k], want[k]) << "trial " << trial << " bit " << k;
        for (size_t k = count; k < dst.size(); ++k)
            ASSERT_EQ(dst[k], before[k]) << "bit beyond the count changed";
    }
}

TEST(ErodeBitRow, BitsInTheSecondWord)
{
    std::vector<bool> src(70, true), dst(70, false);
    src[66] = false;
    erodeBitRow(dst, src, 70, 1);
    for (int k = 0; k < 70; ++k)
        EXPECT_EQ(dst[k], k < 65 || k > 67) << k;
}

TEST(ErodeBitRow, NonPositiveCountTouchesNothingAndShortRowsAreRefused)
{
    std::vector<bool> src(4, false), dst(4, true);
    erodeBitRow(dst, src, 0, 1);
    erodeBitRow(dst, src, -3, 1);
    EXPECT_EQ(dst, std::vector<bool>(4, true));
    EXPECT_THROW(erodeBitRow(dst, src, 5, 1), std::invalid_argument);
    std::vector<bool> shortDst(2);
    EXPECT_THROW(erodeBitRow(shortDst, src, 4, 1), std::invalid_argument);
}

} // namespace
