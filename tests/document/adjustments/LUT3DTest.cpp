// The colour lookup table: its evaluation against a double-precision numpy
// port of the curve, domain, trilinear and tetrahedral formulas; the worked
// edge cases; the application to planes at every sample type; and the 3D
// LUT adjustment (stored form, working format, pass-through, the library
// load on a local copy).

#include "document/adjustments/AdjustmentKinds.h"
#include "document/adjustments/LUT3D.h"
#include "document/adjustments/LUT3DLibrary.h"

#include "app/Settings.h"
#include "app/SettingsGroup.h"
#include "cmm/profile/BuiltinProfiles.h"
#include "datastorage/channels/ChannelRegions.h"
#include "tests/document/adjustments/AdjustmentTestSupport.h"
#include "tests/document/support/PythonOracle.h"

#include <gtest/gtest.h>

#include <QMetaClassInfo>
#include <QTemporaryDir>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

namespace LUT3DTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::DataStorage;
using namespace Pelor::Document;
using namespace Pelor::Document::Test;

// A table with a 1D stage of s1 entries and a grid of n points, both
// filled with seeded values around the identity, and both domains set.
cLUT_1D3_3D::ptr_t seededTable(int s1, int n, uint32_t seed)
{
    auto t = std::make_shared<cLUT_1D3_3D>();
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> jitter(-0.15f, 0.15f);
    // Resizing lays down the identity ramp that the loop below bends, and clears Valid1D, so the
    // flag can only be set afterwards. A size of 0 leaves the stage invalid.
    t->Resize1D(s1);
    // The last entries become 0.9, 1.06 and 1.22 for the three curves. Two of them therefore hand
    // the grid a value above 1, which makes its input clamp part of what is tested.
    for (int k = 0; k < 3; ++k)
        for (float& v : t->Lut1D[k])
            v = v * v * (1.0f + 0.2f * float(k)) * 0.8f + 0.1f;
    t->Valid1D = s1 > 0;
    t->Resize3D(n);
    // The jitter takes grid values as far as -0.15 and 1.15, so results can leave [0, 1]. Evaluate
    // returns them as they are; tests on planes have to clamp before they compare.
    for (float& v : t->Grid3D.data)
        v += jitter(gen);
    t->Valid3D = n > 0;
    // The 1D domain maps x to x * scale + offset. With red's scale of 1 / 1.1, an input of 1.2
    // becomes about 1.14 and one of -0.1 about -0.04, so both held ends of the curve are reached.
    // The 3D domain is the identity, which is why the reference script is given only the 1D
    // numbers.
    t->Domain1D = true;
    for (int k = 0; k < 3; ++k) {
        t->Scale1D[k] = 1.0f / (1.1f + 0.1f * float(k));
        t->Offset1D[k] = 0.05f;
        t->Scale3D[k] = 1.0f;
        t->Offset3D[k] = 0.0f;
    }
    return t;
}

// Writes a table and a list of colours for the reference script.
std::string tableText(const cLUT_1D3_3D& t, const std::vector<float>& colours)
{
    std::ostringstream s;
    // Nine significant digits are enough to tell any two floats apart, so the script starts from
    // the same values as the table.
    s.precision(9);
    // The order of what follows is a contract with the script's take() calls: both sizes, a scale
    // and offset pair per channel, the three curves, the grid, the number of colours, the colours.
    // The script splits on white space, so the line ends carry no meaning, but a value added or
    // moved here shifts everything read after it.
    s << t.Size1D << ' ' << t.Size3D() << '\n';
    for (int k = 0; k < 3; ++k)
        s << t.Scale1D[k] << ' ' << t.Offset1D[k] << ' ';
    s << '\n';
    for (int k = 0; k < 3; ++k)
        for (float v : t.Lut1D[k])
            s << v << ' ';
    s << '\n';
    for (float v : t.Grid3D.data)
        s << v << ' ';
    s << '\n' << colours.size() / 3 << '\n';
    for (float v : colours)
        s << v << ' ';
    s << '\n';
    return s.str();
}

// The table's formulas in double precision, written from their description:
// domain, curves (linear, the ends held), grid cell with the last point
// collapsing, trilinear along red, green, blue, and the six tetrahedra.
const char* kReference = R"PY(
import sys, numpy as np
tok = sys.stdin.read().split()
pos = 0
def take(n, f=float):
    global pos
    v = [f(x) for x in tok[pos:pos + n]]
    pos += n
    return v
