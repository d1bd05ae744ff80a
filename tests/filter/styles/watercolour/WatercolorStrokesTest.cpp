// The washes: the counts derived from the size (the cases worked by hand),
// what every wash leaves behind (scratch planes as they came, canvas values
// between the paper and the source), washes stopping at a strong colour edge,
// spines long enough that a capsule's box is wider than 229 pixels, tiny and
// one-pixel planes, cancellation, repeatability, and the canvas display.

#include "filter/styles/watercolour/WatercolorStrokes.h"

#include "filter/styles/common/RecursiveGaussianBlur.h"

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
#include <cstdlib>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace WatercolorStrokesTestFile {

namespace {

// The planes of one call: source colours per pixel, the tensor given as one
// orientation everywhere.
struct Stage {
    // The canvas starts as white paper (100, 0, 0) over a mid-grey source. Label 2 and cost 1e20
    // are the idle values of the scratch planes: each wash relies on finding them and has to put
    // them back.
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
        // T12 stays 0, so the angle 0.5 atan2(2 T12, T11 - T22) is 0 for vertical spines and a
        // quarter turn for horizontal ones. The spine runs along (-sin, cos), which is (0, 1) or
        // (-1, 0).
        std::fill(T11.begin(), T11.end(), verticalSpines ? 100.0f : 0.0f);
        std::fill(T22.begin(), T22.end(), verticalSpines ? 0.0f : 100.0f);
    }
    // The source lightness goes before the four settings and the source a and b after them. All
    // the planes are plain float pointers, so a swapped pair would still compile. Repeated calls
    // paint on over the same canvas.
    void run(float variance, float intensity, float blurring, float glazing,
             Pelor::DataStorage::ProgressData* progress = nullptr, Watercolor::WatercolorCallback* callback = nullptr)
    {
        Watercolor::paintWatercolorStrokes(W, H, canvasL.data(), canvasA.data(), canvasB.data(), L.data(), variance,
                                           intensity, blurring, glazing, a.data(), b.data(), noise.data(), T11.data(),
                                           T12.data(), T22.data(), labels.data(), costs.data(), progress, callback);
    }
    // The comparison with 1e20 is exact on purpose: the idle value has to be written back, not
    // approximated.
    bool scratchAsItCame() const
    {
        return std::all_of(labels.begin(), labels.end(), [](uint8_t v) { return v == 2; }) &&
               std::all_of(costs.begin(), costs.end(), [](double v) { return v == 1e20; });
    }
    int W, H;
    // n must stay declared before the vectors: members are initialised in declaration order, and
    // each vector takes its size from n.
    size_t n;
    std::vector<float> canvasL, canvasA, canvasB, L, a, b, noise, T11, T12, T22;
    std::vector<uint8_t> labels;
    std::vector<double> costs;
};

