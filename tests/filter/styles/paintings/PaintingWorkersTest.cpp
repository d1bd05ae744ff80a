// Every style paints the same bytes whatever number of workers its passes
// get and however finely they are cut: the reference is one worker with the
// default work grain (small pictures then run every pass on the calling
// thread, as before the passes were spread), the others cut the work into
// pieces of 64 samples and give them to one, three and eight workers, and
// watercolour, whose washes are shaped ahead by a task each, to 1, 2, 3, 5,
// 8 and 13. The pictures: two made in the test and a photo (the middle of
// the cat of the test data), whose strokes overlap as on real work. The
// counts run as such on any machine (the program's run starts 13 workers,
// tests/common/WorkerCounts.h). Also run under the thread sanitizer and as
// on a machine of one hardware thread (every bound then 1); the reruns as on
// machines of 14 and 64, which give every count here the bound it has in
// the program's run, leave the comparisons out (PELOR_RERUN_OWN_BOUND in
// tests/CMakeLists.txt).

#include "filter/styles/common/StyleJobs.h"
#include "filter/styles/linocut/LinotypeFilter.h"
#include "filter/styles/pastel/PastelDirections.h"
#include "filter/styles/pastel/PastelSmoothing.h"
#include "filter/styles/pastel/PastelStrokes.h"
#include "filter/styles/pastel/PastelTexture.h"
#include "tests/common/FailingAllocation.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WorkerCounts.h"

#include "HardPictures.h"
#include "PaintingRuns.h"

#include <QImage>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace Pelor;

// The middle w x h pixels of a photo of the test data (the cat unless
// named), as RGBA bytes; empty when it cannot be read or is smaller. Taken
// pixel by pixel rather than converted: Qt spreads the conversion of larger
// pictures over threads of its own, which the thread sanitizer cannot
// follow.
HardPictures::Picture photo(int w, int h, const char* file = "chelsea.png")
{
    HardPictures::Picture p{"photo", w, h, {}};
    const QImage whole(QStringLiteral(PELOR_TEST_DATA_DIR "/") + QLatin1String(file));
    if (whole.isNull() || whole.width() < w || whole.height() < h)
        return p;
    const int left = (whole.width() - w) / 2, top = (whole.height() - h) / 2;
    p.rgba.resize(size_t(w) * size_t(h) * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const QRgb c = whole.pixel(left + x, top + y);
            uint8_t* out = p.rgba.data() + 4 * (size_t(y) * size_t(w) + size_t(x));
            out[0] = uint8_t(qRed(c));
            out[1] = uint8_t(qGreen(c));
            out[2] = uint8_t(qBlue(c));
            out[3] = uint8_t(qAlpha(c));
        }
    return p;
}

class PaintingWorkers : public ::testing::TestWithParam<int32_t> {};

TEST_P(PaintingWorkers, ResultDoesNotDependOnWorkersOrGrain)
{
    const int32_t style = GetParam();
    for (const HardPictures::Picture& picture :
         {HardPictures::scene(150, 110), HardPictures::denseDarkDetail(120, 90), photo(180, 120)}) {
        ASSERT_FALSE(picture.rgba.empty()) << picture.name << " could not be read";
        const int w = picture.width, h = picture.height;
        std::vector<uint8_t> reference(picture.rgba.size());
        {
            Styles::WorkerLimit one(1);
            ASSERT_TRUE(PaintingRuns::paint(style, picture.rgba.data(), reference.data(), w, h));
        }
        Styles::WorkGrain fine(64);
        const std::vector<unsigned> counts = style == Filter::StyleWatercolor && !Pelor::Test::kSanitized
                                                 ? Pelor::Test::namedWorkerCounts()
                                                 : std::vector<unsigned>{1u, 3u, 8u};
        for (const unsigned workers : counts) {
            Pelor::Test::WorkerCount limit(workers);
            std::vector<uint8_t> out(picture.rgba.size());
            ASSERT_TRUE(PaintingRuns::paint(style, picture.rgba.data(), out.data(), w, h));
            EXPECT_EQ(out, reference) << PaintingRuns::shortName(style) << " on " << picture.name << ", " << workers
                                      << " workers";
        }
    }
}

