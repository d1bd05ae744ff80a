// The linocut filter: pyramid depth, alpha kept, a flat picture giving one
// ink, the inks swapped, outlines only adding paint, the area term's weight
// of 0 making the target share irrelevant, results independent of other
// runs at the same time, cancellation (before the start and during the
// search), tiny and extreme sizes, one shown picture per level, the preview
// helper, and regression hashes of crops judged by eye.

#include "app/ParameterTree.h"
#include "app/PresetValues.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/LinotypeParams.h"
#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/linocut/LinotypeFilter.h"
#include "filter/window/DataUtils.h"
#include "tests/filter/styles/outline/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace LinotypeFilterTestFile {

using Pelor::IRect;
using Pelor::DataStorage::PixelPlane;
using Pelor::DataStorage::rgba8Format;
using namespace Pelor::Test;

namespace {

std::vector<uint8_t> linocut(const std::vector<uint8_t>& src, int w, int h, const Linotype::Params& p,
                             Pelor::DataStorage::ProgressData* progress = nullptr)
{
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_TRUE(Linotype::Filter(nullptr, p, src.data(), dst.data(), IRect(0, 0, w, h), progress, nullptr));
    return dst;
}

Linotype::Params withInks(QColor paint, QColor background)
{
    Linotype::Params p;
    p.linotypeFore = paint;
    p.linotypeBack = background;
    return p;
}

// Counts the pictures shown and keeps the last one (the owner's working
// result at OnShow()).
class ShowCounter : public QObject {
    Q_OBJECT
public:
    explicit ShowCounter(Pelor::DataUtils& d) : data(d) {}
    Pelor::DataUtils& data;
    int shows = 0;
    std::vector<uint8_t> last;
public slots:
    void OnShow()
    {
        ++shows;
        const Pelor::ISize size = data.workingResult.size();
        last.assign(size_t(size.w) * size_t(size.h) * 4, 0);
        Pelor::DataStorage::getData(data.workingResult, IRect(0, 0, size.w, size.h), last.data(),
                                    unsigned(size.w) * 4, rgba8Format);
    }
};

// Sets the cancel flag at a chosen step and counts the steps after it.
class CancelAtStep : public Pelor::DataStorage::ProgressData {
public:
    explicit CancelAtStep(int at) : at_(at) {}
    void step() override
    {
        ProgressData::step();
        ++steps;
        if (steps == at_)
            setCanceled(true);
    }
    int steps = 0;

private:
    int at_;
};

// Sets the cancel flag at a chosen call of step or stepBy and counts them.
class CancelAtCall : public Pelor::DataStorage::ProgressData {
public:
    explicit CancelAtCall(int at) : at_(at) {}
    void step() override
    {
        ProgressData::step();
        count();
    }
    void stepBy(int n) override
    {
        ProgressData::stepBy(n);
        count();
    }
    std::atomic<int> calls{0};

private:
    void count()
    {
        if (++calls == at_)
            setCanceled(true);
    }
    int at_;
};

} // namespace

