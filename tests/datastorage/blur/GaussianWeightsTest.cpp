// Gaussian kernel weights: lengths with their cap, and the weights against
// exp(-k^2 / 2 sigma^2) normalised in double precision.

#include "datastorage/blur/GaussianWeights.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

// Names of this file, apart from those of the files it is compiled with.
namespace GaussianWeightsTestFile {

using namespace Pelor::DataStorage;

namespace {

// The limit is the second argument of gaussianWeights. In the cases below an even limit still
// allows the next odd length, so limit 14 gives 15, and a limit of zero or less leaves a single
// weight.
struct LengthCase {
    float sigma;
    int limit;
    size_t length;
};

class GaussianWeightsLength : public ::testing::TestWithParam<LengthCase> {};

TEST_P(GaussianWeightsLength, FollowsSixSigmaTheMinimumAndTheCap)
{
    const auto c = GetParam();
    // Starts with 99 stale sevens, so a call that only appended or left old entries behind would
    // fail the length or sum check.
    std::vector<float> w(99, 7.0f);
    gaussianWeights(w, c.limit, c.sigma);
    ASSERT_EQ(w.size(), c.length);
    EXPECT_NEAR(std::accumulate(w.begin(), w.end(), 0.0), 1.0, 1e-6);
    const size_t mid = (w.size() - 1) / 2;
    for (size_t k = 0; k < w.size(); ++k) {
        // Exact equality on purpose: mirrored weights must be the same float, not merely close.
        EXPECT_EQ(w[k], w[w.size() - 1 - k]);
        EXPECT_LE(w[k], w[mid]);
        EXPECT_TRUE(std::isfinite(w[k]));
    }
}

// Sigma 2 reaches 3 x 2 = 6 on each side, hence 6 + 1 + 6 = 13. NaN, zero and negative sigmas fall
// to the minimum of 3, while infinity takes the full cap.
INSTANTIATE_TEST_SUITE_P(GaussianWeights, GaussianWeightsLength,
    ::testing::Values(LengthCase{1.0f, 15, 7}, LengthCase{0.5f, 15, 5}, LengthCase{0.1f, 15, 3},
        LengthCase{5.0f, 15, 15}, LengthCase{5.0f, 14, 15}, LengthCase{5.0f, 0, 1}, LengthCase{2.0f, 100, 13},
        LengthCase{0.0f, 15, 3}, LengthCase{-2.0f, 15, 3}, LengthCase{5.0f, -4, 1},
        LengthCase{std::numeric_limits<float>::quiet_NaN(), 15, 3},
        LengthCase{std::numeric_limits<float>::infinity(), 9, 9}, LengthCase{1e30f, 16, 17}));

TEST(GaussianWeights, MatchTheNormalisedGaussian)
{
    for (float sigma : {0.7f, 1.0f, 2.5f, 5.0f}) {
        std::vector<float> w;
        gaussianWeights(w, 15, sigma);
        const int c = int(w.size() - 1) / 2;
        double sum = 0;
        // The reference is normalised over the cut kernel, not the infinite Gaussian. For sigma 5
        // the cap leaves k = -7..7, about 1.4 sigma, so the missing tails matter.
        for (int k = -c; k <= c; ++k)
            sum += std::exp(-double(k) * k / (2.0 * sigma * sigma));
        for (int k = -c; k <= c; ++k)
            EXPECT_NEAR(w[size_t(k + c)], std::exp(-double(k) * k / (2.0 * sigma * sigma)) / sum, 1e-6)
                << "sigma " << sigma << " k " << k;
    }
}

TEST(GaussianWeights, SigmaZeroIsTheIdentityKernel)
{
    std::vector<float> w;
    gaussianWeights(w, 15, 0.0f);
    EXPECT_EQ(w, (std::vector<float>{0.0f, 1.0f, 0.0f}));
}

} // namespace

} // namespace GaussianWeightsTestFile
