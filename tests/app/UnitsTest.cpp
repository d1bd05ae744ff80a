/*
 * Pins down the numeric results of unit conversion and formatting, rational approximation, zoom
 * levels and lookup-table interpolation. The simpler functions are run against literal expected
 * values, including zero, NaN and out-of-range input. The interpolation tests build small tables
 * through one helper and compare the single-precision results with an affine function or with a
 * slower double-precision calculation written out in the test.
 */
#include "app/ClutGrid.h"
#include "app/Units.h"
#include "app/Zoom.h"

#include "tests/app/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

// Names of this file, apart from those of the files it is compiled with.
namespace UnitsTestFile {

namespace {

// These references are bound during static initialisation, so unitRow must already work before
// main runs.
const UnitRow& px = unitRow(0);
const UnitRow& in = unitRow(1);
const UnitRow& mm = unitRow(2);
const UnitRow& cm = unitRow(3);
const UnitRow& pt = unitRow(4);
const UnitRow& pr = unitRow(6);

TEST(Units, Conversions)
{
    struct Case {
        const UnitRow& from;
        const UnitRow& to;
        // Pixel count that 100 percent stands for: 50 percent of 300 is 150 pixels, and 1 inch at
        // resolution 100 is 100 pixels, which is 50 percent of 200.
        int reference;
        // The resolution is in pixels per inch. Expected values are already rounded to the target
        // unit's decimals: 0.123 inch is 0.31242 cm and must come back as 0.31.
        double value, resolution, expected;
    } cases[] = {
        {in, mm, 0, 1, 72, 25.4},
        {px, in, 0, 100, 200, 0.5},
        {pr, px, 300, 50, 72, 150},
        {pr, px, 300, 50, 2e-6, 150},
        {mm, cm, 0, 1, 72, 0.1},
        {in, cm, 0, 0.123, 72, 0.31},
        {mm, px, 0, 25.4, 300, 300},
        {px, pr, 400, 100, 72, 25},
        {in, pr, 200, 1, 100, 50},
        {pt, pt, 0, 7.123456, 0, 7.123456},  // same unit: unchanged, even at resolution 0
        {in, mm, 0, 1, 0, 0},                  // resolution 0
        {pr, mm, 100, 10, 0, 0},
        {px, pr, 0, 10, 72, 0},                // no reference
        {pr, px, 100, 0, 72, 0},
        {mm, in, 0, -25.4, 72, -1},            // negative values round away from zero
        {mm, cm, 0, -0.05, 72, -0.01},
        {px, mm, 0, 1, 72, 0.4},               // 0.3527 mm rounds to one decimal
    };
    for (const Case& c : cases)
        EXPECT_NEAR(convertUnit(c.from, c.to, c.reference, c.value, c.resolution), c.expected, 1e-12)
            << c.from.key << " -> " << c.to.key << " " << c.value << " at " << c.resolution;
    // Out-of-range results saturate instead of wrapping.
    EXPECT_GT(convertUnit(in, mm, 0, 1e12, 72), 0);
    // NaN has no nearer end to saturate to, so it gets a fixed result.
    EXPECT_EQ(convertUnit(in, mm, 0, std::nan(""), 72), 0);
}

TEST(Units, Formatting)
{
    EXPECT_EQ(formatUnitValue(in, 0, 2.5), "2.5");
    EXPECT_EQ(formatUnitValue(in, 0, 0.333333), "0.333");
    EXPECT_EQ(formatUnitValue(in, 0, 3), "3");
    EXPECT_EQ(formatUnitValue(cm, 0, 1.25), "1.25");
    // For pixels the second argument sets the decimals: 2 keeps 12.5 without padding it to 12.50,
    // while 0 rounds it to 13. Inches above keep three decimals although 0 is passed.
    EXPECT_EQ(formatUnitValue(px, 2, 12.5), "12.5");
    EXPECT_EQ(formatUnitValue(px, 0, 12.5), "13");
    EXPECT_EQ(formatUnitValue(pr, 0, 99), "99");
    EXPECT_EQ(formatUnitValue(mm, 0, 1234567.5), "1234567.5"); // no grouping
}

TEST(Units, Names)
{
    EXPECT_EQ(unitName(0), "pixels");
    EXPECT_EQ(unitName(6), "percent");
    // An index outside the table gives an empty name here, whereas unitRow throws for the same 7
    // below.
    EXPECT_EQ(unitName(7), "");
    EXPECT_EQ(unitName(-1), "");
    EXPECT_EQ(unitShortName("pr"), "%");
    EXPECT_EQ(unitShortName("px"), "px");
    EXPECT_THROW(unitRow(7), std::out_of_range);
    // Compared exactly, so the shortened constant is itself the expected value; putting 25.4 / 72
    // in its place would fail.
    EXPECT_EQ(pt.mmPerUnit, 0.35277);
    EXPECT_EQ(unitRow(5).mmPerUnit, 4.23333);
}

TEST(RationalApprox, ContinuedFractionsWithinTheBound)
{
    struct Case {
        // Limits the denominator only: 493825/4 passes under 10000. With a bound of 1 or 0 the
        // value is cut toward zero, so 2.7 gives 2 and not the nearer 3.
        int64_t bound;
        double value;
        // The sign sits in the numerator. For 311/99, the step from 22/7 to 333/106 adds 22/7
        // fifteen times to 3/1; fourteen times gives (14 * 22 + 3) / (14 * 7 + 1), the last one
        // whose denominator fits 100.
        int64_t num, den;
    } cases[] = {
        {10000, 0.75, 3, 4},
        {10, 0.333333, 1, 3},
        {1000, M_PI, 355, 113},
        {100, M_PI, 311, 99},   // semi-convergent of 333/106 within the bound
        {10, -0.5, -1, 2},
        {10000, 2.0, 2, 1},
        {100, 0.1, 1, 10},
        {1, 2.7, 2, 1},
        {0, -2.7, -2, 1},
        {10000, 1e-30, 0, 1},
        {10000, 123456.25, 493825, 4},
    };
    for (const Case& c : cases) {
        int64_t n = 0, d = 0;
        rationalApprox(c.bound, c.value, n, d);
        EXPECT_EQ(n, c.num) << c.value << " / " << c.bound;
        EXPECT_EQ(d, c.den) << c.value << " / " << c.bound;
    }
}

TEST(RationalApprox, NonFiniteAndHugeValuesAreRefused)
{
    int64_t n = 7, d = 7;
    // The first three have no fraction at all, and 1e300 is finite but far beyond what an int64_t
    // numerator holds.
    for (double v : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), 1e300})
        EXPECT_THROW(rationalApprox(10000, v, n, d), std::invalid_argument) << v;
}

