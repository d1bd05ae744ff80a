// The oil direction field on pictures whose stroke direction is known by
// construction (stripes run along themselves, rings tangentially), the fill
// into flat parts on both grids, the pinning of stroke-direction lines
// (sample count, shift by the rectangle, the block tensor), and lines as
// they come from files: not finite, absurdly far, or in huge numbers.

#include "filter/styles/oil/OilDirectionField.h"

#include "datastorage/core/ProgressData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace OilDirectionFieldTestFile {

using Pelor::OutlineLine;
using Pelor::OutlineList;

namespace {

// An RGBA float picture of a grey function of the position.
std::vector<float> picture(int w, int h, const std::function<float(int, int)>& grey)
{
    std::vector<float> img(size_t(w) * size_t(h) * 4, 255.0f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                img[(size_t(y) * w + x) * 4 + c] = grey(x, y);
    return img;
}

struct Field {
    std::vector<float> x, y;
    bool finished = false;
};

Field field(const std::vector<float>& img, int w, int h, const OutlineList& lines = {}, int left = 0, int top = 0,
            Pelor::DataStorage::ProgressData* progress = nullptr)
{
    Field f{std::vector<float>(size_t(w) * h, 9.0f), std::vector<float>(size_t(w) * h, 9.0f)};
    std::vector<float> grey(size_t(w) * h);
    f.finished = Oil::directionField(img.data(), grey.data(), w, h, 10, lines, left, top, f.x.data(), f.y.data(),
                                     progress);
    return f;
}

// |cos| of the angle between the field and a direction, over a region.
double worstAlignment(const Field& f, int w, int x0, int y0, int x1, int y1, double dx, double dy)
{
    const double n = std::hypot(dx, dy);
    double worst = 1.0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const size_t i = size_t(y) * w + x;
            worst = std::min(worst, std::fabs(f.x[i] * dx + f.y[i] * dy) / n);
        }
    return worst;
}

const auto stripes = [](double period, double ax, double ay) {
    return [=](int x, int y) { return float(127.5 + 100.0 * std::sin(2 * M_PI * (ax * x + ay * y) / period)); };
};

} // namespace

// Stripes along a direction: the gradient runs across them, the strokes
// along them, whatever the stripes' angle.
TEST(OilDirectionField, StripesGiveStrokesAlongThem)
{
    const int w = 64, h = 48;
    const struct {
        double ax, ay;   // the stripes vary along (ax, ay)
        double sx, sy;   // and run along (sx, sy)
    } cases[] = {{0, 1, 1, 0}, {1, 0, 0, 1}, {1, 1, 1, -1}, {1, -1, 1, 1}, {1, 2, 2, -1}};
    for (const auto& c : cases) {
        const Field f = field(picture(w, h, stripes(12.0, c.ax / std::hypot(c.ax, c.ay), c.ay / std::hypot(c.ax, c.ay))),
                              w, h);
        ASSERT_TRUE(f.finished);
        for (size_t i = 0; i < f.x.size(); ++i)
            ASSERT_NEAR(std::hypot(f.x[i], f.y[i]), 1.0, 1e-5) << "unit vectors";
        EXPECT_GT(worstAlignment(f, w, 4, 4, w - 4, h - 4, c.sx, c.sy), 0.97) << c.ax << "," << c.ay;
    }
}

// Rings around the centre: strokes run round them, across the radius.
TEST(OilDirectionField, RingsGiveTangentialStrokes)
{
    const int w = 80, h = 80;
    const Field f = field(picture(w, h, [](int x, int y) {
                              return float(127.5 + 100.0 * std::sin(std::hypot(x - 40.0, y - 40.0) * 2 * M_PI / 10.0));
                          }),
                          w, h);
    ASSERT_TRUE(f.finished);
    double worst = 0.0;
    for (int y = 4; y < h - 4; ++y)
        for (int x = 4; x < w - 4; ++x) {
            const double r = std::hypot(x - 40.0, y - 40.0);
            if (r < 8)
                continue;
            const size_t i = size_t(y) * w + x;
            worst = std::max(worst, std::fabs(f.x[i] * (x - 40.0) + f.y[i] * (y - 40.0)) / r);
        }
    EXPECT_LT(worst, 0.25) << "largest |cos| between stroke and radius";
}

