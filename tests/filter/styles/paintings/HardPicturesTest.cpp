// Every style on the pictures users bring that strain it (dense dark detail,
// noise, a black surround with one small bright subject, a checkerboard of
// single pixels, grey), each case a row of one table:
// - no empty page is reported as success: a finished painting is not much
//   whiter than its photo, and a pen, linocut or stencil page holds ink;
// - for the styles that paint every pixel in the picture's own colours, the
//   share of near-white pixels (all three channels 230 or more) where the
//   photo is dark (luma below 64) stays under a bound. Oil covers every
//   pixel with strokes and detail strokes mixed from the working image,
//   comics fills regions with their mean colour, watercolour pulls the
//   canvas back to the source where they differ much, pastel and gouache
//   hold at least as much paint as paper on every pixel, so none of them
//   leaves dark areas white: 2 % leaves room for the light specks of the
//   pictures themselves. Points leaves its light ground between the dots by
//   design (some 2 % of dark pixels on ordinary photos), so its bound is 5 %,
//   which still catches a page of unpainted ground. Pen and ink draws lines
//   on a white ground and linocut and stencil choose ink or background by
//   tone zones and a target share of ink, so only the page check applies.
// Both checks failed before gouache and pastel laid a ground under sparse
// strokes: gouache left 17 % of the dark detail white, pastel and gouache
// painted near-blank pages on noise, pastel a white page on the
// checkerboard.
//
// And every style on small crops of a photo, from 1 x 1 to strips of 2 x 300:
// a picture under the style's least side is refused, any other is painted
// (not near-white on every pixel, and not one flat colour where the crop is
// not flat).

#include "HardPictures.h"
#include "PaintingRuns.h"
#include "filter/styles/StyleCodes.h"
#include "tests/filter/ParameterTreeSupport.h"
#include "tests/filter/styles/outline/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace Pelor;
using HardPictures::Picture;

bool nearWhite(const uint8_t* px)
{
    return px[0] >= 230 && px[1] >= 230 && px[2] >= 230;
}

double nearWhiteShare(const std::vector<uint8_t>& rgba)
{
    size_t white = 0;
    for (size_t i = 0; i < rgba.size(); i += 4)
        white += nearWhite(&rgba[i]);
    return double(white) / double(rgba.size() / 4);
}

// The share of near-white painted pixels among the photo's dark ones.
double whiteWhereDark(const Picture& photo, const std::vector<uint8_t>& painting)
{
    size_t dark = 0, white = 0;
    for (size_t i = 0; i < painting.size(); i += 4)
        if (HardPictures::luma(&photo.rgba[i]) < 64.0) {
            ++dark;
            white += nearWhite(&painting[i]);
        }
    return dark ? double(white) / double(dark) : 0.0;
}

struct Fixture {
    const char* name;
    std::function<Picture()> make;
};

const Fixture kFixtures[] = {
    {"denseDarkDetail", [] { return HardPictures::denseDarkDetail(240, 160); }},
    {"noise", [] { return HardPictures::noisy(240, 160); }},
    {"blackSurround", [] { return HardPictures::blackSurround(240, 160); }},
    {"checkerboard", [] { return HardPictures::checkerboard(240, 160); }},
    {"grey", [] { return HardPictures::grey(240, 160); }},
};

// The dark-area bound of each style, or a negative value where it does not
// apply.
double darkBound(int32_t style)
{
    switch (style) {
    case Filter::StyleOil:
    case Filter::StyleComics:
    case Filter::StyleWatercolor:
    case Filter::StylePastel:
    case Filter::StyleGouache: return 0.02;
    case Filter::StylePoints: return 0.05;
    default: return -1.0;
    }
}

struct Case {
    int32_t style;
    size_t fixture;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << PaintingRuns::shortName(c.style) << " on " << kFixtures[c.fixture].name;
}

class HardPictures_ : public ::testing::TestWithParam<Case> {};

