// The vector kernels of the combiner blend modes: each mode against its
// scalar loop over every type combination (CombinerKernelSupport.h), the
// frame's zero-alpha carry, complement and rounding on worked values, and
// each mode's worked values.

#include "datastorage/blend/ColorBurnLinearBurn.h"
#include "datastorage/blend/ColorDodge.h"
#include "datastorage/blend/DarkenMultiply.h"
#include "datastorage/blend/LightenScreen.h"
#include "datastorage/blend/PlusBlend.h"
#include "tests/datastorage/simd/CombinerKernelSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>

// Names of this file, apart from those of the files it is compiled with.
namespace CombinerKernelTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::CombinerKernelTest;

// The first argument labels the mode, and the last names the same factory that the worked-value
// tests below reach through kDarken, kMultiply and the other Factory constants. Those tests
// therefore pin down the numbers of the operations that are compared here, so a new mode needs
// both a line here and a constant with worked values.
PELOR_COMBINER_KERNEL_TEST(Darken, internalFuncDarken, createDataProcessing_darken)
PELOR_COMBINER_KERNEL_TEST(Multiply, internalFuncMultiply, createDataProcessing_multiply)
PELOR_COMBINER_KERNEL_TEST(ColorBurn, internalFuncColorBurn, createDataProcessing_color_burn)
PELOR_COMBINER_KERNEL_TEST(Lighten, internalFuncLighten, createDataProcessing_lighten)
PELOR_COMBINER_KERNEL_TEST(Screen, internalFuncScreen, createDataProcessing_screen)
PELOR_COMBINER_KERNEL_TEST(ColorDodge, internalFuncColorDodge, createDataProcessing_color_dodge)
PELOR_COMBINER_KERNEL_TEST(Plus, internalFuncPlus, createDataProcessing_plus)

namespace {

// NaN compares unequal to everything, itself included, so results that may be NaN are tested with
// std::isnan or through bitsOf, not with a plain EXPECT_EQ.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
// Factor from an 8-bit sample to a float, given by its bits so that the expected values use
// exactly this single-precision number. 255 times it rounds to 1.0f, so a full sample becomes
// exactly 1.
const float kK8 = std::bit_cast<float>(0x3B808081u);

// One vector step of sixteen elements through the operation (the kernel
// path unless scalar is set); every lane gets the same inputs unless
// `lanes` gives its own.
template <int T0, int T1, int T3, int T4>
struct Step {
    // Backdrop colour and alpha share the type T1, while source colour and alpha have a type each.
    // All four arrays start at zero, and AllZeroAlphaStepCopiesTheBackdropBytes relies on that for
    // its alphas.
    std::array<Sample<T1>, 16> x1{}, a1{};
    std::array<Sample<T3>, 16> x2{};
    std::array<Sample<T4>, 16> a2{};

    void fill(Sample<T1> vx1, Sample<T1> va1, Sample<T3> vx2, Sample<T4> va2)
    {
        x1.fill(vx1);
        a1.fill(va1);
        x2.fill(vx2);
        a2.fill(va2);
    }

