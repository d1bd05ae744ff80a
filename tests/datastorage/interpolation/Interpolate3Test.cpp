// Three-way interpolation: the worked values, the classification and its
// modes, exhaustive 8-bit sweeps of every mode against the closed forms, and
// every type combination against the independent model, with float samples
// and opacities outside their ranges.

#include "datastorage/interpolation/Interpolate3.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/datastorage/interpolation/InterpolationModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace Interpolate3TestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::Interp;

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

// How the sample's mode is chosen before process.
enum class Prep {
    None,        // process alone: the general mode
    MaskTile,    // classify with no uniform tile
    UniformMask, // classify with the mask tile uniform at the sample's value
};

struct WorkedValue {
    TypeCodes types;
    float opacity;
    Prep prep;
    double a, b, m;
    double expected;
    double tolerance; // 0: exact
};

// One sample through classify (as prepared) and process.
double runOne(const TypeCodes& t, float opacity, Prep prep, double a, double b, double m)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_ipol3(t.t0, t.t1, t.t2, t.t3);
    EXPECT_TRUE(op);
    if (!op)
        return 0;
    op->setOpacity(opacity);
    TileBuffer ba(t.t1), bb(t.t2), bm(t.t3), bd(t.t0);
    ba.set(0, a);
    bb.set(0, b);
    bm.set(0, m);
    if (prep == Prep::MaskTile) {
        EXPECT_EQ(op->classify(nullptr, nullptr, nullptr), 0);
    } else if (prep == Prep::UniformMask) {
        EXPECT_EQ(op->classify(nullptr, nullptr, bm.data()), 0);
    }
    const int size[2] = {1, 1};
    op->process(bd.data(), ba.data(), bb.data(), bm.data(), size, 0);
    return bd.get(0);
}

const double k8d = double(k8());

const WorkedValue kWorkedValues[] = {
    // 8-bit results
    {{-1, -1, -1, -1}, 0.5f, Prep::None, 0, 255, 255, 128, 0},
    {{-1, -1, -1, -1}, 0.5f, Prep::UniformMask, 0, 255, 128, 64, 0},
    {{-1, -1, -1, -2}, 1.0f, Prep::MaskTile, 0, 13, 37886, 7, 0},
    {{-1, -1, -1, -2}, 1.0f, Prep::None, 0, 13, 37886, 8, 0},
    {{-1, -3, -3, -1}, 1.0f, Prep::MaskTile, double(0.1f), double(0.5f), 64, 51, 0},
    {{-1, -3, -3, -1}, 1.0f, Prep::None, double(0.1f), double(0.5f), 64, 52, 0},
    // 16-bit results
    {{-2, -1, -1, -1}, 1.0f, Prep::MaskTile, 0, 255, 128, 32896, 0},
    {{-2, -1, -1, -2}, 1.0f, Prep::MaskTile, 0, 255, 128, 0, 0},
    {{-2, -1, -1, -2}, 1.0f, Prep::MaskTile, 0, 255, 129, 257, 0},
    {{-2, -1, -1, -2}, 1.0f, Prep::MaskTile, 0, 255, 130, 257, 0},
    {{-2, -1, -1, -2}, 1.0f, Prep::None, 0, 255, 130, 130, 0},
    {{-2, -2, -2, -2}, 0.5f, Prep::None, 0, 65535, 65535, 32768, 0},
    {{-2, -3, -3, -3}, 1.0f, Prep::MaskTile, 0.0, 1.0, 0.5, 32768, 0},
    // float results
    {{-3, -3, -3, -1}, 1.0f, Prep::MaskTile, double(0.1f), double(0.9f), 128, 0.5015687, 5e-7},
    {{-3, -3, -3, -1}, 1.0f, Prep::None, double(0.1f), double(0.9f), 128, double(128.0f * k8()), 0},
    {{-3, -1, -1, -1}, 0.5f, Prep::None, 0, 255, 255, double(128.0f * k8()), 0},
    {{-3, -3, -3, -3}, 1.0f, Prep::MaskTile, 0.25, 0.75, 0.5, 0.5, 0},
    {{-3, -1, -1, -1}, 1.0f, Prep::MaskTile, 255, 255, 100, 1.0, 0},
    {{-3, -2, -2, -2}, 1.0f, Prep::MaskTile, 65535, 0, 0, 1.0, 0},
    // Float samples outside 0..1 saturate on entering an integer domain
    // (rather than wrapping: 1.5 would give 127, -0.25 49153); NaN gives 0.
    {{-1, -3, -3, -1}, 1.0f, Prep::None, 1.5, 1.5, 0, 255, 0},
    {{-2, -3, -3, -2}, 1.0f, Prep::None, -0.25, -0.25, 7, 0, 0},
    {{-2, -3, -3, -2}, 1.0f, Prep::None, double(kNaN), 1.0, 0, 0, 0},
    {{-1, -1, -1, -3}, 1.0f, Prep::MaskTile, 10, 200, 1.5, 200, 0},
    {{-1, -1, -1, -3}, 1.0f, Prep::MaskTile, 10, 200, -0.1, 10, 0},
    // Opacity above 1 counts as 1: no extrapolation.
    {{-3, -3, -3, -3}, 3.0f, Prep::None, 0.25, 0.75, 0.5, 0.5, 0},
    {{-1, -1, -1, -1}, 2.0f, Prep::None, 0, 255, 255, 255, 0},
};

