// Five-way interpolation: the worked values of every result type, the
// classification shortcuts, an interpolated alpha of zero and opacities
// outside 0..1, and every type combination against the independent model.

#include "datastorage/interpolation/Interpolate5.h"
#include "tests/datastorage/interpolation/InterpolationModel.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

// Names of this file, apart from those of the files it is compiled with.
namespace Interpolate5TestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::Interp;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The samples are stated in the units of their own types: 0..255 for code -1, 0..65535 for -2 and
// plain floats for -3. x1 and a1 share types.t1, x2 and a2 share types.t2, m has types.t3, and
// expected is in the units of types.t0. There is no tolerance, so a row must hold the exact
// result.
struct WorkedValue {
    TypeCodes types;
    float opacity;
    double x1, a1, x2, a2, m;
    double expected;
};

// Puts each sample at index 0 of its own tile and processes a 1x1 block. classify is not called,
// so a row tests process alone and not the shortcuts.
double runOne(const TypeCodes& t, float opacity, double x1, double a1, double x2, double a2, double m)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_ipol5(t.t0, t.t1, t.t2, t.t3);
    EXPECT_TRUE(op);
    // EXPECT_TRUE does not leave the function, so this return is what keeps a failed creation from
    // being dereferenced below.
    if (!op)
        return 0;
    op->setOpacity(opacity);
    TileBuffer bx1(t.t1), ba1(t.t1), bx2(t.t2), ba2(t.t2), bm(t.t3), bd(t.t0);
    bx1.set(0, x1);
    ba1.set(0, a1);
    bx2.set(0, x2);
    ba2.set(0, a2);
    bm.set(0, m);
    const int size[2] = {1, 1};
    op->process(bd.data(), bx1.data(), ba1.data(), bx2.data(), ba2.data(), bm.data(), size, 0);
    return bd.get(0);
}

// Float value of a result r on the 16-bit scale. The product is formed first and widened
// afterwards, because the rows are compared exactly.
double r16(int r)
{
    return double(float(r) * k16());
}

// Widens a float literal without changing it. Writing 0.8 instead of f(0.8f) would state a double
// that no float sample can hold.
double f(float v)
{
    return double(v);
}

constexpr TypeCodes k8All{-1, -1, -1, -1};
constexpr TypeCodes kFloatAll{-3, -3, -3, -3};

