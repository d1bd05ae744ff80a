// The points filter as its callers run it: small and unusable inputs, the
// invariants of a finished picture (alpha, reproducibility, in-place calls,
// uniform pictures), the analysis cache and a cancelled analysis, the stop
// flag, progress, the distortion of small images, the preview helper,
// thumbnail scaling, the intermediate display, and pictures checked by eye.

#include "filter/styles/points/PointsFilter.h"

#include "PointsTestSupport.h"
#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/points/PointsAnalysis.h"
#include "filter/window/DataUtils.h"
#include "tests/common/TestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace PointsFilterTestFile {

using namespace PointsTest;
using Pelor::IRect;
using Pelor::ISize;

namespace {

bool run(Points::Cache& cache, const Points::Params& p, const std::vector<uint8_t>& src, std::vector<uint8_t>& dst,
         const IRect& rect, const ISize& full, Pelor::DataStorage::ProgressData* progress = nullptr)
{
    return Points::FilterCore(cache, nullptr, p, src.data(), dst.data(), rect, full, kRgba, progress, nullptr);
}

// The picture of a fresh cache, separate buffers.
std::vector<uint8_t> painted(const Points::Params& p, const std::vector<uint8_t>& src, int w, int h)
{
    Points::Cache cache;
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_TRUE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}));
    return dst;
}

std::vector<uint8_t> colourBytes(const std::vector<uint8_t>& rgba)
{
    std::vector<uint8_t> out;
    out.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.insert(out.end(), rgba.begin() + long(i), rgba.begin() + long(i) + 3);
    return out;
}

QCoreApplication& app()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
    return *QCoreApplication::instance();
}

} // namespace

// Rectangles narrower or lower than 10 pixels, and buffers that are not
// 8-bit red, green and blue, are copied and refused.
TEST(PointsFilter, SmallRectanglesAndOtherLayoutsAreCopiedAndRefused)
{
    const ISize sizes[] = {{1, 1}, {1, 7}, {7, 1}, {9, 500}, {500, 9}, {30001, 1}, {1, 30001}, {9, 9}};
    for (const ISize s : sizes) {
        const auto src = noise(size_t(s.w) * s.h * 4, 3);
        std::vector<uint8_t> dst(src.size(), 0);
        Points::Cache cache;
        EXPECT_FALSE(run(cache, Points::Params(), src, dst, IRect(0, 0, s.w, s.h), s)) << s.w << "x" << s.h;
        EXPECT_EQ(dst, src);
        std::vector<uint8_t> inPlace = src;
        EXPECT_FALSE(Points::FilterCore(cache, nullptr, Points::Params(), inPlace.data(), inPlace.data(),
                                        IRect(0, 0, s.w, s.h), s, kRgba, nullptr, nullptr));
        EXPECT_EQ(inPlace, src);
        EXPECT_FALSE(cache.valid);
    }
    const PixelFormat wide({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt16);
    const auto src = noise(20 * 20 * 8, 4);
    std::vector<uint8_t> dst(src.size(), 0);
    Points::Cache cache;
    EXPECT_FALSE(Points::FilterCore(cache, nullptr, Points::Params(), src.data(), dst.data(), IRect(0, 0, 20, 20),
                                    {20, 20}, wide, nullptr, nullptr));
    EXPECT_EQ(dst, src);
}

TEST(PointsFilter, CancelledBeforeTheStartWritesNothing)
{
    const auto src = scene(32, 24);
    std::vector<uint8_t> dst(src.size(), 7);
    Pelor::DataStorage::ProgressData progress;
    progress.setCanceled(true);
    Points::Cache cache;
    EXPECT_FALSE(run(cache, Points::Params(), src, dst, IRect(0, 0, 32, 24), {32, 24}, &progress));
    EXPECT_TRUE(std::all_of(dst.begin(), dst.end(), [](uint8_t v) { return v == 7; }));
    EXPECT_FALSE(cache.valid);
}

// Alpha bytes of the destination are never written; a record gives the same
// picture every time, in place or not; another seed gives another picture.
TEST(PointsFilter, PicturesAreReproducibleAndLeaveAlphaAlone)
{
    const int w = 64, h = 48;
    const auto src = scene(w, h, 200);
    Points::Params p;
    std::vector<uint8_t> dst(src.size());
    for (size_t i = 0; i < dst.size(); ++i)
        dst[i] = i % 4 == 3 ? 31 : 0;
    Points::Cache cache;
    ASSERT_TRUE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}));
    for (size_t i = 3; i < dst.size(); i += 4)
        ASSERT_EQ(dst[i], 31);

    EXPECT_EQ(colourBytes(painted(p, src, w, h)), colourBytes(dst));
    std::vector<uint8_t> again(src.size(), 0);
    ASSERT_TRUE(run(cache, p, src, again, IRect(0, 0, w, h), {w, h})) << "cached analysis";
    EXPECT_EQ(colourBytes(again), colourBytes(dst));

    // In place: dots take the unfiltered source colours all the same.
    std::vector<uint8_t> inPlace = src;
    Points::Cache other;
    ASSERT_TRUE(Points::FilterCore(other, nullptr, p, inPlace.data(), inPlace.data(), IRect(0, 0, w, h), {w, h}, kRgba,
                                   nullptr, nullptr));
    EXPECT_EQ(colourBytes(inPlace), colourBytes(dst));
    for (size_t i = 3; i < inPlace.size(); i += 4)
        ASSERT_EQ(inPlace[i], 200);

    p.randomSeed = 1;
    EXPECT_NE(colourBytes(painted(p, src, w, h)), colourBytes(dst));
}

