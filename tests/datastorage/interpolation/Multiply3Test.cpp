// Multiply-three: the worked values, the classification, every 8-bit triple
// against the closed form, and every type combination against the
// independent model.

#include "datastorage/interpolation/Multiply3.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/datastorage/interpolation/InterpolationModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace Multiply3TestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::Interp;

namespace {

// Runs the multiply-three operation on small buffers and compares its samples and its classify
// answers with three references: a table of stated numbers, a closed formula and the mul3 model.
// Type codes name the destination first and then the three inputs, with -1, -2 and -3 for 8-bit,
// 16-bit and float samples. The table is checked against the model as well as the operation, so
// the sweep over type combinations, which has only the model to go by, rests on stated numbers
// too.
struct WorkedValue {
    TypeCodes types;
    double a, b, c;
    double expected;
};

// Puts one sample at index 0 of each input buffer and runs a 1 x 1 tile. A missing operation is
// reported with EXPECT_TRUE and an explicit return, because the ASSERT macros return without a
// value and do not compile in a function that returns double.
double runOne(const TypeCodes& t, double a, double b, double c)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_mul3(t.t0, t.t1, t.t2, t.t3);
    EXPECT_TRUE(op);
    if (!op)
        return 0;
    TileBuffer ba(t.t1), bb(t.t2), bc(t.t3), bd(t.t0);
    ba.set(0, a);
    bb.set(0, b);
    bc.set(0, c);
    const int size[2] = {1, 1};
    op->process(bd.data(), ba.data(), bb.data(), bc.data(), size, 0);
    return bd.get(0);
}

// The single-precision value nearest 2.5 / 255: times 255 it is exactly 2.5.
const double kTwoAndAHalfSteps = double(2.5f / 255.0f);

// With three 8-bit inputs the product is rounded in 8 bits and widened afterwards: 128, 128, 128
// gives 32, and a 16-bit destination gets 32 * 257 = 8224, not the 8289 of the exact product. With
// 16-bit inputs the first two are multiplied and rounded before the third: 30000 * 30000 / 65535
// gives 13733, and 13733 * 3 / 65535 = 0.63 rounds to 1. Starting with 3 * 30000 / 65535 gives 1,
// and 30000 / 65535 = 0.46 rounds to 0.
const WorkedValue kWorkedValues[] = {
    {{-1, -1, -1, -1}, 128, 128, 128, 32},
    {{-1, -1, -1, -1}, 255, 255, 255, 255},
    {{-1, -1, -1, -1}, 255, 255, 128, 128},
    {{-1, -1, -1, -1}, 255, 128, 1, 0},
    {{-1, -1, -1, -1}, 22, 29, 255, 2}, // 2.502, but the remainder is below 32767
    {{-1, -2, -2, -2}, 65535, 65535, 128, 0},
    {{-1, -2, -2, -2}, 65535, 65535, 129, 1},
    {{-1, -2, -2, -2}, 65535, 65535, 130, 1},
    {{-2, -2, -2, -2}, 65535, 65535, 65535, 65535},
    {{-2, -2, -2, -2}, 32768, 32768, 65535, 16384},
    {{-2, -2, -2, -2}, 30000, 30000, 3, 1}, // two roundings: the order shows
    {{-2, -2, -2, -2}, 3, 30000, 30000, 0},
    {{-2, -1, -1, -1}, 255, 255, 255, 65535},
    {{-2, -1, -1, -1}, 128, 128, 128, 8224},
    {{-3, -1, -1, -1}, 255, 255, 255, 1.0},
    {{-3, -1, -1, -1}, 128, 128, 128, double(32.0f * k8())},
    {{-3, -2, -2, -2}, 65535, 65535, 65535, 1.0},
    {{-1, -1, -1, -3}, 255, 255, 0.5, 128},
    {{-1, -1, -1, -3}, 255, 255, kTwoAndAHalfSteps, 3},
    {{-3, -3, -3, -1}, 0.5, 0.5, 255, double(64.0f * k8())},
    {{-3, -3, -3, -3}, 0.5, 0.5, 0.5, 0.125},
    {{-3, -3, -3, -3}, -0.0, 0.5, 0.5, 0.0}, // +0.0
    {{-1, -3, -3, -3}, 0.5, 0.5, 0.5, 32},
    {{-2, -3, -3, -3}, 0.5, 0.5, 0.5, 8192},
    // Float inputs outside 0..1 saturate into an integer domain (1.5 would
    // wrap to 127), NaN becomes 0; float results outside 0..1 stay.
    {{-1, -3, -1, -1}, 1.5, 255, 255, 255},
    {{-1, -3, -1, -1}, -0.1, 255, 255, 0},
    {{-1, -3, -1, -1}, double(std::numeric_limits<float>::quiet_NaN()), 255, 255, 0},
    {{-2, -3, -3, -3}, 1.5, 1.5, 1.0, 65535},
    {{-3, -3, -3, -3}, 1.5, 2.0, 1.0, 3.0},
};

