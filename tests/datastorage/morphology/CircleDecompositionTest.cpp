// The disc decomposition table: the rows the filter must use, the half-width
// rule with its listed exceptions, and the rule above radius 250.

#include "datastorage/morphology/CircleDecomposition.h"

#include <gtest/gtest.h>

#include <set>

// Names of this file, apart from those of the files it is compiled with.
namespace CircleDecompositionTestFile {

using Pelor::DataStorage::circleDecomposition;
using Pelor::DataStorage::circleDecompositionFor;
using Pelor::DataStorage::CircleDecomposition;

namespace {

// Compares rows of the disc decomposition table, and the results of circleDecompositionFor, with
// stated numbers and with rules that span all radii. Rows up to radius 250 can be read from the
// table directly or through the lookup, and the two have to agree; larger radii exist only through
// the lookup. The listed rows pin single entries, while the loops over half-widths, kinds and
// value ranges catch a changed entry that no list names.
struct Row {
    int radius, kind, h1, h2, h3, h4;
};

// Indexes the table directly, so the radius must lie in 0 to 250. The checks are non-fatal and
// mostly print the radius, so one run shows every field that differs.
void expectRow(const Row& want)
{
    const CircleDecomposition& c = circleDecomposition[want.radius];
    EXPECT_EQ(c.kind, want.kind) << want.radius;
    EXPECT_EQ(c.h1, want.h1) << want.radius;
    EXPECT_EQ(c.h2, want.h2) << want.radius;
    EXPECT_EQ(c.h3, want.h3) << want.radius;
    EXPECT_EQ(c.h4, want.h4) << want.radius;
    const CircleDecomposition viaLookup = circleDecompositionFor(want.radius);
    EXPECT_EQ(viaLookup.h1, c.h1);
    EXPECT_EQ(viaLookup.h4, c.h4);
}

TEST(CircleDecomposition, SmallRadiiUseTheListedPolygons)
{
    // Radius 0 has kind 0 and no segments. The half-width of a row works out as h1 + 2 * h2 + 6 *
    // h3 + 10 * h4: radius 11 gives 3 + 2 + 6 = 11, and radius 12 gives 1 + 12 = 13.
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0},    {1, 8, 1, 0, 0, 0},    {2, 8, 2, 0, 0, 0},    {3, 8, 1, 1, 0, 0},
        {4, 8, 2, 1, 0, 0},    {5, 8, 3, 1, 0, 0},    {6, 8, 2, 2, 0, 0},    {7, 8, 3, 2, 0, 0},
        {8, 12, 2, 0, 1, 0},   {9, 12, 3, 0, 1, 0},   {10, 8, 4, 3, 0, 0},   {11, 16, 3, 1, 1, 0},
        {12, 12, 1, 0, 2, 0},  {13, 12, 2, 0, 2, 0},  {14, 16, 4, 2, 1, 0},  {15, 16, 5, 2, 1, 0},
        {16, 12, 4, 0, 2, 0},  {17, 16, 5, 3, 1, 0},  {18, 16, 6, 3, 1, 0},  {19, 16, 7, 3, 1, 0},
        {20, 16, 3, 3, 2, 0},  {21, 16, 5, 2, 2, 0},  {22, 16, 6, 2, 2, 0},  {23, 12, 5, 0, 3, 0},
        {24, 16, 6, 3, 2, 0},
    };
    for (const Row& r : rows)
        expectRow(r);
}

TEST(CircleDecomposition, TellingRowsOfTheTwentyFourSidedRange)
{
    // The values do not grow steadily with the radius. From 62 to 63, h4 rises by one and adds 10
    // to the half-width, while h1 drops by 3 and h3 by one, taking back 3 + 6, which leaves a gain
    // of 1.
    const Row rows[] = {
        {25, 24, 3, 3, 1, 1},    {26, 24, 1, 2, 2, 1},    {27, 24, 2, 2, 2, 1},    {40, 24, 6, 3, 3, 1},
        {50, 24, 8, 4, 4, 1},    {62, 24, 10, 6, 5, 1},   {63, 24, 7, 6, 4, 2},    {96, 24, 14, 10, 7, 2},
        {97, 24, 11, 10, 6, 3},  {100, 24, 12, 11, 6, 3}, {134, 24, 16, 18, 7, 4}, {137, 24, 19, 14, 10, 3},
        {148, 24, 21, 16, 9, 4}, {150, 24, 18, 16, 10, 4}, {182, 24, 26, 22, 12, 4}, {200, 24, 26, 23, 13, 5},
        {209, 24, 25, 26, 12, 6}, {210, 24, 28, 24, 14, 5}, {233, 24, 27, 29, 13, 7}, {249, 24, 33, 30, 16, 6},
        {250, 24, 34, 30, 16, 6},
    };
    for (const Row& r : rows)
        expectRow(r);
}