// A white picture without relief stays white; a grey one stays grey.
TEST(PointsFilter, UniformPicturesGiveUniformResults)
{
    const int w = 40, h = 30;
    std::vector<uint8_t> white(size_t(w) * h * 4, 255);
    Points::Params p;
    p.relief = 0;
    const auto out = colourBytes(painted(p, white, w, h));
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t v) { return v == 255; }));

    std::vector<uint8_t> grey(size_t(w) * h * 4, 255);
    for (size_t i = 0; i < grey.size(); i += 4)
        grey[i] = grey[i + 1] = grey[i + 2] = 120;
    p = Points::Params();
    p.saturation = 100, p.hueScatter = 100, p.relief = 70;
    const auto g = painted(p, grey, w, h);
    for (size_t i = 0; i < g.size(); i += 4) {
        ASSERT_LE(std::abs(g[i] - g[i + 1]), 1) << i / 4;
        ASSERT_LE(std::abs(g[i] - g[i + 2]), 1) << i / 4;
    }
}

// The analysis runs on the first call and whenever the rectangle or the
// median radius changes; other options reuse it.
TEST(PointsFilter, AnalysisIsCachedPerRectangleAndRadius)
{
    const int w = 48, h = 40;
    const auto src = scene(w, h);
    std::vector<uint8_t> dst(src.size());
    Points::Cache cache;
    Points::Params p;
    const auto analysed = [&](const Points::Params& params, const IRect& rect) {
        Pelor::Test::LogCapture log("default");
        std::vector<uint8_t> part(size_t(rect.width()) * rect.height() * 4);
        std::vector<uint8_t> out(part.size());
        for (int y = 0; y < rect.height(); ++y)
            std::copy_n(&src[(size_t(y + rect.top) * w + rect.left) * 4], rect.width() * 4,
                        &part[size_t(y) * rect.width() * 4]);
        EXPECT_TRUE(run(cache, params, part, out, rect, {w, h}));
        const QStringList lines = log.warnings();
        EXPECT_TRUE(lines.contains("FO.start\n"));
        EXPECT_TRUE(lines.contains("FO.11\n") && lines.contains("FilterCore(): exit\n"));
        const bool skipped = lines.contains("FO.1+2+3.c\n");
        const bool ran = lines.contains("FO.1\n") && lines.contains("FO.2\n") && lines.contains("FO.3\n");
        EXPECT_NE(skipped, ran);
        return ran;
    };
    EXPECT_TRUE(analysed(p, IRect(0, 0, w, h)));
    p.numPoints = 70, p.relief = 80, p.randomSeed = 5;
    EXPECT_FALSE(analysed(p, IRect(0, 0, w, h)));
    p.medianRadius = 3;
    EXPECT_TRUE(analysed(p, IRect(0, 0, w, h)));
    EXPECT_FALSE(analysed(p, IRect(0, 0, w, h)));
    EXPECT_TRUE(analysed(p, IRect(4, 2, 40, 30)));
    EXPECT_FALSE(analysed(p, IRect(4, 2, 40, 30)));
    cache.reset();
    EXPECT_EQ(cache.cachedRadius, -1);
    EXPECT_TRUE(analysed(p, IRect(4, 2, 40, 30)));
}