class Ipol3WorkedValues : public ::testing::TestWithParam<WorkedValue> {};

TEST_P(Ipol3WorkedValues, MatchTheStatedResult)
{
    const WorkedValue& v = GetParam();
    const double got = runOne(v.types, v.opacity, v.prep, v.a, v.b, v.m);
    if (v.tolerance > 0)
        EXPECT_NEAR(got, v.expected, v.tolerance);
    else
        EXPECT_TRUE(sameRaw(v.expected, got)) << "expected " << v.expected << ", got " << got;
    // The model agrees with every worked value.
    const int mode = v.prep == Prep::None ? 0 : v.prep == Prep::MaskTile ? 1 : 2;
    EXPECT_TRUE(sameRaw(got, ipol3(v.types, v.opacity, mode, v.a, v.b, v.m, v.m)));
}

INSTANTIATE_TEST_SUITE_P(Stated, Ipol3WorkedValues, ::testing::ValuesIn(kWorkedValues));

// ---------------------------------------------------------------------------
// Opacity, triviality and classification

TEST(Ipol3, DomainOpacityFollowsTheWeightDomain)
{
    DataProcessing_ipol3<-1, -1, -1, -1> u8;
    DataProcessing_ipol3<-1, -1, -1, -2> u16;
    DataProcessing_ipol3<-3, -3, -3, -3> f;
    struct Row {
        float opacity;
        int expected8, expected16;
        float expectedFloat;
    };
    const Row rows[] = {{0.5f, 128, 32768, 0.5f},   {0.25f, 64, 16384, 0.25f},  {0.998f, 254, 65404, 0.998f},
                        {0.001f, 0, 66, 0.001f},    {1.5f, 255, 65535, 1.0f},   {-0.5f, 0, 0, 0.0f},
                        {kNaN, 0, 0, 0.0f},         {1.0f, 255, 65535, 1.0f},   {0.0f, 0, 0, 0.0f}};
    for (const Row& r : rows) {
        u8.setOpacity(r.opacity);
        u16.setOpacity(r.opacity);
        f.setOpacity(r.opacity);
        EXPECT_EQ(u8.domainOpacity(), r.expected8) << r.opacity;
        EXPECT_EQ(u16.domainOpacity(), r.expected16) << r.opacity;
        EXPECT_EQ(f.domainOpacity(), r.expectedFloat) << r.opacity;
        EXPECT_FALSE(std::signbit(f.domainOpacity()));
        // The value given is kept as it is.
        EXPECT_TRUE(std::isnan(r.opacity) ? std::isnan(f.opacity()) : f.opacity() == r.opacity);
        const bool trivial8 = r.expected8 == 0 || r.expected8 == 255;
        EXPECT_EQ(u8.isTrivial(), trivial8) << r.opacity;
    }
}

