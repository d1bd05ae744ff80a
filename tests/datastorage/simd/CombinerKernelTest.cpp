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

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::CombinerKernelTest;

PELOR_COMBINER_KERNEL_TEST(Darken, internalFuncDarken, createDataProcessing_darken)
PELOR_COMBINER_KERNEL_TEST(Multiply, internalFuncMultiply, createDataProcessing_multiply)
PELOR_COMBINER_KERNEL_TEST(ColorBurn, internalFuncColorBurn, createDataProcessing_color_burn)
PELOR_COMBINER_KERNEL_TEST(Lighten, internalFuncLighten, createDataProcessing_lighten)
PELOR_COMBINER_KERNEL_TEST(Screen, internalFuncScreen, createDataProcessing_screen)
PELOR_COMBINER_KERNEL_TEST(ColorDodge, internalFuncColorDodge, createDataProcessing_color_dodge)
PELOR_COMBINER_KERNEL_TEST(Plus, internalFuncPlus, createDataProcessing_plus)

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kK8 = std::bit_cast<float>(0x3B808081u);

// One vector step of sixteen elements through the operation (the kernel
// path unless scalar is set); every lane gets the same inputs unless
// `lanes` gives its own.
template <int T0, int T1, int T3, int T4>
struct Step {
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
        BaseDataProcessing::ptr_t op = create(T0, T1, T1, T3, T4);
        op->setOpacity(opacity);
        static_cast<CombinerOperation&>(*op).inverted = inverted;
        std::array<Sample<T0>, 16> out{};
        const int size[2] = {16, 1};
        if (scalar) {
            Simd::ScalarOnlyScope scalarOnly;
            op->process(out.data(), x1.data(), a1.data(), x2.data(), a2.data(), size, 0);
        } else {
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
        s.x1[k] = uint8_t(10 * k + 3);
        s.x2[k] = 200;
    }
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
    const auto out = s.run(kDarken, 0.0f, false);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(out[k], 17 * k);
}

TEST(CombinerKernelFrame, BackdropCarriedAcrossTypes)
{
    // 16 to 8 bits: floor((x + 127) / 257); inverted 255 - floor((65662 - x) / 257).
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 128, 0, 0, 0)), 0);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 129, 0, 0, 0)), 0);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 130, 0, 0, 0)), 1);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 65407, 0, 0, 0)), 254);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 65408, 0, 0, 0)), 255);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 127, 0, 0, 0, 1.0f, true)), 0);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 128, 0, 0, 0, 1.0f, true)), 1);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 65405, 0, 0, 0, 1.0f, true)), 254);
    EXPECT_EQ((one<-1, -2, -1, -1>(kDarken, 65406, 0, 0, 0, 1.0f, true)), 255);
    // 8 to 16 bits: x 257 either way.
    EXPECT_EQ((one<-2, -1, -1, -1>(kDarken, 1, 0, 0, 0)), 257);
    EXPECT_EQ((one<-2, -1, -1, -1>(kDarken, 255, 0, 0, 0, 1.0f, true)), 65535);
    EXPECT_EQ((one<-2, -1, -1, -1>(kDarken, 77, 0, 0, 0, 1.0f, true)), 19789);
    // Float to integers rounds to even: 127.5 gives 128, inverted 255 - 128.
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, 0.5f, 0.0f, 0, 0)), 128);
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, 0.5f, 0.0f, 0, 0, 1.0f, true)), 127);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, 0.5f, 0.0f, 0, 0)), 32768);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, 0.5f, 0.0f, 0, 0, 1.0f, true)), 32767);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, 0.1f, 0.0f, 0, 0)), 6554);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, 0.1f, 0.0f, 0, 0, 1.0f, true)), 6553);
    // Out-of-range floats saturate (never wrap) and NaN gives 0.
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, 1.5f, 0.0f, 0, 0)), 255);
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, -0.002f, 0.0f, 0, 0)), 0);
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, kNaN, 0.0f, 0, 0)), 0);
    EXPECT_EQ((one<-1, -3, -1, -1>(kDarken, kNaN, 0.0f, 0, 0, 1.0f, true)), 255);
    EXPECT_EQ((one<-2, -3, -1, -1>(kDarken, 1.5f, 0.0f, 0, 0)), 65535);
    // 8 bits to float: x k8; inverted 1 - (255 - x) k8.
    EXPECT_EQ(bitsOf(one<-3, -1, -1, -1>(kDarken, 1, 0, 0, 0)), bitsOf(kK8));
    EXPECT_EQ(bitsOf(one<-3, -1, -1, -1>(kDarken, 1, 0, 0, 0, 1.0f, true)), bitsOf(1.0f - 254.0f * kK8));
    EXPECT_FLOAT_EQ(1.0f - 254.0f * kK8, 0.0039215088f);
    // Float to float: bit for bit, NaN too; inverted 1 - (1 - x).
    EXPECT_TRUE(std::isnan(one<-3, -3, -1, -1>(kDarken, kNaN, 0.0f, 0, 0)));
    EXPECT_EQ((one<-3, -3, -1, -1>(kDarken, 1e-9f, 0.0f, 0, 0, 1.0f, true)), 0.0f);
    EXPECT_EQ((one<-3, -3, -1, -1>(kDarken, 0.5f, 0.0f, 0, 0, 1.0f, true)), 0.5f);
    EXPECT_EQ(bitsOf(one<-3, -3, -1, -1>(kDarken, 0.1f, 0.0f, 0, 0, 1.0f, true)), bitsOf(0.1f) + 3);
    // A result alpha of -0.0 is zero.
    EXPECT_EQ((one<-1, -3, -1, -3>(kDarken, 0.25f, -0.0f, 0, 0.0f)), 64);
}