    std::array<Sample<T0>, 16> run(Factory create, float opacity, bool inverted, bool scalar = false) const
    {
        // T1 is passed twice because the factory takes separate types for backdrop colour and
        // backdrop alpha. Opacity and inverted are set on the finished object and must be in place
        // before process runs.
        BaseDataProcessing::ptr_t op = create(T0, T1, T1, T3, T4);
        op->setOpacity(opacity);
        // This static_cast is not checked at run time, so run may only be given factories whose
        // operation derives from CombinerOperation.
        static_cast<CombinerOperation&>(*op).inverted = inverted;
        std::array<Sample<T0>, 16> out{};
        // Sixteen elements in a single row: the arrays hold exactly that many, so a larger size
        // would read and write past their ends.
        const int size[2] = {16, 1};
        if (scalar) {
            // The scope object needs a name. An unnamed temporary would be destroyed at the end of
            // its own statement, before process runs, and the call would no longer be held to the
            // scalar path.
            Simd::ScalarOnlyScope scalarOnly;
            op->process(out.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
        } else {
            VectorPathScope vectorPath;
            op->process(out.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
        }
        return out;
    }
};

// The first lane of a step whose lanes all hold the same inputs.
template <int T0, int T1, int T3, int T4>
Sample<T0> one(Factory create, Sample<T1> x1, Sample<T1> a1, Sample<T3> x2, Sample<T4> a2, float opacity = 1.0f,
               bool inverted = false)
{
    Step<T0, T1, T3, T4> s;
    s.fill(x1, a1, x2, a2);
    const auto out = s.run(create, opacity, inverted);
    // Equal inputs must give equal results in every lane, so this also catches an error that
    // touches only some lanes. Bits are compared because NaN results would never compare equal and
    // 0.0 would pass for -0.0. It has to be EXPECT, as the ASSERT macros return without a value
    // and cannot stand in a function that returns one.
    for (int k = 1; k < 16; ++k)
        EXPECT_EQ(bitsOf(out[k]), bitsOf(out[0])) << "lane " << k;
    return out[0];
}

const Factory kDarken = &createDataProcessing_darken;

} // namespace

// ---------------------------------------------------------------------------
// The frame

TEST(CombinerKernelFrame, ZeroAlphaLanesCarryTheBackdropAndTheOthersBlend)
{
    Step<-1, -1, -1, -1> s;
    s.fill(0, 255, 0, 255);
    for (int k = 0; k < 16; ++k) {
        // The backdrop runs from 3 in lane 0 to 153 in lane 15 and stays below the source's 200.
        // Plain darken therefore expects the backdrop in blended and carried lanes alike, and it
        // is the inverted run that separates them: lane 1 gives 200, lane 5 keeps 53.
        s.x1[k] = uint8_t(10 * k + 3);
        s.x2[k] = 200;
    }
    // Each group of four lanes gets one zero-alpha lane, at a different position within its group,
    // so a mask applied to the wrong lane or to a whole group shows up. Both alphas must be zero,
    // since with only one of them zero the other layer would show through.
    for (int k : {0, 5, 10, 15}) {
        s.a1[k] = 0;
        s.a2[k] = 0;
    }
    for (const bool inverted : {false, true}) {
        const auto out = s.run(kDarken, 1.0f, inverted);
        for (int k = 0; k < 16; ++k) {
            const int x1 = 10 * k + 3;
            const bool carried = k % 5 == 0;
            // Opaque darken keeps the darker colour, inverted the lighter.
            const int blended = inverted ? std::max(x1, 200) : std::min(x1, 200);
            EXPECT_EQ(out[k], carried ? x1 : blended) << "lane " << k << (inverted ? " inverted" : "");
        }
    }
}

TEST(CombinerKernelFrame, AllZeroAlphaStepCopiesTheBackdropBytes)
{
    // Both alpha arrays keep their initial zeros here. The backdrop 17 k spans 0 to 255, and the
    // source colour 99 is not a multiple of 17, so it cannot pass for a carried value.
    Step<-1, -1, -1, -1> s;
    for (int k = 0; k < 16; ++k)
        s.x1[k] = uint8_t(17 * k);
    s.x2.fill(99);
    for (const bool inverted : {false, true}) {
        const auto out = s.run(kDarken, 1.0f, inverted);
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(out[k], 17 * k);
    }
    // Opacity 0 with a1 = 0 is zero-alpha too.
    s.a2.fill(255);
    // The source alpha is 255 now, but opacity 0 scales it to nothing, and with a1 still zero the
    // result alpha is zero again.
    const auto out = s.run(kDarken, 0.0f, false);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(out[k], 17 * k);
}

TEST(CombinerKernelFrame, BackdropCarriedAcrossTypes)
{
    // 16 to 8 bits: floor((x + 128) / 257), the nearest of x 255 / 65535;
    // inverted 255 - floor((65663 - x) / 257), the same nearest.
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 128, 0, 0, 0)), 0);
    // 129 is the first value to reach 1: (129 + 128) / 257 is exactly 1, while 128 gives 256 /
    // 257, which floors to 0. At the top end 65406 gives 65534 / 257, floored to 254, and 65407
    // gives exactly 255.
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 129, 0, 0, 0)), 1);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 130, 0, 0, 0)), 1);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 65406, 0, 0, 0)), 254);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 65407, 0, 0, 0)), 255);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 128, 0, 0, 0, 1.0f, true)), 0);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 129, 0, 0, 0, 1.0f, true)), 1);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 65406, 0, 0, 0, 1.0f, true)), 254);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 65407, 0, 0, 0, 1.0f, true)), 255);
    // 8 to 16 bits: x 257 either way.
    EXPECT_EQ((one<-2, -1, -1, -1>(kDarken, 1, 0, 0, 0)), 257);
    EXPECT_EQ((one<-2, -1, -1, -1>(kDarken, 255, 0, 0, 0, 1.0f, true)), 65535);
    EXPECT_EQ((one<-2, -1, -1, -1>(kDarken, 77, 0, 0, 0, 1.0f, true)), 19789);
    // Float to integers rounds an exact half up, as the scalar loop does
    // (floatToInt): 127.5 gives 128, inverted 255 - 128; 100.5 (x 255 of the
    // float 0x3EC9C9CA) gives 101, where ties to even would give 100, and
    // inverted 255 - round(154.5) = 100; at 16 bits 1000.5 (0x3C7A20FA) gives
    // 1001, inverted 65535 - round(64534.5) = 1000.
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, std::bit_cast<float>(0x3EC9C9CAu), 0.0f, 0, 0)), 101);
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, std::bit_cast<float>(0x3EC9C9CAu), 0.0f, 0, 0, 1.0f, true)), 100);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, std::bit_cast<float>(0x3C7A20FAu), 0.0f, 0, 0)), 1001);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, std::bit_cast<float>(0x3C7A20FAu), 0.0f, 0, 0, 1.0f, true)), 1000);
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, 0.5f, 0.0f, 0, 0)), 128);
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, 0.5f, 0.0f, 0, 0, 1.0f, true)), 127);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, 0.5f, 0.0f, 0, 0)), 32768);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, 0.5f, 0.0f, 0, 0, 1.0f, true)), 32767);
    // In single precision 0.1f x 65535 rounds to exactly 6553.5 and goes up to 6554. Inverted, the
    // complement scales to 58981.5, which goes up to 58982, and 65535 - 58982 = 6553. Since halves
    // go up before the complement is taken back, the two directions differ by one at a tie.
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, 0.1f, 0.0f, 0, 0)), 6554);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, 0.1f, 0.0f, 0, 0, 1.0f, true)), 6553);
    // Out-of-range floats saturate (never wrap) and NaN gives 0.
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, 1.5f, 0.0f, 0, 0)), 255);
    // -0.002 scales to -0.51, which rounds to -1. Stored without a limit in eight bits that would
    // become 255, so black would turn into white.
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, -0.002f, 0.0f, 0, 0)), 0);
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, kNaN, 0.0f, 0, 0)), 0);
    // The NaN becomes 0 first and the complement is taken afterwards, hence full scale and not 0.
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, kNaN, 0.0f, 0, 0, 1.0f, true)), 255);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, 1.5f, 0.0f, 0, 0)), 65535);
    // 8 bits to float: x k8; inverted 1 - (255 - x) k8.
    EXPECT_EQ(bitsOf(one<-3, -1, -1, -1>(kDarken, 1, 0, 0, 0)), bitsOf(kK8));
    EXPECT_EQ(bitsOf(one<-3, -1, -1, -1>(kDarken, 1, 0, 0, 0, 1.0f, true)), bitsOf(1.0f - 254.0f * kK8));
    // The inverted carry does not return kK8, about 0.0039215689. 254 kK8 lies just below 1, where
    // floats are 2^-24 apart, and the subtraction from 1 exposes that rounding. Hence the bit
    // comparison above with the same expression.
    EXPECT_FLOAT_EQ(1.0f - 254.0f * kK8, 0.0039215088f);
    // Float to float: bit for bit, NaN too; inverted 1 - (1 - x).
    EXPECT_TRUE(std::isnan(one<-3, -3, -1, -1>(kDarken, kNaN, 0.0f, 0, 0)));
    // 1 - 1e-9f rounds to 1, so taking the complement twice loses the value entirely, whereas 0.5
    // survives because both subtractions are exact.
    EXPECT_EQ((one<-3, -3, -1, -1>(kDarken, 1e-9f, 0.0f, 0, 0, 1.0f, true)), 0.0f);
    EXPECT_EQ((one<-3, -3, -1, -1>(kDarken, 0.5f, 0.0f, 0, 0, 1.0f, true)), 0.5f);
    // 0.1f is 13421773 x 2^-27, but its complement can only hold multiples of 2^-24. The way back
    // gives 1677722 x 2^-24 = 13421776 x 2^-27, three float steps higher. A shortcut that copied
    // the backdrop in the inverted case would miss these three.
    EXPECT_EQ(bitsOf(one<-3, -3, -1, -1>(kDarken, 0.1f, 0.0f, 0, 0, 1.0f, true)), bitsOf(0.1f) + 3);
    // A result alpha of -0.0 is zero.
    EXPECT_EQ((one<-1, -3, -1, -3>(kDarken, 0.25f, -0.0f, 0, 0.0f)), 64);
}

