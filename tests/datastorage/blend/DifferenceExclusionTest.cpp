// Difference and exclusion against the double-precision compositing model
// over every type combination (the 8-bit pairs exhaustively), their worked
// values for 8-bit, 16-bit and float results as exact rows, the
// classification against the per-pixel result, the factories, and the mended
// out-of-range cases (float results no longer below 0 or above 1).

#include "datastorage/blend/DifferenceExclusion.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace DifferenceExclusionTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

// Works on normalized values, cb for the backdrop and cs for the source, and knows nothing of
// alphas, opacity or inversion; the model helpers that receive it supply the compositing around
// it. Complementing both inputs leaves the result unchanged, since (1 - cb) - (1 - cs) is cs - cb.
double differenceModel(double cb, double cs)
{
    return std::fabs(cb - cs);
}

// Also unchanged when both inputs are complemented. An inverted opaque pair therefore gives the
// complement of the plain result: 200 over 50 in 8 bits is 250 - 2 * 200 * 50 / 255 = 171.57,
// stored as 172, and its inverted form is 255 - 171.57 = 83.43, stored as 83.
double exclusionModel(double cb, double cs)
{
    return cb + cs - 2.0 * cb * cs;
}

// The codes are result, backdrop (one code for its colour and alpha), source colour and source
// alpha; -1 is 8-bit, -2 is 16-bit and -3 is float.
const Codes k8{-1, -1, -1, -1};
const Codes k16From8{-2, -1, -1, -1};
const Codes k16{-2, -2, -2, -2};
const Codes kF{-3, -3, -3, -3};

// Rows given for both modes: inputs, opacity, then difference, inverted
// difference, exclusion, inverted exclusion.
struct PairRow {
    Codes codes;
    // Raw samples in the order x1, a1, x2, a2, each in the units of its own type: 255 is full for
    // 8-bit, 65535 for 16-bit and 1.0 for float.
    Element e;
    float opacity;
    // In the units of the result type. The rows below are filled by position, so reordering these
    // fields would silently swap expectations.
    double difference, differenceInverted, exclusion, exclusionInverted;
};

// Splits each row into a plain and an inverted row per mode, so both factories are checked on
// identical inputs.
void expectPairRows(const std::vector<PairRow>& rows)
{
    std::vector<WorkedRow> difference, exclusion;
    for (const PairRow& r : rows) {
        difference.push_back({r.codes, r.e, r.opacity, false, r.difference});
        difference.push_back({r.codes, r.e, r.opacity, true, r.differenceInverted});
        exclusion.push_back({r.codes, r.e, r.opacity, false, r.exclusion});
        exclusion.push_back({r.codes, r.e, r.opacity, true, r.exclusionInverted});
    }
    expectWorkedRows(createDataProcessing_difference, difference);
    expectWorkedRows(createDataProcessing_exclusion, exclusion);
}

TEST(DifferenceExclusion, EveryTypeCombinationFollowsTheModel)
{
    expectFamilyMatchesModel(createDataProcessing_difference, setCombinerInverted, differenceModel);
    expectFamilyMatchesModel(createDataProcessing_exclusion, setCombinerInverted, exclusionModel);
}

TEST(DifferenceExclusion, EveryEightBitPairFollowsTheModel)
{
    expectEightBitPairsMatchModel(createDataProcessing_difference, setCombinerInverted, differenceModel);
    expectEightBitPairsMatchModel(createDataProcessing_exclusion, setCombinerInverted, exclusionModel);
}