TEST_P(HardPictures_, NoBlankPageAndNoPaperWhereThePhotoIsDark)
{
    const Case c = GetParam();
    const Picture photo = kFixtures[c.fixture].make();
    std::vector<uint8_t> painting(photo.rgba.size(), 0);
    const bool finished =
        PaintingRuns::paint(c.style, photo.rgba.data(), painting.data(), photo.width, photo.height);
    const std::string what = std::string(PaintingRuns::shortName(c.style)) + " on " + photo.name;
    ASSERT_TRUE(finished) << what;

    const double photoWhite = nearWhiteShare(photo.rgba), paintedWhite = nearWhiteShare(painting);
    const double bound = darkBound(c.style);
    if (bound < 0.0) {
        // Lines or two inks on a white ground: some ink on the page.
        EXPECT_GT(1.0 - paintedWhite, 0.0005) << what << ": a blank page reported as success, "
                                              << 100 * paintedWhite << " % white";
        return;
    }
    // Painted in the photo's own colours: no page much whiter than the
    // photo (the checkerboard is half white; a painting of it may be
    // lighter, not a page of paper).
    EXPECT_LE(paintedWhite, photoWhite + 0.25) << what << ": a blank page reported as success, "
                                               << 100 * paintedWhite << " % white";
    if (photo.name != std::string("checkerboard")) {
        EXPECT_LE(whiteWhereDark(photo, painting), bound)
            << what << ": " << 100 * whiteWhereDark(photo, painting) << " % of the dark pixels white";
    }
}

// An ink colour whose text cannot be read takes the option's default, black,
// instead of the white that would print the paper on the paper.
TEST(HardPictures, UnreadableInkColourStillPrints)
{
    const Picture photo = HardPictures::scene(160, 110);
    for (const char* text : {"#zzzzzz", "5", "transparent"}) {
        StyleRecords records;
        readOutlineParams(records.penInk, Pelor::Test::treeOf({{"kLFo", text}}));
        Linotype::readParams(records.linocut, Pelor::Test::treeOf({{"kTFo", text}}));
        for (const int32_t style : {Filter::StylePenInk, Filter::StyleLinocut}) {
            std::vector<uint8_t> painting(photo.rgba.size());
            ASSERT_TRUE(PaintingRuns::paint(style, records, photo.rgba.data(), painting.data(), photo.width,
                                            photo.height));
            EXPECT_GT(1.0 - nearWhiteShare(painting), 0.01) << PaintingRuns::shortName(style) << " '" << text << "'";
        }
    }
}

// Crops of the cat's photo around the catch light of its left eye (at 170,
// 104; a larger crop as near it as the photo allows), so that every crop of
// two pixels or more holds dark and light. Under 480 pixels gouache laid no
// stroke and left the white paper (16 x 16, 21 x 21, 40 x 10, 100 x 4 came
// out pure white); under 140 pixels points laid no dot (a page of its light
// ground at 10 x 10); linocut gave one ink, watercolour one colour, pen and
// ink a white page on the smallest.
TEST(SmallPictures, EveryStylePaintsACropOrRefusesItUnderItsLeastSide)
{
    const int sizes[][2] = {{1, 1},   {2, 2},  {5, 5},  {9, 9},   {10, 10},  {16, 16}, {21, 21}, {64, 64},
                            {1, 64},  {64, 1}, {2, 300}, {300, 2}, {40, 10}, {100, 4}, {22, 22}, {3, 3}};
    const int photoWidth = 451, photoHeight = 300;
    for (const auto& [w, h] : sizes) {
        const int left = std::clamp(170 - w / 2, 0, photoWidth - w), top = std::clamp(104 - h / 2, 0, photoHeight - h);
        const std::vector<uint8_t> crop = Pelor::Test::photoCrop("chelsea.png", left, top, w, h);
        ASSERT_FALSE(crop.empty()) << "the cat could not be read";
        double darkest = 255.0, lightest = 0.0;
        for (size_t i = 0; i < crop.size(); i += 4) {
            darkest = std::min(darkest, HardPictures::luma(&crop[i]));
            lightest = std::max(lightest, HardPictures::luma(&crop[i]));
        }
        // The crop is flat only at 1 x 1.
        const bool flatCrop = lightest - darkest < 64.0;
        EXPECT_EQ(flatCrop, w * h == 1) << w << " x " << h << ": luma " << darkest << " to " << lightest;
        for (int32_t style = 0; style < Filter::kStyleCount; ++style) {
            const std::string what =
                std::string(PaintingRuns::shortName(style)) + " on " + std::to_string(w) + " x " + std::to_string(h);
            std::vector<uint8_t> painting(crop.size(), 0);
            const bool painted = PaintingRuns::paint(style, crop.data(), painting.data(), w, h);
            if (Filter::belowLeastSide(style, w, h)) {
                EXPECT_FALSE(painted) << what << ": under the least side of " << Filter::leastSide(style);
                continue;
            }
            ASSERT_TRUE(painted) << what;
            std::set<uint32_t> colours;
            for (size_t i = 0; i < painting.size(); i += 4)
                colours.insert(uint32_t(painting[i]) | uint32_t(painting[i + 1]) << 8 | uint32_t(painting[i + 2]) << 16);
            EXPECT_LT(nearWhiteShare(painting), 1.0) << what << ": a blank page";
            if (!flatCrop) {
                EXPECT_GT(colours.size(), 1u) << what << ": one flat colour";
            }
        }
    }
}

