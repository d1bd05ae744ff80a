// The vector kernels of subtract, divide, difference, exclusion, overlay,
// soft light and hard light: each mode against its scalar loop over every
// type combination (CombinerKernelSupport.h), then worked values through
// both paths, a NaN opacity, the backdrop plane as destination, and a check
// that every mode's kernel rounds halves as its loop does.

#include "datastorage/blend/DifferenceExclusion.h"
#include "datastorage/blend/HardLightLinearLight.h"
#include "datastorage/blend/OverlaySoftLight.h"
#include "datastorage/blend/SubtractDivide.h"
#include "datastorage/simd/SimdLevel.h"
#include "tests/datastorage/blend/BlendTestSupport.h"
#include "tests/datastorage/simd/CombinerKernelSupport.h"
#include "tests/datastorage/simd/ScalarSwitch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace CombinerKernelMoreTestFile {

using namespace Pelor::DataStorage;
using namespace Pelor::DataStorage::Test::BlendTest;

// Seven blend modes are tested in two ways: a sweep against a computed reference and tables of
// worked numbers. Each macro line makes a test that passes a mode's functor and factory, both
// looked up in Pelor::DataStorage, to checkMode, which runs the 81 type combinations. The later
// tests take factories from kModes and lay samples out in Plane buffers. There one operation
// object is set up once and run through process twice, the second time under a ScalarOnlyScope,
// because the path is chosen at each call and not at creation.
PELOR_COMBINER_KERNEL_TEST(Subtract, internalFuncSubtract, createDataProcessing_subtract)
PELOR_COMBINER_KERNEL_TEST(Divide, internalFuncDivide, createDataProcessing_divide)
PELOR_COMBINER_KERNEL_TEST(Difference, internalFuncDifference, createDataProcessing_difference)
PELOR_COMBINER_KERNEL_TEST(Exclusion, internalFuncExclusion, createDataProcessing_exclusion)
PELOR_COMBINER_KERNEL_TEST(Overlay, internalFuncOverlay, createDataProcessing_overlay)
PELOR_COMBINER_KERNEL_TEST(SoftLight, internalFuncSoftLight, createDataProcessing_soft_light)
PELOR_COMBINER_KERNEL_TEST(HardLight, internalFuncHardLight, createDataProcessing_hard_light)

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();
using Create = BaseDataProcessing::ptr_t (*)(int, int, int, int, int);

// Pairs a factory with the text that failure messages print for it. The factory takes five type
// codes in the order result, x1, a1, x2, a2.
struct Mode {
    const char* name;
    Create create;
};

// The order is fixed: the tests below pick a mode by its index, so an entry inserted anywhere but
// at the end would run the worked tables against the wrong operation.
const Mode kModes[] = {
    {"subtract", createDataProcessing_subtract},
    {"divide", createDataProcessing_divide},
    {"difference", createDataProcessing_difference},
    {"exclusion", createDataProcessing_exclusion},
    {"overlay", createDataProcessing_overlay},
    {"soft light", createDataProcessing_soft_light},
    {"hard light", createDataProcessing_hard_light},
};

// One plane of raw samples: `lead` elements after a 16-byte boundary (1 for
// a part that starts unaligned).
struct Plane {
    int type = -1;
    // Counted in samples, not bytes: a lead of 1 puts an 8-bit plane 1 byte past the boundary, a
    // 16-bit one 2 bytes and a float one 4.
    int lead = 0;
    std::vector<uint8_t> bytes;

    // Sized for the widest sample, 4 bytes, whatever the type. The extra 16 bytes pay for the up
    // to 15 that base() skips to reach a boundary.
    Plane(int t, size_t elements, int lead_) : type(t), lead(lead_), bytes((elements + size_t(lead_)) * 4 + 16, 0) {}

    // 16-byte aligned start, plus the lead.
    uint8_t* base()
    {
        // The distance to the next 16-byte boundary: an address ending in 8 skips (16 - 8) & 15 =
        // 8 bytes, and an aligned one skips 16 & 15 = 0, which is what the outer mask is for. It
        // is worked out from the vector's current address on each call, so it holds for a copied
        // or moved Plane too.
        const uintptr_t p = reinterpret_cast<uintptr_t>(bytes.data());
        return bytes.data() + ((16 - (p & 15)) & 15) + size_t(lead) * bytesOf(type);
    }
    // Unchecked: i must stay below the element count given to the constructor.
    uint8_t* at(size_t i) { return base() + i * bytesOf(type); }
};

