// The calculation thread: a run paints the data set's source in the chosen
// style into the working result, a run with unchanged options takes the
// cached picture back, and cancelled or impossible runs leave the cache and
// the source alone.

#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/oil/OilFilter.h"
#include "filter/styles/pen/OutlineFilter.h"
#include "filter/styles/points/PointsFilter.h"
#include "filter/styles/stencil/StencilFilter.h"
#include "filter/window/CalcThread.h"
#include "filter/window/DataUtils.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace CalcThreadTestFile {

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

const PixelFormat kRgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);
constexpr int kW = 60, kH = 44;

QCoreApplication& app()
{
    return Pelor::Test::coreApplication();
}

// A picture with edges and colours, RGBA bytes.
std::vector<uint8_t> picture()
{
    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* p = &px[(size_t(y) * kW + x) * 4];
            const bool disc = (x - 30) * (x - 30) + (y - 22) * (y - 22) < 150;
            p[0] = disc ? 220 : uint8_t(40 + x);
            p[1] = disc ? 60 : uint8_t(90 + y);
            p[2] = uint8_t(x < 20 ? 200 : 50);
            p[3] = uint8_t(255 - (x % 7));
        }
    return px;
}

std::vector<uint8_t> pixels(const PixelPlane& plane)
{
    std::vector<uint8_t> px(size_t(plane.width()) * plane.height() * 4);
    getData(plane, plane.rect(), px.data(), 0, kRgba);
    return px;
}

// Whether the thread logged a message with exactly this text.
bool logged(const Pelor::Test::LogCapture& log, const char* text)
{
    return log.messages().contains(QString::fromUtf8(text));
}

class CalcThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app();
        source = picture();
        PixelPlane plane(kRgba, ISize(kW, kH));
        setData(plane, plane.rect(), source.data(), 0, kRgba);
        data.sourcePyramid.assign(plane);
    }
    // One run, the GUI thread processing events while it waits.
    void run(CalcThread& thread)
    {
        thread.progress.reset();
        thread.start();
        while (!thread.isFinished())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        thread.wait();
        QCoreApplication::processEvents();
    }
    std::vector<uint8_t> expectedComics(const PosterParams& p)
    {
        std::vector<uint8_t> out(source.size());
        for (size_t i = 3; i < out.size(); i += 4)
            out[i] = source[i];
        ProgressData progress;
        EXPECT_TRUE(Poster::Filter(nullptr, p, source.data(), out.data(), IRect(0, 0, kW, kH), &progress, nullptr));
        return out;
    }

    std::vector<uint8_t> source;
    DataUtils data;
};

} // namespace

TEST_F(CalcThreadTest, RunPaintsTheSourceAndARepeatTakesTheCachedPicture)
{
    Pelor::Test::LogCapture log;
    CalcThread thread(&data);
    thread.livePreview = false;
    const PosterParams params;
    thread.setParams(params);
    EXPECT_TRUE(thread.changed());
    run(thread);
    EXPECT_FALSE(thread.progress.isCanceled());
    EXPECT_TRUE(logged(log, "thread::run(1): changes\n"));
    EXPECT_TRUE(logged(log, "thread::run(): (mode == Comics)\n"));
    const std::vector<uint8_t> painted = pixels(data.workingResult);
    EXPECT_EQ(painted, expectedComics(params));
    EXPECT_EQ(pixels(PixelPlane(data.sourcePyramid)), source) << "the source stays as it was";

    log.clear();
    thread.setParams(params);
    EXPECT_FALSE(thread.changed());
    run(thread);
    EXPECT_TRUE(logged(log, "thread::run(1): pp = prev\n"));
    EXPECT_FALSE(logged(log, "thread::run(1): changes\n"));
    EXPECT_EQ(pixels(data.workingResult), painted);
}

TEST_F(CalcThreadTest, OutlineOptionsOfComicsWithoutOutlinesDoNotCount)
{
    CalcThread thread(&data);
    thread.livePreview = false;
    PosterParams params;
    params.edges = false;
    thread.setParams(params);
    run(thread);
    params.thickness = 1.5f; // kPTh: an outline option
    thread.setParams(params);
    EXPECT_FALSE(thread.changed());
    params.edges = true;
    thread.setParams(params);
    EXPECT_TRUE(thread.changed());
}