// At each style's least side pictures holding dark and light paint: crops
// of photos of half the tonal scale or more and random colours, of the
// least side a side, in strips of it by 300 pixels and 300 by it, paint
// more than one colour and more than paper, the styles that paint in the
// picture's colours (all but pen and ink, linocut and stencil, whose inks
// are chosen by tone) no page of black where a quarter of the picture is
// light, and one pixel less is refused. Under these sides a sweep of every
// size from 1 to 40 a side found such crops painted one colour, a white
// page or a black one: comics on 2 x 2 and 3 x 3 random colours all black
// and on crops of dark and light near black up to 15 x 15 (a third at
// 4 x 4), pen and ink on 4 x 4 to 7 x 7 white, points on 11 x 11 to 15 x 15
// a page of its light ground, oil on 1 x 2, 2 x 1 and 2 x 2 near black,
// pastel on 1 x 2 one colour.
struct LeastSideRow {
    int32_t style;
    int least;
};

const LeastSideRow kLeastSides[] = {
    {Filter::StyleOil, 3},      {Filter::StyleComics, 16},     {Filter::StylePenInk, 8},
    {Filter::StyleLinocut, 16}, {Filter::StyleWatercolor, 3},  {Filter::StylePastel, 2},
    {Filter::StyleGouache, 8},  {Filter::StylePoints, 16},     {Filter::StyleStencil, 10},
};

// A page of black: nine tenths of the painted pixels under luma 48, where
// a quarter or more of the picture's pixels are light (luma above 128).
bool blackPageOfLight(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& painting)
{
    size_t light = 0, dark = 0;
    for (size_t i = 0; i < picture.size(); i += 4) {
        light += HardPictures::luma(&picture[i]) > 128.0;
        dark += HardPictures::luma(&painting[i]) < 48.0;
    }
    const size_t pixels = picture.size() / 4;
    return 4 * light >= pixels && 10 * dark >= 9 * pixels;
}

// Whether a style paints in the picture's own colours (not inks chosen by
// tone on a ground).
bool paintsInThePicturesColours(int32_t style)
{
    return style != Filter::StylePenInk && style != Filter::StyleLinocut && style != Filter::StyleStencil;
}

// Random colours, one byte each from a fixed seed, alpha 255.
std::vector<uint8_t> randomColours(int w, int h, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 255);
    for (size_t i = 0; i < rgba.size(); ++i)
        if (i % 4 != 3)
            rgba[i] = uint8_t(random() & 0xff);
    return rgba;
}

double lumaRange(const std::vector<uint8_t>& rgba)
{
    double darkest = 255.0, lightest = 0.0;
    for (size_t i = 0; i < rgba.size(); i += 4) {
        darkest = std::min(darkest, HardPictures::luma(&rgba[i]));
        lightest = std::max(lightest, HardPictures::luma(&rgba[i]));
    }
    return lightest - darkest;
}

