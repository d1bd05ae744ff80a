#include "cmm/core/Interpolation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace InterpolationTestFile {

using namespace Pelor::CMM;

namespace {

std::vector<uint16_t> rampTable(size_t n, double gamma)
{
    std::vector<uint16_t> t(n);
    for (size_t i = 0; i < n; ++i)
        t[i] = uint16_t(std::lround(65535.0 * std::pow(double(i) / double(n - 1), gamma)));
    return t;
}

// Linear interpolation in double precision at the same cell positions.
double refInterp(const std::vector<uint16_t>& t, uint16_t x)
{
    const double pos = double(x) * double(t.size() - 1) / 65535.0;
    const size_t cell = std::min(size_t(pos), t.size() - 2);
    const double f = pos - double(cell);
    return t[cell] + f * (double(t[cell + 1]) - double(t[cell]));
}

} // namespace

TEST(Interpolation, FixedDomain)
{
    EXPECT_EQ(ToFixedDomain(0x8000), 0x8001);
    EXPECT_EQ(ToFixedDomain(0xFFFF), 0x10000);
    EXPECT_EQ(ToFixedDomain(0), 0);
    EXPECT_EQ(FromFixedDomain(0x10000), 0xFFFF);
    for (int32_t x = 0; x <= 0xFFFF; ++x)
        ASSERT_EQ(FromFixedDomain(ToFixedDomain(x)), x);
}

class LinearInterpSizes : public ::testing::TestWithParam<size_t> {};

TEST_P(LinearInterpSizes, MatchesDoubleReferenceAndEndpoints)
{
    const auto t = rampTable(GetParam(), 2.2);
    const sCurveParams p{int32_t(t.size())};
    EXPECT_EQ(LinearInterp16(p, 0, t.data()), t.front());
    EXPECT_EQ(LinearInterp16(p, 0xFFFF, t.data()), t.back());
    for (uint32_t x = 0; x <= 0xFFFF; x += 7) {
        const double ref = refInterp(t, uint16_t(x));
        ASSERT_NEAR(LinearInterp16(p, uint16_t(x), t.data()), ref, 1.01) << x;
        int32_t fixed = -1;
        LinearInterpFixed(fixed, p, uint16_t(x), t.data());
        ASSERT_EQ(fixed, LinearInterp16(p, uint16_t(x), t.data()));
    }
}

// Tables above 32768 entries overflow 32-bit cell arithmetic; they must still
// read inside the table and interpolate correctly.
INSTANTIATE_TEST_SUITE_P(Sizes, LinearInterpSizes, ::testing::Values(2, 3, 256, 4096, 32768, 32769, 65530, 65535));

TEST(Interpolation, SingleEntryTableYieldsThatEntry)
{
    const uint16_t t[1] = {1234};
    const sCurveParams p(1);
    for (uint32_t x : {0u, 1u, 32768u, 65534u, 65535u})
        EXPECT_EQ(LinearInterp16(p, uint16_t(x), t), 1234);
}

TEST(Interpolation, LastCellOfA256Table)
{
    // x = 0xFFFE lands in cell 254; the result stays between its two entries.
    std::vector<uint16_t> t(256);
    for (int i = 0; i < 256; ++i)
        t[size_t(i)] = uint16_t(i * 257);
    const sCurveParams p(256);
    const uint16_t v = LinearInterp16(p, 0xFFFE, t.data());
    EXPECT_GE(v, t[254]);
    EXPECT_LE(v, t[255]);
}

TEST(Interpolation, ReverseFindsExactPreimages)
{
    for (size_t n : {2, 17, 256, 1024, 4096}) {
        const auto t = rampTable(n, 1.8);
        const sCurveParams p{int32_t(n)};
        // Every value the forward table produces is found again.
        for (uint32_t x = 0; x <= 0xFFFF; x += 13) {
            const uint16_t y = LinearInterp16(p, uint16_t(x), t.data());
            const uint16_t r = ReverseLinearInterp16(p, y, t.data());
            ASSERT_EQ(LinearInterp16(p, r, t.data()), y) << n << " " << x;
        }
    }
}

TEST(Interpolation, ReverseOfZero)
{
    // A table that does not start with 0, and one with leading zeros.
    const uint16_t lifted[4] = {100, 20000, 40000, 65535};
    EXPECT_EQ(ReverseLinearInterp16(sCurveParams(4), 0, lifted), 0);
    const uint16_t zeros[5] = {0, 0, 0, 30000, 65535};
    EXPECT_EQ(ReverseLinearInterp16(sCurveParams(5), 0, zeros), 0);
    // A value between two table entries that no input hits exactly is
    // refined on the line through the cell.
    const uint16_t steep[2] = {0, 65535};
    const uint16_t r = ReverseLinearInterp16(sCurveParams(2), 30000, steep);
    EXPECT_NEAR(r, 30000, 1);
}

TEST(Interpolation, EvalMatrix)
{
    const int32_t identity[9] = {0x10000, 0, 0, 0, 0x10000, 0, 0, 0, 0x10000};
    const int32_t in[3] = {123456, -7, 0x10000};
    int32_t out[3];
    EvalMatrix(out, identity, in);
    EXPECT_EQ(out[0], in[0]);
    EXPECT_EQ(out[1], in[1]);
    EXPECT_EQ(out[2], in[2]);
    // Negative products are rounded toward minus infinity after adding 0x8000.
    const int32_t half[9] = {-0x8000, 0, 0, 0, -0x8000, 0, 0, 0, -0x8000};
    const int32_t ones[3] = {1, 3, 2};
    EvalMatrix(out, half, ones);
    EXPECT_EQ(out[0], 0);  // -0.5 + 0.5 = 0
    EXPECT_EQ(out[1], -1); // -1.5 + 0.5 = -1
    EXPECT_EQ(out[2], -1); // (-65536 + 32768) >> 16
}

// Matrices read from profiles hold any s15.16 numbers: sums beyond the 32-bit
// range saturate, and the way back to the 16-bit domain does not overflow at
// the ends of the range (checked against 64-bit arithmetic).
TEST(Interpolation, MatrixArithmeticAtTheEndsOfTheRange)
{
    const int32_t huge[9] = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX, 0, 0};
    const int32_t in[3] = {0x10000, 0x10000, 0x10000};
    int32_t out[3];
    EvalMatrix(out, huge, in);
    EXPECT_EQ(out[0], INT32_MAX);
    EXPECT_EQ(out[1], INT32_MIN);
    EXPECT_EQ(out[2], INT32_MAX); // 0x7FFFFFFF * 1.0, rounded
    for (int32_t v : {INT32_MIN, INT32_MIN + 1, -0x20000, -1, 0, 0x10000, 0x20000, INT32_MAX - 0x7FFF, INT32_MAX}) {
        const int64_t want = int64_t(v) - ((int64_t(v) + 0x7FFF) >> 16);
        EXPECT_EQ(FromFixedDomain(v), want) << v;
    }
    EXPECT_EQ(ClampWord(FromFixedDomain(INT32_MAX)), 0xFFFF);
    EXPECT_EQ(ClampWord(FromFixedDomain(INT32_MIN)), 0);
}

} // namespace InterpolationTestFile
