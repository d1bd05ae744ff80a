// The canvas options in their three forms (record, parameter block, tree
// items): round trips, the clamps on every path that reads from outside, the
// tree codes and the block's unterminated name field.

#include "filter/postart/PostSurfOptions.h"

#include "app/ParameterTree.h"

#include "tests/filter/ParameterTreeSupport.h"

#include <boost/property_tree/ptree.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

// Names of this file, apart from those of the files it is compiled with.
namespace CanvasOptionsTestFile {

using Pelor::Test::treeOf;

namespace {

// The code of a four-letter text, first letter in the highest byte.
uint32_t codeOf(const char* text)
{
    return uint32_t(uint8_t(text[0])) * 16777216u + uint32_t(uint8_t(text[1])) * 65536u +
           uint32_t(uint8_t(text[2])) * 256u + uint32_t(uint8_t(text[3]));
}

PostSurfOptions withNumbers(int scale, int mode, double lx, double ly, int bright, int emboss, int distort)
{
    PostSurfOptions o;
    o.use = true;
    o.url = QStringLiteral("zipframe://3-Surface/002.jpg");
    o.scale = scale;
    o.mode = mode;
    o.lightX = lx;
    o.lightY = ly;
    o.brightness = bright;
    o.embossment = emboss;
    o.distortion = distort;
    return o;
}

} // namespace

TEST(CanvasOptions, TreeCodesAreTheFourLetterTexts)
{
    for (const char* code : {"kFap", "kFzp", "kFfn", "kFsc", "kFgn", "kFpx", "kFpy", "kFba", "kFdf", "kFds"}) {
        EXPECT_EQ(keyFromString(code), codeOf(code)) << code;
        // The tree writes every code in the hexadecimal form and reads it back.
        EXPECT_EQ(keyFromString(keyToString(codeOf(code))), codeOf(code)) << code;
    }
}

struct ClampCase {
    PostSurfOptions in;
    PostSurfOptions expected;
};

class CanvasOptionsClamp : public ::testing::TestWithParam<ClampCase> {
};

// Options -> block -> options: every number comes back in its range; a light
// position that is not finite comes back as the default.
TEST_P(CanvasOptionsClamp, BlockRoundTrip)
{
    const ClampCase& c = GetParam();
    auto block = std::make_unique<PostSurfParams>();
    PostSurfOptionsToParams(*block, c.in);
    PostSurfOptions back;
    PostSurfParamsToOptions(*block, back);
    EXPECT_TRUE(back == c.expected) << back.scale << " " << back.mode << " " << back.lightX << " " << back.lightY
                                    << " " << back.brightness << " " << back.embossment << " " << back.distortion;
}

// Options -> tree -> block -> options: the tree carries light positions as
// whole percents, so the expected values are those of the table rounded.
TEST_P(CanvasOptionsClamp, TreeRoundTrip)
{
    const ClampCase& c = GetParam();
    auto block = std::make_unique<PostSurfParams>();
    PostSurfOptionsToParams(*block, c.in);
    boost::property_tree::ptree tree;
    PostSurfWriteParams(*block, tree);
    auto again = std::make_unique<PostSurfParams>();
    PostSurfReadParams(*again, tree);
    PostSurfOptions back;
    PostSurfParamsToOptions(*again, back);
    PostSurfOptions expected = c.expected;
    expected.lightX = std::floor(expected.lightX * 100.0 + 0.5) / 100.0;
    expected.lightY = std::floor(expected.lightY * 100.0 + 0.5) / 100.0;
    EXPECT_TRUE(back == expected) << back.scale << " " << back.mode << " " << back.lightX << " " << back.lightY << " "
                                  << back.brightness << " " << back.embossment << " " << back.distortion;
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Cases, CanvasOptionsClamp,
    ::testing::Values(ClampCase{withNumbers(150, 2, 0.25, -0.5, 75, 40, 10), withNumbers(150, 2, 0.25, -0.5, 75, 40, 10)},
                      ClampCase{withNumbers(10, 0, -1, 1, 0, 0, 0), withNumbers(10, 0, -1, 1, 0, 0, 0)},
                      ClampCase{withNumbers(400, 2, 1, -1, 150, 100, 50), withNumbers(400, 2, 1, -1, 150, 100, 50)},
                      ClampCase{withNumbers(5, -3, -7, 3, -1, -1, -1), withNumbers(10, 0, -1, 1, 0, 0, 0)},
                      ClampCase{withNumbers(100000, 9, 2, -2, 151, 101, 51), withNumbers(400, 2, 1, -1, 150, 100, 50)},
                      ClampCase{withNumbers(100, 1, kNaN, kInf, 50, 25, 0), withNumbers(100, 1, -0.55, -0.55, 50, 25, 0)},
                      ClampCase{withNumbers(-5, 1, -kInf, 0.1, 50, 25, 0), withNumbers(10, 1, -0.55, 0.1, 50, 25, 0)}));

// Tree values outside the ranges are clamped as they are read; a canvas that
// is off writes only its flag.
TEST(CanvasOptions, TreeItemsAreClampedOnReading)
{
    auto block = std::make_unique<PostSurfParams>();
    PostSurfReadParams(*block, treeOf({{"kFap", "1"}, {"kFsc", "5"}, {"kFgn", "7"}, {"kFpx", "-150"}, {"kFpy", "250"},
                                       {"kFba", "-4"}, {"kFdf", "900"}, {"kFds", "99"}}));
    PostSurfOptions o;
    PostSurfParamsToOptions(*block, o);
    EXPECT_TRUE(o.use);
    EXPECT_EQ(o.scale, 10);
    EXPECT_EQ(o.mode, 2);
    EXPECT_EQ(o.lightX, -1.0);
    EXPECT_EQ(o.lightY, 1.0);
    EXPECT_EQ(o.brightness, 0);
    EXPECT_EQ(o.embossment, 100);
    EXPECT_EQ(o.distortion, 50);

    // A canvas switched off keeps its settings in the tree the host keeps;
    // a block never filled in writes its switch alone.
    PostSurfOptions off = o;
    off.use = false;
    PostSurfOptionsToParams(*block, off);
    boost::property_tree::ptree tree;
    PostSurfWriteParams(*block, tree);
    EXPECT_EQ(tree.size(), 10u);
    auto back = std::make_unique<PostSurfParams>();
    PostSurfReadParams(*back, tree);
    PostSurfOptions r;
    PostSurfParamsToOptions(*back, r);
    EXPECT_TRUE(r == off);
    EXPECT_EQ(r.scale, 10);
    EXPECT_EQ(r.lightX, -1.0);

    auto unfilled = std::make_unique<PostSurfParams>();
    std::memset(static_cast<void*>(unfilled.get()), 0, sizeof *unfilled);
    boost::property_tree::ptree few;
    PostSurfWriteParams(*unfilled, few);
    EXPECT_EQ(few.size(), 1u);
    PostSurfReadParams(*back, few);
    PostSurfParamsToOptions(*back, r);
    EXPECT_TRUE(r == PostSurfOptions());
}

// A block from outside whose name field has no terminating zero: only its
// first 1023 bytes name the file.
TEST(CanvasOptions, UnterminatedNameFieldIsReadToItsLastButOneByte)
{
    auto block = std::make_unique<PostSurfParams>();
    PostSurfOptionsToParams(*block, PostSurfOptions());
    std::memset(block->fileName, 'a', sizeof block->fileName);
    block->isZip = 0;
    block->pad0[0] = 'b'; // the bytes after the field are not part of it
    block->pad0[1] = 'c';
    PostSurfOptions o;
    PostSurfParamsToOptions(*block, o);
    EXPECT_EQ(o.url, QStringLiteral("osfile://") + QString(1023, QLatin1Char('a')));
}

TEST(CanvasOptions, LocationsGoThroughTheBlock)
{
    const struct {
        const char* url;
        bool isZip;
        const char* back;
    } cases[] = {{"zipframe://3-Surface/001.jpg", true, "zipframe://3-Surface/001.jpg"},
                 {"/home/u/linen.png", false, "osfile:///home/u/linen.png"},
                 {"osfile:///tmp/x.png", false, "osfile:///tmp/x.png"},
                 {"", true, ""}};
    for (const auto& c : cases) {
        PostSurfOptions o;
        o.url = QString::fromUtf8(c.url);
        auto block = std::make_unique<PostSurfParams>();
        PostSurfOptionsToParams(*block, o);
        EXPECT_EQ(block->isZip != 0, c.isZip) << c.url;
        PostSurfOptions back;
        PostSurfParamsToOptions(*block, back);
        EXPECT_EQ(back.url, QString::fromUtf8(c.back)) << c.url;
    }
    // The text in the block is "base64:" and the Base64 of the path.
    PostSurfOptions o;
    o.url = QStringLiteral("zipframe://3-Surface/001.jpg");
    auto block = std::make_unique<PostSurfParams>();
    PostSurfOptionsToParams(*block, o);
    EXPECT_STREQ(block->fileName, ("base64:" + QByteArray("3-Surface/001.jpg").toBase64()).constData());
}

} // namespace CanvasOptionsTestFile
