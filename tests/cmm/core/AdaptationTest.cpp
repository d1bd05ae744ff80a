/*
 * Compares the adaptation matrix with published Bradford numbers, then adapts a white to another
 * white, then checks that unusable input is refused with the outputs left as they were.
 */
#include "cmm/core/Adaptation.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace AdaptationTestFile {

using namespace Pelor::CMM;

TEST(Adaptation, BradfordD65ToD50MatchesPublishedMatrix)
{
    // Published Bradford D65 -> D50 matrix (whites 0.95047/1/1.08883 and
    // 0.96422/1/0.82521).
    const double published[3][3] = {{1.0478112, 0.0228866, -0.0501270}, {0.0295424, 0.9904844, -0.0170491},
        {-0.0092345, 0.0150436, 0.7521316}};
    sMat3 m;
    ASSERT_TRUE(ChromaticAdaptationMatrix(m, {0.95047f, 1.0f, 1.08883f}, {0.96422f, 1.0f, 0.82521f}));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m[i][j], published[i][j], 2e-6) << i << j;
}

TEST(Adaptation, MapsSourceWhiteToDestinationWhite)
{
    // The colour adapted is the source white itself, so the result must be the destination white.
    const sCIEXYZ a{1.0985f, 1.0f, 0.3558f}, b = D50XYZ;
    sCIEXYZ out{};
    AdaptXYZ(out, a, b, a);
    EXPECT_NEAR(out.X, b.X, 1e-5);
    EXPECT_NEAR(out.Y, b.Y, 1e-5);
    EXPECT_NEAR(out.Z, b.Z, 1e-5);
}

TEST(Adaptation, UnusableWhitesAreRefused)
{
    // The 42 is a marker: a refused call must leave the matrix unwritten.
    sMat3 m = sMat3::Identity();
    m[0][1] = 42;
    EXPECT_FALSE(ChromaticAdaptationMatrix(m, {0, 0, 0}, D50XYZ));
    EXPECT_EQ(m[0][1], 42.0f);
    // An all-zero fourth argument cannot be inverted, so two usable whites still fail.
    sMat3 singular{};
    EXPECT_FALSE(ChromaticAdaptationMatrix(m, D50XYZ, D50XYZ, &singular));
    sCIEXYZ out{7, 7, 7};
    AdaptXYZ(out, {0, 0, 0}, D50XYZ, {0.5f, 0.5f, 0.5f});
    EXPECT_EQ(out.X, 7.0f);
}

} // namespace AdaptationTestFile