// Every mode's kernel rounds an exact half as its loop does: a float backdrop
// of 0.49607843 (x 255 = 126.5 exactly) kept in an 8-bit result is 127
// through the kernel called directly, through the operation as it runs and
// through its scalar loop (to even it would be 126).
template <class Fn>
void expectKernelRoundsUp(const Mode& mode)
{
    // The backdrop is float and the result 8-bit, since an integer backdrop kept as 8 bits could
    // not land on this half.
    Plane x1(-3, 64, 0), a1(-3, 64, 0), x2(-1, 64, 0), a2(-1, 64, 0), d(-1, 64, 0);
    // Both alphas are 0, so the union alpha is 0 and the backdrop is kept. The source value 9 must
    // not show in the result, and the opacity has no effect because it only scales a2.
    for (size_t i = 0; i < 16; ++i) {
        putRaw(-3, x1.at(i), 0.49607843);
        putRaw(-3, a1.at(i), 0.0);
        putRaw(-1, x2.at(i), 9.0);
        putRaw(-1, a2.at(i), 0.0);
    }
    const int size[2] = {16, 1};
    // The arguments are ordered differently from process: size comes first, and 1.0f stands
    // between x2 and a2.
    Fn::template apply<-1, -3, -3, -1, -1>(size, false, d.base(), x1.base(), a1.base(), x2.base(), 1.0f, a2.base());
    EXPECT_EQ(getRaw(-1, d.at(0)), 127.0) << mode.name << ", the kernel";
    BaseDataProcessing::ptr_t op = mode.create(-1, -3, -3, -1, -1);
    // Clears the 127 left by the direct call, so that an operation which stored nothing would fail
    // the next check.
    putRaw(-1, d.at(0), 0.0);
    op->process(d.base(), x1.base(), a1.base(), x2.base(), a2.base(), size, 0);
    EXPECT_EQ(getRaw(-1, d.at(0)), 127.0) << mode.name;
    {
        // The same operation object now takes its loop. The scope ends with the block, so the
        // switch is back to its earlier state before the next mode runs.
        Simd::ScalarOnlyScope scalar;
        putRaw(-1, d.at(0), 0.0);
        op->process(d.base(), x1.base(), a1.base(), x2.base(), a2.base(), size, 0);
    }
    EXPECT_EQ(getRaw(-1, d.at(0)), 127.0) << mode.name << ", the scalar loop";
}

void expectKernelsRoundUp()
{
    // Functor and index are matched by hand. A wrong pairing would still compile and would still
    // pass, since a kept backdrop gives 127 whatever the blend formula is; only the name in a
    // message would be wrong.
    expectKernelRoundsUp<Simd::SubtractFn>(kModes[0]);
    expectKernelRoundsUp<Simd::DivideFn>(kModes[1]);
    expectKernelRoundsUp<Simd::DifferenceFn>(kModes[2]);
    expectKernelRoundsUp<Simd::ExclusionFn>(kModes[3]);
    expectKernelRoundsUp<Simd::OverlayFn>(kModes[4]);
    expectKernelRoundsUp<Simd::SoftLightFn>(kModes[5]);
    expectKernelRoundsUp<Simd::HardLightFn>(kModes[6]);
}

TEST(CombinerKernelMore, EveryModesKernelRoundsAHalfAsItsLoop)
{
    // This first pass must come before the scope below, which lasts to the end of the test; here
    // the kernels run with SSSE3 visible if the processor has it.
    expectKernelsRoundUp();
    // The kernels need SSE2 alone: hiding SSSE3 leaves them running.
    Simd::Ssse3HiddenScope hidden;
    expectKernelsRoundUp();
}

// ---------------------------------------------------------------------------
// Worked values, through the kernels (parts of width 16 in all-equal groups).

struct Worked {
    // Rows are filled by position, so the field order is part of every table below: types, x1, a1,
    // x2, a2, opacity, inverted, then the two expected results.
    Codes codes;
    // In the units of the sample's own type: 0 to 255, 0 to 65535, or a float with full scale at
    // 1. An opaque alpha is thus 255, 65535 or 1.0 according to its code.
    double x1, a1, x2, a2;
    // Scales a2 before the union alpha is formed, so opacity 0.5 with a2 = 255 acts like a
    // half-transparent source.
    float opacity;
    // Blends the complements of the two colours and complements the stored result; alphas are used
    // as they are. For subtract, 200 and 50 become 55 and 205, the difference is capped to 0, and
    // 255 is stored.
    bool inverted;
    // Expected from process as it normally runs, while the next field is expected from the scalar
    // loop. The two agree in every row below, but a failure shows which path is off.
    double vector;
    double scalar;
};