// Raises the cancel from inside the progress call, which is how a test can stop the painting at a
// known wash without a second thread.
class CancelAfter : public Pelor::DataStorage::ProgressData {
public:
    explicit CancelAfter(int limit)
        : limit_(limit)
    {
    }
    void step() override
    {
        ProgressData::step();
        // The total is read at each step, while painting is under way, so the test can compare it
        // with the planned number of washes afterwards.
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

// The listed washes agree with 1700 f rounded to a whole number, at least 1: 1700 x 0.28494 =
// 484.4 gives 484, and 1 x 1 gives 0.075, raised to 1. Cells are whole-number quotients, 400 / 9 =
// 44 and 300 / 9 = 33.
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
        // The hand-worked f has few digits and gets a wide tolerance; the formula on the next line
        // is held to a millionth.
        EXPECT_NEAR(k.f, c.f, c.f * 1e-3) << c.W << "x" << c.H;
        EXPECT_NEAR(k.f, std::pow(double(c.W) * c.H / 640000.0, 0.75), c.f * 1e-6) << c.W << "x" << c.H;
        if (c.W < 50000) {
            EXPECT_EQ(k.washes, c.washes) << c.W << "x" << c.H;
        } else {
            // With some 840,000 washes, a tiny relative difference in f shifts the count by whole
            // washes, so a relative bound of about 8 washes replaces equality.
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
    // With intensity 1 and glazing 0 the wash colour is the plain source colour itself, so the
    // bounds below are the two end colours, widened only by 1e-3 for float rounding.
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
        // 15 is half way from the paper's a of 0 to the source's 30. Without this count, a stage
        // that painted nothing would pass the bounds above.
        reached += s.canvasA[i] > 15.0f;
    }
    EXPECT_GT(reached, int(s.n) / 2);
}

// Left half red, right half green, spines along the edge: a wash grown in
// one half loses the race beyond the edge, so only the softened border of
// its mask crosses it.
TEST(WatercolorStrokes, WashesStopAtAStrongColourEdge)
{
    // Across the edge a jumps by 120, so the squared distance is 14400 and one step over it costs
    // 1 + 225 x 14400, over three million. The 8 pixels on each side that the checks skip leave
    // room for the softened mask.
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
    // The plain source adds nothing to the spine's error sum, so only the length limit or the
    // plane's border ends a spine. At full length 228 the radius reaches 11.4 x sqrt(2) x 2 = 32.2
    // pixels beyond each end.
    Stage s(300, 2);
    std::fill(s.a.begin(), s.a.end(), 50.0f);
    s.orient(false);
    s.run(250000.0f, 1.0f, 3.0f, 15.0f);
    EXPECT_TRUE(s.scratchAsItCame());
    // Glazing 15 shifts a wash by at most 15, so its a is at least 35 here, and a value near 0
    // means a pixel that hardly any paint reached.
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
        // The tensor is zero here, and atan2(0, 0) is 0, so the spines are vertical. They leave
        // such planes after a few steps, and the finite checks would catch a division by zero in
        // the capsule, the mean or the mixing.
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
            // With T11 = T22 = 0, a positive T12 turns the spine by 45 degrees and a zero one
            // leaves it vertical, so both kinds of spine occur.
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
    // The cancel comes during the fifth step, and no sixth step may follow. The total still names
    // all the planned washes, not just those painted.
    EXPECT_EQ(progress.count, 5);
    EXPECT_EQ(progress.lastTotal, Watercolor::washCounts(60, 40).washes);
    // A cancelled call has to restore the scratch planes too, since the next call relies on their
    // idle values.
    EXPECT_TRUE(s.scratchAsItCame());
}

namespace {

// Q_OBJECT in a source file needs its generated code included at the end of that same file, which
// is what the .moc line there is for.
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
    // 77 marks the alpha bytes: the display writes three bytes per pixel, and the fourth must
    // still be 77 afterwards.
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
            // Whole-number halving maps image pixel (5, 3) to canvas pixel (2, 1), which is index
            // 1 x 3 + 2 = 5.
            const int c = (y / 2) * W + x / 2;
            float R, G, B;
            Watercolor::labToRgb(L[c], a[c], b[c], R, G, B);
            const uint8_t* px = &image[size_t((y * 6 + x) * 4)];
            EXPECT_EQ(px[0], std::clamp(int(std::lround(R * 255)), 0, 255)) << x << "," << y;
            EXPECT_EQ(px[1], std::clamp(int(std::lround(G * 255)), 0, 255)) << x << "," << y;
            EXPECT_EQ(px[2], std::clamp(int(std::lround(B * 255)), 0, 255)) << x << "," << y;
            EXPECT_EQ(px[3], 77);
        }
    // The owner's plane is read back with a row length of 24 bytes, 6 pixels of 4, and has to
    // equal the image in all bytes, alpha included.
    std::vector<uint8_t> shown(image.size());
    Pelor::DataStorage::getData(owner.workingResult, Pelor::IRect(0, 0, 6, 4), shown.data(), 24,
                                Pelor::DataStorage::rgba8Format);
    EXPECT_EQ(shown, image);
    Watercolor::showWatercolorCanvas(nullptr, W, H, L, a, b); // nothing happens
}

namespace {

// The washes as their rules read, one step after another, with glibc's own
// rand() seeded with 1 (the generator the stage stands in for), a plain
// array heap whose entry for a pixel is found by searching, the race of
// spine and rim with the colour term in float and the path sums in double,
// and the compositing: a and b mixed linearly, the lightness harmonically.
// The mask's softening is the recursive Gaussian, which has rules and tests
// of its own.
struct PlainWashes {
    // The canvas vectors are references and are painted in place; the source planes are read only.
    // Results are compared bit for bit, so the float or double type of each term, the order of
    // operations and the handling of ties all belong to the rules and cannot be tidied freely.
    int W, H;
    std::vector<float>& cL;
    std::vector<float>& cA;
    std::vector<float>& cB;
    const std::vector<float>& L;
    const std::vector<float>& a;
    const std::vector<float>& b;
    const std::vector<float>& noise;
    const std::vector<float>& T11;
    const std::vector<float>& T12;
    const std::vector<float>& T22;
    // 1 marks the side of the spine, 0 the side of the rim, 2 a pixel not reached.
    std::vector<uint8_t> label;
    // 1e20 means untouched, a value from 0 up is the cheapest path so far, and -1 means settled.
    std::vector<double> cost;
    // Pixel indices ordered by their entry in cost. Positions are not stored, so lowering a
    // waiting pixel's cost means searching for it. A pixel can be present more than once.
    std::vector<uint32_t> heap;