TEST_F(CalcThreadTest, EachStyleKeepsItsOwnCachedPicture)
{
    Pelor::Test::LogCapture log;
    CalcThread thread(&data);
    thread.livePreview = false;
    thread.setParams(PosterParams());
    run(thread);
    const std::vector<uint8_t> comics = pixels(data.workingResult);
    thread.setParams(OutlineParams());
    run(thread);
    EXPECT_TRUE(logged(log, "thread::run(): (mode == Outlines)\n"));
    EXPECT_NE(pixels(data.workingResult), comics);
    log.clear();
    thread.setParams(PosterParams());
    EXPECT_FALSE(thread.changed());
    run(thread);
    EXPECT_TRUE(logged(log, "thread::run(1): pp = prev\n"));
    EXPECT_EQ(pixels(data.workingResult), comics);
}

TEST_F(CalcThreadTest, ResetCacheMakesTheNextRunPaintAgain)
{
    Pelor::Test::LogCapture log;
    CalcThread thread(&data);
    thread.livePreview = false;
    thread.setParams(OutlineParams());
    run(thread);
    thread.resetCache();
    thread.setParams(OutlineParams());
    EXPECT_TRUE(thread.changed());
    log.clear();
    run(thread);
    EXPECT_TRUE(logged(log, "thread::run(2): changes\n"));
}

TEST_F(CalcThreadTest, RunWithoutStyleCancelsAndLeavesTheSource)
{
    CalcThread thread(&data);
    EXPECT_EQ(thread.mode(), -1);
    run(thread);
    EXPECT_TRUE(thread.progress.isCanceled());
    EXPECT_EQ(pixels(data.workingResult), source);
}

TEST_F(CalcThreadTest, OilRepaintsWhenTheDirectionLinesChange)
{
    Pelor::Test::LogCapture log;
    CalcThread thread(&data);
    thread.livePreview = false;
    const OilstrParams params;
    const auto expected = [&](const OutlineList& lines) {
        std::vector<uint8_t> out(source.size());
        for (size_t i = 3; i < out.size(); i += 4)
            out[i] = source[i];
        EXPECT_TRUE(FilterOilstr(nullptr, params, source.data(), out.data(), IRect(0, 0, kW, kH), lines, nullptr,
                                 nullptr));
        return out;
    };
    thread.setParams(params);
    run(thread);
    EXPECT_TRUE(logged(log, "thread::run(): (mode == Oilstr)\n"));
    const std::vector<uint8_t> plain = pixels(data.workingResult);
    EXPECT_EQ(plain, expected({}));

    // The same options and lines: the cached picture.
    log.clear();
    thread.setParams(params);
    run(thread);
    EXPECT_TRUE(logged(log, "thread::run(0): pp = prev\n"));

    // A drawn line is a new position in the line history: the same options
    // paint again, now along the line.
    const OutlineList lines{{2.0f, 40.0f, 58.0f, 3.0f}, {2.0f, 3.0f, 58.0f, 40.0f}};
    data.outlines = lines;
    data.pushState();
    log.clear();
    thread.setParams(params);
    run(thread);
    EXPECT_TRUE(logged(log, "thread::run(0): changes\n"));
    EXPECT_EQ(pixels(data.workingResult), expected(lines));
    EXPECT_NE(pixels(data.workingResult), plain);

    // Undoing the line paints without it again.
    data.undo();
    log.clear();
    thread.setParams(params);
    run(thread);
    EXPECT_TRUE(logged(log, "thread::run(0): changes\n"));
    EXPECT_EQ(pixels(data.workingResult), plain);
}