// Runs each row through one operation on both paths and compares all sixteen results with the
// table.
void expectWorked(const Mode& mode, const std::vector<Worked>& rows)
{
    for (const Worked& w : rows) {
        const Codes& c = w.codes;
        // The kernel and the loop get separate destinations, so neither can pass on the other's
        // output. Fresh planes for each row also keep samples of the previous row out.
        Plane x1(c.t1, 64, 0), a1(c.t1, 64, 0), x2(c.t3, 64, 0), a2(c.t4, 64, 0), dv(c.t0, 64, 0), ds(c.t0, 64, 0);
        // Sixteen equal samples fill one whole step of the kernel, so each lane must produce the
        // same number and a fault in a single lane shows.
        for (size_t i = 0; i < 16; ++i) {
            putRaw(c.t1, x1.at(i), w.x1);
            putRaw(c.t1, a1.at(i), w.a1);
            putRaw(c.t3, x2.at(i), w.x2);
            putRaw(c.t4, a2.at(i), w.a2);
        }
        BaseDataProcessing::ptr_t op = mode.create(c.t0, c.t1, c.t1, c.t3, c.t4);
        // Opacity and inversion are state of the operation, not arguments of process, so both are
        // set before the first run and hold for the second.
        op->setOpacity(w.opacity);
        setCombinerInverted(*op, w.inverted);
        const int size[2] = {16, 1};
        op->process(dv.base(), x1.base(), a1.base(), x2.base(), a2.base(), size, 0);
        {
            Simd::ScalarOnlyScope scalar;
            op->process(ds.base(), x1.base(), a1.base(), x2.base(), a2.base(), size, 0);
        }
        const std::string what = std::string(mode.name) + " " + name(c) + " x1 " + std::to_string(w.x1) + " a1 " +
                                 std::to_string(w.a1) + " x2 " + std::to_string(w.x2) + " a2 " +
                                 std::to_string(w.a2) + " opacity " + std::to_string(w.opacity) +
                                 (w.inverted ? " inverted" : "");
        for (size_t i = 0; i < 16; ++i) {
            // Float results are given as short decimals, such as 0.99224806 for 128 / 129, and
            // need a tolerance; it also fails on a NaN result. Integer results must match exactly,
            // or an error of one in rounding would pass.
            if (c.t0 == -3) {
                EXPECT_NEAR(getRaw(c.t0, dv.at(i)), w.vector, 1e-6) << what;
                EXPECT_NEAR(getRaw(c.t0, ds.at(i)), w.scalar, 1e-6) << what;
            } else {
                EXPECT_EQ(getRaw(c.t0, dv.at(i)), w.vector) << what;
                EXPECT_EQ(getRaw(c.t0, ds.at(i)), w.scalar) << what;
            }
        }
    }
}

// Codes in the order result, x1 with a1, x2, a2; the backdrop and its alpha share one type. -1 is
// 8-bit, -2 is 16-bit and -3 is float.
const Codes k8{-1, -1, -1, -1};
const Codes kF{-3, -3, -3, -3};