class Mul3WorkedValues : public ::testing::TestWithParam<WorkedValue> {};

TEST_P(Mul3WorkedValues, MatchTheStatedResult)
{
    const WorkedValue& v = GetParam();
    const double got = runOne(v.types, v.a, v.b, v.c);
    EXPECT_TRUE(sameRaw(v.expected, got)) << "expected " << v.expected << ", got " << got;
    // Holds the model to the same stated number; without this, an error shared by model and
    // operation could pass the sweep over all types.
    EXPECT_TRUE(sameRaw(got, mul3(v.types, v.a, v.b, v.c)));
}

INSTANTIATE_TEST_SUITE_P(Stated, Mul3WorkedValues, ::testing::ValuesIn(kWorkedValues));

// An answer of 1 to 3 is the position of the first uniform input that is zero, -1 means all three
// inputs are uniform and none is zero, and 0 means neither holds.
TEST(Mul3, ClassificationTakesTheFirstUniformZeroOrOneValue)
{
    // The inputs are 8-bit, float and 16-bit, so each pointer passed below has to address that
    // element type. Null marks an input that is not uniform.
    DataProcessing_mul3<-1, -1, -3, -2> op;
    const uint8_t zero8 = 0, v8 = 9;
    const float zeroF = 0.0f, minusZero = -0.0f, nan = std::numeric_limits<float>::quiet_NaN(), vF = 0.5f;
    const uint16_t zero16 = 0, v16 = 300;
    EXPECT_EQ(op.classify(nullptr, &zeroF, nullptr), 2);
    EXPECT_EQ(op.classify(&zero8, nullptr, &zero16), 1);
    // Negative zero counts as zero, and the second input is reported ahead of the zero in the
    // third.
    EXPECT_EQ(op.classify(&v8, &minusZero, &zero16), 2);
    EXPECT_EQ(op.classify(&v8, &vF, &zero16), 3);
    EXPECT_EQ(op.classify(&v8, &vF, &v16), -1);
    // NaN is not classified as zero, although the worked values show it converting to 0 in an
    // 8-bit product.
    EXPECT_EQ(op.classify(&v8, &nan, &v16), -1);
    EXPECT_EQ(op.classify(&v8, nullptr, &v16), 0);
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr), 0);
    // The opacity plays no part.
    op.setOpacity(0.25f);
    EXPECT_EQ(op.classify(&v8, &vF, &v16), -1);
}

// The third input holds 0 to 255 once, so one call covers every z for a given x and y, and 65536
// calls cover all 16.7 million triples.
TEST(Mul3, EveryEightBitTripleMatchesTheClosedForm)
{
    DataProcessing_mul3<-1, -1, -1, -1> op;
    std::vector<uint8_t> a(256), b(256), c(256), d(256);
    for (int i = 0; i < 256; ++i)
        c[size_t(i)] = uint8_t(i);
    const int row[2] = {256, 1};
    for (int x = 0; x < 256; ++x) {
        std::fill(a.begin(), a.end(), uint8_t(x));
        for (int y = 0; y < 256; ++y) {
            std::fill(b.begin(), b.end(), uint8_t(y));
            op.process(d.data(), a.data(), b.data(), c.data(), row, 0);
            for (int z = 0; z < 256; ++z) {
                // One division by 255 x 255, rounding up from a remainder of
                // 32767 (not from the half, 32512.5).
                const uint32_t n = uint32_t(x) * uint32_t(y) * uint32_t(z);
                // For 128, 128, 2 the product is 32768: quotient 0, remainder 32768, so the result
                // is 1. For 255, 128, 1 it is 32640, above the half but below 32767, so the result
                // stays 0. The largest product, 255 cubed, fits in 32 bits.
                const uint32_t expected = n / 65025 + (n % 65025 >= 32767 ? 1 : 0);
                ASSERT_EQ(d[size_t(z)], expected) << x << " " << y << " " << z;
            }
        }
    }
}

