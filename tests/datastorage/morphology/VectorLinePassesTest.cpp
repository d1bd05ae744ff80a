// The SSE2 line passes against the reference passes, bit for bit: every
// step, half-lengths from 0 to beyond the largest the filter uses, buffer
// sizes around the vector and group widths, progress totals and steps; the
// circular filter with and without the forced scalar paths at every radius;
// the float samples (NaN, negative zero) that keep the reference passes.

#include "datastorage/core/ProgressData.h"
#include "datastorage/morphology/CircleDecomposition.h"
#include "datastorage/morphology/CircleFilter.h"
#include "datastorage/morphology/LinePasses.h"
#include "datastorage/morphology/VectorLinePasses.h"
#include "datastorage/simd/SimdLevel.h"

#include "app/Geometry.h"

#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace VectorLinePassesTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

// The vector pass takes its step as run-time numbers while the reference has one function per
// step; this type holds the numbers and finds the function that goes with them.
struct Step {
    int dx, dy;
    template <class T, T& (*OP)(T&, T&)>
    LinePass<T> reference() const;
};

constexpr Step kSteps[] = {{1, 0}, {0, 1}, {1, 1},  {-1, 1}, {2, 1},  {1, 2},
                           {2, -1}, {1, -2}, {4, 1}, {1, 4},  {4, -1}, {1, -4}};

// The key dx * 10 + dy is distinct for the twelve steps because dy stays within -4 to 4: (2, -1)
// gives 19, (1, -2) gives 8 and (-1, 1) gives -9. A step outside the table yields null, so a new
// entry in kSteps needs its case here before the result can be called.
template <class T, T& (*OP)(T&, T&)>
LinePass<T> Step::reference() const
{
    switch (dx * 10 + dy) {
    case 10: return horizontalPass<T, OP>;
    case 1: return verticalPass<T, OP>;
    case 11: return diagonalPass<T, OP>;
    case -9: return antiDiagonalPass<T, OP>;
    case 21: return shallowDiagonalPass<T, OP>;
    case 12: return steepDiagonalPass<T, OP>;
    case 19: return shallowAntiDiagonalPass<T, OP>;
    case 8: return steepAntiDiagonalPass<T, OP>;
    case 41: return veryShallowDiagonalPass<T, OP>;
    case 14: return verySteepDiagonalPass<T, OP>;
    case 39: return veryShallowAntiDiagonalPass<T, OP>;
    case 6: return verySteepAntiDiagonalPass<T, OP>;
    }
    return nullptr;
}

// Samples with many repeated values and, for float, infinities, zeros,
// subnormals and the extremes.
template <class T>
std::vector<T> randomSamples(size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<T> v(n);
    for (T& s : v) {
        const unsigned r = rng();
        // About one float in eight is a special value, picked by the bits above the three that
        // made the choice. The others are the 61 multiples of 1/7 from -30/7 to 30/7. Neither NaN
        // nor negative zero can arise, since an integer 0 divided by 7 is positive zero; the tests
        // of the vector passes depend on that.
        if constexpr (std::is_same_v<T, float>) {
            constexpr float special[] = {0.0f,
                                         std::numeric_limits<float>::infinity(),
                                         -std::numeric_limits<float>::infinity(),
                                         std::numeric_limits<float>::denorm_min(),
                                         -std::numeric_limits<float>::denorm_min(),
                                         std::numeric_limits<float>::max(),
                                         std::numeric_limits<float>::lowest()};
            s = r % 8 == 0 ? special[(r >> 3) % 7] : float(int(r % 61) - 30) / 7.0f;
        } else {
            // A quarter of the integers fall in 0 to 4, which makes ties and runs of small values
            // likely; the rest take the low bits of r and so reach the extremes of the type.
            s = r % 4 == 0 ? T(r % 5) : T(r);
        }
    }
    return v;
}

class CountingProgress : public ProgressData {
public:
    // With the default of -1 the step count, which is at least 1 when compared, never matches and
    // nothing is canceled.
    explicit CountingProgress(int cancelAtStep = -1)
        : cancelAt_(cancelAtStep)
    {
    }
    void step() override
    {
        ++steps;
        // Read before the base class counts this step, so a total is noted when a stage takes its
        // first step. Two stages with equal totals would both be listed.
        if (done() == 0)
            totals.push_back(total());
        if (steps == cancelAt_)
            setCanceled(true);
        ProgressData::step();
    }
    int steps = 0;
    std::vector<int> totals;

private:
    int cancelAt_;
};