TEST(CombinerKernelMore, SubtractWorkedValues)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    // With a2 = 128 the result is 200 x 0.498 + 150 x 0.502 = 174.9, stored as 175. In the row
    // giving 62, rounding comes before the complement: 192.5 becomes 193 and 255 - 193 = 62,
    // whereas rounding 62.5 directly would give 63. A 16-bit backdrop is divided by 257, so 129 is
    // the smallest value that becomes 1. A NaN backdrop is stored as 0, hence 255 when inverted.
    expectWorked(kModes[0], {
                                {k8, 200, 255, 50, 255, 1.0f, false, 150, 150},
                                {k8, 200, 255, 50, 255, 1.0f, true, 255, 255},
                                {k8, 50, 255, 200, 255, 1.0f, false, 0, 0},
                                {k8, 50, 255, 200, 255, 1.0f, true, 105, 105},
                                {k8, 200, 255, 50, 128, 1.0f, false, 175, 175},
                                {k8, 200, 255, 50, 128, 1.0f, true, 228, 228},
                                {k8, 200, 128, 50, 128, 1.0f, false, 133, 133},
                                {k8, 200, 128, 50, 128, 1.0f, true, 169, 169},
                                {k8, 100, 0, 50, 255, 1.0f, false, 50, 50},
                                {k8, 100, 0, 50, 255, 1.0f, true, 50, 50},
                                {k8, 77, 0, 50, 0, 1.0f, true, 77, 77},
                                // 192.5 exactly: half up on both paths.
                                {k8, 255, 255, 255, 125, 0.5f, false, 193, 193},
                                {k8, 0, 255, 0, 125, 0.5f, true, 62, 62},
                                // Kept backdrops of other types.
                                {{-1, -2, -1, -1}, 129, 0, 9, 0, 1.0f, false, 1, 1},
                                {{-1, -2, -1, -1}, 129, 0, 9, 0, 1.0f, true, 1, 1},
                                {{-1, -2, -1, -1}, 130, 0, 9, 0, 1.0f, false, 1, 1},
                                {{-1, -2, -1, -1}, 65535, 0, 9, 0, 1.0f, true, 255, 255},
                                {{-1, -3, -1, -1}, 0.5, 0, 9, 0, 1.0f, false, 128, 128},
                                {{-1, -3, -1, -1}, 0.5, 0, 9, 0, 1.0f, true, 127, 127},
                                // Out of range: saturated on both paths, NaN as 0.
                                {{-1, -3, -1, -1}, 1.5, 0, 9, 0, 1.0f, false, 255, 255},
                                {{-1, -3, -1, -1}, -0.25, 0, 9, 0, 1.0f, false, 0, 0},
                                {{-1, -3, -1, -1}, 300.0, 0, 9, 0, 1.0f, false, 255, 255},
                                {{-1, -3, -1, -1}, kNaN, 0, 9, 0, 1.0f, false, 0, 0},
                                {{-1, -3, -1, -1}, kNaN, 0, 9, 0, 1.0f, true, 255, 255},
                                {{-1, -3, -1, -1}, -0.25, 1.0, 9, 0, 1.0f, false, 0, 0},
                                {{-1, -3, -1, -1}, 1.5, 1.0, 9, 0, 1.0f, false, 255, 255},
                                {{-1, -3, -1, -1}, 1.5, 1.0, 9, 0, 1.0f, true, 255, 255},
                                {{-1, -3, -1, -1}, 2.0, 1.0, 9, 0, 1.0f, true, 255, 255},
                            });
}

// With both alphas full the parts weighted by 1 - alpha vanish, and the stored value is B itself:
// 50 / 150 x 255 = 85. In the inverted row both colours turn black, so B is 0 and its complement
// 255. The last two rows pin a negative backdrop over black and a NaN source, both of which must
// end as 0.
TEST(CombinerKernelMore, DivideWorkedValues)
{
    // B = 1 where the backdrop is at least the source (a black source too)
    // and not black, 0 for black over black, else backdrop / source.
    expectWorked(kModes[1], {
                                {k8, 100, 255, 200, 255, 1.0f, false, 128, 128},
                                {k8, 100, 255, 0, 255, 1.0f, false, 255, 255},
                                {k8, 0, 255, 0, 255, 1.0f, false, 0, 0},
                                {k8, 255, 255, 255, 255, 1.0f, true, 255, 255},
                                {k8, 50, 255, 150, 255, 1.0f, false, 85, 85},
                                {kF, 0.25, 1.0, 0.5, 1.0, 1.0f, false, 0.5, 0.5},
                                {kF, -0.5, 1.0, 0.0, 1.0, 1.0f, false, 0.0, 0.0},
                                {kF, 0.25, 1.0, kNaN, 1.0, 1.0f, false, 0.0, 0.0},
                            });
}

TEST(CombinerKernelMore, DifferenceAndExclusionWorkedValues)
{
    // Complementing both colours leaves their distance unchanged: 50 and 200 become 205 and 55,
    // still 150 apart. The inverted row therefore differs only by the final complement, 255 - 150
    // = 105. A source alpha of 0 leaves the backdrop 0.75.
    expectWorked(kModes[2], {
                                {k8, 200, 255, 50, 255, 1.0f, false, 150, 150},
                                {k8, 50, 255, 200, 255, 1.0f, false, 150, 150},
                                {k8, 50, 255, 200, 255, 1.0f, true, 105, 105},
                                {kF, 0.75, 1.0, 0.25, 1.0, 1.0f, false, 0.5, 0.5},
                                {kF, 0.75, 1.0, 0.25, 0.0, 1.0f, false, 0.75, 0.75},
                            });
    // These follow cb + cs - 2 cb cs: for 1.0 and 0.25 that is 1.25 - 0.5 = 0.75. A white source
    // thus inverts the backdrop and a black one leaves it alone.
    expectWorked(kModes[3], {
                                {kF, 0.5, 1.0, 0.5, 1.0, 1.0f, false, 0.5, 0.5},
                                {kF, 1.0, 1.0, 0.25, 1.0, 1.0f, false, 0.75, 0.75},
                                {kF, 0.0, 1.0, 0.25, 1.0, 1.0f, false, 0.25, 0.25},
                                {k8, 255, 255, 255, 255, 1.0f, false, 0, 0},
                                {k8, 255, 255, 0, 255, 1.0f, false, 255, 255},
                            });
}

