// Colour dodge against the double-precision compositing model with the W3C
// colour-dodge function over every type combination (the 8-bit pairs
// exhaustively), its worked values as exact rows (the half step that the
// scalar loops round up included), its three cases at their borders, the
// classification against the per-pixel result, the factory, and the mended
// out-of-range cases (saturating stores, finite float results where the
// division overflows).

#include "datastorage/blend/ColorDodge.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ColorDodgeTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// B(cb, cs) of the W3C compositing specification: black stays black, a white
// source gives white, else cb / (1 - cs) up to 1.
double colorDodgeModel(double cb, double cs)
{
    if (cb == 0.0)
        return 0.0;
    if (cs >= 1.0)
        return 1.0;
    return std::min(1.0, cb / (1.0 - cs));
}

// The unit value of a sample as the operation reads it: float(v) times the
// single-precision constant nearest 1/255 (1/65535), rounded to single
// precision. Next to a white source cb / (1 - cs) is steep enough that one
// single-precision step of cs moves a 16-bit result by a unit, so the model
// reads the samples the same way; all that follows is in double precision.
double readUnit(int type, double raw)
{
    if (type == -3)
        return raw;
    const float k = type == -1 ? 1.0f / 255.0f : 1.0f / 65535.0f;
    return double(float(raw) * k);
}

// The composite of the compositing model with B = colorDodgeModel on the
// colours as read; a transparent element keeps the backdrop as the shared
// model does.
double dodgeComposite(const Codes& c, const Element& e, const Setting& s, bool* nearTie)
{
    const double a1 = readUnit(c.t1, e.a1);
    const double a2 = readUnit(c.t4, e.a2) * s.opacity;
    const double a = a1 + a2 - a1 * a2;
    if (a == 0.0)
        return separableModel(c, e, s, colorDodgeModel, nearTie);
    const double c1 = readUnit(c.t1, s.inverted ? complementRaw(c.t1, e.x1) : e.x1);
    const double c2 = readUnit(c.t3, s.inverted ? complementRaw(c.t3, e.x2) : e.x2);
    const double n = c1 * a1 * (1.0 - a2) + c2 * a2 * (1.0 - a1) + a1 * a2 * colorDodgeModel(c1, c2);
    const double stored = storeModel(c.t0, std::min(n / a, 1.0), nearTie);
    return s.inverted ? complementRaw(c.t0, stored) : stored;
}

const Codes k8{-1, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};
const Codes k8From16{-1, -2, -2, -2};
const Codes k8FromF{-1, -3, -3, -3};
const Codes k16From8{-2, -1, -1, -1};
const Codes k16FromF{-2, -3, -3, -3};

TEST(ColorDodge, FactoryBuildsEveryInstanceAndRefusesOthers)
{
    expectCombinerFactoryContract(createDataProcessing_color_dodge);
}

TEST(ColorDodge, EveryTypeCombinationFollowsTheModel)
{
    std::mt19937 rng(20261218);
    const Setting settings[] = {{1.0, false}, {1.0, true}, {0.375, false}, {0.8125, true}};
    for (const Codes& c : allCodes()) {
        const std::vector<Element> els = randomElements(c, 2000 / Pelor::Test::sweepStride(8), rng);
        for (const Setting& s : settings) {
            BaseDataProcessing::ptr_t op = createDataProcessing_color_dodge(c.t0, c.t1, c.t1, c.t3, c.t4);
            ASSERT_TRUE(op) << name(c);
            op->setOpacity(float(s.opacity));
            setCombinerInverted(*op, s.inverted);
            const std::vector<double> got = processAll(*op, c, els);
            for (size_t i = 0; i < els.size(); ++i) {
                bool nearTie = false;
                const double want = dodgeComposite(c, els[i], s, &nearTie);
                const Element& e = els[i];
                ASSERT_TRUE(closeToModel(c.t0, got[i], want, nearTie))
                    << name(c) << " opacity " << s.opacity << (s.inverted ? " inverted" : "") << ": x1 " << e.x1
                    << " a1 " << e.a1 << " x2 " << e.x2 << " a2 " << e.a2 << " gives " << got[i] << ", model "
                    << want;
            }
        }
    }
}

TEST(ColorDodge, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_color_dodge, setCombinerInverted, colorDodgeModel);
}