TEST(LinotypeFilter, PyramidDepthFollowsTheShorterSide)
{
    const struct {
        int w, h, levels;
    } cases[] = {{400, 400, 1}, {401, 401, 2}, {801, 3000, 2}, {802, 900, 3}, {1, 30001, 1},
                 {30001, 1, 1}, {4000, 3000, 4}, {0, 10, 1}, {1600, 1600, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(Linotype::pyramidLevels(c.w, c.h), c.levels) << c.w << "x" << c.h;
}

TEST(LinotypeFilter, AlphaIsTheSourcesInBothBufferModes)
{
    const int w = 70, h = 50;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    const std::vector<uint8_t> out = linocut(src, w, h, Linotype::Params());
    std::vector<uint8_t> inPlace = src;
    ASSERT_TRUE(Linotype::Filter(nullptr, Linotype::Params(), inPlace.data(), inPlace.data(), IRect(0, 0, w, h),
                                 nullptr, nullptr));
    EXPECT_EQ(inPlace, out) << "the same buffer gives the same picture";
    for (size_t i = 0; i < src.size() / 4; ++i)
        ASSERT_EQ(out[4 * i + 3], src[4 * i + 3]) << i;
}

TEST(LinotypeFilter, FlatPictureGivesOneInk)
{
    // One cluster: background exactly when its colour sum rounds to 384 or more.
    const QColor paint(150, 20, 60), back(240, 230, 10);
    for (const auto& [grey, background] : {std::pair{128, true}, {127, false}, {0, false}, {255, true}}) {
        for (const auto& [w, h] : {std::pair{40, 30}, {16, 16}, {16, 17}}) {
            std::vector<uint8_t> src(size_t(w) * size_t(h) * 4, uint8_t(grey));
            const std::vector<uint8_t> out = linocut(src, w, h, withInks(paint, back));
            const QColor expected = background ? back : paint;
            for (size_t i = 0; i < out.size() / 4; ++i) {
                ASSERT_EQ(out[4 * i], expected.red()) << grey << " " << w << "x" << h;
                ASSERT_EQ(out[4 * i + 1], expected.green());
                ASSERT_EQ(out[4 * i + 2], expected.blue());
            }
        }
    }
}

// The decision does not depend on the inks: with black paint on white the
// picture shows the mask s as round(255 s); swapped inks give 255 minus it
// (a half rounds up both ways), and any two inks their mix by the same s.
TEST(LinotypeFilter, InksOnlyColourTheDecision)
{
    const int w = 96, h = 64;
    const std::vector<uint8_t> src = photoCrop("astronaut.png", 150, 60, w, h);
    ASSERT_FALSE(src.empty());
    const std::vector<uint8_t> bw = linocut(src, w, h, withInks(Qt::black, Qt::white));
    const std::vector<uint8_t> wb = linocut(src, w, h, withInks(Qt::white, Qt::black));
    const QColor paint(12, 90, 200), back(250, 200, 120);
    const std::vector<uint8_t> coloured = linocut(src, w, h, withInks(paint, back));
    int partial = 0;
    for (size_t i = 0; i < bw.size() / 4; ++i) {
        const int s = bw[4 * i];
        ASSERT_EQ(bw[4 * i + 1], s);
        const int sum = s + wb[4 * i];
        ASSERT_TRUE(sum == 255 || sum == 256) << i;
        const double f = s / 255.0;
        const int channels[3][2] = {{paint.red(), back.red()}, {paint.green(), back.green()},
                                    {paint.blue(), back.blue()}};
        for (int c = 0; c < 3; ++c)
            ASSERT_NEAR(coloured[4 * i + size_t(c)], f * channels[c][1] + (1 - f) * channels[c][0], 1.0) << i;
        partial += s != 0 && s != 255;
    }
    EXPECT_GT(partial, 0) << "the smoothing leaves mixed pixels along the borders";
}

// Outlines darken the mask before the smoothing: with the same segmentation
// and decision, every pixel is at least as dark with them as without.
TEST(LinotypeFilter, OutlinesOnlyAddPaint)
{
    const int w = 96, h = 64;
    const std::vector<uint8_t> src = photoCrop("chelsea.png", 100, 60, w, h);
    ASSERT_FALSE(src.empty());
    Linotype::Params with, without;
    without.poster.edges = false;
    const std::vector<uint8_t> a = linocut(src, w, h, with), b = linocut(src, w, h, without);
    int darker = 0;
    for (size_t i = 0; i < a.size() / 4; ++i) {
        ASSERT_LE(a[4 * i], b[4 * i]) << i;
        darker += a[4 * i] < b[4 * i];
    }
    EXPECT_GT(darker, 0);
}

TEST(LinotypeFilter, NoAreaWeightMakesTheTargetShareIrrelevant)
{
    const int w = 96, h = 64;
    const std::vector<uint8_t> src = photoCrop("camera.png", 200, 100, w, h);
    ASSERT_FALSE(src.empty());
    Linotype::Params low, high;
    low.linotypeWBlack = high.linotypeWBlack = 0;
    low.linotypeThrArea = 0.05f;
    high.linotypeThrArea = 0.95f;
    EXPECT_EQ(linocut(src, w, h, low), linocut(src, w, h, high));
    // With its weight the target does matter.
    low.linotypeWBlack = high.linotypeWBlack = 50;
    EXPECT_NE(linocut(src, w, h, low), linocut(src, w, h, high));
}

TEST(LinotypeFilter, RunsAtTheSameTimeDoNotShareRandomState)
{
    const int w = 120, h = 90;
    const std::vector<uint8_t> src = photoCrop("astronaut.png", 100, 40, w, h);
    ASSERT_FALSE(src.empty());
    const std::vector<uint8_t> alone = linocut(src, w, h, Linotype::Params());
    std::vector<std::vector<uint8_t>> results(4);
    std::vector<std::thread> threads;
    for (auto& r : results)
        threads.emplace_back([&] { r = linocut(src, w, h, Linotype::Params()); });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, alone);
}

TEST(LinotypeFilter, CancelledBeforeStartWritesNothing)
{
    const int w = 64, h = 48;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    coreApplication();
    Pelor::DataUtils data;
    data.workingResult = PixelPlane(rgba8Format, Pelor::ISize(w, h));
    ShowCounter counter(data);
    for (QObject* receiver : {static_cast<QObject*>(nullptr), static_cast<QObject*>(&counter)}) {
        std::vector<uint8_t> dst(src.size(), 17);
        Pelor::DataStorage::ProgressData progress;
        progress.setCanceled(true);
        EXPECT_FALSE(Linotype::Filter(&data, Linotype::Params(), src.data(), dst.data(), IRect(0, 0, w, h), &progress,
                                      receiver));
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 17; }));
        EXPECT_EQ(counter.shows, 0);
        EXPECT_EQ(progress.stageDepth(), 0);
    }
}