TEST(CombinerKernelMore, OverlaySoftLightAndHardLightWorkedValues)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    // For 0.75 and 0.25 the backdrop is stretched to 2 x 0.75 - 1 = 0.5 and screened with the
    // source: 0.5 + 0.25 - 0.125 = 0.625.
    expectWorked(kModes[4], {
                                // Backdrop below 1/2: 2 cb cs; above: screen.
                                {kF, 0.25, 1.0, 0.5, 1.0, 1.0f, false, 0.25, 0.25},
                                {kF, 0.75, 1.0, 0.5, 1.0, 1.0f, false, 0.75, 0.75},
                                {kF, 0.75, 1.0, 0.25, 1.0, 1.0f, false, 0.625, 0.625},
                                {k8, 0, 255, 255, 255, 1.0f, false, 0, 0},
                            });
    // A black source gives cb squared, 0.0625 for 0.25. A white one gives the square root above
    // 0.25 and ((16 cb - 12) cb + 4) cb up to there: 0.1 becomes 0.296, and at 0.25 both forms
    // give 0.5. The inverted row turns 0.75 and 1 into 0.25 and 0, and so stores 1 - 0.0625. At
    // opacity 0.5 the result lies midway between 0.25 and 0.0625. The last row blends with a1 = 1,
    // so its half is rounded on the divided result rather than on a kept backdrop.
    expectWorked(kModes[5], {
                                {kF, 0.25, 1.0, 0.0, 1.0, 1.0f, false, 0.0625, 0.0625},
                                {kF, 0.5, 1.0, 1.0, 1.0, 1.0f, false, 0.70710677, 0.70710677},
                                {kF, 0.25, 1.0, 1.0, 1.0, 1.0f, false, 0.5, 0.5},
                                {kF, 0.1, 1.0, 1.0, 1.0, 1.0f, false, 0.296, 0.296},
                                {kF, 0.75, 1.0, 1.0, 1.0, 1.0f, true, 0.9375, 0.9375},
                                {kF, 0.25, 1.0, 0.0, 1.0, 0.5f, false, 0.15625, 0.15625},
                                {kF, 0.25, 0.0, 0.8, 0.5, 1.0f, false, 0.8, 0.8},
                                // Out of range: the float result is capped to 0..1.
                                {kF, -0.5, 1.0, 1.0, 1.0, 1.0f, false, 0.0, 0.0},
                                {kF, 2.0, 1.0, 1.0, 1.0, 1.0f, false, 1.0, 1.0},
                                // A negative backdrop under no backdrop alpha takes the
                                // polynomial form (no square root of it): the source.
                                {kF, -0.25, 0.0, 0.75, 1.0, 1.0f, false, 0.75, 0.75},
                                {k8, 0, 0, 0, 0, 1.0f, false, 0, 0},
                                {{-1, -3, -1, -1}, 0.49607843, 1.0, 0, 0, 1.0f, false, 127, 127},
                            });
    // Overlay with the two colours swapped: 0.25 under 0.75 gives the 0.625 that overlay gives for
    // 0.75 under 0.25.
    expectWorked(kModes[6], {
                                // Source below 1/2: 2 cb cs; above: screen.
                                {kF, 0.5, 1.0, 0.25, 1.0, 1.0f, false, 0.25, 0.25},
                                {kF, 0.5, 1.0, 0.75, 1.0, 1.0f, false, 0.75, 0.75},
                                {kF, 0.25, 1.0, 0.75, 1.0, 1.0f, false, 0.625, 0.625},
                                {k8, 255, 255, 0, 255, 1.0f, false, 0, 0},
                            });
}

const Codes k16{-2, -2, -2, -2};
// Going from 8 to 16 bits multiplies full scale by 257, so a kept backdrop of 200 is stored as
// 51400. Blended values are not rounded to 8 bits on the way: 50 / 200 gives 16384, not 64 x 257 =
// 16448.
const Codes k8to16{-2, -1, -1, -1};
const Codes k8toF{-3, -1, -1, -1};

