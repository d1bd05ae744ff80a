// The five-input form of the combiner frame, which takes a precomputed float
// blend value x3 in place of a blend function, and a policy's own
// classification: a test mode instantiated here computes the overlap term
// (x3 A1) A2 and classifies two uniformly transparent alphas as one value.

#include "datastorage/blend/CombinerOperationImpl.h"
#include "tests/datastorage/blend/BlendTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FiveInputFrameTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

namespace {

struct BlendValueTerm {
    static float numerator(const CombinerElement& e) { return separableNumerator(e, (e.x3 * e.a1) * e.a2); }

    template <int T2, int T4>
    static int classify(float opacity, const void* const u[], int count)
    {
        if (opacity == 0.0f)
            return 1;
        if (u[1] && u[3] && Blend::isZero<T2>(u[1]) && Blend::isZero<T4>(u[3]))
            return -1;
        for (int k = 0; k < count; ++k)
            if (!u[k])
                return 0;
        return -1;
    }
};

using FiveInput = DataProcessing_combiner_fn<BlendValueTerm, Simd::VoidFn, -1, -1, -1, -2, -3, -3>;

TEST(CombinerFrame, FiveInputFormCompositesThePrecomputedBlendValue)
{
    FiveInput op;
    op.setOpacity(0.75f);
    const Codes c{-1, -1, -2, -3};
    EXPECT_EQ(op.argType(5), -3);
    EXPECT_EQ(op.argType(6), 0);
    std::mt19937 rng(60);
    std::vector<Element> els = randomElements(c, 300, rng);
    std::vector<double> values;
    Buffers b(c, int(els.size()), 23, -3);
    for (size_t i = 0; i < els.size(); ++i) {
        values.push_back(randomRaw(-3, rng));
        b.set(int(i), els[i], values.back());
    }
    b.run(op);
    for (size_t i = 0; i < els.size(); ++i) {
        const double v = values[i];
        bool nearTie = false;
        const double want = separableModel(c, els[i], {0.75, false}, [v](double, double) { return v; }, &nearTie);
        EXPECT_TRUE(closeToModel(-1, b.result(int(i)), want, nearTie)) << i << ": " << b.result(int(i)) << " vs " << want;
    }
    // The four-input entry points do nothing for the five-input form.
    const int size[2] = {1, 1};
    uint8_t dst = 7, x = 1;
    op.process(&dst, &x, &x, &x, &x, size, 0);
    EXPECT_EQ(dst, 7);
}

TEST(CombinerFrame, APolicyMayClassifyForItself)
{
    FiveInput op;
    const uint8_t zero8 = 0, some8 = 5;
    const float zeroF = 0.0f;
    EXPECT_EQ(op.classify(nullptr, &zero8, nullptr, &zeroF, nullptr), -1);
    EXPECT_EQ(op.classify(nullptr, &zero8, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(op.classify(nullptr, &some8, nullptr, &zeroF, nullptr), 0);
    op.setOpacity(0.0f);
    EXPECT_EQ(op.classify(nullptr, nullptr, nullptr, nullptr, nullptr), 1);
}

} // namespace

} // namespace FiveInputFrameTestFile