// A cancel set during the search ends the run within one move: the search
// counts one step per move and reads the flag right after it.
TEST(LinotypeFilter, CancelDuringTheSearchStopsWithinOneMove)
{
    const int w = 96, h = 64;
    const std::vector<uint8_t> src = photoCrop("astronaut.png", 150, 60, w, h);
    ASSERT_FALSE(src.empty());
    // The segmentation takes its own steps first; cancel at a step well
    // into the labelling and count what follows.
    CancelAtStep probe(-1);
    linocut(src, w, h, Linotype::Params(), &probe);
    ASSERT_GT(probe.steps, 40);
    const int at = probe.steps - 20;
    CancelAtStep cancel(at);
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_FALSE(
        Linotype::Filter(nullptr, Linotype::Params(), src.data(), dst.data(), IRect(0, 0, w, h), &cancel, nullptr));
    EXPECT_EQ(cancel.steps, at);
    EXPECT_EQ(cancel.stageDepth(), 0);
}

// From 401 pixels on the shorter side there are two levels, and the finest
// level's segmentation runs on a thread of its own beside the coarser
// level's work: the picture is the same at one worker and at many, and a
// cancel at any point of the run (the coarser level, the wait for the finest,
// the last decision) ends it with false and every stage closed.
TEST(LinotypeFilter, FinestLevelBesideTheCoarserOneGivesOneResultAndCancels)
{
    const int w = 512, h = 450;
    const std::vector<uint8_t> src = photoCrop("astronaut.png", 0, 30, w, h);
    ASSERT_FALSE(src.empty());
    ASSERT_EQ(Linotype::pyramidLevels(w, h), 2);
    const Pelor::Styles::WorkGrain grain(1024);
    std::vector<uint8_t> alone;
    {
        const Pelor::WorkerLimit one(1);
        alone = linocut(src, w, h, Linotype::Params());
    }
    CancelAtCall probe(-1);
    EXPECT_EQ(linocut(src, w, h, Linotype::Params(), &probe), alone);
    EXPECT_EQ(probe.stageDepth(), 0);
    const int calls = probe.calls;
    ASSERT_GT(calls, 20);
    for (int part = 1; part < 10; ++part) {
        CancelAtCall cancel(calls * part / 10);
        std::vector<uint8_t> dst(src.size(), 0);
        EXPECT_FALSE(Linotype::Filter(nullptr, Linotype::Params(), src.data(), dst.data(), IRect(0, 0, w, h), &cancel,
                                      nullptr))
            << "cancelled at call " << calls * part / 10 << " of " << calls;
        EXPECT_EQ(cancel.stageDepth(), 0);
    }
}

// Pictures of the least side (16 pixels) and more finish in the two inks,
// long strips too; narrower or lower ones are refused (one region or two
// of at least 50 pixels gave one ink on every pixel) and their destination
// is left alone.
TEST(LinotypeFilter, ExtremeSizesFinishOrAreRefusedUnderTheLeastSide)
{
    ASSERT_EQ(Pelor::Filter::leastSide(Pelor::Filter::StyleLinocut), 16);
    for (const auto& [w, h] : {std::pair{16, 16}, {16, 57}, {57, 16}, {17, 400}, {30001, 16}, {16, 30001}}) {
        const std::vector<uint8_t> src = shapesPicture(w, h);
        const std::vector<uint8_t> out = linocut(src, w, h, Linotype::Params());
        for (size_t i = 0; i < src.size() / 4; ++i) {
            ASSERT_EQ(out[4 * i], out[4 * i + 1]) << w << "x" << h; // black and white inks
            ASSERT_EQ(out[4 * i + 3], src[4 * i + 3]);
        }
    }
    for (const auto& [w, h] : {std::pair{1, 1}, {1, 57}, {57, 1}, {2, 2}, {15, 400}, {30001, 15}}) {
        const std::vector<uint8_t> src = shapesPicture(w, h);
        std::vector<uint8_t> dst(src.size(), 7);
        EXPECT_FALSE(Linotype::Filter(nullptr, Linotype::Params(), src.data(), dst.data(), IRect(0, 0, w, h), nullptr,
                                      nullptr))
            << w << "x" << h;
        EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 7; })) << w << "x" << h;
    }
    // An empty rectangle paints nothing and succeeds.
    uint8_t px[4] = {1, 2, 3, 4};
    EXPECT_TRUE(Linotype::Filter(nullptr, Linotype::Params(), px, px, IRect(5, 5, 5, 9), nullptr, nullptr));
    EXPECT_EQ(px[0], 1);
}