// The divide values of the kernels' own tables (full alphas and opacity 1
// unless given): B = x1 / x2 below the source, 0 for black over black, 1
// elsewhere, exact halves
// (3 / 10 x 255 = 76.5, 3 / 18 x 255 = 42.5) rounded up on both paths.
TEST(CombinerKernelMore, DivideTableValues)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    // Inverted rows divide the complements: 200 and 100 become 55 and 155, 55 / 155 x 255 = 90.5
    // is just short of the half and stored as 90, and the result is 165. For 252 and 245 the
    // complements are 3 and 10, so the half 76.5 goes up to 77 and the result is 178. At opacity
    // 0.5 the unrounded quotient is mixed in: (100 + 127.5) / 2 = 113.75, stored as 114.
    expectWorked(kModes[1], {
                                {k8, 100, 255, 200, 255, 1.0f, false, 128, 128},
                                {k8, 50, 255, 150, 255, 1.0f, false, 85, 85},
                                {k8, 128, 255, 129, 255, 1.0f, false, 253, 253},
                                {k8, 0, 255, 128, 255, 1.0f, false, 0, 0},
                                {k8, 200, 255, 100, 255, 1.0f, false, 255, 255},
                                {k8, 77, 255, 77, 255, 1.0f, false, 255, 255},
                                {k8, 0, 255, 0, 255, 1.0f, false, 0, 0},
                                {k8, 3, 255, 10, 255, 1.0f, false, 77, 77},
                                {k8, 3, 255, 18, 255, 1.0f, false, 43, 43},
                                {k8, 200, 255, 100, 255, 1.0f, true, 165, 165},
                                {k8, 128, 255, 0, 255, 1.0f, true, 128, 128},
                                {k8, 0, 255, 0, 255, 1.0f, true, 0, 0},
                                {k8, 252, 255, 245, 255, 1.0f, true, 178, 178},
                                {k8, 10, 128, 40, 128, 1.0f, false, 38, 38},
                                {k8, 10, 128, 40, 128, 1.0f, true, 17, 17},
                                {k8, 100, 255, 200, 255, 0.5f, false, 114, 114},
                                {{-1, -3, -3, -3}, 0.2, 1.0, 0.4, 1.0, 1.0f, false, 128, 128},
                                {{-1, -3, -3, -3}, 0.5, 1.0, 0.0, 1.0, 1.0f, false, 255, 255},
                                // -1 / 0 is -infinity: capped to 0; with a1 = 0 the
                                // term is NaN, stored as 0 on both paths.
                                {{-1, -3, -3, -3}, -1.0, 0.5, 0.0, 0.5, 1.0f, false, 0, 0},
                                {{-1, -3, -3, -3}, -1.0, 0.0, 0.0, 0.5, 1.0f, false, 0, 0},
                                {k8to16, 50, 255, 200, 255, 1.0f, false, 16384, 16384},
                                {k8to16, 100, 255, 200, 255, 1.0f, false, 32768, 32768},
                                {k8to16, 128, 255, 129, 255, 1.0f, false, 65027, 65027},
                                {k8to16, 7, 255, 0, 255, 1.0f, false, 65535, 65535},
                                {k8to16, 200, 255, 100, 255, 1.0f, true, 42281, 42281},
                                {k8to16, 7, 255, 0, 255, 1.0f, true, 1799, 1799},
                                {k8to16, 3, 255, 10, 255, 1.0f, true, 0, 0},
                                {k8to16, 3, 255, 10, 255, 1.0f, false, 19661, 19661},
                                {k8to16, 200, 0, 9, 0, 1.0f, false, 51400, 51400},
                                {k8to16, 1, 0, 9, 0, 1.0f, true, 257, 257},
                                {k16, 16384, 65535, 32768, 65535, 1.0f, false, 32768, 32768},
                                {k16, 30000, 65535, 40000, 32768, 1.0f, false, 39576, 39576},
                                {k16, 30000, 65535, 40000, 32768, 1.0f, true, 15000, 15000},
                                {k16, 1000, 65535, 0, 65535, 1.0f, true, 1000, 1000},
                                {k16, 12345, 65535, 9, 0, 1.0f, true, 12345, 12345},
                                {k8toF, 100, 255, 200, 255, 1.0f, false, 0.5, 0.5},
                                {k8toF, 128, 255, 129, 255, 1.0f, false, 0.99224806, 0.99224806},
                                {k8toF, 77, 255, 77, 255, 1.0f, false, 1.0, 1.0},
                                {k8toF, 5, 255, 0, 255, 1.0f, false, 1.0, 1.0},
                                {k8toF, 200, 255, 100, 255, 1.0f, true, 0.64516127, 0.64516127},
                            });
}

