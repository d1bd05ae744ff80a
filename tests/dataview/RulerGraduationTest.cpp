#include "dataview/RulerGraduation.h"
#include "dataview/ViewUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace RulerGraduationTestFile {

using namespace Pelor;
using namespace Pelor::DataView;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(RulerGraduation, UnitSizes)
{
    struct Case {
        int unit;
        double zoom, resolution, extent, expected;
    } cases[] = {
        {kUnitPixels, 1, 72, 0, 1},
        {kUnitPixels, 0.05, 300, 0, 0.05},
        {kUnitInches, 1, 300, 0, 300},
        {kUnitInches, 0.5, 300, 0, 150},
        {kUnitMillimetres, 1, 254, 0, 254 / 25.4},
        {kUnitCentimetres, 2, 254, 0, 2 * 254 / 2.54},
        {kUnitPoints, 1, 144, 0, 2},
        {kUnitPicas, 1, 72, 0, 12},
        {kUnitPercent, 3, 72, 800, 8},
        {kUnitPercent, 3, 72, 0, 1},       // an image covering no pixels: one unit per pixel
        {kUnitPercent, 3, 72, 5e-7, 1},
        {17, 3, 72, 800, 1},               // unknown unit
        // Resolutions that cannot be divided by count as 72.
        {kUnitInches, 1, 0, 0, 72},
        {kUnitInches, 1, -300, 0, 72},
        {kUnitInches, 2, kNaN, 0, 144},
        {kUnitMillimetres, 1, kInf, 0, 72 / 25.4},
        {kUnitPoints, 1, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(rulerUnitPixels(c.unit, c.zoom, c.resolution, c.extent), c.expected)
            << c.unit << " zoom " << c.zoom << " at " << c.resolution;
}

TEST(RulerGraduation, StepChoicePerUnit)
{
    // g = trunc(70 / (u / s)) units fit into 70 unscaled pixels; above ten
    // times the table's decade step it is divided by ten (decade times ten);
    // the largest row not above g is taken, and a one-unit step takes the
    // unit's own divisions.
    struct Case {
        const char* what;
        int unit;
        double u, scale;
        int step, major, minor;
        double decade;
        bool minorTicks;
    } cases[] = {
        // g = 70: row 50 (50, 5, 2); minor ticks 5 pixels apart.
        {"pixels at zoom 1", kUnitPixels, 1, 1, 50, 5, 2, 1, true},
        // g = 8: row (5, 5, 1).
        {"pixels at zoom 8", kUnitPixels, 8, 1, 5, 5, 1, 1, false},
        // g = 1400 -> 140 -> 14: row (10, 2, 5) with decade 100.
        {"pixels at zoom 0.05", kUnitPixels, 0.05, 1, 10, 2, 5, 100, true},
        // g = 140 -> 14 with decade 10: row (10, 2, 5).
        {"pixels at interface scale 2", kUnitPixels, 1, 2, 10, 2, 5, 10, true},
        // g = 0: one inch in 4 x 4 (sixteenths, 18.75 pixels apart).
        {"inches at 300 ppi", kUnitInches, 300, 1, 1, 4, 4, 1, true},
        // g = 0: one inch at 72 ppi; sixteenths 4.5 pixels apart.
        {"inches at 72 ppi", kUnitInches, 72, 1, 1, 4, 4, 1, true},
        // g = 24: row (20, 2, 5), minor 5.67 pixels apart.
        {"millimetres at 72 ppi", kUnitMillimetres, 72 / 25.4, 1, 20, 2, 5, 1, true},
        // g = 5: row (5, 5, 1).
        {"millimetres at 300 ppi", kUnitMillimetres, 300 / 25.4, 1, 5, 5, 1, 1, false},
        // g = 2: row (2, 2, 1).
        {"centimetres at 72 ppi", kUnitCentimetres, 72 / 2.54, 1, 2, 2, 1, 1, false},
        // g = 0: one centimetre in 2 x 5.
        {"centimetres at 300 ppi", kUnitCentimetres, 300 / 2.54, 1, 1, 2, 5, 1, true},
        // g = 70: row (36, 3, 4); minor ticks 3 pixels apart are not drawn.
        {"points at zoom 1", kUnitPoints, 1, 1, 36, 3, 4, 1, false},
        // g = 700 (not above 3600): row (360, 5, 2), minor 3.6 pixels apart.
        {"points at zoom 0.1", kUnitPoints, 0.1, 1, 360, 5, 2, 1, true},
        // g = 7000 -> 700 with decade 10.
        {"points at zoom 0.01", kUnitPoints, 0.01, 1, 360, 5, 2, 10, true},
        // g = 5: row (3, 3, 4); minor ticks 3 pixels apart are not drawn.
        {"picas at zoom 1", kUnitPicas, 12, 1, 3, 3, 4, 1, false},
        // g = 1: one pica in 4 x 3, minor 4 pixels apart.
        {"picas at zoom 4", kUnitPicas, 48, 1, 1, 4, 3, 1, true},
        // g = 583 -> 58 with decade 10: row (30, 5, 2), minor 3.6 pixels apart.
        {"picas at zoom 0.01", kUnitPicas, 0.12, 1, 30, 5, 2, 10, true},
        // g = 7: row (5, 5, 1).
        {"percent of 1000 pixels", kUnitPercent, 10, 1, 5, 5, 1, 1, false},
        // g = 70: row 50.
        {"percent without extent", kUnitPercent, 1, 1, 50, 5, 2, 1, true},
        // An interface scale that cannot be used counts as 1.
        {"interface scale 0", kUnitPixels, 1, 0, 50, 5, 2, 1, true},
        {"interface scale NaN", kUnitPixels, 1, kNaN, 50, 5, 2, 1, true},
    };
    for (const Case& c : cases) {
        const RulerGraduation g = rulerGraduation(c.unit, c.u, c.scale);
        ASSERT_TRUE(g.drawable()) << c.what;
        EXPECT_EQ(g.step, c.step) << c.what;
        EXPECT_EQ(g.major, c.major) << c.what;
        EXPECT_EQ(g.minor, c.minor) << c.what;
        EXPECT_EQ(g.decade, c.decade) << c.what;
        EXPECT_EQ(g.labelStep, c.step * c.decade) << c.what;
        EXPECT_DOUBLE_EQ(g.labelPixels, c.u * c.step * c.decade) << c.what;
        EXPECT_DOUBLE_EQ(g.majorPixels, g.labelPixels / c.major) << c.what;
        EXPECT_DOUBLE_EQ(g.minorPixels, g.labelPixels / c.major / c.minor) << c.what;
        EXPECT_EQ(g.minorTicks, c.minorTicks) << c.what;
    }
}

TEST(RulerGraduation, TablesAndDecadeSteps)
{
    int count = 0;
    const RulerStep* points = rulerStepTable(kUnitPoints, count);
    ASSERT_EQ(count, 10);
    EXPECT_EQ(points[count - 3].step, 360);
    const RulerStep* picas = rulerStepTable(kUnitPicas, count);
    ASSERT_EQ(count, 7);
    EXPECT_EQ(picas[count - 3].step, 30);
    for (int unit : {kUnitPixels, kUnitInches, kUnitMillimetres, kUnitCentimetres, kUnitPercent}) {
        const RulerStep* other = rulerStepTable(unit, count);
        ASSERT_EQ(count, 6);
        EXPECT_EQ(other[count - 3].step, 10);
        EXPECT_EQ(other[count - 1].step, 50);
    }
    // Labels stay between about 14 and 70 interface pixels apart at every
    // zoom of the view, for every unit.
    for (int unit = 0; unit < 7; ++unit) {
        for (double zoom = 0.01; zoom <= 64; zoom *= 1.07) {
            const double u = rulerUnitPixels(unit, zoom, 72, 1000 * zoom);
            const RulerGraduation g = rulerGraduation(unit, u, 1.0);
            ASSERT_TRUE(g.drawable()) << unit << " " << zoom;
            // Wider only when a single unit is wider than 70 pixels.
            if (g.labelPixels > 70.0 + 1e-9) {
                EXPECT_EQ(g.step, 1) << unit << " " << zoom;
                EXPECT_EQ(g.decade, 1) << unit << " " << zoom;
                EXPECT_EQ(g.labelPixels, u) << unit << " " << zoom;
            }
            EXPECT_GE(g.labelPixels, 14) << unit << " " << zoom;
        }
    }
}

TEST(RulerGraduation, UnusableUnitSizesDrawNothing)
{
    for (double u : {0.0, -1.0, kNaN, kInf, -kInf}) {
        const RulerGraduation g = rulerGraduation(kUnitPixels, u, 1.0);
        EXPECT_FALSE(g.drawable()) << u;
        RulerMarks marks;
        rulerMarks(g, 10, 500, 0, 1.0, marks);
        EXPECT_TRUE(marks.labels.empty()) << u;
        EXPECT_TRUE(marks.majorTicks.empty()) << u;
    }
    // The smallest positive size ends after a few hundred decade steps.
    const RulerGraduation g = rulerGraduation(kUnitPixels, std::numeric_limits<double>::denorm_min(), 1.0);
    if (g.drawable()) {
        RulerMarks marks;
        rulerMarks(g, 0, 500, 0, 1.0, marks);
        EXPECT_LE(marks.labels.size(), 2u);
    }
}

TEST(RulerMarks, PixelsAtZoom1)
{
    const RulerGraduation g = rulerGraduation(kUnitPixels, 1, 1.0);
    RulerMarks marks;
    rulerMarks(g, 0, 200, 0, 1.0, marks);
    // Labels 50 pixels apart, one before the segment, each one pixel after
    // its place.
    ASSERT_EQ(marks.labels.size(), 5u);
    const int pos[] = {-49, 1, 51, 101, 151};
    const double value[] = {50, 0, 50, 100, 150};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(marks.labels[i].position, pos[i]);
        EXPECT_EQ(marks.labels[i].value, value[i]);
    }
    // Major ticks every 10 pixels, minor ticks between them, each at the
    // exact place plus a half truncated toward zero (so one pixel further
    // left of 0).
    ASSERT_EQ(marks.majorTicks.size(), 5u * 4);
    ASSERT_EQ(marks.minorTicks.size(), 5u * 5);
    for (int i = 0; i < 5; ++i) {
        for (int j = 1; j < 5; ++j) {
            const int exact = pos[i] + 10 * j;
            EXPECT_EQ(marks.majorTicks[i * 4 + j - 1], exact < 0 ? exact + 1 : exact);
        }
        for (int j = 0; j < 5; ++j) {
            const int exact = pos[i] + 10 * j + 5;
            EXPECT_EQ(marks.minorTicks[i * 5 + j], exact < 0 ? exact + 1 : exact);
        }
    }
    EXPECT_EQ(marks.majorLength, 4);
    EXPECT_EQ(marks.minorLength, 3);

    rulerMarks(g, 0, 200, 0, 2.5, marks);
    EXPECT_EQ(marks.majorLength, 10);
    EXPECT_EQ(marks.minorLength, 7);
}

TEST(RulerMarks, LabelsCountFromTheOriginWithoutSign)
{
    const RulerGraduation g = rulerGraduation(kUnitPixels, 1, 1.0);
    RulerMarks marks;
    struct Case {
        double origin, offset;
        std::vector<int> positions;
        std::vector<double> values;
    } cases[] = {
        {125, 0, {-24, 26, 76, 126, 176}, {150, 100, 50, 0, 50}},
        {-130, 0, {-79, -29, 21, 71, 121, 171}, {50, 100, 150, 200, 250, 300}},
        {125, 30, {6, 56, 106, 156, 206}, {150, 100, 50, 0, 50}},  // a split view's second segment
    };
    for (const Case& c : cases) {
        rulerMarks(g, c.origin, 200, c.offset, 1.0, marks);
        ASSERT_EQ(marks.labels.size(), c.positions.size()) << c.origin;
        for (size_t i = 0; i < c.positions.size(); ++i) {
            EXPECT_EQ(marks.labels[i].position, c.positions[i]) << c.origin << " label " << i;
            EXPECT_EQ(marks.labels[i].value, c.values[i]) << c.origin << " label " << i;
        }
    }
    // A far-away origin still starts at most one label before the segment.
    for (double origin : {1e12, -1e12, 3e14}) {
        rulerMarks(g, origin, 200, 0, 1.0, marks);
        ASSERT_FALSE(marks.labels.empty()) << origin;
        EXPECT_LE(marks.labels.size(), 6u) << origin;
    }
    // Beyond that the positions lose their precision: nothing is drawn.
    for (double origin : {kNaN, 1e300, -1e20}) {
        rulerMarks(g, origin, 200, 0, 1.0, marks);
        EXPECT_TRUE(marks.labels.empty()) << origin;
    }
}

TEST(RulerMarks, InchesAt300PpiShowSixteenths)
{
    const RulerGraduation g = rulerGraduation(kUnitInches, rulerUnitPixels(kUnitInches, 1, 300, 0), 1.0);
    RulerMarks marks;
    rulerMarks(g, 0, 600, 0, 1.0, marks);
    ASSERT_EQ(marks.labels.size(), 3u);  // -299, 1, 301
    EXPECT_EQ(marks.labels[1].position, 1);
    EXPECT_EQ(marks.labels[2].position, 301);
    EXPECT_EQ(marks.labels[2].value, 1);
    // Quarter-inch ticks at 75 pixels, sixteenths at 18.75 (rounded half up).
    EXPECT_EQ(marks.majorTicks[3], 1 + 75);
    EXPECT_EQ(marks.minorTicks[12], 1 + 19);   // 1 + 18.75 + 0.5, truncated
    EXPECT_EQ(marks.minorTicks[13], 1 + 38);   // 1 + 37.5 + 0.5
}

} // namespace
} // namespace RulerGraduationTestFile