TEST(Zoom, Steps)
{
    EXPECT_EQ(zoomMin(), 0.01);
    EXPECT_EQ(zoomMax(), 64);
    EXPECT_EQ(zoomStepUp(1), 1.25);
    EXPECT_EQ(zoomStepUp(0.33), 0.5);
    EXPECT_EQ(zoomStepUp(64), 64);
    EXPECT_EQ(zoomStepUp(0.9995), 1.25);
    EXPECT_EQ(zoomStepUp(31.9), 32);
    EXPECT_EQ(zoomStepUp(32), 64);
    EXPECT_EQ(zoomStepDown(1), 0.66);
    EXPECT_EQ(zoomStepDown(0.01), 0.01);
    EXPECT_EQ(zoomStepDown(0.1), 0.05);
    EXPECT_EQ(zoomStepDown(100), 64);
}

TEST(Zoom, SliderPositions)
{
    // Zoom 1 sits in the middle, and levels are evenly spaced on each side: 1/28 apart above it
    // and 1/18 apart below. Zoom 2 is the fourth level up, and 0.5 is the second level down, at
    // 7/18.
    EXPECT_DOUBLE_EQ(zoomToSlider(2), 0.5 + 4.0 / 28);
    EXPECT_DOUBLE_EQ(sliderToZoom(0.5 + 4.0 / 28), 2);
    EXPECT_DOUBLE_EQ(zoomToSlider(0.5), 7.0 / 18);
    EXPECT_EQ(zoomToSlider(1), 0.5);
    EXPECT_EQ(zoomToSlider(0.01), 0);
    EXPECT_EQ(zoomToSlider(0.001), 0);
    EXPECT_EQ(zoomToSlider(64), 1);
    EXPECT_EQ(zoomToSlider(std::nan("")), 0);
    EXPECT_EQ(sliderToZoom(0.5), 1);
    EXPECT_EQ(sliderToZoom(0), 0.01);
    EXPECT_EQ(sliderToZoom(1), 64);
    EXPECT_EQ(sliderToZoom(std::nan("")), 0.01);
    // Linear between neighbours, and the two maps invert each other.
    EXPECT_DOUBLE_EQ(zoomToSlider(1.125), 0.5 + 0.5 / 28);
    // The factor 1.07 lands mostly between levels, where the interpolation matters. The tolerance
    // scales with z because the range spans more than three orders of magnitude.
    for (double z = 0.011; z < 64; z *= 1.07)
        EXPECT_NEAR(sliderToZoom(zoomToSlider(z)), z, 1e-9 * z) << z;
}