TEST(SmallPictures, EveryStylePaintsPicturesOfDarkAndLightAtItsLeastSide)
{
    // Crops of the cat's photo and of the astronaut's at fixed places, each
    // kept where it holds half the tonal scale.
    const struct {
        const char* photo;
        int left, top;
    } places[] = {{"chelsea.png", 150, 90}, {"chelsea.png", 300, 150}, {"astronaut.png", 200, 100},
                  {"astronaut.png", 100, 300}};
    for (const LeastSideRow& row : kLeastSides) {
        ASSERT_EQ(Filter::leastSide(row.style), row.least) << PaintingRuns::shortName(row.style);
        const int n = row.least;
        std::vector<std::pair<int, int>> sizes = {{n, n}, {n, 300}, {300, n}};
        if (n > 1)
            sizes.insert(sizes.end(), {{n - 1, n - 1}, {n - 1, 300}, {300, n - 1}});
        for (const auto& [w, h] : sizes) {
            std::vector<std::pair<std::string, std::vector<uint8_t>>> pictures;
            // Stencil painted some random colours in one ink at every size
            // swept (10 to 46 a side; its tone zones, not its size) until a
            // page in one zone was split at the picture's own middle tone.
            for (unsigned seed = 1; seed <= 3; ++seed)
                pictures.emplace_back("random colours " + std::to_string(seed), randomColours(w, h, seed));
            for (const auto& place : places) {
                std::vector<uint8_t> crop = Pelor::Test::photoCrop(place.photo, place.left, place.top, w, h);
                ASSERT_FALSE(crop.empty()) << place.photo;
                if (lumaRange(crop) >= 128.0)
                    pictures.emplace_back(std::string(place.photo) + " at " + std::to_string(place.left) + "," +
                                              std::to_string(place.top),
                                          std::move(crop));
            }
            for (const auto& [name, picture] : pictures) {
                const std::string what = std::string(PaintingRuns::shortName(row.style)) + " on " + name + ", " +
                                         std::to_string(w) + " x " + std::to_string(h);
                std::vector<uint8_t> painting(picture.size(), 0);
                const bool painted = PaintingRuns::paint(row.style, picture.data(), painting.data(), w, h);
                if (w < n || h < n) {
                    EXPECT_FALSE(painted) << what << ": under the least side";
                    continue;
                }
                ASSERT_TRUE(painted) << what;
                std::set<uint32_t> colours;
                for (size_t i = 0; i < painting.size(); i += 4)
                    colours.insert(uint32_t(painting[i]) | uint32_t(painting[i + 1]) << 8 |
                                   uint32_t(painting[i + 2]) << 16);
                if (w * h > 1) {
                    EXPECT_GT(colours.size(), 1u) << what << ": one flat colour";
                }
                EXPECT_LT(nearWhiteShare(painting), 1.0) << what << ": a blank page";
                if (paintsInThePicturesColours(row.style)) {
                    EXPECT_FALSE(blackPageOfLight(picture, painting)) << what << ": a page of black";
                }
            }
        }
    }
}

// Linocut and stencil choose each pixel's ink by tone, which at every size
// left some pictures of dark and light in one ink: linocut's segmentation
// can merge a small picture into one region (no split is then possible),
// and stencil's tone zones or their 7 x 7 majority votes can leave every
// pixel in one zone (a lightness range inside the midtones, or a small dark
// detail on a light field outvoted). A sweep of crops of the test photos
// found such pages at 16 to 119 pixels a side, at a share falling from a
// quarter at 16 x 16 to one or two in a hundred at 60 x 60. Where the page
// would come out in one colour, the two styles now split the picture at the
// middle of its own tonal range: each photo row below, a crop that painted
// one colour before, paints both inks, darker where the picture is darkest;
// the dark detail on a light field painted both before and still does.
struct BothInksRow {
    int32_t style;
    const char* photo; // null: a light field with a dark square
    int left, top, side;
    int square = 0; // the dark square's side, without a photo
};

const BothInksRow kBothInks[] = {
    {Filter::StyleLinocut, "chelsea.png", 321, 57, 16},  {Filter::StyleLinocut, "chelsea.png", 184, 228, 24},
    {Filter::StyleLinocut, "grass.png", 408, 231, 24},   {Filter::StyleLinocut, "gravel.png", 164, 50, 16},
    {Filter::StyleLinocut, "camera.png", 332, 320, 40},  {Filter::StyleLinocut, "camera.png", 86, 411, 42},
    {Filter::StyleLinocut, "camera.png", 166, 212, 60},  {Filter::StyleLinocut, nullptr, 19, 19, 40, 2},
    {Filter::StyleStencil, "chelsea.png", 228, 152, 16}, {Filter::StyleStencil, "astronaut.png", 164, 50, 16},
    {Filter::StyleStencil, "camera.png", 470, 481, 24},  {Filter::StyleStencil, "camera.png", 192, 433, 40},
    {Filter::StyleStencil, "camera.png", 432, 349, 60},
};

