// The calculation thread: a run paints the data set's source in the chosen
// style into the working result, a run with unchanged options takes the
// cached picture back, and cancelled or impossible runs leave the cache and
// the source alone.

#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/core/ProgressData.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/comics/PosterFilter.h"
#include "filter/styles/oil/OilFilter.h"
#include "filter/styles/pen/OutlineFilter.h"
#include "filter/styles/points/PointsFilter.h"
#include "filter/styles/stencil/StencilFilter.h"
#include "filter/window/CalcThread.h"
#include "filter/window/DataUtils.h"

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>

#include "tests/common/LogCapture.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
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

// Every style has a least side (Filter::leastSide: 16 for points, linocut
// and comics, 10 for stencil, 8 for pen and ink and gouache, 3 for oil and
// watercolour, 2 for pastel): a smaller picture is a run that does not
// succeed and says why in words, naming the least side and the size (the
// host heard "Error processing image" with no cause, or got a blank page),
// and a picture of the least side paints.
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

const char* const kStyleWords[Filter::kStyleCount] = {"oil",    "comics",  "pen & ink", "linocut", "watercolor",
                                                      "pastel", "gouache", "points",    "stencil"};

// The run's refusal of a picture under the least side, in its words.
std::string refusalOf(int32_t style, const ISize size)
{
    return QStringLiteral("the %1 style paints pictures of %2 pixels a side or more; this one is %3 x %4 pixels")
        .arg(QLatin1String(kStyleWords[style]))
        .arg(Filter::leastSide(style))
        .arg(size.w)
        .arg(size.h)
        .toStdString();
}

// A run of the style's defaults on a picture (RGBA bytes) of its own data set.
struct StyleRun {
    bool succeeded = false;
    std::string failure;
    std::vector<uint8_t> painting;
};

StyleRun runStyle(int32_t style, const std::vector<uint8_t>& rgba, const ISize size)
{
    DataUtils data;
    PixelPlane plane(kRgba, size);
    setData(plane, plane.rect(), rgba.data(), 0, kRgba);
    data.sourcePyramid.assign(plane);
    CalcThread thread(&data);
    thread.livePreview = false;
    selectStyle(thread, style);
    thread.progress.reset();
    thread.start();
    thread.wait();
    StyleRun run;
    run.succeeded = thread.succeeded();
    run.failure = thread.failure().toStdString();
    if (run.succeeded)
        run.painting = pixels(data.workingResult);
    return run;
}

TEST(CalcThreadSizes, EveryStyleRefusesAPictureUnderItsLeastSideNamingIt)
{
    app();
    const int sides[Filter::kStyleCount] = {3, 16, 8, 16, 3, 2, 8, 16, 10};
    for (int32_t style = 0; style < Filter::kStyleCount; ++style) {
        const int least = Filter::leastSide(style);
        ASSERT_EQ(least, sides[style]) << kStyleWords[style];
        std::vector<ISize> sizes = {{least, least}, {least, 300}, {300, least}};
        if (least > 1)
            sizes.insert(sizes.end(), {{least - 1, least - 1}, {least - 1, 300}, {300, least - 1}, {1, 1}});
        if (style == Filter::StylePoints || style == Filter::StyleStencil)
            sizes.insert(sizes.end(), {{8, 8}, {3, 2000}, {2000, 3}, {64, 3}, {9, 10}});
        for (const ISize size : sizes) {
            SCOPED_TRACE(std::string(kStyleWords[style]) + " " + std::to_string(size.w) + "x" + std::to_string(size.h));
            std::vector<uint8_t> px(size_t(size.w) * size.h * 4);
            for (size_t i = 0; i < px.size(); ++i)
                px[i] = uint8_t(i % 4 == 3 ? 255 : (i * 37) % 251);
            const StyleRun run = runStyle(style, px, size);
            if (size.w >= least && size.h >= least) {
                EXPECT_TRUE(run.succeeded);
                EXPECT_TRUE(run.failure.empty()) << run.failure;
                continue;
            }
            EXPECT_FALSE(run.succeeded);
            EXPECT_EQ(run.failure, refusalOf(style, size));
        }
    }
}