// Values of an affine function of the point, which both interpolations
// reproduce exactly (up to single-precision rounding).
float affine(int v, double p0, double p1, double p2)
{
    // Each axis has its own coefficient, so swapped axes change the result, and the term in v does
    // the same for swapped channels.
    return float(0.1 * v + 0.7 * p0 - 0.2 * p1 + 0.4 * p2);
}

// Builds a table with three inputs, n nodes per axis and c values per node. Strides run opposite
// to the axes: axis 0 uses strides[2] and moves slowest. With n = 17 and c = 3, node (1, 2, 0)
// starts at 867 + 2 * 51 = 969.
ClutTable tableOf(int n, int c, const std::function<float(int, int, int, int)>& f)
{
    ClutTable t(n, 3, c);
    for (int i0 = 0; i0 < n; ++i0)
        for (int i1 = 0; i1 < n; ++i1)
            for (int i2 = 0; i2 < n; ++i2)
                for (int v = 0; v < c; ++v)
                    t.data[size_t(i0 * t.grid.strides[2] + i1 * t.grid.strides[1] + i2 * t.grid.strides[0] + v)] =
                        f(i0, i1, i2, v);
    return t;
}

TEST(LookupGrid, IdentityAndAffineTablesAreReproduced)
{
    const int n = 17;
    ClutTable identity = tableOf(n, 3, [&](int i0, int i1, int i2, int v) {
        return float((v == 0 ? i0 : v == 1 ? i1 : i2) / double(n - 1));
    });
    ClutTable linear = tableOf(n, 14, [&](int i0, int i1, int i2, int v) {
        return affine(v, i0 / double(n - 1), i1 / double(n - 1), i2 / double(n - 1));
    });
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> u(0, 1);
    for (int k = 0; k < 500; ++k) {
        float p[3] = {u(rng), u(rng), u(rng)};
        // The bits of k choose the corner: k = 5 gives (1, 0, 1). A coordinate of exactly 1 lies
        // on the last node, which has no cell beyond it.
        if (k < 8) { // grid corners and exact 1
            p[0] = float(k & 1);
            p[1] = float((k >> 1) & 1);
            p[2] = float(k >> 2);
        }
        float out[14];
        for (auto interpolate : {&ClutGrid::interpolateTrilinear, &ClutGrid::interpolateTetrahedral}) {
            interpolate(identity.grid, p, out, identity.data.data());
            for (int v = 0; v < 3; ++v)
                EXPECT_NEAR(out[v], p[v], 2e-6) << k;
            interpolate(linear.grid, p, out, linear.data.data());
            for (int v = 0; v < 14; ++v)
                EXPECT_NEAR(out[v], affine(v, p[0], p[1], p[2]), 4e-6) << k;
        }
    }
}

TEST(LookupGrid, TrilinearMatchesADoublePrecisionReference)
{
    const int n = 5, c = 2;
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    // Random entries have no affine structure, so a wrong corner or weight shows up in the result.
    ClutTable t = tableOf(n, c, [&](int, int, int, int) { return u(rng); });
    auto at = [&](int i0, int i1, int i2, int v) {
        return double(t.data[size_t(i0 * t.grid.strides[2] + i1 * t.grid.strides[1] + i2 * t.grid.strides[0] + v)]);
    };
    for (int k = 0; k < 300; ++k) {
        const float p[3] = {u(rng), u(rng), u(rng)};
        float out[c];
        ClutGrid::interpolateTrilinear(t.grid, p, out, t.data.data());
        for (int v = 0; v < c; ++v) {
            double ref = 0;
            for (int corner = 0; corner < 8; ++corner) {
                int idx[3];
                double w = 1;
                for (int a = 0; a < 3; ++a) {
                    const double s = double(p[a]) * (n - 1);
                    // The cap keeps the upper neighbour inside the table: at p = 1, s is 4, i
                    // becomes 3 and f becomes 1, so node 4 gets the full weight.
                    const int i = std::min(int(s), n - 2);
                    const double f = s - i;
                    // Each bit of corner picks the lower or upper node on one axis; corner 5 has
                    // weight f0 * (1 - f1) * f2.
                    const int bit = (corner >> a) & 1;
                    idx[a] = i + bit;
                    w *= bit ? f : 1 - f;
                }
                ref += w * at(idx[0], idx[1], idx[2], v);
            }
            EXPECT_NEAR(out[v], ref, 1e-5);
        }
    }
}