// Runs both implementations on the same samples for 12 steps, 12 sizes and 9 half-lengths, with
// new random samples each time. For each combination the vector pass is tried on the whole buffer,
// on a partial rectangle and, for the horizontal step, into a second buffer.
template <class T, bool IsMax>
void comparePasses()
{
    constexpr auto OP = IsMax ? &fmax<T> : &fmin<T>;
    // Sizes one below, at and one above 64, and 15 to 17, exercise both full vectors and
    // remainders. The half-length 70 is longer than either side of most of these buffers.
    const std::pair<int, int> sizes[] = {{1, 1},  {1, 9},   {9, 1},   {3, 2},  {2, 5},   {16, 16},
                                         {17, 15}, {63, 65}, {64, 64}, {65, 7}, {130, 41}, {37, 140}};
    unsigned seed = 1;
    for (const Step& step : kSteps) {
        for (auto [w, h] : sizes) {
            for (int k : {0, 1, 2, 3, 5, 8, 17, 34, 70}) {
                SCOPED_TRACE(testing::Message() << "step (" << step.dx << ", " << step.dy << ") " << w << "x" << h
                                                << " k " << k);
                const std::vector<T> src = randomSamples<T>(size_t(w) * h, seed++);
                std::vector<T> want = src, got = src;
                WorkBuffers<T> buffers;
                step.reference<T, OP>()(buffers, w, h, want.data(), k, want.data(), nullptr);
                // The scratch starts with five stale samples, too few for most of the buffers, and
                // the later calls inherit what the earlier ones left in it. The pass has to size
                // it itself and must not let old contents reach the result.
                std::vector<T> scratch(5, T(7));
                vectorLinePass<T, IsMax>(scratch, w, h, got.data(), step.dx, step.dy, k, IRect(0, 0, w, h), nullptr,
                                         0, nullptr);
                // Bytes are compared because == would treat positive and negative zero as equal.
                ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(T)), 0);
                // A rectangle partly outside the buffer: its samples as in
                // the whole pass, the others as they were.
                const IRect rect(w / 3 - 2, h / 4, w - w / 5, h + 3);
                std::vector<T> part = src;
                vectorLinePass<T, IsMax>(scratch, w, h, part.data(), step.dx, step.dy, k, rect, nullptr, 0, nullptr);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const size_t i = size_t(y) * w + x;
                        ASSERT_EQ(std::memcmp(&part[i], rect.contains(x, y) ? &want[i] : &src[i], sizeof(T)), 0)
                            << x << "," << y;
                    }
                // The horizontal pass into another buffer.
                if (step.dy == 0) {
                    const IRect inner = rect.intersected(IRect(0, 0, w, h));
                    // Three samples wider than the rectangle, so a pass that took the width for
                    // the stride would put its second row in the wrong place.
                    const int stride = inner.width() + 3;
                    std::vector<T> into(size_t(stride) * std::max(inner.height(), 0) + 1, T(9)), unchanged = src;
                    vectorLinePass<T, IsMax>(scratch, w, h, unchanged.data(), 1, 0, k, rect, into.data(), stride,
                                             nullptr);
                    // With a separate destination the source has to stay untouched.
                    ASSERT_EQ(unchanged, src);
                    for (int y = inner.top; y < inner.bottom; ++y)
                        ASSERT_EQ(std::memcmp(&into[size_t(y - inner.top) * stride], &want[size_t(y) * w + inner.left],
                                              size_t(inner.width()) * sizeof(T)),
                                  0);
                }
            }
        }
    }
}

TEST(VectorLinePasses, EqualTheReferencePassesUint8) { comparePasses<uint8_t, true>(); comparePasses<uint8_t, false>(); }
TEST(VectorLinePasses, EqualTheReferencePassesUint16) { comparePasses<uint16_t, true>(); comparePasses<uint16_t, false>(); }
TEST(VectorLinePasses, EqualTheReferencePassesFloat) { comparePasses<float, true>(); comparePasses<float, false>(); }