// Colours are weighted by their alphas: 200 at alpha 255 and 0 at alpha 51, with mask 128, give
// 200 * 255 * 127 / (255 * 127 + 51 * 128) = 166.45, hence 166. Opacity 0 is not a plain copy
// here: 204 for colour 200 at alpha 10 fits 200 * 10 / 255 rounding to 8, then 8 * 255 / 10.
// Interpolated float results lie on 16-bit steps: halfway from 0.8 to 0.2 is (52428 * 32767 +
// 13107 * 32768) / 65535 = 32767.2, hence r16(32767).
const WorkedValue kWorkedValues[] = {
    // 8-bit and 16-bit results
    {k8All, 0.7f, 200, 10, 100, 7, 0, 200},
    {{-1, -1, -2, -1}, 1.0f, 200, 255, 60000, 65535, 255, 233},
    {k8All, 0.99999f, 200, 255, 100, 255, 255, 100},
    {k8All, 1.0f, 200, 0, 100, 0, 128, 200},
    {k8All, 1.0f, 200, 0, 100, 7, 128, 100},
    {k8All, 0.0f, 200, 10, 100, 7, 128, 204},
    {k8All, 1.0f, 200, 255, 100, 255, 128, 150},
    {k8All, 1.0f, 200, 255, 0, 51, 128, 166},
    {k8All, 0.5f, 200, 255, 0, 51, 255, 167},
    {k8All, 1.0f, 10, 200, 10, 100, 77, 10},
    {{-2, -2, -2, -2}, 1.0f, 60000, 65535, 0, 13107, 32768, 50000},
    {{-2, -2, -2, -2}, 1.0f, 51400, 65535, 25700, 65535, 32896, 38500},
    {{-1, -2, -1, -1}, 1.0f, 65535, 65535, 0, 255, 128, 127},
    {{-2, -1, -1, -1}, 1.0f, 200, 255, 0, 51, 128, 42665},
    {{-1, -3, -3, -1}, 1.0f, 1.0, 1.0, 0.0, 1.0, 128, 127},
    {{-1, -3, -3, -1}, 1.0f, f(0.8f), 0.5, f(0.2f), 0.25, 128, 153},
    {{-2, -3, -3, -3}, 1.0f, f(0.8f), 0.5, f(0.2f), 0.25, 0.5, 39319},
    {{-2, -1, -3, -1}, 1.0f, 200, 255, f(0.2f), 0.25, 128, 43693},
    // float results
    {kFloatAll, 1.0f, f(0.8f), 1.0, f(0.2f), 1.0, 0.5, r16(32767)},
    {kFloatAll, 1.0f, f(0.8f), 1.0, f(0.2f), 1.0, 1.0, f(0.2f)},
    {kFloatAll, 1.0f, f(0.8f), 1.0, f(0.2f), 1.0, 0.0, f(0.8f)},
    {kFloatAll, 0.5f, f(0.8f), 1.0, f(0.2f), 1.0, 1.0, r16(32767)},
    {kFloatAll, 0.99999f, f(0.8f), 1.0, f(0.2f), 1.0, 1.0, r16(13108)},
    {kFloatAll, 1.0f, f(0.8f), 0.5, f(0.2f), 0.25, 0.5, r16(39319)},
    {kFloatAll, 1.0f, f(0.8f), 0.5, f(0.2f), 0.0, 0.5, f(0.8f)},
    {kFloatAll, 1.0f, f(0.8f), 0.0, f(0.2f), 0.5, 0.5, f(0.2f)},
    {{-3, -3, -1, -1}, 1.0f, f(0.8f), 1.0, 100, 255, 128, r16(39012)},
    {{-3, -1, -1, -1}, 1.0f, 200, 255, 100, 255, 128, r16(38500)},
    {{-3, -1, -1, -1}, 1.0f, 200, 255, 0, 51, 128, r16(42665)},
    {{-3, -1, -1, -1}, 1.0f, 200, 255, 100, 255, 255, f(100.0f * k8())},
    {{-3, -1, -1, -1}, 1.0f, 200, 255, 100, 255, 0, f(200.0f * k8())},
    {{-3, -2, -2, -2}, 1.0f, 60000, 65535, 0, 13107, 32768, r16(50000)},
    {{-3, -3, -3, -1}, 1.0f, f(0.3f), 1.0, f(0.9f), 1.0, 255, f(0.9f)},
    // Copied float samples pass unchanged, whatever their value.
    {kFloatAll, 1.0f, 1.5, 1.0, -0.25, 1.0, 0.0, 1.5},
    // An interpolated alpha of 0 (a float alpha below half a step of the
    // working precision) takes colour A instead of dividing by zero.
    {{-1, -1, -3, -1}, 0.999f, 200, 255, 0.5, 0.001, 255, 200},
    {{-2, -3, -3, -1}, 1.0f, f(0.2f), 1.0e-6, f(0.9f), 1.0e-6, 128, 13107},
    {{-1, -3, -3, -3}, 1.0f, f(0.2f), 1.0e-7, f(0.9f), 1.0e-7, 0.5, 51},
    // Opacities outside 0..1 are clamped, NaN as 0 (1.5 would wrap to half
    // a weight).
    {k8All, 1.5f, 200, 255, 100, 255, 255, 100},
    {k8All, 1.5f, 200, 255, 100, 255, 128, 150},
    {k8All, kNaN, 200, 255, 100, 255, 128, 200},
    {k8All, -0.5f, 200, 255, 100, 255, 128, 200},
    // Float samples outside 0..1 saturate on the 16-bit scale.
    {{-1, -3, -3, -3}, 1.0f, 1.5, 1.0, 1.5, 1.0, 0.5, 255},
    {{-2, -3, -3, -3}, 1.0f, f(0.5f), 1.0, f(0.5f), 1.0, 1.5, 32768},
};

class Ipol5WorkedValues : public ::testing::TestWithParam<WorkedValue> {};