// Pastel lays its strokes in batches on the pool, a start judged against the
// waiting strokes: on a larger photo, where hundreds of small strokes wait at
// a time and overlap, the painting is the same at one, two, three and eight
// workers, with the default grain and with a fine one.
TEST(PaintingWorkersPastel, ALargerPhotoIsTheSameAtAnyWorkerCount)
{
    const int side = Pelor::Test::kSanitized ? 256 : 512;
    const HardPictures::Picture picture = photo(side, side, "astronaut.png");
    ASSERT_FALSE(picture.rgba.empty()) << "the astronaut could not be read";
    std::vector<uint8_t> reference(picture.rgba.size());
    {
        Styles::WorkerLimit one(1);
        ASSERT_TRUE(PaintingRuns::paint(Filter::StylePastel, picture.rgba.data(), reference.data(), side, side));
    }
    for (const size_t grain : {Styles::workGrain(), size_t(64)}) {
        Styles::WorkGrain scope(grain);
        for (const unsigned workers : {2u, 3u, 8u}) {
            Pelor::Test::WorkerCount limit(workers);
            std::vector<uint8_t> out(picture.rgba.size());
            ASSERT_TRUE(PaintingRuns::paint(Filter::StylePastel, picture.rgba.data(), out.data(), side, side));
            EXPECT_TRUE(out == reference) << workers << " workers, grain " << grain;
        }
    }
}

// The pastel planes of a photo made ready for the strokes, as the filter
// makes them with its default record; false when a stage failed.
bool pastelPlanes(const HardPictures::Picture& picture, Pastel::Planes& planes, Pastel::StrokeSettings& settings)
{
    const PastelParams params = limitedPastelParams(PastelParams{});
    planes.width = picture.width;
    planes.height = picture.height;
    planes.colour.assign(4 * planes.pixels(), 0.0f);
    if (!Pastel::smoothColours(picture.rgba.data(), planes.width, planes.height, planes.colour.data(), nullptr))
        return false;
    std::vector<float> luminance;
    Pastel::startCanvas(planes, luminance);
    std::vector<float> angle;
    if (!Pastel::directionField(luminance, IRect(0, 0, planes.width, planes.height), {}, angle, nullptr))
        return false;
    planes.angle.assign(angle.begin(), angle.end());
    Pastel::smoothTexture(planes, params.noiseSigma);
    Pastel::applyTextureNoise(planes, params.colorNoise, params.lightening);
    settings = Pastel::strokeSettings(params, Pastel::diagonalLength(planes.width, planes.height), planes.width,
                                      planes.height);
    return true;
}

// On more than one worker pastel judges each batch's starts and traces their
// strokes ahead on the pool, then walks the batch in order, judging again
// the candidates that the batch's earlier strokes may reach and tracing
// again the starts that moved, while the strokes before are laid. On photos
// of different content and size the canvas after the strokes is the
// one-by-one loop's bit for bit at three and eight workers, and both
// corrections of the walk were taken (the count of each is above zero).
TEST(PaintingWorkersPastel, StartsJudgedAheadAreTheOneByOneLoopsStarts)
{
    struct Case {
        const char* file;
        int width, height;
    };
    const std::vector<Case> cases =
        Pelor::Test::kSanitized ? std::vector<Case>{{"rocket.jpg", 320, 240}}
                                : std::vector<Case>{{"rocket.jpg", 640, 427}, {"camera.png", 448, 448}};
    const std::vector<unsigned> counts =
        Pelor::Test::kSanitized ? std::vector<unsigned>{3u} : std::vector<unsigned>{3u, 8u};
    // A grain below the photos' pixels, so that they go in batches.
    Styles::WorkGrain grain(size_t(1) << 16);
    for (const Case& c : cases) {
        const HardPictures::Picture picture = photo(c.width, c.height, c.file);
        ASSERT_FALSE(picture.rgba.empty()) << c.file << " could not be read";
        Pastel::Planes prepared;
        Pastel::StrokeSettings settings;
        ASSERT_TRUE(pastelPlanes(picture, prepared, settings)) << c.file;
        ASSERT_GE(prepared.pixels(), Styles::workGrain()) << "below the work grain the strokes go one by one";
        Pastel::Planes reference = prepared;
        {
            Styles::WorkerLimit one(1);
            Pastel::StrokeTimes times;
            ASSERT_TRUE(Pastel::paintStrokes(reference, settings, nullptr, nullptr, nullptr, times));
            EXPECT_EQ(times.batches, 0);
        }
        for (const unsigned workers : counts) {
            Pelor::Test::WorkerCount limit(workers);
            Pastel::Planes planes = prepared;
            Pastel::StrokeTimes times;
            ASSERT_TRUE(Pastel::paintStrokes(planes, settings, nullptr, nullptr, nullptr, times));
            EXPECT_TRUE(planes.canvas == reference.canvas) << c.file << ", " << workers << " workers";
            if (Styles::workerBound() < 2) { // a machine of one hardware thread
                EXPECT_EQ(times.batches, 0);
                continue;
            }
            EXPECT_GT(times.batches, 1) << c.file;
            EXPECT_GT(times.movedStarts, 0) << c.file << ": no start moved in the walk";
            EXPECT_GT(times.judgedAgain, 0) << c.file << ": no candidate judged again";
        }
    }
}

