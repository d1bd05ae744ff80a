// The invert kernels against the operation's scalar loop and an independent
// model, for every type combination.

#include "OperationKernelTestSupport.h"

#include "datastorage/processing/Invert.h"
#include "tests/datastorage/simd/ScalarSwitch.h"

namespace Pelor::DataStorage::KernelTest {
namespace {

// Full scale minus the source in the source's precision, then converted.
Modelled invertModel(int t0, const Sample* in, bool vectorPath)
{
    // The returned work sample is the complement still in the source's type, and result is that
    // sample converted to t0.
    Modelled m;
    // Copying the whole sample keeps the source's code, which convertTo needs. A U16 source of
    // 32767 becomes 32768 here and is narrowed to 128 only by the conversion to U8.
    m.work = in[0];
    if (in[0].code == F)
        m.work.value = 1.0f - in[0].value;
    else
        m.work.level = uint32_t(fullOf(in[0].code)) - in[0].level;
    bool tie = false;
    m.result = convertTo(t0, m.work, vectorPath, &tie);
    // One conversion is made per sample, so at most one tie can be reported.
    m.ties = tie ? 1 : 0;
    return m;
}

TEST(InvertKernels, EveryTypeCombinationMatchesTheScalarLoopAndTheModel)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    // The seed goes up by one per combination, so no two share one and a failing pair can be
    // repeated.
    uint32_t seed = 200;
    for (int t0 : kCodes)
        for (int t1 : kCodes) {
            BaseDataProcessing::ptr_t op = createDataProcessing_invert(t0, t1);
            ASSERT_TRUE(op);
            checkOperation(
                *op, t0, {t1}, [t0](const Sample* in, bool vectorPath) { return invertModel(t0, in, vectorPath); },
                seed++, "invert (" + std::to_string(t0) + ", " + std::to_string(t1) + ")");
        }
}

// Runs the real operation on a block filled with x and returns one sample of the result, so the
// expected values below go through process() and not through the model.
Sample invertOf(int t0, Sample x)
{
    BaseDataProcessing::ptr_t op = createDataProcessing_invert(t0, x.code);
    const int size[2] = {16, 2};
    std::vector<Buffer> in;
    in.emplace_back(x.code, size, false);
    for (int i = 0; i < in[0].elements(); ++i)
        in[0].set(i, x);
    Buffer dst(t0, size, false);
    runProcess(*op, dst, in, size);
    // Rows lie 64 elements apart, so 64 + 15 is the last sample of the second row. Equal corners
    // show that both rows were processed.
    EXPECT_TRUE(sameSample(dst.get(0), dst.get(64 + 15)));
    return dst.get(0);
}

TEST(InvertKernels, WorkedValues)
{
    EXPECT_EQ(invertOf(U8, level(U8, 0)).level, 255u);
    EXPECT_EQ(invertOf(U8, level(U8, 255)).level, 0u);
    EXPECT_EQ(invertOf(U8, level(U8, 100)).level, 155u);
    EXPECT_EQ(invertOf(U8, level(U16, 0)).level, 255u);
    EXPECT_EQ(invertOf(U8, level(U16, 65535)).level, 0u);
    EXPECT_EQ(invertOf(U8, level(U16, 32767)).level, 128u); // complement 32768
    // The complement 32767 is 127.498 steps of 257, just under the half, while 32768 in the case
    // above is 127.502.
    EXPECT_EQ(invertOf(U8, level(U16, 32768)).level, 127u);
    EXPECT_EQ(invertOf(U8, level(U16, 65407)).level, 0u);
    EXPECT_EQ(invertOf(U8, level(U16, 65406)).level, 1u); // complement 129
    // The complement is taken in 8 bits first: 255 - 1 = 254, then 254 x 257 = 65278.
    EXPECT_EQ(invertOf(U16, level(U8, 1)).level, 65278u);
    EXPECT_EQ(invertOf(U16, level(U8, 255)).level, 0u);
    EXPECT_EQ(invertOf(U16, level(U16, 1)).level, 65534u);
    EXPECT_EQ(invertOf(U8, real(0.0f)).level, 255u);
    EXPECT_EQ(invertOf(U8, real(1.0f)).level, 0u);
    EXPECT_EQ(invertOf(U8, real(0.5f)).level, 128u); // 127.5 to even
    EXPECT_EQ(invertOf(U8, real(std::nanf(""))).level, 0u);
    // 0.5 x 65535 = 32767.5, a tie that goes to the even 32768.
    EXPECT_EQ(invertOf(U16, real(0.5f)).level, 32768u);
    // Out of 0..1 the inverted value saturates instead of wrapping.
    EXPECT_EQ(invertOf(U8, real(1.5f)).level, 0u);
    EXPECT_EQ(invertOf(U8, real(-0.5f)).level, 255u);
    EXPECT_EQ(invertOf(U16, real(1.5f)).level, 0u);
    EXPECT_EQ(invertOf(F, level(U8, 0)).value, 1.0f);
    EXPECT_EQ(invertOf(F, level(U8, 255)).value, 0.0f);
    EXPECT_EQ(invertOf(F, level(U8, 1)).value, 254.0f * kInv255Bits);
    EXPECT_EQ(invertOf(F, level(U16, 0)).value, 1.0f);
    EXPECT_EQ(invertOf(F, real(0.25f)).value, 0.75f);
    // A float destination is not clamped, unlike the integer ones above.
    EXPECT_EQ(invertOf(F, real(1.5f)).value, -0.5f);
    EXPECT_TRUE(std::isnan(invertOf(F, real(std::nanf(""))).value));
    EXPECT_EQ(invertOf(F, real(std::numeric_limits<float>::infinity())).value,
              -std::numeric_limits<float>::infinity());
}

// The operation works in place: source and destination the same buffer.
TEST(InvertKernels, InPlaceGivesWhatTwoBuffersGive)
{
    std::mt19937 rng(5);
    for (int code : kCodes)
        for (bool offset : {false, true}) {
            const int size[2] = {48, 5};
            // One buffer has one element type, so only equal codes can run in place.
            BaseDataProcessing::ptr_t op = createDataProcessing_invert(code, code);
            std::vector<Buffer> in;
            in.emplace_back(code, size, offset);
            fillMixed(in[0], rng);
            Buffer apart(code, size, offset);
            // This run has to come first, because the in-place call below overwrites the source
            // samples.
            runProcess(*op, apart, in, size);
            op->process(in[0].data(), in[0].data(), size, 0);
            for (int i = 0; i < apart.elements(); ++i) {
                // Elements between the 48 processed columns and the next row are not compared.
                if (inPart(i, size)) {
                    ASSERT_TRUE(sameSample(in[0].get(i), apart.get(i))) << code << " element " << i;
                }
            }
        }
}

} // namespace
} // namespace Pelor::DataStorage::KernelTest