    // The half is added in double, because in float the largest value below 0.5 would round up to
    // 1. Going away from zero matters at the border: -0.4 is still pixel 0, while -0.5 becomes -1
    // and ends the spine.
    static int rounded(float v) { return int(v >= 0.0f ? std::floor(double(v) + 0.5) : std::ceil(double(v) - 0.5)); }
    float d2(size_t p, float l0, float a0, float b0) const
    {
        return (L[p] - l0) * (L[p] - l0) + (a[p] - a0) * (a[p] - a0) + (b[p] - b0) * (b[p] - b0);
    }
    void swapEntries(size_t i, size_t j) { std::swap(heap[i], heap[j]); }
    // Only a strictly dearer parent gives way, so entries of equal cost keep their places.
    void up(size_t j)
    {
        while (j > 0 && cost[heap[(j - 1) / 2]] > cost[heap[j]]) {
            swapEntries(j, (j - 1) / 2);
            j = (j - 1) / 2;
        }
    }

    void run(float variance, float I, float blurring, float glazing)
    {
        const Watercolor::WashCounts k = Watercolor::washCounts(W, H);
        label.assign(size_t(W) * size_t(H), 2);
        cost.assign(label.size(), 1e20);
        // The order of the rand() calls is part of the rule: x then y for each of the 40
        // candidates, then the glazing shift, then the radius. One call more or less changes all
        // later washes.
        srand(1);
        int cx = 0;
        for (int i = 0; i < k.washes; ++i) {
            // Start.
            float best = -1.0f;
            // best starts below 0, so the first candidate is always taken, even where canvas and
            // source agree. Later ones must be strictly better, so the earliest of equals wins.
            int x0 = 0, y0 = 0;
            for (int c = 0; c < 40; ++c) {
                int x, y;
                if (i < k.gridWashes) {
                    // The first gridWashes washes start in grid cells, with cx as the column and i
                    // / grid as the row. The min keeps the point on the plane when that row lies
                    // past the last cell: on 400 x 300, wash 90 has a row offset of 10 x 33 = 330,
                    // which becomes 299.
                    x = std::min(W - 1, rand() % k.cellWidth + cx * k.cellWidth);
                    y = std::min(H - 1, rand() % k.cellHeight + (i / k.grid) * k.cellHeight);
                } else {
                    x = rand() % W;
                    y = rand() % H;
                }
                const size_t p = size_t(y) * size_t(W) + size_t(x);
                const float e = d2(p, cL[p], cA[p], cB[p]);
                if (e > best) {
                    best = e;
                    x0 = x;
                    y0 = y;
                }
            }
            // Direction and spine.
            const size_t s0 = size_t(y0) * size_t(W) + size_t(x0);
            const float theta = 0.5f * std::atan2(2.0f * T12[s0], T11[s0] - T22[s0]);
            const float c0L = L[s0], c0a = a[s0], c0b = b[s0];
            label[s0] = 1;
            cost[s0] = 0.0;
            // The start pixel is queued here and once more at step 0 of the first way, so the heap
            // holds it twice. Dropping one copy could change the order in which equal costs are
            // settled.
            heap.assign(1, uint32_t(s0));
            float sumL = 0, sumA = 0, sumB = 0;
            int n = 0;
            float A[2] = {float(x0), float(y0)}, B[2] = {float(x0), float(y0)};
            for (int way = 0; way < 2; ++way) {
                const float sx = way == 0 ? -std::sin(theta) : std::sin(theta);
                const float sy = way == 0 ? std::cos(theta) : -std::cos(theta);
                float* end = way == 0 ? A : B;
                float E = 0.0f;
                // The second way starts at step 1, so the start colour enters the sums once. Step
                // 0 of the first way always passes, its distance being 0, which makes n at least
                // 1.
                for (int step = way; step <= 114; ++step) {
                    // The end is stored before the tests, so a spine that is stopped ends one step
                    // past its last labelled pixel. Both ends therefore lie at least one step from
                    // the start, and len is at least 2.
                    end[0] = float(x0) + float(step) * sx;
                    end[1] = float(y0) + float(step) * sy;
                    const int px = rounded(end[0]), py = rounded(end[1]);
                    if (px < 0 || py < 0 || px >= W || py >= H)
                        break;
                    const size_t p = size_t(py) * size_t(W) + size_t(px);
                    // Deviations weigh more the further out they lie. If each pixel after the
                    // start differs by 100, steps 1 to 5 add 300 + 400 + 500 + 600 + 700 = 2500,
                    // which a variance of 2500 still allows; step 6 ends the spine.
                    E += float(step + 2) * d2(p, c0L, c0a, c0b);
                    if (E > variance)
                        break;
                    label[p] = 1;
                    cost[p] = 0.0;
                    heap.push_back(uint32_t(p));
                    sumL += L[p], sumA += a[p], sumB += b[p];
                    ++n;
                }
            }
            // Capsule.
            const float dx = B[0] - A[0], dy = B[1] - A[1];
            const float len = std::sqrt(dx * dx + dy * dy);
            const float shift = float(rand() % 201 - 100) * glazing / 100.0f;
            // The random factor runs from 1 to 2, so a spine of 114 pixels gets a radius between
            // 11.4 and 22.8. The shortest spine, with len 2, still gets about 1.51.
            const float R = 11.4f * std::sqrt(len / 114.0f) * (1.0f + float(rand() % 101) / 100.0f);
            // Squared distance to the segment from A to B: to an end point beyond either end,
            // otherwise the squared cross product over the squared length. For A = (0, 0), B =
            // (10, 0) and the point (5, 3) that is 900 / 100 = 9. The divisor cannot be 0, as len
            // is at least 2.
            auto spine2 = [&](float px, float py) {
                if ((px - B[0]) * dx + (py - B[1]) * dy > 0.0f)
                    return (px - B[0]) * (px - B[0]) + (py - B[1]) * (py - B[1]);
                if ((px - A[0]) * dx + (py - A[1]) * dy < 0.0f)
                    return (px - A[0]) * (px - A[0]) + (py - A[1]) * (py - A[1]);
                const float c = (px - A[0]) * dy - (py - A[1]) * dx;
                return c * c / (dx * dx + dy * dy);
            };
            const int bx0 = int(std::max(0.0f, std::min(A[0], B[0]) - R));
            // The extra 1 makes up for the cut to a whole number: a capsule reaching 62.3 gives
            // 63, so its last column is inside. The box must contain the whole race, because only
            // the box is reset afterwards.
            const int bx1 = int(std::min(float(W - 1), std::max(A[0], B[0]) + R + 1.0f));
            const int by0 = int(std::max(0.0f, std::min(A[1], B[1]) - R));
            const int by1 = int(std::min(float(H - 1), std::max(A[1], B[1]) + R + 1.0f));
            // Rim.
            for (int y = by0; y <= by1; ++y)
                for (int x = bx0; x <= bx1; ++x) {
                    const float r2 = spine2(float(x), float(y));
                    // The band is 1.2 pixels wide just inside the capsule's border. R is always
                    // above 1.2, so squaring the inner bound does not turn a negative number
                    // positive.
                    if (r2 >= (R - 1.2f) * (R - 1.2f) && r2 <= R * R) {
                        const size_t p = size_t(y) * size_t(W) + size_t(x);
                        // A spine pixel that falls in the band changes sides, since the rim is
                        // written after the spine.
                        label[p] = 0;
                        // A rim pixel in the start colour begins at R * R, which gives the spine a
                        // head start. One that differs by d2 = 100 begins at a ninth of that, so
                        // the rim claims foreign colours early.
                        cost[p] = double(R * R / (1.0f + 0.08f * d2(p, c0L, c0a, c0b)));
                        heap.push_back(uint32_t(p));
                    }
                }
            // Floyd's heap: a parent takes its right child when the left one
            // costs strictly more; the child moves up while it costs at most
            // the sinking entry's cost.
            for (size_t j = heap.size() / 2; j-- > 0;) {
                size_t at = j;
                for (;;) {
                    size_t child = 2 * at + 1;
                    if (child >= heap.size())
                        break;
                    if (child + 1 < heap.size() && cost[heap[child]] > cost[heap[child + 1]])
                        ++child;
                    if (!(cost[heap[child]] <= cost[heap[at]]))
                        break;
                    swapEntries(at, child);
                    at = child;
                }
            }
            // Race.
            while (!heap.empty()) {
                // The cheapest entry stays at the root while its neighbours are queued. Their new
                // costs are at least 1 higher, so none can rise above it, and heap[0] is still
                // this pixel when it is removed.
                const uint32_t p = heap[0];
                const double c = cost[p];
                const uint8_t m = label[p];
                const int px = int(p % uint32_t(W)), py = int(p / uint32_t(W));
                const int qx[4] = {px + 1, px, px - 1, px}, qy[4] = {py, py + 1, py, py - 1};
                for (int e = 0; e < 4; ++e) {
                    if (qx[e] < 0 || qy[e] < 0 || qx[e] >= W || qy[e] >= H)
                        continue;
                    const uint32_t q = uint32_t(qy[e]) * uint32_t(W) + uint32_t(qx[e]);
                    if (cost[q] < 0.0 || spine2(float(qx[e]), float(qy[e])) > R * R)
                        continue;
                    // The step compares two adjacent pixels, not the start colour, so a slow
                    // gradient is cheap to follow and a sharp edge is dear: a squared distance of
                    // 0 costs 1, and a distance of 1 already costs 226.
                    const double next = c + double(1.0f + 225.0f * d2(q, L[p], a[p], b[p]));
                    if (next < cost[q]) {
                        // 5e19 separates real path costs from the idle 1e20, so this tells whether
                        // the pixel is already in the heap and only has to move up.
                        const bool waiting = cost[q] < 5e19;
                        cost[q] = next;
                        label[q] = m;
                        if (waiting) {
                            up(size_t(std::find(heap.begin(), heap.end(), q) - heap.begin()));
                        } else {
                            heap.push_back(q);
                            up(heap.size() - 1);
                        }
                    }
                }
                heap[0] = heap.back();
                heap.pop_back();
                for (size_t at = 0;;) {
                    size_t child = 2 * at + 1;
                    if (child >= heap.size())
                        break;
                    if (child + 1 < heap.size() && cost[heap[child]] > cost[heap[child + 1]])
                        ++child;
                    // Here an equal child stays below, whereas building the heap lets an equal
                    // child move up. The difference decides the order of ties.
                    if (!(cost[heap[at]] > cost[heap[child]]))
                        break;
                    swapEntries(at, child);
                    at = child;
                }
                cost[p] = -1.0;
            }
            // Mask.
            const int bw = bx1 - bx0 + 1, bh = by1 - by0 + 1;
            // The mask is 0 where the spine won and 1 elsewhere, pixels never reached included, so
            // it gives the share of old canvas to keep.
            std::vector<float> mask(size_t(bw) * size_t(bh)), second(mask.size()), scratch(mask.size());
            for (int y = 0; y < bh; ++y)
                for (int x = 0; x < bw; ++x)
                    mask[size_t(y) * size_t(bw) + size_t(x)] =
                        label[size_t(by0 + y) * size_t(W) + size_t(bx0 + x)] == 1 ? 0.0f : 1.0f;
            Pelor::recursiveGaussianBlur(bw, bh, mask.data(), mask.data(), scratch.data(), blurring);
            // Blurring the softened mask again and adding 3.4 times the difference steepens its
            // flank: 0.7 against 0.6 gives 1.04, clamped to 1.
            Pelor::recursiveGaussianBlur(bw, bh, mask.data(), second.data(), scratch.data(), 1.0f);
            for (size_t j = 0; j < mask.size(); ++j)
                mask[j] = std::clamp(mask[j] + 3.4f * (mask[j] - second[j]), 0.0f, 1.0f);
            // Colour and compositing.
            const float washA = (sumA / float(n) + shift) * I, washB = (sumB / float(n) + shift) * I;
            const float washL = sumL / float(n) * I;
            for (int y = by0; y <= by1; ++y)
                for (int x = bx0; x <= bx1; ++x) {
                    const size_t p = size_t(y) * size_t(W) + size_t(x);
                    cost[p] = 1e20;
                    const float m = mask[size_t(y - by0) * size_t(bw) + size_t(x - bx0)];
                    const float t = 0.6f * noise[p];
                    // Grain lets the old canvas show through even in the middle of a wash: with m
                    // = 0 and noise 0.5, t and u are both 0.3, so 30% of the old a and b remains.
                    const float u = m + t - t * m;
                    cA[p] = (a[p] * (1.0f - I) + washA) * (1.0f - u) + cA[p] * u;
                    cB[p] = (b[p] * (1.0f - I) + washB) * (1.0f - u) + cB[p] * u;
                    const float v = L[p] * (1.0f - I) + washL, c = cL[p];
                    const float e = (v - c) * u + c;
                    // With v = 40, c = 100 and u = 0.5, e is 70 and the result 4000 / 70 = 57.1,
                    // darker than the linear 70. The test for 0 covers black on black, which would
                    // otherwise be 0 / 0.
                    cL[p] = e == 0.0f ? 0.0f : v * c / e;
                    // Label and cost go back to idle over the whole box, because the next wash
                    // takes any other value for its own progress.
                    label[p] = 2;
                }
            if (++cx == k.grid)
                cx = 0;
        }
    }
};

} // namespace