TEST(ColorDodge, ClassificationAgreesWithThePerPixelResult)
{
    expectClassificationMatchesProcess(createDataProcessing_color_dodge, setCombinerInverted);
}

TEST(ColorDodge, ClassifyKeepsTheBackdropOnlyForZeroOpacityOrAZeroSourceAlpha)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_color_dodge(-1, -2, -2, -3, -1);
    const uint8_t some8 = 3, zero8 = 0;
    const uint16_t zero16 = 0;
    EXPECT_FALSE(op->isTrivial());
    EXPECT_EQ(op->classify(nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(op->classify(&zero16, &zero16, &some8, &some8), -1);
    EXPECT_EQ(op->classify(&zero16, &zero16, &some8, &zero8), 1);
    // A uniform zero backdrop alpha has no shortcut of its own.
    EXPECT_EQ(op->classify(nullptr, &zero16, nullptr, nullptr), 0);
    op->setOpacity(-0.25f);
    EXPECT_TRUE(op->isTrivial());
    EXPECT_EQ(op->classify(nullptr, nullptr, nullptr, nullptr), 1);
    BaseDataProcessing::ptr_t f = createDataProcessing_color_dodge(-3, -3, -3, -3, -3);
    const float negZero = -0.0f, nan = std::numeric_limits<float>::quiet_NaN(), one = 1.0f;
    EXPECT_EQ(f->classify(nullptr, nullptr, nullptr, &negZero), 1);
    EXPECT_EQ(f->classify(nullptr, nullptr, nullptr, &nan), 0);
    EXPECT_EQ(f->classify(&one, &one, &one, &nan), -1);
    f->setOpacity(1.5f);
    EXPECT_EQ(f->opacity(), 1.5f);
    EXPECT_EQ(static_cast<CombinerOperation&>(*f).clampedOpacity(), 1.0f);
}

TEST(ColorDodge, WorkedValues)
{
    expectWorkedRows(createDataProcessing_color_dodge,
                     {
                         {k8, {10, 255, 100, 255}, 1.0f, false, 16},
                         {k8, {128, 255, 255, 255}, 1.0f, false, 255},
                         {k8, {0, 255, 255, 255}, 1.0f, false, 0},
                         {k8, {0, 255, 100, 255}, 1.0f, false, 0},
                         {k8, {200, 255, 200, 255}, 1.0f, false, 255},
                         {k8, {200, 0, 9, 0}, 1.0f, false, 200},
                         {k8, {77, 255, 9, 0}, 1.0f, false, 77},
                         {k8, {9, 0, 100, 255}, 1.0f, false, 100},
                         {k8, {128, 255, 255, 255}, 0.5f, false, 192},
                         {k8, {10, 255, 100, 255}, 0.5f, false, 13},
                         {k8, {100, 128, 200, 128}, 1.0f, false, 185},
                         // q x 255 is exactly 8.5 here: rounded up, not to even.
                         {k8, {5, 255, 105, 255}, 1.0f, false, 9},
                         {k8, {8, 255, 15, 255}, 1.0f, false, 9},
                         {k8, {247, 255, 240, 255}, 1.0f, true, 246},
                         {k8, {10, 255, 100, 255}, 1.0f, true, 0},
                         {k8, {128, 255, 255, 255}, 1.0f, true, 128},
                         {k8, {0, 255, 255, 255}, 1.0f, true, 0},
                         // Transparent elements keep the backdrop, converted.
                         {k8From16, {128, 0, 9, 0}, 1.0f, false, 0},
                         {k8From16, {129, 0, 9, 0}, 1.0f, false, 1},
                         {k8From16, {128, 0, 9, 0}, 1.0f, true, 0},
                         {k8From16, {129, 0, 9, 0}, 1.0f, true, 1},
                         {k8From16, {130, 0, 9, 0}, 1.0f, false, 1},
                         {k8From16, {130, 0, 9, 0}, 1.0f, true, 1},
                         {k8From16, {385, 0, 9, 0}, 1.0f, false, 1},
                         {k8From16, {385, 0, 9, 0}, 1.0f, true, 1},
                         {k8From16, {65535, 0, 9, 0}, 1.0f, false, 255},
                         {k8FromF, {0.5, 0, 0.1, 0}, 1.0f, false, 128},
                         {k8FromF, {0.5, 0, 0.1, 0}, 1.0f, true, 127},
                         {kF, {double(0.1f), 0, kNaN, 0}, 1.0f, true, 0.10000002384185791},
                         {k16From8, {200, 0, 9, 0}, 1.0f, false, 51400},
                         {k16From8, {200, 0, 9, 0}, 1.0f, true, 51400},
                     });
}

// The three forms of the numerator at their borders: a black backdrop, a
// white source, a backdrop that reaches 1 - cs exactly, and the same with
// partial alphas and in every result type.
TEST(ColorDodge, BlackBackdropWhiteSourceAndTheDodgeLimit)
{
    expectWorkedRows(createDataProcessing_color_dodge,
                     {
                         // White source over a non-black backdrop: full.
                         {k16, {1, 65535, 65535, 65535}, 1.0f, false, 65535},
                         {kF, {1e-6, 1.0, 1.0, 1.0}, 1.0f, false, 1.0},
                         // Black backdrop under a white source: black.
                         {k16, {0, 65535, 65535, 65535}, 1.0f, false, 0},
                         {kF, {0.0, 1.0, 1.0, 1.0}, 1.0f, false, 0.0},
                         // ... and with partial alphas the source's own part:
                         // X2 (1 - A1) / A with A1 = 0.5, A2 = 1.
                         {kF, {0.0, 0.5, 1.0, 1.0}, 1.0f, false, 0.5},
                         // A transparent backdrop under a white source: the source.
                         {kF, {0.7, 0.0, 1.0, 1.0}, 1.0f, false, 1.0},
                         // cb = 1 - cs: B reaches 1 exactly.
                         {kF, {0.25, 1.0, 0.75, 1.0}, 1.0f, false, 1.0},
                         {kF, {0.125, 1.0, 0.75, 1.0}, 1.0f, false, 0.5},
                         // Half alphas, backdrop 0.25, source 0.5: B = 0.5,
                         // (0.125 0.5 + 0.25 0.5 + 0.25 0.5) / 0.75.
                         {kF, {0.25, 0.5, 0.5, 0.5}, 1.0f, false, 0.41666666},
                         {kF, {0.25, 0.5, 0.5, 0.5}, 1.0f, true, 0.25},
                         {k16FromF, {0.25, 0.5, 0.5, 0.5}, 1.0f, false, 27306},
                     });
}

// ---------------------------------------------------------------------------
// Out-of-range inputs: stores saturate, float results stay finite and in 0..1

TEST(ColorDodgeFaults, OutOfRangeFloatsSaturateAndOverflowingDivisionsStayFinite)
{
    expectWorkedRows(createDataProcessing_color_dodge,
                     {
                         // A kept float backdrop of 1.5 wrapped to 127.
                         {k8FromF, {1.5, 0, 0.1, 0}, 1.0f, false, 255},
                         {k16FromF, {-0.25, 0, 0.1, 0}, 1.0f, false, 0},
                         // cb / (1 - cs) overflowed to -infinity and the
                         // quotient was stored as -infinity (inverted,
                         // +infinity).
                         {kF, {-3e38, 1.0, 0.5, 1.0}, 1.0f, false, 0.0},
                         {kF, {3e38, 1.0, 0.5, 1.0}, 1.0f, true, 1.0},
                         {k8FromF, {-3e38, 1.0, 0.5, 1.0}, 1.0f, false, 0},
                         {k16FromF, {3e38, 1.0, 0.5, 1.0}, 1.0f, true, 65535},
                         // A negative backdrop dodged to -1, stored as it
                         // came.
                         {kF, {-0.5, 1.0, 0.5, 1.0}, 1.0f, false, 0.0},
                         // NaN alphas stored NaN in float results.
                         {kF, {0.5, 1.0, 0.5, kNaN}, 1.0f, false, 0.0},
                         {k8FromF, {0.5, kNaN, 0.5, 1.0}, 1.0f, true, 255},
                     });
}

TEST(ColorDodgeFaults, NaNOpacityComputesAsZeroOpacity)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_color_dodge(-1, -1, -1, -1, -1);
    op->setOpacity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(op->isTrivial());
    const uint8_t v = 9;
    EXPECT_EQ(op->classify(&v, &v, &v, &v), 1);
    EXPECT_EQ(processOne(*op, k8, {200, 128, 50, 255}), 200);
    EXPECT_EQ(processOne(*op, k8, {77, 0, 50, 0}), 77);
}

} // namespace

} // namespace ColorDodgeTestFile