TEST(CombinerKernelFrame, ExactHalvesRoundToEvenInTheKernelAndUpInTheScalarLoop)
{
    // Over a transparent backdrop under an opaque source the result is the
    // source colour: a float 2.5 / 255 scales to exactly 2.5.
    Step<-1, -1, -3, -1> s;
    s.fill(0, 0, 2.5f / 255.0f, 255);
    ASSERT_EQ((2.5f / 255.0f) * 255.0f, 2.5f);
    EXPECT_EQ(s.run(kDarken, 1.0f, false)[0], 2);
    EXPECT_EQ(s.run(kDarken, 1.0f, false, true)[0], 3);
}

TEST(CombinerKernelFrame, NonFiniteSamplesStoreWhatTheScalarLoopStores)
{
    // A NaN numerator is divided like any other and stores 0 (inverted full
    // scale), on both paths; a NaN alpha is not zero-alpha.
    for (const bool inverted : {false, true}) {
        Step<-1, -3, -3, -3> s;
        s.fill(0.5f, 1.0f, kNaN, 1.0f);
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
    for (const auto& size : {std::array<int, 2>{16, 0}, {16, -3}, {0, 4}, {-16, 1}}) {
        std::array<uint8_t, 64> dst;
        dst.fill(0x5A);
        const std::array<uint8_t, 64> in{};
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
    std::vector<float> x1(3 * 64), a1(3 * 64, 1.0f);
    std::vector<uint16_t> x2(3 * 64), a2(3 * 64, 65535);
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 64; ++i) {
            x1[64 * r + i] = float(r + 1) / 4.0f;
            x2[64 * r + i] = 65535;
        }
    }
    const int size[2] = {32, 3};
    Simd::DarkenFn::apply<-1, -3, -3, -2, -2>(size, false, dst.data(), x1.data(), a1.data(), x2.data(), 1.0f,
                                              a2.data());
    for (int r = 0; r < 3; ++r) {
        for (int i = 0; i < 64; ++i) {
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