TEST(Ipol3, WeightDomainsFollowThePromotionRule)
{
    // 16-bit when any input is 16-bit, else 8-bit when any is 8-bit, else
    // float; the result type takes no part.
    EXPECT_EQ((DataProcessing_ipol3<-2, -3, -1, -2>::WeightDomain), -2);
    EXPECT_EQ((DataProcessing_ipol3<-3, -3, -1, -3>::WeightDomain), -1);
    EXPECT_EQ((DataProcessing_ipol3<-3, -3, -1, -3>::InputDomain), -1);
    EXPECT_EQ((DataProcessing_ipol3<-3, -3, -3, -2>::InputDomain), -3);
    EXPECT_EQ((DataProcessing_ipol3<-3, -3, -3, -2>::WeightDomain), -2);
    EXPECT_EQ((DataProcessing_ipol3<-1, -3, -3, -3>::WeightDomain), -3);
    int counts[3] = {};
    for (const TypeCodes& t : allTypeCodes())
        if (t.t0 == -1)
            ++counts[-1 - promote({t.t1, t.t2, t.t3})];
    EXPECT_EQ(counts[0], 7);
    EXPECT_EQ(counts[1], 19);
    EXPECT_EQ(counts[2], 1);
}

TEST(Ipol3, ClassificationChoosesCopiesOneValueOrAMode)
{
    DataProcessing_ipol3<-1, -1, -1, -1> op;
    const uint8_t zero = 0, full = 255, half = 128, v = 77;

    op.setOpacity(0.0f);
    EXPECT_TRUE(op.isTrivial());
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(op.classify(&v, &v, &full), 1);

    op.setOpacity(1.0f);
    EXPECT_TRUE(op.isTrivial());
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(op.mode(), Ipol3Mode::MaskOnly);
    EXPECT_EQ(op.classify(nullptr, nullptr, &full), 2);
    EXPECT_EQ(op.classify(nullptr, nullptr, &zero), 1);
    EXPECT_EQ(op.classify(&v, &v, &half), -1);
    EXPECT_EQ(op.mode(), Ipol3Mode::ConstantWeight);
    EXPECT_EQ(op.classify(&v, nullptr, &half), 0);
    EXPECT_EQ(op.mode(), Ipol3Mode::ConstantWeight);

    op.setOpacity(0.5f);
    EXPECT_FALSE(op.isTrivial());
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(op.mode(), Ipol3Mode::General);
    EXPECT_EQ(op.classify(nullptr, nullptr, &full), 0);
    EXPECT_EQ(op.mode(), Ipol3Mode::ConstantWeight);
    EXPECT_EQ(op.classify(nullptr, nullptr, &zero), 1);

    // Float masks compare exactly: -0.0 is zero, a value above 1 is not full
    // and NaN is neither.
    DataProcessing_ipol3<-3, -3, -3, -3> f;
    const float minusZero = -0.0f, aboveOne = 1.0000001f, one = 1.0f;
    EXPECT_EQ(f.classify(nullptr, nullptr, &minusZero), 1);
    EXPECT_EQ(f.classify(nullptr, nullptr, &one), 2);
    EXPECT_EQ(f.classify(nullptr, nullptr, &aboveOne), 0);
    EXPECT_EQ(f.mode(), Ipol3Mode::ConstantWeight);
    EXPECT_EQ(f.classify(nullptr, nullptr, &kNaN), 0);
    EXPECT_EQ(f.mode(), Ipol3Mode::ConstantWeight);

    // A NaN opacity counts as 0 in every domain.
    f.setOpacity(kNaN);
    EXPECT_TRUE(f.isTrivial());
    EXPECT_EQ(f.classify(nullptr, nullptr, nullptr), 1);
}