TEST(CombinerKernelFrame, ExactHalvesRoundUpInTheKernelAsInTheScalarLoop)
{
    // Over a transparent backdrop under an opaque source the result is the
    // source colour: a float 2.5 / 255 scales to exactly 2.5, 3 on both
    // paths (to even it would be 2).
    Step<-1, -1, -3, -1> s;
    s.fill(0, 0, 2.5f / 255.0f, 255);
    // Makes sure that the input really is a tie after the single-precision division and
    // multiplication. Otherwise the two checks below would pass without testing how halves are
    // rounded.
    ASSERT_EQ((2.5f / 255.0f) * 255.0f, 2.5f);
    EXPECT_EQ(s.run(kDarken, 1.0f, false)[0], 3);
    EXPECT_EQ(s.run(kDarken, 1.0f, false, true)[0], 3);
}

TEST(CombinerKernelFrame, NonFiniteSamplesStoreWhatTheScalarLoopStores)
{
    // A NaN numerator is divided like any other and stores 0 (inverted full
    // scale), on both paths; a NaN alpha is not zero-alpha.
    for (const bool inverted : {false, true}) {
        Step<-1, -3, -3, -3> s;
        s.fill(0.5f, 1.0f, kNaN, 1.0f);
        // Lane 3 adds a NaN alpha to the NaN source colour that all lanes have. If it were taken
        // for zero-alpha, the backdrop 0.5 would be carried and the lane would store 128, or 127
        // inverted.
        s.a1[3] = kNaN;
        s.x1[7] = std::numeric_limits<float>::infinity();
        const auto kernel = s.run(kDarken, 1.0f, inverted);
        const auto scalar = s.run(kDarken, 1.0f, inverted, true);
        for (int k = 0; k < 16; ++k) {
            EXPECT_EQ(kernel[k], scalar[k]) << k;
            EXPECT_EQ(kernel[k], inverted ? 255 : 0) << k;
        }
    }
}

TEST(CombinerKernelFrame, EmptySizesWriteNothing)
{
    // Zero and negative values are tried for both width and height. The inputs are all zero and
    // the destination holds 0x5A, so even a carried element would be noticed as a 0.
    for (const auto& size : {std::array<int, 2>{16, 0}, {16, -3}, {0, 4}, {-16, 1}}) {
        std::array<uint8_t, 64> dst;
        dst.fill(0x5A);
        const std::array<uint8_t, 64> in{};
        // The kernel is called directly, without an operation object. It takes five sample types,
        // one for each plane, and the opacity stands before the source alpha, unlike the plane
        // order of process.
        Simd::DarkenFn::apply<-1, -1, -1, -1, -1>(size.data(), false, dst.data(), in.data(), in.data(), in.data(),
                                                   1.0f, in.data());
        for (uint8_t v : dst)
            EXPECT_EQ(v, 0x5A);
    }
}

TEST(CombinerKernelFrame, RowsLieSixtyFourSamplesApartInEveryPlane)
{
    // 32 x 3, 8-bit result, float backdrop, 16-bit source colour.
    std::vector<uint8_t> dst(3 * 64, 0x33);
    // The distance of 64 counts samples, not bytes: a row takes 64 bytes in the result, 256 in the
    // float planes and 128 in the 16-bit ones. A distance computed in bytes for one type would
    // read the wrong row in another.
    std::vector<float> x1(3 * 64), a1(3 * 64, 1.0f);
    std::vector<uint16_t> x2(3 * 64), a2(3 * 64, 65535);
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 64; ++i) {
            // Each row has its own value, 0.25, 0.5 or 0.75, against a full source, so opaque
            // darken returns the backdrop: 64, 128 and 191. A result taken from a neighbouring row
            // is therefore visible.
            x1[64 * r + i] = float(r + 1) / 4.0f;
            x2[64 * r + i] = 65535;
        }
    }
    const int size[2] = {32, 3};
    Simd::DarkenFn::apply<-1, -3, -3, -2, -2>(size, false, dst.data(), x1.data(), a1.data(), x2.data(), 1.0f,
                                              a2.data());
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 64; ++i) {
            // Only the first 32 of the 64 samples belong to the image. The rest must keep 0x33
            // (51), which differs from all three row values, so a write beyond the width is
            // caught.
            const int want = i < 32 ? Simd::floatTo8(float(r + 1) / 4.0f) : 0x33;
            EXPECT_EQ(dst[64 * r + i], want) << r << " " << i;
        }
    }
}

// ---------------------------------------------------------------------------
// Darken