TEST(CircleDecomposition, HalfWidthIsTheRadiusExceptAtTheListedRows)
{
    // These radii are one off in either direction, so code that needs the true reach of the
    // element has to ask halfWidth() and not use the radius. Radius 148 gives 21 + 32 + 54 + 40 =
    // 147.
    const std::set<int> oneMore{12, 13, 20, 26, 27};
    const std::set<int> oneLess{148, 159, 163, 167, 169, 170, 176, 193, 196, 203, 204, 205};
    for (int r = 1; r <= 250; ++r) {
        const CircleDecomposition& c = circleDecomposition[r];
        const int64_t expected = r + (oneMore.count(r) ? 1 : 0) - (oneLess.count(r) ? 1 : 0);
        EXPECT_EQ(c.halfWidth(), expected) << r;
    }
}

TEST(CircleDecomposition, KindsAndRangesOfEveryRow)
{
    // Only 24-sided rows feed these extremes. The minimum starts at 1000, above any value in the
    // table, so the first such row replaces it.
    int minH[4] = {1000, 1000, 1000, 1000}, maxH[4] = {0, 0, 0, 0};
    for (int r = 1; r <= 250; ++r) {
        const CircleDecomposition& c = circleDecomposition[r];
        const int h[4] = {c.h1, c.h2, c.h3, c.h4};
        switch (c.kind) {
        // h2 may be zero here: radii 1 and 2 have h1 alone and are plain squares.
        case 8: EXPECT_TRUE(c.h1 > 0 && c.h3 == 0 && c.h4 == 0) << r; break;
        case 12: EXPECT_TRUE(c.h1 > 0 && c.h2 == 0 && c.h3 > 0 && c.h4 == 0) << r; break;
        case 16: EXPECT_TRUE(c.h1 > 0 && c.h2 > 0 && c.h3 > 0 && c.h4 == 0) << r; break;
        case 24:
            EXPECT_GE(r, 25);
            for (int i = 0; i < 4; ++i) {
                EXPECT_GE(h[i], 1) << r;
                minH[i] = std::min(minH[i], h[i]);
                maxH[i] = std::max(maxH[i], h[i]);
            }
            break;
        default: ADD_FAILURE() << "radius " << r << " kind " << c.kind;
        }
        // Checks both directions: no row below 25 is 24-sided, and no row from 25 on has another
        // kind.
        EXPECT_EQ(c.kind == 24, r >= 25) << r;
    }
    // A table edit that moves an extreme fails here even if its row is not listed above. The
    // smallest h1 is at radius 26 and the largest at radius 250.
    EXPECT_EQ(minH[0], 1);
    EXPECT_EQ(maxH[0], 34);
    EXPECT_EQ(minH[1], 2);
    EXPECT_EQ(maxH[1], 30);
    EXPECT_EQ(minH[2], 1);
    EXPECT_EQ(maxH[2], 17);
    EXPECT_EQ(minH[3], 1);
    EXPECT_EQ(maxH[3], 7);
}

TEST(CircleDecomposition, RuleAboveTheTable)
{
    // Compared in place because expectRow would index past the last row of the table.
    const Row rows[] = {{251, 24, 31, 30, 15, 7}, {300, 24, 34, 34, 18, 9}, {1000, 24, 118, 119, 59, 29}};
    for (const Row& r : rows) {
        const CircleDecomposition c = circleDecompositionFor(r.radius);
        EXPECT_EQ(c.kind, 24);
        EXPECT_EQ(c.h1, r.h1);
        EXPECT_EQ(c.h2, r.h2);
        EXPECT_EQ(c.h3, r.h3);
        EXPECT_EQ(c.h4, r.h4);
    }
    // Above the table the half-width equals the radius without exceptions: for 1000 it is 118 +
    // 238 + 354 + 290. The fatal checks stop at the first bad radius instead of reporting
    // thousands.
    for (int r = 251; r <= 50000; ++r) {
        const CircleDecomposition c = circleDecompositionFor(r);
        ASSERT_TRUE(c.h1 > 0 && c.h2 > 0 && c.h3 > 0 && c.h4 > 0) << r;
        ASSERT_EQ(c.halfWidth(), r);
    }
    // Zero and negative radii give the empty kind and never reach the table as a negative index.
    EXPECT_EQ(circleDecompositionFor(0).kind, 0);
    EXPECT_EQ(circleDecompositionFor(-5).kind, 0);
    // The pad widths fit h1 + h2 + 2 * h3 + 4 * h4: radius 25 gives 3 + 3 + 2 + 4 = 12. The width
    // falls from 120 to 119 where the rule takes over from the table, so it must not be assumed to
    // grow with the radius.
    EXPECT_EQ(circleDecompositionFor(25).padWidth(), 12);
    EXPECT_EQ(circleDecompositionFor(250).padWidth(), 120);
    EXPECT_EQ(circleDecompositionFor(251).padWidth(), 119);
}

} // namespace

} // namespace CircleDecompositionTestFile