s1, n = take(2, int)
so = np.array(take(6)).reshape(3, 2)
curves = np.array(take(3 * s1)).reshape(3, s1)
grid = np.array(take(3 * n ** 3)).reshape(n, n, n, 3)
count = take(1, int)[0]
cols = np.array(take(3 * count)).reshape(count, 3)
def curve(c, x):
    last = s1 - 1
    x = max(x, 0.0) * last
    i = int(x)
    if i < last:
        return c[i] + (c[i + 1] - c[i]) * (x - i)
    return c[last]
def cell(p):
    N = n - 1
    p = min(max(p, 0.0), 1.0)
    t = N * p
    i = int(t)
    f = t - i
    lo = min(i, N)
    hi = lo + 1 if i < N else lo
    return lo, hi, f
for mode in ("tri", "tet"):
    for c in cols:
        v = [c[k] * so[k][0] + so[k][1] for k in range(3)]
        v = [curve(curves[k], v[k]) for k in range(3)]
        (r0, r1, fr), (g0, g1, fg), (b0, b1, fb) = [cell(x) for x in v]
        C = lambda R, G, B: grid[(r0, r1)[R], (g0, g1)[G], (b0, b1)[B]]
        if mode == "tri":
            l = lambda a, b, f: a + (b - a) * f
            c00 = l(C(0,0,0), C(1,0,0), fr); c10 = l(C(0,1,0), C(1,1,0), fr)
            c01 = l(C(0,0,1), C(1,0,1), fr); c11 = l(C(0,1,1), C(1,1,1), fr)
            out = l(l(c00, c10, fg), l(c01, c11, fg), fb)
        else:
            c000, c111 = C(0,0,0), C(1,1,1)
            if fr >= fg and fg >= fb: out = c000 + fr*(C(1,0,0)-c000) + fg*(C(1,1,0)-C(1,0,0)) + fb*(c111-C(1,1,0))
            elif fr >= fb and fb >= fg: out = c000 + fr*(C(1,0,0)-c000) + fb*(C(1,0,1)-C(1,0,0)) + fg*(c111-C(1,0,1))
            elif fb >= fr and fr >= fg: out = c000 + fb*(C(0,0,1)-c000) + fr*(C(1,0,1)-C(0,0,1)) + fg*(c111-C(1,0,1))
            elif fg >= fr and fr >= fb: out = c000 + fg*(C(0,1,0)-c000) + fr*(C(1,1,0)-C(0,1,0)) + fb*(c111-C(1,1,0))
            elif fg >= fb and fb >= fr: out = c000 + fg*(C(0,1,0)-c000) + fb*(C(0,1,1)-C(0,1,0)) + fr*(c111-C(0,1,1))
            else: out = c000 + fb*(C(0,0,1)-c000) + fg*(C(0,1,1)-C(0,0,1)) + fr*(c111-C(0,1,1))
        print("%.9f %.9f %.9f" % tuple(out))
)PY";

// Sends one table and one list of colours through the Python reference and through Evaluate, then
// compares them channel by channel with both interpolations.
TEST(LUT3DTable, EvaluateMatchesTheDoublePrecisionReference)
{
    const cLUT_1D3_3D::ptr_t t = seededTable(17, 9, 5);
    // A flat list, three floats to a colour: 600 random values make 200 colours, and the loop
    // after them adds four more, such as (0, 1, 0) and (0.125, 0.875, 0.125).
    std::vector<float> colours;
    std::mt19937 gen(9);
    std::uniform_real_distribution<float> unit(-0.1f, 1.2f);
    for (int i = 0; i < 600; ++i)
        colours.push_back(unit(gen));
    // Grid points, cell borders and the ends.
    for (float v : {0.0f, 1.0f, 0.5f, 0.125f})
        for (int k = 0; k < 3; ++k)
            colours.push_back(k == 1 ? 1.0f - v : v);
    const Pelor::Test::PythonRun run =
        Pelor::Test::runPython(kReference, QByteArray::fromStdString(tableText(*t, colours)), {"numpy"});
    // A reason to skip, for instance a machine without numpy, ends the test without failing it. A
    // script that ran and returned an error is a failure, checked next.
    if (!run.skipReason.isEmpty())
        GTEST_SKIP() << run.skipReason.toStdString();
    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    std::istringstream in(run.output.toStdString());
    const size_t count = colours.size() / 3;
    // The script prints all colours for trilinear first and then all for tetrahedral. These loops
    // must run in the same order, since the output lines carry no label.
    for (const bool trilinear : {true, false})
        for (size_t i = 0; i < count; ++i) {
            double ref[3];
            in >> ref[0] >> ref[1] >> ref[2];
            // Checked before the values are used: after a failed read the stream would leave
            // numbers that have nothing to do with this colour.
            ASSERT_TRUE(in) << "reference output ended early";
            float out[3];
            t->Evaluate(&colours[3 * i], out, trilinear);
            // The tolerance leaves room for single-precision rounding across the domain, curve and
            // grid steps, while the reference works in doubles.
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(out[k], ref[k], 2e-5) << (trilinear ? "trilinear" : "tetrahedral") << " colour " << i;
        }
}