TEST(Ipol3, AModeServesOneProcessCallThenTheGeneralModeReturns)
{
    // Mask only and general differ here: 7 and 8.
    DataProcessing_ipol3<-1, -1, -1, -2> op;
    const uint8_t a = 0, b = 13;
    const uint16_t m = 37886;
    uint8_t d = 0;
    const int one[2] = {1, 1};
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr), 0);
    op.process(&d, &a, &b, &m, one, 0);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(op.mode(), Ipol3Mode::General);
    op.process(&d, &a, &b, &m, one, 0);
    EXPECT_EQ(d, 8);

    // An empty block writes nothing and still ends the mode.
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr), 0);
    d = 99;
    const int empty[2] = {0, 3};
    op.process(&d, &a, &b, &m, empty, 0);
    EXPECT_EQ(d, 99);
    EXPECT_EQ(op.mode(), Ipol3Mode::General);
}

// ---------------------------------------------------------------------------
// Exhaustive 8-bit sweeps against the closed forms

// One row of every (a, b) pair for a fixed third value, 256 wide.
struct Sweep {
    std::vector<uint8_t> a = std::vector<uint8_t>(256), b = std::vector<uint8_t>(256),
                         m = std::vector<uint8_t>(256), d = std::vector<uint8_t>(256);
};

uint32_t ipol8(uint32_t a, uint32_t b, uint32_t w)
{
    const uint32_t n = a * (255 - w) + b * w;
    return n / 255 + (n % 255 >= 128 ? 1 : 0);
}

TEST(Ipol3, EightBitModesMatchTheClosedFormsForEveryTriple)
{
    DataProcessing_ipol3<-1, -1, -1, -1> op;
    Sweep s;
    const int row[2] = {256, 1};
    for (int i = 0; i < 256; ++i)
        s.m[size_t(i)] = uint8_t(i);
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            std::fill(s.a.begin(), s.a.end(), uint8_t(a));
            std::fill(s.b.begin(), s.b.end(), uint8_t(b));

            // Mask only (opacity 1).
            op.setOpacity(1.0f);
            ASSERT_EQ(op.classify(nullptr, nullptr, nullptr), 0);
            op.process(s.d.data(), s.a.data(), s.b.data(), s.m.data(), row, 0);
            for (int m = 0; m < 256; ++m)
                ASSERT_EQ(s.d[size_t(m)], ipol8(uint32_t(a), uint32_t(b), uint32_t(m))) << a << " " << b << " " << m;

            // General at opacity 0.5 (128 on the 8-bit scale).
            op.setOpacity(0.5f);
            op.process(s.d.data(), s.a.data(), s.b.data(), s.m.data(), row, 0);
            for (int m = 0; m < 256; ++m) {
                const uint32_t w = (128u * uint32_t(m)) / 255 + ((128u * uint32_t(m)) % 255 >= 128 ? 1 : 0);
                ASSERT_EQ(s.d[size_t(m)], ipol8(uint32_t(a), uint32_t(b), w)) << a << " " << b << " " << m;
            }
        }
    }
}

TEST(Ipol3, EightBitConstantWeightMatchesTheClosedFormForEveryMaskValue)
{
    DataProcessing_ipol3<-1, -1, -1, -1> op;
    op.setOpacity(0.25f); // 64
    std::vector<uint8_t> a(256), b(256), d(256);
    for (int i = 0; i < 256; ++i) {
        a[size_t(i)] = uint8_t(i);
        b[size_t(i)] = uint8_t(255 - (i * 7) % 256);
    }
    const int row[2] = {256, 1};
    for (int m0 = 1; m0 < 256; ++m0) {
        const uint8_t m = uint8_t(m0);
        ASSERT_EQ(op.classify(nullptr, nullptr, &m), 0);
        op.process(d.data(), a.data(), b.data(), &m, row, 0);
        const uint32_t w = (64u * m + 127u) / 255u;
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(d[size_t(i)], ipol8(a[size_t(i)], b[size_t(i)], w)) << i << " " << m0;
    }
}

// ---------------------------------------------------------------------------
// Every type combination against the model

class Ipol3AllTypes : public ::testing::TestWithParam<TypeCodes> {};