// Stripes only in the top rows: the fill carries their direction through the
// flat rest, on the full grid and on the grid reduced by 3.
TEST(OilDirectionField, FlatPartsInheritTheDirectionOfTheEdges)
{
    for (auto [w, h] : {std::pair{90, 60}, std::pair{2100, 500}}) {
        ASSERT_EQ(Oil::fillsOnReducedGrid(w, h), w * h > 1048576);
        const auto horizontal = stripes(10.0, 0.0, 1.0);
        const Field f = field(picture(w, h, [&](int x, int y) { return y < 20 ? horizontal(x, y) : 50.0f; }), w, h);
        ASSERT_TRUE(f.finished);
        EXPECT_GT(worstAlignment(f, w, 0, 30, w, h, 1, 0), 0.99) << w << " x " << h;
    }
}

TEST(OilDirectionField, ReducedGridSwitchIn64Bits)
{
    EXPECT_FALSE(Oil::fillsOnReducedGrid(1024, 1024));
    EXPECT_TRUE(Oil::fillsOnReducedGrid(1025, 1024));
    EXPECT_FALSE(Oil::fillsOnReducedGrid(1048576, 1));
    EXPECT_TRUE(Oil::fillsOnReducedGrid(1048577, 1));
    // 50,000 squared wraps to a negative number in 32 bits.
    EXPECT_TRUE(Oil::fillsOnReducedGrid(50000, 50000));
    EXPECT_TRUE(Oil::fillsOnReducedGrid(65536, 65536));
}

// Flat pictures have no strong pixel and get the random seeds; the largest
// tensor component is then 0, so a line pins zero tensors, whose angle 0
// gives the direction (0, -1).
TEST(OilDirectionField, LinesOnAFlatPicturePinZeroTensors)
{
    const int w = 40, h = 30;
    const Field f = field(picture(w, h, [](int, int) { return 80.0f; }), w, h, {{5.0f, 15.0f, 35.0f, 15.0f}});
    ASSERT_TRUE(f.finished);
    for (int y = 12; y <= 18; ++y)
        for (int x = 6; x <= 34; ++x) {
            EXPECT_EQ(f.x[size_t(y) * w + x], 0.0f);
            EXPECT_EQ(f.y[size_t(y) * w + x], -1.0f);
        }
}

// A vertical edge makes vertical strokes; a horizontal line across the
// picture turns the strokes on its blocks horizontal. The same line given
// in whole-image coordinates of a rectangle at (100, 50) lands on the same
// pixels.
TEST(OilDirectionField, LinesPinTheirDirection)
{
    const int w = 60, h = 40;
    const std::vector<float> img = picture(w, h, [](int x, int) { return x < 30 ? 40.0f : 200.0f; });
    const Field plain = field(img, w, h);
    EXPECT_GT(worstAlignment(plain, w, 26, 0, 34, h, 0, 1), 0.99);
    const Field lined = field(img, w, h, {{2.0f, 20.0f, 58.0f, 20.0f}});
    EXPECT_GT(worstAlignment(lined, w, 4, 17, 56, 24, 1, 0), 0.999);
    EXPECT_GT(worstAlignment(lined, w, 28, 0, 32, 8, 0, 1), 0.95) << "away from the line the edge still rules";
    const Field shifted = field(img, w, h, {{102.0f, 70.0f, 158.0f, 70.0f}}, 100, 50);
    EXPECT_EQ(shifted.x, lined.x);
    EXPECT_EQ(shifted.y, lined.y);
    // A line of a part of the image that the rectangle does not hold
    // changes nothing.
    const Field outside = field(img, w, h, {{2.0f, 20.0f, 58.0f, 20.0f}}, 0, 100);
    EXPECT_EQ(outside.x, plain.x);
}