// The washes against the plain reading of their rules on pictures of
// colour edges, paper grain and a turning orientation field, with short and
// long spines, glazing and different softening: the same canvas, bit for
// bit.
TEST(WatercolorStrokes, MatchTheirPlainRules)
{
    const struct {
        int w, h;
        float variance, intensity, blurring, glazing;
    } cases[] = {{90, 60, 2500.0f, 0.6f, 1.5f, 0.0f}, {120, 80, 60000.0f, 0.9f, 2.2f, 7.0f},
                 {70, 110, 250000.0f, 0.3f, 3.0f, 15.0f}};
    for (const auto& c : cases) {
        Stage stage(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const size_t i = size_t(y) * size_t(c.w) + size_t(x);
                // The disc's radius is a third of the height: for 60 rows, 3600 / 9 = 400, so 20
                // pixels. Its lightness and a differ sharply from the ground, which gives the race
                // real edges.
                const bool disc = (x - c.w / 3) * (x - c.w / 3) + (y - c.h / 2) * (y - c.h / 2) < c.h * c.h / 9;
                stage.L[i] = disc ? 30.0f + 0.2f * float(y) : 70.0f - 0.3f * float(x % 23);
                stage.a[i] = disc ? 40.0f : -10.0f + 0.5f * float(y % 17);
                stage.b[i] = x > 2 * c.w / 3 ? 25.0f : -5.0f;
                stage.noise[i] = 0.5f + 0.4f * std::sin(0.3f * float(x)) * std::cos(0.2f * float(y));
                // The three products form the tensor of one direction, and half of atan2(sin 2x,
                // cos 2x) returns that angle up to a half turn. The spines thus turn gradually
                // across the picture.
                const float angle = 0.05f * float(x + 2 * y);
                stage.T11[i] = std::cos(angle) * std::cos(angle);
                stage.T12[i] = std::cos(angle) * std::sin(angle);
                stage.T22[i] = std::sin(angle) * std::sin(angle);
            }
        // These copies are taken before either version paints, so both start from the same white
        // paper.
        std::vector<float> L = stage.canvasL, A = stage.canvasA, B = stage.canvasB;
        // The braces fill the members in declaration order, so the planes must be listed exactly
        // as the struct declares them. The three empty ones are label, cost and heap, which run()
        // sets up itself.
        PlainWashes{c.w,        c.h,        L,         A,         B,         stage.L, stage.a, stage.b,
                    stage.noise, stage.T11, stage.T12, stage.T22, {},        {},      {}}
            .run(c.variance, c.intensity, c.blurring, c.glazing);
        stage.run(c.variance, c.intensity, c.blurring, c.glazing);
        EXPECT_EQ(stage.canvasL, L) << c.w << " x " << c.h;
        EXPECT_EQ(stage.canvasA, A) << c.w << " x " << c.h;
        EXPECT_EQ(stage.canvasB, B) << c.w << " x " << c.h;
        EXPECT_TRUE(stage.scratchAsItCame());
        // Equal canvases would prove little if both had stayed white, so more than half of the
        // pixels must have become darker than 90.
        EXPECT_GT(std::count_if(L.begin(), L.end(), [](float v) { return v < 90.0f; }), long(stage.n / 2))
            << "washes cover most of the paper";
    }
}

} // namespace WatercolorStrokesTestFile

#include "WatercolorStrokesTest.moc"