// Difference and exclusion values of the kernels' tables, exact halves
// among them.
TEST(CombinerKernelMore, DifferenceAndExclusionTableValues)
{
    PELOR_SKIP_UNDER_SCALAR_SWITCH();
    // The first row is an exact half with partial alphas. In units of 1 / 255 squared the weights
    // are 200 x 119 = 23800 for the backdrop, 136 x 55 = 7480 for the source and 200 x 136 = 27200
    // for the difference 13; the sum 2602360 over 58480 is 44.5, stored as 45. In the third row
    // opacity 0 keeps the backdrop despite a2 = 136. 385 / 257 is just under 1.5, so it stays 1.
    expectWorked(kModes[2], {
                                {k8, 75, 200, 62, 136, 1.0f, false, 45, 45},
                                {k8, 75, 200, 62, 136, 1.0f, true, 151, 151},
                                {k8, 90, 200, 62, 136, 0.0f, true, 90, 90},
                                {{-1, -2, -1, -1}, 385, 0, 9, 0, 1.0f, false, 1, 1},
                                {{-1, -2, -1, -1}, 385, 0, 9, 0, 1.0f, true, 1, 1},
                            });
    // For 128 and 128 the formula gives 127.496, which must go down to 127. The 16-bit backdrops
    // 128 and 130 lie on either side of 128.5, the point where an 8-bit result changes from 0 to
    // 1.
    expectWorked(kModes[3], {
                                {k8, 255, 255, 0, 255, 1.0f, false, 255, 255},
                                {k8, 128, 255, 128, 255, 1.0f, false, 127, 127},
                                {k8, 252, 194, 196, 167, 1.0f, false, 139, 139},
                                {k8, 155, 36, 20, 182, 1.0f, true, 38, 38},
                                {k8, 60, 0, 90, 255, 1.0f, false, 90, 90},
                                {{-1, -2, -1, -1}, 128, 0, 9, 0, 1.0f, true, 0, 0},
                                {{-1, -2, -1, -1}, 130, 0, 9, 0, 1.0f, false, 1, 1},
                            });
}

// Overlay and hard light values of the kernels' tables: the formula switch
// at one half and the scaled values of 8-bit, 16-bit and float samples.
TEST(CombinerKernelMore, OverlayAndHardLightTableValues)
{
    // 2 x 0.25 x 1 = 0.5 is an exact half in both integer types, 127.5 and 32767.5, and goes up in
    // each. At a backdrop of exactly 0.5 the two formulas meet, so 0.25 is right whichever one is
    // taken. With a1 = 0 the source alone remains: 128 x 257 = 32896.
    expectWorked(kModes[4], {
                                {{-1, -3, -3, -3}, 0.25, 1.0, 1.0, 1.0, 1.0f, false, 128, 128},
                                {{-2, -3, -3, -3}, 0.25, 1.0, 1.0, 1.0, 1.0f, false, 32768, 32768},
                                {kF, 0.5, 1.0, 0.25, 1.0, 1.0f, false, 0.25, 0.25},
                                {k8, 255, 100, 255, 30, 0.7f, false, 255, 255},
                                {k8, 0, 100, 0, 30, 0.7f, true, 0, 0},
                                {k8to16, 60, 0, 128, 255, 1.0f, false, 32896, 32896},
                                {k16, 40000, 65535, 40000, 0, 1.0f, false, 40000, 40000},
                            });
    // Full scale is odd, so no integer source is exactly one half: 127 takes the product and 128
    // the screen form. Over black these give 0 and 2 x 128 - 255 = 1, over white 254 and 255. The
    // 16-bit rows repeat this at 32767 and 32768. For 1 and 127 into 16 bits, 2 x 127 / 255 x 257
    // = 255.99 is stored as 256.
    expectWorked(kModes[6], {
                                {k8, 0, 255, 127, 255, 1.0f, false, 0, 0},
                                {k8, 0, 255, 128, 255, 1.0f, false, 1, 1},
                                {k8, 0, 255, 191, 255, 1.0f, false, 127, 127},
                                {k8, 0, 255, 255, 255, 1.0f, false, 255, 255},
                                {k8, 255, 255, 64, 255, 1.0f, false, 128, 128},
                                {k8, 255, 255, 127, 255, 1.0f, false, 254, 254},
                                {k8, 128, 255, 127, 255, 1.0f, false, 127, 127},
                                {k8, 128, 255, 128, 255, 1.0f, false, 128, 128},
                                {k8to16, 1, 255, 127, 255, 1.0f, false, 256, 256},
                                {k8to16, 255, 255, 127, 255, 1.0f, false, 65278, 65278},
                                {k8to16, 0, 255, 128, 255, 1.0f, false, 257, 257},
                                {k8to16, 255, 255, 128, 255, 1.0f, false, 65535, 65535},
                                {k16, 0, 65535, 32767, 65535, 1.0f, false, 0, 0},
                                {k16, 65535, 65535, 32767, 65535, 1.0f, false, 65534, 65534},
                                {k16, 0, 65535, 32768, 65535, 1.0f, false, 1, 1},
                                {k16, 65535, 65535, 32768, 65535, 1.0f, false, 65535, 65535},
                                {{-2, -3, -1, -1}, 0.7, 1.0, 50, 255, 1.0f, false, 17990, 17990},
                                {{-2, -3, -1, -1}, 0.25, 1.0, 255, 255, 1.0f, false, 65535, 65535},
                                {kF, 0.3, 1.0, 0.25, 1.0, 1.0f, false, 0.15, 0.15},
                                {kF, 0.3, 1.0, 0.75, 1.0, 1.0f, false, 0.65, 0.65},
                            });
}