TEST(LookupGrid, TetrahedralPicksTheTetrahedronByWeightOrder)
{
    // One cell (n = 2) with distinct corner values: V(a,b,g) = 1 + a + 10 b + 100 g
    // squared, so that each tetrahedron gives its own answer.
    ClutTable t = tableOf(2, 1, [](int a, int b, int g, int) {
        const float v = float(1 + a + 10 * b + 100 * g);
        return v * v;
    });
    auto V = [&](int a, int b, int g) { return double(t.data[size_t(a * 4 + b * 2 + g)]); };
    // The six points cover the six possible orders of three distinct weights, one for each
    // tetrahedron.
    const struct {
        float f0, f1, f2;
    } points[] = {{0.7f, 0.5f, 0.2f}, {0.7f, 0.2f, 0.5f}, {0.5f, 0.2f, 0.7f},
                  {0.5f, 0.7f, 0.2f}, {0.2f, 0.7f, 0.5f}, {0.2f, 0.5f, 0.7f}};
    for (const auto& pt : points) {
        const float p[3] = {pt.f0, pt.f1, pt.f2};
        float out;
        ClutGrid::interpolateTetrahedral(t.grid, p, &out, t.data.data());
        // Barycentric reference: walk from V000 along the axes in descending weight order.
        int order[3] = {0, 1, 2};
        std::sort(order, order + 3, [&](int a, int b) { return p[a] > p[b]; });
        int at[3] = {0, 0, 0};
        double ref = V(0, 0, 0);
        double prev = ref;
        for (int s = 0; s < 3; ++s) {
            at[order[s]] = 1;
            const double next = V(at[0], at[1], at[2]);
            // For (0.7, 0.5, 0.2) the walk visits 1, 4, 144 and 12544, giving 1 + 3 * 0.7 + 140 *
            // 0.5 + 12400 * 0.2 = 2553.1.
            ref += (next - prev) * p[order[s]];
            prev = next;
        }
        EXPECT_NEAR(out, ref, 1e-3) << pt.f0 << " " << pt.f1 << " " << pt.f2;
    }
}

TEST(LookupGrid, OutsideAndNanCoordinatesStayInTheTable)
{
    ClutTable t = tableOf(3, 1, [](int a, int b, int g, int) { return float(a * 9 + b * 3 + g); });
    const float bad[][3] = {{-1, -0.5f, -1e30f}, {std::nanf(""), 0, 0}, {2, 1e30f, 1}};
    // Coordinates below 0 and NaN count as 0, and those above 1 count as 1, so the last point
    // reads the far corner, 2 * 9 + 2 * 3 + 2 = 26.
    const float expected[] = {0, 0, 26};
    for (int k = 0; k < 3; ++k)
        for (auto interpolate : {&ClutGrid::interpolateTrilinear, &ClutGrid::interpolateTetrahedral}) {
            // No table entry is -1, so an output left unwritten fails the comparison.
            float out = -1;
            interpolate(t.grid, bad[k], &out, t.data.data());
            EXPECT_EQ(out, expected[k]) << k;
        }
}

TEST(LookupGrid, TableSizesAndSwap)
{
    ClutTable a(17, 3, 3);
    EXPECT_EQ(a.data.size(), 17u * 17 * 17 * 3);
    EXPECT_EQ(a.grid.strides[0], 3);
    EXPECT_EQ(a.grid.strides[1], 51);
    EXPECT_EQ(a.grid.strides[2], 867);
    ClutTable b(4, 0, 2);
    // With no inputs the table still has one node, as 4 to the power 0 is 1, holding its 2 values.
    EXPECT_EQ(b.data.size(), 2u);
    a.swap(b);
    EXPECT_EQ(a.data.size(), 2u);
    // The grid description must travel with the data, or the strides would no longer match the
    // array.
    EXPECT_EQ(b.grid.n, 17);
    EXPECT_THROW(ClutTable(2, 9, 1), std::invalid_argument);
    // This would need 3e12 values; the error must be length_error, not the bad_alloc of a failed
    // allocation.
    EXPECT_THROW(ClutTable(1000, 4, 3), std::length_error);
    ClutGrid none;
    float out = 5;
    const float p[3] = {0, 0, 0};
    ClutGrid::interpolateTrilinear(none, p, &out, nullptr); // c < 1 writes nothing
    EXPECT_EQ(out, 5);
}

} // namespace

} // namespace UnitsTestFile