// Crops of a test photo of w x h pixels whose pixels pass the test, taken
// on a grid over the photo in reading order, at most `count`.
std::vector<std::vector<uint8_t>> cropsOf(const char* photo, int w, int h, size_t count,
                                          const std::function<bool(const std::vector<uint8_t>&)>& wanted)
{
    // Each photo is decoded once for the program: the size table takes
    // crops of the same six photos for each of its rows.
    static std::map<std::string, QImage> decoded;
    auto found = decoded.find(photo);
    if (found == decoded.end())
        found = decoded
                    .emplace(photo, QImage(QString::fromStdString(Pelor::Test::dataFile(photo).string()))
                                        .convertToFormat(QImage::Format_RGBA8888))
                    .first;
    const QImage& image = found->second;
    std::vector<std::vector<uint8_t>> crops;
    for (int top = 0; top + h <= image.height() && crops.size() < count; top += 3)
        for (int left = 0; left + w <= image.width() && crops.size() < count; left += 5) {
            std::vector<uint8_t> crop(size_t(w) * size_t(h) * 4);
            for (int y = 0; y < h; ++y)
                std::copy_n(image.constScanLine(top + y) + 4 * left, 4 * w, crop.begin() + 4 * y * w);
            if (wanted(crop))
                crops.push_back(std::move(crop));
        }
    return crops;
}

// Luma (Rec. 601) of each pixel.
std::vector<double> lumas(const std::vector<uint8_t>& rgba)
{
    std::vector<double> l;
    for (size_t i = 0; i < rgba.size(); i += 4)
        l.push_back(0.299 * rgba[i] + 0.587 * rgba[i + 1] + 0.114 * rgba[i + 2]);
    return l;
}

// Dark and light: half the tonal scale or more, and a quarter of the pixels
// or more on each side of its middle (the 4 x 4 crops that comics painted
// black held luma 5 to 251, 7 of 16 pixels above 128).
bool darkAndLight(const std::vector<uint8_t>& rgba)
{
    const std::vector<double> l = lumas(rgba);
    const auto [lo, hi] = std::minmax_element(l.begin(), l.end());
    const size_t light = size_t(std::count_if(l.begin(), l.end(), [](double v) { return v > 128.0; }));
    return *hi - *lo >= 128.0 && 4 * light >= l.size() && 4 * (l.size() - light) >= l.size();
}

// Colours close together but not one: a channel 16 levels or more apart.
bool closeColours(const std::vector<uint8_t>& rgba)
{
    int spread = 0;
    for (size_t c = 0; c < 3; ++c) {
        int lo = 255, hi = 0;
        for (size_t i = c; i < rgba.size(); i += 4)
            lo = std::min(lo, int(rgba[i])), hi = std::max(hi, int(rgba[i]));
        spread = std::max(spread, hi - lo);
    }
    const std::vector<double> l = lumas(rgba);
    const auto [lo, hi] = std::minmax_element(l.begin(), l.end());
    return spread >= 16 && *hi - *lo < 64.0;
}

