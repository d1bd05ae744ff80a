// The washes: the counts derived from the size (the cases worked by hand),
// what every wash leaves behind (scratch planes as they came, canvas values
// between the paper and the source), washes stopping at a strong colour edge,
// spines long enough that a capsule's box is wider than 229 pixels, tiny and
// one-pixel planes, cancellation, repeatability, and the canvas display.

#include "filter/styles/watercolour/WatercolorStrokes.h"

#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PixelFormat.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/watercolour/WatercolorCallback.h"
#include "filter/styles/watercolour/WatercolorColor.h"
#include "filter/window/DataUtils.h"

#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <QObject>

#include <algorithm>
#include <cmath>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace WatercolorStrokesTestFile {

namespace {

// The planes of one call: source colours per pixel, the tensor given as one
// orientation everywhere.
struct Stage {
    Stage(int w, int h)
        : W(w)
        , H(h)
        , n(size_t(w) * size_t(h))
        , canvasL(n, 100.0f)
        , canvasA(n, 0.0f)
        , canvasB(n, 0.0f)
        , L(n, 50.0f)
        , a(n, 0.0f)
        , b(n, 0.0f)
        , noise(n, 0.0f)
        , T11(n, 0.0f)
        , T12(n, 0.0f)
        , T22(n, 0.0f)
        , labels(n, 2)
        , costs(n, 1e20)
    {
    }
    // Spines run across the orientation: T11 > T22 gives vertical spines,
    // T22 > T11 horizontal ones.
    void orient(bool verticalSpines)
    {
        std::fill(T11.begin(), T11.end(), verticalSpines ? 100.0f : 0.0f);
        std::fill(T22.begin(), T22.end(), verticalSpines ? 0.0f : 100.0f);
    }
    void run(float variance, float intensity, float blurring, float glazing,
             Pelor::DataStorage::ProgressData* progress = nullptr, Watercolor::WatercolorCallback* callback = nullptr)
    {
        Watercolor::paintWatercolorStrokes(W, H, canvasL.data(), canvasA.data(), canvasB.data(), L.data(), variance,
                                           intensity, blurring, glazing, a.data(), b.data(), noise.data(), T11.data(),
                                           T12.data(), T22.data(), labels.data(), costs.data(), progress, callback);
    }
    bool scratchAsItCame() const
    {
        return std::all_of(labels.begin(), labels.end(), [](uint8_t v) { return v == 2; }) &&
               std::all_of(costs.begin(), costs.end(), [](double v) { return v == 1e20; });
    }
    int W, H;
    size_t n;
    std::vector<float> canvasL, canvasA, canvasB, L, a, b, noise, T11, T12, T22;
    std::vector<uint8_t> labels;
    std::vector<double> costs;
};

class CancelAfter : public Pelor::DataStorage::ProgressData {
public:
    explicit CancelAfter(int limit)
        : limit_(limit)
    {
    }
    void step() override
    {
        ProgressData::step();
        lastTotal = total();
        if (++count == limit_)
            setCanceled(true);
    }
    int count = 0;
    int lastTotal = 0;

private:
    int limit_;
};

} // namespace

TEST(WatercolorStrokes, CountsFromTheWorkingSize)
{
    const struct {
        int W, H;
        double f;
        int washes, grid, gridWashes, cellWidth, cellHeight;
    } cases[] = {
        {10, 10, 0.0013975, 2, 1, 0, 10, 10},     {400, 300, 0.28494, 484, 9, 170, 44, 33},
        {800, 800, 1.0, 1700, 25, 625, 32, 32},   {800, 600, 0.8059, 1370, 25, 625, 32, 24},
        {1, 1, 0.0000442, 1, 1, 0, 1, 1},         {800, 1, 0.006648, 11, 1, 3, 800, 1},
        // Beyond 46,340 pixels a side the area needs 64 bits.
        {50000, 50000, 494.106, 839980, 25, 625, 2000, 2000},
    };
    for (const auto& c : cases) {
        const Watercolor::WashCounts k = Watercolor::washCounts(c.W, c.H);
        EXPECT_NEAR(k.f, c.f, c.f * 1e-3) << c.W << "x" << c.H;
        EXPECT_NEAR(k.f, std::pow(double(c.W) * c.H / 640000.0, 0.75), c.f * 1e-6) << c.W << "x" << c.H;
        if (c.W < 50000) {
            EXPECT_EQ(k.washes, c.washes) << c.W << "x" << c.H;
        } else {
            EXPECT_NEAR(k.washes, c.washes, c.washes * 1e-5);
        }
        EXPECT_EQ(k.grid, c.grid) << c.W << "x" << c.H;
        EXPECT_EQ(k.gridWashes, c.gridWashes) << c.W << "x" << c.H;
        EXPECT_EQ(k.cellWidth, c.cellWidth) << c.W << "x" << c.H;
        EXPECT_EQ(k.cellHeight, c.cellHeight) << c.W << "x" << c.H;
    }
}