// The lines a result was painted along are named by their revision, not by
// their place in the history: the place repeats after an undo followed by a
// new line, and stays the same once the history is full. Either way the
// next run paints along the lines the user now sees.
TEST_F(CalcThreadTest, OilNeverReusesAPaintingOfOtherLines)
{
    Pelor::Test::LogCapture log;
    CalcThread thread(&data);
    thread.livePreview = false;
    const OilstrParams params;
    const auto paintedAlong = [&](const OutlineList& lines) {
        std::vector<uint8_t> out(source.size());
        for (size_t i = 3; i < out.size(); i += 4)
            out[i] = source[i];
        EXPECT_TRUE(FilterOilstr(nullptr, params, source.data(), out.data(), IRect(0, 0, kW, kH), lines, nullptr,
                                 nullptr));
        return out;
    };
    const auto runAndCheck = [&](const char* what) {
        log.clear();
        thread.setParams(params);
        run(thread);
        EXPECT_TRUE(logged(log, "thread::run(0): changes\n")) << what;
        EXPECT_EQ(pixels(data.workingResult), paintedAlong(data.outlines)) << what;
    };

    const OutlineList first{{2.0f, 40.0f, 58.0f, 3.0f}};
    data.outlines = first;
    data.pushState();
    runAndCheck("along the first line");

    // Undo, then draw another line without a run in between: the history's
    // position is 1 again, as it was for the first line.
    data.undo();
    data.outlines = OutlineList{{2.0f, 3.0f, 58.0f, 40.0f}};
    data.pushState();
    ASSERT_EQ(data.history->current, 1);
    runAndCheck("undo, then a new line");

    // A full history keeps its last position for every further line.
    for (int i = 0; i < 30; ++i) {
        data.outlines.append(OutlineLine{float(i), 1.0f, 59.0f - float(i), 43.0f});
        data.pushState();
    }
    ASSERT_EQ(data.history->current, data.history->capacity - 1);
    runAndCheck("a full history");
    data.outlines.append(OutlineLine{5.0f, 40.0f, 50.0f, 2.0f});
    data.pushState();
    ASSERT_EQ(data.history->current, data.history->capacity - 1);
    runAndCheck("one more line in a full history");

    // Stepping back to the lines of a cached painting and forward again
    // changes the lines each time; nothing stale is shown.
    data.undo();
    runAndCheck("undo in a full history");
    data.redo();
    runAndCheck("redo");
}

// Whether a run left a finished painting: the window marks a style ready
// only then. A filter that fails (oil on an empty image paints nothing and
// says so) and a cancelled live run leave none, though the working result
// holds the source or the last live picture.
TEST_F(CalcThreadTest, OnlyAPaintingMadeToItsEndSucceeds)
{
    CalcThread thread(&data);
    thread.livePreview = false;
    thread.setParams(PosterParams());
    run(thread);
    EXPECT_TRUE(thread.succeeded());
    thread.setParams(PosterParams());
    run(thread);
    EXPECT_TRUE(thread.succeeded()) << "the cached painting is a finished one";

    DataUtils empty;
    CalcThread failing(&empty);
    failing.setParams(OilstrParams());
    run(failing);
    EXPECT_FALSE(failing.progress.isCanceled());
    EXPECT_FALSE(failing.succeeded());

    CalcThread live(&data);
    live.livePreview = true;
    QObject::connect(&live, &CalcThread::setAfter, &live, [&live] { live.setCancel(); });
    live.setParams(PosterParams());
    run(live);
    EXPECT_TRUE(live.progress.isCanceled());
    EXPECT_FALSE(live.succeeded());
}

TEST_F(CalcThreadTest, CancelledLiveRunKeepsTheCacheAndTheNextRunRecomputes)
{
    CalcThread thread(&data);
    thread.livePreview = true;
    // Cancel as soon as the first intermediate picture is shown.
    QObject::connect(&thread, &CalcThread::setAfter, &thread, [&thread] { thread.setCancel(); });
    QSignalSpy shown(&thread, &CalcThread::setAfter);
    thread.setParams(PosterParams());
    run(thread);
    EXPECT_GE(shown.count(), 1);
    EXPECT_TRUE(thread.progress.isCanceled());
    EXPECT_FALSE(thread.cache().valid[1]);
    // The shown picture reached the result pyramid on this thread.
    EXPECT_EQ(data.resultPyramid.size(), ISize(kW, kH));
    thread.setParams(PosterParams());
    EXPECT_TRUE(thread.changed());
}