// Checks the result against the stated value and then against the model, so an error shared by the
// code and the model still shows up against the table.
TEST_P(Ipol5WorkedValues, MatchTheStatedResult)
{
    const WorkedValue& v = GetParam();
    const double got = runOne(v.types, v.opacity, v.x1, v.a1, v.x2, v.a2, v.m);
    EXPECT_TRUE(sameRaw(v.expected, got)) << "expected " << v.expected << ", got " << got;
    EXPECT_TRUE(sameRaw(got, ipol5(v.types, v.opacity, v.x1, v.a1, v.x2, v.a2, v.m)));
}

// With no name generator the cases are numbered by their place in the table, so inserting a row
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Stated, Ipol5WorkedValues, ::testing::ValuesIn(kWorkedValues));

TEST(Ipol5, ArgumentTypesPairColoursWithTheirAlphas)
{
    DataProcessing_ipol5<-1, -2, -1, -3> op;
    // Order of the arguments: result, colour A, alpha A, colour B, alpha B, mask. The four type
    // codes spread over six arguments because each alpha takes its colour's type.
    const int expected[] = {-1, -2, -2, -1, -1, -3};
    for (unsigned i = 0; i < 6; ++i)
        EXPECT_EQ(op.argType(i), expected[i]) << i;
    // 0 is no type code, so it marks an index past the last argument. The largest unsigned value
    // is tried too, as it would turn into -1 if handled as a signed index.
    EXPECT_EQ(op.argType(6), 0);
    EXPECT_EQ(op.argType(4294967295u), 0);
    EXPECT_EQ(op.opacity(), 1.0f);
    // Unlike the three-way operation, this one is not trivial at opacity 1.
    EXPECT_FALSE(op.isTrivial());
}

// A non-null pointer says that the input is uniform with that value. The answers 1 and 3 are the
// argument indices of colours A and B, to be copied; -1 means one value for the whole block, and 0
// means that process is needed.
TEST(Ipol5, ClassificationShortcuts)
{
    DataProcessing_ipol5<-1, -1, -1, -1> op;
    const uint8_t zero = 0, full = 255, half = 128, c1 = 200, c2 = 100, alpha = 90;
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr, nullptr, &full), 3);
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr, nullptr, &zero), 1);
    op.setOpacity(0.5f);
    // A full mask at opacity 0.5 gives only half a weight, so colour B can no longer be copied.
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr, nullptr, &full), 0);
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr, &zero, &full), 1);
    // A uniform alpha B of 0 answers before a uniform alpha A of 0, both
    // only with a uniform mask whose weight is neither 0 nor full (else a
    // sample of the mask could answer otherwise).
    EXPECT_EQ(op.classify(nullptr, &zero, nullptr, &zero, &half), 1);
    EXPECT_EQ(op.classify(nullptr, &zero, nullptr, nullptr, &half), 3);
    EXPECT_EQ(op.classify(nullptr, &zero, nullptr, &zero, nullptr), 0);
    EXPECT_EQ(op.classify(nullptr, &zero, nullptr, nullptr, nullptr), 0);
    // All five inputs must be uniform for a single value; the next call lacks alpha B and falls
    // back to 0.
    EXPECT_EQ(op.classify(&c1, &alpha, &c2, &alpha, &half), -1);
    EXPECT_EQ(op.classify(&c1, &alpha, &c2, nullptr, &half), 0);
    // Equal colours mix to themselves whatever the alphas and mask are, so none of those has to be
    // uniform.
    EXPECT_EQ(op.classify(&c1, nullptr, &c1, nullptr, nullptr), 1);
    // An opacity above 1 counts as 1.
    op.setOpacity(4.0f);
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr, nullptr, &full), 3);

    // Colours compare after conversion to the result type.
    DataProcessing_ipol5<-1, -1, -2, -1> mixed;
    // 25700 is 100 * 257, which becomes 100 in 8 bits and so equals c8.
    const uint16_t c16 = 25700;
    const uint8_t c8 = 100;
    EXPECT_EQ(mixed.classify(&c8, nullptr, &c16, nullptr, nullptr), 1);
    DataProcessing_ipol5<-3, -1, -2, -1> toFloat;
    // The same pair converted to float does not compare equal, so the shortcut is not taken.
    EXPECT_EQ(toFloat.classify(&c8, nullptr, &c16, nullptr, nullptr), 0);
    const uint16_t alpha16 = 9000;
    EXPECT_EQ(toFloat.classify(&c8, &alpha, &c16, &alpha16, &half), -1);
    DataProcessing_ipol5<-3, -1, -1, -1> sameColour;
    EXPECT_EQ(sameColour.classify(&c8, nullptr, &c8, nullptr, nullptr), 1);
    DataProcessing_ipol5<-3, -3, -3, -3> floats;
    const float minusZero = -0.0f, plusZero = 0.0f;
    // The comparison is by value and not by bits: -0.0 equals 0.0, while NaN differs even from
    // itself.
    EXPECT_EQ(floats.classify(&minusZero, nullptr, &plusZero, nullptr, nullptr), 1);
    EXPECT_EQ(floats.classify(&kNaN, nullptr, &kNaN, nullptr, nullptr), 0);
}