class Mul3AllTypes : public ::testing::TestWithParam<TypeCodes> {};

TEST_P(Mul3AllTypes, ProcessAndClassifyMatchTheModel)
{
    const TypeCodes t = GetParam();
    // The codes act as base-3 digits, so each combination of -1 to -3 has its own fixed seed, from
    // 1880 for all -3 to 1960 for all -1.
    std::mt19937 rng(unsigned(2000 + t.t0 * 27 + t.t1 * 9 + t.t2 * 3 + t.t3));
    BaseDataProcessing::ptr_t op = createDataProcessing_mul3(t.t0, t.t1, t.t2, t.t3);
    ASSERT_TRUE(op);
    TileBuffer a(t.t1), b(t.t2), c(t.t3), d(t.t0);
    for (int round = 0; round < 4; ++round) {
        a.randomize(rng);
        b.randomize(rng);
        c.randomize(rng);
        // One long row covers the 4096 samples without a break; 63 x 64 makes the operation step
        // over the unused last sample of each row.
        const int sizes[2][2] = {{4096, 1}, {63, 64}};
        const int* size = sizes[round % 2];
        // The model is the scalar loop's (+ 0.5 rounding, +0.0 products); the
        // vector kernels, which round ties to even and keep the sign of a
        // zero, are held to it in the simd tests.
        Simd::ScalarOnlyScope scalarOnly;
        op->process(d.data(), a.data(), b.data(), c.data(), size, 0);
        for (int y = 0; y < size[1]; ++y)
            for (int x = 0; x < size[0]; ++x) {
                // Rows start 64 samples apart even when only 63 are processed, so sample (0, 1) is
                // at index 64.
                const size_t i = size_t(y * 64 + x);
                const double expected = mul3(t, a.get(i), b.get(i), c.get(i));
                ASSERT_TRUE(sameRaw(expected, d.get(i))) << a.get(i) << " " << b.get(i) << " " << c.get(i)
                                                         << ": expected " << expected << ", got " << d.get(i);
            }
    }
    // classify over every pattern of uniform inputs, with zero and non-zero
    // values.
    for (int pattern = 0; pattern < 8; ++pattern) {
        // Bit k of pattern makes input k uniform and bit k of zeros makes its value zero: pattern
        // 5 passes pointers for the first and third inputs and null for the second.
        for (int zeros = 0; zeros < 8; ++zeros) {
            bool uniform[3];
            double values[3];
            TileBuffer u[3] = {TileBuffer(t.t1), TileBuffer(t.t2), TileBuffer(t.t3)};
            const void* p[3];
            for (int k = 0; k < 3; ++k) {
                uniform[k] = (pattern >> k) & 1;
                // A float second input gets its zero as -0.0, so the sweep covers both signs of
                // zero.
                values[k] = (zeros >> k) & 1 ? (u[k].type == -3 && k == 1 ? -0.0 : 0.0) : fullOf(u[k].type) / 2;
                u[k].set(0, values[k]);
                // Reads the value back so that the model classifies what the buffer holds after
                // conversion to its element type.
                values[k] = u[k].get(0);
                p[k] = uniform[k] ? u[k].data() : nullptr;
            }
            EXPECT_EQ(op->classify(p[0], p[1], p[2]), mul3Classify(t, uniform, values)) << pattern << " " << zeros;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCombination, Mul3AllTypes, ::testing::ValuesIn(allTypeCodes()),
                         [](const ::testing::TestParamInfo<TypeCodes>& info) { return typeCodesName(info.param); });

} // namespace

} // namespace Multiply3TestFile