// The smallest pictures the styles were handed: comics on crops of dark and
// light of 4 to 8 pixels a side (2 of 8 pages at 4 x 4 came out pure black,
// the others' mean luma 0 to 33 where the crops' was over 120), gouache and
// pastel on columns of one pixel by 2 to 4 (one flat colour, as on the
// column of four colours 22 levels apart a user met), next to pictures of
// the styles' least sides. Each is refused in the run's words, or painted:
// not one flat colour, and no page of black (nine tenths of it under luma
// 48) where a quarter of the picture is light.
TEST(CalcThreadSizes, TheSmallestPicturesArePaintedOrRefusedInWords)
{
    app();
    const std::vector<uint8_t> metColumn = {135, 101, 73, 255, 136, 101, 72, 255,
                                            157, 106, 63, 255, 156, 102, 54, 255};
    const struct {
        int32_t style;
        int w, h;
        bool (*kind)(const std::vector<uint8_t>&);
    } rows[] = {
        {Filter::StyleComics, 4, 4, darkAndLight},     {Filter::StyleComics, 5, 5, darkAndLight},
        {Filter::StyleComics, 6, 6, darkAndLight},     {Filter::StyleComics, 7, 7, darkAndLight},
        {Filter::StyleComics, 8, 8, darkAndLight},     {Filter::StyleComics, 4, 8, darkAndLight},
        {Filter::StyleComics, 16, 16, darkAndLight},   {Filter::StyleComics, 16, 40, darkAndLight},
        {Filter::StyleGouache, 1, 2, closeColours},    {Filter::StyleGouache, 1, 3, closeColours},
        {Filter::StyleGouache, 1, 4, closeColours},    {Filter::StyleGouache, 1, 4, darkAndLight},
        {Filter::StyleGouache, 8, 8, closeColours},    {Filter::StyleGouache, 8, 40, closeColours},
        {Filter::StylePastel, 1, 2, closeColours},     {Filter::StylePastel, 1, 3, closeColours},
        {Filter::StylePastel, 1, 4, closeColours},     {Filter::StylePastel, 1, 2, darkAndLight},
        {Filter::StylePastel, 2, 2, closeColours},     {Filter::StylePastel, 2, 4, darkAndLight},
        {Filter::StyleOil, 1, 2, darkAndLight},        {Filter::StyleOil, 2, 2, darkAndLight},
        {Filter::StyleOil, 3, 3, darkAndLight},
    };
    for (const auto& row : rows) {
        const ISize size(row.w, row.h);
        std::vector<std::vector<uint8_t>> pictures;
        for (const char* photo :
             {"chelsea.png", "astronaut.png", "camera.png", "grass.png", "gravel.png", "brick.png"})
            for (auto& crop : cropsOf(photo, row.w, row.h, 2, row.kind))
                pictures.push_back(std::move(crop));
        if (row.w == 1 && row.h == 4 && row.kind == closeColours)
            pictures.push_back(metColumn);
        ASSERT_GE(pictures.size(), 6u) << kStyleWords[row.style] << " " << row.w << "x" << row.h;
        for (size_t k = 0; k < pictures.size(); ++k) {
            const std::string what = std::string(kStyleWords[row.style]) + " on " + std::to_string(row.w) + "x" +
                                     std::to_string(row.h) + ", picture " + std::to_string(k);
            const StyleRun run = runStyle(row.style, pictures[k], size);
            if (!run.succeeded) {
                EXPECT_TRUE(Filter::belowLeastSide(row.style, row.w, row.h)) << what << ": " << run.failure;
                EXPECT_EQ(run.failure, refusalOf(row.style, size)) << what;
                continue;
            }
            const std::vector<double> painted = lumas(run.painting), shown = lumas(pictures[k]);
            std::vector<uint32_t> colours;
            for (size_t i = 0; i < run.painting.size(); i += 4)
                colours.push_back(uint32_t(run.painting[i]) | uint32_t(run.painting[i + 1]) << 8 |
                                  uint32_t(run.painting[i + 2]) << 16);
            EXPECT_NE(std::count(colours.begin(), colours.end(), colours.front()), std::ptrdiff_t(colours.size()))
                << what << ": one flat colour";
            const size_t light = size_t(std::count_if(shown.begin(), shown.end(), [](double v) { return v > 128.0; }));
            const size_t dark = size_t(std::count_if(painted.begin(), painted.end(), [](double v) { return v < 48.0; }));
            if (4 * light >= shown.size()) {
                EXPECT_LT(10 * dark, 9 * painted.size()) << what << ": a page of black";
            }
        }
    }
}

} // namespace CalcThreadTestFile
