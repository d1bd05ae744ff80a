// Anchor selections tested against path lists.

#include "document/PathOverlay.h"

#include "datastorage/paths/VPaths.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace PathOverlayTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;
using Pelor::Document::PathPointSelection;

namespace {

// Path 0: move, line, cubic (indexes 0..4, anchors 0, 1, 4).
// Path 1: move, line, line (anchors 0, 1, 2).
VPaths twoPaths()
{
    VPaths list;
    VPath::shared_ptr_t a(new VPath);
    a->moveTo(0, 0);
    a->lineTo(10, 0);
    a->cubicTo(DPoint(12, 2), DPoint(12, 8), DPoint(10, 10));
    VPath::shared_ptr_t b(new VPath);
    b->moveTo(20, 20);
    b->lineTo(30, 20);
    b->lineTo(30, 30);
    list.push_back(a);
    list.push_back(b);
    return list;
}

// Keys are path indexes and set members are point indexes within that path. Calls that leave out
// the flag get the anchors-only rule, under which control points are refused.
PathPointSelection selection(std::map<int, std::set<int>> points, bool anchorsOnly = true)
{
    PathPointSelection s;
    s.points = std::move(points);
    s.anchorsOnly = anchorsOnly;
    return s;
}

} // namespace

// One row: the selection to build and the verdict expected for it. The name becomes part of the
// test's name, so it has to be unique and made of letters, digits or underscores.
struct ValidityCase {
    const char* name;
    std::map<int, std::set<int>> points;
    bool anchorsOnly;
    bool valid;
};

class SelectionValidity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(SelectionValidity, AgainstTwoPaths)
{
    const auto& c = GetParam();
    EXPECT_EQ(selection(c.points, c.anchorsOnly).isValidFor(twoPaths()), c.valid);
}

// A key of -1 stands for every path and settles the verdict by itself: {0, {2}} is refused alone
// as a control point but accepted beside {-1, {-1}}. Its own set must be empty or hold -1, so {3}
// fails. Path 1 has three points, so index 3 is one past the end and is refused even with control
// points allowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionValidity,
    ::testing::Values(ValidityCase{"Empty", {}, true, true},
                      ValidityCase{"EveryAnchorOfEveryPath", {{-1, {-1}}}, true, true},
                      ValidityCase{"EveryPathWithOneIndex", {{-1, {3}}}, true, false},
                      ValidityCase{"EveryPathEmptySet", {{-1, {}}}, true, true},
                      ValidityCase{"Anchors", {{0, {0, 1, 4}}, {1, {2}}}, true, true},
                      ValidityCase{"FirstControlPoint", {{0, {2}}}, true, false},
                      ValidityCase{"SecondControlPoint", {{0, {3}}}, true, false},
                      ValidityCase{"ControlPointsAllowed", {{0, {2, 3}}}, false, true},
                      ValidityCase{"IndexPastThePoints", {{1, {3}}}, false, false},
                      ValidityCase{"NegativeIndex", {{1, {-5, 0}}}, true, true},
                      ValidityCase{"KeyPastTheList", {{2, {0}}}, true, false},
                      ValidityCase{"NegativeKeyBesideOthers", {{-1, {-1}}, {0, {2}}}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SelectionValidity, MoreEntriesThanPathsAndMalformedPathsAreRefused)
{
    VPaths one;
    one.push_back(twoPaths()[0]);
    EXPECT_FALSE(selection({{0, {0}}, {1, {0}}}).isValidFor(one));

    // A path read from a file that starts with a lone type-3 point: the
    // test does not look before the first point.
    VPaths odd;
    VPath::shared_ptr_t p(new VPath);
    p->points() = {{1, 1, 3}, {2, 2, 1}};
    p->points().shrink_to_fit();
    odd.push_back(p);
    // The null entry still counts towards the list's size, so key 1 is in range below and the
    // verdict depends on the index: 0 needs a point that a null path cannot have, while -1 names
    // no particular point and passes.
    odd.push_back(nullptr);
    EXPECT_TRUE(selection({{0, {0, 1}}}).isValidFor(odd));
    EXPECT_FALSE(selection({{1, {0}}}).isValidFor(odd));
    EXPECT_TRUE(selection({{1, {-1}}}).isValidFor(odd));
}

TEST(SelectionEquality, ComparesKeysIndexesAndTheFlag)
{
    // The sets are ordered, so the order in which indexes are written makes no difference.
    EXPECT_EQ(selection({{0, {1, 2}}}), selection({{0, {2, 1}}}));
    EXPECT_FALSE(selection({{0, {1, 2}}}) == selection({{0, {1}}}));
    EXPECT_FALSE(selection({{0, {1}}}) == selection({{1, {1}}}));
    // Same points on both sides; the flag alone makes them unequal.
    EXPECT_FALSE(selection({{0, {1}}}, true) == selection({{0, {1}}}, false));
}

} // namespace PathOverlayTestFile