// On a plain source each composite mixes the wash colour (the source's, at
// full intensity) with the canvas, so every canvas value stays between the
// white paper and the source, and the source's colour arrives.
TEST(WatercolorStrokes, WashesLeaveTheScratchAndStayBetweenPaperAndSource)
{
    Stage s(60, 40);
    std::fill(s.L.begin(), s.L.end(), 40.0f);
    std::fill(s.a.begin(), s.a.end(), 30.0f);
    std::fill(s.b.begin(), s.b.end(), -20.0f);
    for (size_t i = 0; i < s.n; ++i)
        s.noise[i] = float(i % 7) / 10.0f;
    s.orient(true);
    s.run(100000.0f, 1.0f, 1.5f, 0.0f);
    EXPECT_TRUE(s.scratchAsItCame());
    int reached = 0;
    for (size_t i = 0; i < s.n; ++i) {
        ASSERT_GE(s.canvasL[i], 40.0f - 1e-3f);
        ASSERT_LE(s.canvasL[i], 100.0f + 1e-3f);
        ASSERT_GE(s.canvasA[i], -1e-3f);
        ASSERT_LE(s.canvasA[i], 30.0f + 1e-3f);
        ASSERT_LE(s.canvasB[i], 1e-3f);
        ASSERT_GE(s.canvasB[i], -20.0f - 1e-3f);
        reached += s.canvasA[i] > 15.0f;
    }
    EXPECT_GT(reached, int(s.n) / 2);
}

// Left half red, right half green, spines along the edge: a wash grown in
// one half loses the race beyond the edge, so only the softened border of
// its mask crosses it.
TEST(WatercolorStrokes, WashesStopAtAStrongColourEdge)
{
    const int W = 80, H = 60, edge = 40;
    Stage s(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y * W + x);
            s.L[i] = 50.0f;
            s.a[i] = x < edge ? 60.0f : -60.0f;
            s.b[i] = x < edge ? 40.0f : 40.0f;
        }
    s.orient(true);
    s.run(100000.0f, 1.0f, 1.5f, 0.0f);
    EXPECT_TRUE(s.scratchAsItCame());
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const float a = s.canvasA[size_t(y * W + x)];
            if (x >= edge + 8) {
                ASSERT_LE(a, 0.5f) << x << "," << y;
            }
            if (x < edge - 8) {
                ASSERT_GE(a, -0.5f) << x << "," << y;
            }
        }
    // Both halves were painted.
    EXPECT_GT(s.canvasA[size_t(30 * W + 10)], 20.0f);
    EXPECT_LT(s.canvasA[size_t(30 * W + 70)], -20.0f);
}

// Horizontal spines of 114 pixels each way on a plain strip: a capsule's box
// spans up to 295 columns, wider than 229.
TEST(WatercolorStrokes, LongHorizontalSpinesPaintBoxesWiderThan229)
{
    Stage s(300, 2);
    std::fill(s.a.begin(), s.a.end(), 50.0f);
    s.orient(false);
    s.run(250000.0f, 1.0f, 3.0f, 15.0f);
    EXPECT_TRUE(s.scratchAsItCame());
    for (size_t i = 0; i < s.n; ++i)
        ASSERT_GT(s.canvasA[i], 1.0f) << i;

    Stage tall(3, 300);
    std::fill(tall.a.begin(), tall.a.end(), 50.0f);
    tall.orient(true);
    tall.run(250000.0f, 1.0f, 3.0f, 15.0f);
    EXPECT_TRUE(tall.scratchAsItCame());
    for (size_t i = 0; i < tall.n; ++i)
        ASSERT_GT(tall.canvasA[i], 1.0f) << i;
}