// A call cancelled while it analyses must not leave its partial analysis for
// the next call: that call analyses afresh and paints what a fresh cache
// paints.
TEST(PointsFilter, CancelledAnalysisIsNotReused)
{
    const int w = 48, h = 36;
    const auto src = scene(w, h);
    Points::Params p;
    p.medianRadius = 4;
    const auto fresh = painted(p, src, w, h);
    const int medianTotal = (2 * 4 * h + h + 2 * 4) * 4;
    for (int stageTotal : {medianTotal, h, 2 * h}) { // median, colour, gradient
        Points::Cache cache;
        std::vector<uint8_t> dst(src.size(), 0);
        WatchingProgress progress;
        progress.onStep = [stageTotal](WatchingProgress& pr) {
            if (pr.total() == stageTotal && pr.done() >= 2)
                pr.setCanceled(true);
        };
        EXPECT_FALSE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}, &progress)) << stageTotal;
        EXPECT_FALSE(cache.valid);

        Pelor::Test::LogCapture log("default");
        ASSERT_TRUE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}));
        EXPECT_TRUE(log.hasWarning("FO.1\n")) << stageTotal;
        EXPECT_FALSE(log.hasWarning("FO.1+2+3.c\n")) << stageTotal;
        EXPECT_EQ(colourBytes(dst), colourBytes(fresh)) << stageTotal;
    }
}

// A cancel while painting keeps a complete analysis for the next call.
TEST(PointsFilter, CancelWhilePaintingKeepsTheAnalysis)
{
    const int w = 40, h = 30;
    const auto src = scene(w, h);
    Points::Params p;
    Points::Cache cache;
    std::vector<uint8_t> dst(src.size(), 0);
    WatchingProgress progress;
    int dots = int(((25 / 200.0f) * float(w * h)) / ((0.6f * 0.5f + 0.4f) * 25.0f));
    progress.onStep = [dots](WatchingProgress& pr) {
        if (pr.total() == dots && pr.done() == 3)
            pr.setCanceled(true);
    };
    EXPECT_FALSE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}, &progress));
    EXPECT_TRUE(cache.valid);
    Pelor::Test::LogCapture log("default");
    ASSERT_TRUE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}));
    EXPECT_TRUE(log.hasWarning("FO.1+2+3.c\n"));
    EXPECT_EQ(colourBytes(dst), colourBytes(painted(p, src, w, h)));
}

// The stop flag ends the painting early; the picture is composed and the
// call succeeds.
TEST(PointsFilter, StopFinishesWithWhatIsPainted)
{
    const int w = 48, h = 36;
    const auto src = scene(w, h);
    Points::Params p;
    Pelor::DataStorage::ProgressData progress;
    progress.setStopped(true);
    Points::Cache cache;
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_TRUE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}, &progress));
    EXPECT_NE(colourBytes(dst), colourBytes(painted(p, src, w, h)));
}

// The published fraction never goes back and ends at 1, with and without
// the median and the distortion.
TEST(PointsFilter, ProgressRisesToOne)
{
    const int w = 40, h = 30;
    const auto src = scene(w, h);
    for (int variant = 0; variant < 3; ++variant) {
        Points::Params p;
        if (variant == 1)
            p.medianRadius = 0;
        if (variant == 2)
            p.wobble = 0, p.relief = 0;
        WatchingProgress progress;
        double last = 0;
        bool monotonic = true;
        progress.onStep = [&](WatchingProgress& pr) {
            monotonic = monotonic && pr.value() >= last - 1e-12 && pr.value() <= 1 + 1e-9;
            last = pr.value();
        };
        Points::Cache cache;
        std::vector<uint8_t> dst(src.size(), 0);
        ASSERT_TRUE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}, &progress));
        EXPECT_TRUE(monotonic) << variant;
        EXPECT_NEAR(progress.value(), 1.0, 1e-9) << variant;
    }
}

// With radius 0 the analysis takes the source as it is.
TEST(PointsFilter, RadiusZeroAnalysesTheSourceItself)
{
    const int w = 30, h = 20;
    const auto src = scene(w, h);
    Points::Params p;
    p.medianRadius = 0;
    Points::Cache cache;
    std::vector<uint8_t> dst(src.size(), 0);
    ASSERT_TRUE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}));
    Points::Cache direct;
    direct.resize(IRect(0, 0, w, h));
    ASSERT_TRUE(Points::colourStage(src.data(), w, h, kRgba, direct, nullptr));
    EXPECT_EQ(cache.chroma, direct.chroma);
    EXPECT_EQ(cache.cachedRadius, 0);
}