TEST(CombinerKernels, DarkenWorkedValues)
{
    // Partial alphas, 8-bit throughout.
    EXPECT_EQ((one<-1, -1, -1, -1>(kDarken, 200, 255, 100, 128)), 150);
    EXPECT_EQ((one<-1, -1, -1, -1>(kDarken, 200, 128, 100, 255)), 100);
    // With opacity 0.5 the source alpha is 0.5 and the backdrop alpha 128 / 255 = 0.502. The
    // backdrop alone weighs 0.251, the source alone 0.249 and the overlap 0.251, so the sum is
    // 25.1 + 49.8 + 25.1 = 100. Divided by the result alpha 0.751 this is 133.2.
    EXPECT_EQ((one<-1, -1, -1, -1>(kDarken, 100, 128, 200, 255, 0.5f)), 133);
    // Opaque: the darker colour, converted; inverted the lighter.
    EXPECT_EQ((one<-2, -1, -1, -1>(kDarken, 77, 255, 200, 255)), 77 * 257);
    EXPECT_EQ((one<-1, -2, -2, -2>(kDarken, 40000, 65535, 50000, 65535)), 156); // 40000 / 257 = 155.6
    EXPECT_EQ((one<-2, -1, -2, -1>(kDarken, 100, 255, 30000, 255)), 25700);
    EXPECT_EQ((one<-2, -1, -2, -1>(kDarken, 100, 255, 20000, 255)), 20000);
    EXPECT_EQ((one<-1, -1, -1, -1>(kDarken, 100, 255, 200, 255, 1.0f, true)), 200);
    EXPECT_EQ((one<-2, -2, -2, -2>(kDarken, 40000, 65535, 30000, 65535, 1.0f, true)), 40000);
    // Both colours full: exactly full for alphas that are not both zero.
    EXPECT_EQ((one<-1, -1, -1, -1>(kDarken, 255, 3, 255, 1)), 255);
    EXPECT_EQ((one<-2, -1, -1, -1>(kDarken, 255, 3, 255, 1, 0.3f)), 65535);
    // One layer alone shows through.
    EXPECT_EQ((one<-1, -1, -1, -1>(kDarken, 123, 200, 7, 0)), 123);
    EXPECT_EQ((one<-1, -1, -1, -1>(kDarken, 123, 0, 7, 90)), 7);
}