// With partial alphas the inverted value is not simply 255 minus the plain one, because the inputs
// are complemented before compositing and the result after. For 200 over 50 with source alpha 128,
// plain is 200 * 0.498 + 150 * 0.502 = 174.9, stored as 175; inverted is 255 - (55 * 0.498 + 150 *
// 0.502) = 152.3, stored as 152.
TEST(DifferenceExclusion, WorkedValuesForEightBitResults)
{
    const Codes k8From16{-1, -2, -2, -2};
    const Codes k8FromF{-1, -3, -3, -3};
    expectPairRows({
        {k8, {200, 255, 50, 255}, 1.0f, 150, 105, 172, 83},
        {k8, {128, 255, 128, 255}, 1.0f, 0, 255, 127, 128},
        {k8, {0, 255, 255, 255}, 1.0f, 255, 0, 255, 0},
        {k8, {200, 255, 50, 128}, 1.0f, 175, 152, 186, 141},
        {k8, {200, 255, 50, 255}, 0.5f, 175, 152, 186, 142},
        {k8, {10, 128, 240, 64}, 1.0f, 100, 59, 100, 59},
        {k8, {100, 0, 30, 255}, 1.0f, 30, 30, 30, 30},
        {k8, {77, 0, 30, 0}, 1.0f, 77, 77, 77, 77},
        {k8From16, {32768, 0, 30, 0}, 1.0f, 128, 128, 128, 128},
        {k8FromF, {0.5, 0, 0.3, 0}, 1.0f, 128, 127, 128, 127},
    });
}

TEST(DifferenceExclusion, WorkedValuesForSixteenBitResults)
{
    const Codes k16FromF{-2, -3, -3, -3};
    // Rounding happens before the final complement. At opacity 0.5 the second row's inverted
    // difference composites to 102.5 * 257 = 26342.5, rounds up to 26343 and is stored as 65535 -
    // 26343 = 39192.
    expectPairRows({
        {k16From8, {200, 255, 50, 255}, 1.0f, 38550, 26985, 44093, 21442},
        {k16From8, {200, 255, 50, 255}, 0.5f, 44975, 39192, 47747, 36421},
        {k16From8, {200, 128, 50, 128}, 1.0f, 34278, 30403, 36135, 28545},
        {k16From8, {0, 255, 255, 255}, 1.0f, 65535, 0, 65535, 0},
        {k16From8, {100, 0, 50, 255}, 0.3f, 12850, 12850, 12850, 12850},
        {k16From8, {128, 0, 50, 0}, 1.0f, 32896, 32896, 32896, 32896},
        {k16From8, {255, 0, 50, 0}, 1.0f, 65535, 65535, 65535, 65535},
        {k16, {40000, 65535, 10000, 65535}, 1.0f, 30000, 35535, 37793, 27742},
        {k16, {65535, 65535, 65535, 65535}, 1.0f, 0, 65535, 0, 65535},
        {k16FromF, {0.75, 1, 0.25, 1}, 1.0f, 32768, 32767, 40959, 24576},
        {k16FromF, {0.5, 0, 0.25, 0}, 1.0f, 32768, 32767, 32768, 32767},
        {k16FromF, {0.1, 0, 0.25, 0}, 1.0f, 6554, 6553, 6554, 6553},
    });
    // Exclusion's exact halves round up in the scalar loop.
    expectWorkedRows(createDataProcessing_exclusion,
                     {{k16From8, {37, 255, 56, 255}, 1.0f, false, 19725},
                      {k16From8, {37, 255, 56, 255}, 1.0f, true, 45811},
                      {k16, {52067, 65535, 21594, 65535}, 1.0f, false, 39349},
                      {k16, {52067, 65535, 21594, 65535}, 1.0f, true, 26186}});
}