class Ipol5AllTypes : public ::testing::TestWithParam<TypeCodes> {};

TEST_P(Ipol5AllTypes, ProcessAndClassifyMatchTheModel)
{
    const TypeCodes t = GetParam();
    // The codes act as base-3 digits, so each combination has its own seed and a failure can be
    // repeated. The sum stays positive, since the codes take away at most 120.
    std::mt19937 rng(unsigned(3000 + t.t0 * 27 + t.t1 * 9 + t.t2 * 3 + t.t3));
    BaseDataProcessing::ptr_t op = createDataProcessing_ipol5(t.t0, t.t1, t.t2, t.t3);
    ASSERT_TRUE(op);
    TileBuffer x1(t.t1), a1(t.t1), x2(t.t2), a2(t.t2), m(t.t3), d(t.t0);
    TileBuffer* inputs[5] = {&x1, &a1, &x2, &a2, &m};
    // One operation serves all opacities. The classify calls at the end of a pass come before the
    // next pass's process, which must still match a model that knows nothing of them.
    for (float opacity : {1.0f, 0.5f, 0.99999f, 0.0f, 1.5f, kNaN, 0.3f}) {
        op->setOpacity(opacity);
        for (TileBuffer* in : inputs)
            in->randomize(rng);
        const int size[2] = {64, 64};
        op->process(d.data(), x1.data(), a1.data(), x2.data(), a2.data(), m.data(), size, 0);
        for (size_t i = 0; i < 4096; ++i) {
            const double expected = ipol5(t, opacity, x1.get(i), a1.get(i), x2.get(i), a2.get(i), m.get(i));
            ASSERT_TRUE(sameRaw(expected, d.get(i)))
                << "opacity " << opacity << " (" << x1.get(i) << ", " << a1.get(i) << ", " << x2.get(i) << ", "
                << a2.get(i) << ", " << m.get(i) << "): expected " << expected << ", got " << d.get(i);
        }
        // classify over random patterns of uniform inputs.
        for (int round = 0; round < 64; ++round) {
            bool uniform[5];
            double values[5];
            const void* p[5];
            for (int k = 0; k < 5; ++k) {
                // Each input is uniform two times in three, so all five are in about 32 of 243
                // rounds, or some 8 of the 64. That reaches the single-value answer as well as the
                // partial patterns.
                uniform[k] = rng() % 3 != 0;
                const size_t i = rng() % 4096;
                values[k] = inputs[k]->get(i);
                // The tiles themselves stay random; the pointer to sample i merely declares its
                // value uniform. The offset is in bytes, hence the scaling by the sample size.
                p[k] = uniform[k] ? static_cast<const uint8_t*>(inputs[k]->data()) + i * size_t(sizeOf(inputs[k]->type))
                                  : nullptr;
            }
            ASSERT_EQ(op->classify(p[0], p[1], p[2], p[3], p[4]), ipol5Classify(t, opacity, uniform, values));
        }
    }
}

// The generated names must be unique, and they show the failing combination directly.
INSTANTIATE_TEST_SUITE_P(EveryCombination, Ipol5AllTypes, ::testing::ValuesIn(allTypeCodes()),
                         [](const ::testing::TestParamInfo<TypeCodes>& info) { return typeCodesName(info.param); });

} // namespace

} // namespace Interpolate5TestFile
