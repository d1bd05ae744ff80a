// Whole frames on a 120 x 90 crop of the cat photo, pinned by hashes of the
// framed pictures. Each picture was rendered, enlarged and looked at before
// its hash was taken; the comment of each case says what was checked.

#include "tests/filter/frames/FrameFixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

// Names of this file, apart from those of the files it is compiled with.
namespace FrameRegressionTestFile {

using namespace Pelor;

namespace {

struct RegressionCase {
    const char* name;
    std::function<void(FrameOptions&)> set;
    uint64_t hash;
};

FrameOptions optionsOf(const RegressionCase& c)
{
    FrameOptions o;
    o.enabled = true;
    c.set(o);
    return o;
}

class FrameRegression : public testing::TestWithParam<RegressionCase> {};

TEST_P(FrameRegression, FramedCropKeepsItsLook)
{
    const RegressionCase& c = GetParam();
    DataStorage::PixelPlane picture = Pelor::Test::photoPlane("chelsea.png", 170, 40, 120, 90);
    ASSERT_EQ(picture.width(), 120);
    ASSERT_TRUE(Pelor::Test::framePicture(optionsOf(c), picture));
    EXPECT_EQ(Pelor::Test::fnv1a(Pelor::Test::rgbaOf(picture)), c.hash) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FrameRegression,
    testing::Values(
        // Moulding of 9 pixels: dark lip outside on all four sides, ridge
        // and cove running round, mitres meeting on the corner diagonals.
        RegressionCase{"classic", [](FrameOptions& o) { o.type = Classic; }, 0xa85f966502704220ull},
        // The same, mirrored, with a convex bevel lit from the upper left:
        // top and left outer bevels lighter, bottom and right darker.
        RegressionCase{"classic3D",
                       [](FrameOptions& o) {
                           o.type = Classic;
                           o.classic.use3D = true;
                           o.classic.mirror = true;
                           o.classic.convexity = 30;
                       },
                       0x533cb498784ec089ull},
        // Leaves standing upright along the top, tops pointing outwards on
        // every side, corners turned by 45 degrees, none overlapping.
        RegressionCase{"pattern", [](FrameOptions& o) { o.type = Objects; }, 0x6f21e6a36b5086cbull},
        // White strokes at 60 percent inside a 15-pixel band, along all four
        // edges, the middle untouched. (70 colour samples over the opaque
        // photo one level higher since a blend over an opaque backdrop tile
        // composites as the per-pixel formula does instead of interpolating.)
        RegressionCase{"strokes", [](FrameOptions& o) { o.type = Strokes; }, 0x7819c0ad27eccfb6ull},
        // Black vignette at half strength: clear middle, smooth darkening to
        // the corners, the same on both sides. (87 colour samples one level
        // higher, as for the strokes.)
        RegressionCase{"vignette",
                       [](FrameOptions& o) {
                           o.type = Vignette;
                           o.vignette.color = Qt::black;
                       },
                       0x7a14f94e07f93a0cull}),
    [](const testing::TestParamInfo<RegressionCase>& info) { return std::string(info.param.name); });

} // namespace

} // namespace FrameRegressionTestFile