TEST(WatercolorStrokes, TinyPlanesAndRepeatability)
{
    for (const auto& [w, h] : {std::pair{1, 1}, {2, 2}, {1, 7}, {9, 1}, {3, 3}}) {
        Stage s(w, h);
        std::fill(s.a.begin(), s.a.end(), 20.0f);
        s.run(2500.0f, 0.2f, 3.0f, 15.0f);
        EXPECT_TRUE(s.scratchAsItCame()) << w << "x" << h;
        for (size_t i = 0; i < s.n; ++i) {
            ASSERT_TRUE(std::isfinite(s.canvasL[i]));
            ASSERT_TRUE(std::isfinite(s.canvasA[i]));
        }
    }
    // The same planes give the same canvas: the random numbers start anew.
    auto paint = [] {
        Stage s(50, 30);
        for (size_t i = 0; i < s.n; ++i) {
            s.L[i] = float(i % 50);
            s.a[i] = float(i % 13) * 3;
            s.noise[i] = float(i % 5) / 5;
            s.T12[i] = float(i % 3);
        }
        s.run(50000.0f, 0.6f, 2.0f, 7.5f);
        return s.canvasL;
    };
    EXPECT_EQ(paint(), paint());
}

TEST(WatercolorStrokes, CancelEndsAfterTheCurrentWash)
{
    Stage s(60, 40); // 26 washes
    std::fill(s.a.begin(), s.a.end(), 30.0f);
    CancelAfter progress(5);
    s.run(100000.0f, 1.0f, 1.5f, 0.0f, &progress);
    EXPECT_EQ(progress.count, 5);
    EXPECT_EQ(progress.lastTotal, Watercolor::washCounts(60, 40).washes);
    EXPECT_TRUE(s.scratchAsItCame());
}

namespace {

class Receiver : public QObject {
    Q_OBJECT
public:
    int shown = 0;
public slots:
    void OnShow() { ++shown; }
};

} // namespace

// The canvas goes into the callback's image by nearest neighbour (each
// canvas pixel covering 2 x 2 image pixels here), only its colour bytes, and
// on to the owner's working result and the receiver.
TEST(WatercolorStrokes, CanvasDisplay)
{
    Pelor::Test::coreApplication();
    const int W = 3, H = 2;
    const float L[] = {100, 50, 0, 30, 70, 90}, a[] = {0, 40, 0, -20, 10, 5}, b[] = {0, -30, 0, 10, 60, -5};
    std::vector<uint8_t> image(6 * 4 * 4, 77);
    Pelor::DataUtils owner;
    owner.workingResult = Pelor::DataStorage::PixelPlane(Pelor::DataStorage::rgba8Format, Pelor::ISize(6, 4));
    Watercolor::WatercolorCallback callback(&owner, image.data(), 6, 4, Pelor::DataStorage::rgba8Format);
    Receiver receiver;
    ASSERT_TRUE(callback.connectReceiver(&receiver));
    Watercolor::showWatercolorCanvas(&callback, W, H, L, a, b);
    EXPECT_EQ(receiver.shown, 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            const int c = (y / 2) * W + x / 2;
            float R, G, B;
            Watercolor::labToRgb(L[c], a[c], b[c], R, G, B);
            const uint8_t* px = &image[size_t((y * 6 + x) * 4)];
            EXPECT_EQ(px[0], std::clamp(int(std::lround(R * 255)), 0, 255)) << x << "," << y;
            EXPECT_EQ(px[1], std::clamp(int(std::lround(G * 255)), 0, 255)) << x << "," << y;
            EXPECT_EQ(px[2], std::clamp(int(std::lround(B * 255)), 0, 255)) << x << "," << y;
            EXPECT_EQ(px[3], 77);
        }
    std::vector<uint8_t> shown(image.size());
    Pelor::DataStorage::getData(owner.workingResult, Pelor::IRect(0, 0, 6, 4), shown.data(), 24,
                                Pelor::DataStorage::rgba8Format);
    EXPECT_EQ(shown, image);
    Watercolor::showWatercolorCanvas(nullptr, W, H, L, a, b); // nothing happens
}

} // namespace WatercolorStrokesTestFile

#include "WatercolorStrokesTest.moc"