// A NaN opacity counts as 0: the backdrop, on both paths.
TEST(CombinerKernelMore, ANaNOpacityKeepsTheBackdropOnBothPaths)
{
    // The sweep in checkMode uses only ordinary opacities, so this rule is covered here. Both
    // alphas are full, which means any weight given to the source would move the result away from
    // 200 or 0.3; the second row also checks that inversion returns the backdrop.
    for (const Mode& mode : kModes)
        expectWorked(mode, {{k8, 200, 255, 50, 255, kNaN, false, 200, 200},
                            {kF, 0.3, 1.0, 0.9, 1.0, kNaN, true, 0.3f, 0.3f}});
}

// The destination may be the backdrop itself: every group reads its inputs
// before it stores.
TEST(CombinerKernelMore, InPlaceOverTheBackdropMatchesSeparateBuffers)
{
    // A fixed seed, so a failing sample comes back on the next run.
    std::mt19937 rng(7);
    for (const Mode& mode : kModes) {
        // The result and the backdrop must share a type here, because the second run writes
        // results into the backdrop's own samples.
        for (const int type : {-1, -2, -3}) {
            const Codes c{type, type, -1, -3};
            // 256 samples are four rows of 64, and the lead of 1 starts every plane off a 16-byte
            // boundary.
            Plane x1(type, 256, 1), a1(type, 256, 1), x2(-1, 256, 1), a2(-3, 256, 1), d(type, 256, 1);
            for (size_t i = 0; i < 4 * 64; ++i) {
                putRaw(type, x1.at(i), randomRaw(type, rng));
                putRaw(type, a1.at(i), randomRaw(type, rng));
                putRaw(-1, x2.at(i), randomRaw(-1, rng));
                putRaw(-3, a2.at(i), randomRaw(-3, rng));
            }
            BaseDataProcessing::ptr_t op = mode.create(c.t0, c.t1, c.t1, c.t3, c.t4);
            op->setOpacity(0.8f);
            // Three steps of sixteen in each of four rows. Rows stay 64 samples apart, so columns
            // 48 to 63 are outside the rectangle.
            const int size[2] = {48, 4};
            // The run into the separate buffer has to come first: the next one overwrites x1, and
            // its inputs would be gone.
            op->process(d.base(), x1.base(), a1.base(), x2.base(), a2.base(), size, 0);
            op->process(x1.base(), x1.base(), a1.base(), x2.base(), a2.base(), size, 0);
            for (int y = 0; y < 4; ++y)
                for (int k = 0; k < 48; ++k) {
                    const size_t i = size_t(y) * 64 + size_t(k);
                    // Compares the stored bytes, so floats must agree to the last bit, with no
                    // tolerance. x1 now holds the results of the second run.
                    ASSERT_EQ(std::memcmp(d.at(i), x1.at(i), size_t(bytesOf(type))), 0)
                        << mode.name << " " << name(c) << " sample " << i;
                }
        }
    }
}

} // namespace

} // namespace CombinerKernelMoreTestFile