TEST(DifferenceExclusion, WorkedValuesForFloatResults)
{
    const Codes kFFrom8{-3, -1, -1, -1};
    const Codes kFFrom16{-3, -2, -2, -2};
    // Float alphas above 1 enter the formula as they are: with a1 = 2 and a2 = 0.5 the union alpha
    // is 1.5 and the difference is (0.25 - 0.375 + 0.5) / 1.5 = 0.25. With both alphas 0 the
    // inverted path still complements the backdrop twice, so 1e-30 comes back as 0 because 1 -
    // 1e-30 is 1 in float.
    expectPairRows({
        {kF, {0.25, 1, 0.75, 1}, 1.0f, 0.5, 0.5, 0.625, 0.375},
        {kF, {0.25, 0.5, 0.75, 0.5}, 1.0f, 0.5, 0.5, 0.5416666865348816, 0.4583333134651184},
        {kF, {1.5, 1, 0.25, 1}, 1.0f, 1.0, 0.0, 1.0, 0.0},
        {kF, {0.25, 2, 0.75, 0.5}, 1.0f, 0.25, 0.25, 0.3333333432674408, 0.1666666865348816},
        {kFFrom8, {1, 0, 9, 0}, 1.0f, 0.003921568859368563, 0.0039215087890625, 0.003921568859368563,
         0.0039215087890625},
        {kFFrom8, {77, 0, 9, 0}, 1.0f, double(77.0f / 255.0f), 0.3019607663154602, double(77.0f / 255.0f),
         0.3019607663154602},
        {kFFrom16, {1, 0, 9, 0}, 1.0f, 1.5259021893143654e-05, 1.52587890625e-05, 1.5259021893143654e-05,
         1.52587890625e-05},
        {kF, {1e-30, 0, 0.5, 0}, 1.0f, 1e-30, 0.0, 1e-30, 0.0},
        {kF, {0.1, 0, 0.5, 0}, 1.0f, double(0.1f), 0.10000002384185791, double(0.1f), 0.10000002384185791},
    });
    // Opacity scales the source alpha, here 0.5 to 0.25, so the union alpha is 0.625. The
    // difference is (0.09375 + 0.09375 + 0.0625) / 0.625 = 0.4; with a blend value of 0.625
    // instead of 0.5, exclusion gives 0.425.
    expectWorkedRows(createDataProcessing_difference, {{kF, {0.25, 0.5, 0.75, 0.5}, 0.5f, false, 0.4000000059604645}});
    expectWorkedRows(createDataProcessing_exclusion, {{kF, {0.25, 0.5, 0.75, 0.5}, 0.5f, false, 0.42500001192092896}});
}

TEST(DifferenceExclusion, FactoriesAndClassification)
{
    expectCombinerFactoryContract(createDataProcessing_difference);
    expectCombinerFactoryContract(createDataProcessing_exclusion);
    // A classification answer replaces the per-pixel work for a whole part, so it has to agree
    // with what the pixel loop would have stored, inverted or not.
    expectClassificationMatchesProcess(createDataProcessing_difference, setCombinerInverted);
    expectClassificationMatchesProcess(createDataProcessing_exclusion, setCombinerInverted);
}

TEST(DifferenceExclusionFaults, FloatResultsStayWithinZeroAndOne)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Codes k8FromF{-1, -3, -3, -3};
    // Before: -0.25 (inverted 1.25), -0.8, 2.0 and NaN were stored; 8-bit
    // results of negative quotients wrapped.
    expectWorkedRows(createDataProcessing_exclusion, {{kF, {2.0, 1, 0.75, 1}, 1.0f, false, 0.0},
                                                       {kF, {2.0, 1, 0.75, 1}, 1.0f, true, 1.0},
                                                       {k8FromF, {2.0, 1, 0.75, 1}, 1.0f, false, 0}});
    // The first row composites to -1 * 0.9 + 1 * 0.1 = -0.8 and is capped to 0. In the second, a
    // negative backdrop alpha makes the union alpha negative too, so -1 / -0.5 = 2 is capped to 1.
    // The NaN source colour ends as 0.
    expectWorkedRows(createDataProcessing_difference, {{kF, {-1.0, 1, 0.0, 0.1}, 1.0f, false, 0.0},
                                                        {kF, {2.0, -0.5, 0.3, 0}, 1.0f, false, 1.0},
                                                        {kF, {0.5, 0.5, double(nan), 0.5}, 1.0f, false, 0.0},
                                                        {k8FromF, {1.5, 0, 0.3, 0}, 1.0f, false, 255},
                                                        {k8FromF, {-0.5, 0, 0.3, 0}, 1.0f, true, 0}});
}

} // namespace

} // namespace DifferenceExclusionTestFile