// From 401 pixels on the shorter side the linocut segments its finest level
// on a thread of its own while the coarser level is segmented and decided:
// the painting is the same at one, three and eight workers.
TEST(PaintingWorkersLinocut, TwoLevelsGiveTheSamePictureAtAnyWorkerCount)
{
    const int w = 512, h = 450;
    ASSERT_EQ(Linotype::pyramidLevels(w, h), 2);
    const HardPictures::Picture picture = photo(w, h, "astronaut.png");
    ASSERT_FALSE(picture.rgba.empty()) << "the astronaut could not be read";
    std::vector<uint8_t> reference(picture.rgba.size());
    {
        Styles::WorkerLimit one(1);
        ASSERT_TRUE(PaintingRuns::paint(Filter::StyleLinocut, picture.rgba.data(), reference.data(), w, h));
    }
    Styles::WorkGrain fine(1024);
    // The sanitizers' builds take eight workers only (a run costs seconds there).
    const std::vector<unsigned> counts =
        Pelor::Test::kSanitized ? std::vector<unsigned>{8u} : std::vector<unsigned>{1u, 3u, 8u};
    for (const unsigned workers : counts) {
        Pelor::Test::WorkerCount limit(workers);
        std::vector<uint8_t> out(picture.rgba.size());
        ASSERT_TRUE(PaintingRuns::paint(Filter::StyleLinocut, picture.rgba.data(), out.data(), w, h));
        EXPECT_TRUE(out == reference) << workers << " workers";
    }
}

// Watercolour shapes the washes after the one being laid ahead on the pool.
// A shaping ahead that fails (a want of memory) is never taken for a
// complete one: the painting thread shapes that wash itself, so the
// painting is the one-worker painting; a failure the run cannot make good
// (on the painting thread, in a pass on the pool) ends it with the want of
// memory. Before, a failed shaping was marked complete, and the painting
// thread or another task read its half-made mask (past its end, or through
// a null pointer). Swept over the allocations of the pool's workers, then
// over those of every thread; under the address sanitizer a read of a
// half-made mask is a finding.
TEST(PaintingWorkersWatercolour, AShapingAheadThatFailsIsShapedAgainOrTheRunEndsInWords)
{
    if (!Pelor::Test::allocationsCanFail())
        GTEST_SKIP() << "no allocation can be made to fail here (the thread sanitizer's operator new)";
    const int w = 96, h = 72;
    const HardPictures::Picture picture = photo(w, h);
    ASSERT_FALSE(picture.rgba.empty()) << "the cat could not be read";
    std::vector<uint8_t> reference(picture.rgba.size());
    {
        Styles::WorkerLimit one(1);
        ASSERT_TRUE(PaintingRuns::paint(Filter::StyleWatercolor, picture.rgba.data(), reference.data(), w, h));
    }
    Pelor::Test::WorkerCount limit(3);
    if (Styles::workerBound() < 2)
        GTEST_SKIP() << "one worker: no wash is shaped ahead";
    const auto paint = [&](std::vector<uint8_t>& out) {
        return PaintingRuns::paint(Filter::StyleWatercolor, picture.rgba.data(), out.data(), w, h);
    };
    for (const auto threads : {Pelor::Test::AllocatingThreads::others, Pelor::Test::AllocatingThreads::any}) {
        // More of the workers' allocations, where the shapings ahead are.
        const bool workers = threads == Pelor::Test::AllocatingThreads::others;
        const size_t most = Pelor::Test::kSanitized ? 8 : workers ? 32 : 12;
        std::vector<uint8_t> out(picture.rgba.size());
        const size_t count = Pelor::Test::allocationsOf(threads, [&] { ASSERT_TRUE(paint(out)); });
        ASSERT_GT(count, 0u);
        int madeGood = 0, ended = 0;
        for (const size_t n : Pelor::Test::sweepOf(count, most)) {
            SCOPED_TRACE(testing::Message() << "allocation " << n << " of " << count << (workers ? " on the workers" : ""));
            std::fill(out.begin(), out.end(), uint8_t(0));
            bool painted = false;
            const Pelor::Test::StepEnd end =
                Pelor::Test::runWithFailingAllocation(n, threads, [&] { painted = paint(out); });
            if (end.threw) {
                EXPECT_TRUE(end.outOfMemory) << end.words;
                ++ended;
                continue;
            }
            EXPECT_TRUE(painted);
            EXPECT_TRUE(out == reference) << "a painting reported as finished differs from the one-worker painting";
            ++madeGood;
        }
        // On the workers most failures fall in shapings ahead, which are
        // made good (where a failed one ended the run, or worse); anywhere,
        // some end the run.
        if (workers) {
            EXPECT_GT(madeGood, ended) << "failures on the workers made good";
        } else {
            EXPECT_GT(ended, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllStyles, PaintingWorkers, ::testing::Range(0, Filter::kStyleCount),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::string(PaintingRuns::shortName(info.param));
                         });

} // namespace