// A side x side light grey field (200) with a square x square dark square
// (40) whose corner is at (left, top).
std::vector<uint8_t> darkDetail(int side, int left, int top, int square)
{
    std::vector<uint8_t> rgba(size_t(side) * size_t(side) * 4, 255);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const bool dark = x >= left && x < left + square && y >= top && y < top + square;
            std::fill_n(rgba.begin() + (ptrdiff_t(y) * side + x) * 4, 3, uint8_t(dark ? 40 : 200));
        }
    return rgba;
}

TEST(SmallPictures, LinocutAndStencilPaintBothInksOnPicturesOfDarkAndLight)
{
    for (const BothInksRow& row : kBothInks) {
        const int n = row.side;
        const std::string what = std::string(PaintingRuns::shortName(row.style)) + " on " +
                                 (row.photo ? row.photo : "a dark detail") + " at " + std::to_string(row.left) +
                                 "," + std::to_string(row.top) + ", " + std::to_string(n) + " a side";
        const std::vector<uint8_t> picture = row.photo ? Pelor::Test::photoCrop(row.photo, row.left, row.top, n, n)
                                                       : darkDetail(n, row.left, row.top, row.square);
        ASSERT_EQ(picture.size(), size_t(n) * size_t(n) * 4) << what;
        auto sum = [](const std::vector<uint8_t>& rgba, size_t i) {
            return int(rgba[4 * i]) + int(rgba[4 * i + 1]) + int(rgba[4 * i + 2]);
        };
        const size_t pixels = picture.size() / 4;
        // The rows hold dark and light: colour sums 64 levels a channel apart
        // or more, the span from which the styles split a flat page.
        int lo = 765, hi = 0;
        for (size_t i = 0; i < pixels; ++i) {
            lo = std::min(lo, sum(picture, i));
            hi = std::max(hi, sum(picture, i));
        }
        ASSERT_GE(hi - lo, 3 * 64) << what;

        std::vector<uint8_t> painting(picture.size(), 0);
        ASSERT_TRUE(PaintingRuns::paint(row.style, picture.data(), painting.data(), n, n)) << what;
        std::set<uint32_t> colours;
        for (size_t i = 0; i < painting.size(); i += 4)
            colours.insert(uint32_t(painting[i]) | uint32_t(painting[i + 1]) << 8 | uint32_t(painting[i + 2]) << 16);
        EXPECT_GT(colours.size(), 1u) << what << ": one flat colour";
        // The darker ink lies on the darker pixels: the picture's mean
        // colour sum under the painting's darker half is below its mean under
        // the lighter half.
        int paintedLo = 765, paintedHi = 0;
        for (size_t i = 0; i < pixels; ++i) {
            paintedLo = std::min(paintedLo, sum(painting, i));
            paintedHi = std::max(paintedHi, sum(painting, i));
        }
        double under[2] = {0.0, 0.0};
        size_t count[2] = {0, 0};
        for (size_t i = 0; i < pixels; ++i) {
            const int half = 2 * sum(painting, i) > paintedLo + paintedHi ? 1 : 0;
            under[half] += sum(picture, i);
            ++count[half];
        }
        if (count[0] > 0 && count[1] > 0) {
            EXPECT_LT(under[0] / double(count[0]), under[1] / double(count[1])) << what << ": the inks the wrong way";
        }
    }
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    for (int32_t style = 0; style < Filter::kStyleCount; ++style)
        for (size_t f = 0; f < std::size(kFixtures); ++f)
            cases.push_back({style, f});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(StylesTimesPictures, HardPictures_, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(PaintingRuns::shortName(info.param.style)) + "_" +
                                    kFixtures[info.param.fixture].name;
                         });

} // namespace