// Same totals and steps as the reference passes, and the same count of steps
// before a cancellation stops the pass.
TEST(VectorLinePasses, CountLinesLikeTheReferencePasses)
{
    for (const Step& step : kSteps) {
        for (auto [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{2, 9}, std::pair{70, 33}, std::pair{33, 70}}) {
            SCOPED_TRACE(testing::Message() << "step (" << step.dx << ", " << step.dy << ") " << w << "x" << h);
            // Both passes run on this image one after the other, the second on already filtered
            // samples. That does no harm because the test compares progress and not samples.
            std::vector<uint8_t> img = randomSamples<uint8_t>(size_t(w) * h, 3);
            WorkBuffers<uint8_t> buffers;
            CountingProgress want;
            step.reference<uint8_t, fmax<uint8_t>>()(buffers, w, h, img.data(), 2, img.data(), &want);
            CountingProgress got;
            vectorLinePass<uint8_t, true>(buffers.line, w, h, img.data(), step.dx, step.dy, 2, IRect(0, 0, w, h),
                                          nullptr, 0, &got);
            EXPECT_EQ(got.totals, want.totals);
            EXPECT_EQ(got.steps, want.steps);
            EXPECT_EQ(got.stageDepth(), 0);

            // Half the steps plus one is at least 1 and, as there is at least one line, at most
            // the full count, so the cancellation happens in every case: 1 of 1, 2 of 2, 36 of 70.
            CountingProgress canceled(want.steps / 2 + 1);
            // The rectangle is a single sample, and for the 1x1 buffer it lies wholly outside.
            // Lines that do not touch it must be counted all the same, or the canceling step would
            // not be reached.
            vectorLinePass<uint8_t, true>(buffers.line, w, h, img.data(), step.dx, step.dy, 2, IRect(1, 1, 2, 2),
                                          nullptr, 0, &canceled);
            EXPECT_EQ(canceled.steps, want.steps / 2 + 1);
            EXPECT_EQ(canceled.stageDepth(), 0);
        }
    }
}

TEST(VectorLinePasses, RefuseBadArguments)
{
    std::vector<float> scratch, img(4), other(4);
    const IRect all(0, 0, 2, 2);
    auto pass = [&](int w, int dx, int dy, int k, float* dst) {
        vectorLinePass<float, true>(scratch, w, 2, img.data(), dx, dy, k, all, dst, 2, nullptr);
    };
    // Each call breaks one rule: no width, a negative half-length, two steps outside the table,
    // and a separate destination for a step that is not horizontal.
    EXPECT_THROW(pass(0, 1, 0, 1, nullptr), std::invalid_argument);
    EXPECT_THROW(pass(2, 1, 0, -1, nullptr), std::invalid_argument);
    EXPECT_THROW(pass(2, 3, 0, 1, nullptr), std::invalid_argument);
    EXPECT_THROW(pass(2, 1, 5, 1, nullptr), std::invalid_argument);
    EXPECT_THROW(pass(2, 1, 1, 1, other.data()), std::invalid_argument);
}

TEST(VectorLinePasses, FloatSamplesThatKeepTheReferencePasses)
{
    // Infinities, subnormals and extremes are among these samples and must not rule out the vector
    // passes.
    std::vector<float> v = randomSamples<float>(1001, 5);
    EXPECT_TRUE(vectorPassesExact(v.data(), v.size()));
    // An SSE2 register holds four floats, so these positions are the first and last lane of the
    // first group, a lane in the middle of the data, and the lone sample left over after 250
    // groups of four.
    for (size_t at : {size_t(0), size_t(3), size_t(517), size_t(1000)}) {
        for (float bad : {-0.0f, std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::signaling_NaN()}) {
            std::vector<float> w = v;
            w[at] = bad;
            EXPECT_FALSE(vectorPassesExact(w.data(), w.size())) << at << " " << bad;
        }
    }
    // The integer types have neither NaN nor a second zero, so even their extremes keep the vector
    // passes.
    const uint16_t u16[] = {0, 65535};
    EXPECT_TRUE(vectorPassesExact(u16, 2));
}

// The whole filter with the vector passes against the forced scalar paths,
// at every radius of the table and a few above it.
template <class T, bool IsMax>
void compareFilter(int w, int h, int firstRadius, int lastRadius, int radiusStep, unsigned seed)
{
    constexpr auto OP = IsMax ? &fmax<T> : &fmin<T>;
    // One set of work buffers serves both runs at all radii, so the vector run also meets what the
    // scalar run left there.
    WorkBuffers<T> buffers;
    for (int r = firstRadius; r <= lastRadius; r += radiusStep) {
        SCOPED_TRACE(r);
        const std::vector<T> src = randomSamples<T>(size_t(w) * h, seed + unsigned(r));
        std::vector<T> want = src, got = src;
        {
            // The braces end the scope before the second filter call; without them both runs would
            // take the scalar paths and the comparison would prove nothing.
            Simd::ScalarOnlyScope scalar;
            ASSERT_TRUE((applyCircle<T, OP>(buffers, w, h, want.data(), r, nullptr)));
        }
        ASSERT_TRUE((applyCircle<T, OP>(buffers, w, h, got.data(), r, nullptr)));
        ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(T)), 0);
    }
}

// The sanitizer builds sample the radii.
constexpr int kRadiusStride = Pelor::Test::sweepStride(7);