namespace {

Oil::TensorPlanes emptyTensor(int w, int h)
{
    Oil::TensorPlanes t{Pelor::MatrixDynamic<float>(w, h), Pelor::MatrixDynamic<float>(w, h),
                        Pelor::MatrixDynamic<float>(w, h), Pelor::MatrixDynamic<unsigned char>(w, h)};
    std::fill(t.mask.storage.begin(), t.mask.storage.end(), 1);
    return t;
}

// The pinned pixels as a picture of 0 (free) and 1 (pinned).
std::vector<int> pinned(const Oil::TensorPlanes& t)
{
    std::vector<int> p(t.mask.storage.size());
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = t.mask.data[i] == 0;
    return p;
}

std::vector<int> blocks(int w, int h, std::initializer_list<std::pair<int, int>> centres)
{
    std::vector<int> p(size_t(w) * h, 0);
    for (auto [cx, cy] : centres)
        for (int y = std::max(0, cy - 3); y <= std::min(h - 1, cy + 3); ++y)
            for (int x = std::max(0, cx - 3); x <= std::min(w - 1, cx + 3); ++x)
                p[size_t(y) * w + x] = 1;
    return p;
}

} // namespace

// n = trunc(length / 6 + 1) samples at the middles of n equal parts, each
// rounded (halves away from zero) and pinned with a 7 x 7 block clipped to
// the plane; the tensor is the outer product of the step's normal, x t / 150.
TEST(OilDirectionField, LinePinningSamplesAndTensor)
{
    const int w = 40, h = 30;
    Oil::TensorPlanes t = emptyTensor(w, h);
    Oil::pinDirectionLines(t, {{10.0f, 10.0f, 15.0f, 10.0f}}, 0, 0, 300.0f); // length 5: one sample at 12.5
    EXPECT_EQ(pinned(t), blocks(w, h, {{13, 10}}));
    EXPECT_EQ(t.xx.data[10 * w + 13], 0.0f);
    EXPECT_EQ(t.xy.data[10 * w + 13], -0.0f);
    EXPECT_EQ(t.yy.data[10 * w + 13], 25.0f * 300.0f / 150.0f);

    t = emptyTensor(w, h);
    Oil::pinDirectionLines(t, {{10.0f, 20.0f, 22.0f, 20.0f}}, 0, 0, 150.0f); // length 12: 12, 16, 20
    EXPECT_EQ(pinned(t), blocks(w, h, {{12, 20}, {16, 20}, {20, 20}}));
    EXPECT_EQ(t.yy.data[20 * w + 16], 16.0f);

    // A diagonal step (3, 4): a = 16, b = -12, c = 9 for t = 150; a line
    // ending beyond the plane's corner pins only its samples inside.
    t = emptyTensor(w, h);
    Oil::pinDirectionLines(t, {{30.0f, 20.0f, 45.0f, 40.0f}}, 0, 0, 150.0f); // length 25: n = 5
    EXPECT_EQ(pinned(t), blocks(w, h, {{32, 22}, {35, 26}}));
    EXPECT_FLOAT_EQ(t.xx.data[22 * w + 32], 16.0f);
    EXPECT_FLOAT_EQ(t.xy.data[22 * w + 32], -12.0f);
    EXPECT_FLOAT_EQ(t.yy.data[22 * w + 32], 9.0f);

    // A later line overwrites an earlier one; a point is no line.
    t = emptyTensor(w, h);
    Oil::pinDirectionLines(t, {{10.0f, 10.0f, 15.0f, 10.0f}, {12.5f, 8.0f, 12.5f, 13.0f}, {5.0f, 5.0f, 5.0f, 5.0f}}, 0,
                           0, 150.0f);
    EXPECT_EQ(pinned(t), blocks(w, h, {{13, 10}, {13, 11}}));
    EXPECT_EQ(t.xx.data[10 * w + 13], 25.0f);
    EXPECT_EQ(t.yy.data[10 * w + 13], 0.0f);
}