// Full images whose longer side is under 40 pixels are not distorted (the
// grid would have fewer than two cells); from 40 on they are.
TEST(PointsFilter, SmallImagesAreNotDistorted)
{
    for (const ISize s : {ISize(16, 16), ISize(39, 16), ISize(16, 39), ISize(30, 30), ISize(40, 40)}) {
        const auto src = scene(s.w, s.h);
        Points::Params p;
        const auto wobbly = painted(p, src, s.w, s.h);
        p.wobble = 0;
        const auto still = painted(p, src, s.w, s.h);
        if (s.w < 40 && s.h < 40)
            EXPECT_EQ(wobbly, still) << s.w << "x" << s.h;
        else
            EXPECT_NE(wobbly, still) << s.w << "x" << s.h;
    }
}

// Options outside their ranges still give a picture, without faults.
TEST(PointsFilter, OutOfRangeRecordsStaySafe)
{
    const int w = 24, h = 20;
    const auto src = scene(w, h);
    Points::Params p;
    p.numPoints = 100000, p.pointSize = 0, p.saturation = -500, p.aspect = 400, p.hueScatter = 100000;
    p.jitter = 2000000000, p.relief = 1000, p.wobble = 100000, p.stripeLevel = -1000, p.axisAngle = 123456789;
    p.gradientThreshold = -5, p.randomSeed = -1, p.medianRadius = 30;
    Points::Cache cache;
    std::vector<uint8_t> dst(src.size(), 0);
    EXPECT_TRUE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}));
    p.pointSize = 100000, p.aspect = -300, p.medianRadius = -4;
    EXPECT_TRUE(run(cache, p, src, dst, IRect(0, 0, w, h), {w, h}));
}

// The preview paints the plane's rectangle as the filter does with the
// plane's size as the full image, into a new plane of the rectangle's size.
TEST(PointsFilter, PreviewPaintsThePlanesRectangle)
{
    const int w = 80, h = 60;
    const auto src = scene(w, h, 255);
    Pelor::DataStorage::PixelPlane source(kRgba, ISize(w, h));
    Pelor::DataStorage::setData(source, IRect(0, 0, w, h), src.data(), w * 4, kRgba);
    const IRect rect(10, 5, 60, 45);
    Points::Params p;
    Points::Cache cache;
    Pelor::DataStorage::PixelPlane result;
    ASSERT_TRUE(Points::FilterPreview(cache, nullptr, p, source, result, rect, nullptr));
    ASSERT_EQ(result.size(), rect.size());
    EXPECT_TRUE(result.hasChannel(ChannelId::Alpha));
    std::vector<uint8_t> shown(size_t(rect.width()) * rect.height() * 4);
    Pelor::DataStorage::getData(result, IRect(rect.size()), shown.data(), 0, kRgba);

    std::vector<uint8_t> part(shown.size()), expected(shown.size(), 0);
    Pelor::DataStorage::getData(source, rect, part.data(), 0, kRgba);
    Points::Cache other;
    ASSERT_TRUE(run(other, p, part, expected, rect, {w, h}));
    for (size_t i = 3; i < expected.size(); i += 4)
        expected[i] = 255;
    EXPECT_EQ(shown, expected);

    Pelor::DataStorage::PixelPlane untouched(kRgba, ISize(3, 3));
    EXPECT_FALSE(Points::FilterPreview(cache, nullptr, p, source, untouched, IRect(0, 0, 9, 30), nullptr));
    EXPECT_EQ(untouched.size(), ISize(3, 3));
    EXPECT_FALSE(Points::FilterPreview(cache, nullptr, p, source, untouched, IRect(5, 5, 5, 40), nullptr));
}

// A preset thumbnail's record: radius and point size scaled to its width.
TEST(PointsFilter, ThumbnailScalingOfRadiusAndPointSize)
{
    struct Case {
        int width, reference;
        int32_t radius, size;       // before
        int32_t wantRadius, wantSize; // after
    };
    const Case cases[] = {
        {100, 1000, 10, 50, 2, 10},  // k = 0.2
        {300, 1000, 10, 50, 6, 30},  // k = 0.6
        {125, 1000, 10, 50, 3, 13},  // k = 0.25: 2.5 and 12.5 round away from zero
        {125, 1000, 10, 30, 3, 10},  // 7.5 -> 8, held at 10
        {500, 1000, 10, 50, 10, 50}, // 2 x width is not below the reference
        {600, 1000, 10, 50, 10, 50},
        {100, 0, 10, 50, 10, 50},    // no reference width
    };
    for (const Case& c : cases) {
        Points::Params p;
        p.medianRadius = c.radius;
        p.pointSize = c.size;
        Points::scaleForThumbnail(p, c.width, c.reference);
        EXPECT_EQ(p.medianRadius, c.wantRadius) << c.width << "/" << c.reference;
        EXPECT_EQ(p.pointSize, c.wantSize) << c.width << "/" << c.reference;
    }
}