TEST(LUT3DTable, WorkedEdgeCases)
{
    const float in[3] = {0.3f, 0.6f, 0.9f};
    float out[3];
    // Constructed: nothing applies.
    const cLUT_1D3_3D empty;
    // With no valid stage the colour passes through bit for bit, hence the exact comparison.
    empty.Evaluate(in, out, false);
    EXPECT_EQ(std::vector<float>(out, out + 3), std::vector<float>(in, in + 3));
    EXPECT_FALSE(empty.HasData());

    // Curves: at or above 1 the last entry, below 0 the first.
    cLUT_1D3_3D curves;
    curves.UsedTables = 1;
    curves.Resize1D(5);
    for (int k = 0; k < 3; ++k)
        curves.Lut1D[k] = {0.2f, 0.3f, 0.5f, 0.6f, 0.9f};
    curves.Valid1D = true;
    struct Case {
        float x, expected;
    };
    // Five entries put x at position x * 4. For 0.375 that is 1.5, halfway between 0.3 and 0.5, so
    // 0.4. At 1.0 the position is 4, the last entry, which has no neighbour to blend with. NaN has
    // to end up at the first entry, and 1e30 has to be limited before it is turned into an index,
    // because converting a float that large to an integer is undefined.
    for (const Case c : {Case{1.0f, 0.9f}, Case{7.0f, 0.9f}, Case{-3.0f, 0.2f}, Case{0.375f, 0.4f},
                         Case{std::numeric_limits<float>::quiet_NaN(), 0.2f}, Case{1e30f, 0.9f},
                         Case{-std::numeric_limits<float>::infinity(), 0.2f}}) {
        const float v[3] = {c.x, c.x, c.x};
        curves.Evaluate(v, out, true);
        EXPECT_NEAR(out[0], c.expected, 1e-6) << c.x;
    }

    // An identity grid of 2 returns [0, 1] inputs with both interpolations;
    // an input of exactly 1, NaN and huge values stay inside the grid.
    cLUT_1D3_3D grid;
    grid.UsedTables = 2;
    grid.Resize3D(2);
    grid.Valid3D = true;
    for (const bool trilinear : {true, false}) {
        for (const float v : {0.0f, 0.25f, 0.5f, 1.0f}) {
            // The three channels differ so that the order of the fractions changes with v: 0.25
            // gives (0.25, 0.75, 0.125), with green largest, while 0.5 gives (0.5, 0.5, 0.25), a
            // tie between red and green. At 1 the cell collapses onto the last grid point, as
            // there is no point beyond it.
            const float c[3] = {v, 1.0f - v, v * 0.5f};
            grid.Evaluate(c, out, trilinear);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[k], c[k], 1e-6);
        }
        // Each channel carries a different bad value, so one call shows that NaN goes to 0 and
        // that both huge values stop at the nearer end of the grid.
        const float hostile[3] = {std::numeric_limits<float>::quiet_NaN(), 1e38f, -1e38f};
        grid.Evaluate(hostile, out, trilinear);
        EXPECT_EQ(out[0], 0.0f);
        EXPECT_EQ(out[1], 1.0f);
        EXPECT_EQ(out[2], 0.0f);
    }

    // Resizing: identity ramps, flags cleared, sizes beyond the limit empty.
    cLUT_1D3_3D sized;
    sized.Resize3D(3);
    // 3 * 3 * 3 points with three floats each.
    ASSERT_EQ(sized.Grid3D.data.size(), 81u);
    // The index is ((red * n + green) * n + blue) * 3 + channel: blue varies fastest and red
    // slowest. Red 2, green 1, blue 0 is point 21, so its floats start at 63. On an identity grid
    // of 3 that point holds (1, 0.5, 0).
    EXPECT_EQ(sized.Grid3D.data[((2 * 3 + 1) * 3 + 0) * 3 + 0], 1.0f); // red 2
    EXPECT_EQ(sized.Grid3D.data[((2 * 3 + 1) * 3 + 0) * 3 + 1], 0.5f); // green 1
    // One above the limit gives an empty grid; the 81 floats from before must not survive.
    sized.Resize3D(cLUT_1D3_3D::kMax3D + 1);
    EXPECT_TRUE(sized.Grid3D.data.empty());
    sized.Resize1D(3);
    EXPECT_EQ(sized.Lut1D[2], (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_FALSE(sized.Valid1D);
}

// Writes RGBA samples, applies the table and returns red, green, blue and
// alpha.
template <class T>
std::vector<std::vector<T>> applied(const cLUT_1D3_3D& t, bool trilinear, const std::vector<std::vector<T>>& rgba,
                                    int w, int h, bool inPlace, int type = typeCode<T>())
{
    // 0x201c has bits 2, 3, 4 and 13 set, and those are the channel ids used below: red, green,
    // blue and alpha.
    PixelPlane src = makePlane<T>(0x201c, w, h);
    for (int k = 0; k < 4; ++k)
        setChannel<T>(src, k < 3 ? 2 + k : 13, rgba[size_t(k)]);
    PixelPlane separate = makePlane<T>(0x201c, w, h);
    // A reference, not a copy: in place, Dispatch gets the same plane as source and destination.
    // Otherwise it writes to a fresh plane whose zeros show which samples were left alone.
    PixelPlane& dst = inPlace ? src : separate;
    // The type code is passed apart from T so that a test can hand in one that does not match any
    // handled sample type.
    LUT3DProcessing::Dispatch(type, Region(IRect(0, 0, w, h)), nullptr, src, dst, t, trilinear);
    std::vector<std::vector<T>> out;
    for (int id : {2, 3, 4, 13})
        out.push_back(channelValues<T>(dst, id));
    return out;
}

TEST(LUT3DProcessing, ConversionsAtEverySampleType)
{
    cLUT_1D3_3D identity;
    identity.UsedTables = 2;
    identity.Resize3D(2);
    identity.Valid3D = true;
    // 8-bit 128 stays 128, 16-bit 65535 stays 65535, float 1.5 becomes 1.
    const auto u8 = applied<uint8_t>(identity, false, {{128}, {0}, {255}, {77}}, 1, 1, false);
    EXPECT_EQ(u8[0][0], 128);
    EXPECT_EQ(u8[2][0], 255);
    EXPECT_EQ(u8[3][0], 0) << "a separate destination's alpha is not written";
    // In place, the alpha of 9 is still there afterwards because nothing writes it, not because it
    // was copied.
    const auto u16 = applied<uint16_t>(identity, true, {{65535}, {1}, {32768}, {9}}, 1, 1, true);
    EXPECT_EQ(u16[0][0], 65535);
    EXPECT_EQ(u16[1][0], 1);
    EXPECT_EQ(u16[2][0], 32768);
    EXPECT_EQ(u16[3][0], 9);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The lists go by channel, so the two pixels are (1.5, -0.5, 0.5) and (NaN, 0.25, 2.0). Float
    // planes are clamped to [0, 1] as well, and NaN is stored as 0.
    const auto f = applied<float>(identity, false, {{1.5f, nan}, {-0.5f, 0.25f}, {0.5f, 2.0f}, {1, 1}}, 2, 1, true);
    EXPECT_EQ(f[0], (std::vector<float>{1.0f, 0.0f}));
    EXPECT_EQ(f[1], (std::vector<float>{0.0f, 0.25f}));
    EXPECT_EQ(f[2], (std::vector<float>{0.5f, 1.0f}));
    // Another element type code leaves the destination untouched.
    const auto other = applied<uint8_t>(identity, false, {{10}, {20}, {30}, {40}}, 1, 1, false, 7);
    EXPECT_EQ(other[0][0], 0);
}

// Checks the plane code against Evaluate itself, pixel by pixel, for both interpolations, in place
// and not. Evaluate is held to the reference by the test above, so an error here points to tiles,
// conversion or rounding.
TEST(LUT3DProcessing, PlanesAcrossTilesEqualTheTableAtEveryType)
{
    const cLUT_1D3_3D::ptr_t t = seededTable(33, 7, 21);
    const int w = 150, h = 70; // three tile columns, two tile rows, ragged
    std::mt19937 gen(3);
    std::vector<std::vector<uint16_t>> rgba16(4, std::vector<uint16_t>(size_t(w) * h));
    for (auto& c : rgba16)
        for (auto& v : c)
            v = uint16_t(gen() & 0xffff);
    for (const bool trilinear : {true, false})
        for (const bool inPlace : {true, false}) {
            SCOPED_TRACE(testing::Message() << "trilinear " << trilinear << " in place " << inPlace);
            const auto out16 = applied<uint16_t>(*t, trilinear, rgba16, w, h, inPlace);
            std::vector<std::vector<uint8_t>> rgba8(4);
            std::vector<std::vector<float>> rgbaF(4);
            for (int k = 0; k < 4; ++k)
                for (uint16_t v : rgba16[size_t(k)]) {
                    // The 8-bit planes take the high byte and the float planes the 16-bit value
                    // over 65535. As a result 16-bit and float share one expected colour, eF,
                    // while 8-bit needs its own, e8.
                    rgba8[size_t(k)].push_back(uint8_t(v >> 8));
                    rgbaF[size_t(k)].push_back(float(v) / 65535.0f);
                }
            const auto out8 = applied<uint8_t>(*t, trilinear, rgba8, w, h, inPlace);
            const auto outF = applied<float>(*t, trilinear, rgbaF, w, h, inPlace);
            for (size_t i = 0; i < size_t(w) * h; ++i) {
                float in8[3], inF[3], e8[3], eF[3];
                for (int k = 0; k < 3; ++k) {
                    in8[k] = float(rgba8[size_t(k)][i]) / 255.0f;
                    inF[k] = rgbaF[size_t(k)][i];
                }
                t->Evaluate(in8, e8, trilinear);
                t->Evaluate(inF, eF, trilinear);
                for (int k = 0; k < 3; ++k) {
                    // The jittered grid can give results outside [0, 1], which the planes cannot
                    // keep, so the expected values are limited in the same way.
                    const double clamped8 = std::clamp(double(e8[k]), 0.0, 1.0);
                    const double clampedF = std::clamp(double(eF[k]), 0.0, 1.0);
                    // Rounds to the nearest step and has to match exactly: 0.5 becomes floor(127.5
                    // + 0.5) = 128.
                    ASSERT_EQ(out8[size_t(k)][i], uint8_t(std::floor(clamped8 * 255.0 + 0.5))) << i;
                    // Rounding to a whole number moves a value by up to 0.5; the extra 0.01 covers
                    // float error.
                    ASSERT_NEAR(out16[size_t(k)][i], clampedF * 65535.0, 0.51) << i;
                    ASSERT_NEAR(outF[size_t(k)][i], clampedF, 1e-6) << i;
                }
                ASSERT_EQ(out16[3][i], inPlace ? rgba16[3][i] : 0) << "alpha is not written";
            }
        }
}

// ApplyToRects, unlike Dispatch, leaves a complete destination: it copies the source first,
// converting the sample type if needed, and applies the table on top when there is one.
TEST(LUT3DProcessing, ApplyToRectsCopiesWithoutAValidTable)
{
    const int w = 70, h = 3;
    PixelPlane src = makePlane<uint8_t>(0x201c, w, h);
    // Each channel gets its own value, 20, 30, 40 and 130, so a copy into the wrong channel would
    // show.
    for (int id : {2, 3, 4, 13})
        setChannel<uint8_t>(src, id, std::vector<uint8_t>(size_t(w) * h, uint8_t(id * 10)));
    PixelPlane dst = makePlane<uint16_t>(0x201c, w, h);
    const Region region(IRect(0, 0, w, h));
    EXPECT_TRUE(LUT3DProcessing::ApplyToRects(nullptr, false, src, dst, region, nullptr));
    // Going from 8 to 16 bits multiplies by 257, which takes 255 to exactly 65535; 30 becomes
    // 7710.
    EXPECT_EQ(channelValues<uint16_t>(dst, 3)[5], 30 * 257) << "converted copy";
    // An empty region is no failure: there is nothing to do and the call still reports success.
    EXPECT_TRUE(LUT3DProcessing::ApplyToRects(nullptr, false, src, dst, Region(), nullptr));

    // Turns the identity grid into 1 - v, so red 20 of 255 comes out as 235.
    auto invert = std::make_shared<cLUT_1D3_3D>();
    invert->UsedTables = 2;
    invert->Resize3D(2);
    for (float& v : invert->Grid3D.data)
        v = 1.0f - v;
    invert->Valid3D = true;
    PixelPlane dst8 = makePlane<uint8_t>(0x201c, w, h);
    EXPECT_TRUE(LUT3DProcessing::ApplyToRects(invert, true, src, dst8, region, nullptr));
    EXPECT_EQ(channelValues<uint8_t>(dst8, 2)[0], 255 - 20);
    EXPECT_EQ(channelValues<uint8_t>(dst8, 13)[0], 130) << "alpha copied first";
}

// ---- The adjustment ----

class LUT3DAdjustment : public testing::Test {
protected:
    // Runs once before the tests of this fixture and puts a table into the shared library, where
    // Apply can find it by name. The name is unusual so that it does not meet a real table.
    static void SetUpTestSuite()
    {
        LUT3DLibrary* library = LUT3DLibrary::Instance();
        ASSERT_TRUE(library);
        Adjustment_LUT3D::sParams p;
        p.Name = QStringLiteral("lut3d-test-invert.cube");
        p.Table = std::make_shared<cLUT_1D3_3D>();
        p.Table->UsedTables = 2;
        p.Table->Resize3D(3);
        // The grid holds 1 - v / 2, which is linear, so trilinear and tetrahedral agree and the
        // expected result can be worked out by hand.
        for (float& v : p.Table->Grid3D.data)
            v = 1.0f - v * 0.5f;
        p.Table->Valid3D = true;
        library->Add(p);
    }
};

TEST_F(LUT3DAdjustment, StoredFormEqualityAndWorkingFormat)
{
    // The factory hands over ownership. 14 is the number this adjustment is created by and must
    // also be what Type() returns.
    std::unique_ptr<Adjustment> made(CreateAdjustment(14));
    ASSERT_TRUE(made);
    auto* lut = dynamic_cast<Adjustment_LUT3D*>(made.get());
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->Type(), 14);
    EXPECT_STREQ(lut->metaObject()->classInfo(lut->metaObject()->indexOfClassInfo("AdjustmentName")).value(),
                 "3D LUT");
    // All four parameters are moved away from their defaults, so that the read below shows which
    // of them are stored.
    lut->params.Name = QStringLiteral("Warm.cube");
    lut->params.Revision = 4;
    lut->params.Trilinear = true;
    lut->params.Table = std::make_shared<cLUT_1D3_3D>();

    SettingsMap store;
    {
        // The group lives in its own scope and is closed before the map is looked at. The
        // adjustment adds a group of its own, hence the key Adj/LUT3D/Name.
        SettingsGroupRW group(&store, QStringLiteral("Adj"));
        lut->WriteParams(group);
    }
    EXPECT_EQ(store.value(QStringLiteral("Adj/LUT3D/Name")).toString(), QStringLiteral("Warm.cube"));
    Adjustment_LUT3D back;
    // Only the name makes the round trip. Revision, interpolation and table come back at their
    // defaults, so a stored adjustment is always read back as tetrahedral and without a loaded
    // table.
    back.ReadParams(SettingsGroupRO(&store, QStringLiteral("Adj")));
    EXPECT_EQ(back.params.Name, QStringLiteral("Warm.cube"));
    EXPECT_EQ(back.params.Revision, 0);
    EXPECT_FALSE(back.params.Table);
    EXPECT_FALSE(back.params.Trilinear);
    // Reading from a group that does not exist clears the name read a moment ago: ReadParams
    // resets the parameters and does not merge into them.
    back.ReadParams(SettingsGroupRO(&store, QStringLiteral("Nothing")));
    EXPECT_TRUE(back.params.Name.isEmpty());

    // Name, revision and interpolation decide; tables do not.
    Adjustment_LUT3D a, b;
    a.params.Name = b.params.Name = QStringLiteral("Warm.cube");
    EXPECT_TRUE(a.IsEqual(&b));
    b.params.Revision = 1;
    EXPECT_FALSE(a.IsEqual(&b));
    b.params.Revision = 0;
    b.params.Trilinear = true;
    EXPECT_FALSE(a.IsEqual(&b));
    b.params.Trilinear = false;
    b.params.Table = std::make_shared<cLUT_1D3_3D>();
    EXPECT_TRUE(a.IsEqual(&b));
    std::unique_ptr<Adjustment_LUT3D> clone(b.Clone());
    EXPECT_EQ(clone->params.Table, b.params.Table) << "clones share the table";

    struct Format {
        uint32_t in, out;
        bool profileKept;
    };
    // Whatever colour channels come in, the set leaves with bits 2, 3 and 4, and bit 13, alpha,
    // stays as it was: 0x21e0 becomes 0x201c and 0x1e0 becomes 0x1c. The profile survives only
    // where the channels did not change, since it would no longer describe them otherwise.
    for (const Format f : {Format{0x21e0, 0x201c, false}, Format{0x1e0, 0x1c, false}, Format{0x1c, 0x1c, true},
                           Format{0x201c, 0x201c, true}, Format{0x2002, 0x201c, false}}) {
        ChannelSet set(f.in);
        // Made anew for each row because the call may clear the pointer.
        CMM::cProfile::ptr_t profile = CMM::CreateSRGBProfile();
        a.AdjustWorkingFormat(&set, nullptr, &profile);
        EXPECT_EQ(set.bits(), f.out) << std::hex << f.in;
        EXPECT_EQ(bool(profile), f.profileKept) << std::hex << f.in;
    }
}