TEST_P(Ipol3AllTypes, ClassifyAndProcessMatchTheModel)
{
    // The model rounds floats as the scalar loops do (+ 0.5, truncated); the
    // vector kernels, which round exact halves to even, are held to the
    // loops in the kernel tests.
    Simd::ScalarOnlyScope scalar;
    const TypeCodes t = GetParam();
    std::mt19937 rng(unsigned(1000 + t.t0 * 27 + t.t1 * 9 + t.t2 * 3 + t.t3));
    BaseDataProcessing::ptr_t op = createDataProcessing_ipol3(t.t0, t.t1, t.t2, t.t3);
    ASSERT_TRUE(op);
    TileBuffer a(t.t1), b(t.t2), m(t.t3), d(t.t0);
    a.randomize(rng);
    b.randomize(rng);
    m.randomize(rng);

    // Blocks: a whole tile as one row, and an inner block with 64-sample rows.
    struct Block {
        int w, h, offset;
    };
    const Block blocks[] = {{4096, 1, 0}, {37, 5, 64 * 3 + 9}};

    auto check = [&](float opacity, int mode, const Block& blk, double m0) {
        for (int y = 0; y < blk.h; ++y)
            for (int x = 0; x < blk.w; ++x) {
                const size_t i = size_t(blk.offset + y * 64 + x);
                const double expected = ipol3(t, opacity, mode, a.get(i), b.get(i), m.get(i), m0);
                if (!sameRaw(expected, d.get(i))) {
                    ADD_FAILURE() << "opacity " << opacity << " mode " << mode << " a " << a.get(i) << " b "
                                  << b.get(i) << " m " << m.get(i) << ": expected " << expected << ", got "
                                  << d.get(i);
                    return;
                }
            }
    };

    for (float opacity : {1.0f, 0.5f, 0.3f, 0.0f, 1.7f, -0.5f, kNaN, 0.999f}) {
        op->setOpacity(opacity);
        EXPECT_EQ(op->isTrivial(), ipol3Trivial(t, opacity));
        for (const Block& blk : blocks) {
            const int size[2] = {blk.w, blk.h};
            auto at = [&](TileBuffer& buf) {
                return static_cast<uint8_t*>(buf.data()) + size_t(blk.offset) * size_t(sizeOf(buf.type));
            };

            // No classify: the general mode.
            op->process(at(d), at(a), at(b), at(m), size, 0);
            check(opacity, 0, blk, 0);

            // No uniform tile.
            const Ipol3Decision mixed = ipol3Classify(t, opacity, false, false, false, 0);
            ASSERT_EQ(op->classify(nullptr, nullptr, nullptr), mixed.result);
            if (mixed.result == 0) {
                op->process(at(d), at(a), at(b), at(m), size, 0);
                check(opacity, mixed.mode, blk, 0);
            }

            // A uniform mask at the block's first mask sample, and some
            // stated ones.
            const double m0 = m.get(size_t(blk.offset));
            TileBuffer uniform(t.t3);
            for (double value : {m0, 0.0, fullOf(t.t3), fullOf(t.t3) / 3}) {
                uniform.set(0, t.t3 == -3 ? value : std::floor(value));
                const double um = uniform.get(0);
                const Ipol3Decision dec = ipol3Classify(t, opacity, false, false, true, um);
                ASSERT_EQ(op->classify(nullptr, nullptr, uniform.data()), dec.result) << um;
                if (dec.result != 0)
                    continue;
                // process reads the uniform value as the block's first mask
                // sample.
                const double keep = m.get(size_t(blk.offset));
                m.set(size_t(blk.offset), um);
                op->process(at(d), at(a), at(b), at(m), size, 0);
                check(opacity, dec.mode, blk, um);
                m.set(size_t(blk.offset), keep);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryCombination, Ipol3AllTypes, ::testing::ValuesIn(allTypeCodes()),
                         [](const ::testing::TestParamInfo<TypeCodes>& info) { return typeCodesName(info.param); });

} // namespace

} // namespace Interpolate3TestFile