namespace {

class Receiver : public QObject {
    Q_OBJECT
public:
    explicit Receiver(Pelor::DataUtils& d) : data(d) {}
    Pelor::DataUtils& data;
    std::vector<std::vector<uint8_t>> pictures;
public slots:
    void OnShow()
    {
        const ISize s = data.workingResult.size();
        std::vector<uint8_t> px(size_t(s.w) * s.h * 4);
        Pelor::DataStorage::getData(data.workingResult, IRect(s), px.data(), 0, kRgba);
        pictures.push_back(std::move(px));
    }
};

} // namespace

// With a receiver the painting starts from a white sheet shown on the
// receiver's thread while the filter waits; the final picture is the
// caller's to show.
TEST(PointsFilter, DisplayShowsTheWhiteSheetFirst)
{
    app();
    const int w = 40, h = 30;
    const auto src = scene(w, h);
    Pelor::DataUtils owner;
    owner.workingResult = Pelor::DataStorage::PixelPlane(kRgba, ISize(w, h));
    Receiver receiver(owner);
    std::vector<uint8_t> dst(src.size(), 0);
    std::atomic<bool> done{false};
    bool result = false;
    Points::Cache cache;
    std::thread worker([&] {
        result = Points::FilterCore(cache, &owner, Points::Params(), src.data(), dst.data(), IRect(0, 0, w, h),
                                    {w, h}, kRgba, nullptr, &receiver);
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    worker.join();
    EXPECT_TRUE(result);
    ASSERT_FALSE(receiver.pictures.empty());
    const auto& first = receiver.pictures.front();
    for (size_t i = 0; i < first.size(); i += 4)
        ASSERT_TRUE(first[i] == 255 && first[i + 1] == 255 && first[i + 2] == 255);
    EXPECT_EQ(colourBytes(dst), colourBytes(painted(Points::Params(), src, w, h)));
}

namespace {

struct Golden {
    const char* photo;
    int x, y;
    Points::Params params;
    uint64_t hash;
};

std::vector<uint8_t> crop(const char* photo, int x, int y, int w, int h)
{
    QImage image(QString::fromStdString(Pelor::Test::dataFile(photo).string()));
    image = image.convertToFormat(QImage::Format_RGBA8888).copy(x, y, w, h);
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int row = 0; row < h; ++row)
        std::copy_n(image.constScanLine(row), w * 4, &px[size_t(row) * w * 4]);
    return px;
}

Points::Params withOptions(int np, int sp, int sa, int rn, int rf, int ra, int dh)
{
    Points::Params p;
    p.numPoints = np, p.pointSize = sp, p.saturation = sa, p.aspect = rn, p.relief = rf, p.randomSeed = ra,
    p.hueScatter = dh;
    return p;
}

} // namespace

// Crops of 96 x 64 looked at as paintings (set POINTS_GOLDEN_DIR to write
// them out): defaults on the astronaut's eyes (large dabs of hair and skin
// colours on a cream ground, the eyes as dark dabs lying along the lids);
// "Snakeskin" on the cat's eye (dense small dots keeping the iris, pupil
// and rim); "Ripple Glass" on the orange suit and its badge (long dabs with
// strong relief, hues scattered around orange). No seams, stripes across
// the picture, wrapped colours or black or white blowouts.
TEST(PointsFilter, LooksAsCheckedByEye)
{
    const Golden cases[] = {
        {"astronaut.png", 180, 60, Points::Params(), 0x3b9836295be48b49ull},
        {"chelsea.png", 120, 80, withOptions(92, 13, 27, 69, 15, 0, 15), 0x8a0adc6599d6d6baull},
        {"astronaut.png", 100, 300, withOptions(60, 60, 30, 100, 100, 0, 20), 0x7b8d049428aeb628ull},
    };
    for (const Golden& g : cases) {
        const auto src = crop(g.photo, g.x, g.y, 96, 64);
        const auto out = painted(g.params, src, 96, 64);
        if (qEnvironmentVariableIsSet("POINTS_GOLDEN_DIR")) {
            QImage(out.data(), 96, 64, 96 * 4, QImage::Format_RGBX8888)
                .save(qEnvironmentVariable("POINTS_GOLDEN_DIR") + "/" + g.photo + QString::number(g.x) + ".png");
            printf("hash %s %d: 0x%016llxull\n", g.photo, g.x, (unsigned long long)pointsFnv1a(out));
        }
        EXPECT_EQ(pointsFnv1a(out), g.hash) << g.photo << " " << g.x;
    }
}

} // namespace PointsFilterTestFile

#include "PointsFilterTest.moc"