TEST(CombinerKernels, DarkenOver8BitOpaquePairsIsTheMinimum)
{
    Step<-1, -1, -1, -1> s;
    s.a1.fill(255);
    s.a2.fill(255);
    // 256 backdrops by 16 steps of 16 consecutive source values cover all 65536 colour pairs, in
    // both directions. ASSERT ends the test at the first mismatch instead of reporting thousands.
    for (int x1 = 0; x1 < 256; ++x1) {
        for (int x2 = 0; x2 < 256; x2 += 16) {
            s.x1.fill(uint8_t(x1));
            for (int k = 0; k < 16; ++k)
                s.x2[k] = uint8_t(x2 + k);
            const auto out = s.run(kDarken, 1.0f, false);
            const auto inv = s.run(kDarken, 1.0f, true);
            for (int k = 0; k < 16; ++k) {
                ASSERT_EQ(out[k], std::min(x1, x2 + k));
                ASSERT_EQ(inv[k], std::max(x1, x2 + k));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Worked values of the other modes (opaque: both alphas at full scale,
// opacity 1)

namespace {

const Factory kMultiply = &createDataProcessing_multiply;
const Factory kColorBurn = &createDataProcessing_color_burn;
const Factory kLighten = &createDataProcessing_lighten;
const Factory kScreen = &createDataProcessing_screen;
const Factory kColorDodge = &createDataProcessing_color_dodge;
const Factory kPlus = &createDataProcessing_plus;

// 8-bit samples throughout into T0.
template <int T0>
Sample<T0> from8(Factory f, int x1, int a1, int x2, int a2, float opacity = 1.0f, bool inverted = false)
{
    // The int parameters save the callers the casts, but values outside 0 to 255 would wrap here
    // unnoticed. With a single template argument, from8 can stand in EXPECT_EQ without the extra
    // parentheses that the commas in one<...> require.
    return one<T0, -1, -1, -1>(f, uint8_t(x1), uint8_t(a1), uint8_t(x2), uint8_t(a2), opacity, inverted);
}

Sample<-2> all16(Factory f, int x1, int a1, int x2, int a2, float opacity = 1.0f, bool inverted = false)
{
    return one<-2, -2, -2, -2>(f, uint16_t(x1), uint16_t(a1), uint16_t(x2), uint16_t(a2), opacity, inverted);
}

float allFloat(Factory f, float x1, float a1, float x2, float a2, float opacity = 1.0f, bool inverted = false)
{
    return one<-3, -3, -3, -3>(f, x1, a1, x2, a2, opacity, inverted);
}

} // namespace

TEST(CombinerKernels, MultiplyWorkedValues)
{
    EXPECT_EQ(from8<-1>(kMultiply, 128, 255, 128, 255), 64);
    EXPECT_EQ(from8<-1>(kMultiply, 100, 255, 200, 255), 78);
    // Inverted, the colours are complemented, multiplied and complemented back: 127 x 127 / 255 =
    // 63.25 and 255 - 63 = 192.
    EXPECT_EQ(from8<-1>(kMultiply, 128, 255, 128, 255, 1.0f, true), 192);
    EXPECT_EQ(from8<-1>(kMultiply, 100, 255, 200, 255, 1.0f, true), 222);
    EXPECT_EQ(all16(kMultiply, 32768, 65535, 32768, 65535), 16384);
    EXPECT_EQ(all16(kMultiply, 16384, 65535, 49152, 65535), 12288);
    EXPECT_EQ(all16(kMultiply, 65535, 65535, 65535, 65535), 65535);
    EXPECT_EQ(all16(kMultiply, 65535, 65535, 0, 65535), 0);
    EXPECT_EQ(all16(kMultiply, 32768, 65535, 32768, 65535, 1.0f, true), 49152);
    EXPECT_EQ(all16(kMultiply, 16384, 65535, 49152, 65535, 1.0f, true), 53248);
    EXPECT_EQ(allFloat(kMultiply, 0.5f, 1.0f, 0.5f, 1.0f), 0.25f);
    EXPECT_EQ(allFloat(kMultiply, 0.25f, 1.0f, 0.8f, 1.0f), 0.2f);
    EXPECT_EQ(allFloat(kMultiply, 1.0f, 1.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_EQ(allFloat(kMultiply, 1.0f, 1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(allFloat(kMultiply, 0.5f, 1.0f, 0.5f, 1.0f, 1.0f, true), 0.75f);
    EXPECT_EQ(allFloat(kMultiply, 0.25f, 1.0f, 0.8f, 1.0f, 1.0f, true), 0.85f);
    // White over white falls just short of 1 in a float result.
    EXPECT_EQ(allFloat(kMultiply, 1.0f, 0.75f, 1.0f, 0.1f), 1.0f - 3.0f * 0x1p-24f);
    // Here the weights are exact in binary, so the quotient is exactly 1. An alpha of 0.1, as
    // above, makes them round.
    EXPECT_EQ(allFloat(kMultiply, 1.0f, 1.0f, 1.0f, 0.5f), 1.0f);
    EXPECT_EQ(from8<-1>(kMultiply, 200, 255, 100, 128), 139);
    EXPECT_EQ(from8<-1>(kMultiply, 200, 128, 100, 255), 89);
    EXPECT_EQ(from8<-1>(kMultiply, 100, 128, 200, 255, 0.5f), 126);
    EXPECT_FLOAT_EQ(allFloat(kMultiply, 0.4f, 0.5f, 0.6f, 0.5f), 0.413333327f);
    // The grouping of the numerator shows in 16-bit results.
    EXPECT_EQ(from8<-2>(kMultiply, 93, 77, 200, 180), 39569);
    EXPECT_EQ(from8<-2>(kMultiply, 104, 200, 237, 100), 29387);
    EXPECT_EQ(from8<-1>(kMultiply, 93, 77, 200, 180), 154);
    EXPECT_EQ(from8<-1>(kMultiply, 104, 200, 237, 100), 114);
    // A 16-bit backdrop through the blended path and through the carry.
    EXPECT_EQ((one<-1, -2, -1, -1>(kMultiply, 45361, 65535, 0, 0)), 177);
    EXPECT_EQ((one<-1, -2, -1, -1>(kMultiply, 45361, 0, 0, 0)), 177);
    // 32767.5 rounds up (to 32768, which is even too).
    EXPECT_EQ((one<-2, -2, -2, -1>(kMultiply, 65535, 65535, 0, 255, 0.5f)), 32768);
}

TEST(CombinerKernels, ColorBurnWorkedValues)
{
    for (int x1 = 0; x1 < 255; x1 += 17)
        EXPECT_EQ(from8<-1>(kColorBurn, x1, 255, 0, 255), 0) << x1;
    EXPECT_EQ(from8<-1>(kColorBurn, 255, 255, 0, 255), 255);
    for (int x2 = 0; x2 < 256; x2 += 15) {
        EXPECT_EQ(from8<-1>(kColorBurn, 255, 255, x2, 255), 255) << x2;
        // Inverted, a backdrop of 0 becomes full, and a full backdrop stays full whatever the
        // source, so the complement is 0 again. This is why the inverted check on a full source
        // further down leaves out backdrop 0, which has its own line after the loop.
        EXPECT_EQ(from8<-1>(kColorBurn, 0, 255, x2, 255, 1.0f, true), 0) << x2;
        if (x2 > 0) {
            EXPECT_EQ(from8<-1>(kColorBurn, 0, 255, x2, 255), 0) << x2;
        }
        EXPECT_EQ(from8<-1>(kColorBurn, x2, 255, 255, 255), x2) << x2;
        EXPECT_EQ(from8<-1>(kColorBurn, x2, 200, 90, 0), x2) << x2;
        EXPECT_EQ(from8<-1>(kColorBurn, x2, 200, 90, 30, 0.0f), x2) << x2;
        if (x2 > 0) {
            EXPECT_EQ(from8<-1>(kColorBurn, x2, 255, 255, 255, 1.0f, true), 255) << x2;
        }
    }
    EXPECT_EQ(from8<-1>(kColorBurn, 0, 255, 255, 255, 1.0f, true), 0);
    // 1 - (127 / 255) / (128 / 255) = 1 / 128, which scales to 1.99. At 16 bits the same colours
    // give 511.99, hence the 512 below.
    EXPECT_EQ(from8<-1>(kColorBurn, 128, 255, 128, 255), 2);
    EXPECT_EQ(from8<-1>(kColorBurn, 200, 128, 100, 200, 0.75f), 131);
    EXPECT_EQ(from8<-1>(kColorBurn, 13, 0, 77, 90), 77);
    EXPECT_EQ(all16(kColorBurn, 32768, 65535, 32768, 65535), 2);
    EXPECT_EQ(all16(kColorBurn, 40000, 65535, 40000, 65535, 0.5f), 31850);
    // The same fractions as the 8-bit case 200, 128, 100, 200, each times 257, so the result has
    // to match the 16-bit result from 8-bit samples below.
    EXPECT_EQ(all16(kColorBurn, 51400, 32896, 25700, 51400, 0.75f), 33790);
    EXPECT_EQ(from8<-2>(kColorBurn, 128, 255, 128, 255), 512);
    EXPECT_EQ(from8<-2>(kColorBurn, 200, 128, 100, 200, 0.75f), 33790);
    EXPECT_EQ(from8<-2>(kColorBurn, 255, 255, 0, 255), 65535);
    EXPECT_EQ(from8<-2>(kColorBurn, 91, 255, 255, 255), 91 * 257);
    EXPECT_EQ((one<-2, -2, -2, -3>(kColorBurn, 65535, 65535, 0, 1.0f)), 65535);
    // Over a black source the burn jumps from full to 0 just below a full backdrop. So 65535 must
    // convert to exactly 1 and 65534 must stay below it, or this case would give 65535.
    EXPECT_EQ((one<-2, -2, -2, -3>(kColorBurn, 65534, 65535, 0, 1.0f)), 0);
    EXPECT_EQ(allFloat(kColorBurn, 1.0f, 1.0f, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(allFloat(kColorBurn, 0.5f, 1.0f, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(allFloat(kColorBurn, 0.75f, 1.0f, 0.5f, 1.0f), 0.5f);
    EXPECT_EQ(allFloat(kColorBurn, 0.5f, 1.0f, 0.25f, 1.0f), 0.0f);
    EXPECT_EQ(allFloat(kColorBurn, 0.75f, 1.0f, 0.5f, 1.0f, 1.0f, true), 1.0f);
    EXPECT_FLOAT_EQ(allFloat(kColorBurn, 0.5f, 1.0f, 0.25f, 1.0f, 1.0f, true), 0.6666667f);
    EXPECT_EQ(allFloat(kColorBurn, 0.75f, 0.5f, 0.5f, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(allFloat(kColorBurn, 1.0f, 0.5f, 0.0f, 0.5f), 0.6666667f);
    // At 0.99 the overlap burns to 0 and only the backdrop's own share is left: 0.99 x 0.25 / 0.75
    // = 0.33. At exactly 1 the overlap adds another 0.25, which gives 0.5 / 0.75 = 0.667.
    EXPECT_FLOAT_EQ(allFloat(kColorBurn, 0.99f, 0.5f, 0.0f, 0.5f), 0.33000001f);
    // A float backdrop above 1 burns to the full value.
    EXPECT_EQ(allFloat(kColorBurn, 2.0f, 1.0f, 0.5f, 1.0f), 1.0f);
    EXPECT_EQ((one<-2, -3, -3, -3>(kColorBurn, 0.75f, 1.0f, 0.5f, 1.0f)), 32768);
    EXPECT_EQ((one<-2, -3, -3, -3>(kColorBurn, 0.25f, 1.0f, 0.5f, 1.0f, 1.0f, true)), 32767);
    EXPECT_EQ((one<-2, -3, -3, -3>(kColorBurn, 0.5f, 1.0f, 0.25f, 1.0f)), 0);
    EXPECT_EQ((one<-2, -3, -3, -3>(kColorBurn, 0.5f, 1.0f, 0.25f, 1.0f, 1.0f, true)), 43690);
    EXPECT_EQ((one<-2, -3, -3, -3>(kColorBurn, 1.0f, 1.0f, 0.0f, 1.0f)), 65535);
    EXPECT_EQ((one<-2, -3, -3, -3>(kColorBurn, 0.99999994f, 1.0f, 0.0f, 1.0f)), 0);
    EXPECT_EQ((one<-2, -3, -3, -3>(kColorBurn, 1.0f, 0.5f, 0.0f, 0.5f)), 43690);
    EXPECT_EQ((one<-2, -3, -3, -3>(kColorBurn, 0.99f, 0.5f, 0.0f, 0.5f)), 21627);
}

TEST(CombinerKernels, LightenWorkedValues)
{
    EXPECT_EQ(from8<-1>(kLighten, 0, 255, 255, 128), 128);
    EXPECT_EQ(from8<-1>(kLighten, 200, 128, 100, 128), 167);
    EXPECT_EQ(from8<-1>(kLighten, 255, 255, 255, 255), 255);
    EXPECT_EQ(from8<-1>(kLighten, 70, 200, 9, 0), 70);
    EXPECT_EQ(from8<-1>(kLighten, 70, 0, 9, 31), 9);
    EXPECT_EQ(from8<-2>(kLighten, 200, 128, 100, 128), 42856);
    EXPECT_EQ(from8<-2>(kLighten, 0, 255, 255, 128), 32896);
    EXPECT_EQ(all16(kLighten, 40000, 65535, 30000, 65535), 40000);
    EXPECT_EQ(all16(kLighten, 40000, 65535, 30000, 65535, 1.0f, true), 30000);
    EXPECT_EQ(from8<-3>(kLighten, 255, 255, 255, 128), 1.0f);
    // The rounded weights fall one part in 2^23 short of 1 with these small alphas. The 8-bit
    // result on the next line rounds that away.
    EXPECT_EQ(from8<-3>(kLighten, 255, 2, 255, 3), 0.99999988f);
    EXPECT_EQ(from8<-1>(kLighten, 255, 2, 255, 3), 255);
    Step<-1, -1, -1, -1> s;
    s.a1.fill(255);
    s.a2.fill(255);
    // Steps of 3 still reach both ends, as 255 is a multiple of 3.
    for (int x1 = 0; x1 < 256; x1 += 3) {
        s.x1.fill(uint8_t(x1));
        for (int x2 = 0; x2 < 256; x2 += 16) {
            for (int k = 0; k < 16; ++k)
                s.x2[k] = uint8_t(x2 + k);
            const auto out = s.run(kLighten, 1.0f, false);
            const auto inv = s.run(kLighten, 1.0f, true);
            for (int k = 0; k < 16; ++k) {
                ASSERT_EQ(out[k], std::max(x1, x2 + k));
                ASSERT_EQ(inv[k], std::min(x1, x2 + k));
            }
        }
    }
}

TEST(CombinerKernels, ScreenWorkedValues)
{
    Step<-1, -1, -1, -1> s;
    s.a1.fill(255);
    s.a2.fill(255);
    for (int x1 = 0; x1 < 256; ++x1) {
        s.x1.fill(uint8_t(x1));
        for (int x2 = 0; x2 < 256; x2 += 16) {
            for (int k = 0; k < 16; ++k)
                s.x2[k] = uint8_t(x2 + k);
            const auto out = s.run(kScreen, 1.0f, false);
            const auto inv = s.run(kScreen, 1.0f, true);
            for (int k = 0; k < 16; ++k) {
                const int b = x2 + k;
                // No pair is a tie: 255 is odd.
                ASSERT_EQ(out[k], std::lround(x1 + b - x1 * b / 255.0)) << x1 << " " << b;
                // The screen of two complements, complemented back, is the plain product: 1 - (1 -
                // x1)(1 - x2) becomes x1 x2. With 64 and 64 that is 16.06, stored as 16. A tie
                // would need 2 x1 b to be an odd multiple of 255, which an even number cannot be,
                // so the halfway rule of lround does not matter.
                ASSERT_EQ(inv[k], std::lround(x1 * b / 255.0)) << x1 << " " << b;
            }
        }
    }
    EXPECT_EQ(from8<-1>(kScreen, 128, 255, 128, 255), 192);
    EXPECT_EQ(from8<-1>(kScreen, 64, 255, 64, 255, 1.0f, true), 16);
    EXPECT_EQ(from8<-1>(kScreen, 255, 3, 255, 3), 255);
    EXPECT_EQ(from8<-1>(kScreen, 255, 1, 255, 1, 0.3f), 255);
    EXPECT_EQ(from8<-2>(kScreen, 255, 3, 255, 3), 65535);
    EXPECT_EQ(from8<-3>(kScreen, 255, 1, 255, 1, 0.3f), 1.0f);
    EXPECT_EQ(from8<-1>(kScreen, 200, 128, 100, 128), 174);
    EXPECT_EQ(from8<-1>(kScreen, 100, 128, 50, 64, 0.5f), 98);
    EXPECT_EQ(from8<-2>(kScreen, 200, 128, 100, 128), 44713);
    EXPECT_EQ(from8<-2>(kScreen, 200, 128, 100, 128, 1.0f, true), 32387);
    EXPECT_EQ(from8<-2>(kScreen, 128, 255, 128, 255), 49279);
    EXPECT_EQ(from8<-2>(kScreen, 100, 255, 100, 255), 41322);
    EXPECT_EQ(from8<-2>(kScreen, 100, 255, 100, 255, 1.0f, true), 10078);
    EXPECT_EQ(all16(kScreen, 40000, 65535, 30000, 65535), 51689);
    EXPECT_EQ(all16(kScreen, 40000, 65535, 30000, 65535, 1.0f, true), 18311);
    EXPECT_EQ((one<-2, -3, -3, -3>(kScreen, 0.5f, 1.0f, 0.5f, 1.0f)), 49151);
    EXPECT_FLOAT_EQ(from8<-3>(kScreen, 128, 255, 128, 255), 0.75195694f);
}

TEST(CombinerKernels, ColorDodgeWorkedValues)
{
    // A black backdrop wins over a full source, although the next line shows that a full source
    // lifts any other backdrop to 255. The test for black therefore has to take precedence.
    EXPECT_EQ(from8<-1>(kColorDodge, 0, 255, 255, 255), 0);
    EXPECT_EQ(from8<-1>(kColorDodge, 100, 255, 255, 255), 255);
    EXPECT_EQ(from8<-1>(kColorDodge, 100, 255, 0, 255), 100);
    EXPECT_EQ(from8<-1>(kColorDodge, 255, 255, 10, 255), 255);
    EXPECT_EQ(from8<-1>(kColorDodge, 64, 255, 128, 255), 129);
    EXPECT_EQ(from8<-1>(kColorDodge, 50, 255, 150, 255), 121);
    // 100 / (255 - 200) exceeds 1 and is limited to full. Half of 100 and half of 255 make 177.5,
    // which goes up to 178.
    EXPECT_EQ(from8<-1>(kColorDodge, 100, 255, 200, 255, 0.5f), 178);
    EXPECT_EQ(from8<-1>(kColorDodge, 100, 128, 200, 128), 185);
    EXPECT_EQ(from8<-1>(kColorDodge, 31, 0, 200, 255), 200);
    EXPECT_EQ(from8<-1>(kColorDodge, 37, 255, 200, 0), 37);
    EXPECT_EQ(from8<-1>(kColorDodge, 37, 255, 200, 255, 0.0f), 37);
    for (int x2 = 0; x2 < 256; x2 += 15)
        EXPECT_EQ(from8<-1>(kColorDodge, 255, 255, x2, 255, 1.0f, true), 255) << x2;
    EXPECT_EQ(from8<-1>(kColorDodge, 100, 255, 0, 255, 1.0f, true), 0);
    EXPECT_EQ(from8<-1>(kColorDodge, 0, 255, 100, 255, 1.0f, true), 0);
    // 8.5 exactly (8/255 over 1 - 15/255 in single precision): up, in the
    // kernel as in the scalar loop; inverted 255 - round(8.5).
    EXPECT_EQ(from8<-1>(kColorDodge, 8, 255, 15, 255), 9);
    // The complements are 8 and 15, the same tie as above. 8.5 goes up to 9 before the complement
    // is taken back, so 246 is right and not 247.
    EXPECT_EQ(from8<-1>(kColorDodge, 247, 255, 240, 255, 1.0f, true), 246);
    {
        Step<-1, -1, -1, -1> s;
        s.fill(8, 255, 15, 255);
        EXPECT_EQ(s.run(kColorDodge, 1.0f, false, true)[0], 9);
        s.fill(247, 255, 240, 255);
        EXPECT_EQ(s.run(kColorDodge, 1.0f, true, true)[0], 246);
    }
    EXPECT_EQ(from8<-2>(kColorDodge, 0, 255, 255, 255), 0);
    EXPECT_EQ(from8<-2>(kColorDodge, 100, 255, 255, 255), 65535);
    EXPECT_EQ(from8<-2>(kColorDodge, 100, 255, 255, 255, 1.0f, true), 25700);
    EXPECT_EQ(from8<-2>(kColorDodge, 100, 255, 0, 255), 25700);
    EXPECT_EQ(from8<-2>(kColorDodge, 100, 255, 0, 255, 1.0f, true), 0);
    EXPECT_EQ(from8<-2>(kColorDodge, 255, 255, 10, 255, 1.0f, true), 65535);
    EXPECT_EQ(from8<-2>(kColorDodge, 64, 255, 128, 255), 33026);
    EXPECT_EQ(from8<-2>(kColorDodge, 50, 255, 150, 255), 31207);
    EXPECT_EQ(from8<-2>(kColorDodge, 8, 255, 15, 255), 2185); // 2184.5 up
    EXPECT_EQ(from8<-2>(kColorDodge, 30, 255, 40, 255), 9144);
    EXPECT_EQ(from8<-2>(kColorDodge, 100, 128, 200, 128), 47592);
    EXPECT_EQ(from8<-2>(kColorDodge, 100, 128, 200, 128, 1.0f, true), 30574);
    EXPECT_EQ(from8<-2>(kColorDodge, 100, 255, 200, 255, 0.5f), 45618);
    EXPECT_EQ(from8<-2>(kColorDodge, 37, 255, 90, 0, 1.0f, true), 9509);
    EXPECT_EQ(from8<-2>(kColorDodge, 200, 0, 90, 0, 1.0f, true), 51400);
    EXPECT_EQ(from8<-2>(kColorDodge, 128, 255, 90, 0), 32896);
    EXPECT_EQ(from8<-2>(kColorDodge, 100, 128, 90, 255, 0.0f, true), 25700);
    EXPECT_FLOAT_EQ(allFloat(kColorDodge, 0.5f, 0.5f, 0.25f, 0.5f), 0.47222224f);
    EXPECT_EQ(allFloat(kColorDodge, 0.5f, 0.5f, 0.25f, 0.5f, 1.0f, true), 0.25f);
    EXPECT_EQ(allFloat(kColorDodge, 0.5f, 1.0f, 1.0f, 0.5f), 0.75f);
    // A source above 1 acts like a full one. Without that, 1 - 1.5 would make the quotient
    // negative, while the limited dodge gives 0.5 x 0.5 + 0.5 x 1 = 0.75.
    EXPECT_EQ(allFloat(kColorDodge, 0.5f, 1.0f, 1.5f, 0.5f), 0.75f);
    // A backdrop alpha above 1 is used as it is: the result alpha is 2 + 0.5 - 1 = 1.5, and the
    // source's own weight turns negative. The sum 0.5 - 0.25 + 1 = 1.25 over 1.5 gives 0.8333.
    EXPECT_FLOAT_EQ(allFloat(kColorDodge, 0.5f, 2.0f, 0.5f, 0.5f), 0.8333333f);
    EXPECT_EQ(allFloat(kColorDodge, 0.25f, 1.0f, 0.0f, 0.0f, 1.0f, true), 0.25f);
    EXPECT_EQ(allFloat(kColorDodge, 0.5f, -0.0f, 0.5f, 0.0f, 1.0f, true), 0.5f);
    // The weights alone would give 2 x 0.5 + 1 x 0.5 = 1.5, but the expected result is held at 1.
    EXPECT_EQ(allFloat(kColorDodge, 2.0f, 1.0f, 0.5f, 0.5f), 1.0f);
}

TEST(CombinerKernels, PlusWorkedValues)
{
    Step<-1, -1, -1, -1> s;
    s.a1.fill(255);
    s.a2.fill(255);
    for (int x1 = 0; x1 < 256; ++x1) {
        s.x1.fill(uint8_t(x1));
        for (int x2 = 0; x2 < 256; x2 += 16) {
            for (int k = 0; k < 16; ++k)
                s.x2[k] = uint8_t(x2 + k);
            const auto out = s.run(kPlus, 1.0f, false);
            const auto inv = s.run(kPlus, 1.0f, true);
            for (int k = 0; k < 16; ++k) {
                const int b = x2 + k;
                ASSERT_EQ(out[k], std::min(x1 + b, 255));
                // Inverted, the sum becomes x1 + b - 255 with a floor of 0: 200 and 100 give 45,
                // and 100 and 100 give 0.
                ASSERT_EQ(inv[k], 255 - std::min((255 - x1) + (255 - b), 255));
            }
        }
    }
    EXPECT_EQ(from8<-1>(kPlus, 100, 255, 100, 255, 0.5f), 150);
    EXPECT_EQ(from8<-1>(kPlus, 100, 128, 100, 128), 134);
    EXPECT_EQ(from8<-1>(kPlus, 100, 128, 100, 128, 0.5f), 120);
    EXPECT_EQ(from8<-1>(kPlus, 60, 255, 40, 128), 80);
    // The complements 195 and 215 add up past full and are limited to 255. 195 x 0.498 + 255 x
    // 0.502 = 225.1, and 255 - 225 = 30.
    EXPECT_EQ(from8<-1>(kPlus, 60, 255, 40, 128, 1.0f, true), 30);
    EXPECT_EQ(from8<-1>(kPlus, 200, 0, 37, 255), 37);
    EXPECT_EQ(from8<-1>(kPlus, 200, 0, 90, 128, 1.0f, true), 90);
    EXPECT_EQ(from8<-1>(kPlus, 100, 255, 9, 0, 1.0f, true), 100);
    EXPECT_EQ(from8<-1>(kPlus, 100, 128, 9, 200, 0.0f), 100);
    EXPECT_EQ(from8<-1>(kPlus, 77, 0, 9, 0, 1.0f, true), 77);
    // 2.5 exactly: 3 in the kernel as in the scalar loop.
    EXPECT_EQ(from8<-1>(kPlus, 4, 102, 0, 102), 3);
    {
        Step<-1, -1, -1, -1> t;
        t.fill(4, 102, 0, 102);
        EXPECT_EQ(t.run(kPlus, 1.0f, false, true)[0], 3);
    }
    EXPECT_EQ(from8<-2>(kPlus, 60, 255, 30, 128), 19290);
    EXPECT_EQ(from8<-2>(kPlus, 60, 255, 30, 128, 1.0f, true), 7680);
    EXPECT_EQ(from8<-2>(kPlus, 60, 255, 30, 128, 0.5f), 17355);
    EXPECT_EQ(from8<-2>(kPlus, 0, 255, 255, 255, 0.5f), 32768);
    EXPECT_EQ(from8<-2>(kPlus, 100, 255, 200, 255), 65535);
    EXPECT_EQ(all16(kPlus, 40000, 30000, 10000, 20000), 34276);
    EXPECT_EQ(all16(kPlus, 40000, 30000, 10000, 20000, 1.0f, true), 23069);
    // The blend value is limited below as well: a negative float source over
    // black gives 0, not a negative value.
    EXPECT_EQ((one<-1, -1, -3, -1>(kPlus, 0, 255, -0.5f, 255)), 0);
    // The float result shows that the limit applies to the blend value itself. In the 8-bit case
    // above, the conversion to integers would also turn a negative value into 0.
    EXPECT_EQ((one<-3, -1, -3, -1>(kPlus, 0, 255, -0.5f, 255)), 0.0f);
}

} // namespace CombinerKernelTestFile