TEST_F(CalcThreadTest, LivePreviewShowsPicturesAndFinishesWithTheSameResult)
{
    CalcThread thread(&data);
    thread.livePreview = true;
    QSignalSpy shown(&thread, &CalcThread::setAfter);
    thread.setParams(PosterParams());
    run(thread);
    EXPECT_FALSE(thread.progress.isCanceled());
    EXPECT_GE(shown.count(), 1);
    EXPECT_EQ(pixels(data.workingResult), expectedComics(PosterParams()));
}

// Every style has a least side (Filter::leastSide: 16 for points and
// linocut, 10 for stencil, 8 for pen and ink, 4 for comics, 3 for
// watercolour, 1 for the others): a smaller picture is a run that does not succeed and says why in
// words, naming the least side and the size (the host heard "Error
// processing image" with no cause, or got a blank page), and a picture of
// the least side paints.
void selectStyle(CalcThread& thread, int32_t style)
{
    const StyleRecords defaults;
    switch (style) {
    case Filter::StyleOil: thread.setParams(defaults.oil); break;
    case Filter::StyleComics: thread.setParams(defaults.comics); break;
    case Filter::StylePenInk: thread.setParams(defaults.penInk); break;
    case Filter::StyleLinocut: thread.setParams(defaults.linocut); break;
    case Filter::StyleWatercolor: thread.setParams(defaults.watercolor); break;
    case Filter::StylePastel: thread.setParams(defaults.pastel); break;
    case Filter::StyleGouache: thread.setParams(defaults.gouache); break;
    case Filter::StylePoints: thread.setParams(defaults.points); break;
    default: thread.setParams(defaults.stencil); break;
    }
}

TEST(CalcThreadSizes, EveryStyleRefusesAPictureUnderItsLeastSideNamingIt)
{
    app();
    const int sides[Filter::kStyleCount] = {1, 4, 8, 16, 3, 1, 1, 16, 10};
    const char* const names[Filter::kStyleCount] = {"oil",    "comics",  "pen & ink", "linocut", "watercolor",
                                                    "pastel", "gouache", "points",    "stencil"};
    for (int32_t style = 0; style < Filter::kStyleCount; ++style) {
        const int least = Filter::leastSide(style);
        ASSERT_EQ(least, sides[style]) << names[style];
        std::vector<ISize> sizes = {{least, least}, {least, 300}, {300, least}};
        if (least > 1)
            sizes.insert(sizes.end(), {{least - 1, least - 1}, {least - 1, 300}, {300, least - 1}, {1, 1}});
        if (style == Filter::StylePoints || style == Filter::StyleStencil)
            sizes.insert(sizes.end(), {{8, 8}, {3, 2000}, {2000, 3}, {64, 3}, {9, 10}});
        for (const ISize size : sizes) {
            SCOPED_TRACE(std::string(names[style]) + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
            DataUtils data;
            std::vector<uint8_t> px(size_t(size.w) * size.h * 4);
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = uint8_t(i % 4 == 3 ? 255 : (i * 37) % 251);
            PixelPlane plane(kRgba, size);
            setData(plane, plane.rect(), px.data(), 0, kRgba);
            data.sourcePyramid.assign(plane);
            CalcThread thread(&data);
            thread.livePreview = false;
            selectStyle(thread, style);
            thread.progress.reset();
            thread.start();
            thread.wait();
            if (size.w >= least && size.h >= least) {
                EXPECT_TRUE(thread.succeeded());
                EXPECT_TRUE(thread.failure().isEmpty()) << thread.failure().toStdString();
                continue;
            }
            EXPECT_FALSE(thread.succeeded());
            EXPECT_EQ(thread.failure().toStdString(),
                      QStringLiteral("the %1 style paints pictures of %2 pixels a side or more; this one is %3 x %4 "
                                     "pixels")
                          .arg(QLatin1String(names[style]))
                          .arg(least)
                          .arg(size.w)
                          .arg(size.h)
                          .toStdString());
        }
    }
}

} // namespace CalcThreadTestFile