// Radii up to 260 go well beyond the sides of these buffers, so windows cut off on all sides are
// covered too. The two float sweeps start at 1 and 2 with a double stride: at a stride of 1 the
// maximum takes the odd radii and the minimum the even ones.
TEST(VectorCircleFilter, EqualsTheScalarFilterAtEveryRadius)
{
    compareFilter<uint8_t, true>(97, 61, 1, 260, kRadiusStride, 10);
    compareFilter<uint8_t, false>(61, 97, 1, 260, kRadiusStride, 20);
    compareFilter<uint16_t, true>(80, 80, 1, 260, 3 * kRadiusStride, 30);
    compareFilter<uint16_t, false>(80, 80, 2, 260, 3 * kRadiusStride, 40);
    compareFilter<float, true>(75, 66, 1, 260, 2 * kRadiusStride, 50);
    compareFilter<float, false>(66, 75, 2, 260, 2 * kRadiusStride, 60);
}

// With a needed rectangle the filter writes the whole filter's samples there
// and leaves the rest, with the vector and the scalar passes.
TEST(VectorCircleFilter, NeededRectangleGetsTheWholeFiltersSamples)
{
    const int w = 90, h = 70;
    const std::vector<uint16_t> src = randomSamples<uint16_t>(size_t(w) * h, 99);
    WorkBuffers<uint16_t> buffers;
    for (int r : {1, 2, 7, 8, 11, 26, 40}) {
        std::vector<uint16_t> whole = src;
        // Computed once without forcing the scalar paths and used as the expected result for both
        // modes.
        ASSERT_TRUE((applyCircle<uint16_t, fmax<uint16_t>>(buffers, w, h, whole.data(), r, nullptr)));
        // In turn: the whole buffer, a part of it, a rectangle that runs over the left, right and
        // bottom edges of the 90x70 image, and a single sample.
        for (const IRect needed : {IRect(0, 0, w, h), IRect(10, 5, 40, 66), IRect(-5, 60, 200, 80), IRect(3, 3, 4, 4)}) {
            for (bool scalar : {false, true}) {
                SCOPED_TRACE(testing::Message() << r << " " << needed.left << "," << needed.top << " " << scalar);
                Simd::setScalarOnly(scalar);
                std::vector<uint16_t> got = src;
                // The result is kept and checked after the flag is reset. An ASSERT around the
                // call would leave the function on failure with the scalar paths still forced for
                // the tests that follow.
                const bool done = applyCircle<uint16_t, fmax<uint16_t>>(buffers, w, h, got.data(), r, nullptr, &needed);
                Simd::setScalarOnly(false);
                ASSERT_TRUE(done);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ(got[size_t(y) * w + x], (needed.contains(x, y) ? whole : src)[size_t(y) * w + x])
                            << x << "," << y;
            }
        }
    }
}

TEST(VectorCircleFilter, EqualsTheScalarFilterOnLargeBuffers)
{
    // Radii 8 and 250 on a wide buffer, then 25 and 100 on a tall one.
    compareFilter<uint8_t, true>(1100, 300, 8, 250, 242, 70);
    compareFilter<float, false>(300, 1100, 25, 100, 75, 80);
}

// With negative zeros next to positive ones, or NaNs, the result depends on
// which operand of each comparison wins: such buffers keep the reference
// passes and give their results.
TEST(VectorCircleFilter, NaNsAndNegativeZerosGiveTheScalarResults)
{
    std::mt19937 rng(9);
    for (int r : {1, 3, 8, 11, 25, 60}) {
        for (bool nan : {false, true}) {
            std::vector<float> src(70 * 50);
            for (float& s : src) {
                const unsigned v = rng() % 16;
                // Of the 16 values, seven give positive zero, seven negative zero, and one each
                // gives 1 and -1. The two zeros compare equal, so nearly all comparisons are ties
                // and the sign bit of the result shows which operand was returned.
                s = v < 7 ? 0.0f : v < 14 ? -0.0f : v == 14 ? 1.0f : -1.0f;
            }
            // One NaN, at column 44 of row 17, well inside the image.
            if (nan)
                src[1234] = std::numeric_limits<float>::quiet_NaN();
            for (bool isMax : {true, false}) {
                std::vector<float> want = src, got = src;
                WorkBuffers<float> buffers;
                // Default arguments do not apply to a call through a function pointer, so the
                // calls below pass the null rectangle explicitly.
                auto apply = isMax ? &applyCircle<float, fmax<float>> : &applyCircle<float, fmin<float>>;
                {
                    Simd::ScalarOnlyScope scalar;
                    apply(buffers, 70, 50, want.data(), r, nullptr, nullptr);
                }
                apply(buffers, 70, 50, got.data(), r, nullptr, nullptr);
                // A comparison by value would accept a zero of the wrong sign and reject a
                // matching NaN.
                ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0)
                    << r << " " << nan << " " << isMax;
            }
        }
    }
}

} // namespace

} // namespace VectorLinePassesTestFile