TEST_F(LUT3DAdjustment, ApplyLoadsByNameIntoACopyAndPassesWithoutATable)
{
    const int w = 80, h = 5;
    PixelPlane src = makePlane<uint8_t>(0x201c, w, h);
    // The colour channels get 40, 60 and 80. For alpha 13 * 20 = 260 wraps to 4 in a byte, which
    // still differs from the zeros of an untouched plane.
    for (int id : {2, 3, 4, 13})
        setChannel<uint8_t>(src, id, std::vector<uint8_t>(size_t(w) * h, uint8_t(id * 20)));
    const ChannelRegions all = requestOver(0x201c, src.rect());

    // No name, and a name the library does not hold: a separate destination
    // becomes the source; in place nothing changes.
    for (const QString& name : {QString(), QStringLiteral("not-in-the-library.cube"), QStringLiteral("../x.cube")}) {
        // The third name in the list has the form of a path out of a folder; it must be treated
        // like any other name the library does not hold.
        Adjustment_LUT3D adj;
        adj.params.Name = name;
        PixelPlane dst = makePlane<uint8_t>(0x201c, w, h);
        adj.Apply(src, dst, all, 0, nullptr, nullptr);
        for (int id : {2, 3, 4, 13})
            EXPECT_EQ(channelValues<uint8_t>(dst, id), channelValues<uint8_t>(src, id)) << id;
        PixelPlane same(src);
        adj.Apply(same, same, all, 0, nullptr, nullptr);
        EXPECT_EQ(channelValues<uint8_t>(same, 2), channelValues<uint8_t>(src, 2));
    }

    Adjustment_LUT3D adj;
    adj.params.Name = QStringLiteral("lut3d-test-invert.cube");
    // Alpha alone asks for nothing, not even the alpha copy.
    PixelPlane alphaOnly = makePlane<uint8_t>(0x201c, w, h);
    // 0x2000 is bit 13 alone. The source's alpha is 4, so the 0 checked next shows that no copy
    // took place.
    adj.Apply(src, alphaOnly, requestOver(0x2000, src.rect()), 0, nullptr, nullptr);
    EXPECT_EQ(channelValues<uint8_t>(alphaOnly, 13)[0], 0);

    PixelPlane dst = makePlane<uint8_t>(0x201c, w, h);
    adj.Apply(src, dst, all, 0, nullptr, nullptr);
    // 1 - v/2 on the identity: red 40 -> 1 - 40/510.
    EXPECT_EQ(channelValues<uint8_t>(dst, 2)[0], uint8_t(std::lround(255.0 * (1.0 - 40.0 / 510.0))));
    // The table covers only the three colours; alpha arrives through the copy of the source into a
    // separate destination.
    EXPECT_EQ(channelValues<uint8_t>(dst, 13)[0], uint8_t(13 * 20));
    EXPECT_FALSE(adj.params.Table) << "the render's load does not write the shared parameters";
}

} // namespace
} // namespace LUT3DTestDetail