// Lines as a file may bring them: coordinates that are not finite are
// passed over, absurdly far lines are cut to the margin (a line through the
// picture keeps its course), and only the first 10,240 lines count; none of
// it overflows a conversion or loops for long.
TEST(OilDirectionField, LinesFromFilesAreMadeSafe)
{
    const int w = 50, h = 40;
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    Oil::TensorPlanes t = emptyTensor(w, h);
    Oil::pinDirectionLines(t,
                           {{inf, 5.0f, 10.0f, 5.0f},
                            {nan, 5.0f, 10.0f, 5.0f},
                            {1.0f, -inf, 10.0f, 5.0f},
                            {1.0f, 5.0f, 10.0f, nan},
                            {1e30f, 1e30f, 2e30f, 2e30f},
                            {-3e38f, -3e38f, -1e38f, -1e38f}},
                           0, 0, 150.0f);
    EXPECT_EQ(pinned(t), std::vector<int>(size_t(w) * h, 0));

    // From far left to far right along row 20: rows 17..23 are pinned with
    // a horizontal line's tensor, from end to end but for the border columns
    // that a sample rounding to just outside the plane leaves free.
    t = emptyTensor(w, h);
    Oil::pinDirectionLines(t, {{-1e30f, 20.0f, 3e38f, 20.0f}, {-1e9f, 30.0f, 1e9f, 30.0f}}, 0, 0, 150.0f);
    for (int x = 3; x < w - 3; ++x)
        for (int y : {17, 20, 23, 27, 33}) {
            ASSERT_EQ(t.mask.data[size_t(y) * w + x], 0) << x << ", " << y;
            ASSERT_EQ(t.xx.data[size_t(y) * w + x], 0.0f);
        }
    EXPECT_EQ(t.mask.data[size_t(25) * w + 10], 1);

    // A million lines: the first 10,240 count.
    OutlineList many(1000000, OutlineLine{0.0f, 0.0f, 0.0f, 0.0f});
    many[10239] = {10.0f, 10.0f, 15.0f, 10.0f};
    many[10240] = {30.0f, 30.0f, 35.0f, 30.0f};
    t = emptyTensor(w, h);
    Oil::pinDirectionLines(t, many, 0, 0, 150.0f);
    EXPECT_EQ(pinned(t), blocks(w, h, {{13, 10}}));

    // The whole field with such lines finishes, and a left or top near the
    // end of the integer range does not overflow.
    const std::vector<float> img = picture(w, h, [](int x, int) { return float(x * 5); });
    EXPECT_TRUE(field(img, w, h, {{-1e30f, 20.0f, 3e38f, 20.0f}, {nan, 1.0f, 2.0f, 3.0f}}).finished);
    EXPECT_TRUE(field(img, w, h, {{0.0f, 0.0f, 2e9f, 2e9f}}, 2147483600, 2147483600).finished);
    EXPECT_TRUE(field(img, w, h, {{0.0f, 0.0f, -2e9f, -2e9f}}, -2147483600, -2147483600).finished);
}

TEST(OilDirectionField, ThinPicturesAndCancellation)
{
    for (auto [w, h] : {std::pair{1, 1}, std::pair{1, 40}, std::pair{40, 1}, std::pair{2, 2}}) {
        const Field f = field(picture(w, h, [](int x, int y) { return float((x * 37 + y * 91) % 256); }), w, h,
                              {{0.0f, 0.0f, 10.0f, 10.0f}});
        ASSERT_TRUE(f.finished);
        for (size_t i = 0; i < f.x.size(); ++i)
            ASSERT_NEAR(std::hypot(f.x[i], f.y[i]), 1.0, 1e-5) << w << " x " << h;
    }
    Pelor::DataStorage::ProgressData cancelled;
    cancelled.setCanceled(true);
    const Field f = field(picture(20, 20, [](int x, int) { return float(x * 9); }), 20, 20, {}, 0, 0, &cancelled);
    EXPECT_FALSE(f.finished);
    EXPECT_EQ(cancelled.stageDepth(), 0);
}

} // namespace OilDirectionFieldTestFile