TEST(LinotypeFilter, EachLevelIsShownOnceWhileTheWorkerWaits)
{
    // 420 x 410: two levels, 210 x 205 and the full size.
    const int w = 420, h = 410;
    const std::vector<uint8_t> src = shapesPicture(w, h);
    const std::vector<uint8_t> plain = linocut(src, w, h, Linotype::Params());
    coreApplication();
    Pelor::DataUtils data;
    data.workingResult = PixelPlane(rgba8Format, Pelor::ISize(w, h));
    ShowCounter counter(data);
    std::vector<uint8_t> dst(src.size(), 0);
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        ok = Linotype::Filter(&data, Linotype::Params(), src.data(), dst.data(), IRect(0, 0, w, h), nullptr, &counter);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(counter.shows, 2);
    EXPECT_EQ(dst, plain) << "showing the levels does not change the picture";
    // The last picture shown is the full-size decision in pure inks.
    ASSERT_EQ(counter.last.size(), dst.size());
    for (size_t i = 0; i < counter.last.size() / 4; ++i)
        ASSERT_TRUE(counter.last[4 * i] == 0 || counter.last[4 * i] == 255);
}

TEST(LinotypeFilter, PreviewReplacesTheResultWithTheRectangle)
{
    const int W = 80, H = 60;
    const std::vector<uint8_t> full = shapesPicture(W, H);
    PixelPlane source(rgba8Format, Pelor::ISize(W, H));
    Pelor::DataStorage::setData(source, IRect(0, 0, W, H), full.data(), unsigned(W) * 4, rgba8Format);
    const IRect rect(20, 8, 70, 48);
    std::vector<uint8_t> expected(size_t(rect.width() * rect.height()) * 4);
    Pelor::DataStorage::getData(source, rect, expected.data(), unsigned(rect.width()) * 4, rgba8Format);
    ASSERT_TRUE(Linotype::Filter(nullptr, Linotype::Params(), expected.data(), expected.data(), rect, nullptr,
                                 nullptr));

    PixelPlane result(rgba8Format, Pelor::ISize(3, 3));
    ASSERT_TRUE(Linotype::FilterPreview(nullptr, Linotype::Params(), source, result, rect, nullptr));
    ASSERT_EQ(result.size(), rect.size());
    std::vector<uint8_t> got(expected.size());
    Pelor::DataStorage::getData(result, IRect(0, 0, rect.width(), rect.height()), got.data(),
                                unsigned(rect.width()) * 4, rgba8Format);
    EXPECT_EQ(got, expected);

    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    PixelPlane untouched(rgba8Format, Pelor::ISize(3, 3));
    EXPECT_FALSE(Linotype::FilterPreview(nullptr, Linotype::Params(), source, untouched, rect, &progress));
    EXPECT_EQ(untouched.size(), Pelor::ISize(3, 3));
}

TEST(LinotypeFilter, RegressionCropsJudgedByEye)
{
    // Each crop was rendered and looked at (enlarged): the astronaut's hair,
    // brow and eye as a black and white print, the hair a solid black mass,
    // the eye and brow carved lines on the white face; the cat's eye and
    // brow fur as black strokes on white with the eye's lower half solid;
    // the camera man's shoulder and face in the "Purple Stamp" inks, dark
    // navy shapes on pale lavender with clean borders one pixel soft. Two
    // inks only (mixed just along borders), no seams, stripes or specks.
    Linotype::Params stamp;
    PresetValues values;
    for (const auto& [code, value] : {std::pair{"kTLP", 37}, {"kTDe", 13}, {"kTTh", 41}, {"kTWB", 2}, {"kTTA", 64}})
        setPresetInt(values, keyFromString(code), value);
    setPresetString(values, keyFromString("kTFo"), "RGB(0.00000/0.00000/0.27059)");
    setPresetString(values, keyFromString("kTBa"), "RGB(0.95517/0.94510/1.00000)");
    Linotype::paramsFromPreset(values, stamp);
    const struct {
        const char* photo;
        int left, top;
        const Linotype::Params* params;
        uint64_t hash;
    } cases[] = {
        {"astronaut.png", 150, 60, nullptr, 0x43abcc946107bef8ull},
        {"chelsea.png", 100, 60, nullptr, 0xbe88abac96f5743cull},
        {"camera.png", 200, 110, &stamp, 0xfc234e8e0e5cb687ull},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> src = photoCrop(c.photo, c.left, c.top, 96, 64);
        ASSERT_FALSE(src.empty());
        const std::vector<uint8_t> out = linocut(src, 96, 64, c.params ? *c.params : Linotype::Params());
        EXPECT_EQ(fnv1a(out), c.hash) << c.photo << std::hex << " 0x" << fnv1a(out);
    }
}

} // namespace LinotypeFilterTestFile

#include "LinotypeFilterTest.moc"
